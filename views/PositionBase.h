#pragma once
// CPositionBase: the position readout of the main window, a one-line text
// that shows where the pointer is on the page, measured from the rulers'
// origin, in the length unit: "[ 1.25; 3.50 ] in". The roam pane gives it
// the pointer in image pixels; a view shows the text.

#include <cstdint>
#include <string>

#include "views/RoamTypes.h"

class CPositionBase {
 public:
  CPositionBase() = default;
  virtual ~CPositionBase();
  CPositionBase(const CPositionBase&) = delete;
  CPositionBase& operator=(const CPositionBase&) = delete;

  void SetUnit(LengthUnit unit) { unit_ = unit; }
  // Pixels per inch of the roam pane's image at the current zoom.
  void SetResolution(double x, double y);
  // The pointer in image pixels from the rulers' origin; shown only while
  // the readout is visible and active.
  void SetPosition(int32_t x, int32_t y);
  // Empties the text, shown or not.
  void Clear() { SetText(""); }

  LengthUnit GetUnit() const { return unit_; }

  // The text for a position; a unit code outside the five shows inches
  // without a name.
  static std::string Format(int32_t x, int32_t y, LengthUnit unit, double xResolution,
                            double yResolution);

  virtual bool IsVisible() = 0;
  virtual bool IsActive() = 0;
  virtual void SetText(const std::string& text) = 0;

 private:
  LengthUnit unit_ = LengthUnit::kInch;
  double xResolution_ = 72.0;
  double yResolution_ = 72.0;
};
