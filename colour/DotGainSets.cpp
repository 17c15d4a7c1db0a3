/*
 * Keeps the dot-gain sets in memory and moves them between fixed-size records, the settings store
 * and XML. Open loads the store through Load, which rebuilds sets with Restore or RestoreV1 and
 * takes them in through AddSet; Save has the store call back for each record, which Store fills.
 * ImportXML builds a complete set per element before it touches the list, then overwrites a
 * matching set or adds a new one. The list's two counters hand out ids and change numbers and are
 * not reset by Clear, so numbering continues across a reload.
 */
#include "colour/DotGainSets.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#include "colour/ColourRecords.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "foundation/Xml.h"

// Given as a bit pattern, the value involves no decimal rounding and is a compile-time constant,
// ready before objects of static duration are built from it.
const float DotGainEntry::kDefaultLaserDot = std::bit_cast<float>(0x3E0375D4u);

namespace {

constexpr size_t kEntryName = 0, kEntryEnable = 32, kEntryLaserDot = 36, kEntryExposure = 40,
                 kEntryDotSense = 44;
// The entries fill the rest of the record: 52 + 32 * 48 = 1588, which is kRecordSize. A change to
// one offset or size has to keep this sum and the layout of files already written.
constexpr size_t kSetSignature = 0, kSetId = 4, kSetChange = 8, kSetName = 12, kSetActive = 44,
                 kSetCount = 48, kSetEntries = 52;
// Version 1 has no id or change number, so the name follows the signature directly and its 32
// bytes end where the laser dot begins, at 36.
constexpr size_t kV1Name = 4, kV1LaserDot = 36, kV1Exposure = 40, kV1DotSense = 44;

// A NaN counts as equal to every value, so a set holding one still equals its own copy and does
// not get a new change number each time it is replaced.
bool SameFloat(float a, float b) {
  return !(a < b) && !(a > b);
}

// A new change number from the counter; `old` in the unreachable case that
// the counter has no number left (it never wraps).
int32_t FreshNumber(int32_t& counter, int32_t old) {
  // A negative number makes TakeListNumber hand out the counter's value: with the counter at 7 the
  // result is 7 and the counter becomes 8.
  int32_t number = -1;
  return TakeListNumber(number, counter) ? number : old;
}

}  // namespace

// ---------------------------------------------------------------------------
// DotGainEntry

void DotGainEntry::SetName(const char* text) {
  CopyTextBounded(name, sizeof name, text ? text : "");
}

bool DotGainEntry::Equals(const DotGainEntry& other) const {
  return enable == other.enable && SameFloat(laserDot, other.laserDot) &&
         SameFloat(exposure, other.exposure) && dotSense == other.dotSense;
}

void DotGainEntry::Store(std::span<uint8_t, kRecordSize> out) const {
  RecordWriter w(out);
  w.Text(kEntryName, kNameSize, name);
  w.U8(kEntryEnable, enable);
  w.F32(kEntryLaserDot, laserDot);
  w.F32(kEntryExposure, exposure);
  w.U8(kEntryDotSense, dotSense);
}

// The numbers are taken as stored, without a range check; AddGainValue brings them into the
// editor's range when they are exported.
void DotGainEntry::Restore(std::span<const uint8_t, kRecordSize> in) {
  RecordReader r(in);
  r.Text(kEntryName, kNameSize, name);
  enable = r.U8(kEntryEnable);
  laserDot = r.F32(kEntryLaserDot);
  exposure = r.F32(kEntryExposure);
  dotSense = r.U8(kEntryDotSense);
}

// ---------------------------------------------------------------------------
// DotGainSet

DotGainSet::DotGainSet() {
  // Both entries start disabled, so SelectEntryByName yields -1 on a new set until an entry is
  // enabled.
  entries[0].SetName(TranslateText(kDefaultEntryName));
  entries[1].SetName(TranslateText(kNewEntryName));
  entryCount = 2;
}

