// The data-set editors end to end, the real core behind the windows: the
// palette switch shows the dot-gain editor over a 1-bit page (the tone
// curve's over a contone one), "<New...>" chosen in its popup
// asks a name in the dialog and the popup then shows the new set, a
// cancelled name changes nothing; a label typed into the tone curve's free
// row begins an edit that the toggle stores, and numbers typed key by key
// reach the curve, the ink's tint and the spectra whole.

#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <string>

#include "app/ui/DataSetLayouts.h"
#include "app/ui/VeltraneUI.h"
#include "colour/InkSpectraManager.h"
#include "foundation/StatusRecords.h"
#include "tests/app_ui/SampleViewer.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Events.h"
#include "ui/kit/Modal.h"
#include "views/qt/TextFields.h"

namespace {

CVeltraneUI* gViewer = nullptr;
namespace ds = viewer::dataset;
namespace vl = viewer::layout;

template <typename T>
T& PaneOf(kit::PaneIDT window, kit::PaneIDT pane) {
  return gViewer->FindWindow(window)->FindPaneAs<T>(pane);
}

}  // namespace

class DataSetEditorsEndToEndTest : public QObject {
  Q_OBJECT
 private slots:
  void TheSwitchShowsTheEditor() {
    QVERIFY(StartInFrontViewingJob(*gViewer, "Solid"));
    QWidget* window = gViewer->FindWindow(vl::kDotGainWindow)->Widget();
    if (window->isVisible()) gViewer->ProcessCommand(6000, nullptr);
    QVERIFY(!window->isVisible());
    gViewer->ProcessCommand(6000, nullptr);
    QVERIFY(window->isVisible());
    QCOMPARE(gViewer->GetStatus()->GetValue(kStatusDotGainWindow), 1);
    auto& popup = PaneOf<kit::PopupMenu>(vl::kDotGainWindow, ds::kSetPopup);
    QCOMPARE(popup.CountItems(), gViewer->GetDotGainSets()->GetCount());
    QCOMPARE(popup.GetValue(), gViewer->GetSelectedDotGainSet() + 1);
  }

  void NewFromThePopupAsksAndShowsTheNewSet() {
    auto& popup = PaneOf<kit::PopupMenu>(vl::kDotGainWindow, ds::kSetPopup);
    const int32_t count = gViewer->GetDotGainSets()->GetCount();
    const int32_t selected = gViewer->GetSelectedDotGainSet();

    kit::QueueModalScript({kit::script::Type(ds::kNameField, "Draft"), kit::script::Press(3)});
    QVERIFY(popup.ChooseItem(count));
    QCOMPARE(gViewer->GetDotGainSets()->GetCount(), count);
    QCOMPARE(popup.GetValue(), selected + 1);

    kit::QueueModalScript({kit::script::Type(ds::kNameField, "Press 4"), kit::script::Press(2)});
    QVERIFY(popup.ChooseItem(count));
    QCOMPARE(gViewer->GetDotGainSets()->GetCount(), count + 1);
    QCOMPARE(gViewer->GetSelectedDotGainSet(), selected + 1);
    QCOMPARE(popup.CountItems(), count + 1);
    QCOMPARE(popup.GetValue(), selected + 2);
    QCOMPARE(popup.GetItemText(selected + 2), std::string("Press 4"));
    // The new set may be deleted.
    QVERIFY(PaneOf<kit::Control>(vl::kDotGainWindow, ds::kDeleteSetButton).Widget()->isEnabled());
  }

