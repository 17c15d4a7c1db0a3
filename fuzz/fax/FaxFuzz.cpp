// The fax decoder on arbitrary strips. The input's first three bytes choose
// the coding, the fill order and the row width; the rest is the strip. Rows
// are decoded until one fails, and every place kept on the way must start
// the strip again into the same rows: a row that differs is a finding, as
// any read or write outside the strip or a row is.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagebuffer/tiff/FaxDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static constexpr FaxCoding kCodings[] = {FaxCoding::kGroup4, FaxCoding::kGroup3OneD,
                                           FaxCoding::kGroup3TwoD};
  const CFaxDecoder decoder({.coding = kCodings[data[0] % 3],
                             .width = 1 + (data[1] | (data[2] & 0x3F) << 8),
                             .leastSignificantFirst = (data[0] & 4) != 0});
  // The strip and each row in blocks of their own size, so that any access
  // past them is caught.
  const std::vector<uint8_t> strip(data + 3, data + size);
  const auto rowBytes = static_cast<size_t>(decoder.RowBytes());
  constexpr int32_t kMaxRows = 2048;
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::pair<size_t, SFaxPlace>> places;
  SFaxState state;
  decoder.Start(state, strip.data(), static_cast<int64_t>(strip.size()));
  for (;;) {
    if (rows.size() % 5 == 1) places.emplace_back(rows.size(), decoder.Place(state));
    std::vector<uint8_t> row(rowBytes);
    if (rows.size() == kMaxRows || !decoder.DecodeRow(state, row.data())) break;
    rows.push_back(std::move(row));
  }
  for (const auto& [first, place] : places) {
    SFaxState resumed;
    if (!decoder.Resume(resumed, strip.data(), static_cast<int64_t>(strip.size()), place)) abort();
    for (size_t r = first; r < rows.size() && r < first + 5; ++r) {
      std::vector<uint8_t> row(rowBytes);
      if (!decoder.DecodeRow(resumed, row.data()) || row != rows[r]) abort();
    }
  }
  return 0;
}
