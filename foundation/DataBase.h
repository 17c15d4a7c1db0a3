#pragma once
// The record store behind every settings file (".data") of the Viewer.
//
// A settings file holds fixed-size records, each identified by a
// four-character record type and a 16-bit id (the record's index). The store
// opens one file at a time, reads and writes records by type and id, and
// closes the file again; the typed accessors below fix, for every settings
// file, its folder, file name, record type and record size.
//
// Container: each settings file is an SQLite database with one table
//   records(type TEXT, id INTEGER, bytes BLOB), primary key (type, id)
// so `sqlite3 VTUser.data "SELECT type, id, length(bytes) FROM records"`
// lists a file's records. Everything between Open and Close is one
// transaction: Close commits it, so a crash or a failed write never leaves a
// half-changed file behind. A file another process holds locked is not
// waited for: the open fails at once, so that its owner goes on with its
// defaults. Writes meet no reader (SQLite keeps what it cannot write out yet
// in memory); a commit that meets another process's reader of the file (a
// second Viewer, a listing) waits for it briefly, about a quarter of a
// second, and fails when the reader stays on.
//
// Lists (users, sites, data sets ...) are records 0, 1, 2 ... in list order
// and are loaded by reading ids 0, 1, 2 ... until the first read fails. A list
// is saved in one step by the Save...List operations (or by opening a group
// file with `replace` set): the old records are removed and the new ones
// written inside one transaction, so the previous list stays whole unless the
// whole new list was written.
//
// Folders: the data folder ("Data:" in the application folder) holds the
// files shared by all users; the user folder (data folder + "VTUsers:" +
// the user id as 8 upper-case hex digits + ":") those of the logged-in user.
// All paths are HFS paths.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "foundation/JobRecords.h"

struct sqlite3;
struct sqlite3_stmt;

