#pragma once
// What the program learns from its desktop session: whether a display is
// there to open windows on, the locale chosen for messages, and the quit
// requests that arrive as signals (SIGTERM from the session or a script,
// SIGINT from a terminal). Signals are turned into bytes on a pipe that the
// event loop watches, so the quit runs on the main thread like any other.

#include <string>

namespace platform {

// True when a windowing system can be reached: DISPLAY or WAYLAND_DISPLAY
// is set, or QT_QPA_PLATFORM names a platform of its own (offscreen, ...).
bool HasGraphicalDisplay();

// The locale chosen for messages: LC_MESSAGES, else LANG; empty when
// neither is set.
std::string MessagesLocaleName();

// Catches SIGTERM and SIGINT from now on and answers the read end of the
// pipe that becomes readable when one arrives (the same descriptor on every
// call); -1 when the pipe cannot be made.
int QuitSignalDescriptor();

// Empties the pipe; answers how many quit signals arrived since last time.
int TakeQuitSignals();

}  // namespace platform
