/*
 * Turns page files into the job list and regroups the pages of an existing job. A scan of the
 * input's folders and a list of files named one by one both end in scan managers, whose entries
 * are read, sorted and then folded into jobs, pages and separations by BuildJobsFromScan. That
 * step compares an entry only with the last job and page built, so sorting has to come before it.
 * SortJobs and SaveJobs finish both routes. Files named through AddScanFile collect in pending_
 * until FinishScan takes them. BuildPagesFromColourPattern works on the current job alone, under
 * its notes lock.
 */
#include "inputs/JobScan.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>

#include "foundation/FileUtils.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "inputs/JobNotes.h"
#include "platform/core/MessageBoxes.h"
#include "platform/log/Log.h"

namespace {

// Longest colour pattern accepted; a 256th distinct colour makes BuildPagesFromColourPattern give
// up.
constexpr int32_t kMaxPatternColours = 255;

// The positions must match those in SetSettings: the array travels in a scan entry from the stored
// job to the rebuilt one, and a changed order in one of the two would swap settings.
std::array<int32_t, 10> SettingsOf(const SJobEntry& job) {
  return {job.dotGainState, job.dotGainSetId, job.toneCurveState, job.toneCurveSetId,
          job.inkSetState,  job.inkSetId,     job.lightSourceId,  job.paperColorId,
          job.polarity,     job.orientation};
}

void SetSettings(SJobEntry& job, const std::array<int32_t, 10>& s) {
  job.dotGainState = s[0];
  job.dotGainSetId = s[1];
  job.toneCurveState = s[2];
  job.toneCurveSetId = s[3];
  job.inkSetState = s[4];
  job.inkSetId = s[5];
  job.lightSourceId = s[6];
  job.paperColorId = s[7];
  job.polarity = s[8];
  job.orientation = s[9];
}

// An entry that differs from the job's last page in any of these starts a new job, even when job
// number and names agree.
bool SameFormat(const SPageEntry& p, const SScanEntry& e) {
  return p.horizontalResolution == e.xResolution && p.verticalResolution == e.yResolution &&
         p.width == e.width && p.height == e.height && p.bandHeight == e.bandHeight &&
         p.rasterDepth == e.rasterDepth && p.interleaving == e.interleaving &&
         p.channelsInFile == e.separationsInFile;
}

// Entries that agree here are files of one page, such as four files that each hold one separation.
// The derived and mirrored flags are compared as zero or non-zero, so 1 and 2 count as equal.
bool SamePage(const SPageEntry& p, const SScanEntry& e) {
  return p.pageNumber == e.pageNumber && e.pageSide == p.sideLabel && p.width == e.width &&
         p.height == e.height && (p.derived != 0) == (e.derivedCopy != 0) &&
         p.derivationKind == e.derivedKind && p.rotation == e.rotation &&
         (p.mirrored != 0) == (e.mirrored != 0);
}

// Rank of a status in the sort: held and input jobs first, then media
// saving and output, approved, rejected; jobs active in the RIP by their
// copies.
int32_t StatusRank(const SJobEntry& job) {
  // Lower ranks come first, so a status or copies value without a rank of its own, at -1, sorts
  // ahead of the held and input jobs.
  switch (job.status) {
    case kJobInInputFolder:
    case kJobHeld:
      return 0;
    case kJobMediaSaving:
    case kJobOutput:
      return 1;
    case kJobApproved:
      return 2;
    case kJobRejected:
      return 3;
    case kJobActiveInRIP:
      if (job.copiesSummary == 0) return 4;
      if (job.copiesSummary == kCopiesMixed) return 5;
      if (job.copiesSummary == 1) return 6;
      return -1;
    default:
      return -1;
  }
}

// Negative when a belongs before b.
int CompareJobs(const SJobEntry& a, const SJobEntry& b, JobSortOrder order) {
  // Higher job numbers come first: for 12 against 7 this gives -1, which puts 12 before 7.
  const auto number = [&] { return a.jobNumber > b.jobNumber ? -1 : (a.jobNumber < b.jobNumber); };
  const auto rank = [&] {
    const int32_t x = StatusRank(a), y = StatusRank(b);
    return x < y ? -1 : (x > y);
  };
  const auto name = [&] { return CompareText(a.displayName, b.displayName, true); };
  int c = 0;
  switch (order) {
    case JobSortOrder::kJobNumber:
      // The assignments are intended: the first comparison that is not zero decides, and the later
      // ones only break ties. Two jobs numbered 0, for example, are ordered by rank and then by
      // name.
      if ((c = number()) || (c = rank())) return c;
      return name();
    case JobSortOrder::kName:
      if ((c = name()) || (c = rank())) return c;
      return number();
    case JobSortOrder::kStatus:
      if ((c = rank()) || (c = number())) return c;
      return name();
    default:
      return 0;
  }
}

}  // namespace

