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
  // The strip the groups come from (not owned; valid while it is read), for
  // a decoder that looks at the rows around its symbol, and where the
  // groups' first column and row lie in it (a window of the strip read on
  // its own); null for scan lines that are not the strip's rows (turned).
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t originX = 0;
  int32_t originY = 0;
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

// Whether the symbol found in group `group` between the columns `left` and
// `right` (pixels of the group's row, both included, quiet zones too) stands
// alone: every row
// above and below the group, up to the first row without ink there or the
// strip's edge, has ink only within `slack` pixels of the group row's ink.
// Rows of a two-dimensional symbol differ from their neighbours; the bars of
// a linear symbol start and end together. False when the strip is unknown.
bool GroupStandsAlone(const SBarCodeScanLines& lines, int32_t group, int32_t left, int32_t right,
                      int32_t slack);

// The scan lines of the strip turned by 180 degrees: the groups from the
// bottom, each row from its right end. False when memory ran out.
bool TurnScanLines(const SBarCodeScanLines& lines, SBarCodeScanLines& turned);
