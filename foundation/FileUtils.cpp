/*
 * Resolves HFS paths to POSIX paths and runs the file operations on the result. Queries go through
 * Stat, which resolves a path and reads the item's data in one step. Operations that create
 * something go through Walk, which makes the missing folders and hands back the POSIX path to work
 * on. CopyFile and WriteFileReplacing fill a temporary file in the destination's own folder and
 * swap it in as their last step; MoveFile falls back on CopyFile and DeleteFile where a rename
 * cannot do the job. No variable here outlives a call, so nothing has to be set up first.
 */
#include "foundation/FileUtils.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/CoreHelper.h"
#include "platform/clock/Ticks.h"
#include "platform/core/CoreHelper.h"
#include "platform/files/AppFolder.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"

namespace {

// A null path counts as one without a colon, which lets callers pass their argument on unchecked.
bool HasColon(const char* path) {
  return path != nullptr && std::strchr(path, ':') != nullptr;
}

// The answer is empty both for a text without a colon and for a path the platform cannot place. A
// value does not mean that the item exists: Walk resolves paths whose last parts it has yet to
// create.
std::optional<platform::HfsLocation> Resolve(const char* path) {
  if (!HasColon(path)) return std::nullopt;
  return platform::ResolveHfsPath(path);
}

// Stats an HFS path; false when it does not resolve or names nothing.
bool Stat(const char* path, platform::FileInfo& info, std::string* posix = nullptr) {
  auto loc = Resolve(path);
  if (!loc) return false;
  int err = 0;
  const bool ok = platform::StatPath(loc->posix, info, err);
  CMacCoreHelper::Yield();
  // Written only on success, so a caller's string keeps its old value after a failure.
  if (ok && posix != nullptr) *posix = loc->posix;
  return ok;
}

// "/Jobs/a" gives "a"; a text without a slash comes back whole.
std::string LastPosixName(const std::string& posix) {
  const size_t slash = posix.rfind('/');
  return slash == std::string::npos ? posix : posix.substr(slash + 1);
}

// "/Jobs/a" gives "/Jobs"; "/a" and a bare "a" both give "/".
std::string ParentOf(const std::string& posix) {
  const size_t slash = posix.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return posix.substr(0, slash);
}

// The text and its NUL must both fit: a size of 4 takes "abc" but not "abcd". A text that is too
// long is refused rather than cut, since a shortened path would name something else.
bool CopyOut(const std::string& text, char* out, size_t size) {
  if (out == nullptr || size == 0 || text.size() >= size) return false;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return true;
}

// Locks and refused permissions: what makes a folder unwritable.
bool IsLockError(int err) {
  return err == EACCES || err == EPERM || err == EROFS;
}

// One write may take fewer bytes than asked, so the rest is tried again from where it stopped: of
// 65536 bytes with 40000 written, the next round asks for 25536. A write that moves nothing counts
// as a failure, or the loop would never end. With n at 0 the data is not touched and the answer is
// true.
bool WriteAll(int fd, const unsigned char* data, int64_t n, int64_t offset) {
  while (n > 0) {
    int err = 0;
    const int64_t moved = platform::WriteAt(fd, data, static_cast<size_t>(n), offset, err);
    if (moved <= 0) return false;
    data += moved;
    offset += moved;
    n -= moved;
  }
  return true;
}

}  // namespace

// Whatever Stat finds that is not a folder passes, a pipe or a device included; IsSpecialFile
// tells those apart.
bool FileExists(const char* path) {
  platform::FileInfo info;
  return Stat(path, info) && !info.isFolder;
}

bool IsFolder(const char* path) {
  platform::FileInfo info;
  return Stat(path, info) && info.isFolder;
}

bool IsProtectedFolder(const char*) {
  return false;
}

int64_t GetFileSize(const char* path, bool physical) {
  platform::FileInfo info;
  if (!Stat(path, info) || info.isFolder) return -1;
  // A sparse file can have less space allocated than its logical size, so the larger value is
  // taken: size 1000 with 4096 allocated gives 4096, size 1000000 with 8192 allocated gives
  // 1000000.
  return physical && info.allocated > info.size ? info.allocated : info.size;
}

