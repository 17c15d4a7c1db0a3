#include "app/ui/VeltraneUI.h"

#include <QApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "app/BackgroundTask.h"
#include "app/ui/LanguageFile.h"
#include "app/ui/Placement.h"
#include "app/ui/ViewerLayouts.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "platform/clock/Ticks.h"
#include "platform/files/FileIO.h"
#include "platform/session/Session.h"
#include "ui/AdminWindows.h"
#include "ui/MainWindowLayout.h"
#include "ui/MessageBoxes.h"
#include "ui/OverviewDock.h"
#include "ui/Splitters.h"
#include "ui/ToolBarDock.h"
#include "ui/ViewerWindows.h"
#include "ui/kit/EditField.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Panels.h"
#include "ui/logic/DialogText.h"
#include "ui/logic/WindowPlaces.h"
#include "views/qt/MagnView.h"
#include "views/qt/NavgView.h"
#include "views/qt/PageTableViews.h"
#include "views/qt/TextFields.h"
#include "views/qt/ToolsView.h"

namespace {

// The commands that show and hide the floating tool bars.
constexpr kit::CommandT kToggleToolBar0 = 191;

// The busy cursor shows this long after the busy display began.
constexpr uint64_t kBusyCursorDelay = 10;

void MakeTargetOnHover(kit::Pane& window, kit::PaneIDT id) {
  auto& field = window.FindPaneAs<kit::EditField>(id, kit::kErrAssert);
  // The number fields take the keyboard their own way (and show their tag).
  if (auto* number = dynamic_cast<CEditText*>(&field))
    number->SetTargetOnHover(true);
  else
    field.SetTargetOnHover(true);
}

// A main window shorter than its layout (a small screen, a device pixel
// ratio of 2) takes the room first from the side panel's information area,
// down to its tabs and a few rows, so that the page list keeps some rows
// (it took the whole difference and shrank to nothing).
class KeepPageListRows : public QObject {
 public:
  static constexpr int kLeastListHeight = 120;
  static constexpr int kLeastInfoHeight = 100;

  KeepPageListRows(QWidget* list, QWidget* separator, QWidget* info)
      : QObject(list), list_(list), separator_(separator), info_(info) {
    list->parentWidget()->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // The panel's bindings place the children after this filter has run.
    if (watched == list_->parentWidget() && event->type() == QEvent::Resize)
      QTimer::singleShot(0, this, [this] { Fit(); });
    return false;
  }

  void Fit() {
    // The list's height as its bindings follow it (shown no smaller than
    // nothing): the room between its top and the separator. What was taken
    // from the information area goes back to it as the window grows again.
    const int room = separator_->y() - list_->y();
    int give = std::min(kLeastListHeight - room, info_->height() - kLeastInfoHeight);
    if (give <= 0) give = -std::min(taken_, std::max(0, room - kLeastListHeight));
    if (give == 0) return;
    taken_ += give;
    list_->resize(list_->width(), std::max(0, room + give));
    separator_->move(separator_->x(), separator_->y() + give);
    info_->setGeometry(info_->x(), info_->y() + give, info_->width(), info_->height() - give);
  }

 private:
  QWidget* list_;
  QWidget* separator_;
  QWidget* info_;
  int taken_ = 0;
};

// A pane of `rows` that takes the keyboard is scrolled into sight whole:
// the scroll area itself brings a field's text cursor into sight only, which
// left the field's frame cut at the foot of the view.
void KeepFocusedPanesWhole(QScrollArea& rows) {
  QObject::connect(qApp, &QApplication::focusChanged, &rows, [&rows](QWidget*, QWidget* now) {
    if (!now || !rows.widget()->isAncestorOf(now)) return;
    const QRect pane(now->mapTo(rows.widget(), QPoint(0, 0)), now->size());
    rows.ensureVisible(pane.center().x(), pane.center().y(), pane.width() / 2 + 1,
                       pane.height() / 2 + 1);
  });
}

}  // namespace

SCoreSetup CVeltraneUI::MakeSetup() {
  SCoreSetup setup;
  setup.messageBoxes = ui::ViewerMessageBoxes();
  setup.languageFile = ChooseLanguageFile();
  return setup;
}

