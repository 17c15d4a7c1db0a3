/*
 * Works out where docked tool bars lie, what a drop does and what a bar drag carries. Packing
 * changes only the `left` of considered bars, in two passes whose order matters. EncodeBarDrag and
 * DecodeBarDrag share one 8-byte layout and must be changed together. The remaining functions read
 * or fill a bar's placement entry.
 */
#include "ui/logic/DockLogic.h"

namespace viewer::dock {

void PackFromRight(std::vector<DockedBar>& bars, int32_t dockWidth) {
  int32_t limit = dockWidth - 2;
  std::vector<bool> done(bars.size(), false);
  for (size_t round = 0; round < bars.size(); ++round) {
    std::optional<size_t> pick;
    for (size_t i = 0; i < bars.size(); ++i) {
      if (done[i] || !bars[i].considered) continue;
      // The >= lets a later bar win on equal lefts; PackFromLeft uses < so that the earlier one
      // wins. Both passes thus keep such bars in the same order.
      if (!pick || bars[i].left >= bars[*pick].left) pick = i;
    }
    if (!pick) return;
    done[*pick] = true;
    DockedBar& bar = bars[*pick];
    // In a dock 100 wide the limit starts at 98. A bar at 80 with width 30 ends at 109, so it
    // moves to 69, and the next bar may end at 69, the shared column.
    if (bar.Right() > limit) bar.left -= bar.Right() - limit;
    limit = bar.left;
  }
}

void PackFromLeft(std::vector<DockedBar>& bars) {
  int32_t minimum = -1;
  std::vector<bool> done(bars.size(), false);
  for (size_t round = 0; round < bars.size(); ++round) {
    std::optional<size_t> pick;
    for (size_t i = 0; i < bars.size(); ++i) {
      if (done[i] || !bars[i].considered) continue;
      if (!pick || bars[i].left < bars[*pick].left) pick = i;
    }
    if (!pick) return;
    done[*pick] = true;
    DockedBar& bar = bars[*pick];
    if (bar.left < minimum) bar.left = minimum;
    minimum = bar.Right();
  }
}

void ArrangeBars(std::vector<DockedBar>& bars, int32_t dockWidth) {
  // The first pass can push bars left of -1 when they do not all fit. The second brings them back,
  // so any excess ends up on the right.
  PackFromRight(bars, dockWidth);
  PackFromLeft(bars);
}

int32_t PackedWidth(std::span<const DockedBar> bars) {
  // The first bar starts at -1 and each ends width - 1 columns further on,
  // where the next starts; the last right column is 2 short of the width.
  int32_t right = -1;
  for (const DockedBar& bar : bars)
    if (bar.considered) right += bar.width - 1;
  // Widths 50 and 30 give -1 + 49 + 29 = 77, hence 79: a dock that wide has its limit at 77.
  return right + 2;
}

DropAction DecideBarDrop(BarDrag kind, const Rect& item, const Rect& dockFrame) {
  const int32_t v = (item.top + item.bottom) / 2;
  const int32_t h = (item.left + item.right) / 2;
  const bool inside =
      h >= dockFrame.left && h < dockFrame.right && v >= dockFrame.top && v < dockFrame.bottom;
  if (kind == BarDrag::Docked) return inside ? DropAction::MoveDocked : DropAction::Float;
  return inside ? DropAction::Dock : DropAction::Nothing;
}

std::array<uint8_t, kBarDragSize> EncodeBarDrag(int32_t bar, int64_t processId) {
  std::array<uint8_t, kBarDragSize> bytes{};
  // Only the low 32 bits of the process id are carried, and DecodeBarDrag narrows its own id the
  // same way before comparing.
  const auto pid = static_cast<uint32_t>(processId);
  const auto number = static_cast<uint32_t>(bar);
  for (int i = 0; i < 4; ++i) {
    // Shifts fix the order as lowest byte first, whatever the machine's byte order.
    bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(number >> (8 * i));
    bytes[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(pid >> (8 * i));
  }
  return bytes;
}

std::optional<int32_t> DecodeBarDrag(std::span<const uint8_t> data, int64_t ourProcessId) {
  if (data.size() != kBarDragSize) return std::nullopt;
  uint32_t number = 0;
  uint32_t pid = 0;
  for (int i = 0; i < 4; ++i) {
    number |= static_cast<uint32_t>(data[static_cast<size_t>(i)]) << (8 * i);
    pid |= static_cast<uint32_t>(data[static_cast<size_t>(4 + i)]) << (8 * i);
  }
  if (pid != static_cast<uint32_t>(ourProcessId)) return std::nullopt;
  // Compared as unsigned, so a negative bar number is refused too.
  if (number >= static_cast<uint32_t>(kToolBarCount)) return std::nullopt;
  return static_cast<int32_t>(number);
}

BarState StateOf(const ToolBarPlacement& entry) {
  // Hidden takes precedence: a hidden bar reports Hidden even if its floating flag is set.
  if (entry.hidden) return BarState::Hidden;
  return entry.floating ? BarState::Floating : BarState::Docked;
}

ToolBarPlacement FirstEntry(int32_t windowLeft, int32_t windowTop, int32_t dockedLeft) {
  ToolBarPlacement entry;
  entry.stored = 1;
  // With `stored` also set, this flag makes IsAtDefaultPosition true for the new entry.
  entry.autoDock = 1;
  entry.floatingLeft = windowLeft;
  entry.floatingTop = windowTop;
  entry.dockedX = dockedLeft;
  entry.floating = 0;
  entry.hidden = 0;
  return entry;
}

bool IsAtDefaultPosition(const CWindowSettings* settings, int32_t bar) {
  ToolBarPlacement entry;
  if (!settings || !settings->GetToolBarPlacement(bar, &entry)) return true;
  return !(entry.stored && !entry.autoDock);
}

}  // namespace viewer::dock
