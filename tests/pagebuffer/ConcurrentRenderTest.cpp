// Tiles of one page drawn at once on several threads give the pictures of a
// sequential run: renderers own their scratch, and band views keep the
// bands they read while other threads fetch, evict and reuse blocks. Bands
// are decoded outside the cache lock, each by one thread. The TSan build
// runs this file alone (test_render_threads, PREPRESS_TSAN=ON).
#include <array>
#include <atomic>
#include <chrono>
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

namespace {

// A PGB reader whose decoder counts its calls per slot and, for slot 0,
// waits until the test says another band was viewed meanwhile (at most
// two seconds, so that a decoder holding the cache lock fails the test
// instead of hanging it).
class CGatedPageBuffer : public CRIPPageBuffer {
 public:
  bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                      const uint8_t* source, int64_t sourceSize, bool highFirst,
                      int32_t slot) override {
    if (slot >= 0 && slot < static_cast<int32_t>(decodes.size())) ++decodes[slot];
    if (slot == 0 && gate) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!opened.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      openedWhileDecoding = opened.load();
    }
    return CRIPPageBuffer::DecompressBand(destination, bitsPerLine, rows, source, sourceSize,
                                          highFirst, slot);
  }
  std::array<std::atomic<int32_t>, 64> decodes{};
  bool gate = false;
  std::atomic<bool> opened{false};
  std::atomic<bool> openedWhileDecoding{false};
};

// Four channel-separate 1-bit channels of 512 x 256 in bands of 16 rows,
// coded with method 7 (the rasters code well).
PgbLayout CodedLayout() {
  PgbLayout l = Layout(512, 256, 1, 16);
  l.style = 4;
  const Ink inks[] = {kCyan, kMagenta, kYellow, kBlack};
  for (int32_t i = 0; i < 4; ++i)
    l.channels.push_back(Channel(inks[i], TestRaster(64, 256, 7 + i)));
  return l;
}

std::unique_ptr<CGatedPageBuffer> OpenGated(ScratchFolder& folder, const PgbLayout& l) {
  std::string error;
  const std::string path = folder.Write("gated.pgb", BuildPgbFile(l, &error));
  auto page = std::make_unique<CGatedPageBuffer>();
  if (!error.empty() || !page->Open({.path = path.c_str()})) return nullptr;
  return page;
}

// The band's bytes as the view shows them equal the channel's raster rows.
bool ViewHoldsRaster(const BandView& view, const PgbLayout& l) {
  if (!view) return false;
  const Bytes& raster = l.channels[static_cast<size_t>(view.channel)].raster;
  const int64_t offset = int64_t{view.band} * l.bandHeight * view.bytesInLine;
  return view.bytesInBand == 16 * 64 && std::memcmp(view.At(0), raster.data() + offset,
                                                    static_cast<size_t>(view.bytesInBand)) == 0;
}

}  // namespace

TEST(RenderThreads, ABandIsDecodedOnceAndOtherBandsAreReadWhileItDecodes) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const PgbLayout l = CodedLayout();
  auto page = OpenGated(folder, l);
  ASSERT_TRUE(page);
  ASSERT_TRUE(page->IsBandCompressed(0));
  ASSERT_TRUE(page->IsBandCompressed(1));
  page->gate = true;
  // Four threads ask for band 0 at once; its one decoding waits until this
  // thread has read band 1, which it cannot while the decoder holds the
  // cache lock.
  std::vector<BandView> views(4);
  std::vector<std::thread> readers;
  for (size_t t = 0; t < views.size(); ++t)
    readers.emplace_back([&, t] { views[t] = page->ViewBand(0, 0); });
  while (page->decodes[0].load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const BandView other = page->ViewBand(1, 0);
  page->opened = true;
  for (std::thread& r : readers) r.join();
  EXPECT_TRUE(page->openedWhileDecoding.load());
  EXPECT_TRUE(ViewHoldsRaster(other, l));
  for (const BandView& v : views) EXPECT_TRUE(ViewHoldsRaster(v, l));
  EXPECT_EQ(page->decodes[0].load(), 1);
  EXPECT_EQ(page->decodes[1].load(), 1);
  EXPECT_EQ(page->GetDecodeCount(), 2);
}

TEST(RenderThreads, ConcurrentViewersSeeTheirBandsWhileATightBudgetReusesBlocks) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  const PgbLayout l = CodedLayout();
  auto page = OpenGated(folder, l);
  ASSERT_TRUE(page);
  // Room for three bands: blocks are taken from one band for the next all
  // the time, never from a band a view holds or a thread is decoding.
  page->SetBandBudget(3 * 16 * 64);
  const int32_t bands = page->GetBandsPerChannel();
  std::atomic<int32_t> wrong{0};
  std::vector<std::thread> readers;
  for (uint32_t t = 0; t < 8; ++t)
    readers.emplace_back([&, t] {
      std::mt19937 random(t);
      BandView held;
      for (int32_t k = 0; k < 150; ++k) {
        BandView view = page->ViewBand(static_cast<int32_t>(random() % bands),
                                       static_cast<int32_t>(random() % 4));
        if (!ViewHoldsRaster(view, l)) ++wrong;
        // A view kept across other fetches keeps its bytes.
        if (k % 10 == 0) held = std::move(view);
        if (held && !ViewHoldsRaster(held, l)) ++wrong;
      }
    });
  for (std::thread& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_TRUE(page->Errors().empty());
}