// Returns false so that a caller can set the failed state and leave in one statement.
bool CJobScan::Fail() {
  SetState(ScanState::kFailed);
  return false;
}

void CJobScan::GiveContext(CScanManager& scanner) const {
  const JobManagerContext& c = jobs_.GetContext();
  scanner.SetContext(c.colours, c.filters, c.access, c.input);
}

// A null previous means a first scan: no stored jobs are merged in, and BuildJobsFromScan shows
// the first page of each job and selects its separations.
bool CJobScan::ScanInput(CJobManager* previous, bool shortScan, bool quiet) {
  SetState(ScanState::kScanning);
  CConnection* input = jobs_.GetInput();
  if (input == nullptr) return Fail();
  std::string why;
  if (quiet ? !input->IsUsable(why) : !input->CheckUsable()) return Fail();
  const int32_t n = jobs_.GetScanFolderCount(shortScan);
  std::vector<std::unique_ptr<CScanManager>> managers = NewScanManagers(jobs_.GetInputKind(), n);
  // The loops below use one index for managers, folders and statuses, so there must be exactly one
  // manager for each folder.
  if (static_cast<int32_t>(managers.size()) != n) return Fail();
  for (auto& m : managers) GiveContext(*m);
  // Stored entries go in before the folders are walked, so that each manager already holds the
  // known files, with their marks and choices, when ScanFolder runs.
  if (previous != nullptr && !AddStoredJobsToScan(*previous, managers)) return Fail();

  folderChanged_ = 0;
  std::vector<std::string> folders(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    bool scanSubFolders = false;
    input->GetStateFolder(i, folders[i], scanSubFolders);
    if (!managers[i]->ScanFolder(folders[i].c_str(), scanSubFolders)) return Fail();
  }
  SetState(ScanState::kReading);
  progress_.progress = 0;
  // One total and one running counter serve all the folders, so the total has to be complete
  // before the first manager starts reading.
  int64_t total = 0;
  for (auto& m : managers) total += m->GetEntryCount();
  progress_.total = total;
  for (int32_t i = 0; i < n; ++i)
    if (!managers[i]->ReadScanEntry(folders[i].c_str(), input->backSideLabel.c_str(),
                                    progress_.progress))
      return Fail();
  // New jobs are new files read as pages: a file that cannot be read (cut
  // short, damaged, not a page) is dropped here and entered again by every
  // scan, and would announce new jobs at every refresh.
  for (auto& m : managers)
    if (m->HasAddedEntries()) folderChanged_ = 1;
  SetState(ScanState::kBuilding);
  for (auto& m : managers) m->SortEntries();
  // Jobs are appended folder by folder, each with the status of its folder; the order the user
  // asked for comes only with SortJobs.
  for (int32_t i = 0; i < n; ++i)
    if (!BuildJobsFromScan(*managers[i], jobs_.FolderToStatus(i), previous == nullptr))
      return Fail();
  SortJobs(jobs_.GetContext().sortOrder);
  SetState(ScanState::kSaving);
  // A failed save shows in the return value, not in the state, which ends as kDone either way.
  const bool saved = jobs_.SaveJobs();
  SetState(ScanState::kDone);
  return saved;
}

