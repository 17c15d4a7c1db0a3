// ReadStrip on a marked rectangle around an EAN-13 symbol of nominal size
// (0.013 inch modules, bars 69 modules high, edges inside pixels and bars
// printed 10% of a module wide) rendered at 600, 1200 and 2400 dpi, and on
// one zint symbol of each linear symbology at 600 dpi (every decoder runs
// on every strip, so the times differ by what each symbol makes them do).
// bench/barcode/read_rates.sh times barcode-read against ZXingReader.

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

struct LinearSymbol {
  const char* name;
  const char* dump;  // zint --dump
};
const LinearSymbol kLinearSymbols[] = {
    {"Code 39", "96 D6 A5 AD 2D B4 AD 2B 59 5B 65 52 4A 96 D"},
    {"PZN", "96 D4 AD B4 AD 65 6D 95 53 5B 4D 56 6A A5 B6 96 A5 B4"},
    {"Code 128", "D2 11 1A 3D 42 6B 21 B3 27 36 72 E9 9B 32 7A 59 0B C9 3D 2C 76 3A C"},
    {"ITF-14", "AE 8A E3 BA 28 E8 E2 A2 B8 EB A3 8B A2 B8 E3 AA 3A"},
    {"Standard 2 of 5", "EE BA AE BA BB BA AA EB BA EA BB AB AE"},
    {"Codabar", "B2 55 35 65 4B 65 56 96 A5 2B 4B 53 56 95 4D 59 5A DB 6B 6D AB 6D 25 8"},
    {"MSI", "D2 4D 26 92 6D 34 93 49 A4 92"},
    {"Pharmacode", "E7 39 C9"},
};

void ReadStripSymbology(benchmark::State& state) {
  const LinearSymbol& symbol = kLinearSymbols[state.range(0)];
  const double ppm = 0.013 * 600;
  const Strip strip = RenderStrip(ModulesFromDump(symbol.dump), {ppm, 0.3, 0.1, 12, 50});
  CBarCodeReader reader;
  for (auto _ : state) {
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 600);
    if (reader.Pending().GetCount() == 0) state.SkipWithError("the symbol was not read");
    reader.PublishResults(false);
  }
  state.SetLabel(symbol.name);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.pixels.size()));
}

BENCHMARK(ReadStripSymbology)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
