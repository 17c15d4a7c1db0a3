// Block counts of 1-bit rows. Rows are realigned a word at a time; blocks of
// 2, 4 and 8 pixels are counted for many rows at once in the bytes of a
// word (the pair, nibble or byte counts of each row added side by side), so
// that a row costs one count and one addition per word, and only a finished
// run of rows is spread to the blocks. Other widths count bit ranges.
#include "pagebuffer/render/BitReduction.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "foundation/Processor.h"
#include "pagebuffer/render/RowWords.h"
#include "raster/RasterResampler.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PREPRESS_BLOCK_GREY_SHUFFLE 1
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

void BlockGreys::SetupCounts(int32_t fx, int32_t fy) {
  Setup(0, fx, fy);
  counts_ = true;
  for (size_t c = 0; c < table_.size(); ++c)
    table_[c] = static_cast<uint8_t>(std::min<size_t>(c, 255));
}

void BlockGreys::Setup(int32_t kind, int32_t fx, int32_t fy) {
  area_ = std::max<int64_t>(int64_t{fx} * fy, 1);
  shift_ = -1;
  counts_ = false;
  const bool power = kind == 2 || kind == 4 || kind == 8 || kind == 16 || kind == 32;
  if (power && fx == kind && fy == kind) shift_ = 2 * std::countr_zero(static_cast<uint32_t>(kind));
  table_.clear();
  if (area_ <= 4096) {
    table_.resize(static_cast<size_t>(area_) + 1);
    for (int64_t c = 0; c <= area_; ++c) table_[static_cast<size_t>(c)] = Compute(c);
  }
}

uint8_t BlockGreys::Compute(int64_t count) const {
  if (counts_) return static_cast<uint8_t>(std::min<int64_t>(count, 255));
  const int64_t sum = 255 * count;
  if (shift_ > 0) return static_cast<uint8_t>((sum + (int64_t{1} << (shift_ - 1)) - 1) >> shift_);
  return static_cast<uint8_t>(sum / area_);
}

uint8_t BlockGreys::Edge(int64_t count, int64_t pixels) const {
  return EdgeBlockMean(255 * count, pixels,
                       shift_ > 0 ? MeanRounding::kHalfDown : MeanRounding::kTruncate);
}

