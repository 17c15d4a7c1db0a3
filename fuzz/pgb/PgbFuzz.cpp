// Opens arbitrary bytes as a PGB file: header reading and parsing, the band
// table, and the fetch and decode of its bands through the band cache, in
// cached and streaming mode. Pages whose bands would need more than a few
// MiB are parsed but not decoded, to keep each run short.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "pagebuffer/pgb/RIPPageBuffer.h"

namespace {

const std::string& ScratchPaths(bool hfs) {
  static const std::string posix = "/tmp/fuzz-pgb-" + std::to_string(getpid()) + ".pgb";
  static const std::string hfsPath = "Root" + [] {
    std::string p = posix;
    for (char& c : p)
      if (c == '/') c = ':';
    return p;
  }();
  return hfs ? hfsPath : posix;
}

constexpr int64_t kMaxFuzzBand = 4 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(ScratchPaths(false).c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  const int32_t flags = size % 2 ? 23 : 19;
  CRIPPageBuffer page;
  if (!page.Open({.path = ScratchPaths(true).c_str(),
                  .flags = static_cast<OpenFlags>(flags),
                  .showErrors = false}))
    return 0;
  page.SetBandGeometry(0, 0);
  if (page.band.decodeCapacity > kMaxFuzzBand) return 0;
  page.BuildPGBHeader();
  const int32_t bands = page.GetBandsPerChannel();
  for (int32_t b = 0; b < bands && b < 64; ++b) {
    for (int32_t c = 0;
         c < (page.interleavingStyle == InterleavingStyle::kChannel ? page.channelCount : 1) &&
         c < 8;
         ++c) {
      if (page.FetchBand(b, c)) {
        // Touch the whole band as a renderer would.
        volatile uint8_t sink = 0;
        const uint8_t* p = page.GetBandPointer(0);
        for (int64_t i = 0; i < page.band.decodedSize; i += 61) sink = sink + p[i];
        (void)sink;
      }
    }
  }
  if (page.channelCount <= 8) page.LoadBand(0, true, true);
  return 0;
}
