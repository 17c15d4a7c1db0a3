#pragma once
// Folder iteration, volume queries and the well-known folders.
//
// SFolderIterator lists a folder's entries in batches of 16, each batch
// delivered from its last entry to its first. The volume functions answer
// about the volume named by a path's first component. The application's
// folders and the special folders are HFS paths ending in ":"; the texts
// belong to this module and callers copy them before appending.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files/FileIO.h"

struct SFolderIterator {
  SFolderIterator() = default;
  ~SFolderIterator() = default;
  SFolderIterator(const SFolderIterator&) = delete;
  SFolderIterator& operator=(const SFolderIterator&) = delete;

  // True when the folder can be listed; `error` receives the errno of a
  // failure (0 otherwise). Folders are skipped unless `includeFolders`.
  bool Open(const char* folderPath, int32_t* error, bool includeFolders);
  // Delivers the next entry: its name (valid until the next call), whether it
  // is a file, and its date (the later of creation and modification, UTC
  // seconds since 1904). False at the end; `fatal` is then set when the
  // listing broke off with an error (in `error`).
  bool Next(const char** name, bool* isFile, uint64_t* date, bool* fatal, int32_t* error);

  static constexpr int kBatch = 16;

 private:
  bool includeFolders_ = false;
  char name_[256] = {};
  int counter_ = 0;
  bool endReached_ = false;
  platform::FolderReader reader_;
  std::vector<platform::FolderEntry> batch_;
};

// Free bytes of the path's volume; 0 when the path has no ":", the volume is
// unknown or its file system cannot be asked.
uint64_t GetVolumeFreeSpace(const char* path);
// True when both paths name known volumes and it is the same one.
bool IsSameVolume(const char* a, const char* b);
// For a folder on a network mount (SMB/CIFS or NFS): the server's host name
// in both outputs, true when the host answers at `ripPort`. For a local
// folder: the path's last folder name (the volume's name for a path directly
// on the volume) and "localhost", true. False for an unknown volume or an
// output too small.
bool GetVolumeServerAddress(const char* path, int32_t ripPort, char* name, size_t nameSize,
                            char* address, size_t addressSize);
// Warns once for each volume whose name (case ignored) is shared by a later
// one.
void CheckDuplicateVolumeNames();
// The volume that holds "/", followed by ":".
const char* GetSystemVolumePath();
// Creation date of that volume's root, local seconds since 1904.
uint32_t GetSystemVolumeCreationDate();

// The application's folders: kind 0 (and any unlisted kind) the application
// folder, 1 its parent, 2 its "Data:" folder, 3 the "Frameworks:" folder of
// the read-only resources. Computed once.
const char* GetApplicationFolder(int kind);
// The folder of the read-only resources (language files, samples, defaults).
const char* GetResourceFolder();
// Special folders, created when missing: fonts (~/.local/share/fonts), the
// desktop (~/Desktop), extensions (the application folder's "Extensions:")
// and the system folder (the system volume).
const char* GetFontsFolderPath();
const char* GetDesktopFolderPath();
const char* GetExtensionsFolderPath();
const char* GetSystemFolderPath();
// Forgets the application's and the special folders computed so far, so that
// the next calls compute them again (tests that move the application folder).
void ForgetComputedFolders();

// Copies the folder `from` with everything in it to the folder `to`, which
// must not exist, whole or not at all: into the folder beside it named
// after it with ".part", renamed to `to` once every file is there. A copy
// cut short (a full disk, a file-size limit, the program ended) leaves no
// `to`; the next call goes on with the files the part holds, each of which
// was copied whole. False when a file cannot be copied or the part cannot be
// renamed, and when `to` exists.
bool CopyFolderWhole(const char* from, const char* to);

// The host of a network mount from its file-system type and source ("cifs"
// and "//host/share", "nfs4" and "host:/export"); empty for a local mount.
std::string ServerOfMount(const std::string& fsType, const std::string& source);
