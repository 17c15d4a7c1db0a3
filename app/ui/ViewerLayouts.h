#pragma once
// The Viewer's pane classes and window layouts as the toolkit's registrar
// knows them. The main window (1000) and the palette and tool-bar windows
// hold the panes that start-up looks up; their full contents come with the
// windows they belong to, which register their own classes here.

#include "ui/kit/Layout.h"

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
}  // namespace layout

// Panes of the main window that the application looks up.
namespace mainpane {
inline constexpr kit::PaneIDT kSwitchPanel = 300;
inline constexpr kit::PaneIDT kInfoPanel = 340;
inline constexpr kit::PaneIDT kMaxInkField = 126;
inline constexpr kit::PaneIDT kMinInkField = 136;
inline constexpr kit::PaneIDT kGridField = 116;
inline constexpr kit::PaneIDT kRoamView = 241;
inline constexpr kit::PaneIDT kStatusLine1 = 410;
inline constexpr kit::PaneIDT kStatusLine2 = 420;
}  // namespace mainpane

// Class id of the roam view; until the roam pane exists a plain view stands
// in for it.
inline constexpr kit::FourCharCode kRoamViewClass = kit::FourChar("ROAM");

// The toolkit's classes and the Viewer's own (once is enough).
void RegisterViewerClasses();
// Every window layout of the program.
void RegisterViewerLayouts();

}  // namespace viewer
