// Opens arbitrary bytes as a PGB file from memory: header reading and
// parsing, the band table, and the fetch and decode of its bands through
// band views, in cached and streaming mode. Every page that opens is
// decoded: the reader refuses bands beyond the page's limit.
#include "pagebuffer/pgb/RIPPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CRIPPageBuffer page;
  if (!page.Open({.path = "fuzz input",
                  .flags = size % 2 ? OpenFlags::kRoamViewUncached : OpenFlags::kRoamView,
                  .showErrors = false,
                  .source = PageSource::kMemory,
                  .bytes = data,
                  .byteCount = static_cast<int64_t>(size)}))
    return 0;
  const bool separate = page.interleavingStyle == InterleavingStyle::kChannel;
  page.BuildPGBHeader();
  const int32_t bands = page.GetBandsPerChannel();
  for (int32_t b = 0; b < bands && b < 64; ++b) {
    for (int32_t c = 0; c < (separate ? page.channelCount : 1) && c < 8; ++c) {
      const BandView view = page.ViewBand(b, c);
      if (view) {
        // Touch the whole band as a renderer would.
        volatile uint8_t sink = 0;
        for (int64_t i = 0; i < view.decodedSize; i += 61) sink = sink + *view.At(i);
        (void)sink;
      }
    }
  }
  if (page.channelCount <= 8) page.LoadBand(0, true, true);
  return 0;
}
