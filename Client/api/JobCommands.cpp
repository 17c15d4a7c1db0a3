/*
 * Turns actions on outline nodes, dragged rows and bare job numbers into calls on the jobs
 * database, and answers beforehand whether such an action is allowed. A check on one node combines
 * a user right or node kind with the database's verdict, where 0 means yes, and the selection
 * checks repeat it over the selected nodes. Commands run over a copied selection either node by
 * node, ending in the one-node and by-number methods, or as one batch or name list sent in a
 * single request. They share the connection reached through `jobs()`, which can be null and so is
 * tested before use.
 */
#include "Client/api/JobCommands.h"

#include <cjson/cJSON.h>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobsTree.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Lists/ObList.h"
#include "Common/Messages/ModelLock.h"

namespace {

// File types as `canOpenFile` reports them for a job node; a file node reports its own output type
// instead. The opener receives the same numbers.
constexpr int32_t kTIFFPage = 4;
constexpr int32_t kPageBuffer = 16;
// The step holds no file of that name.
constexpr int kNoSuchStepFile = -24020;

bool IsJob(const Job& job) {
  return job.jobItemType() == Job::kJob;
}
bool IsFile(const Job& job) {
  return job.jobItemType() == Job::kFile;
}

// A missing key and a value that is not a number both read as 0, so a caller cannot tell them from
// a real 0. Fractions are cut off, so 7.9 reads as 7.
int32_t IntOf(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsNumber(item) ? static_cast<int32_t>(item->valuedouble) : 0;
}

// Codes count from 1 while the table counts from 0: code 1 gives 'C' and code 5 gives 'S'. Codes
// outside 1 to 5, including 0 and negative ones, give `otherwise`.
char AxisLetter(int32_t code, char otherwise) {
  static constexpr char kLetters[] = {'C', 'M', 'Y', 'K', 'S'};
  return code >= 1 && code <= 5 ? kLetters[code - 1] : otherwise;
}

}  // namespace

// Text that is not JSON, or is JSON of another kind, gives no value, while "[]" gives an empty
// vector. The checks on dragged rows answer false to both a null pointer and an empty vector.
std::optional<std::vector<DraggedJob>> DraggedJobsFromJSON(const std::string& jsonArray) {
  cJSON* root = cJSON_ParseWithLength(jsonArray.data(), jsonArray.size());
  // A failed parse leaves `root` null, which cJSON_IsArray answers with false and cJSON_Delete
  // accepts, so one branch covers both bad text and a wrong root type.
  if (!cJSON_IsArray(root)) {
    cJSON_Delete(root);
    return std::nullopt;
  }
  std::vector<DraggedJob> items;
  const cJSON* entry = nullptr;
  cJSON_ArrayForEach(entry, root) {
    // Elements that are not objects are dropped without failing the whole array: [5, {"jobid": 7}]
    // gives one row, for job 7.
    if (!cJSON_IsObject(entry)) continue;
    DraggedJob item{.jobid = IntOf(entry, "jobid"),
                    .jobtype = IntOf(entry, "jobtype"),
                    .jobstepid = static_cast<uint32_t>(IntOf(entry, "jobstepid"))};
    const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "jobfilename");
    // The assignment copies the characters. `valuestring` belongs to the parsed tree and is gone
    // after the cJSON_Delete below.
    if (cJSON_IsString(name)) item.jobfilename = name->valuestring;
    items.push_back(std::move(item));
  }
  cJSON_Delete(root);
  return items;
}

// Each axis has its own fallback letter: code 0 gives 'C' here and 'M' for the vertical axis.
char SwatchHorizontalLetter(int32_t code) {
  return AxisLetter(code, 'C');
}
char SwatchVerticalLetter(int32_t code) {
  return AxisLetter(code, 'M');
}
// Code 0 gives the zero character, not the digit '0', so a sheet without a third axis can be told
// apart. Another code outside the table, such as 9, still gives 'S'.
char SwatchThirdAxisLetter(int32_t code) {
  return code == 0 ? 0 : AxisLetter(code, 'S');
}

JobCommands::JobCommands(DIZEzuAPI& api, JobsTree& tree, const JobSelection& selection)
    : api_(api), tree_(tree), selection_(selection) {}

