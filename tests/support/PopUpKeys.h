#pragma once
// Escape pressed as the window system delivers it: to the window that has
// the keyboard, and Qt hands it to the open pop-up.

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace popupkeys {

// Opens the pop-up list of `list` and presses Escape in the list's window
// (the offscreen platform may leave the keyboard with a sheet's parent
// window); true when the list opened and is closed after the key.
inline bool EscapeInOpenPopUp(QComboBox* list) {
  list->showPopup();
  if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; })) return false;
  QTest::keyClick(list->window()->windowHandle(), Qt::Key_Escape);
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
