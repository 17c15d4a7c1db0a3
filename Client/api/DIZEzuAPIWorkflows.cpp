// The facade's workflow operations: the workflow column's objects, the
// workflow menu's checks and commands, the name rule, the editing of the
// workflow editor and what it needs to show a step and the general tab.

#include <algorithm>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/JobDisplay.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/WorkflowRenderEngine.h"
#include "Client/kit/logic/ObjectTree.h"
#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/JobTicket/JobTicket.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Utility/Utility.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/log/Log.h"

namespace {

// A method that answers with an id or a list index returns these codes through the same int, so
// they have to stay below 0: selectWorkflowNumber gives an index from 0 up or kUnknownWorkflow,
// and createNewWorkflow gives the new workflow's id or a negative code.
constexpr int kUnknownWorkflow = -23008;
constexpr int kUnknownJob = -24003;
constexpr int kMissingAtEnd = -23030;
constexpr int kMissingForAdd = -23013;
constexpr int kNotCreated = -23017;
constexpr int kInvalidName = -23029;
// Passed as the client to LockForEdit and to every UnlockWorkflow call below. The two sides must
// keep using the same value, since the lock is taken and given back in this one name.
constexpr int32_t kThisClient = -1;
// The child position that appends a new step as the last sub-step.
constexpr int kAppend = 123456;
// The word a duplicate's name receives.
constexpr const char* kCopyWord = "copy";

}  // namespace

// Takes no lock itself and returns a pointer into the model, so the callers hold a CModelLock
// before the call and for as long as they use the result. The number is a job's when jobWorkflow
// is set and a workflow's id otherwise. Null stands for an unknown number as well as for a core or
// database that is not there, so a non-null result also proves that impl_ and the database asked
// are set.
CWorkflow* DIZEzuAPI::FindWorkflow(int32_t number, bool jobWorkflow) const {
  if (!impl_) return nullptr;
  if (jobWorkflow) {
    CJobTicket* ticket = impl_->jobs ? impl_->jobs->FindJob(number) : nullptr;
    return ticket ? &ticket->workflow : nullptr;
  }
  return impl_->workflows ? impl_->workflows->GetWorkflow(number) : nullptr;
}

// ---- The workflow column ----------------------------------------------------------------

int DIZEzuAPI::refreshWorkflowObject(WorkflowObj& object, int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  // Leaves before the object is touched: the row of a workflow that is gone keeps its last values.
  if (!w) return kUnknownWorkflow;
  // The name and the step flags come from the stored side, so that a rename or a step still being
  // edited does not show in the column. The id, the edit count and the enabled state are read from
  // the workflow itself.
  const CWorkflow& stored = w->Stored();
  object.workflowName = FromClient(stored.name);
  object.workflowID = w->id;
  object.locked = w->editCount != 0;
  object.actionsOffline = stored.HasOfflineActions();
  object.actionsDisabled = stored.HasDisabledActions();
  object.workflowEnabled = w->IsEnabled();
  // Worked out from the four flags set just above, so it has to stay after them.
  object.wfIcon = wfrules::WorkflowStateImage(object.workflowEnabled, object.actionsOffline,
                                              object.locked, object.actionsDisabled);
  return 0;
}

// Copies the ids out under the lock, so that callers can loop without holding it. A workflow may
// therefore vanish between this call and its turn in the loop; refreshWorkflowObject looks each id
// up again and answers kUnknownWorkflow for such a one.
std::vector<int32_t> DIZEzuAPI::StoredWorkflowIds() const {
  std::vector<int32_t> ids;
  CModelLock lock;
  if (impl_ && impl_->workflows) {
    for (const auto& w : impl_->workflows->GetWorkflowList()) ids.push_back(w->id);
  }
  return ids;
}

int DIZEzuAPI::workflowsAllToMutableArray(
    std::vector<std::shared_ptr<WorkflowObj>>& objects) const {
  int result = 0;
  for (int32_t id : StoredWorkflowIds()) {
    auto object = std::make_shared<WorkflowObj>();
    result = refreshWorkflowObject(*object, id);
    // Appends to whatever the vector already holds, and passes over an id whose workflow has gone
    // since the ids were read.
    if (result == 0) objects.push_back(std::move(object));
  }
  return result;
}

