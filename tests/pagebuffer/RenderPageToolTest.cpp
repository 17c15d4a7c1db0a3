// The render-page tool: it opens the page formats by their names, prints
// its errors as "path: message" with the path as typed, and a failed render
// never replaces an earlier output.
#include <tiffio.h>

#include <filesystem>

#include "FormatTestSupport.h"

namespace {

const std::string kTool = std::string(PREPRESS_BINARY_DIR) + "/tools/render-page/render-page";

// Runs the tool in `folder` with the arguments; its messages, and whether it
// succeeded.
std::string RenderPage(const ScratchFolder& folder, const std::string& arguments, bool* ok) {
  return RunCommand("cd " + folder.Posix("") + " && " + kTool + " " + arguments + " 2>&1", ok);
}

// Whether the tool said one line, as it does when it fails: a sanitizer's
// report after it (a leak on the way out) ends the tool with a failure too.
bool OneLine(const std::string& said) {
  return said.ends_with('\n') && said.find('\n') == said.size() - 1;
}

}  // namespace

TEST(RenderPageTool, FailuresNameThePathAndKeepTheEarlierOutput) {
  ScratchFolder folder;
  PgbLayout l;
  l.width = 64;
  l.height = 32;
  l.bandHeight = 16;
  PgbChannel black;
  black.name = "Black";
  black.raster = TestRaster(8, 32, 3);
  l.channels.push_back(black);
  std::string error;
  folder.Write("good.pgb", BuildPgbFile(l, &error));
  ASSERT_TRUE(error.empty()) << error;
  bool ok = false;
  RenderPage(folder, "-o out.png good.pgb", &ok);
  ASSERT_TRUE(ok);
  const Bytes good = ReadWholeFile(folder.Posix("out.png"));
  ASSERT_GT(good.size(), 8u);

  // A header claiming a row of 2^31-1 pixels in a file of a few hundred bytes.
  folder.Write("lie.pgb", Header(SimpleKeys(2147483647, 1, 1)) + std::string(64, '\0'));
  const std::string said = RenderPage(folder, "-o out.png lie.pgb", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(said,
            "lie.pgb: A band of 268435456 bytes exceeds the limit of 33554432 bytes per band.\n");
  EXPECT_EQ(RenderPage(folder, "-o out.png missing.pgb", &ok),
            "missing.pgb: Image doesn't exist!\n");
  EXPECT_FALSE(ok);
  // A page whose band cannot be decoded fails while rendering.
  Bytes cut = ReadWholeFile(folder.Posix("good.pgb"));
  ASSERT_GT(cut.size(), 40u);
  cut.erase(cut.end() - 40, cut.end());
  folder.Write("cut.pgb", cut);
  const std::string cutSaid = RenderPage(folder, "-o out.png cut.pgb", &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(cutSaid.substr(0, 9), "cut.pgb: ") << cutSaid;
  EXPECT_TRUE(OneLine(cutSaid)) << cutSaid;

  EXPECT_EQ(ReadWholeFile(folder.Posix("out.png")), good);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Posix("")))
    files += entry.path().filename().string().rfind(".out.png", 0) == 0;
  EXPECT_EQ(files, 0) << "a temporary file was left";
}