// A borrowed pointer, owned by the API's implementation object, and null while that object or its
// database does not exist. It is fetched anew on each call rather than kept, so callers need the
// null test each time.
CJobsDB_Batch* JobCommands::jobs() const {
  return api_.impl() ? api_.impl()->jobs.get() : nullptr;
}

std::optional<std::string> JobCommands::Convert(const std::string& text, size_t field) const {
  std::optional<std::string> converted = api_.ToClientChecked(text);
  // The size is measured after conversion, since the byte count can differ from the UTF-8 text.
  // The comparison leaves room for the terminating zero: in a 260-byte field 259 bytes pass and
  // 260 are refused.
  if (!converted || converted->size() >= field) return std::nullopt;
  return converted;
}

void JobCommands::Beep() const {
  if (beep_) beep_();
}

// ---- Checks on one node ---------------------------------------------------------------

bool JobCommands::canDeleteJob(const Job& job) const {
  // The database's can-calls return an error code, so 0 means allowed. For a file node the
  // question is put for its whole job, because only the job number is passed; step nodes are
  // refused.
  if (!api_.canUserDeleteJobs() || (!IsJob(job) && !IsFile(job)) || !jobs()) return false;
  return jobs()->CanDeleteJob(job.jobNumber(), true) == 0;
}

// Flagging has no rule of its own: it needs the edit right and the same `CanEditJob` answer as
// `canEditJob`.
bool JobCommands::canFlagJob(const Job& job) const {
  if (!api_.canUserEditJobs() || !IsJob(job) || !jobs()) return false;
  return jobs()->CanEditJob(job.jobNumber()) == 0;
}

bool JobCommands::canReleaseJob(const Job& job) const {
  if (!api_.canUserReleaseJobs() || !IsJob(job) || !jobs()) return false;
  return jobs()->CanReleaseJob(job.jobNumber()) == 0;
}

// Unlike release, pausing and cancelling look at no user right here; only the node kind and the
// database's answer decide.
bool JobCommands::canPauseJob(const Job& job) const {
  return IsJob(job) && jobs() && jobs()->CanPauseJob(job.jobNumber()) == 0;
}

bool JobCommands::canCancelJob(const Job& job) const {
  return IsJob(job) && jobs() && jobs()->CanCancelJob(job.jobNumber()) == 0;
}

bool JobCommands::canChangePriorityJob(const Job& job) const {
  if (!api_.canUserEditJobs() || !IsJob(job) || !jobs()) return false;
  return jobs()->CanChangePriority(job.jobNumber()) == 0;
}

bool JobCommands::canSendFile(const Job& job) const {
  if (!api_.canUserReleaseJobs() || !IsFile(job) || !jobs()) return false;
  // The name is converted before the lock is taken, so a name that cannot be used ends the check
  // without touching the model.
  const std::optional<std::string> name = Convert(job.jobFileName(), kFileNameField);
  if (!name) return false;
  // The lock must cover both the lookups and the final check, because `ticket` and `file` point at
  // model data that is used until the return.
  CModelLock lock;
  CJobTicket* ticket = jobs()->FindJob(job.jobNumber());
  if (!ticket) return false;
  const CFileObject* file = ticket->FindStepFile(job.jobStepID(), *name);
  return jobs()->CanReleaseStepFile(job.jobNumber(), job.jobStepID(), file) == 0;
}

bool JobCommands::canReleasePage(const Job& job) const {
  if (!api_.canUserReleaseJobs() || !IsFile(job) || !jobs()) return false;
  // Asks by output file type rather than by name, so no name conversion or ticket lookup is needed
  // here.
  return jobs()->CanReleaseStepFileOfType(job.jobNumber(), job.jobStepID(),
                                          job.jobOutputFileType()) == 0;
}

bool JobCommands::canRestartJob(const Job& job) const {
  return canRestartJobNumber(job.jobNumber(), job.jobItemType());
}

bool JobCommands::canCopyJob(const Job& job) const {
  // The kind is tested here as well because `canCopyJobNumber` only rules out steps; a node of any
  // further kind would pass it.
  return (IsJob(job) || IsFile(job)) && canCopyJobNumber(job.jobNumber(), job.jobItemType());
}

bool JobCommands::canJobInfoJob(const Job& job) const {
  return IsJob(job);
}