namespace {

// The content's one object of the id; null when there is none, or (an
// internal error) more than one.
std::shared_ptr<WorkflowObj> ObjectOfWorkflow(int32_t workflowId,
                                              const ckit::ArrangedArray& controller) {
  std::shared_ptr<WorkflowObj> found;
  for (const auto& object : controller.Content()) {
    auto w = std::dynamic_pointer_cast<WorkflowObj>(object);
    if (!w || w->workflowID != workflowId) continue;
    // The search goes on after the first hit just to find a second one: acting on either of two
    // rows for one workflow would be arbitrary.
    if (found) {
      platform::LogLine("Error, more than one WorkflowID exists in the system");
      return nullptr;
    }
    found = std::move(w);
  }
  return found;
}

}  // namespace

int DIZEzuAPI::selectWorkflowNumber(int32_t workflowId, const ckit::ArrangedArray& controller) {
  const auto object = ObjectOfWorkflow(workflowId, controller);
  // Index 0 is a valid first row, so a miss is -1 and the test below is for 0 or more. An object
  // that is in the content but for which IndexOf gives a negative index counts as unknown too.
  const int index = object ? controller.IndexOf(object.get()) : -1;
  return index >= 0 ? index : kUnknownWorkflow;
}

int DIZEzuAPI::removeWorkflowNumber(int32_t workflowId, ckit::ArrangedArray& controller) {
  const auto object = ObjectOfWorkflow(workflowId, controller);
  if (!object) return kUnknownWorkflow;
  // Takes away the row object only; the workflow database is not touched.
  controller.RemoveObject(object.get());
  return 0;
}

int DIZEzuAPI::updateWorkflowNumber(int32_t workflowId, ckit::ArrangedArray& controller,
                                    bool rearrange) const {
  int result = 0;
  if (const auto object = ObjectOfWorkflow(workflowId, controller)) {
    // Refreshes the existing object in place, so whoever holds it sees the new values. If the
    // workflow is gone, the row stays as it was and the code is returned; taking the row out is
    // the work of removeWorkflowNumber.
    result = refreshWorkflowObject(*object, workflowId);
  } else {
    // Only a workflow that exists gets an object.
    auto added = std::make_shared<WorkflowObj>();
    result = refreshWorkflowObject(*added, workflowId);
    if (result == 0) controller.AddObject(std::move(added));
  }
  if (rearrange) controller.RearrangeObjects();
  return result;
}

int DIZEzuAPI::updateAllWorkflowsInArrayController(ckit::ArrangedArray& controller) const {
  int result = 0;
  // Rearranging is held back for each id and done once after the loop. The loop runs over the ids
  // in the database, so a row whose workflow no longer exists is neither updated nor removed here.
  for (int32_t id : StoredWorkflowIds()) result = updateWorkflowNumber(id, controller, false);
  controller.RearrangeObjects();
  return result;
}

std::optional<std::string> DIZEzuAPI::workflowNameForID(int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  if (!w) return std::nullopt;
  // The stored name, as the workflow column shows it; editedWorkflowName gives the one that may
  // carry an unsaved rename.
  return FromClient(w->Stored().name);
}

std::optional<std::string> DIZEzuAPI::editedWorkflowName(int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  if (!w) return std::nullopt;
  return FromClient(w->name);
}

std::optional<std::string> DIZEzuAPI::copyWorkflowHotFolderPath(int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  if (!w) return std::nullopt;
  return FromClient(w->Stored().GetHotFolderPath());
}

bool DIZEzuAPI::getHotFolderFSRef(FSRef* ref, int32_t workflowId) const {
  if (!ref) return false;
  std::string path;
  {
    CModelLock lock;
    const CWorkflow* w = FindWorkflow(workflowId, false);
    if (!w) return false;
    // Copies the path out so that the inner block can end and release the model lock before the
    // path is matched against the disk, which may be slow.
    path = w->Stored().GetHotFolderPath();
  }
  // Split and matched with the names on disk in UTF-8: in Shift JIS the
  // second byte of ソ or 表 is a backslash.
  return CUtility::PathToFSRef(true, FromClient(path), *ref);
}

// ---- Checks ----------------------------------------------------------------------------------

bool DIZEzuAPI::canCreateNewWorkflow() const {
  return canUserCreateWorkflows();
}

bool DIZEzuAPI::canDuplicateWorkflowID(int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  // Needs both rights, the one to create and the one to change, where deleting needs only the
  // second. A workflow under edit, with an edit count other than 0, can be neither duplicated nor
  // deleted.
  return w && w->editCount == 0 && canUserCreateWorkflows() && canUserModifyAndDeleteWorkflows();
}

