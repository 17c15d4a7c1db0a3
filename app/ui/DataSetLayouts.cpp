/*
 * Builds the pane trees of five palette windows and of the name dialogs, and registers a factory
 * for each under its layout id. Small helpers make one PaneSpec each, and the window functions
 * stack them in panels from top to bottom. Listening then walks the finished tree and collects the
 * ids of the panes that send a message. A window control's message is a base number plus its pane
 * id, so ids, messages and the editor code's lookups must change together.
 */
#include "app/ui/DataSetLayouts.h"

#include <string>
#include <vector>

#include "colour/ToneCurves.h"
#include "ui/Splitters.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Layout.h"
#include "views/qt/ColorPanes.h"
#include "views/qt/HelpControls.h"
#include "views/qt/PlotViews.h"
#include "views/qt/TextFields.h"
#include "views/qt/TrafficLights.h"

namespace viewer::dataset {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;

// The caller fills panes; listenTo stays empty unless the layout is made through Listening.
kit::Layout MakeLayout(kit::PaneIDT id, const char* title, QSize size) {
  kit::Layout layout;
  layout.layoutId = id;
  layout.title = title;
  layout.size = size;
  return layout;
}

PaneSpec Panel(kit::PaneIDT id, int top, int width, int height, std::vector<PaneSpec> children) {
  // The children's frames count from the panel's own corner, which is why every disclosure can use
  // the same frame. Designated initialisers must keep PaneSpec's declaration order.
  return {.classId = cls::kView,
          .id = id,
          .frame = QRect(0, top, width, height),
          .children = std::move(children)};
}

// A panel's panes inside a tab group covering the panel, in which the fields
// linked to a static text form a Tab ring of their own and the other panes
// another.
PaneSpec TabGroup(int width, int height, std::vector<PaneSpec> children) {
  return {.classId = kTabGroupClass,
          .frame = QRect(0, 0, width, height),
          .children = std::move(children)};
}

PaneSpec Popup(kit::PaneIDT id, QRect frame, kit::MessageT message,
               std::vector<std::string> items = {}) {
  // Without items the popup starts empty: set, entry and device popups get their names at run
  // time.
  return {.classId = cls::kPopup, .id = id, .frame = frame, .message = message, .items = items};
}

// open: the panel shows at first (the spectral windows start with theirs
// closed).
PaneSpec Disclosure(kit::PaneIDT id, kit::MessageT message, bool open = true) {
  return {.classId = cls::kDisclosure,
          .id = id,
          .frame = QRect(8, 2, 16, 16),
          .message = message,
          .value = open ? 1 : 0};
}

// The delete buttons: graphic 30002, 30003 while pressed.
PaneSpec DeleteButton(kit::PaneIDT id, QRect frame, kit::MessageT message, int icon = 30002) {
  return {.classId = helptag::kHelpCicnButtonClass,
          .id = id,
          .frame = frame,
          .message = message,
          .min = 30003,
          .resourceId = icon};
}

// The edit-mode toggles: on and off pictures of kEditPictures. A disabled
// toggle loses its bevel and shows its dimmed picture alone, as the delete
// and measuring buttons beside it do: a bevel reads as a button to press.
PaneSpec EditToggle(kit::PaneIDT id, QRect frame, kit::MessageT message) {
  // min holds picture 30100 and resourceId 30103; ShowEditToggle sets the pictures again, with
  // 30102 and 30105 in their place while disabled.
  return {.classId = helptag::kHelpToggleButtonClass,
          .id = id,
          .frame = frame,
          .message = message,
          .min = kEditPictures,
          .resourceId = kEditPictures + 3,
          .flags = kit::paneflag::kBevelFlatWhileDisabled};
}

PaneSpec Measure(kit::PaneIDT id, QRect frame, kit::MessageT message, int icon) {
  // The pressed picture must be the number after icon: 30011 gives 30012. ShowMeasureButton relies
  // on the same run and takes icon + 2, here 30013, for the disabled button.
  return {.classId = helptag::kHelpCicnButtonClass,
          .id = id,
          .frame = frame,
          .message = message,
          .min = icon + 1,
          .resourceId = icon};
}

PaneSpec Check(kit::PaneIDT id, QRect frame, kit::MessageT message, const char* title) {
  return {.classId = cls::kCheckBox, .id = id, .frame = frame, .text = title, .message = message};
}

PaneSpec Label(QRect frame, const char* text) {
  // Has neither id nor message, so it is not listened to; static texts that change at run time are
  // given an id instead.
  return {.classId = cls::kStaticText, .frame = frame, .text = text};
}

PaneSpec NumberField(kit::PaneIDT id, QRect frame, kit::MessageT message, int decimals) {
  // value carries the number of decimals, not a starting number. It has to agree with what the
  // editor code shows: two for spectral values, one for tints and tone-curve points.
  return {.classId = textfield::kEditTextClass,
          .id = id,
          .frame = frame,
          .message = message,
          .value = decimals};
}

// The set popup and its delete button above the panels.
void AddSetRow(kit::Layout& layout, int width, kit::MessageT base, int deleteIcon = 30002) {
  // At width 300 the popup spans 8 to 252 and the button 260 to 286. The added 10 and 20 are the
  // values of kSetPopup and kDeleteSetButton and must follow them.
  layout.panes.push_back(Popup(kSetPopup, QRect(8, 8, width - 56, 22), base + 10));
  layout.panes.push_back(
      DeleteButton(kDeleteSetButton, QRect(width - 40, 6, 26, 26), base + 20, deleteIcon));
}

// 36 spectral value fields, two decimals, each sending base + its id.
std::vector<PaneSpec> SpectralFields(int top, kit::MessageT base) {
  std::vector<PaneSpec> fields;
  // Three columns of twelve, filled downwards. Band 25 falls in column 2, row 1: its label reads
  // 630 and starts at x 216, y top + 24, and its field is pane 225. The labels run from 380 to
  // 730.
  for (int band = 0; band < 36; ++band) {
    const kit::PaneIDT id = kFirstValueField + band;
    fields.push_back(Label(QRect(8 + (band / 12) * 104, top + (band % 12) * 24, 40, 20),
                           std::to_string(380 + band * 10).c_str()));
    fields.push_back(NumberField(id, QRect(48 + (band / 12) * 104, top + (band % 12) * 24, 56, 20),
                                 base + id, 2));
  }
  return fields;
}

// Messages are 6000 plus the pane id. The last panel ends at 260 + 210 = 470, the window's height,
// so a change to one panel's height means moving those below it and resizing the window.
kit::Layout DotGainLayout() {
  constexpr int w = 300;
  kit::Layout l = MakeLayout(layout::kDotGainWindow, "Dot Gain", QSize(w, 470));
  AddSetRow(l, w, 6000);
  l.panes.push_back(
      Panel(0, 36, w, 20, {Disclosure(30, 6030), Label(QRect(28, 2, 200, 16), "Colors")}));
  l.panes.push_back(Panel(40, 56, w, 60,
                          {Popup(kEntryPopup, QRect(8, 4, w - 56, 22), 6041),
                           DeleteButton(kDeleteEntryButton, QRect(w - 40, 2, 26, 26), 6042),
                           Check(kEnableBox, QRect(8, 32, 200, 22), 6043, "Enabled")}));
  l.panes.push_back(
      Panel(50, 118, w, 20, {Disclosure(51, 6051), Label(QRect(28, 2, 200, 16), "Dot")}));
  // ShowDotGainEditor scales the laser dot by a quarter of the slider's maximum and the exposure
  // by all of it: a laser dot of 2 and an exposure of 0.5 both sit at 500. Item order matters in
  // popup 64, where the editor picks Positive as value 1 and Negative as 2.
  l.panes.push_back(Panel(60, 140, w, 96,
                          {Label(QRect(8, 4, 80, 20), "Laser Dot"),
                           {.classId = cls::kSlider,
                            .id = 61,
                            .frame = QRect(90, 4, 150, 22),
                            .message = 6061,
                            .max = 1000},
                           Label(QRect(8, 32, 80, 20), "Exposure"),
                           {.classId = cls::kSlider,
                            .id = 62,
                            .frame = QRect(90, 32, 150, 22),
                            .message = 6062,
                            .max = 1000},
                           EditToggle(63, QRect(w - 48, 4, 36, 36), 6063),
                           Popup(64, QRect(8, 62, 160, 22), 6064, {"Positive", "Negative"})}));
  l.panes.push_back(
      Panel(70, 238, w, 20, {Disclosure(71, 6071), Label(QRect(28, 2, 200, 16), "Curves")}));
  l.panes.push_back(Panel(
      80, 260, w, 210,
      {{.classId = plotview::kGainViewClass, .id = kPlotView, .frame = QRect(50, 4, 200, 200)}}));
  return l;
}

// The points' 24 rows scroll in a view of kShownPointRows, so that the
// palette fits a screen of 768 pixels whole: all 24 made it 998 high.
constexpr int kPointRowHeight = 22;
constexpr int kShownPointRows = 10;

kit::Layout ToneCurveLayout() {
  constexpr int w = 360;
  // The heights follow from the row count: 10 rows of 22 give 220, the points panel 80 + 220 + 2 =
  // 302, the curve heading starts at 140 + 302 + 2 = 444, and the window is 444 + 22 + 206 = 672
  // high.
  constexpr int rowsHeight = kShownPointRows * kPointRowHeight;
  constexpr int pointsHeight = 80 + rowsHeight + 2;
  constexpr int curveTop = 140 + pointsHeight + 2;
  kit::Layout l = MakeLayout(layout::kToneCurveWindow, "Tone Curve", QSize(w, curveTop + 22 + 206));
  AddSetRow(l, w, 6600);
  l.panes.push_back(
      Panel(0, 36, w, 20, {Disclosure(30, 6630), Label(QRect(28, 2, 200, 16), "Colors")}));
  l.panes.push_back(Panel(40, 56, w, 60,
                          {Popup(kEntryPopup, QRect(8, 4, w - 56, 22), 6641),
                           DeleteButton(kDeleteEntryButton, QRect(w - 40, 2, 26, 26), 6642),
                           Check(kEnableBox, QRect(8, 32, 200, 22), 6643, "Enabled")}));
  l.panes.push_back(
      Panel(50, 118, w, 20, {Disclosure(51, 6651), Label(QRect(28, 2, 200, 16), "Points")}));
  std::vector<PaneSpec> rows;
  // All kMaxPoints rows are made up front, and the editor disables those not in use. Label field
  // and static text share one frame because ShowLinkedField shows one and hides the other.
  // Messages are 66000 plus the pane id, so the first label sends 66100 and the first value 66200.
  for (int row = 0; row < ToneCurve::kMaxPoints; ++row) {
    const int top = row * kPointRowHeight;
    rows.push_back(NumberField(kFirstLabelField + row, QRect(8, top, 80, 20), 66100 + row, 1));
    rows.push_back({.classId = textfield::kStaticTextClass,
                    .id = kFirstLabelText + row,
                    .frame = QRect(8, top, 80, 20)});
    rows.push_back(NumberField(200 + row, QRect(98, top, 80, 20), 66200 + row, 1));
  }
  // The captions stay put while the points scroll, because only the rows are children of the
  // scrolling view. ShowToneCurveEditor picks value 1 for the percent range and for a normal
  // curve, 2 otherwise, so the popups' item order counts.
  std::vector<PaneSpec> values{Popup(61, QRect(8, 4, 120, 22), 6661, {"0 - 100", "0 - 255"}),
                               Check(62, QRect(136, 4, 120, 22), 6662, "Mirror"),
                               EditToggle(63, QRect(w - 48, 4, 36, 36), 6663),
                               Popup(64, QRect(8, 32, 120, 22), 6664, {"Normal", "Inverse"}),
                               Label(QRect(8, 60, 80, 18), "Label"),
                               Label(QRect(98, 60, 80, 18), "Value"),
                               {.classId = cls::kScrollingView,
                                .frame = QRect(0, 80, 200, rowsHeight),
                                .children = std::move(rows)}};
  l.panes.push_back(
      Panel(60, 140, w, pointsHeight, {TabGroup(w, pointsHeight, std::move(values))}));
  l.panes.push_back(
      Panel(70, curveTop, w, 20, {Disclosure(71, 6671), Label(QRect(28, 2, 200, 16), "Curve")}));
  l.panes.push_back(Panel(
      80, curveTop + 22, w, 206,
      {{.classId = plotview::kCurveViewClass, .id = kPlotView, .frame = QRect(80, 4, 200, 200)}}));
  return l;
}

kit::Layout SpectralLayout() {
  constexpr int w = 330;
  kit::Layout l = MakeLayout(layout::kSpectralWindow, "Spectral Data", QSize(w, 820));
  AddSetRow(l, w, 9000);
  l.panes.push_back(
      Panel(0, 36, w, 20, {Disclosure(30, 9030, false), Label(QRect(28, 2, 200, 16), "Inks")}));
  l.panes.push_back(Panel(40, 56, w, 60,
                          {Popup(kEntryPopup, QRect(8, 4, w - 56, 22), 9041),
                           DeleteButton(kDeleteEntryButton, QRect(w - 40, 2, 26, 26), 9042),
                           Check(kEnableBox, QRect(8, 32, 200, 22), 9043, "Enabled")}));
  l.panes.push_back(Panel(50, 118, w, 20,
                          {Disclosure(51, 9051, false), Label(QRect(28, 2, 200, 16), "Measure")}));
  // Static text 64 stands in for the tint field 63 and must keep the same frame. The tint's
  // message 90063 comes from the value fields' base 90000, while the other controls here use 9000.
  std::vector<PaneSpec> values{
      Popup(61, QRect(8, 4, 180, 22), 9061),
      Measure(62, QRect(196, 2, 26, 26), 9062, 30011),
      Measure(66, QRect(228, 2, 26, 26), 9066, 30014),
      EditToggle(69, QRect(w - 48, 2, 36, 36), 9069),
      {.classId = colorpane::kColorPaneClass, .id = 67, .frame = QRect(8, 34, 40, 40)},
      {.classId = lamp::kTrafficLightsClass, .id = 68, .frame = QRect(56, 34, 16, 40)},
      Label(QRect(80, 34, 70, 20), "Tint %"),
      NumberField(63, QRect(150, 34, 60, 20), 90063, 1),
      {.classId = textfield::kStaticTextClass, .id = 64, .frame = QRect(150, 34, 60, 20)},
      Label(QRect(80, 58, 70, 20), "Measured"),
      {.classId = cls::kStaticText, .id = 65, .frame = QRect(150, 58, 60, 20)}};
  // The temporary vector lives until the loop ends, so its elements can be moved out. From top 84
  // the twelfth row ends at 84 + 264 + 20 = 368, within the panel's 376.
  for (PaneSpec& field : SpectralFields(84, 90000)) values.push_back(std::move(field));
  l.panes.push_back(Panel(60, 140, w, 376, {TabGroup(w, 376, std::move(values))}));
  l.panes.push_back(Panel(70, 518, w, 20,
                          {Disclosure(71, 9071, false), Label(QRect(28, 2, 200, 16), "Spectrum")}));
  l.panes.push_back(
      Panel(80, 540, w, 280,
            {{.classId = plotview::kSpectralViewClass,
              .id = kPlotView,
              .frame = QRect(8, 4, w - 16, 240)},
             {.classId = cls::kStaticText, .id = kPlotText, .frame = QRect(8, 250, w - 16, 20)}}));
  return l;
}

// There is no entry panel 40, and ShowLightSourceEditor shows just sample 0 of a set. The device
// popup, measuring button and edit toggle are panes 64, 65 and 63 here, but 61, 62 and 69 in the
// spectral window.
kit::Layout LightSourceLayout() {
  constexpr int w = 330;
  kit::Layout l = MakeLayout(layout::kLightSourceWindow, "Light Source", QSize(w, 744));
  AddSetRow(l, w, 9400);
  l.panes.push_back(
      Panel(50, 36, w, 20, {Disclosure(51, 9451, false), Label(QRect(28, 2, 200, 16), "Measure")}));
  std::vector<PaneSpec> values{Popup(64, QRect(8, 4, 180, 22), 9464),
                               Measure(65, QRect(196, 2, 26, 26), 9465, 30011),
                               EditToggle(63, QRect(w - 48, 2, 36, 36), 9463)};
  for (PaneSpec& field : SpectralFields(44, 94000)) values.push_back(std::move(field));
  l.panes.push_back(Panel(60, 58, w, 336, std::move(values)));
  l.panes.push_back(Panel(70, 396, w, 20,
                          {Disclosure(71, 9471, false), Label(QRect(28, 2, 200, 16), "Spectrum")}));
  l.panes.push_back(Panel(
      80, 418, w, 304,
      {{.classId = plotview::kSpectralViewClass,
        .id = kPlotView,
        .frame = QRect(8, 4, w - 16, 240)},
       {.classId = cls::kStaticText, .id = kPlotText, .frame = QRect(8, 250, w - 16, 20)},
       {.classId = cls::kStaticText, .id = kLightNoteText, .frame = QRect(8, 274, w - 16, 20)}}));
  return l;
}

kit::Layout SelectionSetLayout() {
  constexpr int w = 240;
  kit::Layout l = MakeLayout(layout::kSelectionSetWindow, "Selection Sets", QSize(w, 44));
  // The delete button: 30008, 30003 while pressed.
  AddSetRow(l, w, 6400, 30008);
  return l;
}

// AskForOneString relies on these ids: it makes 2 the default button and 3 the cancel button, and
// finds the field as kNameField.
kit::Layout NameDialog(kit::PaneIDT id, const char* prompt) {
  kit::Layout l = MakeLayout(id, "Name", QSize(320, 120));
  l.panes = {Label(QRect(16, 12, 288, 18), prompt),
             {.classId = cls::kEditField, .id = kNameField, .frame = QRect(16, 34, 288, 24)},
             {.classId = cls::kPushButton,
              .id = 3,
              .frame = QRect(112, 80, 90, 26),
              .text = "Cancel",
              .message = kit::kMsgCancel},
             {.classId = cls::kPushButton,
              .id = 2,
              .frame = QRect(214, 80, 90, 26),
              .text = "OK",
              .message = kit::kMsgOK}};
  return l;
}

// The window listens to every control that sends a message.
void AddListened(const std::vector<PaneSpec>& panes, std::vector<kit::PaneIDT>& ids) {
  // Children of silent panes are visited too: panels, tab groups and the scrolling view send
  // nothing themselves but hold the controls.
  for (const PaneSpec& pane : panes) {
    if (pane.message != 0) ids.push_back(pane.id);
    AddListened(pane.children, ids);
  }
}

// Taking Make as a template argument gives each window its own function without parameters to
// register. The ids are collected after Make returns, when the tree is complete.
template <kit::Layout (*Make)()>
kit::Layout Listening() {
  kit::Layout layout = Make();
  AddListened(layout.panes, layout.listenTo);
  return layout;
}

}  // namespace

