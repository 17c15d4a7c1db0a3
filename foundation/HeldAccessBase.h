#pragma once
// CHeldAccessBase: a named list of page-setup names with a flag each, kept
// in a list file of the settings store. An input keeps three kinds of them:
// its page setups, each site's access list and, for a RIP, the held list.
//
// List file: the list path, ":", the input's connection id in eight hex
// digits and ".data" in the data folder; record type 'PSUS', record i is
// entry i (136 bytes), record -1 carries the all flag and record -2 the
// top-level flag, each in an entry with an empty name.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class CConnection;
class CDataBaseBase;

inline constexpr uint32_t kAccessEntryTag = 0x46560001;
inline constexpr size_t kAccessEntrySize = 136;
// The longest page-setup name a list holds.
inline constexpr size_t kMaxAccessName = 127;

struct SAccessEntry {
  std::string name;
  uint8_t flag = 0;     // access allowed, or held; 0 in a page-setup list
  uint8_t present = 0;  // seen by the reconciliation after a refresh

  void ToRecord(std::span<uint8_t, kAccessEntrySize> bytes) const;
  // The name is read up to its field's end, whether or not it holds a NUL.
  void FromRecord(std::span<const uint8_t, kAccessEntrySize> bytes);
};

class CHeldAccessBase {
 public:
  virtual ~CHeldAccessBase() = default;

  // Rebuilds the list from the input (its folders or its RIP) and saves it.
  virtual bool Refresh() = 0;
  // The path of the own list (true) or of the page-setup list (false).
  virtual std::string GetListPath(bool ownList) const = 0;
  virtual bool IsStored() const { return true; }

  void SetDatabase(CDataBaseBase* store) { store_ = store; }
  CDataBaseBase* GetDatabase() const { return store_; }
  bool SetConnectionId(const CConnection& input);
  int32_t GetConnectionId() const { return connectionId_; }

  // Entries; i must lie within the list.
  int32_t GetEntryCount() const { return static_cast<int32_t>(entries_.size()); }
  const char* GetEntryName(int32_t i) const { return entries_[i].name.c_str(); }
  uint8_t GetEntryFlag(int32_t i) const { return entries_[i].flag; }
  void SetEntryFlag(int32_t i, uint8_t flag) { entries_[i].flag = flag; }
  // Names longer than kMaxAccessName are cut.
  void SetEntryName(int32_t i, const char* name);
  uint8_t GetPresentFlag(int32_t i) const { return entries_[i].present; }
  void SetPresentFlag(int32_t i, uint8_t flag) { entries_[i].present = flag; }
  void SetAllPresentFlags(uint8_t flag);
  // 0 <= i <= count; false (list unchanged) otherwise or when memory runs out.
  bool InsertEntry(int32_t i, const char* name, uint8_t flag, uint8_t present);
  bool RemoveEntry(int32_t i);
  void Clear() { entries_.clear(); }
  // Index of the first entry of exactly that name, -1 when none.
  int32_t FindEntry(const char* name) const;

  // The list file of GetListPath(ownList). Without a store both do nothing
  // and succeed. A missing file loads as an empty list with the list-wide
  // flags unchanged. A save replaces the whole file in one transaction: when
  // any entry cannot be written the previous list stays.
  bool LoadList(bool ownList);
  bool SaveList(bool ownList);

  // Makes this list follow `setups` (a page-setup list): known names keep
  // their order and flags, new names are appended with the all flag, names
  // that are gone are removed.
  void Reconcile(const CHeldAccessBase& setups);

  uint8_t allFlag = 1;
  uint8_t topLevelFlag = 1;

 protected:
  int32_t connectionId_ = -1;
  CDataBaseBase* store_ = nullptr;
  std::vector<SAccessEntry> entries_;
};
