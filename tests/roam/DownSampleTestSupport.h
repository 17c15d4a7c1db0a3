#pragma once
// Page files for the down-sample tests: PGB pages written by the independent
// fixture writer, and the HFS paths of a scratch volume.

#include <string>
#include <vector>

#include "tools/pgb-make/PgbWriter.h"

// A one-bit page of one channel whose raster comes from `ink(x, y)`.
template <typename Ink>
PgbLayout OneBitPage(int32_t width, int32_t height, const char* colorant, Ink ink) {
  PgbLayout layout;
  layout.width = width;
  layout.height = height;
  layout.depth = 1;
  layout.bandHeight = 64;
  PgbChannel channel;
  channel.name = colorant;
  const int64_t rowBytes = (width + 7) / 8;
  channel.raster.assign(static_cast<size_t>(rowBytes * height), 0);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (ink(x, y)) channel.raster[static_cast<size_t>(y * rowBytes + x / 8)] |= 0x80 >> (x % 8);
  layout.channels.push_back(std::move(channel));
  return layout;
}
