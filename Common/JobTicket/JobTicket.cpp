/*
 * Keeps the client's picture of one job consistent: its description, log, flags and own copy of
 * the workflow. Inside a ticket the description points at the output options of the ticket's
 * workflow, so assigning a description writes through to that workflow, while a description copied
 * by construction gets private values. Changes of the job number or master job number raise
 * process-wide counters that lists can compare. File queries go from a step handle to the step and
 * its files, or walk the whole step tree. Both resets end in StartAt, which puts the ticket at its
 * starting step.
 */
#include "Common/JobTicket/JobTicket.h"

#include <atomic>
#include <ctime>

#include "Common/Encoding/ClientEncoding.h"

namespace jobstate {

// The table must keep the order of the state numbers. Clamp runs before the index, so every number
// finds a name: 4 gives "JobRunning", while -1 and 40 both give "InvalidJobState", the entry at
// 18.
const char* Name(int32_t state) {
  static const char* const kNames[] = {
      "JobIdle",          "JobScheduled",       "JobPaused",
      "JobHeld",          "JobRunning",         "JobPostProcessing",
      "JobComplete",      "JobErroredOut",      "JobCanceled",
      "JobDelete",        "JobSuspended",       "JobPausePending",
      "JobCancelPending", "JobResumed",         "JobSubJobRunning",
      "JobSleeping",      "JobPendingApproval", "JobResumedFromError",
      "InvalidJobState"};
  return kNames[Clamp(state)];
}

}  // namespace jobstate

// ---- CJobLog ---------------------------------------------------------------------

void CJobLog::Trim() {
  // Each pass drops the oldest line that is not of category 3. With 64 lines whose first two are
  // category 3, the line at index 2 goes and the loop ends at 63.
  while (entries_.size() >= static_cast<size_t>(kMostEntries)) {
    size_t i = 0;
    while (i < entries_.size() && entries_[i].category == 3) ++i;
    const bool none = i == entries_.size();
    const bool newest = !none && i + 1 == entries_.size();
    if (!none) entries_.erase(entries_.begin() + static_cast<long>(i));
    // When there are only category 3 lines, or just the newest was of another kind, the log is cut
    // from the front to its newest 63. In the latter case, with 64 lines, the erase above has
    // already made the room and the cut does nothing.
    if (none || newest) {
      if (entries_.size() > static_cast<size_t>(kMostEntries - 1))
        entries_.erase(entries_.begin(), entries_.end() - static_cast<long>(kMostEntries - 1));
    }
  }
}

void CJobLog::AddEntry(int32_t category, int32_t value, uint32_t stepHandle,
                       const std::string& text, int32_t time) {
  // Trimming comes first, so the log holds at most 64 lines after the append and the new line
  // cannot fall to its own trim.
  Trim();
  CJobLogEntry e;
  e.category = category;
  e.value = value;
  e.time = time != 0 ? time : static_cast<int32_t>(::time(nullptr));
  e.stepHandle = stepHandle;
  e.text = ClientTextWithin(text, CJobLogEntry::kTextSize - 1);
  entries_.push_back(std::move(e));
}

// ---- CJobInfo ----------------------------------------------------------------------

CJobInfo::CJobInfo(CJobOutputOptions* options) : options_(options) {}

// The number is stored directly, so building a description does not count as a change of job
// number. The names go through their setters to be cut to length.
CJobInfo::CJobInfo(int32_t jobNumber, const std::string& name, const std::string& secondName,
                   CJobOutputOptions* options)
    : options_(options), jobNumber_(jobNumber) {
  SetJobName(name);
  SetSecondName(secondName);
}

namespace {
// The counters carry a count and nothing else. Relaxed order makes no promise that another thread
// which sees the new count also sees the changed description.
std::atomic<uint64_t> jobNumberChanges{0};
std::atomic<uint64_t> masterJobNumberChanges{0};
}  // namespace

// Setting the same number again is not counted, so a repeated server message does not make lists
// index again.
void CJobInfo::SetJobNumber(int32_t n) {
  if (n == jobNumber_) return;
  jobNumber_ = n;
  jobNumberChanges.fetch_add(1, std::memory_order_relaxed);
}

uint64_t CJobInfo::JobNumberChanges() {
  return jobNumberChanges.load(std::memory_order_relaxed);
}

void CJobInfo::SetMasterJobNumber(int32_t n) {
  if (n == masterJob_) return;
  masterJob_ = n;
  masterJobNumberChanges.fetch_add(1, std::memory_order_relaxed);
}

