#pragma once
// Small classes the Viewer's layouts use: the separator that moves the
// boundary between the two views stacked above and below it ('SEPM'), the
// tab group in which the edit fields linked to a static text form a Tab
// ring of their own ('FTAB') and a plain container view ('NSVW'). The grip
// line of the docked tool bars ('SEPD') is in ToolBarDock.h.
//
// A view's image height, below which the separator never shrinks it, is
// its minimum height.

#include <QWidget>

#include "ui/kit/Application.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Pane.h"
#include "ui/kit/Windows.h"

namespace viewer {

inline constexpr kit::FourCharCode kSeparatorMoveClass = kit::FourChar("SEPM");
inline constexpr kit::FourCharCode kTabGroupClass = kit::FourChar("FTAB");
inline constexpr kit::FourCharCode kNSViewClass = kit::FourChar("NSVW");

class CSeparatorMove : public kit::GuardedWidget<QWidget>, public kit::Pane {
 public:
  CSeparatorMove(QWidget* parent, kit::PaneIDT id);
  // The screens whose largest height bounds the window's minimum height
  // (the system's unless set; not owned).
  void SetScreens(const kit::ScreenList* screens) { screens_ = screens; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QWidget* above_ = nullptr;
  QWidget* below_ = nullptr;
  int lastY_ = 0;
  int total_ = 0;
  const kit::ScreenList* screens_ = nullptr;
};

// Tab and Shift-Tab inside the group: from a linked field only to another
// linked field of the group (shown in its editable form), from anything
// else never to a linked field.
class CTabGroup : public kit::GuardedWidget<QWidget>, public kit::Pane {
 public:
  CTabGroup(QWidget* parent, kit::PaneIDT id);

 protected:
  bool focusNextPrevChild(bool next) override;
};

class CNSView : public kit::GuardedWidget<QWidget>, public kit::Pane {
 public:
  CNSView(QWidget* parent, kit::PaneIDT id) : kit::GuardedWidget<QWidget>(parent), kit::Pane(id) {}
};

void RegisterSplitterClasses();

}  // namespace viewer
