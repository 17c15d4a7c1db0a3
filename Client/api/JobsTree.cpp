#include "Client/api/JobsTree.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobDisplay.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/alert/Alert.h"
#include "platform/log/Log.h"

namespace {

constexpr int kNoSuchJob = -24003;
constexpr int kNoSuchStep = -23010;
constexpr int kBadArgument = -20001;
// Files with this bit of their type word set are never shown.
constexpr uint32_t kHiddenFileBit = 1u << 30;

bool Visible(const CFileObject& file) {
  return (file.typeWord & kHiddenFileBit) == 0;
}

// Folds `word` into `hash`: a multiply by an odd constant and a shift of
// the high half down, both one-to-one, so that every bit of the word moves
// many of the result's.
uint64_t Mix(uint64_t hash, uint64_t word) {
  hash = (hash ^ word) * 0x9e3779b97f4a7c15ull;
  return hash ^ (hash >> 29);
}

// Folds the bytes of `text` in eight at a time (its length is folded in by
// the caller).
uint64_t MixText(uint64_t hash, const std::string& text) {
  size_t at = 0;
  for (; at + 8 <= text.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + at, 8);
    hash = Mix(hash, word);
  }
  if (at < text.size()) {
    uint64_t word = 0;
    std::memcpy(&word, text.data() + at, text.size() - at);
    hash = Mix(hash, word);
  }
  return hash;
}

// A fingerprint of what a file row shows of `file` (its texts converted
// with `encoding`): a row filled from a file of the same fingerprint shows
// the same values. Never 0, which marks a row without one.
uint64_t FileRowFingerprint(const CFileObject& file, uint32_t stepHandle, int32_t jobNumber,
                            ClientTextEncoding encoding) {
  const auto pair = [](uint32_t high, uint32_t low) { return uint64_t{high} << 32 | low; };
  uint64_t hash = 0xcbf29ce484222325ull;
  hash = Mix(hash, pair(static_cast<uint32_t>(jobNumber), stepHandle));
  hash = Mix(hash, pair(static_cast<uint32_t>(encoding), file.typeWord));
  hash = Mix(hash, pair(file.colour, file.pageNumber));
  hash = Mix(hash, pair(file.flags, file.horizontalResolution));
  hash = Mix(hash, pair(file.verticalResolution, file.pageWidth));
  hash = Mix(hash, pair(file.pageHeight, file.mediaWidth));
  hash = Mix(hash, pair(file.mediaHeight, static_cast<uint32_t>(file.name.size())));
  hash = Mix(hash, file.alternateName.size());
  hash = MixText(hash, file.name);
  hash = MixText(hash, file.alternateName);
  return hash == 0 ? 1 : hash;
}

bool HasOpenWindows(const Job& job) {
  return job.jobInfoWindow() || job.remapInkWindow() || job.adjustSpotColorsWindow() ||
         job.outputOptionsWindow();
}

}  // namespace

JobsDrag JobsDragForm(const std::vector<const Job*>& rows) {
  JobsDrag drag{.jsonArray = "["};
  for (const Job* row : rows) {
    if (drag.jsonArray.size() > 1) drag.jsonArray += ",";
    drag.jsonArray += row->pasteboardPropertyListForType(kJobPasteboardType).value_or("{}");
    const std::string text =
        row->pasteboardPropertyListForType(kPlainTextPasteboardType).value_or("");
    if (text.empty()) continue;
    if (!drag.plainText.empty()) drag.plainText += "\n";
    drag.plainText += text;
  }
  drag.jsonArray += "]";
  return drag;
}

// ---- The plain editor ------------------------------------------------------------------

ckit::ObjectNode* JobsTreeEditor::InsertNode(ckit::ObjectNode* parent, std::shared_ptr<Job> job,
                                             size_t index) {
  return parent->InsertChild(std::move(job), index);
}

void JobsTreeEditor::RemoveNode(ckit::ObjectNode* node) {
  if (node && node->Parent()) node->Parent()->RemoveChild(node->IndexInParent());
}

// ---- The tree -----------------------------------------------------------------------------

JobsTree& JobsTree::sharedJobsTree() {
  static JobsTree tree(DIZEzuAPI::sharedDIZEzuAPI());
  return tree;
}

JobsTree::JobsTree(DIZEzuAPI& api) : api_(api) {}

void JobsTree::setEditor(JobsTreeEditor* editor) {
  editor_ = editor ? editor : &plainEditor_;
}

Job* JobsTree::JobOf(const Node* node) {
  return node ? static_cast<Job*>(node->Object()) : nullptr;
}

std::string JobsTree::FromClient(const std::string& text) const {
  // Plain ASCII reads the same in UTF-8, Latin-1 and Shift-JIS (except
  // Shift-JIS's yen sign and overline at '\\' and '~'): no conversion.
  const ClientTextEncoding encoding = api_.clientEncoding();
  const bool latin =
      encoding == ClientTextEncoding::kUTF8 || encoding == ClientTextEncoding::kISOLatin1;
  const bool japanese = encoding == ClientTextEncoding::kShiftJIS;
  if ((latin || japanese) && std::all_of(text.begin(), text.end(), [japanese](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte != 0 && byte < 0x80 && !(japanese && (c == '\\' || c == '~'));
      }))
    return text;
  return api_.FromClient(text);
}