uint64_t CJobInfo::MasterJobNumberChanges() {
  return masterJobNumberChanges.load(std::memory_order_relaxed);
}

// The master job number is taken in the initialiser so that SetMasterJobNumber, called within
// CopyDescription, finds it equal and leaves the counter alone.
CJobInfo::CJobInfo(const CJobInfo& other) : masterJob_(other.masterJob_) {
  // A new description is in no list yet: taking the master job number is
  // no change a list must hear of.
  CopyDescription(other);
  jobNumber_ = other.jobNumber_;
  name_ = other.name_;
  pageCount_ = other.pageCount_;
  recordValue_ = other.recordValue_;
  numbers_[4] = other.numbers_[4];
  numbers_[5] = other.numbers_[5];
  if (other.options_) {
    ownOptions_ = std::make_unique<CJobOutputOptions>(*other.options_);
    options_ = ownOptions_.get();
  }
  // The local fields start cleared.
  stepId_ = 0;
  for (int32_t& n : localNumbers_) n = 0;
  localFlag_ = 0;
  localText_.clear();
}

// Options are copied by value through CopyOptions and the pointer stays, so a ticket's description
// remains bound to its own workflow. The numbers go through the counting setters, unlike in the
// copy constructor, because this object may already be in a list.
CJobInfo& CJobInfo::operator=(const CJobInfo& other) {
  if (this == &other) return *this;
  CopyDescription(other);
  SetJobNumber(other.jobNumber_);
  name_ = other.name_;
  pageCount_ = other.pageCount_;
  recordValue_ = other.recordValue_;
  numbers_[4] = other.numbers_[4];
  numbers_[5] = other.numbers_[5];
  stepId_ = other.stepId_;
  return *this;
}

// The blank description has no options, so copying from it leaves the current ones alone; the
// pointer is dropped separately below, and OutputOptions() is null afterwards.
void CJobInfo::Reset() {
  CJobInfo blank(nullptr);
  CopyDescription(blank);
  options_ = nullptr;
  ownOptions_.reset();
  SetJobNumber(-1);
  name_.clear();
  pageCount_ = 0;
  recordValue_ = 0;
  pageSelection_.clear();
  for (int32_t& n : numbers_) n = 0;
  stepId_ = 0;
}

// A source without options changes nothing. Otherwise the values go to wherever options_ points,
// which in a ticket is the workflow's record; only a description without options allocates its
// own.
void CJobInfo::CopyOptions(const CJobInfo& other) {
  if (!other.options_) return;
  if (options_) {
    *options_ = *other.options_;
  } else {
    ownOptions_ = std::make_unique<CJobOutputOptions>(*other.options_);
    options_ = ownOptions_.get();
  }
}

void CJobInfo::CopyDescription(const CJobInfo& other) {
  secondName_ = other.secondName_;
  for (int i = 0; i < 4; ++i) fields_[i] = other.fields_[i];
  for (int i = 0; i < 6; ++i) texts_[i] = other.texts_[i];
  // Numbers 4 and 5 are left out here: the copy constructor and operator= add them, and
  // AssignDescription leaves them as they were.
  for (int i : {0, 1, 2, 3, 6, 7}) numbers_[i] = other.numbers_[i];
  ticketText1_ = other.ticketText1_;
  ticketText1Value_ = other.ticketText1Value_;
  ticketText2_ = other.ticketText2_;
  SetMasterJobNumber(other.masterJob_);
  recordValue2_ = other.recordValue2_;
  recordText_ = other.recordText_;
  CopyOptions(other);
  for (int i = 0; i < 5; ++i) localNumbers_[i] = other.localNumbers_[i];
  localFlag_ = other.localFlag_;
  localText_ = other.localText_;
}

void CJobInfo::AssignDescription(const CJobInfo& other) {
  if (this != &other) CopyDescription(other);
}

// Fields count from 1, so field 3 is stored at index 2 and keeps 63 characters. Another number is
// ignored.
void CJobInfo::SetJobField(int n, const std::string& text) {
  if (n < 1 || n > 4) return;
  fields_[n - 1] = ClientTextWithin(text, FieldLength(n));
}

void CJobInfo::SetJobName(const std::string& name) {
  name_ = ClientTextWithin(name, kNameLength);
}

void CJobInfo::SetSecondName(const std::string& name) {
  secondName_ = ClientTextWithin(name, kSecondNameLength);
}

