// Row processing of the raster resampler: how source rows are added into the
// accumulators, when an output row is complete and how its sums become
// bytes. Every path gives exact area means in integer arithmetic; 1-bit rows
// are handled a 32-bit word at a time.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "foundation/Processor.h"
#include "raster/BitPatternTable.h"
#include "raster/RasterResampler.h"
#include "raster/ResamplerTables.h"

namespace {

// Whether the processor's vector routes may be taken (AllowByteVectors).
std::atomic<bool> gByteVectors{true};

// Bits [a, b) of a 1-bit row, counted. a < b, both within the row.
inline int32_t CountBits(const uint32_t* words, int64_t a, int64_t b) {
  const uint8_t* pop16 = resampler::Population16();
  int32_t count = 0;
  while (a < b) {
    const int64_t wi = a >> 5;
    const int32_t off = static_cast<int32_t>(a & 31);
    const int32_t take = static_cast<int32_t>(std::min<int64_t>(32 - off, b - a));
    // off <= 31 and take >= 1: both shifts stay below 32.
    const uint32_t bits = (words[wi] << off) >> (32 - take);
    count += pop16[bits >> 16] + pop16[bits & 0xFFFF];
    a += take;
  }
  return count;
}

// The pixels of a window row around one word, as one integer: bit 33 is the
// pixel left of the word, bits 32..1 the word, bit 0 the pixel right of it.
inline uint64_t Span34(const uint32_t* row, int32_t wi) {
  return uint64_t{row[wi] & 1u} << 33 | uint64_t{row[wi + 1]} << 1 | (row[wi + 2] >> 31);
}

// The same with two pixels either side (bits 35..34 and 1..0).
inline uint64_t Span36(const uint32_t* row, int32_t wi) {
  return uint64_t{row[wi] & 3u} << 34 | uint64_t{row[wi + 1]} << 2 | (row[wi + 2] >> 30);
}

constexpr uint64_t kFull34 = (uint64_t{1} << 34) - 1;
constexpr uint64_t kFull36 = (uint64_t{1} << 36) - 1;

// 12-bit pair index of the pixels o and o + 1 (o even) of a word.
inline uint32_t PairIndex(uint64_t top, uint64_t mid, uint64_t bot, int32_t o) {
  const int32_t s = 30 - o;
  return static_cast<uint32_t>(((top >> s) & 15) << 8 | ((mid >> s) & 15) << 4 | ((bot >> s) & 15));
}

// 21-bit 5x5 index of pixel x from the rows' 5-pixel fields: rows 0 and 4
// three pixels wide, rows 1 to 3 five, top row highest, leftmost pixel highest.
inline uint32_t Index5(uint8_t* const* f, int32_t x) {
  return uint32_t((f[0][x] >> 1) & 7) << 18 | uint32_t(f[1][x]) << 13 | uint32_t(f[2][x]) << 8 |
         uint32_t(f[3][x]) << 3 | ((f[4][x] >> 1) & 7);
}

// Blocks of 16 and 32 pixels counted with the processor's population count
// instruction, on processors that have one (the tables cost a load each from
// beyond the first-level cache): the same counts.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
bool HasPopulationCount() {
  static const bool has = __builtin_cpu_supports("popcnt");
  return has;
}

// Blocks of 32 pixels, 16 words at a time with the 512-bit population count
// where the processor has it: the same counts.
bool HasVectorPopulationCount() {
  static const bool has = (__builtin_cpu_init(), true) && __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vpopcntdq");
  return has;
}

__attribute__((target("avx512f,avx512vpopcntdq"))) int32_t AddWordPopulations32(
    int32_t* acc, const uint32_t* words, int32_t full, int32_t weight) {
  int32_t wi = 0;
  const __m512i times = _mm512_set1_epi32(weight);
  for (; wi + 16 <= full; wi += 16) {
    __m512i counts = _mm512_popcnt_epi32(_mm512_loadu_si512(words + wi));
    if (weight != 1) counts = _mm512_mullo_epi32(counts, times);
    _mm512_storeu_si512(acc + wi, _mm512_add_epi32(_mm512_loadu_si512(acc + wi), counts));
  }
  return wi;
}

__attribute__((target("popcnt"))) void AddWordPopulations(int32_t* acc, const uint32_t* words,
                                                          int32_t full, int32_t k, int32_t weight) {
  if (k == 32) {
    const int32_t done = HasVectorPopulationCount() && gByteVectors.load(std::memory_order_relaxed)
                             ? AddWordPopulations32(acc, words, full, weight)
                             : 0;
    for (int32_t wi = done; wi < full; ++wi) acc[wi] += weight * __builtin_popcount(words[wi]);
    return;
  }
  for (int32_t wi = 0; wi < full; ++wi) {
    const uint32_t w = words[wi];
    acc[2 * wi] += weight * __builtin_popcount(w >> 16);
    acc[2 * wi + 1] += weight * __builtin_popcount(w & 0xFFFFu);
  }
}
#else
bool HasPopulationCount() {
  return false;
}

void AddWordPopulations(int32_t*, const uint32_t*, int32_t, int32_t, int32_t) {}
#endif

inline bool IsPowerBlock(int32_t k) {
  return k == 2 || k == 4 || k == 8 || k == 16 || k == 32;
}

// Set bits of a block of at most 32 pixels, right-aligned in bits.
template <int K>
inline int32_t BlockPopulation(uint32_t bits) {
  if constexpr (K <= 8) {
    return resampler::kBytePopulation[bits];
  } else {
    const uint8_t* pop16 = resampler::Population16();
    if constexpr (K <= 16)
      return pop16[bits];
    else
      return pop16[bits >> 16] + pop16[bits & 0xFFFF];
  }
}

// Pixels [s, s + k) of a group of words, right-aligned; k <= 32 and the
// block ends within the group.
inline uint32_t BlockBits(const uint32_t* w, int32_t s, int32_t k) {
  const int32_t wi = s >> 5, off = s & 31;
  if (off + k <= 32) return (w[wi] << off) >> (32 - k);
  return static_cast<uint32_t>(((uint64_t{w[wi]} << 32 | w[wi + 1]) << off) >> (64 - k));
}

// Blocks of K pixels, K below 32 and not a power of two: K words hold
// exactly 32 blocks, so the counts are taken a group of K words at a time
// with fixed shifts, and a group of clear words costs a single test.
template <int K>
void AddBlockGroups(int32_t* acc, const uint32_t* words, int32_t groups, int32_t weight) {
  for (int32_t g = 0; g < groups; ++g) {
    const uint32_t* w = words + static_cast<int64_t>(g) * K;
    uint32_t any = 0;
    for (int32_t i = 0; i < K; ++i) any |= w[i];
    if (any == 0) continue;
    int32_t* a = acc + static_cast<int64_t>(g) * 32;
#pragma GCC unroll 32
    for (int32_t b = 0; b < 32; ++b) a[b] += weight * BlockPopulation<K>(BlockBits(w, b * K, K));
  }
}

// Sums of K-byte blocks, K fixed so that the inner loop unrolls.
template <int K>
void AddByteBlocks(int32_t* acc, const uint8_t* v, int32_t full, int32_t weight) {
  for (int32_t j = 0; j < full; ++j) {
    const uint8_t* q = v + static_cast<int64_t>(K) * j;
    int32_t sum = 0;
    for (int32_t t = 0; t < K; ++t) sum += q[t];
    acc[j] += weight * sum;
  }
}

// The same for a block size known only at run time.
void AddBlockGroups(int32_t* acc, const uint32_t* words, int32_t groups, int32_t k,
                    int32_t weight) {
  for (int32_t g = 0; g < groups; ++g) {
    const uint32_t* w = words + static_cast<int64_t>(g) * k;
    uint32_t any = 0;
    for (int32_t i = 0; i < k; ++i) any |= w[i];
    if (any == 0) continue;
    int32_t* a = acc + static_cast<int64_t>(g) * 32;
    for (int32_t b = 0; b < 32; ++b) a[b] += weight * BlockPopulation<32>(BlockBits(w, b * k, k));
  }
}

// A 1-bit row's word, read whatever the row's alignment.
inline uint32_t LoadWord(const uint8_t* row, int64_t wi) {
  uint32_t w;
  std::memcpy(&w, row + wi * 4, 4);
  return w;
}

// Bits [a, b) of a 1-bit row at any alignment, counted.
inline int32_t CountRowBits(const uint8_t* row, int64_t a, int64_t b) {
  int32_t count = 0;
  while (a < b) {
    const int64_t wi = a >> 5;
    const int32_t off = static_cast<int32_t>(a & 31);
    const int32_t take = static_cast<int32_t>(std::min<int64_t>(32 - off, b - a));
    count += std::popcount((LoadWord(row, wi) << off) >> (32 - take));
    a += take;
  }
  return count;
}

std::atomic<bool> gDirectBlocks{true};

// The bytes of a row added up, in 32-bit sums of at most 2^16 bytes so that
// the adding vectorises.
uint64_t SumBytes(const uint8_t* v, int32_t n) {
  uint64_t total = 0;
  for (int32_t a = 0; a < n; a += 1 << 16) {
    const int32_t end = n - a > (1 << 16) ? a + (1 << 16) : n;
    uint32_t sum = 0;
    for (int32_t j = a; j < end; ++j) sum += v[j];
    total += sum;
  }
  return total;
}

// For a byte of one row above a byte of the next, the greys of their four
// 2 x 2 blocks, in output order in memory.
const uint32_t* PairGreys() {
  static const std::vector<uint32_t> table = [] {
    std::vector<uint32_t> t(65536);
    const auto& grey = resampler::kBlockCountToGrey<2>;
    for (uint32_t i = 0; i < 65536; ++i) {
      uint8_t o[4];
      for (int m = 0; m < 4; ++m) {
        const int s = 6 - 2 * m;
        o[m] = grey[resampler::kBytePopulation[((i >> 8) >> s) & 3] +
                    resampler::kBytePopulation[(i >> s) & 3]];
      }
      std::memcpy(&t[i], o, 4);
    }
    return t;
  }();
  return table.data();
}

// K x K blocks of K 1-bit rows (K = 2, 4 or 8) straight to grey: the rows'
// pair, nibble or byte counts are added side by side in one word, K rows at
// a time, and each sum looked up once. Returns the blocks done (whole words).
template <int K>
int32_t DirectPowerBits(uint8_t* out, const uint8_t* const* rows, int32_t fullWords) {
  const auto& grey = resampler::kBlockCountToGrey<K>;
  constexpr int32_t perWord = 32 / K;
  for (int32_t wi = 0; wi < fullWords; ++wi) {
    uint32_t w[K], any = 0;
    for (int r = 0; r < K; ++r) any |= w[r] = LoadWord(rows[r], wi);
    uint8_t* o = out + static_cast<int64_t>(wi) * perWord;
    if (any == 0) {
      std::memset(o, grey[0], perWord);
      continue;
    }
    if constexpr (K == 2) {
      const uint32_t* pairs = PairGreys();
      for (int b = 0; b < 4; ++b) {
        const int s = 24 - 8 * b;
        std::memcpy(o + 4 * b, &pairs[((w[0] >> s) & 0xFF) << 8 | ((w[1] >> s) & 0xFF)], 4);
      }
    } else if constexpr (K == 4) {
      uint32_t even = 0, odd = 0;  // in bytes
      for (int r = 0; r < K; ++r) {
        const uint32_t c2 = w[r] - ((w[r] >> 1) & 0x55555555u);
        const uint32_t c4 = (c2 & 0x33333333u) + ((c2 >> 2) & 0x33333333u);
        even += (c4 >> 4) & 0x0F0F0F0Fu;
        odd += c4 & 0x0F0F0F0Fu;
      }
      for (int m = 0; m < 4; ++m) {
        o[2 * m] = grey[(even >> (24 - 8 * m)) & 0xFF];
        o[2 * m + 1] = grey[(odd >> (24 - 8 * m)) & 0xFF];
      }
    } else {
      uint32_t sum = 0;
      for (int r = 0; r < K; ++r) {
        const uint32_t c2 = w[r] - ((w[r] >> 1) & 0x55555555u);
        const uint32_t c4 = (c2 & 0x33333333u) + ((c2 >> 2) & 0x33333333u);
        sum += (c4 + (c4 >> 4)) & 0x0F0F0F0Fu;
      }
      for (int m = 0; m < 4; ++m) o[m] = grey[(sum >> (24 - 8 * m)) & 0xFF];
    }
  }
  return fullWords * perWord;
}

// K x K blocks of K 1-bit rows, K = 3 (or up to 7): the K rows are first added
// bit by bit into three bit planes (ones, twos, fours), so that a block
// costs three counts instead of K; K words hold exactly 32 blocks. grey
// turns a block's count into its byte.
template <int K>
int32_t DirectOddBits(uint8_t* out, const uint8_t* const* rows, int32_t groups,
                      const uint8_t* grey) {
  for (int32_t g = 0; g < groups; ++g) {
    uint32_t p0[K] = {}, p1[K] = {}, p2[K] = {}, any = 0;
    for (int r = 0; r < K; ++r)
      for (int i = 0; i < K; ++i) {
        const uint32_t x = LoadWord(rows[r], static_cast<int64_t>(g) * K + i);
        const uint32_t c0 = p0[i] & x;
        p0[i] ^= x;
        const uint32_t c1 = p1[i] & c0;
        p1[i] ^= c0;
        p2[i] ^= c1;  // at most 7 rows: no carry out of the fours
        any |= x;
      }
    uint8_t* o = out + static_cast<int64_t>(g) * 32;
    if (any == 0) {
      std::memset(o, grey[0], 32);
      continue;
    }
#pragma GCC unroll 32
    for (int32_t b = 0; b < 32; ++b) {
      const int32_t s = b * K;
      o[b] = grey[BlockPopulation<K>(BlockBits(p0, s, K)) +
                  2 * BlockPopulation<K>(BlockBits(p1, s, K)) +
                  4 * BlockPopulation<K>(BlockBits(p2, s, K))];
    }
  }
  return groups * 32;
}

// K x K blocks of K 1-bit rows, K = 5, 6 or 7, F = 64 / K blocks at a time:
// F blocks of a row lie side by side in the K-bit fields of one 64-bit word,
// where each field's count is taken at once as v - v/2 - v/4 - ... (no term
// borrows from the field above), and the K rows' counts are added in their
// fields (at most K x K, which K bits hold). A word of clear rows costs one
// test. Answers the blocks done: whole chunks of F blocks whose words lie
// within the row; grey turns a block's count into its byte.
template <int K>
int32_t DirectFieldBits(uint8_t* out, const uint8_t* const* rows, int32_t n, const uint8_t* grey) {
  static_assert(K >= 5 && K <= 7, "a K-bit field must hold K x K");
  constexpr int F = 64 / K;
  constexpr int kLow = 64 - F * K;  // bits below the last field
  constexpr uint64_t kFields = ~((uint64_t{1} << kLow) - 1);
  constexpr std::array<uint64_t, K> kMasks = [] {
    std::array<uint64_t, K> m{};
    for (int i = 1; i < K; ++i)
      for (int f = 0; f < F; ++f) m[i] |= ((uint64_t{1} << (K - i)) - 1) << (64 - K * (f + 1));
    return m;
  }();
  const int64_t blocks = n / K;
  const int64_t rowWords = (int64_t{n} + 31) / 32;
  int64_t first = 0;
  for (; first + F <= blocks; first += F) {
    const int64_t bit = first * K;
    const int64_t wi = bit >> 5;
    const int off = static_cast<int>(bit & 31);
    if (wi + (off != 0 ? 2 : 1) >= rowWords) break;
    uint64_t sum = 0, any = 0;
    for (int r = 0; r < K; ++r) {
      uint64_t x = (uint64_t{LoadWord(rows[r], wi)} << 32 | LoadWord(rows[r], wi + 1)) << off;
      if (off != 0) x |= LoadWord(rows[r], wi + 2) >> (32 - off);
      x &= kFields;
      any |= x;
      uint64_t count = x;
#pragma GCC unroll 7
      for (int i = 1; i < K; ++i) count -= (x >> i) & kMasks[static_cast<size_t>(i)];
      sum += count;
    }
    uint8_t* o = out + first;
    if (any == 0) {
      std::memset(o, grey[0], F);
      continue;
    }
#pragma GCC unroll 12
    for (int f = 0; f < F; ++f) o[f] = grey[(sum >> (64 - K * (f + 1))) & ((1u << K) - 1)];
  }
  return static_cast<int32_t>(first);
}

// K x K blocks of K 1-bit rows (K = 3, 5, 6 or 7) with the processor's
// 512-bit instructions: the K rows are first added column by column into
// one byte per pixel, then every 8 blocks' bytes are moved into 8-byte
// slots and summed there, and the sums turned into greys by one table
// look-up. The same counts as the word-wise routes; columns holds the
// row's pixels rounded up to 512 and 64 more. Answers the blocks done
// (whole groups of 8).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
using processor::HasByteVectors;

template <int K>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int32_t DirectColumnBits(
    uint8_t* out, const uint8_t* const* rows, int32_t n, const uint8_t* grey, uint8_t* columns) {
  static_assert(K >= 3 && K <= 7, "8 blocks of K pixels must lie in 64 bytes");
  const int32_t groups = n / K / 8;
  if (groups == 0) return 0;
  // Columns up to the last group's end, 64 at a time; a row's last word
  // alone when its words are odd.
  const int64_t wordsUsed = (int64_t{groups} * 8 * K + 31) / 32;
  // Byte i of a 64-pixel sum is pixel 31 - i of its first word, 32 + i of
  // its second: turned to pixel order.
  alignas(64) uint8_t order[64];
  for (int i = 0; i < 64; ++i) order[i] = static_cast<uint8_t>(i < 32 ? 31 - i : 95 - i);
  const __m512i toPixels = _mm512_load_si512(order);
  const __m512i one = _mm512_set1_epi8(1), two = _mm512_set1_epi8(2), four = _mm512_set1_epi8(4);
  // Masked forms throughout: their unmasked ones leave lanes undefined.
  const __mmask64 all = _cvtu64_mask64(~uint64_t{0});
  // 512 pixels at a time, the K rows added bit by bit into three planes
  // (ones, twos, fours: at most 7 rows), whose bits then add 1, 2 and 4 to
  // the bytes of their pixels, 64 pixels a step. Words past the last
  // group's are not read.
  for (int64_t w = 0; w < wordsUsed; w += 16) {
    const __mmask16 present = _cvtu32_mask16(
        static_cast<uint32_t>(wordsUsed - w >= 16 ? 0xFFFF : (1u << (wordsUsed - w)) - 1));
    __m512i p0 = _mm512_setzero_si512(), p1 = p0, p2 = p0;
    for (int r = 0; r < K; ++r) {
      const __m512i x = _mm512_maskz_loadu_epi32(present, rows[r] + 4 * w);
      const __m512i c0 = _mm512_and_si512(p0, x);
      p0 = _mm512_xor_si512(p0, x);
      const __m512i c1 = _mm512_and_si512(p1, c0);
      p1 = _mm512_xor_si512(p1, c0);
      p2 = _mm512_xor_si512(p2, c1);
    }
    alignas(64) uint64_t b0[8], b1[8], b2[8];
    _mm512_store_si512(b0, p0);
    _mm512_store_si512(b1, p1);
    _mm512_store_si512(b2, p2);
    const int64_t steps = std::min<int64_t>(8, (wordsUsed - w + 1) / 2);
    for (int64_t i = 0; i < steps; ++i) {
      __m512i sum = _mm512_maskz_mov_epi8(_cvtu64_mask64(b0[i]), one);
      sum = _mm512_mask_add_epi8(sum, _cvtu64_mask64(b1[i]), sum, two);
      sum = _mm512_mask_add_epi8(sum, _cvtu64_mask64(b2[i]), sum, four);
      _mm512_storeu_si512(columns + 32 * w + 64 * i,
                          _mm512_maskz_permutexvar_epi8(all, toPixels, sum));
    }
  }
  // Block b of a group (8 K columns) to the slot of bytes 8 b .. 8 b + K - 1.
  alignas(64) uint8_t slots[64];
  uint64_t used = 0;
  for (int b = 0; b < 8; ++b)
    for (int j = 0; j < 8; ++j) {
      slots[8 * b + j] = static_cast<uint8_t>(j < K ? K * b + j : 0);
      if (j < K) used |= uint64_t{1} << (8 * b + j);
    }
  const __m512i toSlots = _mm512_load_si512(slots);
  const __mmask64 inSlots = _cvtu64_mask64(used);
  alignas(64) uint8_t table[64] = {};
  std::memcpy(table, grey, K * K + 1);
  const __m512i greys = _mm512_load_si512(table);
  const __m512i zero = _mm512_setzero_si512();
  // 64 blocks a step: the 8 groups' sums (the low byte of each 64-bit lane)
  // gathered into one vector two by two, halves of a and b side by side,
  // then looked up at once.
  alignas(64) uint8_t halves[3][64];
  for (int j = 0; j < 64; ++j) {
    halves[0][j] = static_cast<uint8_t>(j < 8 ? 8 * j : j < 16 ? 64 + 8 * (j - 8) : 0);
    halves[1][j] = static_cast<uint8_t>(j < 16 ? j : j < 32 ? 64 + j - 16 : 0);
    halves[2][j] = static_cast<uint8_t>(j < 32 ? j : 64 + j - 32);
  }
  const __m512i lows = _mm512_load_si512(halves[0]), sixteens = _mm512_load_si512(halves[1]),
                thirtyTwos = _mm512_load_si512(halves[2]);
  int32_t g = 0;
  for (; g + 8 <= groups; g += 8) {
    __m512i sums[8];
    for (int q = 0; q < 8; ++q) {
      const __m512i v = _mm512_loadu_si512(columns + int64_t{g + q} * 8 * K);
      sums[q] = _mm512_sad_epu8(_mm512_maskz_permutexvar_epi8(inSlots, toSlots, v), zero);
    }
    __m512i pairs[4];
    for (int q = 0; q < 4; ++q)
      pairs[q] = _mm512_permutex2var_epi8(sums[2 * q], lows, sums[2 * q + 1]);
    const __m512i a = _mm512_permutex2var_epi8(pairs[0], sixteens, pairs[1]);
    const __m512i b = _mm512_permutex2var_epi8(pairs[2], sixteens, pairs[3]);
    const __m512i counts = _mm512_permutex2var_epi8(a, thirtyTwos, b);
    _mm512_storeu_si512(out + int64_t{g} * 8, _mm512_maskz_permutexvar_epi8(all, counts, greys));
  }
  for (; g < groups; ++g) {
    const __m512i v = _mm512_loadu_si512(columns + int64_t{g} * 8 * K);
    const __m512i blocks = _mm512_maskz_permutexvar_epi8(inSlots, toSlots, v);
    const __m128i counts = _mm512_maskz_cvtepi64_epi8(0xFF, _mm512_sad_epu8(blocks, zero));
    const __m512i bytes = _mm512_maskz_permutexvar_epi8(all, _mm512_zextsi128_si512(counts), greys);
    _mm512_mask_storeu_epi8(out + int64_t{g} * 8, _cvtu64_mask64(0xFF), bytes);
  }
  return groups * 8;
}

// The 8 sums of each 8 bytes of 64.
__attribute__((target("avx512f,avx512bw"))) inline __m512i EightByteSums(const uint8_t* q) {
  return _mm512_sad_epu8(_mm512_loadu_si512(q), _mm512_setzero_si512());
}

// Neighbouring 64-bit sums of a, then of b, added: 8 sums in their order.
__attribute__((target("avx512f"))) inline __m512i PairSums(__m512i a, __m512i b) {
  const __m512i evens = _mm512_set_epi64(14, 12, 10, 8, 6, 4, 2, 0);
  const __m512i odds = _mm512_set_epi64(15, 13, 11, 9, 7, 5, 3, 1);
  return _mm512_add_epi64(_mm512_permutex2var_epi64(a, evens, b),
                          _mm512_permutex2var_epi64(a, odds, b));
}

// Sums of 16- or 32-byte blocks of an 8-bit row added into the
// accumulators, 8 blocks at a time: each 8 bytes summed at once, and the
// sums of a block's 2 or 4 added in pairs. Answers the blocks done.
template <int K>
__attribute__((target("avx512f,avx512bw,avx2"))) int32_t AddWideByteBlocks(int32_t* acc,
                                                                           const uint8_t* v,
                                                                           int32_t full,
                                                                           int32_t weight) {
  static_assert(K == 16 || K == 32, "blocks of 2 or 4 eight-byte sums");
  const __m256i times = _mm256_set1_epi32(weight);
  int32_t j = 0;
  for (; j + 8 <= full; j += 8) {
    const uint8_t* q = v + int64_t{j} * K;
    __m512i blocks;
    if constexpr (K == 16) {
      blocks = PairSums(EightByteSums(q), EightByteSums(q + 64));
    } else {
      blocks = PairSums(PairSums(EightByteSums(q), EightByteSums(q + 64)),
                        PairSums(EightByteSums(q + 128), EightByteSums(q + 192)));
    }
    __m256i add = _mm512_maskz_cvtepi64_epi32(0xFF, blocks);
    if (weight != 1) add = _mm256_mullo_epi32(add, times);
    __m256i* to = reinterpret_cast<__m256i*>(acc + j);
    _mm256_storeu_si256(to, _mm256_add_epi32(_mm256_loadu_si256(to), add));
  }
  return j;
}
#else
bool HasByteVectors() {
  return false;
}

template <int K>
int32_t AddWideByteBlocks(int32_t*, const uint8_t*, int32_t, int32_t) {
  return 0;
}

template <int K>
int32_t DirectColumnBits(uint8_t*, const uint8_t* const*, int32_t, const uint8_t*, uint8_t*) {
  return 0;
}
#endif

// K x K blocks of K 8-bit rows straight to their means, with the rounding of
// the accumulator route; a short last block is the mean of the pixels it
// holds.
template <int K>
void DirectBytes(uint8_t* out, const uint8_t* const* rows, int32_t n, int32_t dw,
                 MeanRounding rounding) {
  constexpr bool power = (K & (K - 1)) == 0;
  constexpr int32_t shift = power ? 2 * std::countr_zero(static_cast<uint32_t>(K)) : 0;
  constexpr int32_t bias = power ? (1 << (shift - 1)) - 1 : 0;
  auto mean = [](int32_t sum) {
    if constexpr (power)
      return static_cast<uint8_t>((sum + bias) >> shift);
    else
      return static_cast<uint8_t>(sum / (K * K));
  };
  const int32_t full = n / K;
  for (int32_t j = 0; j < full; ++j) {
    int32_t sum = 0;
    for (int r = 0; r < K; ++r) {
      const uint8_t* q = rows[r] + static_cast<int64_t>(K) * j;
      for (int t = 0; t < K; ++t) sum += q[t];
    }
    out[j] = mean(sum);
  }
  int32_t j = full;
  if (full * K < n) {  // the image's right edge: over the pixels it holds
    int32_t sum = 0;
    for (int r = 0; r < K; ++r)
      for (int32_t x = full * K; x < n; ++x) sum += rows[r][x];
    out[j++] = EdgeBlockMean(sum, int64_t{n - full * K} * K, rounding);
  }
  for (; j < dw; ++j) out[j] = mean(0);
}

}  // namespace