// The first call makes the scanner, and later calls add to the same one until FinishScan takes it.
// A kFailed result from the scanner drops it together with the files named before, so the next
// call starts an empty list. Other results leave it in place.
AddedFile CJobScan::AddScanFile(const char* fileName, bool selectAll) {
  CConnection* input = jobs_.GetInput();
  if (!pending_) {
    std::vector<std::unique_ptr<CScanManager>> made = NewScanManagers(jobs_.GetInputKind(), 1);
    if (made.empty() || input == nullptr) return AddedFile::kFailed;
    pending_ = std::move(made[0]);
    GiveContext(*pending_);
    pending_->ShowRefusedFiles(true);
    pending_->ReadFilesWhole(true);
  }
  SetState(ScanState::kScanning);
  const AddedFile added = pending_->AddScanFile(input->folder.c_str(), fileName, selectAll);
  if (added != AddedFile::kFailed) return added;
  pending_.reset();
  Fail();
  return AddedFile::kFailed;
}

namespace {

// A page the client chose to be shown whose file could not be read (gone
// since it was named, cut short, still being written) leaves nothing shown:
// its choice goes to the page named after it from the same folder, else to
// the one named last before it, as the client hands its choice on when a
// name is refused. When no page of that folder is left and nothing else is
// chosen, it goes to the next page named from any folder, else to the last.
void HandOnChoices(CScanManager& scanner, const std::vector<std::string>& named,
                   const std::vector<std::string>& chosen) {
  // Entries of unreadable files are gone from the scanner by now, so a name that is still found
  // was read.
  const auto kept = [&](const std::string& name) { return scanner.FindEntry(name.c_str()) >= 0; };
  const auto anyChosen = [&] {
    for (int32_t i = 0; i < scanner.GetEntryCount(); ++i)
      if (scanner.GetEntry(i).pageChosen) return true;
    return false;
  };
  // The index is used unchecked, so name must be one for which kept() holds; every call below sees
  // to that. The entry is changed in a copy and takes effect only through SetEntry.
  const auto choose = [&](const std::string& gone, const std::string& name) {
    const int32_t at = scanner.FindEntry(name.c_str());
    SScanEntry entry = scanner.GetEntry(at);
    entry.selected.SetAll();
    entry.pageChosen = 1;
    entry.jobOpen = 1;
    scanner.SetEntry(at, entry);
    platform::LogLine("commit: " + gone + " could not be read; " + name + " is shown instead");
  };
  for (const std::string& gone : chosen) {
    // A chosen page that was read keeps its choice, and nothing is handed on.
    if (kept(gone)) continue;
    const auto from = std::find(named.begin(), named.end(), gone);
    if (from == named.end()) continue;
    // The pages of one job share the folder part of their names ("J17:" of
    // "J17:p1.pgb", "" of a bare name).
    std::string folder;
    SplitHfsPath(gone.c_str(), &folder, nullptr);
    const auto sameFolder = [&](const std::string& name) {
      std::string nameFolder;
      SplitHfsPath(name.c_str(), &nameFolder, nullptr);
      return nameFolder == folder && kept(name);
    };
    // With J1:a, J1:b and J1:c named and J1:b gone, the choice goes to J1:c, or to J1:a if J1:c is
    // gone too. The reverse iterator made from "from" starts at the name just before it, so the
    // backward search meets the nearest one first.
    if (const auto after = std::find_if(from + 1, named.end(), sameFolder); after != named.end()) {
      choose(gone, *after);
    } else if (const auto before =
                   std::find_if(std::make_reverse_iterator(from), named.rend(), sameFolder);
               before != named.rend()) {
      choose(gone, *before);
    } else if (!anyChosen()) {
      // Reached only while no page at all is chosen, so a choice in another folder is not joined
      // by a second one. If none of the named files could be read, both searches fail and the
      // choice lapses.
      if (const auto next = std::find_if(from + 1, named.end(), kept); next != named.end())
        choose(gone, *next);
      else if (const auto last = std::find_if(std::make_reverse_iterator(from), named.rend(), kept);
               last != named.rend())
        choose(gone, *last);
    }
  }
}

}  // namespace

