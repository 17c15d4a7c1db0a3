#pragma once
// A page drawn by Ghostscript as one 1-bit TIFF at 2400 dpi, shown through a
// TIFF roam manager, and the PostScript of a grey fill through a round-dot
// screen of a given ruling and angle.
#include <filesystem>
#include <fstream>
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

}  // namespace roamtest
