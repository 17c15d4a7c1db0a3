#pragma once
// Shared helpers of the PGB reader and band cache tests: a scratch folder,
// file writers, HFS paths and a recorder of the warnings shown.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/core/Scripted.h"
#include "platform/files/Volumes.h"
#include "tools/pgb-make/PgbWriter.h"

using Bytes = std::vector<uint8_t>;

class ScratchFolder {
 public:
  ScratchFolder() {
    char pattern[] = "/tmp/pgbtest-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  ~ScratchFolder() { std::filesystem::remove_all(dir_); }
  std::string Posix(const std::string& name) const { return dir_ + "/" + name; }
  std::string Hfs(const std::string& name) const { return *platform::PosixToHfs(Posix(name)); }
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(Posix(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return Hfs(name);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    return Write(name, Bytes(text.begin(), text.end()));
  }

 private:
  std::string dir_;
};

// A raster of `rows` rows of `rowBytes` bytes that codes well but not
// trivially: runs, repeated rows and noise.
inline Bytes TestRaster(int64_t rowBytes, int64_t rows, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes r(static_cast<size_t>(rowBytes * rows), 0);
  for (int64_t y = 0; y < rows; ++y) {
    uint8_t* row = &r[y * rowBytes];
    if (y > 0 && random() % 4 == 0) {
      std::copy(row - rowBytes, row, row);
      continue;
    }
    for (int64_t x = 0; x < rowBytes; ++x) {
      const uint32_t k = random() % 16;
      row[x] = k < 8 ? 0 : k < 11 ? 0xFF : static_cast<uint8_t>(random());
    }
  }
  return r;
}

// A page file of the tests: its geometry and coding, and its channels'
// rows from TestRaster (channel c's seed: seed + c x seedStep + width),
// named "Black" when alone, else Cyan, Magenta, Yellow and Black in turn.
struct TestPage {
  int32_t depth = 1, width = 64, height = 8, bandHeight = 4, packingUnit = 32, style = 1,
          channels = 1, version = 19;
  bool highFirst = false, offsetsFirst = false, compress = true;
  uint32_t seed = 17, seedStep = 31;
};

inline PgbLayout TestLayout(const TestPage& p) {
  PgbLayout l;
  l.width = p.width;
  l.height = p.height;
  l.depth = p.depth;
  l.bandHeight = p.bandHeight;
  l.packingUnit = p.packingUnit;
  l.style = p.style;
  l.version = p.version;
  l.highByteFirst = p.highFirst;
  l.offsetsFirst = p.offsetsFirst;
  l.compress = p.compress;
  l.colorType = p.style == 3 ? 6 : 0;
  const int64_t rowBytes = p.depth == 1 ? (p.width + 7) / 8 : p.width;
  static const char* const kNames[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (int32_t c = 0; c < p.channels; ++c) {
    PgbChannel channel;
    channel.name = p.channels == 1 ? "Black" : kNames[c % 4];
    channel.raster =
        TestRaster(rowBytes, p.height,
                   p.seed + static_cast<uint32_t>(c) * p.seedStep + static_cast<uint32_t>(p.width));
    l.channels.push_back(std::move(channel));
  }
  return l;
}

// The end of every header written by the tests.
inline std::string HeaderEnd() {
  return ">>\n\n\n\n" + std::string(32, ' ') + "\n" + kPGBEndMarker + "\n\npgbimage\n";
}

// A minimal header body (keys between "<<" and ">>") for one 1-bit channel.
inline std::string SimpleKeys(int width = 64, int height = 8, int bandHeight = 4) {
  return "  /PageHeaderVersion 19\n  /ImageWidth " + std::to_string(width) + "\n  /ImageHeight " +
         std::to_string(height) + "\n  /BandHeight " + std::to_string(bandHeight) +
         "\n  /RasterDepth 1\n  /NumChannels 1\n  /InterleavingStyle 1\n  /Compressed 7\n";
}

inline std::string Header(const std::string& keys) {
  return "/PGB \n<<\n" + keys + HeaderEnd();
}

inline void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
