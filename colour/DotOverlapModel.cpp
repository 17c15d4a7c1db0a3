#include "colour/DotOverlapModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// ---------------------------------------------------------------------------
// Exact areas for radii up to 1.5.
//
// The centre pixel is the square [-0.5, 0.5]^2. Along every vertical line x
// the covered part of the pixel is a union of y intervals whose ends are
// either constants (pixel edges, bar edges) or the upper or lower arc of a
// dot. Between consecutive "events" (pixel and bar boundaries, dot extents,
// arc-line and arc-arc crossings) the ordering of all these ends is fixed,
// so the covered length is a signed sum of ends, each integrated in closed
// form. This gives the area to rounding error without sampling.

// One interval end as a function of x: y = c, or y = c + sign * sqrt(r^2 - (x - cx)^2).
struct End {
  double c = 0.0;
  double cx = 0.0;
  int sign = 0;     // 0: constant
  double at = 0.0;  // value at the sub-interval's midpoint
};

// Integral of sqrt(r^2 - u^2) du from 0 to u.
double ArcPrimitive(double r, double u) {
  u = std::clamp(u, -r, r);
  return 0.5 * (u * std::sqrt(std::max(0.0, r * r - u * u)) + r * r * std::asin(u / r));
}

double IntegrateEnd(const End& e, double r, double a, double b) {
  double v = e.c * (b - a);
  if (e.sign != 0) v += e.sign * (ArcPrimitive(r, b - e.cx) - ArcPrimitive(r, a - e.cx));
  return v;
}

End Constant(double c) {
  End e;
  e.c = c;
  e.at = c;
  return e;
}

struct Span {
  double lo, hi;
};

// Insertion sort for the handful of elements sorted here.
template <typename T, typename Less>
void SmallSort(T* items, int n, Less less) {
  for (int i = 1; i < n; ++i) {
    T item = items[i];
    int j = i;
    for (; j > 0 && less(item, items[j - 1]); --j) items[j] = items[j - 1];
    items[j] = item;
  }
}

// Merges spans into sorted, disjoint ones.
int MergeSpans(Span* s, int n) {
  SmallSort(s, n, [](const Span& a, const Span& b) { return a.lo < b.lo; });
  int out = 0;
  for (int i = 0; i < n; ++i) {
    if (out > 0 && s[i].lo <= s[out - 1].hi) {
      s[out - 1].hi = std::max(s[out - 1].hi, s[i].hi);
    } else {
      s[out++] = s[i];
    }
  }
  return out;
}

struct ExactResult {
  double bars;
  double dots;
};

