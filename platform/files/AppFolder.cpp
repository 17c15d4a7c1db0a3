/*
 * Works out the folders of the user and the programs from environment variables, the password
 * database and the path of the running executable. The environment is asked first, and each
 * look-up has a fallback, so the callers get a path in every case. Only ApplicationDirectory makes
 * folders; the other functions just compute or test paths.
 */
#include "platform/files/AppFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {
namespace {

// Leaves a lone "/" standing: "/a//" becomes "/a" and "///" becomes "/".
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  // An empty value fails the test for "/" too and so counts as not set.
  if (value == nullptr || value[0] != '/') return {};
  return Trimmed(value);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir -p; the folders it makes are the user's alone (they hold the
// settings, passwords included, and the WorkSpace).
void MakeDirectories(const std::string& path) {
  // Starting at 1 skips the root. For "/a/b" the prefixes made are "/a" at i = 2 and "/a/b" at i =
  // 4.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      const std::string prefix = path.substr(0, i);
      if (mkdir(prefix.c_str(), 0700) != 0) {
        // An existing parent is no failure. Any other error ends the work without a report, and
        // the caller meets it on using the folder.
        if (errno != EEXIST) return;
      } else {
        chmod(prefix.c_str(), 0700);  // whatever the creation mask
      }
    }
  }
}

}  // namespace

std::string ExecutableDirectory() {
  char buffer[PATH_MAX];
  // readlink writes no closing NUL, so the length n marks the end of the path.
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "/";
  std::string exe(buffer, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  // "/opt/bin/tool" gives "/opt/bin"; "/tool" gives "/".
  return slash == 0 || slash == std::string::npos ? "/" : exe.substr(0, slash);
}

std::string HomeDirectory() {
  std::string home = FromEnvironment("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an entry also makes getpwuid_r answer 0, with found left null.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return Trimmed(found->pw_dir);
  return "/";
}

std::string UserDataDirectory() {
  std::string dir = FromEnvironment("XDG_DATA_HOME");
  if (!dir.empty()) return dir;
  const std::string home = HomeDirectory();
  // A home of "/" is left out, else the path would start with "//".
  return (home == "/" ? "" : home) + "/.local/share";
}

std::string UserConfigDirectory() {
  std::string dir = FromEnvironment("XDG_CONFIG_HOME");
  if (!dir.empty()) return dir;
  const std::string home = HomeDirectory();
  return (home == "/" ? "" : home) + "/.config";
}

std::string ApplicationDirectoryPath() {
  std::string dir = FromEnvironment("VIEWER_HOME");
  if (dir.empty()) dir = UserDataDirectory() + "/viewer";
  return dir;
}

std::string ApplicationDirectory() {
  const std::string dir = ApplicationDirectoryPath();
  if (!IsDirectory(dir)) MakeDirectories(dir);
  return dir;
}

std::string ProgramResourceDirectory(const std::string& program, const char* homeVariable) {
  std::string dir = homeVariable ? FromEnvironment(homeVariable) : std::string();
  if (!dir.empty()) return dir;
  const std::string exe = ExecutableDirectory();
  const size_t slash = exe.rfind('/');
  // Takes the parent of the executable's folder: "/opt/x/bin" gives "/opt/x", while "/bin" gives
  // an empty prefix and so "/share/...".
  const std::string prefix = slash == std::string::npos || slash == 0 ? "" : exe.substr(0, slash);
  const std::string installed = prefix + "/share/" + program;
  return IsDirectory(installed) ? installed : exe;
}

std::string ResourceDirectory() {
  return ProgramResourceDirectory("viewer", "VIEWER_HOME");
}

std::string ClientResourceDirectory() {
  return ProgramResourceDirectory("orrindel-client", "CLIENT_HOME");
}

}  // namespace platform
