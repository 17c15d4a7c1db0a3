// The roam pane on the toolkit's port, offscreen: the page area equals the
// engine's tiles (a Ghostscript page in a TIFF input) at 100 % and reduced,
// white beyond the page with a black edge, red and orange for the engine's
// failures; partial updates and scrolls that draw only the exposed strips
// equal a full redraw; the overlays against reviewed golden images; keys,
// the wheel and the pane's commands.
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>
#include <fstream>

#include "tests/kit/KitSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/views/ViewsTestSupport.h"
#include "ui/kit/Windows.h"
#include "ui/kit/testing/QtTestMain.h"
#include "views/qt/RoamScroller.h"
#include "views/qt/RoamView.h"
#include "views/qt/RulerView.h"

using namespace viewstest;

namespace {

using ScriptedTiff = ScriptedEngine<CTIFFRoamManager>;

const char kPostScript[] = R"(%!PS
<< /PageSize [144 108] >> setpagedevice
1 0 0 0 setcmykcolor 8 8 80 60 rectfill
0 1 0 0 setcmykcolor 40 30 90 70 rectfill
0 0 0 1 setcmykcolor 0 100 moveto 144 0 lineto 4 setlinewidth stroke
showpage
)";

// A Ghostscript page of 200 x 150 pixels as 1-bit separation TIFFs, shown
// through a TIFF input.
struct GhostscriptPage {
  GhostscriptPage() {
    std::ofstream(input.Posix("page.ps")) << kPostScript;
    made = Shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r100 -sOutputFile=" +
                 input.Posix("page.tif") + " " + input.Posix("page.ps"));
    if (!made) return;
    AddJob(jobs,
           {{"page(Cyan).tif", 0, kCyan},
            {"page(Magenta).tif", 0, kMagenta},
            {"page(Black).tif", 0, kBlack}},
           200, 150, 12, 100);
    made = roam.Configure(Config(jobs, input)) && roam.SyncWithJobList();
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CRoamJobs jobs;
  ScriptedTiff roam;
  bool made = false;
};

// A top-level host that is a commander, so that the view has a
// super-commander as in a window.
class Host : public QWidget, public kit::Commander {
 public:
  explicit Host(QSize size) { resize(size); }
};

QImage Port(CRoamView& view) {
  return view.Store().Image().copy();
}

void Redraw(CRoamView& view, const QRect& area = {}) {
  view.kit::PixelPort::Refresh(area);
  view.UpdatePort();
}

// The engine's view, assembled from GetTiles, against the port's page area.
int DifferingPagePixels(CRoamView& view, CRoamManager& roam) {
  Image tiles;
  if (!AssembleView(roam, tiles)) return -1;
  const QImage port = Port(view);
  int differing = 0;
  for (int32_t y = 0; y < tiles.height; ++y)
    for (int32_t x = 0; x < tiles.width; ++x)
      differing += (port.pixel(x, y) & 0xFFFFFF) != tiles.At(x, y);
  return differing;
}

bool AllPixels(const QImage& image, const QRect& area, QRgb colour) {
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != colour) return false;
  return true;
}

// Overlays for the comparisons: grid, guides, a labelled current selection
// and the cross hair.
void AddOverlays(CRoamView& view) {
  view.SetGridMode(GridMode::kLines, 0);
  view.AddGuide(true, 47);
  view.AddGuide(false, 33);
  SelectionRectList& s = view.Selection();
  s.count = 1;
  s.rects[0] = {60, 20, 130, 100};
  s.current = 0;
  view.ShowCrossHair(101, 71);
}

class RecordedPosition : public CPositionBase {
 public:
  std::string text;
  bool IsVisible() override { return true; }
  bool IsActive() override { return true; }
  void SetText(const std::string& t) override { text = t; }
};

}  // namespace

