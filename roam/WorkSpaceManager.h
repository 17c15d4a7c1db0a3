#pragma once
// CWorkSpaceManager: the list of the reduced copies in the WorkSpace cache
// folder, with their sizes and times, oldest first. It keeps the cache within
// the size limit of the options by deleting the oldest copies that no open
// page uses, and deletes the copies of an input, of a job or of the whole
// cache on request.
//
// It only ever walks the cache's own tree: the kind folders below the
// WorkSpace folder (kWorkSpaceKindFolders), the "CID" folders in them and
// everything below those. Files and folders elsewhere, files that do not end
// in ".PGB" and symbolic links are never listed or deleted, so a WorkSpace
// option pointed at a folder of real page buffers leaves them alone. The
// kind folders alone are the program's own (platform::OwnFolder); the rest
// of the WorkSpace folder is the user's.

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/WorkSpace.h"
#include "platform/files/Volumes.h"
#include "roam/WorkSpacePaths.h"

class CWorkSpaceManager final : public CWorkSpaceManagerBase {
 public:
  struct Entry {
    std::string path;   // HFS
    uint64_t time = 0;  // UTC seconds since 1904
    int64_t sizeKiB = 0;
    bool inUse = false;
  };

  CWorkSpaceManager() = default;
  CWorkSpaceManager(const CWorkSpaceManager&) = delete;
  CWorkSpaceManager& operator=(const CWorkSpaceManager&) = delete;

  // A new folder empties the old one of its copies, forgets the old list and
  // scans the new folder; the same folder again only changes the limit.
  bool SetFolder(const char* folderPath, int64_t sizeLimitKiB) override;
  bool DeleteAll() override;

  // Lists a file with the given time (0: now). A listed path moves to the
  // end with the current time, which also becomes its modification date.
  bool AddFile(const char* path, uint64_t time = 0);
  void MarkInUse(const char* path);
  void Release(const char* path);
  // Deletes the oldest files not in use while the total exceeds the limit;
  // false when that is not enough or a file cannot be deleted. When the
  // files in use alone exceed the limit (the copies of the page shown), it
  // says so once, until the WorkSpace is within its limit again.
  bool Trim();
  // Deletes a listed file and forgets it; false when it is not listed or
  // cannot be deleted.
  bool RemoveFile(const char* path);

  // The copies of one input ("<kind>:CID<hex5>:") or of one job of it
  // ("...:JID<hex5>:"): the folder and everything in it. True when the
  // folder is gone or never existed (a path too long to be the cache's
  // never exists); false after a message that names what could not be
  // deleted and why otherwise.
  bool DeleteConnectionFolder(const char* kindFolder, int32_t connectionId);
  bool DeleteJobFolder(const char* kindFolder, int32_t connectionId, int32_t jobId);
  // The inputs of a kind that have a folder of copies, by their ids. False,
  // with `ids` empty, after a message when the kind's folder is there but
  // cannot be listed whole.
  bool ConnectionIds(const char* kindFolder, std::vector<int32_t>& ids) const;

  const std::string& GetFolder() const { return folder_; }
  int64_t GetTotalKiB() const { return totalKiB_; }
  int64_t GetLimitKiB() const { return limitKiB_; }
  // Oldest first.
  const std::vector<Entry>& Files() const { return files_; }
  bool IsListed(const char* path) const;

 private:
  enum class Scope { Root, Kind, Owned };
  enum class Action { List, Delete };
  // Walks one folder of the cache tree; `kept` tells whether anything stays
  // in it. False when a listing fails, a file cannot be listed or deleted,
  // or an emptied folder cannot be deleted.
  bool Walk(const std::string& folder, Scope scope, Action action, bool* kept);
  bool DeleteOwnedFolder(const CachePathBuilder& folderPath);
  // What a deletion could not delete, and why.
  struct Fault {
    std::string path;
    std::string why;
  };
  // Records why a walk failed; false.
  bool Failed(const std::string& path, std::string why);
  // Notes the first item a deleting walk leaves in place.
  void Keep(const std::string& path, const char* why);
  // "Error in deleting WorkSpace" with the fault's path and why; the
  // alert's answer.
  bool ReportDeleteFault() const;
  void Insert(Entry entry);
  int64_t FindEntry(const char* path) const;

  int64_t totalKiB_ = 0;
  int64_t limitKiB_ = 0;
  bool overLimitSaid_ = false;
  std::string folder_;
  // In the folders the cache makes (the kind folders) it names everything
  // itself: names match as spelled, so that pages whose names differ only
  // by case never share a copy, and no link is followed out of them.
  std::vector<platform::OwnFolder> ownFolders_;
  std::vector<Entry> files_;
  Fault fault_;
  Fault kept_;
};