// Bit (dy + 1) * 3 + (dx + 1) of pattern is pixel (dx, dy), dx and dy in -1..1.
ExactResult ExactPixelAreas(double r, unsigned pattern) {
  auto on = [pattern](int dx, int dy) { return ((pattern >> ((dy + 1) * 3 + dx + 1)) & 1u) != 0; };
  ExactResult result{0.0, 0.0};
  if (r <= 0.0) return result;

  // Bars within the pixel: the left half takes pairs (-1, dy)-(0, dy), the
  // right half pairs (0, dy)-(1, dy).
  Span left[3], right[3];
  int nLeft = 0, nRight = 0;
  double lines[2 + 12];
  int nLines = 0;
  lines[nLines++] = -0.5;
  lines[nLines++] = 0.5;
  for (int dy = -1; dy <= 1; ++dy) {
    if (!on(0, dy)) continue;
    Span s{std::max(dy - r, -0.5), std::min(dy + r, 0.5)};
    if (s.lo >= s.hi) continue;
    if (on(-1, dy)) left[nLeft++] = s;
    if (on(1, dy)) right[nRight++] = s;
    if (on(-1, dy) || on(1, dy)) {
      lines[nLines++] = dy - r;
      lines[nLines++] = dy + r;
    }
  }
  nLeft = MergeSpans(left, nLeft);
  nRight = MergeSpans(right, nRight);
  for (int i = 0; i < nLeft; ++i) result.bars += 0.5 * (left[i].hi - left[i].lo);
  for (int i = 0; i < nRight; ++i) result.bars += 0.5 * (right[i].hi - right[i].lo);

  // Dots that can reach the pixel.
  double cxs[9], cys[9];
  int nDiscs = 0;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (on(dx, dy)) {
        cxs[nDiscs] = dx;
        cys[nDiscs] = dy;
        ++nDiscs;
      }
  if (nDiscs == 0) return result;

  // Events along x.
  std::vector<double> xs = {-0.5, 0.0, 0.5};
  xs.reserve(128);
  const double r2 = r * r;
  for (int i = 0; i < nDiscs; ++i) {
    xs.push_back(cxs[i] - r);
    xs.push_back(cxs[i] + r);
    for (int l = 0; l < nLines; ++l) {
      double dy = lines[l] - cys[i];
      if (std::fabs(dy) < r) {
        double t = std::sqrt(r2 - dy * dy);
        xs.push_back(cxs[i] - t);
        xs.push_back(cxs[i] + t);
      }
    }
    for (int j = i + 1; j < nDiscs; ++j) {
      double ux = cxs[j] - cxs[i], uy = cys[j] - cys[i];
      double d = std::sqrt(ux * ux + uy * uy);
      if (d >= 2.0 * r) continue;
      double h = std::sqrt(r2 - 0.25 * d * d);
      double mx = 0.5 * (cxs[i] + cxs[j]);
      // Perpendicular to the centre line, unit length: (-uy, ux) / d.
      xs.push_back(mx - h * uy / d);
      xs.push_back(mx + h * uy / d);
    }
  }
  std::sort(xs.begin(), xs.end());

  struct Interval {
    End lo, hi;
  };
  Interval ivs[9];
  double a = -0.5;
  for (double b : xs) {
    b = std::clamp(b, -0.5, 0.5);
    if (b - a <= 1e-15) continue;
    const double m = 0.5 * (a + b);
    const Span* bars = m < 0.0 ? left : right;
    const int nBars = m < 0.0 ? nLeft : nRight;

    int n = 0;
    for (int i = 0; i < nDiscs; ++i) {
      double u = m - cxs[i];
      if (std::fabs(u) >= r) continue;
      double h = std::sqrt(r2 - u * u);
      ivs[n].lo = End{cys[i], cxs[i], -1, cys[i] - h};
      ivs[n].hi = End{cys[i], cxs[i], +1, cys[i] + h};
      ++n;
    }
    SmallSort(ivs, n, [](const Interval& p, const Interval& q) { return p.lo.at < q.lo.at; });

    auto emitPiece = [&](const End& lo, const End& hi) {
      result.dots += IntegrateEnd(hi, r, a, b) - IntegrateEnd(lo, r, a, b);
    };
    // Clips one merged dot interval to the pixel and takes the bars out of it.
    auto emit = [&](End lo, End hi) {
      if (lo.at < -0.5) lo = Constant(-0.5);
      if (hi.at > 0.5) hi = Constant(0.5);
      if (lo.at >= hi.at) return;
      for (int k = 0; k < nBars; ++k) {
        if (bars[k].hi <= lo.at) continue;
        if (bars[k].lo >= hi.at) break;
        if (bars[k].lo > lo.at) emitPiece(lo, Constant(bars[k].lo));
        lo = Constant(bars[k].hi);
        if (lo.at >= hi.at) return;
      }
      emitPiece(lo, hi);
    };

    if (n > 0) {
      End curLo = ivs[0].lo, curHi = ivs[0].hi;
      for (int i = 1; i < n; ++i) {
        if (ivs[i].lo.at <= curHi.at) {
          if (ivs[i].hi.at > curHi.at) curHi = ivs[i].hi;
        } else {
          emit(curLo, curHi);
          curLo = ivs[i].lo;
          curHi = ivs[i].hi;
        }
      }
      emit(curLo, curHi);
    }
    a = b;
  }
  result.dots = std::max(0.0, result.dots);
  return result;
}

// 16 x 16 sample offsets from the pixel centre: (2k - 15) / 32.
constexpr double SampleOffset(int k) {
  return (2 * k - 15) / 32.0;
}

void SetSample(std::array<uint64_t, 4>& mask, int kx, int ky) {
  int bit = ky * 16 + kx;
  mask[bit >> 6] |= uint64_t{1} << (bit & 63);
}

// Maps pixel (dx, dy), both in -2..2, to its bit in the 25-bit neighbour mask.
constexpr int MaskBit(int dx, int dy) {
  return 24 - (5 * (dy + 2) + (dx + 2));
}

}  // namespace

CDotOverlapModel::CDotOverlapModel() = default;

CDotOverlapModel::~CDotOverlapModel() {
  FreeGrid();
}

void CDotOverlapModel::FreeGrid() {
  if (ownsGrid_) delete[] grid_;
  grid_ = nullptr;
  ownsGrid_ = false;
}

double CDotOverlapModel::CircleSegmentArea(double r, double d) {
  if (r <= 0.0 || d >= r) return 0.0;
  if (d <= -r) return M_PI * r * r;
  double theta = 1.570796326795 - std::atan2(d, std::sqrt(r * r - d * d));
  return r * r * (2.0 * theta - std::sin(2.0 * theta)) / 2.0;
}