bool DIZEzuAPI::canDeleteWorkflowID(int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  return w && w->editCount == 0 && canUserModifyAndDeleteWorkflows();
}

bool DIZEzuAPI::canEnableWorkflowID(int32_t workflowId) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  // An unknown id gives false, the same answer as for a workflow that is enabled already. No user
  // right is asked for here.
  return w && !w->IsEnabled();
}

bool DIZEzuAPI::canDisEnableAllWorkflows() const {
  CModelLock lock;
  return impl_ && impl_->workflows && impl_->workflows->GetCount() > 0;
}

bool DIZEzuAPI::canEditWorkflow(int32_t workflowId) const {
  if (workflowId < 0) return false;
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(workflowId, false);
  // An id from 0 up that is not in the database passes the edit test, so true does not prove that
  // the workflow exists. canLockWorkflowForEdit adds that lookup.
  return (!w || w->editCount == 0) && canUserModifyAndDeleteWorkflows();
}

bool DIZEzuAPI::canLockWorkflowForEdit(int32_t number, bool jobWorkflow) const {
  if (!impl_) return false;
  // CanEditJob answers with a code, 0 meaning that editing is allowed. The user's right is tested
  // before it.
  if (jobWorkflow) return impl_->jobs && canUserEditJobs() && impl_->jobs->CanEditJob(number) == 0;
  // canEditWorkflow takes the model lock again while this one is held, so CModelLock has to allow
  // nesting on one thread. Holding it across both calls makes them judge the same state of the
  // model.
  CModelLock lock;
  return FindWorkflow(number, false) && canEditWorkflow(number);
}

// Puts a refused lock into words by looking at the model as it is now, not as it was at the
// refusal. The user's right comes first, then whether the job or workflow still exists, then a
// lock or state seen here, and only last the server's code. An empty text means that no cause is
// left to name, for instance because the other client has finished since.
std::string DIZEzuAPI::lockRefusalCause(int32_t number, bool jobWorkflow, int32_t refusal) const {
  if (!impl_) return "the client is not connected to the server";
  const std::string editing = "another client is editing it";
  if (jobWorkflow) {
    const std::string job = "job " + std::to_string(number);
    if (!canUserEditJobs()) return "this user may not edit jobs";
    CModelLock lock;
    const CJobTicket* ticket = impl_->jobs ? impl_->jobs->FindJob(number) : nullptr;
    if (!ticket) return job + " is no longer on the server";
    const std::string state = job + " is " + jobdisplay::StateName(ticket->GetState()) +
                              ", a state that allows no editing";
    switch (impl_->jobs->CanEditJob(number)) {
      case joberr::kLocked:
        return job + " is locked: another client, or another window of this one, is editing it";
      case joberr::kState:
        return state;
      default:
        break;
    }
    // Refused for a lock or a state this client sees, which has gone since.
    if (refusal == joberr::kState || refusal == joberr::kLockState || refusal == joberr::kLocked)
      return {};
  } else {
    if (!canUserModifyAndDeleteWorkflows()) return "this user may not change workflows";
    CModelLock lock;
    const CWorkflow* w = FindWorkflow(number, false);
    if (!w) return "the workflow is no longer on the server";
    if (w->IsEditing()) return editing;
    // Another client's edit, given back since.
    if (refusal == CWorkflow::kAlreadyEditing || refusal == qoerr::kEditOwnerMismatch) return {};
  }
  if (refusal != 0) {
    std::string words = CErrorMessage::TextForCode(refusal);
    // The text goes inside brackets in the middle of a sentence, so its full stop is dropped: a
    // text "Not allowed." would give "the server refused the lock (Not allowed)".
    if (!words.empty() && words.back() == '.') words.pop_back();
    return "the server refused the lock (" + words + ")";
  }
  return {};
}

bool DIZEzuAPI::canRemoveStep(uint32_t stepHandle, uint32_t number, bool jobWorkflow) const {
  CModelLock lock;
  CWorkflow* w = FindWorkflow(static_cast<int32_t>(number), jobWorkflow);
  // CanRemoveStep answers 0 when the step may go, so 0 becomes true here.
  return w && w->CanRemoveStep(stepHandle) == 0;
}

// ---- Commands --------------------------------------------------------------------------------

