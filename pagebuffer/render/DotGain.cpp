// Dot-gain drawing of 1-bit separations: every pixel becomes the grey its
// 3x3 or 5x5 neighbourhood gives through the channel's pattern table. The
// neighbourhood reaches across band boundaries (rows of other bands are
// copied into the channel's edge rows first) and across the region's left
// and right edges (guard words).
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PREPRESS_DOT_GAIN_VECTORS 1
#endif

#include "foundation/Memory.h"
#include "foundation/Processor.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/PageRenderer.h"
#include "pagebuffer/render/RowWords.h"

namespace {

// The 64 bits around the 32 pixels of word j of a realigned row (guard word
// first): two pixels of the word before, the word, 30 pixels of the next.
// Pixel t of the word has its 5-pixel neighbourhood x - 2 .. x + 2 in bits
// 63 - t .. 59 - t.
inline uint64_t Context(const uint32_t* row, int64_t j) {
  return uint64_t{row[j] & 3} << 62 | uint64_t{row[j + 1]} << 30 | row[j + 2] >> 2;
}

inline uint32_t Bits(uint64_t c, int32_t t, int32_t shift, uint32_t mask) {
  return static_cast<uint32_t>(c >> (shift - t)) & mask;
}

// Off the page is blank paper: clear bits, or set bits where the table was
// built for a page whose set bits are paper (read as clear bits there, the
// rows and columns past the edges would ink the page's outer two pixels).
inline uint32_t PaperWord(const CBitPatternTable& table) {
  return table.inverted ? ~0u : 0u;
}

// A page's rows as words, with blank paper off the page.
inline render::RowWords PageRowWords(const CPageBuffer& page, const CBitPatternTable& table,
                                     const uint8_t* row, int64_t firstWord) {
  return {.row = row,
          .imageWords = (int64_t{page.imageWidth} + 31) / 32,
          .highFirst = page.highByteFirst,
          .firstWord = firstWord,
          .outside = PaperWord(table),
          .pastWidth = render::PastWidthBits(page.imageWidth)};
}

std::atomic<bool> gVectorsAllowed{true};

#ifdef PREPRESS_DOT_GAIN_VECTORS
// 3 x 3 dot gain of 64 pixels at a time with the processor's 128-byte table
// look-up: the 512 greys are four tables of 128, chosen by the two top-left
// bits of a pixel's neighbourhood. Byte lane i of a vector stands for pixel
// 63 - i of the block, so that a 64-bit row word (leftmost pixel in the top
// bit) is the lane mask of its pixels as it stands; the block is reversed
// once before it is stored. rows[d] are realigned rows with their guard word
// first; draws blocks whole blocks of 64 pixels of the row into out.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void DrawBlocks3(
    const uint32_t* const rows[3], int64_t blocks, const uint8_t* grey, uint8_t* out) {
  __m512i low[4], high[4];
  for (int h = 0; h < 4; ++h) {
    low[h] = _mm512_loadu_si512(grey + 128 * h);
    high[h] = _mm512_loadu_si512(grey + 128 * h + 64);
  }
  alignas(64) uint8_t order[64];
  for (int i = 0; i < 64; ++i) order[i] = static_cast<uint8_t>(63 - i);
  const __m512i reverse = _mm512_load_si512(order);
  for (int64_t m = 0; m < blocks; ++m) {
    // Each row's pixels x - 1, x and x + 1 of the block as lane masks.
    __mmask64 left[3], centre[3], right[3];
    for (int d = 0; d < 3; ++d) {
      const uint32_t* r = rows[d] + 2 * m;
      const uint64_t w = uint64_t{r[1]} << 32 | r[2];
      centre[d] = _cvtu64_mask64(w);
      left[d] = _cvtu64_mask64(w >> 1 | uint64_t{r[0] & 1} << 63);
      right[d] = _cvtu64_mask64(w << 1 | r[3] >> 31);
    }
    // The low seven bits of the index: top right, the middle row, the
    // bottom row (the leftmost pixel of a row is its highest bit).
    __m512i index = _mm512_maskz_mov_epi8(right[0], _mm512_set1_epi8(64));
    index = _mm512_mask_add_epi8(index, left[1], index, _mm512_set1_epi8(32));
    index = _mm512_mask_add_epi8(index, centre[1], index, _mm512_set1_epi8(16));
    index = _mm512_mask_add_epi8(index, right[1], index, _mm512_set1_epi8(8));
    index = _mm512_mask_add_epi8(index, left[2], index, _mm512_set1_epi8(4));
    index = _mm512_mask_add_epi8(index, centre[2], index, _mm512_set1_epi8(2));
    index = _mm512_mask_add_epi8(index, right[2], index, _mm512_set1_epi8(1));
    __m512i g[4];
    for (int h = 0; h < 4; ++h) g[h] = _mm512_permutex2var_epi8(low[h], index, high[h]);
    // Top centre picks the odd table, top left the upper pair.
    const __m512i g01 = _mm512_mask_blend_epi8(centre[0], g[0], g[1]);
    const __m512i g23 = _mm512_mask_blend_epi8(centre[0], g[2], g[3]);
    const __m512i pixels = _mm512_mask_blend_epi8(left[0], g01, g23);
    // (The zero-masked form: gcc's plain one reads an undefined register.)
    _mm512_storeu_si512(out + 64 * m,
                        _mm512_maskz_permutexvar_epi8(~__mmask64{0}, reverse, pixels));
  }
}

