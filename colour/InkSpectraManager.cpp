/*
 * Moves lists of ink sets and light-source sets between memory, fixed-size records in a store and
 * XML. Loading remembers the store, reads records one by one, restores each into a set and inserts
 * it; what is missing is filled up from the default inks or the built-in lights. Saving goes the
 * other way and writes the whole list. Both kinds of list share this code, and the light-source
 * manager has its own store calls and its own way of loading. Sets enter the list through
 * InsertSet, which takes a copy and settles its id and change number, so those counters stay ahead
 * of the numbers in use.
 */
#include "colour/InkSpectraManager.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "colour/ColourRecords.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "foundation/Xml.h"

namespace {

// The header fields end here: the sample count at 52 takes 4 bytes, so sample 0 begins at 56 and
// sample i at 56 plus i record sizes.
constexpr size_t kSampleOffset = 56;

// Case matters, and the comparison stops after 32 bytes, so it cannot run past a name field.
bool SameName(const char* a, const char* b) {
  return std::strncmp(a, b, kSpectralNameSize) == 0;
}

// An element's own attribute (not one of its children's).
const CParamValuePair* OwnAttribute(const CXMLTag& tag, const char* name) {
  // Pairs without a name or value are passed over, so a caller that gets a pointer may use its
  // value without a null test. The first match wins.
  for (const CParamValuePair* pair : tag.Attributes())
    if (pair->GetName() != nullptr && pair->GetValue() != nullptr &&
        std::strcmp(pair->GetName(), name) == 0)
      return pair;
  return nullptr;
}

bool IsNamed(const CXMLTag* tag, const char* name) {
  return tag != nullptr && !tag->IsEndTag() && tag->GetName() != nullptr &&
         std::strcmp(tag->GetName(), name) == 0;
}

// "true" in any case is true.
bool FlagOf(const CParamValuePair& pair) {
  // Any other text, "1" and "yes" included, counts as false.
  return CompareText(pair.GetValue(), "true", true) == 0;
}

// "l380" ... "l730".
// A stored value as exported: one that is not finite (a damaged record) as
// 0, which the import takes back.
double ExportedValue(double value) {
  return std::isfinite(value) ? value : 0.0;
}

// Export and import both build their names here and so agree: band 0 gives "l380" and band 35
// gives "l730", from 380 + 10 x 35.
std::string BandAttributeName(int band) {
  return "l" + std::to_string(kSpectralFirstNm + kSpectralStepNm * band);
}

}  // namespace

// The offsets are the stored format and must match RestoreSpectralSet one for one. Within a sample
// the name fills bytes 2 to 33, three factors start at 36, 44 and 52, and the curve runs from 60
// up to 348 (60 + 36 x 8).
void StoreSpectralSet(const SpectralDataSet& set, std::span<uint8_t, kSpectralSetSize> out) {
  RecordWriter w(out);
  w.U32(0, set.signature);
  w.I32(4, set.id);
  w.I32(8, set.changeNumber);
  w.Text(12, kSpectralNameSize, set.name);
  w.U8(44, set.builtIn);
  w.I32(48, set.activeSample);
  w.I32(52, set.sampleCount);
  // Slots beyond the count are written too, so each record has the same size and content for every
  // field.
  for (int32_t i = 0; i < kMaxSpectralSamples; ++i) {
    const SpectralSample& s = set.samples[i];
    const size_t at = kSampleOffset + static_cast<size_t>(i) * kSpectralSampleRecordSize;
    w.U8(at, s.enabled);
    w.U8(at + 1, s.emissive);
    w.Text(at + 2, kSpectralNameSize, s.name);
    w.F64(at + 36, s.gainLabel);
    w.F64(at + 44, s.gainValue);
    w.F64(at + 52, s.trapAdjust);
    for (int b = 0; b < kSpectralBands; ++b)
      w.F64(at + 60 + 8 * static_cast<size_t>(b), s.values[b]);
  }
}

