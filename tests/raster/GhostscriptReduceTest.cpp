// A 1-bit page rendered by Ghostscript (text, rules and halftoned tints at
// 600 dpi), reduced by every factor from 2 to 32 and compared with netpbm's
// area-averaging reduction (pixel mixing on the sample values, -linear).
// netpbm rounds halves up where the resampler
// truncates, so values may differ by one.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "RasterTestSupport.h"

using rastertest::Raster;

namespace {

const char kPage[] = R"(%!PS
/Helvetica-Bold findfont 28 scalefont setfont
20 80 moveto (Proof 1234) show
0.5 setlinewidth 10 10 moveto 134 10 lineto stroke
2 setlinewidth 10 20 moveto 134 40 lineto stroke
60 45 {} setscreen
0.35 setgray 10 45 60 28 rectfill
0.8 setgray 75 45 60 28 rectfill
0 setgray 140 10 moveto 140 100 lineto stroke
showpage
)";

std::string TempDir() {
  std::string dir = testing::TempDir() + "raster_gs_XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) return {};
  return dir + "/";
}

// Reads the header of a binary netpbm file: magic, width, height and (for
// grey maps) maxval, skipping comments.
bool ReadHeader(std::istream& in, std::string& magic, int32_t& w, int32_t& h, int32_t* maxval) {
  in >> magic;
  auto skip = [&] {
    for (;;) {
      in >> std::ws;
      if (in.peek() != '#') return;
      std::string line;
      std::getline(in, line);
    }
  };
  skip();
  in >> w;
  skip();
  in >> h;
  if (maxval != nullptr) {
    skip();
    in >> *maxval;
  }
  in.get();  // the single white-space character before the raster
  return static_cast<bool>(in) && w > 0 && h > 0;
}

// A PBM (1 = black = ink) as a 1-bit raster of host-order words.
bool ReadPbm(const std::string& path, Raster& out) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32_t w = 0, h = 0;
  if (!ReadHeader(in, magic, w, h, nullptr) || magic != "P4") return false;
  out = Raster(w, h, 1);
  std::vector<uint8_t> row((w + 7) / 8);
  for (int32_t y = 0; y < h; ++y) {
    if (!in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(row.size())))
      return false;
    for (int32_t x = 0; x < w; ++x)
      if (row[x / 8] & (0x80 >> (x % 8))) out.Set(x, y, 1);
  }
  return true;
}

bool WritePbm(const std::string& path, const Raster& r, int32_t w, int32_t h) {
  std::ofstream out(path, std::ios::binary);
  out << "P4\n" << w << " " << h << "\n";
  std::vector<uint8_t> row((w + 7) / 8);
  for (int32_t y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < w; ++x)
      if (r.Get(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size()));
  }
  return static_cast<bool>(out);
}

bool ReadPgm(const std::string& path, int32_t& w, int32_t& h, std::vector<uint8_t>& pixels) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int32_t maxval = 0;
  if (!ReadHeader(in, magic, w, h, &maxval) || magic != "P5" || maxval != 255) return false;
  pixels.resize(static_cast<size_t>(w) * h);
  return static_cast<bool>(
      in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size())));
}

TEST(GhostscriptPage, ReductionsMatchNetpbmWithinOne) {
  const std::string dir = TempDir();
  ASSERT_FALSE(dir.empty());
  {
    std::ofstream ps(dir + "page.ps");
    ps << kPage;
  }
  const std::string gs =
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pbmraw -r600 -g1213x907 -sOutputFile=" + dir +
      "page.pbm " + dir + "page.ps";
  ASSERT_EQ(std::system(gs.c_str()), 0) << gs;
  Raster page(1, 1, 1);
  ASSERT_TRUE(ReadPbm(dir + "page.pbm", page));
  ASSERT_EQ(page.width, 1213);
  int64_t ink = 0;
  for (int32_t y = 0; y < page.height; ++y)
    for (int32_t x = 0; x < page.width; ++x) ink += page.Get(x, y);
  ASSERT_GT(ink, page.width * page.height / 50) << "the page should carry ink";

  for (int32_t n = 2; n <= 32; ++n) {
    SCOPED_TRACE(n);
    // Whole blocks only: netpbm spreads a partial edge block differently.
    const int32_t w = page.width - page.width % n, h = page.height - page.height % n;
    const std::string in = dir + "crop.pbm", out = dir + "reduced.pgm";
    ASSERT_TRUE(WritePbm(in, page, w, h));
    const std::string cmd =
        "pamscale -linear -reduce " + std::to_string(n) + " " + in + " > " + out + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    int32_t rw = 0, rh = 0;
    std::vector<uint8_t> theirs;
    ASSERT_TRUE(ReadPgm(out, rw, rh, theirs));
    ASSERT_EQ(rw, w / n);
    ASSERT_EQ(rh, h / n);

    Raster cropped(w, h, 1);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        if (page.Get(x, y)) cropped.Set(x, y, 1);
    // Fixed kinds where there is one, else the integer factor; page-like bands.
    CRasterResampler r;
    ASSERT_TRUE(r.Setup(n, w, h, 1, rw, rh, 8));
    r.ChooseWorkDepths();
    const auto ours = rastertest::Resample(r, cropped, rw, rh, nullptr, {128}, 5);
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(int{ours[i]} - (255 - int{theirs[i]})));  // grey 0 is black
    EXPECT_LE(worst, 1);
  }
  std::system(("rm -rf " + dir).c_str());
}

}  // namespace
