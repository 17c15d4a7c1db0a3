#pragma once
// Whether a pane counts as active: palettes and floating tool bars stay
// active while the application is in front, whichever of its windows has
// the focus, so a pane is active when it is enabled and the application
// has an active window.

#include <QApplication>
#include <QWidget>

inline bool IsPaneActive(const QWidget* pane) {
  return pane->isEnabled() && QApplication::activeWindow() != nullptr;
}
