// Spectral values typed with two decimals are kept as typed, through a
// restart of the whole Viewer: the test runs itself twice over one
// application folder. The first run presses the pencil of the Spectral Data
// editor with Cyan chosen (and of the Light Source editor), clicks into a
// band's field and types 0.45, Tab, 0.37, Tab, 0.85, Tab, key by key as a
// user does. Every key is stored and shown again, the field given the value
// in single precision: "0.4" rewritten as "0.40" (0.4f is not 0.4) refused
// the 5. The pencil stores the sets and the Viewer quits as a user does; the
// second run finds the three bands in the fields and in the sets.

#include <QtTest>
#include <array>
#include <string>

#include "SampleViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "colour/InkSpectraManager.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "views/qt/TextFields.h"

namespace {

CVeltraneUI* gViewer = nullptr;
bool gSecondRun = false;
namespace ds = viewer::dataset;
namespace vl = viewer::layout;

// 480, 490 and 500 nm.
constexpr int32_t kFirstBand = 10;
constexpr std::array<const char*, 3> kTyped = {"0.45", "0.37", "0.85"};

struct Editor {
  const char* name;
  kit::PaneIDT window;
  kit::CommandT palette, section;
  kit::PaneIDT pencil;
};
const Editor kEditors[] = {{"Spectral Data", vl::kSpectralWindow, 9000, 9051, 69},
                           {"Light Source", vl::kLightSourceWindow, 9400, 9451, 63}};

template <typename T>
T& PaneOf(kit::PaneIDT window, kit::PaneIDT pane) {
  return gViewer->FindWindow(window)->FindPaneAs<T>(pane);
}

CEditText& Band(const Editor& e, int32_t band) {
  return PaneOf<CEditText>(e.window, ds::kFirstValueField + band);
}

// The editor's sample as its list stores it.
const SpectralSample& Stored(const Editor& e) {
  if (e.window == vl::kLightSourceWindow)
    return gViewer->GetLightSources()->GetSet(gViewer->GetSelectedLightSource()).GetSample(0);
  const SpectralDataSet& set = gViewer->GetInkSets()->GetSet(gViewer->GetSelectedInkSet());
  return set.GetSample(set.activeSample);
}

// The editor shown with its band fields, Cyan chosen in the ink editor.
bool Open(const Editor& e) {
  QWidget* window = gViewer->FindWindow(e.window)->Widget();
  if (!window->isVisible()) gViewer->ProcessCommand(e.palette, nullptr);
  if (!QTest::qWaitForWindowExposed(window)) return false;
  if (!Band(e, kFirstBand).isVisible()) gViewer->ObeyCommand(e.section, nullptr);
  if (e.window == vl::kSpectralWindow) {
    auto& inks = PaneOf<kit::PopupMenu>(e.window, ds::kEntryPopup);
    for (int32_t item = 1; item <= inks.CountItems(); ++item)
      if (inks.GetItemText(item) == "Cyan" && !inks.ChooseItem(item)) return false;
    if (inks.GetItemText(inks.GetValue()) != "Cyan") return false;
  }
  return QTest::qWaitFor([&] { return Band(e, kFirstBand).isVisible(); }, 10000);
}

}  // namespace

class BandFieldsRestartTest : public QObject {
  Q_OBJECT
 private slots:
  void Start() {
    // The editors' sections open only while the main window shows.
    QVERIFY(StartInFrontWithSampleJobs(*gViewer));
    gViewer->GetMainWindow().show();
  }

  void TypeTheBandsOrFindThemBack() {
    for (const Editor& e : kEditors) {
      QVERIFY2(Open(e), e.name);
      if (gSecondRun) continue;
      auto& pencil = PaneOf<kit::Control>(e.window, e.pencil);
      QCOMPARE(pencil.GetValue(), 0);
      QTest::mouseClick(pencil.Widget(), Qt::LeftButton);
      QTRY_COMPARE(pencil.GetValue(), 1);
      QWidget* window = gViewer->FindWindow(e.window)->Widget();
      window->activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(window));
      CEditText& first = Band(e, kFirstBand);
      QTRY_VERIFY(first.isEnabled());
      QTest::mouseClick(&first, Qt::LeftButton);
      QTRY_VERIFY(first.hasFocus());
      QTest::keyClick(&first, Qt::Key_Home);
      QTest::keyClick(&first, Qt::Key_End, Qt::ShiftModifier);
      for (size_t i = 0; i < kTyped.size(); ++i) {
        CEditText& field = Band(e, kFirstBand + static_cast<int32_t>(i));
        QTRY_VERIFY(field.hasFocus());
        // Tab selects the next field's text: the typing replaces it.
        const std::string typed = kTyped[i];
        for (size_t n = 1; n <= typed.size(); ++n) {
          QTest::keyClick(&field, typed[n - 1]);
          QCOMPARE(field.GetText(), typed.substr(0, n));
        }
        QTest::keyClick(&field, Qt::Key_Tab);
        QTRY_VERIFY(!field.hasFocus());
        QCOMPARE(field.GetText(), typed);
      }
      // The pencil stores the set.
      QTest::mouseClick(pencil.Widget(), Qt::LeftButton);
      QTRY_COMPARE(pencil.GetValue(), 0);
    }
    QVERIFY(!gViewer->IsInkSetEditing() && !gViewer->IsLightSourceEditing());
    if (!gSecondRun) QVERIFY(gViewer->PrepareQuit());
  }

  void TheStoredBandsAreTheTypedOnes() {
    for (const Editor& e : kEditors)
      for (size_t i = 0; i < kTyped.size(); ++i) {
        const int32_t band = kFirstBand + static_cast<int32_t>(i);
        QCOMPARE(Stored(e).values[band], std::stod(kTyped[i]));
        if (gSecondRun) QCOMPARE(Band(e, band).GetText(), std::string(kTyped[i]));
      }
  }
};

int main(int argc, char** argv) {
  return ExecTwiceOverSampleInput<BandFieldsRestartTest>(argc, argv, gViewer, gSecondRun);
}

#include "BandFieldsRestartTest.moc"