bool IsSpecialFile(const char* path) {
  platform::FileInfo info;
  return Stat(path, info) && info.isSpecial;
}

uint64_t GetFileModDate(const char* path) {
  platform::FileInfo info;
  if (!Stat(path, info) || info.isFolder) return 0;
  // A file created at 500 with a modification date of 300 answers 500.
  return info.created > info.modified ? info.created : info.modified;
}

bool GetFileStamp(const char* path, FileStamp& stamp, uint64_t* modDate) {
  platform::FileInfo info;
  // A link whose file is gone names no file: the file is missing, not
  // another one.
  if (!Stat(path, info) || info.isFolder || info.isDanglingLink) return false;
  if (modDate != nullptr) *modDate = info.created > info.modified ? info.created : info.modified;
  stamp = {.size = info.size,
           .device = info.device,
           .inode = info.inode,
           .modifiedNanoseconds = info.modifiedNanoseconds};
  return true;
}

// "Disk:Jobs:a" gives "Disk:Jobs:" and "a", "Disk:Jobs:" gives "Disk:" and "Jobs", and "Disk:"
// gives an empty folder and "Disk". The text is copied before anything is written, so the path may
// point into one of the output strings.
void SplitHfsPath(const char* path, std::string* folder, std::string* name) {
  std::string text = path != nullptr ? path : "";
  if (!text.empty() && text.back() == ':') text.pop_back();
  const size_t colon = text.rfind(':');
  const size_t cut = colon == std::string::npos ? 0 : colon + 1;
  if (folder != nullptr) *folder = text.substr(0, cut);
  if (name != nullptr) *name = text.substr(cut);
}

std::string AsFolderPath(std::string_view path) {
  std::string folder(path);
  // The search for a colon also guards back(), which must not be called on an empty string.
  if (folder.find(':') != std::string::npos && folder.back() != ':') folder += ':';
  return folder;
}

std::string PathInFolder(std::string_view folder, std::string_view name) {
  if (name.empty() || name.front() == ':' || name.back() == ':' ||
      name.find("::") != std::string_view::npos)
    return {};
  // Checks the name one component at a time. For "Job:page.pgb" the parts are "Job" and
  // "page.pgb"; the second ends at the text's length, 12, which sets start to 13 and ends the
  // loop.
  for (size_t start = 0; start <= name.size();) {
    size_t colon = name.find(':', start);
    if (colon == std::string_view::npos) colon = name.size();
    const std::string_view part = name.substr(start, colon - start);
    // POSIX reads these two as the folder itself and its parent, so a name holding one could lead
    // elsewhere once resolved.
    if (part == "." || part == "..") return {};
    start = colon + 1;
  }
  std::string path = AsFolderPath(folder);
  // AsFolderPath closes whatever has a colon in it, so a text still without one at its end was no
  // path.
  if (path.empty() || path.back() != ':') return {};
  path.append(name);
  return path;
}

std::string SubFolderPath(std::string_view folder, std::string_view name) {
  // PathInFolder refuses a name that ends in a colon, so a single one is taken off first.
  // "Setup::" keeps its other colon and is still refused.
  if (!name.empty() && name.back() == ':') name.remove_suffix(1);
  std::string path = PathInFolder(folder, name);
  if (!path.empty()) path += ':';
  return path;
}

bool LiesInsideFolder(const char* folder, const char* path) {
  const auto folderAt = Resolve(folder);
  const auto itemAt = Resolve(path);
  std::string inside, item;
  if (!folderAt || !itemAt || !platform::CanonicalPath(folderAt->posix, inside) ||
      !platform::CanonicalPath(itemAt->posix, item))
    return false;
  // The closing slash keeps "/Jobs2/a" from counting as inside "/Jobs". The root already ends in
  // one. The folder itself does not count either, because its own path is shorter than the closed
  // form.
  if (inside != "/") inside += '/';
  return item.size() > inside.size() && item.compare(0, inside.size(), inside) == 0;
}

