// Pixel-row operations of the compositor. A preview pixel being drawn holds
// three 10-bit accumulators (red 20-29, green 10-19, blue 0-9), so adding one
// colour-table entry adds all three channels with one integer addition. The
// loops run eight pixels per step with a remainder loop; nothing allocates.
#include <algorithm>
#include <array>

#include "foundation/Processor.h"
#include "pagebuffer/PageBuffer.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PREPRESS_PIXEL_ROW_VECTORS 1
#endif

namespace {

constexpr uint32_t kOverflowBits = 0x300C0300;

inline uint32_t Field(uint32_t p, int shift) {
  return (p >> shift) & 0x3FF;
}

constexpr uint32_t kLowBytes = 0x0FF3FCFF;  // the low 8 bits of each field

// Each field's low 8 bits, or 255 where it holds more (the accumulators
// stay below 1024), without a branch: the fields' overflow bits gathered to
// their lowest bit and spread over its byte. Loops of it become vector
// code.
inline uint32_t Clamp(uint32_t p) {
  const uint32_t o = p & kOverflowBits;
  const uint32_t over = ((o >> 8) | (o >> 9)) & 0x00100401u;
  return (p & kLowBytes) | ((over << 8) - over);
}

template <class Op>
inline void EachPixel(uint32_t* p, const uint8_t* s, int64_t n, Op op) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    op(p[i], s[i]);
    op(p[i + 1], s[i + 1]);
    op(p[i + 2], s[i + 2]);
    op(p[i + 3], s[i + 3]);
    op(p[i + 4], s[i + 4]);
    op(p[i + 5], s[i + 5]);
    op(p[i + 6], s[i + 6]);
    op(p[i + 7], s[i + 7]);
  }
  for (; i < n; ++i) op(p[i], s[i]);
}

template <class Op>
inline void EachPixel(uint32_t* p, int64_t n, Op op) {
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    op(p[i]);
    op(p[i + 1]);
    op(p[i + 2]);
    op(p[i + 3]);
    op(p[i + 4]);
    op(p[i + 5]);
    op(p[i + 6]);
    op(p[i + 7]);
  }
  for (; i < n; ++i) op(p[i]);
}

// Applies f to the low 8 bits of each of the three fields of a and b.
template <class F>
inline uint32_t PerChannel(uint32_t a, uint32_t b, F f) {
  const uint32_t r = f(Field(a, 20) & 0xFF, Field(b, 20) & 0xFF);
  const uint32_t g = f(Field(a, 10) & 0xFF, Field(b, 10) & 0xFF);
  const uint32_t bl = f(Field(a, 0) & 0xFF, Field(b, 0) & 0xFF);
  return r << 20 | g << 10 | bl;
}

// The clamped fields as 8-bit red, green and blue.
inline uint32_t Resolve(uint32_t p) {
  const uint32_t c = Clamp(p);
  return ((c >> 4) & 0xFF0000u) | ((c >> 2) & 0xFF00u) | (c & 0xFFu);
}

#ifdef PREPRESS_PIXEL_ROW_VECTORS
// The order of 64 bytes that, interleaved within 16-byte lanes with three
// others of the same order (bytes, then pairs), gives 64 words in pixel
// order: a 4 x 4 transpose of 4-byte groups.
alignas(64) constexpr std::array<uint8_t, 64> kEntryOrder = [] {
  std::array<uint8_t, 64> order{};
  for (int lane = 0; lane < 4; ++lane)
    for (int m = 0; m < 4; ++m)
      for (int e = 0; e < 4; ++e)
        order[16 * lane + 4 * m + e] = static_cast<uint8_t>(16 * m + 4 * lane + e);
  return order;
}();

