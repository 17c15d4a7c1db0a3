#pragma once
// CJobScan: builds the job list of a job manager from scans of its input's
// state folders. A full scan (ScanInput, run as the core's background task)
// scans every folder, reads the new and changed files, groups the entries
// into jobs, pages and separations, sorts and saves; the remote-control
// path adds files one by one (AddScanFile) and builds their jobs when the
// client says the job is complete (FinishScan). With a previous list the
// user's settings are carried over to the files that are still there.
//
// The main thread reads only the state, progress and total, which are
// atomics; everything else belongs to the task while it runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "inputs/BackgroundTask.h"
#include "inputs/JobManager.h"
#include "inputs/ScanManagers.h"

enum class ScanState : int32_t {
  kIdle = 0,
  kScanning = 1,  // scanning folders, or collecting files
  kReading = 2,   // reading entries: progress of total
  kBuilding = 3,
  kSaving = 4,
  kDone = 5,
  kFailed = 6,
};

class CJobScan {
 public:
  explicit CJobScan(CJobManager& jobs) : jobs_(jobs) {}
  CJobScan(const CJobScan&) = delete;
  CJobScan& operator=(const CJobScan&) = delete;

  ScanState GetState() const { return static_cast<ScanState>(progress_.state.load()); }
  int64_t GetProgress() const { return progress_.progress; }
  int64_t GetTotal() const { return progress_.total; }
  // A scanned folder held a new file that was read as a page.
  bool FolderChanged() const { return folderChanged_ != 0; }

  // Full scan of the input's state folders into the (fresh) job manager;
  // the result is that of the final save. A quiet scan fails without a box
  // when the input cannot be used (its missing folder was named before).
  bool ScanInput(CJobManager* previous, bool shortScan, bool quiet = false);
  // One file (relative to the input folder) of a job arriving file by file.
  // A file refused for its name leaves the files added before it, and the
  // scan, as they were; a failure ends the scan (state failed).
  AddedFile AddScanFile(const char* fileName, bool selectAll);
  // Builds the jobs of the files added, appends them, sorts and saves.
  bool FinishScan();

  // The steps.
  bool AddStoredJobsToScan(const CJobManager& previous,
                           std::vector<std::unique_ptr<CScanManager>>& managers);
  bool BuildJobsFromScan(const CScanManager& scan, int32_t status, bool firstScan);
  void SortJobs(JobSortOrder order);
  // Regroups the current job's one-separation pages into pages by their
  // repeating colour pattern, asking about colours outside it. The job's
  // notes file locks the job meanwhile; one this call made is removed on
  // every return.
  bool BuildPagesFromColourPattern(bool& listChanged);

 private:
  bool Fail();
  void SetState(ScanState state) { progress_.state = static_cast<int32_t>(state); }
  void GiveContext(CScanManager& scanner) const;

  CJobManager& jobs_;
  SBackgroundProgress progress_;
  std::atomic<uint8_t> folderChanged_{0};
  std::unique_ptr<CScanManager> pending_;
};