class RoamViewTest : public QObject {
  Q_OBJECT
 private slots:
  void PageAreaEqualsTheTilesAtFullAndReducedSize() {
    GhostscriptPage page;
    if (!page.made) QSKIP("Ghostscript missing");
    Host host({260, 200});
    CRoamView view(&host);
    view.setGeometry(0, 0, 260, 200);
    host.show();
    view.AttachRoamManager({.roam = &page.roam});
    Redraw(view);
    const QImage port = Port(view);
    QCOMPARE(DifferingPagePixels(view, page.roam), 0);
    QVERIFY(AllPixels(port, QRect(201, 0, 59, 200), 0xFFFFFF));
    QVERIFY(AllPixels(port, QRect(0, 151, 200, 49), 0xFFFFFF));
    QVERIFY(AllPixels(port, QRect(200, 0, 1, 151), 0x000000));
    QVERIFY(AllPixels(port, QRect(0, 150, 201, 1), 0x000000));

    // Reduced: the engine draws half the pixels; the pane follows.
    QVERIFY(page.roam.SelectZoomLevel(page.roam.GetActualPixelsLevel() + 1));
    view.UpdatePageGeometry(GeometryChange::kZoom);
    QCOMPARE(view.ImageSize().width, 100);
    Redraw(view);
    QCOMPARE(DifferingPagePixels(view, page.roam), 0);
    QVERIFY(AllPixels(Port(view), QRect(101, 0, 100, 200), 0xFFFFFF));
    QVERIFY(AllPixels(Port(view), QRect(100, 0, 1, 76), 0x000000));
  }

  void EngineFailuresPaintThePageAreaRedOrOrange() {
    GhostscriptPage page;
    if (!page.made) QSKIP("Ghostscript missing");
    CRoamView view;
    view.resize(220, 160);
    view.show();
    view.AttachRoamManager({.roam = &page.roam});
    for (const auto& [result, colour] :
         {std::pair{TileResult::kFailed, 0xFF0000u}, {TileResult::kNothingShown, 0xFF8000u}}) {
      page.roam.script = [result = result](ScriptedTiff&, const TileRect&, CBitmap**, int32_t&) {
        return result;
      };
      Redraw(view);
      QVERIFY(AllPixels(Port(view), QRect(0, 0, 200, 150), colour));
      QVERIFY(AllPixels(Port(view), QRect(201, 0, 19, 160), 0xFFFFFF));
    }
    page.roam.script = nullptr;
    view.DetachRoamManager();
    Redraw(view);
    QVERIFY(AllPixels(Port(view), QRect(0, 0, 220, 160), 0xFFFFFF));
  }

  void TwoPartialUpdatesEqualOneFullUpdate() {
    Page page(300, 200);
    QVERIFY(page.configured);
    CRoamView view;
    view.resize(320, 230);
    view.show();
    view.AttachRoamManager({.roam = &page.roam, .lengthUnit = LengthUnit::kMillimetre});
    AddOverlays(view);
    Redraw(view);
    const QImage full = Port(view);
    view.Store().BeginDrawing();
    view.Store().EraseRect(view.Store().Bounds());
    view.Store().EndDrawing();
    for (const QRect& part : {QRect(0, 0, 320, 97), QRect(0, 97, 320, 133)}) Redraw(view, part);
    QCOMPARE(Port(view), full);
    for (const QRect& part : {QRect(0, 0, 131, 230), QRect(131, 0, 189, 230)}) Redraw(view, part);
    QCOMPARE(Port(view), full);
  }

