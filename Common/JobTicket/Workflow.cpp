/*
 * Holds a workflow as a tree of steps below a hot folder root, together with its settings, and
 * changes that tree. Steps refer to their parents by handle, so most methods first turn a handle
 * into a step by searching from the root, and whatever moves a step must also set its parent
 * handle. The step count and the file total are kept beside the tree and have to follow its
 * changes. An edit begins with a deep copy of the workflow, against which changes are detected and
 * from which they are undone. Sibling steps of the RIP and direct-output types can share one set
 * of settings.
 */
#include "Common/JobTicket/Workflow.h"

#include <algorithm>
#include <functional>

#include "Common/Actions/WFAction.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/WorkflowIcons.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"

namespace {

// Nested calls of SetSiblingsSynchronized return at once. The flag is kept
// per thread, so that the synchronisation thread and the main thread never
// silence each other.
thread_local bool t_synchronizingSiblings = false;

// HasSynchronizableSiblings turns the synchronised state off for a step of another type.
bool IsSynchronizableType(uint16_t type) {
  return type == steptype::kRip || type == steptype::kVaroRip || type == steptype::kDirectOutput;
}

// Tests a step before its sub-steps and returns the first match, so with duplicates the one
// nearest the front of the tree wins. A null start gives null, which lets callers pass the root
// unchecked.
CWorkflowStep* FindInTree(CWorkflowStep* start, const std::function<bool(CWorkflowStep&)>& match) {
  if (!start) return nullptr;
  if (match(*start)) return start;
  for (auto& s : start->GetSubSteps()) {
    if (CWorkflowStep* found = FindInTree(s.get(), match)) return found;
  }
  return nullptr;
}

// May be null, so the result needs a check. CanAddAction takes the model lock before the call and
// keeps it while it uses the action found.
CWFActionDB* Catalogue() {
  return CDbPointers::Instance().GetWFActionDB();
}

}  // namespace

// ---- Construction, copy, comparison -------------------------------------------------

CWorkflow::CWorkflow() = default;

CWorkflow::CWorkflow(const std::string& workflowName, int32_t workflowId, int32_t workflowPriority,
                     bool archiveJobs, int32_t workflowDeleteMode, int32_t workflowGetAhead)
    : name(workflowName),
      id(workflowId),
      priority(workflowPriority),
      archive(archiveJobs),
      deleteMode(workflowDeleteMode),
      getAhead(workflowGetAhead) {
  // The root has handle 0. Its masks have all bits set, so the mask test in
  // CWorkflowStep::CanAddAction passes for every action with a non-zero input mask.
  auto root = std::make_unique<CWorkflowStep>(kRootName, 0, 1, CWorkflowStep::kHotFolderId, this);
  root->inputMask = 0xFFFFFFFF;
  root->outputMask = 0xFFFFFFFF;
  CHotFolderParams(root->Area()).SetDefaults();
  root_ = std::move(root);
  stepCount_ = 1;
}

CWorkflow::~CWorkflow() = default;

// The steps are cloned with this workflow as their owner, so the two trees share no step.
// Assigning replaces the old tree, and pointers to its steps are no longer valid afterwards.
CWorkflow& CWorkflow::operator=(const CWorkflow& other) {
  if (this == &other) return *this;
  CopyFields(other);
  root_ = other.root_ ? other.root_->Clone(this) : nullptr;
  return *this;
}

CWorkflow& CWorkflow::operator=(CWorkflow&& other) {
  if (this == &other) return *this;
  CopyFields(other);
  root_ = std::move(other.root_);
  // The steps still name the other workflow as owner after the move. DissolveStep, for one,
  // refuses steps whose owner is not this workflow.
  if (root_) root_->SetOwner(this);
  // The other workflow has lost its tree, so its count must not go on describing it.
  other.stepCount_ = 0;
  return *this;
}

