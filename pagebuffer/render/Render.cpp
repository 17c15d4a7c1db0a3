// Drawing a page buffer into preview bitmaps: colour tables, the band loop
// of Render, bit expansion, tone tables, plane copies and the reductions
// through the raster resampler.
#include <algorithm>
#include <climits>
#include <cstring>

#include "colour/ColorLibrary.h"
#include "foundation/Bitmap.h"
#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/render/RowWords.h"
#include "raster/RasterResampler.h"

namespace {

constexpr int64_t kMiB = 1024 * 1024;

bool IsAdditive(int32_t family) {
  return family == 1 || family == 3 || family == 4;
}
bool IsComponentFamily(int32_t family) {
  return family == 3 || family == 4;
}

uint8_t ColourByte(float v) {
  const double scaled = static_cast<double>(v) * 255.0 + 0.5;
  if (!(scaled > 0.0)) return 0;
  return scaled >= 255.0 ? 255 : static_cast<uint8_t>(scaled);
}

// Sets the resampler up for a reduction by fx x fy: the page's down-sample
// factor as the kind when the pixels are square, else the two factors.
bool SetupReduction(CRasterResampler& r, int32_t downSample, int32_t fx, int32_t fy, int32_t sw,
                    int32_t sh, int32_t dw, int32_t dh) {
  const bool square = fx == fy && fx == downSample;
  if (!r.Setup(square ? downSample : 0, sw, sh, 8, dw, dh, 8)) return false;
  if (!square) {
    // The ratios derived from the sizes may differ from the factors when the
    // last block is short; the factors are what the page asks for.
    r.horizontalFactor = fx;
    r.verticalFactor = fy;
  }
  r.ChooseWorkDepths();
  return true;
}

void ClearResamplerRows(CRasterResampler& r) {
  if (r.accumulators) std::memset(r.accumulators, 0, static_cast<size_t>(r.accumulatorBytes));
  if (r.wideAccumulators)
    std::memset(r.wideAccumulators, 0, static_cast<size_t>(r.destinationWidth) * sizeof(int64_t));
}

}  // namespace

bool CPageBuffer::IsDrawn(int32_t i, int32_t groupKey) const {
  if (i < 0 || i >= colorantCount || i >= channelCount) return false;
  const SColorantInfo& c = *colorants[i];
  return c.shown && (groupKey == -1 || groupKey == c.groupKey);
}

void CPageBuffer::BuildColorTable(SColorantInfo& channel, int32_t index, bool alternate) {
  uint32_t* table = alternate ? channel.alternateColorTable : channel.displayColorTable;
  const SSeparationColor& c = alternate ? channel.alternateColor : channel.displayColor;
  const bool rgb = colorantFamily == 1;
  const bool flip = rgb && (rasterDepth == 1 || interleavingStyle == 4);
  const bool black = channel.name && std::strcmp(channel.name, "Black") == 0;
  for (uint32_t v = 0; v < 256; ++v) {
    const uint32_t s = flip ? 255 - v : v;
    uint32_t l = displayInversion ? 255 - s : s;
    if (IsComponentFamily(colorantFamily)) {
      table[v] = index >= 0 && index < 3 ? l << (20 - 10 * index) : 0;
      continue;
    }
    if (halfBlack && black) l /= 2;
    if (halfStrength) l /= 2;
    uint32_t r, g, b;
    if (greyDisplay) {
      r = g = b = l;
    } else if (rgb) {
      r = l * c.red / 255;
      g = l * c.green / 255;
      b = l * c.blue / 255;
    } else {
      r = (255u - c.red) * l / 255;
      g = (255u - c.green) * l / 255;
      b = (255u - c.blue) * l / 255;
    }
    table[v] = r << 20 | g << 10 | b;
  }
}

