#pragma once
// The zoom tools' cursors: a magnifying glass with a plus (zoom in), a minus
// (zoom out) or empty (the zoom cannot go further), drawn at twice the
// resolution so that they stay sharp on high-density screens. The hot spot
// is the lens's centre.

#include <QCursor>

enum class ZoomCursorKind { kIn, kOut, kLimit };

QCursor MakeZoomCursor(ZoomCursorKind kind);