void AllowDirectBlocks(bool allowed) {
  gDirectBlocks.store(allowed, std::memory_order_relaxed);
}

void AllowByteVectors(bool allowed) {
  gByteVectors.store(allowed, std::memory_order_relaxed);
}

// Constants of one Run.
struct CRasterResampler::Pass {
  const RasterBand* src;
  const RasterBand* dst;
  Mode mode;
  int32_t radius;  // of the pattern table in use, 0 without one
  const CBitPatternTable* table;
  int32_t block;   // block rule: source pixels per output pixel
  int32_t repeat;  // repeat rule: outputs per source pixel
  int32_t width;   // source pixels that reach an output pixel
  bool counts;     // sums are set-bit counts
  // Output pixels that hold source pixels; the last one, where it holds
  // fewer than a whole block (the image's right edge), and what it holds.
  int32_t heldColumns;
  int32_t shortColumn;  // -1: none
  int32_t shortColumnPixels;
  // The output is made of blocks of columns and rows (the fixed kinds and
  // integer factors).
  bool blocks;
  // The output column that holds the source's last column, where that
  // column stands for fewer page pixels than the others (-1: none), and
  // whether the source's last row does (SetSourceEdges).
  int32_t edgeColumn;
  bool weighRows;
};

// ---------------------------------------------------------------------------
// Pattern window

