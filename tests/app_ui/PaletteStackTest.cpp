// Which palette lies over which: a palette the user shows from the Window
// menu comes up over the other palettes, and the program raises none that
// the user did not show. The light source's palette, shown again over the
// inks' one, came up under it (showing it shows the inks' editor again,
// which raised that); with both shown, opening a section of the light
// source's palette and each change stored to a light source brought the
// inks' palette over the one being worked in. The palettes a page's view
// shows again come up under the windows opened since, and the page icon's
// double click brings the separations window forward.
//
// The offscreen windows keep no stacking order: the test keeps it from what
// reaches the palettes, a window shown going on top as a window manager
// puts it, and every raise. The user's click on a palette is a raise, as a
// window manager makes it.

#include <QtTest>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "SampleViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "colour/InkSpectraManager.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Control.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Windows.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace vl = viewer::layout;

struct Shown {
  const char* name;
  kit::PaneIDT layout;
  kit::CommandT command;  // of the Window menu
};
const Shown kShown[] = {
    {"Light Sources", vl::kLightSourceWindow, 9400},   {"Spectral Data", vl::kSpectralWindow, 9000},
    {"Tone Curve Editor", vl::kToneCurveWindow, 6600}, {"Magnifier", vl::kMagnifierWindow, 11319},
    {"Selection Sets", vl::kSelectionSetWindow, 6400},
};

// The page icon's double click, and the Window menu's separations window.
constexpr kit::CommandT kPageDoubleClicked = 32522;
constexpr kit::CommandT kPageSeparations = 32523;

QWidget& Window(kit::PaneIDT layout) {
  return *gViewer->FindWindow(layout)->Widget();
}

// The palettes' stacking order, bottom first, as shows and raises make it.
class Stack : public QObject {
 public:
  explicit Stack(std::vector<QWidget*> others = {}) {
    for (const Shown& shown : kShown) others.push_back(&Window(shown.layout));
    for (QWidget* window : others) {
      window->installEventFilter(this);
      if (window->isVisible()) order_.push_back(window);
    }
  }

  // The shown palette that lies on top.
  QWidget* Top() const {
    for (auto at = order_.rbegin(); at != order_.rend(); ++at)
      if ((*at)->isVisible()) return *at;
    return nullptr;
  }
  bool Over(const QWidget& upper, const QWidget& lower) const {
    const auto upperAt = std::find(order_.begin(), order_.end(), &upper);
    const auto lowerAt = std::find(order_.begin(), order_.end(), &lower);
    return upperAt != order_.end() && lowerAt != order_.end() && upperAt > lowerAt;
  }
  // The palettes raised or shown since the last call.
  int TakeMoves() { return std::exchange(moves_, 0); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::ZOrderChange) {
      auto* window = static_cast<QWidget*>(watched);
      order_.erase(std::remove(order_.begin(), order_.end(), window), order_.end());
      order_.push_back(window);
      ++moves_;
    }
    return false;
  }

 private:
  std::vector<QWidget*> order_;
  int moves_ = 0;
};

QString NameOf(const QWidget* window) {
  return window ? window->windowTitle() : QString("none");
}

void ShowFromTheMenu(const Shown& shown) {
  if (!Window(shown.layout).isVisible()) gViewer->ProcessCommand(shown.command, nullptr);
}

}  // namespace

class PaletteStackTest : public QObject {
  Q_OBJECT
 private slots:
  void ViewAPage() {
    QVERIFY(StartInFrontViewingJob(*gViewer, "Fine"));
    // The spectral palettes' sections open only while the main window shows.
    gViewer->GetMainWindow().show();
    for (const Shown& shown : kShown) {
      ShowFromTheMenu(shown);
      QVERIFY2(Window(shown.layout).isVisible(), shown.name);
    }
  }

  void APaletteShownFromTheMenuComesUpOverTheOthers() {
    Stack stack;
    QWidget& spectral = Window(vl::kSpectralWindow);
    for (const Shown& shown : kShown) {
      QWidget& window = Window(shown.layout);
      // The user moves the inks' palette over it (the light source's over
      // the inks' one), clicks that one, and hides and shows it again.
      QWidget& other = &window == &spectral ? Window(vl::kLightSourceWindow) : spectral;
      other.move(window.pos() + QPoint(0, 40));
      other.raise();
      QVERIFY(stack.Over(other, window));
      gViewer->ProcessCommand(shown.command, nullptr);
      QVERIFY2(!window.isVisible(), shown.name);
      gViewer->ProcessCommand(shown.command, nullptr);
      QVERIFY2(window.isVisible(), shown.name);
      QVERIFY2(stack.Top() == &window, qPrintable(NameOf(stack.Top()) + " over " + shown.name));
    }
  }

