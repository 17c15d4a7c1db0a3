#pragma once
// The Viewer's pane classes and window layouts as the toolkit's registrar
// knows them. The main window (1000) and the tool-bar windows are laid out
// in ui/; the palettes hold the panes that start-up looks up, and their full
// contents come with the windows they belong to, which register their own
// classes here.

#include "ui/ViewerPanes.h"
#include "ui/kit/Layout.h"

namespace viewer {

// The tools palette: its options panel (the tools view, pane 1) lies below
// the tool buttons and the aperture controls.
inline constexpr int kToolsPaletteWidth = 260;
inline constexpr int kToolsOptionsTop = 72;
inline constexpr int kToolsOptionsHeight = 170;
// The aperture field, which shows the stored aperture.
inline constexpr kit::PaneIDT kApertureField = 9;
// The picture of the aperture tracking switch (pane 11).
inline constexpr int kApertureTrackingGraphic = 21011;

// The toolkit's classes and the Viewer's own (once is enough).
void RegisterViewerClasses();
// Every window layout of the program.
void RegisterViewerLayouts();

}  // namespace viewer