namespace {

// The words of row `row`, realigned to the region and with the pixels past
// its width cleared, handed to f(j, word) in order. The words that need no
// check go through a loop without one, which the compiler makes vector code.
// The words of a row that need no check: a realigned word reads the stored
// word after it, which the image may not hold; the last word may need its
// pixels past the width cleared.
inline int64_t UncheckedWords(const BitRows& in) {
  const int64_t words = (in.width + 31) / 32;
  int64_t unchecked = words - (in.width % 32 != 0 ? 1 : 0);
  if (in.bit != 0) unchecked = std::min(unchecked, in.imageWords - in.firstWord - 1);
  return std::max<int64_t>(unchecked, 0);
}

// Words [from, ...) of the row.
template <bool HighFirst, class F>
inline void RowWordsOf(const BitRows& in, int64_t row, int64_t from, F f) {
  const uint8_t* base = in.first + row * in.stride + in.firstWord * 4;
  const int64_t words = (in.width + 31) / 32;
  const int32_t k = in.bit;
  const int32_t tail = static_cast<int32_t>(in.width % 32);
  const int64_t unchecked = UncheckedWords(in);
  if (k == 0) {
    for (int64_t j = from; j < unchecked; ++j) f(j, LoadWord(base + 4 * j, HighFirst));
  } else {
    for (int64_t j = from; j < unchecked; ++j)
      f(j, (LoadWord(base + 4 * j, HighFirst) << k) |
               (LoadWord(base + 4 * j + 4, HighFirst) >> (32 - k)));
  }
  const RowWords checked{in.first + row * in.stride, in.imageWords, HighFirst};
  for (int64_t j = std::max(unchecked, from); j < words; ++j) {
    uint32_t w = checked.Realigned(in.firstWord + j, k);
    if (j == words - 1 && tail != 0) w &= ~0u << (32 - tail);
    f(j, w);
  }
}

template <class F>
inline void EachRowWord(const BitRows& in, int64_t row, F f, int64_t from = 0) {
  if (in.highFirst)
    RowWordsOf<true>(in, row, from, f);
  else
    RowWordsOf<false>(in, row, from, f);
}

// Counts of the pixel pairs, nibbles or bytes of a word, one per field.
inline uint32_t PairCounts(uint32_t w) {
  return w - ((w >> 1) & 0x55555555u);
}
inline uint32_t NibbleCounts(uint32_t w) {
  const uint32_t c2 = PairCounts(w);
  return (c2 & 0x33333333u) + ((c2 >> 2) & 0x33333333u);
}
inline uint32_t ByteCounts(uint32_t w) {
  const uint32_t c4 = NibbleCounts(w);
  return (c4 + (c4 >> 4)) & 0x0F0F0F0Fu;
}

// Blocks of K = 2, 4 or 8 pixels: per word, 8 / K lane words whose bytes
// each hold the count of one block summed over rows [row, row + n), n at
// most RowsAtOnce<K>. Block b of a word is in byte b / lanes (the first
// byte the leftmost) of lane b % lanes.
template <int K>
constexpr int32_t kLanes = 8 / K;
template <int K>
constexpr int32_t kRowsAtOnce = 255 / K;  // the largest sum stays in its byte

#ifdef __SSE2__
// The lanes of blocks of 4 of the words that need no check, four words at
// a time, each word's sums over the rows kept in registers and stored once
// (rather than every row's added to the lanes in memory). Rows stored low
// byte first; words from `from` on; returns the words done, `from` and on.
int64_t SumFourLanesOfRows(const BitRows& in, int64_t row, int32_t n, uint32_t* lanes,
                           int64_t from) {
  if (in.highFirst) return from;
  const int64_t unchecked = UncheckedWords(in);
  const int32_t k = in.bit;
  const __m128i left = _mm_cvtsi32_si128(k), right = _mm_cvtsi32_si128(32 - k);
  const __m128i pairs = _mm_set1_epi32(0x55555555), nibbles = _mm_set1_epi32(0x33333333),
                low = _mm_set1_epi32(0x0F0F0F0F);
  const uint8_t* base = in.first + row * in.stride + in.firstWord * 4;
  int64_t j = from;
  for (; j + 4 <= unchecked; j += 4) {
    __m128i even = _mm_setzero_si128(), odd = _mm_setzero_si128();
    const uint8_t* p = base + 4 * j;
    for (int32_t r = 0; r < n; ++r, p += in.stride) {
      __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      if (k != 0)
        w = _mm_or_si128(
            _mm_sll_epi32(w, left),
            _mm_srl_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4)), right));
      const __m128i c2 = _mm_sub_epi32(w, _mm_and_si128(_mm_srli_epi32(w, 1), pairs));
      const __m128i c4 =
          _mm_add_epi32(_mm_and_si128(c2, nibbles), _mm_and_si128(_mm_srli_epi32(c2, 2), nibbles));
      even = _mm_add_epi32(even, _mm_and_si128(_mm_srli_epi32(c4, 4), low));
      odd = _mm_add_epi32(odd, _mm_and_si128(c4, low));
    }
    // Word j's lanes side by side: its even blocks' sums, then its odd.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2 * j), _mm_unpacklo_epi32(even, odd));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes + 2 * j + 4), _mm_unpackhi_epi32(even, odd));
  }
  return j;
}
#endif

// The lanes of words [from, ...) of the rows (those before are left as
// they are).
template <int K>
uint32_t* SumLanes(const BitRows& in, int64_t row, int32_t n, BitReductionScratch& scratch,
                   int64_t from = 0) {
  const int64_t words = (in.width + 31) / 32;
  scratch.lanes.resize(static_cast<size_t>(words * kLanes<K>));
  uint32_t* lanes = scratch.lanes.data();
  int64_t done = std::min(from, words);
#ifdef __SSE2__
  if constexpr (K == 4) done = SumFourLanesOfRows(in, row, n, lanes, done);
#endif
  std::fill(lanes + done * kLanes<K>, lanes + words * kLanes<K>, 0u);
  for (int32_t r = 0; r < n; ++r)
    EachRowWord(
        in, row + r,
        [lanes](int64_t j, uint32_t w) {
          uint32_t* l = lanes + j * kLanes<K>;
          if constexpr (K == 8) {
            l[0] += ByteCounts(w);
          } else if constexpr (K == 4) {
            const uint32_t c = NibbleCounts(w);
            l[0] += (c >> 4) & 0x0F0F0F0Fu;
            l[1] += c & 0x0F0F0F0Fu;
          } else {
            const uint32_t c = PairCounts(w);
            l[0] += (c >> 6) & 0x03030303u;
            l[1] += (c >> 4) & 0x03030303u;
            l[2] += (c >> 2) & 0x03030303u;
            l[3] += c & 0x03030303u;
          }
        },
        done);
  return lanes;
}

