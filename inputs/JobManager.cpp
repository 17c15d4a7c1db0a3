/*
 * Keeps the list of jobs of one input, where a job holds pages and a page holds separations, and
 * queries, edits and stores it. The list lives in memory: SaveJobs writes it whole and numbers the
 * records, LoadJobs rebuilds it from that numbering, and StoreRecords rewrites single records
 * under the ids they already have. A job's status decides the folder its files are looked for in,
 * and the open flag limits selection work to open jobs. The classes at the end supply what differs
 * between input kinds, and NewJobManager picks one.
 */
#include "inputs/JobManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <tuple>
#include <utility>

#include "colour/ColorLibrary.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/LocalNumbers.h"
#include "foundation/Orientation.h"
#include "foundation/RecordBytes.h"
#include "foundation/Translate.h"
#include "inputs/Connections.h"
#include "inputs/JobNotes.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "roam/DownSampleKinds.h"

namespace {

constexpr RecordType kJobRecordType = MakeRecordType("RIPJ");
constexpr const char* kMissingColorant = "(missing colorant)";

// In GetSelectionStatus a selected separation whose job has any status other than these four
// switches flags 2 to 7 off.
bool IsActionStatus(int32_t status) {
  return status == kJobInInputFolder || status == kJobHeld || status == kJobApproved ||
         status == kJobRejected;
}

// Kind 1 is a turned copy, which GetPageDescription shows with its angle. A derived page of kind 2
// does not count here.
bool IsRotatedCopy(const SPageEntry& page) {
  return page.derived != 0 && page.derivationKind == 1;
}

std::string Integer(int32_t value) {
  char text[kLocalNumberTextSize];
  FormatInteger(text, value);
  return text;
}

// Record ids written by a save, to be put back when the save fails: the
// stored file then still numbers its records the old way.
class IdRestorer {
 public:
  // Remembers the address of the slot, so the records must neither move nor be destroyed before
  // Restore. Each slot may be set only once: Restore runs forward, and a second entry would win
  // with the newer value.
  void Set(int32_t& slot, int32_t value) {
    saved_.emplace_back(&slot, slot);
    slot = value;
  }
  void Restore() {
    for (auto& [slot, value] : saved_) *slot = value;
  }

 private:
  std::vector<std::pair<int32_t*, int32_t>> saved_;
};

}  // namespace

CJobManager::CJobManager(CWorkSpaceManager* workspace) : workspace_(workspace) {}

CJobManager::~CJobManager() = default;

// This version and the two below do nothing and report success, so callers need no special case
// for an input kind that has no such data to write.
bool CJobManager::SetNumSeparations(CConnection*, const std::string&, int32_t) {
  return true;
}

bool CJobManager::SetPageNumber(CConnection*, const std::string&, int32_t) {
  return true;
}

bool CJobManager::SetSeparationName(CConnection*, const std::string&, const char*, const char*) {
  return true;
}

// Without an input the result is empty text, not null. Otherwise the pointer belongs to the
// connection's folder string and lasts only as long as that string is unchanged.
const char* CJobManager::InputFolder() const {
  return context_.input != nullptr ? context_.input->folder.c_str() : "";
}

// Only the status and the input folder go into the result, so assigning a new status also changes
// where the job's files are looked for.
bool CJobManager::JobFolder(const SJobEntry& job, std::string& folder) const {
  return JobFolderForKind(job.status, InputFolder(), folder);
}

// ---------------------------------------------------------------------------
// The list

SJobEntry* CJobManager::GetJob(int32_t index) {
  // A bad index yields the shared empty job instead of null, so reading needs no test. Writing
  // through it would alter the record that every bad index returns, which is why several edits
  // check the range first.
  if (index < 0 || index >= GetJobCount()) return &emptyJob_;
  return jobs_[static_cast<size_t>(index)].get();
}

const SJobEntry* CJobManager::GetJob(int32_t index) const {
  if (index < 0 || index >= GetJobCount()) return &emptyJob_;
  return jobs_[static_cast<size_t>(index)].get();
}

bool CJobManager::InsertJob(int32_t index, const SJobEntry& job) {
  return InsertOwnedCopy(jobs_, index, job);
}

bool CJobManager::RemoveJob(int32_t index) {
  if (index < 0 || index >= GetJobCount()) return false;
  // Later jobs move down by one, and references to the removed job are no longer valid.
  jobs_.erase(jobs_.begin() + index);
  return true;
}

// ---------------------------------------------------------------------------
// Persistence

