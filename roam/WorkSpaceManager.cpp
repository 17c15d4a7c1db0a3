#include "roam/WorkSpaceManager.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "foundation/FileUtils.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "roam/WorkSpacePaths.h"

namespace {

// The WorkSpace's errors go to the alert box, whose answer (false) is the
// caller's.
bool Report(const char* message) {
  return ShowAlertText(TranslateText(message));
}

// Why a deleting walk leaves an item where it is.
const char* const kLinkWords = "a link inside the WorkSpace is never followed";
const char* const kForeignWords = "not a reduced copy: the WorkSpace deletes only its copies";

bool IsCopyName(const std::string& name) {
  if (name.size() < 5) return false;
  return CompareText(name.c_str() + name.size() - 4, ".PGB", true) == 0;
}

// Deletes a copy; true when it is gone, else `osError` says why. A path
// that meets a link below the WorkSpace folder (a copy's folder replaced by
// one since the copy was listed) resolves to nothing and deletes nothing:
// what the link leads to is not the cache's. The log says so, and the copy
// counts as gone.
bool DeleteCopy(const std::string& path, int* osError = nullptr) {
  if (const std::optional<std::string> link = platform::LinkBelowOwnFolder(path)) {
    platform::LogLine(path + ": not deleted: " + *link +
                      " is a link, never followed out of the WorkSpace");
    return true;
  }
  return DeleteFile(path.c_str(), osError) || !FileExists(path.c_str());
}

// A size in KiB as the options give it, in megabytes of 1024 KiB (one
// decimal when not whole), or in KB below one megabyte.
std::string SizeText(int64_t kiB) {
  if (kiB < 1024) return std::to_string(kiB) + " KB";
  const int64_t tenths = (kiB * 10 + 512) / 1024;
  return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "") +
         " MB";
}

int64_t SizeInKiB(const char* path) {
  const int64_t bytes = GetFileSize(path);
  return bytes <= 0 ? 0 : (bytes + 1023) / 1024;
}

}  // namespace

bool CWorkSpaceManager::SetFolder(const char* folderPath, int64_t sizeLimitKiB) {
  const std::string path = folderPath ? folderPath : "";
  if (!folder_.empty() && path == folder_) {
    limitKiB_ = sizeLimitKiB;
    return true;
  }
  if (!folder_.empty() && IsFolder(folder_.c_str())) {
    bool kept = false;
    fault_ = {};
    if (!Walk(folder_, Scope::Root, Action::Delete, &kept)) return ReportDeleteFault();
  }
  // The old list describes the old folder: none of it belongs to the new one.
  files_.clear();
  totalKiB_ = 0;
  limitKiB_ = sizeLimitKiB;
  folder_ = path;
  ownFolders_.clear();
  if (folder_.empty()) return true;
  if (folder_.back() != ':' || folder_.size() > platform::kMaxHfsPath)
    return Report("Error in scanning WorkSpace");
  // Only the folders the cache makes are its own: the rest of the folder is
  // the user's, whose links and names resolve as anywhere else (an input
  // kept in the WorkSpace folder, reached through a link).
  for (const std::string_view kind : kWorkSpaceKindFolders)
    ownFolders_.emplace_back(folder_ + std::string(kind) + ":", true);
  if (IsFolder(folder_.c_str())) {
    bool kept = false;
    if (!Walk(folder_, Scope::Root, Action::List, &kept))
      return Report("Error in scanning WorkSpace");
  }
  return true;
}

bool CWorkSpaceManager::DeleteAll() {
  if (folder_.empty() || !IsFolder(folder_.c_str())) return true;
  bool kept = false;
  fault_ = {};
  if (!Walk(folder_, Scope::Root, Action::Delete, &kept)) return ReportDeleteFault();
  return true;
}

bool CWorkSpaceManager::Failed(const std::string& path, std::string why) {
  fault_ = {path, std::move(why)};
  return false;
}

bool CWorkSpaceManager::ReportDeleteFault() const {
  // What could not be deleted, and why.
  if (fault_.path.empty()) return Report("Error in deleting WorkSpace");
  // The reason as a line of its own: "No permission.".
  std::string why = TranslateText(fault_.why.c_str());
  if (!why.empty() && why[0] >= 'a' && why[0] <= 'z')
    why[0] = static_cast<char>(why[0] - 'a' + 'A');
  std::string text = TranslateText("Error in deleting WorkSpace");
  text += "\r" + why + ".\r  '" + fault_.path + "'";
  if (text.size() > kMessageBoxTextLimit) return Report("Error in deleting WorkSpace");
  return ShowAlertText(text.c_str());
}

