#pragma once
// The tools palette built in a window of its own and shown, with readers of
// its panels' texts; shared by the tests that fill the palette.

#include <QWidget>
#include <string>

#include "views/qt/ToolsView.h"

namespace viewsqttest {

struct ToolsPalette {
  enum class Focus { kLeave, kActivate };

  QWidget window;
  CToolsView* tools;

  explicit ToolsPalette(Focus focus = Focus::kLeave) {
    toolsview::RegisterToolsViewClass();
    kit::BuildPanes({{.classId = toolsview::kToolsViewClass, .id = 1}}, &window);
    tools = dynamic_cast<CToolsView*>(&kit::FindPaneIn(&window, 1, kit::kErrNilPointer));
    window.resize(tools->size());
    window.show();
    if (focus == Focus::kActivate) window.activateWindow();
  }
  std::string Text(kit::PaneIDT id) { return tools->FindPaneAs<kit::StaticText>(id).GetText(); }
  double Number(kit::PaneIDT id) { return std::stod(Text(id)); }
  bool Hidden(kit::PaneIDT id) { return tools->FindPane(id).Widget()->isHidden(); }
};

}  // namespace viewsqttest