void CDotOverlapModel::SetDotParameters(double radius, double dotWeight, int dotSense) {
  if (!(radius > 0.0)) radius = 0.0;  // also catches NaN
  radius_ = std::min(radius, kMaxRadius);
  weight_ = std::isfinite(dotWeight) ? dotWeight : 0.0;
  invert_ = (dotSense ^ 1) != 0;
  radius2_ = radius_ * radius_;
  exactKnown_.reset();
  if (radius_ > kExactRadiusLimit) PrepareSampleMasks();
}

void CDotOverlapModel::PrepareSampleMasks() {
  for (auto& m : dotMasks_) m.fill(0);
  for (auto& m : leftBarMasks_) m.fill(0);
  for (auto& m : rightBarMasks_) m.fill(0);
  // Sample coordinates are multiples of 1/32, so the squared distances are
  // exact and a sample on the rim is decided the same way every time.
  for (int ky = 0; ky < 16; ++ky) {
    const double sy = SampleOffset(ky);
    for (int kx = 0; kx < 16; ++kx) {
      const double sx = SampleOffset(kx);
      for (int dy = -2; dy <= 2; ++dy) {
        const double vy = sy - dy;
        if (std::fabs(vy) <= radius_) {
          SetSample(kx < 8 ? leftBarMasks_[dy + 2] : rightBarMasks_[dy + 2], kx, ky);
        }
        for (int dx = -2; dx <= 2; ++dx) {
          const double vx = sx - dx;
          if (vx * vx + vy * vy <= radius2_) SetSample(dotMasks_[5 * (dy + 2) + (dx + 2)], kx, ky);
        }
      }
    }
  }
}

bool CDotOverlapModel::SetGridSize(int32_t width, int32_t height, uint8_t* buffer) {
  FreeGrid();
  coverage_.clear();
  if (width <= 0 || height <= 0 || int64_t{width} * height > INT32_MAX) {
    width_ = height_ = pixelCount_ = 1;
    return false;
  }
  width_ = width;
  height_ = height;
  pixelCount_ = width * height;
  if (buffer != nullptr) {
    grid_ = buffer;
  } else {
    grid_ = new (std::nothrow) uint8_t[static_cast<size_t>(pixelCount_)];
    if (grid_ == nullptr) return false;
    ownsGrid_ = true;
  }
  std::memset(grid_, 0, static_cast<size_t>(pixelCount_));
  try {
    coverage_.assign(static_cast<size_t>(pixelCount_), 0.0);
  } catch (const std::bad_alloc&) {
    FreeGrid();
    return false;
  }
  return true;
}

void CDotOverlapModel::SetGridPixel(int32_t x, int32_t y, int bit) {
  if (grid_ == nullptr || x < 0 || y < 0 || x >= width_ || y >= height_) return;
  grid_[static_cast<size_t>(y) * width_ + x] = ((bit != 0) != invert_) ? 1 : 0;
}

void CDotOverlapModel::SetNeighbourMask(int32_t mask) {
  mask &= 0x1FFFFFF;
  neighbourMask_ = invert_ ? (~mask & 0x1FFFFFF) : mask;
}

void CDotOverlapModel::SetScale(double n) {
  scale_ = (n != 0.0 && std::isfinite(n)) ? 1.0 / n : 1.0;
}

bool CDotOverlapModel::GridBit(int32_t x, int32_t y) const {
  if (grid_ == nullptr) return false;
  x %= width_;
  if (x < 0) x += width_;
  y %= height_;
  if (y < 0) y += height_;
  return grid_[static_cast<size_t>(y) * width_ + x] != 0;
}

double CDotOverlapModel::StoredCoverage(int32_t x, int32_t y) const {
  if (coverage_.empty() || x < 0 || y < 0 || x >= width_ || y >= height_) return 0.0;
  return coverage_[static_cast<size_t>(y) * width_ + x];
}

CDotOverlapModel::Areas CDotOverlapModel::ExactAreasFor(unsigned pattern9) {
  if (!exactKnown_.test(pattern9)) {
    ExactResult e = ExactPixelAreas(radius_, pattern9);
    exact_[pattern9] = Areas{e.bars, e.dots};
    exactKnown_.set(pattern9);
  }
  return exact_[pattern9];
}

CDotOverlapModel::Areas CDotOverlapModel::SampledAreasFor(uint32_t pattern25) const {
  auto on = [pattern25](int dx, int dy) { return ((pattern25 >> MaskBit(dx, dy)) & 1u) != 0; };
  SampleMask bars{}, dots{};
  for (int dy = -2; dy <= 2; ++dy) {
    if (on(0, dy)) {
      if (on(-1, dy))
        for (int w = 0; w < 4; ++w) bars[w] |= leftBarMasks_[dy + 2][w];
      if (on(1, dy))
        for (int w = 0; w < 4; ++w) bars[w] |= rightBarMasks_[dy + 2][w];
    }
    for (int dx = -2; dx <= 2; ++dx)
      if (on(dx, dy))
        for (int w = 0; w < 4; ++w) dots[w] |= dotMasks_[5 * (dy + 2) + (dx + 2)][w];
  }
  int barCount = 0, dotCount = 0;
  for (int w = 0; w < 4; ++w) {
    barCount += std::popcount(bars[w]);
    dotCount += std::popcount(dots[w] & ~bars[w]);
  }
  return Areas{barCount / 256.0, dotCount / 256.0};
}

