#include "barcode/BarCodeCodabar.h"

#include <algorithm>
#include <cstring>

namespace {

// Codabar characters and their seven elements with the wide ones as 1 bits,
// the first element most significant, as the standard lists them.
constexpr char kCodabarCharacters[] = "0123456789-$:/.+ABCD";
constexpr int kCodabarWide[20] = {
    0x03, 0x06, 0x09, 0x60, 0x12, 0x42, 0x21, 0x24, 0x30, 0x48,  // 0-9
    0x0C, 0x18, 0x45, 0x51, 0x54, 0x15,                          // - $ : / . +
    0x1A, 0x29, 0x0B, 0x0E,                                      // A B C D
};

constexpr int WideCount(int wide) {
  int count = 0;
  for (; wide != 0; wide >>= 1) count += wide & 1;
  return count;
}

constexpr int CodabarBits(int wide, int wideModules) {
  int bits = 0;
  for (int e = 0; e < 7; ++e) {
    const int modules = (wide >> (6 - e)) & 1 ? wideModules : 1;
    bits <<= modules;
    if ((e & 1) == 0) bits |= (1 << modules) - 1;
  }
  return bits;
}

bool IsStartStop(char c) {
  return c >= 'A' && c <= 'D';
}

// MSI: each bit a bar and a space, 0 narrow bar and wide space, 1 wide bar
// and narrow space; a digit is four bits, most significant first.
constexpr int MSIBits(int digit) {
  int bits = 0;
  for (int b = 3; b >= 0; --b) bits = (bits << 3) | ((digit >> b) & 1 ? 6 : 4);
  return bits;
}

}  // namespace

int CBarCodeCodabar::CharacterPattern(int index, int wide) {
  return index >= 0 && index < 20 && (wide == 2 || wide == 3)
             ? CodabarBits(kCodabarWide[index], wide)
             : -1;
}

int CBarCodeCodabar::ModulesForElements(int n) {
  elementCount = n;
  if (n < 15) return 0;
  // Characters differ in length, so the module count is estimated from the
  // widths: the narrow bars and the narrow spaces (each below the middle of
  // the narrowest and the widest of their kind) average to a module, the
  // gain of the bars cancelling out. Without it the narrowest element would
  // be the module, too narrow by the gain.
  int64_t sum[2] = {}, count[2] = {};
  int32_t least[2] = {WidthOf(1), WidthOf(2)}, most[2] = {least[0], least[1]};
  for (int i = 1; i <= n; ++i) {
    least[i & 1 ? 0 : 1] = std::min(least[i & 1 ? 0 : 1], WidthOf(i));
    most[i & 1 ? 0 : 1] = std::max(most[i & 1 ? 0 : 1], WidthOf(i));
  }
  for (int i = 1; i <= n; ++i) {
    const int kind = i & 1 ? 0 : 1;
    if (2 * static_cast<int64_t>(WidthOf(i)) < static_cast<int64_t>(least[kind]) + most[kind]) {
      sum[kind] += WidthOf(i);
      ++count[kind];
    }
  }
  if (count[0] == 0 || count[1] == 0) return 0;
  const double module = (static_cast<double>(sum[0]) / static_cast<double>(count[0]) +
                         static_cast<double>(sum[1]) / static_cast<double>(count[1])) /
                        2;
  int64_t total = 0;
  for (int i = 1; i <= n; ++i) total += WidthOf(i);
  const double modules = module > 0 ? static_cast<double>(total) / module + 0.5 : 0;
  return modules >= 1 && modules < 1e6 ? static_cast<int>(modules) : 0;
}

char CBarCodeCodabar::ReadCharacter(int start, bool three) const {
  // Two or three wide elements.
  const int wideModules = three ? 3 : 2;
  for (int wides = 2; wides <= 3; ++wides) {
    const int pattern = ReadPattern(start, 1, 7, wideModules, 7 + wides * (wideModules - 1));
    if (pattern < 0) continue;
    for (int k = 0; k < 20; ++k)
      if (WideCount(kCodabarWide[k]) == wides &&
          CodabarBits(kCodabarWide[k], wideModules) == pattern)
        return kCodabarCharacters[k];
  }
  return 0;
}

bool CBarCodeCodabar::CheckGuards() {
  // The guards decide the width of wide elements for the whole symbol.
  for (bool three : {false, true}) {
    const char start = ReadCharacter(1, three);
    if (!IsStartStop(start)) continue;
    const char stop = ReadCharacter(elementCount - 6, three);
    if (!IsStartStop(stop)) return false;
    startCharacter = start;
    stopCharacter = stop;
    wideIsThree = three;
    return true;
  }
  return false;
}