void CJobInfo::SetTicketText1(const std::string& t) {
  ticketText1_ = ClientTextWithin(t, kTicketText1Length);
}

void CJobInfo::SetTicketText2(const std::string& t) {
  ticketText2_ = ClientTextWithin(t, kTicketText2Length);
}

// ---- CJobTicket ----------------------------------------------------------------------

CJobTicket::CJobTicket() : info(&workflow.outputOptions) {}

// The description receives the address of a member of this same object. That relies on workflow
// being declared before info, and is one reason a ticket must not be copied or moved.
CJobTicket::CJobTicket(int32_t jobNumber, const std::string& name, const std::string& secondName,
                       bool locked)
    : info(jobNumber, name, secondName, &workflow.outputOptions), locked_(locked ? 1 : 0) {
  inkData.SetID(jobNumber);
}

// While the ticket is busy the first caller's reason stays in place; a caller that gets 0 has not
// taken the mark and should not clear it.
int CJobTicket::SetBusy(int32_t reason) {
  if (busy_ != 0) return 0;
  busy_ = 1;
  busyReason_ = reason;
  return 1;
}

// The value is signed, so a byte of 200 arrives as -56 and becomes 0, while 101 to 127 become 100.
void CJobTicket::SetProgress(int8_t progress, int32_t activity) {
  progress_ = progress < 0 ? 0 : progress > 100 ? 100 : progress;
  activity_ = activity;
}

// The set bit decides first: flags 0x18 read as 1, 0x08 as -1, and 0x10 alone as 0.
int32_t CJobTicket::GetJobSwitch() const {
  if ((flags_ & kSwitchSetFlag) == 0) return 0;
  return (flags_ & kSwitchOnFlag) != 0 ? 1 : -1;
}

void CJobTicket::SetJobSwitch(bool on, bool unset) {
  if (unset) {
    // The on bit keeps its old value, which GetJobSwitch does not look at while the set bit is
    // clear.
    SetFlag(kSwitchSetFlag, false);
    return;
  }
  SetFlag(kSwitchSetFlag, true);
  SetFlag(kSwitchOnFlag, on);
}

// The pointer leads into the log's vector, so it must not be kept across AddEntry or Clear. An
// older status line is not searched for when a line of another category follows it.
const std::string* CJobTicket::GetLastStatusLogText() const {
  if (log.GetCount() == 0) return nullptr;
  const CJobLogEntry& newest = log.Entries().back();
  return newest.category == 2 ? &newest.text : nullptr;
}

std::string CJobTicket::GetStatusText() const {
  if (!statusText_.empty()) return statusText_;
  const std::string* last = GetLastStatusLogText();
  return last ? *last : std::string();
}

// Of several files with the same name the first is returned. The pointer must not be used after
// that file is removed.
CFileObject* CJobTicket::FindStepFile(uint32_t stepHandle, const std::string& name) {
  CWorkflowStep* step = GetStep(stepHandle);
  if (!step) return nullptr;
  for (int i = 0; i < step->Files().GetCount(); ++i) {
    CFileObject* f = step->Files().GetAt(i);
    if (f->name == name) return f;
  }
  return nullptr;
}

int CJobTicket::RemoveStepFile(uint32_t stepHandle, const std::string& name) {
  CWorkflowStep* step = GetStep(stepHandle);
  if (!step) return CWorkflow::kNoSuchStep;
  for (int i = 0; i < step->Files().GetCount(); ++i) {
    if (step->Files().GetAt(i)->name == name) {
      step->Files().RemoveAt(i);
      // The workflow keeps a total of its files, which has to be counted again after a removal.
      // The loop stops here, so a second file of the same name stays.
      workflow.fileTotal = workflow.CountFiles();
      break;
    }
  }
  return 0;
}

std::string CJobTicket::GetPageSizeText(uint32_t stepHandle, const std::string& name, bool metric,
                                        bool withUnit) {
  CFileObject* f = FindStepFile(stepHandle, name);
  return f ? std::string(f->GetPageSizeText(metric, withUnit)) : std::string();
}

std::string CJobTicket::GetMediaSizeText(uint32_t stepHandle, const std::string& name, bool metric,
                                         bool withUnit) {
  CFileObject* f = FindStepFile(stepHandle, name);
  return f ? std::string(f->GetMediaSizeText(metric, withUnit)) : std::string();
}

