#pragma once
// Shared body of the roam engine fuzz targets: the input becomes a page file
// of one format in a scratch folder, a one-page job list is built from its
// header as a folder scan builds it, and the page is shown as the Viewer
// shows it: configured, synced, a few tiles at 100 % and at a drawn
// reduction, and the reduced copies of the smallest level and the overview.
// Each input has a budget of samples (width x height x channels) that keeps
// it to milliseconds: a page beyond it is only read as a scan reads it and
// configured (its header is what fuzzing reaches there; drawing it would
// decode megabytes of bands that a small input cannot vary), and only
// smaller pages have their copies made. The scratch folder and the
// WorkSpace cache are made once and reused, the cache's folder emptied
// between inputs. Any crash, over-read, leak or exception is a finding;
// refusals are not.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "pagebuffer/PageBuffer.h"
#include "platform/files/Volumes.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/WorkSpaceManager.h"
#include "tools/roam-view/PageJob.h"

// The samples a page may have to be drawn, and to have its copies made:
// large enough for several bands, tiles and levels of copies.
inline constexpr double kRoamFuzzDrawSamples = 1024.0 * 1024.0;
inline constexpr double kRoamFuzzCopySamples = 512.0 * 512.0;

struct RoamFuzzState {
  TemporaryFolder folder;
  std::string pages = *platform::PosixToHfs(folder.Path() + "/");
  std::string workSpaceFolder = *platform::PosixToHfs(folder.Path() + "/ws/");
  CWorkSpaceManager workSpace;
};

inline int FuzzRoamPage(const uint8_t* data, size_t size, const char* fileName) {
  static RoamFuzzState state;
  // The copies of the last input go before the next one is written.
  state.workSpace.SetFolder(nullptr, 0);
  std::error_code error;
  std::filesystem::remove_all(state.folder.Path() + "/ws", error);
  std::filesystem::create_directories(state.folder.Path() + "/ws", error);
  {
    std::FILE* out = std::fopen((state.folder.Path() + "/" + fileName).c_str(), "wb");
    if (!out) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return 0;
  }
  if (!state.workSpace.SetFolder(state.workSpaceFolder.c_str(), int64_t{1} << 30)) return 0;
  const DownSampleKind kind = KindOf(fileName);
  CInputJobs jobs(
      kind, &state.workSpace,
      InputDescription{1, NewDownSampleManager(kind, nullptr)->KindFolderName(), state.pages, ""});
  std::unique_ptr<CRoamManager> manager = NewRoamManager(fileName, &state.workSpace);
  CRoamManager& roam = *manager;
  SJobEntry& job = jobs.AddJob();
  if (!BuildJob(roam, state.pages, {fileName}, job, nullptr)) return 0;
  RoamConfiguration configuration;
  configuration.jobs = &jobs;
  configuration.inputFolder = state.pages;
  configuration.viewWidth = 640;
  configuration.viewHeight = 480;
  configuration.workSpaceFolder = state.workSpaceFolder;
  const SPageEntry& page = job.GetPage(0);
  const double samples =
      double{1} * page.width * page.height * std::max<int32_t>(page.channelsInFile, 1);
  if (!roam.Configure(configuration) || samples > kRoamFuzzDrawSamples || !roam.SyncWithJobList())
    return 0;

  CBitmap* tiles[kMaxTilesPerCall + 1] = {};
  int32_t skip = 0;
  roam.GetTiles({0, 0, 511, 511}, tiles, nullptr, skip);
  const int32_t actual = roam.GetActualPixelsLevel();
  if (roam.SelectZoomLevel(actual + 2)) {
    skip = 0;
    roam.GetTiles({0, 0, 511, 511}, tiles, nullptr, skip);
  }
  if (samples <= kRoamFuzzCopySamples && ProduceLevel(roam, roam.GetZoomLevelCount() - 1)) {
    CBitmap overview;
    roam.RenderOverview(overview);
  }
  return 0;
}
