// Ink mixing and display-colour conversion of 256 x 256 tiles: flat tiles
// (one vector or value: every pixel after the first reuses a result) and
// gradients (every pixel a new vector or value, cache emptied per tile).

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "colour/ColorTransform.h"
#include "colour/DisplayColorCache.h"
#include "colour/InkMixer.h"
#include "foundation/Bitmap.h"

namespace {

// Setup (profile lookup, building the mixer or cache, filling the source tile) runs before each
// timed loop, so the loops measure the conversion itself. The mixing benchmark keeps its
// separations unchanged and writes to a second bitmap. The conversion benchmark passes its tile
// alone and so refills it before each pass. Both count pixels as items, 65,536 per pass, which
// makes their rates comparable.
constexpr int32_t kTile = 256;

bool UseSRGBProfile() {
  // The check and the folder registration run once, on the first call; later calls return the
  // stored answer, so any benchmark may ask first.
  static const bool ok = [] {
    const char* folder = "/usr/share/color/icc/colord";
    if (!std::filesystem::exists(std::string(folder) + "/sRGB.icc")) return false;
    SetDisplayProfileFolders({folder});
    return true;
  }();
  return ok;
}

SpectralSample Ink(const char* name, int from, int to) {
  SpectralSample s;
  s.SetName(name);
  s.SetEnabled(true);
  // Bands from..to-1 get 0.85 and the rest 0.06. Yellow (14, 36) is thus high in bands 14 to 35,
  // and Black (0, 0) has an empty range and stays at 0.06 throughout.
  for (int b = 0; b < 36; ++b) s.SetValue(b, b >= from && b < to ? 0.85 : 0.06);
  return s;
}

std::unique_ptr<CInkMixer> MakeMixer(int32_t mode) {
  auto mixer = std::make_unique<CInkMixer>();
  mixer->Setup(mode, 0, mode == 3 && UseSRGBProfile() ? "sRGB" : "", 0);
  SpectralDataSet inks;
  inks.SetDefaultInks();
  inks.SetSample(2, Ink("Cyan", 0, 16));
  inks.SetSample(3, Ink("Magenta", 0, 10));
  inks.SetSample(4, Ink("Yellow", 14, 36));
  inks.SetSample(5, Ink("Black", 0, 0));
  mixer->SetInkSet(inks);
  SpectralDataSet light;
  light.SetDefaultLightSample();
  for (int b = 0; b < 36; ++b)
    light.GetSample(0).SetValue(b, GetBuiltInLightSourceSpectrum(kBuiltInD65)[b]);
  mixer->SetLightSourceSet(light);
  mixer->SetInkCount(4);
  mixer->SetInk(-1, "Paper", false);
  const char* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
  // SetInk refers to the inks by name, so these names must match those given to Ink() above. Black
  // alone passes true.
  for (int i = 0; i < 4; ++i) mixer->SetInk(i, names[i], i == 3);
  return mixer;
}

void FillSeparations(CBitmap& seps, bool gradient) {
  seps.Allocate(kTile, kTile, 4);
  for (int32_t y = 0; y < kTile; ++y)
    for (int32_t x = 0; x < kTile; ++x) {
      // Planes 0 and 1 hold x and y themselves, so no two pixels of a gradient share an ink
      // vector. Plane 3 peaks at (255 + 255) / 4 = 127.
      const int64_t p = int64_t{y} * kTile + x;
      seps.Plane(0)[p] = gradient ? static_cast<uint8_t>(x) : 40;
      seps.Plane(1)[p] = gradient ? static_cast<uint8_t>(y) : 100;
      seps.Plane(2)[p] = gradient ? static_cast<uint8_t>(x ^ y) : 0;
      seps.Plane(3)[p] = gradient ? static_cast<uint8_t>((x + y) / 4) : 20;
    }
}

void MixImage(benchmark::State& state) {
  const int32_t mode = static_cast<int32_t>(state.range(0));
  const bool gradient = state.range(1) != 0;
  auto mixer = MakeMixer(mode);
  CBitmap seps(CBitmap::kPlanes);
  FillSeparations(seps, gradient);
  CBitmap dest;
  dest.Allocate(kTile, kTile, 4);
  for (auto _ : state) {
    // Timing is not paused here, so the gradient figures include the cost of emptying the cache.
    if (gradient) mixer->ClearCache();
    benchmark::DoNotOptimize(mixer->MixImage(dest, seps, false, false));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
}
// Colour modes 5 (Lab bytes) and 3 (display RGB through the sRGB profile).
BENCHMARK(MixImage)
    ->ArgNames({"mode", "gradient"})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({3, 0})
    ->Args({3, 1})
    ->Unit(benchmark::kMicrosecond);

void ConvertBitmap(benchmark::State& state) {
  const bool gradient = state.range(0) != 0;
  if (!UseSRGBProfile()) {
    state.SkipWithError("no sRGB profile");
    return;
  }
  auto cache = std::make_unique<CDisplayColorCache>();
  if (!cache->Setup(5, "sRGB", 0)) {
    state.SkipWithError("setup failed");
    return;
  }
  CBitmap source;
  source.Allocate(kTile, kTile, 4);
  // The middle byte is x and the low byte 255 - y, so each gradient value occurs once. The high
  // byte runs from 40 to 99: at y = 128 it is 40 + 30 = 70.
  for (int32_t y = 0; y < kTile; ++y)
    for (int32_t x = 0; x < kTile; ++x)
      source.Pixels()[int64_t{y} * kTile + x] =
          gradient ? uint32_t(40 + y * 60 / 256) << 16 | uint32_t(x) << 8 | uint32_t(255 - y)
                   : 0x00508070;
  CBitmap tile;
  tile.Allocate(kTile, kTile, 4);
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass must start from the source values, not from what the last conversion left. Copy
    // and flush are both kept out of the timing.
    std::memcpy(tile.Bytes(), source.Bytes(), static_cast<size_t>(source.ByteCount()));
    if (gradient) cache->Flush();
    state.ResumeTiming();
    benchmark::DoNotOptimize(cache->ConvertBitmap(tile, nullptr, false));
  }
  state.SetItemsProcessed(state.iterations() * kTile * kTile);
}
BENCHMARK(ConvertBitmap)->ArgNames({"gradient"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
