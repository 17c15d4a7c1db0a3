#include "ui/kit/Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <memory>

namespace kit {

std::vector<QRect> SystemScreenList::Screens() const {
  std::vector<QRect> screens;
  for (QScreen* screen : QGuiApplication::screens()) screens.push_back(screen->geometry());
  return screens;
}

std::vector<QRect> SystemScreenList::AvailableAreas() const {
  std::vector<QRect> areas;
  for (QScreen* screen : QGuiApplication::screens()) areas.push_back(screen->availableGeometry());
  return areas;
}

QRect AvailableScreenArea(QPoint point) {
  QScreen* screen = QGuiApplication::screenAt(point);
  if (!screen) screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

bool IsOnAScreen(QPoint point, const ScreenList& screens) {
  for (const QRect& screen : screens.Screens())
    if (screen.contains(point)) return true;  // QRect::contains includes the edges
  return false;
}

bool IsInFront(const QWidget* window) {
  if (window->isActiveWindow()) return true;
  const QWidget* front = QApplication::activeWindow();
  if (!front || front->windowType() != Qt::Tool) return false;
  for (const QWidget* w = front; w; w = w->parentWidget())
    if (w == window) return true;
  return false;
}

// ---- FrontAfterDialogs ----

FrontAfterDialogs::FrontAfterDialogs(QWidget& home) : home_(home) {
  if (qApp) qApp->installEventFilter(this);
}

bool FrontAfterDialogs::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::ActivationChange)
    return false;
  // A dialog minimised or brought back by the window system neither opens
  // nor closes.
  if (type != QEvent::ActivationChange && event->spontaneous()) return false;
  if (!watched->isWidgetType()) return false;
  const auto* window = static_cast<QWidget*>(watched);
  if (!window->isWindow() || window->windowType() != Qt::Dialog) return false;
  Guarded("dialog front", [&] {
    if (type == QEvent::Show) {
      Opened(*window);
    } else if (type == QEvent::Hide) {
      Closed(*window);
    } else if (window->isHidden() && !window->isActiveWindow()) {
      // A dialog being hidden gives the front up just before it goes: it
      // had it when it closed.
      closingInFront_ = window;
    }
  });
  return false;
}

void FrontAfterDialogs::Opened(const QWidget& dialog) {
  if (closingInFront_ == &dialog) closingInFront_ = nullptr;
  QWidget* front = QApplication::activeWindow();
  openers_[&dialog] = front != &dialog ? front : nullptr;
}

void FrontAfterDialogs::Closed(const QWidget& dialog) {
  QPointer<QWidget> opener;
  if (auto found = openers_.find(&dialog); found != openers_.end()) {
    opener = found->second;
    openers_.erase(found);
  }
  const bool inFront = closingInFront_ == &dialog;
  closingInFront_ = nullptr;
  if (!inFront) return;
  const auto usable = [](const QWidget* window) {
    return window && window->isVisible() && !window->isMinimized();
  };
  QWidget* back = usable(opener) ? opener.data() : &home_;
  if (!usable(back)) return;
  // Now that the dialog is gone, so that the window system does not take
  // the request for one under a modal dialog.
  back->raise();
  back->activateWindow();
}

namespace {

int gProgramPlacing = 0;

}  // namespace

ProgramPlacing::ProgramPlacing() {
  ++gProgramPlacing;
}

ProgramPlacing::~ProgramPlacing() {
  if (--gProgramPlacing > 0) return;
  // Where the program left its windows is its place too: a hidden window
  // moved meanwhile, and one moved by a window manager that answers later,
  // is reported there after this.
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* window = dynamic_cast<WindowBase*>(widget))
      window->NoteProgramPlace(widget->geometry());
}

