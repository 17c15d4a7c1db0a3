#pragma once
// CJobsDB: the client's list of the server's jobs, one CJobTicket per job in
// the order the server announced them. It answers per job state which
// commands are allowed now (the Can... checks) and carries out every job
// command: a user call checks, sends the request through the list's own
// channel and changes the local ticket only when the server agrees; the
// handlers of the pushed messages call the same operation as a server change,
// which skips the checks and the request and applies the change.
//
// Every result of a request is returned. Values that must be stored before a
// request is sent (the ticket texts and the output options, whose message is
// built from the ticket) are put back when the request fails.
//
// The list is changed on the synchronisation thread and read on the main
// thread; both hold the model lock while they touch it, and no request waits
// under it: a command finds its ticket again by number after the reply.
// CJobsDB_Batch (JobsDBBatch.h) is the class the client makes.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Common/JobTicket/JobTicket.h"
#include "Common/Jobs/ActiveQueue.h"
#include "Common/Lists/ObList.h"
#include "Common/Sync/Sync.h"

struct cJSON;

namespace joberr {
inline constexpr int kWrongFileType = -23000;
inline constexpr int kNoSuchStep = -23010;
inline constexpr int kStepDoesNotFit = -23032;
inline constexpr int kNoSuchJob = -24003;
inline constexpr int kLocked = -24004;
inline constexpr int kNotLocked = -24005;
inline constexpr int kState = -24007;
inline constexpr int kReleaseState = -24008;
inline constexpr int kMasterJob = -24016;
inline constexpr int kInputFile = -24022;
inline constexpr int kNoSpotInk = -24023;
inline constexpr int kFlagged = -24024;
inline constexpr int kFileNotReleasable = -24029;
inline constexpr int kLockState = -24030;
}  // namespace joberr

// The swatch sheet of request 21 sub-command 3.
struct SwatchSheetRequest {
  std::string name;
  double cyan = 0, magenta = 0, yellow = 0, black = 0, spot = 0;
  double horizontalStep = 0, verticalStep = 0, spotStep = 0;
  char horizontalAxis = 'C', verticalAxis = 'M', thirdAxis = 0;
  uint32_t pageLayout = 0;
};

// Output options of a job command: copies, all pages, range, collate and
// reverse order (1 on, 0 off, -1 not set).
struct JobOutputRequest {
  uint32_t copies = 0;
  int32_t allPages = -1;
  uint32_t fromPage = 0;
  uint32_t toPage = 0;
  int32_t collate = -1;
  int32_t reverseOrder = -1;
};

class CJobsDB {
 public:
  using Tickets = std::vector<std::unique_ptr<CJobTicket>>;
  static constexpr int32_t kThisClient = -1;
  // Client messages.
  static constexpr int32_t kJobChangedMessage = 12;
  // Ticket updates of SendTicketUpdate.
  enum class TicketUpdate { kInkData = 1, kOutputOptions = 2, kTicketText1 = 3, kTicketText2 = 4 };
  // Server texts.
  static constexpr size_t kLabelLength = 31;

  explicit CJobsDB(std::shared_ptr<CSession> session);
  virtual ~CJobsDB();
  CJobsDB(const CJobsDB&) = delete;
  CJobsDB& operator=(const CJobsDB&) = delete;

  CSync& Channel() { return channel_; }

  // ---- Checks (0 allowed, else the refusal) --------------------------------------
  static const char* GetStateName(int32_t state) { return jobstate::Name(state); }
  // 18 for an unknown job.
  virtual int32_t GetJobState(int32_t job);
  virtual int CanDeleteJob(int32_t job, bool checkFlag);
  virtual int CanCancelJob(int32_t job);
  virtual int CanChangePriority(int32_t job);
  virtual int CanRestartAtOutputStep(int32_t job);
  virtual int CanPauseJob(int32_t job);
  virtual int CanReleaseJob(int32_t job);
  virtual int CanRestartJob(int32_t job);
  virtual int CanCopyJob(int32_t job);
  virtual int CanEditJob(int32_t job);
  virtual int CanRemapInks(int32_t job);
  virtual int CanReleaseStepPage(int32_t job, uint32_t stepHandle);
  virtual int CanReleaseStepFile(int32_t job, uint32_t stepHandle, const CFileObject* file);
  virtual int CanReleaseStepFileOfType(int32_t job, uint32_t stepHandle, uint32_t type);
  virtual int CanUseStepFiles(int32_t job, uint32_t stepHandle);
  virtual int CanUseStep(int32_t job, const CWorkflowStep* step);
  virtual int CanUseFirstSubStep(int32_t job, uint32_t stepHandle);
  virtual int CanSetOutputOptions(int32_t job);
  int CanEditGraphicMerge(int32_t job);
  int CanFilterPages(int32_t job, const CFileObject* file);
  int CheckOutputStep(int32_t job);
  int CheckLockable(const CJobTicket* ticket);

