#pragma once
// Escape pressed as the window system delivers it: to the window that has
// the keyboard, which is the pop-up's own while a pop-up is open.

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace popupkeys {

// Opens the pop-up list of `list` and presses Escape in it; true when the
// list opened and is closed after the key.
inline bool EscapeInOpenPopUp(QComboBox* list) {
  list->showPopup();
  if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; })) return false;
  QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
  return QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; });
}

// Presses Escape in `window` once it has the keyboard back (the offscreen
// platform gives it back only when asked, as a window manager does at
// once). The window may be gone when this returns.
inline bool EscapeInWindow(QWidget* window) {
  window->activateWindow();
  if (!QTest::qWaitFor(
          [window] { return QGuiApplication::focusWindow() == window->windowHandle(); }))
    return false;
  QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
  return true;
}

}  // namespace popupkeys