bool HasOtherNames(const char* path) {
  platform::FileInfo info;
  // Folders are left out because on many file systems a folder's link count reflects its
  // sub-folders, not further names.
  return Stat(path, info) && !info.isFolder && info.names > 1;
}

bool GetFileSystemName(const char* path, char* out, size_t size) {
  platform::FileInfo info;
  std::string posix;
  if (!Stat(path, info, &posix)) return false;
  std::string folder;
  SplitHfsPath(path, &folder, nullptr);
  // Only the last component comes from disk; the folder part stays as the caller spelled it. A
  // volume alone, such as "Disk:", has no folder part and fails here.
  if (folder.empty()) return false;
  return CopyOut(folder + platform::PosixNameToHfs(LastPosixName(posix)), out, size);
}

bool GetCatalogName(const char* path, char* out, size_t size) {
  platform::FileInfo info;
  std::string posix;
  if (!Stat(path, info, &posix)) return false;
  auto loc = Resolve(path);
  // The directory behind a volume may have another name than the volume, so the volume's own name
  // is given.
  if (loc->isVolumeRoot) return CopyOut(loc->volumeName, out, size);
  return CopyOut(platform::PosixNameToHfs(LastPosixName(posix)), out, size);
}

bool IsFolderWritable(const char* folderPath) {
  platform::FileInfo info;
  std::string folder;
  if (!Stat(folderPath, info, &folder) || !info.isFolder) return true;
  int err = 0;
  const std::string file = folder + "/testa.file";
  // Only a lock error decides. A full disk or a probe name already taken says nothing about
  // permission, so the test then goes on to the folder probe.
  if (platform::CreateEmptyFile(file, err)) {
    if (!platform::RemoveFile(file, err) && IsLockError(err)) return false;
  } else if (IsLockError(err)) {
    return false;
  }
  // The rights to create files and to create folders can be granted separately, so a file that
  // could be made does not settle it.
  const std::string sub = folder + "/testadir";
  if (platform::MakeFolder(sub, err)) {
    if (!platform::RemoveFolder(sub, err) && IsLockError(err)) return false;
  } else if (IsLockError(err)) {
    return false;
  }
  return true;
}

bool SetFileModDate(const char* path, uint64_t seconds) {
  platform::FileInfo info;
  std::string posix;
  if (!Stat(path, info, &posix) || info.isFolder) return false;
  int err = 0;
  return platform::SetModifiedTime(posix, seconds, err);
}

bool SetFileVisible(const char* path, uint8_t) {
  return FileExists(path);
}

bool SetFileNameLocked(const char* path, bool) {
  return FileExists(path);
}

bool IsPrivateItem(const std::string& posix) {
  std::string own = platform::ApplicationDirectory();
  while (own.size() > 1 && own.back() == '/') own.pop_back();
  // The character after the prefix must be a slash: with "/opt/app" as the program's folder,
  // "/opt/app/x" matches, while "/opt/app2/x" and "/opt/app" itself do not. Only the text is
  // compared; links are not followed.
  return posix.size() > own.size() && posix.compare(0, own.size(), own) == 0 &&
         posix[own.size()] == '/';
}

void SetNewItemPermissions(const std::string& posix, bool isFolder) {
  // The system applies the creation mask only while an item is being created, so it has to be
  // taken off by hand here: a mask of 022 leaves 0755 and 0644. The private modes do not depend on
  // the mask.
  const unsigned mode = IsPrivateItem(posix)
                            ? (isFolder ? 0700u : 0600u)
                            : (isFolder ? 0777u : 0666u) & ~platform::CreationMask();
  int err = 0;
  platform::SetPermissions(posix, mode, err);  // best effort
  CMacCoreHelper::Yield();
}

bool PathToFileRef(const char* path, std::string* posix) {
  platform::FileInfo info;
  return Stat(path, info, posix);
}

