#pragma once
// A page drawn by Ghostscript as one 1-bit TIFF at 2400 dpi, shown through a
// TIFF roam manager, the PostScript of a grey fill through a round-dot
// screen of a given ruling and angle, and the separation files of two pages
// of solid patches.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "RoamTestSupport.h"
#include "tests/support/FilesMadeOnce.h"

namespace roamtest {

struct GhostscriptPage {
  GhostscriptPage(const std::string& postscript, int32_t width, int32_t height) {
    std::ofstream(input.Posix("page.ps")) << postscript;
    // Made by Ghostscript once for the build folder, then copied.
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r2400 -g" +
                                std::to_string(width) + "x" + std::to_string(height) +
                                " -sOutputFile=Page.tif page.ps";
    const std::filesystem::path page =
        testfiles::MadeOnce(postscript + '\0' + command, [&](const std::string& folder) {
          std::ofstream(folder + "/page.ps") << postscript;
          return Shell("cd '" + folder + "' && " + command + " && rm page.ps");
        });
    made = !page.empty() && testfiles::CopyFiles(page, input.Posix(""));
    if (!made) return;
    AddJob(jobs, {{"Page.tif", 0, kBlack}}, width, height, 12, 2400);
    shown = roam.Configure(Config(jobs, input)) && roam.SyncWithJobList();
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CRoamJobs jobs;
  CTIFFRoamManager roam;
  bool made = false;
  bool shown = false;
};

// `gray` setgray over the page (or its first `width` points) through the
// screen.
inline std::string ScreenedFill(double frequency, double angle, double gray, double width = 1000) {
  std::ostringstream ps;
  ps << "%!PS\n"
     << frequency << " " << angle << " {dup mul exch dup mul add 1 exch sub} setscreen\n"
     << gray << " setgray 0 0 " << width << " 1000 rectfill showpage\n";
  return ps.str();
}

// Two pages as Ghostscript's tiffsep1 separates them at 1,200 dpi, one file
// per separation: "p1(Cyan).tif", "p1(Magenta).tif", "p1(Yellow).tif",
// "p1(Black).tif" and "p1(SpotA).tif" of the first page, "p2(SpotB).tif"
// of the second (and its empty process separations), each with solid
// patches half an inch wide on a strip a fifth of an inch high, whose
// 6.25 % is its smallest copy.
struct TwoPageSolids {
  static constexpr const char* kNames[] = {"paper", "C",     "M",     "Y",
                                           "C+M",   "SpotA", "SpotB", "C+SpotB"};
  static constexpr int32_t kCount = static_cast<int32_t>(std::size(kNames));
  static constexpr int32_t kWidth = kCount * 600;
  static constexpr int32_t kHeight = 240;
  // The folder holding the files (made by Ghostscript once for the build
  // folder); empty without Ghostscript.
  static std::filesystem::path Made() {
    constexpr char kPostScript[] =
        "%!PS\n"
        "1 0 0 0 setcmykcolor 36 0 36 36 rectfill 252 0 36 36 rectfill\n"
        "0 1 0 0 setcmykcolor 72 0 36 36 rectfill\n"
        "0 0 1 0 setcmykcolor 108 0 36 36 rectfill\n"
        "1 1 0 0 setcmykcolor 144 0 36 36 rectfill\n"
        "[/Separation (SpotA) /DeviceCMYK {dup 0 exch 0 0}] setcolorspace\n"
        "1 setcolor 180 0 36 36 rectfill showpage\n"
        "[/Separation (SpotB) /DeviceCMYK {dup 0 0 exch 0}] setcolorspace\n"
        "1 setcolor 216 0 72 36 rectfill showpage\n";
    const std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffsep1 -r1200 -g" +
                                std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                " -sOutputFile=p%d.tif two.ps";
    return testfiles::MadeOnce(
        std::string(kPostScript) + '\0' + command, [&](const std::string& folder) {
          std::ofstream(folder + "/two.ps") << kPostScript;
          return Shell("cd '" + folder + "' && " + command + " >/dev/null 2>&1 && rm two.ps");
        });
  }
  // The patches' centre colours in a picture of the whole strip.
  static std::vector<uint32_t> Centres(const Image& picture) {
    std::vector<uint32_t> out;
    for (int32_t i = 0; i < kCount; ++i)
      out.push_back(picture.At((2 * i + 1) * picture.width / (2 * kCount), picture.height / 2) &
                    0xFFFFFF);
    return out;
  }
  // Every patch of `seen` within 2 of `mix` in red, green and blue.
  static void ExpectSame(const std::vector<uint32_t>& seen, const std::vector<uint32_t>& mix) {
    ASSERT_EQ(seen.size(), mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
      for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((seen[i] >> shift) & 0xFF),
                    static_cast<int>((mix[i] >> shift) & 0xFF), 2)
            << kNames[i] << std::hex << " shows " << seen[i] << " for " << mix[i];
  }
};

}  // namespace roamtest
