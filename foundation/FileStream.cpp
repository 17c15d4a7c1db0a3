/*
 * Reads and writes file contents through either a descriptor or a block of memory the caller owns.
 * Open converts an HFS path and then shares OpenResolved with OpenPosix, while OpenMemory only
 * records the block. Each of these closes the stream first, so at most one of fd_ and memory_ is
 * set, and later calls choose their route by that. Read and Write advance position_, whereas
 * ReadAt takes its own position and leaves the stream's state alone. BytesInPlace and InPlaceCut
 * share a list of mappings under mappingLock_, which Close empties.
 */
#include "foundation/FileStream.h"

#include <cerrno>
#include <cstring>

#include "platform/core/CoreHelper.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"

namespace {

// What a read from the file gave: the bytes read, and whether a chunk failed
// after them (the bytes before the failure still count as read).
struct ChunkedRead {
  int32_t bytes = 0;
  bool failed = false;
};

enum class BetweenChunks { kGoOn, kYield };

// Reads n bytes from position on in chunks of at most kChunk, so that a long
// read can let other threads run between chunks; stops short at the end of
// the file.
ChunkedRead ReadInChunks(int fd, unsigned char* out, int32_t n, int64_t position,
                         BetweenChunks between) {
  // For n = 600000 the chunks are 262144, 262144 and 75712 bytes. A yielding read yields twice,
  // since nothing is left to read after the third chunk.
  ChunkedRead read;
  while (read.bytes < n) {
    const int32_t chunk =
        n - read.bytes < CFileStream::kChunk ? n - read.bytes : CFileStream::kChunk;
    int err = 0;
    const int64_t moved = platform::ReadAt(fd, out + read.bytes, static_cast<size_t>(chunk),
                                           position + read.bytes, err);
    if (moved < 0) {
      read.failed = true;
      break;
    }
    read.bytes += static_cast<int32_t>(moved);
    if (moved < chunk) break;  // the end of the file
    if (between == BetweenChunks::kYield && read.bytes < n) CMacCoreHelper::Yield();
  }
  return read;
}

}  // namespace

// The result of closing is lost here, so a caller that must know whether the file closed cleanly
// has to call Close itself.
CFileStream::~CFileStream() {
  CloseIfOpen();
}

// The class and the errno value are set together, but the other operations reset only the class.
// GetOSError therefore means something only right after a call that failed.
bool CFileStream::SetErrorFromOS(int err) {
  error_ = platform::ErrorClassFromErrno(err);
  osError_ = err;
  return false;
}

bool CFileStream::Open(const char* path, uint32_t flags) {
  CloseIfOpen();
  position_ = 0;
  error_ = kNoError;
  // Set before the path is resolved, so a null or unresolvable path reports a missing file while
  // its class stays kNoError.
  openFailure_ = OpenFailure::kMissing;
  osError_ = ENOENT;
  if (path == nullptr) return false;
  auto posix = platform::HfsToPosix(path);
  if (!posix) return false;
  return OpenResolved(posix->c_str(), flags);
}

bool CFileStream::OpenPosix(const char* posixPath, uint32_t flags) {
  CloseIfOpen();
  position_ = 0;
  error_ = kNoError;
  openFailure_ = OpenFailure::kMissing;
  if (posixPath == nullptr || posixPath[0] != '/') return false;
  return OpenResolved(posixPath, flags);
}

bool CFileStream::OpenMemory(const void* bytes, int64_t size) {
  CloseIfOpen();
  position_ = 0;
  error_ = kNoError;
  static const unsigned char kEmpty = 0;
  if (size < 0 || (bytes == nullptr && size > 0)) return false;
  // An empty block still needs a non-null pointer, because IsOpen and the read calls recognise a
  // memory stream by memory_ alone.
  memory_ = size > 0 ? static_cast<const unsigned char*>(bytes) : &kEmpty;
  memorySize_ = size;
  return true;
}

