// Method-7 decode and encode speed on bands of real raster output: 1-bit
// halftone bands 28,000 pixels wide (a 2400 dpi strip, as a separation of
// Ghostscript's halftoning devices gives it) and 8-bit contone bands, each 256
// rows (the halftone decoded with and without the byte shuffle); and a
// streaming pass over a PGB file through the band cache. Figures are bytes of
// decoded band per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Memory.h"
#include "pagebuffer/pgb/Method7.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "tools/pgb-make/PgbWriter.h"

namespace {

constexpr int64_t kRows = 256;

const char* kPage =
    "%!\n"
    "0 1 99 { dup 100 div setgray 8.4 mul 0 8.4 61.44 rectfill } for\n"
    "/Helvetica-Bold findfont 18 scalefont setfont\n"
    "0 1 20 { dup 0.045 mul setgray 40 mul 10 add 20 moveto (Tint) show } for\n"
    "0.3 setgray 0 40 840 6 rectfill\n"
    "% a photographic-like texture over the left half: random greys in 1 pt cells\n"
    "0 1 60 { /y exch def 0 1 419 { /x exch def rand 100 mod 100 div setgray x y 1 1 rectfill } "
    "for } for\n"
    "showpage\n";

struct Raster {
  int32_t width = 0, height = 0, depth = 0;
  std::vector<uint8_t> rows;
};

// Renders the page with Ghostscript; without it, a clustered-dot screen over
// the same ramps stands in.
Raster Render(bool halftone) {
  Raster r;
  const std::string dir = "/tmp/bench-pagebuffer-" + std::to_string(getpid());
  const std::string ps = dir + ".ps", out = dir + (halftone ? ".pbm" : ".pgm");
  std::ofstream(ps) << kPage;
  const std::string command =
      std::string("gs -q -dSAFER -dNOPAUSE -dBATCH -sDEVICE=") +
      (halftone ? "pbmraw -r2400 -g28000x2048" : "pgmraw -r600 -g7000x512") +
      " -sOutputFile=" + out + " " + ps + " >/dev/null 2>&1";
  std::string error;
  const bool ok = std::system(command.c_str()) == 0 &&
                  ReadNetpbm(out, &r.width, &r.height, &r.depth, &r.rows, &error);
  std::remove(ps.c_str());
  std::remove(out.c_str());
  if (ok) return r;
  r.width = halftone ? 28000 : 7000;
  r.height = halftone ? 2048 : 512;
  r.depth = halftone ? 1 : 8;
  const int64_t rowBytes = halftone ? r.width / 8 : r.width;
  r.rows.assign(static_cast<size_t>(rowBytes * r.height), 0);
  for (int64_t y = 0; y < r.height; ++y)
    for (int64_t x = 0; x < r.width; ++x) {
      const int level = static_cast<int>(x * 100 / r.width);
      if (!halftone) {
        r.rows[y * rowBytes + x] = static_cast<uint8_t>(level * 255 / 100);
      } else {
        const int dx = static_cast<int>(x % 12) - 6, dy = static_cast<int>(y % 12) - 6;
        if (dx * dx + dy * dy < level * 36 * 2 / 100)
          r.rows[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
      }
    }
  return r;
}

const Raster& Halftone() {
  static const Raster r = Render(true);
  return r;
}
const Raster& Contone() {
  static const Raster r = Render(false);
  return r;
}
// A scanned-photograph case: a smooth two-way gradient with grain, so that
// no two rows repeat.
const Raster& ContoneGrain() {
  static const Raster r = [] {
    Raster g;
    g.width = 7000;
    g.height = 512;
    g.depth = 8;
    g.rows.resize(static_cast<size_t>(g.width) * g.height);
    uint32_t seed = 1;
    for (int64_t y = 0; y < g.height; ++y)
      for (int64_t x = 0; x < g.width; ++x) {
        seed = seed * 1103515245u + 12345u;
        const int grain = static_cast<int>((seed >> 16) % 7) - 3;
        const int v = static_cast<int>((x * 200 / g.width + y * 50 / g.height)) + grain;
        g.rows[static_cast<size_t>(y * g.width + x)] = static_cast<uint8_t>(v < 0     ? 0
                                                                            : v > 255 ? 255
                                                                                      : v);
      }
    return g;
  }();
  return r;
}

// Bands of 256 rows, each row padded to 32-bit words as the codec wants them.
struct Bands {
  int64_t bitsPerLine = 0;
  std::vector<std::vector<uint8_t>> raw;
  std::vector<std::vector<uint8_t>> code;
};

Bands MakeBands(const Raster& r) {
  Bands b;
  const int64_t rowBytes = r.depth == 1 ? (r.width + 7) / 8 : r.width;
  const int64_t padded = (rowBytes + 3) & ~int64_t{3};
  b.bitsPerLine = padded * 8;
  for (int64_t y0 = 0; y0 + kRows <= r.height; y0 += kRows) {
    std::vector<uint8_t> band(static_cast<size_t>(padded * kRows), 0);
    for (int64_t y = 0; y < kRows; ++y)
      std::memcpy(&band[y * padded], &r.rows[(y0 + y) * rowBytes], static_cast<size_t>(rowBytes));
    std::vector<uint8_t> code(band.size() + band.size() / 2 + 16);
    const int n = EncodeBandMethod7(band.data(), b.bitsPerLine, kRows, code.data(),
                                    static_cast<int64_t>(code.size()), false);
    code.resize(n > 0 ? static_cast<size_t>(n) : 0);
    b.raw.push_back(std::move(band));
    b.code.push_back(std::move(code));
  }
  return b;
}

void Decode(benchmark::State& state, const Raster& raster) {
  const Bands bands = MakeBands(raster);
  std::vector<uint8_t> out(bands.raw[0].size() + 256);
  size_t i = 0, coded = 0, raw = 0;
  for (auto _ : state) {
    const size_t k = i++ % bands.raw.size();
    const int n = DecodeBandMethod7(out.data(), bands.bitsPerLine, kRows, bands.code[k].data(),
                                    static_cast<int64_t>(bands.code[k].size()), false);
    benchmark::DoNotOptimize(n);
    raw += bands.raw[k].size();
    coded += bands.code[k].size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(raw));
  state.counters["ratio"] = coded ? static_cast<double>(raw) / static_cast<double>(coded) : 0;
}

// The same decoding into a fresh block per band, as a band cache without
// block reuse does: the figure includes the page faults of new memory.
void DecodeFresh(benchmark::State& state, const Raster& raster) {
  const Bands bands = MakeBands(raster);
  size_t i = 0, raw = 0;
  for (auto _ : state) {
    const size_t k = i++ % bands.raw.size();
    auto* out = static_cast<uint8_t*>(AllocateBlock(bands.raw[k].size() + 256));
    const int n = DecodeBandMethod7(out, bands.bitsPerLine, kRows, bands.code[k].data(),
                                    static_cast<int64_t>(bands.code[k].size()), false);
    benchmark::DoNotOptimize(n);
    FreeBlock(out);
    raw += bands.raw[k].size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(raw));
}

void Encode(benchmark::State& state, const Raster& raster) {
  Bands bands = MakeBands(raster);
  std::vector<uint8_t> code(bands.raw[0].size() + 16);
  size_t i = 0, raw = 0;
  for (auto _ : state) {
    const size_t k = i++ % bands.raw.size();
    const int n = EncodeBandMethod7(bands.raw[k].data(), bands.bitsPerLine, kRows, code.data(),
                                    static_cast<int64_t>(code.size()), false);
    benchmark::DoNotOptimize(n);
    raw += bands.raw[k].size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(raw));
}

// shuffle 1: whole sparse groups expanded with the processor's byte
// shuffle (where it has one); 0: from the table, the portable way.
void BM_Method7DecodeHalftone(benchmark::State& state) {
  AllowMethod7Shuffle(state.range(0) != 0);
  Decode(state, Halftone());
  AllowMethod7Shuffle(true);
}
void BM_Method7DecodeHalftoneFreshBlocks(benchmark::State& state) {
  DecodeFresh(state, Halftone());
}
void BM_Method7EncodeHalftone(benchmark::State& state) {
  Encode(state, Halftone());
}
void BM_Method7DecodeContone(benchmark::State& state) {
  Decode(state, Contone());
}
void BM_Method7EncodeContone(benchmark::State& state) {
  Encode(state, Contone());
}
void BM_Method7DecodeContoneGrain(benchmark::State& state) {
  Decode(state, ContoneGrain());
}
void BM_Method7EncodeContoneGrain(benchmark::State& state) {
  Encode(state, ContoneGrain());
}

// Some columns of the halftone bands decoded from each band's index, as a
// tile narrower than the page asks for them: `width` bytes of every row
// at offsets that move from band to band, from index points every `span`
// bytes. Figures are bytes kept per second; per_byte_vs_whole is the time
// per byte kept over the whole decoder's time per byte, timed beside it.
void BM_Method7DecodeColumns(benchmark::State& state) {
  const int64_t width = state.range(0), span = state.range(1);
  const Bands bands = MakeBands(Halftone());
  const int64_t line = bands.bitsPerLine / 8;
  std::vector<Method7Index> indexes(bands.code.size());
  for (size_t k = 0; k < bands.code.size(); ++k)
    if (!IndexBandMethod7(indexes[k], bands.bitsPerLine, kRows, bands.code[k].data(),
                          static_cast<int64_t>(bands.code[k].size()), false, span))
      return state.SkipWithError("index");
  std::vector<uint8_t> out(static_cast<size_t>(line * kRows + 256));
  auto wholeNsPerByte = [&] {
    double best = 1e30;
    for (int run = 0; run < 5; ++run)
      for (size_t k = 0; k < bands.code.size(); ++k) {
        const auto start = std::chrono::steady_clock::now();
        DecodeBandMethod7(out.data(), bands.bitsPerLine, kRows, bands.code[k].data(),
                          static_cast<int64_t>(bands.code[k].size()), false);
        const double ns =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                .count();
        best = std::min(best, ns / static_cast<double>(bands.raw[k].size()));
      }
    return best;
  };
  const double whole = wholeNsPerByte();
  size_t i = 0;
  int64_t kept = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const size_t k = i++ % bands.code.size();
    const int64_t first = static_cast<int64_t>(i * 1237 % static_cast<size_t>(line - width)) & ~7;
    const bool ok =
        DecodeBandColumnsMethod7(out.data(), indexes[k], first, first + width, bands.code[k].data(),
                                 static_cast<int64_t>(bands.code[k].size()), false);
    if (!ok) return state.SkipWithError("decode");
    kept += width * kRows;
  }
  const double ns =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
  state.SetBytesProcessed(kept);
  if (kept > 0) state.counters["per_byte_vs_whole"] = ns / static_cast<double>(kept) / whole;
}

// Every band of a coded PGB file of the halftone strip, read and decoded
// through the band cache without caching (the down-sampler's way).
void BM_StreamingFetchHalftone(benchmark::State& state) {
  const Raster& r = Halftone();
  PgbLayout layout;
  layout.width = r.width;
  layout.height = r.height;
  layout.depth = 1;
  layout.bandHeight = kRows;
  PgbChannel channel;
  channel.raster = r.rows;
  layout.channels.push_back(std::move(channel));
  const std::string path = "/tmp/bench-pagebuffer-" + std::to_string(getpid()) + ".pgb";
  if (!WritePgbFile(layout, path, nullptr)) {
    state.SkipWithError("cannot write the PGB file");
    return;
  }
  std::string hfs = "Root" + path;
  for (char& c : hfs)
    if (c == '/') c = ':';
  CRIPPageBuffer page;
  if (!page.Open({.path = hfs.c_str(), .flags = OpenFlags::kRoamViewUncached})) {
    state.SkipWithError("cannot open the PGB file");
    return;
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
      if (!page.FetchBand(b, 0)) state.SkipWithError("fetch failed");
      bytes += page.BandGeometry(b).decodedSize;
    }
  }
  state.SetBytesProcessed(bytes);
  std::remove(path.c_str());
}