void CRasterResampler::PushWindowRow(const uint8_t* row, int32_t radius, bool toGrey) {
  uint32_t* recycled = windowRows[0];
  uint8_t* recycledFields = fieldRows_[0];
  for (int i = 0; i < 4; ++i) {
    windowRows[i] = windowRows[i + 1];
    fieldRows_[i] = fieldRows_[i + 1];
  }
  windowRows[4] = recycled;
  fieldRows_[4] = recycledFields;
  const uint32_t bgWord = background_ * 0x01010101u;
  if (row != nullptr && rowsPushed < sourceHeight) {
    const int32_t words = (sourceWidth + 31) / 32;
    std::memcpy(recycled + 1, row, static_cast<size_t>(words) * 4);
    if (const int32_t rem = sourceWidth & 31; rem != 0) {
      // Pixels after the last one read as background.
      const uint32_t keep = ~0u << (32 - rem);
      recycled[words] = (recycled[words] & keep) | (bgWord & ~keep);
    }
    for (int32_t i = words + 1; i < windowRowWords; ++i) recycled[i] = bgWord;
  } else {
    std::memset(recycled, background_, static_cast<size_t>(windowRowWords) * 4);
  }
  if (radius == 2) ComputeFields(recycled, recycledFields);
  ++rowsPushed;
  if (toGrey && rowsPushed > radius) {
    if (radius == 1)
      PatternRowToGrey3();
    else
      PatternRowToGrey5();
  }
}

