#pragma once
// File utilities on HFS paths ("Volume:Folder:Name", folders end in ":").
//
// Every file operation of the Viewer goes through here: existence and kind,
// sizes and dates, creation with open permissions, deletion, a writability
// probe, copying with progress and moving. A text without ":" is not a path
// and every operation fails on it. No operation shows a message; callers word
// their own from the result.
//
// Dates are UTC seconds since 1 January 1904; where one date of a file is
// asked for it is the later of its creation and modification dates.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class CCoreHelper;

// Queries (false, -1 or 0 on any failure).
bool FileExists(const char* path);  // an existing file; false for a folder
bool IsFolder(const char* path);    // an existing folder
// An existing pipe, device or socket (links followed), which no reader opens.
bool IsSpecialFile(const char* path);
bool IsProtectedFolder(const char* folderPath);  // always false
// Logical size in bytes; with `physical` the larger of the logical and the
// allocated size. -1 for a missing item or a folder.
int64_t GetFileSize(const char* path, bool physical = false);
// 0 for a missing item or a folder.
uint64_t GetFileModDate(const char* path);
// What tells one version of a file from another under the same name: a
// file renamed over it or written again in place differs in one of these
// (its date alone has whole seconds, in which a writer can rewrite it).
struct FileStamp {
  int64_t size = -1;
  uint64_t device = 0;
  uint64_t inode = 0;
  int64_t modifiedNanoseconds = 0;
  bool operator==(const FileStamp&) const = default;
};
// False, with `stamp` unchanged, for a missing item, a folder or a link
// whose target is gone. With `modDate`, GetFileModDate's answer from the
// same look.
bool GetFileStamp(const char* path, FileStamp& stamp, uint64_t* modDate = nullptr);
// The path with its last component spelled as on disk; false when the item is
// missing or the result does not fit `size` bytes with its NUL.
bool GetFileSystemName(const char* path, char* out, size_t size);
// The item's name as stored on disk (file names are UTF-8 text here, so no
// conversion is needed); false when the path does not resolve.
bool GetCatalogName(const char* path, char* out, size_t size);
// False only when creating and deleting a probe file ("testa.file") or
// folder ("testadir") inside the folder meets a lock or refused permission;
// a folder that does not resolve counts as writable.
bool IsFolderWritable(const char* folderPath);

// Changes.
bool SetFileModDate(const char* path, uint64_t seconds);  // false for a folder
// Finder flags do not exist here: both answer true for an existing file and
// change nothing; false for a folder or a missing file.
bool SetFileVisible(const char* path, uint8_t flag);
bool SetFileNameLocked(const char* path, bool flag);
// Creates every missing folder of the path (the last component is a folder
// whether or not the path ends in ":"); an existing folder counts as success.
// New folders get their permissions (SetNewItemPermissions) unless
// `openPermissions` is false.
bool CreateFolder(const char* folderPath, bool openPermissions = true);
// Creates an empty file, and the missing folders on the way; an existing file
// counts as success, an existing folder does not. `osError` (when given)
// receives why it failed: ENOTDIR where a file stands in the place of one of
// the folders, EISDIR where a folder has the file's name, ENOENT for a path
// that does not resolve, else the errno of the step that failed.
bool CreateFile(const char* path, int* osError = nullptr);
// Deletes a file or an empty folder. `osError` (when given) receives why it
// failed (ENOENT for a path that does not resolve).
bool DeleteFile(const char* path, int* osError = nullptr);
// Deletes the folder's ".DS_Store" file, then the folder, which must then be
// empty (its contents are never removed). `osError` as for DeleteFile.
bool DeleteFolder(const char* folderPath, int* osError = nullptr);
// What an errno value of a file operation means, in the operator's words:
// "disk full", "no permission", "a file is in the place of one of its
// folders", "larger than the size limit set for the program's files" ...,
// else the system's own text.
std::string FileErrorWords(int err);
// Copies the contents of `source` in 64 KiB blocks until its end into a new
// file beside `destination`, which replaces `destination` only once the copy
// is complete; on failure the destination is untouched and nothing partial is
// left. Progress (0, percent, 100) at most every 15 ticks.
bool CopyFile(const char* source, const char* destination, CCoreHelper* progress);
// Writes `size` bytes into a new file beside `path` (its folders are created)
// that replaces `path` only once it is complete and flushed, so that a crash
// or a power loss leaves the old file or the new one, whole. False, with the
// old file as it was, when any step fails.
bool WriteFileReplacing(const char* path, const void* data, int64_t size);
// Moves or renames a file, replacing an existing destination. On one volume
// by renaming; across volumes by copying, then deleting the source once the
// copy is complete. A failed move leaves the source under its own name and
// the destination as it was.
bool MoveFile(const char* source, const char* destination, CCoreHelper* progress);

// Building blocks.
// The POSIX path of an existing item.
bool PathToFileRef(const char* path, std::string* posix);
// Creates the missing folders of `path`: all of them in folder mode, all but
// the last component otherwise. Fails when a component is a file, when the
// volume is unknown, and when the kind of the path does not match the mode
// (a folder path in file mode, a file path in folder mode). On success
// `posix` receives the POSIX path of the item.
bool WalkAndCreateFolders(const char* path, bool folderMode, std::string* posix = nullptr);
// Gives a new item its permissions: below the application's folder (the
// settings, the users' passwords, the WorkSpace) the user's alone, 0700 for
// folders and 0600 for files; elsewhere (inputs, job folders, outputs shared
// with the RIP) what the creation mask leaves of 0777 and 0666.
void SetNewItemPermissions(const std::string& posix, bool isFolder);
// Whether a POSIX path lies below the application's folder.
bool IsPrivateItem(const std::string& posix);
// The folder part of an HFS path, up to and including the last ":" that has
// more text after it, and the last component without a trailing ":".
void SplitHfsPath(const char* path, std::string* folder, std::string* name);
// A folder's path as a folder path: the closing ":" added when a path lacks
// it ("Disk:Jobs" -> "Disk:Jobs:"), so that a name joined to it lies inside
// the folder, not in a sibling whose name begins with the folder's. A text
// without ":" (no path) stays as it is.
std::string AsFolderPath(std::string_view path);
// The path of a file named by its path from a folder ("page.pgb", or
// "Job:page.pgb" in a sub-folder): the folder taken as a folder, then the
// name. Empty when the name would not name a file inside the folder: empty,
// climbing out ("::", a leading ":", a "." or ".." component), ending in ":"
// (a folder), or the folder no path.
std::string PathInFolder(std::string_view folder, std::string_view name);
// The same for a folder inside `folder` ("TVDHold", or "Setup:" as a
// separation's path names its sub-folder): the path closed with ":", empty
// where PathInFolder gives none.
std::string SubFolderPath(std::string_view folder, std::string_view name);
// Whether the item at `path` lies inside `folder` on disk, links followed:
// false for an item reached through a link that leads out of the folder,
// and for a path that names nothing.
bool LiesInsideFolder(const char* folder, const char* path);
// Whether the file at `path` has other names besides it (hard links), which
// may lie in any folder: writing it there writes the file behind them too.
bool HasOtherNames(const char* path);

// Clock and yield.
uint64_t GetTicks();       // 60ths of a second
uint64_t GetUTCSeconds();  // since 1904
void YieldToSystem();      // lets the event loop run once
