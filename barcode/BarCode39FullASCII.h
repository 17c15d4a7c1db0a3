#pragma once
// The full ASCII reading of Code 39, a result of its own beside the plain
// one: for data whose shift characters all start pairs of the table, and
// not for HIBC data, whose "+" and letter would read as a lower-case letter.

#include "barcode/BarCode39.h"

// The full ASCII reading of a Code 39 symbol: read only when every shift
// character of the data starts a pair, and not for HIBC data.
class CBarCodeCD39FullASCII : public CBarCodeCD39 {
 public:
  using CBarCodeCD39::CBarCodeCD39;
  bool DecodeData(CBarCodeInformation& result) override;
};
