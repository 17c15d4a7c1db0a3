// Producing reduced copies: a Ghostscript page in a TIFF input against a
// direct resampler run and netpbm, slices driven by an injected clock,
// starting from a cached copy, stale copies of another source, pages named
// with their folders, both byte orders of a page buffer, the channels of a
// page made apart, whole blocks taken straight from their rows, and a final
// header that cannot be written.

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/FileUtils.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "platform/clock/Ticks.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "platform/log/Log.h"
#include "platform/thread/WorkerPool.h"
#include "raster/RasterResampler.h"
#include "roam/DownSampleKinds.h"
#include "roam/WorkSpaceManager.h"
#include "tests/raster/RasterTestSupport.h"
#include "tests/roam/DownSampleTestSupport.h"

namespace fs = std::filesystem;
using rastertest::Raster;

namespace {

struct Copy {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width x height, one channel
  double coverage = -2;
  std::string header;
};

// Reads one channel of a copy through the page-buffer reader.
bool ReadCopy(const std::string& hfs, Copy& out, int32_t channel = 0) {
  CRIPPageBuffer page;
  if (!page.Open(OpenRequest{.path = hfs.c_str()})) return false;
  out.width = page.GetWidth(false);
  out.height = page.GetHeight(false);
  out.header = page.headerText;
  size_t at = out.header.find("/AreaCoverage ");
  for (int32_t c = 0; c < channel && at != std::string::npos; ++c)
    at = out.header.find("/AreaCoverage ", at + 1);
  if (at != std::string::npos) out.coverage = std::atof(out.header.c_str() + at + 14);
  out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
  const int64_t rowBytes = page.ComputeBytesInLine();
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    if (!page.LoadBand(b, true, false)) return false;
    const uint8_t* data = page.GetBandData(channel, true, false);
    for (int32_t r = 0; r < page.bandHeight && b * page.bandHeight + r < out.height; ++r)
      std::copy_n(data + r * rowBytes, out.width,
                  out.pixels.begin() + static_cast<int64_t>(b * page.bandHeight + r) * out.width);
  }
  return true;
}

Raster AsRaster(const Copy& c) {
  Raster r(c.width, c.height, 8);
  std::copy(c.pixels.begin(), c.pixels.end(), r.data.begin());
  return r;
}

// A PBM file (P4) as 1-bit host-order words.
bool ReadPbm(const std::string& posix, Raster& out) {
  int32_t w = 0, h = 0, depth = 0;
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadNetpbm(posix, &w, &h, &depth, &bytes, &error) || depth != 1) return false;
  out = Raster(w, h, 1);
  const int32_t in = (w + 7) / 8;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (bytes[static_cast<size_t>(y) * in + x / 8] & (0x80 >> (x % 8))) out.Set(x, y, 1);
  return true;
}

bool ReadPgm(const std::string& posix, Copy& out) {
  int32_t depth = 0;
  std::string error;
  return ReadNetpbm(posix, &out.width, &out.height, &depth, &out.pixels, &error) && depth == 8;
}

bool ShellOk(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

class DownSampleProduceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(volume.Posix("Jobs"));
    fs::create_directories(volume.Posix("WS"));
    ASSERT_TRUE(workSpace.SetFolder("Prod:WS:", 1 << 22));
  }

  FileSourceRequest Request(const std::string& name, DownSampleLevelOption option) const {
    FileSourceRequest r;
    r.folder = "Prod:Jobs:";
    r.fileName = name;
    r.date = GetFileModDate(("Prod:Jobs:" + name).c_str());
    r.option = option;
    r.connectionId = 3;
    r.jobId = 0x123456;
    r.workSpaceFolder = "Prod:WS:";
    return r;
  }

  // Drives slices until the copies are complete, then finishes them.
  int RunToEnd(CDownSampleManager& m) {
    int slices = 0;
    while (m.GetState() == DownSampleState::kStarted ||
           m.GetState() == DownSampleState::kProducing ||
           m.GetState() == DownSampleState::kProducingFinalClosed) {
      EXPECT_TRUE(m.ProcessSlice(true));
      if (++slices > 100000) break;
    }
    EXPECT_EQ(m.GetState(), DownSampleState::kComplete);
    EXPECT_TRUE(m.FinishProduction());
    EXPECT_EQ(m.GetState(), DownSampleState::kIdle);
    return slices;
  }

  void WritePage(const PgbLayout& layout, const std::string& name) {
    std::string error;
    ASSERT_TRUE(WritePgbFile(layout, volume.Posix("Jobs/" + name), &error)) << error;
  }

  platform::ScratchVolume volume{"Prod"};
  CScriptedMessageBoxes boxes;
  CWorkSpaceManager workSpace;
};

int32_t IndexOf(const CDownSampleManager& m, int32_t factor) {
  for (int32_t i = 0; i < m.GetFactorCount(); ++i)
    if (m.GetFactor(i) == factor) return i;
  return -1;
}

TEST_F(DownSampleProduceTest, GhostscriptTiffPageMatchesResamplerAndNetpbm) {
  const std::string ps = volume.Posix("page.ps");
  std::ofstream(ps) << "0 setgray 20 20 moveto 120 0 rlineto 0 80 rlineto -120 0 rlineto fill\n"
                       "0.4 setgray 200 90 60 0 360 arc fill 0.8 setgray 30 110 200 40 rectfill\n"
                       "/Helvetica findfont 24 scalefont setfont 0 setgray 10 160 moveto\n"
                       "(Reduced copies) show showpage\n";
  ASSERT_TRUE(
      ShellOk("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r2400 -g9000x6000 "
              "-sOutputFile=" +
              volume.Posix("Jobs/Page.tif") + " " + ps));
  ASSERT_TRUE(ShellOk("tifftopnm -quiet " + volume.Posix("Jobs/Page.tif") + " > " +
                      volume.Posix("page.pbm")));
  Raster page(1, 1, 1);
  ASSERT_TRUE(ReadPbm(volume.Posix("page.pbm"), page));

  CTIFFDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(Request("Page.tif", DownSampleLevelOption::kAll)));
  RunToEnd(m);
  ASSERT_EQ(m.GetFactorCount(), 6);  // 1, 2, 4, 8, 16, 32

  // pamsumm counts the white of the page (1 is white in a PAM of a PBM).
  ASSERT_TRUE(ShellOk("pamsumm -mean -brief " + volume.Posix("page.pbm") + " > " +
                      volume.Posix("mean.txt")));
  double white = -1;
  std::ifstream(volume.Posix("mean.txt")) >> white;
  const double inkPercent = (1 - white) * 100;
  ASSERT_GT(inkPercent, 2);

  Raster parent = page;
  for (int32_t factor : {8, 16, 32}) {
    SCOPED_TRACE(factor);
    const int32_t i = IndexOf(m, factor);
    ASSERT_GE(i, 0);
    EXPECT_TRUE(m.IsLevelReady(i));
    EXPECT_EQ(m.GetLevelState(i), 5);
    Copy copy;
    ASSERT_TRUE(ReadCopy(m.GetLevelPath(i), copy));
    ASSERT_EQ(copy.width, (9000 + factor - 1) / factor);
    ASSERT_EQ(copy.height, (6000 + factor - 1) / factor);
    EXPECT_TRUE(workSpace.IsListed(m.GetLevelPath(i).c_str()));
    // Partial blocks at the right edge count as whole pixels.
    EXPECT_NEAR(copy.coverage, inkPercent, factor == 32 ? 0.5 : 0.1);

    // The copy is the resampler's reduction of the rows it was made from:
    // the page for factor 8, the copy above for the others.
    const int32_t step = factor == 8 ? 8 : 2;
    EXPECT_EQ(rastertest::ResampleWhole(step, parent, copy.width, copy.height), copy.pixels);
    parent = AsRaster(copy);

    if (factor == 32) continue;  // two roundings away from the page
    // Whole blocks only: netpbm spreads a partial edge block differently.
    const int32_t w = 9000 / factor * factor, h = 6000 / factor * factor;
    ASSERT_TRUE(ShellOk("pamcut -left 0 -top 0 -width " + std::to_string(w) + " -height " +
                        std::to_string(h) + " " + volume.Posix("page.pbm") +
                        " | pamscale -linear -reduce " + std::to_string(factor) + " > " +
                        volume.Posix("reduced.pgm") + " 2>/dev/null"));
    Copy theirs;
    ASSERT_TRUE(ReadPgm(volume.Posix("reduced.pgm"), theirs));
    int worst = 0;
    for (int32_t y = 0; y < 6000 / factor; ++y)
      for (int32_t x = 0; x < 9000 / factor; ++x)
        worst = std::max(
            worst, std::abs(int{copy.pixels[static_cast<size_t>(y) * copy.width + x]} -
                            (255 - int{theirs.pixels[static_cast<size_t>(y) * theirs.width + x]})));
    EXPECT_LE(worst, 1);
  }
}