bool JobCommands::canEditJob(const Job& job) const {
  if (!api_.canUserEditJobs() || !IsJob(job) || !jobs()) return false;
  return jobs()->CanEditJob(job.jobNumber()) == 0;
}

bool JobCommands::canRemapInkJob(const Job& job) const {
  return IsJob(job) && jobs() && jobs()->CanRemapInks(job.jobNumber()) == 0;
}

bool JobCommands::canOutputOptionsJob(const Job& job) const {
  // An output options window that is already open settles the answer before node kind, connection
  // and job state are looked at.
  if (job.outputOptionsWindow()) return true;
  return IsJob(job) && jobs() && jobs()->CanSetOutputOptions(job.jobNumber()) == 0;
}

// A file node answers its own type. A job node answers 16 if it has page buffers and otherwise 4
// if it has viewable files, so a job with both opens as page buffers. A step node, or a job
// without a connection, leaves 0 and answers false.
bool JobCommands::canOpenFile(const Job& job, int32_t* fileType) const {
  int32_t type = 0;
  if (IsFile(job)) {
    type = static_cast<int32_t>(job.jobOutputFileType());
  } else if (IsJob(job) && jobs()) {
    if (jobs()->CountStepFiles(job.jobNumber(), kPageBuffer) != 0)
      type = kPageBuffer;
    else if (jobs()->CountViewableFiles(job.jobNumber(), true) != 0)
      type = kTIFFPage;
  }
  // Callers that only want the yes or no may pass null.
  if (fileType) *fileType = type;
  return type != 0;
}

bool JobCommands::canRestartJobNumber(int32_t jobNumber, int32_t itemType) const {
  return itemType == Job::kJob && jobs() && jobs()->CanRestartJob(jobNumber) == 0;
}

bool JobCommands::canCopyJobNumber(int32_t jobNumber, int32_t itemType) const {
  return itemType != Job::kStep && jobs() && jobs()->CanCopyJob(jobNumber) == 0;
}

// ---- Checks on the selection ---------------------------------------------------------

bool JobCommands::EachSelected(const std::function<bool(const Job&)>& check) const {
  // The vector holds shared pointers, so the nodes stay alive while the check runs. An empty
  // selection answers false, which keeps a command disabled when nothing is selected, and a null
  // entry counts as a failed check.
  const std::vector<std::shared_ptr<Job>> selected = selection_.selectedJobs();
  if (selected.empty()) return false;
  for (const std::shared_ptr<Job>& job : selected) {
    if (!job || !check(*job)) return false;
  }
  return true;
}

// Defines one selection check from a one-node check of the same signature. A new pair also needs
// its declaration in the class, and the macro is undefined after the list so that it does not
// reach further.
#define PREPRESS_SELECTION_CHECK(selectionName, single)              \
  bool JobCommands::selectionName() const {                          \
    return EachSelected([this](const Job& j) { return single(j); }); \
  }

PREPRESS_SELECTION_CHECK(canDeleteJobSelection, canDeleteJob)
PREPRESS_SELECTION_CHECK(canFlagJobSelection, canFlagJob)
PREPRESS_SELECTION_CHECK(canReleaseJobSelection, canReleaseJob)
PREPRESS_SELECTION_CHECK(canPauseJobSelection, canPauseJob)
PREPRESS_SELECTION_CHECK(canCancelJobSelection, canCancelJob)
PREPRESS_SELECTION_CHECK(canChangePriorityJobSelection, canChangePriorityJob)
PREPRESS_SELECTION_CHECK(canSendFileSelection, canSendFile)
PREPRESS_SELECTION_CHECK(canReleasePageSelection, canReleasePage)
PREPRESS_SELECTION_CHECK(canRestartJobSelection, canRestartJob)
PREPRESS_SELECTION_CHECK(canCopyJobSelection, canCopyJob)
PREPRESS_SELECTION_CHECK(canJobInfoJobSelection, canJobInfoJob)
PREPRESS_SELECTION_CHECK(canEditJobSelection, canEditJob)
PREPRESS_SELECTION_CHECK(canRemapInkJobSelection, canRemapInkJob)
PREPRESS_SELECTION_CHECK(canOutputOptionsSelection, canOutputOptionsJob)
#undef PREPRESS_SELECTION_CHECK