CVeltraneUI::CVeltraneUI(int& argc, char** argv)
    : CVeltrane(MakeSetup()),
      kit::Application(argc, argv),
      screens_(std::make_unique<kit::SystemScreenList>()) {
  setApplicationName("viewer");
  setApplicationDisplayName("Viewer");
  setQuitOnLastWindowClosed(false);
  // Layout and menu texts show in the language file's words.
  kit::SetTextTranslator(
      [](const std::string& text) { return std::string(TranslateText(text.c_str())); });
  viewer::RegisterViewerClasses();
  viewer::RegisterViewerLayouts();
  ui::RegisterMessageBoxLayouts();

  mainWindow_ = std::make_unique<kit::MainWindow>(viewer::layout::kMainWindow, "Viewer");
  kit::BuildLayout(viewer::layout::kMainWindow, mainWindow_->Content(), this);
  viewer::KeepMainWindowPlace(*mainWindow_, gWindowSettings);
  {
    QWidget* list = mainWindow_->FindPane(viewer::mainpane::kPageTableBorder).Widget();
    QWidget* panel = list->parentWidget();
    QWidget* separator = nullptr;
    QWidget* info = nullptr;
    // Our own classes, without Qt's meta-object: found by their C++ types.
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (dynamic_cast<viewer::CSeparatorMove*>(child)) separator = child;
      if (dynamic_cast<viewer::CNSView*>(child)) info = child;
    }
    if (separator && info) new KeepPageListRows(list, separator, info);
  }
  // Bars dropped anywhere over the main window reach the dock.
  Dock().TakeDropsOver(mainWindow_.get());
  // The overview tab drags out of the first two information tabs; the
  // overview window drops back onto the information area.
  {
    namespace mp = viewer::mainpane;
    auto* overview = &mainWindow_->FindPaneAs<CNavgView>(mp::kMainOverview);
    for (int i = 0; i < 2; ++i)
      kit::MakeChild<viewer::COverviewTabDrag>(
          mainWindow_->FindPaneAs<kit::TabsControl>(mp::kInfoTabs[i]), overview,
          [this] { return overviewPanel_; });
    kit::MakeChild<viewer::COverviewDrops>(*mainWindow_, *mainWindow_,
                                           *mainWindow_->FindPane(mp::kInfoPanel).Widget());
  }
  adminWindows_ = std::make_unique<viewer::AdminWindows>(mainWindow_.get());

  for (kit::PaneIDT id : {viewer::mainpane::kSwitchPanel, viewer::mainpane::kInfoPanel})
    mainWindow_->FindPaneAs<kit::MultiPanelView>(id);
  for (kit::PaneIDT id : {viewer::mainpane::kMaxInkField, viewer::mainpane::kMinInkField,
                          viewer::mainpane::kGridField})
    MakeTargetOnHover(*mainWindow_, id);
  mainWindow_->FindPane(viewer::mainpane::kRoamView);
  // The information panel switches with the tab control that shows.
  auto& info = mainWindow_->FindPaneAs<kit::MultiPanelView>(viewer::mainpane::kInfoPanel);
  mainWindow_->FindPaneAs<kit::TabsControl>(viewer::mainpane::kInfoTabs[0]).AddListener(&info);

  menuBar_ = std::make_unique<kit::MenuBar>(mainWindow_->menuBar());
  menuBar_->Build(viewer::ViewerMenus());
  // The content keeps its layout size below the menu bar; the panes follow
  // the window's size from there, down to a size where every area keeps
  // room.
  const int menuHeight = mainWindow_->menuBar()->sizeHint().height();
  mainWindow_->resize(mainWindow_->Content()->width(),
                      mainWindow_->Content()->height() + menuHeight);
  // The content, which holds the tool-bar strip, is never narrower than
  // the bars' widest row, which is cut otherwise; the window's minimum
  // follows its layout, so a palette docked beside the content adds its
  // width.
  mainWindow_->Content()->setMinimumSize(
      std::max(viewer::kMainWindowMinimumSize.width(), Dock().NeededWidth()),
      viewer::kMainWindowMinimumSize.height());
  mainWindow_->layout()->activate();

  mainWindow_->setMouseTracking(true);

  // The background task's turns: every pass of the event loop.
  BackgroundTask().SetSwitchHook(
      [this](bool mainRunning) { coreHelper_.SetMainThreadRunning(mainRunning); });
  taskTurns_ = kit::EventLoopPasses::AddPassHook([] { BackgroundTask().GiveTime(); });
  collector_.InstallGrowZone();
  SetSleepTime(0);
  WatchQuitSignals();
}

