#pragma once
// Shared body of the page reader fuzz targets: the input becomes a page
// file read from memory (errors recorded, not shown) and read band by
// band. Any crash, over-read or leak is a finding; refusals are not.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "pagebuffer/PageBuffer.h"
#include "platform/files/Volumes.h"

template <typename Page>
int FuzzPageFile(const uint8_t* data, size_t size, const char* extension, bool fromMemory = true) {
  // Readers without a memory source read a scratch file.
  static const std::string posix = "/tmp/pagefuzz-" + std::to_string(getpid()) + extension;
  if (!fromMemory) {
    FILE* f = std::fopen(posix.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Page page;
  // A small file may rightly describe a huge page (empty bands cost a byte
  // or nothing); its bands are not read here, to stay within the fuzzer's
  // memory limit.
  if (page.Open({.path = fromMemory ? "fuzz input" : posix.c_str(),
                 .showErrors = false,
                 .source = fromMemory ? PageSource::kMemory : PageSource::kPosixPath,
                 .bytes = data,
                 .byteCount = static_cast<int64_t>(size)}) &&
      page.ComputeBytesInLine() * page.bandHeight *
              (page.channelCount > 0 ? page.channelCount : 1) <=
          (64 << 20)) {
    const int32_t bands = page.GetBandsPerChannel();
    for (int32_t b = 0; b < bands && b < 256; ++b)
      if (page.LoadBand(b, false, true))
        for (int32_t c = 0; c < page.channelCount && c < 8; ++c) page.GetBandData(c, false, true);
  }
  return 0;
}
