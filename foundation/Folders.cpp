/*
 * Finds the program's standard folders, lists folders and answers questions about volumes, taking
 * and giving HFS paths while the platform works on POSIX ones. The caching getters compute a path
 * under gFolderMutex into a fixed buffer in gComputed and hand out a pointer to it. An empty
 * buffer means "not yet", so a failed attempt is repeated at the next call, and
 * ForgetComputedFolders brings that state back. Volume questions start from the text before a
 * path's first colon. CopyFolderWhole combines the folder iterator with CopyFile and MoveFile,
 * filling a ".part" folder and renaming it at the end.
 */
#include "foundation/Folders.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "foundation/FileUtils.h"
#include "foundation/HostReachable.h"
#include "foundation/Translate.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/core/ProgramName.h"
#include "platform/files/AppFolder.h"
#include "platform/files/Volumes.h"
#include "platform/intl/Intl.h"

namespace {

// A text that does not fit leaves the buffer as it was. For a cached folder that means still
// empty, so the next call computes it again.
bool CopyFolderOut(const std::string& text, char* out, size_t size) {
  if (out == nullptr || size == 0 || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// The volume directory of a path's first component, or empty.
std::optional<platform::Volume> VolumeOf(const char* path) {
  if (path == nullptr) return std::nullopt;
  const char* colon = std::strchr(path, ':');
  if (colon == nullptr) return std::nullopt;
  auto index = platform::FindVolume(std::string_view(path, static_cast<size_t>(colon - path)));
  CMacCoreHelper::Yield();
  if (!index) return std::nullopt;
  auto volumes = platform::MountedVolumes();
  // The index and the list come from separate calls, between which a volume may have gone.
  if (*index >= volumes.size()) return std::nullopt;
  return volumes[*index];
}

// The added slash makes the result a folder path that ends in a colon, which lets callers append a
// name such as "Data:" directly. Empty when the directory has no HFS path.
std::string HfsOfDirectory(const std::string& posix) {
  auto hfs = platform::PosixToHfs(posix + "/");
  return hfs ? *hfs : std::string();
}

std::string ParentDirectory(const std::string& posix) {
  const size_t slash = posix.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : posix.substr(0, slash);
}

// An HFS folder path for a POSIX directory, created when missing.
std::string SpecialFolder(const std::string& posix) {
  std::string hfs = HfsOfDirectory(posix);
  // The result of the creation is not passed on: the path is returned either way and does not
  // prove that the folder exists.
  if (!hfs.empty() && !IsFolder(hfs.c_str())) CreateFolder(hfs.c_str());
  return hfs;
}

// Held while a path is computed, not just while it is read. A std::mutex is not recursive, so
// nothing that runs under it may call one of the getters that take it.
std::mutex gFolderMutex;

// The folders computed so far, kept for the process (an empty text: not yet).
struct ComputedFolders {
  // One buffer for each slot of GetApplicationFolder, 0 to 3, with room for 255 bytes and the NUL.
  char application[4][256];
  char resources[256];
  char fonts[256];
  char desktop[256];
  char extensions[256];
  char system[256];
};
ComputedFolders gComputed{};

}  // namespace

bool SFolderIterator::Open(const char* folderPath, int32_t* error, bool includeFolders) {
  includeFolders_ = includeFolders;
  endReached_ = false;
  counter_ = 0;
  batch_.clear();
  // Stands for a path that is null, has no colon or does not resolve; otherwise the reader
  // supplies the error.
  int err = ENOENT;
  bool ok = false;
  if (folderPath != nullptr && std::strchr(folderPath, ':') != nullptr) {
    auto resolved = platform::HfsToPosix(folderPath);
    if (resolved) ok = reader_.Open(*resolved, err);
  }
  CMacCoreHelper::Yield();
  if (error != nullptr) *error = ok ? 0 : err;
  return ok;
}

bool SFolderIterator::Next(const char** name, bool* isFile, uint64_t* date, bool* fatal,
                           int32_t* error) {
  if (fatal != nullptr) *fatal = false;
  if (error != nullptr) *error = 0;
  for (;;) {
    // counter_ is the number of entries of the batch still to deliver, so 0 means that a new batch
    // is due.
    if (counter_ == 0) {
      if (endReached_ || !reader_.IsOpen()) return false;
      batch_.clear();
      int err = 0;
      const int got = reader_.ReadBatch(batch_, kBatch, err);
      CMacCoreHelper::Yield();
      if (got < 0) {
        reader_.Close();
        // The end of the listing and a read error both return false; only this flag tells them
        // apart.
        if (fatal != nullptr) *fatal = true;
        if (error != nullptr) *error = err;
        return false;
      }
      if (got < kBatch) {
        // The listing is complete; what came with this batch is still delivered.
        reader_.Close();
        endReached_ = true;
      }
      // Reached when the previous batch was full and also the last one.
      if (got == 0) return false;
      counter_ = got;
    }
    // Counts down, so the entries of a batch come out in reverse order. A caller must not rely on
    // any order.
    const platform::FolderEntry& entry = batch_[static_cast<size_t>(--counter_)];
    if (entry.isFolder && !includeFolders_) continue;
    const std::string hfsName = platform::PosixNameToHfs(entry.name);
    std::memcpy(name_, hfsName.c_str(), std::min(hfsName.size(), sizeof name_ - 1));
    name_[std::min(hfsName.size(), sizeof name_ - 1)] = '\0';
    // Points into the iterator's own buffer, which the next call overwrites; a caller that needs
    // the name longer must copy it.
    if (name != nullptr) *name = name_;
    if (isFile != nullptr) *isFile = !entry.isFolder;
    if (date != nullptr) *date = entry.created > entry.modified ? entry.created : entry.modified;
    return true;
  }
}

uint64_t GetVolumeFreeSpace(const char* path) {
  // An answer of 0 can mean a full volume as well as a path whose volume is not known.
  auto volume = VolumeOf(path);
  if (!volume) return 0;
  uint64_t bytes = 0;
  int err = 0;
  platform::FreeSpace(volume->directory, bytes, err);
  CMacCoreHelper::Yield();
  return bytes;
}

bool IsSameVolume(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  const char* ca = std::strchr(a, ':');
  const char* cb = std::strchr(b, ':');
  if (ca == nullptr || cb == nullptr) return false;
  auto ia = platform::FindVolume(std::string_view(a, static_cast<size_t>(ca - a)));
  auto ib = platform::FindVolume(std::string_view(b, static_cast<size_t>(cb - b)));
  CMacCoreHelper::Yield();
  // Only the volume names are looked up, so the rest of either path need not exist. Two unknown
  // volumes do not count as the same.
  return ia && ib && *ia == *ib;
}

std::string ServerOfMount(const std::string& fsType, const std::string& source) {
  if (fsType == "cifs" || fsType == "smb3" || fsType == "smbfs") {
    // "//host/share"
    if (source.rfind("//", 0) != 0) return {};
    // The search starts behind the two leading slashes: "//rip/jobs" gives "rip", and so does
    // "//rip" without a share.
    const size_t slash = source.find('/', 2);
    return source.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
  }
  if (fsType == "nfs" || fsType == "nfs4") {
    // "host:/export" or "[v6 address]:/export"
    if (!source.empty() && source[0] == '[') {
      // An IPv6 address holds colons itself, so the brackets mark its end, not the first colon.
      const size_t close = source.find(']');
      return close == std::string::npos ? std::string() : source.substr(1, close - 1);
    }
    const size_t colon = source.find(':');
    return colon == std::string::npos ? std::string() : source.substr(0, colon);
  }
  // An empty answer makes GetVolumeServerAddress treat the folder as local.
  return {};
}

bool GetVolumeServerAddress(const char* path, int32_t ripPort, char* name, size_t nameSize,
                            char* address, size_t addressSize) {
  auto volume = VolumeOf(path);
  if (!volume) return false;
  std::string fsType, source;
  platform::MountOf(volume->directory, fsType, source);
  const std::string host = ServerOfMount(fsType, source);
  if (!host.empty()) {
    if (!CopyFolderOut(host, name, nameSize) || !CopyFolderOut(host, address, addressSize))
      return false;
    // Both texts are filled in by now, so false here can also mean a known host that does not
    // answer.
    return IsHostReachable(host.c_str(), ripPort);
  }
  // A local folder: its last folder name, or the volume's name for a path
  // directly on the volume.
  std::string text(path);
  std::string folder, last;
  if (!text.empty() && text.back() == ':') {
    SplitHfsPath(path, nullptr, &last);
  } else {
    // Two steps for a file path: "Disk:Jobs:a" gives the folder "Disk:Jobs:", whose last component
    // is "Jobs". For "Disk:a" the same steps give "Disk".
    SplitHfsPath(path, &folder, nullptr);
    SplitHfsPath(folder.c_str(), nullptr, &last);
  }
  return CopyFolderOut(last, name, nameSize) && CopyFolderOut("localhost", address, addressSize);
}

void CheckDuplicateVolumeNames() {
  const auto volumes = platform::MountedVolumes();
  for (size_t i = 0; i < volumes.size(); ++i) {
    CMacCoreHelper::Yield();
    for (size_t j = i + 1; j < volumes.size(); ++j) {
      if (!platform::SameHfsName(volumes[i].name, volumes[j].name)) continue;
      std::string text = TranslateText("Duplicate Volume Name exists:");
      text += "\r  '";
      text += volumes[i].name;
      text += "'\r";
      const std::string tail =
          std::string(GetProgramName()) + " will not be able to distinguish between them.";
      text += TranslateText(tail.c_str());
      ShowWarningText(text.c_str());
      // One warning for each volume that has a later namesake: three volumes of one name give two
      // warnings, not three.
      break;
    }
  }
}

const char* GetSystemVolumePath() {
  static char buffer[256];
  std::lock_guard lock(gFolderMutex);
  // Computed at each call rather than cached; the lock covers the writing of the shared buffer.
  std::string hfs = HfsOfDirectory("/");
  CopyFolderOut(hfs, buffer, sizeof buffer);
  return buffer;
}

uint32_t GetSystemVolumeCreationDate() {
  platform::FileInfo info;
  int err = 0;
  if (!platform::StatPath("/", info, err)) return 0;
  // A creation date of 0 counts as not known, and the modification date takes its place.
  uint64_t utc = info.created != 0 ? info.created : info.modified;
  const int64_t localSeconds =
      static_cast<int64_t>(utc) + platform::LocalTimeOffset(platform::SecondsSince1904());
  return localSeconds <= 0 ? 0u : static_cast<uint32_t>(localSeconds);
}

const char* GetApplicationFolder(int kind) {
  // Any other kind, negative ones included, falls back to slot 0, the application's folder, which
  // also keeps the index inside the array.
  const int slot = kind >= 1 && kind <= 3 ? kind : 0;
  std::lock_guard lock(gFolderMutex);
  char* buffer = gComputed.application[slot];
  if (buffer[0] != '\0') return buffer;
  const std::string app = platform::ApplicationDirectory();
  std::string hfs;
  switch (slot) {
    case 1:
      hfs = HfsOfDirectory(ParentDirectory(app));
      break;
    case 2:
      hfs = HfsOfDirectory(app);
      // Without this test a failed lookup would give "Data:" alone, which reads as a volume of
      // that name.
      if (!hfs.empty()) hfs += "Data:";
      break;
    case 3:
      hfs = HfsOfDirectory(platform::ResourceDirectory());
      if (!hfs.empty()) hfs += "Frameworks:";
      break;
    default:
      hfs = HfsOfDirectory(app);
      break;
  }
  CopyFolderOut(hfs, buffer, 256);
  return buffer;
}

const char* GetResourceFolder() {
  // A reference to the array, so that sizeof below gives 256 and not the size of a pointer.
  char(&buffer)[256] = gComputed.resources;
  std::lock_guard lock(gFolderMutex);
  if (buffer[0] == '\0')
    CopyFolderOut(HfsOfDirectory(platform::ResourceDirectory()), buffer, sizeof buffer);
  return buffer;
}

namespace {

const char* CachedSpecial(char (&buffer)[256], const std::string& posix) {
  std::lock_guard lock(gFolderMutex);
  // The folder is created only when its path is first computed. One deleted later is not made
  // again until ForgetComputedFolders has run.
  if (buffer[0] == '\0') CopyFolderOut(SpecialFolder(posix), buffer, sizeof buffer);
  return buffer;
}

}  // namespace

const char* GetFontsFolderPath() {
  return CachedSpecial(gComputed.fonts, platform::UserDataDirectory() + "/fonts");
}

const char* GetDesktopFolderPath() {
  return CachedSpecial(gComputed.desktop, platform::HomeDirectory() + "/Desktop");
}

const char* GetExtensionsFolderPath() {
  return CachedSpecial(gComputed.extensions, platform::ApplicationDirectory() + "/Extensions");
}

const char* GetSystemFolderPath() {
  return CachedSpecial(gComputed.system, "/");
}

// Pointers handed out earlier still point at these buffers and read as empty until the getter is
// called again.
void ForgetComputedFolders() {
  std::lock_guard lock(gFolderMutex);
  gComputed = ComputedFolders{};
}

namespace {

// Copies the files of `from` into `to`, folders included, keeping the files
// already there (each was copied whole: CopyFile writes under a temporary
// name first) and removing what a copy that was killed left of a file.
bool CopyFolderTree(const std::string& from, const std::string& to) {
  // An existing folder counts as success, which lets an interrupted copy be taken up again. Both
  // paths must end in a colon, since names are appended to them directly.
  if (!CreateFolder(to.c_str())) return false;
  SFolderIterator folder;
  int32_t error = 0;
  if (!folder.Open(from.c_str(), &error, true)) return false;
  const std::optional<std::string> toPosix = platform::HfsToPosix(to);
  const char* name = nullptr;
  bool isFile = false;
  uint64_t date = 0;
  bool fatal = false;
  bool ok = true;
  while (ok && folder.Next(&name, &isFile, &date, &fatal, &error)) {
    // Copied because the next call to Next overwrites the buffer that name points into.
    const std::string entry = name;
    if (isFile) {
      const std::string target = to + entry;
      if (toPosix) platform::RemoveStaleUniqueFiles(*toPosix, platform::HfsNameToPosix(entry));
      if (!FileExists(target.c_str()))
        ok = CopyFile((from + entry).c_str(), target.c_str(), nullptr);
    } else {
      ok = CopyFolderTree(from + entry + ":", to + entry + ":");
    }
  }
  // A listing that broke off also ends the loop, and its missing entries must not pass for a whole
  // copy.
  return ok && !fatal;
}

}  // namespace

bool CopyFolderWhole(const char* from, const char* to) {
  std::string target = to ? to : "";
  while (!target.empty() && target.back() == ':') target.pop_back();
  // An existing folder is never merged into. The trailing colons are gone by now, so "Disk:Jobs:"
  // has become "Disk:Jobs" and the copy goes to "Disk:Jobs.part".
  if (!from || target.empty() || IsFolder(target.c_str())) return false;
  const std::string part = target + ".part";
  // The rename runs only after a complete copy, so the target's name appears with the whole tree
  // behind it. After a failure the ".part" folder stays, and the next call for the same target
  // adds what is missing.
  return CopyFolderTree(from, part + ":") && MoveFile(part.c_str(), target.c_str(), nullptr);
}
