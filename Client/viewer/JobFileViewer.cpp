#include "Client/viewer/JobFileViewer.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/PreferenceController.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/JobTicket/JobTicket.h"
#include "Common/Jobs/JobsDB.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Utility/Utility.h"
#include "platform/alert/Alert.h"
#include "platform/log/Log.h"

namespace vr = viewerrecords;

namespace {

constexpr uint32_t kMarkedFile = 1u << 30;
constexpr uint16_t kRIPStepType = 20;
constexpr uint16_t kPlainRIPStepType = 2;

// A server text (client encoding) as the file system and the Viewer name it.
std::string LocalText(const std::string& text) {
  return DIZEzuAPI::sharedDIZEzuAPI().textFromClient(text);
}

// The process's CJobViewer is never destroyed, not even at exit: its
// destructor would quit the Viewer and remove the client input, which
// outlive the Client.
std::unique_ptr<CJobViewer>& SharedSlot() {
  static auto* const shared = new std::unique_ptr<CJobViewer>;
  return *shared;
}

std::vector<std::string> Components(const std::string& colonFolder) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t colon; (colon = colonFolder.find(':', at)) != std::string::npos; at = colon + 1)
    parts.push_back(colonFolder.substr(at, colon - at));
  return parts;
}

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The key under which SameName's names are one.
std::string Folded(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// The deepest folder that every colon folder lies in ("share:Jobs:" of
// "share:Jobs:J17:" and "share:Jobs:J18:").
std::string CommonFolder(const std::vector<std::string>& folders) {
  std::vector<std::string> common = Components(folders.front());
  for (const std::string& f : folders) {
    const std::vector<std::string> parts = Components(f);
    size_t n = 0;
    while (n < common.size() && n < parts.size() && SameName(common[n], parts[n])) ++n;
    common.resize(n);
  }
  std::string out;
  for (const std::string& p : common) out += p + ":";
  return out;
}

}  // namespace

CJobViewer& QVLJobFileViewer::SharedJobViewer() {
  std::unique_ptr<CJobViewer>& slot = SharedSlot();
  if (!slot) slot = std::make_unique<CJobViewer>();
  return *slot;
}

bool QVLJobFileViewer::HasSharedJobViewer() {
  return SharedSlot() != nullptr;
}

void QVLJobFileViewer::EndViewerSession() {
  if (HasSharedJobViewer()) SharedJobViewer().EndSession();
}

void QVLJobFileViewer::JobDeleted(int32_t job) {
  if (HasSharedJobViewer()) SharedJobViewer().TakeAwayJob(job);
}

void QVLJobFileViewer::ResetSharedJobViewerForTesting() {
  SharedSlot().reset();
}

void QVLJobFileViewer::makeUNCPathFromCString(std::string& path) const {
  if (path.compare(0, 2, "\\\\") == 0) return;
  path = theJobsDB_ ? theJobsDB_->MapServerPath(path) : std::string();
}

int QVLJobFileViewer::filePathNameFromFileObject(const CFileObject& file, std::string& url) const {
  std::string folder = file.path.c_str();
  if (folder.empty()) return kNotFound;
  makeUNCPathFromCString(folder);
  // The server's texts are in the client encoding; the file system's names
  // are not.
  folder = LocalText(folder);
  FSRef ref;
  if (folder.empty() || !CUtility::PathToFSRef(true, folder, ref)) return CJobViewer::kPathUnusable;
  url = CUtility::AppendPathComponent(CUtility::URLFromFSRef(ref), LocalText(file.name.c_str()),
                                      false);
  return 0;
}

int QVLJobFileViewer::filePathNameAtIndex(size_t index, std::string& url) const {
  if (!theJobsDB_ || index >= jobsArray_.size() || !jobsArray_[index]) return kNotFound;
  const Job& item = *jobsArray_[index];
  CModelLock lock;
  CJobTicket* ticket = theJobsDB_->FindJob(item.jobNumber());
  if (!ticket) return kNotFound;
  CWorkflowStep* step = ticket->GetStep(item.jobStepID());
  // The model holds the name in the client encoding, the row as it is shown.
  const CFileObject* file =
      step ? step->FindFile(DIZEzuAPI::sharedDIZEzuAPI().ToClient(item.jobFileName()), false)
           : nullptr;
  if (!file) return kNotFound;
  return filePathNameFromFileObject(*file, url);
}

