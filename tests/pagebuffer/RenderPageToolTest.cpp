// The render-page tool: it opens the page formats by their names, prints
// its errors as "path: message" with the path as typed, and a failed render
// never replaces an earlier output.
#include <filesystem>

#include "FormatTestSupport.h"

namespace {

const std::string kTool = std::string(PREPRESS_BINARY_DIR) + "/tools/render-page/render-page";

// Runs the tool in `folder` with the arguments; its messages, and whether it
// succeeded.
std::string RenderPage(const ScratchFolder& folder, const std::string& arguments, bool* ok) {
  return RunCommand("cd " + folder.Posix("") + " && " + kTool + " " + arguments + " 2>&1", ok);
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

  EXPECT_EQ(ReadWholeFile(folder.Posix("out.png")), good);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Posix("")))
    files += entry.path().filename().string().rfind(".out.png", 0) == 0;
  EXPECT_EQ(files, 0) << "a temporary file was left";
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
