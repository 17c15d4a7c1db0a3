#pragma once
// Shared body of the page reader fuzz targets: the input becomes a page
// file read from memory (errors recorded, not shown) and read band by
// band, up to a fixed amount of samples, and for a reader that keeps its
// place between bands, a few bands again out of order. Any crash,
// over-read or leak is a finding, as is a band that reads otherwise the
// second time; refusals are not.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

#include "pagebuffer/PageBuffer.h"

struct SPageFuzzOptions {
  // After the bands in order, the foot, the top and the middle band in an
  // order the input chooses, and the first of them again, each decoded
  // anew (the band cache lets the others go first): a reader that resumes
  // a strip from places it kept reads them from those places, and the band
  // read twice must read the same both times.
  bool outOfOrder = false;
};

template <typename Page>
int FuzzPageFile(const uint8_t* data, size_t size, const SPageFuzzOptions& options = {}) {
  Page page;
  // Every page that opens is read, whatever it claims: the readers refuse
  // bands beyond the page's limit, and the run's memory limit makes any
  // allocation beyond what the input holds a finding.
  if (!page.Open({.path = "fuzz input",
                  .showErrors = false,
                  .source = PageSource::kMemory,
                  .bytes = data,
                  .byteCount = static_cast<int64_t>(size)}))
    return 0;
  // A hash of the band's samples (channels of their own planes), none
  // when it cannot be read.
  auto read = [&page](int32_t b) -> std::optional<size_t> {
    if (!page.LoadBand(b, false, true)) return std::nullopt;
    const int64_t bytes = page.BandGeometry(b).bytesInBand;
    size_t hash = 0;
    for (int32_t c = 0; c < page.channelCount && c < 8; ++c) {
      const uint8_t* samples = page.GetBandData(c, false, true);
      if (samples && page.interleavingStyle != InterleavingStyle::kPixel)
        hash = hash * 31 + std::hash<std::string_view>{}({reinterpret_cast<const char*>(samples),
                                                          static_cast<size_t>(bytes)});
    }
    return hash;
  };
  // A tiny file may claim hundreds of megabytes of samples in empty
  // strips, all of them read as blank bands: the run reads bands until it
  // has gone through a fixed amount of samples, the first band always.
  // (In double: the claimed sizes' product can pass 64 bits.)
  constexpr double kSampleBudget = 16.0 * 1024 * 1024;
  const int32_t bands = page.GetBandsPerChannel();
  const double pageBytes = double{1} * page.imageWidth * page.imageHeight *
                           std::max(page.channelCount, 1) * std::max(page.rasterDepth, 1) / 8;
  const double bandBytes = bands > 0 ? pageBytes / bands : 0;
  double samples = 0;
  for (int32_t b = 0; b < bands && b < 256 && (b == 0 || samples <= kSampleBudget); ++b) {
    samples += bandBytes;
    read(b);
  }
  // Four bands more whatever their size (a band is at most the band
  // limit): one of the six orders of foot, top and middle, then the first
  // of them again, which must read as it did (from a place kept on the
  // way, where it was decoded in order, or the other way round).
  if (options.outOfOrder && bands > 1) {
    const int32_t places[3] = {bands - 1, 0, bands / 2};
    static constexpr int32_t kOrders[6][4] = {{0, 1, 2, 0}, {0, 2, 1, 0}, {1, 0, 2, 1},
                                              {1, 2, 0, 1}, {2, 0, 1, 2}, {2, 1, 0, 2}};
    std::optional<size_t> first;
    for (int32_t k = 0; k < 4; ++k) {
      page.ReleaseCachedBands();
      const std::optional<size_t> hash = read(places[kOrders[size % 6][k]]);
      if (k == 0) first = hash;
      if (k == 3 && first && hash && *first != *hash) std::abort();
    }
  }
  return 0;
}
