// The data-set call-backs of the application object: the set popups of the
// four editors and of the selection-set window, each editor shown from the
// state record the core built, the name dialogs, and the paper-colour
// buttons' colour and menus. Every value is set silently, so showing a
// state sends no command back.

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <cstring>
#include <string>
#include <vector>

#include "app/ui/DataSetLayouts.h"
#include "app/ui/DataSetNames.h"
#include "app/ui/VeltraneUI.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "colour/Scanner.h"
#include "foundation/SelectionSets.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/KitError.h"
#include "views/TextFieldRules.h"
#include "views/qt/ColorPanes.h"
#include "views/qt/HelpControls.h"
#include "views/qt/PlotViews.h"
#include "views/qt/SmallControls.h"
#include "views/qt/TextFields.h"
#include "views/qt/TrafficLights.h"

namespace {

namespace ds = viewer::dataset;
namespace vl = viewer::layout;

// A name field of a 32-byte record: never read past its end.
std::string RecordName(const char* name, size_t size) {
  return std::string(name, strnlen(name, size));
}

void SelectItem(kit::PopupMenu& popup, int32_t index) {
  popup.SetValueSilently(0);
  popup.SetValueSilently(index + 1);
}

// A set popup: one item per entry of the list, then the selected one.
template <typename NameOf>
void FillSetPopup(kit::PopupMenu& popup, int32_t count, NameOf nameOf, int32_t selected) {
  popup.SetMaxValue(count);
  std::vector<std::string> items;
  for (int32_t i = 0; i < count; ++i) items.push_back(nameOf(i));
  popup.SetNames(items);
  SelectItem(popup, selected);
}

// An entry popup: the entries' names, the last item disabled while the set
// holds as many entries as it can, and the selected entry.
template <typename NameOf>
void FillEntryPopup(kit::PopupMenu& popup, int32_t count, int32_t full, NameOf nameOf,
                    int32_t selected) {
  FillSetPopup(popup, count, nameOf, selected);
  if (count >= full && count > 0) popup.EnableItem(count, false);
}

void Enable(kit::Pane& pane, bool enabled) {
  pane.Widget()->setEnabled(enabled);
}

// The edit-mode toggle: off, on while enabled; disabled; pressed (the
// pictures of ds::kEditPictures).
void ShowEditToggle(kit::WindowBase& window, kit::PaneIDT id, bool enabled, bool on) {
  auto& toggle = window.FindPaneAs<CHelpToggleButton>(id);
  if (enabled)
    toggle.SetGraphics(ds::kEditPictures + 3, ds::kEditPictures + 4, ds::kEditPictures,
                       ds::kEditPictures + 1, 0);
  else
    toggle.SetGraphics(ds::kEditPictures + 5, ds::kEditPictures + 4, ds::kEditPictures + 2,
                       ds::kEditPictures + 1, 0);
  toggle.SetValueSilently(on ? 1 : 0);
  Enable(toggle, enabled);
}

// Delete buttons: 30002, or 30004 disabled; 30003 pressed. The selection
// sets' shows 30008 while enabled.
void ShowDeleteButton(kit::WindowBase& window, kit::PaneIDT id, bool enabled,
                      int enabledIcon = 30002) {
  auto& button = window.FindPaneAs<CHelpCicnButton>(id);
  button.SetCicns(enabled ? enabledIcon : 30004, 30003);
  Enable(button, enabled);
}

// Measuring buttons: first, first + 2 disabled, first + 1 pressed.
void ShowMeasureButton(kit::WindowBase& window, kit::PaneIDT id, bool enabled, int first) {
  auto& button = window.FindPaneAs<CHelpCicnButton>(id);
  button.SetCicns(enabled ? first : first + 2, first + 1);
  Enable(button, enabled);
}

std::string NumberText(double value, int decimals) {
  if (value < 0) return {};
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// A number field's value; `none`: the value shows as empty text (an unset,
// negative one, or a tint of 0). A text that already reads as the value is
// kept: each key typed is shown again at once, "5" on its way to "50" made
// "5.0" would refuse the next digit, and the "0" of "0.5" emptied as no
// tint would lose the key. Only the field being typed in keeps a text
// where the value shows as none.
void ShowNumber(CEditText& field, double value, int decimals, bool none) {
  if (none) {
    const bool typed =
        field.hasFocus() && value >= 0 && ReadFieldNumber(field.GetText(), decimals) == value;
    if (!typed && !field.GetText().empty()) field.SetText({});
  } else if (decimals == 2) {
    field.SetHundredths(static_cast<float>(value));
  } else {
    field.SetTenths(static_cast<float>(value));
  }
}

void ShowNumber(CEditText& field, double value, int decimals) {
  ShowNumber(field, value, decimals, value < 0);
}

// What a field linked with a static stand-in shows, with one decimal.
struct LinkedNumber {
  double value = -1;
  bool none = true;  // shown as empty text
  bool asStatic = false;
  bool fieldEnabled = false;
  bool textEnabled = false;
};

// The field, or its static stand-in, of a labelled row; the field with the
// keyboard focus keeps its visibility and state.
void ShowLinkedField(CEditText& field, CStaticText& stand, const LinkedNumber& shown) {
  ShowNumber(field, shown.value, 1, shown.none);
  stand.SetText(shown.none ? std::string() : FormatFieldNumber(shown.value, 1));
  if (field.hasFocus()) return;
  field.setVisible(!shown.asStatic);
  stand.setVisible(shown.asStatic);
  Enable(field, shown.fieldEnabled);
  stand.setEnabled(shown.textEnabled);
}

// A number field and the static text that stands in for it while it is
// not edited, linked once.
void LinkStandIn(kit::WindowBase& window, kit::PaneIDT fieldId, kit::PaneIDT textId) {
  auto& field = window.FindPaneAs<CEditText>(fieldId);
  if (field.LinkedText()) return;
  auto& text = window.FindPaneAs<CStaticText>(textId);
  field.SetLinkedText(&text);
  text.SetLinkedPane(&field);
}

// The 36 spectral value fields 200 to 235.
void ShowSpectrum(kit::WindowBase& window, const SpectralSample* sample, bool enabled) {
  for (int32_t band = 0; band < kSpectralBands; ++band) {
    auto& field = window.FindPaneAs<CEditText>(ds::kFirstValueField + band);
    ShowNumber(field, sample ? sample->values[band] : -1, 2);
    Enable(field, enabled);
  }
}

void FillDevicePopup(kit::PopupMenu& popup, const ScannerList* devices, int32_t device) {
  const int32_t count = devices ? devices->GetCount() : 0;
  FillSetPopup(
      popup, count, [devices](int32_t i) { return std::string(devices->GetScanner(i)->GetName()); },
      device);
}

// The plots (pane 81 of each editor). The spectral plot's scale, the value
// at the top of its y axis, goes to static text 82; without a sample the
// plot shows its axes.
void ShowDotGainPlot(kit::WindowBase& window, const DotGainSet& set) {
  window.FindPaneAs<CGainView>(ds::kPlotView).SetDotGainSet(set);
}
void ShowToneCurvePlot(kit::WindowBase& window, const ToneCurve& curve) {
  window.FindPaneAs<CCurveView>(ds::kPlotView).SetCurve(curve);
}
void ShowSpectralPlot(kit::WindowBase& window, const SpectralSample* sample) {
  const int32_t scale = window.FindPaneAs<CSpectralView>(ds::kPlotView)
                            .SetSpectrum(sample ? *sample : SpectralSample());
  window.FindPaneAs<kit::StaticText>(ds::kPlotText).SetText(std::to_string(scale));
}

// Both paper-colour buttons: the tool-bar window's and the main window's.
std::vector<kit::BevelButton*> PaperButtons(kit::WindowBase* toolBar, kit::WindowBase& main) {
  std::vector<kit::BevelButton*> buttons;
  for (kit::WindowBase* window : {toolBar, &main}) {
    kit::Pane* pane =
        window ? window->FindPaneOrNull(viewer::mainpane::kPaperColorButton) : nullptr;
    auto* button = dynamic_cast<kit::BevelButton*>(pane);
    if (!button) throw kit::KitError(kit::kErrAssert, "no paper colour button");
    buttons.push_back(button);
  }
  return buttons;
}

// The paper-colour menu's fixed items: "Choose...", the recent colours'
// submenu and a separator; library colours follow from item 4.
constexpr int kFixedPaperItems = 3;

}  // namespace

// ---- Selection sets ----

void CVeltraneUI::FillSelectionSetMenu(CSelectionList* sets, int32_t selected) {
  if (!sets) return;
  auto& popup =
      FindWindowOrThrow(vl::kSelectionSetWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup);
  FillSetPopup(
      popup, sets->GetCount(),
      [sets](int32_t i) { return RecordName(sets->GetSet(i).name, sizeof sets->GetSet(i).name); },
      selected);
}

void CVeltraneUI::SelectSelectionSet(int32_t index, bool deleteAllowed) {
  kit::WindowBase& window = FindWindowOrThrow(vl::kSelectionSetWindow);
  SelectItem(window.FindPaneAs<kit::PopupMenu>(ds::kSetPopup), index);
  ShowDeleteButton(window, ds::kDeleteSetButton, deleteAllowed, 30008);
}

bool CVeltraneUI::AskSelectionSetName(std::string& name) {
  return ds::AskForOneString(ds::kSelectionSetNameDialog, mainWindow_.get(), name);
}

// ---- Name dialogs ----

bool CVeltraneUI::AskDotGainSetName(std::string& name) {
  return ds::AskForOneString(ds::kDotGainSetNameDialog, mainWindow_.get(), name);
}
bool CVeltraneUI::AskDotGainColorName(std::string& name) {
  return ds::AskForOneString(ds::kDotGainColorNameDialog, mainWindow_.get(), name);
}
bool CVeltraneUI::AskToneCurveSetName(std::string& name) {
  return ds::AskForOneString(ds::kToneCurveSetNameDialog, mainWindow_.get(), name);
}
bool CVeltraneUI::AskToneCurveColorName(std::string& name) {
  return ds::AskForOneString(ds::kToneCurveColorNameDialog, mainWindow_.get(), name);
}
bool CVeltraneUI::AskSpectralSetName(std::string& name) {
  return ds::AskForOneString(ds::kSpectralSetNameDialog, mainWindow_.get(), name);
}
bool CVeltraneUI::AskSpectralColorName(std::string& name) {
  return ds::AskForOneString(ds::kSpectralColorNameDialog, mainWindow_.get(), name);
}
bool CVeltraneUI::AskLightSourceSetName(std::string& name) {
  return ds::AskForOneString(ds::kLightSourceSetNameDialog, mainWindow_.get(), name);
}

// ---- Set popups ----

void CVeltraneUI::FillDotGainSetMenu(DotGainSetList* sets, int32_t selected) {
  if (!sets) return;
  auto& popup = FindWindowOrThrow(vl::kDotGainWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup);
  FillSetPopup(
      popup, sets->GetCount(),
      [sets](int32_t i) { return RecordName(sets->GetSet(i).name, DotGainSet::kNameSize); },
      selected);
}

void CVeltraneUI::SelectDotGainSet(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kDotGainWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup),
             index);
}

