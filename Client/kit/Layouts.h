#pragma once
// Window and panel layouts by name ("QoFlowWindow", "EditorPanelRIP"):
// each name has a C++ builder that fills a widget with its controls on Qt
// layouts (boxes, grids, forms, splitters) and tags them. A controller asks
// for its layout by name; a name without a builder builds nothing.

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

namespace ckit {

// Fills `owner` (a window's or panel's widget) with the layout's contents.
using LayoutBuilder = std::function<void(QWidget* owner)>;

class LayoutRegistry {
 public:
  static void Register(const std::string& name, LayoutBuilder builder);
  static bool Has(const std::string& name);
  // Builds into `owner`; false when no builder has the name.
  static bool Build(const std::string& name, QWidget* owner);
  static std::vector<std::string> Names();
};

}  // namespace ckit