// All checks come before the first write to the set, so a refused record leaves it as it was.
bool RestoreSpectralSet(std::span<const uint8_t, kSpectralSetSize> in, SpectralDataSet& set) {
  RecordReader r(in);
  const int32_t count = r.I32(52);
  if (r.U32(0) != kSpectralSetSignature ||
      std::memchr(in.data() + 12, 0, kSpectralNameSize) == nullptr || count < 0 ||
      count > kMaxSpectralSamples)
    return false;
  set.signature = kSpectralSetSignature;
  set.id = r.I32(4);
  set.changeNumber = r.I32(8);
  r.Text(12, kSpectralNameSize, set.name);
  set.builtIn = r.U8(44) != 0 ? 1 : 0;
  set.activeSample = r.I32(48);
  // -1 means that no sample is selected and is kept. Anything else outside the used samples falls
  // back to 0: with 7 samples, a stored 7 becomes 0.
  if (set.activeSample < -1 || set.activeSample >= count) set.activeSample = 0;
  set.sampleCount = count;
  // All 32 slots are overwritten, so a set object reused for the next record keeps nothing of the
  // one before.
  for (int32_t i = 0; i < kMaxSpectralSamples; ++i) {
    SpectralSample& s = set.samples[i];
    const size_t at = kSampleOffset + static_cast<size_t>(i) * kSpectralSampleRecordSize;
    s.enabled = r.U8(at) != 0 ? 1 : 0;
    s.emissive = r.U8(at + 1) != 0 ? 1 : 0;
    r.Text(at + 2, kSpectralNameSize, s.name);
    s.gainLabel = r.F64(at + 36);
    s.gainValue = r.F64(at + 44);
    s.trapAdjust = r.F64(at + 52);
    // Values are taken as stored, without a range check; a non-finite one is dealt with at export.
    for (int b = 0; b < kSpectralBands; ++b)
      s.values[b] = r.F64(at + 60 + 8 * static_cast<size_t>(b));
  }
  return true;
}

// False also serves as the end of the list, since ReadRecords asks for rising indices until a read
// fails.
bool CSpectralDataManager::ReadRecord(CDataBaseBase* store,
                                      std::span<uint8_t, kSpectralSetSize> out, int32_t index) {
  return store != nullptr && store->ReadSpectralSet(out, index);
}

// Without a store there is nothing to delete, which counts as success; reading and writing without
// one fail.
bool CSpectralDataManager::DeleteFile(CDataBaseBase* store) {
  return store == nullptr || store->DeleteSpectralFile();
}

bool CSpectralDataManager::WriteList(CDataBaseBase* store, int32_t count,
                                     const RecordFiller& fill) {
  return store != nullptr && store->SaveSpectralList(count, fill);
}

// The light-source counterparts below keep the same answers for a null store and differ in the
// store functions they call.
bool CLightSourceManager::ReadRecord(CDataBaseBase* store, std::span<uint8_t, kSpectralSetSize> out,
                                     int32_t index) {
  return store != nullptr && store->ReadLightSourceSet(out, index);
}

bool CLightSourceManager::DeleteFile(CDataBaseBase* store) {
  return store == nullptr || store->DeleteLightSourceFile();
}

bool CLightSourceManager::WriteList(CDataBaseBase* store, int32_t count, const RecordFiller& fill) {
  return store != nullptr && store->SaveLightSourceList(count, fill);
}

bool CSpectralDataManager::ReadRecords() {
  Clear();
  if (store_ == nullptr) return false;
  // A record is over 11,000 bytes, so the buffer and the working set live on the heap and are
  // reused for each record.
  std::vector<uint8_t> bytes(kSpectralSetSize);
  const std::span<uint8_t, kSpectralSetSize> record(bytes.data(), kSpectralSetSize);
  auto set = std::make_unique<SpectralDataSet>();
  // Record 0 is tested on its own first: a wrong signature there rejects the whole store, whereas
  // later in the list it costs just that record.
  if (!ReadRecord(store_, record, 0) || RecordReader(record).U32(0) != kSpectralSetSignature)
    return false;
  for (int32_t index = 0; ReadRecord(store_, record, index); ++index) {
    if (!RestoreSpectralSet(record, *set)) continue;  // damaged record: skipped
    // Appending keeps the stored order. If memory runs out the list is emptied, so that a partly
    // read list is not taken for the full one.
    if (!InsertSet(GetCount(), *set)) {
      Clear();
      return false;
    }
  }
  return GetCount() > 0;
}

// The store pointer is kept for later saves, so the store must outlive its use here. A null store,
// or one without a usable record, leads to the two default entries.
bool CSpectralDataManager::Load(CDataBaseBase* store) {
  store_ = store;
  if (ReadRecords()) return true;
  auto set = std::make_unique<SpectralDataSet>();
  set->SetDefaultInks();
  set->SetName(TranslateText("Default"));
  // InsertSet numbers its copy and not this object, whose id stays -1. The second insertion below
  // therefore gets an id of its own.
  if (!InsertSet(GetCount(), *set)) return false;
  set->SetName(TranslateText(kNewEntryName));
  return InsertSet(GetCount(), *set);
}