bool JobsTree::Shown(const Node& node) const {
  const Node* top = &node;
  while (top->Parent()) top = top->Parent();
  return top == &root_;
}

void JobsTree::ForgetStepFiles(const Node* parent) {
  if (Job* step = JobOf(parent); step && step->jobItemType() == Job::kStep)
    step->setStepFilesFingerprint(0);
}

JobsTree::Node* JobsTree::Insert(Node& parent, std::shared_ptr<Job> job, size_t index) {
  ForgetStepFiles(&parent);
  Node* node = Shown(parent) ? editor_->InsertNode(&parent, std::move(job), index)
                             : parent.InsertChild(std::move(job), index);
  if (&parent == &root_) {
    if (const Job* added = JobOf(node)) jobNodes_.emplace(added->jobNumber(), node);
  }
  return node;
}

void JobsTree::IndexJobNodes() {
  jobNodes_.clear();
  for (size_t i = 0; i < root_.ChildCount(); ++i) {
    if (const Job* job = JobOf(root_.Child(i))) jobNodes_.emplace(job->jobNumber(), root_.Child(i));
  }
}

void JobsTree::Remove(Node* node) {
  if (!node) return;
  const bool top = node->Parent() == &root_;
  if (top) {
    if (const Job* job = JobOf(node)) {
      const auto found = jobNodes_.find(job->jobNumber());
      if (found != jobNodes_.end() && found->second == node) jobNodes_.erase(found);
    }
  }
  ForgetStepFiles(node->Parent());
  if (Shown(*node))
    editor_->RemoveNode(node);
  else
    plainEditor_.RemoveNode(node);
  // The other node of a job listed twice answers for it now.
  if (top && !IndexAnswers()) IndexJobNodes();
}

void JobsTree::Changed(const Node* node) {
  // A node not shown yet is read whole when it is.
  if (node && Shown(*node)) editor_->NodeChanged(node);
}

void JobsTree::rearrangeObjects() {
  if (!api_.delayRearrangeObjects()) editor_->RearrangeObjects();
}

void JobsTree::rearrangeObjectsNow() {
  api_.setDelayRearrangeObjects(false);
  editor_->RearrangeObjects();
}

// ---- Whole tree -------------------------------------------------------------------------

int JobsTree::jobsAllToMutableArray(Node& array) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobs) return 0;
  const std::vector<CJobInfo> infos = jobs->GetJobInfoList();
  int result = 0;
  api_.setDelayRearrangeObjects(true);
  for (const CJobInfo& info : infos) result = addJobNumberToArray(info.GetJobNumber(), array);
  api_.setDelayRearrangeObjects(false);
  return result;
}

void JobsTree::addSubJobItemsToAllJobs() {
  AddSubJobItems(root_);
}

void JobsTree::AddSubJobItems(Node& array) {
  api_.setDelayRearrangeObjects(true);
  for (size_t i = 0; i < array.ChildCount(); ++i) addStepsToJobNode(array.Child(i));
  api_.setDelayRearrangeObjects(false);
}

int JobsTree::rebuild() {
  // The jobs listed again keep their objects, and with them their windows.
  for (size_t i = 0; i < root_.ChildCount(); ++i) {
    const Node* node = root_.Child(i);
    if (const Job* job = JobOf(node); job && job->jobItemType() == Job::kJob)
      previous_.emplace(job->jobNumber(), std::static_pointer_cast<Job>(node->SharedObject()));
  }
  // Built aside while the outline still shows the old tree, so that nothing
  // the build does (a step listing a file twice refreshes the node it just
  // added) reaches a view that does not know the new nodes; then one pass
  // swaps the trees.
  Node built;
  building_ = &built;
  const int result = jobsAllToMutableArray(built);
  AddSubJobItems(built);
  building_ = nullptr;
  emptiedJobs_.clear();
  editor_->ReplaceTree([this, &built] {
    root_.RemoveAllChildren();
    root_.TakeChildren(built);
    IndexJobNodes();
  });
  // What is left are jobs the database no longer holds: their windows close
  // (when `gone` goes, after the outline took the new tree).
  std::unordered_map<int32_t, std::shared_ptr<Job>> gone;
  gone.swap(previous_);
  for (auto& [number, job] : hidden_)
    if (refreshJobObject(*job) != 0) gone.emplace(number, job);
  for (const auto& entry : gone) hidden_.erase(entry.first);
  return result;
}

// ---- Jobs ---------------------------------------------------------------------------------

int JobsTree::addJobNumber(int32_t jobNumber) {
  // A tree built from a database that already held the job lists it before
  // its add message arrives.
  if (jobNodeFromJobNumber(jobNumber)) return updateJobNumber(jobNumber);
  return addJobNumberToArray(jobNumber, root_, false);
}

