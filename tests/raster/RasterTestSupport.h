#pragma once
// Small rasters and a band-by-band driver for the resampler tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/RasterResampler.h"

namespace rastertest {

// A raster of 8-bit pixels or 1-bit pixels (32-bit host-order words, the
// leftmost pixel in the most significant bit).
struct Raster {
  int32_t width = 0, height = 0, bits = 8, rowBytes = 0;
  std::vector<uint8_t> data;

  Raster(int32_t w, int32_t h, int32_t b, int32_t extraWords = 0) : width(w), height(h), bits(b) {
    rowBytes = b == 8 ? w : ((w + 31) / 32 + extraWords) * 4;
    data.assign(static_cast<size_t>(rowBytes) * h, 0);
  }
  uint8_t* Row(int32_t y) { return data.data() + static_cast<size_t>(y) * rowBytes; }
  const uint8_t* Row(int32_t y) const { return data.data() + static_cast<size_t>(y) * rowBytes; }
  int Get(int32_t x, int32_t y) const {
    if (bits == 8) return Row(y)[x];
    uint32_t w;
    std::memcpy(&w, Row(y) + (x / 32) * 4, 4);
    return (w >> (31 - x % 32)) & 1;
  }
  void Set(int32_t x, int32_t y, int v) {
    if (bits == 8) {
      Row(y)[x] = static_cast<uint8_t>(v);
      return;
    }
    uint32_t w;
    std::memcpy(&w, Row(y) + (x / 32) * 4, 4);
    const uint32_t bit = 1u << (31 - x % 32);
    w = v ? (w | bit) : (w & ~bit);
    std::memcpy(Row(y) + (x / 32) * 4, &w, 4);
  }
};

inline void ResetForImage(CRasterResampler& r) {
  r.sourceRowInBand = r.destinationRowInBand = r.rowsInOutputRow = r.rowCounter = 0;
}

// Runs a whole image through a set-up resampler: the source in bands of the
// given heights (repeated), the destination in bands of dstBandRows rows.
// Returns dw x dh bytes; rows never written stay 0xEE.
inline std::vector<uint8_t> Resample(CRasterResampler& r, const Raster& src, int32_t dw, int32_t dh,
                                     const CBitPatternTable* table, std::vector<int32_t> srcBands,
                                     int32_t dstBandRows) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh, 0xEE);
  std::vector<uint8_t> band(static_cast<size_t>(dw) * dstBandRows, 0xEE);
  ResetForImage(r);
  int32_t srcStart = 0, dstStart = 0, bandIndex = 0;
  auto srcBand = [&] {
    RasterBand b;
    b.width = src.width;
    b.bandRows = std::min(srcBands[bandIndex % srcBands.size()], src.height - srcStart);
    b.totalRows = src.height;
    b.bitsPerPixel = src.bits;
    b.rowBytes = src.rowBytes;
    b.data = const_cast<uint8_t*>(src.Row(0)) + static_cast<size_t>(srcStart) * src.rowBytes;
    return b;
  };
  RasterBand s = srcBand();
  RasterBand d{dw, dstBandRows, dh, 8, dw, band.data()};
  auto flush = [&](int32_t rows) {
    for (int32_t y = 0; y < rows && dstStart + y < dh; ++y)
      std::memcpy(&out[static_cast<size_t>(dstStart + y) * dw], &band[static_cast<size_t>(y) * dw],
                  dw);
    dstStart += rows;
  };
  for (int guard = 0; guard < 1000000; ++guard) {
    r.Run(s, d, table);
    if (r.destinationRowInBand == -1) {
      flush(dstBandRows);
      r.destinationRowInBand = 0;
    }
    if (r.sourceRowInBand == -1) {
      srcStart += s.bandRows;
      ++bandIndex;
      if (srcStart >= src.height) break;
      s = srcBand();
      r.sourceRowInBand = 0;
    }
  }
  if (r.destinationRowInBand > 0) flush(r.destinationRowInBand);
  return out;
}

// Set-up, optional pattern input, depths, then one image in one band.
inline std::vector<uint8_t> ResampleWhole(int32_t kind, const Raster& src, int32_t dw, int32_t dh,
                                          const CBitPatternTable* table = nullptr,
                                          bool pattern = false) {
  CRasterResampler r;
  if (!r.Setup(kind, src.width, src.height, src.bits, dw, dh, 8)) return {};
  if (pattern && !r.PreparePatternInput(0, src.width, 32)) return {};
  r.ChooseWorkDepths();
  return Resample(r, src, dw, dh, table, {src.height}, dh);
}

}  // namespace rastertest
