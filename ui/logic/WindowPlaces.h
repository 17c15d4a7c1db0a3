#pragma once
// Where the Viewer's windows are remembered: the main window (layout 1000)
// and the ten palettes each have a fixed layout index in the window
// settings, a toggle command (the close box and a double click on the
// title strip send it) and either record their size or not. Recording is
// the windows' job after every move and resize; these functions decide
// what goes into the record so that the rules can be checked headless.

#include <array>
#include <cstdint>

#include "foundation/StatusRecords.h"

namespace viewer::places {

struct WindowKind {
  char classId[5];
  int32_t layout;
  int32_t index;     // layout index in the window settings
  int32_t command;   // the close box sends it (Quit for the main window)
  bool recordsSize;  // moves and resizes also write the size
};

inline constexpr std::array<WindowKind, kWindowCount> kWindowKinds = {{
    {"MAIN", 1000, kMainWindow, 10, true},
    {"FNAV", 10300, kNavigatorWindow, 32508, true},
    {"FTOL", 18000, kToolsWindow, 32515, true},
    {"FMAG", 6100, kMagnifierWindow, 32517, false},
    {"FDOT", 6000, kDotGainWindow, 32516, false},
    {"FDUP", 6300, kDuplexWindow, 32519, true},
    {"FSEL", 6400, kSelectionWindow, 6400, false},
    {"FTON", 6600, kToneCurveWindow, 32521, false},
    {"FSEP", 1300, kSeparationsWindow, 32523, true},
    {"FSPE", 9000, kSpectralWindow, 32529, false},
    {"FLIG", 9400, kLightSourceWindow, 32530, false},
}};

// The kind of a layout number; null for a layout that is not one of them.
const WindowKind* KindOfLayout(int32_t layout);

// Commands the main window sends when it comes to the front or loses it.
inline constexpr int32_t kCmdMainActivated = 32502;
inline constexpr int32_t kCmdMainDeactivated = 32501;

// A window's user bounds in global coordinates.
struct UserBounds {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// The record of layout index `index` after the window moved or was resized
// to `bounds`: the position always, the size for the windows that record
// it; the main window's zoomed word goes back to 0 (passed with the zoom
// bit only when a zoom was stored, since the merge takes the word only
// then).
WindowPlacement PlacementAfterMove(const WindowPlacement& stored, int32_t index,
                                   const UserBounds& bounds);
// The main window's record after it was zoomed (maximised) or unzoomed.
WindowPlacement PlacementAfterZoom(const WindowPlacement& stored, bool zoomed);

// Writes through the settings (nothing while the pointer is null); true when
// something was written.
bool RecordMove(CWindowSettings* settings, int32_t index, const UserBounds& bounds);
bool RecordZoom(CWindowSettings* settings, bool zoomed);

}  // namespace viewer::places