int QVLJobFileViewer::openFiles(const std::function<bool(const std::string& url)>& open) {
  if (!isInitialized() || !jobsArray_[0] || jobsArray_[0]->jobItemType() != Job::kFile)
    return CJobViewer::kNotReady;
  std::string url;
  if (const int code = filePathNameAtIndex(0, url); code != 0) return code;
  open(url);
  return 0;
}

void QVLJobFileViewer::setupViewerProperties() {
  using Prefs = QVLPreferenceController;
  CJobViewer& viewer = SharedJobViewer();
  viewer.SetWorkspacePath(Prefs::PreferenceViewerUseCustomPath()
                              ? Prefs::PreferenceViewerWorkspacePath()
                              : std::string());
  viewer.SetPaginationFilter(Prefs::PreferenceViewerPaginationFilter());
  viewer.SetPageDimensionUnit(static_cast<int32_t>(Prefs::PreferenceViewerPageDimension()));
  viewer.SetImageResolutionUnit(static_cast<int32_t>(Prefs::PreferenceViewerImageResolution()));
  viewer.SetScreenFrequencyUnit(static_cast<int32_t>(Prefs::PreferenceViewerScreenFrequency()));
  viewer.SetDiskSpaceLimit(static_cast<int32_t>(Prefs::PreferenceViewerDiskSpaceLimit()));
  viewer.SetDownsample(static_cast<int32_t>(Prefs::PreferenceViewerDownsample()));
  viewer.SetDefaultView(static_cast<int32_t>(Prefs::PreferenceViewerDefaultView()));
}

int QVLJobFileViewer::CollectPages(uint32_t type, const Job& item, JobPages& out) const {
  CModelLock lock;
  CJobTicket* ticket = theJobsDB_->FindJob(item.jobNumber());
  if (!ticket) return kNotFound;
  const uint32_t wanted = item.jobItemType() == Job::kFile ? item.jobOutputFilePageNo() : 1;
  CWorkflowStep* step = nullptr;
  if (item.jobStepID() != 0) {
    if (ticket->workflow.GetStepFromHandle(item.jobStepID(), step) != 0 || !step) return kNotFound;
    step = step->FindStepWithFileFlags(type);
  } else {
    step = ticket->workflow.GetRoot();
    if (step && item.jobItemType() == Job::kJob) {
      CWorkflowStep* rip = step->FindStepWithFileFlagsOfType(type, kRIPStepType);
      step = rip ? rip : step->FindStepWithFileFlagsOfType(type, kPlainRIPStepType);
    }
  }
  if (!step || step->GetFiles().IsEmpty()) return kNotFound;
  const CFileList& files = step->GetFiles();
  // Each name taken, case-folded, to its place in out.files: a step of a
  // thousand four-colour pages compared each file with every one before it,
  // under the model's lock, on every View.
  std::unordered_map<std::string, size_t> taken;
  taken.reserve(static_cast<size_t>(files.GetCount()));
  for (int i = 0; i < files.GetCount(); ++i) {
    const CFileObject& file = *files.GetAt(i);
    const bool marked = (file.typeWord & kMarkedFile) != 0;
    const bool last = i + 1 == files.GetCount();
    if (marked && !last) continue;
    if (out.files.empty()) out.serverFolder = file.path.c_str();
    // Decoded whole, never cut: a cut inside a character sent raw bytes
    // to the Viewer, a name no file has. A name too long for the Viewer is
    // left out and said (LeaveOutUnsendablePages).
    const std::string name = LocalText(file.name.c_str());
    // A step lists a page file again when its page is made again under its
    // name (a restarted job): it is the one file, sent once.
    const bool first = file.pageNumber == wanted;
    const auto [at, added] = taken.try_emplace(Folded(name), out.files.size());
    if (!added) {
      PageFile& same = out.files[at->second];
      same.first = same.first || first;
      same.marked = same.marked && marked;
      continue;
    }
    out.files.push_back({name, marked, first});
  }
  return 0;
}

