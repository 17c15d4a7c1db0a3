/*
 * Builds the tools palette from pane descriptions and writes readings into its panes by id. The
 * helpers below describe nine stacked panels, the constructor turns them into widgets and listens
 * to the radio buttons and popups, and each Show method brings its panel forward before filling
 * it. Pane ids are arithmetic: a base for the panel plus offsets for column and row, so the
 * builders and the Show methods must agree on them. Control travels the other way through
 * ListenToMessage, which passes row, unit and entry choices on. The pane classes must be
 * registered before a palette is created.
 */
#include "views/qt/ToolsView.h"

#include "views/NumberText.h"
#include "views/qt/ColorPanes.h"
#include "views/qt/HelpControls.h"
#include "views/qt/PaneState.h"
#include "views/qt/ReadoutPanels.h"

namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
namespace tv = toolsview;

constexpr kit::FourCharCode kBarCodeTextViewClass = kit::FourChar("BCTV");
constexpr int kWidth = 260;
constexpr int kHeight = 170;
constexpr int kRowY[2] = {30, 52};

// Labels that never change are given id 0 by the callers; texts written later need an id of their
// own, because SetText finds them by it.
PaneSpec Text(kit::PaneIDT id, int x, int y, int width, std::string text = {},
              bool visible = true) {
  return {.classId = cls::kStaticText,
          .id = id,
          .frame = QRect(x, y, width, 18),
          .text = std::move(text),
          .visible = visible};
}

// The message equals the pane id, so ListenToMessage can switch on the same numbers the builders
// use. A value of 1 makes the button start switched on.
PaneSpec Radio(kit::PaneIDT id, int y, int value) {
  return {.classId = cls::kRadioButton,
          .id = id,
          .frame = QRect(2, y, 20, 18),
          .message = id,
          .value = value};
}

// The order of the items is fixed by the tables in UnitOfItem and ItemOfUnit, which translate
// positions counted from 1; a change here needs both tables changed.
PaneSpec UnitPopup(kit::PaneIDT id) {
  return {.classId = helptag::kHelpBevelButtonClass,
          .id = id,
          .frame = QRect(4, 80, 72, 22),
          .text = "Units",
          .message = id,
          .items = {"inch", "point", "centimetre", "millimetre", "pixel"},
          .flags = kit::paneflag::kBevelMenu};
}

PaneSpec Panel(std::vector<PaneSpec> children) {
  return {.classId = cls::kView, .children = std::move(children)};
}

// Panels 1 to 3: two rows of values with their units behind radio buttons.
PaneSpec RowsPanel(kit::PaneIDT base, bool unitPopup, std::vector<std::pair<int, int>> columns,
                   std::vector<std::string> headings) {
  // The ids follow from the base: with 100, the radio buttons are 120 and 121, the unit popup 130,
  // the first row 101 to 103 and the second 111 to 113. The first row's button starts switched on.
  std::vector<PaneSpec> children = {Radio(base + 20, kRowY[0], 1), Radio(base + 21, kRowY[1], 0)};
  if (unitPopup) children.push_back(UnitPopup(base + 30));
  // Headings stand over every second column, since a unit column follows the first value: heading
  // 1 takes its place from column 2. The columns must therefore number at least twice the headings
  // less one.
  for (size_t c = 0; c < headings.size(); ++c)
    children.push_back(Text(0, columns[c * 2].first, 8, columns[c * 2].second, headings[c]));
  for (int row = 0; row < 2; ++row)
    for (size_t c = 0; c < columns.size(); ++c)
      children.push_back(Text(base + 1 + static_cast<int>(c) + 10 * row, columns[c].first,
                              kRowY[row], columns[c].second));
  return Panel(std::move(children));
}

// Panels 4 and 7: four rows of channels.
PaneSpec ChannelRows(kit::PaneIDT base, std::vector<std::pair<int, int>> columns,
                     const char* lastLabel) {
  std::vector<PaneSpec> children;
  // Here the column counts in tens and the row in ones, the reverse of RowsPanel: with base 400,
  // the third row of the second column is 413. A last label, if given, is written into the final
  // column of each row and is not touched by later updates.
  for (int row = 0; row < 4; ++row)
    for (size_t c = 0; c < columns.size(); ++c)
      children.push_back(Text(base + 1 + static_cast<int>(c) * 10 + row, columns[c].first,
                              4 + 20 * row, columns[c].second,
                              lastLabel && c + 1 == columns.size() ? lastLabel : ""));
  return Panel(std::move(children));
}