  void ScrollsDrawOnlyTheExposedStripsAndEqualAFullRedraw() {
    Page page(700, 500);
    QVERIFY(page.configured);
    CRoamView view;
    view.resize(200, 150);
    view.show();
    view.AttachRoamManager({.roam = &page.roam, .lengthUnit = LengthUnit::kMillimetre});
    AddOverlays(view);
    view.ScrollPinnedImageTo(40, 30, false);
    Redraw(view);
    for (const int step : {1, 7, 50}) {
      for (const QPoint delta : {QPoint(step, 0), QPoint(0, step), QPoint(-step, -step)}) {
        page.roam.requests.clear();
        QVERIFY(view.ScrollPinnedImageBy(delta.x(), delta.y(), true));
        for (const TileRect& r : page.roam.requests) {
          const bool column = r.right - r.left + 1 <= step && r.bottom - r.top + 1 == 150;
          const bool row = r.bottom - r.top + 1 <= step && r.right - r.left + 1 <= 200;
          QVERIFY2(column || row, qPrintable(QString("step %1: asked %2,%3..%4,%5")
                                                 .arg(step)
                                                 .arg(r.left)
                                                 .arg(r.top)
                                                 .arg(r.right)
                                                 .arg(r.bottom)));
        }
        QVERIFY(!page.roam.requests.empty());
        const QImage scrolled = Port(view);
        Redraw(view);
        QCOMPARE(scrolled, Port(view));
      }
    }
    // Pinned: nothing moves beyond the image.
    view.ScrollPinnedImageTo(-5, -5, true);
    QCOMPARE(view.ScrollPosition(), (ImagePoint{0, 0}));
    view.ScrollPinnedImageTo(5000, 5000, true);
    QCOMPARE(view.ScrollPosition(), (ImagePoint{500, 350}));
  }

  void GoldenOverlays() {
    Page page(160, 120);
    QVERIFY(page.configured);
    page.roam.SetAspectMode(2);
    CRoamView view;
    view.resize(340, 140);
    view.setFont(QFont("DejaVu Sans", 9));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.AttachRoamManager({.roam = &page.roam, .lengthUnit = LengthUnit::kMillimetre});
    AddOverlays(view);
    Redraw(view);
    QTest::qWait(20);
    const QImage image = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = view.devicePixelRatioF();
    // The label's text, on both sides.
    std::vector<QRect> masks;
    for (const int side : {0, 160}) {
      const QRect text(95 - 9 + side, 60 - 9, 19, 19);
      masks.push_back(QRect(int(text.x() * ratio), int(text.y() * ratio), int(text.width() * ratio),
                            int(text.height() * ratio)));
    }
    QString report;
    const QString name = QString("roam-overlays-x%1").arg(int(std::round(ratio)));
    QVERIFY2(kit::testing::MatchesGolden(image, masks, "tests/views_qt/golden", name, report),
             qPrintable(report));
    // The seam is red and dashed on column 160.
    int red = 0;
    for (int y = 0; y < 120; ++y) red += (Port(view).pixel(160, y) & 0xFFFFFF) == 0xFF0000;
    QVERIFY(red > 20 && red < 100);
  }

  // Printing walks the image panel by panel: origins are whole frames from
  // the top-left, set without pinning and without drawing; only a print of
  // a duplex view centres the image across the panels.
  void ScrollToPanelGivesFrameOriginsAndCentresADuplexPrint() {
    Page page(450, 320);
    QVERIFY(page.configured);
    CRoamView view;
    view.resize(200, 150);
    view.show();
    view.AttachRoamManager({.roam = &page.roam});
    view.ResizeImageTo(450, 320, false);
    Redraw(view);
    struct Case {
      int32_t h, v;
      bool duplexPrint;
      bool inside;
      ImagePoint origin;
    };
    // 450 x 320 in a 200 x 150 frame: 3 x 3 panels; the last column holds
    // 50 pixels, the last row 20, so a duplex print moves every origin back
    // by (200 - 50) / 2 and (150 - 20) / 2.
    const Case cases[] = {
        {1, 1, false, true, {0, 0}},     {2, 1, false, true, {200, 0}},
        {3, 3, false, true, {400, 300}},  // beyond the pinned limit (250, 170)
        {4, 1, false, false, {}},        {1, 4, false, false, {}},
        {0, 1, false, false, {}},        {1, -1, false, false, {}},
        {1, 1, true, true, {-75, -65}},  {3, 2, true, true, {325, 85}},
    };
    for (const Case& c : cases) {
      page.roam.SetDuplexView(c.duplexPrint);
      bool changed = false;
      if (c.duplexPrint) QVERIFY(page.roam.ApplyPendingView(changed));
      const ImagePoint before{7, 9};
      view.ScrollPinnedImageTo(before.x, before.y, false);
      Redraw(view);
      page.roam.requests.clear();
      const QString at = QString("panel %1,%2").arg(c.h).arg(c.v);
      QVERIFY2(view.ScrollToPanel(c.h, c.v) == c.inside, qPrintable(at));
      QVERIFY2(view.ScrollPosition() == (c.inside ? c.origin : before), qPrintable(at));
      QVERIFY2(page.roam.requests.empty(), qPrintable(at));
      if (c.duplexPrint) page.roam.SwapInPendingBuffers(changed);
    }
    // The duplex view alone, outside a print, does not centre.
    page.roam.SetDuplexView(true);
    QVERIFY(view.ScrollToPanel(3, 2));
    QCOMPARE(view.ScrollPosition(), (ImagePoint{400, 150}));
  }