int JobsTree::addJobNumberToArray(int32_t jobNumber, Node& array, bool addingSteps) {
  const bool top = IsTopLevel(array);
  std::shared_ptr<Job> job = top ? TakeKeptJob(jobNumber) : nullptr;
  if (!job) {
    job = std::make_shared<Job>();
    job->setJobItemType(Job::kJob);
  }
  job->setJobNumber(jobNumber);
  const int result = refreshJobObject(*job);
  if (isJobInFilter(*job)) {
    Node* node = Insert(array, std::move(job));
    if (addingSteps) {
      addStepsToJobNode(node);
      rearrangeObjects();
    }
  } else if (top && HasOpenWindows(*job)) {
    if (ClientWindowRef* info = job->jobInfoWindow()) info->updateWindowData();
    hidden_[jobNumber] = std::move(job);
  }
  return result;
}

std::shared_ptr<Job> JobsTree::TakeKeptJob(int32_t jobNumber) {
  for (auto* kept : {&previous_, &hidden_}) {
    if (const auto found = kept->find(jobNumber); found != kept->end()) {
      std::shared_ptr<Job> job = std::move(found->second);
      kept->erase(found);
      return job;
    }
  }
  return nullptr;
}

void JobsTree::HideJobNode(Node* node) {
  auto job = std::static_pointer_cast<Job>(node->SharedObject());
  if (job && HasOpenWindows(*job)) hidden_[job->jobNumber()] = job;
  Remove(node);
  rearrangeObjects();
}

Job* JobsTree::hiddenJob(int32_t jobNumber) const {
  const auto found = hidden_.find(jobNumber);
  return found == hidden_.end() ? nullptr : found->second.get();
}

std::vector<JobsTree::Node*> JobsTree::JobNodes(int32_t job, bool& duplicate) {
  std::vector<Node*> nodes;
  if (IndexAnswers()) {
    duplicate = false;
    if (const auto found = jobNodes_.find(job); found != jobNodes_.end())
      nodes.push_back(found->second);
    return nodes;
  }
  for (size_t i = 0; i < root_.ChildCount(); ++i) {
    Node* node = root_.Child(i);
    const Job* object = JobOf(node);
    if (object && object->jobNumber() == job) nodes.push_back(node);
  }
  duplicate = nodes.size() > 1;
  if (duplicate) platform::LogLine("Error, more than one jobID exists in the system");
  return nodes;
}

int JobsTree::updateJobNumber(int32_t jobNumber) {
  RemoveEmptiedStepsOfOthers(jobNumber);
  bool duplicate = false;
  const std::vector<Node*> nodes = JobNodes(jobNumber, duplicate);
  if (duplicate) return 0;
  if (nodes.empty()) {
    // A window closing on a job that another client deleted meanwhile asks
    // for it again: a job the database no longer holds gets no row (an
    // empty one stayed at the top of the outline).
    if (JobListed(jobNumber)) addJobNumberWithSteps(jobNumber);
    return 0;
  }
  Job& job = *JobOf(nodes.front());
  job.setJobNumber(jobNumber);
  const std::string nameBefore = job.jobName();
  const int result = refreshJobObject(job);
  Changed(nodes.front());
  // A renamed job moves to where its new name sorts; other changes leave the
  // row where it is until the next rearrangement.
  if (job.jobName() != nameBefore) rearrangeObjects();
  if (ClientWindowRef* info = job.jobInfoWindow()) info->updateWindowData();
  if (!isJobInFilter(job)) HideJobNode(nodes.front());
  return result;
}

int JobsTree::removeJobNumber(int32_t jobNumber) {
  if (jobRemoved_) jobRemoved_(jobNumber);
  if (const auto found = hidden_.find(jobNumber); found != hidden_.end()) {
    const std::shared_ptr<Job> job = std::move(found->second);
    hidden_.erase(found);
    job->closeWindows();
  }
  bool duplicate = false;
  const std::vector<Node*> nodes = JobNodes(jobNumber, duplicate);
  if (nodes.size() != 1) return 0;
  Job* job = JobOf(nodes.front());
  if (!job) {
    platform::LogLine("Something went terribly wrong with the Job Object Array!!!");
    return 0;
  }
  job->closeWindows();
  Remove(nodes.front());
  rearrangeObjects();
  return 0;
}

int JobsTree::removeJobNumberWithDelayedRefresh(int32_t jobNumber) {
  if (!api_.delayRearrangeObjects() && delayedCall_)
    delayedCall_(kDelayedRearrangeSeconds, [this] { rearrangeObjectsNow(); });
  api_.setDelayRearrangeObjects(true);
  return removeJobNumber(jobNumber);
}

