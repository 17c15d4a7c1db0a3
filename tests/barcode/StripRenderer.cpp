/*
 * Draws bar code and matrix symbols into grey strips by working out how much of a pixel is ink,
 * from 0 to 1, and storing 255 minus 255 times that share. RenderStrip computes one row exactly
 * and repeats it, but hands turned or blurred symbols to SampledStrip, which counts sample points
 * over the whole area. RenderMatrix measures the exact area of grown modules that may overlap.
 * ModulesFromDump and MatrixFromHex supply the '0' and '1' strings these renderers take, and
 * AddRows extends a finished strip.
 */
#include "StripRenderer.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

// Characters that are not hex digits are skipped, so spaces may stand anywhere. A symbol ends in a
// bar, hence zeros at the end are padding: a last "A" is 1010 and leaves "101".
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

namespace {

// Bars as intervals [from, to) in pixels along the row.
std::vector<std::pair<double, double>> BarIntervals(const std::string& modules,
                                                    const StripOptions& o) {
  std::vector<std::pair<double, double>> bars;
  const double ppm = o.pixelsPerModule, spread = o.barGain * ppm / 2;
  for (size_t i = 0; i < modules.size();) {
    if (modules[i] != '1') {
      ++i;
      continue;
    }
    // A run of ones is one bar, so the gain moves its two outer edges and not the joints between
    // its modules.
    size_t j = i;
    while (j < modules.size() && modules[j] == '1') ++j;
    // The list comes out sorted by start, which the binary search in SampledStrip needs. The ends
    // rise in the same order, as all bars get the same spread.
    bars.emplace_back(o.offset + (o.quietModules + static_cast<double>(i)) * ppm - spread,
                      o.offset + (o.quietModules + static_cast<double>(j)) * ppm + spread);
    i = j;
  }
  return bars;
}

// Blurs along the rows, then down the columns, which equals a two-dimensional Gaussian at less
// cost. Sigma must be above zero because it is a divisor. Beyond the border the nearest pixel is
// repeated.
void Blur(std::vector<double>& ink, int width, int height, double sigma) {
  const int radius = static_cast<int>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int k = -radius; k <= radius; ++k)
    sum += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
  // The weights must add up to 1, or plain paper and solid ink would change their level.
  for (double& k : kernel) k /= sum;
  std::vector<double> out(ink.size());
  auto at = [&](int x, int y) { return ink[static_cast<size_t>(y) * width + x]; };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 0;
      for (int k = -radius; k <= radius; ++k)
        v += kernel[k + radius] * at(std::clamp(x + k, 0, width - 1), y);
      out[static_cast<size_t>(y) * width + x] = v;
    }
  // The lambda reads ink, so the first pass has to be stored there before the second can build on
  // it.
  ink = out;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double v = 0;
      for (int k = -radius; k <= radius; ++k)
        v += kernel[k + radius] * at(x, std::clamp(y + k, 0, height - 1));
      out[static_cast<size_t>(y) * width + x] = v;
    }
  ink = out;
}

Strip SampledStrip(const std::string& modules, const StripOptions& o) {
  const double span = (2.0 * o.quietModules + modules.size()) * o.pixelsPerModule + o.offset;
  Strip strip;
  // The size is that of the unturned symbol, so a rotation can push parts of it out of the strip.
  strip.width = static_cast<int>(std::ceil(span));
  strip.height = o.rows;
  const auto bars = BarIntervals(modules, o);
  const double angle = o.rotationDegrees * 3.14159265358979323846 / 180;
  const double c = std::cos(angle), s = std::sin(angle);
  const double cx = strip.width / 2.0, cy = strip.height / 2.0;
  constexpr int kSamples = 8;
  std::vector<double> ink(static_cast<size_t>(strip.width) * strip.height);
  for (int y = 0; y < strip.height; ++y)
    for (int x = 0; x < strip.width; ++x) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
          const double px = x + (sx + 0.5) / kSamples - cx, py = y + (sy + 0.5) / kSamples - cy;
          // The bars are taken as endless in height, so this one coordinate decides whether a
          // sample is ink.
          const double u = c * px + s * py + cx;  // position along the unturned row
          // The huge second value places a bar starting exactly at u before the search point. The
          // bar just before the result is then the last one starting at or before u, and only its
          // end needs a test.
          const auto bar = std::upper_bound(bars.begin(), bars.end(), std::make_pair(u, 1e300));
          if (bar != bars.begin() && u < std::prev(bar)->second) ++hits;
        }
      ink[static_cast<size_t>(y) * strip.width + x] =
          static_cast<double>(hits) / (kSamples * kSamples);
    }
  // Blurring works on the fractions, so rounding to bytes happens once, at the end.
  if (o.blurSigma > 0) Blur(ink, strip.width, strip.height, o.blurSigma);
  for (double v : ink)
    strip.pixels.push_back(static_cast<uint8_t>(255 - std::lround(255 * std::clamp(v, 0.0, 1.0))));
  return strip;
}

}  // namespace

Strip RenderStrip(const std::string& modules, const StripOptions& o) {
  // The exact path repeats a single row and so cannot show a turn or a blur down the columns.
  if (o.rotationDegrees != 0 || o.blurSigma > 0) return SampledStrip(modules, o);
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
    // With 3 pixels per module, offset 0.3, gain 0.1 and 10 quiet modules, a first bar of one
    // module runs from 30.15 to 33.45. Pixels 30 to 33 get 0.85, 1, 1 and 0.45, stored as 38, 0, 0
    // and 140. The bounds keep a bar that grows past the strip from writing outside the row.
    for (int x = std::max(0, static_cast<int>(std::floor(from)));
         x < strip.width && x < static_cast<int>(std::ceil(to)); ++x)
      ink[x] += std::max(0.0, std::min<double>(to, x + 1) - std::max<double>(from, x));
    i = j;
  }
  // Shares of several bars add up in a pixel and can pass 1 where the gain makes bars overlap,
  // hence the limit.
  std::vector<uint8_t> row(strip.width);
  for (int x = 0; x < strip.width; ++x)
    row[x] = static_cast<uint8_t>(255 - std::lround(255 * std::min(1.0, ink[x])));
  for (int y = 0; y < strip.height; ++y)
    strip.pixels.insert(strip.pixels.end(), row.begin(), row.end());
  return strip;
}