// Colour-table look-ups of 64 samples at a time with the processor's
// 128-byte table look-up: the table's 256 entries as four tables of their
// bytes, each looked up in two halves chosen by the sample's top bit, and
// the four bytes of each entry joined again. The joining interleaves bytes
// within 16-byte lanes, so the samples are first reordered (a 4 x 4
// transpose of 4-byte groups) for the entries to come out in pixel order.
// Returns the samples done (a multiple of 64); add selects p += t[s], else
// p = t[s].
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t LookUpBlocks(
    uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t, bool add) {
  // The split, 16 entries at a time (each entry's bytes narrowed out of
  // it), costs a few dozen instructions where a byte at a time cost 1,024
  // stores: a call looks up some thousands of samples.
  // (The masked forms: gcc takes the unmasked forms' undefined inputs for
  // uninitialised ones.)
  constexpr __mmask16 kAllWords = 0xFFFF;
  alignas(64) uint8_t bytes[4][256];
  for (int v = 0; v < 256; v += 16) {
    const __m512i entries = _mm512_loadu_si512(t + v);
    for (int k = 0; k < 4; ++k)
      _mm_store_si128(reinterpret_cast<__m128i*>(bytes[k] + v),
                      _mm512_maskz_cvtepi32_epi8(
                          kAllWords, _mm512_maskz_srli_epi32(kAllWords, entries, 8 * k)));
  }
  __m512i quarter[4][4];
  for (int k = 0; k < 4; ++k)
    for (int q = 0; q < 4; ++q) quarter[k][q] = _mm512_load_si512(bytes[k] + 64 * q);
  const __m512i reorder = _mm512_load_si512(kEntryOrder.data());
  int64_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i samples =
        _mm512_maskz_permutexvar_epi8(~__mmask64{0}, reorder, _mm512_loadu_si512(s + i));
    const __mmask64 upper = _mm512_movepi8_mask(samples);
    __m512i b[4];
    for (int k = 0; k < 4; ++k) {
      const __m512i low = _mm512_permutex2var_epi8(quarter[k][0], samples, quarter[k][1]);
      const __m512i high = _mm512_permutex2var_epi8(quarter[k][2], samples, quarter[k][3]);
      b[k] = _mm512_mask_blend_epi8(upper, low, high);
    }
    const __m512i w01lo = _mm512_unpacklo_epi8(b[0], b[1]),
                  w01hi = _mm512_unpackhi_epi8(b[0], b[1]);
    const __m512i w23lo = _mm512_unpacklo_epi8(b[2], b[3]),
                  w23hi = _mm512_unpackhi_epi8(b[2], b[3]);
    const __m512i entries[4] = {
        _mm512_unpacklo_epi16(w01lo, w23lo), _mm512_unpackhi_epi16(w01lo, w23lo),
        _mm512_unpacklo_epi16(w01hi, w23hi), _mm512_unpackhi_epi16(w01hi, w23hi)};
    for (int m = 0; m < 4; ++m) {
      uint32_t* out = p + i + 16 * m;
      __m512i v = entries[m];
      if (add) v = _mm512_add_epi32(v, _mm512_loadu_si512(out));
      _mm512_storeu_si512(out, v);
    }
  }
  return i;
}