bool CPageBuffer::SizePreviews(CBitmap* preview, CBitmap* mixPlanes, int32_t x0, int32_t y0,
                               int32_t x1, int32_t y1, CBitmap* valuePlanes, int32_t planeCount,
                               CBitmap* inkLimit, CBitmap* compare) {
  int32_t width = x1 - x0 + 1;
  int32_t height = y1 - y0 + 1;
  if (width <= 0 || height <= 0) return false;
  auto cleared = [&](CBitmap* b, int32_t depth) {
    if (!b) return true;
    if (!b->Allocate(width, height, depth)) return false;
    std::memset(b->Bytes(), 0, static_cast<size_t>(b->ByteCount()));
    return true;
  };
  if (!cleared(inkLimit, 4) || !cleared(compare, 4) || !cleared(valuePlanes, planeCount))
    return false;
  if (colorMode != 0) {
    const int32_t fx = downSampleFactor * xAspectFactor, fy = downSampleFactor * yAspectFactor;
    if (fx > 1)
      width = static_cast<int32_t>(std::min<int64_t>(int64_t{x1} * fx + fx - 1, imageWidth - 1) -
                                   int64_t{x0} * fx + 1);
    if (fy > 1)
      height = static_cast<int32_t>(std::min<int64_t>(int64_t{y1} * fy + fy - 1, imageHeight - 1) -
                                    int64_t{y0} * fy + 1);
  }
  if (mixPlanes && !mixPlanes->Allocate(width, height, planeCount)) return false;
  return preview && preview->Allocate(width, height, 4);
}

bool CPageBuffer::BeginRender(CBitmap* preview, CBitmap* mixPlanes, int32_t x0, int32_t y0,
                              int32_t x1, int32_t y1, SCompositeState* state,
                              const NamedColor& paper, CBitmap* valuePlanes, int32_t planeCount,
                              CBitmap* inkLimit, CBitmap* compare) {
  if (!SizePreviews(preview, mixPlanes, x0, y0, x1, y1, valuePlanes, planeCount, inkLimit, compare))
    return false;
  if (IsAdditive(colorantFamily)) {
    *state = SCompositeState();
    return true;
  }
  uint32_t r = ColourByte(paper.red), g = ColourByte(paper.green), b = ColourByte(paper.blue);
  if (greyDisplay) r = g = b = std::min({r, g, b});
  state->red = static_cast<int32_t>(255 - r);
  state->green = static_cast<int32_t>(255 - g);
  state->blue = static_cast<int32_t>(255 - b);
  if (r != 255 || g != 255 || b != 255)
    FillPixels(preview->Pixels(), preview->PlaneBytes(),
               (255 - r) << 20 | (255 - g) << 10 | (255 - b));
  return true;
}

void CPageBuffer::ResolvePreview(CBitmap* preview, const SCompositeState& state) const {
  if (!preview || preview->IsEmpty()) return;
  uint32_t* p = preview->Pixels();
  const int64_t n = preview->PlaneBytes();
  if (!state.IsZero()) {
    if (IsAdditive(colorantFamily))
      ResolveAdditive(p, n);
    else
      ResolveSubtractive(p, n);
  } else {
    FillPixels(p, n, IsAdditive(colorantFamily) ? 0 : 0x00FFFFFF);
  }
}

bool CPageBuffer::ReducePreview(CBitmap* preview) const {
  const int32_t fx = downSampleFactor * xAspectFactor, fy = downSampleFactor * yAspectFactor;
  if (fx < 2 && fy <= 1) return true;
  if (!preview || preview->IsEmpty()) return false;
  const int32_t w = preview->Width(), h = preview->Height();
  const int32_t dw = (w + fx - 1) / fx, dh = (h + fy - 1) / fy;
  if (!preview->SplitPlanes()) return false;
  CRasterResampler r;
  if (!SetupReduction(r, downSampleFactor, fx, fy, w, h, dw, dh)) return false;
  CBitmap reduced;
  if (!reduced.Allocate(dw, dh, 4)) return false;
  for (int32_t plane = 0; plane < 3; ++plane) {
    ClearResamplerRows(r);
    r.sourceRowInBand = r.destinationRowInBand = 0;
    r.rowsInOutputRow = r.rowCounter = 0;
    RasterBand source{w, h, h, 8, w, preview->Plane(plane)};
    RasterBand destination{dw, dh, dh, 8, dw, reduced.Plane(plane)};
    r.Run(source, destination, nullptr);
  }
  preview->Swap(reduced);
  return preview->MergePlanes();
}

