#include "platform/files/Volumes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex gMutex;
std::vector<Volume> gVolumes;
bool gLoaded = false;

// Collapses "//", "." and ".." of an absolute path; no trailing "/".
std::string NormalisePosix(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

std::string CanonicalDirectory(std::string_view dir) {
  std::string lexical = NormalisePosix(dir);
  char buffer[PATH_MAX];
  if (realpath(lexical.c_str(), buffer) != nullptr) return NormalisePosix(buffer);
  return lexical;
}

bool ValidVolumeName(std::string_view name) {
  return !name.empty() && name.find(':') == std::string_view::npos && name.size() < kMaxHfsPath;
}

// Caller holds gMutex.
void LoadDefaultsLocked() {
  if (gLoaded) return;
  gLoaded = true;
  gVolumes.clear();
  gVolumes.push_back({"Root", "/"});
  const char* configured = std::getenv("VIEWER_VOLUMES");
  if (configured == nullptr) return;
  std::string_view list(configured);
  size_t i = 0;
  while (i <= list.size()) {
    size_t j = list.find(';', i);
    if (j == std::string_view::npos) j = list.size();
    std::string_view entry = list.substr(i, j - i);
    size_t eq = entry.find('=');
    if (eq != std::string_view::npos) {
      std::string_view name = entry.substr(0, eq);
      std::string_view dir = entry.substr(eq + 1);
      if (ValidVolumeName(name) && !dir.empty() && dir[0] == '/')
        gVolumes.push_back({std::string(name), CanonicalDirectory(dir)});
    }
    i = j + 1;
  }
}

// Decodes one UTF-8 sequence; an invalid byte comes back as itself with the
// high bit tagged so that it never equals a decoded code point.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  if ((b0 & 0xE0) == 0xC0) {
    int c1 = cont(1);
    if (c1 >= 0 && b0 >= 0xC2) {
      i += 2;
      return static_cast<char32_t>(((b0 & 0x1F) << 6) | c1);
    }
  } else if ((b0 & 0xF0) == 0xE0) {
    int c1 = cont(1), c2 = cont(2);
    if (c1 >= 0 && c2 >= 0) {
      i += 3;
      return static_cast<char32_t>(((b0 & 0x0F) << 12) | (c1 << 6) | c2);
    }
  } else if ((b0 & 0xF8) == 0xF0) {
    int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
      i += 4;
      return static_cast<char32_t>(((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3);
    }
  }
  ++i;
  return 0x80000000u | b0;
}

char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x137) return c | 1;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
  if (c >= 0x14A && c <= 0x177) return c | 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
  if (c >= 0x410 && c <= 0x42F) return c + 32;
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

bool Exists(const std::string& posix) {
  struct stat st;
  return lstat(posix.c_str(), &st) == 0;
}

// The on-disk spelling of `name` inside `dir`: the name itself when it exists,
// else the first entry equal to it with case ignored, else empty.
std::string FindEntry(const std::string& dir, const std::string& name) {
  const std::string joined = dir == "/" ? "/" + name : dir + "/" + name;
  if (Exists(joined)) return name;
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(dir.c_str()), closedir);
  if (!d) return {};
  std::string best;
  while (dirent* e = readdir(d.get())) {
    std::string_view candidate(e->d_name);
    if (candidate == "." || candidate == "..") continue;
    if (SameHfsName(candidate, name) && (best.empty() || candidate < best)) best = candidate;
  }
  return best;
}

std::string Join(const std::string& dir, const std::string& name) {
  return dir == "/" ? "/" + name : dir + "/" + name;
}

}  // namespace

bool RegisterVolume(std::string_view name, std::string_view directory) {
  if (!ValidVolumeName(name) || directory.empty() || directory[0] != '/') return false;
  std::string canonical = CanonicalDirectory(directory);
  std::lock_guard lock(gMutex);
  LoadDefaultsLocked();
  gVolumes.push_back({std::string(name), std::move(canonical)});
  return true;
}

bool UnregisterVolume(std::string_view name) {
  std::lock_guard lock(gMutex);
  LoadDefaultsLocked();
  const auto before = gVolumes.size();
  std::erase_if(gVolumes, [&](const Volume& v) { return v.name == name; });
  return gVolumes.size() != before;
}

void ResetVolumes() {
  std::lock_guard lock(gMutex);
  gLoaded = false;
  LoadDefaultsLocked();
}

std::vector<Volume> MountedVolumes() {
  std::lock_guard lock(gMutex);
  LoadDefaultsLocked();
  return gVolumes;
}

