// DataMatrix reading: ReadStrip on a 26 x 26 symbol of dmtxwrite rendered at
// 3, 6 and 12 pixels per module (edges inside pixels, ink spread by a tenth
// of a module), and whole processes side by side on the same images:
// barcode-read against ZXingReader and dmtxread, reported as ratios (ours
// divided by the peer's time; below 1 is faster).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DataMatrixSymbols.h"
#include "StripRenderer.h"
#include "barcode/BarCodeReader.h"

namespace {

const DataMatrixSymbol& LargestSymbol() {
  for (const DataMatrixSymbol& s : DataMatrixSymbols())
    if (s.columns == 26 && static_cast<int>(MatrixFromHex(s.rows, s.columns).size()) == 26)
      return s;
  return DataMatrixSymbols().front();
}

Strip SymbolStrip(double ppm) {
  const DataMatrixSymbol& s = LargestSymbol();
  return RenderMatrix(MatrixFromHex(s.rows, s.columns), {ppm, 0.3, 0.4, 0.1, 4});
}

void ReadStripDataMatrix(benchmark::State& state) {
  const Strip strip = SymbolStrip(static_cast<double>(state.range(0)));
  CBarCodeReader reader;
  reader.SetUnits("px", 1.0);
  for (auto _ : state) {
    reader.ReadStrip(strip.pixels.data(), strip.width, strip.height, strip.height / 2, 600);
    if (!reader.PublishResults(false) && reader.Published().GetCount() != 1)
      state.SkipWithError("the symbol was not read");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(strip.pixels.size()));
  state.counters["width"] = strip.width;
}

double SecondsOf(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  const auto end = std::chrono::steady_clock::now();
  return status == 0 ? std::chrono::duration<double>(end - start).count() : -1;
}

// Each iteration runs the three readers once on the same PGM file.
void WholeProcess(benchmark::State& state) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("datamatrix-bench-" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  const Strip strip = SymbolStrip(static_cast<double>(state.range(0)));
  const std::string image = (dir / "symbol.pgm").string();
  if (FILE* f = std::fopen(image.c_str(), "wb")) {
    std::fprintf(f, "P5\n%d %d\n255\n", strip.width, strip.height);
    std::fwrite(strip.pixels.data(), 1, strip.pixels.size(), f);
    std::fclose(f);
  }
  const std::string ours = std::string(BARCODE_READ_TOOL) + " " + image;
  const std::string zxing = "ZXingReader -format DataMatrix " + image;
  const std::string dmtx = "dmtxread -N1 " + image;
  double oursTotal = 0, zxingTotal = 0, dmtxTotal = 0;
  for (auto _ : state) {
    const double a = SecondsOf(ours), b = SecondsOf(zxing), c = SecondsOf(dmtx);
    if (a < 0 || b < 0 || c < 0) {
      state.SkipWithError("a reader failed");
      break;
    }
    oursTotal += a;
    zxingTotal += b;
    dmtxTotal += c;
  }
  std::filesystem::remove_all(dir);
  if (zxingTotal > 0 && dmtxTotal > 0) {
    state.counters["vs_ZXingReader"] = oursTotal / zxingTotal;
    state.counters["vs_dmtxread"] = oursTotal / dmtxTotal;
  }
}

}  // namespace

BENCHMARK(ReadStripDataMatrix)->Arg(3)->Arg(6)->Arg(12)->Unit(benchmark::kMicrosecond);
BENCHMARK(WholeProcess)->Arg(6)->Iterations(10)->Unit(benchmark::kMillisecond);
