#include "platform/files/PrivateFolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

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
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return std::string(buffer.data());
}

bool IsPrivateFolder(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return false;
  return S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 07777) == 0700;
}

std::string NewestPrivateFolder(const std::string& parent, const std::string& prefix) {
  DIR* dir = opendir(parent.c_str());
  if (!dir) return {};
  std::string best;
  struct timespec bestTime {};
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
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

}  // namespace platform
