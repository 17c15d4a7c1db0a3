// The main window's own call-backs: tool bars whose buttons the program
// hides, and the areas that can be hidden.

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/CommandState.h"
#include "app/ui/Placement.h"
#include "app/ui/VeltraneUI.h"
#include "app/ui/ViewerLayouts.h"
#include "foundation/JobRecords.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "platform/clock/Ticks.h"
#include "ui/MainWindowLayout.h"
#include "ui/ToolBarDock.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/ToolBars.h"
#include "views/qt/SmallControls.h"

namespace {

namespace mp = viewer::mainpane;

// The tool bar that holds the widget (a bar holds itself); null when none.
kit::ToolBar* EnclosingToolBar(QWidget* widget) {
  for (QWidget* w = widget; w; w = w->parentWidget())
    if (auto* bar = dynamic_cast<kit::ToolBar*>(w)) return bar;
  return nullptr;
}

// Moves the visible children of parent that lie right of `removed`, in its
// row, left by `distance`.
void CloseGap(QWidget* parent, const QWidget* removed, int distance,
              const std::function<bool(const QWidget*)>& movable = {}) {
  const QRect gone = removed->geometry();
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == removed || child->isHidden()) continue;
    if (movable && !movable(child)) continue;
    const QRect frame = child->geometry();
    const bool sameRow = frame.top() < gone.bottom() && frame.bottom() > gone.top();
    if (sameRow && frame.left() > gone.left()) child->move(frame.left() - distance, frame.top());
  }
}

// Moves a pane by (dx, dy) and changes its size by (dw, dh).
void Reframe(QWidget* pane, int dx, int dy, int dw, int dh) {
  const QRect frame = pane->geometry();
  pane->setGeometry(frame.left() + dx, frame.top() + dy, frame.width() + dw, frame.height() + dh);
}

// A stored colour's float components as 16-bit ones (x 65535 + 0.5, cut).
kit::RGBColor ToRGBColor(const SStatusColor& colour) {
  auto component = [](float v) {
    return static_cast<uint16_t>(std::clamp(v, 0.0f, 1.0f) * 65535.0f + 0.5f);
  };
  return {component(colour.Red()), component(colour.Green()), component(colour.Blue())};
}

// A spacing as the grid field shows it: up to three decimals, no trailing
// zeros.
std::string SpacingText(float spacing) {
  QString text = QString::number(static_cast<double>(spacing), 'f', 3);
  while (text.endsWith('0')) text.chop(1);
  if (text.endsWith('.')) text.chop(1);
  return text.toStdString();
}

// The paper-colour button shows the colour as a framed swatch.
QIcon SwatchIcon(const kit::RGBColor& colour) {
  QPixmap swatch(18, 18);
  swatch.fill(Qt::black);
  QPainter painter(&swatch);
  painter.fillRect(1, 1, 16, 16, kit::ToQColor(colour));
  return QIcon(swatch);
}

// Graphics of a palette button by its state: base (off), + 3000 on, + 2000
// dimmed.
int32_t PaletteButtonGraphic(int32_t base, bool enabled, bool on) {
  return base + (on ? 3000 : 0) + (enabled ? 0 : 2000);
}

kit::TextStyle ToTextStyle(ItemStyle style) {
  return static_cast<kit::TextStyle>(static_cast<uint8_t>(style));
}

}  // namespace

