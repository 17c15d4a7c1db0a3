// screen-ruling: prints the ruling and angle of the halftone screen of each
// separation in a region of a page, measured through the roam engine at a
// zoom level as the page view's screen tool measures a dragged rectangle
// (the analysis is called until it has finished). The page is one TIFF file
// or one per separation (Ghostscript's tiffsep1 output), all in one folder.
//
//   screen-ruling [--zoom P] [--region X,Y,W,H] page.tif [page.tif...]
//   --zoom P          zoom percent of the level shown (default 100)
//   --region X,Y,W,H  the region in view pixels at that level (default
//                     256 x 256 at the top left); its top-left corner is
//                     where the drag begins
//
// One line per separation: its name, the ruling in lines per inch and the
// angle in degrees (0 and 0 when no screen was found), tab-separated.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/MessageBoxes.h"
#include "platform/files/Volumes.h"
#include "roam/InputJobList.h"
#include "roam/WorkSpaceManager.h"
#include "tools/common/ToolFiles.h"
#include "tools/roam-view/PageJob.h"

namespace {

// On standard output and with status 0 when asked for with -h.
int Usage(FILE* to = stderr) {
  std::fprintf(to, "usage: screen-ruling [--zoom P] [--region X,Y,W,H] page.tif [page.tif...]\n");
  return to == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) return Usage(stdout);
  StderrWarnings warnings("screen-ruling");
  gWarningDialog = &warnings;
  gAlertDialog = &warnings;
  double zoom = 100;
  int32_t x = 0, y = 0, width = 256, height = 256;
  std::vector<std::string> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--zoom" && v) {
      zoom = std::atof(v);
      ++i;
    } else if (a == "--region" && v) {
      if (std::sscanf(v, "%d,%d,%d,%d", &x, &y, &width, &height) != 4) return Usage();
      ++i;
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      inputs.push_back(a);
    }
  }
  if (inputs.empty() || zoom <= 0 || width <= 0 || height <= 0) return Usage();

  std::error_code error;
  const std::filesystem::path directory = std::filesystem::absolute(inputs[0], error).parent_path();
  std::vector<std::string> names;
  for (const std::string& in : inputs) {
    const std::filesystem::path p = std::filesystem::absolute(in, error);
    if (p.parent_path() != directory) {
      std::fprintf(stderr, "screen-ruling: the page files must share one folder\n");
      return 2;
    }
    names.push_back(p.filename().string());
  }
  const auto folder = PageFolder(std::filesystem::absolute(inputs[0], error));
  if (!folder) return 1;
  TemporaryFolder temporary;
  const auto workSpaceFolder = platform::PosixToHfs(temporary.Path() + "/");
  if (!workSpaceFolder) {
    std::fprintf(stderr, "screen-ruling: no volume holds %s\n", temporary.Path().c_str());
    return 1;
  }
  CWorkSpaceManager workSpace;
  if (!workSpace.SetFolder(workSpaceFolder->c_str(), int64_t{1} << 40)) return 1;
  // The job list outlives the roam manager, which clears its marks in it.
  const DownSampleKind kind = KindOf(inputs[0]);
  CInputJobs jobs(kind, &workSpace,
                  {1, NewDownSampleManager(kind, nullptr)->KindFolderName(), *folder, ""});
  std::unique_ptr<CRoamManager> roam = NewRoamManager(inputs[0], &workSpace);
  if (!BuildJob(*roam, *folder, names, jobs.AddJob(), "screen-ruling")) return 1;
  RoamConfiguration configuration;
  configuration.jobs = &jobs;
  configuration.inputFolder = *folder;
  configuration.viewWidth = 1024;
  configuration.viewHeight = 768;
  configuration.workSpaceFolder = *workSpaceFolder;
  if (!roam->Configure(configuration) || !roam->SyncWithJobList()) {
    std::fprintf(stderr, "screen-ruling: the page cannot be shown\n");
    return 1;
  }
  if (!SelectZoomPercent(*roam, zoom)) {
    std::fprintf(stderr, "screen-ruling: zoom %g%% is not available\n", zoom);
    return 1;
  }
  ScreenReadings readings;
  ScreenStatus status = ScreenStatus::kNotFinished;
  while (status == ScreenStatus::kNotFinished) {
    if (!roam->AnalyseScreenArea(x, y, x + width - 1, y + height - 1, readings, status)) {
      std::fprintf(stderr, "screen-ruling: the region cannot be analysed\n");
      return 1;
    }
  }
  if (status == ScreenStatus::kNoResult) {
    std::fprintf(stderr, "screen-ruling: the region lies off the page\n");
    return 1;
  }
  for (const ScreenReading& r : readings) {
    if (!r.name) break;
    std::printf("%s\t%.2f\t%.2f\n", r.name, r.ruling, r.angle);
  }
  return 0;
}