// Hands every block's lane sum to f(block, sum), blocks [0, blocks).
template <int K, class F>
inline void EachLaneSum(const uint32_t* lanes, int64_t blocks, F f) {
  constexpr int32_t perWord = 32 / K;
  const int64_t whole = blocks / perWord;
  for (int64_t j = 0; j < whole; ++j)
    for (int32_t b = 0; b < perWord; ++b)
      f(j * perWord + b,
        (lanes[j * kLanes<K> + b % kLanes<K>] >> (24 - 8 * (b / kLanes<K>))) & 0xFF);
  for (int64_t x = whole * perWord; x < blocks; ++x) {
    const int32_t b = static_cast<int32_t>(x - whole * perWord);
    f(x, (lanes[whole * kLanes<K> + b % kLanes<K>] >> (24 - 8 * (b / kLanes<K>))) & 0xFF);
  }
}

#ifdef PREPRESS_BLOCK_GREY_SHUFFLE
// The greys of the blocks of 4 of two words at a time, where no block's
// sum is above 16: the lanes' 16 bytes put in block order and looked up in
// the first 16 greys with the processor's byte shuffle, 16 taking its own.
// Returns the words done.
__attribute__((target("ssse3"))) int64_t GreysOfFours(const uint32_t* lanes, int64_t words,
                                                      const uint8_t* grey, uint8_t* out) {
  // Word j's lanes hold blocks 6 4 2 0 and 7 5 3 1, low byte first.
  const __m128i order = _mm_setr_epi8(3, 7, 2, 6, 1, 5, 0, 4, 11, 15, 10, 14, 9, 13, 8, 12);
  const __m128i greys = _mm_loadu_si128(reinterpret_cast<const __m128i*>(grey));
  const __m128i sixteen = _mm_set1_epi8(16), full = _mm_set1_epi8(static_cast<char>(grey[16]));
  int64_t j = 0;
  for (; j + 2 <= words; j += 2) {
    const __m128i sums =
        _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lanes + 2 * j)), order);
    const __m128i atFull = _mm_cmpeq_epi8(sums, sixteen);
    const __m128i g = _mm_shuffle_epi8(greys, sums);  // 16 reads entry 0: replaced below
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8 * j),
                     _mm_or_si128(_mm_andnot_si128(atFull, g), _mm_and_si128(atFull, full)));
  }
  return j;
}

bool HasByteShuffle() {
  return processor::HasByteShuffle();
}

// The bits set in each nibble, four times (one per 128-bit lane of the
// shuffle), and the places of a row's blocks in the two halves of 64 output
// bytes: output byte b of each half is word b / 8 of the half, byte
// 3 - (b % 8) / 2 of it, from the high nibbles' greys (b even) or the low
// (64 and on). Made once: a call counts one row of blocks of one region.
alignas(64) constexpr std::array<uint8_t, 64> kNibbleCounts = [] {
  std::array<uint8_t, 64> t{};
  for (int32_t b = 0; b < 64; ++b) t[b] = static_cast<uint8_t>(std::popcount(b % 16u));
  return t;
}();
alignas(64) constexpr std::array<std::array<uint8_t, 64>, 2> kBlockOrder = [] {
  std::array<std::array<uint8_t, 64>, 2> order{};
  for (int32_t h = 0; h < 2; ++h)
    for (int32_t b = 0; b < 64; ++b)
      order[h][b] = static_cast<uint8_t>((b % 2) * 64 + 4 * (8 * h + b / 8) + 3 - (b % 8) / 2);
  return order;
}();