JobsTree::Node* JobsTree::jobNodeFromJobNumber(int32_t jobNumber) {
  if (IndexAnswers()) {
    const auto found = jobNodes_.find(jobNumber);
    return found != jobNodes_.end() ? found->second : nullptr;
  }
  for (size_t i = 0; i < root_.ChildCount(); ++i) {
    Node* node = root_.Child(i);
    if (const Job* job = JobOf(node); job && job->jobNumber() == jobNumber) return node;
  }
  return nullptr;
}

std::string JobsTree::jobPriorityStringFromValue(int32_t value) {
  return jobdisplay::PriorityText(value);
}

bool JobsTree::isJobInFilter(const Job& job) const {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  const int32_t number = job.jobNumber();
  return jobdisplay::IsJobInFilter({.job = &job,
                                    .filter = &api_.jobsViewFilter(),
                                    .passiveMasterJobMode = jobs && jobs->IsPassiveMasterJobMode(),
                                    .inWorkflow = [jobs, number](int32_t workflowId, bool showAll) {
                                      return jobs &&
                                             jobs->IsJobInWorkflow(number, workflowId, showAll);
                                    }});
}

int JobsTree::refreshJobObject(Job& job) {
  const int result = FillJobObject(job);
  // An open information window shows the job as it is now (a flag or a
  // priority just set, before the server's echo), once the model is free.
  if (result == 0 && job.jobItemType() == Job::kJob)
    if (ClientWindowRef* info = job.jobInfoWindow()) info->updateWindowData();
  return result;
}

int JobsTree::FillJobObject(Job& job) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobs) return kNoSuchJob;
  CModelLock lock;
  const int32_t number = job.jobNumber();
  CJobTicket* ticket = jobs->FindJob(number);
  if (!ticket) return kNoSuchJob;
  if (job.jobItemType() == Job::kStep) {
    const CWorkflowStep* step = ticket->GetStep(job.jobStepID());
    if (!step) return kNoSuchStep;
    job.setJobName(FromClient(step->GetName()));
    job.setJobWorkflowID(ticket->workflow.id);
    job.setJobIcon(jobdisplay::kStepImage);
    return 0;
  }
  if (job.jobItemType() != Job::kJob) return kBadArgument;

  job.setJobName(FromClient(jobs->GetJobDisplayName(number)));
  job.setJobNameRaw(FromClient(ticket->info.GetJobName()));
  job.setJobNumberString(std::to_string(number));
  job.setJobLocked(ticket->IsLocked());
  job.setJobFlagged(ticket->IsFlagged());
  job.setJobEditedWF(ticket->IsWorkflowEdited());
  job.setJobPriorityValue(ticket->workflow.priority);
  job.setJobPriority(jobPriorityStringFromValue(ticket->workflow.priority));
  const int32_t state = jobs->GetJobState(number);
  job.setJobStatusValue(state);
  job.setJobIcon(jobdisplay::JobImage(state, job.jobLocked()));
  const int32_t progress = std::max<int32_t>(0, jobs->GetJobProgress(number));
  job.setJobProgress(progress);
  const CWorkflowStep* current = ticket->GetCurrentStep();
  job.setJobStatus(jobdisplay::StatusText(
      {.busyReason = ticket->GetActivity(),
       .displayState = state,
       .progress = progress,
       .stepName = current ? FromClient(current->GetName()) : std::string()}));
  job.setJobStatusMessage(FromClient(jobs->GetJobStatusText(number)));
  CWorkflowDB* workflows = api_.impl()->workflows.get();
  job.setJobWorkflowName(jobdisplay::WorkflowNameText(
      FromClient(ticket->workflow.name),
      workflows && workflows->GetWorkflow(ticket->workflow.id) != nullptr));
  job.setJobField1(FromClient(ticket->info.GetJobField(1)));
  job.setJobField2(FromClient(ticket->info.GetJobField(2)));
  job.setJobField3(FromClient(ticket->info.GetJobField(3)));
  job.setJobField4(FromClient(ticket->info.GetJobField(4)));
  job.setJobWorkflowID(ticket->workflow.id);
  job.setSimpleInkInterface(ticket->inkData.GetSimpleInkInterface());
  return 0;
}