void CVeltraneUI::UpdateDisplayControls() {
  const CStatusRecord* status = GetStatus();
  if (!status) return;
  paperColor_ = ToRGBColor(status->GetColor(kStatusPaperColor));
  // The floating bars' copies, then the main window's; set while the
  // application does not listen, so that nothing is sent back.
  std::vector<kit::Pane*> holders;
  for (int bar : {5, 3, 4})
    if (toolBarWindows_[bar]) holders.push_back(toolBarWindows_[bar]);
  holders.push_back(mainWindow_.get());
  StopListening();
  for (kit::Pane* holder : holders) {
    if (auto* field = dynamic_cast<kit::EditField*>(holder->FindPaneOrNull(mp::kMaxInkField)))
      field->SetText(std::to_string(status->GetInkLimit1()));
    if (auto* field = dynamic_cast<kit::EditField*>(holder->FindPaneOrNull(mp::kMinInkField)))
      field->SetText(std::to_string(status->GetInkLimit2()));
    if (auto* field = dynamic_cast<kit::EditField*>(holder->FindPaneOrNull(mp::kGridField)))
      field->SetText(SpacingText(status->GetGridSpacing()));
    if (auto* swatch = dynamic_cast<kit::ColorSwatch*>(holder->FindPaneOrNull(mp::kMaxInkSwatch)))
      swatch->SetColor(ToRGBColor(status->GetColor(kStatusInkLimit1Color)));
    if (auto* swatch = dynamic_cast<kit::ColorSwatch*>(holder->FindPaneOrNull(mp::kMinInkSwatch)))
      swatch->SetColor(ToRGBColor(status->GetColor(kStatusInkLimit2Color)));
    if (auto* button =
            dynamic_cast<kit::BevelButton*>(holder->FindPaneOrNull(mp::kPaperColorButton)))
      button->setIcon(SwatchIcon(paperColor_));
  }
  // The palette was made before the log-in read the user's settings.
  if (kit::WindowBase* tools = FindWindow(viewer::layout::kToolsPalette))
    if (auto* field = dynamic_cast<kit::EditField*>(tools->FindPaneOrNull(viewer::kApertureField)))
      field->SetText(std::to_string(status->GetAperture()));
  StartListening();
}

void CVeltraneUI::HideToolBarButton(kit::PaneIDT id) {
  std::vector<kit::WindowBase*> windows = {mainWindow_.get()};
  for (kit::FloatingWindow* window : toolBarWindows_)
    if (window) windows.push_back(window);
  for (kit::WindowBase* window : windows) {
    kit::Pane* pane = window->FindPaneOrNull(id);
    if (!pane || pane->Widget()->isHidden()) continue;
    QWidget* widget = pane->Widget();
    kit::ToolBar* bar = EnclosingToolBar(widget);
    const int gap = widget->width();
    widget->hide();
    if (!bar) continue;
    const bool isBar = bar == dynamic_cast<kit::ToolBar*>(pane);
    if (!isBar) {
      CloseGap(bar, widget, gap);
      bar->resize(bar->width() - gap, bar->height());
    }
    if (window != mainWindow_.get()) {
      QWidget* floating = window->Widget();
      floating->resize(floating->width() - gap, floating->height());
      continue;
    }
    // The bars docked after it move left, those the user has not placed;
    // the moves are the program's, not the user's, so nothing is recorded
    // meanwhile.
    std::vector<const QWidget*> placed;
    for (viewer::CDragToolBar* docked : Dock().Bars())
      if (!docked->IsAtDefaultPosition()) placed.push_back(docked);
    const auto movable = [&placed](const QWidget* w) {
      return std::find(placed.begin(), placed.end(), w) == placed.end();
    };
    if (QWidget* strip = bar->parentWidget()) {
      const viewer::NothingRecorded quiet(gWindowSettings);
      CloseGap(strip, bar, gap, movable);
    }
    QWidget* content = mainWindow_->Content();
    content->setMinimumWidth(std::max({0, content->minimumWidth() - gap, Dock().NeededWidth()}));
  }
}

void CVeltraneUI::RemoveUnsupportedCommands() {
  for (kit::CommandT command : viewer::kUnsupportedCommands) {
    menuBar_->RemoveCommand(command);
    // Floating tool bar 0 goes with its docked bar.
    if (command == 191) HideToolBarButton(mp::kToolBars[0]);
  }
  Dock().ArrangeBars();
}

void CVeltraneUI::ToggleToolBarArea() {
  QWidget* area = mainWindow_->FindPane(mp::kToolBarArea).Widget();
  const int height = area->height();
  const bool hiding = !area->isHidden();
  area->setVisible(!hiding);
  const int shift = hiding ? -height : height;
  for (kit::PaneIDT id : {mp::kRoamArea, mp::kSwitchPanel})
    Reframe(mainWindow_->FindPane(id).Widget(), 0, shift, 0, -shift);
}