bool JobCommands::canOpenFileSelection(int32_t* fileType) const {
  // Each node tested overwrites `fileType`, so after a failure it holds the 0 of the failing node.
  // An empty selection tests no node and leaves it untouched, so the caller must set a starting
  // value.
  return EachSelected([&](const Job& j) { return canOpenFile(j, fileType); });
}

bool JobCommands::canEditGraphicMergeJobSelection() const {
  const std::vector<std::shared_ptr<Job>> selected = selection_.selectedJobs();
  // Needs exactly one selected job; two jobs are refused even if each alone would pass.
  if (selected.size() != 1 || !selected.front() || !IsJob(*selected.front()) || !jobs())
    return false;
  return jobs()->CanEditGraphicMerge(selected.front()->jobNumber()) == 0;
}

// Dragged rows carry numbers instead of `Job` objects, so these checks go through the by-number
// forms. One refused row refuses the whole drop.
bool JobCommands::canRestartJobs(const std::vector<DraggedJob>* items) const {
  if (!items || items->empty()) return false;
  for (const DraggedJob& item : *items) {
    if (!canRestartJobNumber(item.jobid, item.jobtype)) return false;
  }
  return true;
}

bool JobCommands::canCopyJobs(const std::vector<DraggedJob>* items) const {
  if (!items || items->empty()) return false;
  for (const DraggedJob& item : *items) {
    if (!canCopyJobNumber(item.jobid, item.jobtype)) return false;
  }
  return true;
}

// ---- Batch commands --------------------------------------------------------------------

int JobCommands::releaseBatchJobSelection() {
  return doBatchJobSelection(CJobsDB_Batch::kBatchRelease);
}
int JobCommands::pauseBatchJobSelection() {
  return doBatchJobSelection(CJobsDB_Batch::kBatchPause);
}
int JobCommands::cancelBatchJobSelection() {
  return doBatchJobSelection(CJobsDB_Batch::kBatchCancel);
}
// One target goes out for the whole batch, and it is passed on as given. The node-by-node restart
// instead works out -1 for each node through `OwnWorkflow`.
int JobCommands::restartBatchJobSelectionToWorkflowID(int32_t workflowId) {
  return doBatchJobSelection(CJobsDB_Batch::kBatchRestart, workflowId);
}

int JobCommands::doBatchJobSelection(int32_t operation, int32_t target) {
  const std::vector<std::shared_ptr<Job>> copy = selection_.selectedJobs();
  // Nothing selected, or no connection, counts as nothing to do and answers 0, whereas
  // `doBatchJobArray` answers an error in both cases.
  if (copy.empty() || !jobs()) return 0;
  CJobsDB_Batch& db = *jobs();
  // `row` identifies a selection held by the database object. The order is fixed: create it, add
  // the jobs, send, then clear it.
  const int row = db.NewBatchSelection();
  // A step or file node adds its job, once per node.
  for (const std::shared_ptr<Job>& job : copy) {
    if (job) db.AddJobToBatchSelection(job->jobNumber(), row);
  }
  const int result = db.SendBatchCommand(operation, row, target);
  // Cleared whatever the send returned, so a failed command does not leave its job list behind.
  db.ClearBatchSelection(row);
  return result;
}

int JobCommands::doBatchJobArray(const std::vector<DraggedJob>* items, int32_t operation,
                                 int32_t target) {
  if (!items || items->empty()) return qoerr::kNoSuchJob;
  if (!jobs()) return qoerr::kNotConnected;
  CJobsDB_Batch& db = *jobs();
  const int row = db.NewBatchSelection();
  // Only the job number of a row is used, so a dragged file row stands for its whole job here.
  for (const DraggedJob& item : *items) db.AddJobToBatchSelection(item.jobid, row);
  const int result = db.SendBatchCommand(operation, row, target);
  db.ClearBatchSelection(row);
  return result;
}

int JobCommands::restartJobs(const std::vector<DraggedJob>* items, int32_t workflowId) {
  return doBatchJobArray(items, CJobsDB_Batch::kBatchRestart, workflowId);
}