bool CJobManager::SaveJobs() {
  CDataBaseBase* store = context_.store;
  // Without a store there is nothing to write and the save counts as done; a store without an
  // input is a failure.
  if (store == nullptr) return true;
  if (context_.input == nullptr) return false;
  // The whole list replaces the stored one in one transaction: until the
  // close commits it, the previous list is what the file holds.
  if (!store->OpenConnectionData(GetKindName(), context_.input->connectionId, true)) return false;
  IdRestorer ids;
  bool ok = store->WritePGIDRecord(compositeIdCounter_);
  // Page and separation ids run on across jobs. Two jobs with 2 and 3 pages get page ids 1 to 2
  // and 3 to 5. LoadStoredJobs computes the same numbers from the stored counts, so the two must
  // change together.
  int32_t pageId = 1;
  int32_t separationId = 1;
  for (int32_t j = 0; ok && j < GetJobCount(); ++j) {
    SJobEntry& job = *jobs_[static_cast<size_t>(j)];
    ids.Set(job.id, j + 1);
    ok = store->WriteJobRecord(job, job.id);
    for (int32_t p = 0; ok && p < job.GetPageCount(); ++p, ++pageId) {
      SPageEntry& page = job.GetPage(p);
      ids.Set(page.id, pageId);
      ok = store->WritePageRecord(page, page.id);
      for (int32_t s = 0; ok && s < page.GetSeparationCount(); ++s, ++separationId) {
        SSeparationEntry& separation = page.GetSeparation(s);
        ids.Set(separation.id, separationId);
        ok = store->WriteSeparationRecord(separation, separation.id);
      }
    }
  }
  if (ok)
    ok = store->CloseConnectionData(false);
  else
    store->CloseConnectionData(true);
  // This also covers a close that fails after every record was written.
  if (!ok) ids.Restore();
  return ok;
}

bool CJobManager::LoadJobs() {
  CDataBaseBase* store = context_.store;
  if (store == nullptr || context_.input == nullptr) return false;
  if (!store->OpenConnectionData(GetKindName(), context_.input->connectionId)) return false;
  // The connection is closed whether or not the load worked, and the load counts only if the close
  // succeeds too.
  bool ok = LoadStoredJobs();
  bool closed = store->CloseConnectionData(!ok);
  return ok && closed;
}

// Reads jobs from id 1 upwards until one is missing and finds their pages and separations by
// adding up the counts, as SaveJobs numbered them. The old list is dropped first; after a failure
// it holds the jobs read so far, the last of them possibly incomplete.
bool CJobManager::LoadStoredJobs() {
  CDataBaseBase& store = *context_.store;
  jobs_.clear();
  int32_t counter = 0;
  // If the record cannot be read, the counter keeps its present value.
  if (store.ReadPGIDRecord(counter)) compositeIdCounter_ = counter;
  int32_t pageBase = 1;
  int32_t separationBase = 1;
  for (int32_t j = 1;; ++j) {
    SJobEntry read;
    int32_t pageCount = 0;
    if (!store.ReadJobRecord(read, j, pageCount)) {
      // A missing job (or one of another size) ends the list; a record of
      // the right size that cannot be taken is damaged.
      return store.GetRecordSize(kJobRecordType, j) != static_cast<int32_t>(kJobRecordSize);
    }
    if (!InsertJob(GetJobCount(), read)) return false;
    // Pages must go into the stored job, not into the local one it was inserted from. Each page in
    // turn receives all its separations before it is inserted.
    SJobEntry& job = *jobs_.back();
    for (int32_t k = 0; k < pageCount; ++k) {
      SPageEntry page;
      int32_t separationCount = 0;
      int32_t id = pageBase + k;
      // A page that the current reader refuses is tried with the V1 reader before the load is
      // given up.
      if (!store.ReadPageRecord(page, id, separationCount) &&
          !store.ReadPageRecordV1(page, id, separationCount))
        return false;
      for (int32_t n = 0; n < separationCount; ++n) {
        SSeparationEntry separation;
        if (!store.ReadSeparationRecord(separation, separationBase + n)) return false;
        if (!page.InsertSeparation(n, separation)) return false;
      }
      // If the first job has two pages with 4 and 1 separations, this base goes from 1 to 5 to 6,
      // and the page base becomes 3 for the next job.
      separationBase += separationCount;
      if (!job.InsertPage(k, page)) return false;
    }
    pageBase += pageCount;
  }
}

bool CJobManager::StoreRecords(const std::vector<const SPageEntry*>& pages,
                               const std::vector<const SSeparationEntry*>& separations) {
  // Rewrites just the given records under their existing ids, with no renumbering. This relies on
  // the ids in memory matching the file, which is why a failed save puts the old ones back.
  CDataBaseBase* store = context_.store;
  if (store == nullptr) return true;
  if (context_.input == nullptr) return false;
  // Records that were never saved have no place in the file yet; the next
  // save writes them.
  auto stored = [](int32_t id) { return id > 0; };
  // Opened without the third argument that SaveJobs passes, since the records not named here have
  // to stay.
  if (!store->OpenConnectionData(GetKindName(), context_.input->connectionId)) return false;
  bool ok = true;
  for (const SPageEntry* page : pages)
    if (ok && stored(page->id)) ok = store->WritePageRecord(*page, page->id);
  for (const SSeparationEntry* separation : separations)
    if (ok && stored(separation->id))
      ok = store->WriteSeparationRecord(*separation, separation->id);
  // One failed write gives up the whole set and keeps the previous contents of the store. The
  // caller's change in memory is not undone.
  if (!ok) {
    store->CloseKeepingPrevious();
    return false;
  }
  return store->CloseConnectionData(false);
}

