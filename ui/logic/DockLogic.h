#pragma once
// The decisions of the tool-bar dock, free of the widgets: how the docked
// bars are packed (neighbours share one pixel column, the first starts at
// -1, bars are pushed in from the dock's right edge and then apart from the
// left; hidden bars keep their places), what a dropped bar does, what a bar
// drag carries, and the bar's state from its tool-bar entry.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "foundation/StatusRecords.h"

namespace viewer::dock {

// One subpane of the dock, in the dock's subpane order.
struct DockedBar {
  int32_t left = 0;
  int32_t width = 0;
  // Shown, or would be shown with the dock: only these are packed.
  bool considered = true;
  int32_t Right() const { return left + width - 1; }
};

// Right ends pushed in to the dock's width - 2, from the rightmost bar on
// (on equal lefts the later one first).
void PackFromRight(std::vector<DockedBar>& bars, int32_t dockWidth);
// Left ends pushed apart from -1, from the leftmost bar on (on equal lefts
// the earlier one first).
void PackFromLeft(std::vector<DockedBar>& bars);
// PackFromRight, then PackFromLeft.
void ArrangeBars(std::vector<DockedBar>& bars, int32_t dockWidth);
// The least dock width in which the considered bars, packed, all end
// inside (at the width - 2 at most): ArrangeBars on a dock that wide
// leaves none sticking out on the right.
int32_t PackedWidth(std::span<const DockedBar> bars);
// The left where a bar dropped at `left` lands before packing: never left
// of -1.
inline int32_t DroppedLeft(int32_t left) {
  return left < -1 ? -1 : left;
}

// A rectangle with exclusive right and bottom.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

enum class BarDrag { Docked, Floating };  // a grip drag, a floating window's Ctrl-drag
enum class DropAction { Nothing, MoveDocked, Float, Dock };

// What a bar dropped with outline `item` (local to the dock) does: its
// centre inside the dock's frame moves a docked bar or docks a floating
// one; outside, a docked bar floats there and a floating one stays.
DropAction DecideBarDrop(BarDrag kind, const Rect& item, const Rect& dockFrame);

// The data of a bar drag: the bar number and the sending process, so that
// an item from another process (or a stale one) is refused.
inline constexpr size_t kBarDragSize = 8;
std::array<uint8_t, kBarDragSize> EncodeBarDrag(int32_t bar, int64_t processId);
// The bar number when the data is ours and names a bar 0 to 5.
std::optional<int32_t> DecodeBarDrag(std::span<const uint8_t> data, int64_t ourProcessId);

enum class BarState { Docked, Floating, Hidden };
BarState StateOf(const ToolBarPlacement& entry);

// The entry a bar without one starts with: docked at its default position.
ToolBarPlacement FirstEntry(int32_t windowLeft, int32_t windowTop, int32_t dockedLeft);
// False only when the bar has a valid entry whose default-position flag is
// clear (the user has placed it).
bool IsAtDefaultPosition(const CWindowSettings* settings, int32_t bar);

}  // namespace viewer::dock
