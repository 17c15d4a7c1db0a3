/*
 * Maps 8-bit separation values through editable point curves and moves the curves between memory
 * and fixed-size settings records. A set picks one curve by colorant name and remembers it in
 * activeCurve; Apply and BuildTable then send values through that curve's Evaluate, so the choice
 * has to be made before a table is built for another colorant. The list owns the sets, numbers
 * them on insertion, and loads current records or converts older ones, falling back to two fresh
 * sets.
 */
#include "colour/ToneCurves.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "colour/ColourRecords.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"

namespace {

// Offsets within a stored curve.
constexpr size_t kCurveName = 0, kCurveEnabled = 32, kCurveDecreasing = 33, kCurveRange = 36,
                 kCurveInverse = 40, kCurveCount = 44, kCurveInputs = 48, kCurveOutputs = 144;
// Offsets within a stored set.
constexpr size_t kCurveSetSignature = 0, kCurveSetId = 4, kCurveSetName = 8, kCurveSetActive = 40,
                 kCurveSetCount = 44, kCurveSetCurves = 48;
// Version 1.
constexpr size_t kCurveV1Name = 4, kCurveV1Count = 40,
                 kCurveV1Curves = 44;  // the name field is 36 bytes

// Room for the record's own curves when a version-1 set is converted: the
// converted set ends with its own "Default" and "<New...>".
constexpr int32_t kCurveV1CurvesKept = ToneCurveSet::kMaxCurves - 2;

// The truncation of r (a scaled result plus 0.5), limited to 0..255.
int32_t ToLevel(float r) {
  if (!(r > 0.0f)) return 0;  // also NaN
  // The limit is tested before the cast, because converting a float that int32_t cannot hold is
  // undefined behaviour.
  if (r >= 255.0f) return 255;
  return static_cast<int32_t>(r);
}

}  // namespace

// ---------------------------------------------------------------------------
// ToneCurve

void ToneCurve::SetName(const char* text) {
  CopyTextBounded(name, sizeof name, text ? text : "");
}

bool ToneCurve::InsertPoint(int32_t index, float in, float out) {
  // An index equal to pointCount appends, so a curve can be built with indexes 0, 1, 2 and so on
  // until all 24 places are taken. Nothing is sorted here: the caller has to keep the keys in
  // order for the search in Evaluate.
  if (index < 0 || index > pointCount || pointCount >= kMaxPoints) return false;
  // Shifting runs from the end so that no point is overwritten before it has moved: inserting at 1
  // into three points copies 2 to 3, then 1 to 2.
  for (int32_t i = pointCount; i > index; --i) {
    input[i] = input[i - 1];
    output[i] = output[i - 1];
  }
  input[index] = in;
  output[index] = out;
  ++pointCount;
  return true;
}

bool ToneCurve::SetPoint(int32_t index, float in, float out) {
  if (index < 0 || index >= pointCount) return false;
  input[index] = in;
  output[index] = out;
  return true;
}

bool ToneCurve::GetPoint(int32_t index, float& in, float& out) const {
  if (index < 0 || index >= pointCount) return false;
  in = input[index];
  out = output[index];
  return true;
}

bool ToneCurve::RemovePoint(int32_t index) {
  if (index < 0 || index >= pointCount) return false;
  // The place freed at the end keeps its old numbers. Equals and Evaluate stop at pointCount and
  // ignore them, though Store still writes them out.
  for (int32_t i = index; i + 1 < pointCount; ++i) {
    input[i] = input[i + 1];
    output[i] = output[i + 1];
  }
  --pointCount;
  return true;
}

// With percentages both coordinates are multiplied by 2.55. For the points (0, 0) and (100, 100),
// v = 128 gives along = 100 * 128 / 255, about 50.2, which scales back to 128; adding 0.5 makes
// the truncation in ToLevel round to the nearest level. An inverse curve swaps the roles of inputs
// and outputs.
int32_t ToneCurve::Evaluate(int32_t v) const {
  const int32_t n = std::clamp(pointCount, 0, kMaxPoints);
  if (n == 0) return std::clamp(v, 0, 255);
  // float32 throughout, as the curve editor's preview computes it.
  const float s = range == kPercentRange ? 2.55f : 1.0f;
  const float x = static_cast<float>(v);
  const float* key = inverse ? output : input;
  const float* result = inverse ? input : output;
  // The search below never tests the two end keys, so exact hits on them are answered first.
  if (x == s * key[0]) return ToLevel(s * result[0] + 0.5f);
  if (x == s * key[n - 1]) return ToLevel(s * result[n - 1] + 0.5f);

  // The keys rise (the inputs, or the outputs of an increasing curve) or
  // fall (the outputs that an inverse curve maps back: the editor keeps
  // them falling); the search follows their direction.
  int32_t lo = 0, hi = n - 1;
  float kLo = s * key[0], kHi = s * key[n - 1];
  const bool falling = kHi < kLo;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    const float k = s * key[mid];
    if (x == k) return ToLevel(s * result[mid] + 0.5f);
    // True when the wanted segment lies in the upper half by index. With falling keys 255, 128, 0
    // and x = 200, x > k and falling are both true, so hi moves to 1 and the segment 0..1 remains.
    if ((x > k) != falling) {
      lo = mid;
      kLo = k;
    } else {
      hi = mid;
      kHi = k;
    }
  }
  const float span = kHi - kLo;
  // Equal keys would divide by zero below, as would a single point, where lo and hi are both 0.
  if (span == 0.0f) return 0;
  const float along = (result[hi] - result[lo]) * (x - kLo) / span;
  return ToLevel(s * (result[lo] + along) + 0.5f);
}

