#pragma once
// The volume table and the HFS path form.
//
// Inside the Viewer every file name is an HFS path, "Volume:Folder:...:Name",
// whose first component names a volume. Here a volume is simply a name bound
// to a directory: "Root" maps to "/" by default, more volumes come from the
// VIEWER_VOLUMES environment variable ("Name=/dir;Other=/dir2") and from
// tests, which register temporary directories.
//
// HFS rules kept here: names compare without regard to case (so "vol:a:B"
// finds "Vol:A:b"; below an OwnFolder only as spelled), a folder path ends
// in ":", an empty component ("::") climbs to the parent folder, a text
// without ":" is not a path, and a path holds at most 255 bytes. A "/"
// inside an HFS name is a ":" in the POSIX name and the other way round.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr size_t kMaxHfsPath = 255;

struct Volume {
  std::string name;
  std::string directory;  // absolute, without a trailing "/" (except "/")
};

// Appends a volume. False when the name is empty, holds ":" or the directory
// is not absolute. Duplicate names are allowed:
// the first registered one wins on look-up.
bool RegisterVolume(std::string_view name, std::string_view directory);
// Removes every volume of exactly this name; false when there was none.
bool UnregisterVolume(std::string_view name);
// Back to the table of a fresh process.
void ResetVolumes();
// The volumes in look-up order.
std::vector<Volume> MountedVolumes();
// Index of the first volume whose name matches (case ignored).
std::optional<size_t> FindVolume(std::string_view name);

// HFS name equality: case ignored (ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic letters), accents significant.
bool SameHfsName(std::string_view a, std::string_view b);

// A resolved HFS path.
struct HfsLocation {
  size_t volume = 0;       // index in MountedVolumes()
  std::string volumeName;  // as registered
  std::string volumeDirectory;
  std::string posix;        // existing components spelled as on disk
  bool folderForm = false;  // the HFS path ended in ":"
  bool isVolumeRoot = false;
};

// Resolves an HFS path against the volume table. Empty when the text is not
// a valid path (no ":", too long, unknown volume, climbs above the volume, or
// a "." or ".." component). The item itself need not exist.
std::optional<HfsLocation> ResolveHfsPath(std::string_view hfs);
std::optional<std::string> HfsToPosix(std::string_view hfs);

// A folder whose contents the program names and makes itself (the folders
// of reduced copies in the WorkSpace, the thumbnails of an input), for as
// long as the object lives. Below it a name matches only as spelled, so
// that two names that differ by case are two items and never share one, and
// no symbolic link is followed: a path that meets one there does not
// resolve, so that nothing outside is read, written or deleted through it.
// The folder itself and the folders above it resolve as any path does (case
// ignored where the exact name is missing, links followed), as users set
// them up; with `itself`, the folder's own name follows the rules of its
// contents (a folder the program makes inside a folder of the user's).
class OwnFolder {
 public:
  OwnFolder() = default;
  // A text that is no HFS path registers nothing.
  explicit OwnFolder(std::string_view hfsFolder, bool itself = false);
  ~OwnFolder();
  OwnFolder(OwnFolder&& other) noexcept;
  OwnFolder& operator=(OwnFolder&& other) noexcept;
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;

 private:
  void Forget();
  uint64_t id_ = 0;
};

// The HFS path of the symbolic link that keeps `hfs` from resolving below an
// own folder (the first one on the way); empty when there is none.
std::optional<std::string> LinkBelowOwnFolder(std::string_view hfs);

// The HFS path of a POSIX path, on the volume whose directory holds it most
// closely. Folders (an existing directory, or a path ending in "/") end in
// ":". Empty when no volume holds it or the result exceeds 255 bytes.
std::optional<std::string> PosixToHfs(std::string_view posix);
// The same whatever the result's length: for callers that say why a path
// cannot be used (one beyond 255 bytes names no file here).
std::optional<std::string> PosixToHfsOfAnyLength(std::string_view posix);

// Name conversions between one HFS component and one POSIX component.
std::string HfsNameToPosix(std::string_view name);
std::string PosixNameToHfs(std::string_view name);

}  // namespace platform
