#pragma once
// What the reader makes of a strip: each result's kind and its text as
// barcode-read prints it, in the reader's order.

#include <string>
#include <utility>
#include <vector>

#include "ResultText.h"
#include "StripRenderer.h"
#include "barcode/BarCodeReader.h"

using Readings = std::vector<std::pair<int32_t, std::string>>;

inline Readings ReadingsOf(const Strip& s) {
  CBarCodeReader reader;
  reader.ReadStrip(s.pixels.data(), s.width, s.height, s.height / 2, 300);
  Readings out;
  for (const CBarCodeInformation* r : reader.Pending()) out.emplace_back(r->kind, ResultText(*r));
  return out;
}