TEST_F(DownSampleProduceTest, SlicesFollowTheClockAndSingleBandsCompleteAtOnce) {
  // 4000 x 60 in one band: the factor-8 copy is the final level.
  WritePage(OneBitPage(4000, 60, "Black", [](int32_t x, int32_t y) { return (x + y) % 3 == 0; }),
            "One.pgb");
  platform::ManualTicks still;
  CRIPDownSampleManager one(&workSpace);
  ASSERT_TRUE(one.StartForFile(Request("One.pgb", DownSampleLevelOption::kAll)));
  EXPECT_EQ(one.GetState(), DownSampleState::kStarted);
  ASSERT_TRUE(one.ProcessSlice(true));
  EXPECT_EQ(one.GetState(), DownSampleState::kComplete);
  EXPECT_TRUE(one.FinishProduction());

  // A clock that moves on every look: one source band per slice, and the
  // final level's file closed between slices.
  PgbLayout tall = OneBitPage(4000, 1000, "Black", [](int32_t x, int32_t) { return x < 500; });
  tall.bandHeight = 100;
  WritePage(tall, "Tall.pgb");
  uint64_t now = 0;
  platform::SetTickSource([&] { return ++now; });
  CRIPDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(Request("Tall.pgb", DownSampleLevelOption::kAll)));
  ASSERT_TRUE(m.IsProducingFinalLevel());
  ASSERT_TRUE(m.ProcessSlice(true));
  EXPECT_EQ(m.GetState(), DownSampleState::kProducingFinalClosed);
  // The copy being written is there but not ready, and asking leaves it be.
  EXPECT_EQ(m.GetLevelState(IndexOf(m, 8)), 2);
  EXPECT_TRUE(FileExists(m.GetFactorCopyPath(8).c_str()));
  int32_t done = -1, total = -1;
  m.GetProgress(&done, &total);
  EXPECT_EQ(total, 125);  // the factor-8 copy, 500 x 125
  EXPECT_EQ(RunToEnd(m), 9);
  platform::SetTickSource({});
  EXPECT_EQ(m.GetLevelState(IndexOf(m, 8)), 5);
  Copy copy;
  ASSERT_TRUE(ReadCopy(m.GetLevelPath(IndexOf(m, 8)), copy));
  EXPECT_EQ(copy.pixels[0], 255);
  EXPECT_EQ(copy.pixels[100], 0);
  EXPECT_NEAR(copy.coverage, 12.5, 0.01);  // one column half inked, rounded
}

TEST_F(DownSampleProduceTest, PlanningStartsFromTheDeepestCachedCopy) {
  // 4096 x 600 at 2400 dpi: factors 1, 2, 4, 8, 16 (150 dpi).
  WritePage(OneBitPage(4096, 600, "Black", [](int32_t x, int32_t y) { return (x ^ y) & 4; }),
            "Wide.pgb");
  CRIPDownSampleManager first(&workSpace);
  ASSERT_TRUE(first.StartForFile(Request("Wide.pgb", DownSampleLevelOption::kResolution)));
  RunToEnd(first);
  // Below 192 dpi only: 16 is written, 8 (300 dpi) is not.
  EXPECT_TRUE(FileExists(first.GetFactorCopyPath(16).c_str()));
  EXPECT_FALSE(FileExists(first.GetFactorCopyPath(8).c_str()));
  Copy direct;
  ASSERT_TRUE(ReadCopy(first.GetFactorCopyPath(16), direct));
  ASSERT_TRUE(DeleteFile(first.GetFactorCopyPath(16).c_str()));

  CRIPDownSampleManager eight(&workSpace);
  ASSERT_TRUE(eight.StartForFile(Request("Wide.pgb", DownSampleLevelOption::kOneLevel)));
  ASSERT_TRUE(eight.StartLevel(IndexOf(eight, 8)));
  RunToEnd(eight);
  ASSERT_TRUE(FileExists(eight.GetFactorCopyPath(8).c_str()));
  ASSERT_FALSE(FileExists(eight.GetFactorCopyPath(16).c_str()));

  // Re-planning reads the factor-8 copy, never the page.
  CRIPDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(Request("Wide.pgb", DownSampleLevelOption::kAll)));
  EXPECT_TRUE(m.IsLevelReady(IndexOf(m, 8)));
  const std::string page = volume.Posix("Jobs/Wide.pgb");
  const std::string cached = *platform::HfsToPosix(m.GetFactorCopyPath(8));
  int pageReads = 0, copyReads = 0;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    if (e.op == platform::FileOp::Read) {
      if (e.path == page) ++pageReads;
      if (e.path == cached) ++copyReads;
    }
    return 0;
  });
  RunToEnd(m);
  platform::SetFileHook({});
  EXPECT_EQ(pageReads, 0);
  EXPECT_GT(copyReads, 0);
  Copy sixteen, eightCopy;
  ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(16), sixteen));
  ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(8), eightCopy));
  EXPECT_EQ(rastertest::ResampleWhole(2, AsRaster(eightCopy), sixteen.width, sixteen.height),
            sixteen.pixels);
  // The page reduced by 16 at once differs from two roundings by one at most.
  ASSERT_EQ(direct.pixels.size(), sixteen.pixels.size());
  for (size_t i = 0; i < direct.pixels.size(); ++i)
    ASSERT_LE(std::abs(int{direct.pixels[i]} - int{sixteen.pixels[i]}), 1) << i;
}

// One page has one copy of each factor whatever was made first: a page of
// 4809 x 1609 pixels, inked where x % 10 < 4 and in its last column and row,
// has a 1:8 copy whose last column and row hold one page pixel; the 1:16
// copy made from it weighs them as that one pixel, not as a whole column
// (its last column was 64 % ink there, 5 of the page's 9 columns are). Each
// copy is the page's means within one level of rounding, the copies of 16
// made from the 1:8 copy in one run or from the cached one are the same,
// and every copy records the page's own coverage, counted in its pixels.
TEST_F(DownSampleProduceTest, EveryCopyOfAPageHoldsThePageWhateverWasMadeFirst) {
  const int32_t w = 4809, h = 1609;
  const auto ink = [&](int32_t x, int32_t y) { return x % 10 < 4 || x == w - 1 || y == h - 1; };
  WritePage(OneBitPage(w, h, "Black", ink), "Lines.pgb");
  std::vector<int64_t> inkedColumns(static_cast<size_t>(w) + 1, 0);  // prefix counts of a row
  for (size_t x = 0; x < static_cast<size_t>(w); ++x)
    inkedColumns[x + 1] = inkedColumns[x] + (ink(static_cast<int32_t>(x), 0) ? 1 : 0);
  const auto mean = [&](int32_t factor, int32_t cx, int32_t cy) {
    const int32_t x0 = cx * factor, x1 = std::min(w, x0 + factor);
    const int32_t y0 = cy * factor, y1 = std::min(h, y0 + factor);
    int64_t inked =
        (inkedColumns[static_cast<size_t>(x1)] - inkedColumns[static_cast<size_t>(x0)]) *
        (std::min(y1, h - 1) - y0);
    if (y1 == h) inked += x1 - x0;  // the last row is all ink
    return 255.0 * static_cast<double>(inked) / static_cast<double>((x1 - x0) * (y1 - y0));
  };
  const double counted =
      100.0 * static_cast<double>(inkedColumns.back() * (h - 1) + w) / (double{w} * h);

  struct Order {
    const char* name;
    std::vector<int32_t> factors;  // made one after the other; none: all in one run
  } orders[] = {{"every copy in one run", {}}, {"1:16 alone", {16}}, {"1:8, then 1:16", {8, 16}}};
  std::vector<uint8_t> sixteenOfEight;
  for (const Order& order : orders) {
    SCOPED_TRACE(order.name);
    ASSERT_TRUE(workSpace.DeleteAll());
    CRIPDownSampleManager m(&workSpace);
    if (order.factors.empty()) {
      ASSERT_TRUE(m.StartForFile(Request("Lines.pgb", DownSampleLevelOption::kAll)));
      RunToEnd(m);
    } else {
      ASSERT_TRUE(m.StartForFile(Request("Lines.pgb", DownSampleLevelOption::kOneLevel)));
      for (const int32_t factor : order.factors) {
        ASSERT_TRUE(m.StartLevel(IndexOf(m, factor)));
        RunToEnd(m);
      }
    }
    for (const int32_t factor : {8, 16}) {
      SCOPED_TRACE(factor);
      if (!FileExists(m.GetFactorCopyPath(factor).c_str())) continue;
      Copy copy;
      ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(factor), copy));
      ASSERT_EQ(copy.width, (w + factor - 1) / factor);
      ASSERT_EQ(copy.height, (h + factor - 1) / factor);
      for (int32_t y = 0; y < copy.height; ++y)
        for (int32_t x = 0; x < copy.width; ++x)
          ASSERT_NEAR(copy.pixels[static_cast<size_t>(y) * copy.width + x], mean(factor, x, y), 1)
              << "at " << x << "," << y;
      EXPECT_NEAR(copy.coverage, counted, 0.00001);
      if (factor == 16 && order.factors.size() != 1) {
        if (sixteenOfEight.empty()) sixteenOfEight = copy.pixels;
        EXPECT_EQ(copy.pixels, sixteenOfEight);
      }
    }
  }
  EXPECT_FALSE(sixteenOfEight.empty());
}

TEST_F(DownSampleProduceTest, ViewLimitAndResolutionCopies) {
  auto ink = [](int32_t x, int32_t y) { return (x * 3 + y * 5) % 7 < 3; };
  WritePage(OneBitPage(4096, 600, "Black", ink), "View.pgb");
  // A view of 400 x 400 pixels: the copy of 16 (256 x 38) fits, 8 (512 x 75) does not.
  FileSourceRequest r = Request("View.pgb", DownSampleLevelOption::kViewLimit);
  r.viewWidth = 400;
  r.viewHeight = 400;
  CRIPDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(r));
  RunToEnd(m);
  EXPECT_TRUE(FileExists(m.GetFactorCopyPath(16).c_str()));
  EXPECT_FALSE(FileExists(m.GetFactorCopyPath(8).c_str()));

  // 300 dpi of a 2400 dpi page: a 512 x 75 copy named by its size.
  ASSERT_FALSE(m.IsResolutionCopyValid(300, 300));
  ASSERT_TRUE(m.StartResolutionCopy(300, 300));
  RunToEnd(m);
  const std::string path = m.GetResolutionCopyPath(300, 300);
  EXPECT_NE(path.find(":512x75:View.PGB"), std::string::npos) << path;
  EXPECT_TRUE(m.IsResolutionCopyValid(300, 300));
  Copy copy;
  ASSERT_TRUE(ReadCopy(path, copy));
  Raster source(4096, 600, 1);
  for (int32_t y = 0; y < 600; ++y)
    for (int32_t x = 0; x < 4096; ++x)
      if (ink(x, y)) source.Set(x, y, 1);
  EXPECT_EQ(rastertest::ResampleWhole(0, source, 512, 75), copy.pixels);
}