int QVLJobFileViewer::ViewerFolder(const std::string& serverFolder,
                                   std::string& colonFolder) const {
  CFileObject folderOnly;
  folderOnly.path = serverFolder.c_str();
  std::string url;
  if (const int code = filePathNameFromFileObject(folderOnly, url); code != 0) return code;
  std::string unc = serverFolder;
  makeUNCPathFromCString(unc);
  unc = LocalText(unc);
  // A folder's own final separator would become an empty last component.
  while (unc.size() > 2 && unc.back() == '\\') unc.pop_back();
  if (!CUtility::UNCToHFSPath(unc)) return CJobViewer::kPathUnusable;
  colonFolder = unc;
  return 0;
}

int QVLJobFileViewer::OpenViewOn(uint32_t type, const std::string& colonFolder) {
  if (!vr::Fits(colonFolder, vr::kFolderField)) {
    platform::LogLine("viewer: the folder " + colonFolder + " is too long to send");
    platform::Beep();
    return CJobViewer::kPathUnusable;
  }
  if (type != CJobViewer::kPageBufferType &&
      !vr::Fits(QVLPreferenceController::PreferenceViewerPaginationFilter(), vr::kPatternField)) {
    platform::LogLine("viewer: the pagination filter is too long to send");
    platform::Beep();
    return CJobViewer::kFilterTooLong;
  }
  jobViewer_ = &SharedJobViewer();
  // A Viewer silent in an earlier view is asked again.
  jobViewer_->BeginRequest();
  setupViewerProperties();
  jobViewer_->SetViewerType(type);
  jobViewer_->SetInputFolder(colonFolder);
  jobViewer_->OpenView(torvendaleProductType);
  return jobViewer_->IsReady() ? 0 : CJobViewer::kNotReady;
}

int QVLJobFileViewer::AddJobPages(const JobPages& pages, bool openedView) {
  if (!jobViewer_) return CJobViewer::kNotReady;
  int result = openedView ? 0 : kNotFound;
  // The Viewer shows nothing when no page it took carries the first-page
  // flag: a page it refuses (a name its job list cannot keep) hands the flag
  // to the next page sent, until one is taken. A Viewer that did not answer
  // or is gone takes nothing more, and the flag stays where it was. The one
  // flag of a view is the first job's: when none of that job's pages is
  // taken, the next job's pages carry it until the Viewer takes one.
  bool firstRefused = false;
  std::string lastTaken;
  for (const PageFile& page : pages.files) {
    if (page.marked) continue;
    const std::string path = pages.prefix + page.name;
    const bool first = page.first || firstRefused || (flagLost_ && !flagTaken_);
    result = jobViewer_->AddPage(path, first);
    if (result == 0) {
      lastTaken = path;
      firstRefused = false;
      if (first) flagTaken_ = true;
      continue;
    }
    if (pageFault_ == 0) pageFault_ = result;
    firstRefused = first && result == CJobViewer::kPageRefused && jobViewer_->ViewerRefusedPage();
  }
  // None of the job's pages after it was taken: the last page the Viewer
  // took is named again with the flag (the Viewer keeps its one entry for
  // the name and chooses its page). Its answer goes unsaid: VIEW tells
  // whether a page was chosen.
  if (firstRefused) {
    if (!lastTaken.empty() && jobViewer_->AddPage(lastTaken, true) == 0)
      flagTaken_ = true;
    else
      flagLost_ = true;
  }
  return result;
}

bool QVLJobFileViewer::NoPageFits(const JobPages& pages) {
  bool any = false;
  for (const PageFile& page : pages.files) {
    if (page.marked) continue;
    if (vr::Fits(pages.prefix + page.name, vr::kPagePathField)) return false;
    any = true;
  }
  return any;
}