CVeltraneUI::~CVeltraneUI() {
  // The task never outlives the program.
  BackgroundTask().End();
  BackgroundTask().SetSwitchHook({});
  kit::EventLoopPasses::RemovePassHook(taskTurns_);
  StopIdling();
  StopRepeating();
  collectorTurns_.StopRepeating();
  if (busyCursorShown_) QApplication::restoreOverrideCursor();
  quitSignals_.reset();
  menuBar_.reset();
  mainWindow_.reset();  // its palettes and tool-bar windows go with it
  if (helperInstalled_) CMacCoreHelper::Install(previousHelper_);
}

bool CVeltraneUI::Initialise() {
  previousHelper_ = CMacCoreHelper::Install(&coreHelper_);
  helperInstalled_ = true;
  const bool initialised = CVeltrane::Initialise();
  RestorePlacement(*mainWindow_, kMainWindow);
  return initialised;
}

// ---- Language file ----

bool CVeltraneUI::OpenLanguageFile(std::string_view locale, std::string* path) {
  if (!viewer::IsSafeLocaleName(locale)) return false;
  const std::string candidate = viewer::LanguageFilePath(locale);
  int err = 0;
  const int fd = platform::OpenFile(candidate, true, false, err);
  if (fd < 0) return false;
  platform::CloseFile(fd, err);
  if (path) *path = candidate;
  return true;
}

bool CVeltraneUI::OpenLanguageFileForRegion(int region, std::string* path) {
  for (const std::string& locale : viewer::RegionSearchOrder(region))
    if (OpenLanguageFile(locale, path)) return true;
  return false;
}

std::string CVeltraneUI::ChooseLanguageFile() {
  std::string path;
  const std::optional<int> region = viewer::RegionOfLocale(platform::MessagesLocaleName());
  if (region && OpenLanguageFileForRegion(*region, &path)) return path;
  if (OpenLanguageFile("loc", &path)) return path;
  return {};
}

// ---- Windows ----

kit::WindowBase* CVeltraneUI::FindWindow(kit::PaneIDT layoutId) const {
  if (layoutId == viewer::layout::kMainWindow) return mainWindow_.get();
  for (int i = 0; i < 6; ++i)
    if (viewer::layout::kToolBarWindows[i] == layoutId) return toolBarWindows_[i];
  const auto found = palettes_.find(layoutId);
  return found == palettes_.end() ? nullptr : found->second;
}

void CVeltraneUI::RestorePlacement(kit::WindowBase& window, int32_t index) {
  viewer::RestorePlacement(window, index, gWindowSettings, *screens_);
}

void CVeltraneUI::RestoreWindowPlacements() {
  namespace vl = viewer::layout;
  const std::pair<kit::PaneIDT, WindowNumber> order[] = {
      {vl::kMainWindow, kMainWindow},
      {vl::kOverviewWindow, kNavigatorWindow},
      {vl::kSeparationsWindow, kSeparationsWindow},
      {vl::kToolsPalette, kToolsWindow},
      {vl::kMagnifierWindow, kMagnifierWindow},
      {vl::kDotGainWindow, kDotGainWindow},
      {vl::kToneCurveWindow, kToneCurveWindow},
      {vl::kDuplexWindow, kDuplexWindow},
      {vl::kSelectionSetWindow, kSelectionWindow},
      {vl::kSpectralWindow, kSpectralWindow},
      {vl::kLightSourceWindow, kLightSourceWindow},
  };
  for (const auto& [layoutId, index] : order)
    if (kit::WindowBase* window = FindWindow(layoutId)) RestorePlacement(*window, index);
  if (CDataBase* store = GetDataBase()) {
    const viewer::NothingRecorded quiet(gWindowSettings);
    viewer::RestoreDocking(*mainWindow_, DockablePalettes(), *store);
  }
  // A bar whose command left the menus stays hidden.
  for (int i = 0; i < 6; ++i)
    if (toolBarWindows_[i] && menuBar_->FindAction(kToggleToolBar0 + i))
      toolBarWindows_[i]->RestorePlacement(*screens_);
  // A window too narrow for a bar's place packs it in; the place stays
  // recorded for a wider window.
  const viewer::NothingRecorded quiet(gWindowSettings);
  Dock().ArrangeBars();
}