bool ToneCurve::Equals(const ToneCurve& other) const {
  if (inverse != other.inverse || enabled != other.enabled || decreasing != other.decreasing ||
      pointCount != other.pointCount)
    return false;
  const int32_t n = std::clamp(pointCount, 0, kMaxPoints);
  // Written as a negated equality, so a NaN coordinate makes curves differ, even a curve from
  // itself.
  for (int32_t i = 0; i < n; ++i)
    if (!(input[i] == other.input[i]) || !(output[i] == other.output[i])) return false;
  return true;
}

void ToneCurve::Store(std::span<uint8_t, kRecordSize> out) const {
  RecordWriter w(out);
  w.Text(kCurveName, kNameSize, name);
  w.U8(kCurveEnabled, enabled);
  w.U8(kCurveDecreasing, decreasing);
  w.I32(kCurveRange, range);
  w.I32(kCurveInverse, inverse);
  w.I32(kCurveCount, pointCount);
  for (int32_t i = 0; i < kMaxPoints; ++i) {
    w.F32(kCurveInputs + 4 * i, input[i]);
    w.F32(kCurveOutputs + 4 * i, output[i]);
  }
}

bool ToneCurve::Restore(std::span<const uint8_t, kRecordSize> in) {
  RecordReader r(in);
  // The count is checked before the first field is assigned, so a refused record leaves the curve
  // as it was.
  const int32_t count = r.I32(kCurveCount);
  if (count < 0 || count > kMaxPoints) return false;
  r.Text(kCurveName, kNameSize, name);
  enabled = r.U8(kCurveEnabled);
  decreasing = r.U8(kCurveDecreasing);
  range = r.I32(kCurveRange);
  inverse = r.I32(kCurveInverse);
  pointCount = count;
  for (int32_t i = 0; i < kMaxPoints; ++i) {
    input[i] = r.F32(kCurveInputs + 4 * i);
    output[i] = r.F32(kCurveOutputs + 4 * i);
  }
  return true;
}

// ---------------------------------------------------------------------------
// ToneCurveSet

ToneCurveSet::ToneCurveSet() {
  ToneCurve& fallback = curves[0];
  fallback.SetName(TranslateText(kDefaultEntryName));
  fallback.InsertPoint(0, 0.0f, 0.0f);
  fallback.InsertPoint(1, 100.0f, 100.0f);
  curves[1].SetName(TranslateText(kNewEntryName));
  curveCount = 2;
}

void ToneCurveSet::SetName(const char* text) {
  CopyTextBounded(name, sizeof name, text ? text : "");
}

bool ToneCurveSet::InsertCurve(int32_t index, const ToneCurve& curve) {
  if (index < 0 || index > curveCount || curveCount >= kMaxCurves) return false;
  for (int32_t i = curveCount; i > index; --i) curves[i] = curves[i - 1];
  curves[index] = curve;
  ++curveCount;
  return true;
}

bool ToneCurveSet::ReplaceCurve(int32_t index, const ToneCurve& curve) {
  if (index < 0 || index >= curveCount) return false;
  curves[index] = curve;
  return true;
}

bool ToneCurveSet::RemoveCurve(int32_t index) {
  if (index < 0 || index >= curveCount) return false;
  for (int32_t i = index; i + 1 < curveCount; ++i) curves[i] = curves[i + 1];
  --curveCount;
  // Store writes all 32 places, so the freed one is reset to keep the removed curve out of later
  // records.
  curves[curveCount] = ToneCurve();
  return true;
}

