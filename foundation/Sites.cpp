/*
 * Keeps the lists of sites and users, cleans up their folders on disk, and records, filters and
 * sorts activity events. Both lists follow one path: Init loads numbered records through
 * CDataBase, callers replace records in memory, and Save writes the whole list. Edits that make
 * cached folders obsolete only note user ids, and the folders go once a Save has succeeded,
 * whereas removing a site or user deletes its folders at once. Users refer to their site by name,
 * so the two lists meet only in text comparisons. The log lives in memory, and the view asks it
 * for matching entries and passes them on as rows.
 */
#include "foundation/Sites.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "foundation/AccessManager.h"
#include "foundation/Connection.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"

namespace {

// folder + "name" + ... into a 256-byte path; false when it would not fit.
bool BuildPath(char (&path)[256], std::initializer_list<const char*> parts) {
  // Starts from an empty string because AppendTextBounded adds to what the buffer already holds.
  path[0] = '\0';
  size_t length = 0;
  for (const char* part : parts) {
    size_t n = TextLength(part);
    // The >= keeps one byte for the NUL: 255 characters in total fit, 256 do not. A refused path
    // must not be used, since it may already hold the first parts and would then name a parent
    // folder.
    if (length + n >= sizeof(path)) return false;
    AppendTextBounded(path, sizeof(path), part);
    length += n;
  }
  return length > 0;
}

// A folder entry that is a symbolic link. Its target is not part of the
// folder being cleaned up (and a link back up the tree would never end), so
// the clean-up does not follow it; the link itself stays.
bool IsLinkedFolder(const std::string& hfsPath) {
  std::optional<std::string> posix = platform::HfsToPosix(hfsPath);
  return posix && platform::IsSymbolicLink(*posix);
}

// Needs at least one character before the extension: "a.data" has 6 characters and is compared
// from index 1, while a file named just ".data" has 5 and is kept.
bool EndsInDataExtension(const char* name) {
  size_t n = TextLength(name);
  return n >= 6 && CompareText(name + n - 5, ".data", true) == 0;
}

// One pass over a folder; answers whether it deleted something and whether
// something is left.
bool DeleteDataFilesPass(const std::string& folder, bool* somethingLeft) {
  // Returning false with nothing marked as left ends the caller's loop, so a folder that cannot be
  // opened gets no second pass.
  SFolderIterator iterator;
  int32_t error = 0;
  *somethingLeft = false;
  if (!iterator.Open(folder.c_str(), &error, true)) return false;
  // Holds its own copy of the name, so an entry stays usable after the iterator has moved on.
  struct Entry {
    std::string name;
    bool isFile;
  };
  // The listing is finished before the first deletion, so removing files cannot disturb the
  // iteration that finds them.
  std::vector<Entry> entries;
  const char* name = nullptr;
  bool isFile = false;
  uint64_t date = 0;
  bool fatal = false;
  while (iterator.Next(&name, &isFile, &date, &fatal, &error)) entries.push_back({name, isFile});
  // A listing cut short by a fatal error may have missed entries, so the folder counts as not yet
  // empty and another pass can follow if this one deleted something.
  if (fatal) *somethingLeft = true;

  bool deleted = false;
  for (const Entry& entry : entries) {
    std::string path = folder + entry.name;
    if (entry.isFile) {
      if (EndsInDataExtension(entry.name.c_str()) && ::DeleteFile(path.c_str()))
        deleted = true;
      else
        *somethingLeft = true;
    } else if (IsLinkedFolder(path)) {
      *somethingLeft = true;
    } else {
      // The recursive call removes the sub-folder itself as well, so its success counts as a
      // deletion here and its failure as something left.
      path += ":";
      if (DeleteDataFilesIn(path.c_str()))
        deleted = true;
      else
        *somethingLeft = true;
    }
  }
  return deleted;
}

}  // namespace