void CVeltraneUI::RaiseShownPalettes() {
  for (const auto& [layoutId, window] : palettes_)
    if (auto* palette = dynamic_cast<kit::PaletteWindow*>(window);
        palette && palette->isVisible() && palette->isFloating()) {
      // Shown before the main window was, it was taken by the window
      // manager as a window of its own, which the main window then covers
      // at every click: shown again now, it floats above its main window.
      palette->hide();
      palette->show();
      palette->raise();
    }
  for (viewer::CFBarWindow* bar : toolBarWindows_)
    if (bar && bar->isVisible()) bar->raise();
}

std::vector<viewer::PaletteIndex> CVeltraneUI::DockablePalettes() const {
  std::vector<viewer::PaletteIndex> palettes;
  for (const auto& [layoutId, window] : palettes_) {
    const viewer::places::WindowKind* kind = viewer::places::KindOfLayout(layoutId);
    auto* palette = dynamic_cast<kit::PaletteWindow*>(window);
    if (kind && palette) palettes.push_back({palette, kind->index});
  }
  return palettes;
}

viewer::CDropToolBar& CVeltraneUI::Dock() const {
  return mainWindow_->FindPaneAs<viewer::CDropToolBar>(viewer::mainpane::kDockStrip);
}

void CVeltraneUI::CreateToolBarWindows() {
  for (int i = 0; i < 6; ++i) {
    if (toolBarWindows_[i]) continue;
    const kit::PaneIDT id = viewer::layout::kToolBarWindows[i];
    auto* window = kit::MakeChild<viewer::CFBarWindow>(id, kToggleToolBar0 + i, mainWindow_.get());
    kit::BuildLayout(id, window, this);
    window->hide();
    window->Link(i, &Dock().FindPaneAs<viewer::CDragToolBar>(viewer::mainpane::kToolBars[i]),
                 &Dock(), &gWindowSettings);
    toolBarWindows_[i] = window;
    frontOrder_.Watch(*window);
  }
  MakeTargetOnHover(*toolBarWindows_[5], viewer::mainpane::kMaxInkField);
  MakeTargetOnHover(*toolBarWindows_[5], viewer::mainpane::kMinInkField);
  MakeTargetOnHover(*toolBarWindows_[3], viewer::mainpane::kGridField);
}

kit::PaletteWindow& CVeltraneUI::CreatePalette(kit::PaneIDT layoutId, const char* title,
                                               kit::CommandT toggleCommand,
                                               int32_t placementIndex) {
  if (auto* existing = dynamic_cast<kit::PaletteWindow*>(FindWindow(layoutId))) return *existing;
  auto* palette = kit::MakeChild<kit::PaletteWindow>(layoutId, TranslateText(title), toggleCommand,
                                                     mainWindow_.get());
  // The magnifier window's controls are its own.
  kit::BuildLayout(layoutId, palette->Content(),
                   layoutId == viewer::layout::kMagnifierWindow ? nullptr : this);
  // The dock showed its content when it took it, and a child added to a
  // shown widget stays hidden until shown itself: the panes are shown here
  // (those the layout hides stay hidden).
  for (QWidget* pane : palette->Content()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!pane->testAttribute(Qt::WA_WState_ExplicitShowHide)) pane->show();
  const viewer::places::WindowKind* kind = viewer::places::KindOfLayout(layoutId);
  // The palettes that record their size can be resized.
  palette->FitToContent(kit::Registrar::GetLayout(layoutId).size, kind && kind->recordsSize);
  palette->hide();
  palettes_[layoutId] = palette;
  frontOrder_.Watch(*palette);
  if (kind) viewer::KeepPalettePlace(*palette, kind->index, gWindowSettings);
  if (layoutId == viewer::layout::kOverviewWindow) viewer::LetOverviewWindowBeDragged(*palette);
  // Where the user docks it is remembered (not while the program moves it).
  const auto recordDocking = [this] {
    if (gWindowSettings && GetDataBase())
      viewer::RecordDocking(*mainWindow_, DockablePalettes(), *GetDataBase());
  };
  // However it comes to show (a menu command, the core's call-backs), a
  // palette shown for the first time is placed beside the main window.
  QObject::connect(palette, &QDockWidget::visibilityChanged, palette,
                   [this, palette, layoutId](bool shown) {
                     if (shown && palette->isFloating()) PlaceNewPalette(layoutId, *palette);
                   });
  QObject::connect(palette, &QDockWidget::dockLocationChanged, palette, recordDocking);
  QObject::connect(palette, &QDockWidget::topLevelChanged, palette, recordDocking);
  if (placementIndex >= 0) RestorePlacement(*palette, placementIndex);
  return *palette;
}