// ---------------------------------------------------------------------------
// Job notes

bool CJobManager::CanHaveNotes(const SJobEntry& job) const {
  // The leading colons here and in the functions below select the free function of the same name;
  // without them the member would be found first.
  return ::CanHaveNotes(job);
}

bool CJobManager::GetJobNotesPath(const SJobEntry& job, std::string& path) const {
  return ::GetJobNotesPath(InputFolder(), job, path);
}

bool CJobManager::OpenJobNotes(const SJobEntry& job, CFileStream& stream) const {
  return ::OpenJobNotes(InputFolder(), job, stream);
}

void CJobManager::CloseJobNotes(CFileStream& stream) const {
  ::CloseJobNotes(stream);
}

bool CJobManager::AppendJobNote(const SJobEntry& job, const char* text, CFileStream* stream) const {
  return ::AppendJobNote(InputFolder(), job, text, stream);
}

bool CJobManager::DeleteJobNotes(const SJobEntry& job) const {
  return ::DeleteJobNotes(InputFolder(), job);
}

// ---------------------------------------------------------------------------
// Queries

bool CJobManager::CanBuildPagesFromColours() const {
  if (context_.input == nullptr) return false;
  int32_t current = context_.input->currentJobIndex;
  if (current < 0 || current >= GetJobCount()) return false;
  // The current job may be the only open one; another open job refuses the request.
  for (int32_t j = 0; j < GetJobCount(); ++j)
    if (j != current && GetJob(j)->open != 0) return false;
  const SJobEntry& job = *GetJob(current);
  if (job.GetPageCount() == 1) return false;
  for (int32_t p = 0; p < job.GetPageCount(); ++p) {
    // Each page has to be a single separation in a file of one channel. Three such pages qualify,
    // but one page with two separations among them rules the job out.
    const SPageEntry& page = job.GetPage(p);
    if (page.GetSeparationCount() != 1 || page.channelsInFile != 1) return false;
  }
  return true;
}

// Compares page 0 of the two jobs and nothing else, so later pages with another format do not
// affect the answer.
bool CJobManager::IsSameFormat(int32_t jobA, int32_t jobB) const {
  const SPageEntry& a = GetJob(jobA)->GetPage(0);
  const SPageEntry& b = GetJob(jobB)->GetPage(0);
  return a.horizontalResolution == b.horizontalResolution &&
         a.verticalResolution == b.verticalResolution && a.width == b.width &&
         a.height == b.height && a.bandHeight == b.bandHeight && a.rasterDepth == b.rasterDepth &&
         a.interleaving == b.interleaving && a.channelsInFile == b.channelsInFile;
}

// Builds the text in order: number, turn or copy sign, side. Untranslated, page 3 mirrored at 90
// degrees on a back side labelled "B" reads "Page 3 (90˚M), [B]".
void CJobManager::GetPageDescription(std::string& text, int32_t job, int32_t page) const {
  const SPageEntry& entry = GetJob(job)->GetPage(page);
  text = TranslateText("Page ");
  text += Integer(entry.pageNumber);
  if (entry.derived != 0) {
    text += " (";
    if (entry.derivationKind == 1) {
      text += std::to_string(entry.rotation);
      text += TranslateText("\u02DA");  // the degree sign of the page lists
      if (entry.mirrored != 0) text += "M";
    } else if (entry.derivationKind == 2) {
      text += "C";
    }
    text += ")";
  }
  // A back side is put in brackets and falls back to the connection's label when it has none of
  // its own. A front side shows its label without brackets, or nothing.
  if (entry.backSide != 0) {
    text += ", [";
    if (entry.sideLabel[0] != '\0')
      text += entry.sideLabel;
    else if (context_.input != nullptr)
      text += context_.input->backSideLabel;
    text += "]";
  } else if (entry.sideLabel[0] != '\0') {
    text += ", ";
    text += entry.sideLabel;
  }
}

void CJobManager::GetSeparationDescription(std::string& text, int32_t job, int32_t page,
                                           int32_t separation, bool withCoverage) const {
  const SJobEntry& owner = *GetJob(job);
  const SSeparationEntry& entry = owner.GetPage(page).GetSeparation(separation);
  text = entry.colorantName;
  // A coverage of exactly -1 is never shown as a number; the name stands alone.
  if (!withCoverage || entry.coverage == -1.0) return;
  // With polarity 2 the complement is shown, so a stored 30 appears as 70%.
  double value = owner.polarity == 2 ? 100.0 - entry.coverage : entry.coverage;
  double rounded = std::round(value);  // halves away from zero
  // The range is tested before the cast because converting a double that does not fit in an
  // int32_t is undefined. Such values, and NaN, become 0.
  int32_t percent =
      std::isfinite(rounded) && std::fabs(rounded) < 1e9 ? static_cast<int32_t>(rounded) : 0;
  text += " - ";
  // The signs keep rounding from claiming an exact limit: 0.3 is shown as ">0%" and 99.7 as
  // "<100%", while true 0 and 100 stand without a sign.
  if (percent == 0 && value > 0.0)
    text += ">";
  else if (percent == 100 && value < 100.0)
    text += "<";
  text += Integer(percent);
  text += "%";
}