// Stored sets come first, then each built-in light whose name is absent is added. A later start
// thus restores a light that was missing from the records.
bool CLightSourceManager::Load(CDataBaseBase* store) {
  store_ = store;
  ReadRecords();  // false only means that none were read
  for (int32_t i = 0; i < kBuiltInLightSourceCount; ++i) {
    const char* name = TranslateText(GetBuiltInLightSourceName(i));
    bool present = false;
    // Names are compared in the current language and with case. Any set of that name counts as
    // present, whether or not it is flagged built-in.
    for (const auto& set : sets_)
      if (CompareText(set->name, name, false) == 0) present = true;
    if (present) continue;
    // With nothing read, i equals the count each time and the list takes the table's order, D50 at
    // 3. With stored sets, a missing light goes back to its table position, or to the end of a
    // shorter list.
    if (!InsertSet(i < GetCount() ? i : GetCount(), BuiltInLightSourceSet(i))) return false;
  }
  return true;
}

// Having no store counts as saved, so a list kept in memory alone reports no error.
bool CSpectralDataManager::Save() {
  if (store_ == nullptr) return true;
  return WriteList(store_, GetCount(), [this](int32_t index, std::span<uint8_t> bytes) {
    // The size must be exact before first<kSpectralSetSize>() narrows the span, and the index is
    // checked because the store chooses it.
    if (bytes.size() != kSpectralSetSize || index < 0 || index >= GetCount()) return false;
    StoreSpectralSet(*sets_[static_cast<size_t>(index)], bytes.first<kSpectralSetSize>());
    return true;
  });
}

