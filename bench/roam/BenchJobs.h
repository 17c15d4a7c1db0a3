#pragma once
// The job list and configuration of the roam engine in the benchmarks: one
// job of one shown 1-bit page whose separations are files (or channels of
// one file) in the fixtures' Jobs folder, and the engine configured over that folder for a 1024 x
// 768 view.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/roam/BenchPages.h"
#include "roam/RoamManager.h"

namespace benchroam {

struct Separation {
  std::string file;  // in the Jobs folder
  std::string colorant;
  int32_t index = 0;  // channel in the file
};

inline void AddPage(CRoamJobs& jobs, const Page& page, const std::vector<Separation>& separations) {
  SJobEntry& job = jobs.AddJob();
  job.open = 1;
  job.status = kJobInInputFolder;
  job.jobNumber = 1;
  SPageEntry p;
  p.shown = 1;
  p.width = page.width;
  p.height = page.height;
  p.rasterDepth = 1;
  p.channelsInFile = 1;
  for (const Separation& s : separations)
    p.channelsInFile = std::max(p.channelsInFile, s.index + 1);
  for (size_t i = 0; i < separations.size(); ++i) {
    SSeparationEntry s;
    std::snprintf(s.path, sizeof s.path, "%s", separations[i].file.c_str());
    s.indexInFile = separations[i].index;
    std::snprintf(s.colorantName, sizeof s.colorantName, "%s", separations[i].colorant.c_str());
    s.selected = 1;
    p.InsertSeparation(static_cast<int32_t>(i), s);
  }
  job.InsertPage(0, p);
}

inline RoamConfiguration Configuration(CRoamJobs& jobs) {
  RoamConfiguration c;
  c.jobs = &jobs;
  c.inputFolder = "BenchRoam:Jobs:";
  c.viewWidth = 1024;
  c.viewHeight = 768;
  c.workSpaceFolder = "BenchRoam:WS:";
  return c;
}

}  // namespace benchroam
