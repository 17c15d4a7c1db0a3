// 1-bit separations at 2400 dpi for the benchmarks, written twice: as PGB
// for our page operations and as PBM for the netpbm or vips peer they are
// timed against. The rows repeat a small cell (a screen), so a B1 plate of
// 908 MB is written band by band without holding the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int32_t kB1Width = 97323;
constexpr int32_t kB1Height = 74646;

// Bytes of one PGB row of a 1-bit page (rows padded to 32 bits).
constexpr int64_t OneBitRowBytes(int32_t width) {
  return int64_t{(width + 31) / 32} * 4;
}

struct OneBitPlate {
  std::string pgb;  // POSIX paths of the two files
  std::string pbm;
  int32_t width = kB1Width;
  int32_t height = kB1Height;
  int32_t bandHeight = 256;
  int32_t version = 14;  // of the PGB header; 14 has the colour name that copies rewrite
  bool highByteFirst = true;
};

// Writes the plate's two files unless both exist. `cell` holds `cellHeight`
// rows of OneBitRowBytes(width) bytes, leftmost pixel in the high bit of the
// first byte; row y of the plate is row y % cellHeight of the cell. False
// when a file could not be written.
bool WriteOneBitPlate(const OneBitPlate& plate, const std::vector<uint8_t>& cell,
                      int32_t cellHeight);

// A clustered-dot screen of 12 x 12 cells whose tint grows from 0 at the
// left to `maxTint` (squared cell radius) at the right: the cell rows for
// WriteOneBitPlate.
constexpr int32_t kScreenCell = 12;
std::vector<uint8_t> ScreenCell(int32_t width, int32_t maxTint);

// A scratch folder under /tmp, registered as the volume `volume`; removed at
// exit. The first call names the volume.
const std::string& ScratchFolder(const char* volume);

inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench
