/*
 * Maps opening and closing a page reader onto its one file stream; closing always reports success.
 */
#include "pagebuffer/StreamPageBuffer.h"

CStreamPageBuffer::~CStreamPageBuffer() {
  file.CloseIfOpen();
}

bool CStreamPageBuffer::OpenFile(CConnection*, const char* filePath) {
  if (!OpenSourceStream(file, filePath)) return FailSourceOpen(file);
  return true;
}

bool CStreamPageBuffer::CloseFile() {
  file.CloseIfOpen();
  return true;
}