void ToneCurveSet::SelectCurveByName(const char* colorant) {
  if (colorant != nullptr) {
    // A disabled curve is passed over even when its name matches, so the search goes on to a later
    // namesake or ends at curve 0 below.
    for (int32_t i = 0; i < curveCount; ++i) {
      if (curves[i].enabled && CompareText(curves[i].name, colorant, true) == 0) {
        activeCurve = i;
        return;
      }
    }
  }
  activeCurve = (curveCount > 0 && curves[0].enabled) ? 0 : -1;
}

int32_t ToneCurveSet::Apply(int32_t v) const {
  // Both bounds are needed: SelectCurveByName stores -1 for no curve, SetActiveCurve stores any
  // number, and RemoveCurve can leave the index past the last curve.
  if (activeCurve < 0 || activeCurve >= curveCount) return v;
  return curves[activeCurve].Evaluate(v);
}

void ToneCurveSet::BuildTable(uint8_t table[256]) const {
  for (int32_t v = 0; v < 256; ++v) table[v] = static_cast<uint8_t>(std::clamp(Apply(v), 0, 255));
}

bool ToneCurveSet::Equals(const ToneCurveSet& other) const {
  if (curveCount != other.curveCount) return false;
  for (int32_t i = 0; i < curveCount && i < kMaxCurves; ++i)
    if (!curves[i].Equals(other.curves[i])) return false;
  return true;
}

bool ToneCurveSet::DrawsAlike(const ToneCurveSet& other) const {
  if (!Equals(other)) return false;
  for (int32_t i = 0; i < curveCount && i < kMaxCurves; ++i)
    if (CompareText(curves[i].name, other.curves[i].name, true) != 0) return false;
  return true;
}

bool ToneCurveSet::IsValid() const {
  return signature == kSignature && std::memchr(name, 0, sizeof name) != nullptr;
}

void ToneCurveSet::Store(std::span<uint8_t, kRecordSize> out) const {
  RecordWriter w(out);
  w.U32(kCurveSetSignature, signature);
  w.I32(kCurveSetId, id);
  w.Text(kCurveSetName, kNameSize, name);
  w.I32(kCurveSetActive, activeCurve);
  w.I32(kCurveSetCount, curveCount);
  for (int32_t i = 0; i < kMaxCurves; ++i)
    curves[i].Store(
        out.subspan(kCurveSetCurves + ToneCurve::kRecordSize * i).first<ToneCurve::kRecordSize>());
}

namespace {

// Reads `count` curves starting at `offset`; false when one is out of bounds.
bool RestoreCurves(std::span<const uint8_t> record, size_t offset, int32_t count, ToneCurve* out) {
  // A failure midway leaves the earlier curves in out, which is why both callers pass a local
  // array.
  for (int32_t i = 0; i < count; ++i) {
    auto bytes =
        record.subspan(offset + ToneCurve::kRecordSize * i).first<ToneCurve::kRecordSize>();
    if (!out[i].Restore(bytes)) return false;
  }
  return true;
}

}  // namespace

bool ToneCurveSet::Restore(std::span<const uint8_t, kRecordSize> in) {
  RecordReader r(in);
  if (r.U32(kCurveSetSignature) != kSignature) return false;
  if (!StoredTextFits(in, kCurveSetName, kNameSize)) return false;
  const int32_t count = r.I32(kCurveSetCount);
  if (count < 0 || count > kMaxCurves) return false;
  ToneCurve loaded[kMaxCurves];
  if (!RestoreCurves(in, kCurveSetCurves, count, loaded)) return false;

  signature = kSignature;
  id = r.I32(kCurveSetId);
  r.Text(kCurveSetName, kNameSize, name);
  curveCount = count;
  // All 32 places are copied, so curves past count become the empty ones that loaded was created
  // with instead of remnants of the former set.
  std::copy(loaded, loaded + kMaxCurves, curves);
  activeCurve = r.I32(kCurveSetActive);
  if (activeCurve < -1 || activeCurve >= count) activeCurve = count > 0 ? 0 : -1;
  return true;
}

bool ToneCurveSet::RestoreV1(std::span<const uint8_t, kRecordSizeV1> in, bool checkSignature) {
  RecordReader r(in);
  if (checkSignature && r.U32(kCurveSetSignature) != kSignatureV1) return false;
  // Only names that fit the current record are taken.
  if (!StoredTextFits(in, kCurveV1Name, kNameSize)) return false;
  const int32_t count = r.I32(kCurveV1Count);
  if (count < 0 || count > kMaxCurves) return false;
  const int32_t kept = std::min(count, kCurveV1CurvesKept);
  ToneCurve loaded[kMaxCurves];
  if (!RestoreCurves(in, kCurveV1Curves, kept, loaded)) return false;

  *this = ToneCurveSet();
  // The new set's id stays -1, so InsertSet gives a converted set the next number.
  r.Text(kCurveV1Name, kNameSize, name);
  // Each insertion pushes the two built-in curves back: with A and B kept, the order becomes A, B,
  // then the built-in pair. Since kept is at most 30, no insertion meets a full set.
  for (int32_t i = 0; i < kept; ++i) InsertCurve(i, loaded[i]);
  activeCurve = 0;
  return true;
}

