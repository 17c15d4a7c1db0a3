// roam-view: shows page files through the roam engine and writes what the
// view shows to a PNG or PAM file: the tiles of a rectangle at a zoom level,
// orientation, aspect mode and colour mode, or the overview of the whole
// page. A test and measuring driver: it builds a one-page job list from the
// files (one file, or one per separation), prints the time taken and the
// peak memory.
//
//   roam-view [options] -o out.png|out.pam page-file [page-file...]
//   --zoom P              zoom percent of a level (default 100; 50, 25 are
//                         drawn while rendering, smaller ones need copies)
//   --orientation C       orientation code 0..7 (default 0)
//   --aspect M            1 once, 2 side by side, 3 one above the other
//   --colour-mode M       0 as stored, 1 Better, 2 XYZ, 3 Spectral, 4 CIEXYZ,
//                         5 CIELab (default 0)
//   --profile NAME        display profile of colour modes 3-5 (default sRGB)
//   --inks FILE           ink sets (XML as the Viewer exports spectral data);
//                         the first set of the file is used, or the one named
//                         by --ink-set; its light sources join the built-in
//                         ones (default: the shipped paper and process inks)
//   --ink-set NAME        the ink set of the --inks file to use
//   --light NAME          light source of colour modes 2-5: a built-in one
//                         ("D50", "D65", "Illuminant A", "F11", ...) or one of
//                         the --inks file (default "D50"); a light without
//                         values is refused and D50 is used
//   --rect L,T,R,B        display rectangle (default the whole view)
//   --overview            the overview of the whole page instead
//   --square              square pixels
//   --large               allow a view of more than 2^31 pixels
//   --workspace DIR       folder of the reduced copies (default a temporary
//                         folder, removed at the end)
//   --idle                make the copies of the zoom level as the view does
//                         in idle time (background steps until nothing is
//                         left), then write the level; the steps' states are
//                         printed
//   --thumbnail FILE      write the page's thumbnail as a TMB file and, with
//                         -o, as an image (the copies it needs are made by
//                         the idle-time copier first)
//
// Zoom levels below the drawable reductions and the overview are drawn from
// reduced copies; the driver produces the copies it needs first, in the
// slices the view would run them in idle time.
//
// The view is written in strips of one tile row: the tiles of a strip are
// copied into it as the engine hands them out (a strip wider than the tile
// window takes several requests, and each may free tiles of the one before)
// and freed once it is written, so memory follows the width of the view.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "colour/InkSpectraManager.h"
#include "foundation/DataBase.h"
#include "foundation/Translate.h"
#include "foundation/Xml.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/Volumes.h"
#include "roam/DownSampleManager.h"
#include "roam/DownSampleServer.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "roam/WorkSpaceManager.h"
#include "tools/common/ToolFiles.h"
#include "tools/render-page/ImageWriter.h"
#include "tools/roam-view/PageJob.h"

