#include "barcode/BarCodeDataMatrix.h"

#include <algorithm>
#include <array>

#include "barcode/BarCodeReedSolomon.h"

namespace {

// ECC 200 sizes by their mapping matrix (the symbol without its finder and
// timing edges): data and error correction codewords and the number of
// interleaved blocks.
struct SymbolSize {
  int16_t rows, columns, data, ecc, blocks;
};

constexpr SymbolSize kSizes[] = {
    {8, 8, 3, 5, 1},          {10, 10, 5, 7, 1},        {12, 12, 8, 10, 1},
    {14, 14, 12, 12, 1},      {16, 16, 18, 14, 1},      {18, 18, 22, 18, 1},
    {20, 20, 30, 20, 1},      {22, 22, 36, 24, 1},      {24, 24, 44, 28, 1},
    {28, 28, 62, 36, 1},      {32, 32, 86, 42, 1},      {36, 36, 114, 48, 1},
    {40, 40, 144, 56, 1},     {44, 44, 174, 68, 1},     {48, 48, 204, 84, 2},
    {56, 56, 280, 112, 2},    {64, 64, 368, 144, 4},    {72, 72, 456, 192, 4},
    {80, 80, 576, 224, 4},    {88, 88, 696, 272, 4},    {96, 96, 816, 336, 6},
    {108, 108, 1050, 408, 6}, {120, 120, 1304, 496, 8}, {132, 132, 1558, 620, 10},
    {6, 16, 5, 7, 1},         {6, 28, 10, 11, 1},       {10, 24, 16, 14, 1},
    {10, 32, 22, 18, 1},      {14, 32, 32, 24, 1},      {14, 44, 49, 28, 1},
};

const SymbolSize* FindSize(int rows, int columns) {
  for (const SymbolSize& s : kSizes)
    if (s.rows == rows && s.columns == columns) return &s;
  return nullptr;
}

// The standard's codeword placement: the diagonal sweep of eight-module
// shapes with wrap-around at the edges and the four corner shapes. A module
// is placed once; an anchor already taken by a corner shape yields no
// codeword.
class Placement {
 public:
  Placement(int r, int c) : nrow(r), ncol(c), owner(static_cast<size_t>(r) * c, -1) {}

  // Module indices of each codeword's eight bits, bit 7 first.
  std::vector<std::array<int, 8>> Run() {
    int row = 4, col = 0;
    do {
      if (row == nrow && col == 0) Corner(kCorner1);
      if (row == nrow - 2 && col == 0 && ncol % 4) Corner(kCorner2);
      if (row == nrow - 2 && col == 0 && ncol % 8 == 4) Corner(kCorner3);
      if (row == nrow + 4 && col == 2 && !(ncol % 8)) Corner(kCorner4);
      do {
        if (row < nrow && col >= 0 && !Used(row, col)) Utah(row, col);
        row -= 2;
        col += 2;
      } while (row >= 0 && col < ncol);
      row += 1;
      col += 3;
      do {
        if (row >= 0 && col < ncol && !Used(row, col)) Utah(row, col);
        row += 2;
        col -= 2;
      } while (row < nrow && col >= 0);
      row += 3;
      col += 1;
    } while (row < nrow || col < ncol);
    return std::move(bits);
  }

 private:
  // Corner shapes as (row, column) with negative numbers counted from the
  // bottom row and right column (-1 is the last).
  using Shape = std::array<std::array<int, 2>, 8>;
  static constexpr Shape kCorner1 = {
      {{-1, 0}, {-1, 1}, {-1, 2}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}};
  static constexpr Shape kCorner2 = {
      {{-3, 0}, {-2, 0}, {-1, 0}, {0, -4}, {0, -3}, {0, -2}, {0, -1}, {1, -1}}};
  static constexpr Shape kCorner3 = {
      {{-3, 0}, {-2, 0}, {-1, 0}, {0, -2}, {0, -1}, {1, -1}, {2, -1}, {3, -1}}};
  static constexpr Shape kCorner4 = {
      {{-1, 0}, {-1, -1}, {0, -3}, {0, -2}, {0, -1}, {1, -3}, {1, -2}, {1, -1}}};

  bool Used(int row, int col) const { return owner[static_cast<size_t>(row) * ncol + col] >= 0; }

  void Module(int row, int col, int bit) {
    if (row < 0) {
      row += nrow;
      col += 4 - ((nrow + 4) % 8);
    }
    if (col < 0) {
      col += ncol;
      row += 4 - ((ncol + 4) % 8);
    }
    // The wrap rules keep every module inside the matrix for the standard's
    // sizes; anything else is refused rather than read out of bounds.
    if (row < 0 || row >= nrow || col < 0 || col >= ncol) {
      valid = false;
      return;
    }
    const int index = row * ncol + col;
    owner[index] = static_cast<int>(bits.size()) - 1;
    bits.back()[bit] = index;
  }

  void Utah(int row, int col) {
    bits.push_back({});
    Module(row - 2, col - 2, 0);
    Module(row - 2, col - 1, 1);
    Module(row - 1, col - 2, 2);
    Module(row - 1, col - 1, 3);
    Module(row - 1, col, 4);
    Module(row, col - 2, 5);
    Module(row, col - 1, 6);
    Module(row, col, 7);
  }

  void Corner(const Shape& shape) {
    bits.push_back({});
    for (int b = 0; b < 8; ++b) {
      const int r = shape[b][0] < 0 ? nrow + shape[b][0] : shape[b][0];
      const int c = shape[b][1] < 0 ? ncol + shape[b][1] : shape[b][1];
      Module(r, c, b);
    }
  }