int DIZEzuAPI::createNewWorkflow(const std::string& name, bool* madeNotListed) {
  // Set before the first return, so that the caller reads a definite value on every path.
  if (madeNotListed) *madeNotListed = false;
  if (!impl_ || !impl_->workflows) return kNotCreated;
  const std::string clientName = ToClient(name);
  {
    CModelLock lock;
    // An early test against the names this client knows. The lock is released before the request
    // to the server, so the name can still be taken in between, and the result of CreateWorkflow
    // decides.
    if (impl_->workflows->FindWorkflowByName(clientName)) return kNotCreated;
  }
  CWorkflow* made = nullptr;
  const int result = impl_->workflows->CreateWorkflow(clientName, made, madeNotListed);
  // Not created says why: a server that could not be reached, or the code
  // it refused the name with (a status of the server's above 0 would read
  // as an id).
  if (result != 0) return result < 0 ? result : kNotCreated;
  CModelLock lock;
  // The id is read by looking the name up again under the lock, not through the pointer that
  // CreateWorkflow filled in while no lock was held. Should the workflow have gone by then, the
  // answer is kNotCreated.
  const CWorkflow* created = impl_->workflows->FindWorkflowByName(clientName);
  return created ? created->id : kNotCreated;
}

std::string DIZEzuAPI::duplicateNameForWorkflowID(int32_t workflowId) const {
  std::string name;
  {
    CModelLock lock;
    const CWorkflow* w = FindWorkflow(workflowId, false);
    // The empty text for an unknown workflow is what duplicateWorkflowID turns into
    // kUnknownWorkflow.
    if (!w) return {};
    name = FromClient(w->name);
  }
  // The rule itself lives in DuplicateName; it is given two tests. The first accepts a candidate
  // that validateWorkflowName passes, free names included, and the second measures it in bytes of
  // the client encoding, the unit of the server's limit. The model lock is released by now, and
  // each validation takes its own.
  return wfrules::DuplicateName(
      name, kCopyWord,
      [&](const std::string& candidate) {
        return validateWorkflowName(candidate, workflowId) == 0;
      },
      [&](const std::string& candidate) { return ToClient(candidate).size(); });
}

int DIZEzuAPI::duplicateWorkflowID(int32_t workflowId, std::string* serverHolds) {
  if (serverHolds) serverHolds->clear();
  const std::string name = duplicateNameForWorkflowID(workflowId);
  // A name that is not empty proves that the workflow was found, and with it that impl_ and the
  // workflow database are set; the call below relies on that.
  if (name.empty()) return kUnknownWorkflow;
  // Read before the request, for the messages only; the source may be gone once the server has
  // answered.
  const std::string source = workflowNameForID(workflowId).value_or("");
  CWorkflowDB::CopyHeld held = CWorkflowDB::CopyHeld::kAsSaid;
  const int result = impl_->workflows->DuplicateWorkflow(workflowId, ToClient(name), held);
  // What the copy holds is told apart from the result: the text is built from held alone, whether
  // or not result is 0.
  if (!serverHolds) return result;
  const std::string copy = "the copy \"" + name + "\"";
  const std::string steps = "the settings and steps of \"" + source + "\"";
  // A copy without the source's steps would take jobs from its hot folder
  // and run them through nothing: it is named.
  const std::string check = " Check it, or delete it, before it takes jobs.";
  switch (held) {
    case CWorkflowDB::CopyHeld::kAsSaid:
      break;
    case CWorkflowDB::CopyHeld::kMaybeBare:
      *serverHolds = copy + " may hold only its hot folder step, without " + steps + "." + check;
      break;
    case CWorkflowDB::CopyHeld::kBare:
      *serverHolds = "the server made " + copy +
                     ", but the client could not read it back: the copy holds only its hot "
                     "folder step, without " +
                     steps + "." + check;
      break;
    case CWorkflowDB::CopyHeld::kLockNotGivenBack:
      *serverHolds = copy + " holds " + steps +
                     ", but the server did not confirm that its lock was given back: other "
                     "clients may find it locked.";
      break;
  }
  if (!serverHolds->empty())
    *serverHolds = "Duplicate Workflow of \"" + source + "\": " + *serverHolds;
  return result;
}

int DIZEzuAPI::deleteWorkflowID(int32_t workflowId, bool* deleteSent) {
  if (deleteSent) *deleteSent = false;
  {
    CModelLock lock;
    // A workflow that is gone already counts as deleted and gives 0. A caller that must know
    // whether a request went out reads deleteSent, which is still false here. The lookup also
    // proves the database pointer used below, and the lock ends before the request.
    if (!FindWorkflow(workflowId, false)) return 0;
  }
  return impl_->workflows->DeleteWorkflow(workflowId, false, deleteSent);
}