// A JPEG page whose first strip is sound opens; a later strip whose
// entropy data is garbage is found only while it is drawn. The tool then
// fails with the page's path and libjpeg's words, at every reduction and
// on one thread or several, and leaves the earlier output as it was.
TEST(RenderPageTool, ACorruptLaterJpegStripFailsWithTheLibrarysWords) {
  ScratchFolder folder;
  bool ok = false;
  RunCommand("pgmnoise -randomseed=7 128 256 2>/dev/null | pamtotiff 2>/dev/null > " +
                 folder.Posix("noise.tif") + " && tiffcp -c jpeg -r 32 " +
                 folder.Posix("noise.tif") + " " + folder.Posix("page.tif") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  uint64_t offset = 0, count = 0;
  {
    TIFF* tiff = TIFFOpen(folder.Posix("page.tif").c_str(), "r");
    ASSERT_NE(tiff, nullptr);
    uint64_t* offsets = nullptr;
    uint64_t* counts = nullptr;
    ASSERT_TRUE(TIFFGetField(tiff, TIFFTAG_STRIPOFFSETS, &offsets) &&
                TIFFGetField(tiff, TIFFTAG_STRIPBYTECOUNTS, &counts));
    ASSERT_EQ(TIFFNumberOfStrips(tiff), 8u);
    offset = offsets[5];
    count = counts[5];
    TIFFClose(tiff);
  }
  RenderPage(folder, "-o out.png page.tif", &ok);
  ASSERT_TRUE(ok);
  const Bytes good = ReadWholeFile(folder.Posix("out.png"));
  Bytes damaged = ReadWholeFile(folder.Posix("page.tif"));
  uint32_t seed = 7;
  for (uint64_t i = offset + count / 2; i < offset + count - 2; ++i)
    damaged[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
  folder.Write("page.tif", damaged);
  for (const char* options : {"", "--threads 1", "--reduce 4", "--reduce 4 --threads 1"}) {
    const std::string said = RenderPage(folder, std::string(options) + " -o out.png page.tif", &ok);
    EXPECT_FALSE(ok) << options;
    EXPECT_TRUE(said.starts_with("page.tif: Corrupt Image (JPEGLib: ")) << options << ": " << said;
    EXPECT_TRUE(OneLine(said)) << options << ": " << said;
    EXPECT_EQ(ReadWholeFile(folder.Posix("out.png")), good) << options;
  }
}

TEST(RenderPageTool, OpensTiffPagesByTheirName) {
  ScratchFolder folder;
  std::ofstream(folder.Posix("page.ps"))
      << "%!\n0 0 0 1 setcmykcolor 5 5 40 20 rectfill showpage\n";
  bool ok = false;
  RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r72 -g60x30 -sOutputFile=" +
                 folder.Posix("page.tif") + " " + folder.Posix("page.ps") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  const std::string said = RenderPage(folder, "-o page.pam page.tif", &ok);
  ASSERT_TRUE(ok) << said;
  const Bytes pam = ReadWholeFile(folder.Posix("page.pam"));
  const std::string head(pam.begin(), pam.begin() + std::min<size_t>(pam.size(), 40));
  EXPECT_EQ(head.substr(0, 22), "P7\nWIDTH 60\nHEIGHT 30\n") << head;
}

// Strips drawn side by side on several threads are written in page order:
// the output is the one thread's byte for byte, over bands that do not
// divide the reduction, with dot gain and with either overlay. In PNG files
// too, where the rows' filters are chosen on the pool as the image library
// chooses them for one thread.
TEST(RenderPageTool, ThreadsGiveTheOneThreadsOutput) {
  ScratchFolder folder;
  PgbLayout l;
  l.width = 230;
  l.height = 3001;
  l.bandHeight = 7;
  l.style = 4;
  l.yResolution = 1200;
  const char* names[] = {"Cyan", "Magenta", "Yellow", "Black"};
  for (uint32_t i = 0; i < 4; ++i) {
    PgbChannel c;
    c.name = names[i];
    c.raster = TestRaster(PgbBytesInLine(l), l.height, 7 + i);
    l.channels.push_back(c);
  }
  std::string error;
  folder.Write("page.pgb", BuildPgbFile(l, &error));
  ASSERT_TRUE(error.empty()) << error;
  const struct {
    std::string options, kind;
  } cases[] = {{"", "pam"},
               {"--reduce 3", "pam"},
               {"--reduce 2 --dot-gain 1.5", "pam"},
               {"--reduce 5 --ink-limit 150 --negative", "pam"},
               {"--compare 0,2 --reduce 4", "pam"},
               {"--show 1,3 --square", "pam"},
               {"", "png"},
               {"--reduce 2 --ink-limit 150", "png"}};
  for (const auto& [options, kind] : cases) {
    bool ok = false;
    std::string said =
        RenderPage(folder, options + " --threads 1 -o one." + kind + " page.pgb", &ok);
    ASSERT_TRUE(ok) << options << ": " << said;
    said = RenderPage(folder, options + " --threads 5 -o five." + kind + " page.pgb", &ok);
    ASSERT_TRUE(ok) << options << ": " << said;
    said = RenderPage(folder, options + " -o every." + kind + " page.pgb", &ok);
    ASSERT_TRUE(ok) << options << ": " << said;
    const Bytes one = ReadWholeFile(folder.Posix("one." + kind));
    EXPECT_GT(one.size(), 1000u) << options;
    EXPECT_EQ(ReadWholeFile(folder.Posix("five." + kind)), one) << options << " " << kind;
    EXPECT_EQ(ReadWholeFile(folder.Posix("every." + kind)), one) << options << " " << kind;
  }
}