void CVeltraneUI::ToggleStatusArea() {
  QWidget* area = mainWindow_->FindPane(mp::kStatusArea).Widget();
  const int height = area->height();
  const bool hiding = !area->isHidden();
  area->setVisible(!hiding);
  for (kit::PaneIDT id : {mp::kRoamArea, mp::kSwitchPanel})
    Reframe(mainWindow_->FindPane(id).Widget(), 0, 0, 0, hiding ? height : -height);
}

// ---- Busy display and status ----

namespace {

// The pane of that id in the window, looked up the first time and whenever
// the pane it found has gone.
template <class T>
T& PaneOnce(kit::MainWindow& window, QPointer<T>& slot, kit::PaneIDT id) {
  if (!slot) slot = &window.FindPaneAs<T>(id);
  return *slot;
}

}  // namespace

void CVeltraneUI::BeginBusy(bool lock, bool textOnly) {
  if (!textOnly) {
    PaneOnce(*mainWindow_, statusLine2_, mp::kStatusLine2).hide();
    PaneOnce(*mainWindow_, progressBar_, mp::kProgressBar).show();
  }
  auto& arrows = PaneOnce(*mainWindow_, busyArrows_, mp::kChasingArrows);
  arrows.show();
  arrows.Start();
  if (!lock) return;
  PaneOnce(*mainWindow_, switchPanel_, mp::kSwitchPanel).setEnabled(false);
  if (busy_) return;
  busy_ = true;
  busySince_ = platform::Ticks();
  // The application repeats while busy, so the cursor keeps turning.
  StartRepeating();
  UpdateLoopWait();
}

void CVeltraneUI::EndBusy(bool unlock, bool textOnly) {
  auto& arrows = PaneOnce(*mainWindow_, busyArrows_, mp::kChasingArrows);
  QWidget& progress = PaneOnce(*mainWindow_, progressBar_, mp::kProgressBar);
  if (textOnly) {
    // Another progress display may still run.
    if (progress.isHidden()) {
      arrows.Stop();
      arrows.hide();
    }
  } else {
    PaneOnce(*mainWindow_, statusLine2_, mp::kStatusLine2).show();
    progress.hide();
    arrows.Stop();
    arrows.hide();
  }
  if (!unlock) return;
  PaneOnce(*mainWindow_, switchPanel_, mp::kSwitchPanel).setEnabled(true);
  if (!busy_) return;
  busy_ = false;
  StopRepeating();
  if (busyCursorShown_) QApplication::restoreOverrideCursor();
  busyCursorShown_ = false;
  UpdateLoopWait();
}

void CVeltraneUI::ShowProgress(bool indeterminate, int64_t value, int64_t maximum) {
  auto& bar = PaneOnce(*mainWindow_, progressBar_, mp::kProgressBar);
  if (indeterminate) {
    bar.SetIndeterminate(true);
    return;
  }
  bar.SetIndeterminate(false);
  // The bar counts in int: large figures are scaled down together.
  int shift = 0;
  while ((maximum >> shift) > INT32_MAX) ++shift;
  const int max = static_cast<int>(maximum >> shift);
  const int now = static_cast<int>(std::clamp<int64_t>(value >> shift, 0, max));
  if (bar.maximum() != max) bar.setMaximum(max);
  if (bar.value() != now) bar.setValue(now);
}

void CVeltraneUI::ShowStatusText(bool firstLine, const char* text) {
  auto& pane =
      mainWindow_->FindPaneAs<kit::StaticText>(firstLine ? mp::kStatusLine1 : mp::kStatusLine2);
  const std::string shown = text ? text : "";
  if (pane.GetText() != shown) pane.SetText(shown);
}

// ---- Rulers, side panel, information tabs, page tables ----

void CVeltraneUI::ShowRulers(bool on) {
  QWidget* corner = mainWindow_->FindPane(mp::kCornerView).Widget();
  if (corner->isHidden() != on) return;
  for (kit::PaneIDT id :
       {mp::kCornerView, mp::kHorizontalRuler, mp::kVerticalRuler, mp::kRulerEnd, mp::kRulerFoot})
    mainWindow_->FindPane(id).Widget()->setVisible(on);
  const int dx = on ? corner->width() : -corner->width();
  const int dy = on ? corner->height() : -corner->height();
  Reframe(mainWindow_->FindPane(mp::kScroller).Widget(), dx, dy, -dx, -dy);
  FitRoamView();
}

