/*
 * Sums band cache figures over the display buffers of a roam manager, drops their cached bands,
 * and times the band decoder by itself. The sums and the release walk the file indexes alike and
 * pass over a null buffer. The timing shares no state with them: it builds, encodes and decodes
 * its own bands.
 */
#include "bench/roam_view/BandCounts.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/Method7.h"
#include "roam/RoamManager.h"

int64_t BandsDecoded(const CRoamManager& roam) {
  int64_t n = 0;
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (const CPageBuffer* page = roam.GetDisplayBuffer(i)) n += page->GetDecodeCount();
  return n;
}

int64_t CachedBandBytes(const CRoamManager& roam) {
  int64_t n = 0;
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (const CPageBuffer* page = roam.GetDisplayBuffer(i)) n += page->GetCachedBandBytes();
  return n;
}

int64_t DecodedColumnBytes(const CRoamManager& roam) {
  int64_t n = 0;
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (const CPageBuffer* page = roam.GetDisplayBuffer(i)) n += page->GetDecodedColumnBytes();
  return n;
}

// The manager is const, yet the pages change: GetDisplayBuffer hands out a non-const pointer.
void ReleaseBands(const CRoamManager& roam) {
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (CPageBuffer* page = roam.GetDisplayBuffer(i)) page->ReleaseCachedBands();
}

// Returns the sum over the tiles, or -1 as soon as one is too short or fails to encode; no tiles
// give 0.
double ShownColumnsDecodeMs(const std::vector<std::vector<uint8_t>>& tiles, int32_t tileSide,
                            int64_t width, int64_t rows, int64_t shownWidth) {
  // Rows are padded to whole 32-bit words: 97323 pixels take 3042 words, 12168 bytes.
  const int64_t rowBytes = (width + 31) / 32 * 4;
  const int64_t tileRowBytes = (tileSide + 7) / 8;
  double ms = 0;
  for (const std::vector<uint8_t>& tile : tiles) {
    if (static_cast<int64_t>(tile.size()) < tileRowBytes * tileSide) return -1;
    // The band as the plate stores it: the tile's rows repeated across.
    std::vector<uint8_t> band(static_cast<size_t>(rowBytes * tileSide), 0);
    for (int64_t y = 0; y < tileSide; ++y)
      for (int64_t x = 0; x < width; ++x) {
        const int64_t tx = x % tileSide;
        if (tile[static_cast<size_t>(y * tileRowBytes + tx / 8)] & (0x80 >> (tx % 8))) {
          // Words low byte first; the leftmost pixel is the word's top bit.
          const int64_t word = x / 32, bit = 31 - x % 32;
          // For x = 0, bit is 31, so the pixel lands in byte 3 under mask 0x80.
          band[static_cast<size_t>(y * rowBytes + word * 4 + bit / 8)] |=
              static_cast<uint8_t>(1u << (bit % 8));
        }
      }
    std::vector<uint8_t> code(band.size() * 2 + 64), out(band.size() + 256);
    const int n = EncodeBandMethod7(band.data(), rowBytes * 8, tileSide, code.data(),
                                    static_cast<int64_t>(code.size()), false);
    if (n <= 0) return -1;
    double best = 1e30;
    // The fastest of five runs counts, which leaves out delays from other work.
    for (int run = 0; run < 5; ++run) {
      const auto start = std::chrono::steady_clock::now();
      DecodeBandMethod7(out.data(), rowBytes * 8, tileSide, code.data(), n, false);
      best = std::min(
          best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                    .count());
    }
    // Bands count as fractions: 1200 rows of 240-row bands weigh 5, 1300 about 5.42.
    ms += best * double(rows) / tileSide * double(shownWidth) / double(width);
  }
  return ms;
}
