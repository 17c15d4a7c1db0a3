// Times the coverage of the centre pixel of 5 x 5 bit patterns, the work of
// one large bit-pattern table: 528,896 patterns (the 21-bit windows without
// corner pixels that are the smallest of their mirror images).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "colour/DotOverlapModel.h"

namespace {

uint32_t MirrorRows(uint32_t m) {  // top-bottom
  uint32_t r = 0;
  for (int row = 0; row < 5; ++row) r |= ((m >> (5 * row)) & 31u) << (5 * (4 - row));
  return r;
}
uint32_t MirrorColumns(uint32_t m) {  // left-right
  uint32_t r = 0;
  for (int bit = 0; bit < 25; ++bit)
    if ((m >> bit) & 1u) r |= 1u << ((bit / 5) * 5 + (4 - bit % 5));
  return r;
}

const std::vector<uint32_t>& TablePatterns() {
  static const std::vector<uint32_t> patterns = [] {
    std::vector<uint32_t> out;
    const uint32_t corners = 1u << 24 | 1u << 20 | 1u << 4 | 1u << 0;
    for (uint32_t m = 0; m < (1u << 25); ++m) {
      if (m & corners) continue;
      uint32_t a = MirrorRows(m), b = MirrorColumns(m), c = MirrorRows(b);
      if (m <= a && m <= b && m <= c) out.push_back(m);
    }
    return out;
  }();
  return patterns;
}

void PatternTable(benchmark::State& state) {
  const double radius = state.range(0) / 100.0;
  const auto& patterns = TablePatterns();
  for (auto _ : state) {
    CDotOverlapModel model;
    model.SetDotParameters(radius, 0.8, 1);
    model.SetGridSize(5, 5);
    double sum = 0;
    for (uint32_t m : patterns) {
      model.SetNeighbourMask(static_cast<int32_t>(m));
      sum += model.PixelCoverage(2, 2);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["patterns"] = static_cast<double>(patterns.size());
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(patterns.size()));
}
BENCHMARK(PatternTable)->Arg(56)->Arg(145)->Arg(200)->Arg(250)->Unit(benchmark::kMillisecond);

}  // namespace