// The greys of the blocks of 4 of m rows (m at most 15; `grey` holds every
// count up to 4 m), 16 words of each row at a time with the processor's
// 512-bit byte shuffles: the bytes' two nibbles counted through a table of
// the 16 nibbles' counts, summed over the rows side by side, looked up in
// the greys and put in block order (a word's blocks are its bytes' nibbles
// from its last byte, the high nibble first). Rows of blocks q < blockRows
// from rows row + q m into out + q outStride. Rows stored low byte first;
// returns the words done of each row.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t GreysOfFourRowsByVectors(
    const BitRows& in, int64_t row, int32_t m, const uint8_t* grey, uint8_t* out, int64_t blockRows,
    int64_t outStride) {
  if (in.highFirst || m <= 0 || m > 15) return 0;
  const int64_t unchecked = UncheckedWords(in);
  const int32_t k = in.bit;
  const __m128i left = _mm_cvtsi32_si128(k), right = _mm_cvtsi32_si128(32 - k);
  // The masked forms throughout: gcc takes the unmasked forms' undefined
  // inputs for uninitialised ones.
  constexpr __mmask16 kAllWords = 0xFFFF;
  constexpr __mmask64 kAllBytes = ~__mmask64{0};
  const __m512i counts = _mm512_load_si512(kNibbleCounts.data());
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  alignas(64) uint8_t table[64] = {};
  std::memcpy(table, grey, static_cast<size_t>(4 * m + 1));
  const __m512i greys = _mm512_load_si512(table);
  const __m512i firstHalf = _mm512_load_si512(kBlockOrder[0].data());
  const __m512i secondHalf = _mm512_load_si512(kBlockOrder[1].data());
  const int64_t words = unchecked & ~int64_t{15};
  for (int64_t q = 0; q < blockRows; ++q) {
    const uint8_t* base = in.first + (row + q * m) * in.stride + in.firstWord * 4;
    uint8_t* blocks = out + q * outStride;
    for (int64_t j = 0; j < words; j += 16) {
      __m512i high = _mm512_setzero_si512(), low = _mm512_setzero_si512();
      const uint8_t* p = base + 4 * j;
      for (int32_t r = 0; r < m; ++r, p += in.stride) {
        __m512i w = _mm512_loadu_si512(p);
        if (k != 0)
          w = _mm512_or_si512(_mm512_maskz_sll_epi32(kAllWords, w, left),
                              _mm512_maskz_srl_epi32(kAllWords, _mm512_loadu_si512(p + 4), right));
        low = _mm512_add_epi8(low, _mm512_shuffle_epi8(counts, _mm512_and_si512(w, nibble)));
        high = _mm512_add_epi8(
            high, _mm512_shuffle_epi8(counts, _mm512_and_si512(_mm512_srli_epi16(w, 4), nibble)));
      }
      const __m512i highGreys = _mm512_maskz_permutexvar_epi8(kAllBytes, high, greys);
      const __m512i lowGreys = _mm512_maskz_permutexvar_epi8(kAllBytes, low, greys);
      _mm512_storeu_si512(blocks + 8 * j, _mm512_permutex2var_epi8(highGreys, firstHalf, lowGreys));
      _mm512_storeu_si512(blocks + 8 * j + 64,
                          _mm512_permutex2var_epi8(highGreys, secondHalf, lowGreys));
    }
  }
  return std::max<int64_t>(words, 0);
}
#endif

// The greys of the blocks of 4 pixels summed over m rows into the lanes.
// Four rows make blocks of at least 4 x 4, whose greys are 17 and more.
void GreysOfFourLanes(const uint32_t* lanes, int64_t blocks, int32_t m, const uint8_t* grey,
                      uint8_t* out) {
  int64_t words = 0;
#ifdef PREPRESS_BLOCK_GREY_SHUFFLE
  static const bool has = HasByteShuffle();
  if (has && m == 4) words = GreysOfFours(lanes, blocks / 8, grey, out);
#endif
  (void)m;
  uint8_t* rest = out + 8 * words;
  EachLaneSum<4>(lanes + words * kLanes<4>, blocks - 8 * words,
                 [grey, rest](int64_t x, uint32_t sum) { rest[x] = grey[sum]; });
}

template <int K>
void AddPowerCounts(const BitRows& in, int64_t row, int32_t m, BitReductionScratch& scratch,
                    int32_t* counts) {
  const int64_t blocks = (in.width + K - 1) / K;
  for (int32_t done = 0; done < m;) {
    const int32_t n = std::min(m - done, kRowsAtOnce<K>);
    const uint32_t* lanes = SumLanes<K>(in, row + done, n, scratch);
    EachLaneSum<K>(lanes, blocks,
                   [counts](int64_t x, uint32_t sum) { counts[x] += static_cast<int32_t>(sum); });
    done += n;
  }
}

}  // namespace

