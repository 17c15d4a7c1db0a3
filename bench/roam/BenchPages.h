#pragma once
// Fixtures of the roam benchmarks: 1-bit separations at 2400 dpi written band
// by band (a clustered-dot screen whose tint ramps across the page) as PGB
// for us and as PBM for the peer, in a folder registered as the volume
// "BenchRoam" and removed with the process; and the peak resident size.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/Volumes.h"
#include "tools/pgb-make/PgbWriter.h"

namespace benchroam {

inline constexpr int32_t kBandHeight = 256;
inline constexpr int32_t kCell = 12;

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

// The fixtures' folder, removed with the process.
struct FixtureFolder {
  std::string dir = "/tmp/bench-roam-" + std::to_string(getpid());
  FixtureFolder() {
    std::filesystem::create_directories(dir + "/Jobs");
    std::filesystem::create_directories(dir + "/WS");
    platform::RegisterVolume("BenchRoam", dir);
  }
  ~FixtureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline const std::string& Folder() {
  static const FixtureFolder folder;
  return folder.dir;
}

// The cell rows of the screen: kCell rows of 32-bit words, the leftmost
// pixel in the most significant bit, the tint growing from left to right.
inline std::vector<uint32_t> ScreenRows(int32_t width) {
  const int32_t words = (width + 31) / 32;
  std::vector<uint32_t> rows(static_cast<size_t>(words) * kCell, 0);
  for (int32_t y = 0; y < kCell; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cx = x % kCell - kCell / 2, cy = y - kCell / 2;
      const int64_t tint = int64_t{x} * 40 / width;
      if (cx * cx + cy * cy < tint)
        rows[static_cast<size_t>(y) * words + x / 32] |= 0x80000000u >> (x % 32);
    }
  return rows;
}

// Writes the page as PGB (our writer, bands coded as they come) and as PBM.
inline bool WritePage(const Page& page) {
  const std::string pgb = Folder() + "/Jobs/" + page.name + ".pgb";
  const std::string pbm = Folder() + "/" + page.name + ".pbm";
  if (std::filesystem::exists(pgb) && std::filesystem::exists(pbm)) return true;
  PgbLayout tiny;
  tiny.width = 32;
  tiny.height = 1;
  tiny.bandHeight = 1;
  PgbChannel channel;
  channel.raster.assign(4, 0);
  tiny.channels.push_back(channel);
  const std::vector<uint8_t> file = BuildPgbFile(tiny, nullptr);
  const std::string all(file.begin(), file.end());
  const size_t end = all.find("pgbimage\n");
  if (end == std::string::npos) return false;
  const std::string header = all.substr(0, end + 9);

  const int32_t words = (page.width + 31) / 32;
  const int64_t rowBytes = int64_t{words} * 4;
  const int32_t bandHeight = page.bandHeight;
  const int32_t bands = (page.height + bandHeight - 1) / bandHeight;
  CPGBFileWriter writer;
  std::string hfs = *platform::PosixToHfs(pgb);
  if (!writer.Open(hfs.c_str(), bands, 19, false, false, 1, 32,
                   static_cast<int32_t>(rowBytes * bandHeight)))
    return false;
  SHeaderEditList edits;
  const auto put = [&](const char* key, int64_t v) {
    return edits.Add(SHeaderEdit::kInteger, key, std::to_string(v).c_str());
  };
  if (!put("/ImageWidth", page.width) || !put("/ImageHeight", page.height) ||
      !put("/MediaWidth", page.width) || !put("/MediaHeight", page.height) ||
      !put("/BandHeight", bandHeight) || !put("/BytesInLine", rowBytes) ||
      !put("/DataWidth", rowBytes) || !put("/BytesInBand", rowBytes * bandHeight) ||
      !put("/TrimEnd", bands - 1) || !put("/MaxBand", bands) ||
      !writer.WriteHeader(&edits, header.c_str(), 0, nullptr, nullptr, 0, nullptr) ||
      !writer.WriteBandTable(false))
    return false;

  std::ofstream peer(pbm, std::ios::binary);
  peer << "P4\n" << page.width << " " << page.height << "\n";
  const std::vector<uint32_t> screen = ScreenRows(page.width);
  std::vector<uint32_t> band(static_cast<size_t>(words) * bandHeight);
  std::vector<uint8_t> pbmRow(static_cast<size_t>((page.width + 7) / 8));
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t rows = std::min(bandHeight, page.height - b * bandHeight);
    for (int32_t r = 0; r < rows; ++r) {
      const uint32_t* row = &screen[static_cast<size_t>((b * bandHeight + r) % kCell) * words];
      std::memcpy(&band[static_cast<size_t>(r) * words], row, static_cast<size_t>(rowBytes));
      for (size_t i = 0; i < pbmRow.size(); ++i)
        pbmRow[i] = static_cast<uint8_t>(row[i / 4] >> (24 - 8 * (i % 4)));
      peer.write(reinterpret_cast<const char*>(pbmRow.data()),
                 static_cast<std::streamsize>(pbmRow.size()));
    }
    if (!writer.WriteBand(b, reinterpret_cast<const uint8_t*>(band.data()), rowBytes * 8, rows))
      return false;
  }
  return writer.Close() && static_cast<bool>(peer);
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

inline double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace benchroam
