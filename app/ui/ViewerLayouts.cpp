#include "app/ui/ViewerLayouts.h"

#include <string>

#include "app/ui/DataSetLayouts.h"
#include "ui/ColorLibrary.h"
#include "ui/MainWindowLayout.h"
#include "ui/Preferences.h"
#include "ui/ViewerDialogs.h"
#include "ui/kit/Controls.h"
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
  Registrar::RegisterLayout(layout::kToolsPalette, [] {
    return MakeLayout(
        layout::kToolsPalette, QSize(260, 210),
        {{.classId = toolsview::kToolsViewClass, .id = 1, .frame = QRect(0, 0, 260, 170)},
         // The aperture field: its help tag names it by its pane id.
         {.classId = textfield::kEditTextClass,
          .id = 9,
          .frame = QRect(10, 178, 60, 22),
          .message = 18009}});
  });
  Registrar::RegisterLayout(layout::kDuplexWindow,
                            [] { return MakeLayout(layout::kDuplexWindow, QSize(240, 120)); });
  Registrar::RegisterLayout(layout::kMagnifierWindow, [] {
    // A side of 6 x 33 gives whole cells of 6 x 6 pixels.
    return MakeLayout(
        layout::kMagnifierWindow, QSize(198, 198),
        {{.classId = magnview::kMagnViewClass, .id = 1, .frame = QRect(0, 0, 198, 198)}});
  });
  dataset::RegisterDataSetLayouts();
}

}  // namespace viewer