// ---- Start-up ----

void CVeltraneUI::Initialize() {
  if (started_) return;
  started_ = true;
  namespace vl = viewer::layout;
  CreateToolBarWindows();
  CreatePalette(vl::kOverviewWindow, "Overview", 32508, kNavigatorWindow).FindPane(1);
  kit::PaletteWindow& separations = CreatePalette(vl::kSeparationsWindow, "Separations", 32523, -1);
  separations.FindPaneAs<pagetables::CSepsTableView>(22).Logic().SetColumnAreas(
      separations.FindPane(23).Widget()->width(), separations.FindPane(24).Widget()->width());
  separations.FindPaneAs<pagetables::CListPageListView>(12);
  kit::PaletteWindow& tools = CreatePalette(vl::kToolsPalette, "Tools", 32515, kToolsWindow);
  tools.FindPaneAs<CToolsView>(1).SetupBarCodePanels();
  MakeTargetOnHover(tools, viewer::kApertureField);
  // The aperture field shows the stored aperture from the start.
  tools.FindPaneAs<kit::EditField>(viewer::kApertureField, kit::kErrAssert)
      .SetText(std::to_string(GetAperture()));
  ShowToolOptions(tools, false);
  CreatePalette(vl::kDuplexWindow, "Duplex", 32519, kDuplexWindow);
  CreatePalette(vl::kDotGainWindow, "Dot Gain", 32516, kDotGainWindow).FindPane(81);
  kit::PaletteWindow& tone =
      CreatePalette(vl::kToneCurveWindow, "Tone Curve", 32521, kToneCurveWindow);
  for (kit::PaneIDT row = 100; row <= 123; ++row) {
    tone.FindPaneAs<kit::EditField>(row, kit::kErrAssert).SetDecimals(1);
    tone.FindPaneAs<kit::EditField>(row + 100, kit::kErrAssert).SetDecimals(1);
    tone.FindPaneAs<kit::StaticText>(row + 200, kit::kErrAssert);
  }
  // The point rows scroll in a view of their own.
  for (QWidget* w = tone.FindPane(100).Widget(); w; w = w->parentWidget())
    if (auto* rows = qobject_cast<QScrollArea*>(w)) {
      KeepFocusedPanesWhole(*rows);
      break;
    }
  CreatePalette(vl::kSelectionSetWindow, "Selection Sets", 6400, kSelectionWindow);
  CreatePalette(vl::kMagnifierWindow, "Magnifier", 32517, kMagnifierWindow)
      .FindPaneAs<CMagnView>(1);
  struct SpectralWindow {
    kit::PaneIDT layout;
    const char* title;
    kit::CommandT toggle;
    WindowNumber placement;
    std::vector<kit::CommandT> firstPanels;
  };
  const SpectralWindow spectralWindows[] = {
      {vl::kSpectralWindow, "Spectral Data", 32529, kSpectralWindow, {9030, 9051, 9071}},
      {vl::kLightSourceWindow, "Light Source", 32530, kLightSourceWindow, {9451, 9471}},
  };
  for (const SpectralWindow& w : spectralWindows) {
    kit::PaletteWindow& window = CreatePalette(w.layout, w.title, w.toggle, w.placement);
    for (kit::PaneIDT field = 200; field <= 235; ++field)
      window.FindPaneAs<kit::EditField>(field, kit::kErrAssert).SetDecimals(2);
    for (kit::CommandT command : w.firstPanels) ObeyCommand(command, nullptr);
  }
  const QWidget* roam = mainWindow_->FindPane(viewer::mainpane::kRoamView).Widget();
  viewWidth_ = roam->width();
  viewHeight_ = roam->height();
  LoginAtStartUp();
  mainWindow_->setWindowTitle(QString::fromUtf8(TranslateText("Viewer")));
  // Its first size is the layout's, which a device pixel ratio of 2 makes
  // taller than a small screen; once the window manager has framed it, it
  // is fitted again with its real frame. Either fit is the program's: the
  // place stored (from a larger screen) stays the user's.
  if (!mainWindow_->isMaximized()) {
    const viewer::NothingRecorded quiet(gWindowSettings);
    viewer::KeepOnItsScreen(*mainWindow_, *screens_);
  }
  mainWindow_->show();
  QTimer::singleShot(200, mainWindow_.get(), [this] {
    if (!mainWindow_->isMaximized() && !mainWindow_->isFullScreen()) {
      const viewer::NothingRecorded quiet(gWindowSettings);
      viewer::KeepOnItsScreen(*mainWindow_, *screens_);
    }
    // The palettes the log-in showed (the overview in its own window) came
    // up before the main window: they float in front of it, as the others
    // do, placed (where they have no place) beside it as it now is.
    RaiseShownPalettes();
    startSettled_ = true;
  });
  StartIdling();
}

