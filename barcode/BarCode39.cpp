#include "barcode/BarCode39.h"

#include <cstring>

namespace {

// The characters of values 0 to 42 and, for each, its nine elements (bar,
// space, bar, ...) with the wide ones as 1 bits, the first element most
// significant, as the standard lists them.
constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr int kWideElements39[43] = {
    0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
    0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
    0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
    0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,                              // U-Z
    0x085, 0x184, 0x0C4, 0x0A8, 0x0A2, 0x08A, 0x02A,                       // - . space $ / + %
};
constexpr int kStartStopWide = 0x094;

// The modules of nine elements as the pattern reader sees them, the first
// element's as 1s, with wide elements of 2 modules.
constexpr int ElementBits(int wide) {
  int bits = 0;
  for (int e = 0; e < 9; ++e) {
    const int modules = (wide >> (8 - e)) & 1 ? 2 : 1;
    bits <<= modules;
    if ((e & 1) == 0) bits |= (1 << modules) - 1;
  }
  return bits;
}

// A character followed by its gap of one module.
constexpr int CharacterBits(int wide) {
  return ElementBits(wide) << 1;
}

constexpr int kStartWithGap = CharacterBits(kStartStopWide);
constexpr int kStop39 = ElementBits(kStartStopWide);
static_assert(kStartWithGap == 4826 && kStop39 == 2413 && CharacterBits(0x034) == 5338);

int ValueOfPattern(int pattern) {
  for (int value = 0; value < 43; ++value)
    if (CharacterBits(kWideElements39[value]) == pattern) return value;
  return -1;
}

bool IsShift(char c) {
  return c == '$' || c == '%' || c == '+' || c == '/';
}

// The character of a full ASCII pair; -1 when the pair is not one.
// Control characters show as an asterisk.
int FullAsciiPair(char shift, char c) {
  if (c < 'A' || c > 'Z') return -1;
  switch (shift) {
    case '$':
      return '*';
    case '+':
      return c - 'A' + 'a';
    case '/':
      if (c <= 'L') return c - 'A' + '!';
      if (c == 'O') return '/';
      if (c == 'Z') return ':';
      return -1;
    case '%':
      if (c <= 'E') return '*';
      if (c <= 'J') return c - 'F' + ';';
      if (c <= 'O') return c - 'K' + '[';
      if (c <= 'S') return c - 'P' + '{';
      if (c == 'V') return '@';
      if (c == 'W') return '`';
      return '*';  // U, T, X, Y, Z
    default:
      return -1;
  }
}

}  // namespace

int CBarCodeCD39::CharacterPattern(int value) {
  return value >= 0 && value < 43 ? CharacterBits(kWideElements39[value]) : -1;
}

int CBarCodeCD39::ModulesForElements(int n) {
  elementCount = n;
  if (n <= 18 || (n - 19) % 10 != 0 || (n - 19) / 10 <= 0) return -1;
  dataCount = (n - 19) / 10;
  // Start and its gap (13), 13 per data character, stop (12).
  return 13 * dataCount + 25;
}

bool CBarCodeCD39::CheckGuards() {
  return ReadPattern(1, 1, 10, 2, 13) == kStartWithGap &&
         ReadPattern(elementCount - 8, 1, 9, 2, 12) == kStop39;
}

std::string CBarCodeCD39::TextOf(int count, bool fullAscii) const {
  std::string text;
  char pending = 0;
  for (int j = 0; j < count && j < kMaxCharacters; ++j) {
    const char c = kCharacters[values[j]];
    if (fullAscii) {
      if (pending != 0) {
        const char shift = pending;
        pending = 0;
        const int paired = FullAsciiPair(shift, c);
        if (paired >= 0) {
          text.push_back(static_cast<char>(paired));
          continue;
        }
        text.push_back(shift);
      }
      if (IsShift(c)) {
        pending = c;
        continue;
      }
    }
    text.push_back(c);
  }
  // A shift character at the end starts no pair: it is data (plain Code 39
  // ends "10%" like this).
  if (pending != 0) text.push_back(pending);
  return text;
}

bool CBarCodeCD39::AllShiftsPaired(int count) const {
  bool paired = false;
  for (int j = 0; j < count && j < kMaxCharacters; ++j) {
    const char c = kCharacters[values[j]];
    if (!IsShift(c)) continue;
    if (j + 1 >= count || FullAsciiPair(c, kCharacters[values[j + 1]]) < 0) return false;
    paired = true;
    ++j;
  }
  return paired;
}