void CVeltraneUI::CollapseSidePanel(bool collapse) {
  QWidget* side = mainWindow_->FindPane(mp::kSwitchPanel).Widget();
  const bool hidden = side->isHidden();
  if (hidden != collapse) {
    const int width = side->width();
    side->setVisible(!collapse);
    // The scroller follows the page area by its binding, at once in a shown
    // window and when it shows at the start: fitted to the area here as
    // well, it would be widened twice once the hidden window gets its size,
    // past the area's edge where its scroll bars and the page's end could
    // not be reached.
    Reframe(mainWindow_->FindPane(mp::kRoamArea).Widget(), 0, 0, collapse ? width : -width, 0);
  }
  mainWindow_->FindPaneAs<kit::Control>(mp::kSidePanelToggle)
      .SetValueSilently(side->isHidden() ? 1 : 0);
}

void CVeltraneUI::FitRoamView() {
  // The scroller fills the roam area beside the rulers; the roam view and
  // the scroll bars share the scroller.
  QWidget* area = mainWindow_->FindPane(mp::kRoamArea).Widget();
  QWidget* scroller = mainWindow_->FindPane(mp::kScroller).Widget();
  const int left = scroller->x();
  const int top = scroller->y();
  scroller->resize(area->width() - left, area->height() - top);
}

void CVeltraneUI::ShowListPageTable(bool list) {
  auto& button = mainWindow_->FindPaneAs<kit::BevelButton>(mp::kPageViewButton);
  button.SetValueSilently(list ? 1 : 2);
  // The button shows the view it chose.
  button.SetIconId(list ? viewer::kListViewGraphic : viewer::kIconViewGraphic);
  button.setText(QString::fromStdString(TranslateText(list ? "List" : "Icons")));
  mainWindow_->FindPane(mp::kOutlinePageList).Widget()->setVisible(list);
  mainWindow_->FindPane(mp::kIconPageTable).Widget()->setVisible(!list);
}

kit::TabsControl* CVeltraneUI::VisibleInfoTabs(int* index) {
  for (int i = 0; i < 4; ++i) {
    auto& tabs = mainWindow_->FindPaneAs<kit::TabsControl>(mp::kInfoTabs[i]);
    if (!tabs.isHidden()) {
      if (index) *index = i;
      return &tabs;
    }
  }
  return nullptr;
}

void CVeltraneUI::SwitchInfoTabs(kit::TabsControl& from, kit::TabsControl& to, int32_t panel) {
  auto& info = mainWindow_->FindPaneAs<kit::MultiPanelView>(mp::kInfoPanel);
  from.RemoveListener(&info);
  to.AddListener(&info);
  to.SetValueSilently(panel);
  to.show();
  from.hide();
  info.SwitchToPanel(panel);
}

void CVeltraneUI::ShowInfoTabs(bool withOverviewTab) {
  int index = 0;
  kit::TabsControl* shown = VisibleInfoTabs(&index);
  if (!shown) return;
  const bool hasOverview = index < 2;
  if (hasOverview == withOverviewTab) return;
  auto& info = mainWindow_->FindPaneAs<kit::MultiPanelView>(mp::kInfoPanel);
  const int32_t saved = info.GetCurrentPanel();
  const int32_t overviewPanel = overviewPanel_;
  // The alternative: 331 <-> 333, 332 <-> 334.
  const int other = hasOverview ? index + 2 : index - 2;
  auto& next = mainWindow_->FindPaneAs<kit::TabsControl>(mp::kInfoTabs[other]);
  int32_t panel = shown->GetValue();
  if (hasOverview && panel == overviewPanel) panel = 1;
  SwitchInfoTabs(*shown, next, panel);
  ShowPalette(viewer::layout::kOverviewWindow, !withOverviewTab);
  if (saved != overviewPanel) info.SwitchToPanel(saved);
}

