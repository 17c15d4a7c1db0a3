// The data-set call-backs on the editor windows: set popups filled and
// chosen silently, the entry popups' last item while a set is full, the tone
// curve's rows, the Tab ring of the linked fields and what they show when
// the keyboard leaves them, the gain readout, the name dialogs' field limit
// and cut, the help buttons' graphics and the disabled edit toggles'
// drawing, the paper-colour menus (their separator, their limits over a
// large library), and the spectral palette's height following the sections
// shown.

#include <QMenu>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "RecordingViewer.h"
#include "app/ui/DataSetLayouts.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "foundation/SelectionSets.h"
#include "tests/app_ui/ViewerTestMain.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerIcons.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Modal.h"
#include "ui/kit/Windows.h"
#include "views/qt/HelpControls.h"
#include "views/qt/TextFields.h"

namespace {

RecordingViewer* gViewer = nullptr;
namespace ds = viewer::dataset;
namespace vl = viewer::layout;

kit::WindowBase& Window(kit::PaneIDT id) {
  return *gViewer->FindWindow(id);
}

template <typename T>
T& PaneOf(kit::PaneIDT window, kit::PaneIDT pane) {
  return Window(window).FindPaneAs<T>(pane);
}

SEditorState Shown(std::initializer_list<int> bytesOn) {
  SEditorState state;
  state.shown = 1;
  for (int byte : bytesOn) state.flags[byte - 1] = 1;
  return state;
}

DotGainSet GainSetOf(int32_t entries) {
  DotGainSet set;
  while (set.GetEntryCount() < entries) {
    DotGainEntry entry;
    entry.SetName(("Ink " + std::to_string(set.GetEntryCount())).c_str());
    set.InsertEntry(set.GetEntryCount() - 1, entry);
  }
  return set;
}

ToneCurveSet CurveSetOf(int32_t points) {
  ToneCurveSet set;
  ToneCurve& curve = set.GetCurve(0);
  while (curve.GetPointCount() > 0) curve.RemovePoint(0);
  for (int32_t i = 0; i < points; ++i) curve.InsertPoint(i, float(i * 4), float(i * 4));
  return set;
}

// The pixels of a button's edge, two pixels deep at each device pixel ratio:
// where a bevel draws its outline.
std::vector<QRgb> EdgeOf(QWidget& button) {
  const QImage image = button.grab().toImage().convertToFormat(QImage::Format_RGB32);
  const int depth = 2 * int(std::round(button.devicePixelRatioF()));
  std::vector<QRgb> edge;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (x < depth || y < depth || x >= image.width() - depth || y >= image.height() - depth)
        edge.push_back(image.pixel(x, y));
  return edge;
}

bool AllOf(const std::vector<QRgb>& pixels, QRgb colour) {
  return std::all_of(pixels.begin(), pixels.end(), [&](QRgb p) { return p == colour; });
}

}  // namespace

class DataSetPanelsTest : public QObject {
  Q_OBJECT
 private slots:
  void SetPopupsHoldTheListAndChooseSilently() {
    DotGainSetList one;
    QVERIFY(one.AddSet(0, DotGainSet()));
    gViewer->calls.clear();
    gViewer->FillDotGainSetMenu(&one, 0);
    auto& popup = PaneOf<kit::PopupMenu>(vl::kDotGainWindow, ds::kSetPopup);
    QCOMPARE(popup.CountItems(), 1);
    QCOMPARE(popup.GetValue(), 1);
    QCOMPARE(popup.GetMaxValue(), 1);

    CSelectionList sets;
    SSelectionSet a, b, c;
    a.SetName("Default");
    b.SetName("Crop");
    c.SetName("<New...>");
    QVERIFY(sets.InsertSet(0, a) && sets.InsertSet(1, b) && sets.InsertSet(2, c));
    gViewer->FillSelectionSetMenu(&sets, 1);
    auto& selection = PaneOf<kit::PopupMenu>(vl::kSelectionSetWindow, ds::kSetPopup);
    QCOMPARE(selection.CountItems(), 3);
    QCOMPARE(selection.GetItemText(2), std::string("Crop"));
    QCOMPARE(selection.GetValue(), 2);
    gViewer->SelectSelectionSet(0, false);
    QCOMPARE(selection.GetValue(), 1);
    auto& remove = PaneOf<CHelpCicnButton>(vl::kSelectionSetWindow, ds::kDeleteSetButton);
    QVERIFY(!remove.isEnabled());
    QCOMPARE(remove.NormalIcon(), 30004);
    gViewer->SelectSelectionSet(1, true);
    QVERIFY(remove.isEnabled());
    QCOMPARE(remove.NormalIcon(), 30008);
    // Nothing was sent back.
    QVERIFY(gViewer->Operations().empty());
  }

