// ReadStrip on a marked rectangle around an EAN-13 symbol of nominal size
// (0.013 inch modules, bars 69 modules high, edges inside pixels and bars
// printed 10% of a module wide) rendered at 600, 1200 and 2400 dpi.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "StripRenderer.h"
#include "barcode/BarCodeReader.h"

namespace {

// With BARCODE_BENCH_STRIPS set to a folder, each strip is also written
// there as a PGM file, so that whole readers can be timed on the same image.
void WriteStrip(const Strip& strip, int dpi) {
  const char* folder = std::getenv("BARCODE_BENCH_STRIPS");
  if (folder == nullptr) return;
  const std::string path = std::string(folder) + "/ean13-" + std::to_string(dpi) + ".pgm";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P5\n%d %d\n255\n", strip.width, strip.height);
    std::fwrite(strip.pixels.data(), 1, strip.pixels.size(), f);
    std::fclose(f);
  }
}

void ReadStrip(benchmark::State& state) {
  const double dpi = static_cast<double>(state.range(0));
  const double ppm = 0.013 * dpi;
  StripOptions options;
  options.pixelsPerModule = ppm;
  options.offset = 0.3;
  options.barGain = 0.1;
  options.quietModules = 11;
  options.rows = static_cast<int>(69 * ppm);
  const Strip strip = RenderStrip(ModulesFromDump("AE C4 A1 32 14 CA AE 48 B9 9B 97 2A"), options);
  WriteStrip(strip, static_cast<int>(dpi));

  CBarCodeReader reader;
  reader.SetUnits("mm", dpi / 25.4);
  for (auto _ : state) {
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, dpi);
    if (!reader.PublishResults(false) && reader.Published().GetCount() != 2)
      state.SkipWithError("the symbol was not read");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.pixels.size()));
  state.counters["width"] = strip.width;
  state.counters["height"] = strip.height;
}

}  // namespace

BENCHMARK(ReadStrip)->Arg(600)->Arg(1200)->Arg(2400)->Unit(benchmark::kMicrosecond);