std::optional<size_t> FindVolume(std::string_view name) {
  std::lock_guard lock(gMutex);
  LoadDefaultsLocked();
  for (size_t i = 0; i < gVolumes.size(); ++i)
    if (SameHfsName(gVolumes[i].name, name)) return i;
  return std::nullopt;
}

bool SameHfsName(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
  }
  return i == a.size() && j == b.size();
}

std::string HfsNameToPosix(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == '/') c = ':';
  return out;
}

std::string PosixNameToHfs(std::string_view name) {
  std::string out(name);
  for (char& c : out)
    if (c == ':') c = '/';
  return out;
}

namespace {

// An HFS path taken apart: the volume's name as written and the POSIX names
// below it, "::" already climbed.
struct ParsedHfs {
  std::string_view volume;
  std::vector<std::string> names;
  bool folderForm = false;
};

std::optional<ParsedHfs> ParseHfs(std::string_view hfs) {
  if (hfs.empty() || hfs.size() > kMaxHfsPath) return std::nullopt;
  const size_t colon = hfs.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  if (hfs.find('\0') != std::string_view::npos) return std::nullopt;
  ParsedHfs parsed;
  parsed.volume = hfs.substr(0, colon);
  // Components after the volume; a trailing ":" marks a folder path, every
  // other empty component climbs one level.
  std::string_view rest = hfs.substr(colon + 1);
  if (!rest.empty() && rest[0] == ':') return std::nullopt;  // "Vol::" climbs above the root
  parsed.folderForm = rest.empty() || rest.back() == ':';
  if (!rest.empty() && rest.back() == ':') rest.remove_suffix(1);
  size_t i = 0;
  while (i < rest.size() || (i == rest.size() && i > 0 && rest[i - 1] == ':')) {
    size_t j = rest.find(':', i);
    if (j == std::string_view::npos) j = rest.size();
    std::string_view part = rest.substr(i, j - i);
    if (part.empty()) {
      if (parsed.names.empty()) return std::nullopt;  // above the volume's root
      parsed.names.pop_back();
    } else {
      if (part == "." || part == "..") return std::nullopt;
      parsed.names.emplace_back(HfsNameToPosix(part));
    }
    i = j + 1;
  }
  return parsed;
}

// The folders registered by OwnFolder: their volume's name and the names
// below it.
struct OwnEntry {
  uint64_t id = 0;
  std::string volume;
  std::vector<std::string> names;
  // How many leading names resolve as any path does: all of them, or all
  // but the folder's own name.
  size_t free = 0;
};
std::vector<OwnEntry> gOwnFolders;  // guarded by gMutex
uint64_t gNextOwnId = 1;

// Caller holds gMutex. How many leading names of the path resolve freely:
// those of the own folder that holds it (the most of any that does), but
// for a folder whose own name is the program's; the names after them match
// exactly and must not be links. npos when the path lies below none.
size_t OwnPrefixLocked(std::string_view volume, const std::vector<std::string>& names) {
  size_t best = std::string_view::npos;
  for (const OwnEntry& own : gOwnFolders) {
    if (own.names.size() > names.size() || !SameHfsName(own.volume, volume)) continue;
    size_t k = 0;
    while (k < own.names.size() && SameHfsName(own.names[k], names[k])) ++k;
    if (k == own.names.size() && (best == std::string_view::npos || own.free > best))
      best = own.free;
  }
  return best;
}

// Resolves a parsed path. With a link met below an own folder the answer is
// empty and `linkAt` (when given) receives the index of the link's name.
std::optional<HfsLocation> ResolveParsed(const ParsedHfs& parsed, size_t* linkAt) {
  HfsLocation loc;
  Volume volume;
  size_t exactFrom = std::string_view::npos;
  {
    std::lock_guard lock(gMutex);
    LoadDefaultsLocked();
    size_t i = 0;
    while (i < gVolumes.size() && !SameHfsName(gVolumes[i].name, parsed.volume)) ++i;
    if (i == gVolumes.size()) return std::nullopt;
    loc.volume = i;
    volume = gVolumes[i];
    loc.volumeName = volume.name;
    loc.volumeDirectory = volume.directory;
    exactFrom = OwnPrefixLocked(parsed.volume, parsed.names);
  }

  std::string path = volume.directory;
  bool onDisk = true;
  for (size_t k = 0; k < parsed.names.size(); ++k) {
    const std::string& name = parsed.names[k];
    std::string spelled;
    if (exactFrom != std::string_view::npos && k >= exactFrom) {
      // Below a folder of the program's own: the name as spelled, and never
      // through a link, which could lead anywhere.
      struct stat st;
      if (onDisk && lstat(Join(path, name).c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
          if (linkAt != nullptr) *linkAt = k;
          return std::nullopt;
        }
      } else {
        onDisk = false;
      }
      spelled = name;
    } else {
      spelled = onDisk ? FindEntry(path, name) : std::string();
      if (spelled.empty()) {
        onDisk = false;
        spelled = name;
      }
    }
    path = Join(path, spelled);
  }
  loc.posix = std::move(path);
  loc.folderForm = parsed.folderForm;
  loc.isVolumeRoot = parsed.names.empty();
  return loc;
}

}  // namespace

