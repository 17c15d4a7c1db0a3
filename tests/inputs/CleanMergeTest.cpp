// The clean and merge engines: planted pixels, a reference clean of a
// random page, and merges of Ghostscript separations against pamarith.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "inputs/CleanMerge.h"
#include "inputs/Connections.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/PageRows.h"
#include "tests/support/CommandOutput.h"
#include "tools/pgb-make/PgbWriter.h"

namespace fs = std::filesystem;

namespace {

using Pixels = std::vector<std::pair<int32_t, int32_t>>;

// Builds a one-bit raster with rows padded to whole bytes and the leftmost pixel in the high bit.
// Pixel x = 10 is in byte 1 under mask 0x80 >> 2 = 0x20. Because pixels are flipped rather than
// set, the same list plants set pixels on a clear page or clear ones on a set page; a pixel listed
// twice cancels out.
std::vector<uint8_t> Raster(int32_t w, int32_t h, const Pixels& flipped, bool field) {
  const int32_t rowBytes = (w + 7) / 8;
  std::vector<uint8_t> raster(static_cast<size_t>(rowBytes * h), 0);
  auto flip = [&](int32_t x, int32_t y) {
    raster[static_cast<size_t>(y * rowBytes + x / 8)] ^= uint8_t(0x80 >> (x % 8));
  };
  // With a set field every page pixel is flipped once first. The padding bits at the end of a row
  // stay 0.
  for (int32_t y = 0; field && y < h; ++y)
    for (int32_t x = 0; x < w; ++x) flip(x, y);
  for (const auto& [x, y] : flipped) flip(x, y);
  return raster;
}

// Uses the same layout as Raster and does no range check, so callers keep x and y within the page.
bool Bit(const std::vector<uint8_t>& raster, int32_t w, int32_t x, int32_t y) {
  return (raster[static_cast<size_t>(y * ((w + 7) / 8) + x / 8)] & (0x80 >> (x % 8))) != 0;
}

// The pixels that differ from the field (set pixels, or clear ones in a set
// field).
Pixels Flipped(const std::vector<uint8_t>& raster, int32_t w, int32_t h, bool field) {
  // Pixels come out row by row and from left to right within a row. Expected lists have to be
  // written in that order, as in {5, 5}, {6, 5}, {63, 7}.
  Pixels out;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      if (Bit(raster, w, x, y) != field) out.emplace_back(x, y);
  return out;
}

class Engines : public ::testing::Test {
 protected:
  // The layout is taken by value, so setting its one Black channel does not touch the caller's
  // copy.
  bool WritePgb(const std::string& name, PgbLayout layout, const std::vector<uint8_t>& raster) {
    layout.channels = {{.name = "Black", .raster = raster}};
    std::string error;
    const bool ok = WritePgbFile(layout, vol.Posix(name), &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // Cleans page.pgb into out.pgb.
  bool Clean(uint8_t polarity, int32_t neighbourhood) {
    // The manager is local, so it is gone before a test reads out.pgb. The output is set before
    // the separation is added, and a refused separation skips the cleaning.
    CRIPCleanManager clean(nullptr);
    clean.SetOutput(&rip, vol.Hfs("out.pgb"), "Black");
    return clean.AddSeparation(vol.Hfs("page.pgb")) &&
           clean.CleanSeparations(polarity, neighbourhood, nullptr);
  }

  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  CRIPConnection rip;
};

// Pages without /ImageNegate: polarity 1 cleans set pixels, polarity 0
// clear ones (the field is then set).
TEST_F(Engines, CleanRemovesIsolatedPixelsOnly) {
  // Neighbourhood 1 counts all eight surrounding pixels and 2 just the four that share a side.
  // That is why the diagonal pair {10, 3}, {11, 4} survives the first and vanishes under the
  // second. With bands of 4 rows, rows 3 and 4 lie in different bands, so the pair {40, 3}, {40,
  // 4} survives only if the engine looks across the band edge.
  struct Case {
    const char* label;
    int32_t width, height, bandHeight, packingUnit;
    bool highByteFirst;
    uint8_t polarity;
    int32_t neighbourhood;
    Pixels planted, kept;
  };
  const Case cases[] = {
      {"isolated pixel", 64, 8, 4, 32, true, 1, 1, {{5, 5}}, {}},
      {"diagonal pair, eight", 64, 8, 4, 32, true, 1, 1, {{10, 3}, {11, 4}}, {{10, 3}, {11, 4}}},
      {"diagonal pair, four", 64, 8, 4, 32, true, 1, 2, {{10, 3}, {11, 4}}, {}},
      {"pair across a word edge", 64, 8, 4, 32, true, 1, 2, {{31, 2}, {32, 2}}, {{31, 2}, {32, 2}}},
      {"word edge, low byte first",
       64,
       8,
       4,
       32,
       false,
       1,
       2,
       {{31, 2}, {32, 2}, {63, 5}},
       {{31, 2}, {32, 2}}},
      {"diagonal across words, low byte first",
       96,
       8,
       4,
       32,
       false,
       1,
       1,
       {{63, 1}, {64, 2}},
       {{63, 1}, {64, 2}}},
      {"pair across a band edge",
       64,
       10,
       4,
       32,
       true,
       1,
       2,
       {{40, 3}, {40, 4}, {7, 9}, {8, 9}},
       {{40, 3}, {40, 4}, {7, 9}, {8, 9}}},
      {"one-row page", 64, 1, 4, 32, true, 1, 1, {{3, 0}, {4, 0}, {10, 0}}, {{3, 0}, {4, 0}}},
      {"partial last word", 40, 3, 4, 8, true, 1, 2, {{0, 1}, {1, 1}, {39, 1}}, {{0, 1}, {1, 1}}},
      {"partial last word, low byte first",
       40,
       3,
       4,
       8,
       false,
       1,
       2,
       {{38, 2}, {39, 2}, {20, 0}},
       {{38, 2}, {39, 2}}},
      // A set field: the clear pixels are cleaned, and the outside counts
      // as clear, so a clear corner pixel has neighbours.
      {"inverted mask",
       64,
       8,
       4,
       32,
       true,
       0,
       2,
       {{20, 2}, {0, 0}, {63, 7}, {5, 5}, {6, 5}},
       {{0, 0}, {5, 5}, {6, 5}, {63, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PgbLayout layout;
    layout.width = c.width, layout.height = c.height, layout.bandHeight = c.bandHeight;
    layout.packingUnit = c.packingUnit, layout.highByteFirst = c.highByteFirst;
    // Polarity 0 cleans clear pixels, so the page starts out set and the planted pixels are the
    // clear ones.
    const bool field = c.polarity == 0;
    ASSERT_TRUE(WritePgb("page.pgb", layout, Raster(c.width, c.height, c.planted, field)));
    ASSERT_TRUE(Clean(c.polarity, c.neighbourhood));
    // A cleaned pixel goes back to the value of the field, so what still differs from the field is
    // what was kept.
    EXPECT_EQ(Flipped(ReadRows(vol.Hfs("out.pgb"), c.width, c.height), c.width, c.height, field),
              c.kept);
  }
  EXPECT_TRUE(boxes.warnings.empty());
}

// A random page against a clean written pixel by pixel.
TEST_F(Engines, CleanOfARandomPageMatchesAPixelByPixelClean) {
  // Neither side divides evenly: 203 pixels fill 25 bytes and 3 bits, and 150 rows make nine bands
  // of 16 and one of 6.
  const int32_t w = 203, h = 150;
  std::vector<uint8_t> raster((w + 7) / 8 * h);
  // A fixed seed and wrapping unsigned arithmetic give the same page on every run, so a failure
  // can be repeated.
  uint32_t state = 12345;
  for (uint8_t& b : raster) {
    state = state * 1103515245u + 12345u;
    const uint8_t r = uint8_t(state >> 16);
    b = uint8_t(r & (r >> 1) & (r >> 3));  // about one pixel in eight set
  }
  // Byte 25 holds columns 200 to 202, and the mask clears the five padding bits after them. The
  // final comparison is made on whole bytes, padding included.
  for (int32_t y = 0; y < h; ++y) raster[static_cast<size_t>(y * 26 + 25)] &= 0xE0;  // 203 wide
  for (int32_t n : {1, 2}) {
    for (bool highByteFirst : {true, false}) {
      SCOPED_TRACE(std::to_string(n) + " " + std::to_string(highByteFirst));
      PgbLayout layout;
      layout.width = w, layout.height = h, layout.bandHeight = 16;
      layout.highByteFirst = highByteFirst;
      ASSERT_TRUE(WritePgb("page.pgb", layout, raster));
      ASSERT_TRUE(Clean(1, n));
      // Neighbours are looked up in the untouched raster and removals go into this copy. Testing
      // the copy instead would let one removal make the next pixel look isolated.
      std::vector<uint8_t> expected = raster;
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          if (!Bit(raster, w, x, y)) continue;
          bool neighbour = false;
          for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
              // Skips the pixel itself and, for the four-way neighbourhood, the positions where
              // both offsets are nonzero.
              if ((dx == 0 && dy == 0) || (n != 1 && dx != 0 && dy != 0)) continue;
              const int32_t nx = x + dx, ny = y + dy;
              // Positions outside the page count as clear, so a lone pixel on the border is
              // removed too.
              if (nx >= 0 && nx < w && ny >= 0 && ny < h && Bit(raster, w, nx, ny))
                neighbour = true;
            }
          if (!neighbour)
            expected[static_cast<size_t>(y * ((w + 7) / 8) + x / 8)] &= uint8_t(~(0x80 >> (x % 8)));
        }
      EXPECT_EQ(ReadRows(vol.Hfs("out.pgb"), w, h), expected);
    }
  }
}

// The raster has one byte per pixel, 16 x 4 = 64. A refusal must leave no out.pgb behind and must
// not remove the source page.
TEST_F(Engines, CleanRefusesEightBitPagesAndLeavesNoOutput) {
  PgbLayout layout;
  layout.width = 16, layout.height = 4, layout.bandHeight = 4, layout.depth = 8;
  layout.packingUnit = 4;
  ASSERT_TRUE(WritePgb("page.pgb", layout, std::vector<uint8_t>(64, 200)));
  EXPECT_FALSE(Clean(1, 1));
  EXPECT_FALSE(fs::exists(vol.Posix("out.pgb")));
  EXPECT_TRUE(fs::exists(vol.Posix("page.pgb")));
}

// The new name replaces what stands in the closing parentheses. Cyan, Magenta and Black go by one
// letter, while Spot 1 has no abbreviation here and is written in full.
TEST(SeparationJobName, NamesTheColorantByItsAbbreviation) {
  const struct {
    const char *name, *colorant, *out;
    bool renamed;
  } cases[] = {
      {"Brochure (C)", "Magenta", "Brochure (M)", true},
      {"Brochure (Cyan)", "Black", "Brochure (K)", true},
      {"Brochure (C)", "Spot 1", "Brochure (Spot 1)", true},
      {"Brochure (C)", "Cyan", "", false},  // already named so
      {"Brochure", "Cyan", "", false},      // no closing parenthesis
      {"Brochure(C)", "Cyan", "", false},   // no blank before it
      {"(C)", "Magenta", "", false},        // the parenthesis comes first
  };
  for (const auto& c : cases) {
    // The marker text shows that a refused rename leaves the output string as it was.
    std::string out = "untouched";
    EXPECT_EQ(CSeparationEngine::MakeSeparationJobName(c.name, c.colorant, out), c.renamed)
        << c.name << " " << c.colorant;
    EXPECT_EQ(out, c.renamed ? c.out : "untouched");
  }
}

// ---- Merge against pamarith ----

class Merges : public ::testing::Test {
 protected:
  // Ghostscript's separations of one page: "sep(Cyan).tif" ... in `folder`.
  void Separate(const std::string& device, const std::string& size) {
    bool ok = false;
    // At 72 dpi one PostScript unit is one pixel. Fills here knock out what lies beneath them, so
    // the overlap of the first two rectangles holds magenta alone. The ink common to both plates
    // comes from the third rectangle and the text, which are painted in both colours.
    RunCommand("cd '" + vol.Posix("") + "' && gs -q -dBATCH -dNOPAUSE -sDEVICE=" + device +
                   " -r72 -g" + size +
                   " -o sep.tif -c '1 0 0 0 setcmykcolor 10 10 120 50 rectfill "
                   "0 1 0 0 setcmykcolor 60 20 120 70 rectfill "
                   "0.4 0.7 0 0 setcmykcolor 30 5 40 40 rectfill "
                   "/Helvetica findfont 30 scalefont setfont 1 1 0 0 setcmykcolor "
                   "12 60 moveto (Merge) show showpage' >/dev/null 2>&1",
               &ok);
    ASSERT_TRUE(ok);
  }
  // The converted file is put beside the source under the same name plus ".pnm". A second call for
  // out.tif overwrites the first, so its contents have to be read before the next conversion.
  std::string Pnm(const std::string& tif) {
    const std::string pnm = vol.Posix(tif + ".pnm");
    bool ok = false;
    RunCommand("tifftopnm '" + vol.Posix(tif) + "' > '" + pnm + "' 2>/dev/null", &ok);
    EXPECT_TRUE(ok) << tif;
    return pnm;
  }
  // The last step turns pamarith's PAM output into PNM, the format tifftopnm writes, so the two
  // can be compared byte for byte.
  std::string Pamarith(const std::string& op, const std::string& a, const std::string& b) {
    bool ok = false;
    const std::string out =
        RunCommand("pamarith -" + op + " '" + a + "' '" + b + "' | pamtopnm", &ok);
    EXPECT_TRUE(ok) << op;
    return out;
  }
  std::string Read(const std::string& posix) {
    std::ifstream in(posix, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool ImageNegate(const std::string& tif) {
    CTIFFPageBuffer page;
    // The path points into a temporary string that lives until the end of this check, which covers
    // the call to Open.
    EXPECT_TRUE(page.Open({.path = vol.Hfs(tif).c_str(), .flags = OpenFlags::kMerging}));
    return page.Description().imageNegate;
  }
  // Gives false both for a separation refused on adding and for a failed merge. Each call uses a
  // new manager, so no separations carry over from the previous run.
  bool Merge(const std::vector<std::string>& files, uint8_t polarity,
             const std::string& out = "out.tif", const char* colorant = "Blue") {
    CTIFFMergeManager merge(nullptr);
    merge.SetOutput(&input, vol.Hfs(out), colorant);
    for (const std::string& f : files)
      if (!merge.AddSeparation(vol.Hfs(f))) return false;
    return merge.MergeSeparations(polarity, nullptr);
  }

  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  CTIFFConnection input;
};

TEST_F(Merges, OneBitSeparationsAreInkAndOrInkOrAsPamarithSaysAndOtherSizesAreRefused) {
  Separate("tiffsep1", "203x150");
  const std::string cyan = Pnm("sep(Cyan).tif"), magenta = Pnm("sep(Magenta).tif");
  // In PBM black is sample 0: the common ink is the OR of the samples.
  const std::string inkAnd = Pamarith("or", cyan, magenta);
  const std::string inkOr = Pamarith("and", cyan, magenta);
  // If both operations gave the same picture, the checks below could not tell them apart.
  ASSERT_NE(inkAnd, inkOr);
  // The polarity equal to the page's negation ANDs the stored bits, which
  // are the PBM samples for min-is-black pages and their inverse otherwise.
  const bool negate = ImageNegate("sep(Cyan).tif");
  const bool inverted =
      RunCommand("tiffinfo '" + vol.Posix("sep(Cyan).tif") + "'").find("min-is-white") !=
      std::string::npos;
  for (uint8_t polarity : {0, 1}) {
    SCOPED_TRACE(int(polarity));
    ASSERT_TRUE(Merge({"sep(Cyan).tif", "sep(Magenta).tif"}, polarity));
    // For a min-is-black page without negation, polarity 0 ANDs the stored bits. Black is 0 there,
    // so the result is black where either plate is, which is inkOr. On a min-is-white page the
    // same AND keeps just the common ink, hence the comparison with inverted.
    const bool storedAnd = (polarity != 0) == negate;
    // Compared inside EXPECT_TRUE so that a failure does not print the binary images.
    EXPECT_TRUE(Read(Pnm("out.tif")) == (storedAnd != inverted ? inkOr : inkAnd));
  }
  // A separation of another size is refused when it is added, and the run
  // leaves no output.
  Separate("tiffsep1", "203x149");
  // Moved aside because the next run of Separate writes sep(Cyan).tif again. This one has 149 rows
  // against 150.
  fs::rename(vol.Posix("sep(Cyan).tif"), vol.Posix("small.tif"));
  Separate("tiffsep1", "203x150");
  // Removes the result of the loop above, which would otherwise make the check for no output fail.
  fs::remove(vol.Posix("out.tif"));
  EXPECT_FALSE(Merge({"sep(Magenta).tif", "small.tif"}, 0));
  EXPECT_FALSE(fs::exists(vol.Posix("out.tif")));
}

TEST_F(Merges, EightBitSeparationsTakeTheMinimumOrMaximumAsPamarithDoes) {
  Separate("tiffsep", "203x150");
  const std::string cyan = Pnm("sep(Cyan).tif"), magenta = Pnm("sep(Magenta).tif");
  const std::string minimum = Pamarith("minimum", cyan, magenta);
  const std::string maximum = Pamarith("maximum", cyan, magenta);
  ASSERT_NE(minimum, maximum);
  const bool negate = ImageNegate("sep(Cyan).tif");
  std::vector<std::string> results;
  for (uint8_t polarity : {0, 1}) {
    ASSERT_TRUE(Merge({"sep(Cyan).tif", "sep(Magenta).tif"}, polarity));
    // Pushed in the order of the loop, so the index into results is the polarity.
    results.push_back(Read(Pnm("out.tif")));
  }
  // The polarity equal to the page's negation takes the smaller stored
  // value; tifftopnm shows stored values as they are for min-is-black pages
  // and inverted otherwise.
  const std::string photometric = RunCommand("tiffinfo '" + vol.Posix("sep(Cyan).tif") + "'");
  const bool inverted = photometric.find("min-is-white") != std::string::npos;
  // For a page without negation that is min-is-black, results[0] must be the minimum and
  // results[1] the maximum. Negation swaps the indexes, and min-is-white swaps the expected
  // pictures.
  EXPECT_TRUE(results[negate ? 1 : 0] == (inverted ? maximum : minimum));
  EXPECT_TRUE(results[negate ? 0 : 1] == (inverted ? minimum : maximum));
}

TEST_F(Merges, ResultsKeepTheSourcesTagsAndATiledSourceRoundTrips) {
  Separate("tiffsep1", "203x150");
  bool ok = false;
  // Tiles of 64 x 32 do not divide 203 x 150. The page takes 4 x 5 tiles, with 11 columns used in
  // the last column of tiles and 22 rows in the last row.
  RunCommand(
      "tiffcp -t -w 64 -l 32 '" + vol.Posix("sep(Cyan).tif") + "' '" + vol.Posix("tiled.tif") + "'",
      &ok);
  ASSERT_TRUE(ok);
  // A merge of one separation is a copy of it. Ghostscript writes no
  // ImageDescription, and the copy gets none; a source's description
  // becomes the separation name.
  ASSERT_TRUE(Merge({"tiled.tif"}, 0, "copy.tif", "Spot Blue"));
  // Compares the decoded pictures, not the TIFF files themselves; the tags are checked separately
  // below.
  EXPECT_TRUE(Read(Pnm("tiled.tif")) == Read(Pnm("copy.tif")));
  std::string info = RunCommand("tiffinfo '" + vol.Posix("copy.tif") + "'");
  EXPECT_NE(info.find("Tile Width: 64 Tile Length: 32"), std::string::npos) << info;
  EXPECT_EQ(info.find("ImageDescription"), std::string::npos) << info;
  EXPECT_NE(info.find("Software: GPL Ghostscript"), std::string::npos) << info;
  EXPECT_NE(info.find("Page Number: 0-0"), std::string::npos) << info;

  // Tag 270 is ImageDescription. The source now has one, so the merge must replace Cyan with the
  // colorant name it was given.
  RunCommand("tiffset -s 270 Cyan '" + vol.Posix("tiled.tif") + "'", &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(Merge({"tiled.tif"}, 0, "described.tif", "Spot Blue"));
  info = RunCommand("tiffinfo '" + vol.Posix("described.tif") + "'");
  EXPECT_NE(info.find("ImageDescription: Spot Blue"), std::string::npos) << info;
}

TEST(MergePGB, TheResultsHeaderParsesInGhostscriptWithTheNewNames) {
  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
  PgbLayout layout;
  // Nine rows in bands of 4 leave a last band of a single row, and both separations plant a pixel
  // in it.
  layout.width = 40, layout.height = 9, layout.bandHeight = 4, layout.packingUnit = 8;
  layout.jobName = "Brochure (C)";
  std::string error;
  layout.channels = {{.name = "Cyan", .raster = Raster(40, 9, {{1, 1}, {39, 8}}, false)}};
  ASSERT_TRUE(WritePgbFile(layout, vol.Posix("c.pgb"), &error)) << error;
  layout.channels = {{.name = "Magenta", .raster = Raster(40, 9, {{2, 2}, {38, 8}}, false)}};
  ASSERT_TRUE(WritePgbFile(layout, vol.Posix("m.pgb"), &error)) << error;
  CRIPConnection rip;
  CRIPMergeManager merge(nullptr);
  // The output is named Magenta while the job name ends in (C), so the merge has to change the job
  // name as well as the colorant.
  merge.SetOutput(&rip, vol.Hfs("out.pgb"), "Magenta");
  ASSERT_TRUE(merge.AddSeparation(vol.Hfs("c.pgb")));
  ASSERT_TRUE(merge.AddSeparation(vol.Hfs("m.pgb")));
  ASSERT_TRUE(merge.MergeSeparations(1, nullptr));  // no /ImageNegate: OR
  // The two sources share no pixel, so an OR gives all four planted pixels, whereas an AND would
  // give an empty page.
  EXPECT_EQ(Flipped(ReadRows(vol.Hfs("out.pgb"), 40, 9), 40, 9, false),
            (Pixels{{1, 1}, {2, 2}, {38, 8}, {39, 8}}));
  std::ifstream in(vol.Posix("out.pgb"), std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Keeps the header's PostScript and drops the raster after it. The added def takes the key and
  // the dictionary that the header leaves on the stack, after which PGB can be queried for the
  // three values.
  const std::string ps = file.substr(0, file.find("%%PGBEndHeader")) +
                         "\ndef PGB /JobName get = PGB /Compressed get = "
                         "PGB /Colorants get 0 get /ColorantName get =\n";
  // The unnamed stream closes at the end of this statement, so Ghostscript finds the whole file.
  std::ofstream(vol.Posix("h.ps")) << ps;
  bool ok = false;
  // Error output is joined to the printed text, so a PostScript error shows up in the failure
  // message and also breaks the exact comparison.
  const std::string printed = RunCommand(
      "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dSAFER '" + vol.Posix("h.ps") + "' 2>&1", &ok);
  EXPECT_TRUE(ok) << printed;
  EXPECT_EQ(printed, "Brochure (M)\n7\nMagenta\n");
}

}  // namespace