// Channels composited and resolved 128 pixels at a time, each field of
// the accumulators a byte: a channel's samples are looked up in its
// fields' tables (128 bytes at a time, the half chosen by the sample's top
// bit) and added with saturation. The packed accumulators are clamped to
// 255 at points and at the end, and a table's fields are at most 255, so
// the sum clamped at any points is the sum clamped once: every addition
// saturating gives the same bytes. The fields are joined into pixels at
// the end, as LookUpBlocks joins an entry's bytes. Samples below 64
// (Small: block counts) take one 64-byte look-up a field. The first
// channel must set the accumulators; returns the pixels done (a multiple of
// 128).
template <bool Small>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t CompositeResolvedBlocks(
    uint32_t* p, int64_t n, std::span<const SResolvedChannel> channels, bool subtractive) {
  constexpr __mmask64 kAllBytes = ~__mmask64{0};
  const __m512i reorder = _mm512_load_si512(kEntryOrder.data());
  const __m512i flip = subtractive ? _mm512_set1_epi8(-1) : _mm512_setzero_si512();
  const __m512i zero = _mm512_setzero_si512();
  int64_t i = 0;
  for (; i + 128 <= n; i += 128) {
    __m512i acc[2][3] = {{zero, zero, zero}, {zero, zero, zero}};
    for (const SResolvedChannel& c : channels) {
      __m512i s[2];
      __mmask64 upper[2] = {0, 0};
      for (int h = 0; h < 2; ++h) {
        s[h] = _mm512_loadu_si512(c.samples + i + 64 * h);
        if constexpr (!Small) upper[h] = _mm512_movepi8_mask(s[h]);
      }
      for (int k = 0; k < 3; ++k) {
        const uint8_t* f = c.fields->field[k];
        const __m512i q0 = _mm512_load_si512(f);
        if constexpr (Small) {
          for (int h = 0; h < 2; ++h) {
            const __m512i v = _mm512_maskz_permutexvar_epi8(kAllBytes, s[h], q0);
            acc[h][k] = c.assign ? v : _mm512_adds_epu8(acc[h][k], v);
          }
          continue;
        }
        const __m512i q1 = _mm512_load_si512(f + 64), q2 = _mm512_load_si512(f + 128),
                      q3 = _mm512_load_si512(f + 192);
        for (int h = 0; h < 2; ++h) {
          const __m512i v = _mm512_mask_blend_epi8(upper[h], _mm512_permutex2var_epi8(q0, s[h], q1),
                                                   _mm512_permutex2var_epi8(q2, s[h], q3));
          acc[h][k] = c.assign ? v : _mm512_adds_epu8(acc[h][k], v);
        }
      }
    }
    for (int h = 0; h < 2; ++h) {
      __m512i f[3];
      for (int k = 0; k < 3; ++k)
        f[k] = _mm512_maskz_permutexvar_epi8(kAllBytes, reorder, _mm512_xor_si512(acc[h][k], flip));
      const __m512i gbLow = _mm512_unpacklo_epi8(f[0], f[1]),
                    gbHigh = _mm512_unpackhi_epi8(f[0], f[1]);
      const __m512i rLow = _mm512_unpacklo_epi8(f[2], zero),
                    rHigh = _mm512_unpackhi_epi8(f[2], zero);
      uint32_t* out = p + i + 64 * h;
      _mm512_storeu_si512(out, _mm512_unpacklo_epi16(gbLow, rLow));
      _mm512_storeu_si512(out + 16, _mm512_unpackhi_epi16(gbLow, rLow));
      _mm512_storeu_si512(out + 32, _mm512_unpacklo_epi16(gbHigh, rHigh));
      _mm512_storeu_si512(out + 48, _mm512_unpackhi_epi16(gbHigh, rHigh));
    }
  }
  return i;
}

bool HasByteLookUp() {
  return processor::HasByteVectors();
}
#endif

// Samples done by the vector look-up where the processor has it (rows of
// 512 samples and more: below that the table's split costs more than it
// saves); the rest go through the word loop.
int64_t LookUpAhead(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t, bool add) {
#ifdef PREPRESS_PIXEL_ROW_VECTORS
  static const bool has = HasByteLookUp();
  if (has && n >= 512) return LookUpBlocks(p, s, n, t, add);
#endif
  (void)p, (void)s, (void)n, (void)t, (void)add;
  return 0;
}

}  // namespace

void CPageBuffer::FillPixels(uint32_t* p, int64_t n, uint32_t value) {
  EachPixel(p, n, [value](uint32_t& q) { q = value; });
}

void CPageBuffer::AssignContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  const int64_t done = LookUpAhead(p, s, n, t, false);
  EachPixel(p + done, s + done, n - done, [t](uint32_t& q, uint8_t v) { q = t[v]; });
}

