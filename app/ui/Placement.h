#pragma once
// Restoring a window's stored placement: the position only when the stored
// top-left corner lies on an active screen (edges included), the size only
// when both the window allows it and one was stored and it lies within the
// window's limits (a width below the minimum, stored before the minimum
// grew, is widened to it), the zoomed (maximised) state only for a window whose
// mask allows it (the main window). Nothing else is ever applied, and what
// does not fit is ignored silently. The window then lies within the screen
// its top-left corner is on, whatever the pixel ratio it was stored at.

#include <QMargins>

#include "foundation/StatusRecords.h"
#include "ui/ViewerWindows.h"

class QWidget;

namespace viewer {

// The window's frame (title bar and borders); one not framed yet gets room
// for them as the style draws them.
QMargins FrameMargins(const QWidget& widget);

// Makes the window no larger than the screen its top-left corner lies on
// and moves it inside that screen; a screen too small for its minimum size
// lowers that minimum to the screen's available area.
void KeepOnItsScreen(QWidget& widget, const kit::ScreenList& screens);

// Applies one placement record to the window.
void ApplyPlacement(kit::WindowBase& window, const WindowPlacement& placement,
                    const kit::ScreenList& screens);

// Applies the stored placement of layout index 0 to 10 from the settings
// that `settings` points to (nothing without them). The pointer is null
// while the placement is applied, so that the window's own move and resize
// handlers record nothing; it is set back afterwards.
void RestorePlacement(kit::WindowBase& window, int32_t index, CWindowSettings*& settings,
                      const kit::ScreenList& screens);

}  // namespace viewer