void CRasterResampler::PatternRowToGrey3() {
  const CBitPatternTable& t = *patternTable;
  const uint32_t *top = windowRows[2], *mid = windowRows[3], *bot = windowRows[4];
  const int32_t words = (sourceWidth + 31) / 32;
  for (int32_t wi = 0; wi < words; ++wi) {
    uint8_t* out = greyRow + wi * 32;
    const uint64_t s0 = Span34(top, wi), s1 = Span34(mid, wi), s2 = Span34(bot, wi);
    if ((s0 | s1 | s2) == 0) {
      std::memset(out, t.grey3x3[0], 32);
    } else if ((s0 & s1 & s2) == kFull34) {
      std::memset(out, t.grey3x3[511], 32);
    } else {
#pragma GCC unroll 16
      for (int32_t o = 0; o < 32; o += 2) {
        const uint8_t* pair = t.pair3x3[PairIndex(s0, s1, s2, o)];
        out[o] = pair[0];
        out[o + 1] = pair[1];
      }
    }
  }
}

void CRasterResampler::ComputeFields(const uint32_t* row, uint8_t* out) const {
  const uint64_t* table = resampler::FieldsOfByte();
  const int32_t words = (sourceWidth + 31) / 32;
  for (int32_t wi = 0; wi < words; ++wi) {
    const uint64_t s = Span36(row, wi);
    uint8_t* o = out + wi * 32;
    for (int j = 0; j < 4; ++j) {
      uint64_t packed = table[(s >> (24 - 8 * j)) & 0xFFF];
      if constexpr (std::endian::native == std::endian::big) packed = __builtin_bswap64(packed);
      std::memcpy(o + 8 * j, &packed, 8);
    }
  }
}

// Whether the 5x5 neighbourhoods of a word are all paper or all ink.
inline int32_t WordState5(uint32_t* const* rows, int32_t wi) {
  uint64_t any = 0, all = kFull36;
  for (int r = 0; r < 5; ++r) {
    const uint64_t s = Span36(rows[r], wi);
    any |= s;
    all &= s;
  }
  return any == 0 ? 0 : all == kFull36 ? 1 : 2;
}

void CRasterResampler::PatternRowToGrey5() {
  const uint8_t* grey = patternTable->grey5x5;
  const int32_t words = (sourceWidth + 31) / 32;
  for (int32_t wi = 0; wi < words; ++wi) {
    uint8_t* out = greyRow + wi * 32;
    const int32_t state = WordState5(windowRows, wi);
    if (state == 0) {
      std::memset(out, grey[0], 32);
    } else if (state == 1) {
      std::memset(out, grey[0x1FFFFF], 32);
    } else {
      for (int32_t o = 0; o < 32; ++o) out[o] = grey[Index5(fieldRows_, wi * 32 + o)];
    }
  }
}

// Fused kernels, one per block size K (2, 4, 8, 16 or 32): block sums of
// pattern greys straight from the window, a word of the centre row at a time,
// for the whole words of the row (`full`). Constant block sizes let the
// compiler unroll the lookups of a word.
template <int K>
void AddPairSumWords(int32_t* acc, const CBitPatternTable& t, uint32_t* const* rows, int32_t full,
                     int32_t weight) {
  constexpr int32_t perWord = 32 / K;
  const uint32_t *top = rows[0], *mid = rows[1], *bot = rows[2];
  const uint16_t* pairSum = t.pairSum3x3;
  const int32_t clearBlock = weight * (K / 2) * pairSum[0];
  const int32_t setBlock = weight * (K / 2) * pairSum[4095];
  for (int32_t wi = 0; wi < full; ++wi) {
    int32_t* a = acc + wi * perWord;
    const uint64_t s0 = Span34(top, wi), s1 = Span34(mid, wi), s2 = Span34(bot, wi);
    if ((s0 | s1 | s2) == 0) {
      if (clearBlock != 0)
        for (int32_t b = 0; b < perWord; ++b) a[b] += clearBlock;
    } else if ((s0 & s1 & s2) == kFull34) {
      for (int32_t b = 0; b < perWord; ++b) a[b] += setBlock;
    } else {
      int32_t sum[perWord] = {};
#pragma GCC unroll 16
      for (int32_t o = 0; o < 32; o += 2) sum[o / K] += pairSum[PairIndex(s0, s1, s2, o)];
      for (int32_t b = 0; b < perWord; ++b) a[b] += weight * sum[b];
    }
  }
}

template <int K>
void AddGrey5Words(int32_t* acc, const uint8_t* grey, uint32_t* const* rows, uint8_t* const* fields,
                   int32_t full, int32_t weight) {
  constexpr int32_t perWord = 32 / K;
  const int32_t clearBlock = weight * K * grey[0], setBlock = weight * K * grey[0x1FFFFF];
  for (int32_t wi = 0; wi < full; ++wi) {
    int32_t* a = acc + wi * perWord;
    const int32_t state = WordState5(rows, wi);
    if (state == 0) {
      if (clearBlock != 0)
        for (int32_t b = 0; b < perWord; ++b) a[b] += clearBlock;
    } else if (state == 1) {
      for (int32_t b = 0; b < perWord; ++b) a[b] += setBlock;
    } else {
      uint32_t index[32];
      for (int32_t o = 0; o < 32; ++o) index[o] = Index5(fields, wi * 32 + o);
      for (int32_t b = 0; b < perWord; ++b) {
        int32_t sum = 0;
        for (int32_t o = b * K; o < b * K + K; ++o) sum += grey[index[o]];
        a[b] += weight * sum;
      }
    }
  }
}

