/*
 * Opens or closes a pane's drawing according to focus.on, so each opening call needs a matching
 * closing one.
 */
#include "views/qt/PortFocus.h"

namespace viewsqt {

void FocusPortDrawing(kit::PixelPort& port, const PortFocus& focus) {
  kit::PixelPortStore& store = port.Store();
  if (focus.on) {
    store.BeginDrawing();
    store.PenNormal();
    if (focus.font) store.SetFont(*focus.font);
    if (focus.blackOnWhite) {
      store.SetForeColor(0x000000);
      store.SetBackColor(0xFFFFFF);
    }
    // Set on each opening, so no clip of an earlier drawing carries over.
    store.SetClip(focus.clip.isEmpty() ? store.Bounds() : focus.clip);
    return;
  }
  const QRect changed = store.EndDrawing();
  if (!store.IsDrawing()) {
    store.ClearClip();
    if (!changed.isEmpty()) port.update(changed);
  }
}

}  // namespace viewsqt