int DIZEzuAPI::enableWorkflowID(int32_t workflowId, bool state) {
  {
    CModelLock lock;
    // As in deleteWorkflowID, an unknown workflow is no error: there is nothing left to switch.
    if (!FindWorkflow(workflowId, false)) return 0;
  }
  return impl_->workflows->EnableWorkflow(workflowId, state ? 1 : 0, false);
}

int DIZEzuAPI::disEnableAllWorkflows(bool state) {
  if (impl_ && impl_->workflows) impl_->workflows->SetAllEnabled(state ? 1 : 0);
  return 0;
}

int DIZEzuAPI::validateWorkflowName(const std::string& name, int32_t workflowId) const {
  // Shares every rule with workflowNameRefusal, so that the code and the sentence shown to the
  // user cannot disagree. A new rule belongs there, not here.
  return workflowNameRefusal(name, workflowId).empty() ? 0 : kInvalidName;
}

// Returns the sentence for the first rule the name breaks, or an empty text for a usable name. The
// order matters: the byte count and the character rules need the converted name, and only the last
// test needs the database and the model lock.
std::string DIZEzuAPI::workflowNameRefusal(const std::string& name, int32_t workflowId) const {
  if (name.empty()) return "A workflow needs a name.";
  // Counts characters, while the limit further down counts bytes after conversion. The two differ:
  // 40 kanji are 40 characters here but 80 bytes in Shift JIS, so a name can pass this test and
  // fail that one.
  if (wfrules::CharacterCount(name) > 63) return "A workflow name has at most 63 characters.";
  // A name the client encoding cannot hold counts as empty. Only the checked
  // conversion tells: a text that fails it comes back unconverted, and under
  // Shift JIS its UTF-8 bytes fail to read back too, so that a round trip
  // gives the name again.
  const std::optional<std::string> checked = ToClientChecked(name);
  if (!checked) return "The name holds characters that the client's text encoding cannot hold.";
  const std::string& clientName = *checked;
  // The server's field holds bytes: a longer name would arrive cut, maybe
  // inside a character.
  if (clientName.size() > CWorkflowDB::kMostNameBytes)
    return "A workflow name takes at most " + std::to_string(CWorkflowDB::kMostNameBytes) +
           " bytes in the client's text encoding; this one takes " +
           std::to_string(clientName.size()) + ".";
  if (!CWorkflowDB::IsValidName(clientName))
    return "A workflow name may not end in a blank, nor hold any of : * / \\ < > ? \" |.";
  CModelLock lock;
  if (!impl_ || !impl_->workflows) return "The client is not connected to the server.";
  if (!impl_->workflows->IsNameAvailable(clientName, workflowId))
    return "A workflow of that name exists.";
  return {};
}

// ---- Editing ---------------------------------------------------------------------------------

namespace {

// The send-to workflow the editor's list chose, by its id; null when that
// is not known. `gone` tells one deleted since.
const CWorkflow* SendToTarget(const CWorkflow& w, const CWorkflowDB* workflows, bool& gone) {
  gone = false;
  // Null with gone still false means that the target cannot be looked up, as when only a name is
  // known; callers then leave the name as it is. Null with gone true means that an id is known but
  // its workflow no longer exists. The pointer returned is good only while the caller holds the
  // model lock.
  if (!w.sendToWorkflowId || !workflows) return nullptr;
  const CWorkflow* target = workflows->GetWorkflow(*w.sendToWorkflowId);
  gone = !target;
  return target;
}

}  // namespace

std::string DIZEzuAPI::sendToRefusal(int32_t number, bool jobWorkflow) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(number, jobWorkflow);
  bool gone = false;
  // With sending switched off a deleted target does no harm, so nothing is refused.
  // unlockAWorkflow applies the same condition before it returns kSendToWorkflowGone, and the two
  // have to agree for the user to get a reason.
  if (!w || !w->sendTo || !impl_) return {};
  SendToTarget(*w, impl_->workflows.get(), gone);
  if (!gone) return {};
  return "The workflow \"" + FromClient(w->sendToWorkflow) +
         "\" that finished jobs are sent to was deleted while this workflow was edited. Choose "
         "another in the General tab, or send finished jobs to none.";
}

