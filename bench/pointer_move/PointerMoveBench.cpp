// A pointer move over the roam pane while a measuring line follows it (the
// rubber band of click, move, click), on a page of 10,000 x 14,000 pixels at
// 100 % and at the magnified levels around 500 % (400 % and 800 %: the
// engine's magnifications are 1, 2, 4 and 8): the band erased and drawn
// again in XOR, the rulers' pointer ticks, the position readout, the tools
// palette's distance and the magnifier's 33 x 33 pixels enlarged into its 198 x 198 pane, with the
// window system's repaint of what changed. Figures are moves per second
// (items_per_second).
//
// The peer, run side by side: Qt's own painter doing the same drawing into
// images of the same sizes (the old and the new band with the XOR raster
// operation, the 33 x 33 pixels scaled to 198 x 198 by nearest neighbour, the
// readout's text), without the roam pane's logic.
//
// The page is a 1-bit PGB written by the plate writer of the benchmarks (a
// clustered-dot screen whose tint ramps across the page).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/kit/OffscreenMain.h"
#include "bench/plates/OneBitPlate.h"
#include "platform/core/Scripted.h"
#include "roam/RoamJobList.h"
#include "roam/RoamManager.h"
#include "ui/kit/Layout.h"
#include "views/qt/MagnView.h"
#include "views/qt/RoamView.h"
#include "views/qt/RulerView.h"
#include "views/qt/ToolsView.h"

namespace {

constexpr int32_t kWidth = 10000, kHeight = 14000, kDpi = 1200;
constexpr int kPaneWidth = 1280, kPaneHeight = 800, kMagnSide = 198;
// The pointer circles the band's start at this distance, in this many steps.
constexpr int kRadius = 240, kSteps = 64;

const std::string& PagePath() {
  static const std::string path = [] {
    const std::string& dir = bench::ScratchFolder("BenchPointerMove");
    const std::string pgb = dir + "/Page.pgb";
    const bool ok = bench::WriteOneBitPlate({.pgb = pgb,
                                             .pbm = dir + "/Page.pbm",
                                             .width = kWidth,
                                             .height = kHeight,
                                             .bandHeight = 256,
                                             .version = 19,
                                             .highByteFirst = false},
                                            bench::ScreenCell(kWidth, 40), bench::kScreenCell);
    return ok ? pgb : std::string();
  }();
  return path;
}

bool WaitUntilActive(QWidget& window) {
  window.activateWindow();
  for (int i = 0; i < 200 && !window.isActiveWindow(); ++i) QApplication::processEvents();
  return window.isActiveWindow();
}

// The page shown at a zoom in the pane with its companions, and a line
// mark started at the pane's centre.
struct Shown {
  CScriptedMessageBoxes boxes;
  CRoamJobs jobs;
  CRIPRoamManager roam;
  QWidget window;
  CRoamView* view = nullptr;
  CRulerView* horizontal = nullptr;
  CRulerView* vertical = nullptr;
  CPositionView* position = nullptr;
  QWidget magnWindow;
  CMagnView* magnifier = nullptr;
  QWidget toolsWindow;
  CToolsView* tools = nullptr;
  ImagePoint start;
  bool ok = false;

