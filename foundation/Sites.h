#pragma once
// Sites, users and the activity log.
//
// A site is a named group of inputs with its own access rights; a user has a
// name, a password, a site (by name) and a few rights. Both lists are shared
// by every user of the machine and live in the data folder ("VTSite.data",
// "VTUser.data"). When a user's site changes, or a site's access rights
// change, the job lists and thumbnails cached for the old access are thrown
// away by deleting the user's input-kind folders.
//
// The activity log is an in-memory list of events with a fixed text form; it
// is never written to a file. CLogViewBase is the filtering and sorting logic
// behind the log dialog, which draws the rows.
//
// Text setters refuse a text that does not fit its field (with its NUL) and
// keep the old one, so a long name is never silently cut or run past its
// field.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDataBase;
class CConnection;

inline constexpr size_t kSiteStoredSize = 144;
inline constexpr size_t kUserStoredSize = 400;

// The input kinds, whose per-user folders hold the cached job lists and
// thumbnails and whose per-site folders hold the access lists.
inline constexpr const char* kInputKindFolders[5] = {"VTPGB", "VTRAS", "VTLEN", "VTPDI", "VTTIFF"};

struct SSiteRecord {
  static constexpr uint32_t kTag = 0x53560001;  // "SV", version 1

  uint32_t tag = kTag;
  int32_t id = -1;
  char name[128] = {};
  uint8_t fullAccess = 1;  // 1 every input fully accessible ("All"), 0 "Restricted"
  uint8_t siteOption1 = 0;
  uint8_t siteOption2 = 0;
  uint8_t reserved139 = 0;
  uint8_t reserved140 = 0;
  uint8_t accessChanged = 0;  // access rights edited, not yet stored in the list

  bool SetName(const char* text);
  void SetOption1(uint8_t value) { siteOption1 = value; }
  void SetOption2(uint8_t value) { siteOption2 = value; }
  void SetFullAccess(uint8_t value) { fullAccess = value; }
  void SetId(int32_t value) { id = value; }
  // fullAccess = 1 when, for every given input, the site's access list of
  // that input grants both list-wide permissions; 0 as soon as one does not
  // or a list cannot be had, and 0 when no list is given.
  void UpdateFullAccess(CConnection* const* inputs, int32_t count);

  void ToRecord(std::span<uint8_t, kSiteStoredSize> bytes) const;
  void FromRecord(std::span<const uint8_t, kSiteStoredSize> bytes);
};

struct SUserRecord {
  static constexpr uint32_t kTag = 0x55560001;  // "UV", version 1

  uint32_t tag = kTag;
  int32_t id = -1;  // names the user folder
  char userName[128] = {};
  char password[128] = {};  // plain text
  char siteName[128] = {};
  uint8_t canDelete = 0;
  uint8_t canOutput = 0;
  uint8_t jobRight3 = 1;
  uint8_t jobRight4 = 1;
  uint8_t isAdmin = 0;

  bool SetUserName(const char* text);
  bool SetPassword(const char* text);
  bool SetSiteName(const char* text);
  void SetId(int32_t value) { id = value; }
  void SetCanDelete(uint8_t value) { canDelete = value; }
  void SetCanOutput(uint8_t value) { canOutput = value; }
  void SetIsAdmin(uint8_t value) { isAdmin = value; }

  void ToRecord(std::span<uint8_t, kUserStoredSize> bytes) const;
  void FromRecord(std::span<const uint8_t, kUserStoredSize> bytes);
};

class CUserList;

class CSiteList {
 public:
  // Attaches the store and loads; with no site loaded, puts the default site
  // "Local Installation" (full access) at position 0. The default is not saved.
  void Init(CDataBase* store);
  // Empties the list and reads the stored sites until the first missing id.
  void Load();
  // Replaces "VTSite.data" by the list (true without a store); after a
  // successful save, deletes the folders that SetSite set aside.
  bool Save();
  bool DeleteFile();