// ---- Commands, quit and idle time ----

void CVeltraneUI::ListenToMessage(kit::MessageT message, void* param) {
  ProcessCommand(message, param);
}

void CVeltraneUI::SpendTime() {
  // While a box or a modal dialog runs, idle work waits.
  if (CMacCoreHelper::IsModal()) return;
  idleWork_ = IdleTask();
  if (CMacCoreHelper::HasDeferredWarning() && !HoldsDeferredWarnings())
    ObeyCommand(kit::kCmdNothing, nullptr);
  if (busy_ && !busyCursorShown_ && platform::Ticks() - busySince_ >= kBusyCursorDelay) {
    QApplication::setOverrideCursor(Qt::BusyCursor);
    busyCursorShown_ = true;
  }
  UpdateLoopWait();
}

void CVeltraneUI::ShowDeferredWarning() {
  std::vector<std::string> texts;
  std::vector<CMacCoreHelper::LeftOut> leftOut;
  if (CMacCoreHelper::TakeDeferredWarning(texts, leftOut))
    ShowWarningText(
        viewer::DeferredWarningText(std::move(texts), std::move(leftOut), ui::FitsWarningBox)
            .c_str());
}

void CVeltraneUI::SetSleepTime(uint32_t ticks) {
  sleepTime_ = ticks;
  sleepTrace_.push_back(ticks);
  UpdateLoopWait();
}

void CVeltraneUI::UpdateLoopWait() {
  const bool work = BackgroundTask().Exists() || idleWork_ || busy_;
  kit::EventLoopPasses::SetSleepTime(sleepTime_ > 0 ? sleepTime_ : work ? 0 : 1);
}

bool CVeltraneUI::AttemptQuitSelf() {
  // One request at a time: a second close or signal while the core is
  // asked (it may show a box) changes nothing.
  if (quitting_ || quitAsked_) return quitting_;
  quitAsked_ = true;
  const bool agreed = PrepareQuit();
  quitAsked_ = false;
  if (!agreed) return false;
  quitting_ = true;
  StopIdling();
  // Not quit(): that first asks every window to close, and the main window
  // answers a close with the quit command.
  exit(0);
  return true;
}

void CVeltraneUI::WatchQuitSignals() {
  const int fd = platform::QuitSignalDescriptor();
  if (fd < 0) return;
  quitSignals_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  QObject::connect(quitSignals_.get(), &QSocketNotifier::activated, [this] {
    kit::Guarded("quit signal", [this] {
      if (platform::TakeQuitSignals() > 0) AttemptQuitSelf();
    });
  });
}