  void ALabelInTheFreeRowBeginsAnEditThatTheToggleStores() {
    QVERIFY(ViewJobNamed(*gViewer, "Sample"));
    QVERIFY(gViewer->IsPageShown());
    if (gViewer->GetStatus()->GetValue(kStatusToneCurveWindow) != 1)
      gViewer->ProcessCommand(6600, nullptr);
    QVERIFY(gViewer->FindWindow(vl::kToneCurveWindow)->Widget()->isVisible());
    const ToneCurve& stored = gViewer->GetToneCurveSets()->GetSet(0).GetCurve(0);
    const int32_t points = stored.GetPointCount();
    QCOMPARE(points, 2);
    // The free row's value first, then its label.
    auto& value = PaneOf<kit::EditField>(vl::kToneCurveWindow, 200 + points);
    value.SetText("100");
    gViewer->ProcessCommand(66200 + points, &value);
    QVERIFY(gViewer->IsToneCurveEditing());
    auto& label = PaneOf<kit::EditField>(vl::kToneCurveWindow, ds::kFirstLabelField + points);
    label.SetText("100");
    gViewer->ProcessCommand(66100 + points, &label);
    auto& toggle = PaneOf<kit::Control>(vl::kToneCurveWindow, 63);
    QCOMPARE(toggle.GetValue(), 1);
    // Toggled off: the edit is stored (the labels 0, 100, 100 pass).
    toggle.SetValue(0);
    QVERIFY(!gViewer->IsToneCurveEditing());
    QCOMPARE(gViewer->GetToneCurveSets()->GetSet(0).GetCurve(0).GetPointCount(), 3);
    QCOMPARE(toggle.GetValue(), 0);
  }

  // Every key typed changes the edited curve, which the editor shows again
  // at once: the field being typed in keeps its text while it reads as the
  // number shown, so "5" on the way to "50" is not made "5.0", which the
  // next digit would not fit.
  void NumbersTypedKeyByKeyReachTheCurveWhole() {
    auto& toggle = PaneOf<kit::Control>(vl::kToneCurveWindow, 63);
    toggle.SetValue(1);
    QVERIFY(gViewer->IsToneCurveEditing());
    struct Case {
      kit::PaneIDT field;
      const char* typed;
      const char* left;  // the text once the field is left
    };
    // Row 1's label and value (the labels 0, 100, 100 and values 0, 100, 100
    // stored above).
    const Case cases[] = {{ds::kFirstLabelField + 1, "50", "50.0"}, {201, "62.5", "62.5"}};
    QApplication::setActiveWindow(gViewer->FindWindow(vl::kToneCurveWindow)->Widget());
    for (const Case& c : cases) {
      auto& field = PaneOf<CEditText>(vl::kToneCurveWindow, c.field);
      // A label comes out from behind its static text under the pointer.
      if (CStaticText* stand = field.LinkedText()) stand->MouseWithin();
      field.setFocus();
      QTRY_VERIFY(field.hasFocus());
      field.selectAll();
      for (const char* key = c.typed; *key; ++key) {
        field.TypeText(std::string(1, *key));
        QCOMPARE(field.GetText(), std::string(c.typed, key + 1));
      }
      field.clearFocus();
      QCOMPARE(field.GetText(), std::string(c.left));
    }
    QCOMPARE(PaneOf<CStaticText>(vl::kToneCurveWindow, ds::kFirstLabelText + 1).GetText(),
             std::string("50.0"));
    toggle.SetValue(0);
    QVERIFY(!gViewer->IsToneCurveEditing());
    const ToneCurve& stored = gViewer->GetToneCurveSets()->GetSet(0).GetCurve(0);
    QCOMPARE(stored.input[1], 50.0f);
    QCOMPARE(stored.output[1], 62.5f);
  }