int DIZEzuAPI::lockWorkflowForEdit(int32_t number, bool jobWorkflow) {
  if (!impl_) return jobWorkflow ? kUnknownJob : kUnknownWorkflow;
  if (jobWorkflow) return impl_->jobs->LockJobForEdit(number);
  return impl_->workflows->LockForEdit(number, kThisClient);
}

int DIZEzuAPI::unlockWorkflow(int32_t number, bool jobWorkflow, bool newWorkflow) {
  return unlockAWorkflow(number, false, jobWorkflow, newWorkflow);
}

int DIZEzuAPI::unlockAndSaveWorkflow(int32_t number, bool jobWorkflow, bool newWorkflow,
                                     RefusedSave refused) {
  return unlockAWorkflow(number, true, jobWorkflow, newWorkflow, refused);
}

// Ends an edit in two stages. Under the model lock it decides whether there is anything to save,
// reverts the edits if not, and brings the send-to name up to date. With the lock released, it
// then has the job or workflow database send the save and give the edit back. The result is 0 or
// the code of the step that failed.
int DIZEzuAPI::unlockAWorkflow(int32_t number, bool withSaving, bool jobWorkflow, bool newWorkflow,
                               RefusedSave refused) {
  bool save = false;
  {
    CModelLock lock;
    CWorkflow* w = FindWorkflow(number, jobWorkflow);
    if (!w) return jobWorkflow ? kUnknownJob : kMissingAtEnd;
    // A new workflow is saved even when nothing was changed in the editor. An existing one without
    // changes is treated as if no saving was asked for: save stays false and only the unlock goes
    // out.
    if (withSaving && (newWorkflow || w->HasChanged()))
      save = true;
    else
      w->RevertToSaved();
    if (save && impl_) {
      // The list's choice under the name the server knows it by now: a
      // rename while the editor was open left the list's title stale.
      bool gone = false;
      if (const CWorkflow* target = SendToTarget(*w, impl_->workflows.get(), gone))
        w->sendToWorkflow = target->Stored().name;
      // Returns before anything is sent, so the edits and the lock both stay and the user can
      // choose another target. It matters only while sending is switched on.
      if (gone && w->sendTo) return kSendToWorkflowGone;
    }
  }
  // False whenever nothing is saved, since only a save can be refused; a plain unlock takes the
  // single call below.
  const bool keep = save && refused == RefusedSave::kKeepEditing;
  if (jobWorkflow) {
    // A failed send keeps the edits, the edit and the job's lock.
    const int result = impl_->jobs->SaveJobWorkflowAndUnlock(save, number);
    // Four cases end here: the save went through, the caller wants to go on editing, nothing was
    // to be saved, or the server was never reached and the edits are kept for another try. What is
    // left is a save the server refused, with a caller that wants the edit closed.
    if (result == 0 || keep || !save || neverReachedServer(result)) return result;
    // Refused: the job's workflow is given back unchanged.
    {
      CModelLock lock;
      // Looked up anew, because the model lock was free during the request and the earlier pointer
      // may no longer hold.
      if (CWorkflow* w = FindWorkflow(number, true)) w->RevertToSaved();
    }
    // The second call only gives the lock back. Its own result is dropped, so that the caller
    // learns why the save was refused.
    impl_->jobs->SaveJobWorkflowAndUnlock(false, number);
    return result;
  }
  // The argument after the number asks for saving and the next one for giving the lock back. Here
  // both travel in one call; below they are split into (true, false) and then (false, true).
  if (!keep) return impl_->workflows->UnlockWorkflow(number, save, true, kThisClient);
  // Saved first and unlocked only then, so that a refused save keeps the
  // lock with the edits.
  if (const int saved = impl_->workflows->UnlockWorkflow(number, true, false, kThisClient))
    return saved;
  return impl_->workflows->UnlockWorkflow(number, false, true, kThisClient);
}

int DIZEzuAPI::revertWorkflowToSaved(int32_t number, bool jobWorkflow) {
  CModelLock lock;
  CWorkflow* w = FindWorkflow(number, jobWorkflow);
  if (!w) return jobWorkflow ? kUnknownJob : kUnknownWorkflow;
  // Drops the edits only. The lock stays with this client until unlockWorkflow or
  // unlockAndSaveWorkflow ends the edit.
  return w->RevertToSaved();
}

