/*
 * Plots a tone curve over a reference diagonal. SetCurve stores a copy and asks for a refresh;
 * Draw erases, draws axes and diagonal, then leaves the points to DrawCurve.
 */
#include "views/CurveBase.h"

#include <algorithm>

void CCurveBase::SetCurve(const ToneCurve& curve) {
  curve_ = curve;
  Refresh();
}

void CCurveBase::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FocusDrawing(true);
  EraseWhite(left, top, right, bottom);
  DrawAxes(kSize, kSize);
  // Vertical coordinates grow downward, so a line from (0, 0) to (kSize, kSize) falls.
  if (curve_.decreasing != 0) {
    MoveTo(0, 0);
    LineTo(kSize, kSize);
  } else {
    MoveTo(0, kSize);
    LineTo(kSize, 0);
  }
  SetColorBlue();
  DrawCurve();
  FocusDrawing(false);
}

void CCurveBase::DrawCurve() {
  const float range = curve_.range == ToneCurve::kPercentRange ? 100.0f : 255.0f;
  const float size = static_cast<float>(kSize);
  bool first = true;
  for (int32_t i = 0; i < curve_.GetPointCount(); ++i) {
    float in = 0.0f;
    float out = 0.0f;
    // Negative points are unset; points that are not numbers are skipped too.
    if (!curve_.GetPoint(i, in, out) || !(in >= 0.0f) || !(out >= 0.0f)) continue;
    // An inverse curve is drawn with its axes swapped.
    const float h = curve_.inverse != 0 ? out : in;
    const float v = curve_.inverse != 0 ? in : out;
    // Points beyond the range are drawn beyond the plot, not wrapped.
    const auto x = static_cast<int32_t>(std::min(h * size * (1.0f / range) + 0.5f, 1.0e6f));
    // At 25 percent the offset is 49.75 + 0.5, cut to 50, giving y = 149. The cap keeps the
    // integer conversion defined even for infinite values.
    const auto y = kSize - static_cast<int32_t>(std::min(v * size * (1.0f / range) + 0.5f, 1.0e6f));
    if (first)
      MoveTo(x, y);
    else
      LineTo(x, y);
    first = false;
  }
}
