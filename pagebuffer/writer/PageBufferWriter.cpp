/*
 * Turns band writes into large sequential file writes, and turns failures into stored error
 * records with an optional warning box. Output bytes gather in one buffer whose start corresponds
 * to a file offset, so the offset plus the fill count is the logical end. Create or Reopen must
 * succeed before WriteAt, and Close flushes the remainder.
 */
#include "pagebuffer/writer/PageBufferWriter.h"

#include <cstring>

#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "platform/core/MessageBoxes.h"

std::string FileFaultMessage(const char* title, int err) {
  return std::string(title) + " (" + FileErrorWords(err) + ").";
}

bool CPageBufferWriter::Fail(PageErrorCode code, const std::string& message, const char* path,
                             bool show) {
  error_ = PageError{code, message, path ? path : "", true};
  if (show && showErrors) ShowWarningText(error_.Text().c_str());
  return false;
}

int64_t PaddedRowBytes(int64_t width, int32_t depth, int32_t packingUnit) {
  const int64_t unit = packingUnit > 0 ? packingUnit : 1;
  // Rounds up to whole units: width 13 with unit 8 gives 16 samples, which is 2 bytes at depth 1
  // and 16 bytes at other depths.
  const int64_t padded = (width + unit - 1) / unit * unit;
  return depth == 1 ? padded / 8 : padded;
}

CBufferedFileWriter::~CBufferedFileWriter() {
  FreeBlock(buffer_);
  file_.CloseIfOpen();
}

bool CBufferedFileWriter::Fail(PageErrorCode code, const std::string& message) {
  error_ = PageError{code, message, path_, true};
  return false;
}

bool CBufferedFileWriter::Allocate() {
  position_ = 0;
  fill_ = 0;
  // The buffer outlives Close, so a later Create or Reopen uses it again.
  if (!buffer_) buffer_ = static_cast<uint8_t*>(AllocateBlock(kBufferBytes));
  return buffer_ != nullptr || Fail(PageErrorCode::kMemory, "");
}

bool CBufferedFileWriter::Create(const char* path) {
  file_.CloseIfOpen();
  path_ = path ? path : "";
  error_ = {};
  int err = 0;
  if (!CreateFile(path, &err) || !file_.Open(path, CFileStream::kWrite | CFileStream::kTruncate)) {
    Fail(PageErrorCode::kCreate,
         FileFaultMessage("File open error", err != 0 ? err : file_.GetOSError()));
    if (showErrors) ShowWarningText(error_.Text().c_str());
    return false;
  }
  return Allocate();
}

bool CBufferedFileWriter::Reopen(const char* path) {
  // An open file keeps its pending bytes and position; otherwise Allocate restarts at offset 0.
  if (file_.IsOpen()) return true;
  path_ = path ? path : "";
  if (!file_.Open(path, CFileStream::kWrite))
    return Fail(PageErrorCode::kCreate, FileFaultMessage("File open error", file_.GetOSError()));
  return Allocate();
}

bool CBufferedFileWriter::FailWrite() {
  // Said with the file's path and why: a disk that is full, a file past
  // the size limit set for the program, a volume that refuses.
  return Fail(PageErrorCode::kWrite, FileFaultMessage("File write error", file_.GetOSError()));
}

bool CBufferedFileWriter::Flush() {
  if (!file_.IsOpen() || !buffer_) return Fail(PageErrorCode::kWrite, "");
  if (fill_ == 0) return true;
  if (!file_.Seek(position_) || file_.Write(buffer_, fill_) != fill_) return FailWrite();
  // Advances only after a complete write, so a failed flush leaves the bytes pending at the same
  // offset.
  position_ += fill_;
  fill_ = 0;
  return true;
}

bool CBufferedFileWriter::WriteAt(int64_t position, const void* bytes, int64_t n) {
  if (!file_.IsOpen() || !buffer_ || position < 0 || n < 0) return Fail(PageErrorCode::kWrite, "");
  // With 100 bytes pending from offset 0, a write at 100 simply continues, while one at 40 flushes
  // first and restarts the buffer there.
  if (position != End()) {
    if (!Flush()) return false;
    position_ = position;
  }
  const uint8_t* in = static_cast<const uint8_t*>(bytes);
  while (n > 0) {
    const int64_t room = kBufferBytes - fill_;
    const int64_t chunk = n < room ? n : room;
    std::memcpy(buffer_ + fill_, in, static_cast<size_t>(chunk));
    fill_ += static_cast<int32_t>(chunk);
    in += chunk;
    n -= chunk;
    // Flushing as soon as the buffer fills keeps room above zero on the next pass.
    if (fill_ == kBufferBytes && !Flush()) return false;
  }
  return true;
}

bool CBufferedFileWriter::Close() {
  if (!file_.IsOpen()) return Fail(PageErrorCode::kWrite, "");
  const bool flushed = Flush();
  // A close failure is recorded only after a good flush, so it cannot replace the flush's own
  // error.
  const bool closed = file_.Close() || (flushed && FailWrite());
  return flushed && closed;
}