// Recursion runs through DeleteDataFilesPass, which calls back here for each real sub-folder.
bool DeleteDataFilesIn(const char* folderPath) {
  if (folderPath == nullptr || !IsFolder(folderPath)) return false;
  std::string folder = folderPath;
  if (folder.back() != ':') folder += ':';
  bool left = false;
  // Ends because every further pass needs a deletion in the one before. With "a.data" and "b.txt",
  // the first pass deletes one file and leaves one, the second deletes nothing, and the loop stops
  // with "b.txt" still there.
  while (DeleteDataFilesPass(folder, &left) && left) {
  }
  return DeleteFolder(folder.c_str());
}

// ---- Site and user records ----

bool SSiteRecord::SetName(const char* text) {
  return SetTextField(name, text);
}

void SSiteRecord::UpdateFullAccess(CConnection* const* inputs, int32_t count) {
  // Starts from restricted, so each early return below leaves 0 and only a loop that runs to its
  // end can set 1. A count of 0 with a non-null array also reaches that end.
  fullAccess = 0;
  if (inputs == nullptr || count < 0) return;
  for (int32_t i = 0; i < count; ++i) {
    if (inputs[i] == nullptr) return;
    // The access manager made for each input is owned here and destroyed before the next input is
    // examined.
    std::unique_ptr<CAccessManager> access(inputs[i]->NewAccessManager());
    if (!access || !access->LoadSiteAccess(id)) return;
    if (!access->HasListPermission(0) || !access->HasListPermission(1)) return;
  }
  fullAccess = 1;
}

// The offsets are the stored format and must match FromRecord: the name takes bytes 8 to 135, so
// the single-byte fields begin at 136. Moving one would make existing files read wrongly.
void SSiteRecord::ToRecord(std::span<uint8_t, kSiteStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.U32(0, tag);
  w.I32(4, id);
  w.Text(8, 128, name);
  w.U8(136, fullAccess);
  w.U8(137, siteOption1);
  w.U8(138, siteOption2);
  w.U8(139, reserved139);
  w.U8(140, reserved140);
  w.U8(141, accessChanged);
}

void SSiteRecord::FromRecord(std::span<const uint8_t, kSiteStoredSize> bytes) {
  RecordReader r(bytes);
  tag = r.U32(0);
  id = r.I32(4);
  r.Text(8, 128, name);
  fullAccess = r.U8(136);
  siteOption1 = r.U8(137);
  siteOption2 = r.U8(138);
  reserved139 = r.U8(139);
  reserved140 = r.U8(140);
  accessChanged = r.U8(141);
}

bool SUserRecord::SetUserName(const char* text) {
  return SetTextField(userName, text);
}
bool SUserRecord::SetPassword(const char* text) {
  return SetTextField(password, text);
}
bool SUserRecord::SetSiteName(const char* text) {
  return SetTextField(siteName, text);
}

// Three 128-byte texts follow the id, at 8, 136 and 264, which puts the first right at 8 + 3 * 128
// = 392. FromRecord reads the same offsets.
void SUserRecord::ToRecord(std::span<uint8_t, kUserStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.U32(0, tag);
  w.I32(4, id);
  w.Text(8, 128, userName);
  w.Text(136, 128, password);
  w.Text(264, 128, siteName);
  w.U8(392, canDelete);
  w.U8(393, canOutput);
  w.U8(394, jobRight3);
  w.U8(395, jobRight4);
  w.U8(396, isAdmin);
}

void SUserRecord::FromRecord(std::span<const uint8_t, kUserStoredSize> bytes) {
  RecordReader r(bytes);
  tag = r.U32(0);
  id = r.I32(4);
  r.Text(8, 128, userName);
  r.Text(136, 128, password);
  r.Text(264, 128, siteName);
  canDelete = r.U8(392);
  canOutput = r.U8(393);
  jobRight3 = r.U8(394);
  jobRight4 = r.U8(395);
  isAdmin = r.U8(396);
}

