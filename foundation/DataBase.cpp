/*
 * Keeps settings as small binary records, each keyed by a four-character type and a 16-bit index,
 * in SQLite files below a data folder and a user folder inside it. The base class builds paths and
 * turns typed calls into Open, ReadRecord or WriteRecord, and Close; the derived class carries
 * these out with one connection and one transaction at a time. One-record calls run that whole
 * cycle, while group operations expect the caller to open the file first and close it afterwards.
 * When files are kept open, a finished connection waits in a shared, locked list until the next
 * open of its file.
 */
#include "foundation/DataBase.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/FileUtils.h"
#include "foundation/Folders.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "platform/core/CoreHelper.h"
#include "platform/files/Volumes.h"

namespace {

constexpr RecordType kTypeUser = MakeRecordType("VTUU");
constexpr RecordType kTypeSite = MakeRecordType("VTSS");
constexpr RecordType kTypeFilter = MakeRecordType("VTFL");
constexpr RecordType kTypeOptions = MakeRecordType("VTOP");
// Stored in the options file beside the options record; the separate type keeps the two apart
// although both use id 0.
constexpr RecordType kTypeDownSample = MakeRecordType("VTDS");
constexpr RecordType kTypeStatus = MakeRecordType("VTST");
constexpr RecordType kTypeWindow = MakeRecordType("VTWP");
constexpr RecordType kTypeToolBar = MakeRecordType("VTTP");
// The same four characters as kTypeSite. The keys do not meet, because sites and selections are
// stored in different files.
constexpr RecordType kTypeSelection = MakeRecordType("VTSS");
constexpr RecordType kTypeToneCurve = MakeRecordType("VTTC");
constexpr RecordType kTypeLightSource = MakeRecordType("VTLS");
constexpr RecordType kTypeSpectral = MakeRecordType("VTSD");
constexpr RecordType kTypeDotGain = MakeRecordType("VTDG");
// The header, the named colors and the recent colors share one file, so their types must differ
// for their ids to overlap.
constexpr RecordType kTypeColorHeader = MakeRecordType("VTCO");
constexpr RecordType kTypeNamedColor = MakeRecordType("VTCL");
constexpr RecordType kTypeRecentColor = MakeRecordType("VTRC");
constexpr RecordType kTypeConnection = MakeRecordType("VTCN");
constexpr RecordType kTypeJob = MakeRecordType("RIPJ");
constexpr RecordType kTypePage = MakeRecordType("RIPP");
constexpr RecordType kTypeSeparation = MakeRecordType("RIPS");
constexpr RecordType kTypePGID = MakeRecordType("PGID");
constexpr RecordType kTypeListEntry = MakeRecordType("PSUS");

// Names are appended directly to a folder text, which must therefore already end in a colon.
constexpr const char* kUserFile = "VTUser.data";
constexpr const char* kSiteFile = "VTSite.data";
constexpr const char* kFilterFile = "VTFilters.data";
constexpr const char* kOptionsFile = "VTOptions.data";
// Used in two places: directly in the data folder by ReadOldConnection, and in a subfolder named
// by the connection kind by ReadConnection and WriteConnection.
constexpr const char* kOldConnectionFile = "VTConnection.data";
constexpr const char* kStatusFile = "VTStatus.data";
constexpr const char* kWindowsFile = "VTWindows.data";
constexpr const char* kSelectionsFile = "VTSelections.data";
constexpr const char* kToneCurveFile = "VTToneCurve.data";
constexpr const char* kLightSourceFile = "VTLightSource.data";
constexpr const char* kSpectralFile = "VTSpectral.data";
constexpr const char* kDotGainFile = "VTDotGain.data";
constexpr const char* kColorFile = "VTColor.data";

// Where the container file of a settings file lies. False for a text
// without ":" and for a volume that is not mounted.
bool SettingsFileLocation(const char* hfs, std::string& posix) {
  if (hfs == nullptr || std::strchr(hfs, ':') == nullptr) return false;
  auto p = platform::HfsToPosix(hfs);
  if (!p) return false;
  posix = *p;
  return true;
}

// One mode for the whole process. Relaxed access is enough because no other data is published
// through this value.
std::atomic<SettingsSaves> gSaves{SettingsSaves::kSynced};

bool KeepingFilesOpen() {
  return gSaves.load(std::memory_order_relaxed) == SettingsSaves::kUnsyncedKeptOpen;
}

// A connection kept for its file's next open, with its statements.
struct KeptFile {
  // The key by which the list finds the connection again.
  std::string posix;
  sqlite3* db = nullptr;
  sqlite3_stmt* insert = nullptr;
  sqlite3_stmt* select = nullptr;
};

// Statements go first: sqlite3_close refuses a connection that still has unfinalized ones. All
// three calls accept null, so a connection that never prepared a statement, or never opened fully,
// can be passed too.
void CloseKept(KeptFile& kept) {
  sqlite3_finalize(kept.insert);
  sqlite3_finalize(kept.select);
  sqlite3_close(kept.db);
  kept = {};
}

// The kept connections, least recently released first. The list's room is
// taken once, so that keeping and taking allocate nothing: the fuzz target
// that keeps them counts every allocation an input leaves behind as a
// possible leak.
class KeptFiles {
 public:
  KeptFiles() { files_.reserve(kKeptSettingsFiles); }
  ~KeptFiles() { CloseAll(); }
  KeptFiles(const KeptFiles&) = delete;
  KeptFiles& operator=(const KeptFiles&) = delete;