// Files are deleted one by one, stopping at the first failure, whose error
// is the answer; the jobs gathered so far still go as one batch. A batch is
// sent only when it holds a job, so a selection of files alone answers the
// files' result.
int JobCommands::deleteBatchJobSelection() {
  const std::vector<std::shared_ptr<Job>> copy = selection_.selectedJobs();
  if (copy.empty() || !jobs()) return 0;
  CJobsDB_Batch& db = *jobs();
  const int row = db.NewBatchSelection();
  int fileResult = 0;
  for (const std::shared_ptr<Job>& job : copy) {
    if (!job) continue;
    if (IsFile(*job)) {
      // `deleteJob` answers 0 for a file its step no longer holds, so such a file does not stop
      // the loop.
      fileResult = deleteJob(*job);
      // Nodes after the failing file are not looked at. With job 5, a failing file and job 9
      // selected in that order, the batch deletes job 5 only.
      if (fileResult != 0) break;
    } else {
      // Step nodes land here too and put their whole job into the batch.
      db.AddJobToBatchSelection(job->jobNumber(), row);
    }
  }
  int batchResult = 0;
  if (db.GetBatchSelectionCount(row) > 0)
    batchResult = db.SendBatchCommand(CJobsDB_Batch::kBatchDelete, row, -1);
  db.ClearBatchSelection(row);
  // A file error takes precedence, so a batch error is reported only when the files went through.
  return fileResult != 0 ? fileResult : batchResult;
}

// ---- Node by node ------------------------------------------------------------------------

int JobCommands::EachCopied(const std::function<int(Job&)>& command) {
  // The copy keeps the nodes alive even when a command such as `deleteJob` takes them out of the
  // outline. The first non-zero result ends the loop; nodes already handled stay handled.
  const std::vector<std::shared_ptr<Job>> copy = selection_.selectedJobs();
  for (const std::shared_ptr<Job>& job : copy) {
    if (!job) continue;
    if (const int result = command(*job)) return result;
  }
  return 0;
}

int JobCommands::deleteJobSelection() {
  return EachCopied([this](Job& j) { return deleteJob(j); });
}
int JobCommands::releaseJobSelection() {
  return EachCopied([this](Job& j) { return releaseJob(j); });
}
int JobCommands::pauseJobSelection() {
  return EachCopied([this](Job& j) { return pauseJob(j); });
}
int JobCommands::cancelJobSelection() {
  return EachCopied([this](Job& j) { return cancelJob(j); });
}
int JobCommands::sendFileSelection() {
  return EachCopied([this](Job& j) { return sendFile(j); });
}
int JobCommands::flagJobSelection() {
  // The new state is decided once, from the first node, before anything changes. A selection of
  // one flagged and one unflagged job therefore ends with both unflagged instead of each being
  // toggled.
  const bool flag = !jobFlaggedState();
  return EachCopied([this, flag](Job& j) { return flagJob(j, flag); });
}
int JobCommands::changePriorityJobSelection(int32_t priority) {
  return EachCopied([this, priority](Job& j) { return changePriorityJob(j, priority); });
}
int JobCommands::restartJobSelectionToWorkflowID(int32_t workflowId) {
  return EachCopied([this, workflowId](Job& j) { return restartJob(j, workflowId); });
}
int JobCommands::copyJobSelectionToWorkflowID(int32_t workflowId) {
  return EachCopied([this, workflowId](Job& j) { return copyJob(j, workflowId); });
}

// Looks at the first selected node only. Without a selection or a connection it answers false,
// which makes `flagJobSelection` choose to set the flag.
bool JobCommands::jobFlaggedState() const {
  const std::vector<std::shared_ptr<Job>> copy = selection_.selectedJobs();
  if (copy.empty() || !copy.front() || !jobs()) return false;
  return jobs()->IsJobFlagged(copy.front()->jobNumber());
}

int JobCommands::ListCommand(const ListSender& send) {
  const std::vector<std::shared_ptr<Job>> copy = selection_.selectedJobs();
  if (copy.empty() || !copy.front()) return 0;
  if (!jobs()) return qoerr::kNotConnected;
  // Nodes of another job or step are not looked at separately.
  CStringList names;
  for (const std::shared_ptr<Job>& job : copy) {
    if (!job) continue;
    const std::optional<std::string> name = Convert(job->jobFileName(), kFileNameField);
    // All names are converted before `send` is called, so one unusable name refuses the whole list
    // and no part of it goes out.
    if (!name) return kUnusableFileName;
    names.AddTail(name->c_str());
  }
  return send(*jobs(), copy.front()->jobNumber(), copy.front()->jobStepID(), names);
}