  // ---- Job commands ----------------------------------------------------------------
  int ReleaseJob(int32_t job, bool fromServer);
  int PauseJob(int32_t job, bool fromServer);
  int CancelJob(int32_t job, bool fromServer);
  // A ticket already busy stays, and the result is 0.
  int DeleteJob(int32_t job, bool fromServer);
  // A lock not answered in time is given back (the server may have granted
  // it).
  int LockJob(int32_t job, bool fromServer, int32_t owner);
  int UnlockJob(int32_t job, bool fromServer);
  int SetJobPriority(int32_t job, int32_t priority, bool fromServer);
  int SetJobFlag(int32_t job, int32_t flag, bool fromServer);
  // 1 on, 0 unset, -1 off.
  int SetJobSwitch(int32_t job, int32_t value, bool fromServer);
  int RestartJob(int32_t job, const std::string* text, std::string* answer = nullptr);
  int RestartJobIntoWorkflow(int32_t job, int32_t workflowId, const std::string* text,
                             std::string* answer = nullptr);
  int RestartAtFirstOutputOptionsStep(int32_t job);
  int RestartAtLastOutputOptionsStep(int32_t job);
  int SendFile(int32_t job, uint32_t stepHandle, const CFileObject* file);
  int SendFileByName(int32_t job, uint32_t stepHandle, const std::string& name);
  int SendFileSelectionList(int32_t job, uint32_t stepHandle, const CStringList& names);
  int ReleasePageSelection(int32_t job, uint32_t stepHandle, const CStringList& names);
  int CopyJobToWorkflow(int32_t job, int32_t workflowId);
  int CopyJobFileToWorkflow(int32_t job, uint32_t stepHandle, int32_t workflowId,
                            const std::string& name);
  int DeleteJobFile(int32_t job, uint32_t stepHandle, const std::string& name, bool fromServer);
  int RenameJob(int32_t job, const std::string& name, bool fromServer);
  int SetJobTextField(int32_t job, int32_t field, const std::string& text, bool fromServer);
  int SetTicketText1(int32_t job, const std::string& text, bool fromServer);
  int SetTicketText2(int32_t job, const std::string& text, bool fromServer);
  int SetOutputOptions(int32_t job, const JobOutputRequest& options, bool fromServer);
  int SetOutputOptionsRecord(int32_t job, const CJobOutputOptions& options, bool fromServer);
  int SetSinglePageOutputOptions(int32_t job, uint32_t copies, int32_t collate, int32_t reverse);
  int SetCopies(int32_t job, uint32_t copies, bool fromServer);
  int AddJobLogEntry(int32_t job, int32_t category, int32_t value, uint32_t stepHandle,
                     const std::string& text, int32_t time, bool fromServer);
  // Locks the job for editing and saves the offsets of its first RIP,
  // direct-output or output step; the lock's or the save's error.
  int SetJobImageOffsets(int32_t job, int32_t horizontal, int32_t vertical);
  int SetPageSelection(int32_t job, const std::string* text, int32_t value);
  int PrintSwatchSheet(int32_t job, const SwatchSheetRequest& swatch);
  // Two values formatted "%.3f" and a text, in three 16-byte fields.
  int SendSwatchSheetValues(int32_t value, double first, double second, const std::string& text);
  int SendJobCommand18(int32_t job, int32_t value);
  int SendJobCommand19(int32_t job, int32_t value);
  // 0 for an unknown job.
  int SendTicketUpdate(int32_t job, TicketUpdate what);
  // Request 24 with `ink` as the job's ink data; the ticket takes it only
  // once the server has (-24003 for an unknown job, nothing sent).
  int SendInkData(int32_t job, const CInkData& ink);
  // Job command 10 from the parent of the step the ink data names.
  int SendRemapFile(int32_t job);

