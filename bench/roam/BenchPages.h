#pragma once
// Fixtures of the roam benchmarks: 1-bit separations at 2400 dpi written band
// by band (a clustered-dot screen whose tint ramps across the page) as PGB
// for us and as PBM for the peer, in a folder registered as the volume
// "BenchRoam" and removed with the process; and the peak resident size.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/plates/OneBitPlate.h"

namespace benchroam {

inline constexpr int32_t kBandHeight = 256;

struct Page {
  int32_t width, height;
  const char* name;
  int32_t bandHeight = kBandHeight;
};
inline constexpr Page kA4{19843, 28063, "A4"};
inline constexpr Page kB1{97323, 74646, "B1"};
// Separations of one-row bands, as some RIPs write them: a composite band
// call per row.
inline constexpr Page kA4Rows{19843, 28063, "A4rows", 1};
inline constexpr Page kB1Rows{97323, 74646, "B1rows", 1};

// The fixtures' folder (with its Jobs and WS folders), removed with the
// process.
inline const std::string& Folder() {
  static const std::string& dir = []() -> const std::string& {
    const std::string& d = bench::ScratchFolder("BenchRoam");
    std::filesystem::create_directories(d + "/Jobs");
    std::filesystem::create_directories(d + "/WS");
    return d;
  }();
  return dir;
}

// Writes the page as PGB (version 19, words low byte first) and as PBM.
inline bool WritePage(const Page& page) {
  return bench::WriteOneBitPlate({.pgb = Folder() + "/Jobs/" + page.name + ".pgb",
                                  .pbm = Folder() + "/" + page.name + ".pbm",
                                  .width = page.width,
                                  .height = page.height,
                                  .bandHeight = page.bandHeight,
                                  .version = 19,
                                  .highByteFirst = false},
                                 bench::ScreenCell(page.width, 40), bench::kScreenCell);
}

// The peak resident size since the last reset: Linux keeps it in VmHWM and
// resets it when 5 is written to clear_refs.
inline void ResetPeakRss() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double PeakRssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
  return -1;
}

using bench::SecondsSince;

}  // namespace benchroam
