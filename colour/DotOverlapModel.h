#pragma once
// The dot-overlap model: how much of each pixel of a one-bit separation is
// covered by ink once the separation is imaged and printed.
//
// Geometry. Pixels are unit squares; pixel (x, y) is centred on (x, y), x to
// the right and y downwards. Every printing pixel exposes a round dot of
// radius r centred on the pixel, and every pair of printing pixels (x, y),
// (x + 1, y) of one row is joined by a bar: the rectangle x..x+1 by
// y-r..y+r (the continuous exposure of the scan line).
//   bars area B of a pixel: its area inside the union of all bars;
//   dot area D of a pixel:  its area inside the union of all dots but
//                           outside every bar.
// The printed fraction of a pixel is scale * (B + weight * D), limited to
// 0..1. The weight only changes the rounded parts of the dots; the bars are
// always printed in full.
//
// Radii up to 1.5 depend on the 3 x 3 neighbourhood only; B and D are exact
// (computed once per neighbourhood pattern and radius, then looked up).
// Larger radii (up to 2.5) depend on the 5 x 5 neighbourhood and are counted
// on 16 x 16 sample points per pixel, at the offsets (2k - 15) / 32 from the
// pixel centre, k = 0..15; a sample on a dot's rim or a bar's edge counts.
//
// Typical use:
//
//   3 x 3 patterns and dot-gain curves:
//     CDotOverlapModel m;
//     m.SetDotParameters(0.5 + 0.5 * laserDot, 1.0 - exposure, dotSense);
//     m.SetGridSize(3, 3);
//     for each pixel: m.SetGridPixel(x, y, bit);
//     double c = m.PixelCoverage(1, 1);
//
//   5 x 5 patterns (one neighbour mask before each computation):
//     m.SetDotParameters(...);
//     m.SetGridSize(5, 5);
//     m.SetNeighbourMask(pattern);          // 25 bits, layout below
//     double c = m.PixelCoverage(2, 2);
//
// Dot sense. With dot sense 1 set bits print. With any other dot sense the
// model is inverted: clear bits print. Both SetGridPixel and SetNeighbourMask
// take the caller's bits and complement them when inverted, so callers pass
// the separation's bits unchanged. PixelCoverage always answers the *printed*
// (inked) fraction.

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

class CDotOverlapModel {
 public:
  // Largest dot radius; larger radii are treated as this one.
  static constexpr double kMaxRadius = 2.5;
  // Above this radius the model reads 5 x 5 neighbourhoods and samples.
  static constexpr double kExactRadiusLimit = 1.5;

  CDotOverlapModel();
  ~CDotOverlapModel();
  CDotOverlapModel(const CDotOverlapModel&) = delete;
  CDotOverlapModel& operator=(const CDotOverlapModel&) = delete;

  // Dot radius in pixels (callers pass 0.5 + 0.5 * laser dot), the weight of
  // the rounded dot parts (callers pass 1 - exposure) and the dot sense
  // (1: set bits print; anything else: clear bits print). The radius is
  // limited to 0..2.5. Call first.
  void SetDotParameters(double radius, double dotWeight, int dotSense);

  // Sizes the one-bit grid (width x height pixels, one byte each, non-zero =
  // printing). With a buffer the model reads and writes the caller's
  // width * height bytes (not owned); without one it allocates its own. The
  // grid is cleared to 0 (nothing printing) and the coverage grid to 0.0.
  // False when a size is not positive or an allocation fails.
  bool SetGridSize(int32_t width, int32_t height, uint8_t* buffer = nullptr);

  // Stores bit XOR inverted at (x, y). Coordinates outside the grid are
  // ignored (no wrap).
  void SetGridPixel(int32_t x, int32_t y, int bit);

  // A 5 x 5 neighbourhood to use instead of the grid for the next
  // PixelCoverage only. Bit 24 - (5 * (dy + 2) + (dx + 2)) holds pixel
  // (x + dx, y + dy): bit 24 is the top-left pixel, bit 12 the pixel itself,
  // bit 0 the bottom-right one. Complemented within 25 bits when inverted.
  // For radii up to 1.5 only the inner 3 x 3 bits matter.
  void SetNeighbourMask(int32_t mask);