int JobCommands::releasePageSelectionList() {
  return ListCommand([](CJobsDB_Batch& db, int32_t job, uint32_t step, const CStringList& names) {
    return db.ReleasePageSelection(job, step, names);
  });
}

int JobCommands::sendFileSelectionList() {
  return ListCommand([](CJobsDB_Batch& db, int32_t job, uint32_t step, const CStringList& names) {
    return db.SendFileSelectionList(job, step, names);
  });
}

int JobCommands::openFileSelection() {
  // Starts at 0 because the check below leaves it alone for an empty selection.
  int32_t type = 0;
  if (!canOpenFileSelection(&type) || type == 0) {
    Beep();
    return 0;
  }
  const std::vector<std::shared_ptr<Job>> copy = selection_.selectedJobs();
  // Hides the member function `jobs()` for the rest of this method. The raw pointers stay valid
  // through the opener call because `copy` still holds the nodes.
  std::vector<const Job*> jobs;
  for (const std::shared_ptr<Job>& job : copy) {
    // The kind of the last item names the command; one of another kind
    // would be sent where it cannot be shown (a page-buffer job to a TIFF
    // view: -20001, a TIFF job opening a page-buffer view: -25002).
    int32_t kind = 0;
    // `type` is what the last node left behind, so each node is asked again. Kinds 16 and 4 in
    // that order leave `type` at 4, and the first node's 16 then refuses the selection.
    if (job && canOpenFile(*job, &kind) && kind != type) return kMixedFileKinds;
    jobs.push_back(job.get());
  }
  if (!opener_) return 0;
  return opener_(static_cast<uint32_t>(type), jobs);
}

// ---- One node ------------------------------------------------------------------------------

int JobCommands::deleteJob(const Job& node) {
  if (!jobs()) return qoerr::kNotConnected;
  const int32_t number = node.jobNumber();
  // Anything but a file goes the job way, so a step node deletes its whole job.
  if (!IsFile(node)) {
    const int result = jobs()->DeleteJob(number, false);
    // The info window is closed before the result is looked at, so it closes even when the
    // deletion is refused.
    if (ClientWindowRef* info = node.jobInfoWindow()) info->closeWindow();
    if (result != 0 && result != qoerr::kNoSuchJob) return result;
    // The job leaves the outline also when the database no longer knew it.
    tree_.removeJobNumber(number);
    return 0;
  }
  const std::optional<std::string> name = Convert(node.jobFileName(), kFileNameField);
  if (!name) return kUnusableFileName;
  const int result = jobs()->DeleteJobFile(number, node.jobStepID(), *name, false);
  // A file the step no longer holds counts as deleted, so the outline is still brought up to date
  // below.
  if (result != 0 && result != kNoSuchStepFile) return result;
  // The outline has the step refreshed rather than the file taken out by name, and the outline's
  // own result becomes the answer.
  return tree_.addOrUpdateStepID(node.jobStepID(), number);
}

int JobCommands::releaseJob(const Job& job) {
  return releaseJobNumber(job.jobNumber());
}

int JobCommands::pauseJob(const Job& job) {
  return jobs() ? jobs()->PauseJob(job.jobNumber(), false) : qoerr::kNotConnected;
}

int JobCommands::cancelJob(const Job& job) {
  return jobs() ? jobs()->CancelJob(job.jobNumber(), false) : qoerr::kNotConnected;
}

int JobCommands::sendFile(const Job& job) {
  if (!jobs()) return qoerr::kNotConnected;
  const std::optional<std::string> name = Convert(job.jobFileName(), kFileNameField);
  if (!name) return kUnusableFileName;
  return jobs()->SendFileByName(job.jobNumber(), job.jobStepID(), *name);
}

int JobCommands::flagJob(Job& job, bool flag) {
  if (!jobs()) return qoerr::kNotConnected;
  const int result = jobs()->SetJobFlag(job.jobNumber(), flag ? 1 : 0, false);
  if (result != 0) return result;
  // The database has already accepted the flag at this point, so an error from here concerns the
  // local refresh and not the request.
  return tree_.refreshJobObject(job);
}

