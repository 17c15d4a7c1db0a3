// Throughput of the raster resampler in MB/s of source, on bands of a B1
// plate at 2400 dpi (97,323 pixels wide, 256 rows per band): 1-bit bands
// reduced by every factor the zoom steps use (2 to 8, 16 and 32) by counting
// bits, through the 3x3 pattern table and through the 5x5 one, and an 8-bit
// band through the general path (ratios that are not integers in either
// direction). PeersByFactor reduces 2,048 such rows by each factor beside
// `vips shrink` and `pamscale -reduce` of the same rows as PBM (counters
// vs_vips and vs_pamscale: our time over the peer's, below 1 is faster).
//
// The 1-bit band is a halftoned page: a 16x16 ordered-dither screen of tones
// that vary across the plate, with a third of it bare paper and some solid.
// Each iteration feeds one more band of an endless image to a resampler set
// up once, as the down-sampler does band by band.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/plates/OneBitPlate.h"
#include "raster/BitPatternTable.h"
#include "raster/RasterResampler.h"

namespace {

constexpr int32_t kWidth = 97323;
constexpr int32_t kRows = 256;
constexpr int32_t kEndless = kRows * 1000000;

int Bayer16(int x, int y) {
  int v = 0;
  for (int bit = 3; bit >= 0; --bit) {
    const int bx = (x >> bit) & 1, by = (y >> bit) & 1;
    v = v * 4 + ((bx ^ by) | (by << 1));
  }
  return v;  // 0..255
}

const std::vector<uint32_t>& HalftoneBand() {
  static const std::vector<uint32_t> band = [] {
    const int32_t words = (kWidth + 31) / 32;
    std::vector<uint32_t> w(static_cast<size_t>(words) * kRows, 0);
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        const int zone = (x / 4096) % 6;
        int tone;
        if (zone < 2)
          tone = 0;  // paper
        else if (zone == 5)
          tone = 256;  // solid
        else
          tone = (x * 7 + y * 3) % 256;
        if (Bayer16(x % 16, y % 16) < tone) w[y * words + x / 32] |= 1u << (31 - x % 32);
      }
    return w;
  }();
  return band;
}

const CBitPatternTable* Table(int radius) {
  static CBitPatternTable t3, t5;
  static const bool built =
      BuildPatternTable(t3, 1.0f, 0.2f, 1, false) && BuildPatternTable(t5, 3.0f, 0.2f, 1, false);
  if (!built) return nullptr;
  return radius == 0 ? nullptr : radius == 1 ? &t3 : &t5;
}