namespace {

// On standard output and with status 0 when asked for with -h.
int Usage(FILE* to = stderr) {
  std::fprintf(to,
               "usage: roam-view [--zoom P] [--orientation C] [--aspect M] [--colour-mode M]\n"
               "                 [--profile NAME] [--inks FILE] [--ink-set NAME] [--light NAME]\n"
               "                 [--rect L,T,R,B] [--overview] [--square] [--large]\n"
               "                 [--workspace DIR] [--idle] [--thumbnail FILE]\n"
               "                 -o out.png|out.pam page-file [page-file...]\n");
  return to == stdout ? 0 : 2;
}

int64_t PeakRssMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Background steps as the overview pane runs them until nothing is left;
// a level handed out is selected. Prints how often each state came.
bool RunIdle(CRoamManager& roam) {
  int64_t counts[8] = {};
  int32_t out = -2;
  // The separations' copies end with one idle answer, and the composite
  // copy is stepped only after it: the steps end at the second in a row,
  // as the overview pane's do.
  bool wasIdle = false;
  for (;;) {
    const BackgroundState s = roam.DownSampleIdle(out, true, false);
    ++counts[static_cast<int>(s) & 7];
    if (out >= 0) roam.SelectZoomLevel(out);
    if (s == BackgroundState::kFailed) return false;
    const bool idle = s == BackgroundState::kIdle || s == BackgroundState::kNothing;
    if (idle && wasIdle) break;
    wasIdle = idle;
  }
  std::fprintf(stderr, "roam-view: idle steps by state:");
  for (int i = 1; i < 8; ++i)
    std::fprintf(stderr, " %d:%lld", i, static_cast<long long>(counts[i]));
  std::fprintf(stderr, "\n");
  return true;
}

// The errors the shown pages recorded while their bands were read (a band
// that cannot be decoded), and those their copies met while they were made,
// each once, as "path: message".
void PrintPageErrors(const CRoamManager& roam) {
  std::vector<std::string> printed;
  for (int32_t i = 0; i < roam.GetFileCount(); ++i) {
    const CPageBuffer* page = roam.GetDisplayBuffer(i);
    if (!page) continue;
    std::vector<PageError> errors = page->Errors();
    if (IReducedCopies* copies = roam.GetDownSampleManager(i)) {
      const std::vector<PageError>& met = copies->Manager().SourceErrors();
      errors.insert(errors.end(), met.begin(), met.end());
    }
    for (const PageError& error : errors) {
      const auto posix = platform::HfsToPosix(error.path);
      const std::string line =
          (posix ? *posix : error.path) + ": " + TranslateText(error.message.c_str());
      if (std::find(printed.begin(), printed.end(), line) != printed.end()) continue;
      printed.push_back(line);
      std::fprintf(stderr, "%s\n", line.c_str());
    }
  }
}

// "cannot write out.png (the reason)": the output named with why the
// writer refused it.
std::string CannotWrite(const std::string& output, const ImageWriter& writer) {
  return "cannot write " + output + (writer.Reason().empty() ? "" : " (" + writer.Reason() + ")");
}

bool WriteBitmap(const std::string& output, const CBitmap& bitmap, std::string& failure) {
  ImageWriter writer;
  bool ok = writer.Open(output, bitmap.Width(), bitmap.Height());
  for (int32_t y = 0; ok && y < bitmap.Height(); ++y)
    ok = writer.Row(bitmap.Pixels() + int64_t{y} * bitmap.Width());
  if (ok && writer.Close()) return true;
  failure = CannotWrite(output, writer);
  return false;
}

// Writes the rectangle strip by strip; counts the tiles delivered.
// `failure` says what failed: the output (with the writer's reason) or the
// rendering, whose page errors the warnings have shown.
bool WriteRect(CRoamManager& roam, const TileRect& rect, const std::string& output,
               int64_t& tileCount, std::string& failure) {
  const int32_t width = rect.right - rect.left + 1;
  ImageWriter writer;
  failure = "rendering the page failed";
  if (!writer.Open(output, width, rect.bottom - rect.top + 1)) {
    failure = CannotWrite(output, writer);
    return false;
  }
  std::vector<uint32_t> strip;
  for (int32_t y = rect.top; y <= rect.bottom;) {
    // The strip is the tile row holding y (the first row of some
    // orientations is a partial tile). Its tiles stay in the window until
    // its rows are written, then they are freed.
    CBitmap* tiles[kMaxTilesPerCall] = {};
    int32_t skip = 0;
    if (roam.GetTiles({rect.left, y, rect.left, y}, tiles, nullptr, skip) !=
            TileResult::kComplete ||
        !tiles[0])
      return false;
    const int32_t top = y;
    const int32_t bottom = std::min(rect.bottom, tiles[0]->Y() + tiles[0]->Height() - 1);
    strip.assign(static_cast<size_t>(width) * static_cast<size_t>(bottom - top + 1), 0);
    skip = 0;
    for (TileResult r = TileResult::kMore; r == TileResult::kMore;) {
      r = roam.GetTiles({rect.left, top, rect.right, bottom}, tiles, nullptr, skip);
      if (r != TileResult::kComplete && r != TileResult::kMore) return false;
      for (int i = 0; i < kMaxTilesPerCall && tiles[i]; ++i, ++tileCount) {
        const CBitmap* t = tiles[i];
        for (int32_t dy = std::max(top, t->Y()); dy <= bottom && dy < t->Y() + t->Height(); ++dy) {
          const uint32_t* pixels = t->Pixels() + static_cast<size_t>(dy - t->Y()) * t->Width();
          uint32_t* row = strip.data() + static_cast<size_t>(dy - top) * static_cast<size_t>(width);
          for (int32_t tx = std::max(0, rect.left - t->X());
               tx < t->Width() && t->X() + tx <= rect.right; ++tx)
            row[t->X() + tx - rect.left] = pixels[tx];
        }
      }
    }
    for (int32_t dy = top; dy <= bottom; ++dy)
      if (!writer.Row(strip.data() + static_cast<size_t>(dy - top) * static_cast<size_t>(width))) {
        failure = CannotWrite(output, writer);
        return false;
      }
    roam.InvalidateTiles();
    y = bottom + 1;
  }
  if (writer.Close()) return true;
  failure = CannotWrite(output, writer);
  return false;
}

// The page's thumbnail: the idle-time copier makes the copies a large page
// needs, then the thumbnail manager renders it into its TMB file, which is
// copied to `tmbPath`; the picture also goes to `imagePath` when given.
int WriteThumbnail(CInputJobs& jobs, const std::string& workSpaceFolder, const std::string& tmbPath,
                   const std::string& imagePath, std::chrono::steady_clock::time_point started) {
  TemporaryFolder users;
  const auto dataFolder = platform::PosixToHfs(users.Path() + "/");
  if (!dataFolder) return 1;
  CDataBase store(dataFolder->c_str());
  store.SetUserFolder(0);
  const InputDescription input = jobs.GetInputDescription();
  CDownSampleServer server;
  server.SetWorkSpacePath(workSpaceFolder);
  server.SetLevelOption(DownSampleLevelOption::kServer, false);
  server.SetJobManager(&jobs);
  while (server.GetJobManager() || server.IsWorking()) server.Idle();
  CThumbnailManager thumbnails;
  thumbnails.Initialise(&store, nullptr, nullptr, nullptr);
  thumbnails.SetWorkSpacePath(workSpaceFolder);
  if (!thumbnails.OpenConnection(input)) return 1;
  SJobEntry& job = jobs.GetJob(0);
  const CBitmap* picture = thumbnails.GetThumbnail(jobs, job, job.GetPage(0));
  if (!picture || job.GetPage(0).thumbnailId <= 0) {
    std::fprintf(stderr, "roam-view: the page has no thumbnail\n");
    return 1;
  }
  const auto made = platform::HfsToPosix(thumbnails.ThumbnailPath(job.GetPage(0).thumbnailId));
  std::error_code error;
  if (!made || !std::filesystem::copy_file(
                   *made, tmbPath, std::filesystem::copy_options::overwrite_existing, error)) {
    std::fprintf(stderr, "roam-view: cannot write %s\n", tmbPath.c_str());
    return 1;
  }
  std::string failure;
  if (!imagePath.empty() && !WriteBitmap(imagePath, *picture, failure)) {
    std::fprintf(stderr, "roam-view: %s\n", failure.c_str());
    return 1;
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr, "roam-view: thumbnail %d x %d, %.1f ms, peak RSS %lld MiB\n",
               picture->Width(), picture->Height(), ms, static_cast<long long>(PeakRssMiB()));
  return 0;
}

// The ink set and light source of the spectral colour modes: the defaults,
// or the sets of an exported spectral-data file.
bool ChooseSpectralSets(const std::string& file, const std::string& inkSetName,
                        const std::string& lightName, SpectralDataSet& inks,
                        SpectralDataSet& light) {
  CSpectralDataManager inkSets;
  CLightSourceManager lights;
  inkSets.Load(nullptr);  // "Default" and "<New...>"
  lights.Load(nullptr);   // the built-in light sources
  const int32_t shipped = inkSets.GetCount();
  if (!file.empty()) {
    std::error_code error;
    const auto hfs = platform::PosixToHfs(std::filesystem::absolute(file, error).string());
    CXMLTagList document;
    CXMLTag* after = nullptr;
    CXMLTag* root =
        hfs && document.ReadFile(hfs->c_str()) ? document.FindTag(after, "Root") : nullptr;
    if (!root || !lights.ImportXML(*root, "LightSource") ||
        !inkSets.ImportXML(*root, "SpectralData")) {
      std::fprintf(stderr, "roam-view: cannot read the spectral data of %s\n", file.c_str());
      return false;
    }
  }
  int32_t inkIndex = 0;
  if (!inkSetName.empty()) {
    inkIndex = -1;
    for (int32_t i = 0; i < inkSets.GetCount(); ++i)
      if (inkSetName == inkSets.GetSet(i).name) inkIndex = i;
  } else if (inkSets.GetCount() > shipped) {
    inkIndex = 1;  // the first set of the file (imported sets come before "<New...>")
  }
  if (inkIndex < 0) {
    std::fprintf(stderr, "roam-view: no ink set named %s\n", inkSetName.c_str());
    return false;
  }
  inks = inkSets.GetSet(inkIndex);
  int32_t lightIndex = -1;
  for (int32_t i = 0; i < lights.GetCount(); ++i)
    if (lightName == lights.GetSet(i).name) lightIndex = i;
  if (lightIndex < 0) {
    std::fprintf(stderr, "roam-view: no light source named %s\n", lightName.c_str());
    return false;
  }
  light = lights.GetSet(lightIndex);
  if (light.GetSampleCount() < 1 || !light.GetSample(0).GivesLight()) {
    std::fprintf(stderr, "roam-view: the light source %s has no values; D50 is used\n",
                 lightName.c_str());
    light = BuiltInLightSourceSet(kBuiltInD50);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (tools::AskedForHelp(argc, argv)) return Usage(stdout);
  StderrWarnings warnings("roam-view");
  gWarningDialog = &warnings;
  gAlertDialog = &warnings;
  std::string output, profile = "sRGB", workSpaceDir, inkFile, inkSetName, lightName = "D50";
  std::vector<std::string> inputs;
  double zoom = 100;
  int orientation = 0, aspect = 1, colourMode = 0;
  bool overview = false, square = false, haveRect = false, idle = false, large = false;
  std::string thumbnail;
  TileRect rect;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "-o" && (v = next()))
      output = v;
    else if (a == "--zoom" && (v = next()))
      zoom = std::atof(v);
    else if (a == "--orientation" && (v = next()))
      orientation = std::atoi(v);
    else if (a == "--aspect" && (v = next()))
      aspect = std::atoi(v);
    else if (a == "--colour-mode" && (v = next()))
      colourMode = std::atoi(v);
    else if (a == "--profile" && (v = next()))
      profile = v;
    else if (a == "--inks" && (v = next()))
      inkFile = v;
    else if (a == "--ink-set" && (v = next()))
      inkSetName = v;
    else if (a == "--light" && (v = next()))
      lightName = v;
    else if (a == "--rect" && (v = next())) {
      if (std::sscanf(v, "%d,%d,%d,%d", &rect.left, &rect.top, &rect.right, &rect.bottom) != 4)
        return Usage();
      haveRect = true;
    } else if (a == "--overview")
      overview = true;
    else if (a == "--square")
      square = true;
    else if (a == "--large")
      large = true;
    else if (a == "--workspace" && (v = next()))
      workSpaceDir = v;
    else if (a == "--idle")
      idle = true;
    else if (a == "--thumbnail" && (v = next()))
      thumbnail = v;
    else if (!a.empty() && a[0] == '-')
      return Usage();
    else
      inputs.push_back(a);
  }
  if ((output.empty() && thumbnail.empty()) || inputs.empty() || orientation < 0 ||
      orientation > 7 || aspect < 1 || aspect > 3 || colourMode < 0 || colourMode > 5 || zoom <= 0)
    return Usage();