int JobCommands::changePriorityJob(Job& job, int32_t priority) {
  if (!jobs()) return qoerr::kNotConnected;
  const int result = jobs()->SetJobPriority(job.jobNumber(), priority, false);
  if (result != 0) return result;
  return tree_.refreshJobObject(job);
}

// -1 stands for the node's own workflow; step and file nodes do not carry
// it, so their job's ticket tells it.
int32_t JobCommands::OwnWorkflow(const Job& job, int32_t workflowId) const {
  if (workflowId != -1) return workflowId;
  // The node's own value is used when it has one; the ticket is only looked up for -1. For a file
  // node of a job whose ticket names workflow 3, the answer is 3. Without a connection or a ticket
  // the answer stays -1.
  if (job.jobWorkflowID() != -1 || !jobs()) return job.jobWorkflowID();
  CModelLock lock;
  const CJobTicket* ticket = jobs()->FindJob(job.jobNumber());
  return ticket ? ticket->workflow.id : -1;
}

int JobCommands::restartJob(const Job& job, int32_t workflowId) {
  // Only the job number is passed on, so a step or file node restarts its whole job.
  return restartJobNumber(job.jobNumber(), OwnWorkflow(job, workflowId));
}

int JobCommands::copyJob(const Job& job, int32_t workflowId) {
  const int32_t target = OwnWorkflow(job, workflowId);
  if (IsJob(job)) return copyJobNumber(job.jobNumber(), target);
  if (IsFile(job))
    return copyJobFileName(job.jobFileName(), job.jobStepID(), job.jobNumber(), target);
  // A step node copies nothing and answers 0, so it does not end a copy over a mixed selection.
  return 0;
}

// ---- By number ------------------------------------------------------------------------------

int JobCommands::releaseJobNumber(int32_t jobNumber) {
  return jobs() ? jobs()->ReleaseJob(jobNumber, false) : qoerr::kNotConnected;
}

int JobCommands::restartJobNumber(int32_t jobNumber, int32_t workflowId) {
  return jobs() ? jobs()->RestartJobIntoWorkflow(jobNumber, workflowId, nullptr)
                : qoerr::kNotConnected;
}

int JobCommands::copyJobNumber(int32_t jobNumber, int32_t workflowId) {
  return jobs() ? jobs()->CopyJobToWorkflow(jobNumber, workflowId) : qoerr::kNotConnected;
}

int JobCommands::copyJobFileName(const std::string& name, uint32_t stepHandle, int32_t jobNumber,
                                 int32_t workflowId) {
  if (!jobs()) return qoerr::kNotConnected;
  const std::optional<std::string> converted = Convert(name, kFileNameField);
  if (!converted) return kUnusableFileName;
  return jobs()->CopyJobFileToWorkflow(jobNumber, stepHandle, workflowId, *converted);
}

// A failed copy does not stop the loop, and each later copy overwrites the result: a failure
// followed by a success answers 0. Rows of other kinds are passed over and leave the result as it
// was.
int JobCommands::copyJobs(const std::vector<DraggedJob>* items, int32_t workflowId) {
  if (!items) return qoerr::kNoSuchJob;
  int result = 0;
  for (const DraggedJob& item : *items) {
    if (item.jobtype == Job::kJob)
      result = copyJobNumber(item.jobid, workflowId);
    else if (item.jobtype == Job::kFile)
      result = copyJobFileName(item.jobfilename, item.jobstepid, item.jobid, workflowId);
  }
  return result;
}

int JobCommands::createJobLogEntry(int32_t jobNumber, int32_t category, const std::string& notes) {
  if (!jobs()) return qoerr::kNotConnected;
  // Calls the converter directly instead of `Convert`, which would merge the two failures; here
  // the user can be told whether the note has unusable characters or is too long. 127 bytes still
  // fit.
  const std::optional<std::string> note = api_.ToClientChecked(notes);
  if (!note) return DIZEzuAPI::kTextNotInClientEncoding;
  if (note->size() >= kLogNoteField) return DIZEzuAPI::kTextTooLongForField;
  return jobs()->AddJobLogEntry(jobNumber, kOperatorLogEntry, category, 0, *note, 0, false);
}

