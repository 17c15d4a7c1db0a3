#pragma once
// Threshold orders of the halftone cells that the dot-gain plot models, and
// the screen files that carry them: for an N x N cell, the columns of all
// N x N cells in the order they turn on as the tone rises, then their rows,
// each an unsigned 16-bit number, least significant byte first, without a
// header (4 x N x N bytes).

#include <cstdint>
#include <string>
#include <vector>

namespace screenfiles {

struct CellOrder {
  int32_t size = 0;  // N
  std::vector<uint16_t> x;
  std::vector<uint16_t> y;
};

// An amplitude-modulated cell: one round dot that grows from the cell's
// centre, cells nearer the centre first (ties go round the centre by angle).
CellOrder ClusteredDotOrder(int32_t size);
// A frequency-modulated cell: the recursive ordered-dither matrix, whose
// cells spread as evenly as they can at every level. The size is a power of
// two.
CellOrder DispersedDotOrder(int32_t size);

// The file's bytes.
std::string ScreenFileBytes(const CellOrder& order);
// Writes the file; false when it cannot be written whole.
bool WriteScreenFile(const std::string& path, const CellOrder& order);

}  // namespace screenfiles
