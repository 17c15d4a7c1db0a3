#pragma once
// Codabar, MSI and the Laetus pharmacode: the remaining linear symbologies
// of two element widths.

#include "barcode/BarCode.h"

class CBarCodeCodabar : public CBarCode {
 public:
  using CBarCode::CBarCode;

  // The value of the character at `index` of "0123456789-$:/.+ABCD" as the
  // pattern reader sees it (seven elements without the gap), wide elements
  // of `wide` modules (2 or 3); -1 otherwise.
  static int CharacterPattern(int index, int wide);

  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

 protected:
  // The character at element `start`, '\0' when it is none.
  char ReadCharacter(int start, bool wideIsThree) const;

  int32_t elementCount = 0;
  char startCharacter = 0;
  char stopCharacter = 0;
  bool wideIsThree = false;  // the guards read with wide elements of 3 modules
};

class CBarCodeMSI : public CBarCode {
 public:
  using CBarCode::CBarCode;
  static constexpr int kMaxDigits = 252;

  // The modulo 10 and modulo 11 check digits tested on the last digits:
  // -1 when the test has no digit (a remainder that leaves 10).
  static int CheckMod10(const int* digits, int count);                     // doubled from the right
  static int CheckLuhnLeft(const int* digits, int count);                  // doubled from the left
  static int CheckMod11(const int* digits, int count, int highestWeight);  // 7 IBM, 9 NCR

  // n = 8 d + 5 elements for d > 0 digits: the whole symbol of 12 d + 7
  // modules.
  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

 protected:
  int32_t elementCount = 0;
  int32_t digitCount = 0;
};

class CBarCodePharmacode : public CBarCode {
 public:
  using CBarCode::CBarCode;
  int ModulesForElements(int elementCount) override;
  bool CheckGuards() override { return true; }
  bool DecodeData(CBarCodeInformation& result) override;

 protected:
  int32_t elementCount = 0;
};
