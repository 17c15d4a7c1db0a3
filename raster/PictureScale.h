#pragma once
// Pictures of packed 32-bit pixels (0x00RRGGBB) scaled to another size by
// the raster resampler: each colour of a destination pixel is the mean of
// the source area it covers, so that a line narrower than a destination
// pixel stays in the picture as a lighter line instead of falling between
// the pixels a plain copy would take.

#include <cstdint>
#include <vector>

class CBitmap;

// The page pixels each column and row of a picture stands for, where the
// picture is a reduced copy of a page (the overview, a thumbnail): a
// copy's last column holds fewer page columns than the others wherever the
// page's width is not a multiple of the reduction. Empty: all alike.
struct PictureWeights {
  std::vector<int64_t> columns;
  std::vector<int64_t> rows;

  // Those of a page of width x height reduced by `factor` into a picture of
  // pictureWidth x pictureHeight: `factor` each, the last what is left of
  // the page. A side whose size is not the reduction's stays empty.
  static PictureWeights OfReduction(int64_t width, int64_t height, int32_t factor,
                                    int32_t pictureWidth, int32_t pictureHeight);
  // The weights of the picture turned by CBitmap::Orient(code).
  void Orient(int32_t code);
  // Every column (row) twice, as CBitmap::DoubleWidth (DoubleHeight).
  void DoubleColumns();
  void DoubleRows();
};

// Scales the whole source onto the whole destination, which keeps its size
// (both packed, 4 bytes a pixel). A destination pixel that takes source
// pixels of different weights is their mean weighed by them (the weights'
// sizes must be the source's, or empty). False, the destination untouched,
// when either is empty or memory runs out.
bool ScalePicture(const CBitmap& source, CBitmap& destination, const PictureWeights& weights = {});