bool ProgramPlacing::Active() {
  return gProgramPlacing > 0;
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

void WindowBase::RecordPlacement() {
  QWidget* widget = Widget();
  if (widget && placementHook_) placementHook_(widget->geometry());
}

void WindowBase::NoteProgramPlace(const QRect& frame) {
  if (std::find(programPlaces_.begin(), programPlaces_.end(), frame) != programPlaces_.end())
    return;
  // A few suffice: the reports of a fit come soon after it.
  constexpr size_t kKept = 8;
  if (programPlaces_.size() >= kKept) programPlaces_.erase(programPlaces_.begin());
  programPlaces_.push_back(frame);
}

void WindowBase::TellPlacement(const QRect& frame) {
  if (ProgramPlacing::Active()) {
    NoteProgramPlace(frame);
    return;
  }
  if (std::find(programPlaces_.begin(), programPlaces_.end(), frame) != programPlaces_.end())
    return;
  // The user moved it: a place the program gave it before is the user's
  // again when the user puts it back there.
  programPlaces_.clear();
  if (placementHook_) placementHook_(frame);
}

// ---- TitleStrip ----

TitleStrip::TitleStrip(QWidget* window, const QString& title)
    : QWidget(window), window_(window), title_(title) {
  setFixedHeight(kHeight);
  auto* close = MakeChild<QToolButton>(this);
  close->setText(QStringLiteral("\u00d7"));
  close->setAutoRaise(true);
  close->setFocusPolicy(Qt::NoFocus);
  close->setFixedSize(kHeight - 2, kHeight - 2);
  connect(close, &QToolButton::clicked, this, [this] {
    Guarded("title strip close box", [this] {
      if (onClose) onClose();
    });
  });
  closeBox_ = close;
}

void TitleStrip::SetTitle(const QString& title) {
  title_ = title;
  update();
}

void TitleStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  closeBox_->move(1, 1);
}

void TitleStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window).darker(112));
  painter.setPen(palette().color(QPalette::Mid));
  painter.drawLine(0, height() - 1, width() - 1, height() - 1);
  QFont font = painter.font();
  font.setPixelSize(kHeight - 5);
  painter.setFont(font);
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawText(rect().adjusted(kHeight + 2, 0, -2, 0), Qt::AlignCenter, title_);
}

void TitleStrip::mousePressEvent(QMouseEvent* event) {
  press_ = Press::None;
  if (event->button() != Qt::LeftButton) return event->ignore();
  pressGlobal_ = event->globalPosition().toPoint();
  const bool control = event->modifiers().testFlag(Qt::ControlModifier);
  if (control && onControlDrag) {
    press_ = Press::ControlDrag;
    return event->accept();
  }
  if (isDocked && isDocked()) return event->ignore();  // the dock moves it
  press_ = Press::Move;
  grabOffset_ = pressGlobal_ - window_->frameGeometry().topLeft();
  event->accept();
}

void TitleStrip::mouseMoveEvent(QMouseEvent* event) {
  if (press_ == Press::None) return event->ignore();
  const QPoint now = event->globalPosition().toPoint();
  if (now == pressGlobal_) return;
  if (press_ == Press::ControlDrag) {
    press_ = Press::None;
    Guarded("title strip drag", [this] { onControlDrag(pressGlobal_); });
    return;
  }
  // The system's move where it offers one; our own otherwise. Either way
  // the window's move handler records the new place.
  if (QWindow* handle = window_->windowHandle(); handle && handle->startSystemMove()) {
    press_ = Press::None;
    return;
  }
  window_->move(now - grabOffset_);
}

void TitleStrip::mouseReleaseEvent(QMouseEvent* event) {
  if (press_ == Press::None) return event->ignore();
  press_ = Press::None;  // a Ctrl-click that never moved does nothing
}

void TitleStrip::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  press_ = Press::None;
  Guarded("title strip double click", [this] {
    if (onDoubleClick) onDoubleClick();
  });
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

void MainWindow::SetActivationCommands(CommandT activated, CommandT deactivated) {
  activated_ = activated;
  deactivated_ = deactivated;
  // The front also comes back through the window's own palettes and
  // tool-bar windows, whose activation reaches no event of this window.
  if (qApp) qApp->installEventFilter(this);
  if (!frontAfterDialogs_) frontAfterDialogs_ = std::make_unique<FrontAfterDialogs>(*this);
}