  // ---- Locking for edit --------------------------------------------------------------
  // The job locked (command 5), then its workflow's edit begun.
  int LockJobForEdit(int32_t job);
  // Sends the job's workflow when asked to, then ends its edit and unlocks
  // the job. A send that fails returns its code with the edits, the edit and
  // the lock kept, for the editor to send again.
  int SaveJobWorkflowAndUnlock(bool send, int32_t job);
  // The same for a change made in one go: the edit ends whatever the send
  // answered.
  int SaveJobWorkflowAndEndEdit(int32_t job);

  // ---- Server changes without a request ---------------------------------------------------
  int SetJobProgress(CJobTicket* ticket, int8_t progress, int32_t activity);
  int SetJobState(CJobTicket* ticket, int32_t state, uint32_t stepHandle);
  void SetCustomFieldLabel(int n, const char* text);
  void SetServerPaths(const std::string& first, const std::string& second);

  // ---- Queries (the caller holds the model lock while it uses a ticket) -----------------
  // Through the index by number; the first listed ticket of a number that
  // was announced twice, as a scan of the list in order would give.
  CJobTicket* FindJob(int32_t job) const;
  // The tickets whose master job number is `master` (a master job and its
  // sub-jobs, the master's own ticket among them; for -1 the jobs of no
  // group), in list order, through the groups kept with the list.
  const std::vector<CJobTicket*>& GroupOf(int32_t master) const;
  const Tickets& GetJobList() const { return tickets_; }
  int GetCount() const { return static_cast<int>(tickets_.size()); }
  void AddJob(std::unique_ptr<CJobTicket> ticket);

  // ---- Job records that could not be read ------------------------------------------
  // A job record (message 34, the job's announcement, or 35) refused as one
  // that cannot be read, with the job's number when the message holds one;
  // logged with `why`. A refused announcement's job is listed by a later
  // record of it that can be read (35), where a 35 of a job not listed is
  // otherwise refused.
  void NoteUnreadRecord(bool announcement, std::optional<int32_t> job, const std::string& why);
  // Whether the job's announcement was refused and it is not listed since;
  // the mark goes with the answer.
  bool TakeRefusedAnnouncement(int32_t job);
  // The records refused since the last call: how many, the job numbers they
  // held, in arrival order, each once (the first kMostUnreadNumbers), and
  // how many were too short to hold one.
  static constexpr size_t kMostUnreadNumbers = 1000;
  struct UnreadRecords {
    int count = 0;
    std::vector<int32_t> jobs;
    int unnumbered = 0;
  };
  UnreadRecords TakeUnreadRecords();
  // -24003 when it is not in the list.
  int RemoveJob(CJobTicket* ticket);
  int32_t GetJobPriority(int32_t job);
  bool IsJobFlagged(int32_t job);
  int32_t GetJobSwitch(int32_t job);
  bool IsJobWorkflowEdited(int32_t job);
  // All pages, collate and reverse read 1 unless they are 0.
  int GetOutputOptions(int32_t job, JobOutputRequest& out);
  int GetJobImageOffsets(int32_t job, int32_t& horizontal, int32_t& vertical);
  // The job's copies; while they are 0, those of the workflow of the step
  // (of its first sub-step) when the step may be used.
  int GetStepCopies(uint32_t& copies, int32_t job, uint32_t stepHandle);
  int GetFirstSubStepCopies(uint32_t& copies, int32_t job, uint32_t stepHandle);
  std::string GetTicketText1(int32_t job);
  std::string GetTicketText2(int32_t job);
  // The size texts of a file of a job's step (empty for an unknown job,
  // step or file): in the fixed unit (millimetres without decimals when
  // metric, else inches with one), or in the caller's unit code.
  std::string GetStepFilePageSizeText(int32_t job, uint32_t stepHandle, const std::string& name,
                                      bool metric, bool withUnit);
  std::string GetStepFileMediaSizeText(int32_t job, uint32_t stepHandle, const std::string& name,
                                       bool metric, bool withUnit);
  std::string GetStepFilePageSizeTextAs(int32_t job, uint32_t stepHandle, const std::string& name,
                                        int32_t unit, int decimals, bool withUnit);
  std::string GetStepFileMediaSizeTextAs(int32_t job, uint32_t stepHandle, const std::string& name,
                                         int32_t unit, int decimals, bool withUnit);
  // Free-standing copies of every job's description.
  std::vector<CJobInfo> GetJobInfoList();
  // The first job of the workflow in state 0, 1 or 4 at that step.
  bool FindActiveJobAtStep(int32_t workflowId, uint32_t stepHandle, int32_t& job, int8_t& progress);
  int CountStepFiles(int32_t job, uint32_t type);
  int CountOpenableFiles(int32_t job);
  int CountViewableFiles(int32_t job, bool firstStep);
  // Copies taken under the model lock: the synchronisation thread rewrites
  // them (messages 47 and 48). An empty label for n outside 1 to 4.
  std::string GetCustomFieldLabel(int n) const;
  std::string GetFirstServerPath() const;
  std::string GetSecondServerPath() const;
  // 1 when there is no device list or no device of the Aspen kind.
  int LookupDeviceValue(const std::string& text);
  struct PrefixRule {
    std::string search;
    std::string replacement;
  };
  // Every occurrence replaced when the text holds the search text; else empty.
  static std::string ReplaceTextPrefix(const PrefixRule& rule, const std::string& text);
  // A server path in its network form: the server's path prefix replaced by
  // the network prefix; empty when the path does not hold the prefix.
  std::string MapServerPath(const std::string& path) const;
  // The job-ticket part of a JSON override request answered into `reply`;
  // the workflow's result, -24003 for an unknown job.
  int AnswerJobOverrides(int32_t job, const cJSON* request, cJSON* reply);
  static int WriteJobTicketOverrides(CJobTicket& ticket, const cJSON* request, cJSON* reply);

