#pragma once
// Opening and closing a pane's drawing in its pixel port, as the panes'
// logic asks for it around each piece of drawing: opening sets the normal
// pen, the pane's font and colours where asked, and clips to the pane's
// drawing clip (the whole port when it has none); the outermost closing
// clears the clip and shows the area changed.

#include <QFont>
#include <QRect>

#include "ui/kit/PixelPort.h"

namespace viewsqt {

struct PortFocus {
  bool on = false;
  QRect clip;                   // empty: the whole port
  const QFont* font = nullptr;  // null: the store's font stays
  bool blackOnWhite = false;    // black fore colour on a white back colour
};

void FocusPortDrawing(kit::PixelPort& port, const PortFocus& focus);

}  // namespace viewsqt
