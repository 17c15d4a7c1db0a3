#pragma once
// Scan lines of a rendered strip: each group of identical consecutive rows
// turned into runs of alternating elements with widths in 1/255 pixel.

#include <cstdint>
#include <limits>
#include <vector>

// One pixel is 255 width units.
inline constexpr int32_t kBarCodeUnitsPerPixel = 255;

struct SBarCodeRowWidths {
  std::vector<int32_t> widths;  // element widths, left end of the row first
  int32_t rowCount = 0;         // identical consecutive rows in the group
  int32_t firstRow = 0;         // the strip's row where the group starts
  int32_t elementCount = 0;
  int32_t smallestWidth = std::numeric_limits<int32_t>::max();
};

struct SBarCodeScanLines {
  int32_t groupCount = 0;
  int32_t groupIndex = 0;                   // the group a decoder reads
  bool reversed = false;                    // decoders read `backward` while set
  std::vector<SBarCodeRowWidths> forward;   // top group first
  std::vector<SBarCodeRowWidths> backward;  // same groups, widths right to left
};

// Extracts one row of `width` coverage values (0 and 255 are the pure
// values; an edge inside a pixel shows as one in-between value). False when
// the row starts with an in-between value or has an edge it cannot place.
bool ExtractRowWidths(const uint8_t* row, int width, SBarCodeRowWidths& out);

// Fills `lines` from a strip of `height` rows of `width` bytes, top row first.
// Every run of at least two identical rows is a group; groups whose row
// cannot be extracted are left out, and when none is left the row
// `middleRow` alone is taken. False, with no groups held, when nothing could
// be extracted (including a strip without two identical consecutive rows).
bool ExtractScanLines(SBarCodeScanLines& lines, const uint8_t* pixels, int width, int height,
                      int middleRow);

// The scan lines of the strip turned by 180 degrees: the groups from the
// bottom, each row from its right end. False when memory ran out.
bool TurnScanLines(const SBarCodeScanLines& lines, SBarCodeScanLines& turned);
