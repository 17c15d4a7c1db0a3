#include "views/LightSpectrumPlot.h"

#include <algorithm>
#include <cmath>
#include <limits>

int32_t CSpectralCurveBase::SetSpectrum(const SpectralSample& sample) {
  sample_ = sample;
  largest_ = 0.0;
  for (double value : sample_.values)
    if (value > largest_) largest_ = value;
  Refresh();
  return Scale();
}

int32_t CSpectralCurveBase::Scale() const {
  const double top = std::ceil(largest_);
  if (top <= 0.0) return 1;
  // An unbounded value (infinite) is shown at the largest scale there is.
  if (!(top < static_cast<double>(std::numeric_limits<int32_t>::max())))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(top);
}

void CSpectralCurveBase::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  FocusDrawing(true);
  EraseWhite(left, top, right, bottom);
  const int32_t width = right - left - 1;
  const int32_t height = bottom - top - 1;
  DrawAxes(width, height);
  SetColorBlue();
  DrawCurve(width, height);
  FocusDrawing(false);
}

void CSpectralCurveBase::DrawCurve(int32_t width, int32_t height) {
  const float step = static_cast<float>(width) * 0.028571429f;  // one 35th
  const double yFactor = height / static_cast<double>(Scale());
  bool first = true;
  for (int32_t i = 0; i < kSpectralBands; ++i) {
    const double value = sample_.values[i];
    if (!(value >= 0.0)) continue;  // unset (-1) or not a number
    const auto x = static_cast<int32_t>(static_cast<float>(i) * step);
    // Within the axis, also when the scale is limited to the largest one.
    const auto y =
        height - static_cast<int32_t>(std::min(value * yFactor, static_cast<double>(height)));
    if (first)
      MoveTo(x, y);
    else
      LineTo(x, y);
    first = false;
  }
}
