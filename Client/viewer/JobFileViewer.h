#pragma once
// QVLJobFileViewer: the pages of the jobs selected in the jobs outline, in
// the Viewer. For each selected job (or file of a job) it picks the workflow
// step whose files are shown, maps the step's server folder to a folder the
// Viewer can open (a share, mounted when needed), and hands the folder and
// the file names to the process's one CJobViewer. One object serves one
// request.
//
// Several jobs in one page-buffer view: the client input's folder is the
// deepest folder that the jobs' page folders share, and each page is added
// by its path relative to it ("J18:p1.pgb"), so that the Viewer reads every
// job's own files. A job on another share than the first is left out (a
// beep, -25003). A single job sends what it always did: its own folder, bare
// page names.
//
// A page whose path does not fit the Viewer's record is left out (a beep,
// -25003 said once the others are shown); a job with no page left to show
// is left out as one on another share is, with no say in the folder the
// others share, and when no job is left no view is opened. One page of the
// view carries the first-page flag, the first file of the first job's wanted
// page: the Viewer shows it, and lists the other pages (a second file of that
// page among them) for the operator to choose. The
// flag of a page left out, or refused by the Viewer, goes to a page the
// Viewer takes, so that the view shows a page it has.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Client/api/ModelObjects.h"
#include "Client/viewer/JobViewer.h"

class CJobsDB;
class CFileObject;

class QVLJobFileViewer {
 public:
  static constexpr int kNotFound = -20001;
  using Selection = std::vector<const Job*>;

  QVLJobFileViewer() = default;
  QVLJobFileViewer(CJobsDB* jobsDB, Selection jobsArray)
      : theJobsDB_(jobsDB), jobsArray_(std::move(jobsArray)) {}

  bool isInitialized() const { return theJobsDB_ != nullptr && !jobsArray_.empty(); }
  int openTIFFs() { return openViewerForType(CJobViewer::kTIFFType); }
  int openViewerForType(uint32_t type);
  int openPGBs();
  // The first selected file opened by the desktop's program for it.
  int openFiles(const std::function<bool(const std::string& url)>& open);
  int addPagesToViewerOfType(uint32_t type, const Job& item, bool newView);
  void setupViewerProperties();
  int filePathNameAtIndex(size_t index, std::string& url) const;
  int filePathNameFromFileObject(const CFileObject& file, std::string& url) const;
  // A server path in its network form, in place; empty when it cannot be
  // mapped.
  void makeUNCPathFromCString(std::string& path) const;

  CJobViewer* jobViewer() const { return jobViewer_; }
  int32_t torvendaleProductType = 0;

  // The process's CJobViewer: made on first use, never destroyed.
  static CJobViewer& SharedJobViewer();
  static bool HasSharedJobViewer();
  static void ResetSharedJobViewerForTesting();
  // The session's end for the process's CJobViewer, when there is one.
  static void EndViewerSession();
  // A job deleted (its deletion confirmed): the client input that holds its
  // pages goes from the Viewer.
  static void JobDeleted(int32_t job);

 private:
  struct PageFile {
    std::string name;
    bool marked = false;
    bool first = false;
  };
  struct JobPages {
    std::string serverFolder;  // folder of the first file taken
    std::string prefix;        // the folder relative to the client input's
    std::vector<PageFile> files;
  };
  int CollectPages(uint32_t type, const Job& item, JobPages& out) const;
  int ViewerFolder(const std::string& serverFolder, std::string& colonFolder) const;
  int OpenViewOn(uint32_t type, const std::string& colonFolder);
  int AddJobPages(const JobPages& pages, bool openedView);
  // True when the job has pages to send and none of their paths fits the
  // Viewer's record.
  static bool NoPageFits(const JobPages& pages);
  // Leaves out the pages whose path does not fit the Viewer's record, with
  // a beep: kPathUnusable when no page of the job is left to show, else 0.
  int LeaveOutUnsendablePages(JobPages& pages);
  // Leaves the first-page flag on the first file of the first job's wanted
  // page alone, or on the first page it sends when that page is not sent.
  static void FlagOnePage(std::vector<JobPages*> jobs);
  // CMMT, VIEW and SHOW, and what the request says: a page left out after a
  // view shown, else why the view failed.
  int ShowAndSay(int withoutView);

  CJobsDB* theJobsDB_ = nullptr;
  Selection jobsArray_;
  CJobViewer* jobViewer_ = nullptr;
  int pageFault_ = 0;  // why the first page was left out or refused
  // Across the jobs of one request: a page sent with the first-page flag
  // was taken; the first job's flag found no page of it to take.
  bool flagTaken_ = false;
  bool flagLost_ = false;
};
