#include "barcode/BarCodeWindows.h"

#include <algorithm>

namespace {

constexpr int64_t kPixel = kBarCodeUnitsPerPixel;

// The first whole pixel at or after a position, and the end of the last
// whole pixel at or before one (positions in 1/255 pixel).
int32_t PixelAtOrAfter(int64_t position) {
  return static_cast<int32_t>((position + kPixel - 1) / kPixel);
}
int32_t PixelEndAtOrBefore(int64_t position) {
  return static_cast<int32_t>(position / kPixel);
}

// The narrowest element within three of element i, the row's two ends
// (quiet zones of any width) left out.
int32_t NarrowestNear(const std::vector<int32_t>& w, size_t i) {
  int32_t narrowest = 0;
  const size_t last = w.size() - 1;
  for (size_t j = i > 3 ? i - 3 : 0; j <= std::min(last, i + 3); ++j) {
    if (j == i || j == 0 || j == last) continue;
    if (narrowest == 0 || w[j] < narrowest) narrowest = w[j];
  }
  return narrowest;
}

void AddWindow(std::vector<SBarCodeWindow>& windows, SBarCodeWindow window, int32_t width,
               size_t limit) {
  if (window.width < 2 || window.height < 2) return;
  if (window.x == 0 && window.width == width) return;
  for (SBarCodeWindow& held : windows) {
    if (held.matrix != window.matrix || held.x != window.x || held.width != window.width) continue;
    // The same columns in other rows: one window over all of them.
    const int32_t top = std::min(held.y, window.y);
    const int32_t bottom = std::max(held.y + held.height, window.y + window.height);
    held.y = top;
    held.height = bottom - top;
    return;
  }
  if (windows.size() < limit) windows.push_back(window);
}

void LinearWindows(const SBarCodeRowWidths& row, const std::vector<int64_t>& at, int32_t width,
                   size_t limit, std::vector<SBarCodeWindow>& windows) {
  const std::vector<int32_t>& w = row.widths;
  const size_t n = w.size();
  // Runs of the quiet value (even elements) that part symbols; the row's
  // ends always do.
  std::vector<size_t> cuts;
  for (size_t i = 0; i < n; i += 2) {
    const int32_t narrowest = NarrowestNear(w, i);
    if (i == 0 || i == n - 1 || (narrowest > 0 && w[i] >= 7 * static_cast<int64_t>(narrowest)))
      cuts.push_back(i);
  }
  std::vector<SBarCodeWindow> pieces;
  for (size_t k = 0; k + 1 < cuts.size(); ++k) {
    const size_t from = cuts[k], to = cuts[k + 1];
    if (to - from - 1 < 5) continue;
    SBarCodeWindow piece;
    piece.x = PixelAtOrAfter(at[from]);
    piece.width = PixelEndAtOrBefore(at[to] + w[to]) - piece.x;
    piece.y = row.firstRow;
    piece.height = row.rowCount;
    pieces.push_back(piece);
  }
  // The row's end when it is not quiet: the last piece runs to it.
  if (n % 2 == 0 && !cuts.empty() && n - 1 - cuts.back() >= 5) {
    SBarCodeWindow piece;
    piece.x = PixelAtOrAfter(at[cuts.back()]);
    piece.width = width - piece.x;
    piece.y = row.firstRow;
    piece.height = row.rowCount;
    pieces.push_back(piece);
  }
  if (pieces.size() < 2) return;
  for (const SBarCodeWindow& piece : pieces) AddWindow(windows, piece, width, limit);
}

void MatrixWindows(const SBarCodeRowWidths& row, const std::vector<int64_t>& at, int32_t width,
                   int32_t height, size_t limit, std::vector<SBarCodeWindow>& windows) {
  const std::vector<int32_t>& w = row.widths;
  const size_t n = w.size();
  if (n < 3) return;
  for (size_t i = 1; i + 1 < n; i += 2) {
    if (w[i] < 8 * kPixel || w[i] < 4 * static_cast<int64_t>(row.smallestWidth)) continue;
    // Quiet columns on both sides: all of a run at the row's end, else half
    // of it (the other half may be the quiet zone of the next symbol).
    const int64_t left = i - 1 == 0 ? w[i - 1] : w[i - 1] / 2;
    const int64_t right = i + 1 == n - 1 ? w[i + 1] : w[i + 1] / 2;
    if (left < kPixel || right < kPixel) continue;
    SBarCodeWindow window;
    window.matrix = true;
    window.x = PixelAtOrAfter(at[i] - left);
    window.width = PixelEndAtOrBefore(at[i] + w[i] + right) - window.x;
    // A square symbol on this bottom edge, with a few rows of the quiet
    // zones above and below it.
    const int32_t side = PixelEndAtOrBefore(w[i]) + 1;
    const int32_t margin = 2 * row.rowCount + 2;
    window.y = std::max<int32_t>(0, row.firstRow - side - margin);
    const int32_t bottom = std::min<int32_t>(height, row.firstRow + row.rowCount + margin);
    window.height = bottom - window.y;
    AddWindow(windows, window, width, limit);
  }
}

}  // namespace

std::vector<SBarCodeWindow> FindWindows(const SBarCodeScanLines& lines, int32_t width,
                                        int32_t height, size_t limit) {
  std::vector<SBarCodeWindow> windows;
  std::vector<int64_t> at;
  for (const SBarCodeRowWidths& row : lines.forward) {
    if (row.widths.empty()) continue;
    at.assign(row.widths.size(), 0);
    for (size_t i = 1; i < row.widths.size(); ++i) at[i] = at[i - 1] + row.widths[i - 1];
    LinearWindows(row, at, width, limit, windows);
    MatrixWindows(row, at, width, height, limit, windows);
  }
  return windows;
}
