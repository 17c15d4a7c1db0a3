#pragma once
// Code 39 and the symbologies written in it: the plain symbol with its
// optional modulo 43 check character, its full ASCII reading, the German
// pharmacy number (PZN) and the Italian pharmaceutical code (Code 32, a
// base-32 number of nine decimal digits). Wide elements are 2 modules.

#include <string>

#include "barcode/BarCode.h"

class CBarCodeCD39 : public CBarCode {
 public:
  using CBarCode::CBarCode;

  static constexpr int kMaxCharacters = 252;

  // The 13-module value of a character with its gap, as the pattern reader
  // sees it ("0" 5338, the start character 4826); -1 for values outside 0
  // to 42.
  static int CharacterPattern(int value);

  // Elements n > 18 with n - 19 a positive multiple of 10: the whole symbol
  // of (n - 19) / 10 data characters, start, stop and gaps included.
  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

  // Reads the data characters between start and stop into `values` and
  // stores their text in the detail block (length at byte 0, text from
  // byte 4); with `fullAscii` the shift pairs are read as one character.
  virtual bool DecodeCharacters(CBarCodeInformation& result, bool fullAscii);

  // The text of the first `count` entries of `values`.
  std::string TextOf(int count, bool fullAscii) const;

 protected:
  // True when the first `count` entries hold at least one shift character
  // and every one of them starts a pair of the full ASCII table.
  bool AllShiftsPaired(int count) const;
  // The data characters without a recognised check character, which goes
  // to both check fields of the result (-1 when there is none).
  int DataCountWithoutCheck(CBarCodeInformation& result) const;

  int32_t values[kMaxCharacters] = {};
  int32_t elementCount = 0;
  int32_t dataCount = 0;
};

class CBarCodePZN : public CBarCodeCD39 {
 public:
  using CBarCodeCD39::CBarCodeCD39;
  bool DecodeData(CBarCodeInformation& result) override;

  // The check digit of the data digits (five to seven, the last weighted
  // 7); -1 for a remainder of 10, which no symbol may have.
  static int CheckDigit(const std::string& digits);
};

class CBarCodeCD32 : public CBarCodeCD39 {
 public:
  using CBarCodeCD39::CBarCodeCD39;
  bool DecodeData(CBarCodeInformation& result) override;

  // The check digit of the eight data digits.
  static int CheckDigit(const char digits[8]);
};
