/*
 * Fills and maintains a list of inks: texts are copied into fixed fields, fractions become
 * thousandths, and entries are added, copied and cleared. AddInk converts a spec and passes
 * through AddEntry, which numbers by position, while Assign goes through AddInkCopy, which keeps
 * the numbers. The list owns its entries, so the pointers handed back last until the entries are
 * cleared or the list is destroyed.
 */
#include "Common/Ink/InkData.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Common/Encoding/ClientEncoding.h"

namespace {

template <size_t N>
void CopyText(char (&out)[N], const char* text) {
  // The whole field is cleared, so a shorter text leaves no bytes of the old one, and null gives
  // an empty text.
  std::memset(out, 0, N);
  if (text) PutClientText(out, N - 1, text);
}

// Truncated toward zero, saturated at the 32-bit range (NaN gives 0).
int32_t Saturated(double v) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t ToThousandths(float value) {
  // The product in single precision, the half added in double precision.
  const float product = value * 1000.0f;
  // Values from zero up are rounded to the nearest: 0.3337 gives about 333.7, then 334.2, and is
  // stored as 334.
  return Saturated(static_cast<double>(product) + 0.5);
}

float FromThousandths(int32_t n) {
  return static_cast<float>(n) / 1000.0f;
}

void CInkEntry::SetName(const char* name) {
  CopyText(inkName, name);
}
void CInkEntry::SetAltName(const char* name) {
  CopyText(altName, name);
}
void CInkEntry::SetAngle(const char* angle) {
  CopyText(inkAngle, angle);
}

CInkEntry* CInkData::AddInk(const InkSpec& s) {
  auto e = std::make_unique<CInkEntry>();
  e->remapToId = s.remapToId;
  e->inkColorType = s.inkColorType;
  e->useProcessColor = s.inkColorType != 0 ? 1 : s.useProcessColor;
  e->SetName(s.name.c_str());
  e->SetAngle(s.angle.c_str());
  e->color3Type = s.color3Type;
  e->originalColorType = s.originalColorType;
  e->adjustedColorType = s.adjustedColorType;
  e->adjusted = static_cast<int8_t>(s.adjusted & 0xFF);
  // A raw 250 stays 250, while the fraction 0.25 becomes 250.
  auto convert = [&](float v) { return s.raw ? Saturated(v) : ToThousandths(v); };
  for (int i = 0; i < 3; ++i) e->color3[i] = convert(s.color3[i]);
  for (int i = 0; i < 4; ++i) {
    e->originalColor[i] = convert(s.originalColor[i]);
    e->adjustedColor[i] = convert(s.adjustedColor[i]);
  }
  e->adjustedSpotColorMix = convert(s.adjustedSpotColorMix);
  return AddEntry(std::move(e));
}

CInkEntry* CInkData::AddEntry(std::unique_ptr<CInkEntry> entry) {
  entries_.push_back(std::move(entry));
  // Numbered after the push, so the first ink gets 1; the entry must not be null.
  entries_.back()->inkId = GetCount();
  return entries_.back().get();
}

CInkEntry* CInkData::AddInkCopy(const CInkEntry* entry) {
  if (!entry) return nullptr;
  entries_.push_back(std::make_unique<CInkEntry>(*entry));
  return entries_.back().get();
}

void CInkData::Clear(bool resetHeader) {
  entries_.clear();
  if (!resetHeader) return;
  inkStepHandle_ = 0;
  selectedSetId_ = -1;
  applyState_ = 0;
  if (lockOwner_ == -1) locked_ = 0;
}

void CInkData::Assign(const CInkData& other) {
  // Without this test, clearing the entries below would delete those about to be copied.
  if (&other == this) return;
  id_ = other.id_;
  name_ = other.name_;
  description_ = other.description_;
  locked_ = other.locked_;
  lockOwner_ = other.lockOwner_;
  simpleInkInterface_ = other.simpleInkInterface_;
  selectedSetId_ = other.selectedSetId_;
  applyState_ = other.applyState_;
  inkStepHandle_ = other.inkStepHandle_;
  for (int i = 0; i < 4; ++i) displayColor_[i] = other.displayColor_[i];
  entries_.clear();
  for (const auto& e : other.entries_) AddInkCopy(e.get());
}

void CInkData::SetDisplayColor(int32_t cyan, int32_t magenta, int32_t yellow, int32_t black) {
  displayColor_[0] = cyan;
  displayColor_[1] = magenta;
  displayColor_[2] = yellow;
  displayColor_[3] = black;
}

// Returns 0 even when the request changes nothing, so the outcome is read from IsLocked and
// GetLockOwner.
int CInkData::SetLock(bool lock, int32_t owner) {
  if (lock) {
    if (!locked_) {
      locked_ = 1;
      lockOwner_ = owner;
    }
  } else if (owner == lockOwner_) {
    locked_ = 0;
  }
  return 0;
}

bool CInkData::HasSpotInk() const {
  for (const auto& e : entries_) {
    if (e->inkColorType == 0) return true;
  }
  return false;
}