  // The same in the spectral editors, where a tint of 0 (none) shows as
  // empty text: the field being typed in keeps the "0" of "0.5".
  void NumbersTypedKeyByKeyReachTheSpectraWhole() {
    // The sections holding the fields open only while the main window shows.
    gViewer->GetMainWindow().show();
    const auto hiding = qScopeGuard([] { gViewer->GetMainWindow().hide(); });
    const auto inkSample = []() -> const SpectralSample& {
      const SpectralDataSet& set = gViewer->GetInkSets()->GetSet(gViewer->GetSelectedInkSet());
      return set.GetSample(set.activeSample);
    };
    const auto lightSample = []() -> const SpectralSample& {
      return gViewer->GetLightSources()->GetSet(gViewer->GetSelectedLightSource()).GetSample(0);
    };
    struct Case {
      kit::PaneIDT window, palette, section, toggle, field;
      const char* left;  // the text once the field is left
      std::function<double()> stored;
    };
    const Case cases[] = {
        {vl::kSpectralWindow, 9000, 9051, 69, 63, "0.5", [&] { return inkSample().gainLabel; }},
        {vl::kSpectralWindow, 9000, 9051, 69, 200, "0.50", [&] { return inkSample().values[0]; }},
        {vl::kLightSourceWindow, 9400, 9451, 63, 200, "0.50",
         [&] { return lightSample().values[0]; }}};
    for (const Case& c : cases) {
      QWidget* window = gViewer->FindWindow(c.window)->Widget();
      if (!window->isVisible()) gViewer->ProcessCommand(c.palette, nullptr);
      QVERIFY(window->isVisible());
      gViewer->ObeyCommand(c.section, nullptr);
      if (c.window == vl::kSpectralWindow)
        QVERIFY(PaneOf<kit::PopupMenu>(c.window, ds::kEntryPopup).ChooseItem(3));
      auto& toggle = PaneOf<kit::Control>(c.window, c.toggle);
      toggle.SetValue(1);
      QApplication::setActiveWindow(window);
      auto& field = PaneOf<CEditText>(c.window, c.field);
      // The tint comes out from behind its static text under the pointer.
      if (CStaticText* stand = field.LinkedText()) stand->MouseWithin();
      field.setFocus();
      QTRY_VERIFY(field.hasFocus());
      field.selectAll();
      const std::string typed = "0.5";
      for (size_t n = 1; n <= typed.size(); ++n) {
        field.TypeText(typed.substr(n - 1, 1));
        QCOMPARE(field.GetText(), typed.substr(0, n));
      }
      field.clearFocus();
      QCOMPARE(field.GetText(), std::string(c.left));
      toggle.SetValue(0);
      QCOMPARE(c.stored(), 0.5);
      gViewer->ObeyCommand(c.section, nullptr);
    }
    QVERIFY(!gViewer->IsInkSetEditing() && !gViewer->IsLightSourceEditing());

    // A tint typed as 0 is none: once the field is left it shows none again,
    // also when the pointer brings it out from behind its static text.
    gViewer->ObeyCommand(9051, nullptr);
    auto& toggle = PaneOf<kit::Control>(vl::kSpectralWindow, 69);
    toggle.SetValue(1);
    QApplication::setActiveWindow(gViewer->FindWindow(vl::kSpectralWindow)->Widget());
    auto& tint = PaneOf<CEditText>(vl::kSpectralWindow, 63);
    tint.LinkedText()->MouseWithin();
    tint.setFocus();
    QTRY_VERIFY(tint.hasFocus());
    tint.selectAll();
    tint.TypeText("0");
    QCOMPARE(tint.GetText(), std::string("0"));
    tint.clearFocus();
    QCOMPARE(tint.LinkedText()->GetText(), std::string());
    tint.LinkedText()->MouseWithin();
    QCOMPARE(tint.GetText(), std::string());
    toggle.SetValue(0);
    QCOMPARE(inkSample().gainLabel, 0.0);
    gViewer->ObeyCommand(9051, nullptr);
  }
};

int main(int argc, char** argv) {
  return RunOverSampleInput(
      argc, argv,
      [&](CVeltraneUI& app) {
        gViewer = &app;
        DataSetEditorsEndToEndTest test;
        return QTest::qExec(&test, argc, argv);
      },
      AddOneBitPage);
}

#include "DataSetEditorsEndToEndTest.moc"