void CPageBuffer::ExpandBits(int32_t channel, int64_t sourceOffset, int32_t bitShift) {
  (void)bitShift;
  if (channel < 0 || channel >= colorantCount) return;
  uint8_t* out = colorants[channel]->plane;
  const uint8_t* base = GetBandPointer(sourceOffset - (renderX0 / 32) * 4);
  if (!out || !base) return;
  const bool swapped = highByteFirst;  // ExpandBitsSwapped reads the same way
  const int64_t width = renderWidth;
  const int64_t firstWord = renderX0 / 32;
  const int32_t k = renderX0 % 32;
  const int64_t whole = width / 32;
  const int32_t rest = static_cast<int32_t>(width % 32);
  for (int64_t row = 0; row < renderRows; ++row) {
    render::RowWords words{base + row * band.bytesInLine, (int64_t{imageWidth} + 31) / 32, swapped};
    for (int64_t j = 0; j < whole; ++j) {
      const uint32_t w = words.Realigned(firstWord + j, k);
      std::memcpy(out, bitExpansion[w >> 24], 8);
      std::memcpy(out + 8, bitExpansion[(w >> 16) & 0xFF], 8);
      std::memcpy(out + 16, bitExpansion[(w >> 8) & 0xFF], 8);
      std::memcpy(out + 24, bitExpansion[w & 0xFF], 8);
      out += 32;
    }
    if (rest > 0) {
      const uint32_t w = words.Realigned(firstWord + whole, k);
      int32_t left = rest;
      for (int32_t shift = 24; left > 0; shift -= 8) {
        const int32_t n = std::min(left, 8);
        std::memcpy(out, bitExpansion[(w >> shift) & 0xFF], static_cast<size_t>(n));
        out += n;
        left -= n;
      }
    }
  }
}

void CPageBuffer::ExpandBitsSwapped(int32_t channel, int64_t sourceOffset, int32_t bitShift) {
  ExpandBits(channel, sourceOffset, bitShift);
}

void CPageBuffer::ApplyToneTables(int32_t groupKey) {
  const int64_t n = renderWidth * renderRows;
  for (int32_t i = 0; i < channelCount; ++i) {
    if (!IsDrawn(i, groupKey)) continue;
    uint8_t* p = colorants[i]->plane;
    const uint8_t* t = colorants[i]->toneTable;
    for (int64_t j = 0; j < n; ++j) p[j] = t[p[j]];
  }
}

void CPageBuffer::CopyPlanes(CBitmap* planes, int64_t outputRow, int32_t* planeCounter,
                             int32_t groupKey, bool forMixing) {
  if (!planes || planes->IsEmpty() || !planeCounter) return;
  const bool rgb = colorantFamily == 1;
  bool invert = displayInversion != (rgb && (rasterDepth == 1 || interleavingStyle == 4));
  if (forMixing) invert = invert != rgb;
  const int64_t n = renderWidth * renderRows;
  const int64_t offset = outputRow * renderWidth;
  const int32_t limit = std::min(planes->Depth(), kMaxPlanes);
  if (offset < 0 || offset + n > planes->PlaneBytes()) return;
  for (int32_t i = 0; i < channelCount; ++i) {
    if (!IsDrawn(i, groupKey)) continue;
    if (*planeCounter >= limit || *planeCounter < 0) return;
    uint8_t* out = planes->Plane(*planeCounter) + offset;
    const uint8_t* in = colorants[i]->plane;
    if (invert) {
      for (int64_t j = 0; j < n; ++j) out[j] = static_cast<uint8_t>(~in[j]);
    } else {
      std::memcpy(out, in, static_cast<size_t>(n));
    }
    ++*planeCounter;
  }
}

