/*
 * Holds a list of named entries in memory and moves it to and from fixed 136-byte records in a
 * settings store. The derived class supplies the list path, and the store and the connection id
 * have to be set before a load or save can reach the right file. Loading and saving share the
 * entry record for both real entries and the two list-wide flags. Reconciling works on memory
 * alone, using the present marks as scratch, so its result lasts only if a save follows.
 */
#include "foundation/HeldAccessBase.h"

#include <array>
#include <new>

#include "foundation/Connection.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"

namespace {

// Negative numbers keep the flag records apart from the entries, which are numbered from 0.
constexpr int32_t kAllFlagRecord = -1;
constexpr int32_t kTopLevelFlagRecord = -2;

// A null name becomes an empty one, and the buffer size cuts longer names to 127 characters, so a
// name and its NUL fit the 128-byte record field.
std::string Bounded(const char* name) {
  char buffer[kMaxAccessName + 1];
  CopyTextBounded(buffer, sizeof buffer, name ? name : "");
  return buffer;
}

}  // namespace

void SAccessEntry::ToRecord(std::span<uint8_t, kAccessEntrySize> bytes) const {
  RecordWriter w(bytes);
  w.U32(0, kAccessEntryTag);
  w.Text(4, 128, name.c_str());
  w.U8(132, flag);
  w.U8(133, present);
}

void SAccessEntry::FromRecord(std::span<const uint8_t, kAccessEntrySize> bytes) {
  RecordReader r(bytes);
  char text[kMaxAccessName + 1];
  r.Text(4, 128, text);
  name = text;
  flag = r.U8(132);
  present = r.U8(133);
}

bool CHeldAccessBase::SetConnectionId(const CConnection& input) {
  connectionId_ = input.connectionId;
  return true;
}

void CHeldAccessBase::SetEntryName(int32_t i, const char* name) {
  entries_[i].name = Bounded(name);
}

void CHeldAccessBase::SetAllPresentFlags(uint8_t flag) {
  for (SAccessEntry& e : entries_) e.present = flag;
}

bool CHeldAccessBase::InsertEntry(int32_t i, const char* name, uint8_t flag, uint8_t present) {
  if (i < 0 || i > GetEntryCount()) return false;
  try {
    // The name is built inside the try as well, so running out of memory for its text is also
    // answered with false.
    entries_.insert(entries_.begin() + i, SAccessEntry{Bounded(name), flag, present});
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool CHeldAccessBase::RemoveEntry(int32_t i) {
  if (i < 0 || i >= GetEntryCount()) return false;
  entries_.erase(entries_.begin() + i);
  return true;
}

int32_t CHeldAccessBase::FindEntry(const char* name) const {
  for (int32_t i = 0; i < GetEntryCount(); ++i)
    if (CompareText(entries_[i].name.c_str(), name, false) == 0) return i;
  return -1;
}

bool CHeldAccessBase::LoadList(bool ownList) {
  if (store_ == nullptr) return true;
  // Without a store the call has already returned and the entries stay; from here on the old
  // entries are gone whatever happens next.
  Clear();
  if (!IsStored()) return true;
  const std::string path = GetListPath(ownList);
  // Reading never makes a file: a list that was never saved is empty.
  char hex[9];
  HexToText(hex, static_cast<uint32_t>(connectionId_));
  const std::string file = path + ":" + hex + ".data";
  if (!FileExists(store_->MakeDataPath(file.c_str()))) return true;
  if (!store_->OpenListFile(path.c_str(), connectionId_)) return true;
  std::array<uint8_t, kAccessEntrySize> bytes;
  SAccessEntry entry;
  if (store_->ReadListRecord(bytes, kAllFlagRecord)) {
    entry.FromRecord(bytes);
    allFlag = entry.flag;
  }
  if (store_->ReadListRecord(bytes, kTopLevelFlagRecord)) {
    entry.FromRecord(bytes);
    topLevelFlag = entry.flag;
  }
  bool appended = true;
  // Records are read from 0 upwards until one cannot be read, so a gap would end the list. The
  // stored present mark is dropped.
  for (int32_t i = 0; store_->ReadListRecord(bytes, i); ++i) {
    entry.FromRecord(bytes);
    if (!InsertEntry(GetEntryCount(), entry.name.c_str(), entry.flag, 0)) {
      appended = false;
      break;
    }
    // One refused entry overrides the stored all flag: entries 1, 0, 1 give 0 even if record -1
    // said 1.
    if (entry.flag == 0) allFlag = 0;
  }
  const bool closed = store_->CloseListFile(false);
  if (!appended) {
    Clear();
    return false;
  }
  return closed;
}

bool CHeldAccessBase::SaveList(bool ownList) {
  if (store_ == nullptr || !IsStored()) return true;
  const std::string path = GetListPath(ownList);
  if (!store_->OpenListFile(path.c_str(), connectionId_, true)) return false;
  std::array<uint8_t, kAccessEntrySize> bytes;
  for (int32_t i = 0; i < GetEntryCount(); ++i) {
    entries_[i].ToRecord(bytes);
    if (!store_->WriteListRecord(bytes, i)) {
      // Closing with true abandons the replacement, so the previous list stays.
      store_->CloseListFile(true);
      return false;
    }
  }
  SAccessEntry flags;
  flags.flag = allFlag;
  flags.ToRecord(bytes);
  store_->WriteListRecord(bytes, kAllFlagRecord);
  flags.flag = topLevelFlag;
  flags.ToRecord(bytes);
  store_->WriteListRecord(bytes, kTopLevelFlagRecord);
  return store_->CloseListFile(false);
}

// Marks, then sweeps: with A=1, B=0 here, setups B and C and an all flag of 1, the result is B=0,
// C=1. A second entry of the same name is never marked, because the search stops at the first, and
// is swept out.
void CHeldAccessBase::Reconcile(const CHeldAccessBase& setups) {
  SetAllPresentFlags(0);
  for (const SAccessEntry& setup : setups.entries_) {
    const int32_t found = FindEntry(setup.name.c_str());
    if (found >= 0)
      entries_[found].present = 1;
    else
      entries_.push_back(SAccessEntry{setup.name, allFlag, 1});
  }
  // Going backwards keeps the indices still to be visited valid after a removal.
  for (int32_t i = GetEntryCount() - 1; i >= 0; --i)
    if (entries_[i].present == 0) RemoveEntry(i);
}