int JobsTree::updateServerFromJob(Job& job) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobs) return 0;
  const int32_t number = job.jobNumber();
  int32_t priority = 0;
  std::string name;
  std::string fields[4];
  // The values the server holds, as the job's ticket mirrors them.
  const auto readServersValues = [&] {
    CModelLock lock;
    const CJobTicket* ticket = jobs->FindJob(number);
    if (!ticket) return false;
    priority = ticket->workflow.priority;
    name = ticket->info.GetJobName();
    for (int i = 0; i < 4; ++i) fields[i] = ticket->info.GetJobField(i + 1);
    return true;
  };
  if (!readServersValues()) return 0;
  // A change that is not carried out leaves the job with the server's
  // values again (a priority the server took among them): the list would
  // show it as saved until the job is next read.
  const auto showServersValues = [&] {
    readServersValues();
    job.setJobNameRaw(FromClient(name));
    job.setJobField1(FromClient(fields[0]));
    job.setJobField2(FromClient(fields[1]));
    job.setJobField3(FromClient(fields[2]));
    job.setJobField4(FromClient(fields[3]));
    job.setJobPriorityValue(priority);
    job.setJobPriority(jobPriorityStringFromValue(priority));
    if (Node* node = jobNodeFromJobNumber(number); node && JobOf(node) == &job) Changed(node);
  };
  // Every text is converted before anything is sent: one the client
  // encoding cannot hold is refused whole (never sent in another encoding).
  const std::optional<std::string> rawName = api_.ToClientChecked(job.jobNameRaw());
  const std::string typed[4] = {job.jobField1(), job.jobField2(), job.jobField3(), job.jobField4()};
  std::optional<std::string> edited[4];
  for (int i = 0; i < 4; ++i) edited[i] = api_.ToClientChecked(typed[i]);
  if (!rawName || !edited[0] || !edited[1] || !edited[2] || !edited[3]) {
    showServersValues();
    return DIZEzuAPI::kTextNotInClientEncoding;
  }
  int result = 0;
  const auto keep = [&result](int code) {
    if (result == 0) result = code;
  };
  if (job.jobPriorityValue() != priority) {
    keep(jobs->SetJobPriority(number, job.jobPriorityValue(), false));
    job.setJobPriority(jobPriorityStringFromValue(job.jobPriorityValue()));
  }
  // A job that may not be locked (running, say, or held by another client)
  // takes no name or field.
  if (const int locked = jobs->LockJob(number, false, CJobsDB::kThisClient); locked != 0) {
    keep(locked);
  } else {
    if (*rawName != name) {
      keep(jobs->RenameJob(number, *rawName, false));
      job.setJobName(FromClient(jobs->GetJobDisplayName(number)));
    }
    for (int i = 0; i < 4; ++i) {
      if (*edited[i] != fields[i]) keep(jobs->SetJobTextField(number, i + 1, *edited[i], false));
    }
    keep(jobs->UnlockJob(number, false));
  }
  // The ticket takes only what the server accepted: after any refusal the
  // job holds what the server holds, so that a later save does not send a
  // refused value again unasked.
  if (result != 0) showServersValues();
  return result;
}

int JobsTree::jobLogToMutableArray(std::vector<JobLogItem>& items, const Job& job) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobs) return 0;
  CModelLock lock;
  CJobTicket* ticket = jobs->FindJob(job.jobNumber());
  if (!ticket) return 0;
  for (const CJobLogEntry& entry : ticket->log.Entries()) {
    CWorkflowStep* step = nullptr;
    ticket->workflow.GetStepFromHandle(entry.stepHandle, step);
    items.push_back({.jobLogDate = entry.time,
                     .jobLogStep = step ? FromClient(step->GetName()) : std::string("---"),
                     .jobLogMessage = FromClient(entry.text),
                     .jobLogIcon = jobdisplay::JobLogImage(entry.category)});
  }
  return 0;
}

// ---- Steps --------------------------------------------------------------------------------

int JobsTree::addStepsToJobNode(Node* jobNode) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  const Job* job = JobOf(jobNode);
  if (!jobs || !job) return 0;
  CModelLock lock;
  CJobTicket* ticket = jobs->FindJob(job->jobNumber());
  if (!ticket) return 0;
  return recursivelyAddStepsToJobNode(jobNode, ticket->workflow.GetRoot());
}

int JobsTree::recursivelyAddStepsToJobNode(Node* jobNode, CWorkflowStep* step) {
  if (!step) return kBadArgument;
  int result = addOrUpdateStep(step, jobNode);
  for (const auto& sub : step->GetSubSteps())
    result = recursivelyAddStepsToJobNode(jobNode, sub.get());
  return result;
}

int JobsTree::addOrUpdateStep(CWorkflowStep* step, Node* jobNode) {
  if (!step) return kNoSuchStep;
  const int fileCount = step->GetFiles().GetCount();
  const uint32_t handle = step->GetHandle();
  Node* stepNode = stepNodeFromStepID(handle, jobNode);
  int result = 0;
  if (stepNode) {
    if (fileCount == 0 && handle != 0) {
      if (keepEmptiedSteps_)
        keptEmptiedStep_ = true;
      else
        Remove(stepNode);
    } else if (fileCount > 0) {
      result = UpdateFileRows(stepNode);
    } else {
      result = kNoSuchStep;
    }
  } else if (fileCount > 0 && jobNode) {
    auto job = std::make_shared<Job>();
    job->setJobItemType(Job::kStep);
    job->setJobNumber(JobOf(jobNode)->jobNumber());
    job->setJobStepID(handle);
    result = refreshJobObject(*job);
    if (result == 0) {
      result = UpdateFileRows(Insert(*jobNode, std::move(job)));
    }
  }
  rearrangeObjects();
  return result;
}

bool JobsTree::JobListed(int32_t jobNumber) const {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobs) return false;
  CModelLock lock;
  return jobs->FindJob(jobNumber) != nullptr;
}

