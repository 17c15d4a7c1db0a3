#pragma once
// The client's record of one server job: CJobTicket with its descriptive part
// CJobInfo, its log CJobLog of CJobLogEntry lines, its own copy of the
// workflow that processes it (whose steps hold the job's files and whose
// output options are the job's) and its ink data. The job list owns the
// tickets; the handlers of the pushed job messages fill them.
//
// Getters only read: a state outside 0 to 18 reads as 18 without being
// rewritten, and an empty status text reads as the newest category-2 log
// line without being stored. Only the setters store.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Common/Ink/InkData.h"
#include "Common/JobTicket/JobOutputOptions.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/StdStr/StdStr.h"
#include "Common/Utility/BlockPool.h"

// Job states as the server numbers them.
namespace jobstate {
inline constexpr int32_t kIdle = 0;
inline constexpr int32_t kScheduled = 1;
inline constexpr int32_t kPaused = 2;
inline constexpr int32_t kHeld = 3;
inline constexpr int32_t kRunning = 4;
inline constexpr int32_t kPostProcessing = 5;
inline constexpr int32_t kComplete = 6;
inline constexpr int32_t kErroredOut = 7;
inline constexpr int32_t kCanceled = 8;
inline constexpr int32_t kDelete = 9;
inline constexpr int32_t kSuspended = 10;
inline constexpr int32_t kPausePending = 11;
inline constexpr int32_t kCancelPending = 12;
inline constexpr int32_t kResumed = 13;
inline constexpr int32_t kSubJobRunning = 14;
inline constexpr int32_t kSleeping = 15;
inline constexpr int32_t kPendingApproval = 16;
inline constexpr int32_t kResumedFromError = 17;
inline constexpr int32_t kInvalid = 18;

// Any value outside 0 to 18 is 18.
inline int32_t Clamp(int32_t state) {
  return state < 0 || state > kInvalid ? kInvalid : state;
}
// "JobIdle" ... "InvalidJobState".
const char* Name(int32_t state);
}  // namespace jobstate

// One line of a job log.
struct CJobLogEntry {
  static constexpr size_t kTextSize = 128;

  int32_t category = 0;  // 1 and 2 have icons of their own; 2 is a status line; 3 kept longest
  int32_t value = 0;
  int32_t time = 0;  // seconds since 1970
  uint32_t stepHandle = 0;
  std::string text;  // at most 127 characters
};

// A job's log: at most 64 lines in arrival order.
class CJobLog {
 public:
  static constexpr int kMostEntries = 64;

  // Trims the log to 63 lines (the oldest line not of category 3 first),
  // then appends. A time of 0 becomes the current time; the text keeps its
  // first 127 characters.
  void AddEntry(int32_t category, int32_t value, uint32_t stepHandle, const std::string& text,
                int32_t time);
  void Clear() { entries_.clear(); }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  const CJobLogEntry& GetEntry(int i) const { return entries_[static_cast<size_t>(i)]; }
  const std::vector<CJobLogEntry>& Entries() const { return entries_; }

 private:
  void Trim();

  // A vector, not a deque: a deque takes its map and a first block of
  // 512 bytes even when empty, and most jobs have a line or two.
  std::vector<CJobLogEntry> entries_;
};

// The descriptive part of a job, copied into free-standing lists for the
// windows. Inside a ticket its output options are the ticket's workflow's;
// a free-standing copy holds its own copy of them, so that it outlives the
// ticket.
class CJobInfo {
 public:
  static constexpr size_t kNameLength = 63;
  static constexpr size_t kSecondNameLength = 31;
  static constexpr size_t kTicketText1Length = 33;
  static constexpr size_t kTicketText2Length = 1025;

  explicit CJobInfo(CJobOutputOptions* options = nullptr);
  CJobInfo(int32_t jobNumber, const std::string& name, const std::string& secondName,
           CJobOutputOptions* options);
  // Copies every field up to the record text, the output options as values
  // of its own; the local fields start cleared.
  CJobInfo(const CJobInfo& other);
  // Every field but the page selection text; the output options by value.
  CJobInfo& operator=(const CJobInfo& other);

  void Reset();
  // The description without the job number, name, page count, record value
  // and step id.
  void AssignDescription(const CJobInfo& other);

  const CJobOutputOptions* OutputOptions() const { return options_; }
  CJobOutputOptions* OutputOptions() { return options_; }