void DotGainSet::SetName(const char* text) {
  CopyTextBounded(name, sizeof name, text ? text : "");
}

// Covers the -1 that SelectEntryByName leaves when nothing fits. The enable flag is not looked at
// here.
const DotGainEntry* DotGainSet::ActiveEntry() const {
  if (activeColor < 0 || activeColor >= entryCount) return nullptr;
  return &entries[activeColor];
}

// An index equal to entryCount appends. activeColor is a plain index and does not follow the
// shifted entries, so callers set it afterwards, as RestoreV1 and ImportXML do.
bool DotGainSet::InsertEntry(int32_t index, const DotGainEntry& entry) {
  if (index < 0 || index > entryCount || entryCount >= kMaxEntries) return false;
  // Runs from the end downwards so that each entry is copied before its slot is overwritten.
  for (int32_t i = entryCount; i > index; --i) entries[i] = entries[i - 1];
  entries[index] = entry;
  ++entryCount;
  return true;
}

// The bound is the array size, not entryCount: a slot past the count can be written, but the count
// does not change and the entry stays outside the searches.
bool DotGainSet::SetEntry(int32_t index, const DotGainEntry& entry) {
  if (index < 0 || index >= kMaxEntries) return false;
  entries[index] = entry;
  return true;
}

bool DotGainSet::RemoveEntry(int32_t index) {
  if (index < 0 || index >= entryCount) return false;
  for (int32_t i = index; i + 1 < entryCount; ++i) entries[i] = entries[i + 1];
  --entryCount;
  // Clears the vacated slot, because Store writes all 32 slots and would otherwise keep the
  // removed entry's data in the record.
  entries[entryCount] = DotGainEntry();
  return true;
}

bool DotGainSet::IsValid() const {
  return signature == kSignature && std::memchr(name, 0, sizeof name) != nullptr;
}

void DotGainSet::SelectEntryByName(const char* colorant) {
  if (colorant != nullptr && colorant[0] != '\0') {
    for (int32_t i = 0; i < entryCount; ++i) {
      // A disabled entry of the right name is passed over, so the search may go on to a later
      // entry of that name or end at the fallback below.
      if (entries[i].enable && CompareText(entries[i].name, colorant, true) == 0) {
        activeColor = i;
        return;
      }
    }
  }
  activeColor = (entryCount > 0 && entries[0].enable) ? 0 : -1;
}

bool DotGainSet::SameEntries(const DotGainSet& other) const {
  if (entryCount != other.entryCount) return false;
  // entryCount is a public field, so the second condition keeps the loop inside the array whatever
  // it holds.
  for (int32_t i = 0; i < entryCount && i < kMaxEntries; ++i)
    if (!entries[i].Equals(other.entries[i])) return false;
  return true;
}

void DotGainSet::Store(std::span<uint8_t, kRecordSize> out) const {
  RecordWriter w(out);
  w.U32(kSetSignature, signature);
  w.I32(kSetId, id);
  w.I32(kSetChange, changeNumber);
  w.Text(kSetName, kNameSize, name);
  w.I32(kSetActive, activeColor);
  w.I32(kSetCount, entryCount);
  for (int32_t i = 0; i < kMaxEntries; ++i)
    entries[i].Store(out.subspan(kSetEntries + DotGainEntry::kRecordSize * i)
                         .first<DotGainEntry::kRecordSize>());
}