void CRasterResampler::AddPattern3(const Pass& p, int32_t weight) {
  const CBitPatternTable& t = *p.table;
  uint32_t* const* rows = windowRows + 2;
  const int32_t k = p.block, n = p.width, full = n / 32;
  int32_t* acc = accumulators;
  switch (k) {
    case 2:
      AddPairSumWords<2>(acc, t, rows, full, weight);
      break;
    case 4:
      AddPairSumWords<4>(acc, t, rows, full, weight);
      break;
    case 8:
      AddPairSumWords<8>(acc, t, rows, full, weight);
      break;
    case 16:
      AddPairSumWords<16>(acc, t, rows, full, weight);
      break;
    default:
      AddPairSumWords<32>(acc, t, rows, full, weight);
      break;
  }
  if (full * 32 < n) {  // last, partial word: only pixels of the row count
    const uint64_t s0 = Span34(rows[0], full), s1 = Span34(rows[1], full),
                   s2 = Span34(rows[2], full);
    for (int32_t o = 0; full * 32 + o < n; o += 2) {
      const uint8_t* pair = t.pair3x3[PairIndex(s0, s1, s2, o)];
      const int32_t x = full * 32 + o;
      acc[x / k] += weight * pair[0];
      if (x + 1 < n) acc[(x + 1) / k] += weight * pair[1];
    }
  }
}

void CRasterResampler::AddPattern5(const Pass& p, int32_t weight) {
  const uint8_t* grey = p.table->grey5x5;
  const int32_t k = p.block, n = p.width, full = n / 32;
  int32_t* acc = accumulators;
  switch (k) {
    case 2:
      AddGrey5Words<2>(acc, grey, windowRows, fieldRows_, full, weight);
      break;
    case 4:
      AddGrey5Words<4>(acc, grey, windowRows, fieldRows_, full, weight);
      break;
    case 8:
      AddGrey5Words<8>(acc, grey, windowRows, fieldRows_, full, weight);
      break;
    case 16:
      AddGrey5Words<16>(acc, grey, windowRows, fieldRows_, full, weight);
      break;
    default:
      AddGrey5Words<32>(acc, grey, windowRows, fieldRows_, full, weight);
      break;
  }
  for (int32_t x = full * 32; x < n; ++x) acc[x / k] += weight * grey[Index5(fieldRows_, x)];
}

// ---------------------------------------------------------------------------
// Horizontal rules

void CRasterResampler::AddBytes(const Pass& p, const uint8_t* v, int32_t weight) {
  int32_t* acc = accumulators;
  if (p.block > 0) {
    const int32_t k = p.block, n = p.width, full = n / k;
    switch (k) {
      case 2:
        for (int32_t j = 0; j < full; ++j) acc[j] += weight * (v[2 * j] + v[2 * j + 1]);
        break;
      case 4:
        for (int32_t j = 0; j < full; ++j) {
          const uint8_t* q = v + 4 * j;
          acc[j] += weight * (q[0] + q[1] + q[2] + q[3]);
        }
        break;
      case 8:
        for (int32_t j = 0; j < full; ++j) {
          const uint8_t* q = v + 8 * j;
          acc[j] += weight * (q[0] + q[1] + q[2] + q[3] + q[4] + q[5] + q[6] + q[7]);
        }
        break;
      case 3:
        AddByteBlocks<3>(acc, v, full, weight);
        break;
      case 5:
        AddByteBlocks<5>(acc, v, full, weight);
        break;
      case 6:
        AddByteBlocks<6>(acc, v, full, weight);
        break;
      case 7:
        AddByteBlocks<7>(acc, v, full, weight);
        break;
      case 16:
      case 32: {
        const bool vectors = gByteVectors.load(std::memory_order_relaxed) && HasByteVectors();
        const int32_t done = !vectors  ? 0
                             : k == 16 ? AddWideByteBlocks<16>(acc, v, full, weight)
                                       : AddWideByteBlocks<32>(acc, v, full, weight);
        if (k == 16)
          AddByteBlocks<16>(acc + done, v + int64_t{done} * 16, full - done, weight);
        else
          AddByteBlocks<32>(acc + done, v + int64_t{done} * 32, full - done, weight);
        break;
      }
      default:
        for (int32_t j = 0; j < full; ++j) {
          const uint8_t* q = v + static_cast<int64_t>(k) * j;
          int32_t sum = 0;
          for (int32_t t = 0; t < k; ++t) sum += q[t];
          acc[j] += weight * sum;
        }
        break;
    }
    if (full * k < n) {  // short last block: the pixels present
      int32_t sum = 0;
      for (int32_t x = full * k; x < n; ++x) sum += v[x];
      acc[full] += weight * sum;
    }
    return;
  }
  if (p.repeat > 0) {
    const int32_t k = p.repeat, dw = destinationWidth;
    for (int32_t i = 0, j = 0; i < sourceWidth && j < dw; ++i) {
      const int32_t x = weight * v[i];
      for (int32_t t = 0; t < k && j < dw; ++t) acc[j++] += x;
    }
    return;
  }
  const WeightEntry* e = weightTable;
  const int32_t f = horizontalUnitWeight;
  if (destinationWidth < sourceWidth) {
    // Reduction: the pixel carrying one entry's trailing weight is the pixel
    // before the next entry's run (its leading weight).
    int32_t s = 0;
    for (int32_t j = 0; j < destinationWidth; ++j, ++e) {
      int32_t sum = 0;
      if (e->leading != 0) sum += e->leading * v[s - 1];
      int32_t run = 0;
      for (int32_t t = 0; t < e->whole; ++t) run += v[s + t];
      sum += f * run;
      s += e->whole;
      if (e->trailing != 0) sum += e->trailing * v[s++];
      acc[j] += weight * sum;
    }
  } else {
    // Enlargement: each source pixel spreads over the outputs it overlaps.
    int32_t pos = 0;
    for (int32_t i = 0; i < sourceWidth; ++i, ++e) {
      const int32_t x = weight * v[i];
      if (e->leading != 0) acc[pos - 1] += e->leading * x;
      for (int32_t t = 0; t < e->whole; ++t) acc[pos++] += f * x;
      if (e->trailing != 0) acc[pos++] += e->trailing * x;
    }
  }
}

void CRasterResampler::AddBits(const Pass& p, const uint32_t* words, int32_t weight) {
  if (p.block <= 0) {
    // Repeat and weight-table rules read pixel values: spread the bits.
    const int32_t n = sourceWidth, count = (n + 31) / 32;
    for (int32_t wi = 0; wi < count; ++wi) {
      const uint32_t w = words[wi];
      uint8_t* out = bitRow_ + wi * 32;
      for (int32_t b = 0; b < 32; ++b) out[b] = static_cast<uint8_t>((w >> (31 - b)) & 1);
    }
    AddBytes(p, bitRow_, weight);
    return;
  }
  int32_t* acc = accumulators;
  const int32_t k = p.block, n = p.width;
  int32_t wordsDone = 0;
  if (IsPowerBlock(k) && k >= 16 && HasPopulationCount()) {
    AddWordPopulations(acc, words, n / 32, k, weight);
    wordsDone = n / 32;
  } else if (IsPowerBlock(k)) {
    const int32_t full = n / 32, perWord = 32 / k;
    const uint8_t* pop16 = resampler::Population16();
    for (int32_t wi = 0; wi < full; ++wi) {
      const uint32_t w = words[wi];
      if (w == 0) continue;
      int32_t* a = acc + wi * perWord;
      // Pair, nibble and byte counts side by side in one word.
      const uint32_t c2 = w - ((w >> 1) & 0x55555555u);
      switch (k) {
        case 2:
          for (int32_t t = 0; t < 16; ++t)
            a[t] += weight * static_cast<int32_t>((c2 >> (30 - 2 * t)) & 3);
          break;
        case 4: {
          const uint32_t c4 = (c2 & 0x33333333u) + ((c2 >> 2) & 0x33333333u);
          for (int32_t t = 0; t < 8; ++t)
            a[t] += weight * static_cast<int32_t>((c4 >> (28 - 4 * t)) & 15);
          break;
        }
        case 8:
          a[0] += weight * resampler::kBytePopulation[w >> 24];
          a[1] += weight * resampler::kBytePopulation[(w >> 16) & 0xFF];
          a[2] += weight * resampler::kBytePopulation[(w >> 8) & 0xFF];
          a[3] += weight * resampler::kBytePopulation[w & 0xFF];
          break;
        case 16:
          a[0] += weight * pop16[w >> 16];
          a[1] += weight * pop16[w & 0xFFFF];
          break;
        default:
          a[0] += weight * (pop16[w >> 16] + pop16[w & 0xFFFF]);
          break;
      }
    }
    wordsDone = full;
  } else if (k < 32) {
    const int32_t groups = n / (32 * k);
    switch (k) {
      case 3:
        AddBlockGroups<3>(acc, words, groups, weight);
        break;
      case 5:
        AddBlockGroups<5>(acc, words, groups, weight);
        break;
      case 6:
        AddBlockGroups<6>(acc, words, groups, weight);
        break;
      case 7:
        AddBlockGroups<7>(acc, words, groups, weight);
        break;
      default:
        AddBlockGroups(acc, words, groups, k, weight);
        break;
    }
    wordsDone = groups * k;
  }
  // Blocks not handled word-wise: counted over their bit range.
  const int64_t first = static_cast<int64_t>(wordsDone) * 32 / k;
  const int64_t blocks = (static_cast<int64_t>(n) + k - 1) / k;
  for (int64_t j = first; j < blocks; ++j) {
    const int64_t a = j * k, b = std::min<int64_t>(a + k, n);
    acc[j] += weight * CountBits(words, a, b);
  }
}