int64_t CWorkSpaceManager::FindEntry(const char* path) const {
  if (!path) return -1;
  for (size_t i = 0; i < files_.size(); ++i)
    if (CompareText(files_[i].path.c_str(), path, false) == 0) return static_cast<int64_t>(i);
  return -1;
}

bool CWorkSpaceManager::IsListed(const char* path) const {
  return FindEntry(path) >= 0;
}

void CWorkSpaceManager::Insert(Entry entry) {
  const auto later = std::find_if(files_.begin(), files_.end(),
                                  [&](const Entry& e) { return e.time > entry.time; });
  totalKiB_ += entry.sizeKiB;
  files_.insert(later, std::move(entry));
}

bool CWorkSpaceManager::AddFile(const char* path, uint64_t time) {
  if (!path || !*path) return false;
  const int64_t found = FindEntry(path);
  if (found >= 0) {
    Entry entry = std::move(files_[static_cast<size_t>(found)]);
    files_.erase(files_.begin() + found);
    entry.time = GetUTCSeconds();
    const bool dated = SetFileModDate(path, entry.time);
    files_.push_back(std::move(entry));
    return dated;
  }
  Insert(Entry{.path = path, .time = time ? time : GetUTCSeconds(), .sizeKiB = SizeInKiB(path)});
  return true;
}

void CWorkSpaceManager::MarkInUse(const char* path) {
  if (const int64_t i = FindEntry(path); i >= 0) files_[static_cast<size_t>(i)].inUse = true;
}

void CWorkSpaceManager::Release(const char* path) {
  if (const int64_t i = FindEntry(path); i >= 0) files_[static_cast<size_t>(i)].inUse = false;
}

bool CWorkSpaceManager::Trim() {
  while (totalKiB_ > limitKiB_) {
    const auto victim =
        std::find_if(files_.begin(), files_.end(), [](const Entry& e) { return !e.inUse; });
    if (victim == files_.end()) {
      // Only copies in use are left: they stay, and the operator learns
      // why the WorkSpace is larger than its limit. Said from idle time:
      // a trim may come in the middle of drawing.
      if (!overLimitSaid_) {
        overLimitSaid_ = true;
        std::string text = TranslateText("The WorkSpace is too small for the page shown.");
        text += "\r  ";
        FormatTextAppend(text,
                         TranslateText("Its reduced copies take %s; the WorkSpace size is %s. "
                                       "They are kept while the page is shown."),
                         SizeText(totalKiB_).c_str(), SizeText(limitKiB_).c_str());
        DeferWarningText(text.c_str());
      }
      return false;
    }
    if (!DeleteCopy(victim->path)) return false;
    totalKiB_ -= victim->sizeKiB;
    files_.erase(victim);
  }
  overLimitSaid_ = false;
  return true;
}

bool CWorkSpaceManager::RemoveFile(const char* path) {
  const int64_t i = FindEntry(path);
  if (i < 0) return false;
  int err = 0;
  if (!DeleteCopy(path, &err)) return Failed(path, FileErrorWords(err));
  totalKiB_ -= files_[static_cast<size_t>(i)].sizeKiB;
  files_.erase(files_.begin() + i);
  return true;
}

bool CWorkSpaceManager::Walk(const std::string& folder, Scope scope, Action action, bool* kept) {
  *kept = false;
  const auto posix = platform::HfsToPosix(folder);
  if (!posix) {
    const std::optional<std::string> link = platform::LinkBelowOwnFolder(folder);
    return link ? Failed(*link, kLinkWords) : Failed(folder, FileErrorWords(ENOENT));
  }
  // The whole listing first, so that deletions cannot disturb it.
  std::vector<platform::FolderEntry> entries;
  {
    platform::FolderReader reader;
    int err = 0;
    if (!reader.Open(*posix, err)) return Failed(folder, FileErrorWords(err));
    for (;;) {
      const int n = reader.ReadBatch(entries, 64, err);
      if (n < 0) return Failed(folder, FileErrorWords(err));
      if (n == 0) break;
    }
  }
  for (const platform::FolderEntry& e : entries) {
    const std::string name = platform::PosixNameToHfs(e.name);
    const std::string path = folder + name;
    const bool ours = scope == Scope::Owned ||
                      (e.isFolder && scope == Scope::Root && IsWorkSpaceKindFolder(name)) ||
                      (e.isFolder && scope == Scope::Kind && IsConnectionFolderName(name));
    // Links, foreign names and paths the cache never makes stay untouched.
    const bool tooLong = path.size() + (e.isFolder ? 1 : 0) > platform::kMaxHfsPath;
    if (e.isLink || !ours || tooLong) {
      Keep(path, e.isLink  ? kLinkWords
                 : tooLong ? "its path is longer than the 255 characters a path may have"
                           : kForeignWords);
      *kept = true;
      continue;
    }
    if (e.isFolder) {
      const Scope inner = scope == Scope::Root   ? Scope::Kind
                          : scope == Scope::Kind ? Scope::Owned
                                                 : Scope::Owned;
      bool innerKept = false;
      if (!Walk(path + ":", inner, action, &innerKept)) return false;
      int err = 0;
      if (innerKept) {
        *kept = true;
      } else if (!DeleteFolder((path + ":").c_str(), &err)) {
        return Failed(path + ":", FileErrorWords(err));
      }
      continue;
    }
    if (!IsCopyName(name)) {
      Keep(path, kForeignWords);
      *kept = true;
      continue;
    }
    int err = 0;
    if (action == Action::List) {
      const uint64_t time = std::max(e.created, e.modified);
      Insert(Entry{.path = path, .time = time, .sizeKiB = SizeInKiB(path.c_str())});
      *kept = true;
    } else if (IsListed(path.c_str())) {
      if (!RemoveFile(path.c_str())) return false;
    } else if (!DeleteFile(path.c_str(), &err) && FileExists(path.c_str())) {
      return Failed(path, FileErrorWords(err));
    }
  }
  return true;
}

