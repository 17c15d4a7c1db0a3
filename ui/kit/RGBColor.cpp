/*
 * Converts colours between 16-bit components and Qt's 8-bit ones.
 */
#include "ui/kit/RGBColor.h"

namespace kit {

QColor ToQColor(const RGBColor& color) {
  return QColor::fromRgb(color.red >> 8, color.green >> 8, color.blue >> 8);
}

RGBColor FromQColor(const QColor& color) {
  // Multiplying by 257 maps 255 to 65535, and ToQColor's shift restores it exactly.
  return {uint16_t(color.red() * 257), uint16_t(color.green() * 257), uint16_t(color.blue() * 257)};
}

}  // namespace kit
