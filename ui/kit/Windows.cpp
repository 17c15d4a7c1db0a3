#include "ui/kit/Windows.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace kit {

std::vector<QRect> SystemScreenList::Screens() const {
  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
  return screens;
}

bool IsOnAScreen(QPoint point, const ScreenList& screens) {
  for (const QRect& screen : screens.Screens())
    if (screen.contains(point)) return true;  // QRect::contains includes the edges
  return false;
}

WindowBase::WindowBase(PaneIDT layoutId) : Pane(layoutId) {}

bool WindowBase::RestorePosition(QPoint topLeft, const ScreenList& screens) {
  if (!IsOnAScreen(topLeft, screens)) return false;
  // Placements are the content area's, as the placement hook reports them.
  if (QWidget* widget = Widget()) widget->setGeometry(QRect(topLeft, widget->size()));
  return true;
}

void WindowBase::ListenToMessage(MessageT message, void* param) {
  ProcessCommand(message, param);
}

void WindowBase::TellPlacement(const QRect& frame) {
  if (placementHook_) placementHook_(frame);
}

// ---- MainWindow ----

MainWindow::MainWindow(PaneIDT layoutId, const std::string& title) : WindowBase(layoutId) {
  setWindowTitle(QString::fromStdString(title));
  setCentralWidget(MakeChild<QWidget>(this));
  setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  ProcessCommand(kCmdQuit, nullptr);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  TellPlacement(geometry());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  TellPlacement(geometry());
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  KeyEvent key;
  if (TranslateKey(*event, key) && HandleKeyPress(key)) return event->accept();
  QMainWindow::keyPressEvent(event);
}

// ---- PaletteWindow ----

PaletteWindow::PaletteWindow(PaneIDT layoutId, const std::string& title, CommandT toggleCommand,
                             QWidget* parent)
    : WindowBase(layoutId), toggleCommand_(toggleCommand) {
  setParent(parent);
  setWindowTitle(QString::fromStdString(title));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
  setWidget(MakeChild<QWidget>(this));
  setFloating(true);
}

void PaletteWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  ProcessCommand(toggleCommand_, nullptr);
}

bool PaletteWindow::event(QEvent* event) {
  if (event->type() == QEvent::MouseButtonDblClick ||
      event->type() == QEvent::NonClientAreaMouseButtonDblClick) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    const int titleHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick ||
        mouse->position().y() < titleHeight) {
      Guarded("palette title", [&] { ProcessCommand(toggleCommand_, nullptr); });
      return true;
    }
  }
  return GuardedWidget<QDockWidget>::event(event);
}

void PaletteWindow::moveEvent(QMoveEvent* event) {
  QDockWidget::moveEvent(event);
  TellPlacement(geometry());
}

void PaletteWindow::resizeEvent(QResizeEvent* event) {
  QDockWidget::resizeEvent(event);
  TellPlacement(geometry());
}

// ---- FloatingWindow ----

FloatingWindow::FloatingWindow(PaneIDT layoutId, const std::string& title, CommandT toggleCommand,
                               QWidget* parent)
    : WindowBase(layoutId), toggleCommand_(toggleCommand) {
  setParent(parent, Qt::Tool);
  setWindowTitle(QString::fromStdString(title));
}

void FloatingWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  ProcessCommand(toggleCommand_, nullptr);
}

void FloatingWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  TellPlacement(geometry());
}

// ---- Dialog ----

Dialog::Dialog(PaneIDT layoutId, const std::string& title, QWidget* parent) : WindowBase(layoutId) {
  setParent(parent, windowFlags() | Qt::Dialog);
  setWindowTitle(QString::fromStdString(title));
}

void Dialog::ListenToMessage(MessageT message, void* param) {
  if (std::find(endMessages_.begin(), endMessages_.end(), message) != endMessages_.end()) {
    End(message);
  } else if (message < 0) {
    ProcessCommand(message, param);
  }
}

void Dialog::End(MessageT message) {
  endMessage_ = message;
  if (onEnd_) onEnd_();
}

void Dialog::keyPressEvent(QKeyEvent* event) {
  KeyEvent key;
  if (TranslateKey(*event, key)) {
    const bool commandPeriod = key.charCode == '.' && Has(key.modifiers, Modifiers::Command);
    PaneIDT button = 0;
    if (key.charCode == keys::kReturn || key.charCode == keys::kEnter) button = defaultButton_;
    if (key.charCode == keys::kEscape || commandPeriod) button = cancelButton_;
    if (button != 0) {
      auto& control = FindPaneAs<Control>(button);
      if (control.Widget()->isEnabled()) control.SimulateClick();
      return event->accept();
    }
    if (HandleKeyPress(key)) return event->accept();
  }
  event->ignore();
}

void Dialog::closeEvent(QCloseEvent* event) {
  event->ignore();
  ListenToMessage(kMsgCancel, nullptr);
}

}  // namespace kit
