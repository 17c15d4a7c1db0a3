#include "Client/kit/WindowConventions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace ckit {
namespace {

// Shows the whole text of a cut cell over the view's viewport.
class CutTextToolTips : public QObject {
 public:
  explicit CutTextToolTips(QAbstractItemView* view) : QObject(view), view_(view) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || watched != view_->viewport()) return false;
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    if (!index.isValid() || index.data(Qt::ToolTipRole).isValid()) return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect cell = view_->visualRect(index);
    if (!text.isEmpty() && NeededWidth(index) > cell.width()) {
      QToolTip::showText(help->globalPos(), text, view_->viewport(), cell);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }

 private:
  // The width the cell's delegate asks for to show icon and text whole.
  int NeededWidth(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    option.initFrom(view_);
    option.font = view_->font();
    option.fontMetrics = view_->fontMetrics();
    const int icon = view_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_);
    option.decorationSize = view_->iconSize().isValid() ? view_->iconSize() : QSize(icon, icon);
    option.rect = view_->visualRect(index);
    return view_->itemDelegateForIndex(index)->sizeHint(option, index).width();
  }

  QAbstractItemView* view_;
};

// Escape belongs to an open pop-up (a list, a completion, a menu): it
// closes the pop-up alone. A combo box's list closes itself when Escape is
// offered to it as a shortcut's key but leaves the key unclaimed, and a
// completion hands it to its field, which does not claim it either: the
// window's Escape would close the window too. While a pop-up is open the
// key is claimed here, before any shortcut is tried, and goes to the
// pop-up as a key press. A pop-up that closed on the offer would leave the
// press to the window's focus widget, and a dialog ends on an Escape
// nobody takes: that press is eaten.
class PopUpTakesEscape : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
      return false;
    if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) return false;
    if (event->type() == QEvent::ShortcutOverride) {
      offeredTo_ = QApplication::activePopupWidget();
      if (offeredTo_) event->accept();
      return false;
    }
    const bool closedOnTheOffer = offeredTo_ && !offeredTo_->isVisible();
    offeredTo_.clear();
    return closedOnTheOffer;
  }

 private:
  // The pop-up open when Escape was last offered as a shortcut's key.
  QPointer<QWidget> offeredTo_;
};

constexpr const char* kEscapeShortcut = "ckitEscapeShortcut";

}  // namespace

void CloseWithKeys(QWidget* window) {
  // Twice the same keys would make both shortcuts ambiguous: neither fires.
  constexpr const char* kInstalled = "ckitCloseWithKeys";
  if (!window || window->property(kInstalled).toBool()) return;
  window->setProperty(kInstalled, true);
  constexpr const char* kPopUpsTakeEscape = "ckitPopUpsTakeEscape";
  if (qApp && !qApp->property(kPopUpsTakeEscape).toBool()) {
    qApp->setProperty(kPopUpsTakeEscape, true);
    qApp->installEventFilter(new PopUpTakesEscape(qApp));
  }
  for (const QKeySequence& keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    if (keys == QKeySequence(Qt::Key_Escape)) shortcut->setObjectName(kEscapeShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [window] { window->close(); });
  }
}

void EscapeClicks(QWidget* window, QAbstractButton* button) {
  if (!window || !button) return;
  CloseWithKeys(window);
  auto* escape = window->findChild<QShortcut*>(kEscapeShortcut, Qt::FindDirectChildrenOnly);
  if (!escape) return;
  QObject::disconnect(escape, &QShortcut::activated, nullptr, nullptr);
  QObject::connect(escape, &QShortcut::activated, button, [button] {
    if (button->isEnabled()) button->click();
  });
}

QRect FitInside(const QRect& frame, const QRect& area) {
  if (!area.isValid()) return frame;
  QRect fitted(frame.topLeft(), frame.size().boundedTo(area.size()));
  fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() + 1 - fitted.width()));
  fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() + 1 - fitted.height()));
  return fitted;
}

namespace {

QScreen* ScreenOf(const QWidget* window) {
  return window->screen() ? window->screen() : QApplication::primaryScreen();
}

// The window's frame; a window not shown yet has none, so room for a title
// bar and borders is kept.
QMargins FrameOf(const QWidget* window) {
  QMargins frame(window->geometry().left() - window->frameGeometry().left(),
                 window->geometry().top() - window->frameGeometry().top(),
                 window->frameGeometry().right() - window->geometry().right(),
                 window->frameGeometry().bottom() - window->geometry().bottom());
  if (frame.isNull()) {
    const int border = window->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    frame = QMargins(border, title + border, border, border);
  }
  return frame;
}

// Fits the window's frame inside its screen's area.
void FitToScreen(QWidget* window) {
  QScreen* screen = ScreenOf(window);
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QMargins frame = FrameOf(window);
  const QRect fitted = FitInside(window->geometry() + frame, area);
  window->resize((fitted - frame).size().expandedTo(QSize(1, 1)));
  window->move(fitted.topLeft());
}

// Fits the window again with its real frame once the window manager has
// framed it, unless it was resized from `placed` meanwhile.
void RefitWhenFramed(QWidget* window, QSize placed) {
  QTimer::singleShot(200, window, [window = QPointer<QWidget>(window), placed] {
    if (window && window->isVisible() && window->size() == placed && !window->isMaximized() &&
        !window->isFullScreen())
      FitToScreen(window);
  });
}

// Once the window is shown, fits it again with its real frame.
class RefitWhenShown : public QObject {
 public:
  explicit RefitWhenShown(QWidget* window)
      : QObject(window), window_(window), placed_(window->size()) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      window_->removeEventFilter(this);
      RefitWhenFramed(window_, placed_);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
  QSize placed_;
};

}  // namespace

void PlaceInsideScreen(QWidget* window) {
  if (!window) return;
  if (window->isVisible()) {
    // Moved before its frame is known, it would be lifted by the frame's
    // height it was given room for.
    RefitWhenFramed(window, window->size());
    return;
  }
  FitToScreen(window);
  window->installEventFilter(new RefitWhenShown(window));
}

QSize RoomOnScreen(const QWidget* window) {
  QScreen* screen = window ? ScreenOf(window) : nullptr;
  if (!screen) return {};
  const QMargins frame = FrameOf(window);
  return screen->availableGeometry().size().shrunkBy(frame).expandedTo(QSize(1, 1));
}

void ShowCutTextsAsToolTips(QAbstractItemView* view) {
  if (!view) return;
  view->viewport()->installEventFilter(new CutTextToolTips(view));
}

}  // namespace ckit
