// A 1-bit separation of a B1 plate at 2400 dpi written twice: as PGB for our
// page operations and as PBM for the netpbm peer they are timed against.
// The rows repeat a small cell (a screen), so a plate of 908 MB is written
// band by band without holding the page.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

constexpr int32_t kB1Width = 97323;
constexpr int32_t kB1Height = 74646;

// Bytes of one PGB row of a B1 plate (rows padded to 32 bits).
constexpr int64_t kB1RowBytes = int64_t{(kB1Width + 31) / 32} * 4;

// A scratch folder under /tmp, registered as the volume `volume`; removed at
// exit. The first call names the volume.
const std::string& ScratchFolder(const char* volume);

// Writes `pgb` and `pbm` (POSIX paths) unless both exist. `cell` holds
// `cellHeight` rows of kB1RowBytes bytes, high bit first; row y of the plate
// is row y % cellHeight of the cell. False when a file could not be written.
bool WriteOneBitPlate(const std::string& pgb, const std::string& pbm,
                      const std::vector<uint8_t>& cell, int32_t cellHeight);

inline double SecondsSince(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace bench