bool CJobScan::FinishScan() {
  if (!pending_) return false;
  // Taking the scanner out of pending_ frees it on every return below and lets the next
  // AddScanFile start afresh. A second FinishScan without new files answers false.
  std::unique_ptr<CScanManager> scanner = std::move(pending_);
  SetState(ScanState::kReading);
  progress_.progress = 0;
  progress_.total = scanner->GetEntryCount();
  // The names in the order the client gave them, and those it chose.
  std::vector<std::string> named, chosen;
  // Collected before ReadScanEntry, which drops the files it cannot read; afterwards their names
  // and their place in the order would be lost to HandOnChoices.
  for (int32_t i = 0; i < scanner->GetEntryCount(); ++i) {
    const SScanEntry& entry = scanner->GetEntry(i);
    named.push_back(entry.fileName);
    if (entry.pageChosen) chosen.push_back(entry.fileName);
  }
  if (!scanner->ReadScanEntry(jobs_.GetInput()->folder.c_str(), "Back", progress_.progress))
    return Fail();
  // Has to come before the build, which copies the chosen and selected flags from the entries into
  // the pages.
  HandOnChoices(*scanner, named, chosen);
  SetState(ScanState::kBuilding);
  scanner->SortEntries();
  // Passing false for firstScan means that only the pages marked as chosen are shown, not the
  // first page of each job.
  if (!BuildJobsFromScan(*scanner, jobs_.GetNewJobStatus(), false)) return Fail();
  SortJobs(jobs_.GetContext().sortOrder);
  SetState(ScanState::kSaving);
  const bool saved = jobs_.SaveJobs();
  SetState(ScanState::kDone);
  return saved;
}

