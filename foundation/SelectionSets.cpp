/*
 * Keeps selection sets and file-name filters in two owning lists and converts their entries to and
 * from fixed-size records. Init attaches the store and calls Load, which reads records from number
 * 0 upward until a read fails and appends them through the list's own insert method. If nothing
 * loads, built-in defaults go into memory and reach the store only through Save, which passes a
 * count and a callback that serialises entry i into the store's buffer. Without a store, Load
 * fails, while Save and DeleteFile report success.
 */
#include "foundation/SelectionSets.h"

#include <array>
#include <cstring>

#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"

// ---- Selection sets ----

void SelectionRectList::Write(std::span<uint8_t> bytes, size_t offset) const {
  // The writer clears only this window, so fields stored ahead of `offset` survive. A 12-byte
  // header and 60 rectangles of 32 bytes make 1932.
  RecordWriter w(bytes.subspan(offset, kStoredSize));
  w.I32(0, count);
  w.I32(4, current);
  w.U8(8, showInMagnifier);
  w.U8(9, currentOnly);
  // Every slot is written whatever `count` says; the last starts at 12 + 59 * 32 = 1900 and ends
  // at 1932.
  for (int32_t i = 0; i < kCapacity; ++i) {
    size_t at = 12 + static_cast<size_t>(i) * 32;
    w.F64(at, rects[i].left);
    w.F64(at + 8, rects[i].top);
    w.F64(at + 16, rects[i].right);
    w.F64(at + 24, rects[i].bottom);
  }
}

void SelectionRectList::Read(std::span<const uint8_t> bytes, size_t offset) {
  RecordReader r(bytes.subspan(offset, kStoredSize));
  // Taken over unchecked: IsValid has to pass before `count` or `current` may serve as an index.
  count = r.I32(0);
  current = r.I32(4);
  showInMagnifier = r.U8(8);
  currentOnly = r.U8(9);
  for (int32_t i = 0; i < kCapacity; ++i) {
    size_t at = 12 + static_cast<size_t>(i) * 32;
    rects[i].left = r.F64(at);
    rects[i].top = r.F64(at + 8);
    rects[i].right = r.F64(at + 16);
    rects[i].bottom = r.F64(at + 24);
  }
}

bool SSelectionSet::SetName(const char* text) {
  if (!SetTextField(name, text)) return false;
  nameOverflow_ = false;
  return true;
}

bool SSelectionSet::IsValid() const {
  // FromRecord cuts an unterminated name to 31 characters, so its length looks fine afterwards;
  // only the flag still tells.
  if (nameOverflow_ || TextLength(name) > 31) return false;
  const SelectionRectList& s = selection;
  if (s.count < 0 || s.count >= SelectionRectList::kCapacity) return false;
  // With a count of 0, only -1 passes.
  if (s.current < -1 || s.current >= s.count) return false;
  for (int32_t i = 0; i < s.count; ++i) {
    const SelectionRectList::Rect& r = s.rects[i];
    // Written so that a NaN coordinate counts as invalid too.
    if (!(r.left >= 0.0 && r.top >= 0.0 && r.right >= 0.0 && r.bottom >= 0.0)) return false;
  }
  return true;
}

void SSelectionSet::ToRecord(std::span<uint8_t, kSelectionSetStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.F64(0, horizontalResolution);
  w.F64(8, verticalResolution);
  w.Text(16, 32, name);
  selection.Write(bytes, 48);
}

void SSelectionSet::FromRecord(std::span<const uint8_t, kSelectionSetStoredSize> bytes) {
  RecordReader r(bytes);
  horizontalResolution = r.F64(0);
  verticalResolution = r.F64(8);
  r.Text(16, 32, name);
  // Has to look at the raw field, because the copy in `name` is always terminated.
  nameOverflow_ = std::memchr(bytes.data() + 16, 0, 32) == nullptr;
  selection.Read(bytes, 48);
}

void CSelectionList::Init(CDataBase* store) {
  store_ = store;
  if (Load()) return;
  // A translation of 32 characters or more is refused by SetName and leaves that default unnamed.
  for (const char* name : {"Default", "<New...>"}) {
    SSelectionSet set;
    set.SetName(TranslateText(name));
    InsertSet(GetCount(), set);
  }
}

bool CSelectionList::Load() {
  // Cleared ahead of the store check, so a load without a store also ends with an empty list.
  sets_.clear();
  if (store_ == nullptr) return false;
  std::array<uint8_t, kSelectionSetStoredSize> bytes{};
  for (int32_t id = 0; store_->ReadSelectionSet(bytes, id); ++id) {
    SSelectionSet set;
    set.FromRecord(bytes);
    // Later sets move up: if record 1 of 0, 1, 2 is invalid, record 2 lands at index 1 and is
    // saved as entry 1.
    if (!set.IsValid()) continue;
    // The position is always valid here, so a refusal means memory ran out; the partial list is
    // dropped.
    if (!InsertSet(GetCount(), set)) {
      sets_.clear();
      return false;
    }
  }
  return !sets_.empty();
}

bool CSelectionList::Save() {
  if (store_ == nullptr) return true;
  return store_->SaveSelectionList(GetCount(), [this](int32_t i, std::span<uint8_t> bytes) {
    sets_[static_cast<size_t>(i)]->ToRecord(bytes.first<kSelectionSetStoredSize>());
    return true;
  });
}

bool CSelectionList::DeleteFile() {
  return store_ == nullptr || store_->DeleteSelectionFile();
}

SSelectionSet& CSelectionList::GetSet(int32_t i) {
  // Index 0 must exist, so callers need a non-empty list. The reference survives insertions, since
  // the list holds pointers, but not the removal of its set.
  if (i < 0 || i >= GetCount()) i = 0;
  return *sets_[static_cast<size_t>(i)];
}