bool HasVectors() {
  return processor::HasByteVectors();
}
#endif

// Whole blocks of 64 pixels go through the vector look-up where the
// processor has it; false leaves every pixel to the word loop.
bool UseVectors() {
#ifdef PREPRESS_DOT_GAIN_VECTORS
  static const bool has = HasVectors();
  return has && gVectorsAllowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

}  // namespace

bool CPageBuffer::BuildPatternTables(const DotGainSet& set) {
  if (set.SameEntries(lastBuiltDotGainSet)) return true;
  const bool inverted =
      imageNegate != (colorantFamily == ColorantFamily::kRGB &&
                      (rasterDepth == 1 || interleavingStyle == InterleavingStyle::kChannel));
  DotGainSet work = set;
  const int32_t count = std::clamp(work.GetEntryCount(), 0, DotGainSet::kMaxEntries);
  bool sharedBuilt = false;
  const int32_t channels = std::min<int32_t>(ColorantCount(), patternEntries_.size());
  for (int32_t i = 0; i < channels; ++i) {
    const auto at = static_cast<size_t>(i);
    patternEntries_[at] = -1;
    work.SelectEntryByName(GetColorantName(i));
    int32_t e = work.activeColor;
    if (e < 0 || e >= count) continue;
    if (e > 0 && work.GetEntry(e).Equals(work.GetEntry(0))) e = 0;
    patternEntries_[at] = e;
    if (e == 0) {
      if (sharedBuilt) continue;
      sharedBuilt = true;
    } else if (!patternTables_[at]) {
      try {
        patternTables_[at] = std::make_unique<CBitPatternTable>();
      } catch (const std::bad_alloc&) {
        patternEntries_[at] = -1;
        return false;
      }
    }
    CBitPatternTable& table = e == 0 ? sharedPatternTable : *patternTables_[at];
    table.entry = e;
    const DotGainEntry& entry = work.GetEntry(e);
    if (!BuildPatternTable(table, entry.laserDot, entry.exposure, entry.dotSense, inverted))
      return false;
  }
  lastBuiltDotGainSet = set;
  return true;
}

void CPageRenderer::CopyEdgeRow(int32_t channel, const uint8_t* rowBytes, int32_t k) {
  SRenderScratch::Channel& c = scratch_->channels[static_cast<size_t>(channel)];
  const CBitPatternTable* table = page_.ChannelPatternTable(channel);
  if (!table) return;
  uint32_t* out = c.edgeRows.get() + k * c.edgeRowStride;
  const render::RowWords words = PageRowWords(page_, *table, rowBytes, view_.firstByte / 4);
  const int64_t first = renderX0 / 32 - 1;
  const int32_t shift = renderX0 % 32;
  for (int64_t j = 0; j < c.edgeRowStride; ++j) out[j] = words.Realigned(first + j, shift);
}

void CPageRenderer::ClearEdgeRow(int32_t channel, int32_t k) {
  SRenderScratch::Channel& c = scratch_->channels[static_cast<size_t>(channel)];
  const CBitPatternTable* table = page_.ChannelPatternTable(channel);
  uint32_t* row = c.edgeRows.get() + k * c.edgeRowStride;
  std::fill(row, row + c.edgeRowStride, table ? PaperWord(*table) : 0u);
}