  void KeysWheelAndCommands() {
    kittest::RecordingApplication app;
    Page page(600, 400);
    QVERIFY(page.configured);
    Host host({300, 200});
    CRoamScroller scroller(&host);
    scroller.setGeometry(0, 0, 300, 200);
    CRoamView& view = scroller.View();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    view.AttachRoamManager({.roam = &page.roam});
    QCOMPARE(view.GetPaneID(), 241);
    QCOMPARE(scroller.GetPaneID(), 240);

    // Backspace and Delete are the pane's, even with nothing to delete.
    QVERIFY(view.HandleKeyPress(kit::MakeKey(kit::keys::kBackspace)));
    QVERIFY(view.HandleKeyPress(kit::MakeKey(kit::keys::kDelete)));
    QVERIFY(view.HandleKeyPress(kit::MakeKey(kit::keys::kPageDown)));
    QVERIFY(view.ScrollPosition().y > 0);
    QCOMPARE(scroller.VerticalBar().value(), view.ScrollPosition().y);
    QVERIFY(view.HandleKeyPress(kit::MakeKey(kit::keys::kHome)));
    QCOMPARE(view.ScrollPosition().y, 0);

    // The bars and the wheel move the image, pinned.
    scroller.HorizontalBar().setValue(scroller.HorizontalBar().maximum());
    QCOMPARE(view.ScrollPosition().x, 600 - view.width());
    QWheelEvent wheel(QPointF(10, 10), view.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    QCOMPARE(view.ScrollPosition().y, 48);

    app.obeyed.clear();
    view.RequestZoomLevel(3);
    view.RequestZoomIn();
    view.RequestZoomOut();
    view.NotifySelectionChanged();
    scroller.resize(280, 190);
    const std::vector<kittest::Obeyed> expected = {
        {32513, 3}, {32510, 0}, {32511, 0}, {32514, 0}, {32503, 0}};
    QCOMPARE(app.obeyed, expected);
  }

  // A click in one of the window's palettes (the Tools palette's aperture
  // switch, say) gives that palette the keyboard but leaves the window in
  // front: the page, its rulers and the position readout still follow the
  // pointer. Another window in front stops them.
  void PageFollowsThePointerWhileAPaletteOfItsWindowIsActive() {
    Page page(600, 400);
    QVERIFY(page.configured);
    Host host({300, 240});
    CRoamScroller scroller(&host);
    scroller.setGeometry(0, 0, 300, 200);
    CRoamView& view = scroller.View();
    CRulerView ruler(&host, 220, QSize(300, 16));
    ruler.move(0, 200);
    CPositionView position(&host, 240);
    position.setGeometry(0, 216, 200, 20);
    kit::PaletteWindow tools(18000, "Tools", 0, &host);
    tools.move(400, 0);
    host.show();
    tools.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tools));
    RecordedPosition readout;
    view.AttachRoamManager({.roam = &page.roam, .position = &readout});
    QWidget stranger;
    stranger.move(0, 400);
    stranger.show();