// Panels 5 and 8: the rows views, which fill their panel and scroll their
// rows; the templates' top is the room above the first row.
PaneSpec RowsView(kit::FourCharCode classId, kit::PaneIDT id,
                  std::vector<std::pair<int, int>> columns, const char* lastLabel) {
  PaneSpec view{.classId = classId,
                .id = id,
                .frame = QRect(0, 0, kWidth, kHeight),
                .bindings = kit::binding::kAll};
  // One hidden template per column, with ids stepping by ten from id + 1: for 450 they are 451,
  // 461, 471 and so on. They are built invisible because they only carry place, width and fixed
  // text for the rows.
  for (size_t c = 0; c < columns.size(); ++c)
    view.children.push_back(Text(id + 1 + static_cast<int>(c) * 10, columns[c].first, 4,
                                 columns[c].second,
                                 lastLabel && c + 1 == columns.size() ? lastLabel : "", false));
  return view;
}

// One result panel of the bar codes: gain, unit, magnification, four check
// digits, the failed-check note and five fields (a text view as the first field of panels 9 and
// 14; in panel 5 the fields grow, and the text goes into the first wide
// enough for it).
PaneSpec BarCodePanel(int n) {
  std::vector<PaneSpec> children = {
      Text(0, 4, 0, 36, "Gain"),
      Text(kPaneGain, 40, 0, 60),
      Text(kPaneUnit, 102, 0, 30),
      Text(0, 136, 0, 40, "Mag."),
      Text(kPaneMagnification, 176, 0, 40),
  };
  for (int k = 0; k < 4; ++k) children.push_back(Text(kPaneCheck1 + k, 4 + 30 * k, 18, 26));
  children.push_back(Text(kPaneCheckFailed, 124, 18, kWidth - 128, {}, false));
  // Each panel repeats the same field ids, so within the whole stack an id alone does not single
  // out a pane; the panel has to be known as well.
  for (int k = 0; k < 5; ++k) {
    const kit::PaneIDT id = kPaneField1 + k;
    if (k == 0 && (n == 9 || n == 14)) {
      children.push_back(
          {.classId = kBarCodeTextViewClass, .id = id, .frame = QRect(4, 36, kWidth - 8, 88)});
      continue;
    }
    // In panel 5 the widths step up by 45: 60, 105, 150, 195 and 240. Elsewhere a field spans the
    // panel with a margin of 4 on each side, 252.
    const int width = n == 5 ? 60 + 45 * k : kWidth - 8;
    children.push_back(Text(id, 4, 36 + 18 * k, width));
  }
  return Panel(std::move(children));
}

// The position of a child is its panel number, counted from 1, which SelectPanel and the bar code
// panels rely on; inserting or moving one renumbers those after it. The bar code stack starts at
// 30 to leave room for the popup above it.
PaneSpec Palette() {
  PaneSpec bars{.classId = cls::kMultiPanel,
                .id = tv::kBarCodePanels,
                .frame = QRect(0, 30, kWidth, kHeight - 30)};
  for (int n = 1; n <= kBarCodePanelCount; ++n) bars.children.push_back(BarCodePanel(n));
  // The panels grow with the palette: the rows views show more rows.
  return {
      .classId = cls::kMultiPanel,
      .id = tv::kPanels,
      .frame = QRect(0, 0, kWidth, kHeight),
      .children =
          {
              RowsPanel(100, true, {{24, 90}, {116, 30}, {150, 90}}, {"Distance", "Angle"}),
              RowsPanel(200, true, {{24, 70}, {96, 30}, {130, 70}, {202, 30}}, {"Width", "Height"}),
              RowsPanel(300, false, {{24, 70}, {96, 40}, {140, 70}}, {"Ruling", "Angle"}),
              ChannelRows(400, {{4, 70}, {76, 60}, {138, 36}, {176, 60}, {238, 16}}, "\u00B0"),
              // The screen rows leave room for the scroll bar on the right.
              Panel({RowsView(readout::kScreenViewClass, tv::kScreenRows,
                              {{4, 66}, {72, 58}, {132, 34}, {168, 58}, {228, 14}}, "\u00B0")}),
              Panel({{.classId = colorpane::kColorPaneClass,
                      .id = tv::kColorSwatch,
                      .frame = QRect(4, 4, 44, 56)},
                     Text(0, 56, 4, 14, "R"),
                     Text(502, 72, 4, 60),
                     Text(512, 134, 4, 20),
                     Text(0, 56, 24, 14, "G"),
                     Text(503, 72, 24, 60),
                     Text(513, 134, 24, 20),
                     Text(0, 56, 44, 14, "B"),
                     Text(504, 72, 44, 60),
                     Text(514, 134, 44, 20)}),
              ChannelRows(600, {{4, 90}, {96, 60}, {158, 30}}, nullptr),
              Panel({RowsView(readout::kDensityViewClass, tv::kDensityRows,
                              {{4, 90}, {96, 60}, {158, 30}}, nullptr)}),
              Panel({{.classId = cls::kPopup,
                      .id = tv::kBarCodePopup,
                      .frame = QRect(4, 4, kWidth - 8, 22),
                      .message = tv::kBarCodePopup},
                     bars}),
          },
      .bindings = kit::binding::kAll,
  };
}