// editCount, editOwner and saved_ are left out on purpose of both assignments: the saved copy
// starts with no edit of its own, and restoring from it does not end the edit in progress. A new
// persistent field has to be added here, and to IsEqual if changing it should count as a change.
void CWorkflow::CopyFields(const CWorkflow& other) {
  name = other.name;
  id = other.id;
  enabled = other.enabled;
  disableOnError = other.disableOnError;
  priority = other.priority;
  outputOptions = other.outputOptions;
  nextHandle_ = other.nextHandle_;
  hotFolderPath_ = other.hotFolderPath_;
  secondFolderPath_ = other.secondFolderPath_;
  archive = other.archive;
  deleteMode = other.deleteMode;
  getAhead = other.getAhead;
  sendTo = other.sendTo;
  sendToWorkflow = other.sendToWorkflow;
  sendToWorkflowId = other.sendToWorkflowId;
  hotFolderPathChanged_ = other.hotFolderPathChanged_;
  countDown = other.countDown;
  stepCount_ = other.stepCount_;
  fileTotal = other.fileTotal;
}

// Paths are compared over their first kPathSize - 1 bytes, the length the Store methods keep. The
// target workflow's name counts only while sendTo is on. The fields enabled, nextHandle_,
// fileTotal and sendToWorkflowId are not compared, so a change in them alone leaves HasChanged
// false.
bool CWorkflow::IsEqual(const CWorkflow& other) const {
  if (name != other.name || id != other.id || priority != other.priority ||
      !(outputOptions == other.outputOptions) || disableOnError != other.disableOnError ||
      hotFolderPath_.substr(0, kPathSize - 1) != other.hotFolderPath_.substr(0, kPathSize - 1) ||
      secondFolderPath_.substr(0, kPathSize - 1) !=
          other.secondFolderPath_.substr(0, kPathSize - 1) ||
      archive != other.archive || deleteMode != other.deleteMode || getAhead != other.getAhead ||
      sendTo != other.sendTo || (sendTo && sendToWorkflow != other.sendToWorkflow) ||
      countDown != other.countDown || hotFolderPathChanged_ != other.hotFolderPathChanged_ ||
      stepCount_ != other.stepCount_)
    return false;
  // Two workflows without a tree are equal here; one with and one without are not.
  if (!root_ || !other.root_) return !root_ && !other.root_;
  return root_->IsEqual(*other.root_);
}

// Takes over settings and steps but keeps this workflow's identity: name, id and both folder paths
// stay. Of the output options only the number of copies is taken. The steps are clones, so the
// source is not affected by later edits.
void CWorkflow::CopySettingsFrom(const CWorkflow& source) {
  if (this == &source) return;
  enabled = source.enabled;
  disableOnError = source.disableOnError;
  priority = source.priority;
  outputOptions.copies = source.outputOptions.copies;
  nextHandle_ = source.nextHandle_;
  archive = source.archive;
  deleteMode = source.deleteMode;
  getAhead = source.getAhead;
  sendTo = source.sendTo;
  sendToWorkflow = source.sendToWorkflow;
  sendToWorkflowId = source.sendToWorkflowId;
  countDown = source.countDown;
  stepCount_ = source.stepCount_;
  root_ = source.root_ ? source.root_->Clone(this) : nullptr;
}

// ---- Editing ------------------------------------------------------------------------------

int CWorkflow::BeginEdit(int32_t owner) {
  // Edits do not nest: a second call fails, even from the same owner, until EndEdit brings the
  // count back to 0.
  if (editCount != 0) return kAlreadyEditing;
  editCount = 1;
  editOwner = owner;
  // The copy owns a cloned tree of its own, so edits to the live steps cannot reach it.
  saved_ = std::make_unique<CWorkflow>();
  *saved_ = *this;
  return 0;
}

// An owner of -1 ends the edit whoever began it. The changes stay in place; only the saved copy is
// dropped, so an undo has to come before this call.
int CWorkflow::EndEdit(int32_t owner) {
  if (editCount == 0) return kNotEditing;
  if (owner != -1 && owner != editOwner) return kOwnerMismatch;
  --editCount;
  editOwner = -1;
  saved_.reset();
  return 0;
}

// Moves the point of comparison to the present state: HasChanged gives false afterwards, and a
// later restore returns to here instead of the start of the edit.
void CWorkflow::MarkSaved() {
  if (saved_) *saved_ = *this;
}

bool CWorkflow::HasChanged() const {
  return saved_ && !IsEqual(*saved_);
}