int JobsTree::addOrUpdateStepID(uint32_t stepHandle, int32_t jobNumber) {
  Node* jobNode = jobNodeFromJobNumber(jobNumber);
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobNode || !jobs) return 0;
  CModelLock lock;
  CJobTicket* ticket = jobs->FindJob(jobNumber);
  if (!ticket) return 0;
  return addOrUpdateStep(ticket->GetStep(stepHandle), jobNode);
}

JobsTree::Node* JobsTree::stepNodeFromStepID(uint32_t stepHandle, Node* jobNode) {
  if (!jobNode) return nullptr;
  for (size_t i = 0; i < jobNode->ChildCount(); ++i) {
    Node* child = jobNode->Child(i);
    if (const Job* job = JobOf(child); job && job->jobStepID() == stepHandle) return child;
  }
  return nullptr;
}

int JobsTree::refreshAllStepsFromJobNumber(int32_t jobNumber) {
  RemoveEmptiedStepsOfOthers(jobNumber);
  Node* jobNode = jobNodeFromJobNumber(jobNumber);
  if (!jobNode) return 0;
  // One re-sort for the whole job rather than one per step: each sorts the
  // whole outline.
  const bool held = api_.delayRearrangeObjects();
  api_.setDelayRearrangeObjects(true);
  // A job record replaces the job's workflow copy with steps that hold no
  // files, and the files of each step follow in a message of their own:
  // the rows of the steps still empty at the first of them are kept until
  // the main thread is free, so that the files that follow find them,
  // unchanged, instead of removing them and adding them again one by one.
  keepEmptiedSteps_ = static_cast<bool>(idleCall_);
  keptEmptiedStep_ = false;
  const int result = addStepsToJobNode(jobNode);
  keepEmptiedSteps_ = false;
  api_.setDelayRearrangeObjects(held);
  if (std::find(emptiedJobs_.begin(), emptiedJobs_.end(), jobNumber) == emptiedJobs_.end())
    emptiedJobs_.push_back(jobNumber);
  if (!keptEmptiedStep_) {
    RemoveEmptiedStepsOf(jobNumber);
  } else if (!idlePruneDue_) {
    idlePruneDue_ = true;
    idleCall_([this] {
      idlePruneDue_ = false;
      removeEmptiedSteps();
    });
  }
  rearrangeObjects();
  FollowJobName(jobNode);
  return result;
}

void JobsTree::FollowJobName(Node* jobNode) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  const Job* job = JobOf(jobNode);
  if (!jobs || !job) return;
  if (FromClient(jobs->GetJobDisplayName(job->jobNumber())) != job->jobName())
    updateJobNumber(job->jobNumber());
}

void JobsTree::setIdleCall(IdleCall call) {
  idleCall_ = std::move(call);
  idlePruneDue_ = false;
  if (!idleCall_) removeEmptiedSteps();
}

void JobsTree::removeEmptiedSteps() {
  while (!emptiedJobs_.empty()) RemoveEmptiedStepsOf(emptiedJobs_.back());
}

void JobsTree::RemoveEmptiedStepsOfOthers(int32_t jobNumber) {
  for (size_t i = emptiedJobs_.size(); i-- > 0;)
    if (emptiedJobs_[i] != jobNumber) RemoveEmptiedStepsOf(emptiedJobs_[i]);
}

void JobsTree::RemoveEmptiedStepsOf(int32_t jobNumber) {
  std::erase(emptiedJobs_, jobNumber);
  Node* jobNode = jobNodeFromJobNumber(jobNumber);
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  if (!jobNode || !jobs) return;
  std::vector<Node*> gone;
  {
    CModelLock lock;
    CJobTicket* ticket = jobs->FindJob(jobNumber);
    for (size_t i = 0; i < jobNode->ChildCount(); ++i) {
      Node* stepNode = jobNode->Child(i);
      const Job* stepJob = JobOf(stepNode);
      if (!stepJob || stepJob->jobStepID() == 0) continue;
      const CWorkflowStep* step = ticket ? ticket->GetStep(stepJob->jobStepID()) : nullptr;
      if (!step || step->GetFiles().GetCount() == 0) gone.push_back(stepNode);
    }
  }
  for (Node* stepNode : gone) Remove(stepNode);
}

int JobsTree::removeAllStepsFromJobNumber(int32_t jobNumber) {
  return removeAllStepsFromJobNode(jobNodeFromJobNumber(jobNumber));
}

int JobsTree::removeAllStepsFromJobNode(Node* jobNode) {
  if (!jobNode) return 0;
  while (jobNode->ChildCount() > 1) Remove(jobNode->Child(jobNode->ChildCount() - 1));
  return 0;
}

// ---- Files --------------------------------------------------------------------------------

JobsTree::Node* JobsTree::FileNode(Node& stepNode, size_t hint, std::string_view name) {
  if (hint < stepNode.ChildCount()) {
    if (const Job* child = JobOf(stepNode.Child(hint)); child && child->hasJobName(name))
      return stepNode.Child(hint);
  }
  for (size_t c = 0; c < stepNode.ChildCount(); ++c) {
    if (const Job* child = JobOf(stepNode.Child(c)); child && child->hasJobName(name))
      return stepNode.Child(c);
  }
  return nullptr;
}