// The flags start from what is selected in the open jobs, and after that the tests can only switch
// them off. The order of the drop calls therefore does not matter, and a new rule can be added as
// one more drop.
SelectionStatus CJobManager::GetSelectionStatus() const {
  SelectionStatus flags{};
  bool anyPage = false;
  bool anySeparation = false;
  for (const auto& job : jobs_) {
    if (job->open == 0) continue;
    for (int32_t p = 0; p < job->GetPageCount(); ++p) {
      const SPageEntry& page = job->GetPage(p);
      anyPage = anyPage || page.listMark != 0;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
        anySeparation = anySeparation || page.GetSeparation(s).selected != 0;
    }
  }
  // One marked page anywhere in the open jobs turns off every flag except 1, so this has to be
  // known before the detailed pass begins.
  bool separationsOnly = anySeparation && !anyPage;
  flags[0] = separationsOnly;
  flags[1] = anyPage || anySeparation;
  for (int i = 2; i < 8; ++i) flags[static_cast<size_t>(i)] = separationsOnly;
  auto drop = [&flags](std::initializer_list<int> which) {
    for (int i : which) flags[static_cast<size_t>(i)] = false;
  };

  const SPageEntry* first = nullptr;  // page of the first selected separation
  int32_t selectedCount = 0;
  bool activeInRIP = false;
  bool otherStatus = false;
  for (const auto& job : jobs_) {
    if (job->open == 0) continue;
    int32_t status = job->status;
    for (int32_t p = 0; p < job->GetPageCount(); ++p) {
      const SPageEntry& page = job->GetPage(p);
      bool pageSelected = page.listMark != 0;
      bool anyHere = pageSelected;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s)
        anyHere = anyHere || page.GetSeparation(s).selected != 0;
      if (!anyHere) continue;
      // These tests apply to each page that is marked or has a selected separation; pages without
      // either have no influence, whatever the status of their job.
      if (status == kJobMediaSaving || status == kJobOutput) drop({0});
      if (status == kJobMediaSaving || status == kJobNoStatus || status == kJobOutput) drop({1});
      (status == kJobActiveInRIP ? activeInRIP : otherStatus) = true;
      if (pageSelected) drop({2, 3, 4, 5, 6, 7});

      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        const SSeparationEntry& separation = page.GetSeparation(s);
        if (separation.selected == 0) continue;
        ++selectedCount;
        // The page of the first selected separation is the yardstick for size and turn. Compared
        // with itself it always matches, so a single selection loses nothing through these two
        // comparisons.
        if (first == nullptr) first = &page;
        bool sameSize = page.DisplayWidth() == first->DisplayWidth() &&
                        page.DisplayHeight() == first->DisplayHeight();
        bool sameTurn = page.rotation == first->rotation && page.mirrored == first->mirrored;
        if (!sameSize || !sameTurn) drop({0});
        // A difference in display size costs all of flags 2 to 7, while a difference in turn alone
        // costs flags 0, 2 and 6.
        if (!IsActionStatus(status) || !sameSize) drop({2, 3, 4, 5, 6, 7});
        // A separation that shares its file rules out flags 2 to 7. MergeSelected and
        // CleanSelected refuse such files again when they run.
        if (page.channelsInFile > 1 || separation.indexInFile != 0) drop({2, 3, 4, 5, 6, 7});
        if (page.rasterDepth != 1) drop({4});
        if (page.horizontalResolution != page.verticalResolution) drop({5});
        if (!sameTurn) drop({2, 6});
      }
    }
  }
  // Flag 1 survives a selection made up entirely of jobs active in the RIP, or of none, but not a
  // mixture.
  if (activeInRIP && otherStatus) drop({1});
  // Flags 2 and 6 need at least two selected separations.
  if (selectedCount == 1) drop({2, 6});
  return flags;
}

// Takes the values from the page of the first selected separation in list order, looking at open
// jobs only. A page mark alone does not count, and with no selected separation the result is
// empty.
std::optional<CropDefaults> CJobManager::InitCropFromSelection() const {
  for (const auto& job : jobs_) {
    if (job->open == 0) continue;
    for (int32_t p = 0; p < job->GetPageCount(); ++p) {
      const SPageEntry& page = job->GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        if (page.GetSeparation(s).selected == 0) continue;
        return CropDefaults{
            .width = page.DisplayWidth(),
            .height = page.DisplayHeight(),
            .horizontalResolution = page.horizontalResolution,
            .verticalResolution = page.verticalResolution,
            .lengthUnit = context_.input != nullptr ? context_.input->pageUnit : 0,
        };
      }
    }
  }
  return std::nullopt;
}

