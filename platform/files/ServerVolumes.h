#pragma once
// Mounted volumes as the Client sees them: each has a name, a root folder
// and, for a network share, the host it was mounted from. The table comes
// from /proc/self/mountinfo: a cifs mount of "//host/share" is volume
// "share" of "host", every folder "smb-share:server=host,share=share" inside
// a gvfs mount is one too, and every other mount is a local volume named by
// the last component of its mount point ("/" for the root). Shares that are
// plain folders here follow the mounts: CLIENT_SHARES="\\host\share=/dir;..."
// (a run or a test without a file server). Tests install a table of their
// own, and a mounter in place of "gio mount".

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ServerVolume {
  std::string name;
  std::string root;  // absolute POSIX folder
  std::string host;  // empty for a local volume
};

struct MountEntry {
  std::string mountPoint;
  std::string type;
  std::string source;
};

// The mount lines of a mountinfo text, mount points and sources unescaped.
std::vector<MountEntry> ParseMountInfo(std::string_view text);
// The volumes of those mounts; `listFolder` gives the folder names inside a
// gvfs mount.
std::vector<ServerVolume> VolumesOfMounts(
    const std::vector<MountEntry>& mounts,
    const std::function<std::vector<std::string>(const std::string&)>& listFolder);

// The shares of a CLIENT_SHARES text; entries that are not
// "\\host\share=/absolute/dir" are left out.
std::vector<ServerVolume> ParseClientShares(std::string_view text);

// The current volumes, in mount order, then the CLIENT_SHARES ones.
std::vector<ServerVolume> ServerVolumes();
// Replaces the table (an empty function restores the system's).
void SetServerVolumeSource(std::function<std::vector<ServerVolume>()> source);

// Mounts "smb://host/share/" and waits for it; true on success. The default
// runs "gio mount" with the URL.
bool MountServer(const std::string& url);
void SetServerMounter(std::function<bool(const std::string& url)> mounter);

}  // namespace platform