// Every test that can fail comes before the first assignment; this order is what leaves the set
// unchanged on false.
bool DotGainSet::Restore(std::span<const uint8_t, kRecordSize> in) {
  RecordReader r(in);
  if (r.U32(kSetSignature) != kSignature) return false;
  if (!StoredTextFits(in, kSetName, kNameSize)) return false;
  const int32_t count = r.I32(kSetCount);
  if (count < 0 || count > kMaxEntries) return false;
  signature = kSignature;
  id = r.I32(kSetId);
  changeNumber = r.I32(kSetChange);
  r.Text(kSetName, kNameSize, name);
  entryCount = count;
  // Slots from count upwards are reset, since Load reuses one set for all records and would
  // otherwise carry entries over from the record before.
  for (int32_t i = 0; i < kMaxEntries; ++i) {
    if (i < count)
      entries[i].Restore(in.subspan(kSetEntries + DotGainEntry::kRecordSize * i)
                             .first<DotGainEntry::kRecordSize>());
    else
      entries[i] = DotGainEntry();
  }
  activeColor = r.I32(kSetActive);
  if (activeColor < -1 || activeColor >= count) activeColor = count > 0 ? 0 : -1;
  return true;
}

// The result has three entries: the enabled "Default" with the record's values, then the
// constructor's disabled "Default" and "<New...>". Id and change number are back at -1, so AddSet
// assigns fresh ones.
bool DotGainSet::RestoreV1(std::span<const uint8_t, kRecordSizeV1> in, bool checkSignature) {
  RecordReader r(in);
  if (checkSignature && r.U32(kSetSignature) != kSignatureV1) return false;
  if (!StoredTextFits(in, kV1Name, kNameSize)) return false;
  DotGainEntry fallback;
  fallback.SetName(TranslateText(kDefaultEntryName));
  fallback.enable = 1;
  fallback.laserDot = r.F32(kV1LaserDot);
  fallback.exposure = r.F32(kV1Exposure);
  fallback.dotSense = r.U8(kV1DotSense);
  *this = DotGainSet();
  r.Text(kV1Name, kNameSize, name);
  InsertEntry(0, fallback);
  activeColor = 0;
  return true;
}

// ---------------------------------------------------------------------------
// DotGainSetList

const DotGainSet& DotGainSetList::GetSet(int32_t index) const {
  // The reference must refer to something even for an empty list, hence a shared set that is built
  // at the first such call and lives until the program ends.
  if (sets_.empty()) {
    static const DotGainSet empty;
    return empty;
  }
  if (index < 0 || index >= GetCount()) index = 0;
  return *sets_[static_cast<size_t>(index)];
}

int32_t DotGainSetList::FindSetById(int32_t id) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (sets_[static_cast<size_t>(i)]->id == id) return i;
  return -1;
}

const DotGainSet* DotGainSetList::GetSetById(int32_t id) const {
  const int32_t i = FindSetById(id);
  return i < 0 ? nullptr : sets_[static_cast<size_t>(i)].get();
}

// The caller's set keeps its own numbers; only the stored copy is numbered. An id from 0 up to the
// counter is kept as it is, so a duplicate meant as a set of its own needs id -1 first.
bool DotGainSetList::AddSet(int32_t index, const DotGainSet& set) {
  return InsertNumberedCopy(sets_, index, set, [this](DotGainSet& copy) {
    // Works on copies of the counters so that both move or neither does. With nextId_ at 5, a set
    // with id 9 keeps it and nextId_ becomes 10; a set with id -1 gets 5.
    int32_t nextId = nextId_, changeCounter = changeCounter_;
    if (!TakeListNumber(copy.id, nextId) || !TakeListNumber(copy.changeNumber, changeCounter))
      return false;
    nextId_ = nextId;
    changeCounter_ = changeCounter;
    return true;
  });
}

// The counters stay where they are, so the removed set's id is not given to a later one.
bool DotGainSetList::RemoveSet(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  sets_.erase(sets_.begin() + index);
  return true;
}

// The whole set is copied, id included, so `set` should carry the id of the set it replaces if
// references by id are to hold. A new name or active colour alone does not renew the change
// number.
void DotGainSetList::ReplaceSet(int32_t index, DotGainSet& set) {
  if (index < 0 || index >= GetCount()) return;
  DotGainSet& stored = *sets_[static_cast<size_t>(index)];
  if (set.EntriesDiffer(stored)) set.changeNumber = FreshNumber(changeCounter_, set.changeNumber);
  stored = set;
}