void CRasterResampler::AddRow(const Pass& p, const uint8_t* row, int32_t weight) {
  auto add = [&](int32_t w) {
    switch (p.mode) {
      case Mode::Bytes:
        AddBytes(p, row, w);
        break;
      case Mode::GreyRow:
        AddBytes(p, greyRow, w);
        break;
      case Mode::Counts:
        if (reinterpret_cast<uintptr_t>(row) % alignof(uint32_t) != 0) {
          std::memcpy(wordRow_, row, static_cast<size_t>((sourceWidth + 31) / 32) * 4);
          row = reinterpret_cast<const uint8_t*>(wordRow_);
        }
        AddBits(p, reinterpret_cast<const uint32_t*>(row), w);
        break;
      case Mode::Fused:
        if (p.radius == 1)
          AddPattern3(p, w);
        else
          AddPattern5(p, w);
        break;
    }
  };
  if (!wideAccumulation) {
    add(weight);
  } else if (foldMask == 0) {
    // Not even two rows fit 32 bits: each row goes to the wide sums at once.
    add(1);
    for (int32_t j = 0; j < destinationWidth; ++j) {
      wideAccumulators[j] += static_cast<int64_t>(accumulators[j]) * weight;
      accumulators[j] = 0;
    }
  } else {
    add(weight);
    if ((++rowsSinceFold_ & foldMask) == 0) Fold();
  }
}

// ---------------------------------------------------------------------------
// Output rows

void CRasterResampler::Fold() {
  for (int32_t j = 0; j < destinationWidth; ++j) {
    wideAccumulators[j] += accumulators[j];
    accumulators[j] = 0;
  }
  rowsSinceFold_ = 0;
}

void CRasterResampler::ClearAccumulators() {
  std::memset(accumulators, 0, static_cast<size_t>(destinationWidth) * 4);
  if (wideAccumulation) std::memset(wideAccumulators, 0, static_cast<size_t>(destinationWidth) * 8);
  rowsSinceFold_ = 0;
  edgeColumnSum_ = 0;
  edgeRowHeld_ = false;
}

void CRasterResampler::NoteSourceEdges(const Pass& p, const uint8_t* row, bool lastSourceRow) {
  if (p.edgeColumn >= 0) edgeColumnSum_ += row[sourceWidth - 1];
  if (!lastSourceRow || !p.weighRows) return;
  const int32_t k = p.block, n = p.width;
  for (int32_t j = 0; j < p.heldColumns; ++j) {
    int64_t sum = 0;
    for (int32_t x = j * k, end = std::min(x + k, n); x < end; ++x) sum += row[x];
    edgeRow_[j] = sum;
  }
  edgeCorner_ = row[sourceWidth - 1];
  edgeRowHeld_ = true;
}

namespace {

// sum / weight, rounded as EdgeBlockMean rounds; wide enough for sums
// weighed by the page pixels of large copies.
uint8_t WeightedMean(__int128 sum, __int128 weight, MeanRounding rounding) {
  if (weight <= 0) return 0;
  const __int128 bias = rounding == MeanRounding::kHalfDown ? (weight - 1) / 2
                        : rounding == MeanRounding::kHalfUp ? weight / 2
                                                            : 0;
  const __int128 mean = (sum + bias) / weight;
  return static_cast<uint8_t>(mean < 0 ? 0 : mean > 255 ? 255 : mean);
}

}  // namespace

// Each source pixel weighs the page pixels it stands for: the last column
// e.lastColumn, the others e.column (rows likewise), so the pixel is the
// mean of the page's pixels under it, as the copy made from the page has it.
void CRasterResampler::WeighSourceEdges(const Pass& p, uint8_t* out, int32_t rowsHeld) {
  const RasterEdges& e = sourceEdges_;
  const int64_t rows = rowsHeld > 0 ? rowsHeld : blockRows_;
  const int32_t first = edgeRowHeld_ ? 0 : p.edgeColumn;
  const int32_t last = edgeRowHeld_ ? p.heldColumns - 1 : p.edgeColumn;
  const MeanRounding rounding = Rounding(p);
  for (int32_t j = first; j <= last; ++j) {
    const bool edge = j == p.edgeColumn;
    const __int128 columns = j == p.shortColumn ? p.shortColumnPixels : blockColumns_;
    const __int128 dx = edge ? e.lastColumn - e.column : 0;
    const __int128 dy = edgeRowHeld_ ? e.lastRow - e.row : 0;
    const __int128 bx = e.column, by = e.row;
    const __int128 s = wideAccumulation ? wideAccumulators[j] : accumulators[j];
    const __int128 column = edge ? edgeColumnSum_ : 0;
    const __int128 row = edgeRowHeld_ ? edgeRow_[j] : 0;
    const __int128 corner = edge && edgeRowHeld_ ? edgeCorner_ : 0;
    const __int128 sum = s * bx * by + dx * by * column + dy * bx * row + dx * dy * corner;
    const __int128 weight = (columns * bx + dx) * (rows * by + dy);
    out[j] = WeightedMean(sum, weight, rounding);
  }
}

void CRasterResampler::CountOutputRow(const uint8_t* out) {
  const int32_t dw = destinationWidth;
  const uint64_t sum = SumBytes(out, dw);
  outputTotal += sum;
  outputLastColumnTotal += out[dw - 1];
  if (emittingLastRow_) {
    outputLastRowTotal += sum;
    outputCornerTotal += out[dw - 1];
  }
}

MeanRounding CRasterResampler::Rounding(const Pass& p) const {
  if (kind == 0) return MeanRounding::kTruncate;
  if (p.counts) return MeanRounding::kHalfUp;
  return kind == 3 || kind == 5 || kind == 7 ? MeanRounding::kTruncate : MeanRounding::kHalfDown;
}

void CRasterResampler::EmitRow(const Pass& p, int32_t rowsHeld) {
  const RasterBand& dst = *p.dst;
  uint8_t* out = dst.data + static_cast<int64_t>(destinationRowInBand) * dst.rowBytes;
  const int32_t dw = destinationWidth;
  const int32_t* acc = accumulators;
  if (wideAccumulation) {
    Fold();
    for (int32_t j = 0; j < dw; ++j) {
      const int64_t s = wideAccumulators[j];
      out[j] = static_cast<uint8_t>(p.counts ? 255 * s / wideDivisor : s / wideDivisor);
    }
  } else if (kind != 0) {
    auto table = [&](const uint8_t* t, int32_t last, int32_t shift) {
      for (int32_t j = 0; j < dw; ++j) out[j] = t[std::min(acc[j] >> shift, last)];
    };
    if (p.counts) {
      switch (kind) {
        case 2:
          table(resampler::kBlockCountToGrey<2>.data(), 4, 0);
          break;
        case 3:
          table(resampler::kBlockCountToGrey<3>.data(), 9, 0);
          break;
        case 4:
          table(resampler::kBlockCountToGrey<4>.data(), 16, 0);
          break;
        case 5:
          table(resampler::kBlockCountToGrey<5>.data(), 25, 0);
          break;
        case 7:
          table(resampler::kBlockCountToGrey<7>.data(), 49, 0);
          break;
        case 8:
          table(resampler::kBlockCountToGrey<8>.data(), 64, 0);
          break;
        case 16:
          table(resampler::kCountToGrey256.data(), 256, 0);
          break;
        default:
          table(resampler::kCountToGrey256.data(), 256, 2);
          break;
      }
    } else if (kind == 3 || kind == 5 || kind == 7) {
      const int32_t area = kind * kind;
      for (int32_t j = 0; j < dw; ++j) out[j] = static_cast<uint8_t>(acc[j] / area);
    } else {
      // Powers of two: half a unit less one, then the shift.
      const int32_t shift = 2 * std::countr_zero(static_cast<uint32_t>(kind));
      const int32_t bias = (1 << (shift - 1)) - 1;
      for (int32_t j = 0; j < dw; ++j) out[j] = static_cast<uint8_t>((acc[j] + bias) >> shift);
    }
  } else if (p.counts) {
    if (divisor > 8421503) {  // 255 x sum would overflow 32 bits
      for (int32_t j = 0; j < dw; ++j)
        out[j] = static_cast<uint8_t>(int64_t{255} * acc[j] / divisor);
    } else {
      for (int32_t j = 0; j < dw; ++j) out[j] = static_cast<uint8_t>(255 * acc[j] / divisor);
    }
  } else {
    for (int32_t j = 0; j < dw; ++j) out[j] = static_cast<uint8_t>(acc[j] / divisor);
  }
  // The blocks at the right and bottom edges that hold fewer pixels than a
  // whole block: what lies beyond the image is not there to count.
  const bool shortRow = rowsHeld > 0 && rowsHeld < blockRows_;
  if (shortRow || p.shortColumn >= 0) {
    const int64_t rows = shortRow ? rowsHeld : blockRows_;
    const MeanRounding rounding = Rounding(p);
    for (int32_t j = shortRow ? 0 : p.shortColumn; j < p.heldColumns; ++j) {
      const int64_t columns = j == p.shortColumn ? p.shortColumnPixels : blockColumns_;
      const int64_t sum = wideAccumulation ? wideAccumulators[j] : acc[j];
      out[j] = EdgeBlockMean(p.counts ? 255 * sum : sum, columns * rows, rounding);
    }
  }
  if (sumInput && p.blocks) {
    int64_t sum = 0;
    for (int32_t j = 0; j < p.heldColumns; ++j)
      sum += wideAccumulation ? wideAccumulators[j] : acc[j];
    inputTotal += static_cast<uint64_t>(p.counts ? 255 * sum : sum);
  }
  if (p.edgeColumn >= 0 || edgeRowHeld_) WeighSourceEdges(p, out, rowsHeld);
  if (sumOutput) CountOutputRow(out);
  if (++destinationRowInBand >= dst.bandRows) destinationRowInBand = -1;
}