// ---------------------------------------------------------------------------
// ToneCurveSetList

bool ToneCurveSetList::InsertSet(int32_t index, const ToneCurveSet& set) {
  return InsertNumberedCopy(
      sets_, index, set, [this](ToneCurveSet& copy) { return TakeListNumber(copy.id, nextId_); });
}

bool ToneCurveSetList::RemoveSet(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  sets_.erase(sets_.begin() + index);
  return true;
}

void ToneCurveSetList::ReplaceSet(int32_t index, const ToneCurveSet& set) {
  if (index < 0 || index >= GetCount()) return;
  *sets_[static_cast<size_t>(index)] = set;
}

const ToneCurveSet& ToneCurveSetList::GetSet(int32_t index) const {
  if (sets_.empty()) {
    static const ToneCurveSet empty;
    return empty;
  }
  if (index < 0 || index >= GetCount()) index = 0;
  return *sets_[static_cast<size_t>(index)];
}

int32_t ToneCurveSetList::FindSetById(int32_t id) const {
  for (int32_t i = 0; i < GetCount(); ++i)
    if (sets_[static_cast<size_t>(i)]->id == id) return i;
  return -1;
}

const ToneCurveSet* ToneCurveSetList::FindSetPtrById(int32_t id) const {
  const int32_t i = FindSetById(id);
  // The list still owns the set. Inserting or removing others moves only the pointers, so the
  // address holds until this set is removed or the list is cleared.
  return i < 0 ? nullptr : sets_[static_cast<size_t>(i)].get();
}

bool ToneCurveSetList::ReadRecords() {
  // nextId_ is not reset, so numbering goes on from where it stood when a list is read again.
  Clear();
  if (store_ == nullptr) return false;
  std::vector<uint8_t> bytes(ToneCurveSet::kRecordSize);
  auto record = std::span<uint8_t, ToneCurveSet::kRecordSize>(bytes.data(), bytes.size());
  auto set = std::make_unique<ToneCurveSet>();

  // Record 0 decides the format. It is read again by the loop, which ends at the first id that
  // cannot be read.
  if (store_->ReadToneCurveSet(record, 0) &&
      RecordReader(record).U32(0) == ToneCurveSet::kSignature) {
    for (int32_t id = 0; store_->ReadToneCurveSet(record, id); ++id) {
      if (!set->Restore(record)) continue;  // damaged or foreign record: skipped
      if (!InsertSet(GetCount(), *set)) {
        Clear();
        return false;
      }
    }
    if (GetCount() > 0) return true;
  }

  bytes.resize(ToneCurveSet::kRecordSizeV1);
  auto recordV1 = std::span<uint8_t, ToneCurveSet::kRecordSizeV1>(bytes.data(), bytes.size());
  if (!store_->ReadToneCurveSetV1(recordV1, 0) ||
      RecordReader(recordV1).U32(0) != ToneCurveSet::kSignatureV1)
    return false;
  for (int32_t id = 0; store_->ReadToneCurveSetV1(recordV1, id); ++id) {
    // The signature of the records after the first is not tested.
    if (!set->RestoreV1(recordV1, id == 0)) continue;
    if (!InsertSet(GetCount(), *set)) {
      Clear();
      return false;
    }
  }
  return GetCount() > 0;
}

bool ToneCurveSetList::Load(CDataBaseBase* store) {
  store_ = store;
  if (ReadRecords()) return true;
  // ReadRecords leaves the list empty whenever it returns false, so these two sets take places 0
  // and 1; a null store ends here as well.
  ToneCurveSet fallback, placeholder;
  fallback.SetName(TranslateText(kDefaultEntryName));
  placeholder.SetName(TranslateText(kNewEntryName));
  return InsertSet(GetCount(), fallback) && InsertSet(GetCount(), placeholder);
}

bool ToneCurveSetList::Save() {
  if (store_ == nullptr) return true;
  return store_->SaveToneCurveList(GetCount(), [this](int32_t index, std::span<uint8_t> bytes) {
    if (bytes.size() != ToneCurveSet::kRecordSize || index < 0 || index >= GetCount()) return false;
    sets_[static_cast<size_t>(index)]->Store(bytes.first<ToneCurveSet::kRecordSize>());
    return true;
  });
}

bool ToneCurveSetList::DeleteFile() {
  if (store_ == nullptr) return true;
  // The sets in memory stay, so a later Save can write them again.
  return store_->DeleteToneCurveFile();
}