bool DotGainSetList::Load() {
  Clear();
  if (store_ == nullptr) return false;
  auto set = std::make_unique<DotGainSet>();

  std::vector<uint8_t> bytes(DotGainSet::kRecordSize);
  auto record = std::span<uint8_t, DotGainSet::kRecordSize>(bytes.data(), bytes.size());
  // Record 0 decides whether the file is read as version 2; the loop then starts again from 0 and
  // ends at the first record that cannot be read.
  if (store_->ReadDotGainSet(record, 0) && RecordReader(record).U32(0) == DotGainSet::kSignature) {
    for (int32_t id = 0; store_->ReadDotGainSet(record, id); ++id) {
      if (!set->Restore(record)) continue;  // damaged record: skipped
      // Running out of memory or numbers discards the sets read so far, so a failed load does not
      // leave a partial list.
      if (!AddSet(GetCount(), *set)) {
        Clear();
        return false;
      }
    }
    if (GetCount() > 0) return true;
  }

  // Reached also when version-2 records were found but none could be restored. The buffer shrinks
  // here, so the `record` span above must not be used any more.
  bytes.resize(DotGainSet::kRecordSizeV1);
  auto recordV1 = std::span<uint8_t, DotGainSet::kRecordSizeV1>(bytes.data(), bytes.size());
  if (!store_->ReadDotGainSetV1(recordV1, 0) ||
      RecordReader(recordV1).U32(0) != DotGainSet::kSignatureV1)
    return false;
  for (int32_t id = 0; store_->ReadDotGainSetV1(recordV1, id); ++id) {
    // The signature of the records after the first is not tested.
    if (!set->RestoreV1(recordV1, id == 0)) continue;
    if (!AddSet(GetCount(), *set)) {
      Clear();
      return false;
    }
  }
  return GetCount() > 0;
}

bool DotGainSetList::Open(CDataBaseBase* store) {
  store_ = store;
  // A failed Load leaves the list empty, so the two sets below become entries 0 and 1, with the
  // placeholder last, where ImportXML expects it. They are not saved here.
  if (Load()) return true;
  DotGainSet fallback, placeholder;
  fallback.SetName(TranslateText(kDefaultEntryName));
  placeholder.SetName(TranslateText(kNewEntryName));
  return AddSet(GetCount(), fallback) && AddSet(GetCount(), placeholder);
}

bool DotGainSetList::Save() {
  if (store_ == nullptr) return true;
  // The store asks for one record at a time and supplies the buffer; its size is tested because
  // the callback's span has no fixed extent, while Store needs exactly kRecordSize bytes.
  return store_->SaveDotGainList(GetCount(), [this](int32_t index, std::span<uint8_t> bytes) {
    if (bytes.size() != DotGainSet::kRecordSize || index < 0 || index >= GetCount()) return false;
    sets_[static_cast<size_t>(index)]->Store(bytes.first<DotGainSet::kRecordSize>());
    return true;
  });
}

// The sets in memory are not touched, so a later Save writes them again.
bool DotGainSetList::DeleteFile() {
  if (store_ == nullptr) return true;
  return store_->DeleteDotGainFile();
}

// ---------------------------------------------------------------------------
// XML exchange