  // 0 <= position <= count; stores a copy and gives a negative id the next id.
  bool InsertSite(int32_t position, const SSiteRecord& record);
  // Replaces the site at 0 <= position < count (else nothing). When the
  // record's access was changed, the input-kind folders of every user of the
  // site are set aside for deletion by the next successful Save and the flag
  // is cleared: a failed save keeps the users' data.
  void SetSite(int32_t position, const SSiteRecord& record, CUserList* users);
  // 1 <= position < count (the first site stays): deletes the site's access
  // list folders of every input kind, then the record.
  bool RemoveSite(int32_t position);
  // data folder + kind + ":VTSites:" + site id in 8 hex digits + ":".
  void DeleteSiteFolder(const SSiteRecord& site, const char* kind);

  // No range checks: callers pass valid positions.
  SSiteRecord& GetSite(int32_t i) { return *sites_[static_cast<size_t>(i)]; }
  SSiteRecord& GetCurrentSite() { return GetSite(current_); }
  void SetCurrent(int32_t i) { current_ = i; }
  int32_t GetCurrent() const { return current_; }
  int32_t GetCount() const { return static_cast<int32_t>(sites_.size()); }
  int32_t GetNextId() const { return nextId_; }
  void Clear() { sites_.clear(); }

 private:
  CDataBase* store_ = nullptr;
  int32_t nextId_ = 0;
  int32_t current_ = 0;
  std::vector<std::unique_ptr<SSiteRecord>> sites_;
  // Users whose input-kind folders go after the next successful save.
  CUserList* staleUsers_ = nullptr;
  std::vector<int32_t> staleUserIds_;
};

class CUserList {
 public:
  // Attaches the store and loads; with no user loaded, puts the default user
  // "Administrator" of "Local Installation" (Delete, Output and Admin rights,
  // empty password) at position 0. Not saved.
  void Init(CDataBase* store);
  void Load();
  bool Save();
  bool DeleteFile();

  bool InsertUser(int32_t position, const SUserRecord& record);
  // Replaces the user at 0 <= position < count (else nothing); when the site
  // name changes the user's input-kind folders are set aside for deletion
  // by the next successful Save, so that a failed save keeps them.
  void SetUser(int32_t position, const SUserRecord& record);
  // 1 <= position < count: deletes the whole user folder, then the record.
  bool RemoveUser(int32_t position);
  // Removes data folder + "VTUsers:" + id in 8 hex digits + ":" (+ kind + ":"
  // when a kind is given) with its settings files.
  void DeleteUserFolder(const SUserRecord& user, const char* kind);
  // Removes every input-kind folder of the user with that id.
  void DeleteKindFolders(int32_t userId);

  SUserRecord& GetUser(int32_t i) { return *users_[static_cast<size_t>(i)]; }
  SUserRecord& GetCurrentUser() { return GetUser(current_); }
  void SetCurrent(int32_t i) { current_ = i; }
  int32_t GetCurrent() const { return current_; }
  int32_t GetCount() const { return static_cast<int32_t>(users_.size()); }
  int32_t GetNextId() const { return nextId_; }
  void Clear() { users_.clear(); }

 private:
  CDataBase* store_ = nullptr;
  int32_t nextId_ = 0;
  int32_t current_ = 0;
  std::vector<std::unique_ptr<SUserRecord>> users_;
  // Users whose input-kind folders go after the next successful save.
  std::vector<int32_t> staleFolderIds_;
};

// Removes a folder of settings files: every file of at least 6 characters
// ending in ".data" (any case) is deleted, sub-folders are emptied the same
// way and removed when nothing is left, passes repeat while something was
// deleted, and the folder is finally removed when it is empty. Files of other
// kinds stay (and keep the folder). True when the folder is gone.
bool DeleteDataFilesIn(const char* folderPath);

// ---- The activity log ----

// Event types, one bit each.
enum LogEventType : int32_t {
  kLogAddedUser = 0x1,
  kLogDeletedUser = 0x2,
  kLogEditedUser = 0x4,
  kLogLogonAttempt = 0x8,
  kLogLogonSucceeded = 0x10,
  kLogLogonFailed = 0x20,
  kLogViewedJob = 0x40,
  kLogDeletedJob = 0x80,
  kLogOutputJob = 0x100,
  kLogAddedSite = 0x200,
  kLogEditedSite = 0x400,
  kLogDeletedSite = 0x800,
};
inline constexpr int32_t kLogAllEvents = -1;

struct SLogEvent {
  int32_t id = -1;
  int32_t type = 0;
  char operatorName[128] = {};
  char site[128] = {};
  char details[2048] = {};
};