// Tells by 1 or 0 whether there was anything to restore, while RevertToSaved reports a missing
// edit or copy as an error. Both keep the saved copy, so they can be called again, and both
// replace the whole tree, so step pointers must be looked up anew.
int CWorkflow::RestoreSaved() {
  if (!saved_) return 0;
  *this = *saved_;
  return 1;
}

int CWorkflow::RevertToSaved() {
  if (editCount == 0) return kNotEditing;
  if (!saved_) return kNoSavedCopy;
  *this = *saved_;
  return 0;
}

void CWorkflow::ClearEditState() {
  fileTotal = 0;
  editCount = 0;
}

// ---- Hot-folder path --------------------------------------------------------------------

int CWorkflow::SetHotFolderPath(const std::string& path) {
  // The longest path accepted has kPathSize - 1 bytes. A longer one changes nothing, not even the
  // changed flag.
  if (path.size() >= kPathSize) return kPathTooLong;
  hotFolderPath_ = path;
  // From now on FollowNameInHotFolderPath leaves the path alone, so a path set here survives a
  // renaming of the workflow.
  hotFolderPathChanged_ = true;
  return 0;
}

// Limits a long path to kPathSize - 1 bytes where SetHotFolderPath would reject it, and does not
// mark the path as changed, so it still follows the name.
void CWorkflow::StoreHotFolderPath(const std::string& path) {
  hotFolderPath_ = ClientTextWithin(path, kPathSize - 1);
}

void CWorkflow::StoreSecondFolderPath(const std::string& path) {
  secondFolderPath_ = ClientTextWithin(path, kPathSize - 1);
}

int CWorkflow::FollowNameInHotFolderPath() {
  // "." and ".." name no folder of their own: the path would leave its
  // parent folder.
  if (hotFolderPathChanged_ || name == "." || name == "..") return 0;
  // The last separator standing as a character: in Shift JIS the second
  // byte of ソ or 表 is a backslash too.
  const size_t slash = FindLastClientCharacter(hotFolderPath_, '\\');
  if (slash == std::string::npos) return 0;
  // Everything up to and including the separator is kept: "C:\Hot\Old" has it at 6, so seven
  // characters stay and the name "New" gives "C:\Hot\New". The length is checked on this local
  // text, so a path that is too long leaves the old one in place.
  std::string path = hotFolderPath_.substr(0, slash + 1) + name;
  if (path.size() >= kPathSize) return kPathTooLong;
  hotFolderPath_ = std::move(path);
  return 0;
}

bool CWorkflow::IsGroupingOn() {
  return root_ && CHotFolderParams(root_->Area()).IsGroupingOn();
}

std::string CWorkflow::GetGroupingName() {
  return root_ ? CHotFolderParams(root_->Area()).GetGroupingName() : std::string();
}

bool CWorkflow::IsScriptingOn() {
  return root_ && CHotFolderParams(root_->Area()).IsScriptingOn();
}

std::string CWorkflow::GetScriptName() {
  return root_ ? CHotFolderParams(root_->Area()).GetScriptName() : std::string();
}

// ---- Step tree ------------------------------------------------------------------------------

void CWorkflow::SetRoot(std::unique_ptr<CWorkflowStep> root) {
  root_ = std::move(root);
  // The new steps may come with another owner or none, so they are handed over before they are
  // counted.
  if (root_) root_->SetOwner(this);
  RecountSteps();
}

void CWorkflow::RecountSteps() {
  stepCount_ = root_ ? root_->CountSteps() : 0;
}

// A given start limits the search to its subtree and makes the workflow unnecessary; without one
// the search begins at the root. The step is set to null when nothing matches.
bool WFStepFromHandle(CWorkflow* workflow, uint32_t handle, CWorkflowStep*& step,
                      CWorkflowStep* start) {
  if (!start && workflow) start = workflow->GetRoot();
  step = FindInTree(start, [&](CWorkflowStep& s) { return s.GetHandle() == handle; });
  return step != nullptr;
}

CWorkflowStep* CWorkflow::StepFromHandle(uint32_t handle) {
  CWorkflowStep* step = nullptr;
  WFStepFromHandle(this, handle, step, nullptr);
  return step;
}

