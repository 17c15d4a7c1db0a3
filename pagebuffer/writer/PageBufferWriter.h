#pragma once
// CPageBufferWriter: writes a page file band by band. Whatever the caller
// does not set is taken from a source page buffer: every geometry field
// starts at -1, which means "as the source". One writer class per format
// derives from it; CPageBuffer::NewWriter gives the writer of a page's own
// format.
//
// CBufferedFileWriter is the output side every format writer shares: a file
// created and emptied on opening, and one 128 KiB buffer in front of it, so
// that sequential writes reach the disk in large blocks and a write at
// another position costs one flush and one seek.

#include <cstdint>
#include <string>

#include "foundation/FileStream.h"
#include "pagebuffer/PageError.h"

class CPageBuffer;

class CPageBufferWriter {
 public:
  CPageBufferWriter() = default;
  virtual ~CPageBufferWriter() = default;
  CPageBufferWriter(const CPageBufferWriter&) = delete;
  CPageBufferWriter& operator=(const CPageBufferWriter&) = delete;

  // `name` is the separation name for the formats that keep one and is
  // ignored by the others.
  virtual bool Open(int32_t ignored, const char* path, const char* name, CPageBuffer* source) = 0;
  // Writes band `slot` of `rows` rows in the page model's layout: rows of
  // `width` samples at `depth` bits, padded to a multiple of `packingUnit`
  // samples. Bands come in ascending slot order.
  virtual bool WriteBand(int32_t slot, const uint8_t* rows, int32_t width, int32_t rowCount,
                         int32_t depth, int32_t packingUnit) = 0;
  virtual bool Close() = 0;
  // The last failure of Open, WriteBand or Close, as a value (none while
  // everything worked).
  virtual PageError Error() const { return error_; }

  // Open shows "File open error (why)." with the file's path when the file
  // cannot be made; off, the failure is only returned (Error()).
  bool showErrors = true;
  int32_t width = -1;
  int32_t height = -1;
  int32_t bandBytes = -1;
  int32_t bandHeight = -1;
  int32_t bandCount = -1;
  int32_t bytesInLine = -1;

 protected:
  // Records an error of this writer, with its path, and shows it when
  // `show` and showErrors; false.
  bool Fail(PageErrorCode code, const std::string& message, const char* path, bool show);
  PageError error_;
};

// "File open error (why)." or "File write error (why).": the title and
// what the errno value `err` means for a file being made or written, in
// the operator's words ("disk full", "a file is in the place of one of its
// folders", "larger than the size limit set for the program's files" ...).
std::string FileFaultMessage(const char* title, int err);

// Bytes of one row of `width` samples at `depth` bits, padded to a multiple
// of `packingUnit` samples (a whole number of bytes for 1-bit samples).
int64_t PaddedRowBytes(int64_t width, int32_t depth, int32_t packingUnit);

class CBufferedFileWriter {
 public:
  static constexpr int32_t kBufferBytes = 131072;

  CBufferedFileWriter() = default;
  // Frees the buffer and closes the file without writing what is pending.
  ~CBufferedFileWriter();
  CBufferedFileWriter(const CBufferedFileWriter&) = delete;
  CBufferedFileWriter& operator=(const CBufferedFileWriter&) = delete;

  // Creates the file when missing (and the folders on the way) and opens it
  // emptied. Records "File open error (why)." with the path when that fails
  // and shows it when showErrors; false without a message when the buffer
  // cannot be had.
  bool Create(const char* path);
  // Opens an existing file for writing without emptying it; records as
  // Create does, and never shows.
  bool Reopen(const char* path);
  // Queues n bytes for file offset `position`.
  bool WriteAt(int64_t position, const void* bytes, int64_t n);
  bool Append(const void* bytes, int64_t n) { return WriteAt(End(), bytes, n); }
  // The file offset just after the last byte queued.
  int64_t End() const { return position_ + fill_; }
  bool Flush();
  // Writes what is pending and closes the file; true when both worked.
  bool Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // The last failure (open, memory, seek or write), or none.
  const PageError& Error() const { return error_; }
  bool showErrors = true;

 private:
  bool Allocate();
  bool Fail(PageErrorCode code, const std::string& message);
  // "File write error (why)." with the file's path: "(disk full)" when it
  // was.
  bool FailWrite();
  PageError error_;
  std::string path_;
  CFileStream file_;
  uint8_t* buffer_ = nullptr;
  int64_t position_ = 0;
  int32_t fill_ = 0;
};