// ---- Site list ----

void CSiteList::Init(CDataBase* store) {
  store_ = store;
  Load();
  if (sites_.empty()) {
    SSiteRecord site;
    // CUserList::Init gives its default user the same translated text as site name. The two must
    // stay equal, because the name is what ties a user to a site.
    site.SetName(TranslateText("Local Installation"));
    site.fullAccess = 1;
    site.siteOption1 = 0;
    site.siteOption2 = 0;
    // The new record still has id -1, so the insertion numbers it.
    InsertSite(0, site);
  }
}

void CSiteList::Load() {
  sites_.clear();
  if (store_ == nullptr) return;
  std::array<uint8_t, kSiteStoredSize> bytes{};
  // Ids are tried from 0 upwards and the first failed read ends the list, so stored entries have
  // to be numbered without gaps.
  for (int32_t id = 0; store_->ReadSiteEntry(bytes, id); ++id) {
    SSiteRecord site;
    site.FromRecord(bytes);
    // A failed insertion empties the list instead of leaving part of it, and Init then falls back
    // to the default site.
    if (!InsertSite(GetCount(), site)) {
      sites_.clear();
      return;
    }
  }
}

bool CSiteList::Save() {
  if (store_ == nullptr) return true;
  // The store calls back for each position and the record is written straight into the span it
  // hands over, which must have room for kSiteStoredSize bytes.
  const bool saved = store_->SaveSiteList(GetCount(), [this](int32_t i, std::span<uint8_t> bytes) {
    sites_[static_cast<size_t>(i)]->ToRecord(bytes.first<kSiteStoredSize>());
    return true;
  });
  // Runs only after a successful write, so a failed save keeps both the folders and the pending
  // ids for the next try. The user list noted by SetSite must still exist at this point.
  if (saved && staleUsers_ != nullptr) {
    for (int32_t id : staleUserIds_) staleUsers_->DeleteKindFolders(id);
    staleUserIds_.clear();
  }
  return saved;
}

bool CSiteList::DeleteFile() {
  return store_ == nullptr || store_->DeleteSiteListFile();
}

bool CSiteList::InsertSite(int32_t position, const SSiteRecord& record) {
  return InsertNumberedCopy(sites_, nextId_, position, record);
}

void CSiteList::SetSite(int32_t position, const SSiteRecord& record, CUserList* users) {
  if (position < 0 || position >= GetCount()) return;
  // Works on a copy because the caller's record is const and accessChanged has to be 0 in what
  // gets stored.
  SSiteRecord copy = record;
  if (copy.accessChanged != 0) {
    if (users != nullptr) {
      for (int32_t i = 0; i < users->GetCount(); ++i) {
        SUserRecord& user = users->GetUser(i);
        // A user record holds no site id, only the site's name, so the name decides who is
        // affected.
        if (CompareText(user.siteName, copy.name, false) != 0) continue;
        // User ids mean something only within the list they came from, so ids gathered for another
        // list are dropped before the pointer changes.
        if (staleUsers_ != users) staleUserIds_.clear();
        staleUsers_ = users;
        // Several edits before one Save can reach the same user; each id is kept once so its
        // folders are deleted once.
        if (std::find(staleUserIds_.begin(), staleUserIds_.end(), user.id) == staleUserIds_.end())
          staleUserIds_.push_back(user.id);
      }
    }
    copy.accessChanged = 0;
  }
  *sites_[static_cast<size_t>(position)] = copy;
}

bool CSiteList::RemoveSite(int32_t position) {
  if (position < 1 || position >= GetCount()) return false;
  // The folders are named after the site's id, so they have to go before the record is erased.
  // This happens immediately and does not wait for Save.
  for (const char* kind : kInputKindFolders) DeleteSiteFolder(GetSite(position), kind);
  sites_.erase(sites_.begin() + position);
  return true;
}