void CPageBuffer::AddContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  const int64_t done = LookUpAhead(p, s, n, t, true);
  EachPixel(p + done, s + done, n - done, [t](uint32_t& q, uint8_t v) { q += t[v]; });
}

void CPageBuffer::ClampChannels(uint32_t* p, int64_t n) {
  EachPixel(p, n, [](uint32_t& q) { q = Clamp(q); });
}

void CPageBuffer::MinContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  EachPixel(p, s, n, [t](uint32_t& q, uint8_t v) {
    q = PerChannel(q, t[v], [](uint32_t a, uint32_t b) { return std::min(a, b); });
  });
}

void CPageBuffer::MaxContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  EachPixel(p, s, n, [t](uint32_t& q, uint8_t v) {
    q = PerChannel(q, t[v], [](uint32_t a, uint32_t b) { return std::max(a, b); });
  });
}

void CPageBuffer::BlendContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  EachPixel(p, s, n, [t](uint32_t& q, uint8_t v) {
    if (v == 0) return;
    if (v == 255) {
      q = t[255];
      return;
    }
    const uint32_t w = v;
    q = PerChannel(q, t[v], [w](uint32_t a, uint32_t c) { return (w * c + (255 - w) * a) / 255; });
  });
}

void CPageBuffer::BlendNegated(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  EachPixel(p, s, n, [t](uint32_t& q, uint8_t v) {
    if (v == 255) return;
    if (v == 0) {
      q = t[0];
      return;
    }
    const uint32_t w = v;
    q = PerChannel(q, t[v], [w](uint32_t a, uint32_t c) { return ((255 - w) * c + w * a) / 255; });
  });
}

void CPageBuffer::ResolveAdditive(uint32_t* p, int64_t n) {
  EachPixel(p, n, [](uint32_t& q) { q = Resolve(q); });
}

void CPageBuffer::ResolveSubtractive(uint32_t* p, int64_t n) {
  EachPixel(p, n, [](uint32_t& q) { q = 0x00FFFFFF - Resolve(q); });
}

void CPageBuffer::SplitColorTable(const uint32_t* t, int32_t entries, SColorFields& fields) {
  fields = SColorFields();
  fields.entries = std::clamp(entries, 0, 256);
  fields.bytes = true;
  std::copy(t, t + fields.entries, fields.table);
  for (int v = 0; v < fields.entries; ++v)
    for (int k = 0; k < 3; ++k) {
      const uint32_t f = Field(fields.table[v], 10 * k);
      fields.field[k][v] = static_cast<uint8_t>(f);
      if (f > 255) fields.bytes = false;
    }
}

void CPageBuffer::CompositeResolved(uint32_t* p, int64_t n,
                                    std::span<const SResolvedChannel> channels, bool subtractive) {
  if (n <= 0) return;
  int64_t done = 0;
#ifdef PREPRESS_PIXEL_ROW_VECTORS
  static const bool has = HasByteLookUp();
  const bool bytes = !channels.empty() && channels.front().assign &&
                     std::all_of(channels.begin(), channels.end(), [](const SResolvedChannel& c) {
                       return c.fields && c.fields->bytes;
                     });
  const bool small = std::all_of(channels.begin(), channels.end(), [](const SResolvedChannel& c) {
    return c.fields && c.fields->entries <= 64;
  });
  if (has && bytes)
    done = small ? CompositeResolvedBlocks<true>(p, n, channels, subtractive)
                 : CompositeResolvedBlocks<false>(p, n, channels, subtractive);
#endif
  for (int64_t x = done; x < n; ++x) {
    uint32_t acc = p[x];
    for (const SResolvedChannel& c : channels) {
      const uint32_t v = c.table[c.samples[x]];
      if (c.assign) {
        acc = v;
      } else {
        if (c.clampFirst) acc = Clamp(acc);
        acc += v;
      }
    }
    const uint32_t resolved = Resolve(acc);
    p[x] = subtractive ? 0x00FFFFFF - resolved : resolved;
  }
}