// Four-character record type as a 32-bit value, first character highest.
using RecordType = uint32_t;
constexpr RecordType MakeRecordType(const char (&code)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// Record sizes of the settings files, in bytes.
inline constexpr size_t kUserRecordSize = 400;
inline constexpr size_t kSiteRecordSize = 144;
inline constexpr size_t kFilterRecordSize = 164;
inline constexpr size_t kOptionsRecordSize = 432;
inline constexpr size_t kOptionsRecordSizeV3 = 312;  // older user options, and the shared ones
inline constexpr size_t kDownSampleFlagSize = 4;
inline constexpr size_t kStatusRecordSize = 488;
inline constexpr size_t kWindowPlacementSize = 28;
inline constexpr size_t kToolBarPlacementSize = 20;
inline constexpr size_t kSelectionSetSize = 1980;
inline constexpr size_t kToneCurveSetSize = 7728;
inline constexpr size_t kToneCurveSetSizeV1 = 7724;
inline constexpr size_t kLightSourceSetSize = 11192;
inline constexpr size_t kSpectralSetSize = 11192;
inline constexpr size_t kDotGainSetSize = 1588;
inline constexpr size_t kDotGainSetSizeV1 = 48;
inline constexpr size_t kColorHeaderSize = 8;
inline constexpr size_t kNamedColorSize = 100;
inline constexpr size_t kNamedColorSizeV2 = 96;
inline constexpr size_t kNamedColorSizeV1 = 48;
inline constexpr size_t kRecentColorSize = 4;
inline constexpr size_t kOldConnectionRecordSize = 344;
inline constexpr size_t kListRecordSize = 136;
inline constexpr size_t kPGIDRecordSize = 4;

template <size_t N>
using RecordOut = std::span<uint8_t, N>;
template <size_t N>
using RecordIn = std::span<const uint8_t, N>;

// Fills the bytes of list record `index`; false stops the save.
using RecordFiller = std::function<bool(int32_t index, std::span<uint8_t> bytes)>;

// The interface of the store: the container operations are virtual, the
// one-record operations, typed accessors and group operations are built on
// them.
class CDataBaseBase {
 public:
  virtual ~CDataBaseBase() = default;

  // The 124-byte "RIPP" record of a page into the open file.
  virtual bool WritePageRecord(const SPageEntry& page, int32_t id);
  // One record of a file in the data folder (ReadSharedRecord).
  virtual bool ReadDataFileRecord(const char* fileName, void* destination, int32_t size,
                                  RecordType type, int32_t id);

  // Opens the settings file at an HFS path, creating it (and missing
  // folders) when absent.
  virtual bool Open(const char* path) = 0;
  // Closes the open file. Without the delete flag the changes are committed
  // and the answer tells whether that worked; with it the changes are
  // dropped, the file is deleted (a file opened to replace a list keeps its
  // previous content instead) and the answer is false.
  virtual bool Close(bool deleteFile) = 0;
  // Closes the open file, dropping every change made since it was opened:
  // the file keeps the content it had. For a few records stored in place,
  // where one failed write must not cost the whole file.
  virtual void CloseKeepingPrevious() = 0;
  // Adds or replaces record (type, id) of the open file.
  virtual bool WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) = 0;
  // Reads record (type, id) when its stored size is exactly `size`;
  // otherwise false and the destination is untouched.
  virtual bool ReadRecord(void* destination, int32_t size, RecordType type, int32_t id) = 0;
  // Stored size of a record, 0 when absent.
  virtual int32_t GetRecordSize(RecordType type, int32_t id) = 0;

  // Folder + name, kept as the current path and handed back. A result that
  // would not fit in 255 characters gives an empty text, which no operation
  // accepts.
  const char* MakeDataPath(const char* name);
  const char* MakeUserPath(const char* name);
  const char* GetDataFolder() const { return dataFolder_; }
  const char* GetUserFolder() const { return userFolder_; }
  const char* GetCurrentPath() const { return currentPath_; }

  // One-record operations: open, read or write one record, close.
  bool ReadSharedRecord(const char* fileName, void* destination, int32_t size, RecordType type,
                        int32_t id);
  bool WriteSharedRecord(const char* fileName, const void* source, int32_t size, RecordType type,
                         int32_t id);
  bool ReadUserRecord(const char* fileName, void* destination, int32_t size, RecordType type,
                      int32_t id);
  bool WriteUserRecord(const char* fileName, const void* source, int32_t size, RecordType type,
                       int32_t id);
  bool ReadRecordAtPath(const char* path, void* destination, int32_t size, RecordType type,
                        int32_t id);
  bool WriteRecordAtPath(const char* path, const void* source, int32_t size, RecordType type,
                         int32_t id);
  // True when the file is gone afterwards (also when it never existed).
  bool DeleteSharedFile(const char* fileName);
  bool DeleteUserFolderFile(const char* fileName);

  // Replaces the whole file at `path` by records 0 .. count-1 of one type and
  // size, filled by `fill`, in one transaction. When a record cannot be
  // filled or written the file keeps its previous content; false.
  bool SaveRecordList(const char* path, RecordType type, int32_t size, int32_t count,
                      const RecordFiller& fill);

  // Typed accessors; ids are list positions unless told otherwise.
  bool ReadUserEntry(RecordOut<kUserRecordSize> out, int32_t id);
  bool WriteUserEntry(RecordIn<kUserRecordSize> in, int32_t id);
  bool SaveUserList(int32_t count, const RecordFiller& fill);
  bool DeleteUserListFile();
  bool ReadSiteEntry(RecordOut<kSiteRecordSize> out, int32_t id);
  bool WriteSiteEntry(RecordIn<kSiteRecordSize> in, int32_t id);
  bool SaveSiteList(int32_t count, const RecordFiller& fill);
  bool DeleteSiteListFile();
  bool ReadFilter(RecordOut<kFilterRecordSize> out, int32_t id);
  bool WriteFilter(RecordIn<kFilterRecordSize> in, int32_t id);
  bool SaveFilterList(int32_t count, const RecordFiller& fill);
  bool DeleteFilterFile();
  bool ReadSharedOptionsV1(RecordOut<kOptionsRecordSizeV3> out);
  bool ReadOptions(RecordOut<kOptionsRecordSize> out);
  bool ReadOptionsV3(RecordOut<kOptionsRecordSizeV3> out);
  bool WriteOptions(RecordIn<kOptionsRecordSize> in);
  bool DeleteOptionsFile();
  bool ReadDownSampleFlag(RecordOut<kDownSampleFlagSize> out);
  bool WriteDownSampleFlag(RecordIn<kDownSampleFlagSize> in);
  bool ReadStatus(RecordOut<kStatusRecordSize> out);
  bool WriteStatus(RecordIn<kStatusRecordSize> in);
  bool ReadWindowPlacement(RecordOut<kWindowPlacementSize> out, int32_t window);
  bool WriteWindowPlacement(RecordIn<kWindowPlacementSize> in, int32_t window);
  bool ReadToolBarPlacement(RecordOut<kToolBarPlacementSize> out, int32_t toolBar);
  bool WriteToolBarPlacement(RecordIn<kToolBarPlacementSize> in, int32_t toolBar);
  bool ReadSelectionSet(RecordOut<kSelectionSetSize> out, int32_t id);
  bool WriteSelectionSet(RecordIn<kSelectionSetSize> in, int32_t id);
  bool SaveSelectionList(int32_t count, const RecordFiller& fill);
  bool DeleteSelectionFile();
  bool ReadToneCurveSet(RecordOut<kToneCurveSetSize> out, int32_t id);
  bool ReadToneCurveSetV1(RecordOut<kToneCurveSetSizeV1> out, int32_t id);
  bool WriteToneCurveSet(RecordIn<kToneCurveSetSize> in, int32_t id);
  bool SaveToneCurveList(int32_t count, const RecordFiller& fill);
  bool DeleteToneCurveFile();
  bool ReadLightSourceSet(RecordOut<kLightSourceSetSize> out, int32_t id);
  bool WriteLightSourceSet(RecordIn<kLightSourceSetSize> in, int32_t id);
  bool SaveLightSourceList(int32_t count, const RecordFiller& fill);
  bool DeleteLightSourceFile();
  bool ReadSpectralSet(RecordOut<kSpectralSetSize> out, int32_t id);
  bool WriteSpectralSet(RecordIn<kSpectralSetSize> in, int32_t id);
  bool SaveSpectralList(int32_t count, const RecordFiller& fill);
  bool DeleteSpectralFile();
  bool ReadDotGainSet(RecordOut<kDotGainSetSize> out, int32_t id);
  bool ReadDotGainSetV1(RecordOut<kDotGainSetSizeV1> out, int32_t id);
  bool WriteDotGainSet(RecordIn<kDotGainSetSize> in, int32_t id);
  bool SaveDotGainList(int32_t count, const RecordFiller& fill);
  bool DeleteDotGainFile();
  bool ReadColorHeader(RecordOut<kColorHeaderSize> out);
  bool WriteColorHeader(RecordIn<kColorHeaderSize> in);
  bool DeleteColorFile();
  // Inputs of one kind ("VTPGB", "VTTIFF" ...): "VTCN" records of
  // data folder + kind + ":VTConnection.data", of the size the input's
  // stored record has.
  bool ReadConnection(const char* kind, std::span<uint8_t> out, int32_t id);
  bool WriteConnection(const char* kind, std::span<const uint8_t> in, int32_t id);
  bool DeleteConnectionFile(const char* kind);
  bool ReadOldConnection(RecordOut<kOldConnectionRecordSize> out, int32_t id);

  // Group operations: open a file once, use the record operations on it,
  // close it with the matching close. With `replace` the file's previous
  // records are dropped inside the transaction: closing with the delete flag
  // (after a failed write) or a failed write keeps the previous content.
  bool OpenColorFile(bool replace = false);
  bool CloseColorFile(bool deleteFile) { return Close(deleteFile); }
  bool WriteNamedColor(RecordIn<kNamedColorSize> in, int32_t id);
  bool ReadNamedColor(RecordOut<kNamedColorSize> out, int32_t id);
  bool ReadNamedColorV2(RecordOut<kNamedColorSizeV2> out, int32_t id);
  bool ReadNamedColorV1(RecordOut<kNamedColorSizeV1> out, int32_t id);
  bool WriteRecentColor(RecordIn<kRecentColorSize> in, int32_t id);
  bool ReadRecentColor(RecordOut<kRecentColorSize> out, int32_t id);

  // The stored job list of one input: user folder + kind +
  // ":VTConnections:" + id as 8 hex digits + ".data".
  bool OpenConnectionData(const char* kind, int32_t connectionId, bool replace = false);
  bool DeleteConnectionData(const char* kind, int32_t connectionId);
  bool CloseConnectionData(bool deleteFile) { return Close(deleteFile); }
  bool WriteJobRecord(const SJobEntry& job, int32_t id);
  // Fills the job from its record; its page list is left empty and the
  // stored page count comes back through pageCount.
  bool ReadJobRecord(SJobEntry& job, int32_t id, int32_t& pageCount);
  bool ReadPageRecord(SPageEntry& page, int32_t id, int32_t& separationCount);
  // The older 116-byte page record.
  bool ReadPageRecordV1(SPageEntry& page, int32_t id, int32_t& separationCount);
  bool WriteSeparationRecord(const SSeparationEntry& separation, int32_t id);
  bool ReadSeparationRecord(SSeparationEntry& separation, int32_t id);
  bool WritePGIDRecord(int32_t value);
  bool ReadPGIDRecord(int32_t& value);

  // Access and held lists: data folder + list name + ":" + id as 8 hex
  // digits + ".data"; "PSUS" records, ids -1 and -2 for list-wide values.
  bool OpenListFile(const char* listName, int32_t ownerId, bool replace = false);
  bool DeleteListFile(const char* listName, int32_t ownerId);
  bool CloseListFile(bool deleteFile) { return Close(deleteFile); }
  bool WriteListRecord(RecordIn<kListRecordSize> in, int32_t id);
  bool ReadListRecord(RecordOut<kListRecordSize> out, int32_t id);

 protected:
  // Opens a file whose previous records are dropped inside the open
  // transaction.
  virtual bool OpenForReplace(const char* path) = 0;

  char dataFolder_[256] = {};
  char userFolder_[256] = {};
  char currentPath_[256] = {};

 private:
  const char* MakePath(const char* folder, const char* name);
  const char* ConnectionDataPath(const char* kind, int32_t connectionId);
  const char* ListFilePath(const char* listName, int32_t ownerId);
  bool DeleteAtPath(const char* path);
};

