#pragma once
// The status record's fields under the names the core's view commands use.
// The record itself (foundation/StatusRecords.h) names its fields by what
// they store; the core names them by the command that switches them.
//
// The duplex back-side value is the record's density scale (a float at 468,
// GetDensityScale / SetDensityScale). The paper mode is the orientation code
// the page is shown in (a job remembers its own). The two float display
// values have no stored field: the core keeps them in memory.

#include "foundation/StatusRecords.h"

inline constexpr StatusField kStatusTrapBlack = kStatusBlackHalf;    // 1 off, 2 on
inline constexpr StatusField kStatusTrapColor = kStatusAllHalf;      // 1 off, 3 on
inline constexpr StatusField kStatusViewBlack = kStatusGrey;         // 1 off, 2 on
inline constexpr StatusField kStatusViewMode = kStatusRoamSpeed;     // 1 to 3
inline constexpr StatusField kStatusPaperMode = kStatusOrientation;  // 0 to 7
// The duplex view and its window share one setting: 1 on, 2 off.
inline constexpr StatusField kStatusDuplexView = kStatusDuplexWindow;

// The side panel as the core reads the stored value: 1 shown, 2 hidden (the
// default 1 shows it). Stored values are kept as they are.
inline bool IsSidePanelShown(const CStatusRecord& status) {
  return status.GetValue(kStatusSidePanel) != 2;
}
