/*
 * Decodes Code 128 from a row's element widths. ModulesForElements has to run first, because the
 * stop check and DecodeData locate their elements by the counts it stores. DecodeData takes the
 * first code set from the start character, then walks the data characters, carrying set, shift and
 * FNC4 state from one to the next while it adds up the weighted check sum. The values go into the
 * result's symbol list, and the text is built from that list at the end. A differing check
 * character does not fail the reading: both values are left in the result for comparison.
 */
#include "barcode/BarCode128.h"

#include <cstring>

namespace {

// Element widths of the characters 0 to 105 as the standard lists them
// (bar, space, bar, space, bar, space), and the first six of the stop
// character as 106.
constexpr const char* kWidths[107] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "233111",
};

// Bars become 1s and spaces 0s, the form ReadPattern answers in: "211412" gives 11 0 1 0000 1 00,
// which is 1668.
constexpr int PatternBits(const char* widths) {
  int bits = 0;
  for (int e = 0; e < 6; ++e) {
    const int modules = widths[e] - '0';
    bits <<= modules;
    if ((e & 1) == 0) bits |= (1 << modules) - 1;
  }
  return bits;
}
static_assert(PatternBits(kWidths[103]) == 1668 && PatternBits(kWidths[104]) == 1680 &&
              PatternBits(kWidths[105]) == 1692);

// The start values 103 to 105 follow the order of CodeSet, so subtracting this one gives the set.
constexpr int kStartA = 103;
constexpr int kStop128 = 106;
constexpr int kFNC1Value = 102;
constexpr int kSymbolLimit = CBarCodeInformation::kSymbolCapacity;

}  // namespace

int CBarCodeCD128::CharacterPattern(int value) {
  return value >= 0 && value < kStop128 ? PatternBits(kWidths[value]) : -1;
}

// With n = 25 there are four groups of six plus the seventh element of the stop, so charCount is
// 3: start, one data character and check.
int CBarCodeCD128::ModulesForElements(int n) {
  elementCount = n;
  if (n <= 0 || (n - 1) % 6 != 0 || (n - 1) / 6 <= 1) return -1;
  charCount = (n - 1) / 6 - 1;
  return 11 * ((n - 1) / 6);
}

bool CBarCodeCD128::CheckGuards() {
  static constexpr int kStopModules[7] = {2, 3, 3, 1, 1, 1, 2};
  for (int k = 0; k < 7; ++k)
    if (!CheckModules(elementCount - 6 + k, kStopModules[k])) return false;
  return true;
}

// A stop pattern is found as 106, so it can be told from an unreadable character; the data loop
// refuses both.
int CBarCodeCD128::ReadCharacter(int start, int index) {
  const int pattern = ReadPattern(start, 1, 6, 4, 11);
  if (pattern < 0) return -1;
  for (int value = 0; value <= kStop128; ++value) {
    if (PatternBits(kWidths[value]) != pattern) continue;
    if (index >= 0 && index < kMaxCharacters) values[index] = value;
    return value;
  }
  return -1;
}

bool CBarCodeCD128::DecodeData(CBarCodeInformation& result) {
  std::memset(result.detail, 0, sizeof result.detail);
  result.symbolCount = 0;
  if (charCount < 2 || charCount > kMaxCharacters) return false;
  const int start = ReadCharacter(1, -1);
  if (start < kStartA || start >= kStop128) return false;
  startSet = currentSet = start - kStartA;
  shift = fnc4Pending = fnc4Latched = false;

  // Every value is appended with a bound: data up to 252 values, the FNC1
  // separators up to the capacity of the list.
  int32_t count = 0;
  const auto append = [&](int32_t value, int limit) {
    if (count >= limit) return false;
    result.symbols[count++] = value;
    return true;
  };
  int sum = start;
  // Element 1 begins the start character, so data begins at 7 and the check character at 6 *
  // charCount - 5. For charCount 3 these are 7 and 13, and the loop runs once.
  for (int i = 0; i <= charCount - 3; ++i) {
    const int value = ReadCharacter(7 + 6 * i, i + 1);
    if (value < 0 || value >= kStartA) return false;
    sum += (i + 1) * value;
    int32_t set = currentSet;
    // SHIFT swaps A and B for this one character; currentSet stays, so the next one is back in the
    // old set.
    if (shift && set != kSetC) set = set == kSetA ? kSetB : kSetA;
    shift = false;

    if (value == kFNC1Value) {
      if (!append(-1, kSymbolLimit)) return false;
    } else if (set == kSetC) {
      // A value below 100 stands for two digits: 42 appends '4' and '2'.
      if (value < 100) {
        if (!append('0' + value / 10, kMaxCharacters) || !append('0' + value % 10, kMaxCharacters))
          return false;
      } else {
        currentSet = value == 100 ? kSetB : kSetA;
      }
    } else if (value < 96) {
      // Set A holds control codes from 64 on: value 65 is code 1 there, but 'a' (97) in set B.
      int32_t code = set == kSetB ? value + 32 : value < 64 ? value + 32 : value - 64;
      // While the extended characters are latched on, a single FNC4 turns them off for one
      // character, hence the comparison.
      if (fnc4Pending != fnc4Latched) code += 128;
      fnc4Pending = false;
      if (!append(code, kMaxCharacters)) return false;
    } else if (value == 98) {
      shift = true;
    } else if (value == 99) {
      currentSet = kSetC;
    } else if ((value == 100 && set == kSetB) || (value == 101 && set == kSetA)) {
      // FNC4: one marks the next character, two in a row switch the
      // extended characters on or off.
      if (fnc4Pending) {
        fnc4Latched = !fnc4Latched;
        fnc4Pending = false;
      } else {
        fnc4Pending = true;
      }
    } else if (value == 100 || value == 101) {
      currentSet = value == 100 ? kSetB : kSetA;
    }
    // FNC2 (97) and FNC3 (96) carry nothing.
  }

  // Start B (104) with the one value 33 ('A') sums to 104 + 1 * 33 = 137, so the computed check is
  // 34.
  const int check = ReadCharacter(6 * charCount - 5, 0);
  if (check < 0) return false;
  result.checkRead = check;
  result.checkComputed = sum % 103;
  result.symbolCount = count;

  // The text leaves the separators out; past 252 values it is cut to 252
  // with "..." as its last three characters.
  char text[kMaxCharacters];
  int length = 0;
  const int shown = count > kMaxCharacters ? kMaxCharacters : count;
  for (int k = 0; k < shown; ++k) {
    const int32_t value =
        count > kMaxCharacters && k >= kMaxCharacters - 3 ? '.' : result.symbols[k];
    if (value >= 0) text[length++] = static_cast<char>(value);
  }
  result.SetDetailText(0, text, length);
  std::memcpy(result.detail, &shown, 4);
  result.kind = kBarCodeCode128;
  return true;
}
