/*
 * Makes folders that only the current user can open, and tests whether a path still is one. The
 * checks use lstat, so a link is judged as a link and not by its target. The search for the newest
 * folder never goes by name alone: each candidate must pass the same test callers can use. An item
 * that was already there has its mode changed only after its type and owner have passed.
 */
#include "platform/files/PrivateFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {

std::string TemporaryFolder() {
  std::string folder;
  if (const char* t = std::getenv("TMPDIR"); t && t[0] == '/') folder = t;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder.empty() ? "/tmp" : folder;
}

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
  std::string pattern = parent + "/" + prefix + "XXXXXX";
  // mkdtemp writes the unique letters into its argument, so it needs a writable copy that ends in
  // a zero byte.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return std::string(buffer.data());
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  // All twelve mode bits count: 01700 fails just as 0750 does.
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

std::string NewestPrivateFolder(const std::string& parent, const std::string& prefix) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return {};
  std::string best;
  struct timespec bestTime {};
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // The exact length keeps out names that merely start alike: a prefix of 5 bytes accepts only
    // names of 11.
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = parent + "/" + name;
    if (!IsPrivateFolder(path)) continue;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) continue;
    const auto& t = info.st_mtim;
    if (best.empty() || t.tv_sec > bestTime.tv_sec ||
        (t.tv_sec == bestTime.tv_sec && t.tv_nsec > bestTime.tv_nsec)) {
      best = path;
      bestTime = t;
    }
  }
  closedir(dir);
  return best;
}

bool MakeUserOnlyFolder(const std::string& path, int& err) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    // Starting at 1 skips the leading "/": "/a/b" makes "/a", then "/a/b". Parents already there
    // keep their mode.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
      const std::string prefix = slash == std::string::npos ? path : path.substr(0, slash);
      if (mkdir(prefix.c_str(), 0700) == 0) {
        chmod(prefix.c_str(), 0700);  // whatever the creation mask
      } else if (errno != EEXIST) {
        err = errno;
        return false;
      }
      if (slash == std::string::npos) break;
    }
    // EEXIST above also covers a file or a link, so what is there now is looked at afresh.
    if (lstat(path.c_str(), &info) != 0) {
      err = errno;
      return false;
    }
  }
  if (!S_ISDIR(info.st_mode)) {
    err = ENOTDIR;
    return false;
  }
  if (info.st_uid != geteuid()) {
    err = EPERM;
    return false;
  }
  if ((info.st_mode & 07777) != 0700 && chmod(path.c_str(), 0700) != 0) {
    err = errno;
    return false;
  }
  err = 0;
  return true;
}

bool CloseUserFile(const std::string& path, int& err) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    err = errno;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    err = EINVAL;
    return false;
  }
  if (info.st_uid != geteuid()) {
    err = EPERM;
    return false;
  }
  // The owner's bits stay as they are: 0644 becomes 0600, 0755 becomes 0700.
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), info.st_mode & 0700) != 0) {
    err = errno;
    return false;
  }
  err = 0;
  return true;
}

}  // namespace platform