bool MainWindow::InUserState() const {
  return !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    NoteActivation();
    FollowFront(true);
  } else if (event->type() == QEvent::WindowStateChange) {
    const bool zoomed = windowState().testFlag(Qt::WindowMaximized);
    if (zoomed != zoomed_) {
      zoomed_ = zoomed;
      if (zoomHook_) zoomHook_(zoomed);
    }
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A palette that takes the front from another window (a message box,
  // another program) brings it back with it. The floaters never take it
  // away: one closed while it has the keyboard leaves no window active
  // until the window system gives it to another, and the main window's
  // state would come and go with it.
  if (event->type() == QEvent::ActivationChange && watched != this && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->isWindow())
    Guarded("main window front", [this] {
      NoteActivation();
      FollowFront(false);
    });
  // The window's input as the window system delivers it, before any of its
  // panes: pointer events that a popup menu takes for the menu bar never
  // come this way.
  if (watched->isWindowType() && watched == windowHandle()) NoteInput(*event);
  return QMainWindow::eventFilter(watched, event);
}

QWidget* MainWindow::FrontWindow() const {
  if (frontWindow_ && frontWindow_->isVisible()) return frontWindow_;
  return QApplication::activeWindow();
}

void MainWindow::NoteActivation() {
  QWidget* active = QApplication::activeWindow();
  if (active == active_) return;
  QWidget* was = active_;
  active_ = active;
  if (!active) return;
  // A palette, a floating tool bar or a modeless dialog of the window.
  const bool fromFloater = active == this && was && was != this &&
                           (was->windowType() == Qt::Tool || was->windowType() == Qt::Dialog) &&
                           was->parentWidget() && was->parentWidget()->window() == this;
  activatedFrom_ = fromFloater ? was : nullptr;
  frontWindow_ = active;
}

void MainWindow::NoteInput(const QEvent& event) {
  const QEvent::Type type = event.type();
  const bool press = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick;
  if (!press && type != QEvent::MouseMove && type != QEvent::Wheel && type != QEvent::KeyPress)
    return;
  bool onMenuBar = false;
  if (type != QEvent::KeyPress) {
    const QPoint at = static_cast<const QSinglePointEvent&>(event).position().toPoint();
    const QWidget* bar = menuWidget();
    onMenuBar = bar && bar->isVisible() && bar->geometry().contains(at);
  }
  // The press that activated the window is its first input since: input
  // in between (the pointer moving in from the title bar, a key) shows
  // that the operator brought the window forward by other means.
  QWidget* from = activatedFrom_;
  activatedFrom_ = nullptr;
  if (onMenuBar) {
    if (press && from && from->isVisible()) frontWindow_ = from;
  } else if (type != QEvent::MouseMove) {
    frontWindow_ = this;
  }
}

void MainWindow::FollowFront(bool mayLeave) {
  // Going to one of the window's own palettes leaves it in front, as does
  // coming back from one.
  const bool front = IsInFront(this);
  if (front == front_ || (!front && !mayLeave)) return;
  front_ = front;
  const CommandT command = front ? activated_ : deactivated_;
  if (command != 0) ProcessCommand(command, nullptr);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (isVisible() && InUserState()) TellPlacement(geometry());
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (isVisible() && InUserState()) TellPlacement(geometry());
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  KeyEvent key;
  if (TranslateKey(*event, key) && HandleKeyPress(key)) return event->accept();
  QMainWindow::keyPressEvent(event);
}

bool PassKeyToOwner(QWidget& floater, QKeyEvent& event) {
  QWidget* over = floater.parentWidget() ? floater.parentWidget()->window() : nullptr;
  if (!floater.isWindow() || !over || over == &floater || !over->isVisible()) return false;
  QWidget* target = over->focusWidget();
  if (!target || !target->isVisible() || !target->isEnabled()) target = over;
  // Delivered as Qt delivers a key: to the target, then up its parents
  // until one takes it.
  const std::unique_ptr<QKeyEvent> passed(event.clone());
  QApplication::sendEvent(target, passed.get());
  event.accept();
  return true;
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
  scroller_ = MakeChild<QScrollArea>(this);
  scroller_->setFrameShape(QFrame::NoFrame);
  scroller_->setWidgetResizable(true);
  content_ = MakeChild<QWidget>(scroller_);
  scroller_->setWidget(content_);
  scroller_->installEventFilter(this);
  setWidget(scroller_);
  strip_ = MakeChild<TitleStrip>(this, windowTitle());
  strip_->onClose = [this] { close(); };
  strip_->onDoubleClick = [this] { ProcessCommand(toggleCommand_, nullptr); };
  strip_->isDocked = [this] { return !isFloating(); };
  setTitleBarWidget(strip_);
  setFloating(true);
}

QSize PaletteWindow::FullSize() const {
  const QSize content = contentSize_.isValid() ? contentSize_ : content_->size();
  // A floating palette draws a frame around the strip and the content.
  const int frame = 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this);
  return QSize(content.width() + frame, content.height() + TitleStrip::kHeight + frame);
}

