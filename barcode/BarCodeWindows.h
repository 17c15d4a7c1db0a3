#pragma once
// Parts of a strip that hold one symbol beside others in the same rows.
// The decoders read a row group whole, so two symbols side by side, or a
// DataMatrix symbol beside a linear one, are each read again from a window
// of the columns that hold it alone.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "barcode/BarCodeScanLines.h"

struct SBarCodeWindow {
  int32_t x = 0;  // columns x to x + width - 1 of the strip
  int32_t width = 0;
  int32_t y = 0;  // rows y to y + height - 1
  int32_t height = 0;
  bool matrix = false;  // a DataMatrix candidate (else a linear symbol's)
};

// The windows of a strip of `width` x `height` pixels from its scan lines:
// - linear: in a row that a run of the quiet value at least 7 times as wide
//   as the narrowest element near it cuts into more than one piece of at
//   least five elements, each piece with the runs on both sides, over the
//   rows of the groups that have it;
// - matrix: a bar at least 4 times as wide as the row's narrowest element
//   and 8 pixels (the solid bottom edge of a DataMatrix symbol) that does
//   not span the strip, with quiet columns on both sides, over the rows
//   where a square symbol on it would lie.
// Windows that cover the whole strip are left out; at most `limit`.
std::vector<SBarCodeWindow> FindWindows(const SBarCodeScanLines& lines, int32_t width,
                                        int32_t height, size_t limit = 64);
