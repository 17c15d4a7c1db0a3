#pragma once
// POSIX file operations behind the Viewer's file layer, with errno mapped to
// the coarse error classes the Viewer reports, and one hook through which
// tests watch every operation (to count chunk sizes) or make it fail (to
// reproduce read errors, locked volumes or a full disk without privileges).

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Error classes of file operations.
enum FileErrorClass : int32_t {
  kFileNoError = 0,
  kFileIOError = 1,        // input/output
  kFileNotFound = 2,       // no such file, folder or volume
  kFileLocked = 3,         // locked or no permission
  kFilePositionError = 4,  // bad position
  kFileFull = 5,           // disk, directory or memory full
  kFileOtherError = 6,
};
int32_t ErrorClassFromErrno(int err);

enum class FileOp {
  Open,
  Read,
  Write,
  GetSize,
  SetSize,
  Sync,
  Close,
  Stat,
  Create,
  MakeFolder,
  Remove,
  RemoveFolder,
  Rename,
  SetMode,
  SetTime,
  FreeSpace,
  OpenFolder,
  ListFolder,
  Lease,
};

struct FileEvent {
  FileOp op;
  std::string path;    // the file or folder concerned (the source of a rename)
  int64_t count = 0;   // bytes asked for; for ListFolder the entries in the batch
  int64_t offset = 0;  // position of a read or write
};

// Called before each operation (ListFolder: after the batch was read). A
// non-zero answer is an errno value: the operation then fails with it.
// An empty function removes the hook.
using FileHook = std::function<int(const FileEvent&)>;
void SetFileHook(FileHook hook);

// Makes a write past the process's file-size limit (RLIMIT_FSIZE, `ulimit
// -f`) fail with EFBIG, which the callers of the file layer report in words,
// where the SIGXFSZ it raises would end the program without one. Programs
// started through platform/process get the signal back at its default.
void RefuseWritesPastTheSizeLimit();

// The wrappers below answer -1 or false on failure with the errno in `err`.

// The errno value of an open refused because the item is not a regular file
// (a pipe, a device, a socket).
inline constexpr int kNotRegularFile = ENODEV;
// The text of an errno value as the file layer words it: strerror's, but
// "not a regular file" for kNotRegularFile.
std::string FileErrorText(int err);

// Opens an existing file (never creates one). Directories are refused with
// EISDIR: a folder has no contents to read. An open for reading takes only a
// regular file, checked on the open descriptor, and never waits: the item is
// opened without blocking (a pipe without a writer would wait forever), and
// a pipe, a device or a socket, also behind a link, is refused with
// kNotRegularFile. A write-only open also takes a device or a pipe (a
// command's output written in place).
int OpenFile(const std::string& posix, bool read, bool write, int& err);
// The same check on a descriptor opened elsewhere: 0 for a regular file,
// else EISDIR or kNotRegularFile (or fstat's errno).
int RegularFileCheck(int fd);
// Takes the write lock of an open file for this open, so that no other
// opener can take it until this one closes: an open-file-description lock,
// or a whole-file flock where those are refused. err is EBUSY when another
// opener holds it.
bool LockAgainstWriters(int fd, int& err);
// Whether another opener has the file open for writing at this moment (a
// program still writing it): the kernel refuses a read lease on a file open
// for writing anywhere. Advisory locks do not show it, as writers take none.
// kWriting too when another opener holds a write lease (the file cannot be
// opened without waiting). kUnknown where the lease cannot tell (a file of
// another owner without the right to take leases, a file system without
// leases, a file that cannot be opened, not a regular file): the caller then
// judges by the file's age. The first call makes the process ignore SIGIO,
// the signal a lease's break sends, unless the program has a handler for it.
enum class Writers { kNone, kWriting, kUnknown };
Writers ProbeWriters(const std::string& posix);
// Bytes moved (0 at the end of the file) or -1.
int64_t ReadAt(int fd, void* buffer, size_t count, int64_t offset, int& err);
int64_t WriteAt(int fd, const void* buffer, size_t count, int64_t offset, int& err);
// Writes at the current position: for devices and pipes, which have none to
// name.
int64_t WriteNext(int fd, const void* buffer, size_t count, int& err);
int64_t SizeOf(int fd, int& err);
bool SetSizeOf(int fd, int64_t size, int& err);
bool SyncFile(int fd, int& err);
bool CloseFile(int fd, int& err);
// Reads a whole regular file of at most `maxBytes` bytes (EFBIG beyond)
// through the operations above; anything else (a folder, a pipe, a device)
// is refused without being opened.
bool ReadWholeFile(const std::string& posix, int64_t maxBytes, std::string& bytes, int& err);