int CWorkflow::GetStepFromHandle(uint32_t handle, CWorkflowStep*& step) {
  step = StepFromHandle(handle);
  return step ? 0 : kNoSuchStep;
}

CWorkflowStep* CWorkflow::FindStepByType(uint16_t type) const {
  return FindInTree(root_.get(), [&](CWorkflowStep& s) { return s.GetType() == type; });
}

// CountSteps includes the step itself, hence the minus one.
int CWorkflow::GetSubStepCount(const CWorkflowStep& step) {
  return step.CountSteps() - 1;
}

// Takes out the step, or with allSiblings every sub-step of its parent, and lifts the sub-steps of
// what was taken out to the end of the parent's list. Dissolving B, which holds X and Y, in the
// list A, B, C leaves A, C, X, Y. Returns 1 if the tree changed. The step is destroyed on return,
// so the caller's pointer must not be used again.
int CWorkflow::DissolveStep(CWorkflowStep* step, bool allSiblings) {
  if (!step) return 0;
  // Handles are looked up within this workflow, so for a step of another workflow the same number
  // could name an unrelated parent.
  CWorkflowStep* parent =
      step->GetOwner() == this ? StepFromHandle(step->GetParentHandle()) : nullptr;
  if (!parent || parent == step) return 0;
  auto& list = parent->GetSubSteps();
  CWorkflowStep::SubSteps removed;
  for (size_t i = 0; i < list.size();) {
    if (allSiblings || list[i].get() == step) {
      // The step moves to the removed list before its place is erased, because erasing would
      // otherwise destroy it along with its sub-steps. The index stays put, as the next step has
      // slid into this position.
      removed.push_back(std::move(list[i]));
      list.erase(list.begin() + static_cast<long>(i));
    } else {
      ++i;
    }
  }
  if (removed.empty()) return 0;
  for (auto& r : removed) {
    for (auto& sub : r->GetSubSteps()) {
      sub->SetParentHandle(parent->GetHandle());
      list.push_back(std::move(sub));
    }
  }
  RecountSteps();
  return 1;
}

// Checks whether an action may go below a parent, as a further sub-step or, with insert, between
// the parent and its present sub-steps. Nothing is changed; 0 means yes.
int CWorkflow::CanAddAction(uint32_t actionId, uint32_t parentHandle, bool insert) {
  if (stepCount_ >= kMostSteps) return kStepLimit;
  CWorkflowStep* parent = StepFromHandle(parentHandle);
  if (!parent) return kNoSuchStep;
  // The lock lasts to the end of the method, since the action pointers are used in the tests below
  // as well.
  CModelLock lock;
  CWFActionDB* catalogue = Catalogue();
  const CWFAction* action = catalogue ? catalogue->GetAction(actionId) : nullptr;
  if (!action) return kNoSuchAction;
  if (!parent->CanAddAction(*action)) return kCannotLink;
  const auto& subs = parent->GetSubSteps();
  if (subs.empty()) return 0;
  const CWFAction* firstAction = subs.front()->GetAction();
  if (!firstAction) return kNoSuchAction;
  // An inserted action takes over the present sub-steps, so it has to link to the first of them as
  // well as to the parent.
  if (insert) return action->CanLinkTo(*firstAction) ? 0 : kCannotLink;
  // The XOR exceeds 0xFFFF when the upper halves of the two ids differ. 0x00020001 and 0x00020005
  // give 4 and pass; 0x00030001 and 0x00020001 give 0x10000 and fail.
  if ((actionId ^ subs.front()->GetStepId()) > 0xFFFF || action->GetType() == steptype::kPauseOnly)
    return kCannotLink;
  // An output action may stand beside others with no further condition. Any other action needs a
  // sibling that already has the very same id.
  if (action->GetType() == steptype::kOutput) return 0;
  for (const auto& s : subs) {
    if (s->GetStepId() == actionId) return 0;
  }
  return kCannotLink;
}