TEST_F(DownSampleProduceTest, CopiesOfAnotherSourceAreStale) {
  WritePage(OneBitPage(4000, 60, "Black", [](int32_t x, int32_t) { return x < 100; }), "P.pgb");
  CRIPDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(Request("P.pgb", DownSampleLevelOption::kAll)));
  RunToEnd(m);
  const int32_t i = IndexOf(m, 8);
  EXPECT_TRUE(m.IsLevelCached(i));
  const std::string copy = m.GetLevelPath(i);

  // A job id 2^20 away shares the folder, and a page buffer ripped again
  // under the same name has another size: neither may show this copy.
  FileSourceRequest other = Request("P.pgb", DownSampleLevelOption::kNone);
  other.jobId += 1 << 20;
  CRIPDownSampleManager aliased(&workSpace);
  ASSERT_TRUE(aliased.StartForFile(other));
  ASSERT_EQ(aliased.GetLevelPath(i), copy);
  EXPECT_FALSE(aliased.IsLevelReady(i));
  EXPECT_FALSE(FileExists(copy.c_str()));
  EXPECT_FALSE(workSpace.IsListed(copy.c_str()));

  ASSERT_TRUE(m.Restart());
  RunToEnd(m);
  ASSERT_TRUE(FileExists(copy.c_str()));
  WritePage(OneBitPage(4000, 61, "Black", [](int32_t x, int32_t) { return x < 100; }), "P.pgb");
  CRIPDownSampleManager ripped(&workSpace);
  ASSERT_TRUE(ripped.StartForFile(Request("P.pgb", DownSampleLevelOption::kNone)));
  EXPECT_FALSE(ripped.IsLevelReady(i));
  EXPECT_FALSE(FileExists(copy.c_str()));
}

// Pages named by their path from the input's folder, as an input holding
// several jobs' folders names them ("J17:P.pgb", "J18:P.pgb"): each page's
// copies lie in its folders below the level's, made from that page alone,
// and the workspace lists them again when it is read anew. The path's colon
// was taken for the file name's own, which the cache refuses: no copy could
// be made and the page could not be shown.
TEST_F(DownSampleProduceTest, PagesNamedWithTheirFoldersHaveCopiesOfTheirOwn) {
  const struct {
    const char* folder;
    int32_t inked;  // columns inked from the left
  } pages[] = {{"J17", 100}, {"J18", 3000}};
  std::vector<std::string> copies;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.folder);
    fs::create_directories(volume.Posix(std::string("Jobs/") + p.folder));
    WritePage(OneBitPage(4000, 60, "Black", [&](int32_t x, int32_t) { return x < p.inked; }),
              std::string(p.folder) + "/P.pgb");
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(
        m.StartForFile(Request(std::string(p.folder) + ":P.pgb", DownSampleLevelOption::kAll)));
    RunToEnd(m);
    const int32_t i = IndexOf(m, 8);
    ASSERT_TRUE(m.IsLevelCached(i));
    copies.push_back(m.GetLevelPath(i));
    EXPECT_EQ(copies.back(),
              "Prod:WS:VTPGB:CID00003:JID23456:8:" + std::string(p.folder) + ":P.PGB");
    Copy copy;
    ASSERT_TRUE(ReadCopy(copies.back(), copy));
    // Column 200 of the copy is page column 1600: inked on J18's page only.
    EXPECT_EQ(copy.pixels[200], p.inked > 1600 ? 255 : 0);
  }
  CWorkSpaceManager readAgain;
  ASSERT_TRUE(readAgain.SetFolder("Prod:WS:", 1 << 22));
  for (const std::string& copy : copies) EXPECT_TRUE(readAgain.IsListed(copy.c_str())) << copy;
}

// Pages whose names, or whose folders' names, differ only by case (J1 and
// j1 side by side in an input, as a client names its jobs' folders): each
// page's copies are its own, made from it and kept, whichever is made
// first. They shared one copy, each run taking the other's for stale: a red
// page said to be corrupt, or a copy made again and again without end.
TEST_F(DownSampleProduceTest, PagesWhoseNamesDifferOnlyByCaseHaveCopiesOfTheirOwn) {
  const struct {
    const char* first;
    const char* second;
  } pairs[] = {{"J1:Big.pgb", "j1:Big.pgb"}, {"big.pgb", "BIG.pgb"}, {"É1:p.pgb", "é1:p.pgb"}};
  for (const auto& pair : pairs) {
    SCOPED_TRACE(pair.first);
    const struct {
      const char* name;
      int32_t inked;  // columns inked from the left
    } pages[] = {{pair.first, 100}, {pair.second, 3000}};
    std::vector<std::unique_ptr<CRIPDownSampleManager>> managers;
    for (const auto& p : pages) {
      std::string posix = p.name;
      std::replace(posix.begin(), posix.end(), ':', '/');
      fs::create_directories(fs::path(volume.Posix("Jobs/" + posix)).parent_path());
      WritePage(OneBitPage(4000, 60, "Black", [&](int32_t x, int32_t) { return x < p.inked; }),
                posix);
      managers.push_back(std::make_unique<CRIPDownSampleManager>(&workSpace));
      ASSERT_TRUE(managers.back()->StartForFile(Request(p.name, DownSampleLevelOption::kAll)));
      RunToEnd(*managers.back());
    }
    EXPECT_NE(managers[0]->GetFactorCopyPath(8), managers[1]->GetFactorCopyPath(8));
    for (size_t k = 0; k < 2; ++k) {
      SCOPED_TRACE(pages[k].name);
      CRIPDownSampleManager& m = *managers[k];
      const int32_t i = IndexOf(m, 8);
      // Made once: the other page's run left it as it was.
      ASSERT_TRUE(m.IsLevelCached(i));
      EXPECT_TRUE(workSpace.IsListed(m.GetLevelPath(i).c_str()));
      Copy copy;
      ASSERT_TRUE(ReadCopy(m.GetLevelPath(i), copy));
      // Column 200 of the copy is page column 1600: inked on the second
      // page only.
      EXPECT_EQ(copy.pixels[200], pages[k].inked > 1600 ? 255 : 0);
    }
  }
}

// Copies that cannot be written where the cache names them: a link planted
// inside the WorkSpace in one of the copy's folders or in its place (to a
// folder or file outside that holds a file of the copy's name), a folder
// of the copy's name in its place (the copies of a page in a folder named
// like another page's copy) or a file in the place of one of its folders
// (the other order), a path longer than a path may be. The run
// fails in words that name the path, nothing outside is created, written
// or deleted, and the source still opens: the page was refused (its copies
// followed the link, deleting the file there as an unreadable copy, or
// the page could not be viewed without a word).
TEST_F(DownSampleProduceTest, CopiesThatCannotBeWrittenWhereNamedFailTheRunInWords) {
  const std::string longName = std::string(230, 'n') + ".pgb";
  const std::string job = "WS/VTPGB/CID00003/JID23456";
  const std::string jobHfs = "Prod:WS:VTPGB:CID00003:JID23456";
  const struct {
    const char* label;
    std::string page;
    std::function<void()> plant;
    const char* message;
    std::string path;
  } cases[] = {
      {"link to a folder", "P.pgb",
       [&] { fs::create_directory_symlink(volume.Posix("Outside"), volume.Posix(job)); },
       "Reduced copy not made: a link inside the WorkSpace is never followed.", jobHfs},
      {"link in the copy's place", "P.pgb",
       [&] {
         fs::create_directories(volume.Posix(job + "/8"));
         fs::create_symlink(volume.Posix("Outside/8/P.PGB"), volume.Posix(job + "/8/P.PGB"));
       },
       "Reduced copy not made: a link inside the WorkSpace is never followed.",
       jobHfs + ":8:P.PGB"},
      {"folder in the copy's place", "P.pgb",
       [&] { fs::create_directories(volume.Posix(job + "/8/P.PGB/Q")); },
       "Reduced copy not made: a folder of the copy's name is in its place in the WorkSpace.",
       jobHfs + ":8:P.PGB"},
      // The other order: another page's copy where this one needs a folder.
      {"file in a folder's place", "P.pgb",
       [&] {
         fs::create_directories(volume.Posix(job));
         std::ofstream(volume.Posix(job + "/8")) << "COPY";
       },
       "Reduced copy not made: a file is in the place of one of its folders in the WorkSpace.",
       jobHfs + ":8"},
      {"path too long", longName, [] {},
       "Reduced copy not made: its path in the WorkSpace would be longer than the 255 "
       "characters a path may have.",
       jobHfs + ":8:" + std::string(230, 'n') + ".PGB"},
  };
  // What lies outside: a file of the copy's name, as a copy would be
  // placed there.
  const auto outside = [&] {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(volume.Posix("Outside")))
      found.push_back(entry.path().string() + " " +
                      (entry.is_regular_file() ? std::to_string(entry.file_size()) : "folder"));
    return found;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(volume.Posix("WS"));
    fs::create_directories(volume.Posix("WS/VTPGB/CID00003"));
    fs::remove_all(volume.Posix("Outside"));
    fs::create_directories(volume.Posix("Outside/8"));
    std::ofstream(volume.Posix("Outside/8/P.PGB")) << "VICTIM";
    c.plant();
    const std::vector<std::string> before = outside();
    WritePage(OneBitPage(4000, 60, "Black", [](int32_t x, int32_t) { return x < 100; }), c.page);
    CRIPDownSampleManager m(&workSpace);
    EXPECT_TRUE(m.StartForFile(Request(c.page, DownSampleLevelOption::kAll)));
    EXPECT_EQ(m.GetState(), DownSampleState::kFailed);
    ASSERT_EQ(m.SourceErrors().size(), 1u);
    EXPECT_EQ(m.SourceErrors()[0].message, c.message);
    EXPECT_EQ(m.SourceErrors()[0].path, c.path);
    EXPECT_TRUE(m.SourceErrors()[0].showPath);
    // Asked again, the level fails again in the same words.
    EXPECT_TRUE(m.StartLevel(IndexOf(m, 8)));
    ASSERT_EQ(m.SourceErrors().size(), 1u);
    EXPECT_EQ(m.SourceErrors()[0].message, c.message);
    EXPECT_FALSE(m.IsLevelCached(IndexOf(m, 8)));
    m.DeleteCopies();
    EXPECT_EQ(outside(), before);
    std::ifstream victim(volume.Posix("Outside/8/P.PGB"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "VICTIM");
  }
  fs::remove_all(volume.Posix("WS"));
  fs::create_directories(volume.Posix("WS"));
}

