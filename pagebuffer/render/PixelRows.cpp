// Pixel-row operations of the compositor. A preview pixel being drawn holds
// three 10-bit accumulators (red 20-29, green 10-19, blue 0-9), so adding one
// colour-table entry adds all three channels with one integer addition. The
// loops run eight pixels per step with a remainder loop; nothing allocates.
#include <algorithm>

#include "pagebuffer/PageBuffer.h"

namespace {

constexpr uint32_t kOverflowBits = 0x300C0300;

inline uint32_t Field(uint32_t p, int shift) {
  return (p >> shift) & 0x3FF;
}

inline uint32_t Clamp(uint32_t p) {
  if ((p & kOverflowBits) == 0) return p;
  const uint32_t r = std::min<uint32_t>(Field(p, 20), 255);
  const uint32_t g = std::min<uint32_t>(Field(p, 10), 255);
  const uint32_t b = std::min<uint32_t>(Field(p, 0), 255);
  return r << 20 | g << 10 | b;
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

inline uint32_t Resolve(uint32_t p) {
  const uint32_t r = std::min<uint32_t>(Field(p, 20), 255);
  const uint32_t g = std::min<uint32_t>(Field(p, 10), 255);
  const uint32_t b = std::min<uint32_t>(Field(p, 0), 255);
  return r << 16 | g << 8 | b;
}

}  // namespace

void CPageBuffer::FillPixels(uint32_t* p, int64_t n, uint32_t value) {
  EachPixel(p, n, [value](uint32_t& q) { q = value; });
}

void CPageBuffer::AssignContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  EachPixel(p, s, n, [t](uint32_t& q, uint8_t v) { q = t[v]; });
}

void CPageBuffer::AddContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t) {
  EachPixel(p, s, n, [t](uint32_t& q, uint8_t v) { q += t[v]; });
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