    struct Case {
      const char* front;
      QWidget* window;
      bool follows;
    };
    int32_t x = 20;
    for (const Case& c :
         {Case{"the window", &host, true}, Case{"its palette", &tools, true},
          Case{"another window", &stranger, false}, Case{"the window again", &host, true}}) {
      c.window->activateWindow();
      QTRY_VERIFY2(QApplication::activeWindow() == c.window, c.front);
      readout.text.clear();
      view.MouseMoved(x += 30, 40, false, false);
      QVERIFY2(readout.text.empty() != c.follows, c.front);
      QVERIFY2(view.IsActive() == c.follows, c.front);
      QVERIFY2(ruler.IsActive() == c.follows, c.front);
      QVERIFY2(position.IsActive() == c.follows, c.front);
    }
  }

  // The pointer stays over the page while the page moves under it: a zoom
  // from the keyboard, a scroll by keys or bars, the pane moved and resized
  // on the screen with its scroll kept (its window leaving full screen, the
  // tool bars shown). The readout shows the point now under the pointer, as
  // a move of the pointer to it would.
  void PositionReadoutFollowsThePageMovedUnderTheStillPointer() {
    kittest::RecordingApplication app;
    Page page(2400, 1600);
    QVERIFY(page.configured);
    Host host({300, 200});
    CRoamScroller scroller(&host);
    scroller.setGeometry(0, 0, 300, 200);
    CRoamView& view = scroller.View();
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    RecordedPosition readout;
    view.AttachRoamManager({.roam = &page.roam, .position = &readout});
    const QPoint local(70, 50);
    QCursor::setPos(view.mapToGlobal(local));
    QCOMPARE(view.mapFromGlobal(QCursor::pos()), local);
    // What a move of the pointer to where it is shows.
    auto moved = [&] {
      const std::string kept = readout.text;
      const ImagePoint scroll = view.ScrollPosition();
      const QPoint at = view.mapFromGlobal(QCursor::pos());
      view.MouseMoved(scroll.x + at.x(), scroll.y + at.y(), false, false);
      return std::exchange(readout.text, kept);
    };
    view.MouseMoved(view.ScrollPosition().x + local.x(), view.ScrollPosition().y + local.y(), false,
                    false);
    const std::string first = readout.text;
    QVERIFY(!first.empty());

    const int32_t actual = page.roam.GetActualPixelsLevel();
    struct Step {
      const char* what;
      std::function<void()> run;
    };
    const Step steps[] = {
        {"zoom out",
         [&] {
           page.roam.SelectZoomLevel(actual + 1), view.UpdatePageGeometry(GeometryChange::kZoom);
         }},
        {"zoom in",
         [&] {
           page.roam.SelectZoomLevel(actual), view.UpdatePageGeometry(GeometryChange::kZoom);
         }},
        {"page down", [&] { view.HandleKeyPress(kit::MakeKey(kit::keys::kPageDown)); }},
        {"end", [&] { view.HandleKeyPress(kit::MakeKey(kit::keys::kEnd)); }},
        {"bar", [&] { scroller.HorizontalBar().setValue(scroller.HorizontalBar().value() + 90); }},
        {"home", [&] { view.HandleKeyPress(kit::MakeKey(kit::keys::kHome)); }},
        {"pane moved down and narrowed", [&] { scroller.setGeometry(0, 30, 280, 170); }},
        {"pane moved back and widened", [&] { scroller.setGeometry(0, 0, 300, 200); }},
    };
    std::string before = first;
    for (const Step& step : steps) {
      step.run();
      const std::string expected = moved();
      QVERIFY2(expected != before, step.what);
      QVERIFY2(
          readout.text == expected,
          qPrintable(
              QString("%1: %2 against %3").arg(step.what, readout.text.c_str(), expected.c_str())));
      before = readout.text;
    }
  }
};

KIT_QTEST_MAIN(RoamViewTest)
#include "RoamViewTest.moc"