// The reverse of BuildJobsFromScan: each file of a stored page becomes one entry that carries the
// job's settings and marks, so that the rebuilt list can take them over.
bool CJobScan::AddStoredJobsToScan(const CJobManager& previous,
                                   std::vector<std::unique_ptr<CScanManager>>& managers) {
  const auto n = static_cast<int32_t>(managers.size());
  for (int32_t j = 0; j < previous.GetJobCount(); ++j) {
    const SJobEntry& job = *previous.GetJob(j);
    const int32_t folder = previous.StatusToFolder(job.status);
    // A job whose status has no folder among those being scanned adds no entries.
    if (folder < 0 || folder >= n) continue;
    CScanManager& scanner = *managers[folder];
    for (int32_t p = 0; p < job.GetPageCount(); ++p) {
      const SPageEntry& page = job.GetPage(p);
      const int32_t count = page.GetSeparationCount();
      for (int32_t first = 0; first < count;) {
        // A file: its separations from index 0 on, as many as it holds.
        int32_t last = first + 1;
        // With four channels in a file and separations indexed 0 1 2 3 0 1 2 3, the first entry
        // takes the first four and the second the rest. An index of 0 also ends a file that holds
        // fewer than expected. A channel count of 0 is treated as 1, and last starts one past
        // first, so the outer loop always advances.
        while (last < count && last - first < std::max(page.channelsInFile, 1) &&
               page.GetSeparation(last).indexInFile != 0)
          ++last;
        SScanEntry e;
        const SSeparationEntry& head = page.GetSeparation(first);
        e.fileName = head.path;
        e.deviceName = job.deviceName;
        e.displayName = job.displayName;
        e.jobNumber = job.jobNumber;
        e.jobSettings = SettingsOf(job);
        e.newMark = job.newMark;
        e.oldMark = job.oldMark;
        e.jobOpen = job.open;
        e.pageNumber = page.pageNumber;
        e.pageSide = page.sideLabel;
        e.backSide = page.backSide;
        e.xResolution = page.horizontalResolution;
        e.yResolution = page.verticalResolution;
        e.width = page.width;
        e.height = page.height;
        e.bandHeight = page.bandHeight;
        e.rasterDepth = page.rasterDepth;
        e.interleaving = page.interleaving;
        e.derivedCopy = page.derived;
        e.derivedKind = page.derivationKind;
        e.rotation = page.rotation;
        e.mirrored = page.mirrored;
        e.separationsInFile = page.channelsInFile;
        e.jobSeparationCount = page.separationsInHeader;
        e.pageSelected = page.listMark;
        e.pageChosen = page.shown;
        e.thumbnailId = page.thumbnailId;
        // The count is that of the whole page, not of this file. If the page comes back with fewer
        // or more separations, BuildJobsFromScan sees that the thumbnail or composite no longer
        // matches.
        e.thumbnailSeparationCount = count;
        e.compositeId = page.compositeId;
        e.compositeSeparationCount = count;
        e.copies = head.copiesFlag == 1 ? 1 : 0;
        e.compression = head.compression;
        for (int32_t s = first; s < last; ++s) {
          const SSeparationEntry& sep = page.GetSeparation(s);
          // The flags are numbered from the start of the file, not of the page, as
          // BuildJobsFromScan tests them by index in the file.
          const int32_t k = s - first;
          e.colorantNames.push_back(sep.colorantName);
          e.displayColours.push_back(
              {sep.displayColor[0], sep.displayColor[1], sep.displayColor[2], sep.displayColor[3]});
          e.coverages.push_back(sep.coverage);
          e.selected.Set(k, sep.selected != 0);
          e.marked.Set(k, sep.separationMark != 0);
          e.downSampled.Set(k, sep.reducedCopies != 0);
          e.modificationTime = std::max(e.modificationTime, sep.fileDate);
          e.fileSize = sep.fileSize;
          // The value 2 records that the separations of a file disagree. Once set it stays,
          // because a later separation either differs and sets it again or is 2 itself.
          if (sep.compression != e.compression) e.compression = 2;
        }
        e.read = 1;
        if (!scanner.InsertEntry(scanner.GetEntryCount(), e)) return false;
        first = last;
      }
    }
  }
  return true;
}