void OneBitBand(benchmark::State& state) {
  const int32_t factor = static_cast<int32_t>(state.range(0));
  const int radius = static_cast<int>(state.range(1));
  const CBitPatternTable* table = Table(radius);
  if (radius != 0 && table == nullptr) {
    state.SkipWithError("pattern table");
    return;
  }
  auto& src = const_cast<std::vector<uint32_t>&>(HalftoneBand());
  const int32_t rowBytes = (kWidth + 31) / 32 * 4;
  const int32_t dw = (kWidth + factor - 1) / factor;
  const int32_t dRows = kRows / factor;
  std::vector<uint8_t> dst(static_cast<size_t>(dw) * dRows);
  CRasterResampler r;
  if (!r.Setup(factor, kWidth, kEndless, 1, dw, kEndless / factor, 8) ||
      (radius != 0 && !r.PreparePatternInput(0, kWidth, 32))) {
    state.SkipWithError("set-up");
    return;
  }
  r.ChooseWorkDepths();
  r.rowsInOutputRow = r.rowCounter = 0;
  RasterBand s{kWidth, kRows, kEndless, 1, rowBytes, reinterpret_cast<uint8_t*>(src.data())};
  RasterBand d{dw, dRows, kEndless / factor, 8, dw, dst.data()};
  for (auto _ : state) {
    r.sourceRowInBand = 0;
    r.destinationRowInBand = 0;
    while (r.sourceRowInBand != -1) {
      r.Run(s, d, table);
      if (r.destinationRowInBand == -1) r.destinationRowInBand = 0;
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(state.iterations() * int64_t{rowBytes} * kRows);
}
// An 8-bit level (a copy reduced again) by the fixed kinds, with whole
// blocks straight from their rows (direct 1) or through the accumulators.
void EightBitBand(benchmark::State& state) {
  const int32_t factor = static_cast<int32_t>(state.range(0));
  AllowDirectBlocks(state.range(1) != 0);
  const int32_t width = kWidth / 2;
  std::vector<uint8_t> src(static_cast<size_t>(width) * kRows);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  const int32_t dw = (width + factor - 1) / factor;
  const int32_t dRows = kRows / factor;
  std::vector<uint8_t> dst(static_cast<size_t>(dw) * dRows);
  CRasterResampler r;
  if (!r.Setup(factor, width, kEndless, 8, dw, kEndless / factor, 8)) {
    state.SkipWithError("set-up");
    return;
  }
  r.ChooseWorkDepths();
  r.rowsInOutputRow = r.rowCounter = 0;
  RasterBand s{width, kRows, kEndless, 8, width, src.data()};
  RasterBand d{dw, dRows, kEndless / factor, 8, dw, dst.data()};
  for (auto _ : state) {
    r.sourceRowInBand = 0;
    r.destinationRowInBand = 0;
    while (r.sourceRowInBand != -1) {
      r.Run(s, d, nullptr);
      if (r.destinationRowInBand == -1) r.destinationRowInBand = 0;
    }
    benchmark::DoNotOptimize(dst.data());
  }
  AllowDirectBlocks(true);
  state.SetBytesProcessed(state.iterations() * int64_t{width} * kRows);
}
BENCHMARK(EightBitBand)
    ->ArgNames({"factor", "direct"})
    ->ArgsProduct({{2, 3, 4, 5, 7, 8}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

BENCHMARK(OneBitBand)
    ->ArgNames({"factor", "pattern"})
    ->ArgsProduct({{2, 3, 4, 5, 6, 7, 8, 16, 32}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// The halftone band repeated to `bands` bands, as a PBM file for the peers.
std::string PeerPlate(int32_t bands) {
  const std::string path = bench::ScratchFolder("BenchRaster") + "/plate.pbm";
  if (std::ifstream(path).good()) return path;
  const std::vector<uint32_t>& band = HalftoneBand();
  const int32_t words = (kWidth + 31) / 32, bytes = (kWidth + 7) / 8;
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << kWidth << " " << kRows * bands << "\n";
  std::vector<char> row(static_cast<size_t>(words) * 4);
  for (int32_t b = 0; b < bands; ++b)
    for (int32_t y = 0; y < kRows; ++y) {
      for (int32_t i = 0; i < words; ++i) {
        const uint32_t w = band[static_cast<size_t>(y) * words + i];
        for (int32_t j = 0; j < 4; ++j) row[4 * i + j] = static_cast<char>(w >> (24 - 8 * j));
      }
      out.write(row.data(), bytes);
    }
  return out.good() ? path : std::string();
}

double PeerSeconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const bool ok = std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  return ok ? bench::SecondsSince(start) : -1;
}

void PeersByFactor(benchmark::State& state) {
  constexpr int32_t kBands = 8;
  const int32_t factor = static_cast<int32_t>(state.range(0));
  const std::string plate = PeerPlate(kBands);
  if (plate.empty()) {
    state.SkipWithError("cannot write the peer's plate");
    return;
  }
  auto& src = const_cast<std::vector<uint32_t>&>(HalftoneBand());
  const int32_t rowBytes = (kWidth + 31) / 32 * 4, height = kRows * kBands;
  const int32_t dw = (kWidth + factor - 1) / factor, dh = (height + factor - 1) / factor;
  std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh);
  double ours = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    CRasterResampler r;
    if (!r.Setup(factor, kWidth, height, 1, dw, dh, 8)) {
      state.SkipWithError("set-up");
      return;
    }
    r.ChooseWorkDepths();
    r.rowsInOutputRow = r.rowCounter = 0;
    r.sourceRowInBand = r.destinationRowInBand = 0;
    RasterBand d{dw, dh, dh, 8, dw, dst.data()};
    for (int32_t b = 0; b < kBands; ++b) {
      RasterBand s{kWidth, kRows, height, 1, rowBytes, reinterpret_cast<uint8_t*>(src.data())};
      r.sourceRowInBand = 0;
      r.Run(s, d, nullptr);
    }
    benchmark::DoNotOptimize(dst.data());
    ours += bench::SecondsSince(start);
  }
  ours /= static_cast<double>(state.iterations());
  const std::string out = bench::ScratchFolder("BenchRaster") + "/peer";
  const std::string k = std::to_string(factor);
  const double vips = PeerSeconds("vips shrink " + plate + " " + out + ".v " + k + " " + k);
  const double pamscale = PeerSeconds("pamscale -reduce " + k + " " + plate + " > " + out + ".pgm");
  std::remove((out + ".v").c_str());
  std::remove((out + ".pgm").c_str());
  if (vips > 0) state.counters["vs_vips"] = ours / vips;
  if (pamscale > 0) state.counters["vs_pamscale"] = ours / pamscale;
  state.SetBytesProcessed(state.iterations() * int64_t{rowBytes} * height);
}
BENCHMARK(PeersByFactor)
    ->ArgName("factor")
    ->DenseRange(2, 8)
    ->Arg(16)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);

void EightBitGeneral(benchmark::State& state) {
  // 97,323 -> 29,197 pixels and 256 -> 77 rows: weight tables both ways.
  const int32_t dw = 29197, sh = 256, dh = 77;
  std::vector<uint8_t> src(static_cast<size_t>(kWidth) * sh);
  for (int32_t y = 0; y < sh; ++y)
    for (int32_t x = 0; x < kWidth; ++x)
      src[static_cast<size_t>(y) * kWidth + x] = static_cast<uint8_t>((x * 13 + y * 7) ^ (x >> 5));
  std::vector<uint8_t> dst(static_cast<size_t>(dw) * dh);
  CRasterResampler r;
  if (!r.Setup(0, kWidth, sh, 8, dw, dh, 8)) {
    state.SkipWithError("set-up");
    return;
  }
  r.ChooseWorkDepths();
  RasterBand s{kWidth, sh, sh, 8, kWidth, src.data()};
  RasterBand d{dw, dh, dh, 8, dw, dst.data()};
  for (auto _ : state) {
    r.sourceRowInBand = r.destinationRowInBand = r.rowsInOutputRow = r.rowCounter = 0;
    r.Run(s, d, nullptr);
    benchmark::DoNotOptimize(dst.data());
  }
  state.counters["horizontal"] = r.horizontalFactor;
  state.counters["vertical"] = r.verticalFactor;
  state.SetBytesProcessed(state.iterations() * int64_t{kWidth} * sh);
}
BENCHMARK(EightBitGeneral)->Unit(benchmark::kMillisecond);

}  // namespace
