#pragma once
// The spectral plot of the ink and light-source editors: black axes over the
// view's frame and the sample's 36 bands (380 to 730 nm) joined in blue,
// scaled so that the top of the y axis is the smallest whole number at or
// above the largest band value.

#include <cstdint>

#include "colour/InkSpectra.h"
#include "views/PlotPane.h"

class CSpectralCurveBase : public CPlotPane {
 public:
  // Shows a copy of the sample and answers the scale, the value at the top
  // of the y axis, which the editor shows beside it: the ceiling of the
  // largest band value, 1 when that is 0 (unset bands never count).
  int32_t SetSpectrum(const SpectralSample& sample);
  int32_t Scale() const;

  // Draws the whole plot over the rectangle (its frame), which is erased.
  void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom);

 private:
  void DrawCurve(int32_t width, int32_t height);

  double largest_ = 0.0;
  SpectralSample sample_;
};
