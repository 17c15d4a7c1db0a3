#pragma once
// CFileStream: the one way the Viewer reads and writes file contents. It opens
// a file named by an HFS path, keeps its own 64-bit position, and moves data
// in chunks of at most 256 KiB, yielding between chunks so that a long
// transfer on the background thread lets the other threads run. The error
// class of the last failed open, write, close or size change tells callers
// what kind of failure it was; no message is shown here.

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/files/FileMapping.h"

class CFileStream {
 public:
  // Open flags.
  static constexpr uint32_t kRead = 1;
  static constexpr uint32_t kWrite = 2;
  static constexpr uint32_t kTruncate = 4;  // empty the file after opening
  // Read and write, whatever 1 and 2 say, with write access denied to other
  // openers that ask for it this way: the open fails with kLocked while
  // another holds the file so.
  static constexpr uint32_t kReadWrite = 8;

  // Error classes.
  static constexpr int32_t kNoError = 0;
  static constexpr int32_t kIOError = 1;
  static constexpr int32_t kNotFound = 2;
  static constexpr int32_t kLocked = 3;
  static constexpr int32_t kPositionError = 4;
  static constexpr int32_t kFull = 5;
  static constexpr int32_t kOtherError = 6;

  static constexpr int32_t kChunk = 0x40000;

  CFileStream() = default;
  ~CFileStream();
  CFileStream(const CFileStream&) = delete;
  CFileStream& operator=(const CFileStream&) = delete;

  // True when the file is open; the position is 0. A path that names no file
  // fails with class 0.
  bool Open(const char* path, uint32_t flags);
  // The same for a POSIX path.
  bool OpenPosix(const char* posixPath, uint32_t flags);
  // Reads `size` bytes the caller keeps in place while the stream is open,
  // as a file of that size; writes and size changes fail.
  bool OpenMemory(const void* bytes, int64_t size);
  // Bytes read (0 to n; fewer only at the end of the file) or -1.
  int32_t Read(void* buffer, int32_t n);
  // Reads at `position` without moving the stream's position or setting its
  // error class, so that several threads may read the open file at once.
  // Bytes read (fewer only at the end of the file) or -1.
  int32_t ReadAt(void* buffer, int32_t n, int64_t position) const;
  // Bytes written or -1.
  int32_t Write(const void* buffer, int32_t n);
  // Sets the position; the file is not consulted. Always true.
  bool Seek(int64_t position);
  int64_t GetPosition() const { return position_; }
  // The file's size, or -1.
  int64_t GetSize();
  bool SetSize(int64_t size);
  bool SetSizeToPosition();
  // True when the file closed cleanly; closed afterwards in every case.
  bool Close();
  void CloseIfOpen();
  // Sets the class from an errno value; answers false.
  bool SetErrorFromOS(int err);

  int32_t GetError() const { return error_; }
  // The errno value of the last failed open, write, close or size change
  // (ENOENT for a path that does not resolve), for words beyond the class.
  int GetOSError() const { return osError_; }
  // Why the last open failed, beyond its class.
  // kSpecial: a pipe, a device or a socket, which the stream never reads.
  enum class OpenFailure { kNone, kMissing, kFolder, kSpecial, kNoPermission, kOther };
  OpenFailure GetOpenFailure() const { return openFailure_; }
  bool IsOpen() const { return fd_ != -1 || memory_ != nullptr; }
  // The bytes position..position + n - 1 in place: in the memory a memory
  // stream reads, else through a read-only mapping of the file made at the
  // first call. Null when they are not all in the file now (its size is
  // asked each time: a file cut short since it was mapped is read, and
  // fails, as a read would) or the file cannot be mapped. A file that grew
  // past its mapping (a directory written again at its end) is mapped
  // again; every mapping made stays until the stream closes, so bytes
  // answered before stay where they are. Safe on several threads at once.
  const uint8_t* BytesInPlace(int64_t position, int64_t n);
  // Whether the file was cut short under the mapping while bytes read in
  // place (at `bytes`, from BytesInPlace) were used: they may be zeros, not
  // the file's. Once cut, BytesInPlace answers null.
  bool InPlaceCut(const uint8_t* bytes);
  // A file mapped again this many times is not mapped once more (each
  // mapping takes one of the process's guarded ranges): it is read.
  static constexpr size_t kMaxMappings = 8;

 private:
  bool OpenResolved(const char* posixPath, uint32_t flags);
  int fd_ = -1;
  const unsigned char* memory_ = nullptr;
  int64_t memorySize_ = 0;
  int64_t position_ = 0;
  int32_t error_ = kNoError;
  int osError_ = 0;
  OpenFailure openFailure_ = OpenFailure::kNone;
  std::mutex mappingLock_;
  // The file's mappings, the latest (the largest) last, and the file's size
  // when one was last made or tried.
  std::vector<platform::FileMapping> mappings_;
  int64_t mappingTriedAt_ = 0;
};