bool CSpectralDataManager::InsertSet(int32_t index, const SpectralDataSet& set) {
  if (index < 0 || index > GetCount()) return false;
  std::unique_ptr<SpectralDataSet> copy(new (std::nothrow) SpectralDataSet(set));
  if (!copy) return false;
  // A set without an id gets the next one; a set that brings its own pushes the counter past it.
  // With nextId_ at 3, inserting id 7 makes the next new id 8. Change numbers follow the same
  // rule.
  if (copy->id < 0)
    copy->id = nextId_++;
  else if (copy->id >= nextId_)
    nextId_ = copy->id + 1;
  if (copy->changeNumber < 0)
    copy->changeNumber = nextChange_++;
  else if (copy->changeNumber >= nextChange_)
    nextChange_ = copy->changeNumber + 1;
  // Growing the vector can throw. The copy is then freed and the list is unchanged, though the
  // numbers handed out above stay used.
  try {
    sets_.insert(sets_.begin() + index, std::move(copy));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// The caller's set is changed as well: when its content differs from the stored one it receives
// the new change number. The comparison has to come before the copy, which would make both equal.
void CSpectralDataManager::ReplaceSet(int32_t index, SpectralDataSet& set) {
  if (!set.Equals(GetSet(index))) set.changeNumber = nextChange_++;
  if (index >= 0 && index < GetCount()) *sets_[static_cast<size_t>(index)] = set;
}

// Later sets move down one index. Pointers to them stay valid, because the list holds pointers to
// separately allocated sets.
bool CSpectralDataManager::RemoveSet(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  sets_.erase(sets_.begin() + index);
  return true;
}

// Always yields a set: an index out of range gives the first one, or a shared empty set when the
// list is empty. Callers that must tell these apart check the index themselves.
const SpectralDataSet& CSpectralDataManager::GetSet(int32_t index) const {
  if (index >= 0 && index < GetCount()) return *sets_[static_cast<size_t>(index)];
  if (!sets_.empty()) return *sets_.front();
  static const SpectralDataSet empty;
  return empty;
}

int32_t CSpectralDataManager::FindSetById(int32_t id) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (sets_[static_cast<size_t>(i)]->id == id) return i;
  return -1;
}

// The list keeps ownership. The pointer holds until that set is removed or the list is cleared;
// ReplaceSet writes into the same object, so the pointer then shows the new content.
const SpectralDataSet* CSpectralDataManager::FindSetPtrById(int32_t id) const {
  const int32_t index = FindSetById(id);
  return index >= 0 ? sets_[static_cast<size_t>(index)].get() : nullptr;
}

// On failure the elements added so far stay under the parent, so a caller should discard the tree
// when this returns false.
bool CSpectralDataManager::ExportXML(CXMLTag& parent, const char* elementName) const {
  const char* placeholder = TranslateText(kNewEntryName);
  const int32_t depth = parent.GetDepth() + 1;
  for (const auto& set : sets_) {
    if (set->builtIn != 0 || SameName(set->name, placeholder)) continue;
    CXMLTag* element = parent.Children().AddTag(elementName, depth);
    if (element == nullptr || element->Attributes().AddText("Name", set->name) == nullptr)
      return false;
    const int32_t count =
        set->sampleCount < kMaxSpectralSamples ? set->sampleCount : kMaxSpectralSamples;
    for (int32_t i = 0; i < count; ++i) {
      const SpectralSample& s = set->samples[i];
      // The placeholder sample is left out because a new set already has one, and ImportXML puts
      // the colours in front of it.
      if (SameName(s.name, placeholder)) continue;
      CXMLTag* colour = element->Children().AddTag("Color", depth + 1);
      if (colour == nullptr) return false;
      CParamValuePairList& a = colour->Attributes();
      if (!a.AddBool("Emissive", s.emissive) || !a.AddBool("Enable", s.enabled) ||
          !a.AddText("ColorName", s.name) || !a.AddReal("GainLabel", ExportedValue(s.gainLabel)) ||
          !a.AddReal("GainValue", ExportedValue(s.gainValue)) ||
          !a.AddReal("TrapAdjust", ExportedValue(s.trapAdjust)))
        return false;
      for (int b = 0; b < kSpectralBands; ++b) {
        if (!a.AddReal(BandAttributeName(b).c_str(), ExportedValue(s.values[b]))) return false;
      }
    }
  }
  return true;
}

// Sets are taken over one at a time. A malformed element ends the import with false, but the sets
// before it are already in the list and stay there.
bool CSpectralDataManager::ImportXML(CXMLTag& parent, const char* elementName) {
  const char* placeholder = TranslateText(kNewEntryName);
  CImportMatches matches;
  for (const CXMLTag* element : parent.Children()) {
    if (!IsNamed(element, elementName)) continue;
    const CParamValuePair* name = OwnAttribute(*element, "Name");
    if (name == nullptr) return false;
    auto set = std::make_unique<SpectralDataSet>();
    set->SetName(name->GetValue());
    // "<New...>" is no set: the export never writes one.
    if (SameName(set->name, placeholder)) continue;

    // Colours go in ahead of the placeholder the new set starts with: after three colours the
    // order is 0, 1, 2, "<New...>". That leaves room for 31 colours.
    int32_t position = 0;
    for (const CXMLTag* colour : element->Children()) {
      if (!IsNamed(colour, "Color")) continue;
      const CParamValuePair* colourName = OwnAttribute(*colour, "ColorName");
      const CParamValuePair* emissive = OwnAttribute(*colour, "Emissive");
      const CParamValuePair* enable = OwnAttribute(*colour, "Enable");
      if (colourName == nullptr || emissive == nullptr || enable == nullptr) return false;
      SpectralSample sample;
      sample.SetName(colourName->GetValue());
      sample.SetEmissive(FlagOf(*emissive));
      sample.SetEnabled(FlagOf(*enable));
      // The gains and the trap may be left out; a value that is there must
      // be a finite number, as every band's must.
      const CParamValuePair* label = OwnAttribute(*colour, "GainLabel");
      const CParamValuePair* gain = OwnAttribute(*colour, "GainValue");
      const CParamValuePair* trap = OwnAttribute(*colour, "TrapAdjust");
      // A missing attribute leaves the 0.0 of a new sample, which means none.
      if ((label && !label->ReadReal(sample.gainLabel)) ||
          (gain && !gain->ReadReal(sample.gainValue)) ||
          (trap && !trap->ReadReal(sample.trapAdjust)))
        return false;
      for (int b = 0; b < kSpectralBands; ++b) {
        const CParamValuePair* v = OwnAttribute(*colour, BandAttributeName(b).c_str());
        if (v == nullptr || !v->ReadReal(sample.values[b])) return false;
      }
      // A set holds 32 samples, the last of them "<New...>": a set with
      // more is refused rather than cut short.
      if (!set->InsertSample(position++, sample)) return false;
    }
    // A light source is one spectrum, without the "<New...>" entry of an
    // ink set: imported with it, its own export changed the set it replaced.
    if (!EndsWithNewSample() && position > 0) set->RemoveSample(set->GetSampleCount() - 1);

    // The n-th set of a name replaces the n-th of the operator's sets of
    // that name: a built-in light source is never replaced (an operator's
    // "D50" goes to the operator's own).
    const int32_t same = matches.Next(set->name, GetCount(), [&](int32_t i) {
      const SpectralDataSet& stored = *sets_[static_cast<size_t>(i)];
      return stored.builtIn == 0 && SameName(stored.name, set->name) &&
             !SameName(stored.name, placeholder);
    });
    // A set without a counterpart goes in just before the last entry, which keeps "<New...>" at
    // the end. In an empty list that index is -1, which InsertSet refuses.
    if (same >= 0) {
      // The replaced set keeps its id, and its change number when nothing
      // differs, so copies held elsewhere still find it.
      const SpectralDataSet& stored = *sets_[static_cast<size_t>(same)];
      set->id = stored.id;
      set->changeNumber = stored.changeNumber;
      ReplaceSet(same, *set);
    } else if (!InsertSet(GetCount() - 1, *set)) {
      continue;  // an empty list takes nothing
    }
    // Saving after each set means that those already imported are kept if a later element is
    // refused.
    Save();  // a failed save does not stop the import
  }
  return true;
}