bool CPageRenderer::PrepareEdgeRows(int32_t b, int32_t r0, int32_t r1, int32_t groupKey) {
  const CPageBuffer& p = page_;
  const int64_t bandFirst = int64_t{b} * p.bandHeight;
  const int64_t bandLast = bandFirst + p.bandHeight - 1;
  const int64_t rows[5] = {int64_t{r0} - 2, int64_t{r0} - 1, 0, int64_t{r1} + 1, int64_t{r1} + 2};
  for (int32_t i = 0; i < p.channelCount; ++i) {
    if (!p.IsDrawn(i, groupKey)) continue;
    const CBitPatternTable* table = p.ChannelPatternTable(i);
    if (!table ||
        scratch_->channels[static_cast<size_t>(i)].edgeRowStride != (renderWidth + 31) / 32 + 2)
      continue;
    for (int32_t k = 0; k < 5; ++k) {
      if (k == 2 || (table->radius == 1 && (k == 0 || k == 4))) continue;
      const int64_t y = rows[k];
      if (y < 0 || y >= p.imageHeight) {
        ClearEdgeRow(i, k);
        continue;
      }
      if (y >= bandFirst && y <= bandLast) continue;  // read in place
      const int32_t yb = static_cast<int32_t>(y / p.bandHeight);
      if (!Fetch(yb, p.interleavingStyle == InterleavingStyle::kChannel ? i : 0)) return false;
      const int64_t planeOffset =
          p.interleavingStyle == InterleavingStyle::kBand ? i * view_.bytesInBand : 0;
      if (planeOffset + view_.bytesInBand > view_.decodedSize) return false;
      const uint8_t* row = view_.At((y % p.bandHeight) * view_.bytesInLine + planeOffset);
      if (!row) return false;
      CopyEdgeRow(i, row, k);
    }
  }
  return true;
}

// Draws the region rows r0..r1 of one channel. rowBase(y) gives the stored
// row y of the current band; rows outside it come from the edge rows.
// Row-ring memory comes from the accounted allocator, like every render
// buffer, so a render under memory pressure fails instead of drawing nothing.
template <int Radius>
bool DrawDotGain(CPageRenderer& r, int32_t channel, const uint8_t* regionRow0, int32_t r0,
                 int32_t r1) {
  const CPageBuffer& page = r.page_;
  SRenderScratch::Channel& c = r.scratch_->channels[static_cast<size_t>(channel)];
  const CBitPatternTable* table = page.ChannelPatternTable(channel);
  if (!table || !c.plane) return false;
  const int64_t width = r.renderWidth;
  const int64_t words = (width + 31) / 32;
  const int64_t stride = words + 2;
  if (c.edgeRowStride != stride) return false;
  const int64_t bandFirst = int64_t{r.view_.band} * page.bandHeight;
  const int64_t bandLast = bandFirst + r.view_.bandRows - 1;
  const int64_t bytesInLine = r.view_.bytesInLine;
  // The rows as the view holds them, from its first byte.
  const int64_t heldFirst = r.view_.firstByte;
  const uint8_t* rowStart0 = regionRow0 - ((r.renderX0 / 32) * 4 - heldFirst);
  const render::RowWords base = PageRowWords(page, *table, nullptr, heldFirst / 4);
  const int64_t firstWord = r.renderX0 / 32 - 1;
  const int32_t shift = r.renderX0 % 32;

  // Ring of realigned band rows, one slot per row of the window, and a
  // row of blank paper.
  const BlockPtr<uint32_t> scratch = AllocateBlockOf<uint32_t>(6 * stride);
  if (!scratch) return false;
  uint32_t* blank = scratch.get() + 5 * stride;
  std::fill(blank, blank + stride, PaperWord(*table));
  int64_t held[5] = {-1, -1, -1, -1, -1};

  auto row = [&](int64_t y) -> const uint32_t* {
    if (y < 0 || y >= page.imageHeight) return blank;
    if (y < bandFirst || y > bandLast) {
      const int32_t k = y == r0 - 2 ? 0 : y == r0 - 1 ? 1 : y == r1 + 1 ? 3 : y == r1 + 2 ? 4 : -1;
      return k < 0 ? blank : c.edgeRows.get() + k * stride;
    }
    const int64_t slot = y % 5;
    uint32_t* out = scratch.get() + slot * stride;
    if (held[slot] != y) {
      render::RowWords words = base;
      words.row = rowStart0 + (y - r0) * bytesInLine;
      for (int64_t j = 0; j < stride; ++j) out[j] = words.Realigned(firstWord + j, shift);
      held[slot] = y;
    }
    return out;
  };

  uint8_t* out = c.plane.get();
  constexpr int kRows = 2 * Radius + 1;
  const uint8_t allClear = Radius == 1 ? table->grey3x3[0] : table->grey5x5[0];
  const uint8_t allSet =
      Radius == 1 ? table->grey3x3[511] : table->grey5x5[CBitPatternTable::kGrey5Size - 1];
  const int64_t blocks = Radius == 1 && UseVectors() ? width / 64 : 0;
  // Each band row is asked for a few rows before the ring realigns it, so
  // that the reads of several rows overlap instead of each waiting in turn.
  const int64_t firstByte = std::max<int64_t>(firstWord, 0) * 4;
  const int64_t lastByte =
      std::min<int64_t>(firstWord + stride, (int64_t{page.imageWidth} + 31) / 32) * 4 - 1;
  const int64_t lastRow = std::min<int64_t>(bandLast, int64_t{r1} + Radius);
  auto prefetch = [&](int64_t y) {
    if (y < r0 || y > lastRow || lastByte < firstByte) return;
    // The first and last line of the row's part (a tile's row spans one or
    // two; along a wider row the processor follows on its own).
    const uint8_t* start = rowStart0 + (y - r0) * bytesInLine;
    render::Prefetch(start + firstByte - heldFirst);
    render::Prefetch(start + lastByte - heldFirst);
  };
  for (int64_t y = r0; y < r0 + render::kRowsAhead; ++y) prefetch(y + Radius);
  for (int64_t y = r0; y <= r1; ++y) {
    prefetch(y + Radius + render::kRowsAhead);
    const uint32_t* rows[kRows];
    for (int d = 0; d < kRows; ++d) rows[d] = row(y - Radius + d);
    int64_t j = 0;
#ifdef PREPRESS_DOT_GAIN_VECTORS
    if constexpr (Radius == 1) {
      if (blocks > 0) {
        DrawBlocks3(rows, blocks, table->grey3x3, out);
        out += 64 * blocks;
        j = 2 * blocks;
      }
    }
#endif
    for (; j < words; ++j) {
      const int32_t count = static_cast<int32_t>(std::min<int64_t>(32, width - 32 * j));
      uint64_t ctx[kRows];
      bool clear = true, set = true;
      for (int d = 0; d < kRows; ++d) {
        ctx[d] = Context(rows[d], j);
        clear = clear && ctx[d] == 0;
        set = set && ctx[d] == ~uint64_t{0};
      }
      if (clear || set) {
        std::memset(out, clear ? allClear : allSet, static_cast<size_t>(count));
      } else if constexpr (Radius == 1) {
        // Two pixels per look-up: the 4-pixel groups x - 1 .. x + 2. A
        // whole word with its shifts known, so that each pair costs a few
        // shifts, one look-up and one store.
        if (count == 32) {
#pragma GCC unroll 16
          for (int32_t t = 0; t < 32; t += 2) {
            const uint32_t index = Bits(ctx[0], t, 59, 15) << 8 | Bits(ctx[1], t, 59, 15) << 4 |
                                   Bits(ctx[2], t, 59, 15);
            std::memcpy(out + t, table->pair3x3[index], 2);
          }
          out += count;
          continue;
        }
        for (int32_t t = 0; t < count; t += 2) {
          const uint32_t index =
              Bits(ctx[0], t, 59, 15) << 8 | Bits(ctx[1], t, 59, 15) << 4 | Bits(ctx[2], t, 59, 15);
          out[t] = table->pair3x3[index][0];
          if (t + 1 < count) out[t + 1] = table->pair3x3[index][1];
        }
      } else {
        for (int32_t t = 0; t < count; ++t) {
          const uint32_t index = Bits(ctx[0], t, 60, 7) << 18 | Bits(ctx[1], t, 59, 31) << 13 |
                                 Bits(ctx[2], t, 59, 31) << 8 | Bits(ctx[3], t, 59, 31) << 3 |
                                 Bits(ctx[4], t, 60, 7);
          out[t] = table->grey5x5[index];
        }
      }
      out += count;
    }
  }
  return true;
}

