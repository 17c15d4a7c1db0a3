/*
 * Writes a tool's output by one of two routes. An existing device or pipe is written directly;
 * otherwise the bytes go to a temporary file beside the target, which then replaces it. A failed
 * write on the second route is thus reported before the target is replaced.
 */
#include "tools/common/ToolFiles.h"

#include <cerrno>
#include <cstring>

#include "platform/files/FileIO.h"

namespace tools {

namespace {

// An error number of 0 would read as success, so it is reported as a general I/O error.
std::string Failure(const std::string& path, int err) {
  return path + ": " + std::strerror(err != 0 ? err : EIO);
}

// `inPlace`: a device or a pipe, written at its current position.
bool WriteAll(int fd, std::string_view bytes, bool inPlace, int& err) {
  int64_t done = 0;
  while (done < static_cast<int64_t>(bytes.size())) {
    const char* from = bytes.data() + done;
    const size_t left = bytes.size() - static_cast<size_t>(done);
    const int64_t moved = inPlace ? platform::WriteNext(fd, from, left, err)
                                  : platform::WriteAt(fd, from, left, done, err);
    if (moved < 0) return false;
    // No progress without an error would repeat forever, so it counts as a full disk.
    if (moved == 0) {
      err = ENOSPC;
      return false;
    }
    done += moved;
  }
  return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool AskedForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") return true;
  }
  return false;
}

// False for a missing path too, so a new file takes the temporary route.
bool WritesInPlace(const std::string& path) {
  int err = 0;
  platform::FileInfo info;
  return platform::StatPath(path, info, err) && !info.isFolder && !platform::IsRegularFile(path);
}

// Clears stale temporaries for the same name first. The result is the open descriptor, negative on
// failure.
int CreateOutputTemporary(const std::string& path, std::string& temp, int& err) {
  platform::RemoveStaleUniqueFiles(FolderOf(path), NameOf(path));
  return platform::CreateUniqueFile(FolderOf(path), NameOf(path), temp, err);
}

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& message) {
  int err = 0;
  platform::FileInfo info;
  const bool exists = platform::StatPath(path, info, err);
  if (exists && info.isFolder) {
    message = Failure(path, EISDIR);
    return false;
  }
  if (exists && WritesInPlace(path)) {
    // A device or a pipe cannot be replaced: write into it.
    const int fd = platform::OpenFile(path, false, true, err);
    if (fd < 0) {
      message = Failure(path, err);
      return false;
    }
    const bool written = WriteAll(fd, bytes, true, err);
    int closeErr = 0;
    const bool closed = platform::CloseFile(fd, closeErr);
    if (!written || !closed) {
      // The first failure is the one reported; a close error counts as well, since it can be the
      // first sign of lost data.
      message = Failure(path, written ? closeErr : err);
      return false;
    }
    return true;
  }
  std::string temp;
  const int fd = CreateOutputTemporary(path, temp, err);
  if (fd < 0) {
    message = Failure(path, err);
    return false;
  }
  // A new file gets what the creation mask leaves of read and write for all,
  // as a plain open would give it, not the temporary file's owner-only bits.
  if (!platform::SetPermissions(temp, 0666 & ~platform::CreationMask(), err) ||
      !WriteAll(fd, bytes, false, err)) {
    // A separate variable keeps the clean-up from overwriting `err`, which the message still
    // needs.
    int ignored = 0;
    platform::CloseFile(fd, ignored);
    platform::RemoveFile(temp, ignored);
    message = Failure(path, err);
    return false;
  }
  if (!platform::ReplaceWithSynced(fd, temp, path, err)) {
    message = Failure(path, err);
    return false;
  }
  return true;
}

std::string PageTooLarge(int64_t width, int64_t height) {
  // Divides because the product could overflow. With a limit of 100 and a height of 30, 100 / 30
  // is 3: width 3 passes and 4 does not. Sizes of zero or less return early, before the division,
  // with no message.
  if (width <= 0 || height <= 0 || width <= kMaxPagePixels / height) return {};
  return "a page of " + std::to_string(width) + " x " + std::to_string(height) +
         " pixels is larger than " + std::to_string(kMaxPagePixels) + " pixels per separation";
}

}  // namespace tools
