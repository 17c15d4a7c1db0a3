// The user-interface call-backs of the core. Those whose windows do not exist
// yet do nothing (or answer false, or no object); their windows' own code
// fills them in.

#include <QApplication>
#include <QDeadlineTimer>
#include <QStyle>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <optional>

#include "app/BackgroundTask.h"
#include "app/FileInformation.h"
#include "app/ImageInformation.h"
#include "app/ui/Placement.h"
#include "app/ui/VeltraneUI.h"
#include "app/ui/ViewerLayouts.h"
#include "foundation/StatusRecords.h"
#include "platform/clock/Ticks.h"
#include "ui/ColorLibrary.h"
#include "ui/Preferences.h"
#include "ui/ToolBarDock.h"
#include "ui/kit/Controls.h"
#include "ui/logic/WindowPlaces.h"
#include "views/qt/MagnView.h"
#include "views/qt/NavgView.h"
#include "views/qt/RoamView.h"
#include "views/qt/RulerView.h"
#include "views/qt/ToolsView.h"
#include "views/qt/TrafficLights.h"

bool CVeltraneUI::IsHidden() {
  return !mainWindow_->isVisible() || mainWindow_->isMinimized();
}

namespace {

// How far a palette's stored place may reach into the tool bars and still be
// the palette's place: the frame's margin (the main window's title bar or
// border, by which the window system may place it differently from one
// start to the next, or the palette's own frame).
int PlacesMargin(const QWidget& main, const QWidget& palette) {
  const QMargins frame = viewer::FrameMargins(main);
  const int own = palette.style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, &palette);
  return std::max({frame.left(), frame.top(), frame.right(), frame.bottom(), own});
}

// Whether `place` covers more of `area` than a strip `margin` pixels deep
// along one of its edges.
bool CoversBeyondMargin(const QRect& place, const QRect& area, int margin) {
  const QRect covered = place & area;
  return !covered.isEmpty() && covered.height() > margin && covered.width() > margin;
}

// The information panel's texts are written only when they change, so that
// a refresh with the same rows does not redraw them.
void PutInfoText(QWidget* panel, kit::PaneIDT id, const std::string& text) {
  if (panel == nullptr) return;
  auto* pane = dynamic_cast<kit::StaticText*>(kit::FindPaneIn(panel, id));
  if (pane != nullptr && pane->GetText() != text) pane->SetText(text);
}

// Runs the window system's events, and nothing else (no input, no remote
// command, no timer), until the window is on the screen or the time is up.
void WaitUntilExposed(QWidget& window, std::chrono::milliseconds limit) {
  QWindow* handle = window.windowHandle();
  if (handle == nullptr) return;
  const QDeadlineTimer deadline(limit);
  while (!handle->isExposed() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    if (!handle->isExposed()) QThread::msleep(2);
  }
}

}  // namespace

void CVeltraneUI::ShowApplication() {
  if (mainWindow_->isMinimized()) mainWindow_->showNormal();
  mainWindow_->show();
  // Raised and activated once the window manager has mapped it again. The
  // activation of a window not yet mapped waits for the map and would go
  // out from the event loop after SHOW is answered, over the window the
  // client puts up meanwhile (its alert on a page refused); asked while the
  // window is mapped, it has reached the window manager by the answer.
  WaitUntilExposed(*mainWindow_, std::chrono::seconds(2));
  mainWindow_->raise();
  mainWindow_->activateWindow();
}

void CVeltraneUI::HideApplication() {
  if (mainWindow_->isVisible() && !mainWindow_->isMinimized()) mainWindow_->showMinimized();
}

void CVeltraneUI::SetMainWindowTitle(const char* title) {
  mainWindow_->setWindowTitle(QString::fromUtf8(title ? title : ""));
}

CRoamBase* CVeltraneUI::GetRoamView() {
  return &RoamView();
}

CRoamView& CVeltraneUI::RoamView() const {
  return mainWindow_->FindPaneAs<CRoamView>(viewer::mainpane::kRoamView);
}

void CVeltraneUI::StartBackgroundTask(BackgroundTaskRecord& task) {
  SetSleepTime(0);
  BackgroundTask().Start(task);
  UpdateLoopWait();
}