void CVeltraneUI::SelectDotGainColor(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kDotGainWindow).FindPaneAs<kit::PopupMenu>(ds::kEntryPopup),
             index);
}

void CVeltraneUI::FillToneCurveSetMenu(ToneCurveSetList* sets, int32_t selected) {
  if (!sets) return;
  auto& popup = FindWindowOrThrow(vl::kToneCurveWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup);
  FillSetPopup(
      popup, sets->GetCount(),
      [sets](int32_t i) { return RecordName(sets->GetSet(i).name, ToneCurveSet::kNameSize); },
      selected);
}

void CVeltraneUI::SelectToneCurveSet(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kToneCurveWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup),
             index);
}

void CVeltraneUI::SelectToneCurveColor(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kToneCurveWindow).FindPaneAs<kit::PopupMenu>(ds::kEntryPopup),
             index);
}

void CVeltraneUI::FillSpectralSetMenu(CSpectralDataManager* sets, int32_t selected) {
  if (!sets) return;
  auto& popup = FindWindowOrThrow(vl::kSpectralWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup);
  FillSetPopup(
      popup, sets->GetCount(),
      [sets](int32_t i) { return RecordName(sets->GetSet(i).name, kSpectralNameSize); }, selected);
}

void CVeltraneUI::SelectSpectralSet(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kSpectralWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup),
             index);
}

