// Area-mean scaling of packed pictures, one colour plane at a time.

#include "raster/PictureScale.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "foundation/Bitmap.h"
#include "raster/RasterResampler.h"

namespace {

std::vector<int64_t> ReductionAxis(int64_t page, int32_t factor, int32_t size) {
  if (factor <= 1 || size <= 0 || (page + factor - 1) / factor != size) return {};
  std::vector<int64_t> weights(static_cast<size_t>(size), factor);
  weights.back() = page - int64_t{size - 1} * factor;
  return weights;
}

// The source pixels one output pixel takes along an axis, with the weight
// the resampler gives each: blocks of k (factor k > 0, the last one short),
// one pixel repeated (factor -k), or the overlap of the two pixel grids in
// units of 1 / gcd(sizes) (factor 0).
struct Tap {
  int32_t source;
  int64_t weight;
};

std::vector<Tap> Taps(int32_t factor, int32_t sourceSize, int32_t outputSize, int32_t j) {
  std::vector<Tap> taps;
  if (factor > 0) {
    for (int64_t i = int64_t{j} * factor;
         i < std::min<int64_t>(sourceSize, int64_t{j + 1} * factor); ++i)
      taps.push_back({static_cast<int32_t>(i), 1});
  } else if (factor < 0) {
    if (const int64_t i = j / -factor; i < sourceSize) taps.push_back({static_cast<int32_t>(i), 1});
  } else {
    const int64_t g = std::gcd(sourceSize, outputSize);
    const int64_t sourceLength = outputSize / g, outputLength = sourceSize / g;
    const int64_t from = j * outputLength, to = from + outputLength;
    for (int64_t i = from / sourceLength; i < sourceSize && i * sourceLength < to; ++i) {
      const int64_t overlap =
          std::min(to, (i + 1) * sourceLength) - std::max(from, i * sourceLength);
      if (overlap > 0) taps.push_back({static_cast<int32_t>(i), overlap});
    }
  }
  return taps;
}

// Whether the taps take source pixels of different weights.
bool Uneven(const std::vector<Tap>& taps, const std::vector<int64_t>& weights) {
  if (weights.empty()) return false;
  for (const Tap& t : taps)
    if (weights[static_cast<size_t>(t.source)] != weights[static_cast<size_t>(taps[0].source)])
      return true;
  return false;
}

int64_t WeightOf(const std::vector<int64_t>& weights, int32_t i) {
  return weights.empty() ? 1 : weights[static_cast<size_t>(i)];
}

}  // namespace

PictureWeights PictureWeights::OfReduction(int64_t width, int64_t height, int32_t factor,
                                           int32_t pictureWidth, int32_t pictureHeight) {
  return {ReductionAxis(width, factor, pictureWidth), ReductionAxis(height, factor, pictureHeight)};
}

void PictureWeights::Orient(int32_t code) {
  // Mirrored left-right when odd, then turned clockwise by code / 2
  // quarter turns: a turn makes the columns the rows read upwards.
  if (code & 1) std::reverse(columns.begin(), columns.end());
  for (int32_t turn = 0; turn < (code & 7) / 2; ++turn) {
    std::reverse(rows.begin(), rows.end());
    std::swap(columns, rows);
  }
}

void PictureWeights::DoubleColumns() {
  columns.insert(columns.end(), columns.begin(), columns.end());
}

void PictureWeights::DoubleRows() {
  rows.insert(rows.end(), rows.begin(), rows.end());
}

bool ScalePicture(const CBitmap& source, CBitmap& destination, const PictureWeights& weights) {
  if (source.IsEmpty() || destination.IsEmpty() || source.Depth() != 4 || destination.Depth() != 4)
    return false;
  const int32_t sw = source.Width(), sh = source.Height();
  const int32_t dw = destination.Width(), dh = destination.Height();
  CBitmap planes, scaled;
  if (!planes.Assign(source) || !planes.SplitPlanes() || !scaled.Allocate(dw, dh, 4)) return false;
  std::memset(scaled.Bytes(), 0, static_cast<size_t>(scaled.ByteCount()));
  const std::vector<int64_t>& columnWeights =
      weights.columns.size() == static_cast<size_t>(sw) ? weights.columns : std::vector<int64_t>{};
  const std::vector<int64_t>& rowWeights =
      weights.rows.size() == static_cast<size_t>(sh) ? weights.rows : std::vector<int64_t>{};
  for (int32_t plane = 0; plane < 3; ++plane) {
    CRasterResampler r;
    if (!r.Setup(0, sw, sh, 8, dw, dh, 8)) return false;
    r.ChooseWorkDepths();
    r.sourceRowInBand = r.destinationRowInBand = 0;
    r.rowsInOutputRow = r.rowCounter = 0;
    uint8_t* in = planes.Plane(plane);
    uint8_t* out = scaled.Plane(plane);
    r.Run({sw, sh, sh, 8, sw, in}, {dw, dh, dh, 8, dw, out}, nullptr);
    if (columnWeights.empty() && rowWeights.empty()) continue;
    // The pixels that take source pixels of different weights (a reduced
    // copy's narrow last column or row) are the weighed mean of them, the
    // rest stay the resampler's.
    std::vector<std::vector<Tap>> across(static_cast<size_t>(dw)), down(static_cast<size_t>(dh));
    std::vector<char> unevenColumn(static_cast<size_t>(dw)), unevenRow(static_cast<size_t>(dh));
    for (int32_t j = 0; j < dw; ++j) {
      across[static_cast<size_t>(j)] = Taps(r.horizontalFactor, sw, dw, j);
      unevenColumn[static_cast<size_t>(j)] = Uneven(across[static_cast<size_t>(j)], columnWeights);
    }
    for (int32_t j = 0; j < dh; ++j) {
      down[static_cast<size_t>(j)] = Taps(r.verticalFactor, sh, dh, j);
      unevenRow[static_cast<size_t>(j)] = Uneven(down[static_cast<size_t>(j)], rowWeights);
    }
    for (int32_t y = 0; y < dh; ++y)
      for (int32_t x = 0; x < dw; ++x) {
        if (!unevenColumn[static_cast<size_t>(x)] && !unevenRow[static_cast<size_t>(y)]) continue;
        int64_t sum = 0, total = 0;
        for (const Tap& v : down[static_cast<size_t>(y)])
          for (const Tap& u : across[static_cast<size_t>(x)]) {
            const int64_t w = u.weight * v.weight * WeightOf(columnWeights, u.source) *
                              WeightOf(rowWeights, v.source);
            sum += w * in[int64_t{v.source} * sw + u.source];
            total += w;
          }
        if (total > 0) out[int64_t{y} * dw + x] = static_cast<uint8_t>(sum / total);
      }
  }
  if (!scaled.MergePlanes()) return false;
  std::memcpy(destination.Pixels(), scaled.Pixels(), static_cast<size_t>(scaled.ByteCount()));
  return true;
}