  // Scales every following result by 1 / n (the dot-gain curve builder uses
  // the cell's pixel count so that the pixels sum to the cell's tone).
  void SetScale(double n);

  // The printed fraction of pixel (x, y), 0..1, from the neighbour mask when
  // one is set, else from the grid (which wraps around in both directions).
  // The value is also kept in the coverage grid; the mask is cleared.
  double PixelCoverage(int32_t x, int32_t y);

  // Area of the part of a disc of radius r beyond a chord at distance d from
  // its centre (0 when d >= r, the whole disc when d <= -r).
  static double CircleSegmentArea(double r, double d);

  double Radius() const { return radius_; }
  double DotWeight() const { return weight_; }
  bool Inverted() const { return invert_; }
  double Scale() const { return scale_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  // Last value computed for (x, y) (0.0 before any); (x, y) must be inside.
  double StoredCoverage(int32_t x, int32_t y) const;

 private:
  struct Areas {
    double bars = 0.0;
    double dots = 0.0;
  };
  Areas ExactAreasFor(unsigned pattern9);
  Areas SampledAreasFor(uint32_t pattern25) const;
  void PrepareSampleMasks();
  bool GridBit(int32_t x, int32_t y) const;
  void FreeGrid();

  double radius_ = 0.0;
  double weight_ = 1.0;
  bool invert_ = false;
  double radius2_ = 0.0;
  double scale_ = 1.0;

  // Exact areas per 3 x 3 pattern, filled on first use for the radius.
  std::array<Areas, 512> exact_{};
  std::bitset<512> exactKnown_;

  // Radii above 1.5: sample masks of the 16 x 16 points of a pixel (four
  // 64-bit words, row ky in bits 16 ky .. 16 ky + 15 counted over the words).
  using SampleMask = std::array<uint64_t, 4>;
  std::array<SampleMask, 25> dotMasks_{};     // per block pixel, index 5 * (dy + 2) + (dx + 2)
  std::array<SampleMask, 5> leftBarMasks_{};  // per row dy + 2: left half within the row's bar
  std::array<SampleMask, 5> rightBarMasks_{};

  bool ownsGrid_ = false;
  uint8_t* grid_ = nullptr;
  std::vector<double> coverage_;
  int32_t width_ = 1;
  int32_t height_ = 1;
  int32_t pixelCount_ = 1;
  int32_t neighbourMask_ = -1;
};

// A dot-gain tone table of one halftone cell: entry k is the tone of the cell
// when the first k pixels of the screen's pixel order are set.
class CDotGainCurve {
 public:
  CDotGainCurve() = default;
  ~CDotGainCurve() = default;
  CDotGainCurve(const CDotGainCurve&) = delete;
  CDotGainCurve& operator=(const CDotGainCurve&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Levels() const { return levels_; }
  // levels + 1 values; empty in a new curve.
  const std::vector<float>& Table() const { return table_; }

 private:
  friend bool BuildDotGainCurve(CDotGainCurve&, CDotOverlapModel&, int32_t, int32_t,
                                const uint16_t*, const uint16_t*, int);
  int32_t width_ = 1;
  int32_t height_ = 1;
  int32_t levels_ = 0;
  std::vector<float> table_;
};

// Fills the curve of a width x height cell from the model (set up with
// SetDotParameters): xOrder and yOrder give the screen's order of its
// n = width * height pixels. With dot sense 1 entry k is the inked fraction
// after the first k pixels of the order are set (0 .. 1); otherwise it is the
// un-inked fraction (entry n is 1). Values are rounded to three decimals.
// False when the sizes are not positive, an order coordinate lies outside the
// cell, or memory runs out.
bool BuildDotGainCurve(CDotGainCurve& curve, CDotOverlapModel& model, int32_t width, int32_t height,
                       const uint16_t* xOrder, const uint16_t* yOrder, int dotSense);
