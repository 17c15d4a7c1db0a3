// CRulerBase and CCornerBase: the rulers' scale, their pointer tick, the
// drags that move the origin or pull a guide out, and the corner box's
// clicks.
#include "views/RulerBase.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/LocalNumbers.h"

namespace {

// Maps an unrounded ruler offset to an image pixel: 10.5 rounds to 11 and gives 10, while 0 gives
// -1.
int32_t ToPixel(double s) {
  // Halves away from zero, then one to the left or up.
  const double k = std::round(s) - 1;
  // NaN is the one value unequal to itself. It has to go before the clamp, which would hand it on
  // to a cast with undefined behaviour.
  if (!(k == k)) return 0;
  return static_cast<int32_t>(std::clamp(k, double(INT32_MIN), double(INT32_MAX)));
}

// Labels carry no sign: a value of -3, on the other side of the origin, is shown as 3.
std::string Label(double value, int32_t decimals) {
  char text[kLocalNumberTextSize];
  const double shown = std::fabs(value);
  if (decimals == 2)
    FormatReal2(text, shown);
  else if (decimals == 1)
    FormatReal1(text, shown);
  else
    FormatInteger(text, static_cast<int32_t>(std::min(std::round(shown), double(INT32_MAX))));
  return text;
}

}  // namespace

// The factors are 1/2.54, 1/25.4 and 1/72, so 72 pixels per inch give about 28.35 per centimetre
// and 1 per point.
double PixelsPerUnit(double perInch, LengthUnit unit) {
  switch (unit) {
    case LengthUnit::kCentimetre:
      return perInch * 0.39370078740157477;
    case LengthUnit::kPixel:
      // The pixel unit ignores the resolution, so such a ruler counts image pixels at the current
      // zoom.
      return 1;
    case LengthUnit::kMillimetre:
      return perInch * 0.03937007874015748;
    case LengthUnit::kPoint:
      return perInch * 0.013888888888888888;
    case LengthUnit::kInch:
      break;
  }
  return perInch;
}

double UsableResolution(double perInch) {
  // NaN fails the first test and infinity the second, so callers can divide by the result.
  return perInch > 0 && std::isfinite(perInch) ? perInch : 72.0;
}

// Picks wider label steps as units get smaller on screen. At 72 pixels per inch the inch ruler
// steps by 1; in centimetres, 28.35 truncates to 28, falls in the row up to 35 and steps by 4.
RulerStep ComputeRulerStep(double ppu, LengthUnit unit) {
  if (unit == LengthUnit::kPixel) return {100, 0};
  struct Row {
    double upTo;
    RulerStep step;
  };
  static constexpr Row kTable[] = {
      {1, {100, 0}},    {2, {50, 0}},    {5, {25, 0}},     {8, {20, 0}},  {12, {10, 0}},
      {25, {5, 0}},     {35, {4, 0}},    {50, {2, 0}},     {125, {1, 0}}, {300, {0.5, 1}},
      {400, {0.25, 2}}, {500, {0.2, 1}}, {1000, {0.1, 1}},
  };
  const double whole = std::trunc(ppu);
  // Rows must stay in ascending order because the first match wins. The bound is inclusive after
  // truncation, so 125.9 still takes the row for 125.
  for (const Row& row : kTable)
    if (whole <= row.upTo) return row.step;
  return {0.05, 2};
}

// ---- CRulerBase ----

CRulerBase::~CRulerBase() = default;

void CRulerBase::ClearDragState() {
  pressed_ = sticky_ = originDrag_ = guideDrag_ = false;
}

// Neither pointer is owned. The ruler uses roam only to know that it is attached; all its requests
// go to the pane.
void CRulerBase::Attach(CRoamManager* roam, IRulerPane* pane) {
  roam_ = roam;
  pane_ = pane;
  ClearDragState();
  originX_ = originY_ = 0;
}

// Drag flags stay as they are; the checks of pane_ in MouseMoved and MouseUp keep a gesture under
// way from calling the pane.
void CRulerBase::Detach() {
  if (!roam_) return;
  roam_ = nullptr;
  pane_ = nullptr;
}

// The origins need no conversion because they are kept in pixels, not units.
void CRulerBase::SetUnit(LengthUnit unit) {
  unit_ = unit;
  ClearDragState();
  Refresh();
}

void CRulerBase::SetResolution(double perInch) {
  // resolution_ is always above 0, so the origins are never scaled from 0.
  const double usable = UsableResolution(perInch);
  // Taken before resolution_ is replaced. Going from 72 to 144 gives 2, so an origin of 36 becomes
  // 72, still half an inch.
  const double ratio = usable / resolution_;
  originX_ *= ratio;
  originY_ *= ratio;
  resolution_ = usable;
  ClearDragState();
  Refresh();
}

void CRulerBase::SetLength(int32_t pixels) {
  const ViewSize image = GetImageSize();
  if (vertical_)
    ResizeImage(image.width, pixels);
  else
    ResizeImage(pixels, image.height);
  tickShown_ = false;
}