// A slot counts as used when its name is not null. The result decides between the four fixed rows
// and the scrolling rows view.
int32_t CountNamed(const auto& readings) {
  int32_t count = 0;
  for (const auto& slot : readings) count += slot.name ? 1 : 0;
  return count;
}

}  // namespace

CToolsView::CToolsView(QWidget* parent, kit::PaneIDT id)
    : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {
  resize(kWidth, kHeight);
  kit::BuildPanes({Palette()}, this);
  panels_ = &FindPaneAs<kit::MultiPanelView>(tv::kPanels);
  // The groups are stored in the order 120, 220, 320 because ShowLiveRadio computes the index from
  // the id. Each button reports to this view as well as belonging to its group, and radios_ owns
  // the groups.
  for (kit::PaneIDT first : {120, 220, 320}) {
    auto group = std::make_unique<kit::RadioGroup>();
    for (kit::PaneIDT radio : {first, first + 1}) {
      auto& button = FindPaneAs<kit::RadioButton>(radio);
      group->AddRadio(&button);
      button.AddListener(this);
    }
    radios_.push_back(std::move(group));
  }
  // Only panels 1 and 2 are built with a unit popup, so there is no 330 to look up.
  for (kit::PaneIDT popup : {130, 230}) FindPaneAs<CHelpBevelButton>(popup).AddListener(this);
  FindPaneAs<kit::PopupMenu>(tv::kBarCodePopup).AddListener(this);
}

CToolsView::~CToolsView() = default;

// Turns a popup position into a unit number: item 2, point, gives 4 and item 3, centimetre, gives
// 1. A position outside 1 to 5 falls back to 0, inch.
int32_t CToolsView::UnitOfItem(int item) {
  static constexpr int32_t kUnits[] = {0, 4, 1, 3, 2};
  return item >= 1 && item <= 5 ? kUnits[item - 1] : 0;
}

// The inverse of UnitOfItem: unit 4 gives item 2, which leads back to 4. An unknown unit selects
// item 1, inch.
int CToolsView::ItemOfUnit(int32_t unit) {
  static constexpr int kItems[] = {1, 3, 5, 4, 2};
  return unit >= 0 && unit <= 4 ? kItems[unit] : 1;
}

void CToolsView::SetupBarCodePanels() {
  auto& bars = FindPaneAs<kit::MultiPanelView>(tv::kBarCodePanels);
  barCodePanels_ = std::make_unique<CBarCodeKitMultiPanel>(&bars);
  barCodeViews_.BindAll(barCodePanels_.get());
  barCodeViews_.RegisterWith(Reader());
}

void CToolsView::SelectPanel(int n) {
  // The stack keeps every panel in the same place.
  if (panels_->GetCurrentPanel() != n) panels_->SwitchToPanel(n);
}

int CToolsView::CurrentPanel() const {
  return panels_->GetCurrentPanel();
}

bool CToolsView::IsVisible() {
  return isVisible();
}

bool CToolsView::IsActive() {
  return IsPaneActive(this);
}

void CToolsView::SetText(kit::PaneIDT id, const std::string& text) {
  FindPaneAs<kit::StaticText>(id).SetText(text);
}

void CToolsView::ShowPane(kit::PaneIDT id, bool shown) {
  FindPane(id).Widget()->setVisible(shown);
}