std::string CJobTicket::GetPageSizeTextAs(uint32_t stepHandle, const std::string& name,
                                          int32_t unit, int decimals, bool withUnit) {
  CFileObject* f = FindStepFile(stepHandle, name);
  return f ? std::string(f->GetPageSizeTextAs(unit, decimals, withUnit)) : std::string();
}

std::string CJobTicket::GetMediaSizeTextAs(uint32_t stepHandle, const std::string& name,
                                           int32_t unit, int decimals, bool withUnit) {
  CFileObject* f = FindStepFile(stepHandle, name);
  return f ? std::string(f->GetMediaSizeTextAs(unit, decimals, withUnit)) : std::string();
}

// The type argument is a bit mask: 6 counts files having bit 2 or bit 4, and a file with both
// counts once.
int CJobTicket::CountStepFilesOfType(const CWorkflowStep& step, uint32_t type) {
  int n = 0;
  for (int i = 0; i < step.GetFiles().GetCount(); ++i)
    n += (step.GetFiles().GetAt(i)->typeWord & CFileObject::kTypeMask & type) != 0 ? 1 : 0;
  return n;
}

namespace {
// Visits a step before its sub-steps, in their order; a null step ends that branch.
template <typename Visit>
void Walk(const CWorkflowStep* step, Visit visit) {
  if (!step) return;
  visit(*step);
  for (const auto& s : step->GetSubSteps()) Walk(s.get(), visit);
}
}  // namespace

int CJobTicket::CountFilesOfType(uint32_t type) {
  int n = 0;
  Walk(workflow.GetRoot(), [&](const CWorkflowStep& s) { n += CountStepFilesOfType(s, type); });
  return n;
}

// The type-2 step is asked only when the first RIP step is missing or has no such file, so the two
// counts are not added together.
int CJobTicket::CountViewableFiles(bool firstStep) {
  if (!firstStep) return CountFilesOfType(4);
  const CWorkflowStep* rip = workflow.FindStepByType(steptype::kVaroRip);
  const int n = rip ? CountStepFilesOfType(*rip, 4) : 0;
  if (n != 0) return n;
  const CWorkflowStep* other = workflow.FindStepByType(steptype::kRip);
  return other ? CountStepFilesOfType(*other, 4) : 0;
}

CWorkflowStep* CJobTicket::FirstStepWithFileOfType(uint32_t type) {
  CWorkflowStep* found = nullptr;
  Walk(workflow.GetRoot(), [&](const CWorkflowStep& s) {
    // Walk cannot stop early, so the test of found keeps the first match from being replaced. The
    // cast is allowed because the tree belongs to this non-const ticket's workflow.
    if (!found && CountStepFilesOfType(s, type) != 0) found = const_cast<CWorkflowStep*>(&s);
  });
  return found;
}

// The caller's parentHandle is written only when the result is 1.
int CJobTicket::RemapFileParent(uint32_t& parentHandle) {
  const uint32_t handle = inkData.GetInkStepHandle();
  if (handle == 0) return 0;
  CWorkflowStep* step = GetStep(handle);
  if (!step) return CWorkflow::kNoSuchStep;
  parentHandle = step->GetParentHandle();
  return 1;
}

void CJobTicket::StartAt(CWorkflowStep* step) {
  state_ = 0;
  progress_ = 0;
  activity_ = 0;
  currentStep_ = step ? step->GetHandle() : 0;
  if (step) step->SetState(65);
  locked_ = 0;
}

// The order matters. The workflow is replaced first, then the description's options are written
// into it, so options held by the source win over those of the copied workflow. The page count
// starts again at 0, and the file is copied, leaving the caller's object untouched.
int CJobTicket::ResetFromJob(const CJobInfo& source, const CWorkflow& from, const CFileObject* file,
                             const CInkData* ink) {
  workflow = from;
  info = source;
  info.SetPageCount(0);
  inkData.Clear(true);
  if (ink) inkData.Assign(*ink);
  workflow.ClearEditState();
  CWorkflowStep* root = workflow.GetRoot();
  if (root) {
    root->ResetState();
    if (file) root->AddFile(std::make_unique<CFileObject>(*file), false);
  }
  flags_ = 0;
  StartAt(root);
  return 0;
}

// Unlike ResetFromJob this keeps the workflow, ink data and flags. StartAt follows ResetState so
// that the step state it sets is the one that stands; with no root step the current step handle
// becomes 0.
int CJobTicket::ResetToStep(CWorkflowStep* step) {
  workflow.ClearEditState();
  if (!step) step = workflow.GetRoot();
  if (step) step->ResetState();
  StartAt(step);
  return 0;
}