double CDotOverlapModel::PixelCoverage(int32_t x, int32_t y) {
  const bool sampled = radius_ > kExactRadiusLimit;
  uint32_t pattern25 = 0;
  if (neighbourMask_ >= 0) {
    pattern25 = static_cast<uint32_t>(neighbourMask_);
  } else {
    const int reach = sampled ? 2 : 1;
    for (int dy = -reach; dy <= reach; ++dy)
      for (int dx = -reach; dx <= reach; ++dx)
        if (GridBit(x + dx, y + dy)) pattern25 |= 1u << MaskBit(dx, dy);
  }
  neighbourMask_ = -1;

  Areas areas;
  if (sampled) {
    areas = SampledAreasFor(pattern25);
  } else {
    unsigned pattern9 = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if ((pattern25 >> MaskBit(dx, dy)) & 1u) pattern9 |= 1u << ((dy + 1) * 3 + dx + 1);
    areas = ExactAreasFor(pattern9);
  }
  double value = scale_ * areas.bars + weight_ * scale_ * areas.dots;
  value = std::clamp(value, 0.0, 1.0);

  if (!coverage_.empty()) {
    int32_t cx = x % width_, cy = y % height_;
    if (cx < 0) cx += width_;
    if (cy < 0) cy += height_;
    coverage_[static_cast<size_t>(cy) * width_ + cx] = value;
  }
  return value;
}

// ---------------------------------------------------------------------------

bool BuildDotGainCurve(CDotGainCurve& curve, CDotOverlapModel& model, int32_t width, int32_t height,
                       const uint16_t* xOrder, const uint16_t* yOrder, int dotSense) {
  if (width <= 0 || height <= 0 || xOrder == nullptr || yOrder == nullptr) return false;
  curve.width_ = width;
  curve.height_ = height;
  if (!model.SetGridSize(width, height)) return false;
  const int32_t n = width * height;
  for (int32_t k = 0; k < n; ++k)
    if (xOrder[k] >= width || yOrder[k] >= height) return false;
  try {
    curve.table_.assign(static_cast<size_t>(n) + 1, 0.0f);
  } catch (const std::bad_alloc&) {
    curve.table_.clear();
    curve.levels_ = 0;
    return false;
  }
  curve.levels_ = n;
  model.SetScale(n);
  const int b = model.Radius() <= CDotOverlapModel::kExactRadiusLimit ? 1 : 2;

  // The distinct pixels of a pixel's (2b + 1)^2 neighbourhood, wrapped into
  // the cell; a cell narrower than the neighbourhood lists each pixel once.
  std::vector<std::pair<int32_t, int32_t>> around;
  auto neighbourhood = [&](int32_t px, int32_t py) {
    around.clear();
    for (int dy = -b; dy <= b; ++dy) {
      int32_t y = ((py + dy) % height + height) % height;
      for (int dx = -b; dx <= b; ++dx) {
        int32_t x = ((px + dx) % width + width) % width;
        if (std::find(around.begin(), around.end(), std::make_pair(x, y)) == around.end())
          around.emplace_back(x, y);
      }
    }
  };
  auto rounded = [](double v) { return static_cast<float>(std::trunc(v * 1000.0 + 0.5) * 0.001); };

  if (dotSense == 1) {
    double sum = 0.0;
    for (int32_t k = 0; k <= n; ++k) {
      curve.table_[k] = rounded(sum);
      if (k == n) break;
      neighbourhood(xOrder[k], yOrder[k]);
      for (auto [x, y] : around) sum -= model.StoredCoverage(x, y);
      model.SetGridPixel(xOrder[k], yOrder[k], 1);
      for (auto [x, y] : around) sum += model.PixelCoverage(x, y);
    }
  } else {
    double d = 1.0;
    curve.table_[n] = 1.0f;
    for (int32_t k = n - 1; k >= 0; --k) {
      neighbourhood(xOrder[k], yOrder[k]);
      for (auto [x, y] : around) d += model.StoredCoverage(x, y);
      model.SetGridPixel(xOrder[k], yOrder[k], 0);
      for (auto [x, y] : around) d -= model.PixelCoverage(x, y);
      curve.table_[k] = rounded(d);
    }
  }
  return true;
}