void CVeltraneUI::EndBackgroundTask() {
  SetSleepTime(6);
  BackgroundTask().End();
  UpdateLoopWait();
}

void CVeltraneUI::AttachRoamView(CRoamManager* roam, const SRoamViewSettings& settings) {
  // The magnifier joins as its pane is built; until then the roam view
  // skips it.
  namespace mp = viewer::mainpane;
  RoamAttachment attachment;
  attachment.roam = roam;
  attachment.overview1 = &mainWindow_->FindPaneAs<CNavgView>(mp::kMainOverview);
  if (auto found = palettes_.find(viewer::layout::kOverviewWindow); found != palettes_.end())
    attachment.overview2 = &found->second->FindPaneAs<CNavgView>(1);
  if (auto found = palettes_.find(viewer::layout::kToolsPalette); found != palettes_.end())
    attachment.tools = &found->second->FindPaneAs<CToolsView>(1);
  if (auto found = palettes_.find(viewer::layout::kMagnifierWindow); found != palettes_.end())
    attachment.magnifier = &found->second->FindPaneAs<CMagnView>(1);
  attachment.corner = &mainWindow_->FindPaneAs<CCornerView>(mp::kCornerView);
  attachment.horizontalRuler = &mainWindow_->FindPaneAs<CRulerView>(mp::kHorizontalRuler);
  attachment.verticalRuler = &mainWindow_->FindPaneAs<CRulerView>(mp::kVerticalRuler);
  attachment.position = &mainWindow_->FindPaneAs<CPositionView>(mp::kPositionReadout);
  attachment.roamSpeed = settings.roamSpeed;
  attachment.gridMode = settings.gridMode == 2 ? GridMode::kLines : GridMode::kNone;
  attachment.gridSpacing = settings.gridSpacing;
  attachment.lengthUnit = settings.lengthUnit >= 0 && settings.lengthUnit <= 4
                              ? static_cast<LengthUnit>(settings.lengthUnit)
                              : LengthUnit::kInch;
  attachment.rulingUnit = settings.rulingUnit;
  attachment.readoutMode = settings.readoutMode;
  CRoamView& view = RoamView();
  view.AttachRoamManager(attachment);
  view.Refresh();
  SetSleepTime(0);
  collectorTurns_.StartRepeating();
}

void CVeltraneUI::DetachRoamView() {
  SetSleepTime(6);
  collectorTurns_.StopRepeating();
}

void CVeltraneUI::ShowUnitsText(const char* unitName) {
  mainWindow_->FindPaneAs<CCornerView>(viewer::mainpane::kCornerView)
      .SetLabel(unitName ? unitName : "");
}

void CVeltraneUI::QuitApplication() {
  if (!AttemptQuitSelf()) return;
  // Unwinds whatever asked to quit up to the event loop (or main).
  throw kit::KitError(0, "quit");
}

void CVeltraneUI::ShowSelectionSetWindow(bool shown) {
  ShowPalette(viewer::layout::kSelectionSetWindow, shown);
}

void CVeltraneUI::ShowMagnifierWindow(bool shown) {
  ShowPalette(viewer::layout::kMagnifierWindow, shown);
}

void CVeltraneUI::ShowSeparationsWindow(bool shown) {
  ShowPalette(viewer::layout::kSeparationsWindow, shown);
}

void CVeltraneUI::ShowToolsWindow(bool shown) {
  ShowPalette(viewer::layout::kToolsPalette, shown);
}

void CVeltraneUI::ShowDuplexWindow(bool shown, int32_t paperFlip) {
  if (kit::WindowBase* duplex = FindWindow(viewer::layout::kDuplexWindow); duplex && shown) {
    // Set while the application does not listen: nothing is sent back.
    StopListening();
    auto& slider = duplex->FindPaneAs<kit::Slider>(2);
    slider.SetValueSilently(static_cast<int32_t>(slider.GetMaxValue() * GetDuplexValue()));
    duplex->FindPaneAs<kit::PopupMenu>(3).SetValueSilently(paperFlip == 1 ? 1 : 2);
    StartListening();
  }
  ShowPalette(viewer::layout::kDuplexWindow, shown);
}