// A page file written again under its name with the same pixel size and
// the same byte size (an uncompressed page ripped again; a corrected file
// copied over it within the second its date holds) while no view saw the
// change: a manager started on it never takes the old file's copies, makes
// them again from the new file, and a copy that records no stamp (made
// before copies recorded one) is stale once, then made again and kept.
TEST_F(DownSampleProduceTest, AFileWrittenAgainUnderItsNameNeverTakesTheOldCopies) {
  const auto page = [](int32_t left) {
    return OneBitPage(4000, 60, "Black", [=](int32_t x, int32_t) { return x >= left; });
  };
  const std::string file = volume.Posix("Jobs/P.pgb");
  enum class Replace { kRenamedOver, kWrittenInPlace };
  for (const Replace replace : {Replace::kRenamedOver, Replace::kWrittenInPlace}) {
    SCOPED_TRACE(replace == Replace::kRenamedOver ? "renamed over" : "written in place");
    WritePage(page(3900), "P.pgb");
    Copy before;
    std::string path;
    {
      CRIPDownSampleManager m(&workSpace);
      ASSERT_TRUE(m.StartForFile(Request("P.pgb", DownSampleLevelOption::kAll)));
      RunToEnd(m);
      path = m.GetFactorCopyPath(8);
      ASSERT_TRUE(ReadCopy(path, before));
    }
    const auto size = fs::file_size(file);
    const auto written = fs::last_write_time(file);
    WritePage(page(100), "P.new");
    ASSERT_EQ(fs::file_size(volume.Posix("Jobs/P.new")), size);
    if (replace == Replace::kRenamedOver) {
      fs::rename(volume.Posix("Jobs/P.new"), file);
    } else {
      fs::copy_file(volume.Posix("Jobs/P.new"), file, fs::copy_options::overwrite_existing);
      fs::remove(volume.Posix("Jobs/P.new"));
      fs::last_write_time(file, written + std::chrono::milliseconds(1));
    }
    CRIPDownSampleManager again(&workSpace);
    ASSERT_TRUE(again.StartForFile(Request("P.pgb", DownSampleLevelOption::kAll)));
    const int32_t i = IndexOf(again, 8);
    EXPECT_FALSE(again.IsLevelReady(i));
    RunToEnd(again);
    Copy after;
    ASSERT_TRUE(ReadCopy(path, after));
    ASSERT_EQ(after.pixels.size(), before.pixels.size());
    // The new page inks the row from its 100th pixel, the old one its end.
    EXPECT_NE(after.pixels[15], before.pixels[15]);
    EXPECT_EQ(after.pixels[495], before.pixels[495]);
  }

  // The identity without its stamp, as copies were written before; the
  // header keeps its length, so the copy reads as it did.
  std::string posix;
  {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("P.pgb", DownSampleLevelOption::kAll)));
    ASSERT_TRUE(m.IsLevelReady(IndexOf(m, 8)));
    posix = *platform::HfsToPosix(m.GetFactorCopyPath(8));
  }
  std::string bytes;
  {
    std::ifstream in(posix, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  const size_t stamp = bytes.find(" STAMP ");
  ASSERT_NE(stamp, std::string::npos);
  const size_t end = bytes.find(')', stamp);
  ASSERT_NE(end, std::string::npos);
  bytes.replace(stamp, end + 1 - stamp, ")" + std::string(end - stamp, ' '));
  std::ofstream(posix, std::ios::binary | std::ios::trunc) << bytes;
  for (const bool stale : {true, false}) {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("P.pgb", DownSampleLevelOption::kAll)));
    EXPECT_EQ(m.IsLevelReady(IndexOf(m, 8)), !stale);
    if (stale) RunToEnd(m);
  }
  std::ifstream in(posix, std::ios::binary);
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(in), {}).find(" STAMP "), std::string::npos);
}

TEST_F(DownSampleProduceTest, ACopyLeftUnfinishedIsNeverValid) {
  PgbLayout tall = OneBitPage(4000, 1000, "Black", [](int32_t x, int32_t) { return x < 500; });
  tall.bandHeight = 100;
  WritePage(tall, "Crash.pgb");
  uint64_t now = 0;
  platform::SetTickSource([&] { return ++now; });
  std::string copy;
  {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("Crash.pgb", DownSampleLevelOption::kAll)));
    ASSERT_TRUE(m.ProcessSlice(true));  // one band written, the file closed
    copy = m.GetFactorCopyPath(8);
    // What a crash here would leave behind.
    fs::copy_file(*platform::HfsToPosix(copy), volume.Posix("left.pgb"));
  }
  platform::SetTickSource({});
  EXPECT_FALSE(FileExists(copy.c_str()));  // an abandoned copy is deleted
  fs::copy_file(volume.Posix("left.pgb"), *platform::HfsToPosix(copy));
  CRIPDownSampleManager again(&workSpace);
  ASSERT_TRUE(again.StartForFile(Request("Crash.pgb", DownSampleLevelOption::kNone)));
  EXPECT_FALSE(again.IsLevelReady(IndexOf(again, 8)));
  EXPECT_FALSE(FileExists(copy.c_str()));
}

// A copy that records its source but cannot be read (cut short after its
// header, its band table overwritten) is deleted with a log line when the
// page is opened again, and its level is made again and offered: it used to
// count as ready and the level was refused on every later open.
TEST_F(DownSampleProduceTest, ADamagedCopyIsDeletedAndMadeAgain) {
  PgbLayout tall = OneBitPage(4000, 1000, "Black", [](int32_t x, int32_t y) { return x < y; });
  tall.bandHeight = 100;
  WritePage(tall, "Damaged.pgb");
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  const struct {
    const char* label;
    void (*damage)(const std::string& posix, size_t headerEnd);
  } cases[] = {
      {"cut after its header",
       [](const std::string& posix, size_t headerEnd) { fs::resize_file(posix, headerEnd + 12); }},
      {"band table overwritten",
       [](const std::string& posix, size_t headerEnd) {
         std::fstream f(posix, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(static_cast<std::streamoff>(headerEnd));
         const std::string garbage(64, '\xEE');
         f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
       }},
  };
  std::string copy;
  int32_t level = -1;
  {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("Damaged.pgb", DownSampleLevelOption::kAll)));
    RunToEnd(m);
    level = IndexOf(m, 8);
    ASSERT_TRUE(m.IsLevelReady(level));
    copy = m.GetLevelPath(level);
  }
  // Each case damages the copy the case before made again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    logged.clear();
    const std::string posix = *platform::HfsToPosix(copy);
    std::string bytes;
    int err = 0;
    ASSERT_TRUE(platform::ReadWholeFile(posix, 1 << 24, bytes, err));
    const size_t headerEnd = bytes.find("pgbimage");
    ASSERT_NE(headerEnd, std::string::npos);
    c.damage(posix, headerEnd + 8);

    CRIPDownSampleManager again(&workSpace);
    ASSERT_TRUE(again.StartForFile(Request("Damaged.pgb", DownSampleLevelOption::kNone)));
    EXPECT_FALSE(again.IsLevelCached(level));
    EXPECT_FALSE(FileExists(copy.c_str()));
    EXPECT_FALSE(workSpace.IsListed(copy.c_str()));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(logged[0].starts_with(posix + ": reduced copy cannot be read (")) << logged[0];
    EXPECT_TRUE(logged[0].ends_with("); it is deleted and made again")) << logged[0];
    ASSERT_TRUE(again.StartLevel(level));
    RunToEnd(again);
    EXPECT_TRUE(again.IsLevelCached(level));
    EXPECT_TRUE(again.IsLevelReady(level));
    CRIPPageBuffer remade;
    EXPECT_FALSE(remade.TryOpen({.path = copy.c_str()}));
  }
  platform::SetLogHandler({});
}