  int32_t GetJobNumber() const { return jobNumber_; }
  void SetJobNumber(int32_t n);
  // Counts every change of a description's job number anywhere in the
  // process, so that a list indexed by number knows when to index again.
  static uint64_t JobNumberChanges();
  const std::string& GetJobName() const { return name_; }
  // The text setters keep what the field holds, ending on a whole
  // character of the client's encoding.
  void SetJobName(const std::string& name);
  const std::string& GetSecondName() const { return secondName_; }
  void SetSecondName(const std::string& name);
  uint32_t GetPageCount() const { return pageCount_; }
  void SetPageCount(uint32_t n) { pageCount_ = n; }
  // Fields 1 to 4 (1 and 2 keep 31 characters, 3 and 4 keep 63).
  const std::string& GetJobField(int n) const { return fields_[static_cast<size_t>(n - 1)]; }
  void SetJobField(int n, const std::string& text);
  static size_t FieldLength(int n) { return n <= 2 ? 31 : 63; }
  int32_t GetRecordValue() const { return recordValue_; }
  void SetRecordValue(int32_t v) { recordValue_ = v; }
  uint32_t GetRecordValue2() const { return recordValue2_; }
  void SetRecordValue2(uint32_t v) { recordValue2_ = v; }
  const std::string& GetRecordText() const { return recordText_; }
  void SetRecordText(const std::string& t) { recordText_ = t; }
  const std::string& GetPageSelectionText() const { return pageSelection_; }
  void SetPageSelectionText(const std::string& t) { pageSelection_ = t; }
  const std::string& GetTicketText1() const { return ticketText1_; }
  void SetTicketText1(const std::string& t);
  const std::string& GetTicketText2() const { return ticketText2_; }
  void SetTicketText2(const std::string& t);
  int32_t GetMasterJobNumber() const { return masterJob_; }
  void SetMasterJobNumber(int32_t n);
  // Counts every change of a description's master job number anywhere in
  // the process, so that a list that keeps its job groups knows when to
  // group again.
  static uint64_t MasterJobNumberChanges();
  // The five local numbers (1 to 5; 0 for another n, which the setter
  // ignores) and the local flag: kept by the client alone, copied with the
  // description, cleared in a copy made by construction.
  int32_t GetLocalNumber(int n) const { return IsLocalNumber(n) ? localNumbers_[n - 1] : 0; }
  void SetLocalNumber(int n, int32_t value) {
    if (IsLocalNumber(n)) localNumbers_[n - 1] = value;
  }
  bool GetLocalFlag() const { return localFlag_ != 0; }
  void SetLocalFlag(bool on) { localFlag_ = on ? 1 : 0; }

 private:
  static bool IsLocalNumber(int n) { return n >= 1 && n <= 5; }
  void CopyDescription(const CJobInfo& other);
  void CopyOptions(const CJobInfo& other);

  CJobOutputOptions* options_ = nullptr;
  std::unique_ptr<CJobOutputOptions> ownOptions_;
  int32_t jobNumber_ = -1;
  std::string name_;
  std::string secondName_;
  uint32_t pageCount_ = 0;
  std::string fields_[4];
  int32_t recordValue_ = 0;
  std::string texts_[6];
  std::string pageSelection_;
  int32_t numbers_[8] = {};
  std::string ticketText1_;
  int32_t ticketText1Value_ = -1;
  std::string ticketText2_;
  int32_t masterJob_ = -1;
  uint32_t recordValue2_ = 0;
  std::string recordText_;
  uint32_t stepId_ = 0;
  int32_t localNumbers_[5] = {};
  uint8_t localFlag_ = 0;
  std::string localText_;
};

class CJobTicket : public CPooled<CJobTicket> {
 public:
  // Flag word bits.
  static constexpr uint32_t kWorkflowEditedFlag = 0x2;
  static constexpr uint32_t kFlaggedFlag = 0x4;
  static constexpr uint32_t kSwitchSetFlag = 0x8;
  static constexpr uint32_t kSwitchOnFlag = 0x10;
  // Busy reasons.
  static constexpr int32_t kBusyUpdating = 15;
  static constexpr int32_t kBusyDeleting = 21;

  CJobTicket();
  CJobTicket(int32_t jobNumber, const std::string& name, const std::string& secondName,
             bool locked);
  CJobTicket(const CJobTicket&) = delete;
  CJobTicket& operator=(const CJobTicket&) = delete;

  int32_t JobNumber() const { return info.GetJobNumber(); }

  // 1 and marked busy when it was not; 0 at once when it was.
  int SetBusy(int32_t reason);
  void ClearBusy() { busy_ = 0; }
  bool IsBusy() const { return busy_ != 0; }
  int32_t BusyReason() const { return busyReason_; }

