/*
 * Wraps the POSIX file calls for the rest of the program. Results come back as a return value,
 * with the errno in err, and an installed hook can hand an operation an errno to fail with. Open
 * files are plain descriptors that the caller must close, while FolderReader owns its folder
 * stream. Whole-file reading and the replacement of a file are built from the smaller calls, so
 * the hook reaches their steps too. Times are passed in seconds since 1904 and converted at this
 * border.
 */
#include "platform/files/FileIO.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "platform/clock/Ticks.h"
#include "platform/files/ServerVolumes.h"

namespace platform {
namespace {

std::mutex gHookMutex;
FileHook gHook;

// Runs the hook, if any; answers the errno it asks for (0: go on).
int Hook(FileOp op, const std::string& path, int64_t count = 0, int64_t offset = 0) {
  FileHook hook;
  {
    std::lock_guard lock(gHookMutex);
    if (!gHook) return 0;
    // The copy is called without the lock, so a hook may itself use these functions or replace the
    // hook.
    hook = gHook;
  }
  return hook(FileEvent{op, path, count, offset});
}

bool HookInstalled() {
  std::lock_guard lock(gHookMutex);
  return static_cast<bool>(gHook);
}

// The path of an open descriptor, looked up only for the hook.
std::string PathOfFd(int fd) {
  if (!HookInstalled()) return {};
  char buffer[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), buffer, sizeof buffer - 1);
  // When the look-up fails, the hook is still called, with an empty path.
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

int HookFd(FileOp op, int fd, int64_t count = 0, int64_t offset = 0) {
  if (!HookInstalled()) return 0;
  return Hook(op, PathOfFd(fd), count, offset);
}

// Unix time 0 becomes 2082844800. Times at or before the start of 1904 become 0, as the result has
// no sign.
uint64_t To1904(int64_t unixSeconds) {
  const int64_t s = unixSeconds + static_cast<int64_t>(kEpochDelta1904);
  return s > 0 ? static_cast<uint64_t>(s) : 0;
}

// Lets a failing branch set err and return in one statement. Functions that answer a number write
// "Fail(...), -1", where the comma operator drops the false and returns -1.
bool Fail(int& err, int value) {
  err = value;
  return false;
}

// Looks name up relative to the folder dirfd and follows links, so a link to a folder is described
// as a folder.
bool StatAt(int dirfd, const char* name, FileInfo& info, int& err) {
  struct statx sx;
  info.isDanglingLink = false;
  if (statx(dirfd, name, 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    // A dangling symbolic link: describe the link itself.
    if (errno != ENOENT ||
        statx(dirfd, name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
      return Fail(err, errno);
    info.isDanglingLink = true;
  }
  info.isFolder = S_ISDIR(sx.stx_mode);
  // The first statx follows links, so a link can be seen here only when it dangles; it is then not
  // counted as special.
  info.isSpecial = !info.isFolder && !S_ISREG(sx.stx_mode) && !S_ISLNK(sx.stx_mode);
  info.size = static_cast<int64_t>(sx.stx_size);
  // stx_blocks counts units of 512 bytes whatever the block size of the volume: 8 of them are 4096
  // bytes. A sparse file can use less than its size.
  info.allocated = static_cast<int64_t>(sx.stx_blocks) * 512;
  info.modified = To1904(sx.stx_mtime.tv_sec);
  // Some file systems keep no creation time; the mask tells, and 0 then means unknown.
  info.created = (sx.stx_mask & STATX_BTIME) ? To1904(sx.stx_btime.tv_sec) : 0;
  // Widened before the shift so that the major number fits in the upper half: device 8:1 becomes
  // 0x800000001.
  info.device = (uint64_t{sx.stx_dev_major} << 32) | sx.stx_dev_minor;
  info.inode = sx.stx_ino;
  info.names = sx.stx_nlink;
  // Counted from 1970, unlike modified, and fine enough to tell apart two changes within one
  // second.
  info.modifiedNanoseconds =
      static_cast<int64_t>(sx.stx_mtime.tv_sec) * 1000000000 + sx.stx_mtime.tv_nsec;
  err = 0;
  return true;
}

// The file-system type and source of the mount that holds `dir`.
bool MountOfImpl(const std::string& dir, std::string& fsType, std::string& source) {
  std::ifstream in("/proc/self/mountinfo");
  std::stringstream text;
  text << in.rdbuf();
  size_t best = 0;
  bool found = false;
  for (const MountEntry& m : ParseMountInfo(text.str())) {
    const std::string& mountPoint = m.mountPoint;
    // The test for "/" after the prefix keeps "/mnt/ab" from being taken as part of "/mnt/a".
    const bool inside =
        mountPoint == "/" || dir == mountPoint ||
        (dir.size() > mountPoint.size() && dir.compare(0, mountPoint.size(), mountPoint) == 0 &&
         dir[mountPoint.size()] == '/');
    // With equal lengths the later entry wins, because a file system mounted over another at the
    // same place is listed after it and hides it.
    if (inside && (!found || mountPoint.size() >= best)) {
      best = mountPoint.size();
      fsType = m.type;
      source = m.source;
      found = true;
    }
  }
  return found;
}

}  // namespace

// Folds the many errno values into the few classes that callers act on; a value not named here
// becomes kFileOtherError.
int32_t ErrorClassFromErrno(int err) {
  switch (err) {
    case 0:
      return kFileNoError;
    case EIO:
    case EBADF:
    case ENXIO:
      return kFileIOError;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
    case ENOMEDIUM:
    case EHOSTDOWN:
    case ESTALE:
      return kFileNotFound;
    // Missing rights, a read-only volume, a running program's file and a busy file all count as
    // locked.
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
    case EBUSY:
      return kFileLocked;
    case ESPIPE:
    case EOVERFLOW:
      return kFilePositionError;
    // Any shortage counts as full: disk space and quota, but also memory, descriptors, file size
    // and number of links.
    case ENOSPC:
    case EDQUOT:
    case ENOMEM:
    case EFBIG:
    case EMFILE:
    case ENFILE:
    case EMLINK:
      return kFileFull;
    default:
      return kFileOtherError;
  }
}

// By default SIGXFSZ ends the process when a write passes its file-size limit. Once ignored, the
// write fails with EFBIG instead and goes through the normal error path. The setting holds for the
// whole process.
void RefuseWritesPastTheSizeLimit() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void SetFileHook(FileHook hook) {
  std::lock_guard lock(gHookMutex);
  gHook = std::move(hook);
}

std::string FileErrorText(int err) {
  if (err == kNotRegularFile) return "not a regular file";
  // A failure that brought no errno is described as an input/output error rather than as success.
  return std::strerror(err != 0 ? err : EIO);
}

// Checks the open descriptor and not the path, so the file examined is the one that will be used,
// even if the name changes meanwhile.
int RegularFileCheck(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : kNotRegularFile;
}

// Opens an existing file and does not create one. Answers a descriptor, or -1 with the reason in
// err.
int OpenFile(const std::string& posix, bool read, bool write, int& err) {
  if (int injected = Hook(FileOp::Open, posix)) return Fail(err, injected), -1;
  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= (read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  // Opening a pipe for reading would wait for a writer. With O_NONBLOCK the open returns at once
  // and the check below can refuse it.
  if (read) flags |= O_NONBLOCK;
  const int fd = open(posix.c_str(), flags);
  if (fd < 0) return Fail(err, errno), -1;
  const int refused = RegularFileCheck(fd);
  // Reading needs a regular file. A file opened only for writing may also be a device, but not a
  // folder.
  if (refused == EISDIR || (read && refused != 0)) {
    close(fd);
    return Fail(err, refused), -1;
  }
  // The flag was needed only for opening; the caller gets a descriptor without it.
  if (read && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    // Saved before close, which may change errno.
    const int e = errno;
    close(fd);
    return Fail(err, e), -1;
  }
  err = 0;
  return fd;
}

// Takes an exclusive lock on the whole file without waiting. The lock is advisory: it holds off
// only programs that ask for one. It needs a descriptor open for writing and lasts until the open
// file is closed.
bool LockAgainstWriters(int fd, int& err) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // the whole file, however long it grows
  // This lock belongs to the open file and not to the process, so closing another descriptor of
  // the same file elsewhere in the program does not drop it.
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
  int e = errno;
  // These errors mean that the kernel or the volume does not offer such locks, so flock is tried
  // in their place.
  if (e == EINVAL || e == ENOLCK || e == EOPNOTSUPP) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    e = errno;
  }
  // The different ways of saying that another holder has the lock become EBUSY, which
  // ErrorClassFromErrno counts as locked.
  err = (e == EAGAIN || e == EACCES || e == EWOULDBLOCK) ? EBUSY : e;
  return false;
}

// Asks for a read lease, which the kernel grants only while nobody has the file open for writing.
// The answer is true for that instant; a writer may come right after.
Writers ProbeWriters(const std::string& posix) {
  // Refused at once: another opener holds a write lease (a file server's,
  // or a program that has the file open alone), so it may be writing it.
  const auto refused = [](int e) {
    return e == EWOULDBLOCK ? Writers::kWriting : Writers::kUnknown;
  };
  if (int injected = Hook(FileOp::Open, posix)) return refused(injected);
  // The lease makes this process the one the kernel signals when a writer
  // opens the file in the instant it is held. The signal, SIGIO, would end
  // the process; nothing here uses it, so it is ignored from the first
  // probe on unless someone has taken it (programs started are given it
  // back at its default).
  static std::once_flag sigioIgnored;
  std::call_once(sigioIgnored, [] {
    struct sigaction current {};
    // sa_handler has a meaning only without SA_SIGINFO, so both are tested before the signal
    // counts as untaken.
    if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
        (current.sa_flags & SA_SIGINFO) == 0) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      sigaction(SIGIO, &ignore, nullptr);
    }
  });
  // O_NONBLOCK makes the open fail at once where it would wait for another holder's lease to be
  // given up.
  const int fd = open(posix.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return refused(errno);
  Writers writers = Writers::kUnknown;
  if (RegularFileCheck(fd) == 0) {
    // EACCES (another owner's file without the right to lease it) and
    // EINVAL (a network volume) say nothing about writers.
    int e = Hook(FileOp::Lease, posix);
    // A granted lease is given back at once, since the grant alone is the answer; e then stays 0
    // and yields kNone.
    if (e == 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
      fcntl(fd, F_SETLEASE, F_UNLCK);
    else if (e == 0)
      e = errno;
    writers = e == 0 ? Writers::kNone : e == EAGAIN ? Writers::kWriting : Writers::kUnknown;
  }
  close(fd);
  return writers;
}

// Reads at offset without using or moving the descriptor's own position. It may answer fewer bytes
// than asked, and 0 at the end of the file, so callers who need them all must loop.
int64_t ReadAt(int fd, void* buffer, size_t count, int64_t offset, int& err) {
  if (int injected = HookFd(FileOp::Read, fd, static_cast<int64_t>(count), offset))
    return Fail(err, injected), -1;
  if (offset < 0) return Fail(err, EINVAL), -1;
  for (;;) {
    const ssize_t n = pread(fd, buffer, count, offset);
    if (n >= 0) {
      err = 0;
      return n;
    }
    // A signal that interrupts the call before any byte is read is no error; the read starts
    // again.
    if (errno != EINTR) return Fail(err, errno), -1;
  }
}

// Like ReadAt, a single transfer: the answer may be less than count, and the caller then writes
// the rest.
int64_t WriteAt(int fd, const void* buffer, size_t count, int64_t offset, int& err) {
  if (int injected = HookFd(FileOp::Write, fd, static_cast<int64_t>(count), offset))
    return Fail(err, injected), -1;
  if (offset < 0) return Fail(err, EINVAL), -1;
  for (;;) {
    const ssize_t n = pwrite(fd, buffer, count, offset);
    if (n >= 0) {
      err = 0;
      return n;
    }
    if (errno != EINTR) return Fail(err, errno), -1;
  }
}

// Writes at the descriptor's own position and moves it on, which suits pipes and devices that
// cannot seek. The hook is told offset 0, as the position is not looked up.
int64_t WriteNext(int fd, const void* buffer, size_t count, int& err) {
  if (int injected = HookFd(FileOp::Write, fd, static_cast<int64_t>(count), 0))
    return Fail(err, injected), -1;
  for (;;) {
    const ssize_t n = write(fd, buffer, count);
    if (n >= 0) {
      err = 0;
      return n;
    }
    if (errno != EINTR) return Fail(err, errno), -1;
  }
}

int64_t SizeOf(int fd, int& err) {
  if (int injected = HookFd(FileOp::GetSize, fd)) return Fail(err, injected), -1;
  struct stat st;
  if (fstat(fd, &st) != 0) return Fail(err, errno), -1;
  err = 0;
  return static_cast<int64_t>(st.st_size);
}

// Cuts the file or extends it; bytes added by extending read as zero. The hook gets the new size
// as its count.
bool SetSizeOf(int fd, int64_t size, int& err) {
  if (int injected = HookFd(FileOp::SetSize, fd, size)) return Fail(err, injected);
  if (size < 0) return Fail(err, EINVAL);
  if (ftruncate(fd, size) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

bool SyncFile(int fd, int& err) {
  if (int injected = HookFd(FileOp::Sync, fd)) return Fail(err, injected);
  if (fsync(fd) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

bool CloseFile(int fd, int& err) {
  // Asked before the close, because the path can be looked up only while the descriptor is open.
  // An error it gives is reported after the close.
  const int injected = HookFd(FileOp::Close, fd);
  // The descriptor is released whatever happens.
  const int rc = close(fd);
  if (injected) return Fail(err, injected);
  // After EINTR Linux has already released the descriptor. A second close could hit the same
  // number newly given to another thread.
  if (rc != 0 && errno != EINTR) return Fail(err, errno);
  err = 0;
  return true;
}

bool StatPath(const std::string& posix, FileInfo& info, int& err) {
  if (int injected = Hook(FileOp::Stat, posix)) return Fail(err, injected);
  return StatAt(AT_FDCWD, posix.c_str(), info, err);
}

bool IsSymbolicLink(const std::string& posix) {
  if (Hook(FileOp::Stat, posix) != 0) return false;
  struct stat st;
  // lstat examines the link itself, so a dangling link counts as well.
  return lstat(posix.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool IsRegularFile(const std::string& posix) {
  if (Hook(FileOp::Stat, posix) != 0) return false;
  struct stat st;
  // stat follows links, so a link to a regular file counts as one.
  return stat(posix.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads up to the size found at the start, so bytes added meanwhile are left out. On failure bytes
// is empty.
bool ReadWholeFile(const std::string& posix, int64_t maxBytes, std::string& bytes, int& err) {
  bytes.clear();
  // Only regular files: OpenFile refuses the others without waiting.
  const int fd = OpenFile(posix, true, false, err);
  if (fd < 0) return false;
  const int64_t size = SizeOf(fd, err);
  bool ok = size >= 0;
  // Tested before the resize, so a huge file costs no memory.
  if (ok && size > maxBytes) ok = Fail(err, EFBIG);
  if (ok) bytes.resize(static_cast<size_t>(size));
  int64_t done = 0;
  while (ok && done < size) {
    const int64_t n = ReadAt(fd, bytes.data() + done, static_cast<size_t>(size - done), done, err);
    if (n <= 0) {
      ok = n == 0;  // 0: the file shrank meanwhile
      break;
    }
    done += n;
  }
  int closeErr = 0;
  const bool closed = CloseFile(fd, closeErr);
  // A close error counts only when the reading went well; otherwise the first error stays in err.
  if (ok && !closed) ok = Fail(err, closeErr);
  // Cuts the buffer to what arrived: if a file of 100 bytes shrank to 60 during the reading, 60
  // remain.
  bytes.resize(ok ? static_cast<size_t>(done) : 0);
  return ok;
}

bool CreateEmptyFile(const std::string& posix, int& err) {
  if (int injected = Hook(FileOp::Create, posix)) return Fail(err, injected);
  // O_EXCL makes an existing name fail with EEXIST, so no file is emptied by mistake.
  const int fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Fail(err, errno);
  close(fd);
  err = 0;
  return true;
}

namespace {

// "." + stem, cut so that the unique name stays within 255 bytes, without
// leaving half a UTF-8 character at the cut.
std::string UniqueNamePrefix(const std::string& stem) {
  // The longest name is 1 + 240 + 1 + 6 = 248 bytes.
  constexpr size_t kStem = 240;  // "." + stem + ".XXXXXX" stays within 255 bytes
  std::string name = ".";
  name.append(stem, 0, kStem);
  if (stem.size() > kStem) {
    size_t start = name.size();
    while (start > 1 && (static_cast<unsigned char>(name[start - 1]) & 0xC0) == 0x80) --start;
    // Drops the last character when it has several bytes, even if it ended right at the cut: 120
    // two-byte characters in the first 240 bytes leave 119. A plain ASCII ending stays.
    if (start > 1 && static_cast<unsigned char>(name[start - 1]) >= 0xC0) name.resize(start - 1);
  }
  return name + ".";
}

// The folder must not be empty, because back() needs a character.
std::string FolderPrefix(const std::string& folder) {
  std::string prefix = folder == "/" ? std::string("/") : folder;
  if (prefix.back() != '/') prefix += '/';
  return prefix;
}

// When this process started (the time this file's statics were made).
const time_t gProcessStart = time(nullptr);

}  // namespace

// Makes a hidden file in the given folder, open for reading and writing. The caller owns both the
// descriptor and the file; path is set only on success.
int CreateUniqueFile(const std::string& folder, const std::string& stem, std::string& path,
                     int& err) {
  std::string pattern = FolderPrefix(folder) + UniqueNamePrefix(stem) + "XXXXXX";
  if (int injected = Hook(FileOp::Create, pattern)) return Fail(err, injected), -1;
  // mkostemp replaces the six X in place and tries other names until it creates a new file, with
  // access for the owner only.
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return Fail(err, errno), -1;
  path = pattern;
  err = 0;
  return fd;
}

// Clears away what earlier runs left behind and answers how many files went. Failures are skipped,
// so one stubborn file does not stop the rest.
int RemoveStaleUniqueFiles(const std::string& folder, const std::string& stem) {
  const std::string prefix = UniqueNamePrefix(stem);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // The same prefix as in CreateUniqueFile plus exactly six characters: the stem "a.txt" matches
    // ".a.txt.Ab12Cd".
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = FolderPrefix(folder) + name;
    struct stat st;
    // Files changed since this process started are kept, as they may be in use by it. lstat keeps
    // links out.
    if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_mtime >= gProcessStart)
      continue;
    if (unlink(path.c_str()) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

bool MakeFolder(const std::string& posix, int& err) {
  if (int injected = Hook(FileOp::MakeFolder, posix)) return Fail(err, injected);
  if (mkdir(posix.c_str(), 0777) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

bool RemoveFile(const std::string& posix, int& err) {
  if (int injected = Hook(FileOp::Remove, posix)) return Fail(err, injected);
  if (unlink(posix.c_str()) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

bool RemoveFolder(const std::string& posix, int& err) {
  if (int injected = Hook(FileOp::RemoveFolder, posix)) return Fail(err, injected);
  if (rmdir(posix.c_str()) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

// An existing file at the new name is replaced in one step. Both names must be on the same file
// system, else rename fails with EXDEV.
bool RenamePath(const std::string& from, const std::string& to, int& err) {
  if (int injected = Hook(FileOp::Rename, from)) return Fail(err, injected);
  if (rename(from.c_str(), to.c_str()) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

// Flushes the folder's own entries. Syncing a file secures its content, but its new or changed
// name is part of the folder.
bool SyncFolder(const std::string& posix, int& err) {
  if (int injected = Hook(FileOp::Sync, posix)) return Fail(err, injected);
  const int fd = open(posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Fail(err, errno);
  const bool ok = fsync(fd) == 0;
  // Saved before close, which may change errno.
  const int saved = errno;
  close(fd);
  if (!ok) return Fail(err, saved);
  err = 0;
  return true;
}

// Puts the finished file temp in the place of to. The content is flushed before the rename, so
// that after a crash the name does not lead to a half-written file. The descriptor is closed here
// on success and on failure alike, so the caller must not use it again.
bool ReplaceWithSynced(int fd, const std::string& temp, const std::string& to, int& err) {
  const size_t slash = to.rfind('/');
  // The folder of "a" is ".", that of "/a" is "/" and that of "/x/a" is "/x".
  const std::string folder = slash == std::string::npos ? std::string(".")
                             : slash == 0               ? std::string("/")
                                                        : to.substr(0, slash);
  int syncErr = 0;
  int closeErr = 0;
  const bool synced = SyncFile(fd, syncErr);
  const bool closed = CloseFile(fd, closeErr);
  if (!synced || !closed) err = synced ? closeErr : syncErr;
  // The steps stop at the first failure, so the rename happens only after the flushes and the
  // close succeeded. Up to there the old file is untouched, and temp is removed.
  if (!synced || !closed || !SyncFolder(folder, err) || !RenamePath(temp, to, err)) {
    int ignored = 0;
    RemoveFile(temp, ignored);
    return false;
  }
  // The new file is in place; a folder that cannot be flushed now still
  // holds it, but the caller learns that it may not survive a power loss.
  return SyncFolder(folder, err);
}

bool AddPermissions(const std::string& posix, unsigned bits, int& err) {
  if (int injected = Hook(FileOp::SetMode, posix)) return Fail(err, injected);
  struct stat st;
  if (stat(posix.c_str(), &st) != 0) return Fail(err, errno);
  // Adds bits and takes none away: 0644 with 0111 gives 0755. The mask 07777 keeps the file type
  // out.
  const mode_t wanted = (st.st_mode & 07777) | static_cast<mode_t>(bits & 07777);
  // With nothing to add, chmod is not called, so this succeeds even on a file that the user may
  // not change.
  if (wanted != (st.st_mode & 07777) && chmod(posix.c_str(), wanted) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

bool SetPermissions(const std::string& posix, unsigned mode, int& err) {
  if (int injected = Hook(FileOp::SetMode, posix)) return Fail(err, injected);
  if (chmod(posix.c_str(), static_cast<mode_t>(mode & 07777)) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

unsigned CreationMask() {
  // Read from the process status, so that the mask is never changed, not
  // even for a moment, under other threads.
  std::ifstream status("/proc/self/status");
  // In a line such as "Umask: 0022" the text after the colon is read in base 8, with leading
  // blanks skipped by stoul.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
  // Used when the status has no such line.
  return 022;
}

bool SetModifiedTime(const std::string& posix, uint64_t seconds1904, int& err) {
  if (int injected = Hook(FileOp::SetTime, posix)) return Fail(err, injected);
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Leaves the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  // Subtracted as signed numbers, so a time before 1970 comes out negative: 2082844799 gives -1.
  times[1].tv_sec = static_cast<time_t>(static_cast<int64_t>(seconds1904) -
                                        static_cast<int64_t>(kEpochDelta1904));
  times[1].tv_nsec = 0;
  if (utimensat(AT_FDCWD, posix.c_str(), times, 0) != 0) return Fail(err, errno);
  err = 0;
  return true;
}

bool FreeSpace(const std::string& posix, uint64_t& bytes, int& err) {
  bytes = 0;
  if (int injected = Hook(FileOp::FreeSpace, posix)) return Fail(err, injected);
  struct statvfs sv;
  if (statvfs(posix.c_str(), &sv) != 0) return Fail(err, errno);
  // f_bavail leaves out the blocks reserved for the superuser and is counted in units of f_frsize.
  bytes = static_cast<uint64_t>(sv.f_bavail) * static_cast<uint64_t>(sv.f_frsize);
  err = 0;
  return true;
}

FolderReader::~FolderReader() {
  Close();
}

bool FolderReader::Open(const std::string& posix, int& err) {
  Close();
  if (int injected = Hook(FileOp::OpenFolder, posix)) return Fail(err, injected);
  DIR* d = opendir(posix.c_str());
  if (d == nullptr) return Fail(err, errno);
  dir_ = d;
  path_ = posix;
  err = 0;
  return true;
}

// Appends up to max entries to out and answers how many; 0 with a positive max means the end. The
// next call goes on where this one stopped.
int FolderReader::ReadBatch(std::vector<FolderEntry>& out, int max, int& err) {
  err = 0;
  if (dir_ == nullptr) return Fail(err, EBADF), -1;
  DIR* d = static_cast<DIR*>(dir_);
  int count = 0;
  while (count < max) {
    // readdir answers null both at the end and on an error. Only an errno cleared beforehand tells
    // the two apart.
    errno = 0;
    dirent* e = readdir(d);
    if (e == nullptr) {
      if (errno != 0) return Fail(err, errno), -1;
      break;
    }
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    FileInfo info;
    int statErr = 0;
    FolderEntry entry;
    entry.name = std::string(name);
    // An entry that vanished between the listing and the look-up is skipped.
    if (!StatAt(dirfd(d), e->d_name, info, statErr)) continue;
    entry.isFolder = info.isFolder;
    struct stat link;
    // StatAt followed the link, so its result cannot show one. The listing gives the type on many
    // volumes; where it is unknown, the entry itself is looked up.
    entry.isLink =
        e->d_type == DT_LNK ||
        (e->d_type == DT_UNKNOWN && fstatat(dirfd(d), e->d_name, &link, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(link.st_mode));
    entry.created = info.created;
    entry.modified = info.modified;
    out.push_back(std::move(entry));
    ++count;
  }
  // The hook is told how many entries were read. If it asks for a failure, just this batch is
  // taken back, and earlier entries in out remain.
  if (int injected = Hook(FileOp::ListFolder, path_, count)) {
    out.resize(out.size() - static_cast<size_t>(count));
    return Fail(err, injected), -1;
  }
  return count;
}

void FolderReader::Close() {
  if (dir_ != nullptr) closedir(static_cast<DIR*>(dir_));
  dir_ = nullptr;
}

}  // namespace platform

namespace platform {

// Compares device and inode, so hard links to one file, or a link and its target, are the same. If
// either path cannot be examined the answer is false.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool CanonicalPath(const std::string& posix, std::string& out) {
  // With a null buffer realpath allocates the result, which is why it is freed below. It fails
  // when a part of the path does not exist, and out then keeps its value.
  char* resolved = realpath(posix.c_str(), nullptr);
  if (resolved == nullptr) return false;
  out = resolved;
  free(resolved);
  return true;
}

// The path is compared as text with the mount points, so it should be absolute and without links,
// as CanonicalPath gives it.
bool MountOf(const std::string& posix, std::string& fsType, std::string& source) {
  return MountOfImpl(posix, fsType, source);
}

}  // namespace platform
