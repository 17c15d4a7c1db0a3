#pragma once
// Health Industry Bar Code data: the text of a Code 39 or Code 128 symbol
// read as HIBC primary data (labeler, product, unit of measure), secondary
// data (quantity, expiration date, lot or serial number, link character) or
// both joined by "/", with the modulo 43 check character.

#include "barcode/BarCode128.h"
#include "barcode/BarCode39.h"
#include "barcode/BarCodeInformation.h"

// HIBC field numbers; the names of their pairs are HIBCFieldName's.
enum class HIBCField {
  kFlag = 0,
  kLabeler = 1,
  kProduct = 2,
  kUnitOfMeasure = 3,
  kExpirationDate = 4,
  kQuantity = 5,
  kLot = 6,
  kSerial = 7,
  kLink = 8,
  kCheck = 9,
};

const char* HIBCFieldName(HIBCField field);

// The fixed text fields of the detail block of the HIBC kinds.
struct HIBCDetail {
  // HIBC (Primary)
  static constexpr int kLabeler = 0;  // 4 characters and NUL
  static constexpr int kProduct = 5;  // up to 18 characters and NUL
  static constexpr int kUnitOfMeasure = 24;
  // HIBC (Secondary)
  static constexpr int kQuantity = 0;        // up to 5 characters and NUL
  static constexpr int kExpirationDate = 6;  // CCYYMMDDHH and NUL
  static constexpr int kLotOrSerial = 31;    // up to 18 characters and NUL
  static constexpr int kLink = 50;
};

class CBarCodeHIBCDecode {
 public:
  virtual ~CBarCodeHIBCDecode() = default;

  // Reads the text held in the result's detail block (length, then the
  // characters) and rewrites the result as a HIBC reading: kind 17 with a
  // pair per field for primary and secondary data joined by "/", kind 18
  // or 19 with the fields in the detail block for primary or secondary data
  // alone. `checkRead` is the last character, `checkComputed` the modulo 43
  // check character of the others; a mismatch does not reject. False, with
  // the result not to be used, when the text is not HIBC data.
  bool Interpret(CBarCodeInformation& result) const;
};

// Code 39 read without full ASCII pairs, then interpreted as HIBC data.
class CBarCodeHIBC39 : public CBarCodeCD39, public CBarCodeHIBCDecode {
 public:
  using CBarCodeCD39::CBarCodeCD39;
  bool DecodeData(CBarCodeInformation& result) override;
};

// Code 128 read as usual, then interpreted as HIBC data.
class CBarCodeHIBC128 : public CBarCodeCD128, public CBarCodeHIBCDecode {
 public:
  using CBarCodeCD128::CBarCodeCD128;
  bool DecodeData(CBarCodeInformation& result) override;
};