void CSiteList::DeleteSiteFolder(const SSiteRecord& site, const char* kind) {
  if (store_ == nullptr || kind == nullptr) return;
  char hex[9];
  // Eight digits and the NUL fill the 9 bytes; id 16 gives "00000010". The cast lets a negative id
  // print as its 32-bit pattern.
  HexToText(hex, static_cast<uint32_t>(site.id));
  char path[256];
  // No separator is put after the data folder, so its text has to end in a colon already. For id
  // 16 and kind "VTPGB" the path ends in "VTPGB:VTSites:00000010:".
  if (!BuildPath(path, {store_->GetDataFolder(), kind, ":VTSites:", hex, ":"})) return;
  DeleteDataFilesIn(path);
}

// ---- User list ----

void CUserList::Init(CDataBase* store) {
  store_ = store;
  Load();
  if (users_.empty()) {
    SUserRecord user;
    user.SetUserName(TranslateText("Administrator"));
    user.SetSiteName(TranslateText("Local Installation"));
    // Full rights are set here because a new record starts without them, and RemoveUser refuses
    // position 0, where this user is put.
    user.canDelete = 1;
    user.canOutput = 1;
    user.isAdmin = 1;
    InsertUser(0, user);
  }
}

void CUserList::Load() {
  users_.clear();
  if (store_ == nullptr) return;
  std::array<uint8_t, kUserStoredSize> bytes{};
  for (int32_t id = 0; store_->ReadUserEntry(bytes, id); ++id) {
    SUserRecord user;
    user.FromRecord(bytes);
    // As with sites, the result is all the entries read or none, never a part of them.
    if (!InsertUser(GetCount(), user)) {
      users_.clear();
      return;
    }
  }
}

bool CUserList::Save() {
  if (store_ == nullptr) return true;
  const bool saved = store_->SaveUserList(GetCount(), [this](int32_t i, std::span<uint8_t> bytes) {
    users_[static_cast<size_t>(i)]->ToRecord(bytes.first<kUserStoredSize>());
    return true;
  });
  // Covers only the ids noted by SetUser; those noted by CSiteList::SetSite wait for the site
  // list's own Save.
  if (saved) {
    for (int32_t id : staleFolderIds_) DeleteKindFolders(id);
    staleFolderIds_.clear();
  }
  return saved;
}

bool CUserList::DeleteFile() {
  return store_ == nullptr || store_->DeleteUserListFile();
}

bool CUserList::InsertUser(int32_t position, const SUserRecord& record) {
  return InsertNumberedCopy(users_, nextId_, position, record);
}

void CUserList::SetUser(int32_t position, const SUserRecord& record) {
  if (position < 0 || position >= GetCount()) return;
  SUserRecord& stored = GetUser(position);
  // Has to run before the assignment below, which overwrites the old site name and may change the
  // id that names the existing folders.
  if (CompareText(stored.siteName, record.siteName, false) != 0 &&
      std::find(staleFolderIds_.begin(), staleFolderIds_.end(), stored.id) == staleFolderIds_.end())
    staleFolderIds_.push_back(stored.id);
  stored = record;
}

void CUserList::DeleteKindFolders(int32_t userId) {
  // DeleteUserFolder looks only at the id, so a blank record is enough and the user need not be in
  // the list any more.
  SUserRecord user;
  user.id = userId;
  for (const char* kind : kInputKindFolders) DeleteUserFolder(user, kind);
}

bool CUserList::RemoveUser(int32_t position) {
  if (position < 1 || position >= GetCount()) return false;
  // A null kind selects the whole user folder, with the input-kind folders inside it. The id is
  // needed for the path, so this comes before the erase.
  DeleteUserFolder(GetUser(position), nullptr);
  users_.erase(users_.begin() + position);
  return true;
}

