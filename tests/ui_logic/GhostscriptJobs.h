#pragma once
// A TIFF hot folder of one-page CMYK jobs as Ghostscript draws them at
// 72 dpi, "<job>.tif" each, scanned into a job list. A job's width in
// points decides its page format. Shared by the GoogleTest and Qt Test
// programs, so it reports through `ok` rather than either's macros.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/SelectionSets.h"
#include "inputs/BackgroundTask.h"
#include "inputs/Connections.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "platform/files/ScratchVolume.h"

struct GhostscriptJobs {
  platform::ScratchVolume vol{"GsJobsVol"};
  CTIFFConnection input;
  CFilterList filters;
  std::unique_ptr<CJobManager> jobs;
  bool ok = false;  // Ghostscript drew the pages and the scan took them

  // Jobs by name and width in points (72 points high), listed in job order.
  explicit GhostscriptJobs(const std::vector<std::pair<std::string, int>>& pages) {
    std::filesystem::create_directories(vol.Posix("In"));
    std::string command = "cd '" + vol.Posix("In") + "'";
    for (const auto& [name, width] : pages)
      command += " && gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=tiff32nc -r72 -dDEVICEWIDTHPOINTS=" +
                 std::to_string(width) + " -dDEVICEHEIGHTPOINTS=72 -sOutputFile='" + name +
                 ".tif' -c '0 1 0 0 setcmykcolor 4 4 20 20 rectfill showpage' >/dev/null 2>&1";
    const bool drawn = std::system(command.c_str()) == 0;
    input.SetFolder("GsJobsVol:In:");
    SFilterRecord filter;
    filter.SetPattern("%j.tif");
    const bool filtered = filters.InsertFilter(-1, filter);
    input.filter = kClientFilter;
    jobs = NewJobManager(InputKind::kTIFF, nullptr);
    jobs->SetContext({.store = nullptr,
                      .input = &input,
                      .colours = nullptr,
                      .filters = &filters,
                      .access = nullptr,
                      .sortOrder = JobSortOrder::kName});
    CJobScan scan(*jobs);
    CInlineTaskRunner runner;
    bool scanned = false;
    const bool started = runner.Start([&] { scanned = scan.ScanInput(nullptr, false); });
    ok = drawn && filtered && started && scanned &&
         jobs->GetJobCount() == static_cast<int32_t>(pages.size());
  }

  // The job's index; -1 when there is none of that name.
  int32_t Job(const std::string& name) const {
    for (int32_t j = 0; j < jobs->GetJobCount(); ++j)
      if (name == jobs->GetJob(j)->displayName) return j;
    return -1;
  }
  // Opens these jobs and closes the others.
  void Open(std::initializer_list<const char*> names) {
    for (int32_t j = 0; j < jobs->GetJobCount(); ++j) {
      jobs->GetJob(j)->open = 0;
      for (const char* name : names)
        if (name == std::string(jobs->GetJob(j)->displayName)) jobs->GetJob(j)->open = 1;
    }
  }
};