void CSelectionList::SetSet(int32_t i, const SSelectionSet& set) {
  if (i >= 0 && i < GetCount()) *sets_[static_cast<size_t>(i)] = set;
}

bool CSelectionList::InsertSet(int32_t i, const SSelectionSet& set) {
  return InsertOwnedCopy(sets_, i, set);
}

bool CSelectionList::RemoveSet(int32_t i) {
  if (i < 0 || i >= GetCount()) return false;
  sets_.erase(sets_.begin() + i);
  return true;
}

// ---- File-name filters ----

bool SFilterRecord::SetName(const char* text) {
  return SetTextField(name, text);
}
bool SFilterRecord::SetPattern(const char* text) {
  return SetTextField(pattern, text);
}

bool SFilterRecord::Validate() const {
  if (name[0] == '\0') {
    ShowWarningText("Please enter a Filter Name");
    return false;
  }
  if (pattern[0] == '\0') {
    ShowWarningText("Please enter a Filter String");
    return false;
  }
  return true;
}

void SFilterRecord::ToRecord(std::span<uint8_t, kFilterStoredSize> bytes) const {
  RecordWriter w(bytes);
  w.I32(0, id);
  w.Text(4, 32, name);
  w.Text(36, 128, pattern);
}

void SFilterRecord::FromRecord(std::span<const uint8_t, kFilterStoredSize> bytes) {
  RecordReader r(bytes);
  id = r.I32(0);
  r.Text(4, 32, name);
  r.Text(36, 128, pattern);
}

CFilterList::CFilterList(const char* fallbackPattern) {
  // A pattern of 128 characters or more does not fit and leaves the fallback pattern empty.
  fallbackFilter_.SetPattern(fallbackPattern != nullptr ? fallbackPattern : "*.*");
}

void CFilterList::Init(CDataBase* store) {
  store_ = store;
  if (Load()) return;
  static const struct {
    const char* name;
    const char* pattern;
  } kDefaults[] = {
      {"All TIFF Files", "%j.tif[f]"},
      {"All LEN Files", "%~{_}j_[%t_]%~{_}c.len"},
      {"All PDI Files", "%j%3p.%3c"},
      {"Hqn TIFFs (CMYK)", "[%p]%j%1{cmyk}c%2i.tif[f]"},
      {"Hqn TIFFs (Pantone)", "[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]"},
      {"Dantex TIFF Files", "%j_%~{_}c.tif[f]"},
      {"Scanner TIFF Files", "%j[%1{cmyk}c].tif[f]"},
  };
  // Each default arrives with id -1 and is numbered from nextId_: on a fresh list the first gets
  // 0, the seventh 6, and nextId_ ends at 7.
  for (const auto& d : kDefaults) {
    SFilterRecord filter;
    filter.SetName(TranslateText(d.name));
    filter.SetPattern(d.pattern);
    InsertFilter(GetCount(), filter);
  }
}

bool CFilterList::Load() {
  if (store_ == nullptr) return false;
  filters_.clear();
  std::array<uint8_t, kFilterStoredSize> bytes{};
  // `id` is just the record number; the filter keeps its stored id. A stored 9 stays 9 and lifts
  // nextId_ to at least 10.
  for (int32_t id = 0; store_->ReadFilter(bytes, id); ++id) {
    SFilterRecord filter;
    filter.FromRecord(bytes);
    if (!InsertFilter(GetCount(), filter)) {
      filters_.clear();
      return false;
    }
  }
  return !filters_.empty();
}

bool CFilterList::Save() {
  if (store_ == nullptr) return true;
  return store_->SaveFilterList(GetCount(), [this](int32_t i, std::span<uint8_t> bytes) {
    filters_[static_cast<size_t>(i)]->ToRecord(bytes.first<kFilterStoredSize>());
    return true;
  });
}

bool CFilterList::DeleteFile() {
  return store_ == nullptr || store_->DeleteFilterFile();
}

SFilterRecord& CFilterList::GetFilter(int32_t i) {
  if (i >= 0 && i < GetCount()) return *filters_[static_cast<size_t>(i)];
  if (i == -1) return clientFilter_;
  return fallbackFilter_;
}

void CFilterList::SetFilter(int32_t i, const SFilterRecord& filter) {
  if (i >= 0 && i < GetCount())
    *filters_[static_cast<size_t>(i)] = filter;
  else
    clientFilter_ = filter;
}

bool CFilterList::InsertFilter(int32_t i, const SFilterRecord& filter) {
  // The client filter bypasses numbering: its id is kept even when negative, and nextId_ does not
  // move.
  if (i == -1) {
    clientFilter_ = filter;
    hasClientFilter_ = true;
    return true;
  }
  return InsertNumberedCopy(filters_, nextId_, i, filter);
}

bool CFilterList::RemoveFilter(int32_t i) {
  if (i == -1) {
    // The contents stay, so GetFilter(-1) still returns them; only FindFilterById stops seeing
    // them.
    hasClientFilter_ = false;
    return true;
  }
  if (i < 0 || i >= GetCount()) return false;
  // nextId_ is not lowered, so the removed id is not handed out to the next new filter.
  filters_.erase(filters_.begin() + i);
  return true;
}

bool CFilterList::FindFilterById(int32_t id, SFilterRecord* out) const {
  // The list goes first, so a list filter hides a client filter with the same id. A null `out`
  // makes this a plain existence test.
  for (const auto& filter : filters_) {
    if (filter->id == id) {
      if (out != nullptr) *out = *filter;
      return true;
    }
  }
  if (hasClientFilter_ && clientFilter_.id == id) {
    if (out != nullptr) *out = clientFilter_;
    return true;
  }
  return false;
}