class CLogEventList {
 public:
  // Sets the store and deletes every entry.
  void Attach(CDataBase* store);
  // The operator text copied into new entries (cut to its field).
  void SetOperator(const char* text);
  // Appends an entry whose id is the current count; texts are cut to their
  // fields.
  bool AddEvent(int32_t type, const char* site, const char* details);
  bool InsertEntry(int32_t position, const SLogEvent& entry);
  // Null when out of range.
  const SLogEvent* GetEntry(int32_t i) const;
  int32_t GetCount() const { return static_cast<int32_t>(entries_.size()); }
  void Clear() { entries_.clear(); }
  // The position of the first entry after `position` (-1: from the first)
  // whose type shares a bit with the mask, handing it back; -1 when none.
  int32_t FindNext(int32_t position, int32_t mask, const SLogEvent** entry) const;

  // Recording operations, each with its fixed details text.
  bool RecordUserAdded(const char* site, const char* userName);
  bool RecordUserDeleted(const char* site, const char* userName);
  bool RecordUserEdited(const char* site, const char* userName);
  bool RecordLogonAttempt(const char* site, const char* userName);
  bool RecordLogonSucceeded(const char* site);
  bool RecordLogonFailed(const char* site);
  // A job event (kLogViewedJob, kLogDeletedJob or kLogOutputJob) with the
  // caller's details; other types are refused.
  bool RecordJobEvent(int32_t type, const char* site, const char* details);
  // Site events name the site as both the site and the argument of the text.
  bool RecordSiteAdded(const char* siteName);
  bool RecordSiteEdited(const char* siteName);
  bool RecordSiteDeleted(const char* siteName);

 private:
  bool RecordNamed(int32_t type, const char* site, const char* format, const char* name);

  CDataBase* store_ = nullptr;
  char operator_[128] = {};
  std::vector<std::unique_ptr<SLogEvent>> entries_;
};

// The name the text form prints for an event type: the name of its single
// bit, "Added User" for 0, "*Invalid*" for several bits or unknown bits.
const char* LogEventTypeName(int32_t type);
// The text form of an entry into a buffer of `size` bytes; returns the length.
size_t FormatLogEvent(const SLogEvent& entry, char* output, size_t size);

// The log dialog's popups: the sort popup (item k sets key k - 1) and the
// filter popup, each item with the mask of the events it names.
struct SLogFilterItem {
  const char* label;
  int32_t mask;
};
inline constexpr const char* kLogSortItems[4] = {"Date", "Event Type", "Operator", "Site"};
inline constexpr SLogFilterItem kLogFilterItems[13] = {
    {"All", kLogAllEvents},
    {"Users Added", kLogAddedUser},
    {"Users Deleted", kLogDeletedUser},
    {"Users Edited", kLogEditedUser},
    {"Logon Attempts", kLogLogonAttempt},
    {"Failed Logons", kLogLogonFailed},
    {"Successful Logons", kLogLogonSucceeded},
    {"Jobs Viewed", kLogViewedJob},
    {"Jobs Deleted", kLogDeletedJob},
    {"Jobs Approved", kLogOutputJob},
    {"Sites Added", kLogAddedSite},
    {"Sites Edited", kLogEditedSite},
    {"Sites Deleted", kLogDeletedSite},
};

enum LogSortKey : int32_t {
  kLogSortNone = 0,
  kLogSortType = 1,
  kLogSortOperator = 2,
  kLogSortSite = 3,
};

// The logic behind the log dialog: which entries to show and in what order.
// The class that draws the list implements the two row operations.
class CLogViewBase {
 public:
  virtual ~CLogViewBase() = default;
  virtual void AddEventRow(const SLogEvent& entry) = 0;
  virtual void ClearEventRows() = 0;

  void SetLog(CLogEventList* log) { log_ = log; }
  // Setting the filter or the key refills at once.
  void SetFilter(int32_t mask);
  void SetSortKey(int32_t key);
  int32_t GetFilter() const { return filter_; }
  int32_t GetSortKey() const { return sortKey_; }
  // Collects the entries that pass the filter, sorts them (stable) by the
  // key and shows them.
  void Refill();

 private:
  CLogEventList* log_ = nullptr;
  int32_t filter_ = kLogAllEvents;
  int32_t sortKey_ = kLogSortNone;
};
