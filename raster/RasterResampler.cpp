// Set-up of the raster resampler: factors, weight table, pattern window and
// the choice of depths and divisors. The row processing is in
// ResamplerKernels.cpp.

#include "raster/RasterResampler.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

#include "foundation/Memory.h"
#include "raster/ResamplerTables.h"

namespace resampler {

// The static local is built on the first call, which the engine's constructor makes, and is shared
// by later ones.
const uint8_t* Population16() {
  static const auto* table = [] {
    static uint8_t t[65536];
    for (int i = 0; i < 65536; ++i)
      t[i] = static_cast<uint8_t>(kBytePopulation[i >> 8] + kBytePopulation[i & 0xFF]);
    return t;
  }();
  return table;
}

// Indexed by 12 bits: eight pixels with two neighbours on either side, leftmost highest. Byte p of
// an entry, counted from the low end, is the 5-bit run centred on pixel p, so 0x800 gives 16 in
// byte 0 and zero elsewhere.
const uint64_t* FieldsOfByte() {
  static const auto* table = [] {
    static uint64_t t[4096];
    for (uint32_t c = 0; c < 4096; ++c) {
      uint64_t packed = 0;
      for (int p = 0; p < 8; ++p) packed |= uint64_t{(c >> (7 - p)) & 31} << (8 * p);
      t[c] = packed;
    }
    return t;
  }();
  return table;
}

}  // namespace resampler

uint8_t EdgeBlockMean(int64_t sum, int64_t weight, MeanRounding rounding) {
  if (weight <= 0) return 0;
  // Sum 10 over weight 4 is 2.5: kHalfDown adds 1 and gives 2, kHalfUp adds 2 and gives 3,
  // kTruncate adds nothing and gives 2.
  const int64_t bias = rounding == MeanRounding::kHalfDown ? (weight - 1) / 2
                       : rounding == MeanRounding::kHalfUp ? weight / 2
                                                           : 0;
  return static_cast<uint8_t>(std::clamp<int64_t>((sum + bias) / weight, 0, 255));
}

namespace {

constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();

// Kinds accepted here stay in kind and leave both factors 0; Setup turns other non-zero kinds,
// such as 6, into integer factors.
bool IsFixedKind(int32_t kind) {
  switch (kind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 8:
    case 16:
    case 32:
      return true;
    default:
      return false;
  }
}

// k > 0: k source items per output item; -k: each source item gives k;
// 0: the ratio is not an integer. A ratio counts as integer whenever
// rounding the division up gives back the other size.
// Worked in 64 bits: rounding up adds nearly a whole size, which overflows
// 32 bits for sizes near the largest int32.
int32_t DeriveFactor(int32_t source, int32_t destination) {
  const int64_t s = source, d = destination;
  if (d < s) {
    // Reducing 10 to 4 gives e = 3, and 10 in threes rounds up to 4 again, so the factor is 3.
    // Reducing 10 to 6 gives e = 2, which yields 5 and not 6, so the result is 0.
    const int64_t e = (s + d - 1) / d;
    return (s + e - 1) / e == d ? static_cast<int32_t>(e) : 0;
  }
  // Equal sizes come here too and give -1, each item used once.
  const int64_t e = (d + s - 1) / s;
  return (d + e - 1) / e == s ? static_cast<int32_t>(-e) : 0;
}

template <class T>
T* AllocateCleared(int64_t count) {
  if (count <= 0 || count * static_cast<int64_t>(sizeof(T)) > kInt32Max) return nullptr;
  auto bytes = static_cast<uint32_t>(count * sizeof(T));
  void* p = AllocateBlock(bytes);
  if (p != nullptr) std::memset(p, 0, bytes);
  return static_cast<T*>(p);
}

template <class T>
void Release(T*& p) {
  if (p != nullptr) FreeBlock(p);
  p = nullptr;
}

}  // namespace

CRasterResampler::CRasterResampler() {
  (void)resampler::Population16();
  (void)resampler::FieldsOfByte();
}

