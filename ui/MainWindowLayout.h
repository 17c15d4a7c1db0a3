#pragma once
// The main window's layout (1000), the floating tool-bar windows' layouts
// (2000 to 2500, the same controls as the docked bars), and the menus with
// every command of the program. Panes whose windows come later are plain
// views with their ids, so that every look-up finds them.

#include <QSize>
#include <vector>

#include "ui/ViewerPanes.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Menus.h"

namespace viewer {

kit::Layout MainWindowLayout();
// The smallest content of the main window: the side panel and a roam area
// beside it, small enough that the window with its menu bar and frame fits
// a screen of 800 x 500. The window is never narrower than the tool bars'
// widest row either (CDropToolBar::NeededWidth).
inline constexpr QSize kMainWindowMinimumSize(640, 400);
// The page-view button's pictures: the outline list's and the icon table's.
inline constexpr int kListViewGraphic = 1321;
inline constexpr int kIconViewGraphic = 1328;
// The layout of floating tool-bar window `bar` (0 to 5): a tool bar with
// the pane id of the docked bar, holding the same controls.
kit::Layout ToolBarWindowLayout(int bar);
// The controls of tool bar `bar` (0 to 5), placed from x = 0.
std::vector<kit::PaneSpec> ToolBarPanes(int bar);

// Registers the main window's own classes (the dock strip and its bars, the roam pane's
// scroller and view) and the layouts 1000 and 2000 to 2500 (the
// toolkit's standard classes must be registered too).
void RegisterMainWindowLayouts();

// The menu bar: File, Edit, View, Tools, Window, Help.
std::vector<kit::MenuSpec> ViewerMenus();

// The commands the program does not offer, in the order they leave the
// menus; command 191 (floating tool bar 0) goes first, with its bar.
inline constexpr kit::CommandT kUnsupportedCommands[] = {191,   3,     11293, 5000,  14000, 29100,
                                                         29200, 29500, 11337, 11331, 11332, 11333,
                                                         11334, 8,     9,     17,    11295, 11294};

}  // namespace viewer
