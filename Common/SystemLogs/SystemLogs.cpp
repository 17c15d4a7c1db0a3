/*
 * Keeps text entries in bounded lists, one list per log id, and gives the process one shared
 * database of them. An entry posted to the database goes to the log its id names, which is made on
 * demand; that log numbers it, drops its oldest entries to make room and takes ownership. A status
 * message takes the same path but is used up there, leaving only its text. The lists take no lock
 * themselves; the mutex here covers just the making and releasing of the shared database.
 */
#include "Common/SystemLogs/SystemLogs.h"

#include <cstring>
#include <ctime>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Search/WordSearch.h"
#include "platform/clock/Ticks.h"

namespace {
// Shifts the 1904-based clock by the platform's epoch delta and narrows the result to the 32 bits
// an entry stores.
uint32_t LogNow() {
  return static_cast<uint32_t>(platform::SecondsSince1904() - platform::kEpochDelta1904);
}
}  // namespace

// ---- Entries ---------------------------------------------------------------------

CSystemLogEntry::CSystemLogEntry() : time_(LogNow()) {}

void CSystemLogEntry::Set(const char* text, uint32_t time, uint32_t logId, uint32_t value,
                          uint32_t type) {
  SetText(text);
  SetTime(time);
  logId_ = logId;
  value_ = value;
  entryType_ = type;
  // Zero means not yet numbered, so AddLogEntry will give the entry the log's next number.
  entryNumber_ = 0;
}

void CSystemLogEntry::SetTime(uint32_t t) {
  time_ = t ? t : LogNow();
}

void CSystemLogEntry::SetText(const char* text) {
  // The buffer is cleared and the writer is offered 255 of its 256 bytes, so the last byte stays
  // zero as terminator. A null text leaves the entry empty.
  std::memset(text_, 0, sizeof text_);
  if (text) PutClientText(text_, sizeof text_ - 1, text);
}

bool CSystemLogEntry::ContainsWords(const std::string& upperWords) const {
  return ::ContainsWords(text_, upperWords);
}

// ---- One log -------------------------------------------------------------------------

int CSystemLog::AddLogEntry(std::unique_ptr<CSystemLogEntry> entry) {
  if (!entry) return qoerr::kInvalidArgument;
  if (entry->EntryType() == static_cast<uint32_t>(CSystemLogEntry::Type::kStatusMessage)) {
    // The text is copied because the entry itself is destroyed on return; it takes no number and
    // no place in the list.
    statusMessage_ = entry->Text();
    return 0;
  }
  // An entry that brings a number replaces the one filed under it, and goes to the end of the list
  // rather than to the old place. Finding none to remove is no error.
  if (entry->EntryNumber() != 0) {
    RemoveLogEntry(entry->EntryNumber());
  } else {
    entry->SetEntryNumber(static_cast<uint32_t>(++lastEntryNumber_));
  }
  // Oldest first, until there is room, taking no more than the log held.
  const int held = Count();
  // With a limit of 1024 and 1024 held, one entry goes and the new one fills its place. The bound
  // on `taken` matters for a limit of 0 or less, where the first test stays true even when the
  // list is empty.
  for (int taken = 0; Count() >= maxEntries_ && taken < held; ++taken) entries_.pop_front();
  if (entry->LogId() != logId_) entry->SetLogId(logId_);
  entries_.push_back(std::move(entry));
  return 0;
}

int CSystemLog::RemoveLogEntry(uint32_t number) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->EntryNumber() == number) {
      entries_.erase(it);
      return 0;
    }
  }
  return qoerr::kInvalidArgument;
}

const CSystemLogEntry* CSystemLog::FindLogEntry(uint32_t number, Position* position) const {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if ((*it)->EntryNumber() == number) {
      // Written only on a match; otherwise the caller's position is left as it was.
      if (position) *position = it;
      return it->get();
    }
  }
  return nullptr;
}

const CSystemLogEntry* CSystemLog::GetLogEntryAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  auto it = entries_.begin();
  std::advance(it, index);
  return it->get();
}

