#include "barcode/BarCodeEAN.h"

namespace {

// Characters as the pattern reader sees them: the first element's modules
// as 1s. A left-half character of set A and a right-half character of set C
// with the same digit read alike.
constexpr int kSetACPatterns[10] = {114, 102, 108, 66, 92, 78, 80, 68, 72, 116};
constexpr int kSetBPatterns[10] = {88, 76, 100, 94, 98, 70, 122, 110, 118, 104};

// Parity of the five characters after the first (set A = 1) to the leading
// digit of an EAN-13 symbol.
int LeadingDigit(int parity) {
  switch (parity) {
    case 31:
      return 0;
    case 20:
      return 1;
    case 18:
      return 2;
    case 17:
      return 3;
    case 12:
      return 4;
    case 6:
      return 5;
    case 3:
      return 6;
    case 10:
      return 7;
    case 9:
      return 8;
    case 5:
      return 9;
    default:
      return -1;
  }
}

// Parity of the six UPC-E characters (set A = 1) to the check digit, for
// number system 0; number system 1 uses the complement of each pattern.
constexpr int kUPCEParity[10] = {7, 11, 13, 14, 19, 25, 28, 21, 22, 26};

}  // namespace

int CBarCodeEAN13::CheckDigit(const int* digits, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += digits[i] * (((count - 1 - i) & 1) ? 1 : 3);
  return (10 - sum % 10) % 10;
}

int CBarCodeEAN13::ReadDigit(int start, CodeSet set) const {
  const int pattern = ReadPattern(start, 1, 4, 4, 7);
  if (pattern < 0) return -1;
  const int* table = set == kSetAC ? kSetACPatterns : kSetBPatterns;
  for (int digit = 0; digit < 10; ++digit)
    if (table[digit] == pattern) return digit;
  return -1;
}

int CBarCodeEAN13::ReadDigitAndParity(int start, int& parity) const {
  int bit = 1;
  int digit = ReadDigit(start, kSetAC);
  if (digit < 0) {
    digit = ReadDigit(start, kSetB);
    bit = 0;
  }
  parity = (parity << 1) | bit;
  return digit;
}

bool CBarCodeEAN13::CutFromLongerSymbol() const {
  if (ModulesOf(expectedElements - 1) >= 7) return false;
  // A rectangle marked tight against both ends of the symbol reads; one
  // that leaves a quiet zone before the symbol but ends right after it
  // has the form of the cut.
  return ElementsAfterSymbol() > 0 || ModulesOf(0) >= 7;
}

bool CBarCodeEAN13::CheckGuards() {
  for (int i : {1, 2, 3, 28, 29, 30, 31, 32, 57, 58, 59})
    if (!CheckModules(i, 1)) return false;
  return true;
}

bool CBarCodeEAN13::ReadEAN13(int digits[12], int& check) const {
  digits[1] = ReadDigit(4, kSetAC);
  if (digits[1] < 0) return false;
  int parity = 0;
  for (int k = 0; k < 5; ++k) {
    digits[2 + k] = ReadDigitAndParity(8 + 4 * k, parity);
    if (digits[2 + k] < 0) return false;
  }
  digits[0] = LeadingDigit(parity);
  if (digits[0] < 0) return false;
  for (int k = 0; k < 5; ++k) {
    digits[7 + k] = ReadDigit(33 + 4 * k, kSetAC);
    if (digits[7 + k] < 0) return false;
  }
  check = ReadDigit(53, kSetAC);
  return check >= 0;
}

void CBarCodeEAN13::StoreEAN13(CBarCodeInformation& result, const int digits[12], int check,
                               int32_t kind) {
  for (int i = 0; i < 12; ++i) result.SetDetailInteger(i, digits[i]);
  result.checkRead = check;
  result.checkComputed = CheckDigit(digits, 12);
  result.kind = kind;
}

bool CBarCodeEAN13::DecodeData(CBarCodeInformation& result) {
  int digits[12], check;
  if (!ReadEAN13(digits, check)) return false;
  StoreEAN13(result, digits, check, kBarCodeEAN13);
  return true;
}

// A UPC-A symbol is an EAN-13 symbol with leading digit 0.
bool CBarCodeUPCA::DecodeData(CBarCodeInformation& result) {
  int digits[12], check;
  if (!ReadEAN13(digits, check) || digits[0] != 0) return false;
  StoreEAN13(result, digits, check, kBarCodeUPCA);
  return true;
}