bool CFileStream::OpenResolved(const char* posixPath, uint32_t flags) {
  bool read = (flags & kRead) != 0;
  bool write = (flags & kWrite) != 0;
  if (flags & kReadWrite) read = write = true;
  if (!read && !write) read = true;
  int err = 0;
  const int fd = platform::OpenFile(posixPath, read, write, err);
  openFailure_ = fd >= 0                            ? OpenFailure::kNone
                 : err == ENOENT || err == ENOTDIR  ? OpenFailure::kMissing
                 : err == EISDIR                    ? OpenFailure::kFolder
                 : err == platform::kNotRegularFile ? OpenFailure::kSpecial
                 : err == EACCES || err == EPERM    ? OpenFailure::kNoPermission
                                                    : OpenFailure::kOther;
  if (fd < 0) {
    // A path that leads to nothing does not resolve: no class, as for an
    // unknown volume.
    osError_ = err;
    if (err == ENOENT || err == ENOTDIR) return false;
    return SetErrorFromOS(err);
  }
  fd_ = fd;
  if ((flags & kReadWrite) && !platform::LockAgainstWriters(fd_, err)) {
    // Closing comes before recording the error because Close resets the class to kNoError.
    CloseIfOpen();
    return SetErrorFromOS(err);
  }
  CMacCoreHelper::Yield();
  if (flags & kTruncate) {
    // On failure the file stays open; Close or the destructor releases it.
    if (!platform::SetSizeOf(fd_, 0, err)) return SetErrorFromOS(err);
  }
  return true;
}

int32_t CFileStream::Read(void* buffer, int32_t n) {
  error_ = kNoError;
  if (memory_ != nullptr) {
    const int32_t moved = ReadAt(buffer, n, position_);
    // A failed read gives -1, which must not move the position backwards.
    if (moved > 0) position_ += moved;
    return moved;
  }
  if (fd_ == -1 || n < 0 || (buffer == nullptr && n > 0)) return -1;
  const ChunkedRead read =
      ReadInChunks(fd_, static_cast<unsigned char*>(buffer), n, position_, BetweenChunks::kYield);
  // The position moves past the bytes that arrived even when a later chunk failed and the caller
  // gets -1. To retry the same range, seek back first.
  position_ += read.bytes;
  return read.failed ? -1 : read.bytes;
}

int32_t CFileStream::ReadAt(void* buffer, int32_t n, int64_t position) const {
  if (n < 0 || (buffer == nullptr && n > 0) || position < 0) return -1;
  if (memory_ != nullptr) {
    // With 100 bytes in memory, a read of 30 at position 90 gives 10, and one at position 100 or
    // beyond gives 0 without copying.
    const int64_t left = position < memorySize_ ? memorySize_ - position : 0;
    const int32_t moved = left < n ? static_cast<int32_t>(left) : n;
    if (moved > 0) std::memcpy(buffer, memory_ + position, static_cast<size_t>(moved));
    return moved;
  }
  if (fd_ == -1) return -1;
  const ChunkedRead read =
      ReadInChunks(fd_, static_cast<unsigned char*>(buffer), n, position, BetweenChunks::kGoOn);
  return read.failed ? -1 : read.bytes;
}

int32_t CFileStream::Write(const void* buffer, int32_t n) {
  error_ = kNoError;
  if (fd_ == -1 || n < 0 || (buffer == nullptr && n > 0)) return -1;
  const auto* in = static_cast<const unsigned char*>(buffer);
  int32_t total = 0;
  while (total < n) {
    const int32_t chunk = n - total < kChunk ? n - total : kChunk;
    int err = 0;
    const int64_t moved =
        platform::WriteAt(fd_, in + total, static_cast<size_t>(chunk), position_, err);
    if (moved < 0) {
      SetErrorFromOS(err);
      return -1;
    }
    if (moved == 0) break;
    total += static_cast<int32_t>(moved);
    // The position advances with each chunk, so after a failure it stands behind the chunks
    // already written, although the answer is -1.
    position_ += moved;
    if (total < n) CMacCoreHelper::Yield();
  }
  return total;
}