int CBarCodeCD39::DataCountWithoutCheck(CBarCodeInformation& result) const {
  result.checkRead = result.checkComputed = -1;
  // The last character is a check character when it is the modulo 43 sum
  // of the characters before it; a lone character has none before it and
  // is data.
  if (dataCount < 2) return dataCount;
  int sum = 0;
  for (int j = 0; j < dataCount - 1; ++j) sum += values[j];
  if (sum % 43 != values[dataCount - 1]) return dataCount;
  result.checkRead = result.checkComputed = values[dataCount - 1];
  return dataCount - 1;
}

bool CBarCodeCD39::DecodeCharacters(CBarCodeInformation& result, bool fullAscii) {
  if (dataCount < 0 || dataCount > kMaxCharacters) return false;
  for (int j = 0; j < dataCount; ++j) {
    const int value = ValueOfPattern(ReadPattern(11 + 10 * j, 1, 10, 2, 13));
    if (value < 0) return false;
    values[j] = value;
  }
  const std::string text = TextOf(dataCount, fullAscii);
  result.SetDetailText(0, text.data(), static_cast<int32_t>(text.size()));
  return true;
}

bool CBarCodeCD39::DecodeData(CBarCodeInformation& result) {
  std::memset(result.detail, 0, sizeof result.detail);
  if (!DecodeCharacters(result, false)) return false;
  const int count = DataCountWithoutCheck(result);
  // The text is written again without a recognised check character.
  std::memset(result.detail, 0, sizeof result.detail);
  const std::string text = TextOf(count, false);
  result.SetDetailText(0, text.data(), static_cast<int32_t>(text.size()));
  result.kind = kBarCodeCode39;
  return true;
}

int CBarCodePZN::CheckDigit(const std::string& digits) {
  const int count = static_cast<int>(digits.size());
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += (digits[i] - '0') * (8 - count + i);
  const int check = sum % 11;
  return check == 10 ? -1 : check;
}

bool CBarCodePZN::DecodeData(CBarCodeInformation& result) {
  std::memset(result.detail, 0, sizeof result.detail);
  if (!DecodeCharacters(result, false)) return false;
  const std::string text = result.DetailText(0);
  if (text.size() < 7 || text.size() > 9 || text[0] != '-') return false;
  for (size_t i = 1; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  const std::string digits = text.substr(1, text.size() - 2);
  const int check = CheckDigit(digits);
  if (check < 0) return false;
  result.checkRead = text.back() - '0';
  result.checkComputed = check;
  std::memset(result.detail, 0, sizeof result.detail);
  result.SetDetailText(0, "PZN-", 4);
  result.SetDetailText(16, digits.data(), static_cast<int32_t>(digits.size()));
  result.kind = kBarCodePZN;
  return true;
}

int CBarCodeCD32::CheckDigit(const char digits[8]) {
  int sum = 0;
  for (int i = 0; i < 8; ++i) {
    const int d = digits[i] - '0';
    if (i % 2 == 0) {
      sum += d;
    } else {
      const int twice = 2 * d;
      sum += twice >= 10 ? twice - 9 : twice;
    }
  }
  return sum % 10;
}

bool CBarCodeCD32::DecodeData(CBarCodeInformation& result) {
  static constexpr char kAlphabet[] = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
  if (elementCount != 79) return false;
  std::memset(result.detail, 0, sizeof result.detail);
  if (!DecodeCharacters(result, false)) return false;
  const std::string text = result.DetailText(0);
  if (text.size() != 6) return false;
  int64_t number = 0;
  for (char c : text) {
    const char* at = c != 0 ? std::strchr(kAlphabet, c) : nullptr;
    if (at == nullptr) return false;
    number = number * 32 + (at - kAlphabet);
  }
  // Six base-32 digits reach 2^30 - 1; ten decimal digits do not fit.
  if (number >= 1000000000) return false;
  char digits[10];
  for (int i = 8; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + number % 10);
    number /= 10;
  }
  result.checkRead = digits[8] - '0';
  result.checkComputed = CheckDigit(digits);
  std::memset(result.detail, 0, sizeof result.detail);
  result.SetDetailText(0, "A", 1);
  result.SetDetailText(16, digits, 8);
  result.kind = kBarCodeCode32;
  return true;
}