void CVeltraneUI::EnableInfoTabs(bool secondLayout) {
  int index = 0;
  kit::TabsControl* shown = VisibleInfoTabs(&index);
  if (!shown) return;
  const bool withOverview = index < 2;
  const int wanted = (secondLayout ? 1 : 0) + (withOverview ? 0 : 2);
  if (wanted == index) return;
  auto& info = mainWindow_->FindPaneAs<kit::MultiPanelView>(mp::kInfoPanel);
  const int32_t saved = info.GetCurrentPanel();
  const bool overviewShowing = saved == overviewPanel_;
  info.SwitchToPanel(1);
  // Panels 2 and 3 exchange their contents: the overview moves between the
  // third and the second tab.
  QWidget* second = info.GetPanel(2);
  QWidget* third = info.GetPanel(3);
  info.removeWidget(second);
  info.removeWidget(third);
  info.insertWidget(1, third);
  info.insertWidget(2, second);
  std::swap(overviewPanel_, otherPanel_);
  const auto swapped = [](int32_t panel) { return panel == 2 ? 3 : panel == 3 ? 2 : panel; };
  auto& next = mainWindow_->FindPaneAs<kit::TabsControl>(mp::kInfoTabs[wanted]);
  SwitchInfoTabs(*shown, next, swapped(shown->GetValue()));
  if (!overviewShowing) info.SwitchToPanel(swapped(saved));
}

// ---- Job popup ----

kit::PopupMenu& CVeltraneUI::JobPopup() {
  return mainWindow_->FindPaneAs<kit::PopupMenu>(mp::kJobPopup);
}

void CVeltraneUI::SelectJobInPopup(int32_t job) {
  kit::PopupMenu& popup = JobPopup();
  if (popup.GetValue() != job + 1) popup.SetValueSilently(job + 1);
}

void CVeltraneUI::FillJobPopup(const SJobPopupFill& fill) {
  kit::PopupMenu& popup = JobPopup();
  jobPopupJobs_ = fill.jobs;
  if (auto* jobs = dynamic_cast<CPopupButton*>(&popup)) jobs->SetJobManager(fill.jobs);
  jobIcons_.clear();
  popup.SetItems({});
  const int32_t count = fill.jobs ? fill.jobs->GetJobCount() : 0;
  popup.SetMaxValue(count);
  // A font the system lacks is not used.
  if (!fill.font.empty() && QFontDatabase::hasFamily(QString::fromStdString(fill.font))) {
    QFont font = popup.font();
    font.setFamily(QString::fromStdString(fill.font));
    popup.setFont(font);
  }
  for (int32_t i = 0; i < count; ++i) {
    const SJobEntry* job = fill.jobs->GetJob(i);
    popup.AppendName(job->displayName);
    const int item = i + 1;
    if (const int32_t icon = JobIcon(*job)) {
      popup.SetItemIcon(item, icon);
      jobIcons_[i] = icon;
    }
    popup.SetItemStyle(item, ToTextStyle(JobItemStyle(fill.firstHighlight, job->newMark != 0,
                                                      fill.secondHighlight, job->oldMark != 0)));
    if (job->open) popup.SetItemMark(item, kit::MenuMark::Diamond);
  }
  popup.SetValueSilently(0);
  popup.SetValueSilently(fill.selected + 1);
}

void CVeltraneUI::MarkJobInPopup(int32_t job, bool marked) {
  JobPopup().SetItemMark(job + 1, marked ? kit::MenuMark::Diamond : kit::MenuMark::None);
}

void CVeltraneUI::SetJobIcon(int32_t job, int32_t kind, int32_t state) {
  const int32_t icon = JobIcon(kind, state);
  if (icon == 0) return;
  auto found = jobIcons_.find(job);
  if (found != jobIcons_.end() && found->second == icon) return;
  jobIcons_[job] = icon;
  JobPopup().SetItemIcon(job + 1, icon);
  JobPopup().update();
}

void CVeltraneUI::SetJobStyle(int32_t job, const SJobEntry& entry, bool firstHighlight,
                              bool secondHighlight) {
  JobPopup().SetItemStyle(job + 1, ToTextStyle(JobItemStyle(firstHighlight, entry.newMark != 0,
                                                            secondHighlight, entry.oldMark != 0)));
  JobPopup().update();
}