 public:
  bool valid = true;

 private:
  int nrow, ncol;
  std::vector<int> owner;
  std::vector<std::array<int, 8>> bits;
};

}  // namespace

CBarCodeDataMatrix::CBarCodeDataMatrix(SBarCodeScanLines* lines) : CBarCode(lines) {}

bool CBarCodeDataMatrix::Locate() {
  const auto& groups = scanLines->forward;
  const int32_t g = static_cast<int32_t>(groups.size());
  for (int32_t b = g - 2; b > 0; --b) {
    const SBarCodeRowWidths& bottom = groups[b];
    if (bottom.widths.size() != 3) continue;
    const int32_t left = bottom.widths.front();
    const int32_t right = bottom.widths.back();

    int32_t t = b - 1;
    while (t >= 0 && !groups[t].widths.empty() && groups[t].widths.front() == left) --t;
    if (t < 0 || t >= b - 2 || groups[t].widths.size() != 1) continue;

    const SBarCodeRowWidths& timing = groups[t + 1];
    const int32_t c = static_cast<int32_t>(timing.widths.size()) - 3;
    if (c < 2 || c % 2 != 0) continue;
    const int32_t rt = timing.widths.back();
    if (rt <= right) continue;
    bool edges = true;
    for (int32_t r = t + 2; r <= b - 1 && edges; ++r) {
      const int32_t last = groups[r].widths.empty() ? 0 : groups[r].widths.back();
      edges = (r - (t + 1)) % 2 == 1 ? last == right : last >= rt;
    }
    if (!edges) continue;

    const int32_t mappingRows = (b - 1) - (t + 1);
    const SymbolSize* size = FindSize(mappingRows, c);
    if (size == nullptr) continue;
    rows = size->rows;
    columns = size->columns;
    dataCodewords = size->data;
    eccCodewords = size->ecc;
    blocks = size->blocks;
    firstRow = t + 1;
    lastRow = b - 1;
    timingRightWidth = rt;
    return true;
  }
  return false;
}

bool CBarCodeDataMatrix::Decode(double stripResolution, CBarCodeInformation& result) {
  result.success = false;
  corrected = 0;
  if (scanLines == nullptr || !Locate()) return false;
  SelectGroup(firstRow);
  return CBarCode::Decode(stripResolution, result);
}

bool CBarCodeDataMatrix::BuildRow(int32_t group, bool darkRightEdge) {
  const auto& groups = scanLines->reversed ? scanLines->backward : scanLines->forward;
  const int32_t last = static_cast<int32_t>(groups[group].widths.size()) - 1 - startOffset;
  const int32_t timingRow = groupIndex;
  groupIndex = group;
  const size_t before = modules.size();
  bool ok = last >= 2;
  // Odd elements are dark, even ones light; the final element is the right
  // quiet zone (with the light timing module on rows that end light).
  const int32_t end = darkRightEdge ? last - 1 : last;
  for (int32_t j = 1; ok && j <= end; ++j) {
    int m;
    if (j == last)
      m = ModulesOf(j, timingRightWidth);
    else
      m = ModulesOf(j);
    if (j == 1) --m;                     // the dark left edge
    if (darkRightEdge && j == end) --m;  // the dark right timing module
    if (m < 0 || modules.size() - before + m > static_cast<size_t>(columns)) {
      ok = false;
      break;
    }
    modules.insert(modules.end(), m, (j & 1) ? 1 : 0);
  }
  groupIndex = timingRow;
  return ok && modules.size() - before == static_cast<size_t>(columns);
}

bool CBarCodeDataMatrix::CheckGuards() {
  modules.clear();
  modules.reserve(static_cast<size_t>(rows) * columns);
  for (int32_t group = firstRow + 1; group <= lastRow; ++group)
    if (!BuildRow(group, (group - firstRow) % 2 == 1)) return false;
  return true;
}

bool CBarCodeDataMatrix::DecodeData(CBarCodeInformation& result) {
  if (modules.size() != static_cast<size_t>(rows) * columns) return false;
  Placement placement(rows, columns);
  const std::vector<std::array<int, 8>> bits = placement.Run();
  const int total = dataCodewords + eccCodewords;
  if (!placement.valid || static_cast<int>(bits.size()) < total) return false;

  std::vector<uint8_t> codewords(total);
  for (int k = 0; k < total; ++k) {
    int value = 0;
    for (int b = 0; b < 8; ++b) value = (value << 1) | modules[bits[k][b]];
    codewords[k] = static_cast<uint8_t>(value);
  }

  // The blocks are interleaved codeword by codeword: codeword i of the data
  // and of the error correction belongs to block i mod blocks.
  std::vector<uint8_t> block;
  corrected = 0;
  for (int b = 0; b < blocks; ++b) {
    block.clear();
    for (int i = b; i < dataCodewords; i += blocks) block.push_back(codewords[i]);
    const int data = static_cast<int>(block.size());
    for (int i = b; i < eccCodewords; i += blocks) block.push_back(codewords[dataCodewords + i]);
    const int fixed = CorrectReedSolomonBlock(block.data(), static_cast<int>(block.size()),
                                              static_cast<int>(block.size()) - data);
    if (fixed < 0) return false;
    corrected += fixed;
    for (int i = b, k = 0; i < dataCodewords; i += blocks, ++k) codewords[i] = block[k];
  }
  dataWords.assign(codewords.begin(), codewords.begin() + dataCodewords);
  return DecodeDataMatrixCodewords(dataWords.data(), dataCodewords, result);
}
