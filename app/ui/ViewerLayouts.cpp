#include "app/ui/ViewerLayouts.h"

#include <string>

#include "app/ui/DataSetLayouts.h"
#include "ui/ColorLibrary.h"
#include "ui/MainWindowLayout.h"
#include "ui/Preferences.h"
#include "ui/ViewerDialogs.h"
#include "ui/kit/Controls.h"
#include "views/qt/HelpControls.h"
#include "views/qt/MagnView.h"
#include "views/qt/NavgView.h"
#include "views/qt/PageTableViews.h"
#include "views/qt/PaneClasses.h"
#include "views/qt/TextFields.h"
#include "views/qt/ToolsView.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;

PaneSpec Text(kit::PaneIDT id, QRect frame, const std::string& text) {
  return {.classId = cls::kStaticText, .id = id, .frame = frame, .text = text};
}

kit::Layout MakeLayout(kit::PaneIDT id, QSize size, std::vector<PaneSpec> panes = {}) {
  kit::Layout layout;
  layout.layoutId = id;
  layout.size = size;
  layout.panes = std::move(panes);
  return layout;
}

namespace bind = kit::binding;

// The tools palette: the seven measuring tools (panes 2 to 8), the aperture
// field (9) with its tracking switch (11), and below them the options panel
// (the tools view, pane 1), shown while a measuring tool is active.
kit::Layout ToolsPaletteLayout() {
  // The tool buttons name their tool in a help tag by their graphic: 24002
  // and up when on, 21002 and up when off.
  std::vector<PaneSpec> panes;
  for (int i = 0; i < 7; ++i)
    panes.push_back({.classId = helptag::kHelpToggleButtonClass,
                     .id = 2 + i,
                     .frame = QRect(4 + i * 31, 4, 30, 30),
                     .message = 18002 + i,
                     .min = 21002 + i,
                     .resourceId = 24002 + i});
  panes.push_back(Text(0, QRect(6, 44, 64, 18), "Aperture:"));
  // The aperture field: its help tag names it by its pane id.
  panes.push_back({.classId = textfield::kEditTextClass,
                   .id = kApertureField,
                   .frame = QRect(72, 42, 48, 22),
                   .message = 18009});
  panes.push_back({.classId = cls::kBevelButton,
                   .id = 11,
                   .frame = QRect(126, 38, 30, 30),
                   .message = 18011,
                   .resourceId = kApertureTrackingGraphic,
                   .helpTag = "Aperture Tracking"});
  panes.push_back({.classId = toolsview::kToolsViewClass,
                   .id = 1,
                   .frame = QRect(0, kToolsOptionsTop, kToolsPaletteWidth, kToolsOptionsHeight),
                   .visible = false,
                   .bindings = bind::kAll});
  kit::Layout tools = MakeLayout(layout::kToolsPalette,
                                 QSize(kToolsPaletteWidth, kToolsOptionsTop + kToolsOptionsHeight),
                                 std::move(panes));
  tools.listenTo = {2, 3, 4, 5, 6, 7, 8, 9, 11};
  return tools;
}

// The duplex window: swap the sides (1), the back side's show-through (2)
// and the way the paper turns (3).
kit::Layout DuplexWindowLayout() {
  kit::Layout duplex = MakeLayout(layout::kDuplexWindow, QSize(240, 104),
                                  {{.classId = helptag::kHelpBevelButtonClass,
                                    .id = 1,
                                    .frame = QRect(8, 8, 30, 30),
                                    .message = 6301,
                                    .resourceId = 21100},
                                   Text(0, QRect(46, 14, 186, 18), "Swap Front and Back"),
                                   Text(0, QRect(8, 46, 80, 18), "Back side:"),
                                   {.classId = cls::kSlider,
                                    .id = 2,
                                    .frame = QRect(90, 44, 142, 22),
                                    .message = 6302,
                                    .max = 100,
                                    .bindings = bind::kWidth},
                                   Text(0, QRect(8, 76, 80, 18), "Paper flip:"),
                                   {.classId = cls::kPopup,
                                    .id = 3,
                                    .frame = QRect(90, 72, 142, 26),
                                    .message = 6303,
                                    .value = 1,
                                    .items = {"Horizontal", "Vertical"},
                                    .bindings = bind::kWidth}});
  duplex.listenTo = {1, 2, 3};
  return duplex;
}

}  // namespace

void RegisterViewerClasses() {
  kit::Registrar::RegisterStandardClasses();
  RegisterPaneClasses();
}

void RegisterViewerLayouts() {
  using kit::Registrar;
  RegisterMainWindowLayouts();
  RegisterDialogLayouts();
  RegisterPreferencesLayouts();
  RegisterColorLibraryLayouts();
  Registrar::RegisterLayout(layout::kOverviewWindow, [] {
    return MakeLayout(
        layout::kOverviewWindow, QSize(220, 200),
        {{.classId = navgview::kNavgViewClass, .id = 1, .frame = QRect(0, 0, 220, 200)}});
  });
  Registrar::RegisterLayout(layout::kSeparationsWindow, [] {
    // The captions 23 and 24 give the separations table its swatch and
    // check-box areas; the table (22) and the page list (12) share the rest.
    return MakeLayout(
        layout::kSeparationsWindow, QSize(320, 260),
        {Text(23, QRect(0, 0, 40, 16), "Ink"),
         Text(24, QRect(40, 0, 48, 16), "Opaque"),
         {.classId = pagetables::kSeparationsTableClass, .id = 22, .frame = QRect(0, 18, 320, 242)},
         {.classId = pagetables::kOutlineListClass,
          .id = 12,
          .frame = QRect(0, 18, 320, 242),
          .visible = false}});
  });
  Registrar::RegisterLayout(layout::kToolsPalette, ToolsPaletteLayout);
  Registrar::RegisterLayout(layout::kDuplexWindow, DuplexWindowLayout);
  Registrar::RegisterLayout(layout::kMagnifierWindow, [] {
    // A side of 6 x 33 gives whole cells of 6 x 6 pixels.
    return MakeLayout(
        layout::kMagnifierWindow, QSize(198, 198),
        {{.classId = magnview::kMagnViewClass, .id = 1, .frame = QRect(0, 0, 198, 198)}});
  });
  dataset::RegisterDataSetLayouts();
}

}  // namespace viewer