void PaletteWindow::FitToContent(QSize content, bool resizable) {
  // The size (and a move to stay on the screen) is the program's choice:
  // the place stored is still the one the user gave the palette.
  const ProgramPlacing placing;
  contentSize_ = content;
  // The content never gets smaller than its layout: the palette scrolls.
  content_->setMinimumSize(contentSize_);
  const QSize full = FullSize();
  const QSize frame = full - contentSize_;
  const QRect room = AvailableScreenArea(isVisible() ? geometry().center() : QPoint());
  // A palette taller than the screen scrolls down; its scroll bar takes
  // room beside the content, which is added, else the content lost that
  // width, a second bar appeared below it and the right-hand controls (the
  // edit toggles) were out of sight. The same across.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
  QSize needed = full;
  if (full.height() > room.height()) needed.rwidth() += bar;
  if (full.width() > room.width()) needed.rheight() += bar;
  const QSize shown = needed.boundedTo(room.size());
  // The dock's layout takes its limits from the scroll area's.
  if (resizable) {
    scroller_->setMinimumSize(std::min(contentSize_.width(), 120),
                              std::min(contentSize_.height(), 60));
    scroller_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  } else {
    scroller_->setMinimumSize(shown - frame);
    scroller_->setMaximumSize(contentSize_ + (needed - full));
  }
  // The dock's limits follow at once, so that the new size is allowed.
  if (layout()) layout()->activate();
  resize(shown);
  // Grown past the screen's foot (a measuring tool's panel shown), the
  // palette moves up so that all of it stays on the screen; grown past its
  // right edge (a scroll bar's room added), it moves left.
  if (isVisible() && isFloating()) {
    const QRect frame = frameGeometry();
    const int over = std::min(frame.bottom() - room.bottom(), frame.top() - room.top());
    const int beyond = std::min(frame.right() - room.right(), frame.left() - room.left());
    if (over > 0 || beyond > 0) move(pos() - QPoint(std::max(beyond, 0), std::max(over, 0)));
  }
}

std::optional<QPoint> FreePlaceBeside(const QRect& anchor, QSize size, const QRect& room,
                                      const std::vector<QRect>& taken) {
  constexpr int kGap = 4;
  std::vector<int> columns;
  const auto addColumn = [&](int x) {
    if (x >= room.left() && x + size.width() - 1 <= room.right()) columns.push_back(x);
  };
  addColumn(anchor.right() + 1 + kGap);
  addColumn(anchor.left() - kGap - size.width());
  for (int x = room.right() + 1 - size.width(); x >= room.left(); x -= size.width() + kGap)
    addColumn(x);
  for (const QRect& frame : taken) {
    addColumn(frame.right() + 1 + kGap);
    addColumn(frame.left() - kGap - size.width());
  }
  const int top = std::clamp(anchor.top(), room.top(), room.bottom());
  std::vector<int> rows = {top};
  // A palette taller than the room below the anchor's top rises until its
  // foot is the screen's: else no row fitted and it fell back over the
  // window (its side panel) with free room beside it.
  if (top + size.height() - 1 > room.bottom())
    rows.push_back(std::max(room.top(), room.bottom() + 1 - size.height()));
  for (const QRect& frame : taken)
    if (frame.bottom() + 1 + kGap > top) rows.push_back(frame.bottom() + 1 + kGap);
  std::sort(rows.begin(), rows.end());
  for (int x : columns)
    for (int y : rows) {
      const QRect place(QPoint(x, y), size);
      if (!room.contains(place)) break;
      if (std::none_of(taken.begin(), taken.end(),
                       [&](const QRect& frame) { return frame.intersects(place); }))
        return place.topLeft();
    }
  return std::nullopt;
}