TEST_F(DownSampleProduceTest, BothByteOrdersGiveTheSameCopies) {
  auto ink = [](int32_t x, int32_t y) {
    return ((x * 7 + y * 13) % 11) < 4 || (x / 37 + y / 23) % 5 == 0;
  };
  std::vector<std::vector<uint8_t>> results;
  for (bool highFirst : {false, true}) {
    PgbLayout layout = OneBitPage(6001, 2003, "Black", ink);
    layout.highByteFirst = highFirst;
    layout.bandHeight = 50;
    const std::string name = highFirst ? "High.pgb" : "Low.pgb";
    WritePage(layout, name);
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request(name, DownSampleLevelOption::kAll)));
    RunToEnd(m);
    for (int32_t factor : {8, 16}) {
      Copy copy;
      ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(factor), copy)) << factor;
      results.push_back(copy.pixels);
    }
  }
  ASSERT_EQ(results.size(), 4u);
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(results[1], results[3]);
}

TEST_F(DownSampleProduceTest, ChannelsMadeApartGiveTheCopiesOfBandByBand) {
  // Three channels stored apart, as a RIP writes a plate of several inks,
  // wide enough for several bands of each level per source band. Made on a
  // channel pool and a write pool, every channel goes its own way through
  // the bands of a slice (one pool thread and the caller for three channels:
  // they run one after another too); slices end at every tick.
  PgbLayout layout = OneBitPage(9001, 700, "Cyan", [](int32_t x, int32_t y) {
    return ((x * 7 + y * 13) % 11) < 4 || (x / 37 + y / 23) % 5 == 0;
  });
  for (const char* name : {"Magenta", "Yellow"}) {
    PgbChannel channel = layout.channels[0];
    channel.name = name;
    // Each channel differs: its rows shifted.
    const size_t rowBytes = (9001 + 7) / 8, shift = rowBytes * (name[0] == 'M' ? 3 : 17);
    std::rotate(channel.raster.begin(), channel.raster.begin() + static_cast<std::ptrdiff_t>(shift),
                channel.raster.end());
    layout.channels.push_back(std::move(channel));
  }
  layout.style = 4;
  layout.bandHeight = 96;
  WritePage(layout, "Plate.pgb");
  std::vector<std::vector<Copy>> made;
  for (const bool apart : {false, true}) {
    SCOPED_TRACE(apart ? "channels apart" : "band by band");
    std::atomic<uint64_t> now{100};
    platform::SetTickSource([&now] { return now.fetch_add(1); });
    struct RealClock {
      ~RealClock() { platform::SetTickSource({}); }
    } restore;
    platform::WorkerPool channels(1), writes(2);
    CRIPDownSampleManager m(&workSpace);
    FileSourceRequest r = Request("Plate.pgb", DownSampleLevelOption::kAll);
    r.linearZoomSteps = true;
    ASSERT_TRUE(m.StartForFile(r));
    if (apart) {
      m.SetChannelPool(&channels);
      m.SetWritePool(&writes);
    }
    RunToEnd(m);
    std::vector<Copy> copies;
    for (int32_t i = 0; i < m.GetFactorCount(); ++i) {
      if (m.GetFactor(i) <= CDownSampleManager::kDrawnFactorLimit) continue;
      for (int32_t c = 0; c < 3; ++c) {
        Copy copy;
        ASSERT_TRUE(ReadCopy(m.GetLevelPath(i), copy, c)) << m.GetFactor(i);
        copies.push_back(std::move(copy));
      }
    }
    made.push_back(std::move(copies));
    workSpace.DeleteAll();
  }
  ASSERT_EQ(made[0].size(), made[1].size());
  ASSERT_GE(made[0].size(), 3u * 8);
  for (size_t i = 0; i < made[0].size(); ++i) {
    SCOPED_TRACE("copy " + std::to_string(i / 3) + ", channel " + std::to_string(i % 3));
    EXPECT_EQ(made[0][i].width, made[1][i].width);
    EXPECT_EQ(made[0][i].height, made[1][i].height);
    EXPECT_EQ(made[0][i].coverage, made[1][i].coverage);
    EXPECT_TRUE(made[0][i].pixels == made[1][i].pixels);
  }
}

TEST_F(DownSampleProduceTest, AFailedFinalHeaderLeavesNoCopy) {
  WritePage(OneBitPage(4000, 60, "Black", [](int32_t x, int32_t) { return x < 100; }), "F.pgb");
  CRIPDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(Request("F.pgb", DownSampleLevelOption::kAll)));
  ASSERT_TRUE(m.ProcessSlice(false));
  ASSERT_EQ(m.GetState(), DownSampleState::kComplete);
  const int32_t i = IndexOf(m, 8);
  const std::string copy = m.GetLevelPath(i);
  platform::SetFileHook([&](const platform::FileEvent& e) {
    return e.op == platform::FileOp::Write && e.offset == 0 ? EIO : 0;
  });
  EXPECT_FALSE(m.FinishProduction());
  platform::SetFileHook({});
  // The run failed, and keeps why: the first copy that could not be written.
  EXPECT_EQ(m.GetState(), DownSampleState::kFailed);
  ASSERT_EQ(m.SourceErrors().size(), 1u);
  EXPECT_EQ(m.SourceErrors()[0].code, PageErrorCode::kWrite);
  EXPECT_EQ(m.SourceErrors()[0].message, "File write error (input/output error).");
  EXPECT_FALSE(m.IsLevelReady(i));
  EXPECT_FALSE(FileExists(copy.c_str()));
  EXPECT_FALSE(workSpace.IsListed(copy.c_str()));
}

// Copies begun on a full disk: the band tables written as the copies are
// opened fail. The run fails with the disk's words and leaves no file: an
// empty copy would pass for a level being made, never made again.
TEST_F(DownSampleProduceTest, CopiesBegunOnAFullDiskLeaveNoFile) {
  WritePage(OneBitPage(4000, 60, "Black", [](int32_t x, int32_t) { return x < 100; }), "F.pgb");
  CRIPDownSampleManager m(&workSpace);
  platform::SetFileHook([](const platform::FileEvent& e) {
    return e.op == platform::FileOp::Write && e.path.find("/WS/") != std::string::npos ? ENOSPC : 0;
  });
  const bool started = m.StartForFile(Request("F.pgb", DownSampleLevelOption::kAll));
  platform::SetFileHook({});
  EXPECT_FALSE(started);
  EXPECT_EQ(m.GetState(), DownSampleState::kFailed);
  ASSERT_EQ(m.SourceErrors().size(), 1u);
  EXPECT_EQ(m.SourceErrors()[0].message, "File write error (disk full).");
  for (const auto& entry : fs::recursive_directory_iterator(volume.Posix("WS")))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
}

// The disk fills while the copies are being written: the run fails and the
// copies cut short go with it. Kept, they counted as levels being made, so
// the view never asked for them again once the disk had space.
TEST_F(DownSampleProduceTest, CopiesCutShortByAFullDiskGoAndAreMadeAgain) {
  // Noise: the copies do not fit the writers' buffers, and are written
  // while the slices run.
  WritePage(OneBitPage(8000, 4800, "Black",
                       [](int32_t x, int32_t y) {
                         return ((uint32_t(x) * 2654435761u) ^ (uint32_t(y) * 40503u)) >> 13 & 1;
                       }),
            "F.pgb");
  CRIPDownSampleManager m(&workSpace);
  ASSERT_TRUE(m.StartForFile(Request("F.pgb", DownSampleLevelOption::kAll)));
  const int32_t i = IndexOf(m, 8);
  ASSERT_TRUE(FileExists(m.GetLevelPath(i).c_str()));
  platform::SetFileHook([](const platform::FileEvent& e) {
    return e.op == platform::FileOp::Write && e.path.find("/WS/") != std::string::npos ? ENOSPC : 0;
  });
  bool failed = false;
  for (int slice = 0; slice < 1000 && (m.GetState() == DownSampleState::kProducing ||
                                       m.GetState() == DownSampleState::kStarted);
       ++slice)
    if (!m.ProcessSlice(false)) failed = true;
  platform::SetFileHook({});
  EXPECT_TRUE(failed);
  EXPECT_EQ(m.GetState(), DownSampleState::kFailed);
  ASSERT_EQ(m.SourceErrors().size(), 1u);
  EXPECT_EQ(m.SourceErrors()[0].message, "File write error (disk full).");
  for (int32_t k = 1; k < m.GetFactorCount(); ++k) EXPECT_FALSE(m.IsLevelCached(k)) << k;
  for (const auto& entry : fs::recursive_directory_iterator(volume.Posix("WS")))
    EXPECT_FALSE(entry.is_regular_file()) << entry.path();
  // Space given back, the level asked for is made.
  ASSERT_TRUE(m.StartLevel(i));
  RunToEnd(m);
  EXPECT_TRUE(m.IsLevelCached(i));
  EXPECT_TRUE(m.IsLevelReady(i));
}

// The final level's copy closed between slices: a full disk as it is
// closed, or a file that cannot be opened again, fails the run with the
// disk's words; a run left producing would never be said nor made again.
TEST_F(DownSampleProduceTest, TheFinalCopyFailingBetweenSlicesFailsTheRun) {
  PgbLayout tall = OneBitPage(4000, 1000, "Black", [](int32_t x, int32_t) { return x < 500; });
  tall.bandHeight = 100;
  WritePage(tall, "Tall.pgb");
  struct Case {
    const char* name;
    platform::FileOp op;
    int error;
    bool closeFirst;
    const char* message;
  } cases[] = {
      {"full as it closes", platform::FileOp::Write, ENOSPC, false,
       "File write error (disk full)."},
      {"not opened again", platform::FileOp::Open, EACCES, true,
       "File open error (no permission)."},
  };
  uint64_t now = 0;
  platform::SetTickSource([&] { return ++now; });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("Tall.pgb", DownSampleLevelOption::kAll)));
    ASSERT_TRUE(m.IsProducingFinalLevel());
    if (c.closeFirst) {
      ASSERT_TRUE(m.ProcessSlice(true));
    }
    const Case* hooked = &c;
    platform::SetFileHook([hooked](const platform::FileEvent& e) {
      return e.op == hooked->op && e.path.find("/WS/") != std::string::npos ? hooked->error : 0;
    });
    const bool sliced = m.ProcessSlice(true);
    platform::SetFileHook({});
    EXPECT_FALSE(sliced);
    EXPECT_EQ(m.GetState(), DownSampleState::kFailed);
    ASSERT_EQ(m.SourceErrors().size(), 1u);
    EXPECT_EQ(m.SourceErrors()[0].message, c.message);
    EXPECT_FALSE(m.SourceErrors()[0].path.empty());
    workSpace.DeleteAll();
  }
  platform::SetTickSource({});
}

