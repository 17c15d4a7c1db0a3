#pragma once
// Tone curves: per-colorant mappings of 8-bit separation values, grouped in
// named sets and kept in the user's settings file VTToneCurve.data (record
// type VTTC).
//
// Inside a set each curve carries the colorant name it applies to; curve 0
// ("Default") serves colorants without a curve of their own and the last
// curve ("<New...>") is the placeholder by which the editor adds curves. The
// list of sets likewise begins with "Default" and ends with "<New...>".
//
// Stored layouts (little-endian):
//   ToneCurve     240 bytes: name[32], enabled u8, decreasing u8, pad[2],
//                 range i32 (100: percentages, else 8-bit levels), inverse
//                 i32, point count i32 (0..24), inputs f32[24], outputs f32[24]
//   ToneCurveSet 7728 bytes: 0x54430002, id i32, name[32], active i32,
//                 curve count i32 (0..32), 32 curves
//   version 1    7724 bytes: 0x54430001, name[36], count i32, 32 curves
//                 (read for conversion only)

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class CDataBaseBase;

struct ToneCurve {
  static constexpr int32_t kMaxPoints = 24;
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kRecordSize = 240;
  static constexpr int32_t kPercentRange = 100;

  char name[kNameSize] = {};
  uint8_t enabled = 0;
  uint8_t decreasing = 0;
  int32_t range = kPercentRange;
  int32_t inverse = 0;
  int32_t pointCount = 0;
  float input[kMaxPoints] = {};
  float output[kMaxPoints] = {};

  // Cut to 31 bytes at a character boundary.
  void SetName(const char* text);
  void SetEnabled(bool on) { enabled = on ? 1 : 0; }
  void SetDecreasing(bool on) { decreasing = on ? 1 : 0; }
  // Stored unchanged; rescaling the points is the editor's business.
  void SetRange(int32_t value) { range = value; }
  void SetInverse(int32_t value) { inverse = value; }

  // Point edits; false (nothing changed) for an index outside the points or a
  // full curve.
  bool InsertPoint(int32_t index, float in, float out);
  bool SetPoint(int32_t index, float in, float out);
  bool GetPoint(int32_t index, float& in, float& out) const;
  bool RemovePoint(int32_t index);
  int32_t GetPointCount() const { return pointCount; }

  // The 8-bit value v through this curve, 0..255. Interpolation is linear
  // between the points in float32, extrapolating along the first or last
  // segment, and the result is limited to 0..255 (the tone tables hold
  // bytes). A curve without points maps every value to itself. Keys that
  // enclose no span give 0: a curve of one point gives its output at its
  // key and 0 for every other value.
  int32_t Evaluate(int32_t v) const;

  // Same inverse, enabled and decreasing flags, point count and points;
  // names and ranges are not compared.
  bool Equals(const ToneCurve& other) const;
  bool Differs(const ToneCurve& other) const { return !Equals(other); }

  void Store(std::span<uint8_t, kRecordSize> out) const;
  // False when the point count lies outside 0..24; the name is always
  // terminated.
  bool Restore(std::span<const uint8_t, kRecordSize> in);
};

struct ToneCurveSet {
  static constexpr uint32_t kSignature = 0x54430002;
  static constexpr uint32_t kSignatureV1 = 0x54430001;
  static constexpr int32_t kMaxCurves = 32;
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kRecordSize = 7728;
  static constexpr size_t kRecordSizeV1 = 7724;

  uint32_t signature = kSignature;
  int32_t id = -1;
  char name[kNameSize] = {};
  int32_t activeCurve = 0;
  int32_t curveCount = 0;
  ToneCurve curves[kMaxCurves];

  // A new set: curve 0 "Default" with the points (0, 0) and (100, 100), not
  // enabled, and curve 1 "<New...>" without points (both names translated).
  ToneCurveSet();

