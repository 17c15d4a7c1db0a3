#include "barcode/BarCodeScanLines.h"

#include <algorithm>
#include <new>
#include <vector>

#include "foundation/Memory.h"

bool ExtractRowWidths(const uint8_t* row, int width, SBarCodeRowWidths& out) {
  out.widths.clear();
  out.elementCount = 0;
  out.smallestWidth = std::numeric_limits<int32_t>::max();
  // The widths of a row add up to 255 times its width, which must fit.
  if (row == nullptr || width <= 0 ||
      width > std::numeric_limits<int32_t>::max() / kBarCodeUnitsPerPixel)
    return false;
  uint8_t current = row[0];
  if (current != 0 && current != 255) return false;

  int32_t accumulated = 0;
  for (int x = 0; x < width; ++x) {
    const uint8_t pixel = row[x];
    if (pixel == current) {
      accumulated += kBarCodeUnitsPerPixel;
      continue;
    }
    // Amount of the other value in this pixel.
    const int32_t other = current == 0 ? pixel : 255 - pixel;
    if (other < 255) {
      // An edge inside the pixel can be placed only when the new element
      // then covers the next pixel, or is a thin element that ends within
      // the next pixel; an edge blurred over several pixels cannot.
      const uint8_t next = static_cast<uint8_t>(255 - current);
      const bool accepted =
          x + 1 < width && (row[x + 1] == next || (x + 2 < width && row[x + 2] == current));
      if (!accepted) return false;
    }
    out.widths.push_back(accumulated + 255 - other);
    accumulated = other;
    current = static_cast<uint8_t>(255 - current);
  }
  out.widths.push_back(accumulated);

  out.elementCount = static_cast<int32_t>(out.widths.size());
  for (int32_t w : out.widths) out.smallestWidth = std::min(out.smallestWidth, w);
  return true;
}

namespace {

void Reverse(const SBarCodeRowWidths& from, SBarCodeRowWidths& to) {
  to.widths.assign(from.widths.rbegin(), from.widths.rend());
  to.rowCount = from.rowCount;
  to.firstRow = from.firstRow;
  to.elementCount = from.elementCount;
  to.smallestWidth = from.smallestWidth;
}

void Clear(SBarCodeScanLines& lines) {
  lines.groupCount = 0;
  lines.groupIndex = 0;
  lines.reversed = false;
  lines.forward.clear();
  lines.backward.clear();
  lines.pixels = nullptr;
  lines.width = 0;
  lines.height = 0;
  lines.originX = 0;
  lines.originY = 0;
}

}  // namespace

bool ExtractScanLines(SBarCodeScanLines& lines, const uint8_t* pixels, int width, int height,
                      int middleRow) {
  Clear(lines);
  if (pixels == nullptr || width <= 0 || height <= 0) return false;
  const size_t stride = static_cast<size_t>(width);
  try {
    // Runs of identical consecutive rows, from the top.
    int runStart = 0;
    bool anyRun = false;
    for (int y = 1; y <= height; ++y) {
      const bool same =
          y < height && CompareBytes(pixels + stride * (y - 1), pixels + stride * y, width) == 0;
      if (same) continue;
      const int runLength = y - runStart;
      if (runLength >= 2) {
        anyRun = true;
        SBarCodeRowWidths group;
        // A row that cannot be extracted (text, a blurred edge) is skipped;
        // the groups below it may still hold the symbol.
        if (ExtractRowWidths(pixels + stride * runStart, width, group)) {
          group.rowCount = runLength;
          group.firstRow = runStart;
          lines.forward.push_back(std::move(group));
        }
      }
      runStart = y;
    }
    if (!anyRun) return false;

    if (lines.forward.empty()) {
      if (middleRow < 0 || middleRow >= height) return false;
      SBarCodeRowWidths group;
      if (!ExtractRowWidths(pixels + stride * middleRow, width, group)) return false;
      group.rowCount = 1;
      group.firstRow = middleRow;
      lines.forward.push_back(std::move(group));
    }

    lines.backward.resize(lines.forward.size());
    for (size_t i = 0; i < lines.forward.size(); ++i) Reverse(lines.forward[i], lines.backward[i]);
    lines.groupCount = static_cast<int32_t>(lines.forward.size());
    lines.pixels = pixels;
    lines.width = width;
    lines.height = height;
    return true;
  } catch (const std::bad_alloc&) {
    Clear(lines);
    return false;
  }
}

bool TurnScanLines(const SBarCodeScanLines& lines, SBarCodeScanLines& turned) {
  try {
    turned.forward.assign(lines.backward.rbegin(), lines.backward.rend());
    turned.backward.assign(lines.forward.rbegin(), lines.forward.rend());
  } catch (const std::bad_alloc&) {
    Clear(turned);
    return false;
  }
  turned.groupCount = static_cast<int32_t>(turned.forward.size());
  turned.groupIndex = 0;
  turned.reversed = false;
  turned.pixels = nullptr;
  turned.width = 0;
  turned.height = 0;
  turned.originX = 0;
  turned.originY = 0;
  return true;
}

bool GroupStandsAlone(const SBarCodeScanLines& lines, int32_t group, int32_t left, int32_t right,
                      int32_t slack) {
  if (lines.pixels == nullptr || group < 0 || static_cast<size_t>(group) >= lines.forward.size())
    return false;
  const SBarCodeRowWidths& g = lines.forward[group];
  const int64_t first = static_cast<int64_t>(lines.originY) + g.firstRow;
  const int64_t start = lines.originX;
  if (first < 0 || first >= lines.height || start < 0 || start >= lines.width) return false;
  // Columns of the strip from here on.
  left = static_cast<int32_t>(std::max<int64_t>(start + left, 0));
  right =
      static_cast<int32_t>(std::min<int64_t>(start + static_cast<int64_t>(right), lines.width - 1));
  slack = std::max<int32_t>(slack, 0);
  if (left > right) return false;
  const size_t stride = static_cast<size_t>(lines.width);
  const uint8_t* row = lines.pixels + stride * first;
  // The paper is the value of the row's first element.
  const uint8_t paper = row[start];
  auto ink = [paper](uint8_t v) { return paper == 255 ? 255 - v : static_cast<int>(v); };

  // Where the group row allows ink: its inked pixels widened by the slack.
  std::vector<uint8_t> allowed;
  try {
    allowed.assign(static_cast<size_t>(right - left + 1), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (int32_t x = left; x <= right; ++x) {
    if (ink(row[x]) == 0) continue;
    for (int32_t a = std::max(left, x - slack); a <= std::min(right, x + slack); ++a)
      allowed[a - left] = 1;
  }
  // A pixel at least half covered is ink; a lighter one (a trace of
  // something else, the edge of a rule) is not.
  constexpr int kInk = 128;
  auto rowFits = [&](int64_t y, bool& blank) {
    const uint8_t* r = lines.pixels + stride * y;
    blank = true;
    for (int32_t x = left; x <= right; ++x) {
      if (ink(r[x]) < kInk) continue;
      blank = false;
      if (!allowed[x - left]) return false;
    }
    return true;
  };
  for (int64_t y = first - 1; y >= 0; --y) {
    bool blank = false;
    if (!rowFits(y, blank)) return false;
    if (blank) break;
  }
  for (int64_t y = first + std::max<int32_t>(g.rowCount, 1); y < lines.height; ++y) {
    bool blank = false;
    if (!rowFits(y, blank)) return false;
    if (blank) break;
  }
  return true;
}
