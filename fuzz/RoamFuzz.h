#pragma once
// Shared body of the roam engine fuzz targets: the input becomes a page file
// of one format in a scratch folder, a one-page job list is built from its
// header as a folder scan builds it, and the page is shown as the Viewer
// shows it: configured, synced, a few tiles at 100 % and at a drawn
// reduction, and, for pages whose samples fit the reader targets' budget,
// the reduced copies of the smallest level and the overview. Any crash,
// over-read, leak or exception is a finding; refusals are not.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "pagebuffer/PageBuffer.h"
#include "platform/files/Volumes.h"
#include "roam/InputJobList.h"
#include "roam/RoamManager.h"
#include "roam/WorkSpaceManager.h"
#include "tools/roam-view/PageJob.h"

inline int FuzzRoamPage(const uint8_t* data, size_t size, const char* fileName) {
  static TemporaryFolder folder;
  static const std::string pages = *platform::PosixToHfs(folder.Path() + "/");
  // The copies of the last input go before the next one is written.
  std::error_code error;
  std::filesystem::remove_all(folder.Path() + "/ws", error);
  std::filesystem::create_directories(folder.Path() + "/ws", error);
  static const std::string workSpaceFolder = *platform::PosixToHfs(folder.Path() + "/ws/");
  {
    std::FILE* out = std::fopen((folder.Path() + "/" + fileName).c_str(), "wb");
    if (!out) return 0;
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) return 0;
  }
  CWorkSpaceManager workSpace;
  if (!workSpace.SetFolder(workSpaceFolder.c_str(), int64_t{1} << 30)) return 0;
  const DownSampleKind kind = KindOf(fileName);
  CInputJobs jobs(kind, &workSpace,
                  {1, NewDownSampleManager(kind, nullptr)->KindFolderName(), pages, ""});
  std::unique_ptr<CRoamManager> roam = NewRoamManager(fileName, &workSpace);
  SJobEntry& job = jobs.AddJob();
  if (!BuildJob(*roam, pages, {fileName}, job, nullptr)) return 0;
  RoamConfiguration configuration;
  configuration.jobs = &jobs;
  configuration.inputFolder = pages;
  configuration.viewWidth = 640;
  configuration.viewHeight = 480;
  configuration.workSpaceFolder = workSpaceFolder;
  if (!roam->Configure(configuration) || !roam->SyncWithJobList()) return 0;

  CBitmap* tiles[kMaxTilesPerCall + 1] = {};
  int32_t skip = 0;
  roam->GetTiles({0, 0, 511, 511}, tiles, nullptr, skip);
  const int32_t actual = roam->GetActualPixelsLevel();
  if (roam->SelectZoomLevel(actual + 2)) {
    skip = 0;
    roam->GetTiles({0, 0, 511, 511}, tiles, nullptr, skip);
  }
  // The copies read the whole page: only pages within the samples the
  // reader targets read at most.
  const SPageEntry& page = job.GetPage(0);
  const double samples =
      double{1} * page.width * page.height * std::max<int32_t>(page.channelsInFile, 1);
  if (samples <= 16.0 * 1024 * 1024 && ProduceLevel(*roam, roam->GetZoomLevelCount() - 1)) {
    CBitmap overview;
    roam->RenderOverview(overview);
  }
  return 0;
}