bool CPageBuffer::ReducePlanes(int32_t r0, int32_t r1, bool lastBand, int32_t groupKey) {
  (void)r1;
  const int32_t fx = downSampleFactor * xAspectFactor, fy = downSampleFactor * yAspectFactor;
  const int32_t rw = static_cast<int32_t>(renderWidth), rr = static_cast<int32_t>(renderRows);
  const int32_t dw = (rw + fx - 1) / fx;
  const int32_t phase = r0 % fy;
  // Output rows this band part reaches: the first continues the row begun
  // at the bottom of the band above when the band boundary falls inside a
  // block of rows.
  const int32_t dh = (phase + rr + fy - 1) / fy;
  CRasterResampler r;
  if (!SetupReduction(r, downSampleFactor, fx, fy, rw, phase + rr + (lastBand ? 0 : fy), dw, dh))
    return false;
  int32_t produced = -1;
  int32_t* const ownAccumulators = r.accumulators;
  const int32_t ownBytes = r.accumulatorBytes;
  for (int32_t i = 0; i < channelCount; ++i) {
    if (!IsDrawn(i, groupKey)) continue;
    SColorantInfo& c = *colorants[i];
    if (!c.lineBuffer || c.lineBufferCapacity < int64_t{4} * dw) return false;
    // The channel's line buffer holds its running row sums, so that a row
    // of blocks split by a band boundary is finished by the next band. The
    // rows of the band part before its first whole block continue them.
    r.accumulators = reinterpret_cast<int32_t*>(c.lineBuffer);
    r.accumulatorBytes = static_cast<int32_t>(std::min<int64_t>(c.lineBufferCapacity, INT32_MAX));
    r.sourceRowInBand = r.destinationRowInBand = 0;
    r.rowsInOutputRow = phase;
    r.rowCounter = phase;
    RasterBand source{rw, rr, phase + rr + (lastBand ? 0 : fy), 8, rw, c.plane};
    RasterBand destination{dw, dh, dh, 8, dw, c.plane};
    r.Run(source, destination, nullptr);
    produced = r.destinationRowInBand;
  }
  r.accumulators = ownAccumulators;
  r.accumulatorBytes = ownBytes;
  renderWidth = dw;
  renderRows = produced < 0 ? dh : produced;
  return true;
}