namespace {

// An element's own attribute (not one of its children's).
const CParamValuePair* OwnGainAttribute(const CXMLTag& tag, const char* name) {
  // The first attribute of the name wins if there are several; unnamed ones are skipped because
  // strcmp needs a text.
  for (const CParamValuePair* pair : tag.Attributes())
    if (pair->GetName() != nullptr && std::strcmp(pair->GetName(), name) == 0) return pair;
  return nullptr;
}

bool IsGainTag(const CXMLTag* tag, const char* name) {
  return tag != nullptr && !tag->IsEndTag() && tag->GetName() != nullptr &&
         std::strcmp(tag->GetName(), name) == 0;
}

// A value of the editor's range as a text that reads back as the same
// float. A stored value outside the range (a damaged record) is written
// at its nearer end, one that is not a number as the range's low end, so
// that the file imports again.
bool AddGainValue(CParamValuePairList& attributes, const char* name, float value, float high) {
  // NaN is tested first because std::clamp would return it unchanged, both of its comparisons
  // being false.
  const float held = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, high);
  return attributes.AddFloat(name, held) != nullptr;
}

// The attribute read as a number of the editor's range; false, as for a
// missing attribute, when it is not a number, not finite as a float, or
// outside 0..high.
bool ReadGainValue(const CParamValuePair* pair, float high, float& out) {
  double value = 0.0;
  if (pair == nullptr || !pair->ReadReal(value)) return false;
  // Narrowing comes before the range test, so a text such as 4.00000001, which rounds to 4.0f, is
  // still accepted for a laser dot.
  const auto narrowed = static_cast<float>(value);
  if (!std::isfinite(narrowed) || !(narrowed >= 0.0f && narrowed <= high)) return false;
  out = narrowed;
  return true;
}

}  // namespace

bool DotGainSetList::ExportXML(const char* path) const {
  // The placeholder is compared in its translated form, the same form in which the constructors
  // and Open store it.
  const char* placeholder = TranslateText(kNewEntryName);
  CXMLTagList document;
  CXMLTag* root = document.AddTag("Root", 0);
  if (root == nullptr) return false;
  for (const auto& set : sets_) {
    if (std::strcmp(set->name, placeholder) == 0) continue;
    CXMLTag* element = root->Children().AddTag("DotGain", 1);
    if (element == nullptr || !element->Attributes().AddText("Name", set->name) ||
        !element->Attributes().AddInteger("ActiveColor", set->activeColor))
      return false;
    for (int32_t i = 0; i < set->entryCount && i < DotGainSet::kMaxEntries; ++i) {
      const DotGainEntry& e = set->entries[i];
      if (std::strcmp(e.name, placeholder) == 0) continue;
      CXMLTag* colour = element->Children().AddTag("Color", 2);
      if (colour == nullptr) return false;
      CParamValuePairList& a = colour->Attributes();
      if (!a.AddText("ColorName", e.name) ||
          !AddGainValue(a, "LaserDot", e.laserDot, DotGainEntry::kMaxLaserDot) ||
          !a.AddBool("Enable", e.enable) ||
          !AddGainValue(a, "Exposure", e.exposure, DotGainEntry::kMaxExposure) ||
          !a.AddBool("DotSense", e.dotSense))
        return false;
    }
  }
  // The file is written only once the whole document has been built, so an earlier failure leaves
  // an existing file at this path alone.
  return document.WriteFile(path);
}

