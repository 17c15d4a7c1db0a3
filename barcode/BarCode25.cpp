/*
 * Decodes the 2 of 5 symbologies by turning five element widths at a time into a bit pattern and
 * looking it up among the ten digits. The interleaved classes share one reader whose wide element
 * width is a member: their Decode runs the whole base decoding once with 3 modules and once with 2
 * and keeps one reading. Standard 2 of 5 reads bars only, with wide ones fixed at 3. The
 * variable-length classes must get their element count through ModulesForElements before guards or
 * data are read. ITF-14 and ITF-16 report the read and computed check digits without failing on a
 * difference.
 */
#include "barcode/BarCode25.h"

#include <cstring>

namespace {

// The five elements of each digit with the wide ones as 1 bits, the first
// element most significant, as the standard lists them.
constexpr int kWideElements25[10] = {0x06, 0x11, 0x09, 0x18, 0x05, 0x14, 0x0C, 0x03, 0x12, 0x0A};

// Digit 0 (0x06) has its third and fourth elements wide: with wide 2 that is 1 0 11 00 1, or 89.
constexpr int PatternBits25(int wide, int wideModules) {
  int bits = 0;
  for (int e = 0; e < 5; ++e) {
    const int modules = (wide >> (4 - e)) & 1 ? wideModules : 1;
    bits <<= modules;
    if ((e & 1) == 0) bits |= (1 << modules) - 1;
  }
  return bits;
}
static_assert(PatternBits25(0x06, 2) == 89 && PatternBits25(0x06, 3) == 369);

// A failed ReadPattern (-1) passes through as no digit, and so does a pattern with the right total
// but the wrong widths, such as 2, 2, 2, 2, 1 for wide 3.
int DigitOf(int pattern, int wideModules) {
  if (pattern < 0) return -1;
  for (int digit = 0; digit < 10; ++digit)
    if (PatternBits25(kWideElements25[digit], wideModules) == pattern) return digit;
  return -1;
}

}  // namespace

int CBarCodeInterleaved::DigitPattern(int digit, int wide) {
  return digit >= 0 && digit < 10 && (wide == 2 || wide == 3)
             ? PatternBits25(kWideElements25[digit], wide)
             : -1;
}

// For 1, 2, 3 the sum is 3 * 3 + 2 * 1 + 1 * 3 = 14, giving 6. The outer modulo turns 10 into 0
// when the sum is a multiple of ten.
int CBarCodeInterleaved::CheckDigit(const int* digits, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += digits[i] * (((count - 1 - i) & 1) ? 1 : 3);
  return (10 - sum % 10) % 10;
}

// wideModules must be set before each base call, since module counts, guards and digits all depend
// on it. The second reading goes to its own object so that the first survives; on equal spread the
// one with 3 modules wins.
bool CBarCodeInterleaved::Decode(double stripResolution, CBarCodeInformation& result) {
  // Near the rounding limits a symbol reads either way, once with a module
  // width that is off; the reading whose module widths agree best is kept.
  wideModules = 3;
  const bool three = CBarCode::Decode(stripResolution, result);
  CBarCodeInformation two;
  wideModules = 2;
  if (!CBarCode::Decode(stripResolution, two)) return three;
  if (three &&
      result.maxModuleWidth - result.minModuleWidth <= two.maxModuleWidth - two.minModuleWidth)
    return true;
  return result.CopyForStorage(two);
}

// Pairs take ten elements after the four of the start; the second digit of a pair begins one
// element later. Digit 3 reads elements 16, 18, 20, 22 and 24. ReadPattern gives the first element
// 1s even when it is a space, so one table serves bars and spaces.
int CBarCodeInterleaved::ReadDigit(int i) const {
  return DigitOf(ReadPattern((i / 2) * 10 + (i % 2) + 5, 2, 5, wideModules, 3 + 2 * wideModules),
                 wideModules);
}

bool CBarCodeInterleaved::CheckInterleavedGuards(int n) const {
  for (int i = 1; i <= 4; ++i)
    if (!CheckModules(i, 1)) return false;
  return CheckModules(n - 2, wideModules) && CheckModules(n - 1, 1) && CheckModules(n, 1);
}

namespace {

// Reads `count` digits; false when one is no digit.
template <class Decoder>
bool ReadDigits(const Decoder& decoder, int* digits, int count) {
  // Stops at the first failure and leaves the later entries unset, so callers must not use the
  // array then.
  for (int i = 0; i < count; ++i) {
    digits[i] = decoder(i);
    if (digits[i] < 0) return false;
  }
  return true;
}

}  // namespace

bool CBarCodeITF14::CheckGuards() {
  return CheckInterleavedGuards(77);
}