bool CPageBuffer::Render(CBitmap* preview, CBitmap* mixPlanes, int32_t x0, int32_t y0, int32_t x1,
                         int32_t y1, SCompositeState* state, bool first, const NamedColor& paper,
                         int32_t groupKey, CBitmap* valuePlanes, int32_t planeCount,
                         int32_t* planeCounter, CBitmap* inkLimit, int32_t inkLimitThreshold,
                         CBitmap* compare) {
  if (!opened || !preview || !state || !colorants) return false;
  if (x0 < 0 || y0 < 0 || x1 < x0 || y1 < y0 || x1 >= imageWidth || y1 >= imageHeight) return false;
  // Every count taken from the page is checked before it indexes anything.
  if (channelCount <= 0 || channelCount > colorantCount || bandHeight <= 0 ||
      interleavingStyle < 1 || interleavingStyle > 4 || (rasterDepth != 1 && rasterDepth != 8))
    return false;
  if (planeCount < 0 || planeCount > kMaxPlanes) return false;
  if ((mixPlanes || valuePlanes) && (!planeCounter || planeCount == 0)) return false;
  if (downSampleFactor < 1 || xAspectFactor < 1 || yAspectFactor < 1) return false;

  if (IsCached()) {
    const int64_t low = IsOSX() ? 32 * kMiB : 16 * kMiB;
    if (GetFreeMemory() < low) {
      while (PurgeCaches(32 * kMiB) && GetFreeMemory() < 16 * kMiB) {
      }
    }
  }
  if (first && !BeginRender(preview, mixPlanes, x0, y0, x1, y1, state, paper, valuePlanes,
                            planeCount, inkLimit, compare))
    return false;

  const int64_t fx = int64_t{downSampleFactor} * xAspectFactor;
  const int64_t fy = int64_t{downSampleFactor} * yAspectFactor;
  // The display region must lie on the reduced page.
  if (x1 * fx >= imageWidth || y1 * fy >= imageHeight) return false;
  if (fx > 1) {
    x0 = static_cast<int32_t>(x0 * fx);
    x1 = static_cast<int32_t>(std::min<int64_t>(int64_t{x1} * fx + fx - 1, imageWidth - 1));
  }
  if (fy > 1) {
    y0 = static_cast<int32_t>(y0 * fy);
    y1 = static_cast<int32_t>(std::min<int64_t>(int64_t{y1} * fy + fy - 1, imageHeight - 1));
  }

  const bool dotGain = dotGainOn && rasterDepth == 1;
  if (dotGain && !BuildPatternTables(requestedDotGainSet)) return false;
  const bool tones = toneCurvesOn && rasterDepth == 8;
  const bool options[4] = {displayInversion, halfBlack, halfStrength, greyDisplay};
  if (colorTablesStale || !std::equal(options, options + 4, lastBuiltOptions)) {
    std::copy(options, options + 4, lastBuiltOptions);
    colorTablesStale = false;
    for (int32_t i = 0; i < colorantCount; ++i) {
      BuildColorTable(*colorants[i], i, false);
      BuildColorTable(*colorants[i], i, true);
    }
  }

  const SCompositeState passedIn = *state;
  SCompositeState result;
  const bool composite = !(compare && !first);
  const bool reduce = fx > 1 || fy > 1;
  const int32_t firstBand = y0 / bandHeight, lastBandIndex = y1 / bandHeight;
  const int32_t counterIn = planeCounter ? *planeCounter : 0;
  renderX0 = x0;

  auto keepMax = [&result](const SCompositeState& s) {
    result.red = std::max(result.red, s.red);
    result.green = std::max(result.green, s.green);
    result.blue = std::max(result.blue, s.blue);
  };

  for (int32_t b = firstBand; b <= lastBandIndex; ++b) {
    const int64_t bandFirst = int64_t{b} * bandHeight;
    const int64_t bandLast = std::min<int64_t>(bandFirst + bandHeight - 1, imageHeight - 1);
    const int32_t r0 = static_cast<int32_t>(std::max<int64_t>(y0, bandFirst));
    const int32_t r1 = static_cast<int32_t>(std::min<int64_t>(y1, bandLast));
    const bool lastBand = b == lastBandIndex;
    const int64_t bandRow = r0 - bandFirst;
    int64_t outputRow = r0 - y0;
    if (colorMode == 0 && fy > 1) outputRow /= fy;
    const int64_t xOffset = rasterDepth == 1 ? int64_t{x0 / 32} * 4 : x0;
    const int32_t bitShift = x0 % 32;
    renderWidth = int64_t{x1} - x0 + 1;
    renderRows = int64_t{r1} - r0 + 1;
    if (!EnsureChannelBuffers(renderWidth * renderRows, renderWidth)) return false;

    if (dotGain && !PrepareEdgeRows(b, r0, r1, groupKey)) return false;

    if (interleavingStyle == 2) {
      if (rasterDepth != 8 || !FetchBand(b, 0)) return false;
      const int64_t n = channelCount;
      if ((int64_t{x1} + 1) * n > band.bytesInLine) return false;
      for (int32_t i = 0; i < channelCount; ++i) {
        if (!IsDrawn(i, groupKey)) continue;
        uint8_t* out = colorants[i]->plane;
        const uint8_t* in = GetBandPointer(bandRow * band.bytesInLine + i + int64_t{x0} * n);
        if (!in) return false;
        for (int64_t row = 0; row < renderRows; ++row, in += band.bytesInLine)
          for (int64_t j = 0; j < renderWidth; ++j) *out++ = in[j * n];
      }
    } else {
      for (int32_t i = 0; i < channelCount; ++i) {
        if (!IsDrawn(i, groupKey)) continue;
        const int32_t fetchChannel = interleavingStyle == 4 ? i : 0;
        if (!FetchBand(b, fetchChannel)) return false;
        const int64_t planeOffset = interleavingStyle == 3 ? i * band.bytesInBand : 0;
        if (planeOffset + band.bytesInBand > band.decodedSize) return false;
        const int64_t offset = xOffset + bandRow * band.bytesInLine + planeOffset;
        if (!GetBandPointer(offset)) return false;
        if (rasterDepth == 1) {
          const CBitPatternTable* table = dotGain ? ChannelPatternTable(i) : nullptr;
          if (table && table->radius == 1) {
            if (!(highByteFirst ? RenderDotGain3Swapped(i, offset, bitShift, r0, r1)
                                : RenderDotGain3(i, offset, bitShift, r0, r1)))
              return false;
          } else if (table && table->radius == 2 && table->grey5x5) {
            if (!(highByteFirst ? RenderDotGain5Swapped(i, offset, bitShift, r0, r1)
                                : RenderDotGain5(i, offset, bitShift, r0, r1)))
              return false;
          } else
            highByteFirst ? ExpandBitsSwapped(i, offset, bitShift)
                          : ExpandBits(i, offset, bitShift);
        } else {
          const uint8_t* in = GetBandPointer(offset);
          uint8_t* out = colorants[i]->plane;
          for (int64_t row = 0; row < renderRows; ++row, in += band.bytesInLine, out += renderWidth)
            std::memcpy(out, in, static_cast<size_t>(renderWidth));
        }
      }
    }

    auto compositeInto = [&]() {
      if ((outputRow + renderRows) * renderWidth > preview->PlaneBytes()) return false;
      keepMax(Composite(preview, outputRow, passedIn, groupKey));
      return true;
    };
    if (mixPlanes) {
      int32_t counter = counterIn;
      CopyPlanes(mixPlanes, outputRow, &counter, groupKey, true);
      if (!valuePlanes && lastBand) *planeCounter = counter;
    } else if (colorMode != 0) {
      if (tones) ApplyToneTables(groupKey);
      if (composite && !compositeInto()) return false;
    }
    if (reduce && !ReducePlanes(r0, r1, lastBand, groupKey)) return false;
    if (colorMode != 0 && fy > 1)
      outputRow /= fy;
    else if (colorMode == 0 && tones)
      ApplyToneTables(groupKey);
    if (valuePlanes) {
      int32_t counter = counterIn;
      CopyPlanes(valuePlanes, outputRow, &counter, groupKey, false);
      if (lastBand) *planeCounter = counter;
    }
    if (inkLimit) AccumulateInkLimit(inkLimit, outputRow, inkLimitThreshold, groupKey);
    if (compare) AccumulateCompare(compare, outputRow, first, groupKey);
    if (colorMode == 0 && composite && !mixPlanes && !compositeInto()) return false;
  }
  *state = result;
  return true;
}

