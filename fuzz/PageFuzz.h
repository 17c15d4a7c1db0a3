#pragma once
// Shared body of the page reader fuzz targets: the input becomes a page
// file read from memory (errors recorded, not shown) and read band by
// band. Any crash, over-read or leak is a finding; refusals are not.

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
    const int32_t bands = page.GetBandsPerChannel();
    for (int32_t b = 0; b < bands && b < 256; ++b)
      if (page.LoadBand(b, false, true))
        for (int32_t c = 0; c < page.channelCount && c < 8; ++c) page.GetBandData(c, false, true);
  }
  return 0;
}
