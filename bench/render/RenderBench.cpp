// Rendering speed of display tiles: 256 x 256 display pixels of pages with 4
// and 8 separations, 1-bit screened and 8-bit contone, at reductions 1, 2,
// 4, 8 and 16 (a tile then covers up to 4096 x 4096 page pixels), 1-bit
// pages with and without dot gain. The pages are written once as PGB files
// and read through the band cache, which holds every band after the first
// pass (its budget is lifted here), so the figures are those of drawing.
// Items are page pixels drawn. BM_RenderTilesThreads draws the 16 x 16 tiles
// of a whole page at reduction 1, spread over 1, 2, 4 and 8 threads; its
// items are tiles. BM_RenderTilesThreadsDecoding does the same on a page whose
// band cache holds four bands, so that most bands are read and decoded again
// on every pass while the threads draw.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"
#include "foundation/CachePurge.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/files/Volumes.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

constexpr int32_t kSize = 4096;  // page pixels each way
constexpr int32_t kTile = 256;   // display pixels each way

// Smooth tints with a little noise: a different ramp angle per separation.
uint8_t Tint(int32_t x, int32_t y, int32_t c) {
  const double a = 0.7 * c;
  const double t = 0.5 + 0.5 * std::sin((x * std::cos(a) + y * std::sin(a)) / 300.0);
  const uint32_t noise =
      (static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u) >> 28;
  return static_cast<uint8_t>(std::min(255.0, t * 240 + noise));
}

// A 1-bit separation: the tint screened with an 8 x 8 clustered dot.
bool Screened(int32_t x, int32_t y, int32_t c) {
  const int32_t u = (x + 3 * c) & 7, v = (y + 5 * c) & 7;
  const double d = std::hypot(u - 3.5, v - 3.5) / 4.95;  // 0 centre .. 1 corner
  return d * 255 < Tint(x, y, c);
}

struct Page {
  std::string posix;
  std::unique_ptr<CRIPPageBuffer> buffer;
};