// One output row of a fixed kind (or of the integer factor 6, which merged
// steps of 2 and 3 give) made straight from the rows of the band that start
// at the current row: the same bytes as adding the rows into
// the accumulators and emitting them. False, with nothing done, where the
// kind has no such route or the output row would overwrite its rows.
bool CRasterResampler::EmitDirectBlock(const Pass& p) {
  const RasterBand& src = *p.src;
  const RasterBand& dst = *p.dst;
  const int32_t k = kind != 0 ? kind : verticalFactor;
  const uint8_t* rows[8];
  for (int32_t r = 0; r < k; ++r)
    rows[r] = src.data + static_cast<int64_t>(sourceRowInBand + r) * src.rowBytes;
  uint8_t* out = dst.data + static_cast<int64_t>(destinationRowInBand) * dst.rowBytes;
  const int32_t dw = destinationWidth, n = p.width;
  const int64_t rowSpan = sourceBits == 1 ? (int64_t{sourceWidth} + 31) / 32 * 4 : sourceWidth;
  const uint8_t* lo = rows[0];
  const uint8_t* hi = rows[k - 1] + rowSpan;
  if (out < hi && lo < out + dw) return false;  // reduction in place, first rows

  const MeanRounding rounding = Rounding(p);
  if (p.mode == Mode::Bytes) {
    switch (k) {
      case 2:
        DirectBytes<2>(out, rows, n, dw, rounding);
        break;
      case 3:
        DirectBytes<3>(out, rows, n, dw, rounding);
        break;
      case 4:
        DirectBytes<4>(out, rows, n, dw, rounding);
        break;
      case 5:
        DirectBytes<5>(out, rows, n, dw, rounding);
        break;
      case 6:
        DirectBytes<6>(out, rows, n, dw, rounding);
        break;
      case 7:
        DirectBytes<7>(out, rows, n, dw, rounding);
        break;
      default:
        DirectBytes<8>(out, rows, n, dw, rounding);
        break;
    }
    if (p.edgeColumn >= 0) {
      // The block that holds a narrow last column, weighed by its page
      // pixels (the rows are whole: a narrow last row never comes here).
      const int32_t j = p.edgeColumn;
      int64_t sum = 0, column = 0;
      for (int32_t r = 0; r < k; ++r) {
        for (int32_t x = j * k, end = std::min(x + k, n); x < end; ++x) sum += rows[r][x];
        column += rows[r][sourceWidth - 1];
      }
      const RasterEdges& e = sourceEdges_;
      const int64_t columns = j == p.shortColumn ? p.shortColumnPixels : k;
      out[j] = WeightedMean(__int128{sum} * e.column + __int128{column} * (e.lastColumn - e.column),
                            __int128{columns * e.column + e.lastColumn - e.column} * k, rounding);
    }
  } else {
    int32_t done = 0;
    const bool vectors = gByteVectors.load(std::memory_order_relaxed) && HasByteVectors();
    const uint8_t* grey = nullptr;
    int32_t last = 0;
    uint8_t integerGrey[37];  // the integer factor 6: floor(255 c / 36)
    switch (k) {
      case 2:
        done = DirectPowerBits<2>(out, rows, n / 32);
        grey = resampler::kBlockCountToGrey<2>.data(), last = 4;
        break;
      case 4:
        done = DirectPowerBits<4>(out, rows, n / 32);
        grey = resampler::kBlockCountToGrey<4>.data(), last = 16;
        break;
      case 8:
        done = DirectPowerBits<8>(out, rows, n / 32);
        grey = resampler::kBlockCountToGrey<8>.data(), last = 64;
        break;
      case 3:
        grey = resampler::kBlockCountToGrey<3>.data(), last = 9;
        done = vectors ? DirectColumnBits<3>(out, rows, n, grey, bitRow_) : 0;
        if (done == 0) done = DirectOddBits<3>(out, rows, n / (32 * 3), grey);
        break;
      case 5:
        grey = resampler::kBlockCountToGrey<5>.data(), last = 25;
        done = vectors ? DirectColumnBits<5>(out, rows, n, grey, bitRow_) : 0;
        if (done == 0) done = DirectFieldBits<5>(out, rows, n, grey);
        break;
      case 6:
        for (int32_t c = 0; c <= 36; ++c) integerGrey[c] = static_cast<uint8_t>(255 * c / 36);
        grey = integerGrey, last = 36;
        done = vectors ? DirectColumnBits<6>(out, rows, n, grey, bitRow_) : 0;
        if (done == 0) done = DirectFieldBits<6>(out, rows, n, grey);
        break;
      default:
        grey = resampler::kBlockCountToGrey<7>.data(), last = 49;
        done = vectors ? DirectColumnBits<7>(out, rows, n, grey, bitRow_) : 0;
        if (done == 0) done = DirectFieldBits<7>(out, rows, n, grey);
        break;
    }
    // Blocks past the whole words (or groups), and outputs past the pixels;
    // a block at the right edge over the pixels it holds.
    const int32_t blocks = static_cast<int32_t>((int64_t{n} + k - 1) / k);
    for (int32_t j = done; j < dw; ++j) {
      int32_t count = 0;
      if (j < blocks) {
        const int64_t a = int64_t{j} * k, b = std::min<int64_t>(a + k, n);
        for (int32_t r = 0; r < k; ++r) count += CountRowBits(rows[r], a, b);
      }
      out[j] = j == p.shortColumn
                   ? EdgeBlockMean(255 * int64_t{count}, int64_t{p.shortColumnPixels} * k, rounding)
                   : grey[std::min(count, last)];
    }
  }
  if (sumInput) {
    uint64_t sum = 0;
    for (int32_t r = 0; r < k; ++r)
      sum += p.mode == Mode::Bytes ? SumBytes(rows[r], n)
                                   : 255 * uint64_t(CountRowBits(rows[r], 0, n));
    inputTotal += sum;
  }
  if (sumOutput) CountOutputRow(out);
  if (++destinationRowInBand >= dst.bandRows) destinationRowInBand = -1;
  return true;
}

// ---------------------------------------------------------------------------
// Source rows

// Makes the next source row current. Without a pattern that is the band's
// row at the index (the index advances when the row is done). With a
// pattern, rows are pushed into the window ahead of the centre row, which
// becomes the current row; the window is primed at the start of the image
// and drained with background rows at its end. False when the band holds no
// row for it (or the image is complete).
bool CRasterResampler::AcquireRow(Pass& p) {
  const RasterBand& src = *p.src;
  if (p.radius == 0) return sourceRowInBand < src.bandRows;
  const bool toGrey = p.mode == Mode::GreyRow;
  auto pushNext = [&]() {
    if (rowsPushed < sourceHeight) {
      if (sourceRowInBand >= src.bandRows) return false;
      PushWindowRow(src.data + static_cast<int64_t>(sourceRowInBand) * src.rowBytes, p.radius,
                    toGrey);
      ++sourceRowInBand;
    } else {
      PushWindowRow(nullptr, p.radius, toGrey);
    }
    return true;
  };
  while (rowsPushed < p.radius)
    if (!pushNext()) return false;
  if (rowsPushed >= sourceHeight + p.radius) return false;
  return pushNext();
}

const uint8_t* CRasterResampler::SourceRow(const Pass& p) const {
  if (p.radius != 0) return nullptr;
  return p.src->data + static_cast<int64_t>(sourceRowInBand) * p.src->rowBytes;
}

// After a row is done: whether the band can give no further row.
bool CRasterResampler::SourceExhausted(const Pass& p) const {
  if (p.radius == 0) return sourceRowInBand >= p.src->bandRows;
  if (rowsPushed >= sourceHeight + p.radius) return true;
  return rowsPushed < sourceHeight && sourceRowInBand >= p.src->bandRows;
}

// ---------------------------------------------------------------------------
// Vertical rules