int64_t CJobManager::GetJobFileSize(int32_t job) const {
  const SJobEntry& entry = *GetJob(job);
  std::string folder;
  // A job whose folder cannot be determined reports 0, the same as a job without files.
  if (!JobFolder(entry, folder)) return 0;
  int64_t total = 0;
  for (int32_t p = 0; p < entry.GetPageCount(); ++p) {
    const SPageEntry& page = entry.GetPage(p);
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
      const SSeparationEntry& separation = page.GetSeparation(s);
      if (separation.indexInFile != 0) continue;  // the file is counted once
      const std::string path = PathInFolder(folder, separation.path);
      // A path that would lie outside the folder, or a size of zero or less, adds nothing. The
      // total then covers only the files that could be measured.
      const int64_t size = path.empty() ? 0 : GetFileSize(path.c_str());
      if (size > 0) total += size;
    }
  }
  return total;
}

// ---------------------------------------------------------------------------
// Edits

bool CJobManager::ClearSelection(bool alsoChosenPages) {
  for (const auto& job : jobs_) {
    // Closed jobs keep their marks, here and in the other loops that skip them.
    if (job->open == 0) continue;
    for (int32_t p = 0; p < job->GetPageCount(); ++p) {
      SPageEntry& page = job->GetPage(p);
      page.listMark = 0;
      if (alsoChosenPages) page.shown = 0;
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) page.GetSeparation(s).selected = 0;
    }
  }
  return true;
}

bool CJobManager::ToggleBackSide(int32_t job, int32_t page) {
  // The index is checked because GetJob would otherwise return the shared empty job and the toggle
  // would land in it.
  if (job < 0 || job >= GetJobCount()) return false;
  SPageEntry& entry = GetJob(job)->GetPage(page);
  entry.backSide = entry.backSide != 0 ? 0 : 1;
  return StoreRecords({&entry}, {});
}

bool CJobManager::ToggleBackSideByParity(int32_t parity) {
  std::vector<const SPageEntry*> changed;
  for (const auto& job : jobs_) {
    if (job->open == 0) continue;
    for (int32_t p = 0; p < job->GetPageCount(); ++p) {
      SPageEntry& page = job->GetPage(p);
      // A parity of 1 picks the odd page numbers and 0 the even ones; any other value matches no
      // page.
      if ((page.pageNumber & 1) != parity) continue;
      page.backSide = page.backSide != 0 ? 0 : 1;
      // Collecting pointers is possible because no page is inserted or removed before they are
      // used. All changed pages are then written within one opening of the store.
      changed.push_back(&page);
    }
  }
  return StoreRecords(changed, {});
}

bool CJobManager::ToggleSeparationMark(int32_t job, int32_t page, int32_t separation) {
  SPageEntry& entry = GetJob(job)->GetPage(page);
  // Only the records in memory change here; the mark is not stored until a later save.
  entry.MarkStale();
  SSeparationEntry& mark = entry.GetSeparation(separation);
  mark.separationMark = mark.separationMark != 0 ? 0 : 1;
  return true;
}

bool CJobManager::ClearColorant(int32_t job, int32_t page, int32_t separation) {
  SPageEntry& entry = GetJob(job)->GetPage(page);
  entry.MarkStale();
  return SetTextField(entry.GetSeparation(separation).colorantName, kMissingColorant);
}

bool CJobManager::ClearSelectedColorants() {
  for (const auto& job : jobs_) {
    if (job->open == 0) continue;
    for (int32_t p = 0; p < job->GetPageCount(); ++p) {
      SPageEntry& page = job->GetPage(p);
      for (int32_t s = 0; s < page.GetSeparationCount(); ++s) {
        SSeparationEntry& separation = page.GetSeparation(s);
        if (separation.selected == 0) continue;
        page.MarkStale();
        // Stops at the first failure, and the colorants replaced before it stay replaced.
        if (!SetTextField(separation.colorantName, kMissingColorant)) return false;
      }
    }
  }
  return true;
}

namespace {

// The display colour of a library colour: each component (0 to 1) times
// 255, truncated.
std::array<uint8_t, 3> DisplayBytes(const NamedColor& colour) {
  auto byte = [](float component) {
    double value = 255.0 * static_cast<double>(component);
    // Written as a negated test so that NaN also ends up as 0, as negative values do. Within the
    // range the fraction is cut off: 0.5 gives 127.5 and so 127, and 1.0 gives 255.
    if (!(value > 0.0)) return uint8_t{0};
    return value >= 255.0 ? uint8_t{255} : static_cast<uint8_t>(value);
  };
  return {byte(colour.red), byte(colour.green), byte(colour.blue)};
}

void SetDisplayColour(SPageEntry& page, SSeparationEntry& separation,
                      const std::array<uint8_t, 3>& rgb) {
  // The page is marked stale with each colour change, so a new way of setting display colours
  // should go through this function.
  page.MarkStale();
  separation.displayColor[0] = rgb[0];
  separation.displayColor[1] = rgb[1];
  separation.displayColor[2] = rgb[2];
  separation.displayColor[3] = 0;
  separation.colorChanged = 1;
}

}  // namespace