// The same file through the band cache with a budget of two bands: every
// band after the second is decoded into the block of the least recently
// used one.
void BM_CachedFetchHalftoneReusedBlocks(benchmark::State& state) {
  const Raster& r = Halftone();
  PgbLayout layout;
  layout.width = r.width;
  layout.height = r.height;
  layout.depth = 1;
  layout.bandHeight = kRows;
  PgbChannel channel;
  channel.raster = r.rows;
  layout.channels.push_back(std::move(channel));
  const std::string path = "/tmp/bench-pagebuffer-" + std::to_string(getpid()) + "-c.pgb";
  if (!WritePgbFile(layout, path, nullptr)) {
    state.SkipWithError("cannot write the PGB file");
    return;
  }
  std::string hfs = "Root" + path;
  for (char& c : hfs)
    if (c == '/') c = ':';
  CRIPPageBuffer page;
  if (!page.Open({.path = hfs.c_str()})) {
    state.SkipWithError("cannot open the PGB file");
    return;
  }
  page.SetBandBudget(2 * kRows * page.ComputeBytesInLine());
  int64_t bytes = 0;
  for (auto _ : state) {
    for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
      if (!page.FetchBand(b, 0)) state.SkipWithError("fetch failed");
      bytes += page.BandGeometry(b).decodedSize;
    }
  }
  state.SetBytesProcessed(bytes);
  std::remove(path.c_str());
}

}  // namespace

BENCHMARK(BM_Method7DecodeHalftone)->ArgName("shuffle")->Arg(1)->Arg(0);
BENCHMARK(BM_Method7DecodeHalftoneFreshBlocks);
BENCHMARK(BM_Method7DecodeColumns)
    ->ArgNames({"width", "span"})
    ->ArgsProduct({{40, 248, 968}, {128, 512}});
BENCHMARK(BM_Method7EncodeHalftone);
BENCHMARK(BM_Method7DecodeContone);
BENCHMARK(BM_Method7EncodeContone);
BENCHMARK(BM_Method7DecodeContoneGrain);
BENCHMARK(BM_Method7EncodeContoneGrain);
BENCHMARK(BM_StreamingFetchHalftone);
BENCHMARK(BM_CachedFetchHalftoneReusedBlocks);
