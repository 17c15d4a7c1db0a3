#pragma once
// Decoders of the EAN/UPC family: EAN-13 with its UPC-A, JAN and ISBN
// readings, EAN-8 and UPC-E. No add-on symbols are read; a wrong check
// digit does not reject a symbol (both check digits are kept).

#include "barcode/BarCode.h"

class CBarCodeEAN13 : public CBarCode {
 public:
  using CBarCode::CBarCode;

  enum CodeSet { kSetAC, kSetB };

  int GetElementCount() const override { return 59; }
  int GetModuleCount() const override { return 95; }
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;

  // The modulo 10 check digit of `count` digits with weights 3 and 1, the
  // last digit weighted 3.
  static int CheckDigit(const int* digits, int count);

 protected:
  // Digit 0 to 9 of the character at element `start` in the given code
  // set, or -1.
  int ReadDigit(int start, CodeSet set) const;
  // Reads the character at `start` in set A, else in set B, and shifts its
  // set into `parity` (set A = 1); -1 when it reads in neither.
  int ReadDigitAndParity(int start, int& parity) const;
  // Reads the 13 digits; true when the guards, characters and parity fit.
  bool ReadEAN13(int digits[12], int& check) const;
  // True when the space after the end guard is narrower than the quiet
  // zone of 7 modules and more bars follow it, or the row ends there after
  // a full quiet zone before the symbol: the symbol may then be a piece of
  // a longer one (the left half of an EAN-13 symbol and the first bars of
  // its right half have the form of a UPC-E or an EAN-8 symbol).
  bool CutFromLongerSymbol() const;
  // Stores an EAN-13 reading as `kind` (detail: d0 to d11).
  static void StoreEAN13(CBarCodeInformation& result, const int digits[12], int check,
                         int32_t kind);
};

class CBarCodeUPCA : public CBarCodeEAN13 {
 public:
  using CBarCodeEAN13::CBarCodeEAN13;
  bool DecodeData(CBarCodeInformation& result) override;
};

class CBarCodeJAN : public CBarCodeEAN13 {
 public:
  using CBarCodeEAN13::CBarCodeEAN13;
  bool DecodeData(CBarCodeInformation& result) override;
};

class CBarCodeISBN : public CBarCodeEAN13 {
 public:
  using CBarCodeEAN13::CBarCodeEAN13;
  bool DecodeData(CBarCodeInformation& result) override;
};

class CBarCodeEAN08 : public CBarCodeEAN13 {
 public:
  using CBarCodeEAN13::CBarCodeEAN13;
  int GetElementCount() const override { return 43; }
  int GetModuleCount() const override { return 67; }
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;
};

class CBarCodeUPCE6 : public CBarCodeEAN13 {
 public:
  using CBarCodeEAN13::CBarCodeEAN13;
  int GetElementCount() const override { return 33; }
  int GetModuleCount() const override { return 51; }
  bool CheckGuards() override;
  bool DecodeData(CBarCodeInformation& result) override;
};