// Does not test whether the action fits; CanAddAction answers that beforehand. Only the step limit
// and the parent are checked here.
int CWorkflow::AddStepFromAction(const CWFAction& action, uint32_t parentHandle, int index,
                                 uint32_t& newHandle, bool insert) {
  if (stepCount_ >= kMostSteps) return kStepLimit;
  // The handle is drawn before the parent is looked up, so it is used up, and newHandle is set,
  // even when the parent is unknown. Gaps in the numbering are therefore normal.
  const uint32_t handle = nextHandle_++;
  newHandle = handle;
  CWorkflowStep* parent = StepFromHandle(parentHandle);
  if (!parent) return kNoSuchStep;
  auto step = std::make_unique<CWorkflowStep>(action.GetStepName(), handle, action.GetKind(),
                                              action.GetActionId(), this);
  step->inputMask = action.inputMask;
  step->outputMask = action.outputMask;
  step->SetParentHandle(parent->GetHandle());
  auto& list = parent->GetSubSteps();
  // The unique_ptr is moved into the list below, so a plain pointer is kept for the call after
  // that.
  CWorkflowStep* added = step.get();
  if (insert) {
    // The present sub-steps all move below the new step, which then stands alone under the parent.
    // The list is cleared because it holds only emptied pointers by then.
    for (auto& sub : list) {
      sub->SetParentHandle(handle);
      step->GetSubSteps().push_back(std::move(sub));
    }
    list.clear();
    list.push_back(std::move(step));
  } else if (index < 0 || static_cast<size_t>(index) >= list.size()) {
    // A negative index, or one past the end, means appending.
    list.push_back(std::move(step));
  } else {
    list.insert(list.begin() + index, std::move(step));
  }
  ++stepCount_;
  added->UpdateDeviceParams(true);
  // A step added beside synchronised siblings takes over the settings of the first one. After an
  // insert the step has no siblings, so nothing is copied.
  if (HasSynchronizableSiblings(handle) && list.front()->IsSynchronized())
    CopyToSynchronizedSiblings(handle, true);
  return 0;
}

// The step keeps the handle, kind and masks it was received with, and the limit comes from the
// caller instead of kMostSteps. The parent must already be in the tree, so steps have to arrive
// parents first.
int CWorkflow::InsertReceivedStep(const ReceivedStep& r, int limit) {
  if (stepCount_ >= limit) return kStepLimit;
  CWorkflowStep* parent = StepFromHandle(r.parentHandle);
  if (!parent) return kNoSuchStep;
  auto step = std::make_unique<CWorkflowStep>(r.name, r.handle, r.kind, r.stepId, this);
  step->inputMask = r.inputMask;
  step->outputMask = r.outputMask;
  step->SetParentHandle(parent->GetHandle());
  auto& list = parent->GetSubSteps();
  if (r.index < 0 || static_cast<size_t>(r.index) >= list.size())
    list.push_back(std::move(step));
  else
    list.insert(list.begin() + r.index, std::move(step));
  ++stepCount_;
  return 0;
}

int CWorkflow::CanRemoveStep(uint32_t handle) {
  CWorkflowStep* step = StepFromHandle(handle);
  if (!step) return kNoSuchStep;
  if (step->GetType() == steptype::kHotFolder) return kHotFolderStays;
  // A step with nothing below it can go without further tests. Otherwise its sub-steps would move
  // up, so the parent must accept the action of the first of them.
  if (step->GetSubSteps().empty()) return 0;
  CModelLock lock;
  const CWFAction* firstAction = step->GetSubSteps().front()->GetAction();
  // Without an action for the first sub-step there is nothing to test against, and the removal is
  // allowed.
  if (!firstAction) return 0;
  CWorkflowStep* parent = StepFromHandle(step->GetParentHandle());
  if (!parent || parent == step) return kNoSuchStep;
  return parent->CanAddAction(*firstAction) ? 0 : kCannotLink;
}