void AllowDotGainVectors(bool allowed) {
  gVectorsAllowed.store(allowed, std::memory_order_relaxed);
}

bool CPageRenderer::RenderDotGain3(int32_t channel, int64_t sourceOffset, int32_t bitShift,
                                   int32_t r0, int32_t r1) {
  (void)bitShift;
  const uint8_t* row0 = view_.At(sourceOffset);
  return row0 && DrawDotGain<1>(*this, channel, row0, r0, r1);
}

bool CPageRenderer::RenderDotGain5(int32_t channel, int64_t sourceOffset, int32_t bitShift,
                                   int32_t r0, int32_t r1) {
  (void)bitShift;
  const uint8_t* row0 = view_.At(sourceOffset);
  return row0 && DrawDotGain<2>(*this, channel, row0, r0, r1);
}

// Pages stored high byte first differ only in how a word is loaded, which
// the row reader takes from the page.
bool CPageRenderer::RenderDotGain3Swapped(int32_t channel, int64_t sourceOffset, int32_t bitShift,
                                          int32_t r0, int32_t r1) {
  return RenderDotGain3(channel, sourceOffset, bitShift, r0, r1);
}

bool CPageRenderer::RenderDotGain5Swapped(int32_t channel, int64_t sourceOffset, int32_t bitShift,
                                          int32_t r0, int32_t r1) {
  return RenderDotGain5(channel, sourceOffset, bitShift, r0, r1);
}
