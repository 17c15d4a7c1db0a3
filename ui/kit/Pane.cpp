/*
 * Finds panes by id in a tree of widgets; the throwing forms turn the null of a failed search into
 * a KitError.
 */
#include "ui/kit/Pane.h"

namespace kit {

QWidget* Pane::Widget() {
  // Pane does not derive from QWidget, so this casts across the whole object and gives null when
  // it is no widget.
  return dynamic_cast<QWidget*>(this);
}

const QWidget* Pane::Widget() const {
  return dynamic_cast<const QWidget*>(this);
}

Pane* Pane::FindPaneOrNull(PaneIDT id) {
  if (id_ == id) return this;
  QWidget* self = Widget();
  return self ? FindPaneIn(self, id) : nullptr;
}

Pane& Pane::FindPane(PaneIDT id, FourCharCode code) {
  Pane* found = FindPaneOrNull(id);
  if (!found) throw KitError(code, "pane " + std::to_string(id) + " not found");
  return *found;
}

Pane* FindPaneIn(QWidget* root, PaneIDT id) {
  if (!root) return nullptr;
  if (auto* pane = dynamic_cast<Pane*>(root); pane && pane->GetPaneID() == id) return pane;
  // This covers every depth; where ids repeat, the first match wins.
  for (QWidget* child : root->findChildren<QWidget*>()) {
    if (auto* pane = dynamic_cast<Pane*>(child); pane && pane->GetPaneID() == id) return pane;
  }
  return nullptr;
}

Pane& FindPaneIn(QWidget* root, PaneIDT id, FourCharCode code) {
  Pane* found = FindPaneIn(root, id);
  if (!found) throw KitError(code, "pane " + std::to_string(id) + " not found");
  return *found;
}

}  // namespace kit