// Adds a step to the edited workflow in the model; nothing is sent before the next save. A result
// of 0, 1 or 2 means that the step was added: 1 says that the action is an output, 2 that the step
// it was added at is a direct output. Other values are kMissingForAdd or the code of
// AddStepFromAction.
int DIZEzuAPI::addAction(uint32_t actionId, uint32_t number, uint32_t stepHandle, bool insert,
                         uint32_t* newStepHandle, bool jobWorkflow) {
  CModelLock lock;
  CWorkflow* w = FindWorkflow(static_cast<int32_t>(number), jobWorkflow);
  const CWFAction* action = impl_ && impl_->actions ? impl_->actions->GetAction(actionId) : nullptr;
  if (!w || !action) return kMissingForAdd;
  uint32_t handle = 0;
  const int result = w->AddStepFromAction(*action, stepHandle, kAppend, handle, insert);
  // Written on failure too, so the caller gets 0 there unless AddStepFromAction set a handle.
  if (newStepHandle) *newStepHandle = handle;
  if (result != 0) return result;
  // Tested before the target's type, so an output action added at a direct output step gives 1,
  // not 2.
  if (action->GetType() == steptype::kOutput) return 1;
  const CWorkflowStep* target = w->StepFromHandle(stepHandle);
  if (target && target->GetType() == steptype::kDirectOutput) return 2;
  return 0;
}

int DIZEzuAPI::removeStep(uint32_t stepHandle, uint32_t number, bool jobWorkflow) {
  CModelLock lock;
  CWorkflow* w = FindWorkflow(static_cast<int32_t>(number), jobWorkflow);
  if (!w) return kUnknownWorkflow;
  // RemoveStep reports success with a value other than 0, the opposite of CanRemoveStep above, so
  // the test must not be copied from one to the other. A step that could not be removed gives the
  // same code as an unknown workflow.
  return w->RemoveStep(stepHandle) != 0 ? 0 : kUnknownWorkflow;
}

// ---- Editor support --------------------------------------------------------------------------

StepTabData DIZEzuAPI::tabDataForWorkflow(int32_t number, uint32_t stepHandle,
                                          bool jobWorkflow) const {
  StepTabData data;
  CModelLock lock;
  CWorkflow* w = FindWorkflow(number, jobWorkflow);
  const CWorkflowStep* step = w ? w->StepFromHandle(stepHandle) : nullptr;
  // An unknown workflow or step gives the default data, not an error.
  if (!step) return data;
  data.label = FromClient(step->GetName());
  data.panelType = wfrules::PanelTypeForActionID(
      step->GetStepId(), static_cast<uint32_t>(step->GetStoredDeviceFamily()));
  data.parentHandle = step->GetParentHandle();
  if (const CWFAction* action = step->GetAction()) {
    // A direct output step shows the interface mode of its RIP action, not that of its own action,
    // and 0 when it has none.
    if (action->GetType() == steptype::kDirectOutput) {
      const CWFAction* rip = step->GetRIPAction();
      data.interfaceMode = rip ? static_cast<uint32_t>(rip->GetInterfaceMode()) : 0;
    } else {
      data.interfaceMode = static_cast<uint32_t>(action->GetInterfaceMode());
    }
  }
  return data;
}

namespace {

// The common starting point of configureGeneralTab and processGeneralTab, with the texts converted
// by from. A setting added here must also be written back by whichever of the two may change it,
// or the change is lost. The designated initialisers have to follow the order in which
// GeneralSettings declares its members.
wfrules::GeneralSettings SettingsOf(const CWorkflow& w,
                                    const std::function<std::string(const std::string&)>& from) {
  return {.name = from(w.name),
          .priority = w.priority,
          .getAhead = w.getAhead,
          .sendTo = w.sendTo,
          .sendToName = from(w.sendToWorkflow),
          .sendToId = w.sendToWorkflowId,
          .archive = w.archive,
          .deleteMode = w.deleteMode,
          .copies = w.outputOptions.copies,
          .disableOnError = w.GetDisableOnError()};
}

}  // namespace

