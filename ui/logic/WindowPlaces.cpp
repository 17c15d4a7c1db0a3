/*
 * Updates the remembered placement of a window after a move or zoom. RecordMove and RecordZoom
 * read the stored record, let the matching PlacementAfter function derive a new one from it, and
 * write that back; if the read fails, nothing is written.
 */
#include "ui/logic/WindowPlaces.h"

namespace viewer::places {

const WindowKind* KindOfLayout(int32_t layout) {
  for (const WindowKind& kind : kWindowKinds)
    if (kind.layout == layout) return &kind;
  return nullptr;
}

WindowPlacement PlacementAfterMove(const WindowPlacement& stored, int32_t index,
                                   const UserBounds& bounds) {
  // Starting from the stored record keeps what this move does not set, such as the old size of a
  // palette that records only its position.
  WindowPlacement next = stored;
  next.storedParts |= kPlacedPosition;
  next.left = bounds.left;
  next.top = bounds.top;
  // The index is used as a position in kWindowKinds, so the table's rows must stay in index order.
  if (index >= 0 && index < kWindowCount && kWindowKinds[static_cast<size_t>(index)].recordsSize) {
    next.storedParts |= kPlacedSize;
    next.width = bounds.width;
    next.height = bounds.height;
  }
  if (index == kMainWindow) next.zoomState = 0;
  return next;
}

WindowPlacement PlacementAfterZoom(const WindowPlacement& stored, bool zoomed) {
  WindowPlacement next = stored;
  next.storedParts |= kPlacedZoom;
  next.zoomState = zoomed ? 1 : 0;
  return next;
}

bool RecordMove(CWindowSettings* settings, int32_t index, const UserBounds& bounds) {
  if (!settings || index < 0 || index >= kWindowCount) return false;
  WindowPlacement stored;
  if (!settings->GetPlacement(index, &stored)) return false;
  settings->SetPlacement(index, PlacementAfterMove(stored, index, bounds));
  return true;
}

bool RecordZoom(CWindowSettings* settings, bool zoomed) {
  if (!settings) return false;
  WindowPlacement stored;
  if (!settings->GetPlacement(kMainWindow, &stored)) return false;
  settings->SetPlacement(kMainWindow, PlacementAfterZoom(stored, zoomed));
  return true;
}

}  // namespace viewer::places
