// CPositionBase: the pointer's position as the readout shows it.
#include "views/PositionBase.h"

#include "foundation/LocalNumbers.h"
#include "foundation/Translate.h"
#include "views/RulerBase.h"

CPositionBase::~CPositionBase() = default;

// The displayed text is not redone; the new resolution counts from the next SetPosition.
void CPositionBase::SetResolution(double x, double y) {
  xResolution_ = x;
  yResolution_ = y;
}

std::string CPositionBase::Format(int32_t x, int32_t y, LengthUnit unit, double xResolution,
                                  double yResolution) {
  // Stays empty for a unit code outside the table, and the last line then skips the translation.
  const char* name = "";
  switch (unit) {
    case LengthUnit::kInch:
      name = "in";
      break;
    case LengthUnit::kCentimetre:
      name = "cm";
      break;
    case LengthUnit::kPixel:
      name = "px";
      break;
    case LengthUnit::kMillimetre:
      name = "mm";
      break;
    case LengthUnit::kPoint:
      name = "pt";
      break;
  }
  char tx[kLocalNumberTextSize], ty[kLocalNumberTextSize];
  // Pixels are shown as whole numbers without using the resolution: x = 12 and y = 40 start the
  // text with "[ 12; 40 ]".
  if (unit == LengthUnit::kPixel) {
    FormatInteger(tx, x);
    FormatInteger(ty, y);
  } else {
    // A unit outside the table reads as inches (PixelsPerUnit's default).
    FormatReal2(tx, x / PixelsPerUnit(UsableResolution(xResolution), unit));
    FormatReal2(ty, y / PixelsPerUnit(UsableResolution(yResolution), unit));
  }
  return std::string("[ ") + tx + "; " + ty + " ] " + (*name ? TranslateText(name) : "");
}

void CPositionBase::SetPosition(int32_t x, int32_t y) {
  // A position that arrives while the readout is hidden or inactive is dropped, not remembered, so
  // the text changes only at a later call.
  if (!IsVisible() || !IsActive()) return;
  SetText(Format(x, y, unit_, xResolution_, yResolution_));
}