  bool IsLocked() const { return locked_ != 0; }
  int32_t LockOwner() const { return lockOwner_; }
  void SetLocked(int32_t owner) {
    locked_ = 1;
    lockOwner_ = owner;
  }
  void ClearLocked() {
    locked_ = 0;
    lockOwner_ = -1;
  }

  int32_t GetState() const { return jobstate::Clamp(state_); }
  void SetState(int32_t state) { state_ = jobstate::Clamp(state); }
  int8_t GetProgress() const { return progress_; }
  int32_t GetActivity() const { return activity_; }
  // A progress with its top bit set is 0, above 100 is 100.
  void SetProgress(int8_t progress, int32_t activity);

  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  bool IsWorkflowEdited() const { return (flags_ & kWorkflowEditedFlag) != 0; }
  void SetWorkflowEdited(bool on) { SetFlag(kWorkflowEditedFlag, on); }
  bool IsFlagged() const { return (flags_ & kFlaggedFlag) != 0; }
  void SetFlagged(bool on) { SetFlag(kFlaggedFlag, on); }
  // 0 unset, 1 on, -1 off.
  int32_t GetJobSwitch() const;
  void SetJobSwitch(bool on, bool unset);

  bool GetOutputOptionsMark() const { return outputOptionsMark_; }
  void SetOutputOptionsMark(bool on) { outputOptionsMark_ = on; }

  // The newest log line's text when it is of category 2, else null.
  const std::string* GetLastStatusLogText() const;
  // The status text, or when it is empty the newest category-2 log line
  // (empty when there is none).
  std::string GetStatusText() const;
  void SetStatusText(const std::string& text) { statusText_ = text; }

  uint32_t GetCurrentStepHandle() const { return currentStep_; }
  void SetCurrentStepHandle(uint32_t handle) { currentStep_ = handle; }
  CWorkflowStep* GetCurrentStep() { return workflow.StepFromHandle(currentStep_); }
  CWorkflowStep* GetStep(uint32_t handle) { return workflow.StepFromHandle(handle); }

  CFileObject* FindStepFile(uint32_t stepHandle, const std::string& name);
  // -23010 when the step is missing; 0 also when the file is not there.
  int RemoveStepFile(uint32_t stepHandle, const std::string& name);
  // Page and media size texts of a file of a step; empty when either is
  // missing.
  std::string GetPageSizeText(uint32_t stepHandle, const std::string& name, bool metric,
                              bool withUnit);
  std::string GetMediaSizeText(uint32_t stepHandle, const std::string& name, bool metric,
                               bool withUnit);
  // The same in the caller's unit code (1 to 7) with its decimals.
  std::string GetPageSizeTextAs(uint32_t stepHandle, const std::string& name, int32_t unit,
                                int decimals, bool withUnit);
  std::string GetMediaSizeTextAs(uint32_t stepHandle, const std::string& name, int32_t unit,
                                 int decimals, bool withUnit);

  // Files whose type (low 28 bits masked with `type`) is non-zero, over all
  // steps or in one step.
  int CountFilesOfType(uint32_t type);
  static int CountStepFilesOfType(const CWorkflowStep& step, uint32_t type);
  // Type-4 files: all steps, or with `firstStep` those of the first RIP
  // step (type 20), else of the first type-2 step.
  int CountViewableFiles(bool firstStep);
  // The first step, depth first, that holds a file of that type.
  CWorkflowStep* FirstStepWithFileOfType(uint32_t type);

  // Where the remap file is sent from: 0 when the ink data names no step, 1
  // with the parent handle of the named step, -23010 when that step is
  // missing.
  int RemapFileParent(uint32_t& parentHandle);

  // The job rebuilt from a workflow with its input file.
  int ResetFromJob(const CJobInfo& source, const CWorkflow& from, const CFileObject* file,
                   const CInkData* ink);
  // The job made to start again at `step` (null: the root step).
  int ResetToStep(CWorkflowStep* step);

  CWorkflow workflow;
  CJobLog log;
  CJobInfo info;
  CInkData inkData;

 private:
  void SetFlag(uint32_t bit, bool on) { flags_ = on ? flags_ | bit : flags_ & ~bit; }
  void StartAt(CWorkflowStep* step);

  int32_t busy_ = 0;
  int32_t busyReason_ = 0;
  int32_t state_ = 0;
  int8_t progress_ = 0;
  int32_t activity_ = 0;
  std::string statusText_;
  uint32_t currentStep_ = 0;
  int32_t locked_ = 0;
  uint32_t flags_ = 0;
  int32_t lockOwner_ = -1;
  bool outputOptionsMark_ = false;
};
