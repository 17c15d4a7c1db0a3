/*
 * Gathers the registrations of eleven pane families behind one call. Each family keeps its own
 * register function in its own header and namespace, so a new family needs both its include and
 * its call here before a layout can name its classes.
 */
#include "views/qt/PaneClasses.h"

#include "views/qt/ColorPanes.h"
#include "views/qt/HelpControls.h"
#include "views/qt/MagnView.h"
#include "views/qt/NavgView.h"
#include "views/qt/OffscreenView.h"
#include "views/qt/PlotViews.h"
#include "views/qt/ReadoutPanels.h"
#include "views/qt/SmallControls.h"
#include "views/qt/TextFields.h"
#include "views/qt/ToolsView.h"
#include "views/qt/TrafficLights.h"

void RegisterPaneClasses() {
  smallcontrol::RegisterSmallControlClasses();
  offscreen::RegisterOffscreenViewClass();
  textfield::RegisterTextFieldClasses();
  helptag::RegisterHelpControlClasses();
  colorpane::RegisterColorPaneClasses();
  readout::RegisterReadoutClasses();
  toolsview::RegisterToolsViewClass();
  lamp::RegisterTrafficLightsClass();
  navgview::RegisterNavgViewClass();
  plotview::RegisterPlotViewClasses();
  magnview::RegisterMagnViewClass();
}