CRIPPageBuffer* OpenPage(int32_t channels, int32_t depth, bool tightBudget = false) {
  // The purge registry is made first, so that it outlives the pages (their
  // caches leave it when the statics are destroyed, in reverse order).
  static const int64_t cached = GetCacheTotals(true, true);
  (void)cached;
  static std::map<int32_t, Page> pages;
  Page& p = pages[channels * 10 + depth + (tightBudget ? 1000 : 0)];
  if (p.buffer) return p.buffer.get();
  PgbLayout l;
  l.width = l.height = kSize;
  l.depth = depth;
  l.packingUnit = depth == 1 ? 32 : 4;
  l.highByteFirst = depth == 1;
  l.bandHeight = 256;
  l.style = 3;
  const char* names[] = {"Cyan",   "Magenta", "Yellow", "Black",
                         "Orange", "Green",   "Violet", "Varnish"};
  const int64_t rowBytes = depth == 1 ? kSize / 8 : kSize;
  for (int32_t c = 0; c < channels; ++c) {
    PgbChannel ch;
    ch.name = names[c];
    ch.rgb[0] = c % 3 == 0 ? 0 : 1;
    ch.rgb[1] = c % 3 == 1 ? 0 : 1;
    ch.rgb[2] = c % 3 == 2 ? 0 : 1;
    ch.raster.assign(static_cast<size_t>(rowBytes * kSize), 0);
    for (int32_t y = 0; y < kSize; ++y)
      for (int32_t x = 0; x < kSize; ++x) {
        if (depth == 8)
          ch.raster[y * rowBytes + x] = Tint(x, y, c);
        else if (Screened(x, y, c))
          ch.raster[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    l.channels.push_back(std::move(ch));
  }
  p.posix = "/tmp/bench-render-" + std::to_string(getpid()) + "-" + std::to_string(channels) + "-" +
            std::to_string(depth) + ".pgb";
  std::string error;
  if (!WritePgbFile(l, p.posix, &error)) return nullptr;
  p.buffer = std::make_unique<CRIPPageBuffer>();
  const auto hfs = platform::PosixToHfs(p.posix);
  const bool ok = hfs && p.buffer->Open({.path = hfs->c_str()});
  std::remove(p.posix.c_str());  // the open file stays readable
  if (!ok) return nullptr;
  for (int32_t c = 0; c < channels; ++c) p.buffer->ShowSeparation(c);
  // A band of the page: 256 rows of every separation.
  const int64_t bandBytes = int64_t{256} * rowBytes * channels;
  p.buffer->SetBandBudget(tightBudget ? 4 * bandBytes : int64_t{1} << 40);
  // One pass over the whole page brings every band into the cache.
  p.buffer->downSampleFactor = kSize / kTile;
  CBitmap preview;
  SCompositeState state;
  NamedColor paper;
  if (!p.buffer->Render({.x0 = 0,
                         .y0 = 0,
                         .x1 = kTile - 1,
                         .y1 = kTile - 1,
                         .preview = &preview,
                         .state = &state,
                         .paper = paper}))
    return nullptr;
  return p.buffer.get();
}

// Arguments: separations, bits per sample, reduction, dot gain.
void BM_RenderTile(benchmark::State& state) {
  const int32_t channels = static_cast<int32_t>(state.range(0));
  const int32_t depth = static_cast<int32_t>(state.range(1));
  const int32_t reduction = static_cast<int32_t>(state.range(2));
  const bool dotGain = state.range(3) != 0;
  CRIPPageBuffer* page = OpenPage(channels, depth);
  if (!page) {
    state.SkipWithError("cannot write or open the page");
    return;
  }
  page->downSampleFactor = reduction;
  DotGainSet set;
  set.GetEntry(0).SetEnabled(true);
  set.GetEntry(0).laserDot = 1.2f;
  set.GetEntry(0).exposure = 0.2f;
  page->SetDotGainSet(dotGain, set);
  NamedColor paper;
  CBitmap preview;
  // Tiles walk the page so that bands change as they do while roaming.
  const int32_t across = std::max(1, kSize / (kTile * reduction));
  int32_t tile = 0;
  for (auto _ : state) {
    const int32_t tx = tile % across, ty = (tile / across) % across;
    ++tile;
    SCompositeState composite;
    const int32_t x0 = tx * kTile, y0 = ty * kTile;
    if (!page->Render({.x0 = x0,
                       .y0 = y0,
                       .x1 = x0 + kTile - 1,
                       .y1 = y0 + kTile - 1,
                       .preview = &preview,
                       .state = &composite,
                       .paper = paper})) {
      state.SkipWithError("render failed");
      return;
    }
    page->ResolvePreview(&preview, composite);
    benchmark::DoNotOptimize(preview.Pixels());
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kTile} * kTile * reduction * reduction);
}

void Arguments(benchmark::internal::Benchmark* b) {
  for (int64_t channels : {4, 8})
    for (int64_t depth : {1, 8})
      for (int64_t reduction : {1, 2, 4, 8, 16})
        for (int64_t dotGain : {0, 1}) {
          if (depth == 8 && dotGain) continue;
          b->Args({channels, depth, reduction, dotGain});
        }
  b->ArgNames({"seps", "bits", "reduce", "dotgain"})->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_RenderTile)->Apply(Arguments);

// Argument: threads. Each thread draws every n-th tile of the page into its
// own preview; the threads are joined before the next pass.
void RenderTilesThreads(benchmark::State& state, bool tightBudget) {
  const int32_t threads = static_cast<int32_t>(state.range(0));
  CRIPPageBuffer* page = OpenPage(4, 1, tightBudget);
  if (!page) {
    state.SkipWithError("cannot write or open the page");
    return;
  }
  page->downSampleFactor = 1;
  page->SetDotGainSet(false, DotGainSet());
  const int32_t across = kSize / kTile;
  const int32_t tiles = across * across;
  bool failed = false;
  for (auto _ : state) {
    std::vector<std::thread> workers;
    std::vector<char> ok(static_cast<size_t>(threads), 1);
    for (int32_t t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        CBitmap preview;
        for (int32_t k = t; k < tiles; k += threads) {
          SCompositeState composite;
          const int32_t x0 = (k % across) * kTile, y0 = (k / across) * kTile;
          if (!page->Render({.x0 = x0,
                             .y0 = y0,
                             .x1 = x0 + kTile - 1,
                             .y1 = y0 + kTile - 1,
                             .preview = &preview,
                             .state = &composite})) {
            ok[static_cast<size_t>(t)] = 0;
            return;
          }
          page->ResolvePreview(&preview, composite);
          benchmark::DoNotOptimize(preview.Pixels());
        }
      });
    for (std::thread& w : workers) w.join();
    for (char good : ok) failed = failed || !good;
  }
  if (failed) state.SkipWithError("render failed");
  state.SetItemsProcessed(state.iterations() * tiles);
}

void BM_RenderTilesThreads(benchmark::State& state) {
  RenderTilesThreads(state, false);
}
void BM_RenderTilesThreadsDecoding(benchmark::State& state) {
  RenderTilesThreads(state, true);
}
void ThreadCounts(benchmark::internal::Benchmark* b) {
  b->Arg(1)
      ->Arg(2)
      ->Arg(4)
      ->Arg(8)
      ->ArgName("threads")
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}
BENCHMARK(BM_RenderTilesThreads)->Apply(ThreadCounts);
BENCHMARK(BM_RenderTilesThreadsDecoding)->Apply(ThreadCounts);

}  // namespace
