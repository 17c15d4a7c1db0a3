#pragma once
// Module rows written by `zint -b <type> -d <data> --dump` and what reading
// them must give.

#include <string>
#include <vector>

#include "barcode/BarCodeInformation.h"

struct SymbolReading {
  int32_t kind;
  std::string text;  // data digits followed by the check digit as read
};

struct ZintSymbol {
  const char* command;  // zint type and data
  const char* dump;
  std::vector<SymbolReading> readings;  // in the order the reader lists them
};

inline const std::vector<ZintSymbol>& ZintSymbols() {
  static const std::vector<ZintSymbol> symbols = {
      {"EANX 978316148410",
       "AE C4 A1 32 14 CA AE 48 B9 9B 97 2A",
       {{kBarCodeISBN, "9783161484100"}, {kBarCodeEAN13, "9783161484100"}}},
      {"ISBNX 9780306406157",
       "AE C4 A7 7A 9D 7A AE 72 A1 9A 74 4A",
       {{kBarCodeISBN, "9780306406157"}, {kBarCodeEAN13, "9780306406157"}}},
      {"EANX 979123456789",
       "AE CB B3 26 85 1A A7 50 89 23 A5 0A",
       {{kBarCodeEAN13, "9791234567896"}}},
      {"EANX 490123456789",
       "A2 D3 99 26 84 EA A7 50 89 23 A5 CA",
       {{kBarCodeJAN, "4901234567894"}, {kBarCodeEAN13, "4901234567894"}}},
      {"UPCA 01234567890",
       "A3 4C 93 7A 8D 8A A8 44 91 D3 94 EA",
       {{kBarCodeUPCA, "0012345678905"}, {kBarCodeEAN13, "0012345678905"}}},
      {"EANX 1234567", "A6 49 BD 46 A9 D4 22 72 A", {{kBarCodeEAN8, "12345670"}}},
      {"UPCE 0123456", "AC C9 BD 3A E5 7A A", {{kBarCodeUPCE, "01234565"}}},
      {"UPCE 0654321", "A1 58 9D 7A 6C CA A", {{kBarCodeUPCE, "06543217"}}},
      {"UPCE 1123455", "A6 4D A1 46 C5 CA A", {{kBarCodeUPCE, "11234555"}}},
  };
  return symbols;
}

// The digits of an EAN/UPC result followed by its check digit as read; for
// UPC-E the number system and the six symbol digits.
inline std::string ReadingText(const CBarCodeInformation& r) {
  std::string text;
  auto digit = [&](int index) { text.push_back(static_cast<char>('0' + r.DetailInteger(index))); };
  switch (r.kind) {
    case kBarCodeEAN8:
      for (int i = 0; i < 7; ++i) digit(i);
      break;
    case kBarCodeUPCE: {
      digit(1);
      for (int i = 0; i < r.DetailInteger(2); ++i) digit(3 + i);
      for (int i = 0; i < r.DetailInteger(8); ++i) digit(9 + i);
      if (r.DetailInteger(0) <= 4) digit(0);
      break;
    }
    default:
      for (int i = 0; i < 12; ++i) digit(i);
  }
  text.push_back(static_cast<char>('0' + r.checkRead));
  return text;
}
