#pragma once
// The system logs: CSystemLogsDB keeps the server's logs by id (log 0 always
// exists); each CSystemLog holds a bounded, numbered list of entries (oldest
// first, at most 1024 by default) and its current status message, and can be
// searched by words. Entries arrive as pushed message 56 on the
// synchronisation thread; callers that walk a log from another thread hold
// the model lock.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

class CSystemLogEntry {
 public:
  enum class Type : uint32_t { kEntry = 1, kStatusMessage = 2 };

  // Log 0, number 0, an ordinary entry, value 0, now, no text.
  CSystemLogEntry();
  // A time of 0 takes the current time; the text keeps at most 255 bytes.
  void Set(const char* text, uint32_t time, uint32_t logId, uint32_t value, uint32_t type);

  uint32_t LogId() const { return logId_; }
  uint32_t EntryNumber() const { return entryNumber_; }
  uint32_t EntryType() const { return entryType_; }
  uint32_t Value() const { return value_; }
  uint32_t Time() const { return time_; }
  const char* Text() const { return text_; }
  void SetLogId(uint32_t id) { logId_ = id; }
  void SetEntryNumber(uint32_t n) { entryNumber_ = n; }
  void SetEntryType(uint32_t t) { entryType_ = t; }
  void SetValue(uint32_t v) { value_ = v; }
  void SetTime(uint32_t t);
  void SetText(const char* text);

  bool ContainsWords(const std::string& upperWords) const;

 private:
  uint32_t logId_ = 0;
  uint32_t entryNumber_ = 0;
  uint32_t entryType_ = 1;
  uint32_t value_ = 0;
  uint32_t time_ = 0;
  char text_[256] = {};
};

class CSystemLog {
 public:
  using Entries = std::list<std::unique_ptr<CSystemLogEntry>>;
  using Position = Entries::const_iterator;

  explicit CSystemLog(uint32_t logId) : logId_(logId) {}

  uint32_t LogId() const { return logId_; }
  void SetLogId(uint32_t id) { logId_ = id; }
  const std::string& StatusMessage() const { return statusMessage_; }
  void SetStatusMessage(const std::string& text) { statusMessage_ = text; }
  int32_t MaxEntries() const { return maxEntries_; }
  void SetMaxEntries(int32_t n) { maxEntries_ = n; }
  int Count() const { return static_cast<int>(entries_.size()); }

  // Files an entry (a status message only sets the status text); -20001
  // for none.
  int AddLogEntry(std::unique_ptr<CSystemLogEntry> entry);
  // -20001 when no entry has that number.
  int RemoveLogEntry(uint32_t number);
  const CSystemLogEntry* FindLogEntry(uint32_t number, Position* position = nullptr) const;
  const CSystemLogEntry* GetLogEntryAt(int index) const;
  // With a text: stores the search words, puts `position` at the oldest
  // entry and returns null. Without: the next matching entry from
  // `position`, which is left behind it; null when none is left.
  const CSystemLogEntry* SearchLogEntries(Position& position, const char* text);
  Position End() const { return entries_.end(); }

 private:
  Entries entries_;
  uint32_t logId_;
  int32_t lastEntryNumber_ = 0;
  int32_t maxEntries_ = 1024;
  std::string statusMessage_;
  std::string searchText_;
};

class CSystemLogsDB {
 public:
  using Logs = std::list<std::unique_ptr<CSystemLog>>;

  // Makes log 0. The process's database is made and owned by the registry
  // (CDbPointers::GetSystemLogsDB).
  CSystemLogsDB();

  // -20001 for none, or for a listed id without `replace`.
  int AddLog(std::unique_ptr<CSystemLog> log, bool replace);
  CSystemLog* FindLog(uint32_t id);
  CSystemLog* GetLogAt(int index);
  CSystemLog& GetDefaultLog() { return GetOrCreateLog(0); }
  const Logs& GetLogList() const { return logs_; }
  // -20001 when it is not listed.
  int RemoveLog(uint32_t id);
  CSystemLog& GetOrCreateLog(uint32_t id);
  // Files an entry in the log `logId`, or in its own log when that is 0.
  int PostLogEntry(std::unique_ptr<CSystemLogEntry> entry, uint32_t logId);
  // Builds and files an entry; the filed entry, or null for a status message
  // or a failure.
  const CSystemLogEntry* CreateLogEntry(const char* text, uint32_t logId, uint32_t time,
                                        uint32_t value, uint32_t type);
  void SetLogStatusMessage(const char* text, uint32_t logId);

 private:
  Logs logs_;
};
