// Writes the benchmarks' B1 plates: a version-14 PGB header (the form whose
// colour name copies rewrite), bands of 256 rows coded as they come, and the
// same rows as a raw PBM.
#include "bench/plates/OneBitPlate.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "pagebuffer/writer/PGBFileWriter.h"
#include "platform/files/Volumes.h"
#include "tools/pgb-make/PgbWriter.h"

namespace bench {
namespace {

constexpr int32_t kBandHeight = 256;

struct Folder {
  std::string dir;
  explicit Folder(const char* volume)
      : dir("/tmp/bench-" + std::string(volume) + "-" + std::to_string(getpid())) {
    std::filesystem::create_directories(dir);
    platform::RegisterVolume(volume, dir);
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The header text of a one-channel, high-byte-first version-14 page, up to
// and including its "pgbimage" line; empty when it cannot be made.
std::string HeaderTemplate() {
  PgbLayout tiny;
  tiny.width = 32;
  tiny.height = 1;
  tiny.bandHeight = 1;
  tiny.version = 14;
  tiny.highByteFirst = true;
  tiny.channels.push_back(PgbChannel{});
  tiny.channels.back().raster.assign(4, 0);
  const std::vector<uint8_t> file = BuildPgbFile(tiny, nullptr);
  const std::string all(file.begin(), file.end());
  const size_t end = all.find("pgbimage\n");
  return end == std::string::npos ? std::string() : all.substr(0, end + 9);
}

}  // namespace

const std::string& ScratchFolder(const char* volume) {
  static const Folder folder(volume);
  return folder.dir;
}

bool WriteOneBitPlate(const std::string& pgb, const std::string& pbm,
                      const std::vector<uint8_t>& cell, int32_t cellHeight) {
  if (std::filesystem::exists(pgb) && std::filesystem::exists(pbm)) return true;
  if (cellHeight <= 0 || cell.size() != static_cast<size_t>(kB1RowBytes * cellHeight)) return false;
  const std::string header = HeaderTemplate();
  if (header.empty()) return false;

  const int32_t bands = (kB1Height + kBandHeight - 1) / kBandHeight;
  CPGBFileWriter writer;
  const auto hfs = platform::PosixToHfs(pgb);
  if (!hfs || !writer.Open(hfs->c_str(), bands, 14, true, false, 1, 32,
                           static_cast<int32_t>(kB1RowBytes * kBandHeight)))
    return false;
  SHeaderEditList edits;
  const auto put = [&](const char* key, int64_t v) {
    return edits.Add(SHeaderEdit::kInteger, key, std::to_string(v).c_str());
  };
  if (!put("/ImageWidth", kB1Width) || !put("/ImageHeight", kB1Height) ||
      !put("/MediaWidth", kB1Width) || !put("/MediaHeight", kB1Height) ||
      !put("/BandHeight", kBandHeight) || !put("/BytesInLine", kB1RowBytes) ||
      !put("/DataWidth", kB1RowBytes) || !put("/BytesInBand", kB1RowBytes * kBandHeight) ||
      !put("/TrimEnd", bands - 1) || !put("/MaxBand", bands) ||
      !writer.WriteHeader(&edits, header.c_str(), 0, nullptr, nullptr, 0, nullptr) ||
      !writer.WriteBandTable(false))
    return false;

  std::ofstream peer(pbm, std::ios::binary);
  peer << "P4\n" << kB1Width << " " << kB1Height << "\n";
  const auto pbmBytes = static_cast<std::streamsize>((kB1Width + 7) / 8);
  std::vector<uint8_t> band(static_cast<size_t>(kB1RowBytes) * kBandHeight);
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t rows = std::min(kBandHeight, kB1Height - b * kBandHeight);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* row =
          &cell[static_cast<size_t>((b * kBandHeight + r) % cellHeight * kB1RowBytes)];
      std::memcpy(&band[static_cast<size_t>(r * kB1RowBytes)], row,
                  static_cast<size_t>(kB1RowBytes));
      peer.write(reinterpret_cast<const char*>(row), pbmBytes);
    }
    if (!writer.WriteBand(b, band.data(), kB1RowBytes * 8, rows)) return false;
  }
  return writer.Close() && static_cast<bool>(peer);
}

}  // namespace bench
