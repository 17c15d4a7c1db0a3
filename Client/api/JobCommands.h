#pragma once
// The job commands of the main window, the job windows and the drops: the
// checks that enable them (bool queries, false at the first failing node)
// and the commands that give them (0 or the first error met). Each goes
// through the jobs database, which holds the per-state rules and sends the
// requests; only delete, flag and priority change the local job and the
// outline at once, everything else waits for the server's own messages.
//
// The outline's selection is read through `JobSelection`: the checks read it
// live, every command copies it first, so that the outline changing during
// a command does not disturb it.
//
// Texts handed to the model are converted from UTF-8 to the client encoding
// one by one, each into its own string; a file name or note that does not
// convert, or does not fit its request's field, is refused and nothing is
// sent.
//
// Main thread only; model reads hold CModelLock, requests never do.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/ModelObjects.h"

class DIZEzuAPI;
class JobsTree;
class CJobsDB_Batch;
class CStringList;

// What the outline offers the commands: the `Job`s of its selected nodes,
// in selection order.
class JobSelection {
 public:
  virtual ~JobSelection() = default;
  virtual std::vector<std::shared_ptr<Job>> selectedJobs() const = 0;
};

// One dragged row's job data ("jobid", "jobtype", "jobstepid",
// "jobfilename").
struct DraggedJob {
  int32_t jobid = 0;
  int32_t jobtype = 0;
  uint32_t jobstepid = 0;
  std::string jobfilename{};
};
// The rows of a dragged JSON array of job data dictionaries (the outline's
// drag form); none when the text is not such an array.
std::optional<std::vector<DraggedJob>> DraggedJobsFromJSON(const std::string& jsonArray);

// Swatch axis letters of the colour codes 1..5 (cyan, magenta, yellow,
// black, spot); 0 is "no letter".
char SwatchHorizontalLetter(int32_t code);
char SwatchVerticalLetter(int32_t code);
char SwatchThirdAxisLetter(int32_t code);

class JobCommands {
 public:
  // A file name that does not convert or does not fit its field.
  static constexpr int kUnusableFileName = DIZEzuAPI::kInvalidPathname;
  // The selection holds files of two kinds (page buffers and TIFF pages,
  // or pages and other files), which no one view or program shows together.
  static constexpr int kMixedFileKinds = -25013;
  // Request fields, terminating zero included.
  static constexpr size_t kFileNameField = 260;
  static constexpr size_t kLogNoteField = 128;
  // The log entry type of an operator's note.
  static constexpr int32_t kOperatorLogEntry = 3;

  // Opens the copied selection in the Viewer by file type (4 TIFF pages,
  // 16 page buffers, another: the desktop's program); its result.
  using Opener = std::function<int(uint32_t fileType, const std::vector<const Job*>& jobs)>;

  JobCommands(DIZEzuAPI& api, JobsTree& tree, const JobSelection& selection);

  void setOpener(Opener opener) { opener_ = std::move(opener); }
  void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

  // ---- Checks on one node ------------------------------------------------------------
  bool canDeleteJob(const Job& job) const;
  bool canFlagJob(const Job& job) const;
  bool canReleaseJob(const Job& job) const;
  bool canPauseJob(const Job& job) const;
  bool canCancelJob(const Job& job) const;
  bool canChangePriorityJob(const Job& job) const;
  bool canSendFile(const Job& job) const;
  bool canReleasePage(const Job& job) const;
  bool canRestartJob(const Job& job) const;
  bool canCopyJob(const Job& job) const;
  bool canJobInfoJob(const Job& job) const;
  bool canEditJob(const Job& job) const;
  bool canRemapInkJob(const Job& job) const;
  bool canOutputOptionsJob(const Job& job) const;
  // The type is stored in every case (0 when nothing opens).
  bool canOpenFile(const Job& job, int32_t* fileType) const;
  bool canRestartJobNumber(int32_t jobNumber, int32_t itemType) const;
  bool canCopyJobNumber(int32_t jobNumber, int32_t itemType) const;

  // ---- Checks on the selection ---------------------------------------------------------
  bool canDeleteJobSelection() const;
  bool canFlagJobSelection() const;
  bool canReleaseJobSelection() const;
  bool canPauseJobSelection() const;
  bool canCancelJobSelection() const;
  bool canChangePriorityJobSelection() const;
  bool canSendFileSelection() const;
  bool canReleasePageSelection() const;
  bool canRestartJobSelection() const;
  bool canCopyJobSelection() const;
  bool canJobInfoJobSelection() const;
  bool canEditJobSelection() const;
  bool canRemapInkJobSelection() const;
  bool canOutputOptionsSelection() const;
  // Leaves the type of the last node tested.
  bool canOpenFileSelection(int32_t* fileType) const;
  bool canEditGraphicMergeJobSelection() const;