// Recolours this one separation and stores its record; SetColorantColour does the same for every
// separation of that name in the open jobs.
bool CJobManager::SetSeparationColour(int32_t job, int32_t page, int32_t separation,
                                      const ColorLibrary& library, int32_t colourIndex) {
  if (job < 0 || job >= GetJobCount()) return false;
  // Index == count (or any index outside the library) is the default colour.
  std::array<uint8_t, 3> rgb = DisplayBytes(library.GetColor(colourIndex));
  SPageEntry& entry = GetJob(job)->GetPage(page);
  SSeparationEntry& target = entry.GetSeparation(separation);
  SetDisplayColour(entry, target, rgb);
  return StoreRecords({}, {&target});
}

bool CJobManager::SetColorantColour(int32_t job, int32_t page, int32_t separation,
                                    const ColorLibrary& library, int32_t colourIndex) {
  if (job < 0 || job >= GetJobCount()) return false;
  std::array<uint8_t, 3> rgb = DisplayBytes(library.GetColor(colourIndex));
  // The given separation serves only to supply the name. It is recoloured itself only if its own
  // job is open, since the loop below visits no others.
  const std::string name = GetJob(job)->GetPage(page).GetSeparation(separation).colorantName;
  std::vector<const SSeparationEntry*> changed;
  for (const auto& other : jobs_) {
    if (other->open == 0) continue;
    for (int32_t p = 0; p < other->GetPageCount(); ++p) {
      SPageEntry& entry = other->GetPage(p);
      for (int32_t s = 0; s < entry.GetSeparationCount(); ++s) {
        SSeparationEntry& target = entry.GetSeparation(s);
        // Names are compared exactly, including upper and lower case.
        if (name != target.colorantName) continue;
        SetDisplayColour(entry, target, rgb);
        changed.push_back(&target);
      }
    }
  }
  return StoreRecords({}, changed);
}

bool CJobManager::MoveSeparation(int32_t fromJob, int32_t fromPage, int32_t fromIndex,
                                 int32_t toJob, int32_t toPage, int32_t toPosition) {
  // Indexes outside the list would move the built-in empty records.
  if (fromJob < 0 || fromJob >= GetJobCount() || toJob < 0 || toJob >= GetJobCount()) return false;
  SJobEntry& sourceJob = *GetJob(fromJob);
  SJobEntry& destinationJob = *GetJob(toJob);
  if (fromPage < 0 || fromPage >= sourceJob.GetPageCount() || toPage < 0 ||
      toPage >= destinationJob.GetPageCount())
    return false;
  SPageEntry& source = sourceJob.GetPage(fromPage);
  SPageEntry& destination = destinationJob.GetPage(toPage);
  if (fromIndex < 0 || fromIndex >= source.GetSeparationCount()) return false;
  // Equal status means both jobs use the same folder, so the entry can change jobs while its file
  // stays where it is.
  if (sourceJob.status != destinationJob.status) return false;
  if (source.rotation != destination.rotation || source.mirrored != destination.mirrored)
    return false;

  source.MarkStale();
  destination.MarkStale();
  // The copy is taken before the insertion, which may shift or reallocate the separations of the
  // same page. Inserting before removing also means that a refused position loses nothing.
  SSeparationEntry moved = source.GetSeparation(fromIndex);
  if (!destination.InsertSeparation(toPosition, moved)) return false;
  // Within one page, an insertion at or before the old place pushes the old entry up by one.
  // Moving index 3 to position 1 leaves the old entry at 4. Moving index 1 to position 3 leaves it
  // at 1, and after the removal the moved one ends at 2.
  if (&source == &destination && toPosition <= fromIndex) ++fromIndex;
  source.RemoveSeparation(fromIndex);
  // The number of separations is unchanged within one page, so the counts in the files remain
  // right.
  if (&source == &destination) return true;

  // The header count is lowered only if it agreed with the page before the move. With 4 in the
  // header and 4 separations, 3 remain now, 3 + 1 equals 4, and the header becomes 3. A count that
  // already differed is left alone.
  if (source.separationsInHeader >= 2 &&
      source.separationsInHeader == source.GetSeparationCount() + 1) {
    --source.separationsInHeader;
    RewriteSeparationCounts(fromJob, fromPage);
  }
  // The mirror case: a header count of 3 that matched 3 separations becomes 4 after the insertion.
  if (destination.separationsInHeader >= 0 &&
      destination.separationsInHeader == destination.GetSeparationCount() - 1) {
    ++destination.separationsInHeader;
    RewriteSeparationCounts(toJob, toPage);
  }
  return true;
}