void CToolsView::ShowLiveRadio(kit::PaneIDT firstRadio) {
  // The hundreds digit picks the group: 220 / 100 - 1 is 1, the second one. The other row's button
  // is always the next id.
  radios_[static_cast<size_t>(firstRadio / 100 - 1)]->SetCurrentRadioID(
      IsFirstRowLive() ? firstRadio : firstRadio + 1);
}

void CToolsView::SetUnitPopup(kit::PaneIDT popup, int32_t unit) {
  auto& button = FindPaneAs<CHelpBevelButton>(popup);
  // Set silently because a message from this popup would reach ListenToMessage and set the length
  // unit again while a reading is being shown.
  button.SetValueSilently(ItemOfUnit(unit));
  if (button.Menu()) button.Menu()->setFont(button.font());
}

void CToolsView::WriteRows(MeasureLineUpdate kind, bool ruling,
                           const std::vector<kit::PaneIDT>& ids,
                           const std::vector<std::string>& texts) {
  const MeasureRows rows = RowsFor(kind, ruling);
  // Both rows receive the same texts when both are chosen; a row not chosen keeps what it showed
  // before. For the ids 101 to 103 the second row is 111 to 113. There must be a text for each id.
  for (int row = 0; row < 2; ++row) {
    if (!(row == 0 ? rows.first : rows.second)) continue;
    for (size_t i = 0; i < ids.size(); ++i) SetText(ids[i] + 10 * row, texts[i]);
  }
}

void CToolsView::ShowDistance(const std::string& distance, const std::string& angle,
                              const std::string& unit, MeasureLineUpdate kind, int32_t unitIndex) {
  SelectPanel(1);
  SetUnitPopup(130, unitIndex);
  ShowLiveRadio(120);
  WriteRows(kind, false, {101, 102, 103}, {distance, unit, angle});
}

void CToolsView::ShowSize(const std::string& width, const std::string& height,
                          const std::string& unit, MeasureLineUpdate kind, int32_t unitIndex) {
  SelectPanel(2);
  SetUnitPopup(230, unitIndex);
  ShowLiveRadio(220);
  // The unit is passed twice since width and height each have a unit pane of their own.
  WriteRows(kind, false, {201, 202, 203, 204}, {width, unit, height, unit});
}

void CToolsView::ShowRuling(const std::string& ruling, const std::string& angle,
                            const std::string& unit, MeasureLineUpdate kind) {
  SelectPanel(3);
  ShowLiveRadio(320);
  WriteRows(kind, true, {301, 302, 303}, {ruling, unit, angle});
}

void CToolsView::ShowScreenAnalysis(const ScreenReadings& readings, const std::string& unit) {
  if (CountNamed(readings) > 4) {
    SelectPanel(5);
    FindPaneAs<CNScnView>(tv::kScreenRows).SetValues(readings, unit);
    return;
  }
  SelectPanel(4);
  for (int i = 0; i < 4; ++i) {
    const ScreenReading& slot = readings[static_cast<size_t>(i)];
    // Visibility is set for the used rows too, because an earlier reading with fewer screens may
    // have hidden them. All five columns go together, including the degree sign that is never
    // rewritten.
    for (kit::PaneIDT column : {401, 411, 421, 431, 441})
      ShowPane(column + i, slot.name != nullptr);
    if (!slot.name) continue;
    // A ruling of 0 stands for no result, so the angle is replaced by dashes along with it, even
    // if it holds a number.
    const bool known = slot.ruling != 0;
    SetText(401 + i, slot.name);
    SetText(411 + i, known ? RealText(slot.ruling, 2) : "-.--");
    SetText(421 + i, unit);
    SetText(431 + i, known ? RealText(slot.angle, 2) : "-.--");
  }
}

void CToolsView::ShowColor(const ColorReading& values, const std::array<uint8_t, 3>& swatch,
                           const std::string& unit, bool byteMode) {
  SelectPanel(6);
  // Multiplying by 257 stretches a byte over the full 16-bit range: 0 stays 0, 128 becomes 32896
  // and 255 becomes 65535.
  FindPaneAs<CColorPane>(tv::kColorSwatch)
      .SetColor({static_cast<uint16_t>(swatch[0] * 257), static_cast<uint16_t>(swatch[1] * 257),
                 static_cast<uint16_t>(swatch[2] * 257)});
  const float channels[3] = {values.red, values.green, values.blue};
  for (int i = 0; i < 3; ++i) {
    SetText(502 + i,
            byteMode ? IntegerText(static_cast<int32_t>(channels[i])) : RealText(channels[i], 1));
    SetText(512 + i, unit);
  }
}