TEST_F(DownSampleProduceTest, AreaCoverageAndOlderHeaders) {
  // 4000 x 64 pages: the factor-8 copy is 500 x 8; a block of 8 x 8 page
  // pixels is one pixel of the copy.
  struct Case {
    const char* name;
    bool (*ink)(int32_t, int32_t);
    double coverage;
  } cases[] = {
      {"blank", [](int32_t, int32_t) { return false; }, 0},
      {"one pixel", [](int32_t x, int32_t y) { return x < 8 && y < 8; }, 0.1},
      {"all", [](int32_t, int32_t) { return true; }, 100},
      {"all but one", [](int32_t x, int32_t y) { return x >= 8 || y >= 8; }, 99.9},
      {"a quarter", [](int32_t x, int32_t) { return x < 1000; }, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WritePage(OneBitPage(4000, 64, "Black", c.ink), "Cov.pgb");
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("Cov.pgb", DownSampleLevelOption::kAll)));
    RunToEnd(m);
    Copy copy;
    ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(8), copy));
    EXPECT_DOUBLE_EQ(copy.coverage, c.coverage);
    workSpace.DeleteAll();
  }

  // Eight channels on a copy of 507 x 8 pixels, channel c inking every
  // third block and c + 1 more: each coverage takes all its decimals, and
  // the final header still fits where the copy's first one was.
  constexpr int32_t kBlocks = 507 * 8;
  PgbLayout inks = OneBitPage(4056, 64, "Ink0", [](int32_t, int32_t) { return false; });
  inks.style = 4;
  for (int32_t c = 1; c < 8; ++c) {
    inks.channels.push_back(inks.channels[0]);
    inks.channels.back().name = "Ink" + std::to_string(c);
  }
  const auto inked = [](int32_t c, int32_t b) {
    return b % 3 == 0 || (b % 3 == 1 && b < 3 * (c + 1));
  };
  for (int32_t c = 0; c < 8; ++c)
    for (int32_t b = 0; b < kBlocks; ++b)
      for (int32_t r = 0; inked(c, b) && r < 8; ++r)
        inks.channels[static_cast<size_t>(c)]
            .raster[static_cast<size_t>((b / 507 * 8 + r) * 507 + b % 507)] = 0xFF;
  WritePage(inks, "Inks.pgb");
  {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("Inks.pgb", DownSampleLevelOption::kAll)));
    RunToEnd(m);
    ASSERT_TRUE(m.IsLevelReady(IndexOf(m, 8)));
    for (int32_t c = 0; c < 8; ++c) {
      Copy copy;
      ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(8), copy, c)) << c;
      EXPECT_NEAR(copy.coverage, (kBlocks / 3 + c + 1) * 100.0 / kBlocks, 1e-6) << c;
    }
    workSpace.DeleteAll();
  }

  // A version-10 page (32-bit band offsets, no colorant dictionary): the
  // copy says version 11 for its 64-bit offsets, reads back with the same
  // pixels, and carries the coverage in its device specifier.
  PgbLayout page = OneBitPage(4000, 64, "Black", [](int32_t x, int32_t) { return x < 1000; });
  WritePage(page, "New.pgb");
  page.version = 10;
  WritePage(page, "Old.pgb");
  Copy copies[2];
  int k = 0;
  for (const char* name : {"New.pgb", "Old.pgb"}) {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request(name, DownSampleLevelOption::kAll)));
    RunToEnd(m);
    ASSERT_TRUE(ReadCopy(m.GetFactorCopyPath(8), copies[k++])) << name;
  }
  EXPECT_EQ(copies[0].pixels, copies[1].pixels);
  EXPECT_NE(copies[1].header.find("/PageHeaderVersion 11"), std::string::npos);
  EXPECT_NE(copies[1].header.find("[\n\t\t1\n\t\t25\n\t\t0\n"), std::string::npos)
      << copies[1].header;
}

// A copy's header takes the keys its reader reads: a level's resolution
// with its fraction, and the keys that say a composite's layout to the
// reader of its header version. A key that version does not read may be
// missing from the source.
TEST_F(DownSampleProduceTest, CopyHeadersHoldWhatTheirReaderReads) {
  PgbLayout page = OneBitPage(4000, 64, "Black", [](int32_t x, int32_t) { return x < 1000; });
  page.xResolution = 2405;
  page.yResolution = 2404;
  WritePage(page, "Res.pgb");
  {
    CRIPDownSampleManager m(&workSpace);
    ASSERT_TRUE(m.StartForFile(Request("Res.pgb", DownSampleLevelOption::kAll)));
    RunToEnd(m);
    CRIPPageBuffer copy;
    ASSERT_TRUE(copy.Open(OpenRequest{.path = m.GetFactorCopyPath(8).c_str()}));
    EXPECT_DOUBLE_EQ(copy.GetXResolution(false), 300.625);
    EXPECT_DOUBLE_EQ(copy.GetYResolution(false), 300.5);
    workSpace.DeleteAll();
  }

  // A key is taken out of the source by changing its last letter, which
  // keeps the file's layout.
  const struct {
    int32_t version;
    const char* key;  // taken out, or null
    bool made;
  } cases[] = {
      {19, nullptr, true},             // no /ColorType, /ColorBits, /ColorValues, /ColorName
      {19, "/ColorantFamily", false},  // the composite would be of no known family
      {10, nullptr, true},             // no /NumChannels, /ColorantFamily
      {10, "/ColorValues", false},     // the composite's channels would have no places
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " " + (c.key ? c.key : "-"));
    page.version = c.version;
    WritePage(page, "Sep.pgb");
    if (c.key) {
      const std::string path = volume.Posix("Jobs/Sep.pgb");
      std::ifstream in(path, std::ios::binary);
      std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      in.close();
      const size_t at = bytes.find(c.key);
      ASSERT_NE(at, std::string::npos);
      bytes[at + std::strlen(c.key) - 1] = 'Z';
      std::ofstream(path, std::ios::binary) << bytes;
    }
    CRIPPageBuffer separation;
    ASSERT_TRUE(separation.Open(OpenRequest{.path = "Prod:Jobs:Sep.pgb"}));
    separation.ShowSeparation(0);
    CRIPDownSampleManager composite(&workSpace);
    composite.SetPageSelection(7, 0);
    CompositeSourceRequest r;
    r.separations = {&separation};
    r.mode = CompositeMode::kBetter;
    r.option = DownSampleLevelOption::kAll;
    r.connectionId = 3;
    r.jobId = 9;
    r.workSpaceFolder = "Prod:WS:";
    EXPECT_EQ(composite.StartForComposite(r), c.made);
    if (c.made) {
      RunToEnd(composite);
      CRIPPageBuffer copy;
      ASSERT_TRUE(copy.Open(OpenRequest{.path = composite.GetFactorCopyPath(8).c_str()}));
      EXPECT_EQ(copy.channelCount, 3);
      EXPECT_EQ(copy.colorantFamily, ColorantFamily::kRGB);
      EXPECT_EQ(copy.interleavingStyle, InterleavingStyle::kBand);
    }
    workSpace.DeleteAll();
  }
}

TEST_F(DownSampleProduceTest, DotGainGoesThroughThePagesPatternTables) {
  auto ink = [](int32_t x, int32_t y) { return (x % 6 < 2 && y % 6 < 3) || (x + y) % 17 == 0; };
  const PgbLayout layout = OneBitPage(4000, 200, "Black", ink);
  WritePage(layout, "Dot.pgb");
  DotGainSet set;
  set.GetEntry(0).SetEnabled(true);
  set.GetEntry(0).laserDot = 2.2f;

  CRIPDownSampleManager plain(&workSpace), gained(&workSpace);
  ASSERT_TRUE(plain.StartForFile(Request("Dot.pgb", DownSampleLevelOption::kAll)));
  RunToEnd(plain);
  gained.SetDotGain(true, set);
  ASSERT_TRUE(gained.StartForFile(Request("Dot.pgb", DownSampleLevelOption::kAll)));
  RunToEnd(gained);
  ASSERT_NE(gained.GetFactorCopyPath(8), plain.GetFactorCopyPath(8));
  Copy without, with;
  ASSERT_TRUE(ReadCopy(plain.GetFactorCopyPath(8), without));
  ASSERT_TRUE(ReadCopy(gained.GetFactorCopyPath(8), with));
  EXPECT_NE(with.pixels, without.pixels);

  // The same tables the page draws with, through the resampler directly.
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open(OpenRequest{.path = "Prod:Jobs:Dot.pgb"}));
  page.SetDotGainSet(true, set);
  ASSERT_TRUE(page.BuildPatternTables(set));
  ASSERT_NE(page.ChannelPatternTable(0), nullptr);
  Raster source(4000, 200, 1);
  for (int32_t y = 0; y < 200; ++y)
    for (int32_t x = 0; x < 4000; ++x)
      if (ink(x, y)) source.Set(x, y, 1);
  EXPECT_EQ(rastertest::ResampleWhole(8, source, with.width, with.height,
                                      page.ChannelPatternTable(0), true),
            with.pixels);
}

