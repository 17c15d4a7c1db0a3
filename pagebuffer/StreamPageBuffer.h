#pragma once
// The base of the page readers that read their page file through one file
// stream: opening reports a missing file the same way for every format, and
// the stream is closed with the reader.

#include "foundation/FileStream.h"
#include "pagebuffer/PageBuffer.h"

class CStreamPageBuffer : public CPageBuffer {
 public:
  ~CStreamPageBuffer() override;

  bool OpenFile(CConnection* connection, const char* path) override;
  bool CloseFile() override;

 protected:
  CFileStream file;
};