void CWorkSpaceManager::Keep(const std::string& path, const char* why) {
  if (!kept_.path.empty()) return;
  kept_ = {path, why};
}

bool CWorkSpaceManager::DeleteOwnedFolder(const CachePathBuilder& folderPath) {
  fault_ = {};
  kept_ = {};
  // A folder whose path would pass 255 characters holds nothing of the
  // cache's: it never makes such a path, so nothing there needs deleting (a
  // temporary input's folder in a WorkSpace deep in its volume).
  const std::string folder = folderPath.Take();
  if (folder.empty()) return true;
  if (!IsFolder(folder.c_str())) return true;
  bool kept = false;
  if (!Walk(folder, Scope::Owned, Action::Delete, &kept)) return ReportDeleteFault();
  // Something that is not the cache's keeps the folder: said with its path.
  if (kept) {
    fault_ = kept_;
    return ReportDeleteFault();
  }
  int err = 0;
  if (!DeleteFolder(folder.c_str(), &err)) {
    Failed(folder, FileErrorWords(err));
    return ReportDeleteFault();
  }
  return true;
}

bool CWorkSpaceManager::DeleteConnectionFolder(const char* kindFolder, int32_t connectionId) {
  if (folder_.empty() || !kindFolder || !IsWorkSpaceKindFolder(kindFolder)) return true;
  return DeleteOwnedFolder(
      CachePathBuilder(folder_).Folder(kindFolder).Folder("CID" + Hex5(connectionId)));
}

bool CWorkSpaceManager::ConnectionIds(const char* kindFolder, std::vector<int32_t>& ids) const {
  ids.clear();
  if (folder_.empty() || !kindFolder || !IsWorkSpaceKindFolder(kindFolder)) return true;
  const std::string folder = CachePathBuilder(folder_).Folder(kindFolder).Take();
  const auto posix = platform::HfsToPosix(folder);
  if (!posix) return Report("Error in scanning WorkSpace");
  platform::FolderReader reader;
  int err = 0;
  if (!reader.Open(*posix, err)) {
    // A kind none of whose inputs has copies has no folder.
    if (err == ENOENT) return true;
    return Report("Error in scanning WorkSpace");
  }
  // A listing that fails part way is no list at all: the caller takes the
  // inputs missing from it for gone and deletes what they left.
  std::vector<platform::FolderEntry> entries;
  for (;;) {
    const int n = reader.ReadBatch(entries, 64, err);
    if (n < 0) return Report("Error in scanning WorkSpace");
    if (n == 0) break;
  }
  for (const platform::FolderEntry& e : entries)
    if (e.isFolder && !e.isLink && IsConnectionFolderName(e.name))
      ids.push_back(static_cast<int32_t>(std::stol(e.name.substr(3), nullptr, 16)));
  return true;
}

bool CWorkSpaceManager::DeleteJobFolder(const char* kindFolder, int32_t connectionId,
                                        int32_t jobId) {
  if (folder_.empty() || !kindFolder || !IsWorkSpaceKindFolder(kindFolder)) return true;
  return DeleteOwnedFolder(CachePathBuilder(folder_)
                               .Folder(kindFolder)
                               .Folder("CID" + Hex5(connectionId))
                               .Folder("JID" + Hex5(jobId)));
}