QPoint PlaceForPalette(const PaletteRoom& placing, QSize size, const QRect& room) {
  std::vector<QRect> kept = placing.taken;
  kept.insert(kept.end(), placing.spared.begin(), placing.spared.end());
  if (const std::optional<QPoint> free =
          FreePlaceBeside(placing.anchor.adjusted(0, placing.offset, 0, 0), size, room, kept))
    return *free;
  const auto onScreen = [&](int x, int y) {
    return QPoint(
        std::clamp(x, room.left(), std::max(room.left(), room.right() - size.width() + 1)),
        std::clamp(y, room.top(), std::max(room.top(), room.bottom() - size.height() + 1)));
  };
  const QRect area = placing.area & room;
  if (area.isEmpty()) {
    int x = placing.anchor.right() + 1 + 4;
    if (x + size.width() - 1 > room.right()) x = placing.anchor.right() - size.width() - 4;
    return onScreen(x, placing.anchor.top() + placing.offset);
  }
  // Over the area, from its top right (the columns from its right edge):
  // the page there is covered, the palettes shown and what lies beside the
  // area are not.
  if (const std::optional<QPoint> over = FreePlaceBeside(area, size, area, placing.taken))
    return *over;
  return onScreen(std::max(area.left(), area.right() + 1 - size.width()), area.top());
}

void PaletteWindow::PlaceBeside(const QRect& anchor, int offset, const std::vector<QRect>& taken) {
  PlaceBeside(PaletteRoom{.anchor = anchor, .offset = offset, .taken = taken});
}

void PaletteWindow::PlaceBeside(const PaletteRoom& placing) {
  const QRect room = AvailableScreenArea(placing.anchor.center());
  QSize size = FullSize().boundedTo(room.size());
  if (size != this->size()) resize(size.expandedTo(minimumSize()).boundedTo(maximumSize()));
  move(PlaceForPalette(placing, this->size(), room));
}

void PaletteWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  ProcessCommand(toggleCommand_, nullptr);
}

void PaletteWindow::keyPressEvent(QKeyEvent* event) {
  if (!isFloating() || !PassKeyToOwner(*this, *event)) QDockWidget::keyPressEvent(event);
}

bool PaletteWindow::eventFilter(QObject* watched, QEvent* event) {
  // The scroll area would take the page and arrow keys that its panes leave
  // (scrolling or not): a floating palette passes them on instead.
  if (watched == scroller_ && event->type() == QEvent::KeyPress && isFloating()) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QDockWidget::eventFilter(watched, event);
}

void PaletteWindow::moveEvent(QMoveEvent* event) {
  QDockWidget::moveEvent(event);
  // Docked, the frame is the dock's business, not a placement.
  if (isVisible() && isFloating()) TellPlacement(geometry());
}

void PaletteWindow::resizeEvent(QResizeEvent* event) {
  QDockWidget::resizeEvent(event);
  // Docked, the frame is the dock's business, not a placement.
  if (isVisible() && isFloating()) TellPlacement(geometry());
}

// ---- FloatingWindow ----

FloatingWindow::FloatingWindow(PaneIDT layoutId, const std::string& title, CommandT toggleCommand,
                               QWidget* parent)
    : WindowBase(layoutId), toggleCommand_(toggleCommand) {
  setParent(parent, Qt::Tool);
  setWindowTitle(QString::fromStdString(title));
}

TitleStrip* FloatingWindow::AddTitleStrip() {
  if (strip_) return strip_;
  const QList<QWidget*> panes = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QWidget* pane : panes) pane->move(pane->pos() + QPoint(0, TitleStrip::kHeight));
  const bool shown = isVisible();
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  strip_ = MakeChild<TitleStrip>(this, windowTitle());
  strip_->setGeometry(0, 0, width(), TitleStrip::kHeight);
  strip_->onClose = [this] { close(); };
  resize(width(), height() + TitleStrip::kHeight);
  if (shown) show();
  return strip_;
}

void FloatingWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  ProcessCommand(toggleCommand_, nullptr);
}

void FloatingWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (strip_) strip_->resize(width(), TitleStrip::kHeight);
}

void FloatingWindow::keyPressEvent(QKeyEvent* event) {
  if (!PassKeyToOwner(*this, *event)) QWidget::keyPressEvent(event);
}

void FloatingWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (isVisible()) TellPlacement(geometry());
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
