#pragma once
// Code 128 with its code sets A, B and C, SHIFT, FNC1 and FNC4. Besides the
// text, a reading leaves the symbol's values in the result (character codes,
// -1 for each FNC1) for the GS1 interpretation.

#include "barcode/BarCode.h"

class CBarCodeCD128 : public CBarCode {
 public:
  using CBarCode::CBarCode;

  static constexpr int kMaxCharacters = 252;

  // The 11-module value of character value 0 to 105 as the pattern reader
  // sees it (the start characters 1668, 1680 and 1692); -1 otherwise.
  static int CharacterPattern(int value);

  // Elements n > 0 with n - 1 a multiple of 6 and (n - 1) / 6 > 1.
  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

 protected:
  enum CodeSet : int32_t { kSetA = 0, kSetB = 1, kSetC = 2 };

  // The value (0 to 106) of the character at element `start`, kept in
  // `values[index]` when `index` is 0 or more; -1 when it is none.
  int ReadCharacter(int start, int index);

  int32_t elementCount = 0;
  int32_t startSet = kSetA;
  int32_t currentSet = kSetA;
  bool shift = false;
  bool fnc4Pending = false;
  bool fnc4Latched = false;
  int32_t charCount = 0;  // start to check character inclusive
  // Entry 0 the check character, entries 1 on the data characters.
  int32_t values[kMaxCharacters] = {};
};