void CVeltraneUI::SelectSpectralColor(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kSpectralWindow).FindPaneAs<kit::PopupMenu>(ds::kEntryPopup),
             index);
}

void CVeltraneUI::FillLightSourceMenu(CLightSourceManager* sets, int32_t selected) {
  if (!sets) return;
  auto& popup = FindWindowOrThrow(vl::kLightSourceWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup);
  FillSetPopup(
      popup, sets->GetCount(),
      [sets](int32_t i) { return RecordName(sets->GetSet(i).name, kSpectralNameSize); }, selected);
}

void CVeltraneUI::SelectLightSourceSet(int32_t index) {
  SelectItem(FindWindowOrThrow(vl::kLightSourceWindow).FindPaneAs<kit::PopupMenu>(ds::kSetPopup),
             index);
}

// ---- Editors ----

void CVeltraneUI::ShowEditorWindow(kit::WindowBase& window, bool shown) {
  QWidget* widget = window.Widget();
  if (!shown) {
    if (widget->isVisible()) widget->hide();
    return;
  }
  // Shown now, the editor comes up over the other palettes (under those
  // opened since it was in front, when a page's view shows it again). One
  // shown already keeps its place among them: the editors are shown again
  // after every change of their data (a light source's change shows the
  // inks' editor too), and raised then, one covered the palette being
  // worked in.
  if (widget->isVisible()) return;
  if (palettesShownAgain_) {
    frontOrder_.ShowBehindNewer(*widget);
    return;
  }
  widget->show();
  widget->raise();
}