bool CBarCodeCodabar::DecodeData(CBarCodeInformation& result) {
  const int n = elementCount;
  // Characters of seven elements and a gap: n = 8 k - 1. Start and stop
  // alone carry no data and are refused, like stripes that happen to have
  // their form.
  if (n < 23 || n > 259 || (n + 1) % 8 != 0) return false;
  std::memset(result.detail, 0, sizeof result.detail);
  result.detail[0] = static_cast<uint8_t>(startCharacter);
  result.detail[1] = static_cast<uint8_t>(stopCharacter);
  int32_t count = 0;
  for (int start = 9; start < n - 6; start += 8) {
    const char c = ReadCharacter(start, wideIsThree);
    if (c == 0) return false;
    result.detail[8 + count++] = static_cast<uint8_t>(c);
  }
  result.SetDetailInteger(1, count);
  result.kind = kBarCodeCodabar;
  return true;
}

int CBarCodeMSI::CheckMod10(const int* digits, int count) {
  // The digits of the same parity as the last one doubled (digit sums),
  // the others as they are.
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const bool doubled = ((count - 1 - i) & 1) == 0;
    const int d = doubled ? 2 * digits[i] : digits[i];
    sum += d >= 10 ? d - 9 : d;
  }
  return (10 - sum % 10) % 10;
}

int CBarCodeMSI::CheckLuhnLeft(const int* digits, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const int d = (i & 1) ? 2 * digits[i] : digits[i];
    sum += d >= 10 ? d - 9 : d;
  }
  return (10 - sum % 10) % 10;
}

int CBarCodeMSI::CheckMod11(const int* digits, int count, int highestWeight) {
  int sum = 0;
  int weight = 2;
  for (int i = count - 1; i >= 0; --i) {
    sum += digits[i] * weight;
    weight = weight == highestWeight ? 2 : weight + 1;
  }
  const int check = (11 - sum % 11) % 11;
  return check == 10 ? -1 : check;
}

int CBarCodeMSI::ModulesForElements(int n) {
  elementCount = n;
  if (n <= 4 || (n - 5) % 8 != 0 || (n - 5) / 8 <= 0) return -1;
  digitCount = (n - 5) / 8;
  return 12 * digitCount + 7;
}

bool CBarCodeMSI::CheckGuards() {
  return ReadPattern(1, 1, 2, 2, 3) == 6 && ReadPattern(elementCount - 2, 1, 3, 2, 4) == 9;
}

bool CBarCodeMSI::DecodeData(CBarCodeInformation& result) {
  if (digitCount < 1 || digitCount > kMaxDigits) return false;
  int digits[kMaxDigits];
  for (int i = 0; i < digitCount; ++i) {
    const int pattern = ReadPattern(3 + 8 * i, 1, 8, 2, 12);
    digits[i] = -1;
    for (int d = 0; d < 10 && pattern >= 0; ++d)
      if (MSIBits(d) == pattern) digits[i] = d;
    if (digits[i] < 0) return false;
  }
  // Guards of a bar and a space, and no check to rely on: the strokes of
  // text (the digits printed under another symbol) can read as MSI. Its
  // bars start and end together.
  if (!SymbolStandsAlone(3 * static_cast<int64_t>(moduleWidth), moduleWidth / 2)) return false;

  // Check digits are recognised by testing, as the symbol does not say
  // which it carries; at least one data digit stays before them.
  int count = digitCount;
  result.checkRead = result.checkComputed = result.checkRead2 = result.checkComputed2 = -1;
  const auto passesMod10 = [&](int n) {
    return digits[n] == CheckMod10(digits, n) || digits[n] == CheckLuhnLeft(digits, n);
  };
  const auto passesMod11 = [&](int n) {
    return digits[n] == CheckMod11(digits, n, 7) || digits[n] == CheckMod11(digits, n, 9);
  };
  if (count >= 2 && passesMod10(count - 1)) {
    result.checkRead = result.checkComputed = digits[--count];
    if (count >= 2 && (passesMod10(count - 1) || passesMod11(count - 1)))
      result.checkRead2 = result.checkComputed2 = digits[--count];
  } else if (count >= 2 && passesMod11(count - 1)) {
    result.checkRead = result.checkComputed = digits[--count];
  }

  std::memset(result.detail, 0, sizeof result.detail);
  result.SetDetailInteger(0, count);
  for (int i = 0; i < count; ++i) result.detail[4 + i] = static_cast<uint8_t>(digits[i]);
  result.kind = kBarCodeMSI;
  return true;
}