CRasterResampler::~CRasterResampler() {
  FreeBuffers();
}

void CRasterResampler::FreeBuffers() {
  Release(weightTable);
  Release(wideAccumulators);
  // The accumulators field may hold a caller's buffer; only ours is freed.
  if (accumulators == ownedAccumulators_) accumulators = nullptr;
  // Must follow the comparison above: Release nulls the pointer, after which our own buffer would
  // go unrecognised and accumulators would point at freed memory.
  Release(ownedAccumulators_);
  Release(window);
  Release(greyRow);
  Release(bitRow_);
  Release(wordRow_);
  Release(fields_);
  Release(edgeRow_);
  for (auto& row : windowRows) row = nullptr;
  for (auto& row : fieldRows_) row = nullptr;
}

// Frees the old buffers first, so one engine can be set up again for another geometry. The band
// indexes and row counters are left for the caller to zero.
bool CRasterResampler::Setup(int32_t kindIn, int32_t sw, int32_t sh, int32_t sb, int32_t dw,
                             int32_t dh, int32_t db) {
  FreeBuffers();
  kind = kindIn;
  sourceWidth = sw;
  sourceHeight = sh;
  sourceBits = sb;
  destinationWidth = dw;
  destinationHeight = dh;
  destinationBits = db;
  horizontalFactor = verticalFactor = 0;
  horizontalUnitWeight = 0;
  patternInput = false;
  rowsPushed = 0;
  windowRowWords = 0;
  workDepth = outputDepth = 0;
  divisor = 0;
  wideDivisor = 0;
  wideAccumulation = false;
  foldMask = 1;
  accumulatorBytes = 0;
  sourceEdges_ = {};
  edgeColumnSum_ = edgeCorner_ = 0;
  edgeRowHeld_ = emittingLastRow_ = false;
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || (sb != 1 && sb != 8) || db != 8) return false;

  ownedAccumulators_ = AllocateCleared<int32_t>(dw);
  accumulators = ownedAccumulators_;
  if (accumulators == nullptr) return false;
  accumulatorBytes = 4 * dw;
  wideAccumulators = AllocateCleared<int64_t>(dw);
  if (wideAccumulators == nullptr) return false;
  if (sb == 1) {
    // Room for whole words, so that 1-bit rows can be spread a word at a
    // time, and for the column counts of whole blocks: 512 pixels at a time
    // and 64 bytes read past the last block's.
    bitRow_ = AllocateCleared<uint8_t>((static_cast<int64_t>(sw) + 511) / 512 * 512 + 64);
    if (bitRow_ == nullptr) return false;
    wordRow_ = AllocateCleared<uint32_t>((static_cast<int64_t>(sw) + 31) / 32);
    if (wordRow_ == nullptr) return false;
  }

  if (IsFixedKind(kind)) return true;
  if (kind != 0) {
    horizontalFactor = verticalFactor = kind;
    kind = 0;
  } else {
    horizontalFactor = DeriveFactor(sw, dw);
    verticalFactor = DeriveFactor(sh, dh);
  }
  // The weighted sum of one row for one output pixel must fit 32 bits.
  int64_t perRow = horizontalFactor > 0   ? horizontalFactor
                   : horizontalFactor < 0 ? 1
                                          : sw / std::gcd(sw, dw);
  // A row adds at most 255 times one output pixel's horizontal weight; the largest weight that
  // passes is 8421504.
  if (perRow * 255 > kInt32Max) return false;
  if (horizontalFactor == 0 && !BuildWeightTable()) return false;
  return true;
}

