// CMagnView: the magnifier's primitives in a pixel port. The picture is
// enlarged by nearest neighbour with the cell sizes CMagnBase computed, so
// that it lines up with the cells drawn over it.
#include "views/qt/MagnView.h"

#include <algorithm>

namespace {

constexpr QRgb kWhite = 0xFFFFFF;

// C++ division truncates toward zero, this rounds down. With cells 4 wide, offset -1 gives -1
// rather than 0, so a pane pixel just left of or above the picture falls outside it instead of
// repeating its first column or row. The divisor must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

CMagnView::CMagnView(QWidget* parent, kit::PaneIDT id) : kit::PixelPort(parent, id) {}

CMagnView::~CMagnView() = default;

bool CMagnView::IsVisible() {
  return isVisible();
}

void CMagnView::DrawSelf(kit::PixelPortStore&, const QRect&) {
  Clear();
}

// Works backwards from the pane: every pane pixel is mapped to the source pixel its cell covers,
// so the cost follows the pane's size and not the enlargement.
void CMagnView::DrawMagnified(const MagnifiedPicture& picture) {
  kit::PixelPortStore& store = Store();
  const CBitmap* source = picture.source;
  const int width = store.Size().width(), height = store.Size().height();
  if (!source || source->IsEmpty() || width <= 0 || height <= 0) {
    EraseWhite();
    return;
  }
  // At least 1, because both values are divisors below.
  const int64_t cellW = std::max(picture.cellWidth, 1), cellH = std::max(picture.cellHeight, 1);
  row_.resize(size_t(width));
  int64_t previousRow = -2;
  for (int y = 0; y < height; ++y) {
    const int64_t sy = FloorDiv(int64_t{y} - picture.top, cellH);
    // Pane rows within one cell share a source row, so row_ is built once and drawn again. With
    // top 0 and cells 4 high, rows 0 to 3 all give 0.
    if (sy != previousRow) {
      previousRow = sy;
      const bool rowInside = sy >= 0 && sy < source->Height();
      const uint32_t* in = rowInside ? source->Pixels() + sy * source->Width() : nullptr;
      for (int x = 0; x < width; ++x) {
        const int64_t sx = FloorDiv(int64_t{x} - picture.left, cellW);
        row_[size_t(x)] = in && sx >= 0 && sx < source->Width() ? in[sx] : kWhite;
      }
    }
    store.DrawTile({.pixels = row_.data(), .width = width, .height = 1, .stridePixels = width},
                   QPoint(0, y), 1);
  }
}

// The back colour stays white afterwards; it is not put back.
void CMagnView::EraseWhite() {
  kit::PixelPortStore& store = Store();
  store.SetBackColor(kWhite);
  store.EraseRect(store.Bounds());
}

void CMagnView::FocusDrawing(bool on) {
  kit::PixelPortStore& store = Store();
  if (on) {
    store.BeginDrawing();
    store.PenNormal();
    return;
  }
  // The widget is updated only when the store is no longer drawing, so an inner pair of calls
  // leaves that to the outer one.
  const QRect changed = store.EndDrawing();
  if (!store.IsDrawing() && !changed.isEmpty()) update(changed);
}

ViewSize CMagnView::GetFrameSize() {
  // The store follows the frame; drawing stays within what it holds.
  return {Store().Size().width(), Store().Size().height()};
}

void CMagnView::SetColorRed() {
  Store().SetForeColor(0xFF0000);
}

void CMagnView::SetColorBlue() {
  Store().SetForeColor(0x0000FF);
}

void CMagnView::SetColorBlack() {
  Store().SetForeColor(0x000000);
}

void CMagnView::SetPenXor() {
  Store().SetPenMode(kit::PenMode::Xor);
}

void CMagnView::SetPenPattern(bool solid) {
  Store().SetPattern(solid ? kit::kBlackPattern : kit::kDashPattern, QPoint(0, 0));
}

void CMagnView::MoveTo(int32_t x, int32_t y) {
  Store().MoveTo(x, y);
}

void CMagnView::LineTo(int32_t x, int32_t y) {
  Store().LineTo(x, y);
}

void magnview::RegisterMagnViewClass() {
  kit::Registrar::RegisterClass(kMagnViewClass, [](const kit::PaneSpec& spec, QWidget* parent) {
    return kit::MakeChild<CMagnView>(parent, spec.id);
  });
}
