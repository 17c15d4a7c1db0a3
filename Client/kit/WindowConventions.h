#pragma once
// What every window of the Client does alike, in one place: Escape and
// Ctrl+W close a window as its close box does (a window with something to
// confirm asks in its close handling, as it does for the close box; a
// window whose close box carries something out has Escape click its Cancel
// instead); a window opens inside the available area of its screen at any
// device pixel ratio; and a list cell whose text is cut shows the whole
// text as its tool tip. (Return and a window's default button:
// DefaultButton.h.)

#include <QRect>

class QAbstractButton;
class QAbstractItemView;
class QWidget;

namespace ckit {

// Escape and Ctrl+W close `window` (QWidget::close, the close box's path).
// While a pop-up is open (a list, a completion, a menu), Escape closes the
// pop-up only.
void CloseWithKeys(QWidget* window);
// Escape clicks `button` instead (a window whose Cancel is not its close
// box: Escape dismisses, it never confirms); Ctrl+W still closes the
// window. The keys are installed when they are not yet.
void EscapeClicks(QWidget* window, QAbstractButton* button);

// `frame` moved and, where larger, cut to lie inside `area`.
QRect FitInside(const QRect& frame, const QRect& area);
// The window's frame inside the available area of the screen it is on (the
// primary one before it is shown): restored or default sizes that a device
// pixel ratio makes larger than the screen shrink to it. A window already
// shown is fitted once its window manager has framed it.
void PlaceInsideScreen(QWidget* window);
// The largest size of the window, without its frame, that fits the
// available area of its screen (of the primary one before it is shown);
// invalid without a screen.
QSize RoomOnScreen(const QWidget* window);

// A cell of `view` whose text does not fit its column shows the whole text
// as its tool tip (cells that carry their own tool tip keep it).
void ShowCutTextsAsToolTips(QAbstractItemView* view);

}  // namespace ckit