// Dates are UTC seconds since 1904; `created` is 0 where the file system does
// not keep a creation date.
struct FileInfo {
  bool isFolder = false;
  bool isSpecial = false;  // a pipe, a device or a socket
  // A symbolic link whose target is gone: the rest describes the link.
  bool isDanglingLink = false;
  int64_t size = 0;       // logical size in bytes
  int64_t allocated = 0;  // bytes allocated on disk
  uint64_t created = 0;
  uint64_t modified = 0;
  // What tells a file rewritten or replaced under the same name from the
  // one there before: the file's identity on its volume and its content
  // modification time to the nanosecond.
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modifiedNanoseconds = 0;
  // The names the file has on its volume (hard links): more than one, and
  // the same file may be reached from another folder.
  uint32_t names = 1;
};
// Follows symbolic links.
bool StatPath(const std::string& posix, FileInfo& info, int& err);
// True when the item itself is a symbolic link (false when it is missing).
bool IsSymbolicLink(const std::string& posix);
// True when the item (links followed) is a regular file.
bool IsRegularFile(const std::string& posix);

// Creates an empty file; fails with EEXIST when something is already there.
bool CreateEmptyFile(const std::string& posix, int& err);
// Creates and opens (for writing) a new file with a unique name in `folder`:
// "." + `stem` + ".XXXXXX", the stem cut so that the name stays within 255
// bytes. Answers the descriptor and its path, or -1.
int CreateUniqueFile(const std::string& folder, const std::string& stem, std::string& path,
                     int& err);
// Removes the files CreateUniqueFile made for `stem` in `folder` that are
// older than this process: left behind by a writer that was killed before
// it could rename or remove them. Answers how many were removed.
int RemoveStaleUniqueFiles(const std::string& folder, const std::string& stem);
bool MakeFolder(const std::string& posix, int& err);
bool RemoveFile(const std::string& posix, int& err);
bool RemoveFolder(const std::string& posix, int& err);
// Replaces an existing file at `to` in one step.
bool RenamePath(const std::string& from, const std::string& to, int& err);
// Flushes a folder's entries (the names created, removed or renamed in it).
bool SyncFolder(const std::string& posix, int& err);
// Makes a file written under the name `temp` beside `to` replace `to` so that
// after a crash or a power loss `to` is the old file or the new one, whole:
// flushes the file `fd` and closes it, flushes the folder, renames `temp`
// over `to` and flushes the folder again. `fd` is closed in every case; on
// failure `temp` is removed and `to` is as it was.
bool ReplaceWithSynced(int fd, const std::string& temp, const std::string& to, int& err);
// Adds permission bits to what the item has.
bool AddPermissions(const std::string& posix, unsigned bits, int& err);
// Sets the item's permission bits to `mode` exactly.
bool SetPermissions(const std::string& posix, unsigned mode, int& err);
// The process's file mode creation mask (what new items leave out).
unsigned CreationMask();
bool SetModifiedTime(const std::string& posix, uint64_t seconds1904, int& err);
// Bytes available to an unprivileged writer on the file system of `posix`.
bool FreeSpace(const std::string& posix, uint64_t& bytes, int& err);

// True when both paths name one existing file (also through links).
bool SameFile(const std::string& a, const std::string& b);
// The absolute path of an existing item with every link and "." or ".."
// resolved.
bool CanonicalPath(const std::string& posix, std::string& out);
// The file-system type and source ("//host/share", "host:/export", a device)
// of the mount that holds `posix`.
bool MountOf(const std::string& posix, std::string& fsType, std::string& source);

struct FolderEntry {
  std::string name;       // as on disk
  bool isFolder = false;  // also a link to a folder
  bool isLink = false;    // the entry itself is a symbolic link
  uint64_t created = 0;
  uint64_t modified = 0;
};

// Reads a folder's entries in batches ("." and ".." left out).
class FolderReader {
 public:
  FolderReader() = default;
  ~FolderReader();
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;

  bool Open(const std::string& posix, int& err);
  // Appends up to `max` entries; answers how many (0 at the end) or -1.
  int ReadBatch(std::vector<FolderEntry>& out, int max, int& err);
  void Close();
  bool IsOpen() const { return dir_ != nullptr; }

 private:
  void* dir_ = nullptr;
  std::string path_;
};

}  // namespace platform
