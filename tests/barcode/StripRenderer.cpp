#include "StripRenderer.h"

#include <algorithm>
#include <cmath>

std::string ModulesFromDump(const std::string& hex) {
  std::string bits;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else
      continue;
    for (int b = 3; b >= 0; --b) bits.push_back((v >> b) & 1 ? '1' : '0');
  }
  while (!bits.empty() && bits.back() == '0') bits.pop_back();
  return bits;
}

Strip RenderStrip(const std::string& modules, const StripOptions& o) {
  const double ppm = o.pixelsPerModule;
  const double span = (2.0 * o.quietModules + modules.size()) * ppm + o.offset;
  Strip strip;
  strip.width = static_cast<int>(std::ceil(span));
  strip.height = o.rows;
  std::vector<double> ink(strip.width, 0.0);
  const double spread = o.barGain * ppm / 2;
  for (size_t i = 0; i < modules.size();) {
    if (modules[i] != '1') {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < modules.size() && modules[j] == '1') ++j;
    const double from = o.offset + (o.quietModules + static_cast<double>(i)) * ppm - spread;
    const double to = o.offset + (o.quietModules + static_cast<double>(j)) * ppm + spread;
    for (int x = std::max(0, static_cast<int>(std::floor(from)));
         x < strip.width && x < static_cast<int>(std::ceil(to)); ++x)
      ink[x] += std::max(0.0, std::min<double>(to, x + 1) - std::max<double>(from, x));
    i = j;
  }
  std::vector<uint8_t> row(strip.width);
  for (int x = 0; x < strip.width; ++x)
    row[x] = static_cast<uint8_t>(255 - std::lround(255 * std::min(1.0, ink[x])));
  for (int y = 0; y < strip.height; ++y)
    strip.pixels.insert(strip.pixels.end(), row.begin(), row.end());
  return strip;
}

void AddRows(Strip& strip, int rows, const std::vector<uint8_t>& pattern, bool above) {
  std::vector<uint8_t> added;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < strip.width; ++x) added.push_back(pattern[x % pattern.size()]);
  strip.pixels.insert(above ? strip.pixels.begin() : strip.pixels.end(), added.begin(),
                      added.end());
  strip.height += rows;
}