int QVLJobFileViewer::LeaveOutUnsendablePages(JobPages& pages) {
  const bool noneFits = NoPageFits(pages);
  const size_t leftOut = std::erase_if(pages.files, [&](const PageFile& page) {
    return !page.marked && !CJobViewer::PagePathFits(pages.prefix + page.name);
  });
  if (leftOut == 0) return 0;
  platform::Beep();
  if (pageFault_ == 0) pageFault_ = CJobViewer::kPathUnusable;
  // Nothing to show: no view is opened for it, so the Viewer keeps what it
  // shows.
  return noneFits ? CJobViewer::kPathUnusable : 0;
}

void QVLJobFileViewer::FlagOnePage(std::vector<JobPages*> jobs) {
  // One page of a view carries the first-page flag: the first job's wanted
  // page, by its first file. The Viewer shows every page it took with the
  // flag as one picture (pages of one size overprinted, pages of two sizes
  // not at all): the other jobs' pages, and a second file of the wanted page
  // (a restarted job's step keeps the files of its first run beside those
  // ripped again), are listed for the operator to choose. A first job whose
  // wanted page was left out (its path too long, or no such page) has the
  // first page it sends stand in.
  if (jobs.empty()) return;
  PageFile* wanted = nullptr;
  PageFile* firstSent = nullptr;
  for (PageFile& page : jobs.front()->files) {
    if (page.marked) continue;
    if (!firstSent) firstSent = &page;
    if (page.first && !wanted) wanted = &page;
  }
  for (JobPages* job : jobs)
    for (PageFile& page : job->files) page.first = false;
  if (PageFile* flagged = wanted ? wanted : firstSent) flagged->first = true;
}

int QVLJobFileViewer::ShowAndSay(int withoutView) {
  if (!jobViewer_) return withoutView;
  // A view that never opened (its input refused, no Viewer found) is not
  // shown: a Viewer that takes the show of nothing would make it a success.
  const int shown = jobViewer_->IsReady() ? jobViewer_->ShowView() : CJobViewer::kNotReady;
  if (shown == 0) return pageFault_ != 0 ? pageFault_ : withoutView;
  int said = shown;
  switch (jobViewer_->LastResult()) {
    case CViewerRPC::kNoReply:
      said = CJobViewer::kViewerSilent;
      break;
    case CViewerRPC::kNotSent:
      said = CJobViewer::kViewerGone;
      break;
    case CViewerRPC::kBusy:
      said = CJobViewer::kViewerBusy;
      break;
    default:
      break;
  }
  jobViewer_->RevealAfterFailure();
  return said;
}

int QVLJobFileViewer::addPagesToViewerOfType(uint32_t type, const Job& item, bool newView) {
  JobPages pages;
  if (const int code = CollectPages(type, item, pages); code != 0) return code;
  if (pages.files.empty()) return kNotFound;
  std::string colon;
  if (newView) {
    if (const int code = ViewerFolder(pages.serverFolder, colon); code != 0) return code;
  }
  if (const int code = LeaveOutUnsendablePages(pages); code != 0) return code;
  FlagOnePage({&pages});
  if (newView) {
    if (const int code = OpenViewOn(type, colon); code != 0) return code;
  }
  return AddJobPages(pages, newView);
}

int QVLJobFileViewer::openViewerForType(uint32_t type) {
  if (!isInitialized()) return CJobViewer::kNotReady;
  const Job* item = jobsArray_[0];
  if (!item || (item->jobItemType() != Job::kJob && item->jobItemType() != Job::kFile))
    return kNotFound;
  const int added = addPagesToViewerOfType(type, *item, true);
  if (jobViewer_ && jobViewer_->IsReady()) jobViewer_->NoteJobsShown({item->jobNumber()});
  if (added != 0) platform::Beep();
  return ShowAndSay(added);
}

