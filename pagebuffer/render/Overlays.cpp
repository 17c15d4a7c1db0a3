// Proofing overlays: the ink-limit view, the separation compare view and the
// show-through operations of the duplex view. The accumulators are filled
// band by band by Render from the channel planes; the colouring runs on
// resolved 0x00RRGGBB previews.
#include <algorithm>
#include <cmath>

#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/PageRenderer.h"

namespace {

// p percent as a sample value: floor(p x 2.55) in double precision, so 100
// percent is 254 and a sample is above p percent when it exceeds this.
int64_t PercentToSample(int32_t percent) {
  return static_cast<int64_t>(std::floor(static_cast<double>(percent) * 2.55));
}

uint32_t ColourPixel(const NamedColor& c) {
  auto byte = [](float v) -> uint32_t {
    const double s = static_cast<double>(v) * 255.0 + 0.5;
    if (!(s > 0.0)) return 0;
    return s >= 255.0 ? 255 : static_cast<uint32_t>(s);
  };
  return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

template <class F>
inline uint32_t EachChannel(uint32_t p, F f) {
  return f((p >> 16) & 0xFF) << 16 | f((p >> 8) & 0xFF) << 8 | f(p & 0xFF);
}

}  // namespace

void CPageRenderer::AccumulateInkLimit(CBitmap* accumulator, int64_t outputRow,
                                       int32_t thresholdPercent, int32_t groupKey) {
  const int64_t n = renderWidth * renderRows;
  const int64_t offset = outputRow * renderWidth;
  if (!accumulator || accumulator->IsEmpty() || accumulator->Depth() != 4 || offset < 0 ||
      offset + n > accumulator->PlaneBytes())
    return;
  const int64_t g = PercentToSample(thresholdPercent) + 1;
  const CPageBuffer& p = page_;
  const bool invert =
      p.displayInversion != (p.colorantFamily == ColorantFamily::kRGB && p.rasterDepth == 8 &&
                             p.interleavingStyle != InterleavingStyle::kChannel);
  const uint32_t flip = invert ? 0xFF : 0;
  uint32_t* acc = accumulator->Pixels() + offset;
  for (int32_t i = 0; i < p.channelCount; ++i) {
    if (!p.IsDrawn(i, groupKey)) continue;
    const uint8_t* s = Plane(i);
    for (int64_t j = 0; j < n; ++j) {
      const uint32_t ink = s[j] ^ flip;
      const uint32_t counts = ink >= g;
      const uint32_t small = (ink != 0) & !counts;
      acc[j] += ink * counts;
      acc[j] |= small << 31;
    }
  }
}

void CPageBuffer::ShowInkLimits(CBitmap* preview, const CBitmap& accumulator, int32_t limitPercent,
                                const NamedColor& overLimit, const NamedColor& smallInk) {
  if (!preview || preview->IsEmpty() || accumulator.IsEmpty()) return;
  const int64_t n = std::min(preview->PlaneBytes(), accumulator.PlaneBytes());
  const int64_t v = PercentToSample(limitPercent) + 1;
  const uint32_t over = ColourPixel(overLimit), small = ColourPixel(smallInk);
  uint32_t* p = preview->Pixels();
  const uint32_t* t = accumulator.Pixels();
  for (int64_t j = 0; j < n; ++j) {
    if (int64_t{t[j] & 0x7FFFFFFF} >= v)
      p[j] = over;
    else if (t[j] & 0x80000000u)
      p[j] = small;
  }
}

// The compare view sets the first separation drawn into the tile (low
// byte) against the sum of all the others, kept whole in bits 8 to 31 so
// that a sum past 255 never wraps round to look equal to the first. With
// two separations, as the Viewer compares them, that is the second.
void CPageRenderer::AccumulateCompare(CBitmap* accumulator, int64_t outputRow, bool first,
                                      int32_t groupKey) {
  const int64_t n = renderWidth * renderRows;
  const int64_t offset = outputRow * renderWidth;
  if (!accumulator || accumulator->IsEmpty() || accumulator->Depth() != 4 || offset < 0 ||
      offset + n > accumulator->PlaneBytes())
    return;
  uint32_t* acc = accumulator->Pixels() + offset;
  bool firstChannel = first;
  for (int32_t i = 0; i < page_.channelCount; ++i) {
    if (!page_.IsDrawn(i, groupKey)) continue;
    const uint8_t* s = Plane(i);
    const uint32_t shift = firstChannel ? 0 : 8;
    for (int64_t j = 0; j < n; ++j) acc[j] += uint32_t{s[j]} << shift;
    firstChannel = false;
  }
}

void CPageBuffer::ShowCompare(CBitmap* preview, const CBitmap& accumulator) {
  if (!preview || preview->IsEmpty() || accumulator.IsEmpty()) return;
  const int64_t n = std::min(preview->PlaneBytes(), accumulator.PlaneBytes());
  uint32_t* p = preview->Pixels();
  const uint32_t* t = accumulator.Pixels();
  for (int64_t j = 0; j < n; ++j) {
    const uint32_t a = t[j] & 0xFF, others = t[j] >> 8;
    if (a == others) continue;
    const uint32_t b = std::min<uint32_t>(others, 255);
    if (a == 0)
      p[j] = (255 - b) << 16 | (255 - b) << 8 | 255;
    else if (b == 0)
      p[j] = (255 - a) << 16 | 255u << 8 | (255 - a);
    else {
      const uint32_t m = std::min(255 - a, 255 - b);
      p[j] = 255u << 16 | m << 8 | m;
    }
  }
}

// The scalings clamp each channel at 255, so that a factor above 1 cannot
// carry into the neighbouring channel.
void CPageBuffer::ScaleChannels(uint32_t* pixels, int64_t n, double factor) {
  for (int64_t j = 0; j < n; ++j)
    pixels[j] = EachChannel(pixels[j], [factor](uint32_t c) -> uint32_t {
      const double v = c * factor + 0.5;
      return v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<uint32_t>(v);
    });
}

void CPageBuffer::ScaleAbsorption(uint32_t* pixels, int64_t n, double factor) {
  for (int64_t j = 0; j < n; ++j)
    pixels[j] = EachChannel(pixels[j], [factor](uint32_t c) -> uint32_t {
      const double v = (255 - c) * factor + 0.5;
      return 255 - (v <= 0.0 ? 0 : v >= 255.0 ? 255 : static_cast<uint32_t>(v));
    });
}

void CPageBuffer::SubtractChannels(uint32_t* a, const uint32_t* b, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const uint32_t q = b[j];
    a[j] = (std::max<int32_t>(((a[j] >> 16) & 0xFF) - ((q >> 16) & 0xFF), 0) << 16) |
           (std::max<int32_t>(((a[j] >> 8) & 0xFF) - ((q >> 8) & 0xFF), 0) << 8) |
           std::max<int32_t>((a[j] & 0xFF) - (q & 0xFF), 0);
  }
}

void CPageBuffer::CombineAbsorption(uint32_t* a, const uint32_t* b, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const uint32_t q = b[j];
    a[j] = (std::max<int32_t>(((a[j] >> 16) & 0xFF) + ((q >> 16) & 0xFF) - 255, 0) << 16) |
           (std::max<int32_t>(((a[j] >> 8) & 0xFF) + ((q >> 8) & 0xFF) - 255, 0) << 8) |
           std::max<int32_t>((a[j] & 0xFF) + (q & 0xFF) - 255, 0);
  }
}