// How the settings files of the process are saved. Synced (the default):
// every commit waits until the file and its journal are on the disk, so a
// crash or a power cut keeps either the old records or the new ones.
// Unsynced, for throw-away folders only (the fuzz targets, which save
// settings thousands of times a minute): the journal stays in memory and
// the system writes the file when it likes. Unsynced and kept open, for
// throw-away folders used by one process only (the remote fuzz target): as
// unsynced, and a closed file's connection, schema and statements are kept
// for its next open (at most kKeptSettingsFiles of them), as long as the
// same file is still at its path; a file deleted through the store is
// forgotten. Set before any file is opened.
enum class SettingsSaves { kSynced, kUnsynced, kUnsyncedKeptOpen };
void SetSettingsSaves(SettingsSaves saves);
inline constexpr size_t kKeptSettingsFiles = 32;
// Closes the connections kept by kUnsyncedKeptOpen; the number closed.
size_t CloseKeptSettingsFiles();

// Why the last open of a store failed.
enum class SettingsOpenFailure {
  kNone,           // it succeeded, or none was made
  kNoPlace,        // no usable path: no ":", a volume not mounted, a file that cannot be made
  kHeldElsewhere,  // another connection (another process) holds the file locked
  kUnusable,       // not a settings file, or one that cannot be written
};