// A position past the end is accepted here; a memory stream then reads 0 bytes from it.
bool CFileStream::Seek(int64_t position) {
  error_ = kNoError;
  position_ = position;
  return true;
}

int64_t CFileStream::GetSize() {
  error_ = kNoError;
  if (memory_ != nullptr) return memorySize_;
  if (fd_ == -1) return -1;
  int err = 0;
  return platform::SizeOf(fd_, err);
}

bool CFileStream::SetSize(int64_t size) {
  error_ = kNoError;
  // Memory streams end here too, since they have no descriptor.
  if (fd_ == -1) return SetErrorFromOS(EBADF);
  if (size < 0) return SetErrorFromOS(ESPIPE);
  int err = 0;
  if (!platform::SetSizeOf(fd_, size, err)) return SetErrorFromOS(err);
  return true;
}

bool CFileStream::SetSizeToPosition() {
  return SetSize(position_);
}

bool CFileStream::Close() {
  error_ = kNoError;
  {
    const std::lock_guard hold(mappingLock_);
    mappings_.clear();
    // Without this reset, the next file opened on this stream would not be mapped unless it were
    // larger than this one.
    mappingTriedAt_ = 0;
  }
  if (memory_ != nullptr) {
    memory_ = nullptr;
    memorySize_ = 0;
    return true;
  }
  if (fd_ == -1) return false;
  const int fd = fd_;
  // Cleared before the call, so the stream counts as closed even when closing reports an error.
  // Pointers from BytesInPlace must not be used after this point.
  fd_ = -1;
  int err = 0;
  if (!platform::CloseFile(fd, err)) return SetErrorFromOS(err);
  return true;
}

const uint8_t* CFileStream::BytesInPlace(int64_t position, int64_t n) {
  if (position < 0 || n < 0) return nullptr;
  if (memory_ != nullptr)
    return n <= memorySize_ && position <= memorySize_ - n ? memory_ + position : nullptr;
  if (fd_ == -1) return nullptr;
  int err = 0;
  const int64_t size = platform::SizeOf(fd_, err);
  // Testing n against the size first keeps size - n from going negative, and position + n is never
  // formed, so it cannot overflow. With size 100 and n 40, the last accepted position is 60.
  if (size < 0 || n > size || position > size - n) return nullptr;
  const std::lock_guard hold(mappingLock_);
  // Once cut, the file is read (and fails) as without a mapping.
  for (const platform::FileMapping& m : mappings_)
    if (m.WasCut()) return nullptr;
  auto holds = [&](const platform::FileMapping& m) {
    return n <= m.Size() && position <= m.Size() - n;
  };
  // Mapped (again) when the bytes lie past the latest mapping in a file
  // larger than when one was last tried.
  if ((mappings_.empty() || !holds(mappings_.back())) && size > mappingTriedAt_ &&
      mappings_.size() < kMaxMappings) {
    // Noted before the attempt, so a file that cannot be mapped is not tried again on every call,
    // only once it has grown.
    mappingTriedAt_ = size;
    platform::FileMapping m;
    if (m.Map(fd_)) mappings_.push_back(std::move(m));
  }
  // Only the latest mapping is consulted. If a file mapped at 1000 bytes grows to 1500, a request
  // for 100 bytes at 1200 fails the test 1200 <= 900 and leads to a new mapping, while the old one
  // stays for pointers already given out.
  if (mappings_.empty() || !holds(mappings_.back())) return nullptr;
  return mappings_.back().Data() + position;
}

bool CFileStream::InPlaceCut(const uint8_t* bytes) {
  const std::lock_guard hold(mappingLock_);
  // The mapping is found by address, so an older pointer is checked against the mapping it came
  // from. Bytes of a memory stream match none and give false.
  for (const platform::FileMapping& m : mappings_)
    if (bytes >= m.Data() && bytes < m.Data() + m.Size()) return m.WasCut();
  return false;
}

void CFileStream::CloseIfOpen() {
  if (IsOpen()) Close();
}