  // ---- Checks on dragged rows (none or empty: false) ------------------------------------
  bool canRestartJobs(const std::vector<DraggedJob>* items) const;
  bool canCopyJobs(const std::vector<DraggedJob>* items) const;

  // ---- Batch commands -------------------------------------------------------------------
  int releaseBatchJobSelection();
  int pauseBatchJobSelection();
  int cancelBatchJobSelection();
  int restartBatchJobSelectionToWorkflowID(int32_t workflowId);
  int deleteBatchJobSelection();
  int doBatchJobSelection(int32_t operation, int32_t target = -1);
  // None or empty: -24003, nothing sent.
  int doBatchJobArray(const std::vector<DraggedJob>* items, int32_t operation, int32_t target);
  int restartJobs(const std::vector<DraggedJob>* items, int32_t workflowId);

  // ---- Node by node and lists on the selection -------------------------------------------
  int deleteJobSelection();
  int releaseJobSelection();
  int pauseJobSelection();
  int cancelJobSelection();
  int sendFileSelection();
  int flagJobSelection();
  int changePriorityJobSelection(int32_t priority);
  int restartJobSelectionToWorkflowID(int32_t workflowId);
  int copyJobSelectionToWorkflowID(int32_t workflowId);
  int releasePageSelectionList();
  int sendFileSelectionList();
  // Beeps and answers 0 when the selection cannot be opened; kMixedFileKinds,
  // nothing opened, when its items hold files of different kinds.
  int openFileSelection();
  bool jobFlaggedState() const;

  // ---- One node ----------------------------------------------------------------------------
  int deleteJob(const Job& node);
  int releaseJob(const Job& job);
  int pauseJob(const Job& job);
  int cancelJob(const Job& job);
  int sendFile(const Job& job);
  int flagJob(Job& job, bool flag);
  int changePriorityJob(Job& job, int32_t priority);
  // -1: the job's own workflow.
  int restartJob(const Job& job, int32_t workflowId);
  int copyJob(const Job& job, int32_t workflowId);

  // ---- By number -----------------------------------------------------------------------------
  int releaseJobNumber(int32_t jobNumber);
  int restartJobNumber(int32_t jobNumber, int32_t workflowId);
  int copyJobNumber(int32_t jobNumber, int32_t workflowId);
  int copyJobFileName(const std::string& name, uint32_t stepHandle, int32_t jobNumber,
                      int32_t workflowId);
  // The workflow id is used as given; the last copy's result.
  int copyJobs(const std::vector<DraggedJob>* items, int32_t workflowId);
  int createJobLogEntry(int32_t jobNumber, int32_t category, const std::string& notes);
  struct SwatchPrint {
    int32_t jobNumber = 0;
    std::string name{};
    int32_t horizontalColor = 0, verticalColor = 0, zAxisColor = 0;
    double horizontalStep = 0, verticalStep = 0, spotStep = 0;
    int32_t pageLayout = 0;
    float cyan = 0, magenta = 0, yellow = 0, black = 0, spot = 0;
  };
  int printSwatchSheet(const SwatchPrint& swatch);
  int lockJob(int32_t jobNumber);
  int unlockJob(int32_t jobNumber);

  // ---- Output options ---------------------------------------------------------------------------
  uint32_t getTotalPagesInJob(int32_t jobNumber) const;
  bool getJobReprocessDefaultSetting(int32_t jobNumber) const;
  struct OutputSettings {
    uint32_t copyCount = 0;
    int32_t allPages = 1;
    uint32_t fromPage = 0;
    uint32_t toPage = 0;
    int32_t doCollate = 1;
    int32_t doReversePages = 1;
    uint32_t pageCount = 0;
  };
  int getOutputOptionsSettingsForJob(int32_t jobNumber, OutputSettings& out) const;
  int setOutputOptionsSettingsForJob(int32_t jobNumber, const OutputSettings& settings);
  int restartJobAtFirstStepThatSupportsOutputOptions(int32_t jobNumber);
  int restartJobAtLastStepThatSupportsOutputOptions(int32_t jobNumber);

 private:
  CJobsDB_Batch* jobs() const;
  int32_t OwnWorkflow(const Job& job, int32_t workflowId) const;
  // UTF-8 to the client encoding; none when it does not convert or is
  // `field` bytes or longer.
  std::optional<std::string> Convert(const std::string& text, size_t field) const;
  bool EachSelected(const std::function<bool(const Job&)>& check) const;
  int EachCopied(const std::function<int(Job&)>& command);
  // The first node's job and step with the converted names of every node.
  using ListSender =
      std::function<int(CJobsDB_Batch&, int32_t job, uint32_t step, const CStringList& names)>;
  int ListCommand(const ListSender& send);
  void Beep() const;

  DIZEzuAPI& api_;
  JobsTree& tree_;
  const JobSelection& selection_;
  Opener opener_;
  std::function<void()> beep_;
};
