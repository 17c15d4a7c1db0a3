// Keys pressed while a palette floating over the main window has the
// keyboard, as the window system delivers them: those the palette's panes
// leave (the page keys after a click in the tools palette's aperture field
// or in the overview window) reach the page under the pointer; the field
// keeps its typing and the arrows that move its cursor.

#include <QLineEdit>
#include <QtTest>
#include <utility>
#include <vector>

#include "app/ui/VeltraneUI.h"
#include "app/ui/ViewerLayouts.h"
#include "tests/app_ui/SampleViewer.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Windows.h"
#include "views/qt/RoamView.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace vl = viewer::layout;

constexpr kit::CommandT kZoomIn = 11323;
constexpr kit::CommandT kDensityTool = 18007;
constexpr kit::CommandT kOverviewWindow = 11318;

// The keys that reach a widget, in order.
class KeySpy : public QObject {
 public:
  explicit KeySpy(QWidget& widget) { widget.installEventFilter(this); }
  std::vector<int> keys;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent*>(event)->key());
    return false;
  }
};

kit::PaletteWindow& Palette(kit::PaneIDT layout) {
  auto* palette = dynamic_cast<kit::PaletteWindow*>(gViewer->FindWindow(layout));
  if (!palette) qFatal("no palette %d", layout);
  return *palette;
}

}  // namespace

class PaletteKeysTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewAPageThatScrolls() {
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    ViewSampleJob(*gViewer, 1);
    QVERIFY(WaitForShownLevel(*gViewer));
    // Zoomed in until the page is more than three frames high.
    CRoamView& view = gViewer->RoamView();
    for (int step = 0; step < 6 && view.GetImageSize().height <= 3 * view.height(); ++step) {
      gViewer->ObeyCommand(kZoomIn, nullptr);
      QVERIFY(WaitForShownLevel(*gViewer));
    }
    QVERIFY2(
        view.GetImageSize().height > 3 * view.height(),
        qPrintable(
            QString("image %1 high in %2").arg(view.GetImageSize().height).arg(view.height())));
    gViewer->ObeyCommand(kDensityTool, nullptr);
    gViewer->ObeyCommand(kOverviewWindow, nullptr);
    for (kit::PaneIDT layout : {vl::kToolsPalette, vl::kOverviewWindow}) {
      QVERIFY(Palette(layout).isFloating());
      QVERIFY(QTest::qWaitForWindowExposed(&Palette(layout)));
    }
  }

  void KeysThePaletteLeavesReachThePage() {
    CRoamView& view = gViewer->RoamView();
    KeySpy page(view);
    auto& field = Palette(vl::kToolsPalette).FindPaneAs<kit::EditField>(viewer::kApertureField);
    QWidget& overview = *Palette(vl::kOverviewWindow).FindPane(1).Widget();
    const std::pair<kit::PaneIDT, QWidget*> clicked[] = {
        {vl::kToolsPalette, &field},
        {vl::kOverviewWindow, &overview},
    };
    for (const auto& [layout, pane] : clicked) {
      qInfo("after a click in palette %d", layout);
      kit::PaletteWindow& palette = Palette(layout);
      palette.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&palette));
      QTest::mouseClick(pane, Qt::LeftButton, {}, pane->rect().center());
      QTRY_COMPARE(QApplication::focusWidget(), pane);
      // The pointer goes over the page; the palette keeps the keyboard.
      QTest::mouseMove(&view, view.rect().center());
      QTest::qWait(20);
      QVERIFY(palette.isActiveWindow());
      page.keys.clear();
      view.ScrollPinnedImageTo(0, 0, true);
      QTest::keyClick(palette.windowHandle(), Qt::Key_PageDown);
      QVERIFY2(view.ScrollPosition().y > 0, "Page Down did not move the page");
      const int32_t down = view.ScrollPosition().y;
      QTest::keyClick(palette.windowHandle(), Qt::Key_PageDown);
      QVERIFY(view.ScrollPosition().y > down);
      QTest::keyClick(palette.windowHandle(), Qt::Key_PageUp);
      QCOMPARE(view.ScrollPosition().y, down);
      QCOMPARE(page.keys, (std::vector<int>{Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp}));
    }
    // The field's own keys stay with it: typing, and the arrows that move
    // its cursor.
    kit::PaletteWindow& tools = Palette(vl::kToolsPalette);
    tools.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&tools));
    QTest::mouseClick(&field, Qt::LeftButton, {}, field.rect().center());
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(&field));
    QTest::mouseMove(&view, view.rect().center());
    field.selectAll();
    page.keys.clear();
    QTest::keyClick(tools.windowHandle(), Qt::Key_3);
    QTest::keyClick(tools.windowHandle(), Qt::Key_Left);
    QTest::keyClick(tools.windowHandle(), Qt::Key_4);
    QCOMPARE(field.GetText(), std::string("43"));
    QVERIFY(page.keys.empty());
    // Up and down move no cursor in a field of one line: they are the page's.
    QTest::keyClick(tools.windowHandle(), Qt::Key_Down);
    QTest::keyClick(tools.windowHandle(), Qt::Key_Up);
    QCOMPARE(page.keys, (std::vector<int>{Qt::Key_Down, Qt::Key_Up}));
    QCOMPARE(field.GetText(), std::string("43"));
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, with room beside the main window.
  UseLargeScreen();
  return ExecOverSampleInput<PaletteKeysTest>(argc, argv, gViewer);
}

#include "PaletteKeysTest.moc"