// Walks the longer axis in steps of f and cuts it into intervals of big units, one per entry. From
// 5 pixels to 3, f = 3 and big = 5, and the entries are {0,1,2}, {1,1,1} and {2,1,0}, each making
// 5 as leading + 3 x whole + trailing. Enlarging 3 to 5 yields the same entries, one per source
// pixel, so 3 of the 5 allocated are filled.
bool CRasterResampler::BuildWeightTable() {
  Release(weightTable);
  const int32_t s = sourceWidth, d = destinationWidth;
  if (s <= 0 || d <= 0) return false;
  const int32_t g = std::gcd(s, d);
  const int32_t f = std::min(s, d) / g;
  const int32_t big = std::max(s, d) / g;
  const int32_t items = std::max(s, d);
  const int32_t entries = d < s ? d : s;  // one per output pixel, or per source pixel
  weightTable =
      static_cast<WeightEntry*>(AllocateBlock(static_cast<uint32_t>(d) * sizeof(WeightEntry)));
  if (weightTable == nullptr) return false;
  int32_t h = 0, n = 0, leading = 0, emitted = 0;
  for (int32_t i = 0; i < items && emitted < entries; ++i) {
    int32_t m = h + f;
    if (m < big) {
      ++n;
      h = m;
      continue;
    }
    int32_t rest = m - big;
    // The item that reaches the interval's end counts as whole if it ends exactly there; otherwise
    // big - h of it belongs to this entry and the rest becomes the next entry's leading share.
    weightTable[emitted++] = {leading, n + (rest == 0 ? 1 : 0), rest > 0 ? big - h : 0};
    n = 0;
    h = rest;
    leading = rest;
  }
  horizontalUnitWeight = f;
  return true;
}

bool CRasterResampler::SetSourceEdges(const RasterEdges& edges) {
  if (edges.column < 1 || edges.lastColumn < 1 || edges.row < 1 || edges.lastRow < 1) return false;
  sourceEdges_ = edges;
  edgeColumnSum_ = edgeCorner_ = 0;
  edgeRowHeld_ = false;
  // Only a last row of different weight needs a cell per output pixel. An existing buffer still
  // fits, because Setup frees it whenever the width is set anew.
  if (edges.lastRow == edges.row || edgeRow_ != nullptr) return true;
  edgeRow_ = AllocateCleared<int64_t>(destinationWidth);
  return edgeRow_ != nullptr;
}

RasterEdges CRasterResampler::OutputEdges() const {
  // A block of `block` source items per output item; the last output item
  // holds what is left of the source, its last item included.
  const auto axis = [](int64_t whole, int64_t last, int64_t sourceSize, int64_t outputSize,
                       int64_t block, int64_t& outWhole, int64_t& outLast) {
    if (block <= 0 || outputSize <= 0) {
      outWhole = outLast = 1;
      return;
    }
    outWhole = whole * block;
    const int64_t first = (outputSize - 1) * block;
    if (first >= sourceSize) {
      outLast = outWhole;
    } else if (first + block >= sourceSize) {
      // Only the final source item weighs last. Ten columns of 4 page pixels, the tenth holding 2,
      // in blocks of 4 make outputs of 16, 16 and (10 - 8 - 1) x 4 + 2 = 6, together the page's
      // 38.
      outLast = (sourceSize - first - 1) * whole + last;
    } else {
      outLast = outWhole;  // the source goes on past the output
    }
  };
  const int64_t columns = kind != 0 ? kind : std::max(horizontalFactor, 0);
  const int64_t rows = kind != 0 ? kind : std::max(verticalFactor, 0);
  RasterEdges out;
  axis(sourceEdges_.column, sourceEdges_.lastColumn, sourceWidth, destinationWidth, columns,
       out.column, out.lastColumn);
  axis(sourceEdges_.row, sourceEdges_.lastRow, sourceHeight, destinationHeight, rows, out.row,
       out.lastRow);
  return out;
}

