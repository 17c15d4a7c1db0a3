/*
 * Reads and writes typed fields at fixed offsets in a step's parameter area, driven by the field
 * descriptions in the header. The generic Set and Get methods handle bounds, terminators and
 * override bits; the layout classes add range checks, clamping and records that a single field
 * cannot describe. No state is kept besides the area pointer, so where layouts share bytes the
 * order of writes matters.
 */
#include "Common/StepParams/StepParams.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Convert/Convert.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/QoRPC/Rpc.h"

using namespace stepparams;

namespace {

using rpc::Get32;
using rpc::Put32;

constexpr int kBad = qoerr::kInvalidArgument;

std::string BoundedString(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

// The characters a text field holds: all its bytes, or all but the
// terminator's.
size_t Room(const Text& field) {
  return field.rule == TextRule::kFull ? field.size : field.size - 1u;
}

}  // namespace

std::string stepparams::Kept(const Text& field, const std::string& text) {
  // Whole characters of the client's encoding: a cut at the byte could end
  // inside a Shift JIS pair.
  return ClientTextWithin(std::string_view(text.c_str()), Room(field));
}

// ---- CStepParams ------------------------------------------------------------------

bool CStepParams::IsOverridden(const Override& o) const {
  // Offset 0 falls in the area's size field, so it is free to mean no override bit. With the bits
  // byte at 0x10, bit 4 gives 1 and the field counts as set.
  return o.bitsOffset == 0 || (area_[o.bitsOffset] >> o.bit & 1) != 0;
}

void CStepParams::MarkOverridden(const Override& o) {
  if (o.bitsOffset != 0)
    area_[o.bitsOffset] = static_cast<uint8_t>(area_[o.bitsOffset] | 1 << o.bit);
}

int CStepParams::Set(const Text& f, const char* text) {
  if (!area_) return kBad;
  uint8_t* at = area_ + f.offset;
  // For the cleared kinds a null text returns 0 without marking the override bit; for a terminated
  // field it stores an empty text and marks it.
  if (f.rule != TextRule::kTerminated) {
    if (!text) return 0;
    std::memset(at, 0, f.size);
  }
  const size_t n = text ? PutClientText(at, Room(f), text) : 0;
  // A kFull field of 65 bytes given 65 characters has n equal to its size; a terminator would land
  // past the field.
  if (n < f.size) at[n] = 0;
  MarkOverridden(f.override);
  return 0;
}

std::string CStepParams::Get(const Text& f) const {
  if (!area_ || !IsOverridden(f.override)) return {};
  return BoundedString(area_ + f.offset, f.size);
}

int CStepParams::Set(const Int32& f, int32_t value) {
  if (!area_) return kBad;
  Put32(area_ + f.offset, static_cast<uint32_t>(value));
  MarkOverridden(f.override);
  return 0;
}

int32_t CStepParams::Get(const Int32& f) const {
  if (!area_) return 0;
  // An unset field reads its fallback, for example 1000 for kReserved1 until bit 0 of byte 256 is
  // set.
  if (!IsOverridden(f.override)) return f.fallback;
  return static_cast<int32_t>(Get32(area_ + f.offset));
}

int CStepParams::Set(const Byte& f, uint8_t value) {
  if (!area_) return kBad;
  area_[f.offset] = value;
  MarkOverridden(f.override);
  return 0;
}

uint8_t CStepParams::Get(const Byte& f) const {
  if (!area_ || !IsOverridden(f.override)) return 0;
  return area_[f.offset];
}

int CStepParams::SetThreeState(const Byte& f, bool on, bool useDefault) {
  return Set(f, useDefault ? kNotSet : on ? kOn : kOff);
}

// ---- RIP ----------------------------------------------------------------------------

int CRIPStepParams::SetColorAdjustment(int index, int value) {
  if (!area_ || index < 0 || index > 4 || value < -1 || value > 8) return kBad;
  // Stored one higher, so that a zeroed area reads as not set: -1 becomes 0 and 8 becomes 9. The
  // indices cover bytes 310 to 314.
  area_[310 + index] = static_cast<uint8_t>(value + 1);
  return 0;
}

int CRIPStepParams::GetColorAdjustment(int index) const {
  if (!area_ || index < 0 || index > 4) return -1;
  return area_[310 + index] - 1;
}

// ---- Output ---------------------------------------------------------------------------

int COutputCommonParams::SetFamilyCode(int32_t family) {
  if (!area_) return kBad;
  char text[3];
  // Family 7 gives a space, the digit and a terminator; a longer number is cut to two characters.
  std::snprintf(text, sizeof text, "%2d", static_cast<int>(family));
  std::memcpy(area_ + kFamilyCode.offset, text, sizeof text);
  return 0;
}

int COutputCommonParams::SetParentPageSetupName(const char* name) {
  if (!area_) return kBad;
  if (!name) {
    area_[kParentPageSetup.offset] = 0;
    return 0;
  }
  // Bytes 196 to 259 are all rewritten, among them 256, the override bits of CLayoutOutputParams.
  // A name of up to 60 bytes clears those bits and the margins read as unset again, so the name
  // has to be stored before the margins. The null case above leaves the bits alone.
  return Set(
      stepparams::Text{kParentPageSetup.offset, kParentPageSetup.size, TextRule::kZeroFilled},
      name);
}

namespace {
// A gap of 400000 is stored as 304800 and reported as 1. Negative gaps pass unchanged, and an
// error from Set comes before the clamp result.
int SetGap(CStepParams& p, const Int32& field, int32_t micrometres) {
  const bool clamped = micrometres > COutputStepParams::kMostGap;
  if (const int err = p.Set(field, clamped ? COutputStepParams::kMostGap : micrometres)) return err;
  return clamped ? 1 : 0;
}
}  // namespace

int COutputStepParams::SetHorizontalGap(int32_t micrometres) {
  return SetGap(*this, kHorizontalGap, micrometres);
}
int COutputStepParams::SetVerticalGap(int32_t micrometres) {
  return SetGap(*this, kVerticalGap, micrometres);
}

// ---- M-Series offsets -------------------------------------------------------------------

void CMSeriesOutputParams::Offsets(int32_t& h, int32_t& v) const {
  h = v = 0;
  if (!area_) return;
  const uint8_t* record = area_ + kOffsetRecord;
  if (std::memcmp(record, "Ver2", 4) == 0) {
    h = static_cast<int32_t>(Get32(record + 8));
    v = static_cast<int32_t>(Get32(record + 12));
    return;
  }
  // The older record: two decimal texts in millimetres, read within their
  // eight bytes.
  ConvertToIntFromDouble(std::atof(BoundedString(record, 8).c_str()), h, 1, 7);
  ConvertToIntFromDouble(std::atof(BoundedString(record + 8, 8).c_str()), v, 1, 7);
}

bool CMSeriesOutputParams::HasOffsets() const {
  if (!area_) return false;
  const uint8_t* record = area_ + kOffsetRecord;
  // A written offset may itself be 0, so a getter's 0 cannot show whether a record exists.
  return std::memcmp(record, "Ver2", 4) == 0 || record[0] != 0;
}

int CMSeriesOutputParams::WriteOffsets(int32_t h, int32_t v) {
  uint8_t* record = area_ + kOffsetRecord;
  // The tag and numbers overwrite both texts of an older record, so the caller must have read the
  // offsets first, and checked the area. Bytes 5 to 7 stay as they were.
  std::memcpy(record, "Ver2", 4);
  record[4] = 0;
  Put32(record + 8, static_cast<uint32_t>(h));
  Put32(record + 12, static_cast<uint32_t>(v));
  return 0;
}

int CMSeriesOutputParams::SetHorizontalOffset(int32_t micrometres) {
  if (!area_) return kBad;
  int32_t h, v;
  Offsets(h, v);
  return WriteOffsets(micrometres, v);
}

int CMSeriesOutputParams::SetVerticalOffset(int32_t micrometres) {
  if (!area_) return kBad;
  int32_t h, v;
  Offsets(h, v);
  return WriteOffsets(h, micrometres);
}

int32_t CMSeriesOutputParams::GetHorizontalOffset() const {
  int32_t h, v;
  Offsets(h, v);
  return h;
}

int32_t CMSeriesOutputParams::GetVerticalOffset() const {
  int32_t h, v;
  Offsets(h, v);
  return v;
}

// ---- Press coordinator --------------------------------------------------------------------

int CPressCoordinatorParams::SetHead(int record, int word, uint8_t byte1, uint8_t byte2,
                                     int32_t value) {
  if (!area_ || record < 0 || record >= kRecords || word < 0 || word >= kWords) return kBad;
  // Record 2, word 3 lies at 132 + 56 + 12 = 200. The bytes at 24 and 25 belong to the whole
  // record, so setting another of its words replaces them too.
  uint8_t* r = area_ + kSecondPart + 28 * record;
  Put32(r + 4 * word, static_cast<uint32_t>(value));
  r[24] = byte1;
  r[25] = byte2;
  return 0;
}

int CPressCoordinatorParams::GetHead(int record, int word, uint8_t& byte1, uint8_t& byte2,
                                     int32_t& value) const {
  // Cleared before the checks, so that a refused call still leaves defined outputs.
  byte1 = byte2 = 0;
  value = 0;
  if (!area_ || record < 0 || record >= kRecords || word < 0 || word >= kWords) return kBad;
  const uint8_t* r = area_ + kSecondPart + 28 * record;
  value = static_cast<int32_t>(Get32(r + 4 * word));
  byte1 = r[24];
  byte2 = r[25];
  return 0;
}