// A separation as Ghostscript's tiffsep1 writes it, whose set bits are
// blank paper: at the largest laser dot its copies add ink only around the
// patch, not on the paper, nor along the page's edges, so the coverage
// stays the patch's (12.5 %) but for a rim two pixels wide.
TEST_F(DownSampleProduceTest, DotGainOnANegatedSeparationLeavesThePaperBlank) {
  const std::string ps = volume.Posix("patch.ps");
  std::ofstream(ps) << "0 0 0 1 setcmykcolor 36 9 36 18 rectfill showpage\n";
  if (!ShellOk("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r1200 -g2400x600 "
               "-sOutputFile=" +
               volume.Posix("Jobs/p.tif") + " " + ps + " >/dev/null 2>&1"))
    GTEST_SKIP() << "Ghostscript missing";
  const std::string name = "p(Black).tif";
  DotGainSet set;
  set.GetEntry(0).SetEnabled(true);
  set.GetEntry(0).laserDot = 4.0f;
  CTIFFDownSampleManager plain(&workSpace), gained(&workSpace);
  ASSERT_TRUE(plain.StartForFile(Request(name, DownSampleLevelOption::kAll)));
  RunToEnd(plain);
  gained.SetDotGain(true, set);
  ASSERT_TRUE(gained.StartForFile(Request(name, DownSampleLevelOption::kAll)));
  RunToEnd(gained);
  Copy without, with;
  ASSERT_TRUE(ReadCopy(plain.GetFactorCopyPath(8), without));
  ASSERT_TRUE(ReadCopy(gained.GetFactorCopyPath(8), with));
  EXPECT_NEAR(without.coverage, 12.5, 0.1);
  EXPECT_GE(with.coverage, without.coverage);
  EXPECT_LT(with.coverage, without.coverage + 0.3);
  // The paper along the edges, as the copy without dot gain has it.
  ASSERT_EQ(with.width, without.width);
  ASSERT_EQ(with.height, without.height);
  for (int32_t x = 0; x < with.width; ++x)
    for (int32_t y : {0, with.height - 1})
      ASSERT_EQ(with.pixels[static_cast<size_t>(y) * with.width + x],
                without.pixels[static_cast<size_t>(y) * with.width + x])
          << x << "," << y;
  for (int32_t y = 0; y < with.height; ++y)
    for (int32_t x : {0, with.width - 1})
      ASSERT_EQ(with.pixels[static_cast<size_t>(y) * with.width + x],
                without.pixels[static_cast<size_t>(y) * with.width + x])
          << x << "," << y;
}

// A one-bit TIFF plate whose set bits are blank paper
// (PhotometricInterpretation 1, as RIPs write negated separations): the
// pixels for which `ink(x, y)` holds are clear.
template <typename Ink>
bool WriteNegatedPlate(const std::string& posix, int32_t w, int32_t h, Ink ink) {
  TIFF* t = TIFFOpen(posix.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 2400.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 2400.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  std::vector<uint8_t> row(static_cast<size_t>((w + 7) / 8));
  bool ok = true;
  for (int32_t y = 0; y < h && ok; ++y) {
    std::fill(row.begin(), row.end(), 0);
    for (int32_t x = 0; x < w; ++x)
      if (!ink(x, y)) row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
    ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
  }
  TIFFClose(t);
  return ok;
}

// Negated plates of odd sizes: every copy of a blank one is blank paper up
// to its right edge and foot (the blocks there hold fewer pixels of the
// page, and nothing beyond it counts as ink), and the copies' coverage is
// the figure of the plate's own pixels, with and without dot gain.
TEST_F(DownSampleProduceTest, CopiesOfNegatedPlatesCountOnlyThePlatesPixels) {
  const int32_t w = 4111, h = 2093;  // no factor of the copies divides either
  const auto forty = [](int32_t x, int32_t y) { return (x * 7 + y * 3) % 10 < 4; };
  int64_t inked = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) inked += forty(x, y) ? 1 : 0;
  struct Case {
    const char* name;
    bool blank, dotGain;
  } cases[] = {{"blank", true, false},
               {"blank, dot gain", true, true},
               {"40 %", false, false},
               {"40 %, dot gain", false, true}};
  const double counted = static_cast<double>(inked) * 100.0 / (double{w} * h);
  ASSERT_NEAR(counted, 40, 0.1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = c.blank ? "b(Black).tif" : "f(Black).tif";
    ASSERT_TRUE(c.blank ? WriteNegatedPlate(volume.Posix("Jobs/" + name), w, h,
                                            [](int32_t, int32_t) { return false; })
                        : WriteNegatedPlate(volume.Posix("Jobs/" + name), w, h, forty));
    CTIFFDownSampleManager m(&workSpace);
    if (c.dotGain) {
      DotGainSet set;
      set.GetEntry(0).SetEnabled(true);
      set.GetEntry(0).laserDot = 1.2f;
      m.SetDotGain(true, set);
    }
    ASSERT_TRUE(m.StartForFile(Request(name, DownSampleLevelOption::kAll)));
    RunToEnd(m);
    int32_t copies = 0;
    for (int32_t i = 1; i < m.GetFactorCount(); ++i) {
      const int32_t factor = m.GetFactor(i);
      if (!m.IsLevelCached(i)) continue;  // read from the page by its reader
      ++copies;
      Copy copy;
      ASSERT_TRUE(ReadCopy(m.GetLevelPath(i), copy)) << factor;
      ASSERT_EQ(copy.width, (w + factor - 1) / factor);
      if (c.blank) {
        for (size_t p = 0; p < copy.pixels.size(); ++p)
          ASSERT_EQ(copy.pixels[p], 255)
              << "factor " << factor << " at " << p % static_cast<size_t>(copy.width) << ","
              << p / static_cast<size_t>(copy.width);
        EXPECT_EQ(copy.coverage, 0) << factor;
      } else if (!c.dotGain) {
        EXPECT_NEAR(copy.coverage, counted, 0.2) << factor;
      } else {
        EXPECT_GT(copy.coverage, counted) << factor;  // the dots grow
      }
    }
    EXPECT_GE(copies, 2);
    workSpace.DeleteAll();
  }
}

// A composite is found again by its page id: its copies record the stamps
// of its separations' files, so a page whose file was written again, or
// viewed from files another composite did not draw, makes its own.
TEST_F(DownSampleProduceTest, CompositeCopiesKnowTheirSeparationsFiles) {
  WritePage(OneBitPage(4000, 60, "Black", [](int32_t x, int32_t) { return x < 100; }), "S.pgb");
  CRIPPageBuffer separation;
  ASSERT_TRUE(separation.Open(OpenRequest{.path = "Prod:Jobs:S.pgb"}));
  separation.ShowSeparation(0);
  FileStamp opened;
  ASSERT_TRUE(GetFileStamp("Prod:Jobs:S.pgb", opened));
  FileStamp rewritten = opened;
  rewritten.modifiedNanoseconds += 1;
  for (const auto& [stamp, ready] :
       {std::pair{opened, false}, std::pair{opened, true}, std::pair{rewritten, false}}) {
    CRIPDownSampleManager composite(&workSpace);
    composite.SetPageSelection(7, 0);
    CompositeSourceRequest r;
    r.separations = {&separation};
    r.stamps = {stamp};
    r.option = DownSampleLevelOption::kAll;
    r.connectionId = 3;
    r.jobId = 9;
    r.workSpaceFolder = "Prod:WS:";
    ASSERT_TRUE(composite.StartForComposite(r));
    EXPECT_EQ(composite.IsLevelReady(IndexOf(composite, 8)), ready);
    if (!ready) RunToEnd(composite);
  }
}

TEST_F(DownSampleProduceTest, CompositeCopiesAreTheRenderedPageReduced) {
  const int32_t w = 5000, h = 900;
  PgbLayout cyan =
      OneBitPage(w, h, "Cyan", [](int32_t x, int32_t y) { return (x / 40 + y / 30) % 3 == 0; });
  cyan.channels[0].rgb[0] = 0;
  PgbLayout magenta = OneBitPage(w, h, "Magenta", [](int32_t x, int32_t y) { return x > y * 4; });
  magenta.channels[0].rgb[1] = 0;
  WritePage(cyan, "Page_C.pgb");
  WritePage(magenta, "Page_M.pgb");
  CRIPPageBuffer c, m;
  ASSERT_TRUE(c.Open(OpenRequest{.path = "Prod:Jobs:Page_C.pgb"}));
  ASSERT_TRUE(m.Open(OpenRequest{.path = "Prod:Jobs:Page_M.pgb"}));
  c.ShowSeparation(0);
  m.ShowSeparation(0);
  c.SetGreyDisplay(true);  // a view setting the copy must not take over

  CRIPDownSampleManager composite(&workSpace);
  composite.SetPageSelection(-5, 0);
  CompositeSourceRequest r;
  r.separations = {&c, &m};
  r.mode = CompositeMode::kBetter;
  r.option = DownSampleLevelOption::kAll;
  r.connectionId = 3;
  r.jobId = 9;
  r.workSpaceFolder = "Prod:WS:";
  ASSERT_TRUE(composite.StartForComposite(r));
  RunToEnd(composite);
  const std::string path = composite.GetFactorCopyPath(8);
  EXPECT_NE(path.find(":Better:8:PID00005:Pos:CMM.PGB"), std::string::npos) << path;
  EXPECT_TRUE(c.greyDisplay);

  // The whole page rendered at once with the copy's settings, then reduced.
  c.SetGreyDisplay(false);
  c.SetColorMode(1);
  m.SetColorMode(1);
  CBitmap preview;
  SCompositeState state;
  RenderRequest q;
  q.x1 = w - 1;
  q.y1 = h - 1;
  q.preview = &preview;
  q.state = &state;
  ASSERT_TRUE(c.Render(q));
  q.first = false;
  ASSERT_TRUE(m.Render(q));
  c.ResolvePreview(&preview, state);
  ASSERT_TRUE(preview.SplitPlanes());
  for (int32_t channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    Copy copy;
    ASSERT_TRUE(ReadCopy(path, copy, channel));
    Raster plane(w, h, 8);
    std::copy_n(preview.Plane(channel), int64_t{w} * h, plane.data.begin());
    EXPECT_EQ(rastertest::ResampleWhole(8, plane, copy.width, copy.height), copy.pixels);
    const auto [low, high] = std::minmax_element(copy.pixels.begin(), copy.pixels.end());
    EXPECT_LT(*low, 100);  // inks and paper both reach the copy
    EXPECT_GT(*high, 200);
  }
}

}  // namespace

