// Saving and loading a large stored job list through the settings store:
// 200 jobs of 10 pages with 4 separations each (2,000 page and 8,000
// separation records), the way a job manager writes and reads it.

#include <benchmark/benchmark.h>

#include <cstring>

#include "foundation/DataBase.h"
#include "platform/files/ScratchVolume.h"

namespace {

constexpr int kJobs = 200, kPages = 10, kSeparations = 4;

// One page is filled with its separations first and then inserted at ten positions, so the jobs
// differ only in jobNumber.
SJobEntry MakeJob(int n) {
  SJobEntry job;
  job.jobNumber = n;
  job.SetDisplayName("Catalogue spring");
  SPageEntry page;
  SSeparationEntry sep;
  std::strcpy(sep.path, "Setup A:job_0001_p01.pgb");
  for (int s = 0; s < kSeparations; ++s) page.InsertSeparation(s, sep);
  for (int p = 0; p < kPages; ++p) job.InsertPage(p, page);
  return job;
}

bool SaveList(CDataBase& db, const std::vector<SJobEntry>& jobs) {
  if (!db.OpenConnectionData("VTPGB", 1, /*replace=*/true)) return false;
  // Page and separation numbers run on through the whole list instead of restarting for each job:
  // job 1 uses pages 1 to 10 and separations 1 to 40, so job 2 starts at page 11 and separation
  // 41.
  int32_t pageId = 1, sepId = 1;
  bool ok = db.WritePGIDRecord(0);
  for (size_t j = 0; ok && j < jobs.size(); ++j) {
    ok = db.WriteJobRecord(jobs[j], static_cast<int32_t>(j + 1));
    for (int32_t p = 0; ok && p < jobs[j].GetPageCount(); ++p) {
      const SPageEntry& page = jobs[j].GetPage(p);
      ok = db.WritePageRecord(page, pageId++);
      for (int32_t s = 0; ok && s < page.GetSeparationCount(); ++s)
        ok = db.WriteSeparationRecord(page.GetSeparation(s), sepId++);
    }
  }
  // The close stands left of && so that it also runs after a failed write, and !ok tells it about
  // that failure. The result is true only if each write and the close succeeded.
  return db.CloseConnectionData(!ok) && ok;
}

void BM_SaveJobList(benchmark::State& state) {
  // Declared before the database that lives on it, so it is destroyed after it.
  platform::ScratchVolume vol("BenchStore");
  CDataBase db("BenchStore:Data:");
  std::vector<SJobEntry> jobs;
  for (int j = 0; j < kJobs; ++j) jobs.push_back(MakeJob(j));
  for (auto _ : state) {
    if (!SaveList(db, jobs)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * kJobs * kPages);
}
BENCHMARK(BM_SaveJobList)->Unit(benchmark::kMillisecond);

void BM_LoadJobList(benchmark::State& state) {
  platform::ScratchVolume vol("BenchStore");
  CDataBase db("BenchStore:Data:");
  std::vector<SJobEntry> jobs;
  for (int j = 0; j < kJobs; ++j) jobs.push_back(MakeJob(j));
  if (!SaveList(db, jobs)) state.SkipWithError("save failed");
  for (auto _ : state) {
    db.OpenConnectionData("VTPGB", 1);
    // The numbering must follow SaveList's exactly, since children are found only by these running
    // numbers. How many to read comes from the parent: pages from the job record, seps from the
    // page record.
    int32_t pageId = 1, sepId = 1, pages = 0, seps = 0;
    size_t loaded = 0;
    // There is no stored job count to go by: the loop ends at the first job number that cannot be
    // read, 201 for a list of 200.
    for (int32_t j = 1;; ++j) {
      SJobEntry job;
      if (!db.ReadJobRecord(job, j, pages)) break;
      for (int32_t p = 0; p < pages; ++p) {
        SPageEntry page;
        db.ReadPageRecord(page, pageId++, seps);
        for (int32_t s = 0; s < seps; ++s) {
          SSeparationEntry sep;
          db.ReadSeparationRecord(sep, sepId++);
          page.InsertSeparation(s, sep);
        }
        job.InsertPage(p, page);
      }
      ++loaded;
    }
    db.CloseConnectionData(false);
    benchmark::DoNotOptimize(loaded);
  }
  state.SetItemsProcessed(state.iterations() * kJobs * kPages);
}
BENCHMARK(BM_LoadJobList)->Unit(benchmark::kMillisecond);

}  // namespace