int CBarCodePharmacode::ModulesForElements(int n) {
  elementCount = n;
  // Bars at both ends.
  if (n < 5 || n > 31 || (n & 1) == 0) return -1;
  // Narrow bars are 1 module, spaces 2 and wide bars 3: with the bars told
  // apart at the middle of the narrowest and the widest, the symbol's
  // module count follows and the fit can take the gain out.
  int32_t least = WidthOf(1), most = least;
  for (int i = 3; i <= n; i += 2) {
    least = std::min(least, WidthOf(i));
    most = std::max(most, WidthOf(i));
  }
  // Bars all of one width fail the ratio test below whatever the module.
  if (most < 2 * static_cast<int64_t>(least)) return -1;
  // Quiet zones at least as wide as a wide bar (3 modules) on both sides:
  // the encoders draw 6, and a rectangle marked closely around the bars
  // keeps half of that. The rows around the symbol are looked at once it
  // has decoded (DecodeData).
  if (WidthOf(0) < most || WidthOf(n + 1) < most) return -1;
  // The spaces are all of one width, and a wide bar with a space is 5
  // modules where a narrow bar with a space is 3 (a ratio the bar gain does
  // not change): other symbols with bars of 1 and 3 modules (Standard 2 of
  // 5: 2), spaces of two widths or bars of 1 and 2 modules (MSI, also read
  // from its spaces: 1.5) are no pharmacodes.
  int64_t spaceLeast = WidthOf(2), spaceMost = spaceLeast, spaces = 0;
  for (int i = 2; i < n; i += 2) {
    spaceLeast = std::min<int64_t>(spaceLeast, WidthOf(i));
    spaceMost = std::max<int64_t>(spaceMost, WidthOf(i));
    spaces += WidthOf(i);
  }
  if (2 * spaceMost > 3 * spaceLeast) return -1;
  const double space = static_cast<double>(spaces) / ((n - 1) / 2);
  const double ratio = (most + space) / (least + space);
  if (ratio < 1.57 || ratio > 1.77) return -1;
  int modules = 2 * ((n - 1) / 2);
  for (int i = 1; i <= n; i += 2)
    modules += 2 * static_cast<int64_t>(WidthOf(i)) < static_cast<int64_t>(least) + most ? 1 : 3;
  return modules;
}

bool CBarCodePharmacode::DecodeData(CBarCodeInformation& result) {
  const int n = elementCount;
  if (n < 5 || n > 31) return false;
  int narrow = 0, wide = 0;
  for (int i = 1; i <= n; i += 2) {
    const int m = ModulesOf(i);
    if (narrow == 0 || m < narrow) narrow = m;
    if (m > wide) wide = m;
  }
  // Wide bars are three times as wide as narrow ones.
  if (wide / 3 < narrow - narrow / 5 || wide / 3 > narrow + narrow / 5) return false;
  // Every bar is narrow or wide, and the spaces are all of one width
  // between the two: without this, a piece of another symbol (a UPC-E
  // symbol less its ends, Standard 2 of 5 of two digits) reads as a
  // pharmacode.
  const int space = ModulesOf(2);
  if (space <= narrow || space >= wide) return false;
  for (int i = 1; i <= n; ++i) {
    const int m = ModulesOf(i);
    if ((i & 1) ? m != narrow && m != wide : m != space) return false;
  }
  // No start or stop pattern and no check: runs of bars in the rows of a
  // matrix symbol, or in a longer pattern, can have a pharmacode's form. Its
  // bars start and end together, white above and below them and over the
  // quiet zones; edges may move by half a narrow bar from row to row (a
  // symbol turned a little).
  if (!SymbolStandsAlone(static_cast<int64_t>(wide) * moduleWidth,
                         static_cast<int64_t>(narrow) * moduleWidth / 2))
    return false;
  const int bars = (n + 1) / 2;
  int32_t first = 0, second = 0;
  for (int p = 0; p < bars; ++p) {
    const bool isWide = ModulesOf(1 + 2 * p) == wide;
    first += (isWide ? 2 : 1) << (bars - 1 - p);
    second += (isWide ? 2 : 1) << p;
  }
  std::memset(result.detail, 0, sizeof result.detail);
  result.SetDetailInteger(0, first);
  result.SetDetailInteger(1, second);
  result.kind = kBarCodePharmacode;
  return true;
}