  // The kept connection of the file at `posix`, when the file it was opened
  // on is still the one at that path.
  bool Take(const std::string& posix, KeptFile& out) {
    KeptFile kept;
    {
      // The lock covers just the list. Once the entry is out, the connection belongs to this
      // caller alone, and the file check below can run without holding up other threads.
      std::lock_guard lock(mutex_);
      auto it = Find(posix);
      if (it == files_.end()) return false;
      kept = std::move(*it);
      // Moving the entry copies its raw pointers, so the old one must leave the list at once or
      // the connection would have two owners.
      files_.erase(it);
    }
    // Starts as moved, so the connection is reused only if SQLite itself reports 0.
    int moved = 1;
    // After a file was deleted or renamed and another created at its path, the old connection
    // would still read and write the old file. Such a connection is closed and the caller opens
    // the path afresh.
    if (sqlite3_file_control(kept.db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK ||
        moved != 0) {
      CloseKept(kept);
      return false;
    }
    out = std::move(kept);
    return true;
  }

  // Takes over the connection and its statements. The list holds at most one connection per path;
  // a second one is closed instead of replacing the first.
  void Keep(KeptFile kept) {
    KeptFile dropped;
    {
      std::lock_guard lock(mutex_);
      if (Find(kept.posix) != files_.end()) {
        dropped = std::move(kept);  // a second connection to a file already kept
      } else {
        if (files_.size() >= kKeptSettingsFiles) {
          // New entries go to the back, so the front one has waited longest. It is removed before
          // the new one is added, which keeps the list within the room reserved at construction.
          dropped = std::move(files_.front());
          files_.erase(files_.begin());
        }
        files_.push_back(std::move(kept));
      }
    }
    // Closing may touch the disk, so it happens after the lock is released. A null connection
    // means that nothing had to give way.
    if (dropped.db != nullptr) CloseKept(dropped);
  }

  // Drops the kept connection of a file about to be deleted. A connection that a store is using at
  // the moment is not in the list and is not affected.
  void Forget(const std::string& posix) {
    KeptFile dropped;
    {
      std::lock_guard lock(mutex_);
      auto it = Find(posix);
      if (it == files_.end()) return;
      dropped = std::move(*it);
      files_.erase(it);
    }
    CloseKept(dropped);
  }

  // Returns how many connections were closed. Those in use by a store are not in the list and stay
  // open.
  size_t CloseAll() {
    std::lock_guard lock(mutex_);
    const size_t count = files_.size();
    for (auto& kept : files_) CloseKept(kept);
    files_.clear();
    return count;
  }

 private:
  // The caller must hold mutex_ for as long as it uses the returned iterator.
  std::vector<KeptFile>::iterator Find(const std::string& posix) {
    return std::find_if(files_.begin(), files_.end(),
                        [&](const KeptFile& kept) { return kept.posix == posix; });
  }

  std::mutex mutex_;
  std::vector<KeptFile> files_;
};

// Built at first use, which the language makes thread-safe for a local static; its destructor
// closes what is still kept when the program exits.
KeptFiles& Kept() {
  static KeptFiles kept;
  return kept;
}

// Deletes a settings file together with a journal a crash may have left
// beside it: a stale journal must never be replayed into a new file of the
// same name. True when the file is gone.
bool DeleteSettingsFile(const char* hfs) {
  if (KeepingFilesOpen()) {
    // No journal is written beside a file in this mode; a kept connection
    // to the file goes with it.
    std::string posix;
    if (SettingsFileLocation(hfs, posix)) Kept().Forget(posix);
  } else {
    // SQLite names a journal after its database: "VTUser.data" has "VTUser.data-journal" beside
    // it.
    std::string journal = std::string(hfs ? hfs : "") + "-journal";
    if (FileExists(journal.c_str())) DeleteFile(journal.c_str());
  }
  // A file that was never there counts as deleted, so false means just that the deletion itself
  // failed.
  if (!FileExists(hfs)) return true;
  return DeleteFile(hfs);
}

// ReadRecord in both forms and GetRecordSize share this text, and with it the one cached statement
// in select_.
constexpr const char* kSelectRecord = "SELECT bytes FROM records WHERE type = ? AND id = ?";

constexpr size_t kPathCapacity = 256;  // 255 characters and the NUL

// Record ids are 16-bit signed indexes.
bool IdInRange(int32_t id) {
  return id >= INT16_MIN && id <= INT16_MAX;
}

// Takes the bytes from the highest down, with shifts of 24, 16, 8 and 0: 0x56545555 becomes
// "VTUU".
std::string TypeText(RecordType type) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[i] = static_cast<char>((type >> (24 - 8 * i)) & 0xFF);
  return text;
}

// Joins texts into a path buffer; false (buffer emptied) when the result
// would exceed 255 characters.
bool JoinPath(char (&out)[kPathCapacity], std::initializer_list<const char*> parts) {
  // The text is built apart from the buffer, so a part may itself point into `out`. Null parts
  // count as empty.
  std::string joined;
  for (const char* part : parts) joined += part ? part : "";
  // 255 characters still fit, as the copy below takes 256 bytes with the NUL; 256 characters are
  // refused rather than cut, since a shortened path would name another file.
  if (joined.size() >= kPathCapacity) {
    out[0] = '\0';
    return false;
  }
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return true;
}

// Eight digits and the NUL fill the nine characters. The cast turns a negative id into its
// unsigned form, so -1 is written from 0xFFFFFFFF without a sign.
std::string Hex8(int32_t value) {
  char digits[9];
  HexToText(digits, static_cast<uint32_t>(value));
  return digits;
}

// One use of a cached statement: binds (type, id) as the first two
// parameters and resets the statement when the use ends.
class StatementUse {
 public:
  explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~StatementUse() {
    if (stmt_ != nullptr) {
      // A select that stopped on a row stays active and keeps its read on the file until it is
      // reset. Resetting does not drop bound values, so the bindings are cleared separately to
      // free SQLite's copy of the record bytes.
      sqlite3_reset(stmt_);
      sqlite3_clear_bindings(stmt_);
    }
  }
  StatementUse(const StatementUse&) = delete;
  StatementUse& operator=(const StatementUse&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // False when the statement could not be prepared, which lets callers test this one result before
  // they step.
  bool BindKey(RecordType type, int32_t id) {
    if (stmt_ == nullptr) return false;
    std::string text = TypeText(type);
    // The text is a local, so SQLite must make its own copy. The explicit length of 4 makes a
    // terminating NUL unnecessary.
    return sqlite3_bind_text(stmt_, 1, text.data(), 4, SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(stmt_, 2, id) == SQLITE_OK;
  }

 private:
  sqlite3_stmt* stmt_;
};

bool Exec(sqlite3* db, const char* sql) {
  return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// How long a commit waits for another connection's lock: steps of 5 ms,
// about a quarter of a second in all.
constexpr int kLockWaitSteps = 50;
constexpr int kLockWaitStepMs = 5;

}  // namespace

// SQLite's busy handler: `tries` counts the earlier calls for the same lock, 0 gives up and 1
// tries again. The lock is noted even when giving up, so OpenFile can tell a held file from an
// unusable one. Waiting is allowed during the commit in Close alone: tries 0 to 49 sleep 5 ms
// each, 250 ms in all, and try 50 gives up.
int CDataBase::OnLocked(void* store, int tries) {
  auto& self = *static_cast<CDataBase*>(store);
  self.heldElsewhere_ = true;
  if (!self.waitBriefly_ || tries >= kLockWaitSteps) return 0;
  sqlite3_sleep(kLockWaitStepMs);
  return 1;
}

// The mode is read anew at each open, release and delete. Connections already kept stay in the
// list until they are taken, pushed out or closed by CloseKeptSettingsFiles.
void SetSettingsSaves(SettingsSaves saves) {
  gSaves.store(saves, std::memory_order_relaxed);
}

size_t CloseKeptSettingsFiles() {
  return Kept().CloseAll();
}

// ---------------------------------------------------------------------------
// CDataBaseBase: paths, one-record operations and typed accessors

const char* CDataBaseBase::MakePath(const char* folder, const char* name) {
  // The result points into currentPath_ and lasts until the next path is made, which is why
  // callers copy it into a string first. A path that is too long comes back empty, and Open
  // refuses it because it has no colon.
  JoinPath(currentPath_, {folder, name});
  return currentPath_;
}

const char* CDataBaseBase::MakeDataPath(const char* name) {
  return MakePath(dataFolder_, name);
}

const char* CDataBaseBase::MakeUserPath(const char* name) {
  return MakePath(userFolder_, name);
}

// With kind "Abc" and connection 16 the file is "Abc:VTConnections:00000010.data" below the user
// folder.
const char* CDataBaseBase::ConnectionDataPath(const char* kind, int32_t connectionId) {
  std::string name =
      std::string(kind ? kind : "") + ":VTConnections:" + Hex8(connectionId) + ".data";
  return MakeUserPath(name.c_str());
}

// One file per owner in a folder named after the list, below the data folder and thus independent
// of the current user.
const char* CDataBaseBase::ListFilePath(const char* listName, int32_t ownerId) {
  std::string name = std::string(listName ? listName : "") + ":" + Hex8(ownerId) + ".data";
  return MakeDataPath(name.c_str());
}

// Needs an open file, as do the other record methods that take no path or file name.
bool CDataBaseBase::WritePageRecord(const SPageEntry& page, int32_t id) {
  std::array<uint8_t, kPageRecordSize> bytes;
  page.ToRecord(bytes);
  return WriteRecord(bytes.data(), kPageRecordSize, kTypePage, id);
}

bool CDataBaseBase::ReadDataFileRecord(const char* fileName, void* destination, int32_t size,
                                       RecordType type, int32_t id) {
  return ReadSharedRecord(fileName, destination, size, type, id);
}

bool CDataBaseBase::ReadRecordAtPath(const char* path, void* destination, int32_t size,
                                     RecordType type, int32_t id) {
  // Opening creates a missing file, so even a read of an absent record can leave a new, empty
  // container behind.
  if (!Open(path)) return false;
  bool ok = ReadRecord(destination, size, type, id);
  // The result of closing does not matter here: the bytes were already copied to the destination.
  Close(false);
  return ok;
}

bool CDataBaseBase::WriteRecordAtPath(const char* path, const void* source, int32_t size,
                                      RecordType type, int32_t id) {
  if (!Open(path)) return false;
  bool ok = WriteRecord(source, size, type, id);
  // The record counts as written only once it is committed.
  return Close(false) && ok;
}

bool CDataBaseBase::ReadSharedRecord(const char* fileName, void* destination, int32_t size,
                                     RecordType type, int32_t id) {
  std::string path = MakeDataPath(fileName);
  return ReadRecordAtPath(path.c_str(), destination, size, type, id);
}

bool CDataBaseBase::WriteSharedRecord(const char* fileName, const void* source, int32_t size,
                                      RecordType type, int32_t id) {
  std::string path = MakeDataPath(fileName);
  return WriteRecordAtPath(path.c_str(), source, size, type, id);
}

bool CDataBaseBase::ReadUserRecord(const char* fileName, void* destination, int32_t size,
                                   RecordType type, int32_t id) {
  std::string path = MakeUserPath(fileName);
  return ReadRecordAtPath(path.c_str(), destination, size, type, id);
}

bool CDataBaseBase::WriteUserRecord(const char* fileName, const void* source, int32_t size,
                                    RecordType type, int32_t id) {
  std::string path = MakeUserPath(fileName);
  return WriteRecordAtPath(path.c_str(), source, size, type, id);
}

bool CDataBaseBase::DeleteAtPath(const char* path) {
  return DeleteSettingsFile(path);
}

bool CDataBaseBase::DeleteSharedFile(const char* fileName) {
  std::string path = MakeDataPath(fileName);
  return DeleteAtPath(path.c_str());
}

bool CDataBaseBase::DeleteUserFolderFile(const char* fileName) {
  std::string path = MakeUserPath(fileName);
  return DeleteAtPath(path.c_str());
}

// Replaces a whole list in one transaction: either all `count` records are stored under ids 0 to
// count - 1, or the earlier list remains. A count of 0 leaves an empty list.
bool CDataBaseBase::SaveRecordList(const char* path, RecordType type, int32_t size, int32_t count,
                                   const RecordFiller& fill) {
  // The highest id is count - 1, so 32768 records are accepted, with ids 0 to 32767, and 32769 are
  // refused.
  if (size < 0 || count < 0 || count - 1 > INT16_MAX) return false;
  if (!OpenForReplace(path)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  for (int32_t i = 0; i < count; ++i) {
    // The buffer is reused, so it is cleared for each record; otherwise bytes that the filler
    // leaves alone would carry over from the record before.
    std::fill(bytes.begin(), bytes.end(), 0);
    if (!fill(i, bytes) || !WriteRecord(bytes.data(), size, type, i)) {
      Close(true);  // drops the new records; the previous list stays
      return false;
    }
  }
  return Close(false);
}

// Makes the four methods of a list in the data folder. File, type and size are given once, so
// reading and writing cannot drift apart. Read and Write open and close the file for each record,
// while Save stores all records in a single transaction.
#define SHARED_LIST(Read, Write, Save, Delete, file, type, size)      \
  bool CDataBaseBase::Read(RecordOut<size> out, int32_t id) {         \
    return ReadSharedRecord(file, out.data(), size, type, id);        \
  }                                                                   \
  bool CDataBaseBase::Write(RecordIn<size> in, int32_t id) {          \
    return WriteSharedRecord(file, in.data(), size, type, id);        \
  }                                                                   \
  bool CDataBaseBase::Save(int32_t count, const RecordFiller& fill) { \
    std::string path = MakeDataPath(file);                            \
    return SaveRecordList(path.c_str(), type, size, count, fill);     \
  }                                                                   \
  bool CDataBaseBase::Delete() {                                      \
    return DeleteSharedFile(file);                                    \
  }

// The same four methods for a list in the user folder. The path is built at each call, so they
// follow the latest SetUserFolder.
#define USER_LIST(Read, Write, Save, Delete, file, type, size)        \
  bool CDataBaseBase::Read(RecordOut<size> out, int32_t id) {         \
    return ReadUserRecord(file, out.data(), size, type, id);          \
  }                                                                   \
  bool CDataBaseBase::Write(RecordIn<size> in, int32_t id) {          \
    return WriteUserRecord(file, in.data(), size, type, id);          \
  }                                                                   \
  bool CDataBaseBase::Save(int32_t count, const RecordFiller& fill) { \
    std::string path = MakeUserPath(file);                            \
    return SaveRecordList(path.c_str(), type, size, count, fill);     \
  }                                                                   \
  bool CDataBaseBase::Delete() {                                      \
    return DeleteUserFolderFile(file);                                \
  }

SHARED_LIST(ReadUserEntry, WriteUserEntry, SaveUserList, DeleteUserListFile, kUserFile, kTypeUser,
            kUserRecordSize)
SHARED_LIST(ReadSiteEntry, WriteSiteEntry, SaveSiteList, DeleteSiteListFile, kSiteFile, kTypeSite,
            kSiteRecordSize)
SHARED_LIST(ReadFilter, WriteFilter, SaveFilterList, DeleteFilterFile, kFilterFile, kTypeFilter,
            kFilterRecordSize)
USER_LIST(ReadSelectionSet, WriteSelectionSet, SaveSelectionList, DeleteSelectionFile,
          kSelectionsFile, kTypeSelection, kSelectionSetSize)
USER_LIST(ReadToneCurveSet, WriteToneCurveSet, SaveToneCurveList, DeleteToneCurveFile,
          kToneCurveFile, kTypeToneCurve, kToneCurveSetSize)
USER_LIST(ReadLightSourceSet, WriteLightSourceSet, SaveLightSourceList, DeleteLightSourceFile,
          kLightSourceFile, kTypeLightSource, kLightSourceSetSize)
USER_LIST(ReadSpectralSet, WriteSpectralSet, SaveSpectralList, DeleteSpectralFile, kSpectralFile,
          kTypeSpectral, kSpectralSetSize)
USER_LIST(ReadDotGainSet, WriteDotGainSet, SaveDotGainList, DeleteDotGainFile, kDotGainFile,
          kTypeDotGain, kDotGainSetSize)

#undef SHARED_LIST
#undef USER_LIST

bool CDataBaseBase::ReadSharedOptionsV1(RecordOut<kOptionsRecordSizeV3> out) {
  // Reads the same size as ReadOptionsV3 despite the name, but from the data folder instead of the
  // user folder.
  return ReadSharedRecord(kOptionsFile, out.data(), kOptionsRecordSizeV3, kTypeOptions, 0);
}

bool CDataBaseBase::ReadOptions(RecordOut<kOptionsRecordSize> out) {
  // The stored size must match exactly, so a record of the older size fails here and can be read
  // with ReadOptionsV3. Both use the same key, so WriteOptions overwrites an older record.
  return ReadUserRecord(kOptionsFile, out.data(), kOptionsRecordSize, kTypeOptions, 0);
}

bool CDataBaseBase::ReadOptionsV3(RecordOut<kOptionsRecordSizeV3> out) {
  return ReadUserRecord(kOptionsFile, out.data(), kOptionsRecordSizeV3, kTypeOptions, 0);
}

bool CDataBaseBase::WriteOptions(RecordIn<kOptionsRecordSize> in) {
  return WriteUserRecord(kOptionsFile, in.data(), kOptionsRecordSize, kTypeOptions, 0);
}

bool CDataBaseBase::DeleteOptionsFile() {
  return DeleteUserFolderFile(kOptionsFile);
}

bool CDataBaseBase::ReadDownSampleFlag(RecordOut<kDownSampleFlagSize> out) {
  // Lives in the options file: WriteOptions leaves it alone, but DeleteOptionsFile removes it too.
  return ReadUserRecord(kOptionsFile, out.data(), kDownSampleFlagSize, kTypeDownSample, 0);
}

bool CDataBaseBase::WriteDownSampleFlag(RecordIn<kDownSampleFlagSize> in) {
  return WriteUserRecord(kOptionsFile, in.data(), kDownSampleFlagSize, kTypeDownSample, 0);
}

bool CDataBaseBase::ReadStatus(RecordOut<kStatusRecordSize> out) {
  return ReadUserRecord(kStatusFile, out.data(), kStatusRecordSize, kTypeStatus, 0);
}

bool CDataBaseBase::WriteStatus(RecordIn<kStatusRecordSize> in) {
  return WriteUserRecord(kStatusFile, in.data(), kStatusRecordSize, kTypeStatus, 0);
}

bool CDataBaseBase::ReadWindowPlacement(RecordOut<kWindowPlacementSize> out, int32_t window) {
  return ReadUserRecord(kWindowsFile, out.data(), kWindowPlacementSize, kTypeWindow, window);
}

bool CDataBaseBase::WriteWindowPlacement(RecordIn<kWindowPlacementSize> in, int32_t window) {
  return WriteUserRecord(kWindowsFile, in.data(), kWindowPlacementSize, kTypeWindow, window);
}

bool CDataBaseBase::ReadToolBarPlacement(RecordOut<kToolBarPlacementSize> out, int32_t toolBar) {
  // Tool bars share the windows file under their own type, so window 3 and tool bar 3 are separate
  // records.
  return ReadUserRecord(kWindowsFile, out.data(), kToolBarPlacementSize, kTypeToolBar, toolBar);
}

bool CDataBaseBase::WriteToolBarPlacement(RecordIn<kToolBarPlacementSize> in, int32_t toolBar) {
  return WriteUserRecord(kWindowsFile, in.data(), kToolBarPlacementSize, kTypeToolBar, toolBar);
}

bool CDataBaseBase::ReadToneCurveSetV1(RecordOut<kToneCurveSetSizeV1> out, int32_t id) {
  // Same file and key as the current tone curve set; the size alone tells the versions apart, so
  // this succeeds just for a record of the older size.
  return ReadUserRecord(kToneCurveFile, out.data(), kToneCurveSetSizeV1, kTypeToneCurve, id);
}

bool CDataBaseBase::ReadDotGainSetV1(RecordOut<kDotGainSetSizeV1> out, int32_t id) {
  return ReadUserRecord(kDotGainFile, out.data(), kDotGainSetSizeV1, kTypeDotGain, id);
}

bool CDataBaseBase::ReadColorHeader(RecordOut<kColorHeaderSize> out) {
  // Opens and closes the file itself. Called between OpenColorFile and Close, it would commit and
  // end that group, because a store has one file open at a time.
  return ReadUserRecord(kColorFile, out.data(), kColorHeaderSize, kTypeColorHeader, 0);
}

bool CDataBaseBase::WriteColorHeader(RecordIn<kColorHeaderSize> in) {
  return WriteUserRecord(kColorFile, in.data(), kColorHeaderSize, kTypeColorHeader, 0);
}

bool CDataBaseBase::DeleteColorFile() {
  return DeleteUserFolderFile(kColorFile);
}

bool CDataBaseBase::ReadConnection(const char* kind, std::span<uint8_t> out, int32_t id) {
  // The caller chooses the size here, so it is checked before the cast to a signed 32-bit length.
  if (out.size() > INT32_MAX) return false;
  std::string name = std::string(kind ? kind : "") + ":" + kOldConnectionFile;
  return ReadSharedRecord(name.c_str(), out.data(), static_cast<int32_t>(out.size()),
                          kTypeConnection, id);
}

bool CDataBaseBase::WriteConnection(const char* kind, std::span<const uint8_t> in, int32_t id) {
  if (in.size() > INT32_MAX) return false;
  std::string name = std::string(kind ? kind : "") + ":" + kOldConnectionFile;
  return WriteSharedRecord(name.c_str(), in.data(), static_cast<int32_t>(in.size()),
                           kTypeConnection, id);
}

bool CDataBaseBase::DeleteConnectionFile(const char* kind) {
  std::string name = std::string(kind ? kind : "") + ":" + kOldConnectionFile;
  return DeleteSharedFile(name.c_str());
}

bool CDataBaseBase::ReadOldConnection(RecordOut<kOldConnectionRecordSize> out, int32_t id) {
  // No kind in the path: this reads the file that lies directly in the data folder, with a fixed
  // record size.
  return ReadSharedRecord(kOldConnectionFile, out.data(), kOldConnectionRecordSize, kTypeConnection,
                          id);
}

// ---------------------------------------------------------------------------
// Group operations

bool CDataBaseBase::OpenColorFile(bool replace) {
  // Starts a group: the color record methods then work on this file until Close. With `replace`
  // the earlier records, the header included, are gone once the group is committed.
  std::string path = MakeUserPath(kColorFile);
  return replace ? OpenForReplace(path.c_str()) : Open(path.c_str());
}

bool CDataBaseBase::WriteNamedColor(RecordIn<kNamedColorSize> in, int32_t id) {
  // A failure is remembered by the store, so a replacing group rolls back at Close even if the
  // caller ignores this result.
  return WriteRecord(in.data(), kNamedColorSize, kTypeNamedColor, id);
}

bool CDataBaseBase::ReadNamedColor(RecordOut<kNamedColorSize> out, int32_t id) {
  return ReadRecord(out.data(), kNamedColorSize, kTypeNamedColor, id);
}

bool CDataBaseBase::ReadNamedColorV2(RecordOut<kNamedColorSizeV2> out, int32_t id) {
  // The three sizes share one key. A read of the wrong size fails without touching the buffer, so
  // a caller can try one version after another.
  return ReadRecord(out.data(), kNamedColorSizeV2, kTypeNamedColor, id);
}

bool CDataBaseBase::ReadNamedColorV1(RecordOut<kNamedColorSizeV1> out, int32_t id) {
  return ReadRecord(out.data(), kNamedColorSizeV1, kTypeNamedColor, id);
}

bool CDataBaseBase::WriteRecentColor(RecordIn<kRecentColorSize> in, int32_t id) {
  return WriteRecord(in.data(), kRecentColorSize, kTypeRecentColor, id);
}

bool CDataBaseBase::ReadRecentColor(RecordOut<kRecentColorSize> out, int32_t id) {
  return ReadRecord(out.data(), kRecentColorSize, kTypeRecentColor, id);
}

bool CDataBaseBase::OpenConnectionData(const char* kind, int32_t connectionId, bool replace) {
  // One file per connection, so replacing one connection's data leaves the others alone.
  std::string path = ConnectionDataPath(kind, connectionId);
  return replace ? OpenForReplace(path.c_str()) : Open(path.c_str());
}

bool CDataBaseBase::DeleteConnectionData(const char* kind, int32_t connectionId) {
  std::string path = ConnectionDataPath(kind, connectionId);
  return DeleteAtPath(path.c_str());
}

bool CDataBaseBase::WriteJobRecord(const SJobEntry& job, int32_t id) {
  std::array<uint8_t, kJobRecordSize> bytes;
  job.ToRecord(bytes);
  return WriteRecord(bytes.data(), kJobRecordSize, kTypeJob, id);
}

bool CDataBaseBase::ReadJobRecord(SJobEntry& job, int32_t id, int32_t& pageCount) {
  std::array<uint8_t, kJobRecordSize> bytes;
  // False has two causes: the record is absent or of another size, and `job` is untouched, or
  // FromRecord rejects the bytes.
  if (!ReadRecord(bytes.data(), kJobRecordSize, kTypeJob, id)) return false;
  return job.FromRecord(bytes, pageCount);
}

bool CDataBaseBase::ReadPageRecord(SPageEntry& page, int32_t id, int32_t& separationCount) {
  std::array<uint8_t, kPageRecordSize> bytes;
  if (!ReadRecord(bytes.data(), kPageRecordSize, kTypePage, id)) return false;
  return page.FromRecord(bytes, separationCount);
}

bool CDataBaseBase::ReadPageRecordV1(SPageEntry& page, int32_t id, int32_t& separationCount) {
  std::array<uint8_t, kOldPageRecordSize> bytes;
  // Old and current page records share a type and differ in size, so ReadPageRecord fails on an
  // old one and this method converts it.
  if (!ReadRecord(bytes.data(), kOldPageRecordSize, kTypePage, id)) return false;
  return page.ConvertOldRecord(bytes, separationCount);
}

bool CDataBaseBase::WriteSeparationRecord(const SSeparationEntry& separation, int32_t id) {
  std::array<uint8_t, kSeparationRecordSize> bytes;
  separation.ToRecord(bytes);
  return WriteRecord(bytes.data(), kSeparationRecordSize, kTypeSeparation, id);
}

bool CDataBaseBase::ReadSeparationRecord(SSeparationEntry& separation, int32_t id) {
  std::array<uint8_t, kSeparationRecordSize> bytes;
  if (!ReadRecord(bytes.data(), kSeparationRecordSize, kTypeSeparation, id)) return false;
  // Unlike jobs and pages, a separation record of the right size is always accepted.
  separation.FromRecord(bytes);
  return true;
}

bool CDataBaseBase::WritePGIDRecord(int32_t value) {
  std::array<uint8_t, kPGIDRecordSize> bytes;
  RecordWriter(bytes).I32(0, value);
  return WriteRecord(bytes.data(), kPGIDRecordSize, kTypePGID, 0);
}

bool CDataBaseBase::ReadPGIDRecord(int32_t& value) {
  std::array<uint8_t, kPGIDRecordSize> bytes;
  // `value` keeps its earlier content when the record cannot be read.
  if (!ReadRecord(bytes.data(), kPGIDRecordSize, kTypePGID, 0)) return false;
  value = RecordReader(bytes).I32(0);
  return true;
}

bool CDataBaseBase::OpenListFile(const char* listName, int32_t ownerId, bool replace) {
  std::string path = ListFilePath(listName, ownerId);
  return replace ? OpenForReplace(path.c_str()) : Open(path.c_str());
}

bool CDataBaseBase::DeleteListFile(const char* listName, int32_t ownerId) {
  std::string path = ListFilePath(listName, ownerId);
  return DeleteAtPath(path.c_str());
}

bool CDataBaseBase::WriteListRecord(RecordIn<kListRecordSize> in, int32_t id) {
  // Lists of all names use the same record type; the file keeps them apart.
  return WriteRecord(in.data(), kListRecordSize, kTypeListEntry, id);
}

bool CDataBaseBase::ReadListRecord(RecordOut<kListRecordSize> out, int32_t id) {
  return ReadRecord(out.data(), kListRecordSize, kTypeListEntry, id);
}

// ---------------------------------------------------------------------------
// CDataBase: the SQLite container

CDataBase::CDataBase() {
  std::string data = std::string(GetApplicationFolder(0)) + "Data:";
  InitFolders(data.c_str());
}

CDataBase::CDataBase(const char* dataFolder) {
  InitFolders(dataFolder);
}

// Takes over the folder texts of another store without creating any folder, for the short-lived
// stores of the Temp methods.
CDataBase::CDataBase(NoFolders, const CDataBase& folders) {
  std::memcpy(dataFolder_, folders.dataFolder_, sizeof dataFolder_);
  std::memcpy(userFolder_, folders.userFolder_, sizeof userFolder_);
}

void CDataBase::InitFolders(const char* dataFolder) {
  JoinPath(dataFolder_, {dataFolder});
  // User -1 stands until the caller sets another; its folder is the one created below.
  SetUserFolder(-1);
  CreateFolder(userFolder_);
  CreateFolder(dataFolder_);
}

CDataBase::~CDataBase() {
  // Only Close commits, so a store destroyed with a file open loses the changes made since Open.
  Discard();
}

void CDataBase::SetUserFolder(int32_t userId) {
  std::string id = Hex8(userId);
  // With data folder "Disk:Data:" and user 5 this gives "Disk:Data:VTUsers:00000005:". The final
  // colon lets MakePath append a file name. A file that is already open is not affected.
  JoinPath(userFolder_, {dataFolder_, "VTUsers:", id.c_str(), ":"});
}

bool CDataBase::Open(const char* path) {
  return OpenFile(path, false);
}

bool CDataBase::OpenForReplace(const char* path) {
  return OpenFile(path, true);
}

// On success a transaction is open and stays so until Close or Discard ends it. On failure no
// connection is held and lastOpenFailure_ tells the reason.
bool CDataBase::OpenFile(const char* path, bool replace) {
  // This commits the changes to the earlier file, and its result is dropped; a caller that needs
  // to know must close that file itself.
  if (db_ != nullptr) Close(false);  // one file at a time
  // The reason reported by the early returns below: no path, one too long, no mounted volume, or a
  // file that cannot be created.
  lastOpenFailure_ = SettingsOpenFailure::kNoPlace;
  heldElsewhere_ = false;
  if (path == nullptr) return false;
  if (path != currentPath_ && std::strcmp(path, currentPath_) != 0) {
    if (!JoinPath(currentPath_, {path})) return false;
  }
  // The volume must be mounted before anything is created.
  std::string posix;
  if (!SettingsFileLocation(currentPath_, posix)) return false;

  // A replace writes for sure: it takes the file for writing at once, so
  // that a file held for writing elsewhere is known to be held.
  const char* begin = replace ? "BEGIN IMMEDIATE" : "BEGIN";
  KeptFile kept;
  bool ok;
  // A kept connection already has its settings and its table, so it just needs a handler and a new
  // transaction.
  if (KeepingFilesOpen() && Kept().Take(posix, kept)) {
    // Release removed the handler of the previous store, so it is set again, now pointing to this
    // one.
    sqlite3_busy_handler(kept.db, OnLocked, this);
    ok = Exec(kept.db, begin);
  } else {
    // SQLite is opened below without permission to create files, so the file must exist by then.
    // An empty file is a valid new database to it.
    if (!FileExists(currentPath_) && !CreateFile(currentPath_)) return false;
    lastOpenFailure_ = SettingsOpenFailure::kUnusable;
    if (sqlite3_open_v2(posix.c_str(), &kept.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      // SQLite usually hands out a connection even when opening fails, and it must be closed all
      // the same.
      sqlite3_close(kept.db);
      return false;
    }
    // A file that cannot be written cannot be used at all.
    ok = sqlite3_db_readonly(kept.db, "main") == 0;
    ok = ok && sqlite3_busy_handler(kept.db, OnLocked, this) == SQLITE_OK;
    // These settings cannot be changed inside a transaction, so they come before BEGIN. A journal
    // in memory still allows a rollback, but a crash in mid-commit can damage the file, as nothing
    // on disk can undo it.
    if (ok && gSaves.load(std::memory_order_relaxed) != SettingsSaves::kSynced)
      ok = Exec(kept.db, "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY");
    ok = ok && Exec(kept.db, begin);
    // Runs inside the transaction, so a rollback also takes back a table created here.
    ok = ok && Exec(kept.db,
                    "CREATE TABLE IF NOT EXISTS records ("
                    " type TEXT NOT NULL, id INTEGER NOT NULL, bytes BLOB NOT NULL,"
                    " PRIMARY KEY (type, id)) WITHOUT ROWID");
  }
  // The old records are deleted inside the transaction too, so they return on a rollback.
  // Replacing lists relies on this.
  if (ok && replace) ok = Exec(kept.db, "DELETE FROM records");
  if (!ok) {
    lastOpenFailure_ =
        heldElsewhere_ ? SettingsOpenFailure::kHeldElsewhere : SettingsOpenFailure::kUnusable;
    // Fails without effect when BEGIN never succeeded. The connection is then closed even if it
    // came from the kept list, so the next open starts afresh.
    Exec(kept.db, "ROLLBACK");
    CloseKept(kept);
    return false;
  }
  lastOpenFailure_ = SettingsOpenFailure::kNone;
  // From here on the store owns the connection. The statements are null for a new connection and
  // ready for use on a kept one.
  db_ = kept.db;
  insert_ = kept.insert;
  select_ = kept.select;
  posix_ = std::move(posix);
  replacing_ = replace;
  writeFailed_ = false;
  return true;
}

// Prepares a statement at its first use and reuses it for the life of the connection. If preparing
// fails, SQLite leaves the slot null, so BindKey refuses it and the next call tries again.
sqlite3_stmt* CDataBase::Prepared(sqlite3_stmt*& slot, const char* sql) {
  if (slot == nullptr && db_ != nullptr) sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr);
  return slot;
}

void CDataBase::FinalizeStatements() {
  sqlite3_finalize(insert_);
  sqlite3_finalize(select_);
  insert_ = nullptr;
  select_ = nullptr;
}

// Gives up the connection, either to the kept list or by closing it. The transaction must already
// have ended: a connection kept with one open would fail at its next BEGIN.
bool CDataBase::Release() {
  bool ok = true;
  if (KeepingFilesOpen()) {
    // The handler points into this store, which may be gone at the next open.
    sqlite3_busy_handler(db_, nullptr, nullptr);
    // The list takes over the connection and both statements; the store's own pointers are cleared
    // so that nothing is finalized twice.
    Kept().Keep({std::move(posix_), db_, insert_, select_});
    posix_.clear();
    insert_ = nullptr;
    select_ = nullptr;
  } else {
    // Without this, sqlite3_close would report busy and leave the connection open.
    FinalizeStatements();
    ok = sqlite3_close(db_) == SQLITE_OK;
  }
  db_ = nullptr;
  return ok;
}

// Drops all changes since Open. Does nothing without an open file, so the destructor can call it
// after a normal Close.
void CDataBase::Discard() {
  if (db_ == nullptr) return;
  Exec(db_, "ROLLBACK");
  Release();
}

// True only when the changes were committed and the connection was released. Deleting returns
// false in every case.
bool CDataBase::Close(bool deleteFile) {
  if (db_ == nullptr) {
    // Without an open file this deletes the one named by currentPath_, that is, the path made or
    // opened last.
    if (deleteFile) DeleteSettingsFile(currentPath_);
    return false;
  }
  // A replace that is abandoned or had a failed write keeps the old file. If the third of five
  // records fails, Close(false) rolls back, the earlier list stays, and the result is false.
  // Outside a replace a failed write does not stop the others from being committed.
  bool keepPrevious = replacing_ && (deleteFile || writeFailed_);
  bool ok;
  if (deleteFile || keepPrevious) {
    Discard();
    ok = false;
  } else {
    // The commit waits for another process's readers of the file to end;
    // a reader that stays on past the wait costs this session's changes.
    waitBriefly_ = true;
    ok = Exec(db_, "COMMIT");
    waitBriefly_ = false;
    // A commit that gave up on a lock leaves its transaction open; it must end before the
    // connection is released.
    if (!ok) Exec(db_, "ROLLBACK");
    // Release stands first so that it runs after a failed commit as well.
    ok = Release() && ok;
  }
  replacing_ = false;
  writeFailed_ = false;
  // Comes after the release, because deleting also closes the connection if it has just been put
  // in the kept list.
  if (deleteFile && !keepPrevious) DeleteSettingsFile(currentPath_);
  return ok && !deleteFile;
}

// Ends the session without committing and, unlike Close(true), leaves the file in place even when
// it was not opened for replacing.
void CDataBase::CloseKeepingPrevious() {
  Discard();
  replacing_ = false;
  writeFailed_ = false;
}

bool CDataBase::WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) {
  if (db_ == nullptr) return false;
  bool ok = size >= 0 && IdInRange(id) && (source != nullptr || size == 0);
  if (ok) {
    // A record with the same type and id is overwritten, whatever its earlier size.
    StatementUse st(
        Prepared(insert_, "INSERT OR REPLACE INTO records (type, id, bytes) VALUES (?, ?, ?)"));
    ok = st.BindKey(type, id);
    // A zero-length blob must not become NULL.
    ok = ok &&
         (size == 0 ? sqlite3_bind_zeroblob(st.get(), 3, 0)
                    : sqlite3_bind_blob(st.get(), 3, source, size, SQLITE_TRANSIENT)) == SQLITE_OK;
    ok = ok && sqlite3_step(st.get()) == SQLITE_DONE;
  }
  // Refused arguments count as failures too: an id of 40000 in a replace makes Close roll back
  // rather than commit a list with a gap.
  if (!ok) writeFailed_ = true;
  return ok;
}

// Succeeds just when the stored size equals `size`; otherwise the destination stays untouched. The
// reads of older record versions depend on this.
bool CDataBase::ReadRecord(void* destination, int32_t size, RecordType type, int32_t id) {
  // A size of -1 ("any stored size") cannot be honoured with a buffer of
  // unknown capacity: callers that need it use the vector form.
  if (db_ == nullptr || size < 0 || !IdInRange(id)) return false;
  StatementUse st(Prepared(select_, kSelectRecord));
  if (!st.BindKey(type, id) || sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const void* blob = sqlite3_column_blob(st.get(), 0);
  int stored = sqlite3_column_bytes(st.get(), 0);
  if (stored != size) return false;
  // An empty blob comes back as a null pointer, so nothing is copied for size 0.
  if (size > 0) std::memcpy(destination, blob, static_cast<size_t>(size));
  return true;
}

// Accepts any stored size and resizes the vector to it; on failure the vector keeps its earlier
// content.
bool CDataBase::ReadRecord(std::vector<uint8_t>& destination, RecordType type, int32_t id) {
  if (db_ == nullptr || !IdInRange(id)) return false;
  StatementUse st(Prepared(select_, kSelectRecord));
  if (!st.BindKey(type, id) || sqlite3_step(st.get()) != SQLITE_ROW) return false;
  const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(st.get(), 0));
  int stored = sqlite3_column_bytes(st.get(), 0);
  // The bytes belong to the statement and end with its reset, so they are copied here. An empty
  // record gives an empty vector and still returns true.
  destination.assign(blob, blob + stored);
  return true;
}

// Returns 0 for an absent record as well as for an empty one; the vector form of ReadRecord can
// tell them apart.
int32_t CDataBase::GetRecordSize(RecordType type, int32_t id) {
  if (db_ == nullptr || !IdInRange(id)) return 0;
  StatementUse st(Prepared(select_, kSelectRecord));
  if (!st.BindKey(type, id) || sqlite3_step(st.get()) != SQLITE_ROW) return 0;
  return sqlite3_column_bytes(st.get(), 0);
}

bool CDataBase::WritePageRecord(const SPageEntry& page, int32_t id) {
  // A job list may hold thousands of pages: let other cooperative threads
  // run between them.
  CMacCoreHelper::Yield();
  return CDataBaseBase::WritePageRecord(page, id);
}

bool CDataBase::ReadRecordAtPathTemp(const char* path, void* destination, int32_t size,
                                     RecordType type, int32_t id) {
  // A separate store has its own connection, so a file open in this store stays open with its
  // transaction. ReadRecordAtPath on this store would commit and close it first.
  CDataBase temp(NoFolders{}, *this);
  return temp.ReadRecordAtPath(path, destination, size, type, id);
}

bool CDataBase::WriteRecordAtPathTemp(const char* path, const void* source, int32_t size,
                                      RecordType type, int32_t id) {
  // If this store holds uncommitted changes to the same file, the write fails at once, because
  // waiting for a lock is limited to the commit.
  CDataBase temp(NoFolders{}, *this);
  return temp.WriteRecordAtPath(path, source, size, type, id);
}