void CVeltraneUI::ShowPalette(kit::PaneIDT layoutId, bool shown) {
  kit::WindowBase* window = FindWindow(layoutId);
  if (!window) return;
  QWidget* widget = window->Widget();
  if (!shown) {
    widget->hide();
    return;
  }
  if (auto* palette = dynamic_cast<kit::PaletteWindow*>(window); palette && palette->isFloating())
    PlaceNewPalette(layoutId, *palette);
  if (palettesShownAgain_) {
    frontOrder_.ShowBehindNewer(*widget);
    return;
  }
  widget->show();
  widget->raise();
}

void CVeltraneUI::PlaceNewPalette(kit::PaneIDT layoutId, kit::PaletteWindow& palette) {
  // A palette whose place was stored (restored at start-up, or recorded
  // since) goes back there at every show, where that place lies on a screen
  // and leaves the main window's tool bars free but for the frame's margin:
  // while it was hidden the window system may have put it elsewhere (a
  // window manager places a window mapped again as it would a new one). One
  // shown for the first time, or whose place no longer fits (stored at
  // another pixel ratio, where the main window filled a smaller screen),
  // goes beside the main window, each a little lower than the one before,
  // or where there is no room beside it over the free part of its roam area.
  // Until the main window shows, neither its tool bars nor its side panel
  // nor the page has a place: a palette the log-in shows before it is
  // placed again when it shows once the main window does (it went over the
  // side panel).
  const bool first = !placedPalettes_.contains(layoutId);
  const int order = static_cast<int>(placedPalettes_.size());
  const bool settled = mainWindow_->isVisible();
  if (settled) placedPalettes_.insert(layoutId);
  const viewer::places::WindowKind* kind = viewer::places::KindOfLayout(layoutId);
  const auto globalFrame = [](const QWidget* widget) {
    return widget && widget->isVisible() ? QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size())
                                         : QRect();
  };
  const QRect barArea = globalFrame(mainWindow_->FindPane(viewer::mainpane::kToolBarArea).Widget());
  const QRect sidePanel =
      globalFrame(mainWindow_->FindPane(viewer::mainpane::kSwitchPanel).Widget());
  WindowPlacement placement;
  const bool stored = kind && gWindowSettings &&
                      gWindowSettings->GetPlacement(kind->index, &placement) &&
                      (placement.storedParts & kPlacedPosition);
  // A stored place stays the user's: where the program moves the palette to
  // fit this screen (or beside the window, where the place does not fit),
  // nothing is recorded, so that a larger screen gets it back there.
  std::optional<viewer::NothingRecorded> quiet;
  if (stored) quiet.emplace(gWindowSettings);
  if (stored && kit::IsOnAScreen(QPoint(placement.left, placement.top), *screens_) &&
      !CoversBeyondMargin(QRect(QPoint(placement.left, placement.top), palette.size()), barArea,
                          PlacesMargin(*mainWindow_, palette))) {
    if (palette.pos() != QPoint(placement.left, placement.top))
      palette.RestorePosition(QPoint(placement.left, placement.top), *screens_);
    // A place kept from a larger screen (or another pixel ratio) may leave
    // the palette's foot or right-hand side past the screen's edge. Moved
    // onto this screen over the side panel, it no longer fits (a place the
    // user chose over the panel, kept as it is, stays).
    viewer::KeepOnItsScreen(palette, *screens_);
    if (palette.pos() == QPoint(placement.left, placement.top) ||
        !palette.frameGeometry().intersects(sidePanel))
      return;
  }
  if (!first) return;
  // Beside the main window's frame, from the top of its content (below the
  // menu bar).
  kit::PaletteRoom placing;
  placing.anchor = mainWindow_->frameGeometry();
  placing.anchor.setTop(mainWindow_->Content()->mapToGlobal(QPoint(0, 0)).y());
  placing.offset = 28 * order % 280;
  // Where there is room, it covers none of the palettes and floating tool
  // bars already shown.
  for (const auto& [id, window] : palettes_) {
    auto* other = dynamic_cast<kit::PaletteWindow*>(window);
    if (other && other != &palette && other->isVisible() && other->isFloating())
      placing.taken.push_back(other->frameGeometry());
  }
  for (const viewer::CFBarWindow* bar : toolBarWindows_)
    if (bar && bar->isVisible()) placing.taken.push_back(bar->frameGeometry());
  if (!barArea.isEmpty()) placing.taken.push_back(barArea);
  // Nor the side panel's controls, and where there is room the shown part
  // of the page: a main window that fills the screen leaves no room beside
  // it, and the palette goes over the roam area, the page there included.
  if (!sidePanel.isEmpty()) placing.taken.push_back(sidePanel);
  if (mainWindow_->isVisible()) {
    CRoamView& roam = RoamView();
    const ViewSize image = roam.GetImageSize();
    // The page's view, within its rulers and scroll bars.
    placing.area = globalFrame(&roam);
    const QRect page =
        placing.area & QRect(placing.area.topLeft(), QSize(image.width, image.height));
    if (!page.isEmpty()) placing.spared.push_back(page);
  }
  palette.PlaceBeside(placing);
  if (!settled) return;
  // With no place stored, the one chosen here is stored as a user's move
  // would be, so that the next start puts the palette back there. Placed
  // anew at that start, in the order the palettes come up, it could take
  // the place stored for another palette, which then covers it.
  if (!stored) palette.RecordPlacement();
}

