#pragma once
// Layout numbers of the Viewer's windows and the ids of the main window's
// panes that the program looks up. The tool-bar buttons' ids are their
// commands minus 1000 (button 104 sends 1104).

#include "ui/kit/Pane.h"

namespace viewer {

// Layout numbers of the windows.
namespace layout {
inline constexpr kit::PaneIDT kMainWindow = 1000;
inline constexpr kit::PaneIDT kToolBarWindows[6] = {2000, 2100, 2200, 2300, 2400, 2500};
inline constexpr kit::PaneIDT kOverviewWindow = 10300;
inline constexpr kit::PaneIDT kSeparationsWindow = 1300;
inline constexpr kit::PaneIDT kToolsPalette = 18000;
inline constexpr kit::PaneIDT kDuplexWindow = 6300;
inline constexpr kit::PaneIDT kDotGainWindow = 6000;
inline constexpr kit::PaneIDT kToneCurveWindow = 6600;
inline constexpr kit::PaneIDT kSelectionSetWindow = 6400;
inline constexpr kit::PaneIDT kMagnifierWindow = 6100;
inline constexpr kit::PaneIDT kSpectralWindow = 9000;
inline constexpr kit::PaneIDT kLightSourceWindow = 9400;
// Dialogs.
inline constexpr kit::PaneIDT kTimedDialog = 3000;
inline constexpr kit::PaneIDT kTextAndOptionDialog = 19000;
inline constexpr kit::PaneIDT kLoginChoiceDialog = 29700;
inline constexpr kit::PaneIDT kLoginDialog = 29800;
inline constexpr kit::PaneIDT kPasswordDialog = 29900;
}  // namespace layout

// Panes of the main window.
namespace mainpane {
// Tool-bar area: the dock strip and its six bars.
inline constexpr kit::PaneIDT kToolBarArea = 100;
inline constexpr kit::PaneIDT kDockStrip = 190;
inline constexpr kit::PaneIDT kToolBars[6] = {191, 192, 193, 194, 195, 196};
// Controls of the bars that the program reads and sets.
inline constexpr kit::PaneIDT kZoomToolButton = 106;
inline constexpr kit::PaneIDT kZoomPopup = 111;
inline constexpr kit::PaneIDT kGridField = 116;
inline constexpr kit::PaneIDT kPaperColorButton = 130;
inline constexpr kit::PaneIDT kAspectButton = 140;
inline constexpr kit::PaneIDT kMaxInkField = 126;
inline constexpr kit::PaneIDT kMaxInkSwatch = 128;
inline constexpr kit::PaneIDT kMinInkField = 136;
inline constexpr kit::PaneIDT kMinInkSwatch = 138;
// Roam area: corner box, rulers and their neighbours, the scroller with the
// roam view, the status lamp.
inline constexpr kit::PaneIDT kRoamArea = 200;
inline constexpr kit::PaneIDT kCornerView = 210;
inline constexpr kit::PaneIDT kHorizontalRuler = 220;
inline constexpr kit::PaneIDT kVerticalRuler = 230;
inline constexpr kit::PaneIDT kScroller = 240;
inline constexpr kit::PaneIDT kRoamView = 241;
inline constexpr kit::PaneIDT kRulerEnd = 250;
inline constexpr kit::PaneIDT kStatusLamp = 251;
inline constexpr kit::PaneIDT kRulerFoot = 260;
// Side panel.
inline constexpr kit::PaneIDT kSwitchPanel = 300;
inline constexpr kit::PaneIDT kJobPopup = 314;
inline constexpr kit::PaneIDT kOutlinePageList = 321;
inline constexpr kit::PaneIDT kSeparationPopup = 322;
inline constexpr kit::PaneIDT kViewPageButton = 325;
inline constexpr kit::PaneIDT kPageTablePopup = 326;
inline constexpr kit::PaneIDT kIconPageTable = 328;
inline constexpr kit::PaneIDT kPageTableScroller = 329;
inline constexpr kit::PaneIDT kPageViewButton = 3210;
inline constexpr kit::PaneIDT kPageTableBorder = 3211;
inline constexpr kit::PaneIDT kInfoTabs[4] = {331, 332, 333, 334};
inline constexpr kit::PaneIDT kInfoPanel = 340;
inline constexpr kit::PaneIDT kMainOverview = 342;
// Labels 1 to 11 and values 101 to 111 of the information panel.
inline constexpr kit::PaneIDT kInfoLabel1 = 1;
inline constexpr kit::PaneIDT kInfoValue1 = 101;
inline constexpr kit::PaneIDT kSidePanelToggle = 129;
// Status area.
inline constexpr kit::PaneIDT kStatusArea = 400;
inline constexpr kit::PaneIDT kStatusLine1 = 410;
inline constexpr kit::PaneIDT kStatusLine2 = 420;
inline constexpr kit::PaneIDT kPositionReadout = 430;
inline constexpr kit::PaneIDT kProgressBar = 440;
inline constexpr kit::PaneIDT kChasingArrows = 450;
}  // namespace mainpane

}  // namespace viewer