void CVeltraneUI::EnableViewButton(std::span<const uint8_t, 8> availability) {
  mainWindow_->FindPane(mp::kViewPageButton).Widget()->setEnabled(availability[0] != 0);
}

void CVeltraneUI::ShowLoggedInUser(const char* userName) {
  QAction* item = menuBar_->FindAction(11293);
  if (!item) return;
  std::string text = TranslateText("Logout");
  if (userName) text += std::string(" [") + userName + "]";
  item->setText(QString::fromStdString(text));
}

void CVeltraneUI::SetNotification(bool on) {
  // The desktop's attention request stands in for the notification.
  if (on) QApplication::alert(mainWindow_.get(), 0);
}

// ---- Tool bars from the command state ----

void CVeltraneUI::SetButtonGraphic(kit::Pane& pane, int32_t graphic) {
  int32_t& shown = buttonGraphics_[pane.GetPaneID()];
  if (shown == graphic) return;
  shown = graphic;
  auto* bevel = dynamic_cast<kit::BevelButton*>(&pane);
  if (!bevel) return;
  // The paper-colour button's graphic is the paper colour; the help-tag
  // buttons name their feature by the graphic they show.
  if (auto* paper = dynamic_cast<CPageBevelButton*>(bevel)) {
    paper->SetColor(paperColor_.red, paperColor_.green, paperColor_.blue);
    paper->SetIconID(graphic);
  } else if (pane.GetPaneID() == mp::kPaperColorButton) {
    bevel->setIcon(SwatchIcon(paperColor_));
  } else if (auto* toggle = dynamic_cast<CHelpToggleButton*>(bevel)) {
    toggle->SetGraphics(graphic, graphic, graphic, graphic, 0);
  } else if (auto* help = dynamic_cast<CHelpBevelButton*>(bevel)) {
    help->SetContentId(graphic);
  } else {
    bevel->SetIconId(graphic);
  }
}

int32_t CVeltraneUI::ButtonGraphic(kit::PaneIDT pane) const {
  auto found = buttonGraphics_.find(pane);
  return found == buttonGraphics_.end() ? 0 : found->second;
}

void CVeltraneUI::ApplyToolBarState(std::span<const uint8_t, 128> flags, int32_t mode,
                                    int32_t setting) {
  for (const ToolButtonRule& rule : ToolButtonRules()) {
    kit::Pane& pane = VisibleCopy(rule.bar, rule.pane);
    const bool enabled =
        rule.enable == ToolEnable::ModeNotZero ? mode != 0 : flags[rule.enableByte] != 0;
    pane.Widget()->setEnabled(enabled);
    auto* control = dynamic_cast<kit::Control*>(&pane);
    switch (rule.kind) {
      case ToolButtonKind::Toggle: {
        const bool on = rule.valueByte >= 0 && flags[rule.valueByte] != 0;
        SetButtonGraphic(pane, ToggleGraphics(rule.pane, enabled, on).normal);
        if (control) control->SetValueSilently(on ? 1 : 0);
        break;
      }
      case ToolButtonKind::Icon:
        SetButtonGraphic(pane, IconGraphics(rule.pane, enabled).normal);
        break;
      case ToolButtonKind::Control:
        break;
    }
    auto* bevel = dynamic_cast<kit::BevelButton*>(&pane);
    QMenu* menu = bevel ? bevel->Menu() : nullptr;
    const auto markItems = [menu](auto isMarked) {
      if (!menu) return;
      int item = 0;
      for (QAction* action : menu->actions()) {
        ++item;
        action->setCheckable(isMarked(item));
        action->setChecked(isMarked(item));
      }
    };
    switch (rule.pane) {
      case 102:
        markItems([](int) { return false; });
        break;
      case mp::kZoomToolButton: {
        markItems([&flags](int item) { return item <= 3 && flags[118 + item] != 0; });
        const int32_t current = ButtonGraphic(rule.pane) ? ButtonGraphic(rule.pane) : 4106;
        SetButtonGraphic(pane, ZoomToolIcon(flags, current));
        break;
      }
      case mp::kAspectButton:
        markItems([mode](int item) { return item == mode; });
        SetButtonGraphic(pane, AspectIcon(mode));
        break;
      case mp::kPaperColorButton:
        SetButtonGraphic(pane, 610 + setting);
        break;
      default:
        break;
    }
  }
  ApplyPaletteButtons(flags);
}

