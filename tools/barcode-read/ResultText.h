#pragma once
// The text of a decoded symbol as barcode-read prints it and the tests
// compare it: the data as given to the printer of the symbol, read back from
// the result's detail block.

#include <string>

#include "barcode/BarCodeInformation.h"

// EAN and UPC: the digits with the check digit as read (UPC-A without its
// leading 0; UPC-E the number system and the six symbol digits). ITF-14 and
// ITF-16 likewise. Code 39, Code 128, 2 of 5: the text without a recognised
// check character. PZN "PZN-" and the digits, Code 32 "A" and the eight
// digits, both without the check digit. Codabar: start, data and stop
// characters. MSI: the digits without recognised check digits. Pharmacode:
// the value read with the first bar most significant. DataMatrix: the data.
// GS1 and HIBC: the pairs as "(name)value" (for HIBC primary or secondary
// data alone, the fields of the detail block). "-" for other kinds.
std::string ResultText(const CBarCodeInformation& result);

// Further fields of a kind for display ("start A stop B", ...); empty when
// it has none.
std::string ResultDetail(const CBarCodeInformation& result);