// Looks for the step among the sub-steps of others, so the root can never be removed here. Returns
// 1 if a step was removed and 0 if the handle was not found.
int CWorkflow::RemoveStep(uint32_t handle) {
  CWorkflowStep* parent = FindInTree(root_.get(), [&](CWorkflowStep& s) {
    for (const auto& sub : s.GetSubSteps()) {
      if (sub->GetHandle() == handle) return true;
    }
    return false;
  });
  if (!parent) return 0;
  auto& list = parent->GetSubSteps();
  const auto at = std::find_if(list.begin(), list.end(),
                               [&](const auto& s) { return s->GetHandle() == handle; });
  // Taking ownership first keeps the step and its sub-steps alive after its place in the list is
  // erased.
  std::unique_ptr<CWorkflowStep> step = std::move(*at);
  list.erase(at);
  // While siblings remain, the step goes with its whole subtree. Only a lone sub-step hands its
  // own sub-steps up to the parent.
  if (!list.empty()) {
    stepCount_ -= step->CountSteps();
    return 1;
  }
  int deleted = 1;
  for (auto& sub : step->GetSubSteps()) {
    // Sub-steps that share no mask bit with the parent, and pause-only steps, are not lifted and
    // disappear with everything below them. If one sub-step is lifted and another with two steps
    // in its subtree is not, deleted becomes 1 + 2 = 3.
    if ((sub->inputMask & parent->outputMask) != 0 && sub->GetType() != steptype::kPauseOnly) {
      sub->SetParentHandle(parent->GetHandle());
      list.push_back(std::move(sub));
    } else {
      deleted += sub->CountSteps();
    }
  }
  stepCount_ -= deleted;
  return 1;
}

// Adds one byte per step to the length of its text: two steps of 10 and 20 bytes give 32. A null
// start means the whole tree.
size_t CWorkflow::GetParamTextSize(const CWorkflowStep* start) const {
  const CWorkflowStep* from = start ? start : root_.get();
  if (!from) return 0;
  size_t total = from->DeviceSettings().ToJson().size() + 1;
  for (const auto& s : from->GetSubSteps()) total += GetParamTextSize(s.get());
  return total;
}

// Visits a step before its sub-steps, so the first step in tree order fills a section of the
// answer and later ones find it taken. The first error ends the walk.
int CWorkflow::WriteStepOverrides(const cJSON* request, cJSON* answer, CWorkflowStep* start) {
  CWorkflowStep* from = start ? start : root_.get();
  if (!from) return 0;
  if (const int err = from->WriteOverrides(request, answer)) return err;
  for (auto& s : from->GetSubSteps()) {
    if (const int err = WriteStepOverrides(request, answer, s.get())) return err;
  }
  return 0;
}

int32_t CWorkflow::GetStepIcon(uint32_t handle, bool asImageId) {
  CWorkflowStep* step = StepFromHandle(handle);
  return step ? CWorkflowIconManager::OutputIconOf(*step, asImageId, 0) : 0;
}

// ---- Step files ---------------------------------------------------------------------------------

int CWorkflow::AddFileToStep(uint32_t handle, std::unique_ptr<CFileObject> file) {
  CWorkflowStep* step = StepFromHandle(handle);
  // The file was passed by value, so it is destroyed here if the step is unknown.
  if (!step) return kNoSuchStep;
  step->AddFile(std::move(file), true);
  ++fileTotal;
  return 0;
}

int CWorkflow::ReplaceFileInStep(uint32_t handle, std::unique_ptr<CFileObject> file) {
  CWorkflowStep* step = StepFromHandle(handle);
  if (!step) return kNoSuchStep;
  // The file total is left as it is, since a replacement is not counted as an addition.
  step->ReplaceFile(std::move(file));
  return 0;
}

int CWorkflow::AppendFilesToStep(uint32_t handle, const CFileList& files) {
  CWorkflowStep* step = StepFromHandle(handle);
  if (!step) return kNoSuchStep;
  step->AppendFiles(files);
  fileTotal += files.GetCount();
  return 0;
}

int CWorkflow::AddSecondListFile(uint32_t handle, std::unique_ptr<CFileObject> file) {
  CWorkflowStep* step = StepFromHandle(handle);
  if (!step) return kNoSuchStep;
  // The second list does not enter the file total here.
  step->AddSecondListFile(std::move(file));
  return 0;
}

int CWorkflow::CopyFlaggedFilesToSecondList(uint32_t handle, const CFileList& files) {
  CWorkflowStep* step = StepFromHandle(handle);
  if (!step) return kNoSuchStep;
  step->CopyFlaggedFiles(files);
  return 0;
}

