#pragma once
// Helpers of the LEN, PDI, RAS and TIFF tests: running the external test
// producers, reading PBM rasters, and reading every row of a page back in
// PBM byte order.

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "PgbTestSupport.h"
#include "pagebuffer/PageBuffer.h"
#include "tests/support/CommandOutput.h"

// The file's bytes, read in one piece (the tests' code is not optimised: a
// byte at a time through a stream iterator took seconds for a large page).
inline Bytes ReadWholeFile(const std::string& posixPath) {
  std::ifstream in(posixPath, std::ios::binary | std::ios::ate);
  const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) return {};
  Bytes bytes(static_cast<size_t>(size));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// Bits written as text, '0' and '1', packed most significant first (a fax
// strip spelled code by code); the last byte's unused bits are 0.
inline Bytes FaxBits(const std::string& bits) {
  Bytes out((bits.size() + 7) / 8, 0);
  for (size_t i = 0; i < bits.size(); ++i)
    if (bits[i] == '1') out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
  return out;
}

// A raw PBM ("P4"): rows of ceil(width / 8) bytes, 1 = black.
struct Pbm {
  int32_t width = 0;
  int32_t height = 0;
  Bytes rows;
};

inline bool ParsePbm(const Bytes& file, Pbm& pbm) {
  std::string text(file.begin(), file.end());
  std::istringstream in(text);
  std::string magic;
  in >> magic;
  if (magic != "P4") return false;
  auto skip = [&in] {
    in >> std::ws;
    while (in.peek() == '#') {
      std::string line;
      std::getline(in, line);
      in >> std::ws;
    }
  };
  skip();
  in >> pbm.width;
  skip();
  in >> pbm.height;
  in.get();
  const size_t start = static_cast<size_t>(in.tellg());
  const size_t bytes = static_cast<size_t>((pbm.width + 7) / 8) * static_cast<size_t>(pbm.height);
  if (start + bytes > file.size()) return false;
  pbm.rows.assign(file.begin() + static_cast<std::ptrdiff_t>(start),
                  file.begin() + static_cast<std::ptrdiff_t>(start + bytes));
  return true;
}

// Renders a small PostScript drawing to a PBM with Ghostscript.
inline bool GhostscriptPbm(const ScratchFolder& folder, int width, int height, Pbm& pbm) {
  const std::string ps = folder.Posix("page.ps");
  std::ofstream(ps)
      << "%!\n0 setgray 10 10 moveto 150 80 lineto 40 120 lineto closepath fill\n"
         "newpath 100 60 35 0 360 arc 4 setlinewidth stroke\n"
         "/Helvetica findfont 24 scalefont setfont 20 30 moveto (LEN 42) show showpage\n";
  const std::string out = folder.Posix("page.pbm");
  bool ok = false;
  RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r72 -g" + std::to_string(width) +
                 "x" + std::to_string(height) + " -sOutputFile=" + out + " " + ps + " 2>&1",
             &ok);
  return ok && ParsePbm(ReadWholeFile(out), pbm);
}

// A row of PBM bytes as host-order 32-bit words, pixel 0 in the most
// significant bit.
inline std::vector<uint32_t> PbmRowToWords(const uint8_t* row, int32_t width) {
  const int32_t words = (width + 31) / 32;
  std::vector<uint32_t> out(static_cast<size_t>(words), 0);
  for (int32_t b = 0; b < (width + 7) / 8; ++b)
    out[b / 4] |= uint32_t{row[b]} << (24 - 8 * (b % 4));
  return out;
}

// Every row of channel 0 of a 1-bit page in PBM byte order (ceil(width / 8)
// bytes per row, bits past the width cleared); rows are held by the page as
// host-order words when it is not HighByteFirst, else in byte order.
inline bool PageRowsAsPbm(CPageBuffer& page, Bytes& out) {
  const int32_t width = page.imageWidth;
  const int64_t rowBytes = (width + 7) / 8;
  out.clear();
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    if (!page.LoadBand(b, false, true)) return false;
    const uint8_t* plane = page.GetBandData(0, false, true);
    if (!plane) return false;
    const SBandGeometry g = page.BandGeometry(b);
    for (int64_t r = 0; r < g.bandRows; ++r) {
      const uint8_t* row = plane + r * g.bytesInLine;
      for (int64_t x = 0; x < rowBytes; ++x) {
        uint8_t v = page.highByteFirst ? row[x] : row[(x & ~int64_t{3}) + 3 - (x & 3)];
        if (x == rowBytes - 1 && width % 8 != 0) v &= static_cast<uint8_t>(0xFF00u >> (width % 8));
        out.push_back(v);
      }
    }
  }
  return true;
}

// Cuts the open page's file to half its size, as a shorter file copied over
// it while it is shown, and reads every band: one past the new end fails
// with the page's path and says that the file was cut short.
inline void ExpectBandsPastACutSaySo(CPageBuffer& page, const std::string& posixPath,
                                     const std::string& pagePath) {
  const uintmax_t size = std::filesystem::file_size(posixPath);
  std::filesystem::resize_file(posixPath, size / 2);
  bool all = true;
  for (int32_t band = 0; band < page.GetSlotCount() && all; ++band)
    all = page.LoadBand(band, false, true);
  EXPECT_FALSE(all);
  const std::vector<PageError> errors = page.Errors();
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors.back().message, "File read error (the file was cut short while it was read).");
  EXPECT_EQ(errors.back().path, pagePath);
}