namespace {

// The editor record's flag bytes, numbered from 1 as the record numbers
// them: byte[n] is flags[n - 1] (a pointer one before the array, as the
// editors kept before, is undefined behaviour).
class RecordBytes {
 public:
  explicit RecordBytes(const uint8_t (&flags)[sizeof SEditorState::flags]) : flags_(flags) {}
  uint8_t operator[](int n) const { return flags_[n - 1]; }

 private:
  const uint8_t (&flags_)[sizeof SEditorState::flags];
};

}  // namespace

void CVeltraneUI::ShowDotGainEditor(const SEditorState& state, const DotGainSet& set) {
  kit::WindowBase& window = FindWindowOrThrow(vl::kDotGainWindow);
  if (!state.shown) {
    ShowEditorWindow(window, false);
    return;
  }
  const RecordBytes byte(state.flags);
  const int32_t count = std::clamp(set.GetEntryCount(), 0, DotGainSet::kMaxEntries);
  FillEntryPopup(
      window.FindPaneAs<kit::PopupMenu>(ds::kEntryPopup), count, DotGainSet::kMaxEntries,
      [&set](int32_t i) { return RecordName(set.GetEntry(i).name, DotGainEntry::kNameSize); },
      set.activeColor);
  const DotGainEntry* entry = set.ActiveEntry();
  auto& enable = window.FindPaneAs<kit::CheckBox>(ds::kEnableBox);
  Enable(enable, byte[7]);
  enable.SetValueSilently(entry && entry->enable ? 1 : 0);
  auto& laserDot = window.FindPaneAs<kit::Slider>(61);
  Enable(laserDot, byte[1]);
  laserDot.SetValueSilently(
      entry ? static_cast<int32_t>(laserDot.GetMaxValue() * entry->laserDot * 0.25) : 0);
  auto& exposure = window.FindPaneAs<kit::Slider>(62);
  Enable(exposure, byte[2]);
  exposure.SetValueSilently(entry ? static_cast<int32_t>(exposure.GetMaxValue() * entry->exposure)
                                  : 0);
  auto& sense = window.FindPaneAs<kit::PopupMenu>(64);
  Enable(sense, byte[3]);
  sense.SetValueSilently(entry && entry->dotSense == 0 ? 2 : 1);
  ShowDotGainPlot(window, set);
  ShowEditToggle(window, 63, byte[4], byte[8]);
  ShowDeleteButton(window, ds::kDeleteSetButton, byte[5]);
  ShowDeleteButton(window, ds::kDeleteEntryButton, byte[6]);
  ShowEditorWindow(window, true);
}