std::optional<HfsLocation> ResolveHfsPath(std::string_view hfs) {
  const std::optional<ParsedHfs> parsed = ParseHfs(hfs);
  if (!parsed) return std::nullopt;
  return ResolveParsed(*parsed, nullptr);
}

OwnFolder::OwnFolder(std::string_view hfsFolder, bool itself) {
  std::optional<ParsedHfs> parsed = ParseHfs(hfsFolder);
  if (!parsed) return;
  const size_t free =
      itself && !parsed->names.empty() ? parsed->names.size() - 1 : parsed->names.size();
  std::lock_guard lock(gMutex);
  id_ = gNextOwnId++;
  gOwnFolders.push_back({id_, std::string(parsed->volume), std::move(parsed->names), free});
}

OwnFolder::~OwnFolder() {
  Forget();
}

OwnFolder::OwnFolder(OwnFolder&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

OwnFolder& OwnFolder::operator=(OwnFolder&& other) noexcept {
  if (this != &other) {
    Forget();
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void OwnFolder::Forget() {
  if (id_ == 0) return;
  std::lock_guard lock(gMutex);
  std::erase_if(gOwnFolders, [&](const OwnEntry& e) { return e.id == id_; });
  id_ = 0;
}

std::optional<std::string> LinkBelowOwnFolder(std::string_view hfs) {
  const std::optional<ParsedHfs> parsed = ParseHfs(hfs);
  if (!parsed) return std::nullopt;
  size_t linkAt = std::string_view::npos;
  if (ResolveParsed(*parsed, &linkAt) || linkAt == std::string_view::npos) return std::nullopt;
  std::string link(parsed->volume);
  link += ':';
  for (size_t k = 0; k <= linkAt; ++k) {
    if (k > 0) link += ':';
    link += PosixNameToHfs(parsed->names[k]);
  }
  return link;
}

std::optional<std::string> HfsToPosix(std::string_view hfs) {
  auto loc = ResolveHfsPath(hfs);
  if (!loc) return std::nullopt;
  return std::move(loc->posix);
}

std::optional<std::string> PosixToHfs(std::string_view posix) {
  std::optional<std::string> hfs = PosixToHfsOfAnyLength(posix);
  if (hfs && hfs->size() > kMaxHfsPath) return std::nullopt;
  return hfs;
}

std::optional<std::string> PosixToHfsOfAnyLength(std::string_view posix) {
  if (posix.empty()) return std::nullopt;
  std::string absolute;
  if (posix[0] == '/') {
    absolute = std::string(posix);
  } else {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    absolute = std::string(cwd) + "/" + std::string(posix);
  }
  const bool trailingSlash = absolute.back() == '/';
  const std::string path = NormalisePosix(absolute);

  const auto volumes = MountedVolumes();
  const Volume* best = nullptr;
  for (const auto& v : volumes) {
    const bool inside =
        v.directory == "/" || path == v.directory ||
        (path.size() > v.directory.size() &&
         path.compare(0, v.directory.size(), v.directory) == 0 && path[v.directory.size()] == '/');
    if (inside && (best == nullptr || v.directory.size() > best->directory.size())) best = &v;
  }
  if (best == nullptr) return std::nullopt;

  std::string out = best->name + ":";
  std::string_view rest(path);
  rest.remove_prefix(best->directory == "/" ? 1
                                            : std::min(path.size(), best->directory.size() + 1));
  if (!rest.empty()) {
    // The "/" between components becomes ":"; a ":" inside a name becomes "/".
    size_t i = 0;
    while (i <= rest.size()) {
      size_t j = rest.find('/', i);
      if (j == std::string_view::npos) j = rest.size();
      if (i > 0) out += ':';
      out += PosixNameToHfs(rest.substr(i, j - i));
      i = j + 1;
    }
    struct stat st;
    if (trailingSlash || (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) out += ':';
  }
  return out;
}

}  // namespace platform