int JobCommands::printSwatchSheet(const SwatchPrint& swatch) {
  if (!jobs()) return qoerr::kNotConnected;
  {
    // The block ends the lock before the print request is made, since requests must not run under
    // it. Only the job's existence is tested, and no ticket pointer leaves the block.
    CModelLock lock;
    if (!jobs()->FindJob(swatch.jobNumber)) return qoerr::kNoSuchJob;
  }
  // A name that does not convert is sent empty instead of refusing the sheet. Colour codes become
  // letters here: horizontal 3, vertical 0 and third 0 give 'Y', 'M' and the zero character.
  const SwatchSheetRequest request{
      .name = api_.ToClientChecked(swatch.name).value_or(std::string()),
      .cyan = swatch.cyan,
      .magenta = swatch.magenta,
      .yellow = swatch.yellow,
      .black = swatch.black,
      .spot = swatch.spot,
      .horizontalStep = swatch.horizontalStep,
      .verticalStep = swatch.verticalStep,
      .spotStep = swatch.spotStep,
      .horizontalAxis = SwatchHorizontalLetter(swatch.horizontalColor),
      .verticalAxis = SwatchVerticalLetter(swatch.verticalColor),
      .thirdAxis = SwatchThirdAxisLetter(swatch.zAxisColor),
      .pageLayout = static_cast<uint32_t>(swatch.pageLayout)};
  return jobs()->PrintSwatchSheet(swatch.jobNumber, request);
}

int JobCommands::lockJob(int32_t jobNumber) {
  return jobs() ? jobs()->LockJob(jobNumber, false, CJobsDB::kThisClient) : qoerr::kNotConnected;
}

int JobCommands::unlockJob(int32_t jobNumber) {
  return jobs() ? jobs()->UnlockJob(jobNumber, false) : qoerr::kNotConnected;
}

// ---- Output options -----------------------------------------------------------------------------

uint32_t JobCommands::getTotalPagesInJob(int32_t jobNumber) const {
  // An answer of 0 can mean no connection, an unknown job or a job without pages.
  if (!jobs()) return 0;
  CModelLock lock;
  const CJobTicket* ticket = jobs()->FindJob(jobNumber);
  return ticket ? ticket->info.GetPageCount() : 0;
}

bool JobCommands::getJobReprocessDefaultSetting(int32_t jobNumber) const {
  if (!jobs()) return false;
  CModelLock lock;
  const CJobTicket* ticket = jobs()->FindJob(jobNumber);
  // An unknown job answers false, the same as a job in any state other than 6.
  return ticket && ticket->GetState() == 6;
}

int JobCommands::getOutputOptionsSettingsForJob(int32_t jobNumber, OutputSettings& out) const {
  // The page count is stored first and stays set when a later step fails; the other fields of
  // `out` then keep the caller's values. `getTotalPagesInJob` takes and releases the model lock
  // itself, so none is held for the call below.
  out.pageCount = getTotalPagesInJob(jobNumber);
  if (!jobs()) return qoerr::kNoSuchJob;
  JobOutputRequest stored;
  const int result = jobs()->GetOutputOptions(jobNumber, stored);
  if (result != 0) return result;
  out.copyCount = stored.copies;
  out.allPages = stored.allPages;
  out.fromPage = stored.fromPage;
  out.toPage = stored.toPage;
  out.doCollate = stored.collate;
  out.doReversePages = stored.reverseOrder;
  return 0;
}

// `pageCount` is not sent: it is information read from the ticket, not an option that can be set.
int JobCommands::setOutputOptionsSettingsForJob(int32_t jobNumber, const OutputSettings& settings) {
  if (!jobs()) return qoerr::kNotConnected;
  return jobs()->SetOutputOptions(jobNumber,
                                  {.copies = settings.copyCount,
                                   .allPages = settings.allPages,
                                   .fromPage = settings.fromPage,
                                   .toPage = settings.toPage,
                                   .collate = settings.doCollate,
                                   .reverseOrder = settings.doReversePages},
                                  false);
}

int JobCommands::restartJobAtFirstStepThatSupportsOutputOptions(int32_t jobNumber) {
  return jobs() ? jobs()->RestartAtFirstOutputOptionsStep(jobNumber) : qoerr::kNotConnected;
}

int JobCommands::restartJobAtLastStepThatSupportsOutputOptions(int32_t jobNumber) {
  return jobs() ? jobs()->RestartAtLastOutputOptionsStep(jobNumber) : qoerr::kNotConnected;
}