void CVeltraneUI::ShowToneCurveEditor(const SEditorState& state, const ToneCurveSet& set) {
  kit::WindowBase& window = FindWindowOrThrow(vl::kToneCurveWindow);
  if (!state.shown) {
    ShowEditorWindow(window, false);
    return;
  }
  const RecordBytes byte(state.flags);
  const int32_t count = std::clamp(set.GetCurveCount(), 0, ToneCurveSet::kMaxCurves);
  FillEntryPopup(
      window.FindPaneAs<kit::PopupMenu>(ds::kEntryPopup), count, ToneCurveSet::kMaxCurves,
      [&set](int32_t i) { return RecordName(set.GetCurve(i).name, ToneCurve::kNameSize); },
      set.activeCurve);
  const bool hasCurve = set.activeCurve >= 0 && set.activeCurve < count;
  const ToneCurve curve = hasCurve ? set.GetCurve(set.activeCurve) : ToneCurve{};
  auto& range = window.FindPaneAs<kit::PopupMenu>(61);
  range.SetValueSilently(curve.range == ToneCurve::kPercentRange ? 1 : 2);
  Enable(range, byte[6]);
  auto& inverse = window.FindPaneAs<kit::PopupMenu>(64);
  inverse.SetValueSilently(curve.inverse ? 2 : 1);
  Enable(inverse, byte[7]);
  auto& enable = window.FindPaneAs<kit::CheckBox>(ds::kEnableBox);
  Enable(enable, byte[5]);
  enable.SetValueSilently(curve.enabled ? 1 : 0);
  auto& mirror = window.FindPaneAs<kit::CheckBox>(62);
  Enable(mirror, byte[8]);
  mirror.SetValueSilently(curve.decreasing ? 1 : 0);

  // An unset label can be typed in while editing: the check asks for it.
  for (int32_t row = 0; row < ToneCurve::kMaxPoints; ++row)
    LinkStandIn(window, ds::kFirstLabelField + row, ds::kFirstLabelText + row);
  const int32_t points = std::clamp(curve.GetPointCount(), 0, ToneCurve::kMaxPoints);
  const bool editable = byte[1] != 0;
  for (int32_t row = 0; row < ToneCurve::kMaxPoints; ++row) {
    auto& label = window.FindPaneAs<CEditText>(ds::kFirstLabelField + row);
    auto& stand = window.FindPaneAs<CStaticText>(ds::kFirstLabelText + row);
    auto& value = window.FindPaneAs<CEditText>(200 + row);
    if (row < points) {
      const bool labelSet = curve.input[row] >= 0;
      ShowLinkedField(label, stand,
                      {.value = curve.input[row],
                       .none = !labelSet,
                       .asStatic = labelSet,
                       .fieldEnabled = editable,
                       .textEnabled = editable});
      ShowNumber(value, curve.output[row], 1);
      if (!value.hasFocus()) Enable(value, editable);
    } else if (row == points) {
      // The free row for a new point.
      ShowLinkedField(label, stand, {.fieldEnabled = editable, .textEnabled = editable});
      value.SetText({});
      if (!value.hasFocus()) Enable(value, editable);
    } else {
      label.SetText({});
      stand.SetText({});
      value.SetText({});
      if (!label.hasFocus()) {
        label.setVisible(true);
        Enable(label, false);
        stand.setVisible(false);
      }
      if (!value.hasFocus()) Enable(value, false);
    }
  }
  ShowToneCurvePlot(window, curve);
  ShowEditToggle(window, 63, byte[2], byte[9]);
  ShowDeleteButton(window, ds::kDeleteSetButton, byte[3]);
  ShowDeleteButton(window, ds::kDeleteEntryButton, byte[4]);
  ShowEditorWindow(window, true);
}

