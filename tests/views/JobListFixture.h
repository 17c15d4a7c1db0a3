#pragma once
// A job list as a scan of Ghostscript "tiffsep" output fills it: jobs of
// CMYK pages, one file per separation named by its colorant, with the
// display colours the colour library gives the process inks. Shared by the
// page-table tests, their golden images and the benchmark.

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/JobRecords.h"
#include "inputs/JobManager.h"

namespace pagetablestest {

struct Ink {
  const char* name;
  uint8_t red, green, blue;
};
inline const std::vector<Ink> kProcessInks = {{"Cyan", 0, 174, 239},
                                              {"Magenta", 236, 0, 140},
                                              {"Yellow", 255, 242, 0},
                                              {"Black", 35, 31, 32}};

inline SSeparationEntry Separation(const Ink& ink, double coverage) {
  SSeparationEntry separation;
  std::snprintf(separation.colorantName, sizeof separation.colorantName, "%s", ink.name);
  separation.displayColor[0] = ink.red;
  separation.displayColor[1] = ink.green;
  separation.displayColor[2] = ink.blue;
  separation.coverage = coverage;
  return separation;
}

inline SPageEntry Page(int32_t number, const std::vector<Ink>& inks, int32_t width = 72,
                       int32_t height = 72) {
  SPageEntry page;
  page.pageNumber = number;
  page.width = width;
  page.height = height;
  page.horizontalResolution = page.verticalResolution = 72;
  page.rasterDepth = 8;
  page.channelsInFile = 1;
  page.separationsInHeader = 1;
  for (size_t s = 0; s < inks.size(); ++s)
    page.InsertSeparation(int32_t(s), Separation(inks[s], 10.0 * double(s + 1) + number));
  return page;
}

inline void AddJob(CJobManager& jobs, const char* name, std::vector<SPageEntry> pages,
                   int32_t status = kJobInInputFolder) {
  SJobEntry job;
  job.status = status;
  job.SetDisplayName(name);
  job.SetDeviceName(name);
  job.open = 1;
  for (size_t p = 0; p < pages.size(); ++p) job.InsertPage(int32_t(p), pages[p]);
  jobs.InsertJob(jobs.GetJobCount(), job);
}

// "Brochure": two CMYK pages; "Leaflet": one CMYK page; "Proof": one page
// whose separations all lack their files.
inline std::unique_ptr<CJobManager> SampleJobList() {
  auto jobs = std::make_unique<CNULLJobManager>(nullptr);
  AddJob(*jobs, "Brochure", {Page(1, kProcessInks), Page(2, kProcessInks)});
  AddJob(*jobs, "Leaflet", {Page(1, kProcessInks)});
  const Ink missing{"(missing colorant)", 0, 0, 0};
  AddJob(*jobs, "Proof", {Page(1, {missing, missing})});
  return jobs;
}

inline SPageEntry& PageOf(CJobManager& jobs, int32_t job, int32_t page) {
  return jobs.GetJob(job)->GetPage(page);
}

// The colorant names of a page in order.
inline std::vector<std::string> Order(CJobManager& jobs, int32_t job, int32_t page) {
  std::vector<std::string> names;
  SPageEntry& entry = PageOf(jobs, job, page);
  for (int32_t s = 0; s < entry.GetSeparationCount(); ++s)
    names.push_back(entry.GetSeparation(s).colorantName);
  return names;
}

}  // namespace pagetablestest