bool BlockGreysOfRows(const BitRows& in, int64_t row, int32_t m, int32_t fx, const uint8_t* grey,
                      BitReductionScratch& scratch, uint8_t* out, int64_t blockRows,
                      int64_t outStride) {
  const int64_t blocks = (in.width + fx - 1) / fx;
  auto each = [&](auto rowOfBlocks) {
    for (int64_t q = 0; q < blockRows; ++q) rowOfBlocks(row + q * m, out + q * outStride);
  };
  switch (fx) {
    case 2:
      if (m > kRowsAtOnce<2>) return false;
      each([&](int64_t r, uint8_t* o) {
        EachLaneSum<2>(SumLanes<2>(in, r, m, scratch), blocks,
                       [grey, o](int64_t x, uint32_t sum) { o[x] = grey[sum]; });
      });
      return true;
    case 4: {
      if (m > kRowsAtOnce<4>) return false;
      int64_t words = 0;  // of each row drawn by the vectors
#ifdef PREPRESS_BLOCK_GREY_SHUFFLE
      static const bool vectors = processor::HasByteVectors();
      if (vectors) words = GreysOfFourRowsByVectors(in, row, m, grey, out, blockRows, outStride);
#endif
      if (8 * words >= blocks) return true;
      each([&](int64_t r, uint8_t* o) {
        const uint32_t* lanes = SumLanes<4>(in, r, m, scratch, words);
        GreysOfFourLanes(lanes + words * kLanes<4>, blocks - 8 * words, m, grey, o + 8 * words);
      });
      return true;
    }
    case 8:
      if (m > kRowsAtOnce<8>) return false;
      each([&](int64_t r, uint8_t* o) {
        EachLaneSum<8>(SumLanes<8>(in, r, m, scratch), blocks,
                       [grey, o](int64_t x, uint32_t sum) { o[x] = grey[sum]; });
      });
      return true;
    default:
      return false;
  }
}

void AddBlockCounts(const BitRows& in, int64_t row, int32_t m, int32_t fx,
                    BitReductionScratch& scratch, int32_t* counts) {
  if (in.width <= 0 || m <= 0 || fx <= 0) return;
  switch (fx) {
    case 2:
      AddPowerCounts<2>(in, row, m, scratch, counts);
      return;
    case 4:
      AddPowerCounts<4>(in, row, m, scratch, counts);
      return;
    case 8:
      AddPowerCounts<8>(in, row, m, scratch, counts);
      return;
    case 16: {
      const int64_t blocks = (in.width + 15) / 16;
      for (int32_t r = 0; r < m; ++r)
        EachRowWord(in, row + r, [counts, blocks](int64_t j, uint32_t w) {
          counts[2 * j] += std::popcount(w >> 16);
          if (2 * j + 1 < blocks) counts[2 * j + 1] += std::popcount(w & 0xFFFFu);
        });
      return;
    }
    case 32:
      for (int32_t r = 0; r < m; ++r)
        EachRowWord(in, row + r,
                    [counts](int64_t j, uint32_t w) { counts[j] += std::popcount(w); });
      return;
    default:
      break;
  }
  const int64_t words = (in.width + 31) / 32;
  const int64_t blocks = (in.width + fx - 1) / fx;
  scratch.words.resize(static_cast<size_t>(words) + 1);
  uint32_t* realigned = scratch.words.data();
  realigned[words] = 0;
  for (int32_t r = 0; r < m; ++r) {
    EachRowWord(in, row + r, [realigned](int64_t j, uint32_t w) { realigned[j] = w; });
    for (int64_t b = 0; b < blocks; ++b) {
      int64_t a = b * fx;
      const int64_t e = std::min<int64_t>(a + fx, in.width);
      int32_t count = 0;
      while (a < e) {
        const int32_t off = static_cast<int32_t>(a & 31);
        const int32_t take = static_cast<int32_t>(std::min<int64_t>(32 - off, e - a));
        count += std::popcount((realigned[a >> 5] << off) >> (32 - take));
        a += take;
      }
      counts[b] += count;
    }
  }
}

}  // namespace render