int JobsTree::UpdateFileRows(Node* stepNode) {
  bool inOrder = false;
  AddOrUpdateFileRows(stepNode, inOrder);
  return inOrder ? 0 : removeFilesOnStepNode(stepNode);
}

int JobsTree::addOrUpdateFilesOnStepNode(Node* stepNode) {
  bool inOrder = false;
  return AddOrUpdateFileRows(stepNode, inOrder);
}

int JobsTree::AddOrUpdateFileRows(Node* stepNode, bool& inOrder) {
  inOrder = false;
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  Job* stepJob = JobOf(stepNode);
  if (!jobs || !stepJob) return 0;
  const int32_t number = stepJob->jobNumber();
  const uint32_t handle = stepJob->jobStepID();
  CModelLock lock;
  CJobTicket* ticket = jobs->FindJob(number);
  CWorkflowStep* step = ticket ? ticket->GetStep(handle) : nullptr;
  if (!step) return 0;
  // Unchanged since the rows were made their files: no row is read.
  const CFileList& files = step->GetFiles();
  const uint64_t stepPrint = ShownFilePrints(files, handle, number);
  if (stepJob->stepFilesFingerprint() == stepPrint) {
    inOrder = true;
    return 0;
  }
  // The views told of each row below may call back into the tree: the
  // fingerprints are this call's own (and their memory is kept for the
  // next call).
  std::vector<uint64_t> prints = std::move(filePrints_);
  // Rows are made in the order of the step's files, so the row of the n-th
  // shown file is mostly the n-th row; only a row out of place costs a scan.
  // A row whose values are unchanged is left alone and not redrawn; one
  // filled from a file of the same fingerprint is not even made again.
  int result = 0;
  size_t shownIndex = 0;
  bool rowsInOrder = true;
  for (int i = 0; i < files.GetCount(); ++i) {
    CFileObject& file = *files.GetAt(i);
    if (!Visible(file)) continue;
    const uint64_t fingerprint = prints[shownIndex];
    if (shownIndex < stepNode->ChildCount()) {
      const Job* row = JobOf(stepNode->Child(shownIndex));
      if (row && row->fileFingerprint() == fingerprint) {
        result = 0;
        ++shownIndex;
        continue;
      }
    }
    result = FillFileRow(scratchFile_, file, handle, number, fingerprint);
    const bool complete = file.IsPageFile() && file.IsFlagBit1Set();
    if (Node* row = FileNode(*stepNode, shownIndex, scratchFile_.jobName())) {
      rowsInOrder = rowsInOrder && row == stepNode->Child(shownIndex);
      if (JobOf(row)->takeFileRow(scratchFile_, complete)) Changed(row);
    } else {
      // At the file's place among the rows, so that the rows stay in the
      // order of the files (a file is filed by its key, not at the end).
      const size_t at = rowsInOrder ? shownIndex : stepNode->ChildCount();
      auto job = std::make_shared<Job>();
      job->setJobItemType(Job::kFile);
      result = FillFileRow(*job, file, handle, number, fingerprint);
      Insert(*stepNode, std::move(job), at);
    }
    ++shownIndex;
  }
  inOrder = rowsInOrder && shownIndex == stepNode->ChildCount();
  stepJob->setStepFilesFingerprint(inOrder ? stepPrint : 0);
  filePrints_ = std::move(prints);
  return result;
}

uint64_t JobsTree::ShownFilePrints(const CFileList& files, uint32_t stepHandle, int32_t job) {
  const ClientTextEncoding encoding = api_.clientEncoding();
  filePrints_.clear();
  uint64_t print = 0x84222325cbf29ce4ull;
  for (int i = 0; i < files.GetCount(); ++i) {
    const CFileObject& file = *files.GetAt(i);
    if (!Visible(file)) continue;
    filePrints_.push_back(FileRowFingerprint(file, stepHandle, job, encoding));
    print = Mix(print, filePrints_.back());
  }
  print = Mix(print, filePrints_.size());
  return print == 0 ? 1 : print;
}

int JobsTree::addOrUpdateFilesOnStepID(uint32_t stepHandle, int32_t jobNumber) {
  Node* jobNode = jobNodeFromJobNumber(jobNumber);
  if (Node* stepNode = stepNodeFromStepID(stepHandle, jobNode)) {
    const int result = addOrUpdateFilesOnStepNode(stepNode);
    FollowJobName(jobNode);
    return result;
  }
  addOrUpdateStepID(stepHandle, jobNumber);
  FollowJobName(jobNode);
  return jobNode ? 0 : kNoSuchJob;
}

