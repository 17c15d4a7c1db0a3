#pragma once
// Whether a pane counts as active: palettes and floating tool bars stay
// active while the application is in front, whichever of its windows has
// the focus, so a pane is active when it is enabled and the application
// has an active window.

#include <QApplication>
#include <QWidget>

#include "ui/kit/Windows.h"

inline bool IsPaneActive(const QWidget* pane) {
  return pane->isEnabled() && QApplication::activeWindow() != nullptr;
}

// Whether a pane of a window follows the pointer: its window is in front,
// which the window's own palettes leave it when they take the keyboard
// (a click on one of their buttons, say).
inline bool IsPaneInFront(const QWidget* pane) {
  return pane->isEnabled() && kit::IsInFront(pane->window());
}