  void SetName(const char* text);
  void SetActiveCurve(int32_t index) { activeCurve = index; }
  // The curve in place; index must lie in 0..31.
  ToneCurve& GetCurve(int32_t index) { return curves[index]; }
  const ToneCurve& GetCurve(int32_t index) const { return curves[index]; }
  int32_t GetCurveCount() const { return curveCount; }

  // False (unchanged) for an index out of range or a full set.
  bool InsertCurve(int32_t index, const ToneCurve& curve);
  bool ReplaceCurve(int32_t index, const ToneCurve& curve);
  bool RemoveCurve(int32_t index);

  // The active curve becomes the first enabled curve named like the colorant
  // (ignoring the case of a-z); else curve 0 when it is enabled, else none.
  void SelectCurveByName(const char* colorant);
  // v through the active curve; unchanged without one.
  int32_t Apply(int32_t v) const;
  // The 256-entry table of Apply.
  void BuildTable(uint8_t table[256]) const;

  // Same curve count and pairwise equal curves; names, ids and active
  // curves are not compared.
  bool Equals(const ToneCurveSet& other) const;
  bool Differs(const ToneCurveSet& other) const { return !Equals(other); }
  // Equal, and each pair of curves names the same ink (ignoring the case of
  // a-z, as SelectCurveByName matches): every separation is drawn alike
  // with either. Sets that Equals takes for one while a curve moved to
  // another ink tone other separations; whoever redraws compares by this.
  bool DrawsAlike(const ToneCurveSet& other) const;
  // The signature is the current one and the name has at most 31 bytes.
  bool IsValid() const;

  void Store(std::span<uint8_t, kRecordSize> out) const;
  // Takes a version-2 record; false (the set unchanged) when its signature,
  // name, curve count or any curve's point count is out of bounds. An
  // active curve outside the curves becomes curve 0 (none when empty).
  bool Restore(std::span<const uint8_t, kRecordSize> in);
  // Converts a version-1 record: a new set with the record's curves in front
  // of its own "Default" and "<New...>" curves. Records of more than 30
  // curves keep their first 30. False for a wrong signature, a name longer
  // than 31 bytes or a curve count outside 0..32. Lists test the signature
  // of their first record only.
  bool RestoreV1(std::span<const uint8_t, kRecordSizeV1> in, bool checkSignature = true);
};

class ToneCurveSetList {
 public:
  ToneCurveSetList() = default;
  ToneCurveSetList(const ToneCurveSetList&) = delete;
  ToneCurveSetList& operator=(const ToneCurveSetList&) = delete;

  // Keeps the store and reads the sets; when nothing can be read, the list
  // gets the two sets "Default" and "<New...>". False only when memory runs
  // out.
  bool Load(CDataBaseBase* store);
  // Reads the sets of version 2, else converts those of version 1; true when
  // any set was read.
  bool ReadRecords();
  // Replaces the file's records by the sets in list order (records 0 ..
  // count-1) in one step: a failure leaves the previous file whole. True
  // without a store.
  bool Save();
  bool DeleteFile();

  // index 0..count; a copy. An id below 0 takes the next id; a larger id
  // moves the next id past it.
  bool InsertSet(int32_t index, const ToneCurveSet& set);
  bool RemoveSet(int32_t index);
  // Copies the whole set, id included, when index is in range.
  void ReplaceSet(int32_t index, const ToneCurveSet& set);
  // Out of range: set 0 (a new set when the list is empty).
  const ToneCurveSet& GetSet(int32_t index) const;
  int32_t FindSetById(int32_t id) const;
  const ToneCurveSet* FindSetPtrById(int32_t id) const;
  int32_t GetCount() const { return static_cast<int32_t>(sets_.size()); }
  int32_t GetNextId() const { return nextId_; }
  void Clear() { sets_.clear(); }

 private:
  CDataBaseBase* store_ = nullptr;
  int32_t nextId_ = 0;
  std::vector<std::unique_ptr<ToneCurveSet>> sets_;
};
