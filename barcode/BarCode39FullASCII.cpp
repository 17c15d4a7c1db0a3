#include "barcode/BarCode39FullASCII.h"

#include <cstring>
#include <string>

#include "barcode/BarCodeHIBC.h"

bool CBarCodeCD39FullASCII::DecodeData(CBarCodeInformation& result) {
  std::memset(result.detail, 0, sizeof result.detail);
  if (!DecodeCharacters(result, false)) return false;
  // HIBC data begins with "+" and a letter, which would read as a lower-case
  // letter; its check character is the one of Code 39.
  const std::string plain = result.DetailText(0);
  CBarCodeInformation hibc;
  hibc.SetDetailText(0, plain.data(), static_cast<int32_t>(plain.size()));
  if (CBarCodeHIBCDecode().Interpret(hibc) && hibc.checkRead == hibc.checkComputed) return false;
  // Only data whose shift characters all start pairs of the full ASCII
  // table, a check character left aside, is read so.
  const int count = DataCountWithoutCheck(result);
  if (!AllShiftsPaired(count)) return false;
  std::memset(result.detail, 0, sizeof result.detail);
  const std::string text = TextOf(count, true);
  result.SetDetailText(0, text.data(), static_cast<int32_t>(text.size()));
  result.kind = kBarCodeCode39FullASCII;
  return true;
}