void CVeltraneUI::ShowSpectralEditor(const SSpectralEditorView& view) {
  kit::WindowBase& window = FindWindowOrThrow(vl::kSpectralWindow);
  if (!view.state.shown || !view.inks) {
    ShowEditorWindow(window, false);
    return;
  }
  const RecordBytes byte(view.state.flags);
  const SpectralDataSet& set = *view.inks;
  const int32_t count = std::clamp(set.GetSampleCount(), 0, kMaxSpectralSamples);
  FillEntryPopup(
      window.FindPaneAs<kit::PopupMenu>(ds::kEntryPopup), count, kMaxSpectralSamples,
      [&set](int32_t i) { return RecordName(set.GetSample(i).name, kSpectralNameSize); },
      set.activeSample);
  FillDevicePopup(window.FindPaneAs<kit::PopupMenu>(61), view.devices, view.device);
  const uint32_t packed = view.packedColour;
  window.FindPaneAs<CColorPane>(67).SetColor(
      {static_cast<uint16_t>((packed & 0xFF) * 256),
       static_cast<uint16_t>(((packed >> 8) & 0xFF) * 256),
       static_cast<uint16_t>(((packed >> 16) & 0xFF) * 256)});
  const uint32_t lamp = packed >> 24;
  window.FindPaneAs<CTrafficLights>(68).SetState(true,
                                                 lamp == 0   ? LampColor::kGreen
                                                 : lamp == 1 ? LampColor::kRed
                                                             : LampColor::kAmber,
                                                 false);

  const bool hasSample = set.activeSample >= 0 && set.activeSample < count;
  const SpectralSample* sample = hasSample ? &set.GetSample(set.activeSample) : nullptr;
  auto& enable = window.FindPaneAs<kit::CheckBox>(ds::kEnableBox);
  Enable(enable, byte[5]);
  enable.SetValueSilently(sample && sample->enabled ? 1 : 0);
  ShowSpectrum(window, sample, byte[1]);
  ShowSpectralPlot(window, sample);

  auto& tint = window.FindPaneAs<CEditText>(63);
  if (!tint.LinkedText()) {
    LinkStandIn(window, 63, 64);
    // Left holding no tint (a text reading 0), the field shows it as the
    // editor does, empty: it keeps the "0" only while it is typed in.
    QObject::connect(qApp, &QApplication::focusChanged, &tint, [&tint](QWidget* old, QWidget*) {
      if (old == &tint && ReadFieldNumber(tint.GetText(), 1) == 0) tint.SetText({});
    });
  }
  const double label = sample ? sample->gainLabel : 0;
  const double gain = sample ? sample->gainValue : 0;
  // No tint (0) shows as empty text.
  ShowLinkedField(tint, window.FindPaneAs<CStaticText>(64),
                  {.value = label,
                   .none = label <= 0,
                   .asStatic = true,
                   .fieldEnabled = byte[6] && label > 0,
                   .textEnabled = byte[6] != 0});
  window.FindPaneAs<kit::StaticText>(65).SetText(gain > 0    ? NumberText(gain, 1)
                                                 : label > 0 ? "?.?"
                                                             : "n/a");
  ShowEditToggle(window, 69, byte[2], byte[13]);
  ShowDeleteButton(window, ds::kDeleteSetButton, byte[3]);
  ShowDeleteButton(window, ds::kDeleteEntryButton, byte[4]);
  ShowMeasureButton(window, 62, byte[7], 30011);
  ShowMeasureButton(window, 66, byte[8], 30014);
  ShowEditorWindow(window, true);
}