// Goes through the entries once and appends to the jobs already in jobs_. An entry joins the last
// job and the last page when it matches them and opens new ones otherwise, so files of one page
// that are not neighbours would end up as separate pages.
bool CJobScan::BuildJobsFromScan(const CScanManager& scan, int32_t status, bool firstScan) {
  // How many separations each page's thumbnail and composite copy were made
  // of, by job and page index. Kept here, not in the pages' scratch fields:
  // a page copied as its job grows loses them, and its thumbnail counted as
  // stale (and was deleted) at every scan that kept the list.
  std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, int32_t>> madeOf;
  for (int32_t k = 0; k < scan.GetEntryCount(); ++k) {
    const SScanEntry& e = scan.GetEntry(k);
    SJobEntry* job = jobs_.GetJobCount() > 0 ? jobs_.GetJob(jobs_.GetJobCount() - 1) : nullptr;
    // The first entry always opens a job. Otherwise it could join the last job of the folder
    // handled before, which has another status.
    bool newJob = k == 0 || job == nullptr || job->jobNumber != e.jobNumber ||
                  e.displayName != job->displayName || e.deviceName != job->deviceName;
    // Two files with the same number and names but widths of 2000 and 2400 thus become two jobs.
    if (!newJob && job->GetPageCount() > 0 && !SameFormat(job->GetPage(job->GetPageCount() - 1), e))
      newJob = true;
    if (newJob) {
      SJobEntry fresh;
      fresh.status = status;
      // Settings come from the entry that opens the job; those of the entries that join it later
      // are not looked at.
      SetSettings(fresh, e.jobSettings);
      if (!fresh.SetDeviceName(e.deviceName.c_str()) ||
          !fresh.SetDisplayName(e.displayName.c_str()))
        return false;
      fresh.jobNumber = e.jobNumber;
      if (!jobs_.InsertJob(jobs_.GetJobCount(), fresh)) return false;
      // Everything below must change the job in the list, not the local it was inserted from.
      job = jobs_.GetJob(jobs_.GetJobCount() - 1);
    }
    // One entry with the mark is enough for the whole job, and no later entry clears it again.
    if (e.jobOpen) job->open = 1;
    if (e.newMark) job->newMark = 1;
    if (e.oldMark) job->oldMark = 1;

    // newJob has to be tested first: a new job has no pages yet, and the index of its last page
    // would be -1.
    if (newJob || !SamePage(job->GetPage(job->GetPageCount() - 1), e)) {
      SPageEntry page;
      page.pageNumber = e.pageNumber;
      if (!page.SetSideLabel(e.pageSide.c_str())) return false;
      page.horizontalResolution = e.xResolution;
      page.verticalResolution = e.yResolution;
      page.width = e.width;
      page.height = e.height;
      page.bandHeight = e.bandHeight;
      page.rasterDepth = e.rasterDepth;
      page.interleaving = e.interleaving;
      page.derived = e.derivedCopy;
      page.derivationKind = e.derivedKind;
      page.rotation = e.rotation;
      page.mirrored = e.mirrored;
      page.channelsInFile = e.separationsInFile;
      page.separationsInHeader = e.jobSeparationCount;
      page.thumbnailId = e.thumbnailId;
      page.thumbnailSeparationCount = e.thumbnailSeparationCount;
      page.compositeId = e.compositeId;
      page.compositeSeparationCount = e.compositeSeparationCount;
      // Keeps the counter no lower than the highest composite id met: at 5, an entry with id 9
      // raises it to 9.
      if (e.compositeId > jobs_.GetCompositeIdCounter()) jobs_.SetCompositeIdCounter(e.compositeId);
      if (!job->InsertPage(job->GetPageCount(), page)) return false;
    }
    const int32_t pageIndex = job->GetPageCount() - 1;
    SPageEntry& page = job->GetPage(pageIndex);
    // Only the first file of a page stores its counts. Later files of the same page get the pair
    // already there, to be compared with their own.
    const auto at = madeOf
                        .try_emplace({jobs_.GetJobCount() - 1, pageIndex},
                                     e.thumbnailSeparationCount, e.compositeSeparationCount)
                        .first;
    // Files of one page that disagree about the thumbnail leave it without one. The 0 stays, since
    // any other id that follows differs from it and sets it to 0 again.
    if (page.thumbnailId != e.thumbnailId) page.thumbnailId = 0;
    // A page whose files report 4, 4 and 3 gets -1, which no real separation count equals, so the
    // check after the loop treats its thumbnail as out of date.
    if (at->second.first != e.thumbnailSeparationCount) at->second.first = -1;
    if (page.compositeId != e.compositeId) page.compositeId = 0;
    if (at->second.second != e.compositeSeparationCount) at->second.second = -1;
    page.thumbnailSeparationCount = at->second.first;
    page.compositeSeparationCount = at->second.second;
    // Page index 0 is the first page of each job, so a first scan shows one page in every job, not
    // just one in the list.
    const bool firstPage = firstScan && pageIndex == 0;
    if (e.pageSelected) page.listMark = 1;
    if (e.pageChosen || firstPage) page.shown = 1;
    if (e.backSide) page.backSide = 1;

    // A file with four separations gives four records with the same path, date and size and with
    // indexes 0 to 3. AddStoredJobsToScan later finds the file boundaries by these indexes.
    for (int32_t n = 0; n < e.separationsInFile; ++n) {
      SSeparationEntry sep;
      // Refused rather than cut short, because a shortened path would no longer name the file.
      if (e.fileName.size() > SSeparationEntry::kMaxPath) return false;
      CopyTextBounded(sep.path, sizeof sep.path, e.fileName.c_str());
      const size_t j = static_cast<size_t>(n);
      const std::string colorant = j < e.colorantNames.size() ? e.colorantNames[j] : std::string();
      if (colorant.size() > SSeparationEntry::kMaxColorantName) return false;
      CopyTextBounded(sep.colorantName, sizeof sep.colorantName, colorant.c_str());
      sep.fileDate = e.modificationTime;
      sep.fileSize = e.fileSize;
      sep.compression = e.compression;
      sep.indexInFile = n;
      // A coverage of -1.0 stands for a value the entry does not have, which keeps it apart from a
      // real coverage of 0.
      sep.coverage = j < e.coverages.size() ? e.coverages[j] : -1.0;
      if (j < e.displayColours.size())
        std::copy(e.displayColours[j].begin(), e.displayColours[j].end(), sep.displayColor);
      sep.copiesFlag = e.copies > 0 ? 1 : 0;
      sep.selected = e.selected.Test(n) || firstPage ? 1 : 0;
      sep.separationMark = e.marked.Test(n) ? 1 : 0;
      sep.reducedCopies = e.downSampled.Test(n) ? 1 : 0;
      if (!page.InsertSeparation(page.GetSeparationCount(), sep)) return false;
      // The summaries grow with each separation; StatusRank later reads the job's one to order
      // jobs that are active in the RIP.
      page.copiesSummary = FoldCopiesSummary(page.copiesSummary, sep.copiesFlag);
      job->copiesSummary = FoldCopiesSummary(job->copiesSummary, sep.copiesFlag);
    }
  }
  for (const auto& [place, counts] : madeOf) {
    SPageEntry& page = jobs_.GetJob(place.first)->GetPage(place.second);
    // Checked only now, when the pages have all their separations. A thumbnail made of 4 on a page
    // that now has 3 goes from id 17 to -17, which keeps the number while marking it as out of
    // date; a composite id is simply cleared to 0. Ids that are already 0 or negative stay as they
    // are.
    if (counts.first != page.GetSeparationCount() && page.thumbnailId > 0)
      page.thumbnailId = -page.thumbnailId;
    if (counts.second != page.GetSeparationCount() && page.compositeId > 0) page.compositeId = 0;
  }
  return true;
}