int QVLJobFileViewer::openPGBs() {
  if (!isInitialized()) return CJobViewer::kNotReady;
  constexpr uint32_t type = CJobViewer::kPageBufferType;
  struct Handled {
    int32_t job = 0;
    JobPages pages;
    std::string colonFolder;
  };
  std::vector<Handled> jobs;
  int result = kNotFound;
  bool firstHandled = true;
  bool firstFailed = false;
  auto fail = [&](int code) {
    platform::Beep();
    result = code;
  };
  int32_t previousJob = 0;
  bool anyPrevious = false;
  for (const Job* item : jobsArray_) {
    if (!item || (item->jobItemType() != Job::kJob && item->jobItemType() != Job::kFile)) {
      result = kNotFound;
      continue;
    }
    if (anyPrevious && item->jobNumber() == previousJob) continue;
    anyPrevious = true;
    previousJob = item->jobNumber();
    const bool first = firstHandled;
    firstHandled = false;
    if (!first && firstFailed) {
      // No view was opened for this selection.
      fail(CJobViewer::kNotReady);
      continue;
    }
    Handled handled;
    handled.job = item->jobNumber();
    int code = CollectPages(type, *item, handled.pages);
    if (code == 0 && handled.pages.files.empty()) code = kNotFound;
    if (code == 0) code = ViewerFolder(handled.pages.serverFolder, handled.colonFolder);
    if (code == 0 && !jobs.empty()) {
      // The one client input reads one share.
      const std::vector<std::string> mine = Components(handled.colonFolder);
      const std::vector<std::string> firsts = Components(jobs.front().colonFolder);
      if (mine.empty() || firsts.empty() || !SameName(mine[0], firsts[0])) {
        platform::LogLine("viewer: job " + std::to_string(item->jobNumber()) +
                          " lies on another share than the first job; left out");
        code = CJobViewer::kPathUnusable;
      }
    }
    if (code != 0) {
      if (first) firstFailed = true;
      fail(code);
      continue;
    }
    jobs.push_back(std::move(handled));
  }
  // A job none of whose pages' paths fit is left out as one on another share
  // is, and has no say in the folder the jobs share: first the jobs whose
  // pages do not fit even by their bare names (as a job shown alone sends
  // them), then those whose paths from the folder the others share do not
  // fit. The folder is worked out again from the jobs kept, and only then
  // are the pages that do not fit left out.
  std::string input;
  const auto shareFolder = [&] {
    std::vector<std::string> folders;
    for (const Handled& h : jobs) folders.push_back(h.colonFolder);
    input = CommonFolder(folders);
    for (Handled& h : jobs) h.pages.prefix = h.colonFolder.substr(input.size());
  };
  const auto leaveOutJobsWithNoPageThatFits = [&] {
    std::erase_if(jobs, [&](Handled& h) {
      if (!NoPageFits(h.pages)) return false;
      fail(LeaveOutUnsendablePages(h.pages));
      return true;
    });
  };
  leaveOutJobsWithNoPageThatFits();  // no prefix yet: bare names
  if (!jobs.empty()) {
    shareFolder();
    leaveOutJobsWithNoPageThatFits();
  }
  if (!jobs.empty()) {
    shareFolder();
    for (Handled& h : jobs) LeaveOutUnsendablePages(h.pages);
  }
  if (!jobs.empty()) {
    std::vector<JobPages*> pages;
    for (Handled& h : jobs) pages.push_back(&h.pages);
    FlagOnePage(pages);
    if (const int code = OpenViewOn(type, input); code != 0) {
      fail(code);
    } else {
      std::vector<int32_t> shown;
      for (const Handled& h : jobs) shown.push_back(h.job);
      jobViewer_->NoteJobsShown(std::move(shown));
      for (size_t i = 0; i < jobs.size(); ++i) {
        const int code = AddJobPages(jobs[i].pages, i == 0);
        if (code != 0)
          fail(code);
        else
          result = 0;
      }
    }
  }
  return ShowAndSay(result);
}