bool CBarCodeITF14::DecodeData(CBarCodeInformation& result) {
  int digits[14];
  if (!ReadDigits([this](int i) { return ReadDigit(i); }, digits, 14)) return false;
  std::memset(result.detail, 0, sizeof result.detail);
  for (int i = 0; i < 13; ++i) result.SetDetailInteger(i, digits[i]);
  result.checkRead = digits[13];
  result.checkComputed = CheckDigit(digits, 13);
  result.kind = kBarCodeITF14;
  return true;
}

bool CBarCodeITF16::CheckGuards() {
  return CheckInterleavedGuards(87);
}

bool CBarCodeITF16::DecodeData(CBarCodeInformation& result) {
  int digits[16];
  if (!ReadDigits([this](int i) { return ReadDigit(i); }, digits, 16)) return false;
  std::memset(result.detail, 0, sizeof result.detail);
  for (int i = 0; i < 15; ++i) result.detail[i] = static_cast<uint8_t>(digits[i]);
  result.checkRead = digits[15];
  result.checkComputed = CheckDigit(digits, 15);
  result.kind = kBarCodeITF16;
  return true;
}

// Needs at least one digit. 1, 2, 3, 6 is stored as "123" with 6 in both check fields, since 6 is
// the check digit of 1, 2, 3; 1, 2, 3, 5 is stored as "1235" with -1 in both.
void StoreTwoOfFive(CBarCodeInformation& result, const int* digits, int count, int32_t kind) {
  char text[CBarCodeInt25::kMaxDigits + 1];
  int length = 0;
  for (int i = 0; i < count - 1; ++i) text[length++] = static_cast<char>('0' + digits[i]);
  const int last = digits[count - 1];
  result.checkRead = result.checkComputed = -1;
  if (last == CBarCodeInterleaved::CheckDigit(digits, count - 1))
    result.checkRead = result.checkComputed = last;
  else
    text[length++] = static_cast<char>('0' + last);
  std::memset(result.detail, 0, sizeof result.detail);
  result.SetDetailText(0, text, length);
  result.kind = kind;
}

// For n = 27, d is 4 and the symbol has 36 modules with wide 2 or 45 with wide 3. The bound of 253
// digits keeps digitCount within kMaxDigits.
int CBarCodeInt25::ModulesForElements(int n) {
  elementCount = n;
  if (n <= 6 || (n - 7) % 5 != 0) return -1;
  const int d = (n - 7) / 5;
  // Two digits are refused: a row of another symbol has their form too
  // often.
  if (d < kMinDigits || d >= 254) return -1;
  digitCount = d - 1;
  return SymbolModules(d);
}

bool CBarCodeInt25::CheckGuards() {
  return CheckInterleavedGuards(elementCount);
}

bool CBarCodeInt25::DecodeData(CBarCodeInformation& result) {
  if (digitCount < 1 || digitCount > kMaxDigits) return false;
  int digits[kMaxDigits + 1];
  if (!ReadDigits([this](int i) { return ReadDigit(i); }, digits, digitCount + 1)) return false;
  StoreTwoOfFive(result, digits, digitCount + 1, kBarCodeInterleaved2of5);
  return true;
}

int CBarCodeStd25::ModulesForElements(int n) {
  elementCount = n;
  if (n <= 10 || (n - 11) % 10 != 0) return -1;
  const int d = (n - 11) / 10;
  if (d <= 1 || d >= 254) return -1;
  digitCount = d - 1;
  // Each digit takes 9 modules of bars and 5 of spaces; the start's 10 and the stop's 9 make up
  // the 19.
  return 14 * d + 19;
}

bool CBarCodeStd25::CheckGuards() {
  // Wide bars are 3 modules, in the guards as in the digits.
  static constexpr int kStart[6] = {3, 1, 3, 1, 1, 1};
  static constexpr int kStop[5] = {3, 1, 1, 1, 3};
  for (int k = 0; k < 6; ++k)
    if (!CheckModules(1 + k, kStart[k])) return false;
  for (int k = 0; k < 5; ++k)
    if (!CheckModules(elementCount - 4 + k, kStop[k])) return false;
  return true;
}

bool CBarCodeStd25::DecodeData(CBarCodeInformation& result) {
  if (digitCount < 1 || digitCount > kMaxDigits) return false;
  int digits[kMaxDigits + 1];
  // Each digit spans ten elements from element 7 on, its bars at every second one: digit 1 reads
  // 17, 19, 21, 23 and 25. The spaces carry no data and are skipped.
  const auto read = [this](int i) { return DigitOf(ReadPattern(10 * i + 7, 2, 5, 3, 9), 3); };
  if (!ReadDigits(read, digits, digitCount + 1)) return false;
  StoreTwoOfFive(result, digits, digitCount + 1, kBarCodeStandard2of5);
  return true;
}