bool DotGainSetList::ImportXML(const char* path) {
  CXMLTagList document;
  if (!document.ReadFile(path)) return false;
  CXMLTag* after = nullptr;
  CXMLTag* root = document.FindTag(after, "Root");
  // A readable document without a "Root" element counts as a successful import of nothing.
  if (root == nullptr) return true;

  const char* placeholder = TranslateText(kNewEntryName);
  // Shared by all elements of the file, so that it counts how often each set name has occurred;
  // entryMatches below does the same for the colours of a single set.
  CImportMatches matches;
  for (const CXMLTag* element : root->Children()) {
    if (!IsGainTag(element, "DotGain")) continue;
    const CParamValuePair* name = OwnGainAttribute(*element, "Name");
    const CParamValuePair* active = OwnGainAttribute(*element, "ActiveColor");
    if (name == nullptr || active == nullptr || name->GetValue() == nullptr) return false;
    auto set = std::make_unique<DotGainSet>();
    // Later comparisons use set->name, not the attribute's text, because stored names are cut to
    // 31 bytes and a longer text would not match its own stored copy.
    set->SetName(name->GetValue());
    // "<New...>" is no set: the export never writes one.
    if (std::strcmp(set->name, placeholder) == 0) continue;

    int32_t number = 0;
    CImportMatches entryMatches;
    for (const CXMLTag* colour : element->Children()) {
      if (!IsGainTag(colour, "Color")) continue;
      const CParamValuePair* colourName = OwnGainAttribute(*colour, "ColorName");
      const CParamValuePair* enable = OwnGainAttribute(*colour, "Enable");
      const CParamValuePair* dotSense = OwnGainAttribute(*colour, "DotSense");
      DotGainEntry entry;
      if (!colourName || !enable || !dotSense || !colourName->GetValue() ||
          !ReadGainValue(OwnGainAttribute(*colour, "LaserDot"), DotGainEntry::kMaxLaserDot,
                         entry.laserDot) ||
          !ReadGainValue(OwnGainAttribute(*colour, "Exposure"), DotGainEntry::kMaxExposure,
                         entry.exposure))
        return false;
      entry.SetName(colourName->GetValue());
      entry.enable = enable->GetBool() ? 1 : 0;
      entry.dotSense = dotSense->GetBool() ? 1 : 0;
      // Colours "Default", "Cyan", "Magenta" have positions 0, 1, 2. "Default" replaces entry 0;
      // "Cyan" goes in at min(1, 2 - 1) = 1 and "Magenta" at min(2, 3 - 1) = 2, which leaves
      // "<New...>" last. A placeholder element is skipped but still uses up a position.
      const int32_t position = number++;
      if (std::strcmp(entry.name, placeholder) == 0) continue;
      // The n-th colour of a name replaces the set's n-th entry of that name
      // ("Default" the first entry); others are inserted at their place.
      const int32_t same = entryMatches.Next(entry.name, set->entryCount, [&](int32_t i) {
        return std::strcmp(set->entries[i].name, entry.name) == 0;
      });
      if (same >= 0) {
        set->entries[same] = entry;
      } else if (set->entryCount < DotGainSet::kMaxEntries) {
        // A set holds 32 entries: further colours are left out. New entries
        // go before the "<New...>" placeholder that ends the set.
        set->InsertEntry(std::min(position, std::max(set->entryCount - 1, 0)), entry);
      }
    }
    set->activeColor = active->GetInteger();
    // Checked after the colours are in, as the valid range depends on the final entry count. -1 is
    // kept and means no active entry.
    if (set->activeColor < -1 || set->activeColor >= set->entryCount) set->activeColor = 0;

    // Counting occurrences also protects sets added by this import: if the file holds two sets of
    // a name new to the list, the second finds only one of them, gets -1 and is added too instead
    // of overwriting the first.
    const int32_t same = matches.Next(set->name, GetCount(), [&](int32_t i) {
      const char* stored = sets_[static_cast<size_t>(i)]->name;
      return std::strcmp(stored, set->name) == 0 && std::strcmp(stored, placeholder) != 0;
    });
    // A set without a match goes in before the last one, which keeps the "<New...>" set at the
    // end; in an empty list it goes in at 0.
    if (same >= 0) {
      DotGainSet& stored = *sets_[static_cast<size_t>(same)];
      // Keeping the id lets jobs that refer to the set find the imported version. The entries are
      // compared before the assignment below, which would make them equal.
      set->id = stored.id;
      set->changeNumber = set->EntriesDiffer(stored)
                              ? FreshNumber(changeCounter_, stored.changeNumber)
                              : stored.changeNumber;
      stored = *set;
    } else if (!AddSet(std::max(GetCount() - 1, 0), *set)) {
      return false;
    }
    // Saving inside the loop puts each finished set on file before a later malformed element can
    // end the import with false.
    Save();  // a failed save does not stop the import
  }
  return true;
}