void CJobManager::RewriteSeparationCounts(int32_t job, int32_t page) {
  const SJobEntry& owner = *GetJob(job);
  const SPageEntry& entry = owner.GetPage(page);
  int32_t count = entry.GetSeparationCount();
  // The files are rewritten only when the page's header count is positive and equals the real
  // number of separations. A caller that changes the number must therefore adjust
  // separationsInHeader first, as MoveSeparation does.
  if (entry.separationsInHeader <= 0 || entry.separationsInHeader != count) return;
  std::string folder;
  if (!JobFolder(owner, folder)) return;
  for (int32_t s = count - 1; s >= 0; --s) {
    // Only a file inside the job's folder is rewritten.
    const std::string path = PathInFolder(folder, entry.GetSeparation(s).path);
    if (!path.empty()) SetNumSeparations(context_.input, path, count);
  }
}

// ---------------------------------------------------------------------------
// Page operations

bool CJobManager::FindRotatedCopyPosition(int32_t job, int32_t page, RotationRequest request,
                                          RotatedCopyPlace& place) const {
  // Combines the page's present turn with the requested one and looks for the result among the
  // copies of that page. False means the turn already exists at place.position; true means a new
  // copy belongs there. With an original and copies at 90 and 270, a request for 180 on the
  // original gives position 2.
  const SJobEntry& owner = *GetJob(job);
  const SPageEntry& entry = owner.GetPage(page);
  OrientationCode code = 0;
  // Only a turned copy contributes a turn of its own; any other page starts from the neutral code.
  if (IsRotatedCopy(entry)) RotateOrientationCode(code, entry.rotation, entry.mirrored != 0);
  RotateOrientation(code, request.degrees, request.mirror);
  DecodedOrientation turned = DecodeOrientation(code);
  place.angle = turned.angle;
  place.mirrored = turned.mirrored;

  // The page and its turned copies: one page number and side text, the
  // original first, then the copies by angle and unmirrored before mirrored.
  auto sameSheet = [&entry](const SPageEntry& other) {
    return other.pageNumber == entry.pageNumber &&
           std::strcmp(other.sideLabel, entry.sideLabel) == 0;
  };
  // Walks back from the given page to the head of its group, which is the original or, if there is
  // none, the first copy. A negative index is treated as page 0.
  int32_t start = std::max(page, 0);
  while (start > 0 && IsRotatedCopy(owner.GetPage(start)) && sameSheet(owner.GetPage(start - 1)))
    --start;
  const auto wanted = std::make_tuple(turned.angle, turned.mirrored);
  int32_t i = start;
  if (!IsRotatedCopy(owner.GetPage(start))) {
    // A request that leads back to no turn and no mirroring is the original, so no copy is needed.
    if (wanted == std::make_tuple(0, false)) {
      place.position = start;  // the original itself
      return false;
    }
    ++i;
  }
  for (; i < owner.GetPageCount(); ++i) {
    const SPageEntry& copy = owner.GetPage(i);
    if (!IsRotatedCopy(copy) || !sameSheet(copy)) break;
    const auto have = std::make_tuple(copy.rotation, copy.mirrored != 0);
    if (have == wanted) {
      place.position = i;
      return false;
    }
    // Tuples compare by angle first and then by mirroring, with false before true: 90 plain, 90
    // mirrored, 180 plain. The first larger copy marks the place for the new one.
    if (wanted < have) break;
  }
  place.position = i;
  return true;
}

bool CJobManager::MarkSelectedForOperation(int32_t job, int32_t& count) {
  SJobEntry& entry = *GetJob(job);
  count = 0;
  int32_t total = 0;
  for (int32_t p = 0; p < entry.GetPageCount(); ++p) {
    SPageEntry& page = entry.GetPage(p);
    for (int32_t s = 0; s < page.GetSeparationCount(); ++s, ++total) {
      SSeparationEntry& separation = page.GetSeparation(s);
      // Every separation is written, not just the selected ones, so marks left from an earlier run
      // disappear.
      separation.operationMark = separation.selected != 0 ? 1 : 0;
      count += separation.operationMark;
    }
  }
  // True means that the whole job is selected, which also holds for a job without separations. The
  // number itself comes back through count.
  return count == total;
}

OperationPaths CJobManager::FillOperationPaths(int32_t job, int32_t page,
                                               int32_t separation) const {
  const SJobEntry& owner = *GetJob(job);
  const SSeparationEntry& entry = owner.GetPage(page).GetSeparation(separation);
  std::string folder;
  // The full path is empty when the job's folder is unknown or the name would lead outside it; the
  // relative path is passed on as stored in either case.
  const std::string full = JobFolder(owner, folder) ? PathInFolder(folder, entry.path) : "";
  return {.colorantName = entry.colorantName, .relativePath = entry.path, .fullPath = full};
}

// ---------------------------------------------------------------------------
// The input kinds

int32_t CSTDJobManager::GetScanFolderCount(bool shortScan) const {
  // A missing input, or one of another connection type, makes the cast yield null and counts as
  // output switched off. A full scan then covers 3 folders, or 4 with output on; a short scan
  // covers 2 or 3.
  const auto* hotFolder = dynamic_cast<const CSTDConnection*>(GetInput());
  bool outputOn = hotFolder != nullptr && hotFolder->outputOn != 0;
  return (shortScan ? 2 : 3) + (outputOn ? 1 : 0);
}