SCompositeState CPageBuffer::Composite(CBitmap* preview, int64_t outputRow, SCompositeState state,
                                       int32_t groupKey) {
  uint32_t* p = preview->Pixels() + outputRow * renderWidth;
  const int64_t n = renderWidth * renderRows;
  const bool components = IsComponentFamily(colorantFamily);
  const bool rgb = colorantFamily == 1;
  for (int32_t i = 0; i < channelCount; ++i) {
    if (!IsDrawn(i, groupKey)) continue;
    const SColorantInfo& c = *colorants[i];
    const uint32_t* t = colorMode < 2 ? c.displayColorTable : c.alternateColorTable;
    const SSeparationColor& colour = colorMode < 2 ? c.displayColor : c.alternateColor;
    int32_t mR = 255, mG = 255, mB = 255;
    if (!components && !greyDisplay) {
      if (rgb) {
        mR = colour.red, mG = colour.green, mB = colour.blue;
      } else {
        mR = 255 - colour.red, mG = 255 - colour.green, mB = 255 - colour.blue;
      }
    }
    if (state.IsZero()) {
      AssignContribution(p, c.plane, n, t);
      state = SCompositeState{mR, mG, mB};
    } else if (c.mark && groupKey == c.groupKey) {
      if (state.red >= 256 || state.green >= 256 || state.blue >= 256) ClampChannels(p, n);
      if (imageNegate)
        BlendNegated(p, c.plane, n, t);
      else
        BlendContribution(p, c.plane, n, t);
    } else if (!components && greyDisplay) {
      if (rgb)
        MinContribution(p, c.plane, n, t);
      else
        MaxContribution(p, c.plane, n, t);
    } else {
      state.red += mR;
      bool clamp = state.red >= 1024;
      if (!clamp) {
        state.green += mG;
        clamp = state.green >= 1024;
        if (!clamp) {
          state.blue += mB;
          clamp = state.blue >= 1024;
        }
      }
      if (clamp) {
        ClampChannels(p, n);
        state = SCompositeState{mR + 255, mG + 255, mB + 255};
      }
      AddContribution(p, c.plane, n, t);
    }
  }
  return state;
}
