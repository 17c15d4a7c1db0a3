// Filling a 1920 x 1200 pixel port with 256 x 256 display tiles enlarged by
// 1, 2 and 5, against the peer: Qt's own nearest-neighbour scaling of the
// same tiles (wrapped without copying) with QPainter into an image of the
// same format. The ratio of the two is the figure that matters.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QPainter>
#include <vector>

#include "ui/kit/PixelPort.h"

namespace {

constexpr int kTile = 256;
constexpr QSize kScreen(1920, 1200);

std::vector<uint32_t> MakeTile() {
  std::vector<uint32_t> tile(size_t(kTile) * kTile);
  for (int y = 0; y < kTile; ++y)
    for (int x = 0; x < kTile; ++x)
      tile[size_t(y) * kTile + size_t(x)] = uint32_t(x << 16 | y << 8 | (x ^ y));
  return tile;
}

void PortTiles(benchmark::State& state) {
  const int factor = int(state.range(0));
  const std::vector<uint32_t> pixels = MakeTile();
  const kit::TileView tile{pixels.data(), kTile, kTile, kTile};
  kit::PixelPortStore store(kScreen);
  const int step = kTile * factor;
  for (auto _ : state) {
    store.BeginDrawing();
    for (int y = 0; y < kScreen.height(); y += step)
      for (int x = 0; x < kScreen.width(); x += step) store.DrawTile(tile, {x, y}, factor);
    store.EndDrawing();
    benchmark::DoNotOptimize(store.Image().constBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kScreen.width()) * kScreen.height());
}

void QtPainterTiles(benchmark::State& state) {
  const int factor = int(state.range(0));
  const std::vector<uint32_t> pixels = MakeTile();
  const QImage tile = kit::WrapTile({pixels.data(), kTile, kTile, kTile});
  QImage target(kScreen, QImage::Format_RGB32);
  const int step = kTile * factor;
  for (auto _ : state) {
    QPainter painter(&target);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = 0; y < kScreen.height(); y += step)
      for (int x = 0; x < kScreen.width(); x += step)
        painter.drawImage(QRect(x, y, step, step), tile);
    painter.end();
    benchmark::DoNotOptimize(target.constBits());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kScreen.width()) * kScreen.height());
}

BENCHMARK(PortTiles)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);
BENCHMARK(QtPainterTiles)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);  // QPainter text and image engines need it
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