void CUserList::DeleteUserFolder(const SUserRecord& user, const char* kind) {
  if (store_ == nullptr) return;
  char hex[9];
  HexToText(hex, static_cast<uint32_t>(user.id));
  char path[256];
  // An empty kind is treated like null; otherwise the path would end in a doubled colon. For id 16
  // the two forms end in "VTUsers:00000010:" and "VTUsers:00000010:VTPGB:".
  bool built = kind != nullptr && kind[0] != '\0'
                   ? BuildPath(path, {store_->GetDataFolder(), "VTUsers:", hex, ":", kind, ":"})
                   : BuildPath(path, {store_->GetDataFolder(), "VTUsers:", hex, ":"});
  if (built) DeleteDataFilesIn(path);
}

// ---- Activity log ----

void CLogEventList::Attach(CDataBase* store) {
  store_ = store;
  entries_.clear();
}

void CLogEventList::SetOperator(const char* text) {
  CopyTextBounded(operator_, sizeof(operator_), text != nullptr ? text : "");
}

bool CLogEventList::AddEvent(int32_t type, const char* site, const char* details) {
  SLogEvent entry;
  // The count before insertion, so the first entry gets 0, and numbering starts again at 0 after
  // Clear or Attach.
  entry.id = GetCount();
  entry.type = type;
  CopyTextBounded(entry.operatorName, sizeof(entry.operatorName), operator_);
  CopyTextBounded(entry.site, sizeof(entry.site), site != nullptr ? site : "");
  CopyTextBounded(entry.details, sizeof(entry.details), details != nullptr ? details : "");
  return InsertEntry(GetCount(), entry);
}

bool CLogEventList::InsertEntry(int32_t position, const SLogEvent& entry) {
  return InsertOwnedCopy(entries_, position, entry);
}

const SLogEvent* CLogEventList::GetEntry(int32_t i) const {
  if (i < 0 || i >= GetCount()) return nullptr;
  return entries_[static_cast<size_t>(i)].get();
}

// Feeding each returned position back in walks all matches. The entry handed back belongs to the
// list and is valid until it is removed; with no match, *entry is left as it was.
int32_t CLogEventList::FindNext(int32_t position, int32_t mask, const SLogEvent** entry) const {
  for (int32_t i = position < -1 ? 0 : position + 1; i < GetCount(); ++i) {
    const SLogEvent& candidate = *entries_[static_cast<size_t>(i)];
    // An entry of type 0 shares no bit with any mask, so even kLogAllEvents passes over it.
    if ((candidate.type & mask) != 0) {
      if (entry != nullptr) *entry = &candidate;
      return i;
    }
  }
  return -1;
}

bool CLogEventList::RecordNamed(int32_t type, const char* site, const char* format,
                                const char* name) {
  // Same size as SLogEvent::details, so the text is cut at the same length here as in the entry.
  char details[2048];
  FormatTextBounded(details, sizeof(details), format, name != nullptr ? name : "");
  return AddEvent(type, site, details);
}

bool CLogEventList::RecordUserAdded(const char* site, const char* userName) {
  return RecordNamed(kLogAddedUser, site, "Added user - %s", userName);
}
bool CLogEventList::RecordUserDeleted(const char* site, const char* userName) {
  return RecordNamed(kLogDeletedUser, site, "Deleted user - %s", userName);
}
bool CLogEventList::RecordUserEdited(const char* site, const char* userName) {
  return RecordNamed(kLogEditedUser, site, "Edited user - %s", userName);
}
bool CLogEventList::RecordLogonAttempt(const char* site, const char* userName) {
  return RecordNamed(kLogLogonAttempt, site, "User - %s - attempted logon", userName);
}
bool CLogEventList::RecordLogonSucceeded(const char* site) {
  return AddEvent(kLogLogonSucceeded, site, "Logon attempt successful");
}
bool CLogEventList::RecordLogonFailed(const char* site) {
  return AddEvent(kLogLogonFailed, site, "Logon attempt failed");
}
bool CLogEventList::RecordJobEvent(int32_t type, const char* site, const char* details) {
  // Compares whole values, so a combination of two job bits is refused as well.
  if (type != kLogViewedJob && type != kLogDeletedJob && type != kLogOutputJob) return false;
  return AddEvent(type, site, details);
}
bool CLogEventList::RecordSiteAdded(const char* siteName) {
  return RecordNamed(kLogAddedSite, siteName, "Added site - %s", siteName);
}
bool CLogEventList::RecordSiteEdited(const char* siteName) {
  return RecordNamed(kLogEditedSite, siteName, "Edited site - %s", siteName);
}
bool CLogEventList::RecordSiteDeleted(const char* siteName) {
  return RecordNamed(kLogDeletedSite, siteName, "Deleted site - %s", siteName);
}