void CRulerBase::SetOrigin(double origin) {
  (vertical_ ? originY_ : originX_) = origin;
  const ImageRect r = GetRevealedRect();
  Draw(r.left, r.top, r.right, r.bottom);
}

// pressed_ is kept, so the release that follows is still handled by MouseUp.
void CRulerBase::ClearFeedback() {
  if (!roam_) return;
  sticky_ = originDrag_ = guideDrag_ = false;
}

// ---- Drawing ----

void CRulerBase::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Makes the next ShowCursorTick draw its tick without first XORing at the old place.
  tickShown_ = false;
  FocusDrawing(true);
  EraseWhite({left, top, right, bottom});
  if (!roam_) {
    FocusDrawing(false);
    return;
  }
  const double p = PixelsPerUnit(resolution_, unit_);
  const RulerStep step = ComputeRulerStep(p, unit_);
  const double m = step.major;
  const double origin = vertical_ ? originY_ : originX_;
  const double first = vertical_ ? top : left;
  const double last = vertical_ ? bottom : right;
  const double perStep = p * m;
  // Starts one step early, because truncation goes towards zero and would skip a label below it.
  // With 72 pixels per step, step 1 and origin 0, an area from 100 to 300 gives 0 here and 5.2 for
  // the last value, so 0 to 5 are drawn.
  const double vFirst = std::trunc((first + origin) / perStep) * m - m;
  // The extra fifth of a step keeps floating-point error from losing the last label.
  const double vLast = std::trunc((last + origin) / perStep) * m + m + m * 0.2;
  const int32_t ascent = FontAscent(), descent = FontDescent();
  const ImageRect revealed = GetRevealedRect();
  const int32_t L = revealed.left, R = revealed.right, B = revealed.bottom;

  // Ticks grow from the edge that faces the page: the right one of the vertical ruler, the bottom
  // one of the horizontal ruler.
  auto tick = [&](int32_t k, int32_t length) {
    if (vertical_) {
      MoveTo(R - length, k);
      LineTo(R, k);
    } else {
      MoveTo(k, B - length);
      LineTo(k, B);
    }
  };
  // A resolution so small that steps are closer than a pixel would make
  // the loop practically endless: no more steps than pixels are drawn.
  const int64_t maxSteps = int64_t{bottom} - top + right - left + 8;
  for (int64_t i = 0; i < maxSteps; ++i) {
    // Each value from the first one, so that labels never drift.
    const double v = vFirst + double(i) * m;
    // Written as a negation so that a NaN also ends the loop.
    if (!(v <= vLast)) break;
    const double s = p * v - origin;
    const int32_t k = ToPixel(s);
    tick(k, 6);
    const std::string text = Label(v, step.decimals);
    const int32_t width = TextWidth(text);
    if (vertical_)
      MoveTo((L + R - width) / 2, k + ascent);
    else
      MoveTo(k - width / 2, B - 6 - descent);
    DrawText(text);
    // Four short ticks divide the step in fifths, computed from the unrounded s so that rounding
    // does not add up: with 72 pixels per step and s 0 they land at 13, 28, 42 and 57.
    for (int j = 1; j <= 4; ++j) tick(ToPixel(s + j * perStep * 0.2), 4);
  }
  FocusDrawing(false);
}

// ---- Pointer tick ----

void CRulerBase::DrawTick() {
  // Called once to draw and again to erase, which works under the XOR pen only if tickStart_ and
  // the frame size are unchanged in between.
  const ViewSize frame = GetFrameSize();
  MoveTo(tickStart_.x, tickStart_.y);
  if (vertical_)
    LineTo(tickStart_.x + 12 - frame.width, tickStart_.y);
  else
    LineTo(tickStart_.x, tickStart_.y + 12 - frame.height);
}

void CRulerBase::ShowCursorTick(int32_t position) {
  if (!IsVisible() || !IsActive()) return;
  FocusDrawing(true);
  const ImageRect r = GetRevealedRect();
  SetPenXor();
  // The old tick must be erased before tickStart_ moves, or its place is lost.
  if (tickShown_) DrawTick();
  tickStart_ = vertical_ ? ImagePoint{r.right - 6, position} : ImagePoint{position, r.bottom - 6};
  DrawTick();
  tickShown_ = true;
  FocusDrawing(false);
}

void CRulerBase::HideCursorTick() {
  // Without this check the XOR would draw a tick instead of removing one.
  if (!tickShown_) return;
  FocusDrawing(true);
  SetPenXor();
  DrawTick();
  tickShown_ = false;
  FocusDrawing(false);
}

// ---- Gestures ----

void CRulerBase::MouseDown(int32_t x, int32_t y) {
  if (!roam_) return;
  pressed_ = true;
  // press_ stays fixed to measure how far the drag has gone, while last_ follows the pointer to
  // give the shift per move.
  press_ = last_ = {x, y};
}

