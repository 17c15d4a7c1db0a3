// Tiles of one page drawn at once on several threads give the pictures of a
// sequential run: renderers own their scratch, and band views keep the
// bands they read while other threads fetch, evict and reuse blocks. The
// TSan build runs this file alone (test_render_threads, PREPRESS_TSAN=ON).
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "RenderSupport.h"

using namespace rendertest;

namespace {

Bytes Noise(int32_t w, int32_t h, int percent, uint32_t seed) {
  std::mt19937 random(seed);
  const int32_t rowBytes = (w + 7) / 8;
  Bytes r(static_cast<size_t>(rowBytes) * h, 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (static_cast<int>(random() % 100) < percent)
        r[y * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return r;
}

struct Tile {
  int32_t x0, y0, x1, y1;
};

std::vector<uint32_t> DrawTile(CPageBuffer& page, const Tile& t) {
  CBitmap preview;
  SCompositeState state;
  RenderRequest request{
      .x0 = t.x0, .y0 = t.y0, .x1 = t.x1, .y1 = t.y1, .preview = &preview, .state = &state};
  if (!page.Render(request)) return {};
  page.ResolvePreview(&preview, state);
  return std::vector<uint32_t>(preview.Pixels(), preview.Pixels() + preview.PlaneBytes());
}

}  // namespace

TEST(RenderThreads, TwoThreadsDrawingTilesOfOnePageMatchASequentialRun) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const int32_t w = 512, h = 384;
  PgbLayout l = Layout(w, h, 1, 16);
  l.style = 4;
  const Ink inks[] = {kCyan, kMagenta, kYellow, kBlack};
  for (int32_t i = 0; i < 4; ++i)
    l.channels.push_back(Channel(inks[i], Noise(w, h, i % 2 ? 45 : 6, 20 + i)));
  auto page = Open(folder, l);
  ASSERT_TRUE(page);
  DotGainSet set;
  set.GetEntry(0).SetEnabled(true);
  set.GetEntry(0).laserDot = 1.2f;
  set.GetEntry(0).exposure = 0.3f;
  for (const int32_t reduce : {1, 2}) {
    for (const bool dotGain : {false, true}) {
      page->downSampleFactor = reduce;
      page->SetDotGainSet(dotGain, set);
      // A budget of a few bands, so that the threads evict and reuse each
      // other's blocks while they draw.
      page->SetBandBudget(6 * 16 * page->ComputeBytesInLine());
      const int32_t size = 64;
      std::vector<Tile> tiles;
      for (int32_t y = 0; y < h / reduce; y += size)
        for (int32_t x = 0; x < w / reduce; x += size)
          tiles.push_back(
              {x, y, std::min(x + size, w / reduce) - 1, std::min(y + size, h / reduce) - 1});
      std::vector<std::vector<uint32_t>> sequential, parallel(tiles.size());
      for (const Tile& t : tiles) sequential.push_back(DrawTile(*page, t));
      std::thread other([&] {
        for (size_t k = 1; k < tiles.size(); k += 2) parallel[k] = DrawTile(*page, tiles[k]);
      });
      for (size_t k = 0; k < tiles.size(); k += 2) parallel[k] = DrawTile(*page, tiles[k]);
      other.join();
      for (size_t k = 0; k < tiles.size(); ++k) {
        ASSERT_FALSE(sequential[k].empty()) << k;
        EXPECT_EQ(parallel[k], sequential[k])
            << "tile " << k << " reduce " << reduce << " dot gain " << dotGain;
      }
    }
  }
}