// Call once with a text to begin, then with null until null comes back. The words are kept in the
// log itself, so beginning a second search changes what the first one looks for.
const CSystemLogEntry* CSystemLog::SearchLogEntries(Position& position, const char* text) {
  if (text) {
    searchText_ = SearchWords(text);
    position = entries_.begin();
    return nullptr;
  }
  const Position found = SearchNext(position, Position(entries_.end()), searchText_,
                                    [](const auto& entry) { return entry->Text(); });
  return found == entries_.end() ? nullptr : found->get();
}

// ---- The database --------------------------------------------------------------------

CSystemLogsDB::CSystemLogsDB() {
  GetOrCreateLog(0);
}

int CSystemLogsDB::AddLog(std::unique_ptr<CSystemLog> log, bool replace) {
  if (!log) return qoerr::kInvalidArgument;
  if (FindLog(log->LogId())) {
    if (!replace) return qoerr::kInvalidArgument;
    // The replaced log is destroyed with its entries, so pointers into it end here.
    if (const int err = RemoveLog(log->LogId())) return err;
  }
  logs_.push_back(std::move(log));
  return 0;
}

CSystemLog* CSystemLogsDB::FindLog(uint32_t id) {
  for (const auto& log : logs_) {
    if (log->LogId() == id) return log.get();
  }
  return nullptr;
}

CSystemLog* CSystemLogsDB::GetLogAt(int index) {
  if (index < 0 || index >= static_cast<int>(logs_.size())) return nullptr;
  auto it = logs_.begin();
  std::advance(it, index);
  return it->get();
}

int CSystemLogsDB::RemoveLog(uint32_t id) {
  for (auto it = logs_.begin(); it != logs_.end(); ++it) {
    if ((*it)->LogId() == id) {
      logs_.erase(it);
      return 0;
    }
  }
  return qoerr::kInvalidArgument;
}

// Logs are held by pointer, so the reference stays good while other logs come and go, until this
// one is removed.
CSystemLog& CSystemLogsDB::GetOrCreateLog(uint32_t id) {
  if (CSystemLog* log = FindLog(id)) return *log;
  logs_.push_back(std::make_unique<CSystemLog>(id));
  return *logs_.back();
}

int CSystemLogsDB::PostLogEntry(std::unique_ptr<CSystemLogEntry> entry, uint32_t logId) {
  if (!entry) return qoerr::kInvalidArgument;
  // The log is chosen from the entry's own id before the entry is moved into the argument; C++17
  // fixes that order.
  return GetOrCreateLog(logId ? logId : entry->LogId()).AddLogEntry(std::move(entry));
}

const CSystemLogEntry* CSystemLogsDB::CreateLogEntry(const char* text, uint32_t logId,
                                                     uint32_t time, uint32_t value, uint32_t type) {
  auto entry = std::make_unique<CSystemLogEntry>();
  entry->Set(text, time, logId, value, type);
  // The plain pointer is taken before the move empties `entry`. It lasts until the log drops that
  // entry; a status message is destroyed while being filed, hence null.
  const CSystemLogEntry* filed =
      type == static_cast<uint32_t>(CSystemLogEntry::Type::kStatusMessage) ? nullptr : entry.get();
  if (PostLogEntry(std::move(entry), logId) != 0) return nullptr;
  return filed;
}

void CSystemLogsDB::SetLogStatusMessage(const char* text, uint32_t logId) {
  CreateLogEntry(text, logId, 0, 0, static_cast<uint32_t>(CSystemLogEntry::Type::kStatusMessage));
}

void CDbPointers::SystemLogsDelete::operator()(CSystemLogsDB* db) const {
  std::default_delete<CSystemLogsDB>()(db);
}

// The registry builds the process's database on first use and owns it.
CSystemLogsDB* CDbPointers::GetSystemLogsDB() {
  std::lock_guard lock(mutex_);
  // The pointer is released and handed over because the holder uses SystemLogsDelete, not the
  // default deleter of make_unique.
  if (!systemLogs_) systemLogs_.reset(std::make_unique<CSystemLogsDB>().release());
  return systemLogs_.get();
}

// Pointers from GetSystemLogsDB end here; the next call to it builds a fresh database holding only
// an empty log 0.
void CDbPointers::ReleaseSystemLogsDB() {
  std::lock_guard lock(mutex_);
  systemLogs_.reset();
}