void CVeltraneUI::OnInputAdded(int32_t /*input*/) {}
void CVeltraneUI::ShowInputFolders(bool /*standardInput*/, const SInputFolders& /*folders*/,
                                   CAccessManager* /*access*/) {}
void CVeltraneUI::ShowPaperReading(const SPaperReading& /*reading*/) {}
void CVeltraneUI::ShowTrafficLights(bool shown, bool flag) {
  mainWindow_->FindPaneAs<CTrafficLights>(viewer::mainpane::kStatusLamp)
      .SetState(shown, flag ? LampColor::kRed : LampColor::kGreen, flag);
}
void CVeltraneUI::OnOptionsApplied() {}
void CVeltraneUI::BeforeOptionsDialog() {}
void CVeltraneUI::ShowInputTitle(const char* /*title*/) {}
void CVeltraneUI::FillInputMenu(CMultiConnectionManager* /*inputs*/, int32_t /*selected*/) {}
void CVeltraneUI::ShowImageInfo(const SImageInfo& info) {
  QWidget* panel = InfoTextPanel();
  for (int32_t row = 0; row < kImageInfoRows; ++row) {
    PutInfoText(panel, viewer::mainpane::kInfoLabel1 + row, info.labels[row]);
    PutInfoText(panel, viewer::mainpane::kInfoValue1 + row, info.values[row]);
  }
}
void CVeltraneUI::ShowFileInfo(const SFileInfo& info) {
  // The file rows follow the image rows in the same panel.
  QWidget* panel = InfoTextPanel();
  const kit::PaneIDT row = kImageInfoRows;
  PutInfoText(panel, viewer::mainpane::kInfoLabel1 + row, info.sizeLabel);
  PutInfoText(panel, viewer::mainpane::kInfoValue1 + row, info.sizeValue);
  PutInfoText(panel, viewer::mainpane::kInfoLabel1 + row + 1, info.dateLabel);
  PutInfoText(panel, viewer::mainpane::kInfoValue1 + row + 1, info.dateValue);
}
QWidget* CVeltraneUI::InfoTextPanel() const {
  if (!mainWindow_) return nullptr;
  return mainWindow_->FindPaneAs<kit::MultiPanelView>(viewer::mainpane::kInfoPanel).GetPanel(1);
}
void CVeltraneUI::ShowInfoNote(bool /*infoTab*/, const char* /*text*/) {}
void CVeltraneUI::ShowInputAvailability(int32_t /*input*/, bool /*available*/) {}
void CVeltraneUI::ShowJobState(const SJobStateValues& /*values*/) {}
bool CVeltraneUI::RunConfigureDialog(COptionsRecord& options) {
  return viewer::RunPreferencesDialog(options, mainWindow_.get());
}
bool CVeltraneUI::RunColorDialog(ColorLibrary* library, NamedColor* /*colour*/, int32_t mode) {
  // The window's own mode is the kind of the command that opened it.
  return viewer::RunColorLibraryStage(library, mode, colorDialogKind_, mainWindow_.get());
}
void CVeltraneUI::InstallDropToolBar() {
  // The colour library button leaves tool bar 5 with its gap closed.
  HideToolBarButton(122);
  Dock().ArrangeBars();
}