  // ---- The active queue (rebuilt by pushed message 64) -----------------------------------
  CJobsDB_ActiveQueue& ActiveQueue() { return queue_; }

  // The swatch record of request 21 sub-command 3 (152 bytes).
  static std::vector<uint8_t> BuildSwatchRecord(const SwatchSheetRequest& swatch);

 protected:
  // The state rule of the deleting, restarting and editing checks.
  static bool StateAllowsEdit(int32_t state);
  // The check of a command: 0 to go on, kUnchanged to answer 0 at once, or
  // an error. Runs under the model lock.
  static constexpr int kUnchanged = 1;
  using Check = std::function<int(CJobTicket&)>;
  using Apply = std::function<void(CJobTicket&)>;
  // The common shape of a command: find the ticket, check, apply at once
  // from the server; otherwise send and apply after a reply of 0.
  int Command(int32_t job, bool fromServer, const Check& check, const std::function<int()>& send,
              const Apply& apply);
  // A job command without a local change.
  int Forward(int32_t job, const std::function<int()>& send);
  // Stores `apply` first, sends the ticket update, and puts the stored
  // values back with `undo` when it fails.
  int StoreAndSend(int32_t job, bool fromServer, const Check& check, const Apply& apply,
                   const Apply& undo, TicketUpdate what);
  // The first RIP, direct-output or output step of the job's workflow.
  static CWorkflowStep* OffsetStep(CJobTicket& ticket);

  Tickets tickets_;
  CJobsDB_ActiveQueue queue_;

  CSync channel_;
  std::string secondPath_;
  std::string firstPath_ = "Jobs";
  char labels_[4][32] = {};

 private:
  UnreadRecords unread_;
  std::unordered_set<int32_t> refusedAnnouncements_;
  int StepCopies(uint32_t& copies, int32_t job, uint32_t stepHandle, bool firstSubStep);
  int SendJobWorkflow(int32_t job);
  int EndJobEditAndUnlock(int32_t job);
  // The tickets by job number, kept with tickets_ on every add and removal.
  // A description renumbered in place (CJobInfo counts those) has the
  // index made again from the list before the next look-up answers.
  void IndexJobs() const;
  mutable std::unordered_map<int32_t, CJobTicket*> byNumber_;
  mutable uint64_t indexedNumberChanges_ = 0;
  // The tickets by master job number, each group in list order, kept with
  // tickets_ on every add and removal; a master job number changed in place
  // (CJobInfo counts those) has them grouped again before the next answer.
  void GroupJobs() const;
  bool GroupsCurrent() const { return groupedMasterChanges_ == CJobInfo::MasterJobNumberChanges(); }
  mutable std::unordered_map<int32_t, std::vector<CJobTicket*>> groups_;
  mutable uint64_t groupedMasterChanges_ = 0;
};