void CVeltraneUI::ApplyPaletteButtons(std::span<const uint8_t, 128> flags) {
  namespace vl = viewer::layout;
  if (auto* tools = dynamic_cast<kit::PaletteWindow*>(FindWindow(vl::kToolsPalette))) {
    bool anyEnabled = false;
    bool anyActive = false;
    for (int i = 0; i < 7; ++i) {
      kit::Pane& button = tools->FindPane(2 + i);
      const bool enabled = flags[66 + i] != 0;
      const bool on = flags[112 + i] != 0;
      anyEnabled = anyEnabled || enabled;
      anyActive = anyActive || on;
      button.Widget()->setEnabled(enabled);
      if (auto* control = dynamic_cast<kit::Control*>(&button)) control->SetValueSilently(on);
      SetButtonGraphic(button, PaletteButtonGraphic(21002 + i, enabled, on));
    }
    tools->FindPane(viewer::kApertureField).Widget()->setEnabled(flags[73] != 0);
    tools->FindPane(11).Widget()->setEnabled(flags[74] != 0);
    QWidget* options = tools->FindPane(1).Widget();
    options->setEnabled(anyEnabled);
    ShowToolOptions(*tools, anyActive);
  }
  if (kit::WindowBase* duplex = FindWindow(vl::kDuplexWindow)) {
    kit::Pane& button = duplex->FindPane(1);
    const bool enabled = flags[80] != 0;
    button.Widget()->setEnabled(enabled);
    SetButtonGraphic(button, PaletteButtonGraphic(21100, enabled, flags[124] != 0));
  }
}

void CVeltraneUI::ShowToolOptions(kit::PaletteWindow& tools, bool shown) {
  // The options panel shows below the tools while a measuring tool is
  // active: the palette grows by its height and can be resized; otherwise
  // the palette is just the tool row.
  QWidget* options = tools.FindPane(1).Widget();
  if (!options->isHidden() == shown && toolOptionsFitted_) return;
  toolOptionsFitted_ = true;
  options->setVisible(shown);
  const int height =
      shown ? viewer::kToolsOptionsTop + viewer::kToolsOptionsHeight : viewer::kToolsOptionsTop;
  tools.FitToContent(QSize(viewer::kToolsPaletteWidth, height), shown);
}

void CVeltraneUI::SetCommandState(const CommandState& state) {
  SetCommandFlags(state.flags, state.mode, state.setting);
  menuBar_->UpdateMenus();
}

void CVeltraneUI::UpdateToolBars(const CommandState& state) {
  ApplyToolBarState(state.flags, state.mode, state.setting);
  // The menus follow the same state: their shortcuts work only while their
  // items are enabled, and no menu bar pass updates them between commands.
  SetCommandState(state);
}

// ---- Zoom popup ----

void CVeltraneUI::FillZoomMenu(std::span<const SZoomEntry> entries, int32_t selected) {
  std::vector<kit::PopupMenu*> popups;
  if (toolBarWindows_[2])
    popups.push_back(&toolBarWindows_[2]->FindPaneAs<kit::PopupMenu>(mp::kZoomPopup));
  popups.push_back(
      &mainWindow_->FindPane(mp::kToolBars[2]).FindPaneAs<kit::PopupMenu>(mp::kZoomPopup));
  for (kit::PopupMenu* popup : popups) {
    popup->SetMaxValue(static_cast<int32_t>(entries.size()));
    popup->SetItems({});
    int item = 0;
    for (const SZoomEntry& entry : entries) {
      popup->AppendItem(entry.text);
      ++item;
      if (!entry.available) {
        popup->SetItemStyle(item, kit::TextStyle::Italic);
        popup->SetItemIcon(item, entry.inProgress ? 3 : 4);
      }
      if (entry.disabled) popup->EnableItem(item, false);
    }
    popup->SetValueSilently(0);
    popup->SetValueSilently(selected + 1);
  }
}
