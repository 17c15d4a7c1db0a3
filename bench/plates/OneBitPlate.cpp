// Writes the benchmarks' plates: a PGB header made by the page maker's
// writer, bands coded as they come, and the same rows as a raw PBM.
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

// Lives as a static in ScratchFolder, so the directory exists from the first call until static
// destruction. The process id in the path keeps runs side by side apart.
struct Folder {
  std::string dir;
  explicit Folder(const char* volume)
      : dir("/tmp/bench-" + std::string(volume) + "-" + std::to_string(getpid())) {
    std::filesystem::create_directories(dir);
    platform::RegisterVolume(volume, dir);
  }
  ~Folder() {
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// The header text of a one-channel page of the plate's version and byte
// order, up to and including its "pgbimage" line; empty when it cannot be
// made.
std::string HeaderTemplate(const OneBitPlate& plate) {
  // Builds a complete 32 x 1 page in memory just to cut its header text off; WriteOneBitPlate then
  // overrides the sizes through header edits.
  PgbLayout tiny;
  tiny.width = 32;
  tiny.height = 1;
  tiny.bandHeight = 1;
  tiny.version = plate.version;
  tiny.highByteFirst = plate.highByteFirst;
  tiny.channels.push_back(PgbChannel{});
  tiny.channels.back().raster.assign(4, 0);
  const std::vector<uint8_t> file = BuildPgbFile(tiny, nullptr);
  const std::string all(file.begin(), file.end());
  const size_t end = all.find("pgbimage\n");
  // The 9 is the length of "pgbimage" plus its newline, so the marker line stays in the template.
  return end == std::string::npos ? std::string() : all.substr(0, end + 9);
}

}  // namespace

const std::string& ScratchFolder(const char* volume) {
  // Made once per process: a later call with another volume name still gets this first folder.
  static const Folder folder(volume);
  return folder.dir;
}

std::vector<uint8_t> ScreenCell(int32_t width, int32_t maxTint) {
  const int64_t rowBytes = OneBitRowBytes(width);
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * kScreenCell, 0);
  for (int32_t y = 0; y < kScreenCell; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const int32_t cx = x % kScreenCell - kScreenCell / 2, cy = y - kScreenCell / 2;
      // With width 10000 and maxTint 40, x = 5000 gives tint 20, so pixels less than 20 in squared
      // distance from the cell centre are set. At x = 0 the tint is 0 and even the centre stays
      // blank.
      const int64_t tint = int64_t{x} * maxTint / width;
      if (cx * cx + cy * cy < tint)
        rows[static_cast<size_t>(y * rowBytes + x / 8)] |= uint8_t(0x80 >> (x % 8));
    }
  return rows;
}

bool WriteOneBitPlate(const OneBitPlate& plate, const std::vector<uint8_t>& cell,
                      int32_t cellHeight) {
  if (std::filesystem::exists(plate.pgb) && std::filesystem::exists(plate.pbm)) return true;
  const int64_t rowBytes = OneBitRowBytes(plate.width);
  // Also guards the division by bandHeight and the modulo by cellHeight below.
  if (cellHeight <= 0 || plate.bandHeight <= 0 ||
      cell.size() != static_cast<size_t>(rowBytes * cellHeight))
    return false;
  const std::string header = HeaderTemplate(plate);
  if (header.empty()) return false;

  // Rounds up: 14000 rows in bands of 256 make 55 bands, the last with 176 rows.
  const int32_t bands = (plate.height + plate.bandHeight - 1) / plate.bandHeight;
  CPGBFileWriter writer;
  const auto hfs = platform::PosixToHfs(plate.pgb);
  if (!hfs || !writer.Open(hfs->c_str(), bands, plate.version, plate.highByteFirst, false, 1, 32,
                           static_cast<int32_t>(rowBytes * plate.bandHeight)))
    return false;
  SHeaderEditList edits;
  const auto put = [&](const char* key, int64_t v) {
    return edits.Add(SHeaderEdit::kInteger, key, std::to_string(v).c_str());
  };
  if (!put("/ImageWidth", plate.width) || !put("/ImageHeight", plate.height) ||
      !put("/MediaWidth", plate.width) || !put("/MediaHeight", plate.height) ||
      !put("/BandHeight", plate.bandHeight) || !put("/BytesInLine", rowBytes) ||
      !put("/DataWidth", rowBytes) || !put("/BytesInBand", rowBytes * plate.bandHeight) ||
      !put("/TrimEnd", bands - 1) || !put("/MaxBand", bands) ||
      !writer.WriteHeader(&edits, header.c_str(), 0, nullptr, nullptr, 0, nullptr) ||
      !writer.WriteBandTable(false))
    return false;

  std::ofstream peer(plate.pbm, std::ios::binary);
  peer << "P4\n" << plate.width << " " << plate.height << "\n";
  // PBM rows are padded to bytes, PGB rows to 32 bits: 97323 pixels take 12166 bytes here but
  // 12168 in rowBytes.
  const auto pbmBytes = static_cast<std::streamsize>((plate.width + 7) / 8);
  std::vector<uint8_t> band(static_cast<size_t>(rowBytes) * plate.bandHeight);
  for (int32_t b = 0; b < bands; ++b) {
    const int32_t rows = std::min(plate.bandHeight, plate.height - b * plate.bandHeight);
    for (int32_t r = 0; r < rows; ++r) {
      // The row is counted over the whole plate, so the screen runs on across band edges: with
      // 256-row bands and a 12-row cell, band 1 starts at cell row 4.
      const uint8_t* row =
          &cell[static_cast<size_t>((int64_t{b} * plate.bandHeight + r) % cellHeight * rowBytes)];
      uint8_t* out = &band[static_cast<size_t>(r * rowBytes)];
      std::memcpy(out, row, static_cast<size_t>(rowBytes));
      // Words low byte first for such pages.
      if (!plate.highByteFirst)
        for (int64_t i = 0; i < rowBytes; i += 4) {
          // Only the copy in the band is reversed; the PBM below is written from the untouched
          // cell row. rowBytes is a multiple of 4, so i + 3 stays inside the row.
          std::swap(out[i], out[i + 3]);
          std::swap(out[i + 1], out[i + 2]);
        }
      peer.write(reinterpret_cast<const char*>(row), pbmBytes);
    }
    if (!writer.WriteBand(b, band.data(), rowBytes * 8, rows)) return false;
  }
  return writer.Close() && static_cast<bool>(peer);
}

}  // namespace bench