  const auto started = std::chrono::steady_clock::now();
  std::error_code error;
  const std::filesystem::path first = std::filesystem::absolute(inputs[0], error);
  const std::filesystem::path directory = first.parent_path();
  std::vector<std::string> names;
  for (const std::string& in : inputs) {
    const std::filesystem::path p = std::filesystem::absolute(in, error);
    if (p.parent_path() != directory) {
      std::fprintf(stderr, "roam-view: the page files must share one folder\n");
      return 2;
    }
    names.push_back(p.filename().string());
  }
  const auto folder = PageFolder(first);
  if (!folder) return 1;

  TemporaryFolder temporary;
  if (workSpaceDir.empty()) workSpaceDir = temporary.Path();
  const auto workSpaceFolder =
      platform::PosixToHfs(std::filesystem::absolute(workSpaceDir, error).string() + "/");
  CWorkSpaceManager workSpace;
  if (!workSpaceFolder || !workSpace.SetFolder(workSpaceFolder->c_str(), int64_t{1} << 40)) {
    std::fprintf(stderr, "roam-view: cannot use %s for the reduced copies\n", workSpaceDir.c_str());
    return 1;
  }
  // The job list outlives the roam manager, which clears its marks in it.
  const DownSampleKind kind = KindOf(inputs[0]);
  CInputJobs jobs(kind, &workSpace,
                  {1, NewDownSampleManager(kind, nullptr)->KindFolderName(), *folder, ""});
  std::unique_ptr<CRoamManager> roam = NewRoamManager(inputs[0], &workSpace);
  if (!BuildJob(*roam, *folder, names, jobs.AddJob(), "roam-view")) return 1;
  if (!thumbnail.empty()) {
    roam.reset();
    return WriteThumbnail(jobs, *workSpaceFolder, thumbnail, output, started);
  }
  RoamConfiguration configuration;
  configuration.jobs = &jobs;
  configuration.inputFolder = *folder;
  configuration.colorMode = static_cast<ColorMode>(colourMode);
  configuration.profileName = profile;
  configuration.viewWidth = 1024;
  configuration.viewHeight = 768;
  configuration.workSpaceFolder = *workSpaceFolder;
  SpectralDataSet inks, light;
  if (!ChooseSpectralSets(inkFile, inkSetName, lightName, inks, light)) return 1;
  if (!roam->Configure(configuration)) {
    std::fprintf(stderr, "roam-view: the page cannot be shown\n");
    return 1;
  }
  roam->SetLightSourceSet(light);
  roam->SetInkSet(inks);
  if (!roam->SyncWithJobList()) {
    PrintPageErrors(*roam);
    std::fprintf(stderr, "roam-view: the page cannot be shown\n");
    return 1;
  }
  if (static_cast<int>(roam->GetColorMode()) != colourMode)
    std::fprintf(stderr, "roam-view: colour mode %d cannot be set up; showing mode %d\n",
                 colourMode, static_cast<int>(roam->GetColorMode()));
  roam->SetSquarePixels(square);
  roam->SetAspectMode(aspect);
  OrientationCode code = 0;
  for (int32_t turn = 0; turn < 360 && code != orientation; turn += 90)
    for (bool mirror : {false, true}) {
      OrientationCode c = 0;
      RotateOrientationCode(c, turn, mirror);
      if (c == orientation) {
        roam->SetRotation(turn, mirror);
        code = c;
        break;
      }
    }