void CToolsView::ShowDensity(const DensityReadings& readings, const std::string& unit,
                             bool byteMode) {
  if (CountNamed(readings) > 4) {
    SelectPanel(8);
    FindPaneAs<CNDenView>(tv::kDensityRows).SetValues(readings, unit, byteMode);
    return;
  }
  SelectPanel(7);
  for (int i = 0; i < 4; ++i) {
    const DensityReading& slot = readings[static_cast<size_t>(i)];
    for (kit::PaneIDT column : {601, 611, 621}) ShowPane(column + i, slot.name != nullptr);
    if (!slot.name) continue;
    SetText(601 + i, slot.name);
    SetText(611 + i,
            byteMode ? IntegerText(static_cast<int32_t>(slot.value)) : RealText(slot.value, 1));
    SetText(621 + i, unit);
  }
}

void CToolsView::ShowBarCodes(bool) {
  SelectPanel(9);
  CBarCodeReader& reader = Reader();
  // Unchanged results leave the popup and the shown entry alone, so the user's choice survives
  // repeated calls.
  if (!reader.ResultsChanged()) return;
  auto& popup = FindPaneAs<kit::PopupMenu>(tv::kBarCodePopup);
  // Listening stops while the popup is refilled, so that no message from it can run
  // ShowBarCodeEntry with a half-updated list. The entry is then shown by a direct call, with
  // keepSelection_ false only for its duration, and listening resumes last.
  StopListening();
  std::vector<std::string> names;
  for (int i = 0; i < reader.GetEntryCount(); ++i) names.emplace_back(reader.GetEntryName(i));
  popup.SetNames(names);
  popup.SetValueSilently(reader.SelectedIndex() + 1);
  keepSelection_ = false;
  ShowBarCodeEntry();
  keepSelection_ = true;
  StartListening();
}

void CToolsView::ShowBarCodeEntry() {
  CBarCodeReader& reader = Reader();
  // Popup values count from 1 and entries from 0. A popup without a choice gives -1 here and the
  // panel stays as it is.
  const int entry = FindPaneAs<kit::PopupMenu>(tv::kBarCodePopup).GetValue() - 1;
  if (entry < 0 || entry >= reader.GetEntryCount()) return;
  CBarCodeDisplay* shown = reader.ShowEntry(entry, keepSelection_);
  // Two entries may share a display, which then needs no switch. Otherwise the new panel is shown
  // before the old one is hidden; a null display just hides the old one and is remembered as
  // nothing shown.
  if (shown == barCodeShown_) return;
  if (shown) shown->ShowPanel();
  if (barCodeShown_) barCodeShown_->HidePanel();
  barCodeShown_ = shown;
}

void CToolsView::ListenToMessage(kit::MessageT message, void* param) {
  // The parameter is read as a pointer to int32_t, and null counts as 0. For the radio buttons 0
  // is ignored, so a button going off does not select a row.
  const int32_t value = param ? *static_cast<int32_t*>(param) : 0;
  switch (message) {
    case 120:
    case 220:
    case 320:
      if (value != 0) SelectLiveRow(true);
      break;
    case 121:
    case 221:
    case 321:
      if (value != 0) SelectLiveRow(false);
      break;
    case 130:
    case 230:
      SetLengthUnit(UnitOfItem(value));
      break;
    case tv::kBarCodePopup:
      ShowBarCodeEntry();
      break;
    default:
      break;
  }
}

namespace toolsview {

// The classes of the inner panes are registered along with the palette's own, since its
// constructor builds them by class id.
void RegisterToolsViewClass() {
  kit::Registrar::RegisterStandardClasses();
  helptag::RegisterHelpControlClasses();
  colorpane::RegisterColorPaneClasses();
  readout::RegisterReadoutClasses();
  kit::Registrar::RegisterClass(kBarCodeTextViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<BarCodeTextView>(p, s.id);
  });
  kit::Registrar::RegisterClass(kToolsViewClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CToolsView>(p, s.id);
  });
}

}  // namespace toolsview