  // The palettes a page's view shows again (those its settings show) come
  // up under the windows the user brought forward since they were in front:
  // the separations window opened by a double click on the page's icon, the
  // inks' and the light source's palettes clicked. They came back over them,
  // hiding the separations window wholly. A double click on the page's icon
  // brings the shown separations window to the front again.
  void PalettesShownAgainForAViewComeUpUnderThoseOpenedSince() {
    QWidget& separations = Window(vl::kSeparationsWindow);
    QWidget& tone = Window(vl::kToneCurveWindow);
    QWidget& sets = Window(vl::kSelectionSetWindow);
    QWidget& spectral = Window(vl::kSpectralWindow);
    QWidget& light = Window(vl::kLightSourceWindow);
    QVERIFY(tone.isVisible() && sets.isVisible());
    // The page closed (as another job chosen closes it): its palettes hide.
    QVERIFY(gViewer->ClosePage());
    gViewer->RefreshAfterClose();
    QVERIFY(!tone.isVisible() && !sets.isVisible());
    Stack stack({&separations});
    spectral.raise();
    light.raise();
    if (separations.isVisible()) gViewer->ProcessCommand(kPageSeparations, nullptr);  // hides it
    QVERIFY(!separations.isVisible());
    gViewer->ProcessCommand(kPageDoubleClicked, nullptr);
    QVERIFY(separations.isVisible());
    QVERIFY(ViewJobNamed(*gViewer, "Fine"));
    QVERIFY(tone.isVisible() && sets.isVisible());
    for (QWidget* under : {&tone, &sets})
      for (QWidget* over : {&separations, &spectral, &light})
        QVERIFY2(stack.Over(*over, *under), qPrintable(NameOf(over) + " under " + NameOf(under)));
    tone.raise();
    QVERIFY(stack.Top() == &tone);
    gViewer->ProcessCommand(kPageDoubleClicked, nullptr);
    QVERIFY(separations.isVisible());
    QVERIFY2(stack.Top() == &separations, qPrintable(NameOf(stack.Top()) + " on top"));
  }

  void SectionsAndLightSourceChangesRaiseNoPalette() {
    namespace ds = viewer::dataset;
    Stack stack;
    QWidget& light = Window(vl::kLightSourceWindow);
    QWidget& spectral = Window(vl::kSpectralWindow);
    // The inks' palette with its sections open, the light source's palette
    // moved over its foot and clicked.
    for (kit::CommandT section : {9030, 9051, 9071}) gViewer->ObeyCommand(section, nullptr);
    light.move(spectral.pos() + QPoint(0, spectral.height() - 60));
    light.raise();
    stack.TakeMoves();
    struct Step {
      const char* what;
      std::function<void()> run;
    };
    auto& toggle = gViewer->FindWindow(vl::kLightSourceWindow)->FindPaneAs<kit::Control>(63);
    auto& value = gViewer->FindWindow(vl::kLightSourceWindow)
                      ->FindPaneAs<kit::EditField>(ds::kFirstValueField);
    const Step steps[] = {
        {"Measure opened in the light source's palette",
         [] { gViewer->ObeyCommand(9451, nullptr); }},
        {"a light source's edit begun", [&] { toggle.SetValue(1); }},
        {"a light source's value typed",
         [&] {
           value.SetText("0.5");
           gViewer->ProcessCommand(94200, &value);
         }},
        {"the light source's edit stored", [&] { toggle.SetValue(0); }},
    };
    for (const Step& step : steps) {
      step.run();
      QCoreApplication::processEvents();
      QVERIFY2(stack.TakeMoves() == 0, step.what);
      QVERIFY2(stack.Over(light, spectral), step.what);
    }
    QVERIFY(!gViewer->IsLightSourceEditing());
    const SpectralDataSet& set =
        gViewer->GetLightSources()->GetSet(gViewer->GetSelectedLightSource());
    QCOMPARE(static_cast<double>(set.GetSample(0).values[0]), 0.5);
  }
};

int main(int argc, char** argv) {
  // A screen as large as a desktop's, with room beside the main window.
  UseLargeScreen();
  return ExecOverSampleInput<PaletteStackTest>(argc, argv, gViewer);
}

#include "PaletteStackTest.moc"