  void AFullSetDisablesItsLastEntry() {
    for (int32_t count : {31, 32}) {
      const DotGainSet set = GainSetOf(count);
      QCOMPARE(set.GetEntryCount(), count);
      gViewer->ShowDotGainEditor(Shown({1, 2, 3, 4, 7}), set);
      auto& colours = PaneOf<kit::PopupMenu>(vl::kDotGainWindow, ds::kEntryPopup);
      QCOMPARE(colours.CountItems(), count);
      QCOMPARE(colours.IsItemEnabled(count), count < 32);
      QVERIFY(colours.IsItemEnabled(count - 1));
      QCOMPARE(colours.GetValue(), set.activeColor + 1);
    }
    QVERIFY(Window(vl::kDotGainWindow).Widget()->isVisible());
    // The state's controls: sliders by bytes 1 and 2, the toggle by 4.
    QVERIFY(PaneOf<kit::Slider>(vl::kDotGainWindow, 61).isEnabled());
    QVERIFY(PaneOf<CHelpToggleButton>(vl::kDotGainWindow, 63).isEnabled());
    const auto& graphics = PaneOf<CHelpToggleButton>(vl::kDotGainWindow, 63).Graphics();
    QCOMPARE(graphics[0], ds::kEditPictures + 3);
    QCOMPARE(graphics[2], ds::kEditPictures);
    gViewer->ShowDotGainEditor(Shown({}), GainSetOf(2));
    QCOMPARE(graphics[0], ds::kEditPictures + 5);
    QCOMPARE(graphics[2], ds::kEditPictures + 2);
    // Every picture of the editors' buttons draws something, and the edit
    // toggle's differ from the delete buttons'.
    const auto drawn = [](int id) {
      return viewer::ViewerIcon(id)
          .pixmap(QSize(24, 24))
          .toImage()
          .convertToFormat(QImage::Format_ARGB32);
    };
    for (int id : {30002, 30003, 30004, 30008, 30011, 30012, 30013, 30014, 30015, 30016,
                   ds::kEditPictures, ds::kEditPictures + 1, ds::kEditPictures + 2,
                   ds::kEditPictures + 3, ds::kEditPictures + 4, ds::kEditPictures + 5}) {
      const QImage image = drawn(id);
      bool inked = false;
      for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x) inked = qAlpha(image.pixel(x, y)) != 0;
      QVERIFY2(inked, qPrintable(QString::number(id)));
    }
    QVERIFY(drawn(ds::kEditPictures + 3) != drawn(30003));
    QVERIFY(drawn(ds::kEditPictures + 2) != drawn(30002));
    QCOMPARE(PaneOf<CHelpCicnButton>(vl::kDotGainWindow, ds::kDeleteSetButton).NormalIcon(), 30004);
    SEditorState hidden;
    gViewer->ShowDotGainEditor(hidden, GainSetOf(2));
    QVERIFY(!Window(vl::kDotGainWindow).Widget()->isVisible());
    QVERIFY(gViewer->Operations().empty());
  }

  // A disabled edit toggle is drawn as the disabled delete button beside it
  // is, its dimmed picture on the plain palette; enabled, it has its bevel.
  void DisabledEditTogglesLoseTheirBevelInEveryEditor() {
    SpectralDataSet inks;
    inks.SetDefaultInks();
    SpectralDataSet light;
    light.SetDefaultLightSample();
    struct Editor {
      kit::PaneIDT window;
      kit::PaneIDT toggle;
      std::function<void(bool)> show;  // the toggle and the delete-set button on or off
    };
    const Editor editors[] = {
        {vl::kDotGainWindow, 63,
         [](bool on) {
           gViewer->ShowDotGainEditor(on ? Shown({4, 5}) : Shown({}), GainSetOf(2));
         }},
        {vl::kToneCurveWindow, 63,
         [](bool on) {
           gViewer->ShowToneCurveEditor(on ? Shown({2, 3}) : Shown({}), CurveSetOf(2));
         }},
        {vl::kSpectralWindow, 69,
         [&inks](bool on) {
           SSpectralEditorView view;
           view.state = on ? Shown({2, 3}) : Shown({});
           view.inks = &inks;
           view.devices = gViewer->GetMeasuringDevices();
           gViewer->ShowSpectralEditor(view);
         }},
        {vl::kLightSourceWindow, 63, [&light](bool on) {
           SLightSourceEditorView view;
           view.state = on ? Shown({2, 3}) : Shown({});
           view.lightSource = &light;
           view.devices = gViewer->GetMeasuringDevices();
           gViewer->ShowLightSourceEditor(view);
         }}};
    for (const Editor& editor : editors) {
      auto& toggle = PaneOf<CHelpToggleButton>(editor.window, editor.toggle);
      auto& remove = PaneOf<CHelpCicnButton>(editor.window, ds::kDeleteSetButton);
      const QString name = QString::number(editor.window);
      editor.show(false);
      QVERIFY(!toggle.isEnabled() && !remove.isEnabled());
      const std::vector<QRgb> removeEdge = EdgeOf(remove);
      const QRgb plain = removeEdge.front();
      QVERIFY2(AllOf(removeEdge, plain), qPrintable(name));
      QVERIFY2(AllOf(EdgeOf(toggle), plain), qPrintable(name));
      editor.show(true);
      QVERIFY(toggle.isEnabled() && remove.isEnabled());
      QVERIFY2(!AllOf(EdgeOf(toggle), plain), qPrintable(name));
    }
    for (const Editor& editor : editors) Window(editor.window).Widget()->hide();
    QVERIFY(gViewer->Operations().empty());
  }

  // The dot-gain sliders out of edit mode are drawn dimmed, not as the
  // enabled sliders they are in it.
  void DisabledSlidersAreDrawnDimmed() {
    auto pixels = [](QWidget& w) {
      return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    for (const kit::PaneIDT id : {61, 62}) {
      auto& slider = PaneOf<kit::Slider>(vl::kDotGainWindow, id);
      gViewer->ShowDotGainEditor(Shown({1, 2}), GainSetOf(2));
      QVERIFY(slider.isEnabled());
      const QImage enabled = pixels(slider);
      gViewer->ShowDotGainEditor(Shown({}), GainSetOf(2));
      QVERIFY(!slider.isEnabled());
      const QImage disabled = pixels(slider);
      QVERIFY2(disabled != enabled, qPrintable(QString::number(id)));
      // Still drawn: its groove and handle, not the bare palette.
      const QRgb corner = disabled.pixel(0, 0);
      bool drawn = false;
      for (int y = 0; y < disabled.height() && !drawn; ++y)
        for (int x = 0; x < disabled.width() && !drawn; ++x) drawn = disabled.pixel(x, y) != corner;
      QVERIFY2(drawn, qPrintable(QString::number(id)));
    }
    Window(vl::kDotGainWindow).Widget()->hide();
    QVERIFY(gViewer->Operations().empty());
  }

  void AToneCurveLeavesOneFreeRowAfterItsPoints() {
    gViewer->ShowToneCurveEditor(Shown({1, 3}), CurveSetOf(24));
    for (int row : {0, 23}) {
      QVERIFY(!PaneOf<kit::StaticText>(vl::kToneCurveWindow, ds::kFirstLabelText + row).isHidden());
      QVERIFY(PaneOf<kit::EditField>(vl::kToneCurveWindow, ds::kFirstLabelField + row).isHidden());
    }
    QCOMPARE(PaneOf<kit::EditField>(vl::kToneCurveWindow, 223).GetText(), std::string("92.0"));

    gViewer->ShowToneCurveEditor(Shown({1, 3}), CurveSetOf(23));
    auto& free = PaneOf<kit::EditField>(vl::kToneCurveWindow, ds::kFirstLabelField + 23);
    QVERIFY(!free.isHidden());
    QVERIFY(free.isEnabled());
    QCOMPARE(free.GetText(), std::string());
    QCOMPARE(PaneOf<kit::EditField>(vl::kToneCurveWindow, 222).GetText(), std::string("88.0"));

    // Rows after the free one are emptied, their fields shown and disabled.
    gViewer->ShowToneCurveEditor(Shown({1, 3}), CurveSetOf(2));
    auto& past = PaneOf<kit::EditField>(vl::kToneCurveWindow, ds::kFirstLabelField + 5);
    QVERIFY(!past.isHidden());
    QVERIFY(!past.isEnabled());
    QVERIFY(PaneOf<kit::StaticText>(vl::kToneCurveWindow, ds::kFirstLabelText + 5).isHidden());
    QCOMPARE(PaneOf<kit::EditField>(vl::kToneCurveWindow, 205).GetText(), std::string());
    QVERIFY(gViewer->Operations().empty());
  }

  void LinkedFieldsFormATabRingOfTheirOwn() {
    // Two points: rows 0 and 1 show their labels as static texts, row 2 is
    // free, the rows after it are disabled.
    gViewer->ShowToneCurveEditor(Shown({1, 3}), CurveSetOf(2));
    QWidget* tone = Window(vl::kToneCurveWindow).Widget();
    QApplication::setActiveWindow(tone);
    const auto label = [](int row) -> QWidget* {
      return &PaneOf<CEditText>(vl::kToneCurveWindow, ds::kFirstLabelField + row);
    };
    const auto stand = [](int row) -> QWidget* {
      return &PaneOf<CStaticText>(vl::kToneCurveWindow, ds::kFirstLabelText + row);
    };
    // The first row's label in its editable form, as the pointer over its
    // static text brings it.
    stand(0)->hide();
    label(0)->show();
    label(0)->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), label(0));
    // Tab goes to the next label, not to the value beside it, and brings the
    // label out from behind its static text; then on to the free row, and
    // back with Shift-Tab.
    QTest::keyClick(label(0), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), label(1));
    QVERIFY(label(1)->isVisible() && label(1)->isEnabled());
    QVERIFY(stand(1)->isHidden());
    QTest::keyClick(label(1), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), label(2));
    QTest::keyClick(label(2), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), label(1));
    // From a value field, Tab never lands on a label.
    QWidget* value = &PaneOf<CEditText>(vl::kToneCurveWindow, 200);
    value->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), value);
    for (int i = 0; i < 8; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      auto* field = dynamic_cast<CEditText*>(QApplication::focusWidget());
      QVERIFY(!field || !field->LinkedText());
    }

    // The spectral editor's one linked field (the tint) is a ring of one,
    // which its value fields never reach.
    SpectralDataSet inks;
    inks.SetDefaultInks();
    inks.SetActiveSample(2);
    inks.GetSample(2).gainLabel = 50;
    SSpectralEditorView view;
    view.state = Shown({1, 6});
    view.inks = &inks;
    view.devices = gViewer->GetMeasuringDevices();
    gViewer->ShowSpectralEditor(view);
    QApplication::setActiveWindow(Window(vl::kSpectralWindow).Widget());
    QWidget* tint = &PaneOf<CEditText>(vl::kSpectralWindow, 63);
    PaneOf<CStaticText>(vl::kSpectralWindow, 64).hide();
    tint->show();
    tint->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tint);
    QTest::keyClick(tint, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), tint);
    // Nor does Tab from the value fields reach it.
    QWidget* band = &PaneOf<CEditText>(vl::kSpectralWindow, 200);
    band->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), band);
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QVERIFY(QApplication::focusWidget() != tint);
    }
  }

  // While editing, a label left by the keyboard shows its number again,
  // even with the pointer still over it; the free row's label left empty is
  // disabled, its empty static text shown and enabled with it (the pointer
  // over it brings the field back).
  void LabelsLeftByTheKeyboardShowTheirNumberAndAnEmptyOneIsDisabled() {
    auto& palette = dynamic_cast<kit::PaletteWindow&>(Window(vl::kToneCurveWindow));
    // The pointer is over no other window.
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window != &palette) window->hide();
    gViewer->calls.clear();
    gViewer->ShowToneCurveEditor(Shown({1, 3}), CurveSetOf(2));
    QVERIFY(QTest::qWaitForWindowExposed(&palette));
    const auto closing = qScopeGuard([&] {
      gViewer->calls.clear();
      palette.hide();
    });
    QApplication::setActiveWindow(&palette);
    const auto label = [](int row) -> CEditText& {
      return PaneOf<CEditText>(vl::kToneCurveWindow, ds::kFirstLabelField + row);
    };
    const auto stand = [](int row) -> CStaticText& {
      return PaneOf<CStaticText>(vl::kToneCurveWindow, ds::kFirstLabelText + row);
    };
    const auto shown = [&](int row) -> std::string {
      if (stand(row).isVisible() && label(row).isHidden()) return "text " + stand(row).GetText();
      if (label(row).isVisible() && stand(row).isHidden())
        return std::string(label(row).isEnabled() ? "field " : "disabled field ") +
               label(row).GetText();
      return std::string(stand(row).isVisible() ? "text and" : "neither text nor") + " field";
    };
    const auto pointAt = [](QWidget& pane) {
      QCursor::setPos(pane.mapToGlobal(pane.rect().center()));
    };
    QWidget& away = PaneOf<kit::PopupMenu>(vl::kToneCurveWindow, ds::kSetPopup);

    // The pointer over row 0's static text brings its field; a click puts
    // the keyboard there (a click through the window, so that Qt knows the
    // pointer is over the field), and Tab takes it on to row 1.
    pointAt(away);
    pointAt(stand(0));
    QTRY_COMPARE(shown(0), std::string("field 0.0"));
    QWidget* top = label(0).window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      label(0).mapTo(top, label(0).rect().center()));
    QTRY_VERIFY(label(0).hasFocus());
    QTest::keyClick(&label(0), Qt::Key_Tab);
    QTRY_VERIFY(label(1).hasFocus());
    QVERIFY2(shown(0) == "text 0.0" || shown(0) == "field 0.0", shown(0).c_str());
    pointAt(away);
    QTRY_COMPARE(shown(0), std::string("text 0.0"));

    // Tab on to the free row, then away from it.
    QTest::keyClick(&label(1), Qt::Key_Tab);
    QTRY_VERIFY(label(2).hasFocus());
    QCOMPARE(shown(1), std::string("text 4.0"));
    QTest::keyClick(&label(2), Qt::Key_Backtab, Qt::ShiftModifier);
    QTRY_VERIFY(label(1).hasFocus());
    QCOMPARE(shown(2), std::string("text and field"));
    QVERIFY(!label(2).isEnabled());
    QVERIFY(stand(2).isEnabled());
    PaneOf<CEditText>(vl::kToneCurveWindow, 200).setFocus();
    QTRY_VERIFY(!label(1).hasFocus());
    QCOMPARE(shown(1), std::string("text 4.0"));
    QCOMPARE(shown(3), std::string("disabled field "));
    // No point was sent (the click into the palette may update the title).
    for (const Call& call : gViewer->Operations())
      QVERIFY(call.operation != CoreOperation::SetToneCurvePointInput &&
              call.operation != CoreOperation::SetToneCurvePointOutput);
  }

  // The spectral tint of an ink without one: the pointer over its empty
  // static text brings the field, enabled in place of the text; the tint
  // typed there is shown again by the core while the field has the
  // keyboard, and when the keyboard leaves, the static text alone shows it.
  void ATintTypedWhereThereWasNoneShowsInItsStaticText() {
    SpectralDataSet inks;
    inks.SetDefaultInks();
    inks.SetActiveSample(2);
    SSpectralEditorView view;
    view.state = Shown({1, 6});
    view.inks = &inks;
    view.devices = gViewer->GetMeasuringDevices();
    gViewer->ShowSpectralEditor(view);
    // The section holding the tint opens only while the main window is shown.
    gViewer->GetMainWindow().show();
    constexpr kit::CommandT kMeasureSection = 9051;
    gViewer->ObeyCommand(kMeasureSection, nullptr);
    QWidget* palette = Window(vl::kSpectralWindow).Widget();
    const auto closing = qScopeGuard([&] {
      gViewer->ObeyCommand(kMeasureSection, nullptr);
      palette->hide();
      gViewer->GetMainWindow().hide();
      gViewer->calls.clear();
    });
    QApplication::setActiveWindow(palette);
    auto& tint = PaneOf<CEditText>(vl::kSpectralWindow, 63);
    auto& stand = PaneOf<CStaticText>(vl::kSpectralWindow, 64);
    QVERIFY(!tint.isEnabled());
    stand.MouseWithin();
    QVERIFY(tint.isVisible() && tint.isEnabled() && stand.isHidden());
    tint.setFocus();
    QTRY_VERIFY(tint.hasFocus());
    tint.TypeText("50");
    inks.GetSample(2).gainLabel = 50;
    gViewer->ShowSpectralEditor(view);
    QCOMPARE(tint.GetText(), std::string("50"));
    PaneOf<CEditText>(vl::kSpectralWindow, 200).setFocus();
    QTRY_VERIFY(!tint.hasFocus());
    QVERIFY(stand.isVisible() && stand.isEnabled());
    QCOMPARE(stand.GetText(), std::string("50.0"));
    QVERIFY(tint.isHidden());
  }

  void GainReadoutTellsMissingFromUnmeasured() {
    struct Case {
      double label, value;
      const char* shown;
    };
    const Case cases[] = {{0, 0, "n/a"}, {50, 0, "?.?"}, {50, 42, "42.0"}};
    for (const Case& c : cases) {
      SpectralDataSet inks;
      inks.SetDefaultInks();
      inks.SetActiveSample(2);
      inks.GetSample(2).gainLabel = c.label;
      inks.GetSample(2).gainValue = c.value;
      inks.GetSample(2).SetValue(0, -1);  // the first band not measured
      SSpectralEditorView view;
      view.state = Shown({1, 6});
      view.inks = &inks;
      view.devices = gViewer->GetMeasuringDevices();
      gViewer->ShowSpectralEditor(view);
      QCOMPARE(PaneOf<kit::StaticText>(vl::kSpectralWindow, 65).GetText(), std::string(c.shown));
    }
    QCOMPARE(PaneOf<kit::PopupMenu>(vl::kSpectralWindow, ds::kEntryPopup).GetValue(), 3);
    // An unmeasured value shows as an empty field.
    QCOMPARE(PaneOf<kit::EditField>(vl::kSpectralWindow, 200).GetText(), std::string());
  }

  void MeasuringButtonsAndFieldsFollowTheirBytes() {
    SpectralDataSet light;
    light.SetDefaultLightSample();
    light.GetSample(0).SetValue(3, 0.5);
    SLightSourceEditorView view;
    view.lightSource = &light;
    view.devices = gViewer->GetMeasuringDevices();
    view.state = Shown({1, 7, 13});
    gViewer->ShowLightSourceEditor(view);
    auto& measure = PaneOf<CHelpCicnButton>(vl::kLightSourceWindow, 65);
    QVERIFY(measure.isEnabled());
    QCOMPARE(measure.NormalIcon(), 30011);
    auto& field = PaneOf<kit::EditField>(vl::kLightSourceWindow, 203);
    QCOMPARE(field.GetText(), std::string("0.50"));
    QVERIFY(field.isEnabled());
    QCOMPARE(PaneOf<kit::Control>(vl::kLightSourceWindow, 63).GetValue(), 1);
    view.state = Shown({});
    gViewer->ShowLightSourceEditor(view);
    QCOMPARE(measure.NormalIcon(), 30013);
    QVERIFY(!field.isEnabled());
    QCOMPARE(PaneOf<kit::Control>(vl::kLightSourceWindow, 63).GetValue(), 0);

    SpectralDataSet inks;
    inks.SetDefaultInks();
    SSpectralEditorView spectral;
    spectral.inks = &inks;
    spectral.devices = gViewer->GetMeasuringDevices();
    spectral.state = Shown({8});
    gViewer->ShowSpectralEditor(spectral);
    QCOMPARE(PaneOf<CHelpCicnButton>(vl::kSpectralWindow, 66).NormalIcon(), 30014);
    QCOMPARE(PaneOf<CHelpCicnButton>(vl::kSpectralWindow, 62).NormalIcon(), 30013);
    QVERIFY(gViewer->Operations().empty());
  }

  void NameDialogsKeepTheBufferOnCancelAndCutAtACharacter() {
    std::string name = "Press 4";
    kit::QueueModalScript({kit::script::Type(ds::kNameField, "X"), kit::script::Press(3)});
    QVERIFY(!gViewer->AskDotGainSetName(name));
    QCOMPARE(name, std::string("Press 4"));

    // 30 letters and a two-byte letter: the letter does not fit whole.
    const std::string typed = std::string(30, 'a') + "\xC3\xA9";
    kit::QueueModalScript({kit::script::Do([&](kit::Dialog& dialog) {
                             auto& field = dialog.FindPaneAs<kit::EditField>(ds::kNameField);
                             QCOMPARE(field.GetText(), std::string("Press 4"));
                             field.SetText(typed);
                           }),
                           kit::script::Press(2)});
    QVERIFY(gViewer->AskToneCurveColorName(name));
    QCOMPARE(name, std::string(30, 'a'));

    // Typed by hand, the field takes the characters that fit whole in its
    // 31 bytes, and shows the name that comes back: ten of twelve Japanese
    // characters, not twelve of which two are lost.
    std::string shown;
    kit::QueueModalScript({kit::script::Do([](kit::Dialog& dialog) {
                             dialog.FindPaneAs<kit::EditField>(ds::kNameField).clear();
                           }),
                           kit::script::Type(ds::kNameField, "色調曲線の新しい名前です"),
                           kit::script::Do([&](kit::Dialog& dialog) {
                             shown = dialog.FindPaneAs<kit::EditField>(ds::kNameField).GetText();
                           }),
                           kit::script::Press(2)});
    QVERIFY(gViewer->AskToneCurveColorName(name));
    QCOMPARE(name, std::string("色調曲線の新しい名前"));
    QCOMPARE(shown, name);
  }

  void PaperMenusSeparateTheFixedItemsFromTheColours() {
    ColorLibrary& library = *gViewer->GetColorLibrary();
    while (library.GetCount() > 0) QVERIFY(library.RemoveColor(0));
    NamedColor cyan;
    cyan.SetName("Cyan");
    QVERIFY(library.InsertColor(0, cyan));
    // The second fill reads its fixed items back from the first.
    for (int fill = 0; fill < 2; ++fill) {
      gViewer->FillPaperColorMenus();
      for (kit::WindowBase* window : std::initializer_list<kit::WindowBase*>{
               gViewer->ToolBarWindow(4), &gViewer->GetMainWindow()}) {
        const QList<QAction*> items =
            window->FindPaneAs<kit::BevelButton>(viewer::mainpane::kPaperColorButton)
                .Menu()
                ->actions();
        QCOMPARE(items.size(), 4);
        QCOMPARE(items[1]->text(), QString("Recent"));
        QVERIFY(items[2]->isSeparator());
        QCOMPARE(items[3]->text(), QString("Cyan"));
      }
    }
    // Behind the separator, item 4 is still the library's first colour.
    gViewer->calls.clear();
    gViewer->ToolBarWindow(4)
        ->FindPaneAs<kit::BevelButton>(viewer::mainpane::kPaperColorButton)
        .Menu()
        ->actions()[3]
        ->trigger();
    const std::vector<Call> chosen = gViewer->Operations();
    QCOMPARE(chosen.size(), size_t(1));
    QCOMPARE(chosen[0].operation, CoreOperation::SelectPaperColor);
    QVERIFY(chosen[0].modifier);
    QCOMPARE(chosen[0].value, 0);
  }

  void PaperMenusStopAtTheirLimits() {
    ColorLibrary& library = *gViewer->GetColorLibrary();
    while (library.GetCount() > 0) QVERIFY(library.RemoveColor(0));
    for (int i = 0; i < 1025; ++i) {
      NamedColor colour;
      colour.SetName(("C" + std::to_string(i)).c_str());
      QVERIFY(library.InsertColor(i, colour));
    }
    gViewer->FillPaperColorMenus();
    auto& button =
        gViewer->GetMainWindow().FindPaneAs<kit::BevelButton>(viewer::mainpane::kPaperColorButton);
    QCOMPARE(button.Menu()->actions().size(), 3 + 1024);
    QCOMPARE(button.Menu()->actions()[3]->text(), QString("C0"));

    // Names of 63 bytes: the three first items count 28 bytes, each name 67,
    // and 0x7C00 bytes hold 473 of them.
    while (library.GetCount() > 0) QVERIFY(library.RemoveColor(0));
    for (int i = 0; i < 600; ++i) {
      NamedColor colour;
      const std::string number = std::to_string(i);
      colour.SetName((number + std::string(63 - number.size(), 'x')).c_str());
      QVERIFY(library.InsertColor(i, colour));
    }
    gViewer->FillPaperColorMenus();
    QCOMPARE(button.Menu()->actions().size(), 3 + 473);

    // Recent colours sit under item 2 and are chosen from there.
    QVERIFY(library.AddRecent(library.GetColor(5)));
    QVERIFY(library.AddRecent(library.GetColor(7)));
    gViewer->FillColorLibraryMenus();
    QMenu* recent = button.Menu()->actions()[1]->menu();
    QVERIFY(recent);
    QCOMPARE(recent->actions().size(), 2);
    gViewer->calls.clear();
    recent->actions()[1]->trigger();
    const std::vector<Call> chosen = gViewer->Operations();
    QCOMPARE(chosen.size(), size_t(1));
    QCOMPARE(chosen[0].operation, CoreOperation::SelectPaperColor);
    QCOMPARE(chosen[0].kind, 1);
    QCOMPARE(chosen[0].value, 1);

    NamedColor cream;
    cream.red = 1.0f;
    cream.green = 0.8f;
    cream.blue = 0.6f;
    gViewer->ShowPaperColor(cream);
    const QImage face = button.icon().pixmap(18, 18).toImage();
    QCOMPARE(QColor(face.pixel(9, 9)), QColor(255, 204, 153));
  }

  void TheSpectralPaletteTakesTheHeightOfItsShownSections() {
    auto& palette = dynamic_cast<kit::PaletteWindow&>(Window(vl::kSpectralWindow));
    // The sections open only while the main window is shown.
    gViewer->GetMainWindow().show();
    palette.show();
    QVERIFY(QTest::qWaitForWindowExposed(&palette));
    const auto shownBottom = [&] {
      int bottom = 0;
      for (QWidget* pane : palette.Content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!pane->isHidden()) bottom = std::max(bottom, pane->geometry().bottom() + 1);
      return bottom;
    };
    const auto fitsShownSections = [&] {
      // Nothing cut, and no more room below than the gap under a header.
      const int content = palette.Content()->minimumHeight();
      QVERIFY2(content >= shownBottom() && content <= shownBottom() + 2,
               qPrintable(QString("%1 for %2").arg(content).arg(shownBottom())));
      // A screen too low for the sections shown holds the palette, which
      // scrolls.
      const QScreen* screen = QGuiApplication::screenAt(palette.geometry().center());
      if (!screen) screen = QGuiApplication::primaryScreen();
      QCOMPARE(palette.height(),
               std::min(palette.FullSize().height(), screen->availableGeometry().height()));
      QVERIFY(palette.Content()->height() >= shownBottom());
    };
    // Collapsed at start-up: the set row and three headers.
    const int collapsed = shownBottom();
    QCOMPARE(collapsed, 102);
    fitsShownSections();
    const char* shots = std::getenv("PREPRESS_SHOTS_DIR");
    const auto shoot = [&](const char* name) {
      if (shots)
        palette.grab().save(
            QString("%1/spectral-%2-x%3.png").arg(shots, name).arg(palette.devicePixelRatio()));
    };
    shoot("collapsed");
    // Each section opened alone and closed again.
    for (kit::CommandT section : {9030, 9051, 9071}) {
      gViewer->ObeyCommand(section, nullptr);
      QVERIFY(shownBottom() > collapsed);
      fitsShownSections();
      shoot(std::to_string(section).c_str());
      gViewer->ObeyCommand(section, nullptr);
      QCOMPARE(shownBottom(), collapsed);
      fitsShownSections();
    }
    palette.hide();
    gViewer->GetMainWindow().hide();
  }
};

int main(int argc, char** argv) {
  return viewertest::RunViewerTest<DataSetPanelsTest>(argc, argv, gViewer);
}

#include "DataSetPanelsTest.moc"
