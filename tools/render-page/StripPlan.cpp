#include "tools/render-page/StripPlan.h"

#include <algorithm>
#include <numeric>

#include "pagebuffer/PageBuffer.h"

namespace {

// Bytes of preview pixels a strip may take.
constexpr int64_t kStripBytes = 16 << 20;

}  // namespace

StripPlan::StripPlan(const CPageBuffer& page, int32_t width, int32_t height, int32_t fy,
                     bool shared, std::vector<int32_t> channels)
    : height_(height),
      fy_(fy),
      bandHeight_(page.bandHeight),
      imageHeight_(page.imageHeight),
      channels_(std::move(channels)) {
  int64_t rows = std::clamp<int64_t>(kStripBytes / (4 * int64_t{std::max(width, 1)}), 1, 256);
  if (shared && bandHeight_ > 0) {
    // The page rows whose bands of every channel read fit the band budget.
    const SBandGeometry band = page.BandGeometry(0);
    const int64_t rowBytes =
        band.bandRows > 0 ? band.decodedSize / band.bandRows * std::ssize(channels_) : 0;
    const int64_t budgetRows = rowBytes > 0 ? CPageBuffer::kMaxBandMemory / rowBytes : 256;
    if (bandHeight_ < 256 && budgetRows < 256) {
      // A strip of a whole band where display rows end on its edges, else
      // of at most half a band: the strip drawn and the next, decoded
      // meanwhile, then lie in at most two bands of each channel.
      rows = std::clamp<int64_t>(bandHeight_ / fy_, 1, rows);
      if (rows * fy_ != bandHeight_) rows = std::clamp<int64_t>(bandHeight_ / 2 / fy_, 1, rows);
    } else {
      rows = std::clamp<int64_t>(std::max(bandHeight_, 256) / fy_, 1, rows);
      const int64_t unit = std::lcm(int64_t{fy_}, int64_t{bandHeight_}) / fy_;
      if (rows >= unit) rows = rows / unit * unit;
    }
  }
  rows_ = static_cast<int32_t>(rows);
}

int32_t StripPlan::RowsOf(int32_t index) const {
  return std::min(height_, FirstRow(index) + rows_) - FirstRow(index);
}

std::vector<std::pair<int32_t, int32_t>> StripPlan::BandsOf(int32_t index) const {
  std::vector<std::pair<int32_t, int32_t>> wanted;
  if (bandHeight_ <= 0) return wanted;
  const int64_t first = int64_t{FirstRow(index)} * fy_,
                last = std::min<int64_t>((int64_t{FirstRow(index)} + RowsOf(index)) * fy_ - 1,
                                         int64_t{imageHeight_} - 1);
  for (int64_t b = first / bandHeight_; b <= last / bandHeight_; ++b)
    for (const int32_t c : channels_) wanted.emplace_back(static_cast<int32_t>(b), c);
  return wanted;
}
