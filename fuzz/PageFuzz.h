#pragma once
// Shared body of the page reader fuzz targets: the input becomes a page
// file read from memory (errors recorded, not shown) and read band by
// band, up to a fixed amount of samples. Any crash, over-read or leak is a
// finding; refusals are not.

#include <algorithm>
#include <cstdint>

#include "pagebuffer/PageBuffer.h"

template <typename Page>
int FuzzPageFile(const uint8_t* data, size_t size) {
  Page page;
  // Every page that opens is read, whatever it claims: the readers refuse
  // bands beyond the page's limit, and the run's memory limit makes any
  // allocation beyond what the input holds a finding.
  if (page.Open({.path = "fuzz input",
                 .showErrors = false,
                 .source = PageSource::kMemory,
                 .bytes = data,
                 .byteCount = static_cast<int64_t>(size)})) {
    // A tiny file may claim hundreds of megabytes of samples in empty
    // strips, all of them read as blank bands: the run reads bands until
    // it has gone through a fixed amount of samples, the first band always.
    // (In double: the claimed sizes' product can pass 64 bits.)
    constexpr double kSampleBudget = 16.0 * 1024 * 1024;
    const int32_t bands = page.GetBandsPerChannel();
    const double pageBytes = double{1} * page.imageWidth * page.imageHeight *
                             std::max(page.channelCount, 1) * std::max(page.rasterDepth, 1) / 8;
    const double bandBytes = bands > 0 ? pageBytes / bands : 0;
    double read = 0;
    for (int32_t b = 0; b < bands && b < 256 && (b == 0 || read <= kSampleBudget); ++b) {
      read += bandBytes;
      if (page.LoadBand(b, false, true))
        for (int32_t c = 0; c < page.channelCount && c < 8; ++c) page.GetBandData(c, false, true);
    }
  }
  return 0;
}