void CVeltraneUI::ShowLightSourceEditor(const SLightSourceEditorView& view) {
  kit::WindowBase& window = FindWindowOrThrow(vl::kLightSourceWindow);
  if (!view.state.shown || !view.lightSource) {
    ShowEditorWindow(window, false);
    return;
  }
  const RecordBytes byte(view.state.flags);
  FillDevicePopup(window.FindPaneAs<kit::PopupMenu>(64), view.devices, view.device);
  const SpectralDataSet& set = *view.lightSource;
  const SpectralSample* sample = set.GetSampleCount() > 0 ? &set.GetSample(0) : nullptr;
  ShowSpectrum(window, sample, byte[1]);
  ShowSpectralPlot(window, sample);
  window.FindPaneAs<kit::StaticText>(ds::kLightNoteText).SetText(view.note);
  ShowEditToggle(window, 63, byte[2], byte[13]);
  ShowDeleteButton(window, ds::kDeleteSetButton, byte[3]);
  ShowMeasureButton(window, 65, byte[7], 30011);
  ShowEditorWindow(window, true);
}

// ---- Paper colour ----

void CVeltraneUI::ShowPaperColor(const NamedColor& colour) {
  const auto component = [](float v) {
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535 + 0.5);
  };
  paperColor_ = {component(colour.red), component(colour.green), component(colour.blue)};
  for (kit::BevelButton* button : PaperButtons(toolBarWindows_[4], *mainWindow_)) {
    if (auto* page = dynamic_cast<CPageBevelButton*>(button)) {
      page->SetColor(paperColor_.red, paperColor_.green, paperColor_.blue);
    } else {
      QPixmap face(18, 18);
      face.fill(kit::ToQColor(paperColor_));
      button->setIcon(QIcon(face));
    }
  }
}

void CVeltraneUI::FillPaperColorMenus() {
  for (kit::BevelButton* button : PaperButtons(toolBarWindows_[4], *mainWindow_)) {
    QMenu* menu = button->Menu();
    if (!menu) throw kit::KitError(kit::kErrAssert, "paper colour button without a menu");
    std::vector<std::string> items;
    for (QAction* action : menu->actions()) {
      if (static_cast<int>(items.size()) == kFixedPaperItems) break;
      items.push_back(kit::MenuItemText(*action));
    }
    while (static_cast<int>(items.size()) < kFixedPaperItems) items.push_back("-");
    paperMenuColours_ = AppendColorMenuNames(
        items, kPaperMenuLimits,
        [this](int32_t i, MenuColour& colour) { return GetLibraryMenuColour(i, colour); });
    // The menu's own items, then the library's colour names as they are.
    button->SetMenuItems({items.begin(), items.begin() + kFixedPaperItems});
    for (size_t i = kFixedPaperItems; i < items.size(); ++i) button->AppendMenuName(items[i]);
    button->Menu()->setFont(button->font());
  }
  FillColorLibraryMenus();
}

void CVeltraneUI::FillColorLibraryMenus() {
  std::vector<std::string> recent;
  std::string name;
  for (int32_t i = 0; GetRecentColorName(i, name); ++i) recent.push_back(name);
  for (kit::BevelButton* button : PaperButtons(toolBarWindows_[4], *mainWindow_)) {
    if (auto* page = dynamic_cast<CPageBevelButton*>(button)) {
      page->SetRecentColors(recent);
      page->SetMenuMarks(-1);
      continue;
    }
    // A plain menu button: the submenu of item 2 chooses them itself.
    QMenu* menu = button->Menu();
    const QList<QAction*> actions = menu ? menu->actions() : QList<QAction*>();
    if (actions.size() < 2) continue;
    QMenu* submenu = actions[1]->menu();
    if (!submenu) {
      submenu = new QMenu(menu);  // owned by the button's menu
      actions[1]->setMenu(submenu);
    }
    submenu->clear();
    submenu->setFont(button->font());
    int32_t slot = 0;
    for (const std::string& text : recent) {
      QAction* action = kit::AddMenuName(*submenu, text);
      QObject::connect(action, &QAction::triggered, [this, slot] {
        SCommandCall call;
        call.operation = CoreOperation::SelectPaperColor;
        call.kind = 1;  // a recent colour
        call.value = slot;
        RunCommandOperation(call);
        RunOperation(CoreOperation::RefreshInfo);
      });
      ++slot;
    }
  }
}