const char* LogEventTypeName(int32_t type) {
  // Position i names bit i, so the order has to follow LogEventType.
  static const char* const kNames[12] = {"Added User",    "Deleted User",    "Edited User",
                                         "Logon Attempt", "Logon Succeeded", "Logon Failed",
                                         "Viewed Job",    "Deleted Job",     "Output Job",
                                         "Added Site",    "Edited Site",     "Deleted Site"};
  uint32_t bits = static_cast<uint32_t>(type);
  for (int i = 0; i < 12; ++i) {
    // True when no bit other than i is set. For 0x40 that first holds at i = 6, "Viewed Job"; 0
    // passes at i = 0, and 0x3 never passes.
    if ((bits & ~(1u << i)) == 0) return kNames[i];
  }
  return "*Invalid*";
}

size_t FormatLogEvent(const SLogEvent& entry, char* output, size_t size) {
  // Each of the seven lines ends in a carriage return, the last one included.
  return FormatTextBounded(output, size,
                           "Event ID: %d\rEvent Type: %s\rDate: %s\rTime: %s\rOperator: %s\r"
                           "Site: %s\rDetails: %s\r",
                           entry.id, LogEventTypeName(entry.type), "dummydate", "dummytime",
                           entry.operatorName, entry.site, entry.details);
}

// ---- Log view ----

void CLogViewBase::SetFilter(int32_t mask) {
  filter_ = mask;
  Refill();
}

void CLogViewBase::SetSortKey(int32_t key) {
  sortKey_ = key;
  Refill();
}

void CLogViewBase::Refill() {
  // Also covers a filter or sort key set before SetLog: the rows are cleared and the setting is
  // kept for the next refill.
  if (log_ == nullptr || log_->GetCount() == 0) {
    ClearEventRows();
    return;
  }
  // Holds pointers into the log, not copies, so the log must not lose entries until the rows have
  // been added.
  std::vector<const SLogEvent*> shown;
  const SLogEvent* entry = nullptr;
  for (int32_t at = log_->FindNext(-1, filter_, &entry); at >= 0;
       at = log_->FindNext(at, filter_, &entry))
    shown.push_back(entry);

  // Stable, so entries with equal keys keep their log order.
  switch (sortKey_) {
    case kLogSortType:
      // Orders by the numeric bit value, which is the order of LogEventType and not that of the
      // printed names.
      std::stable_sort(shown.begin(), shown.end(),
                       [](const SLogEvent* a, const SLogEvent* b) { return a->type < b->type; });
      break;
    case kLogSortOperator:
      std::stable_sort(shown.begin(), shown.end(), [](const SLogEvent* a, const SLogEvent* b) {
        return CompareText(a->operatorName, b->operatorName, false) < 0;
      });
      break;
    case kLogSortSite:
      std::stable_sort(shown.begin(), shown.end(), [](const SLogEvent* a, const SLogEvent* b) {
        return CompareText(a->site, b->site, false) < 0;
      });
      break;
    // kLogSortNone and unknown keys keep the order in which FindNext delivered the entries.
    default:
      break;
  }
  ClearEventRows();
  for (const SLogEvent* e : shown) AddEventRow(*e);
}