void CJobScan::SortJobs(JobSortOrder order) {
  // Any other order leaves the list untouched.
  if (order != JobSortOrder::kJobNumber && order != JobSortOrder::kName &&
      order != JobSortOrder::kStatus)
    return;
  std::vector<SJobEntry> jobs;
  jobs.reserve(static_cast<size_t>(jobs_.GetJobCount()));
  for (int32_t j = 0; j < jobs_.GetJobCount(); ++j) jobs.push_back(*jobs_.GetJob(j));
  // Stable, as the bubble sort it replaces: ties keep their order.
  std::stable_sort(jobs.begin(), jobs.end(), [order](const SJobEntry& a, const SJobEntry& b) {
    return CompareJobs(a, b, order) < 0;
  });
  // The sorted copies are written back into the same slots, so a job pointer or index taken before
  // the sort may now lead to a different job.
  for (int32_t j = 0; j < jobs_.GetJobCount(); ++j) *jobs_.GetJob(j) = jobs[static_cast<size_t>(j)];
}

// Groups single-colour pages into full ones in three passes: find the colour pattern, give every
// page a number, then merge neighbours with equal numbers. Eight pages coloured C M Y K C M Y K
// get the numbers 1 1 1 1 2 2 2 2 and end as two pages of four separations. listChanged becomes
// true only when all three passes succeed.
bool CJobScan::BuildPagesFromColourPattern(bool& listChanged) {
  listChanged = false;
  CConnection* input = jobs_.GetInput();
  if (input == nullptr) return false;
  const int32_t current = input->currentJobIndex;
  if (current < 0 || current >= jobs_.GetJobCount()) return false;
  SJobEntry& job = *jobs_.GetJob(current);
  // Releasing the lock removes a notes file that it made, on every return.
  JobNotesLock lock(input->folder);
  if (!lock.Acquire(job)) return false;
  // Made only after Acquire succeeded, and destroyed before the lock because it is declared later.
  // Release therefore runs with the job as it then is, and the lock's own destructor finds nothing
  // left to do.
  struct Release {
    JobNotesLock& lock;
    SJobEntry& job;
    ~Release() { lock.Release(job); }
  } release{lock, job};

  // Only the first separation of a page gives its colour. The name is returned as a copy, so it
  // does not depend on the page afterwards.
  const auto colourOf = [&](int32_t p) -> std::string {
    return job.GetPage(p).GetSeparation(0).colorantName;
  };
  std::vector<std::string> pattern;
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    const std::string c = colourOf(p);
    // The pattern is the run of distinct colours before the first repeat: C M Y C K gives C M Y,
    // and the K is asked about in the next pass.
    if (std::find(pattern.begin(), pattern.end(), c) != pattern.end()) break;
    if (static_cast<int32_t>(pattern.size()) >= kMaxPatternColours) return false;
    pattern.push_back(c);
  }
  std::string statusFolder;
  if (!CScanPaths::JobFolderForKind(job.status, input->folder.c_str(), statusFolder)) return false;
  int32_t k = 1;
  std::vector<std::string> seen;
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    const std::string c = colourOf(p);
    bool alone = false;
    if (std::find(pattern.begin(), pattern.end(), c) != pattern.end()) {
      // A colour already seen on the current page starts the next one, so a missing colour does no
      // harm: with the pattern C M Y K, the pages C M Y K C Y K C M are numbered 1 1 1 1 2 2 2 3
      // 3.
      if (std::find(seen.begin(), seen.end(), c) != seen.end()) {
        ++k;
        seen.clear();
      }
      seen.push_back(c);
    } else {
      const std::string question =
          std::string(TranslateText("Would you like to add the new color to the page pattern?")) +
          "\r  " + c;
      // With the pattern C M and the pages C M C G M, Yes puts G on page 2 with the C before it
      // and the M after it. No gives G page 3 to itself, and the M goes on page 4.
      if (AskYesNoQuestion(question.c_str())) {
        if (static_cast<int32_t>(pattern.size()) >= kMaxPatternColours) return false;
        pattern.push_back(c);
        seen.push_back(c);
      } else {
        ++k;
        seen.clear();
        alone = true;
      }
    }
    SPageEntry& page = job.GetPage(p);
    // Only a file inside the job's folder gets its number written.
    const std::string path = PathInFolder(statusFolder, page.GetSeparation(0).path);
    if (!path.empty() && !jobs_.SetPageNumber(input, path, k)) return false;
    page.pageNumber = k;
    page.SetSideLabel("");
    // Moves on past the number just used, so that the next colour cannot join a page that was to
    // stand alone.
    if (alone) ++k;
  }
  // Comparing neighbours is enough, because the numbers given above never go down and equal ones
  // therefore stand side by side.
  for (int32_t p = 0; p + 1 < job.GetPageCount();) {
    SPageEntry& first = job.GetPage(p);
    SPageEntry& next = job.GetPage(p + 1);
    if (next.pageNumber != first.pageNumber) {
      ++p;
      continue;
    }
    first.MarkStale();
    // Moves one separation for each turn of the loop. p stays where it is, so a next page with
    // several separations is emptied over several turns, and the page that follows a removed one
    // is then compared with the same first page.
    if (!first.InsertSeparation(first.GetSeparationCount(), next.GetSeparation(0)) ||
        !next.RemoveSeparation(0))
      return false;
    if (next.GetSeparationCount() == 0 && !job.RemovePage(p + 1)) return false;
  }
  listChanged = true;
  return true;
}