// Fixed kinds and integer factors k > 0: k rows per output row, a short
// last block at the bottom of the image.
void CRasterResampler::RunFixedOrIntegerRows(Pass& p) {
  const int32_t rows = kind != 0 ? kind : verticalFactor;
  int32_t lastRow = p.src->totalRows;
  if (p.radius != 0) lastRow = std::min(lastRow, sourceHeight);
  // Whole blocks of a fixed kind or of 6 whose rows the band holds go straight to
  // their output row; the rest (a block across bands, the short last one)
  // through the accumulators.
  const bool direct =
      gDirectBlocks.load(std::memory_order_relaxed) &&
      ((kind != 0 && kind <= 8) ||
       (kind == 0 && horizontalFactor == 6 && verticalFactor == 6 && divisor == 36)) &&
      p.radius == 0 && !wideAccumulation && (p.mode == Mode::Bytes || p.mode == Mode::Counts);
  // The block that holds a narrow last row of the source is weighed row by
  // row, through the accumulators.
  const int32_t directRows = p.weighRows ? lastRow - 1 : lastRow;
  for (;;) {
    while (direct && rowsInOutputRow <= 0 && sourceRowInBand + rows <= p.src->bandRows &&
           rowCounter + rows <= directRows) {
      emittingLastRow_ = rowCounter + rows >= lastRow;
      const bool emitted = EmitDirectBlock(p);
      emittingLastRow_ = false;
      if (!emitted) break;
      rowsInOutputRow = 0;
      rowCounter += rows;
      sourceRowInBand += rows;
      if (SourceExhausted(p)) sourceRowInBand = -1;
      if (sourceRowInBand == -1 || destinationRowInBand == -1) return;
    }
    if (!AcquireRow(p)) {
      sourceRowInBand = -1;
      return;
    }
    if (rowsInOutputRow <= 0) {
      ClearAccumulators();
      rowsInOutputRow = 0;
    }
    AddRow(p, SourceRow(p), 1);
    if (p.edgeColumn >= 0 || p.weighRows)
      NoteSourceEdges(p, SourceRow(p), rowCounter + 1 >= lastRow);
    ++rowsInOutputRow;
    ++rowCounter;
    if (p.radius == 0) ++sourceRowInBand;
    if (rowsInOutputRow >= rows || rowCounter >= lastRow) {
      emittingLastRow_ = rowCounter >= lastRow;
      EmitRow(p, rowsInOutputRow);
      emittingLastRow_ = false;
      rowsInOutputRow = 0;
    }
    if (SourceExhausted(p)) sourceRowInBand = -1;
    if (sourceRowInBand == -1 || destinationRowInBand == -1) return;
  }
}

// Integer factor -k: every source row becomes k output rows (fewer at the
// bottom of the destination). A row whose copies do not all fit the
// destination band stays current until they are written.
void CRasterResampler::RunRepeatedRows(Pass& p) {
  const int32_t copies = -verticalFactor;
  for (;;) {
    if (rowsInOutputRow <= 0) {
      if (!AcquireRow(p)) {
        sourceRowInBand = -1;
        return;
      }
      ClearAccumulators();
      AddRow(p, SourceRow(p), 1);
      rowsInOutputRow = 1;
    }
    while (rowsInOutputRow - 1 < copies && rowCounter < p.dst->totalRows) {
      if (destinationRowInBand == -1) return;
      EmitRow(p);
      ++rowCounter;
      ++rowsInOutputRow;
    }
    rowsInOutputRow = 0;
    if (p.radius == 0) ++sourceRowInBand;
    if (SourceExhausted(p)) sourceRowInBand = -1;
    if (sourceRowInBand == -1 || destinationRowInBand == -1) return;
  }
}

// General path, fewer output rows: a source row is U units high, an output
// row V; each source row puts its units into the current output row and,
// when that fills, the rest into the next one.
void CRasterResampler::RunGeneralReduction(Pass& p) {
  const int32_t unit = verticalUnit, span = verticalSpan;
  for (;;) {
    if (!AcquireRow(p)) {
      sourceRowInBand = -1;
      return;
    }
    const uint8_t* row = SourceRow(p);
    if (rowsInOutputRow <= 0) {
      ClearAccumulators();
      rowsInOutputRow = 0;
    }
    const int32_t h = std::min(unit, span - rowsInOutputRow);
    AddRow(p, row, h);
    rowsInOutputRow += h;
    if (rowsInOutputRow >= span) {
      EmitRow(p);
      ClearAccumulators();
      rowsInOutputRow = unit - h;
      if (rowsInOutputRow > 0) AddRow(p, row, rowsInOutputRow);
    }
    if (p.radius == 0) ++sourceRowInBand;
    if (SourceExhausted(p)) sourceRowInBand = -1;
    if (sourceRowInBand == -1 || destinationRowInBand == -1) return;
  }
}

// General path, more output rows: an output row is U units high, a source
// row V; every output row is the overlap-weighted sum of at most two source
// rows. rowCounter holds the units already used of the current source row,
// which stays current while the destination band is full.
void CRasterResampler::RunGeneralEnlargement(Pass& p) {
  const int32_t unit = verticalUnit, span = verticalSpan;
  for (;;) {
    if (rowCounter <= 0) {
      rowCounter = 0;
      if (!AcquireRow(p)) {
        sourceRowInBand = -1;
        return;
      }
    }
    const uint8_t* row = SourceRow(p);
    while (rowCounter < span) {
      if (rowsInOutputRow <= 0) {
        ClearAccumulators();
        rowsInOutputRow = 0;
      }
      const int32_t h = std::min(unit - rowsInOutputRow, span - rowCounter);
      AddRow(p, row, h);
      rowsInOutputRow += h;
      rowCounter += h;
      if (rowsInOutputRow >= unit) {
        EmitRow(p);
        rowsInOutputRow = 0;
        if (destinationRowInBand == -1 && rowCounter < span) return;
      }
    }
    rowCounter = 0;
    if (p.radius == 0) ++sourceRowInBand;
    if (SourceExhausted(p)) sourceRowInBand = -1;
    if (sourceRowInBand == -1 || destinationRowInBand == -1) return;
  }
}

// ---------------------------------------------------------------------------

void CRasterResampler::Run(const RasterBand& source, const RasterBand& destination,
                           const CBitPatternTable* table) {
  patternTable = table;
  if (sourceRowInBand < 0 || destinationRowInBand < 0) return;

  // Bands that do not match the set-up are refused rather than read or
  // written out of bounds.
  const int64_t srcBytes =
      sourceBits == 1 ? (static_cast<int64_t>(sourceWidth) + 31) / 32 * 4 : sourceWidth;
  const bool ready = accumulators != nullptr && accumulatorBytes >= 4 * destinationWidth &&
                     wideAccumulators != nullptr && (kind != 0 || wideDivisor > 0) &&
                     (kind != 0 || horizontalFactor != 0 || weightTable != nullptr);
  const bool fits = source.data != nullptr && destination.data != nullptr &&
                    source.bitsPerPixel == sourceBits && source.rowBytes >= srcBytes &&
                    destination.rowBytes >= destinationWidth;
  if (!ready || !fits) {
    sourceRowInBand = destinationRowInBand = -1;
    return;
  }
  if (destinationRowInBand >= destination.bandRows) {
    destinationRowInBand = -1;
    return;
  }

  Pass p{};
  p.src = &source;
  p.dst = &destination;
  p.table = nullptr;
  p.radius = 0;
  p.block = kind != 0 ? kind : std::max(horizontalFactor, 0);
  p.repeat = kind == 0 && horizontalFactor < 0 ? -horizontalFactor : 0;
  p.width = sourceWidth;
  p.heldColumns = destinationWidth;
  p.shortColumn = -1;
  p.shortColumnPixels = 0;
  if (p.block > 0) {  // pixels beyond the last output block reach nothing
    p.width = static_cast<int32_t>(
        std::min<int64_t>(sourceWidth, static_cast<int64_t>(destinationWidth) * p.block));
    p.heldColumns = static_cast<int32_t>((int64_t{p.width} + p.block - 1) / p.block);
    if (p.width % p.block != 0) {
      p.shortColumn = p.heldColumns - 1;
      p.shortColumnPixels = p.width - p.shortColumn * p.block;
    }
  } else if (p.repeat > 0) {
    p.heldColumns =
        static_cast<int32_t>(std::min<int64_t>(destinationWidth, int64_t{sourceWidth} * p.repeat));
  }
  if (sourceBits == 8) {
    p.mode = Mode::Bytes;
  } else if (patternInput && table != nullptr && table->Usable()) {
    p.table = table;
    p.radius = table->radius;
    p.mode = workDepth == 1 && IsPowerBlock(p.block) ? Mode::Fused : Mode::GreyRow;
  } else {
    p.mode = Mode::Counts;
  }
  p.counts = p.mode == Mode::Counts;
  // A reduced copy's narrow last column and row weigh as the page pixels
  // they stand for: 8-bit rows in blocks.
  p.blocks = p.block > 0 && (kind != 0 || verticalFactor > 0);
  p.edgeColumn = -1;
  p.weighRows = false;
  if (p.mode == Mode::Bytes && p.blocks) {
    if (sourceEdges_.lastColumn != sourceEdges_.column && p.width == sourceWidth)
      p.edgeColumn = (sourceWidth - 1) / p.block;
    p.weighRows = sourceEdges_.lastRow != sourceEdges_.row && edgeRow_ != nullptr;
  }

  if (kind != 0 || verticalFactor > 0)
    RunFixedOrIntegerRows(p);
  else if (verticalFactor < 0)
    RunRepeatedRows(p);
  else if (sourceHeight > destinationHeight)
    RunGeneralReduction(p);
  else
    RunGeneralEnlargement(p);
}
