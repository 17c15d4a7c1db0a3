#pragma once
// Panes: every widget of a layout carries a pane id, and code finds the
// panes of a window by id. A look-up that does not find the pane, or finds
// one of another class, throws the toolkit's 'nilP' (or the code the caller
// names, such as 'asrt'); the entry from Qt that started the work catches it
// and drops that one event.

#include <QWidget>
#include <cstdint>
#include <string>

#include "ui/kit/KitError.h"

namespace kit {

using PaneIDT = int32_t;

class Pane {
 public:
  explicit Pane(PaneIDT id = 0) : id_(id) {}
  virtual ~Pane() = default;
  Pane(const Pane&) = delete;
  Pane& operator=(const Pane&) = delete;

  PaneIDT GetPaneID() const { return id_; }
  void SetPaneID(PaneIDT id) { id_ = id; }

  // The widget this pane is (every pane is also a QWidget).
  QWidget* Widget();
  const QWidget* Widget() const;

  // This pane or one inside it with the id; null when there is none.
  Pane* FindPaneOrNull(PaneIDT id);
  // The same, throwing code when it is missing.
  Pane& FindPane(PaneIDT id, FourCharCode code = kErrNilPointer);
  // The pane of that id as T; a missing pane or another class throws code.
  template <class T>
  T& FindPaneAs(PaneIDT id, FourCharCode code = kErrNilPointer) {
    auto* found = dynamic_cast<T*>(FindPaneOrNull(id));
    if (!found) throw KitError(code, "pane " + std::to_string(id) + " not found");
    return *found;
  }

 private:
  PaneIDT id_;
};

// Searches root and everything inside it (windows included).
Pane* FindPaneIn(QWidget* root, PaneIDT id);
Pane& FindPaneIn(QWidget* root, PaneIDT id, FourCharCode code);

// Creates a Qt child owned by its parent, the one place where the toolkit
// hands a new object to Qt's parent ownership.
template <class T, class... Args>
T* MakeChild(Args&&... args) {
  return new T(std::forward<Args>(args)...);  // owned by the parent passed in args
}

}  // namespace kit