  explicit Shown(int percent) {
    if (PagePath().empty()) return;
    SJobEntry& job = jobs.AddJob();
    job.open = 1;
    job.status = kJobInInputFolder;
    job.jobNumber = 12;
    SPageEntry page;
    page.shown = 1;
    page.pageNumber = 1;
    page.width = kWidth;
    page.height = kHeight;
    page.rasterDepth = 1;
    page.channelsInFile = 1;
    page.horizontalResolution = page.verticalResolution = kDpi;
    SSeparationEntry e;
    std::snprintf(e.path, sizeof e.path, "Page.pgb");
    std::snprintf(e.colorantName, sizeof e.colorantName, "Black");
    e.selected = 1;
    page.InsertSeparation(0, e);
    job.InsertPage(0, page);
    RoamConfiguration c;
    c.jobs = &jobs;
    c.inputFolder = "BenchPointerMove:";
    c.viewWidth = kPaneWidth;
    c.viewHeight = kPaneHeight;
    if (!roam.Configure(c) || !roam.SyncWithJobList()) return;
    int32_t level = 0;
    while (level < roam.GetZoomLevelCount() && roam.GetZoomPercent(level) != percent) ++level;
    if (level == roam.GetZoomLevelCount() || !roam.SelectZoomLevel(level)) return;

    window.resize(kPaneWidth + 16, kPaneHeight + 16 + 20);
    view = kit::MakeChild<CRoamView>(&window);
    view->setGeometry(16, 16, kPaneWidth, kPaneHeight);
    horizontal = kit::MakeChild<CRulerView>(&window, 220, QSize(kPaneWidth, 16));
    horizontal->move(16, 0);
    vertical = kit::MakeChild<CRulerView>(&window, 230, QSize(16, kPaneHeight));
    vertical->move(0, 16);
    position = kit::MakeChild<CPositionView>(&window, 430);
    position->setGeometry(0, kPaneHeight + 16, 200, 20);
    magnWindow.resize(kMagnSide, kMagnSide);
    magnifier = kit::MakeChild<CMagnView>(&magnWindow, 1);
    magnifier->setGeometry(0, 0, kMagnSide, kMagnSide);
    toolsview::RegisterToolsViewClass();
    kit::BuildPanes({{.classId = toolsview::kToolsViewClass, .id = 1}}, &toolsWindow);
    tools = dynamic_cast<CToolsView*>(kit::FindPaneIn(&toolsWindow, 1));
    if (!tools) return;
    toolsWindow.resize(tools->size());
    magnWindow.show();
    toolsWindow.show();
    window.show();
    if (!WaitUntilActive(window)) return;
    view->AttachRoamManager({.roam = &roam,
                             .magnifier = magnifier,
                             .horizontalRuler = horizontal,
                             .verticalRuler = vertical,
                             .tools = tools,
                             .position = position});
    view->ScrollPinnedImageTo(view->ImageSize().width / 3, view->ImageSize().height / 3, false);
    view->kit::PixelPort::Refresh(QRect());
    view->UpdatePort();
    QApplication::processEvents();
    const ImagePoint s = view->ScrollPosition();
    start = {s.x + kPaneWidth / 2, s.y + kPaneHeight / 2};
    view->SetTool(RoamToolCode::kObjectLine);
    view->CRoamBase::MouseDown(start.x, start.y, false, false);
    view->CRoamBase::MouseUp(start.x, start.y, false, false, 1);
    ok = view->GetMark().shown && view->GetMark().rubberBand;
  }

  ImagePoint Around(int step) const {
    const double a = 2 * M_PI * (step % kSteps) / kSteps;
    return {start.x + int32_t(std::lround(kRadius * std::cos(a))),
            start.y + int32_t(std::lround(kRadius * std::sin(a)))};
  }
};

void PointerMove(benchmark::State& state) {
  Shown shown(int(state.range(0)));
  if (!shown.ok) return state.SkipWithError("fixture");
  int step = 0;
  for (auto _ : state) {
    const ImagePoint p = shown.Around(step++);
    shown.view->CRoamBase::MouseMoved(p.x, p.y, false, false);
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations());
  if (!shown.view->GetMark().rubberBand) state.SkipWithError("the band ended");
}

// The peer: the same drawing by Qt's painter.
void QtPainterMove(benchmark::State& state) {
  const int m = std::max(1, int(state.range(0)) / 100);
  QImage pane(kPaneWidth, kPaneHeight, QImage::Format_RGB32);
  pane.fill(0xFFE0E0E0);
  QImage source(33, 33, QImage::Format_RGB32);
  for (int y = 0; y < 33; ++y)
    for (int x = 0; x < 33; ++x) source.setPixel(x, y, 0xFF000000u | uint32_t(x * 7 << 16 | y * 7));
  QImage magnified(kMagnSide, kMagnSide, QImage::Format_RGB32);
  QImage readout(200, 20, QImage::Format_RGB32);
  const QPoint start(kPaneWidth / 2, kPaneHeight / 2);
  QPoint last = start;
  int step = 0;
  for (auto _ : state) {
    const double a = 2 * M_PI * (step++ % kSteps) / kSteps;
    const QPoint p(start.x() + int(std::lround(kRadius * std::cos(a))),
                   start.y() + int(std::lround(kRadius * std::sin(a))));
    {
      QPainter painter(&pane);
      painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
      painter.setPen(Qt::white);
      painter.drawLine(start, last);
      painter.drawLine(start, p);
    }
    {
      QPainter painter(&magnified);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(QRect(0, 0, 33 * 6 * m, 33 * 6 * m), source);
    }
    {
      QPainter painter(&readout);
      painter.fillRect(readout.rect(), Qt::white);
      painter.drawText(2, 15, QString::number(std::hypot(p.x() - start.x(), p.y() - start.y())));
    }
    last = p;
    benchmark::DoNotOptimize(pane.constBits());
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(PointerMove)
    ->ArgName("percent")
    ->Arg(100)
    ->Arg(400)
    ->Arg(800)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(QtPainterMove)
    ->ArgName("percent")
    ->Arg(100)
    ->Arg(400)
    ->Arg(800)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  return bench::RunOffscreenBenchmarks(argc, argv);
}