class CDataBase : public CDataBaseBase {
 public:
  // The data folder of the application; creates the user folder of id -1
  // and the data folder.
  CDataBase();
  // The same with a data folder of the caller's choice (an HFS folder path
  // ending in ":").
  explicit CDataBase(const char* dataFolder);
  // Closes nothing: a file left open is closed without committing.
  ~CDataBase() override;
  CDataBase(const CDataBase&) = delete;
  CDataBase& operator=(const CDataBase&) = delete;

  // Switches to the user folder of a user id; creates nothing.
  void SetUserFolder(int32_t userId);

  bool Open(const char* path) override;
  bool Close(bool deleteFile) override;
  void CloseKeepingPrevious() override;
  bool WriteRecord(const void* source, int32_t size, RecordType type, int32_t id) override;
  bool ReadRecord(void* destination, int32_t size, RecordType type, int32_t id) override;
  // Reads a record of any stored size.
  bool ReadRecord(std::vector<uint8_t>& destination, RecordType type, int32_t id);
  int32_t GetRecordSize(RecordType type, int32_t id) override;
  bool WritePageRecord(const SPageEntry& page, int32_t id) override;

  bool IsOpen() const { return db_ != nullptr; }
  SettingsOpenFailure LastOpenFailure() const { return lastOpenFailure_; }

  // The one-record operations through a store object of their own.
  bool ReadRecordAtPathTemp(const char* path, void* destination, int32_t size, RecordType type,
                            int32_t id);
  bool WriteRecordAtPathTemp(const char* path, const void* source, int32_t size, RecordType type,
                             int32_t id);

 protected:
  bool OpenForReplace(const char* path) override;

 private:
  struct NoFolders {};
  CDataBase(NoFolders, const CDataBase& folders);
  void InitFolders(const char* dataFolder);
  bool OpenFile(const char* path, bool replace);
  void Discard();
  // A statement prepared once per open file.
  sqlite3_stmt* Prepared(sqlite3_stmt*& slot, const char* sql);
  void FinalizeStatements();

  // Ends the use of the open connection: closes it, or hands it back to the
  // kept connections. False when closing it failed.
  bool Release();
  // The connection's busy handler: notes the lock met, and answers whether
  // the statement is to try again.
  static int OnLocked(void* store, int tries);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* select_ = nullptr;
  std::string posix_;         // where the open file lies
  bool replacing_ = false;    // opened to replace the file's records
  bool writeFailed_ = false;  // a write of this session failed
  // Set by the open connection when it met another connection's lock.
  bool heldElsewhere_ = false;
  // True while the commit runs: only the commit waits for another lock.
  bool waitBriefly_ = false;
  SettingsOpenFailure lastOpenFailure_ = SettingsOpenFailure::kNone;
};
