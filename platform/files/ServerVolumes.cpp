/*
 * Builds the list of volumes from the system's mount table and the environment, and mounts shares
 * by running an outside command. Mount text is first parsed into entries, which then become
 * volumes; the shares of the environment are appended after them. Nothing is cached, so each call
 * reads the current state. An installed source or mounter takes the place of the system's way;
 * both sit behind one mutex and are copied out before they are called.
 */
#include "platform/files/ServerVolumes.h"

#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

extern char** environ;

namespace platform {
namespace {

// Mount points in /proc escape blanks and the like as \ooo.
std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Needs three octal digits after the backslash: "\040" becomes a blank, anything else stays as
    // written. Decoded text is not scanned again, so "\134040" yields the four characters "\040".
    if (text[i] == '\\' && i + 3 < text.size()) {
      const std::string digits = text.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string::npos) {
        out += static_cast<char>(std::strtol(digits.c_str(), nullptr, 8));
        i += 3;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

std::string LastComponent(const std::string& path) {
  // Without this case the root would get an empty name, as nothing follows its only "/".
  if (path == "/") return "/";
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "key=value" of a gvfs share folder name ("smb-share:server=srv,share=x").
std::string GvfsValue(const std::string& folder, const std::string& key) {
  const size_t colon = folder.find(':');
  if (colon == std::string::npos) return {};
  std::stringstream pairs(folder.substr(colon + 1));
  for (std::string pair; std::getline(pairs, pair, ',');) {
    // The "=" is part of the comparison, so the key "share" does not match a pair such as
    // "share2=x".
    if (pair.compare(0, key.size() + 1, key + "=") == 0) return pair.substr(key.size() + 1);
  }
  return {};
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened counts as empty, so a gvfs mount that cannot be read adds no
  // volumes.
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

std::vector<ServerVolume> SystemVolumes() {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<ServerVolume> volumes = VolumesOfMounts(ParseMountInfo(text.str()), ListFolder);
  if (const char* shares = std::getenv("CLIENT_SHARES")) {
    for (ServerVolume& v : ParseClientShares(shares)) volumes.push_back(std::move(v));
  }
  return volumes;
}

// Guards the two functions below, which may be replaced on one thread while another asks for them.
std::mutex gServerMutex;
std::function<std::vector<ServerVolume>()> gSource;
std::function<bool(const std::string&)> gMounter;

bool GioMount(const std::string& url) {
  const char* argv[] = {"gio", "mount", url.c_str(), nullptr};
  pid_t pid = 0;
  // The program is started without a shell, so the URL arrives as one argument whatever characters
  // it holds.
  if (posix_spawnp(&pid, "gio", nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
    return false;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return false;
  // A command ended by a signal has no exit status and counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountEntry> mounts;
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string id, parent, devices, root, mountPoint;
    if (!(fields >> id >> parent >> devices >> root >> mountPoint)) continue;
    std::string word;
    // The number of optional fields before "-" varies from line to line, so they are skipped by
    // word and not by position. In "36 35 0:40 / /mnt/a rw shared:1 - cifs //srv/pub rw" this
    // passes "rw" and "shared:1". A line without "-" runs out here and is dropped below.
    while (fields >> word && word != "-") {
    }
    std::string type, source;
    if (!(fields >> type >> source)) continue;
    // Unescaping has to wait until the line is split, or a blank inside a mount point would cut it
    // in two.
    mounts.push_back({Unescape(mountPoint), type, Unescape(source)});
  }
  return mounts;
}

std::vector<ServerVolume> VolumesOfMounts(
    const std::vector<MountEntry>& mounts,
    const std::function<std::vector<std::string>(const std::string&)>& listFolder) {
  std::vector<ServerVolume> volumes;
  for (const MountEntry& m : mounts) {
    if (m.type == "fuse.gvfsd-fuse") {
      for (const std::string& folder : listFolder(m.mountPoint)) {
        if (folder.compare(0, 10, "smb-share:") != 0) continue;
        const std::string share = GvfsValue(folder, "share");
        const std::string server = GvfsValue(folder, "server");
        if (!share.empty() && !server.empty())
          volumes.push_back({share, m.mountPoint + "/" + folder, server});
      }
      // The gvfs mount itself is not listed, only the shares inside it.
      continue;
    }
    ServerVolume v{LastComponent(m.mountPoint), m.mountPoint, {}};
    // For "//srv/pub/docs" the host is "srv" and the name "pub", while the root stays the mount
    // point. A source of another form keeps the local name and an empty host.
    if ((m.type == "cifs" || m.type == "smb3") && m.source.compare(0, 2, "//") == 0) {
      const std::string rest = m.source.substr(2);
      const size_t slash = rest.find('/');
      if (slash != std::string::npos && slash > 0) {
        v.host = rest.substr(0, slash);
        const std::string share = rest.substr(slash + 1);
        v.name = share.substr(0, share.find('/'));
      }
    }
    volumes.push_back(v);
  }
  return volumes;
}

std::vector<ServerVolume> ParseClientShares(std::string_view text) {
  std::vector<ServerVolume> shares;
  size_t at = 0;
  // When no ";" is left, end is the text's size and at becomes one more, which ends the loop. An
  // empty text makes one pass with an empty entry, which is skipped.
  while (at <= text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = entry.find('=');
    // As the entry starts with two backslashes, "=" is at index 2 or later and eq - 2 below cannot
    // wrap around.
    if (eq == std::string_view::npos || entry.compare(0, 2, "\\\\") != 0) continue;
    const std::string_view unc = entry.substr(2, eq - 2);
    std::string dir(entry.substr(eq + 1));
    const size_t slash = unc.find('\\');
    // Host and share must both be non-empty: "\\srv\pub=/data/" gives host "srv", share "pub" and
    // folder "/data".
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= unc.size()) continue;
    const std::string_view share = unc.substr(slash + 1);
    // A second backslash would name a folder inside a share, which is not accepted.
    if (share.find('\\') != std::string_view::npos || dir.empty() || dir[0] != '/') continue;
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    shares.push_back({std::string(share), dir, std::string(unc.substr(0, slash))});
  }
  return shares;
}

std::vector<ServerVolume> ServerVolumes() {
  std::function<std::vector<ServerVolume>()> source;
  {
    std::lock_guard lock(gServerMutex);
    // The copy lets the source run without the lock, so a slow one holds up nobody and it may
    // itself call the setters.
    source = gSource;
  }
  return source ? source() : SystemVolumes();
}

void SetServerVolumeSource(std::function<std::vector<ServerVolume>()> source) {
  std::lock_guard lock(gServerMutex);
  gSource = std::move(source);
}

bool MountServer(const std::string& url) {
  std::function<bool(const std::string&)> mounter;
  {
    std::lock_guard lock(gServerMutex);
    mounter = gMounter;
  }
  // Runs outside the lock as well, since a mount can take long; the caller is blocked until it
  // ends.
  return mounter ? mounter(url) : GioMount(url);
}

void SetServerMounter(std::function<bool(const std::string& url)> mounter) {
  std::lock_guard lock(gServerMutex);
  gMounter = std::move(mounter);
}

}  // namespace platform
