#pragma once
// The modifier keys of the roam pane, the rulers and the corner box:
// "control" is the Ctrl key, which the toolkit reports as Command (these
// gestures give Command no meaning of its own), or the Control key; "shift"
// is either shift key.

#include "ui/kit/Events.h"

namespace roamview {

inline bool ControlDown(kit::Modifiers m) {
  return kit::Has(m,
                  kit::Modifiers::Command | kit::Modifiers::Control | kit::Modifiers::RightControl);
}

inline bool ShiftDown(kit::Modifiers m) {
  return kit::Has(m, kit::Modifiers::Shift | kit::Modifiers::RightShift);
}

}  // namespace roamview
