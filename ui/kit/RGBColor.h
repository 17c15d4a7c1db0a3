#pragma once
// A colour of 16-bit components, as colour swatches broadcast it and the
// colour picker of the standard dialogs answers it, and its Qt form.

#include <QColor>
#include <cstdint>

namespace kit {

struct RGBColor {
  uint16_t red = 0;
  uint16_t green = 0;
  uint16_t blue = 0;
  bool operator==(const RGBColor&) const = default;
};
QColor ToQColor(const RGBColor& color);
RGBColor FromQColor(const QColor& color);

}  // namespace kit