namespace {

// `osError` (when given) receives why a walk failed: ENOTDIR where a file
// stands in the place of a folder on the way, else the errno of the step
// that failed (ENOENT for a path that does not resolve).
bool Walk(const char* path, bool folderMode, bool createLast, bool openPermissions,
          std::string* posixOut, int* osError = nullptr) {
  const auto fail = [osError](int err) {
    if (osError != nullptr) *osError = err;
    return false;
  };
  auto loc = Resolve(path);
  if (!loc) return fail(ENOENT);
  // Refused before the loop below, so a folder path in file mode creates nothing.
  if (!folderMode && loc->folderForm) return fail(EISDIR);
  const std::string root = loc->volumeDirectory;

  // The components below the volume's directory, as resolved.
  std::vector<std::string> names;
  // Cuts the volume's directory off by its length: "/Volumes/Disk/A/b" under "/Volumes/Disk"
  // leaves "/A/b", and the next line drops the slash. Under the root only the one slash goes.
  std::string rest = loc->posix.substr(root == "/" ? 1 : root.size());
  if (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  for (size_t i = 0; i < rest.size();) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    names.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  // How many of the names must be folders. In file mode "A" and "b" give 1, since "b" is the file;
  // a folder path, or createLast, takes them all. The test for no names keeps size() - 1 from
  // wrapping round at a volume's root.
  const size_t folders = (folderMode && (loc->folderForm || createLast)) || names.empty()
                             ? names.size()
                             : names.size() - 1;
  std::string running = root;
  for (size_t k = 0; k < folders; ++k) {
    running = running == "/" ? "/" + names[k] : running + "/" + names[k];
    platform::FileInfo info;
    int err = 0;
    const bool present = platform::StatPath(running, info, err);
    CMacCoreHelper::Yield();
    if (present) {
      if (!info.isFolder) return fail(ENOTDIR);
      continue;
    }
    // Only ENOENT means that the folder is missing. After another error nothing is known about it,
    // so nothing is created.
    if (err != ENOENT) return fail(err);
    // EEXIST is accepted because another process may have made the folder since StatPath looked.
    if (!platform::MakeFolder(running, err) && err != EEXIST) return fail(err);
    CMacCoreHelper::Yield();
    if (openPermissions) SetNewItemPermissions(running, true);
  }
  if (folderMode && !loc->folderForm && !createLast) return fail(ENOTDIR);
  if (posixOut != nullptr) *posixOut = loc->posix;
  return true;
}

}  // namespace

bool WalkAndCreateFolders(const char* path, bool folderMode, std::string* posix) {
  return Walk(path, folderMode, false, true, posix);
}

bool CreateFolder(const char* folderPath, bool openPermissions) {
  std::string posix;
  if (!Walk(folderPath, true, true, openPermissions, &posix)) return false;
  platform::FileInfo info;
  int err = 0;
  // Looks again at the result, since the walk also passes a name that something else took in the
  // meantime.
  return platform::StatPath(posix, info, err) && info.isFolder;
}

bool CreateFile(const char* path, int* osError) {
  std::string posix;
  if (!Walk(path, false, false, true, &posix, osError)) return false;
  int err = 0;
  // Creation is tried first and the item looked at only after EEXIST, so there is no gap between a
  // check and the creation. A file already there keeps its contents and permissions.
  if (platform::CreateEmptyFile(posix, err)) {
    CMacCoreHelper::Yield();
    SetNewItemPermissions(posix, false);
    return true;
  }
  // Something already there: a file counts as created, a folder does not.
  platform::FileInfo info;
  if (err == EEXIST && platform::StatPath(posix, info, err)) {
    if (!info.isFolder) return true;
    err = EISDIR;
  }
  if (osError != nullptr) *osError = err;
  return false;
}

bool DeleteFile(const char* path, int* osError) {
  // Stat hands out no errno, so ENOENT stands for its failure. The lambda reads err when it is
  // called, so err must be set before each step that can fail.
  int err = ENOENT;
  const auto failed = [&] {
    if (osError != nullptr) *osError = err;
    return false;
  };
  platform::FileInfo info;
  std::string posix;
  if (!Stat(path, info, &posix)) return failed();
  auto loc = Resolve(path);
  // The answer for a volume's own directory, which is not deleted.
  err = EBUSY;
  if (loc->isVolumeRoot) return failed();
  const bool ok =
      info.isFolder ? platform::RemoveFolder(posix, err) : platform::RemoveFile(posix, err);
  CMacCoreHelper::Yield();
  return ok || failed();
}

bool DeleteFolder(const char* folderPath, int* osError) {
  int err = ENOENT;
  const auto failed = [&] {
    if (osError != nullptr) *osError = err;
    return false;
  };
  platform::FileInfo info;
  std::string posix;
  if (!Stat(folderPath, info, &posix)) return failed();
  err = ENOTDIR;
  if (!info.isFolder) return failed();
  // This file alone would keep an otherwise empty folder from being removed. Its own removal may
  // fail, as when there is none, and the result is not looked at.
  platform::RemoveFile(posix + "/.DS_Store", err);
  CMacCoreHelper::Yield();
  // Set again here because the removal above may have left its errno in err.
  err = EBUSY;
  if (Resolve(folderPath)->isVolumeRoot) return failed();
  const bool ok = platform::RemoveFolder(posix, err);
  CMacCoreHelper::Yield();
  return ok || failed();
}

std::string FileErrorWords(int err) {
  switch (err) {
    case ENOTDIR:
      return "a file is in the place of one of its folders";
    case EISDIR:
      return "a folder is in its place";
    case ENOSPC:
    case EDQUOT:
      return "disk full";
    case EFBIG:
      return "larger than the size limit set for the program's files";
    case EACCES:
    case EPERM:
      return "no permission";
    default: {
      std::string words = platform::FileErrorText(err);
      // A small first letter lets the text follow the caller's own words, as in "input/output
      // error". Only a plain A to Z is changed.
      if (!words.empty() && words[0] >= 'A' && words[0] <= 'Z')
        words[0] = static_cast<char>(words[0] - 'A' + 'a');
      return words;
    }
  }
}

bool CopyFile(const char* source, const char* destination, CCoreHelper* progress) {
  if (!HasColon(source) || !HasColon(destination)) return false;
  auto from = Resolve(source);
  std::string to;
  if (!from || !WalkAndCreateFolders(destination, false, &to)) return false;

  int err = 0;
  const int in = platform::OpenFile(from->posix, true, false, err);
  if (in < 0) return false;
  CMacCoreHelper::Yield();
  // The size may be unknown or wrong (special files report 0): it only scales
  // the progress; the copy runs until the end of the source.
  const int64_t total = platform::SizeOf(in, err);

  std::string temp;
  // The temporary file lies in the destination's folder because a rename cannot cross file
  // systems.
  const int out = platform::CreateUniqueFile(ParentOf(to), LastPosixName(to), temp, err);
  if (out < 0) {
    platform::CloseFile(in, err);
    return false;
  }

  constexpr int64_t kBlock = 65536;
  std::vector<unsigned char> block(kBlock);
  int64_t copied = 0;
  bool ok = true;
  uint64_t lastReport = platform::Ticks();
  for (;;) {
    // Reads and writes both name their offset, so neither depends on the file's current position.
    const int64_t got = platform::ReadAt(in, block.data(), kBlock, copied, err);
    if (got < 0) {
      ok = false;
      break;
    }
    if (got == 0) break;
    if (!WriteAll(out, block.data(), got, copied)) {
      ok = false;
      break;
    }
    copied += got;
    if (platform::Ticks() - lastReport > 15) {
      if (progress != nullptr) {
        // A source that grows while it is copied would pass 100, hence the cap; an unknown size
        // stays at 0.
        int64_t percent = total > 0 ? copied * 100 / total : 0;
        if (percent > 100) percent = 100;
        progress->SetProgress(false, percent, 100);
      }
      // Runs without a progress object too, so that events get their turn during a long copy.
      YieldToSystem();
      lastReport = platform::Ticks();
    }
  }

  // The copy read until the end of the source; a source that still reports
  // more bytes than were read was cut short.
  if (ok && platform::SizeOf(in, err) > copied) ok = false;
  platform::CloseFile(in, err);
  if (ok) {
    // Set before the swap, so the file has its permissions when it takes its final name. The
    // temporary file shares the destination's folder, so IsPrivateItem judges both alike.
    SetNewItemPermissions(temp, false);
    // Both the open descriptor and the temporary file are handed over here; this function does not
    // touch either again.
    ok = platform::ReplaceWithSynced(out, temp, to, err);
  } else {
    platform::CloseFile(out, err);
    platform::RemoveFile(temp, err);
  }
  CMacCoreHelper::Yield();
  return ok;
}

bool WriteFileReplacing(const char* path, const void* data, int64_t size) {
  std::string to;
  // A size of 0 is allowed and gives an empty file. A negative one must be stopped here: WriteAll
  // would find nothing to write, report success and let an empty file replace the old one.
  if (!HasColon(path) || size < 0 || !WalkAndCreateFolders(path, false, &to)) return false;
  int err = 0;
  std::string temp;
  // A writer killed between creating its temporary file and renaming it
  // left that file behind; the next save of the same file removes it.
  platform::RemoveStaleUniqueFiles(ParentOf(to), LastPosixName(to));
  const int out = platform::CreateUniqueFile(ParentOf(to), LastPosixName(to), temp, err);
  if (out < 0) return false;
  if (!WriteAll(out, static_cast<const unsigned char*>(data), size, 0)) {
    platform::CloseFile(out, err);
    platform::RemoveFile(temp, err);
    return false;
  }
  SetNewItemPermissions(temp, false);
  const bool ok = platform::ReplaceWithSynced(out, temp, to, err);
  CMacCoreHelper::Yield();
  return ok;
}

bool MoveFile(const char* source, const char* destination, CCoreHelper* progress) {
  if (!HasColon(source) || !HasColon(destination)) return false;
  auto from = Resolve(source);
  if (!from || from->isVolumeRoot) return false;
  platform::FileInfo info;
  int err = 0;
  // A missing source ends the move before any destination folder is created.
  if (!platform::StatPath(from->posix, info, err)) return false;
  std::string to;
  if (!WalkAndCreateFolders(destination, false, &to)) return false;
  auto target = Resolve(destination);
  // Two volumes may share a folder: then source and destination are one file
  // and copying it and deleting the source would lose it.
  platform::FileInfo toInfo;
  bool sameItem = to == from->posix;
  if (!sameItem && platform::StatPath(to, toInfo, err))
    sameItem = platform::SameFile(from->posix, to);

  auto copyThenDelete = [&] {
    // CopyFile answers true only for a complete copy; only then may the
    // source go.
    return CopyFile(source, destination, progress) && DeleteFile(source);
  };
  if (target->volume != from->volume && !sameItem) return copyThenDelete();

  if (sameItem) {
    // The same item; a new spelling of its name is still a rename.
    std::string given;
    SplitHfsPath(destination, nullptr, &given);
    const std::string respelled = ParentOf(to) + "/" + platform::HfsNameToPosix(given);
    // An existing item resolves to its spelling on disk, so the wanted spelling is taken from the
    // destination's text. Moving "Job" to "Disk:job" leaves "Job" at the end of one path and "job"
    // at the end of the other, and the rename goes ahead; equal paths need no work.
    if (respelled == to) return true;
    to = respelled;
  }
  if (platform::RenamePath(from->posix, to, err)) {
    CMacCoreHelper::Yield();
    return true;
  }
  // A volume whose folders lie on different file systems.
  if (err == EXDEV) return copyThenDelete();
  return false;
}

uint64_t GetTicks() {
  return platform::Ticks();
}

uint64_t GetUTCSeconds() {
  return platform::SecondsSince1904();
}

// Event handlers may run before this returns, so a caller's shared state must be in order first.
void YieldToSystem() {
  CMacCoreHelper::YieldToEvents();
}