  int64_t tiles = 0;
  int32_t width = 0, height = 0;
  if (overview) {
    CBitmap bitmap;
    const bool copies = ProduceLevel(*roam, roam->GetZoomLevelCount() - 1);
    if (!copies || !roam->RenderOverview(bitmap)) {
      PrintPageErrors(*roam);
      std::fprintf(stderr, "roam-view: %s\n",
                   copies ? "rendering the overview failed"
                          : "the overview needs the reduced copies of the page");
      return 1;
    }
    width = bitmap.Width();
    height = bitmap.Height();
    std::string failure;
    if (!WriteBitmap(output, bitmap, failure)) {
      std::fprintf(stderr, "roam-view: %s\n", failure.c_str());
      return 1;
    }
  } else {
    int32_t level = -1;
    for (int32_t l = roam->GetActualPixelsLevel(); l < roam->GetZoomLevelCount(); ++l)
      if (std::abs(roam->GetZoomPercent(l) - zoom) < 0.001) level = l;
    if (level >= 0 && !roam->SelectZoomLevel(level)) {
      const bool made = idle ? RunIdle(*roam) : ProduceLevel(*roam, level);
      if (!made || (roam->GetCurrentLevel() != level && !roam->SelectZoomLevel(level))) level = -1;
    }
    if (level < 0) {
      std::fprintf(stderr, "roam-view: zoom %g%% is not available\n", zoom);
      return 1;
    }
    const ViewSize size = roam->GetPageSize({.magnify = true, .aspect = true, .selection = true});
    if (!haveRect) rect = {0, 0, size.width - 1, size.height - 1};
    rect.left = std::max(rect.left, 0);
    rect.top = std::max(rect.top, 0);
    rect.right = std::min(rect.right, size.width - 1);
    rect.bottom = std::min(rect.bottom, size.height - 1);
    if (rect.right < rect.left || rect.bottom < rect.top) return Usage();
    width = rect.right - rect.left + 1;
    height = rect.bottom - rect.top + 1;
    if (const std::string tooLarge = tools::PageTooLarge(width, height);
        !large && !tooLarge.empty()) {
      std::fprintf(stderr, "%s: %s (--rect, --zoom or --large allows it)\n", first.string().c_str(),
                   tooLarge.c_str());
      return 1;
    }
    std::string failure;
    if (!WriteRect(*roam, rect, output, tiles, failure)) {
      PrintPageErrors(*roam);
      std::fprintf(stderr, "roam-view: %s\n", failure.c_str());
      return 1;
    }
  }
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  std::fprintf(stderr, "roam-view: %d x %d pixels, %lld tiles, %.1f ms, peak RSS %lld MiB\n", width,
               height, static_cast<long long>(tiles), ms, static_cast<long long>(PeakRssMiB()));
  return 0;
}