// Counts the files afresh from the tree and stores the result, which replaces the running total
// kept by the adding methods.
int CWorkflow::CountFiles() {
  fileTotal = root_ ? root_->CountFiles() : 0;
  return fileTotal;
}

// ---- Sibling synchronisation
// ---------------------------------------------------------------------

bool CWorkflow::GetFirstSibling(uint32_t handle, uint32_t& first) {
  CWorkflowStep* step = StepFromHandle(handle);
  CWorkflowStep* parent = step ? step->GetParent() : nullptr;
  // An only sub-step has no siblings. In that case, and for an unknown handle, first keeps
  // whatever the caller put in it.
  if (!parent || parent->GetSubSteps().size() < 2) return false;
  first = parent->GetSubSteps().front()->GetHandle();
  return true;
}

// Also true for a step without siblings and for an unknown handle.
bool CWorkflow::IsFirstSibling(uint32_t handle) {
  uint32_t first = 0;
  return !GetFirstSibling(handle, first) || first == handle;
}

// This is more than a question: a step with siblings but of another type has its synchronised
// state switched off on the way.
bool CWorkflow::HasSynchronizableSiblings(uint32_t handle) {
  CWorkflowStep* step = StepFromHandle(handle);
  CWorkflowStep* parent = step ? step->GetParent() : nullptr;
  if (!parent || parent->GetSubSteps().size() < 2) return false;
  if (IsSynchronizableType(step->GetType())) return true;
  step->SetSynchronized(false, false);
  return false;
}

// True as well where there is nothing to synchronise, so a true result does not prove that the
// step has siblings.
bool CWorkflow::CanSiblingsShareSettings(uint32_t handle) {
  if (!HasSynchronizableSiblings(handle)) return true;
  CWorkflowStep* step = StepFromHandle(handle);
  return step->CanShareWithSiblings();
}

// Switches every sub-step of the same parent, the given one included, without looking at their
// types.
void CWorkflow::SetSiblingsSynchronized(uint32_t handle, bool on) {
  if (t_synchronizingSiblings) return;
  CWorkflowStep* step = StepFromHandle(handle);
  CWorkflowStep* parent = step ? step->GetParent() : nullptr;
  if (!parent) return;
  t_synchronizingSiblings = true;
  for (auto& s : parent->GetSubSteps()) s->SetSynchronized(on, false);
  t_synchronizingSiblings = false;
}

void CWorkflow::CopyToSynchronizedSiblings(uint32_t handle, bool fromFirst) {
  if (!HasSynchronizableSiblings(handle)) return;
  CWorkflowStep* step = StepFromHandle(handle);
  CWorkflowStep* parent = step->GetParent();
  // The settings come from the first sibling or from the given step. The source must itself be
  // synchronised, otherwise nothing is copied.
  const CWorkflowStep* source = fromFirst ? parent->GetSubSteps().front().get() : step;
  if (!source->IsSynchronized()) return;
  for (auto& s : parent->GetSubSteps()) s->CopySettingsFrom(*source);
}

// ---- Output options and readiness ------------------------------------------------------

bool CWorkflow::SupportsOutputOptions(bool onlyWithFiles) {
  return FirstOutputOptionsStep(onlyWithFiles) != nullptr;
}

// First and last refer to the path chosen by FindOutputOptionsSteps, from the root downwards;
// parallel branches off that path are not considered.
CWorkflowStep* CWorkflow::FirstOutputOptionsStep(bool onlyWithFiles) {
  CWorkflowStep *first = nullptr, *last = nullptr;
  if (root_) root_->FindOutputOptionsSteps(onlyWithFiles, first, last);
  return first;
}

CWorkflowStep* CWorkflow::LastOutputOptionsStep(bool onlyWithFiles) {
  CWorkflowStep *first = nullptr, *last = nullptr;
  if (root_) root_->FindOutputOptionsSteps(onlyWithFiles, first, last);
  return last;
}

// Follows the first sub-step of each level only, as does HasDisabledActions. Without a root both
// give false.
bool CWorkflow::HasOfflineActions() const {
  return root_ && root_->FirstPathHasOffline();
}

bool CWorkflow::HasDisabledActions() const {
  return root_ && root_->FirstPathHasDisabled();
}