// The pattern must hold at least one value, since the column is taken modulo its size. It restarts
// in each row, so the added rows are identical.
void AddRows(Strip& strip, int rows, const std::vector<uint8_t>& pattern, bool above) {
  std::vector<uint8_t> added;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < strip.width; ++x) added.push_back(pattern[x % pattern.size()]);
  strip.pixels.insert(above ? strip.pixels.begin() : strip.pixels.end(), added.begin(),
                      added.end());
  strip.height += rows;
}

ModuleMatrix MatrixFromHex(const std::string& rows, int columns) {
  ModuleMatrix matrix;
  std::string bits;
  auto flush = [&] {
    if (bits.empty()) return;
    // Cuts or pads the row to the same length as the others; RenderMatrix takes the column count
    // from the first row alone.
    bits.resize(columns, '0');
    matrix.push_back(bits);
    bits.clear();
  };
  for (char c : rows) {
    if (c == ' ') {
      flush();
      continue;
    }
    // Unlike ModulesFromDump this does not check the character: only 0-9 and upper-case A-F give
    // the right bits.
    const int v = c <= '9' ? c - '0' : c - 'A' + 10;
    for (int b = 3; b >= 0; --b) bits.push_back((v >> b) & 1 ? '1' : '0');
  }
  flush();
  return matrix;
}

Strip RenderMatrix(const ModuleMatrix& modules, const MatrixOptions& o) {
  const double ppm = o.pixelsPerModule;
  const int rows = static_cast<int>(modules.size());
  const int columns = rows ? static_cast<int>(modules[0].size()) : 0;
  const double left = o.quietModules * ppm + o.offsetX;
  const double top = o.quietModules * ppm + o.offsetY;
  Strip strip;
  strip.width = static_cast<int>(std::ceil((columns + 2.0 * o.quietModules) * ppm + o.offsetX));
  strip.height = static_cast<int>(std::ceil((rows + 2.0 * o.quietModules) * ppm + o.offsetY));
  const bool inkGrows = o.gain >= 0;
  const double grow = std::abs(o.gain) * ppm / 2;
  // Paper all round the symbol.
  auto grower = [&](int r, int c) {
    // Positions outside the grid count as paper, so with a negative gain the quiet zone also grows
    // into the outer modules.
    const bool ink = r >= 0 && r < rows && c >= 0 && c < columns && modules[r][c] == '1';
    return ink == inkGrows;
  };
  strip.pixels.resize(static_cast<size_t>(strip.width) * strip.height);
  std::vector<double> xs, ys;
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  for (int py = 0; py < strip.height; ++py)
    for (int px = 0; px < strip.width; ++px) {
      boxes.clear();
      // Finds the modules whose grown boxes can reach this pixel. With 3 pixels per module, left 9
      // and grow 0.3, pixel 11 gives columns 0 to 1, since module 1 grows from 12 back to 11.7.
      // Rounding must go down, as indices left of the symbol are negative.
      const int c0 = static_cast<int>(std::floor((px - grow - left) / ppm));
      const int c1 = static_cast<int>(std::floor((px + 1 + grow - left) / ppm));
      const int r0 = static_cast<int>(std::floor((py - grow - top) / ppm));
      const int r1 = static_cast<int>(std::floor((py + 1 + grow - top) / ppm));
      for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c) {
          if (!grower(r, c)) continue;
          const Box b{std::max<double>(px, left + c * ppm - grow),
                      std::max<double>(py, top + r * ppm - grow),
                      std::min<double>(px + 1, left + (c + 1) * ppm + grow),
                      std::min<double>(py + 1, top + (r + 1) * ppm + grow)};
          if (b.x1 > b.x0 && b.y1 > b.y0) boxes.push_back(b);
        }
      // Area of the union: cells between every box edge.
      xs.clear();
      ys.clear();
      for (const Box& b : boxes) {
        xs.insert(xs.end(), {b.x0, b.x1});
        ys.insert(ys.end(), {b.y0, b.y1});
      }
      std::sort(xs.begin(), xs.end());
      std::sort(ys.begin(), ys.end());
      double covered = 0;
      for (size_t i = 0; i + 1 < xs.size(); ++i)
        for (size_t j = 0; j + 1 < ys.size(); ++j) {
          // Grown neighbours overlap, so adding up box areas would count ink twice. No box edge
          // runs through a cell, so its centre speaks for the whole cell, and the break counts it
          // once.
          const double cx = (xs[i] + xs[i + 1]) / 2, cy = (ys[j] + ys[j + 1]) / 2;
          for (const Box& b : boxes)
            if (cx > b.x0 && cx < b.x1 && cy > b.y0 && cy < b.y1) {
              covered += (xs[i + 1] - xs[i]) * (ys[j + 1] - ys[j]);
              break;
            }
        }
      // With a negative gain the boxes are paper, and the ink is what they leave uncovered.
      const double ink = inkGrows ? covered : 1 - covered;
      strip.pixels[static_cast<size_t>(py) * strip.width + px] =
          static_cast<uint8_t>(255 - std::lround(255 * std::clamp(ink, 0.0, 1.0)));
    }
  return strip;
}