TEST_F(DownSampleProduceTest, CopiesOfBlocksStraightFromTheirRowsAreTheSameFiles) {
  // Every copy of a 1-bit page, with the power-of-two steps and with the
  // linear ones (2, 3, 5 and 7 from the page, the rest from copies), made
  // through the resampler's accumulators and with whole blocks taken
  // straight from their rows, counted word by word and (where the
  // processor has them) with vectors: the same files byte for byte. Bands
  // of 50 rows cut blocks of every kind but 2 and 5 across bands.
  WritePage(
      [] {
        PgbLayout layout = OneBitPage(6001, 1203, "Black", [](int32_t x, int32_t y) {
          return ((x * 7 + y * 13) % 11) < 4 || (x / 37 + y / 23) % 5 == 0;
        });
        layout.bandHeight = 50;
        return layout;
      }(),
      "Blocks.pgb");
  struct Restore {
    ~Restore() {
      AllowDirectBlocks(true);
      AllowByteVectors(true);
    }
  } restore;
  for (const bool linear : {false, true}) {
    SCOPED_TRACE(linear ? "linear steps" : "powers of two");
    std::vector<std::vector<char>> made[3];
    for (const int route : {0, 1, 2}) {
      AllowDirectBlocks(route != 0);
      AllowByteVectors(route == 2);
      CRIPDownSampleManager m(&workSpace);
      FileSourceRequest r = Request("Blocks.pgb", DownSampleLevelOption::kAll);
      r.linearZoomSteps = linear;
      ASSERT_TRUE(m.StartForFile(r));
      RunToEnd(m);
      for (int32_t i = 0; i < m.GetFactorCount(); ++i) {
        if (m.GetFactor(i) <= CDownSampleManager::kDrawnFactorLimit) continue;
        std::string posix;
        ASSERT_TRUE(PathToFileRef(m.GetLevelPath(i).c_str(), &posix)) << m.GetLevelPath(i);
        std::ifstream in(posix, std::ios::binary);
        ASSERT_TRUE(in) << posix;
        made[route].emplace_back(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
      }
      workSpace.DeleteAll();
    }
    ASSERT_GE(made[0].size(), 2u);
    for (const int route : {1, 2}) {
      ASSERT_EQ(made[0].size(), made[route].size());
      for (size_t i = 0; i < made[0].size(); ++i)
        EXPECT_TRUE(made[0][i] == made[route][i]) << "route " << route << " copy " << i;
    }
  }
}

TEST_F(DownSampleProduceTest, LevelsMadeInStripsOnSeveralThreadsAreTheSameFiles) {
  // A level whose steps reduce by whole rows is made in strips of the
  // page's rows on the channel pool, each strip of each channel on its own
  // resamplers: its file is the one made band by band on one thread, byte
  // for byte, for every factor of the linear steps, with bands that cut
  // the blocks and strips of several bands, two and three channels, one
  // and four threads, and slices that end after every band (jobs put off
  // and taken up again).
  struct Case {
    int32_t width, height, bandHeight, channels;
  };
  const Case cases[] = {{3001, 1203, 50, 3}, {6043, 1999, 7, 2}, {4097, 1500, 96, 3}};
  for (const Case& c : cases) {
    PgbLayout layout = OneBitPage(c.width, c.height, "Cyan", [](int32_t x, int32_t y) {
      return ((x * 7 + y * 13) % 11) < 4 || (x / 37 + y / 23) % 5 == 0;
    });
    for (int32_t k = 1; k < c.channels; ++k) {
      PgbChannel channel = layout.channels[0];
      channel.name = k == 1 ? "Magenta" : "Yellow";
      const size_t rowBytes = (static_cast<size_t>(c.width) + 7) / 8;
      std::rotate(channel.raster.begin(),
                  channel.raster.begin() + static_cast<std::ptrdiff_t>(rowBytes * (5 * k + 3)),
                  channel.raster.end());
      layout.channels.push_back(std::move(channel));
    }
    layout.style = 4;
    layout.bandHeight = c.bandHeight;
    WritePage(layout, "Strips.pgb");
    CRIPDownSampleManager plan(&workSpace);
    FileSourceRequest r = Request("Strips.pgb", DownSampleLevelOption::kAll);
    r.linearZoomSteps = true;
    ASSERT_TRUE(plan.StartForFile(r));
    plan.Stop();
    int32_t stripped = 0;
    for (int32_t index = 0; index < plan.GetFactorCount(); ++index) {
      if (plan.GetFactor(index) <= CDownSampleManager::kDrawnFactorLimit) continue;
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", bands of " +
                   std::to_string(c.bandHeight) + ", factor " +
                   std::to_string(plan.GetFactor(index)));
      std::vector<char> made[3];
      bool strips[3] = {};
      for (const int32_t threads : {0, 1, 4}) {
        std::atomic<uint64_t> now{100};
        if (threads == 4) platform::SetTickSource([&now] { return now.fetch_add(1); });
        struct RealClock {
          ~RealClock() { platform::SetTickSource({}); }
        } restore;
        std::unique_ptr<platform::WorkerPool> channels, writes;
        CRIPDownSampleManager m(&workSpace);
        ASSERT_TRUE(m.StartForFile(r));
        ASSERT_TRUE(m.StartLevel(index));
        if (threads > 0) {
          channels = std::make_unique<platform::WorkerPool>(threads);
          writes = std::make_unique<platform::WorkerPool>(1);
          m.SetChannelPool(channels.get());
          m.SetWritePool(writes.get());
        }
        ASSERT_TRUE(m.ProcessSlice(true));
        const int32_t at = threads == 0 ? 0 : threads == 1 ? 1 : 2;
        strips[at] = m.MakesStrips();
        RunToEnd(m);
        std::string posix;
        ASSERT_TRUE(PathToFileRef(m.GetLevelPath(index).c_str(), &posix));
        std::ifstream in(posix, std::ios::binary);
        ASSERT_TRUE(in) << posix;
        made[at].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        workSpace.DeleteAll();
      }
      EXPECT_FALSE(strips[0]);
      EXPECT_EQ(strips[1], strips[2]);
      stripped += strips[2];
      ASSERT_FALSE(made[0].empty());
      EXPECT_TRUE(made[0] == made[1]);
      EXPECT_TRUE(made[0] == made[2]);
    }
    // Levels of several factors go in strips on each of these pages.
    EXPECT_GE(stripped, 2);
  }
}

TEST_F(DownSampleProduceTest, LevelMadeInStripsStoppedLeavesNoFile) {
  // Stopped or deleted half way through its strips, a level's copy is
  // deleted: no file of it is left, and the next run makes it whole.
  PgbLayout layout =
      OneBitPage(3001, 1600, "Cyan", [](int32_t x, int32_t y) { return (x / 9 + y / 5) % 3 == 0; });
  PgbChannel black = layout.channels[0];
  black.name = "Black";
  layout.channels.push_back(std::move(black));
  layout.style = 4;
  layout.bandHeight = 40;
  WritePage(layout, "Stop.pgb");
  std::atomic<uint64_t> now{100};
  platform::SetTickSource([&now] { return now.fetch_add(1); });
  struct RealClock {
    ~RealClock() { platform::SetTickSource({}); }
  } restore;
  platform::WorkerPool channels(3), writes(1);
  FileSourceRequest r = Request("Stop.pgb", DownSampleLevelOption::kAll);
  r.linearZoomSteps = true;
  for (const bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "deleted" : "stopped");
    std::string path;
    {
      CRIPDownSampleManager m(&workSpace);
      ASSERT_TRUE(m.StartForFile(r));
      int32_t index = -1;
      for (int32_t i = 0; i < m.GetFactorCount(); ++i)
        if (m.GetFactor(i) == 5) index = i;
      ASSERT_GE(index, 0);
      ASSERT_TRUE(m.StartLevel(index));
      m.SetChannelPool(&channels);
      m.SetWritePool(&writes);
      for (int32_t s = 0; s < 6; ++s) ASSERT_TRUE(m.ProcessSlice(false));
      ASSERT_TRUE(m.MakesStrips());
      EXPECT_NE(m.GetState(), DownSampleState::kComplete);
      path = m.GetLevelPath(index);
      std::string posix;
      ASSERT_TRUE(PathToFileRef(path.c_str(), &posix));
      EXPECT_TRUE(fs::exists(posix));
      if (!destroy) {
        m.Stop();
        EXPECT_FALSE(fs::exists(posix));
        ASSERT_TRUE(m.StartLevel(index));
        RunToEnd(m);
        EXPECT_TRUE(m.IsLevelReady(index));
      }
      if (destroy) path = posix;
    }
    if (destroy) {
      EXPECT_FALSE(fs::exists(path));
    }
    workSpace.DeleteAll();
  }
}
