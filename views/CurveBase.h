#pragma once
// The tone-curve plot of the tone-curve editor: a 200 x 200 square with
// black axes, a black reference line (falling for a decreasing curve, else
// rising) and the curve's points joined in blue.

#include <cstdint>

#include "colour/ToneCurves.h"
#include "views/PlotPane.h"

class CCurveBase : public CPlotPane {
 public:
  static constexpr int32_t kSize = 199;  // the last column and row of the plot

  // Shows a copy of the curve.
  void SetCurve(const ToneCurve& curve);
  const ToneCurve& Curve() const { return curve_; }

  // Draws the whole plot; the rectangle is the area to erase.
  void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom);

 private:
  void DrawCurve();

  ToneCurve curve_;
};
