/*
 * Names bar code kinds, stores numbers and length-prefixed texts in the raw detail bytes of a
 * result, and copies and compares whole results. The integer and text accessors work on the same
 * bytes, and nothing in the block records which layout was used. A copy made for storage drops the
 * symbol values, and the comparison ignores them too.
 */
#include "barcode/BarCodeInformation.h"

#include <cstring>

#include "foundation/Memory.h"
#include "foundation/Text.h"

namespace {

const char* const kKindNames[] = {
    "EAN-13",
    "EAN-8",
    "GS1",
    "ISBN",
    "ITF-14",
    "JAN",
    "UPCA",
    "UPC-E",
    "Interleaved 2 of 5",
    "Standard 2 of 5",
    "Code 128",
    "ITF-16",
    "Code 3 of 9",
    "Code 32 (Paraf Italy)",
    "PZN",
    "MSI",
    "HIBC",
    "HIBC (Primary)",
    "HIBC (Secondary)",
    "Codabar",
    "Laetus Pharmacode",
    "DataMatrix",
    "Code 3 of 9 Full ASCII",
};
// Only the count is checked here, not the order: a new kind needs its name at the place that
// matches its code.
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == kBarCodeLastKind);

}  // namespace

void CBarCodeNVPair::Set(const char* newName, const char* newValue) {
  CopyTextBounded(name, sizeof name, newName ? newName : "");
  CopyTextBounded(value, sizeof value, newValue ? newValue : "");
}

const char* BarCodeKindName(int32_t kind) {
  if (kind < kBarCodeFirstKind || kind > kBarCodeLastKind) return nullptr;
  // Kinds start at 1, so kind 13 reads element 12, "Code 3 of 9".
  return kKindNames[kind - kBarCodeFirstKind];
}

int32_t CBarCodeInformation::DetailInteger(int index) const {
  if (index < 0 || index >= kDetailIntegers) return 0;
  int32_t value;
  std::memcpy(&value, detail + index * 4, 4);
  return value;
}

void CBarCodeInformation::SetDetailInteger(int index, int32_t value) {
  if (index < 0 || index >= kDetailIntegers) return;
  std::memcpy(detail + index * 4, &value, 4);
}

void CBarCodeInformation::SetDetailText(int offset, const char* text, int32_t length) {
  // The length takes 4 bytes, so 252 is the last usable offset and leaves no room for characters.
  if (offset < 0 || offset > kDetailBytes - 4) return;
  std::memcpy(detail + offset, &length, 4);
  const int room = kDetailBytes - offset - 4;
  // At offset 31 there are 221 bytes after the length; a text of 221 characters or more fills them
  // and gets no NUL.
  const int count = text == nullptr || length < 0 ? 0 : length < room ? length : room;
  if (count > 0) std::memcpy(detail + offset + 4, text, static_cast<size_t>(count));
  if (count < room) detail[offset + 4 + count] = 0;
}

std::string CBarCodeInformation::DetailText(int offset) const {
  if (offset < 0 || offset > kDetailBytes - 4) return {};
  int32_t length;
  std::memcpy(&length, detail + offset, 4);
  const int room = kDetailBytes - offset - 4;
  // The stored length may exceed the characters kept, so it is bounded before it is used to read.
  if (length < 0) length = 0;
  if (length > room) length = room;
  return std::string(reinterpret_cast<const char*>(detail + offset + 4),
                     static_cast<size_t>(length));
}

bool CBarCodeInformation::CopyForStorage(const CBarCodeInformation& from) {
  success = from.success;
  gain = from.gain;
  magnification = from.magnification;
  minModuleWidth = from.minModuleWidth;
  maxModuleWidth = from.maxModuleWidth;
  averageModuleWidth = from.averageModuleWidth;
  kind = from.kind;
  // Old pairs go first, or the new ones would be appended to them. A failed Add leaves the record
  // half copied.
  pairs.Clear();
  for (const CBarCodeNVPair& pair : from.pairs)
    if (!pairs.Add(pair)) return false;
  checkRead = from.checkRead;
  checkRead2 = from.checkRead2;
  checkComputed = from.checkComputed;
  checkComputed2 = from.checkComputed2;
  symbolCount = 0;
  std::memset(symbols, 0, sizeof symbols);
  std::memcpy(detail, from.detail, sizeof detail);
  return true;
}

bool CBarCodeInformation::SameAs(const CBarCodeInformation& other) const {
  // Widths are compared exactly, so both results must be in the same unit.
  if (success != other.success || checkComputed != other.checkComputed ||
      checkComputed2 != other.checkComputed2 || checkRead != other.checkRead ||
      checkRead2 != other.checkRead2 || minModuleWidth != other.minModuleWidth ||
      maxModuleWidth != other.maxModuleWidth || averageModuleWidth != other.averageModuleWidth ||
      gain != other.gain || magnification != other.magnification || kind != other.kind)
    return false;
  // The whole block counts, including bytes left after the end of a text.
  if (CompareBytes(detail, other.detail, sizeof detail) != 0) return false;
  if (pairs.GetCount() != other.pairs.GetCount()) return false;
  for (int32_t i = 0; i < pairs.GetCount(); ++i) {
    // Pairs are matched by position; the same pairs in another order make a different result.
    if (CompareText(pairs[i].name, other.pairs[i].name, false) != 0 ||
        CompareText(pairs[i].value, other.pairs[i].value, false) != 0)
      return false;
  }
  return true;
}
