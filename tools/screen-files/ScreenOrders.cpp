// Threshold orders and screen files of the dot-gain plot.

#include "tools/screen-files/ScreenOrders.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

namespace screenfiles {

namespace {

// Both builders work the same way: they give each cell of the square a key and a tie value, and
// FromSorted turns the sorted cells into the order that ScreenFileBytes lays out. The lowest key
// turns on first, and tie decides only between equal keys.
struct Cell {
  uint16_t x = 0;
  uint16_t y = 0;
  double key = 0;
  double tie = 0;
};

// Reorders the caller's cells in place; entry i of x and entry i of y belong to the same cell.
CellOrder FromSorted(int32_t size, std::vector<Cell>& cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
    return a.key != b.key ? a.key < b.key : a.tie < b.tie;
  });
  CellOrder order;
  order.size = size;
  for (const Cell& c : cells) {
    order.x.push_back(c.x);
    order.y.push_back(c.y);
  }
  return order;
}

}  // namespace

CellOrder ClusteredDotOrder(int32_t size) {
  std::vector<Cell> cells;
  const double centre = size / 2.0;
  for (int32_t y = 0; y < size; ++y) {
    for (int32_t x = 0; x < size; ++x) {
      // The half measures from the middle of the cell: at size 16 the centre is 8, so columns 7
      // and 8 lie at -0.5 and 0.5. These halves and their squares are exact in a double, so cells
      // of one ring compare equal and the angle decides.
      const double dx = x + 0.5 - centre;
      const double dy = y + 0.5 - centre;
      // Angles from 0 to 2 pi, so that each ring is walked round once.
      double angle = std::atan2(dy, dx);
      if (angle < 0) angle += 2 * std::numbers::pi;
      cells.push_back(
          {static_cast<uint16_t>(x), static_cast<uint16_t>(y), dx * dx + dy * dy, angle});
    }
  }
  return FromSorted(size, cells);
}

CellOrder DispersedDotOrder(int32_t size) {
  // Each doubling puts the smaller matrix, times four, into the four
  // quadrants with offsets 0, 2, 3, 1 (top left, top right, bottom left,
  // bottom right).
  std::vector<int32_t> matrix = {0};
  int32_t side = 1;
  while (side < size) {
    const int32_t next = side * 2;
    std::vector<int32_t> grown(static_cast<size_t>(next * next));
    for (int32_t y = 0; y < next; ++y) {
      for (int32_t x = 0; x < next; ++x) {
        // From the single 0 the first doubling gives rows 0 2 and 3 1; the second has the top row
        // 0 8 2 10.
        const int32_t base = 4 * matrix[static_cast<size_t>((y % side) * side + x % side)];
        const bool right = x >= side;
        const bool lower = y >= side;
        const int32_t offset = lower ? (right ? 1 : 3) : (right ? 2 : 0);
        grown[static_cast<size_t>(y * next + x)] = base + offset;
      }
    }
    matrix = std::move(grown);
    side = next;
  }
  std::vector<Cell> cells;
  // Each matrix value occurs once, so the tie can stay 0.
  for (int32_t y = 0; y < size; ++y)
    for (int32_t x = 0; x < size; ++x)
      cells.push_back({static_cast<uint16_t>(x), static_cast<uint16_t>(y),
                       static_cast<double>(matrix[static_cast<size_t>(y * side + x)]), 0});
  return FromSorted(size, cells);
}

std::string ScreenFileBytes(const CellOrder& order) {
  std::string bytes;
  bytes.reserve((order.x.size() + order.y.size()) * 2);
  for (const std::vector<uint16_t>* values : {&order.x, &order.y})
    for (uint16_t v : *values) {
      // Shifting keeps the byte order independent of the machine: 258 becomes 2, then 1.
      bytes.push_back(static_cast<char>(v & 0xFF));
      bytes.push_back(static_cast<char>(v >> 8));
    }
  return bytes;
}

bool WriteScreenFile(const std::string& path, const CellOrder& order) {
  const std::string bytes = ScreenFileBytes(order);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered, so the state is tested only afterwards; a failed open
  // shows there too.
  out.close();
  return static_cast<bool>(out);
}

}  // namespace screenfiles