void RegisterDataSetLayouts() {
  using kit::Registrar;
  Registrar::RegisterLayout(layout::kDotGainWindow, Listening<DotGainLayout>);
  Registrar::RegisterLayout(layout::kToneCurveWindow, Listening<ToneCurveLayout>);
  Registrar::RegisterLayout(layout::kSpectralWindow, Listening<SpectralLayout>);
  Registrar::RegisterLayout(layout::kLightSourceWindow, Listening<LightSourceLayout>);
  Registrar::RegisterLayout(layout::kSelectionSetWindow, Listening<SelectionSetLayout>);
  const std::pair<kit::PaneIDT, const char*> dialogs[] = {
      {kDotGainSetNameDialog, "Name of the new Dot Gain Set:"},
      {kDotGainColorNameDialog, "Name of the new Dot Gain Color:"},
      {kToneCurveSetNameDialog, "Name of the new Tone Curve Set:"},
      {kToneCurveColorNameDialog, "Name of the new Tone Curve Color:"},
      {kSpectralSetNameDialog, "Name of the new Spectral Data Set:"},
      {kSpectralColorNameDialog, "Name of the new Ink:"},
      {kLightSourceSetNameDialog, "Name of the new Light Source:"},
      {kSelectionSetNameDialog, "Name of the new Selection Set:"},
  };
  // The lambda copies the pair because the local array is gone by the time a dialog is built; the
  // prompts are literals and stay valid. These dialogs bypass Listening, and AskForOneString adds
  // their listeners itself.
  for (const auto& dialog : dialogs)
    Registrar::RegisterLayout(dialog.first,
                              [dialog] { return NameDialog(dialog.first, dialog.second); });
}

}  // namespace viewer::dataset
