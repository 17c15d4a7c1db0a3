#pragma once
// Reductions of 1-bit rows counted straight from their bits. A render of a
// 1-bit channel at a reduction used to spread every bit to a byte (0 or 255)
// and sum the bytes; counting the set bits of each block gives the same sums
// at a fraction of the work. The greys keep the byte route's rounding (half
// a unit down at powers of two, which the count tables of the resampler
// round up), so that a page looks the same whichever route drew it.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace render {

// The grey of a block of fx x fy pixels of which `count` are set, as the
// byte route makes it from the sum 255 x count: fixed kinds 2, 4, 8, 16 and
// 32 (square pixels, `kind` the page's factor) add half a unit less one and
// shift, every other factor divides and drops the rest.
class BlockGreys {
 public:
  void Setup(int32_t kind, int32_t fx, int32_t fy);
  // The counts themselves, for a compositor that looks each count's grey
  // up with its colour (a table per count: Setup's greys through the
  // colour table).
  void SetupCounts(int32_t fx, int32_t fy);
  // Every count's grey (at least the block's area + 1 entries), or null
  // where the block is too large for a table.
  const uint8_t* Table() const { return table_.empty() ? nullptr : table_.data(); }
  uint8_t operator()(int64_t count) const {
    if (count < static_cast<int64_t>(table_.size())) return table_[static_cast<size_t>(count)];
    return Compute(count);
  }
  // The grey of a block at the page's right or bottom edge that holds only
  // `pixels` pixels of the page: `count` of those set, over those alone, as
  // the byte route divides such a block. Not for the counts themselves.
  uint8_t Edge(int64_t count, int64_t pixels) const;
  bool Counts() const { return counts_; }

 private:
  uint8_t Compute(int64_t count) const;
  int32_t shift_ = -1;  // of the powers of two, else -1
  bool counts_ = false;
  int64_t area_ = 1;
  std::vector<uint8_t> table_;  // every count, where the block is small
};

// The rows of a 1-bit region as the renderer reads them: `rows` rows from
// `first`, `stride` bytes apart, each starting `bit` bits into word
// `firstWord` of its stored row (`imageWords` words hold the image), `width`
// pixels, stored high byte first or not.
struct BitRows {
  const uint8_t* first = nullptr;
  int64_t stride = 0;
  int64_t firstWord = 0;
  int32_t bit = 0;
  int64_t imageWords = 0;
  int64_t width = 0;
  bool highFirst = false;
};

// Working rows of one reduction; kept by the renderer between bands.
struct BitReductionScratch {
  std::vector<uint32_t> words;  // one row realigned
  std::vector<uint32_t> lanes;  // block counts of several rows, side by side in a word
  std::vector<int32_t> counts;  // block counts of one row of blocks
};

// Adds the set bits of rows [row, row + m) of `in`, per block of fx pixels,
// into counts[0 .. ceil(width / fx)); the counts beyond are left alone.
void AddBlockCounts(const BitRows& in, int64_t row, int32_t m, int32_t fx,
                    BitReductionScratch& scratch, int32_t* counts);

// The greys of the blocks of fx pixels of rows [row, row + m), a whole row
// of blocks, straight into out[0 .. ceil(width / fx)) through `grey` (indexed
// by count); and of the blockRows - 1 whole rows of blocks below it, each
// into out + q outStride. False, with nothing done, where the width of the
// blocks or the rows ask for AddBlockCounts instead.
bool BlockGreysOfRows(const BitRows& in, int64_t row, int32_t m, int32_t fx, const uint8_t* grey,
                      BitReductionScratch& scratch, uint8_t* out, int64_t blockRows = 1,
                      int64_t outStride = 0);

}  // namespace render
