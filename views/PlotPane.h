#pragma once
// The drawing primitives of the small plots of the data-set editors (tone
// curve, spectrum, dot gain). The plots compute their pictures without a
// window system and draw only through these; a view implements them.
// Coordinates are integers in the view's image space, y growing downward.

#include <cstdint>

class CPlotPane {
 public:
  virtual ~CPlotPane() = default;

  // Asks for the whole plot to be drawn again.
  virtual void Refresh() = 0;
  // Begins (true) or ends (false) a drawing; beginning resets the pen.
  virtual void FocusDrawing(bool begin) = 0;
  virtual void SetColorRed() = 0;
  virtual void SetColorGreen() = 0;
  virtual void SetColorBlue() = 0;
  virtual void SetColorBlack() = 0;
  // Fills the rectangle (inclusive) with white.
  virtual void EraseWhite(int32_t left, int32_t top, int32_t right, int32_t bottom) = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;

 protected:
  CPlotPane() = default;
  CPlotPane(const CPlotPane&) = default;
  CPlotPane& operator=(const CPlotPane&) = default;

  // Black axes from (0, 0) down to (0, height) and across to (width, height).
  void DrawAxes(int32_t width, int32_t height) {
    SetColorBlack();
    MoveTo(0, 0);
    LineTo(0, height);
    LineTo(width, height);
  }
};