// Japanese article numbers carry the prefixes 45 and 49.
bool CBarCodeJAN::DecodeData(CBarCodeInformation& result) {
  int digits[12], check;
  if (!ReadEAN13(digits, check) || digits[0] != 4 || (digits[1] != 5 && digits[1] != 9))
    return false;
  StoreEAN13(result, digits, check, kBarCodeJAN);
  return true;
}

// Book numbers carry the prefix 978.
bool CBarCodeISBN::DecodeData(CBarCodeInformation& result) {
  int digits[12], check;
  if (!ReadEAN13(digits, check) || digits[0] != 9 || digits[1] != 7 || digits[2] != 8) return false;
  StoreEAN13(result, digits, check, kBarCodeISBN);
  return true;
}

bool CBarCodeEAN08::CheckGuards() {
  // The last two elements of the end guard are not tested.
  for (int i : {1, 2, 3, 20, 21, 22, 23, 24, 41})
    if (!CheckModules(i, 1)) return false;
  return true;
}

bool CBarCodeEAN08::DecodeData(CBarCodeInformation& result) {
  if (CutFromLongerSymbol()) return false;
  int digits[7];
  for (int k = 0; k < 4; ++k) {
    digits[k] = ReadDigit(4 + 4 * k, kSetAC);
    if (digits[k] < 0) return false;
  }
  for (int k = 0; k < 3; ++k) {
    digits[4 + k] = ReadDigit(25 + 4 * k, kSetAC);
    if (digits[4 + k] < 0) return false;
  }
  const int check = ReadDigit(37, kSetAC);
  if (check < 0) return false;
  for (int i = 0; i < 7; ++i) result.SetDetailInteger(i, digits[i]);
  result.checkRead = check;
  result.checkComputed = CheckDigit(digits, 7);
  result.kind = kBarCodeEAN8;
  return true;
}

bool CBarCodeUPCE6::CheckGuards() {
  for (int i : {1, 2, 3, 28, 29, 30, 31, 32, 33})
    if (!CheckModules(i, 1)) return false;
  return true;
}

bool CBarCodeUPCE6::DecodeData(CBarCodeInformation& result) {
  if (CutFromLongerSymbol()) return false;
  int d[7];  // d[1] to d[6]
  int parity = 0;
  for (int k = 0; k < 6; ++k) {
    d[1 + k] = ReadDigitAndParity(4 + 4 * k, parity);
    if (d[1 + k] < 0) return false;
  }
  int numberSystem = -1, check = -1;
  for (int digit = 0; digit < 10 && check < 0; ++digit) {
    if (parity == kUPCEParity[digit]) {
      numberSystem = 0;
      check = digit;
    } else if (parity == (~kUPCEParity[digit] & 0x3F)) {
      numberSystem = 1;
      check = digit;
    }
  }
  if (check < 0) return false;

  // Manufacturer and product digits by the sixth digit.
  int manufacturer[5] = {}, product[3] = {};
  int m, p;
  if (d[6] <= 2) {
    m = 2;
    p = 3;
  } else if (d[6] == 3) {
    m = 3;
    p = 2;
  } else if (d[6] == 4) {
    m = 4;
    p = 1;
  } else {
    m = 5;
    p = 1;
  }
  for (int i = 0; i < m; ++i) manufacturer[i] = d[1 + i];
  if (d[6] <= 4)
    for (int i = 0; i < p; ++i) product[i] = d[1 + m + i];
  else
    product[0] = d[6];

  // The UPC-A form: 0, number system, five manufacturer digits, five
  // product digits.
  int upca[12] = {0, numberSystem};
  for (int i = 0; i < m; ++i) upca[2 + i] = manufacturer[i];
  if (d[6] <= 2) upca[4] = d[6];
  for (int i = 0; i < p; ++i) upca[12 - p + i] = product[i];

  result.SetDetailInteger(0, d[6]);
  result.SetDetailInteger(1, numberSystem);
  result.SetDetailInteger(2, m);
  for (int i = 0; i < m; ++i) result.SetDetailInteger(3 + i, manufacturer[i]);
  result.SetDetailInteger(8, p);
  for (int i = 0; i < p; ++i) result.SetDetailInteger(9 + i, product[i]);
  result.checkRead = check;
  result.checkComputed = CheckDigit(upca, 12);
  result.kind = kBarCodeUPCE;
  return true;
}
