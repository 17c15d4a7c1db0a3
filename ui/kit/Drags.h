#pragma once
// Drags of one item inside the program: the item's data travels as MIME
// data together with its outline (the rectangle the user sees moving), so
// that the drop target can tell where the whole item landed, not only the
// mouse. The runner that carries a drag out is replaceable: tests drop
// where they like instead of running the system's drag loop.

#include <QMimeData>
#include <QRect>
#include <functional>
#include <memory>

class QDropEvent;
class QWidget;

namespace kit {

// MIME type of the outline that goes with every drag of RunDrag.
inline constexpr const char* kOutlineMime = "application/x-viewer-outline";

// Carries out a drag of `data` from `source`; `outline` is in global
// coordinates and `grab` the global point the user holds it by.
using DragRunner = std::function<void(QWidget* source, std::unique_ptr<QMimeData> data,
                                      const QRect& outline, QPoint grab)>;

void RunDrag(QWidget* source, std::unique_ptr<QMimeData> data, const QRect& outline, QPoint grab);
// Replaces the runner (an empty one restores the system's); the previous.
DragRunner SetDragRunner(DragRunner runner);

// The outline's offset from the grab point and its size, as RunDrag stores
// them in the data.
void PutOutline(QMimeData& data, const QRect& outline, QPoint grab);
// Where the dragged outline lies for a drop at `dropGlobal` (global); an
// outline of size 0 at the drop point when the data carries none.
QRect DroppedOutline(const QMimeData& data, QPoint dropGlobal);

}  // namespace kit