// Reverses StatusToFolder for the indexes 0 to 3, so the two switches must be changed together.
// Any other index is read as kJobOutput.
int32_t CSTDJobManager::FolderToStatus(int32_t folderIndex) const {
  switch (folderIndex) {
    case 0:
      return kJobInInputFolder;
    case 1:
      return kJobApproved;
    case 2:
      return kJobRejected;
    default:
      return kJobOutput;
  }
}

int32_t CSTDJobManager::StatusToFolder(int32_t status) const {
  switch (status) {
    case kJobInInputFolder:
      return 0;
    case kJobApproved:
      return 1;
    case kJobRejected:
      return 2;
    default:
      return 3;
  }
}

// As with the notes functions, the leading colons reach the free factory; each input kind passes
// its own DownSampleKind and its workspace.
std::unique_ptr<CDownSampleManager> CLENJobManager::NewDownSampleManager() const {
  return ::NewDownSampleManager(DownSampleKind::kLEN, GetWorkSpaceManager());
}

std::unique_ptr<CPageBuffer> CLENJobManager::NewPageBuffer() const {
  return std::make_unique<CLENPageBuffer>();
}

std::unique_ptr<CDownSampleManager> CPDIJobManager::NewDownSampleManager() const {
  return ::NewDownSampleManager(DownSampleKind::kPDI, GetWorkSpaceManager());
}

std::unique_ptr<CPageBuffer> CPDIJobManager::NewPageBuffer() const {
  return std::make_unique<CPDIPageBuffer>();
}

std::unique_ptr<CDownSampleManager> CTIFFJobManager::NewDownSampleManager() const {
  return ::NewDownSampleManager(DownSampleKind::kTIFF, GetWorkSpaceManager());
}

std::unique_ptr<CPageBuffer> CTIFFJobManager::NewPageBuffer() const {
  return std::make_unique<CTIFFPageBuffer>();
}

std::unique_ptr<CDownSampleManager> CRASJobManager::NewDownSampleManager() const {
  return ::NewDownSampleManager(DownSampleKind::kRAS, GetWorkSpaceManager());
}

std::unique_ptr<CPageBuffer> CRASJobManager::NewPageBuffer() const {
  return std::make_unique<CRASPageBuffer>();
}

std::unique_ptr<CDownSampleManager> CRIPJobManager::NewDownSampleManager() const {
  return ::NewDownSampleManager(DownSampleKind::kRIP, GetWorkSpaceManager());
}

std::unique_ptr<CPageBuffer> CRIPJobManager::NewPageBuffer() const {
  return std::make_unique<CRIPPageBuffer>();
}

// Differs from the CSTDJobManager table: folder 0 holds kJobHeld rather than kJobInInputFolder,
// there is a fifth entry, and indexes outside 0 to 3 mean kJobActiveInRIP.
int32_t CRIPJobManager::FolderToStatus(int32_t folderIndex) const {
  switch (folderIndex) {
    case 0:
      return kJobHeld;
    case 1:
      return kJobApproved;
    case 2:
      return kJobRejected;
    case 3:
      return kJobMediaSaving;
    default:
      return kJobActiveInRIP;
  }
}

// Any status not listed, kJobInInputFolder among them, maps to folder 4, so only the five statuses
// of FolderToStatus survive a round trip.
int32_t CRIPJobManager::StatusToFolder(int32_t status) const {
  switch (status) {
    case kJobHeld:
      return 0;
    case kJobApproved:
      return 1;
    case kJobRejected:
      return 2;
    case kJobMediaSaving:
      return 3;
    default:
      return 4;
  }
}

// This manager returns null here and from NewPageBuffer, so code that works with any input kind
// has to test both results.
std::unique_ptr<CDownSampleManager> CNULLJobManager::NewDownSampleManager() const {
  return nullptr;
}

std::unique_ptr<CPageBuffer> CNULLJobManager::NewPageBuffer() const {
  return nullptr;
}

std::unique_ptr<CJobManager> NewJobManager(InputKind kind, CWorkSpaceManager* workspace) {
  switch (kind) {
    case InputKind::kRIP:
      return std::make_unique<CRIPJobManager>(workspace);
    case InputKind::kTIFF:
      return std::make_unique<CTIFFJobManager>(workspace);
    case InputKind::kRAS:
      return std::make_unique<CRASJobManager>(workspace);
    case InputKind::kLEN:
      return std::make_unique<CLENJobManager>(workspace);
    case InputKind::kPDI:
      return std::make_unique<CPDIJobManager>(workspace);
    // These two kinds, and any value without a case, end at the null manager below. The caller
    // thus always receives an object, but a newly added kind does no work until it has a case
    // here.
    case InputKind::kEmpty:
    case InputKind::kEvery:
      break;
  }
  return std::make_unique<CNULLJobManager>(workspace);
}