void CRulerBase::MouseMoved(int32_t x, int32_t y, bool control, bool shift) {
  // After a double click sticky_ lets the drag go on with the button up.
  if (!pressed_ && !sticky_) {
    last_ = {x, y};
    return;
  }
  // Widened to 64 bits because the difference of two int32_t positions can overflow.
  const int64_t dxl = int64_t{last_.x} - x, dyl = int64_t{last_.y} - y;
  if (dxl == 0 && dyl == 0) return;
  // The kind of drag is decided once; after that one of the two flags blocks this test.
  if (pane_ && !originDrag_ && !guideDrag_ && !(ImagePoint{x, y} == press_)) {
    const int64_t d = int64_t{press_.x} - x, e = int64_t{press_.y} - y;
    const int64_t h = std::llabs(d), v = std::llabs(e);
    // Out of the ruler towards the page: rightwards from the vertical
    // ruler, downwards from the horizontal one.
    const bool towardsPage = vertical_ ? (h > v && d < 0) : (v > h && e < 0);
    // Pulling out a guide takes more than 4 pixels, moving the origin more than 8. On the
    // horizontal ruler, going from (50, 10) to (52, 15) starts a guide, and going to (59, 10)
    // starts an origin drag.
    if (towardsPage && (h > 4 || v > 4)) {
      pane_->StartGuideFromRuler(vertical_);
      guideDrag_ = true;
    } else if (!towardsPage && (h > 8 || v > 8)) {
      pane_->EnterCrossHairMode();
      originDrag_ = true;
    }
  }
  if (originDrag_ && pane_) {
    // In cross-hair mode the grid is XORed, so this call takes it off before the origin changes
    // and the one below puts it back.
    pane_->DrawGrid();
    // Shift triples the movement, control doubles it, and shift wins when both are down.
    const int32_t k = shift ? 3 : control ? 2 : 1;
    // The difference is old minus new: 10 pixels to the right lower the origin by 10, which moves
    // the marks 10 to the right.
    originX_ += double(dxl) * k;
    originY_ += double(dyl) * k;
    const ImageRect r = GetRevealedRect();
    Draw(r.left, r.top, r.right, r.bottom);
    pane_->DrawGrid();
  }
  last_ = {x, y};
}

void CRulerBase::MouseUp(int32_t /*x*/, int32_t /*y*/, bool /*control*/, bool /*shift*/,
                         int32_t clicks) {
  // Ignores a release whose press was not taken here.
  if (!pressed_) return;
  pressed_ = false;
  if (guideDrag_) {
    // The release places the guide; it never goes on following the
    // pointer without the button, so no guide drag is sticky.
    sticky_ = guideDrag_ = false;
    if (pane_) pane_->DropGuideFromRuler();
    return;
  }
  if (clicks == 2)
    sticky_ = true;
  else if (clicks == 1)
    sticky_ = false;
  // A sticky drag keeps the cross hair until a later single click ends it.
  if (!sticky_ && originDrag_ && pane_) pane_->EndCrossHairMode();
}

void CRulerBase::AdjustCursor(int32_t, int32_t, bool, bool) {
  if (!roam_)
    SetCursorKind(RulerCursorKind::kArrow);
  else
    SetCursorKind(pressed_ || sticky_ ? RulerCursorKind::kClosedHand : RulerCursorKind::kOpenHand);
}

// ---- CCornerBase ----

CCornerBase::~CCornerBase() = default;

// MouseUp calls the pane without checking it, so a roam manager must come with a pane.
void CCornerBase::Attach(CRoamManager* roam, IRulerPane* pane) {
  roam_ = roam;
  pane_ = pane;
  pressed_ = armed_ = false;
}

void CCornerBase::Detach() {
  if (!roam_) return;
  roam_ = nullptr;
  pane_ = nullptr;
  pressed_ = armed_ = false;
}

// Clears armed_, which selects the cross cursor, and leaves pressed_ alone.
void CCornerBase::ClearPressed() {
  if (roam_) armed_ = false;
}

void CCornerBase::MouseDown() {
  if (IsVisible() && IsActive() && roam_) pressed_ = true;
}

void CCornerBase::MouseUp(int32_t clicks) {
  if (!IsVisible() || !IsActive() || !roam_ || !pressed_) return;
  pressed_ = false;
  if (clicks == 1) {
    pane_->StartCrossHair();
    armed_ = true;
  } else {
    // If a double click arrives as releases counted 1 and 2, the first has already started the
    // cross hair, so it is ended before the origin is reset.
    pane_->EndCrossHairMode();
    pane_->ResetRulerOrigin();
  }
}

void CCornerBase::AdjustCursor() {
  if (!roam_)
    SetCursorKind(RulerCursorKind::kArrow);
  else
    SetCursorKind(armed_ ? RulerCursorKind::kCross : RulerCursorKind::kCornerHover);
}