int JobsTree::removeFilesOnStepNode(Node* stepNode) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  const Job* stepJob = JobOf(stepNode);
  if (!jobs || !stepJob) return 0;
  CModelLock lock;
  CJobTicket* ticket = jobs->FindJob(stepJob->jobNumber());
  CWorkflowStep* step = ticket ? ticket->GetStep(stepJob->jobStepID()) : nullptr;
  if (!step) return 0;
  const CFileList& files = step->GetFiles();
  // The step's files sent again unchanged are known without reading a row.
  // The usual case otherwise, the rows showing the first shown files in
  // their order (files added at the end have no row yet), is found without
  // building a set of names, and mostly without making a name: a row filled
  // from a file of the same fingerprint shows its name.
  if (stepJob->stepFilesFingerprint() ==
      ShownFilePrints(files, stepJob->jobStepID(), stepJob->jobNumber()))
    return 0;
  size_t shown = 0;
  bool inOrder = true;
  for (int i = 0; i < files.GetCount() && inOrder && shown < stepNode->ChildCount(); ++i) {
    CFileObject& file = *files.GetAt(i);
    if (!Visible(file)) continue;
    const Job* row = JobOf(stepNode->Child(shown));
    inOrder = row && (row->fileFingerprint() == filePrints_[shown] ||
                      row->hasJobName(FromClient(file.GetDisplayName(0))));
    ++shown;
  }
  if (inOrder && shown == stepNode->ChildCount()) return 0;
  std::unordered_set<std::string> names;
  for (int i = 0; i < files.GetCount(); ++i) {
    CFileObject& file = *files.GetAt(i);
    if (Visible(file)) names.insert(FromClient(file.GetDisplayName(0)));
  }
  // Every stale node at once, from the last: a push that removes files and
  // adds others leaves no row behind to wait for the next update.
  for (size_t c = stepNode->ChildCount(); c-- > 0;) {
    const Job* child = JobOf(stepNode->Child(c));
    if (!names.contains(child ? child->jobName() : std::string())) Remove(stepNode->Child(c));
  }
  return 0;
}

int JobsTree::removeFilesOnStepID(uint32_t stepHandle, int32_t jobNumber) {
  Node* jobNode = jobNodeFromJobNumber(jobNumber);
  if (!jobNode) return kNoSuchJob;
  if (Node* stepNode = stepNodeFromStepID(stepHandle, jobNode)) removeFilesOnStepNode(stepNode);
  return 0;
}

int JobsTree::refreshFilesOnStepNode(Node* stepNode) {
  CJobsDB_Batch* jobs = api_.impl() ? api_.impl()->jobs.get() : nullptr;
  const Job* stepJob = JobOf(stepNode);
  if (!jobs || !stepJob) return kNoSuchJob;
  const int32_t number = stepJob->jobNumber();
  const uint32_t handle = stepJob->jobStepID();
  CModelLock lock;
  CJobTicket* ticket = jobs->FindJob(number);
  if (!ticket) return kNoSuchJob;
  while (stepNode->ChildCount() > 0) Remove(stepNode->Child(stepNode->ChildCount() - 1));
  CWorkflowStep* step = ticket->GetStep(handle);
  if (!step) return 0;
  const CFileList& files = step->GetFiles();
  for (int i = 0; i < files.GetCount(); ++i) {
    CFileObject& file = *files.GetAt(i);
    if (Visible(file)) Insert(*stepNode, createJobObject(file, handle, number));
  }
  return 0;
}

std::shared_ptr<Job> JobsTree::createJobObject(CFileObject& file, uint32_t stepHandle,
                                               int32_t jobNumber) {
  auto job = std::make_shared<Job>();
  job->setJobItemType(Job::kFile);
  refreshJobObject(*job, file, stepHandle, jobNumber);
  return job;
}

int JobsTree::refreshJobObject(Job& target, CFileObject& file, uint32_t stepHandle,
                               int32_t jobNumber) {
  return FillFileRow(target, file, stepHandle, jobNumber,
                     FileRowFingerprint(file, stepHandle, jobNumber, api_.clientEncoding()));
}

int JobsTree::FillFileRow(Job& target, CFileObject& file, uint32_t stepHandle, int32_t jobNumber,
                          uint64_t fingerprint) {
  target.setFileFingerprint(fingerprint);
  target.setJobNumber(jobNumber);
  target.setJobStepID(stepHandle);
  target.setJobName(FromClient(file.GetDisplayName(0)));
  target.setJobFileName(FromClient(file.name));
  target.setJobJobSize(FromClient(file.GetPageSizeText(false, true)));
  target.setJobMediaSize(FromClient(file.GetMediaSizeText(false, true)));
  target.setJobOutputFileType(file.FileType());
  target.setJobOutputFileColor(file.colour);
  target.setJobOutputFilePageNo(file.pageNumber);
  const bool complete = file.IsPageFile() && file.IsFlagBit1Set();
  target.setJobIcon(jobdisplay::FileImage(file.FileType(), file.colour, complete));
  if (complete)
    target.setJobStatus(platform::LocalizedString("CLIENT_STRING_Complete", "Complete"));
  return 0;
}