int DIZEzuAPI::configureGeneralTab(int32_t number, wfrules::GeneralTabControls& controls,
                                   bool jobWorkflow, bool storeCorrections, std::string* replaced) {
  const auto from = [this](const std::string& text) { return FromClient(text); };
  if (replaced) replaced->clear();
  CModelLock lock;
  CWorkflow* w = FindWorkflow(number, jobWorkflow);
  if (!w) return 0;
  std::vector<wfrules::WorkflowEntry> workflows;
  if (impl_->workflows) {
    for (const auto& stored : impl_->workflows->GetWorkflowList())
      workflows.push_back({from(stored->name), stored->id});
  }
  wfrules::GeneralSettings settings = SettingsOf(*w, from);
  // Kept aside because ConfigureGeneralTab may correct the settings in place; the sentence below
  // needs the choice both before and after.
  const std::string chosen = settings.sendToName;
  const wfrules::ChoiceFate fate = wfrules::ConfigureGeneralTab(settings, workflows, controls);
  // Without storeCorrections the controls are filled, but the workflow stays as it is and replaced
  // stays empty.
  if (!storeCorrections) return 0;
  // A send-to choice in effect that another client's rename or delete
  // changed is said, so that the editor marks the window rather than save
  // the change unasked.
  if (replaced) {
    // A send-to control that is switched off is taken to mean that there is no workflow left to
    // choose, so the sentence does not ask for another choice.
    const bool alone = controls.sendToWorkflow && !controls.sendToWorkflow->enabled;
    *replaced = wfrules::ChoiceSentence(
        "Send finished jobs to workflow", fate, chosen, settings.sendToName,
        alone ? "no other workflow is left to send to, and sending is switched off."
              : "sending is switched off. Choose another workflow, or leave sending off.");
  }
  // The corrections reach the server with the next save.
  w->sendTo = settings.sendTo;
  w->sendToWorkflow = ToClient(settings.sendToName);
  w->sendToWorkflowId = settings.sendToId;
  w->archive = settings.archive;
  w->deleteMode = settings.deleteMode;
  return 0;
}

int DIZEzuAPI::processGeneralTab(int32_t number, const wfrules::GeneralTabControls& controls,
                                 bool jobWorkflow) {
  const auto from = [this](const std::string& text) { return FromClient(text); };
  CModelLock lock;
  CWorkflow* w = FindWorkflow(number, jobWorkflow);
  if (!w) return 0;
  wfrules::GeneralSettings settings = SettingsOf(*w, from);
  const int changed = wfrules::ProcessGeneralTab(settings, controls);
  // With no change nothing is written, so merely leaving the tab does not alter the workflow.
  if (changed == 0) return 0;
  // A name that was not changed keeps its stored bytes and is not converted there and back.
  if (settings.name != from(w->name)) {
    // A name the client encoding cannot hold is kept empty, never sent as
    // its UTF-8 bytes.
    w->name = ToClientChecked(settings.name).value_or(std::string());
  }
  w->priority = settings.priority;
  w->getAhead = settings.getAhead;
  w->sendTo = settings.sendTo;
  w->sendToWorkflow = ToClient(settings.sendToName);
  w->sendToWorkflowId = settings.sendToId;
  w->archive = settings.archive;
  w->deleteMode = settings.deleteMode;
  w->outputOptions.copies = settings.copies;
  w->SetDisableOnError(settings.disableOnError);
  return changed;
}

uint32_t DIZEzuAPI::workflowCopies(int32_t number, bool jobWorkflow) const {
  CModelLock lock;
  const CWorkflow* w = FindWorkflow(number, jobWorkflow);
  // The value of the workflow being edited, unsaved changes included. 0 stands for an unknown
  // workflow or job.
  return w ? w->outputOptions.copies : 0;
}

std::optional<ActionDictionary> DIZEzuAPI::createActionDictionaryForActionId(
    uint32_t actionId) const {
  CModelLock lock;
  const CWFAction* action = impl_ && impl_->actions ? impl_->actions->GetAction(actionId) : nullptr;
  // No value tells an unknown action from one with an empty name.
  if (!action) return std::nullopt;
  return ActionDictionary{.name = FromClient(action->GetStepName()),
                          .icon = wfrules::ImageForActionID(actionId),
                          .tag = actionId};
}

int32_t DIZEzuAPI::imageForActionID(uint32_t actionId) {
  return wfrules::ImageForActionID(actionId);
}

int32_t DIZEzuAPI::panelTypeForActionID(uint32_t actionId, uint32_t deviceFamily) {
  return wfrules::PanelTypeForActionID(actionId, deviceFamily);
}

int DIZEzuAPI::renderWorkflow(int32_t workflowId) const {
  // Takes a workflow id only: unlike the editing calls there is no choice of a job's workflow
  // here.
  workflow::CWorkflowRenderEngine engine(workflowId);
  return engine.Render();
}
