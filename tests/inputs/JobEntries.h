#pragma once
// Job-list entries of files in a job folder, for the job-action tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/JobRecords.h"
#include "foundation/RecordBytes.h"

namespace fixtures {

// A "Cyan" separation of the file at `path` (below the job's status folder).
inline SSeparationEntry Separation(const std::string& path, int32_t indexInFile = 0) {
  SSeparationEntry s;
  SetTextField(s.colorantName, "Cyan");
  SetTextField(s.path, path.c_str());
  s.indexInFile = indexInFile;
  return s;
}

// Page 1 of the separations; the header counts them all.
inline SPageEntry Page(const std::vector<SSeparationEntry>& separations,
                       int32_t channelsInFile = 1) {
  SPageEntry p;
  p.pageNumber = 1;
  p.channelsInFile = channelsInFile;
  p.separationsInHeader = static_cast<int32_t>(separations.size());
  for (size_t i = 0; i < separations.size(); ++i)
    EXPECT_TRUE(p.InsertSeparation(static_cast<int32_t>(i), separations[i]));
  return p;
}

// "Job <number>" of the status, open unless told.
inline SJobEntry Job(int32_t number, int32_t status, const std::vector<SPageEntry>& pages,
                     bool open = true) {
  SJobEntry j;
  j.jobNumber = number;
  j.status = status;
  j.open = open ? 1 : 0;
  EXPECT_TRUE(j.SetDisplayName(("Job " + std::to_string(number)).c_str()));
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_TRUE(j.InsertPage(static_cast<int32_t>(i), pages[i]));
  return j;
}

}  // namespace fixtures