bool CRasterResampler::PreparePatternInput(uint8_t backgroundByte, int32_t width,
                                           int32_t alignmentBits) {
  if (sourceBits != 1 || sourceWidth <= 0) return false;
  Release(window);
  Release(greyRow);
  const int64_t w = std::max(width, sourceWidth);
  const int64_t align = alignmentBits > 0 ? alignmentBits : 32;
  const int64_t aligned = (w + align - 1) / align * align;
  // The two extra words are the borders. The maximum matters when the alignment is finer than 32
  // bits: width 100 aligned to 8 gives 104, just 3 whole words, but the pixels need 4.
  const int64_t words = std::max((w + 31) / 32, aligned / 32) + 2;
  if (words * 5 * 4 > kInt32Max) return false;
  windowRowWords = static_cast<int32_t>(words);
  window = static_cast<uint32_t*>(AllocateBlock(static_cast<uint32_t>(words * 5 * 4)));
  if (window == nullptr) return false;
  std::memset(window, backgroundByte, static_cast<size_t>(words * 5 * 4));
  for (int i = 0; i < 5; ++i) windowRows[i] = window + i * words;
  greyRow = AllocateCleared<uint8_t>((w + 31) / 32 * 32);
  if (greyRow == nullptr) return false;
  Release(fields_);
  const int64_t stride = (sourceWidth + 31) / 32 * 32;
  fields_ = AllocateCleared<uint8_t>(5 * stride);
  if (fields_ == nullptr) return false;
  background_ = backgroundByte;
  // Must come after the memset: the window holds background alone here, so the fields start out
  // describing blank rows.
  for (int i = 0; i < 5; ++i) {
    fieldRows_[i] = fields_ + i * stride;
    ComputeFields(windowRows[i], fieldRows_[i]);
  }
  rowsPushed = 0;
  patternInput = true;
  return true;
}

void CRasterResampler::ChooseWorkDepths() {
  const bool pattern = patternInput;
  outputDepth = pattern ? 8 : sourceBits;
  wideAccumulation = false;
  foldMask = 1;
  if (kind != 0) {
    workDepth = sourceBits;
    if (pattern && (kind == 3 || kind == 5 || kind == 7)) workDepth = 8;
    blockColumns_ = blockRows_ = kind;
    return;
  }
  const int32_t sh = sourceHeight, dh = destinationHeight;
  const int32_t gv = verticalFactor == 0 ? std::gcd(sh, dh) : 1;
  const int64_t c = verticalFactor == 0 ? dh / gv : 1;
  const int64_t d = horizontalFactor < 0   ? 1
                    : horizontalFactor > 0 ? horizontalFactor
                                           : sourceWidth / std::gcd(sourceWidth, destinationWidth);
  const int64_t f = verticalFactor < 0 ? 1 : verticalFactor > 0 ? verticalFactor : sh / gv;
  // Total weight of one output pixel, columns times rows in units of the reduced ratios. Scaling
  // 10x9 to 6x6 gives d = 5 and f = 3, so 15; c = 2 is what one source row spans.
  wideDivisor = d * f;
  blockColumns_ = d;
  blockRows_ = f;
  divisor = wideDivisor <= kInt32Max ? static_cast<int32_t>(wideDivisor) : 0;

  workDepth = pattern ? 8 : sourceBits;
  if (pattern && verticalFactor != 0) {
    switch (horizontalFactor) {
      case 2:
      case 4:
      case 8:
      case 16:
      case 32:
        workDepth = 1;  // the fused pattern kernels
        break;
      default:
        break;
    }
  }
  const int64_t largest = pattern ? 255 : (int64_t{1} << sourceBits) - 1;
  wideAccumulation = largest * wideDivisor > kInt32Max;
  if (wideAccumulation) {
    foldMask = 0;
    // Finds the largest power of two of rows, each at weight c, whose sum fits 32 bits; the mask
    // is that count less one. With c = 1, d = 1000 and bytes, 8192 rows fit and 16384 do not,
    // giving 8191. It stays 0 when even two rows are too many.
    for (int i = 1; i <= 31; ++i) {
      if (c * (int64_t{1} << i) * d * largest > kInt32Max) break;
      foldMask = static_cast<int32_t>((int64_t{1} << i) - 1);
    }
  }
  // Nine rows to 6 give unit 2 and span 3, as f and big do for the columns. With an integer row
  // ratio gv is 1, so these are the plain sizes.
  verticalUnit = std::min(sh, dh) / gv;
  verticalSpan = std::max(sh, dh) / gv;
}
