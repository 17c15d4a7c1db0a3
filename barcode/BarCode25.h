#pragma once
// The 2 of 5 family: Interleaved 2 of 5 (digits in pairs, the first in the
// bars, the second in the spaces) with its fixed-length forms ITF-14 and
// ITF-16, and Standard 2 of 5 (every digit in five bars). A digit has two
// wide elements of five; the GS1 modulo 10 check digit ends ITF-14 and
// ITF-16 and may end the other two.

#include <string>

#include "barcode/BarCode.h"

// Digit reading shared by the interleaved forms. Wide elements are read as
// 3 modules (the ratio most printers use) and as 2.
class CBarCodeInterleaved : public CBarCode {
 public:
  using CBarCode::CBarCode;

  bool Decode(double resolution, CBarCodeInformation& result) override;

  // The value of digit 0 to 9 as the pattern reader sees it, narrow
  // elements of 1 module and wide ones of `wide` (Interleaved "0": 89 with
  // wide 2; Standard "0" in its bars: 369 with wide 3); -1 otherwise.
  static int DigitPattern(int digit, int wide);

  // The GS1 check digit of `count` digits: weight 3 on the last digit and
  // on every second one before it.
  static int CheckDigit(const int* digits, int count);

 protected:
  // Digit `i` of the data (0 being the first after the start pattern); -1
  // when its five elements are no digit.
  int ReadDigit(int i) const;
  // Start pattern of four narrow elements, stop pattern of `elements`
  // elements (n - 2 to n): wide bar, narrow space, narrow bar.
  bool CheckInterleavedGuards(int elements) const;
  // Modules of a symbol of `digits` digits with the current wide elements.
  int SymbolModules(int digits) const {
    return 4 + digits * (3 + 2 * wideModules) + wideModules + 2;
  }

  int wideModules = 2;
};

class CBarCodeITF14 : public CBarCodeInterleaved {
 public:
  using CBarCodeInterleaved::CBarCodeInterleaved;
  int GetElementCount() const override { return 77; }
  int GetModuleCount() const override { return wideModules == 2 ? 105 : SymbolModules(14); }
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;
};

class CBarCodeITF16 : public CBarCodeInterleaved {
 public:
  using CBarCodeInterleaved::CBarCodeInterleaved;
  int GetElementCount() const override { return 87; }
  int GetModuleCount() const override { return wideModules == 2 ? 119 : SymbolModules(16); }
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;
};

class CBarCodeInt25 : public CBarCodeInterleaved {
 public:
  using CBarCodeInterleaved::CBarCodeInterleaved;
  static constexpr int kMaxDigits = 252;
  static constexpr int kMinDigits = 4;
  // n = 5 d + 7 elements for d digits, 4 <= d < 254: the whole symbol of
  // 7 d + 8 modules (9 d + 9 with wide elements of 3).
  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

 protected:
  int32_t elementCount = 0;
  int32_t digitCount = 0;  // the digits before the last one
};

class CBarCodeStd25 : public CBarCode {
 public:
  using CBarCode::CBarCode;
  static constexpr int kMaxDigits = 252;
  // n = 10 d + 11 elements for d digits, 1 < d < 254: the whole symbol of
  // 14 d + 19 modules.
  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

 protected:
  int32_t elementCount = 0;
  int32_t digitCount = 0;  // the digits before the last one
};

// Stores a 2 of 5 reading: the digits before the last one as text, the
// last one as a recognised check digit in both check fields or appended
// to the text.
void StoreTwoOfFive(CBarCodeInformation& result, const int* digits, int count, int32_t kind);
