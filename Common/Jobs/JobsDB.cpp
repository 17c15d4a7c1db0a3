/*
 * Keeps the client's list of job tickets and carries job changes between it and the server. Many
 * changes go through Command, which checks the ticket, sends the request and then alters the
 * ticket, or through StoreAndSend, which alters the ticket first and undoes that when sending
 * fails; with fromServer set, both only update the ticket. Both free the model lock while they
 * send, so the ticket is looked up again afterwards. Lookups use two indexes, by job number and by
 * master job number, rebuilt when out of date. Workflow edits lock the job, change it, send it,
 * end the edit and unlock.
 */
#include "Common/Jobs/JobsDB.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <utility>

#include "Common/Actions/WFAction.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/StepParams/StepParams.h"
#include "platform/log/Log.h"

using namespace joberr;

namespace {

bool In(int32_t state, std::initializer_list<int32_t> states) {
  for (int32_t s : states) {
    if (s == state) return true;
  }
  return false;
}

// A null step answers false, so the result of a lookup can be passed in unchecked.
bool IsRipOrDirectStep(const CWorkflowStep* step) {
  return step &&
         (step->GetType() == steptype::kVaroRip || step->GetType() == steptype::kDirectOutput);
}

OutputOptionsRequest WireOptions(int32_t job, const CJobOutputOptions& o) {
  // Designated initializers must follow the order in which OutputOptionsRequest declares its
  // fields; a new field has to go in at its declared place.
  return {.jobNumber = job,
          .copies = static_cast<int32_t>(o.copies),
          .lastPage = static_cast<int32_t>(o.toPage),
          .collate = static_cast<uint16_t>(o.collate),
          .reverseOrder = static_cast<uint16_t>(o.reverseOrder),
          .allPages = o.allPages,
          .firstPage = static_cast<int32_t>(o.fromPage)};
}

// Copies the values as given; it is GetOutputOptions, on the way out, that reduces the flags to 0
// or 1.
CJobOutputOptions FromRequest(const JobOutputRequest& r) {
  CJobOutputOptions o;
  o.copies = r.copies;
  o.allPages = r.allPages;
  o.fromPage = r.fromPage;
  o.toPage = r.toPage;
  o.collate = r.collate;
  o.reverseOrder = r.reverseOrder;
  return o;
}

}  // namespace

CJobsDB::CJobsDB(std::shared_ptr<CSession> session) : channel_(std::move(session)) {}

CJobsDB::~CJobsDB() = default;

// The common gate of the delete, restart, copy, edit and lock checks, so a state added here opens
// all of them at once. The state is clamped first, which the checks that test GetState directly do
// not do.
bool CJobsDB::StateAllowsEdit(int32_t state) {
  return In(jobstate::Clamp(state), {2, 3, 6, 7, 8, 9, 16});
}

// ---- Checks ------------------------------------------------------------------------------

int32_t CJobsDB::GetJobState(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t ? t->GetState() : jobstate::kInvalid;
}

// Declares the lock in the enclosing block, so t may be used until that block ends and not after
// it. It needs a variable named job in scope and a function that may return kNoSuchJob. FindJob
// takes the same lock again, so the lock has to allow nesting within a thread. As it expands to
// several statements, it cannot be the body of an if without braces.
#define PREPRESS_FIND_TICKET(t) \
  CModelLock lock;              \
  CJobTicket* t = FindJob(job); \
  if (!t) return kNoSuchJob

// The first obstacle decides the answer: a job that is both locked and flagged answers kLocked.
// With checkFlag false a flagged job passes on to the state test.
int CJobsDB::CanDeleteJob(int32_t job, bool checkFlag) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  if (checkFlag && t->IsFlagged()) return kFlagged;
  return StateAllowsEdit(t->GetState()) ? 0 : kState;
}

int CJobsDB::CanCancelJob(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  int result = In(t->GetState(), {0, 1, 4, 14, 15}) ? 0 : kState;
  // A current step other than RIP or direct output refuses with its own
  // code, whatever the state; a fitting one never overrules a refused state
  // (a finished job still names its last step).
  if (const CWorkflowStep* step = t->GetCurrentStep())
    if (!IsRipOrDirectStep(step)) result = kStepDoesNotFit;
  return result;
}

int CJobsDB::CanChangePriority(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  return In(t->GetState(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 11, 14, 15, 16}) ? 0 : kState;
}

int CJobsDB::CanRestartAtOutputStep(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  // The job's lock is not looked at here, and a refused state answers kLockState rather than the
  // kState of most checks around it.
  if (!In(t->GetState(), {7, 8})) return kLockState;
  const CWorkflowStep* step = t->GetCurrentStep();
  if (!step) return kNoSuchStep;
  return IsRipOrDirectStep(step) ? 0 : kStepDoesNotFit;
}

int CJobsDB::CanPauseJob(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  return In(t->GetState(), {0, 1, 15}) ? 0 : kState;
}

int CJobsDB::CanReleaseJob(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  return In(t->GetState(), {2, 3, 16}) ? 0 : kReleaseState;
}

int CJobsDB::CanRestartJob(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  return StateAllowsEdit(t->GetState()) ? 0 : kState;
}

int CJobsDB::CanCopyJob(int32_t job) {
  return CanRestartJob(job);
}

int CJobsDB::CanEditJob(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  return StateAllowsEdit(t->GetState()) ? 0 : kState;
}

int CJobsDB::CanRemapInks(int32_t job) {
  CModelLock lock;
  if (const int err = CanEditJob(job)) return err;
  // FindJob needs no null test: CanEditJob has just found the job, and the lock is held across
  // both calls.
  return FindJob(job)->inkData.HasSpotInk() ? 0 : kNoSpotInk;
}

int CJobsDB::CanReleaseStepPage(int32_t job, uint32_t stepHandle) {
  PREPRESS_FIND_TICKET(t);
  if (t->IsLocked()) return kLocked;
  const CWorkflowStep* step = t->GetStep(stepHandle);
  // A step without sub-steps is answered like an unknown one. The test also guards the front()
  // call below, which needs a non-empty list.
  if (!step || step->GetSubSteps().empty()) return kNoSuchStep;
  // A RIP step whose first sub-step is an output step may release in whatever state the job is;
  // the others depend on the state.
  if (step->GetType() == steptype::kVaroRip &&
      step->GetSubSteps().front()->GetType() == steptype::kOutput)
    return 0;
  return StateAllowsEdit(t->GetState()) ? 0 : kState;
}

int CJobsDB::CanReleaseStepFile(int32_t job, uint32_t stepHandle, const CFileObject* file) {
  // The cast turns the top bit of the type word into a sign, so a word such as 0x80000004 is
  // negative and refused before the job is even looked up.
  if (!file || static_cast<int32_t>(file->typeWord) < 0) return kFileNotReleasable;
  return CanReleaseStepPage(job, stepHandle);
}

int CJobsDB::CanReleaseStepFileOfType(int32_t job, uint32_t stepHandle, uint32_t type) {
  return type == CFileObject::kPageFileType ? CanReleaseStepPage(job, stepHandle) : kWrongFileType;
}

int CJobsDB::CanUseStepFiles(int32_t job, uint32_t stepHandle) {
  PREPRESS_FIND_TICKET(t);
  const CWorkflowStep* step = t->GetStep(stepHandle);
  // An unknown step passes with 0 here, while CanUseStep answers kNoSuchStep for a null one. A
  // caller that goes on to use the step must test for it separately, as StepCopies does.
  return step ? CanUseStep(job, step) : 0;
}

int CJobsDB::CanUseStep(int32_t job, const CWorkflowStep* step) {
  return step ? CanReleaseStepPage(job, step->GetHandle()) : kNoSuchStep;
}

int CJobsDB::CanUseFirstSubStep(int32_t job, uint32_t stepHandle) {
  PREPRESS_FIND_TICKET(t);
  const CWorkflowStep* step = t->GetStep(stepHandle);
  if (!step || step->GetSubSteps().empty()) return kState;
  // The sub-step is checked as a step in its own right, so it must itself have sub-steps to pass.
  return CanUseStep(job, step->GetSubSteps().front().get());
}

int CJobsDB::CanSetOutputOptions(int32_t job) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  if (!t) return kNoSuchJob;
  // Whatever CanEditJob objects to, a lock included, is reported as kState.
  if (CanEditJob(job) != 0) return kState;
  if (t->GetOutputOptionsMark() || !t->workflow.SupportsOutputOptions(false))
    return kStepDoesNotFit;
  return 0;
}

int CJobsDB::CanEditGraphicMerge(int32_t job) {
  PREPRESS_FIND_TICKET(t);
  if (!StateAllowsEdit(t->GetState())) return kState;
  const CWorkflowStep* merge = t->workflow.FindStepByType(17);
  if (!merge) return kNoSuchStep;
  if (CWFAction* action = merge->GetAction()) {
    if (const auto first = action->Params().GetFirstString(1)) {
      // strtol gives 0 for text that does not start with a number, so "0" and "abc" both refuse
      // and "1" passes. A merge step without an action, or without this string, passes too.
      if (std::strtol(first->c_str(), nullptr, 10) == 0) return kStepDoesNotFit;
    }
  }
  return 0;
}

int CJobsDB::CanFilterPages(int32_t job, const CFileObject* file) {
  if (!file || file->FileType() != 2) return kFileNotReleasable;
  PREPRESS_FIND_TICKET(t);
  return t->workflow.FindStepByType(steptype::kPageFilter) ? 0 : kNoSuchStep;
}

// Complains only about an editable job that has none of the three output step types. An unknown
// job, or one in another state, answers 0, so 0 does not prove that an output step exists.
int CJobsDB::CheckOutputStep(int32_t job) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  if (!t || !StateAllowsEdit(t->GetState())) return 0;
  const CWorkflow& w = t->workflow;
  if (w.FindStepByType(steptype::kOutput) || w.FindStepByType(steptype::kVaroRip)) return 0;
  return w.FindStepByType(steptype::kDirectOutput) ? 0 : kStepDoesNotFit;
}

// Takes no model lock, so the caller must keep the ticket alive during the call. An existing lock
// on the job is not considered, only its state.
int CJobsDB::CheckLockable(const CJobTicket* ticket) {
  if (!ticket) return kNoSuchJob;
  return StateAllowsEdit(ticket->GetState()) ? 0 : kLockState;
}

// ---- The shape of a command ------------------------------------------------------------------

int CJobsDB::Command(int32_t job, bool fromServer, const Check& check,
                     const std::function<int()>& send, const Apply& apply) {
  {
    // The block ends the model lock before send runs. A request can wait for the server, and
    // holding the lock that long would stall every other user of the model.
    CModelLock lock;
    CJobTicket* t = FindJob(job);
    if (!t) return kNoSuchJob;
    const int checked = check ? check(*t) : 0;
    // kUnchanged is an early success, not an error: the ticket already holds the wanted value, so
    // nothing is sent or applied.
    if (checked == kUnchanged) return 0;
    if (checked != 0) return checked;
    // A change that came from the server is applied under the same lock as its check and is not
    // sent back.
    if (fromServer) {
      if (apply) apply(*t);
      return 0;
    }
  }
  if (const int err = send()) return err;
  CModelLock lock;
  // The pointer from the first block is no longer valid here, as the job may have been removed
  // during the request. That still counts as success, because the server accepted the command.
  if (CJobTicket* t = FindJob(job); t && apply) apply(*t);
  return 0;
}

// For requests that leave the ticket as it is: the job only has to be known, and the result is the
// server's.
int CJobsDB::Forward(int32_t job, const std::function<int()>& send) {
  {
    CModelLock lock;
    if (!FindJob(job)) return kNoSuchJob;
  }
  return send();
}

int CJobsDB::StoreAndSend(int32_t job, bool fromServer, const Check& check, const Apply& apply,
                          const Apply& undo, TicketUpdate what) {
  {
    CModelLock lock;
    CJobTicket* t = FindJob(job);
    if (!t) return kNoSuchJob;
    const int checked = check(*t);
    if (checked == kUnchanged) return 0;
    if (checked != 0) return checked;
    // The ticket must change before the request, because SendTicketUpdate reads the values to send
    // from the ticket and not from the caller.
    apply(*t);
    if (fromServer) return 0;
  }
  const int result = SendTicketUpdate(job, what);
  if (result != 0) {
    CModelLock lock;
    // Runs under a new lock and a new lookup, since the ticket may have gone while the request was
    // out.
    if (CJobTicket* t = FindJob(job)) undo(*t);
  }
  return result;
}

// ---- Job commands ----------------------------------------------------------------------------

int CJobsDB::ReleaseJob(int32_t job, bool fromServer) {
  // Neither check nor apply is given, so the ticket's state stays as it is, and CanReleaseJob is
  // left to the caller. With fromServer set, the call does no more than tell whether the job is
  // known. PauseJob and CancelJob work the same way.
  return Command(job, fromServer, {}, [&] { return channel_.ReleaseJob(job); }, {});
}

int CJobsDB::PauseJob(int32_t job, bool fromServer) {
  return Command(job, fromServer, {}, [&] { return channel_.PauseJob(job); }, {});
}

int CJobsDB::CancelJob(int32_t job, bool fromServer) {
  return Command(job, fromServer, {}, [&] { return channel_.CancelJob(job); }, {});
}

// For the operator's request the server is asked first, and the ticket goes only once it has
// agreed. The model lock is taken after the request, not around it.
int CJobsDB::DeleteJob(int32_t job, bool fromServer) {
  if (!fromServer) {
    if (const int err = CanDeleteJob(job, true)) return err;
    if (const int err = channel_.DeleteJob(job)) return err;
  }
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  // After a local request a missing ticket is the wanted outcome, so it answers 0; for the
  // server's own deletion it means the job was never known here or is already gone.
  if (!t) return fromServer ? kNoSuchJob : 0;
  // A ticket an operation holds stays.
  if (t->SetBusy(CJobTicket::kBusyDeleting)) RemoveJob(t);
  return 0;
}

int CJobsDB::LockJob(int32_t job, bool fromServer, int32_t owner) {
  return Command(
      job, fromServer,
      [&](CJobTicket& t) {
        // A lock the server reports is taken over with its owner, whatever the job's state and
        // even over a lock already noted.
        if (fromServer) return 0;
        if (!StateAllowsEdit(t.GetState())) return kLockState;
        return t.IsLocked() ? kLocked : 0;
      },
      [&] {
        const int err = channel_.LockJob(job);
        // Not answered in time, the lock may have been granted: it is given
        // back, so that no client finds the job locked by nobody.
        if (err == qoerr::kReplyTimeout) channel_.UnlockJob(job);
        return err;
      },
      [&](CJobTicket& t) { t.SetLocked(owner); });
}

int CJobsDB::UnlockJob(int32_t job, bool fromServer) {
  return Command(
      job, fromServer, [&](CJobTicket& t) { return !fromServer && !t.IsLocked() ? kNotLocked : 0; },
      [&] { return channel_.UnlockJob(job); }, [](CJobTicket& t) { t.ClearLocked(); });
}

int CJobsDB::SetJobPriority(int32_t job, int32_t priority, bool fromServer) {
  return Command(
      job, fromServer,
      [&](CJobTicket& t) { return t.workflow.priority == priority ? kUnchanged : 0; },
      [&] { return channel_.SetJobPriority(job, priority); },
      [&](CJobTicket& t) { t.workflow.priority = priority; });
}

int CJobsDB::SetJobFlag(int32_t job, int32_t flag, bool fromServer) {
  // Both sides are compared as true or false, so a flag of 5 on a flagged job changes nothing and
  // is not sent.
  return Command(
      job, fromServer, [&](CJobTicket& t) { return t.IsFlagged() == (flag != 0) ? kUnchanged : 0; },
      [&] { return channel_.SetJobFlag(job, flag); },
      [&](CJobTicket& t) { t.SetFlagged(flag != 0); });
}

int CJobsDB::SetJobSwitch(int32_t job, int32_t value, bool fromServer) {
  return Command(
      job, fromServer, [&](CJobTicket& t) { return t.GetJobSwitch() == value ? kUnchanged : 0; },
      [&] { return channel_.SetJobSwitch(job, value); },
      [&](CJobTicket& t) {
        // 1 stores (true, false), -1 stores (false, false) and 0 stores (false, true). A different
        // value is still sent, but leaves the ticket as it was.
        if (value == 1 || value == -1) t.SetJobSwitch(value == 1, false);
        if (value == 0) t.SetJobSwitch(false, true);
      });
}

// Restarts the job in the workflow it already has. The id is copied out so that the model lock is
// free again before the request.
int CJobsDB::RestartJob(int32_t job, const std::string* text, std::string* answer) {
  int32_t workflowId = 0;
  {
    PREPRESS_FIND_TICKET(t);
    workflowId = t->workflow.id;
  }
  return RestartJobIntoWorkflow(job, workflowId, text, answer);
}

int CJobsDB::RestartJobIntoWorkflow(int32_t job, int32_t workflowId, const std::string* text,
                                    std::string* answer) {
  return Forward(job, [&] {
    if (!text) return channel_.RestartJobIntoWorkflow(job, workflowId);
    RestartWithTextRequest request{.text = *text, .values = {1, 0, job, workflowId}};
    std::string reply;
    const int result = channel_.RestartJobWithText(request, reply);
    // The reply is handed over even when the request failed, so the caller has to look at the
    // result before using the answer.
    if (answer) *answer = reply;
    return result;
  });
}

// The step's handle, not its pointer, leaves the locked block, because the step may be gone once
// the lock is released. A workflow without an output options step answers kNoSuchJob, just like an
// unknown job.
int CJobsDB::RestartAtFirstOutputOptionsStep(int32_t job) {
  uint32_t handle = 0;
  {
    PREPRESS_FIND_TICKET(t);
    const CWorkflowStep* step = t->workflow.FirstOutputOptionsStep(false);
    if (!step) return kNoSuchJob;
    handle = step->GetHandle();
  }
  return channel_.SendJobFile(job, handle);
}

int CJobsDB::RestartAtLastOutputOptionsStep(int32_t job) {
  uint32_t handle = 0;
  {
    PREPRESS_FIND_TICKET(t);
    const CWorkflowStep* step = t->workflow.LastOutputOptionsStep(false);
    if (!step) return kNoSuchJob;
    handle = step->GetHandle();
  }
  return channel_.SendJobFile(job, handle);
}

int CJobsDB::SendFile(int32_t job, uint32_t stepHandle, const CFileObject* file) {
  // Only bit 0x10 of the type word selects sending by name. With a null file, or without the bit,
  // the request names the step alone.
  const bool byName = file && (file->typeWord & 0x10) != 0;
  const std::string name = file ? std::string(file->name) : std::string();
  return Forward(job, [&] {
    return byName ? channel_.SendFile(job, stepHandle, name.c_str())
                  : channel_.SendJobFile(job, stepHandle);
  });
}

int CJobsDB::SendFileByName(int32_t job, uint32_t stepHandle, const std::string& name) {
  std::unique_ptr<CFileObject> copy;
  {
    PREPRESS_FIND_TICKET(t);
    const CFileObject* file = t->FindStepFile(stepHandle, name);
    if (!file) return 0;
    // SendFile runs without the model lock, when the ticket's own file object may already be
    // deleted, so it gets a copy. A name the step does not have ends above with 0 and nothing
    // sent.
    copy = std::make_unique<CFileObject>(*file);
  }
  return SendFile(job, stepHandle, copy.get());
}

int CJobsDB::SendFileSelectionList(int32_t job, uint32_t stepHandle, const CStringList& names) {
  return Forward(job, [&] { return channel_.SendFileSelectionList(job, stepHandle, names); });
}

// Widens the named files to whole pages: for each page picked, every file of the step with that
// page number goes into the selection. The names are expected in rising page order.
int CJobsDB::ReleasePageSelection(int32_t job, uint32_t stepHandle, const CStringList& names) {
  CStringList selected;
  {
    PREPRESS_FIND_TICKET(t);
    CWorkflowStep* step = t->GetStep(stepHandle);
    if (!step) return kNoSuchStep;
    uint32_t lastPage = 0;
    // The cast serves the walk over the list; the caller's list is only read.
    CStringList& given = const_cast<CStringList&>(names);
    for (POSITION p = given.GetHeadPosition(); p;) {
      const std::string name = given.GetNext(p);
      const CFileObject* file = t->FindStepFile(stepHandle, name);
      // Only a page above the last one taken counts, which keeps a page's files from being added
      // twice. Names on pages 2, 2, 1 and 4 select pages 2 and 4, and page number 0 is never
      // selected.
      if (!file || file->pageNumber <= lastPage) continue;
      lastPage = file->pageNumber;
      for (int i = 0; i < step->Files().GetCount(); ++i) {
        const CFileObject* f = step->Files().GetAt(i);
        if (f->pageNumber == lastPage) selected.AddTail(f->name.c_str());
      }
    }
  }
  // The selection is sent even when it ended up empty.
  return SendFileSelectionList(job, stepHandle, selected);
}

int CJobsDB::CopyJobToWorkflow(int32_t job, int32_t workflowId) {
  return Forward(job, [&] { return channel_.CopyJobToWorkflow(job, workflowId); });
}

int CJobsDB::CopyJobFileToWorkflow(int32_t job, uint32_t stepHandle, int32_t workflowId,
                                   const std::string& name) {
  return Forward(job, [&] {
    return channel_.CopyJobFileToWorkflow(job, stepHandle, workflowId, name.c_str());
  });
}

int CJobsDB::DeleteJobFile(int32_t job, uint32_t stepHandle, const std::string& name,
                           bool fromServer) {
  // The checks guard the operator's request; a file the server deleted is
  // gone whatever the job's state, lock or flag, and goes from the ticket.
  if (!fromServer) {
    if (const int err = CanDeleteJob(job, true)) return err;
    {
      PREPRESS_FIND_TICKET(t);
      const CWorkflowStep* root = t->workflow.GetRoot();
      // Files of the root step are the job's input and cannot be deleted one by one on the
      // operator's request.
      if (root && root->GetHandle() == stepHandle) return kInputFile;
    }
    if (const int err = channel_.DeleteJobFile(job, stepHandle, name.c_str())) return err;
  }
  // Looked up afresh, since the pointers used in the checks above ended with their blocks.
  PREPRESS_FIND_TICKET(t);
  return t->RemoveStepFile(stepHandle, name);
}

int CJobsDB::RenameJob(int32_t job, const std::string& name, bool fromServer) {
  // The request carries the name cut to kNameLength, while the comparison and SetJobName below
  // work with the name as given.
  const std::string cut = ClientTextWithin(name, CJobInfo::kNameLength);
  return Command(
      job, fromServer,
      [&](CJobTicket& t) {
        if (t.info.GetJobName() == name) return kUnchanged;
        // A local change needs LockJob first. The same rule holds for the text fields, the ticket
        // texts, the output options and the copies; a change from the server passes without a
        // lock.
        return !fromServer && !t.IsLocked() ? kNotLocked : 0;
      },
      [&] { return channel_.RenameJob(job, cut.c_str()); },
      [&](CJobTicket& t) { t.info.SetJobName(name); });
}

int CJobsDB::SetJobTextField(int32_t job, int32_t field, const std::string& text, bool fromServer) {
  return Command(
      job, fromServer,
      [&](CJobTicket& t) {
        // The range test keeps GetJobField to fields 1 to 4. A number outside them skips the
        // comparison and goes on to the lock test.
        if (field >= 1 && field <= 4 && t.info.GetJobField(field) == text) return kUnchanged;
        return !fromServer && !t.IsLocked() ? kNotLocked : 0;
      },
      [&] { return channel_.SetJobTextField(job, field, text.c_str()); },
      [&](CJobTicket& t) { t.info.SetJobField(field, text); });
}

int CJobsDB::SetTicketText1(int32_t job, const std::string& text, bool fromServer) {
  // Shared by the apply and undo functions below, which capture it by reference. That works
  // because StoreAndSend calls both before it returns.
  std::string before;
  return StoreAndSend(
      job, fromServer,
      [&](CJobTicket& t) {
        if (t.info.GetTicketText1() == text) return kUnchanged;
        return !fromServer && !t.IsLocked() ? kNotLocked : 0;
      },
      [&](CJobTicket& t) {
        before = t.info.GetTicketText1();
        t.info.SetTicketText1(text);
      },
      [&](CJobTicket& t) { t.info.SetTicketText1(before); }, TicketUpdate::kTicketText1);
}

int CJobsDB::SetTicketText2(int32_t job, const std::string& text, bool fromServer) {
  std::string before;
  return StoreAndSend(
      job, fromServer,
      [&](CJobTicket& t) {
        if (t.info.GetTicketText2() == text) return kUnchanged;
        return !fromServer && !t.IsLocked() ? kNotLocked : 0;
      },
      [&](CJobTicket& t) {
        before = t.info.GetTicketText2();
        t.info.SetTicketText2(text);
      },
      [&](CJobTicket& t) { t.info.SetTicketText2(before); }, TicketUpdate::kTicketText2);
}

int CJobsDB::SetOutputOptionsRecord(int32_t job, const CJobOutputOptions& options,
                                    bool fromServer) {
  CJobOutputOptions before;
  return StoreAndSend(
      job, fromServer,
      [&](CJobTicket& t) {
        // The whole record is compared, so a difference in one option sends all of them.
        if (t.workflow.outputOptions == options) return kUnchanged;
        return !fromServer && !t.IsLocked() ? kNotLocked : 0;
      },
      [&](CJobTicket& t) {
        before = t.workflow.outputOptions;
        t.workflow.outputOptions = options;
      },
      [&](CJobTicket& t) { t.workflow.outputOptions = before; }, TicketUpdate::kOutputOptions);
}

int CJobsDB::SetOutputOptions(int32_t job, const JobOutputRequest& options, bool fromServer) {
  return SetOutputOptionsRecord(job, FromRequest(options), fromServer);
}

int CJobsDB::SetSinglePageOutputOptions(int32_t job, uint32_t copies, int32_t collate,
                                        int32_t reverse) {
  // Selects page 1 alone: allPages is 0 and the range runs from 1 to 1.
  return SetOutputOptions(job,
                          {.copies = copies,
                           .allPages = 0,
                           .fromPage = 1,
                           .toPage = 1,
                           .collate = collate,
                           .reverseOrder = reverse},
                          false);
}

int CJobsDB::SetCopies(int32_t job, uint32_t copies, bool fromServer) {
  // Unlike the full record, the copies go through Command: the ticket takes the new count only
  // after the server accepted it, so there is nothing to undo.
  return Command(
      job, fromServer,
      [&](CJobTicket& t) {
        if (t.workflow.outputOptions.copies == copies) return kUnchanged;
        return !fromServer && !t.IsLocked() ? kNotLocked : 0;
      },
      [&] {
        return channel_.SetOutputOptions(
            {.jobNumber = job, .copies = static_cast<int32_t>(copies), .allPages = 1});
      },
      [&](CJobTicket& t) { t.workflow.outputOptions.copies = copies; });
}

int CJobsDB::AddJobLogEntry(int32_t job, int32_t category, int32_t value, uint32_t stepHandle,
                            const std::string& text, int32_t time, bool fromServer) {
  // Only an entry that comes from the server is written to the ticket's log, and it clears the
  // status text as well. A local entry is just sent, without being added to the log here.
  if (fromServer) {
    PREPRESS_FIND_TICKET(t);
    t->log.AddEntry(category, value, stepHandle, text, time);
    t->SetStatusText("");
    return 0;
  }
  return Forward(job, [&] {
    // A time of 0 stands for the current time. The text is cut to one byte less than kTextSize.
    return channel_.AddJobLogEntry(
        {.jobNumber = job,
         .category = category,
         .value = value,
         .time = time != 0 ? time : static_cast<int32_t>(::time(nullptr)),
         .stepHandle = stepHandle,
         .text = ClientTextWithin(text, CJobLogEntry::kTextSize - 1)});
  });
}

CWorkflowStep* CJobsDB::OffsetStep(CJobTicket& ticket) {
  // The order of the types is a ranking: a RIP step wins over direct output, and that over a plain
  // output step. Reading and setting the offsets both come through here, so they address the same
  // step.
  for (uint16_t type : {steptype::kVaroRip, steptype::kDirectOutput, steptype::kOutput}) {
    if (CWorkflowStep* s = ticket.workflow.FindStepByType(type)) return s;
  }
  return nullptr;
}

int CJobsDB::SetJobImageOffsets(int32_t job, int32_t horizontal, int32_t vertical) {
  {
    PREPRESS_FIND_TICKET(t);
    // Without a step to hold offsets there is nothing to do, and the job is not locked for it.
    if (!OffsetStep(*t)) return 0;
  }
  if (const int err = LockJobForEdit(job)) return err;
  {
    CModelLock lock;
    if (CJobTicket* t = FindJob(job)) {
      // The step is searched again because the model was unlocked while the server was asked for
      // the job's lock.
      if (CWorkflowStep* step = OffsetStep(*t)) {
        step->SetHorizontalOffset(horizontal);
        step->SetVerticalOffset(vertical);
      }
    }
  }
  return SaveJobWorkflowAndEndEdit(job);
}

int CJobsDB::SetPageSelection(int32_t job, const std::string* text, int32_t value) {
  int32_t stateBefore = 0;
  bool hasFilter = false;
  {
    PREPRESS_FIND_TICKET(t);
    // Read before any request, because the last line decides by the state the job had on entry and
    // not by what it has become since.
    stateBefore = t->GetState();
    hasFilter = t->workflow.FindStepByType(steptype::kPageFilter) != nullptr;
  }
  // Goes straight to the channel, so this call does not mark the ticket as locked. LockJobForEdit
  // below would refuse a ticket that carries that mark.
  channel_.LockJob(job);
  {
    CModelLock lock;
    if (CJobTicket* t = FindJob(job)) t->info.SetPageSelectionText(text ? *text : std::string());
  }
  channel_.UnlockJob(job);
  if (hasFilter && LockJobForEdit(job) == 0) {
    {
      CModelLock lock;
      if (CJobTicket* t = FindJob(job)) {
        if (CWorkflowStep* filter = t->workflow.FindStepByType(steptype::kPageFilter)) {
          CStepParams view(filter->Area());
          view.Set(CPageFilterParams::kJobText, text ? text->c_str() : "");
          // Stored one higher than given: a value of 0 becomes 1.
          view.Set(CPageFilterParams::kValuePlusOne, value + 1);
        }
      }
    }
    SaveJobWorkflowAndEndEdit(job);
  }
  // Only a job that was complete on entry is released again, and then the result is that of the
  // release.
  return stateBefore == jobstate::kComplete ? channel_.ReleaseJob(job) : 0;
}

std::vector<uint8_t> CJobsDB::BuildSwatchRecord(const SwatchSheetRequest& s) {
  // The layout is fixed: the name in bytes 0 to 63, eight number fields of 10 bytes from 64 to
  // 143, the page layout at 144 and the three axes at 148 to 150. What is not written stays zero,
  // byte 151 included.
  std::vector<uint8_t> r(152, 0);
  PutClientText(r.data(), 64, s.name);
  const double values[] = {s.cyan, s.magenta,        s.yellow,       s.black,
                           s.spot, s.horizontalStep, s.verticalStep, s.spotStep};
  for (size_t i = 0; i < 8; ++i) {
    char text[10];
    // snprintf keeps at most 9 characters and the terminator, so a number cannot run into the next
    // field. A spot value of 12.5 (i = 4) becomes "12.500" at offset 64 + 40 = 104, and the zeros
    // already there end it.
    std::snprintf(text, sizeof text, "%.3f", values[i]);
    std::memcpy(r.data() + 64 + 10 * i, text, std::strlen(text));
  }
  rpc::Put32(r.data() + 144, s.pageLayout);
  r[148] = static_cast<uint8_t>(s.horizontalAxis);
  r[149] = static_cast<uint8_t>(s.verticalAxis);
  r[150] = static_cast<uint8_t>(s.thirdAxis);
  return r;
}

int CJobsDB::PrintSwatchSheet(int32_t job, const SwatchSheetRequest& swatch) {
  const std::vector<uint8_t> record = BuildSwatchRecord(swatch);
  return channel_.PrintSwatchSheet(job, record.data(), static_cast<uint32_t>(record.size()));
}

int CJobsDB::SendSwatchSheetValues(int32_t value, double first, double second,
                                   const std::string& text) {
  // Three parts of 16 bytes: the first number at 0, the second at 16 and the text at 32. Each
  // number has at most 15 characters, so a zero always follows it.
  uint8_t record[48] = {};
  char field[16];
  std::snprintf(field, sizeof field, "%.3f", first);
  std::memcpy(record, field, std::strlen(field));
  std::snprintf(field, sizeof field, "%.3f", second);
  std::memcpy(record + 16, field, std::strlen(field));
  PutClientText(record + 32, 15, text);
  return channel_.SendSwatchSheetValues(value, record, sizeof record);
}

int CJobsDB::SendJobCommand18(int32_t job, int32_t value) {
  return channel_.SendJobCommand18(job, value);
}

int CJobsDB::SendJobCommand19(int32_t job, int32_t value) {
  return channel_.SendJobCommand19(job, value);
}

// Copies what it needs under the lock and sends after releasing it. A job that is gone answers 0,
// so StoreAndSend does not treat it as a failed update.
int CJobsDB::SendTicketUpdate(int32_t job, TicketUpdate what) {
  CInkData ink;
  CJobOutputOptions options;
  std::string text;
  {
    CModelLock lock;
    CJobTicket* t = FindJob(job);
    if (!t) return 0;
    ink.Assign(t->inkData);
    options = t->workflow.outputOptions;
    // Holds the second text for the ink and options updates too, which do not use it.
    text = what == TicketUpdate::kTicketText1 ? t->info.GetTicketText1() : t->info.GetTicketText2();
  }
  switch (what) {
    case TicketUpdate::kInkData:
      return channel_.SendJobInkData(ink);
    case TicketUpdate::kOutputOptions:
      return channel_.SetOutputOptions(WireOptions(job, options));
    case TicketUpdate::kTicketText1:
      // Both ticket texts travel in the same request and are told apart by the 3 or 4.
      return channel_.SetTicketText(job, 3, 0, text.c_str());
    case TicketUpdate::kTicketText2:
      return channel_.SetTicketText(job, 4, 0, text.c_str());
  }
  return 0;
}

int CJobsDB::SendInkData(int32_t job, const CInkData& ink) {
  {
    CModelLock lock;
    if (!FindJob(job)) return kNoSuchJob;
  }
  // The server is asked first and the ticket follows only on success, so a refused change leaves
  // the ticket's ink data alone.
  if (const int err = channel_.SendJobInkData(ink)) return err;
  CModelLock lock;
  // The job may have been deleted while the request waited.
  if (CJobTicket* t = FindJob(job)) t->inkData.Assign(ink);
  return 0;
}

int CJobsDB::SendRemapFile(int32_t job) {
  uint32_t parent = 0;
  {
    PREPRESS_FIND_TICKET(t);
    const int found = t->RemapFileParent(parent);
    // Zero or less is passed on as the result and nothing is sent; only a positive answer leads to
    // a request for parent.
    if (found <= 0) return found;
  }
  // Without a file object, SendFile asks for the step as a whole.
  return SendFile(job, parent, nullptr);
}

// ---- Locking for edit ---------------------------------------------------------------------

int CJobsDB::LockJobForEdit(int32_t job) {
  // The server's lock comes first, then the edit on the local workflow. A successful call has to
  // be closed by EndJobEditAndUnlock, directly or through one of the two save methods, or the job
  // stays locked.
  if (const int err = LockJob(job, false, kThisClient)) return err;
  PREPRESS_FIND_TICKET(t);
  return t->workflow.BeginEdit(kThisClient);
}

int CJobsDB::SendJobWorkflow(int32_t job) {
  std::vector<uint8_t> message;
  {
    PREPRESS_FIND_TICKET(t);
    // The message is complete before the model lock is released, so it holds one consistent state
    // of the workflow even if the ticket changes while it is sent.
    if (const int err = workflowrecord::BuildSaveJobMessage(job, t->workflow, message)) return err;
  }
  return channel_.SaveJobWorkflow(message);
}

int CJobsDB::EndJobEditAndUnlock(int32_t job) {
  int ended = 0;
  {
    PREPRESS_FIND_TICKET(t);
    ended = t->workflow.EndEdit(kThisClient);
  }
  // The unlock is tried even when EndEdit failed, so that the server's lock is not left behind. Of
  // two errors the one from EndEdit is reported.
  const int unlocked = UnlockJob(job, false);
  return ended != 0 ? ended : unlocked;
}

// With send false the edit is closed and the job unlocked without anything going to the server.
int CJobsDB::SaveJobWorkflowAndUnlock(bool send, int32_t job) {
  if (send) {
    // A save that failed keeps the edits, the edit and the server's lock:
    // the next save sends them again.
    if (const int sent = SendJobWorkflow(job)) return sent;
    PREPRESS_FIND_TICKET(t);
    // Comes only after the server took the workflow, and before EndEdit closes the edit.
    t->workflow.MarkSaved();
  }
  return EndJobEditAndUnlock(job);
}

// Differs from SaveJobWorkflowAndUnlock when sending fails: the edit still ends and the job is
// still unlocked, so there is no second try. The send error is reported ahead of one from ending
// the edit.
int CJobsDB::SaveJobWorkflowAndEndEdit(int32_t job) {
  const int sent = SendJobWorkflow(job);
  const int ended = EndJobEditAndUnlock(job);
  return sent != 0 ? sent : ended;
}

// ---- Server changes -----------------------------------------------------------------------

int CJobsDB::SetJobProgress(CJobTicket* ticket, int8_t progress, int32_t activity) {
  // The ticket comes as a pointer and is not looked up again, so the caller must see to it that it
  // stays in the list during the call.
  if (!ticket) return kNoSuchJob;
  CModelLock lock;
  if (ticket->GetProgress() != progress || ticket->GetActivity() != activity)
    ticket->SetProgress(progress, activity);
  return 0;
}

int CJobsDB::SetJobState(CJobTicket* ticket, int32_t state, uint32_t stepHandle) {
  if (!ticket) return kNoSuchJob;
  CModelLock lock;
  if (ticket->GetState() != state) ticket->SetState(state);
  // Set even when the state is the same, because a job can move to another step without changing
  // state.
  ticket->SetCurrentStepHandle(stepHandle);
  return 0;
}

void CJobsDB::SetCustomFieldLabel(int n, const char* text) {
  // An empty text does not clear a label; the old one stays.
  if (!text || !*text || n < 1 || n > 4) return;
  CModelLock lock;
  char* label = labels_[n - 1];
  // Clearing the whole slot first keeps the tail of a longer old label from showing behind a
  // shorter new one.
  std::memset(label, 0, sizeof labels_[0]);
  std::memcpy(label, text, strnlen(text, kLabelLength));
}

void CJobsDB::SetServerPaths(const std::string& first, const std::string& second) {
  CModelLock lock;
  firstPath_ = first;
  secondPath_ = second;
}

// ---- Queries ---------------------------------------------------------------------------------

void CJobsDB::IndexJobs() const {
  byNumber_.clear();
  byNumber_.reserve(tickets_.size());
  // emplace leaves an existing entry alone, so of two tickets with the same number the one earlier
  // in the list answers. RemoveJob keeps to this rule.
  for (const auto& t : tickets_) byNumber_.emplace(t->JobNumber(), t.get());
  indexedNumberChanges_ = CJobInfo::JobNumberChanges();
}

CJobTicket* CJobsDB::FindJob(int32_t job) const {
  CModelLock lock;
  // The counter is shared by all CJobInfo objects, so a number changed on any ticket, without this
  // class being told, is noticed at the next lookup. The pointer returned is good only while the
  // ticket stays in the list, so callers keep the model lock while they use it.
  if (indexedNumberChanges_ != CJobInfo::JobNumberChanges()) IndexJobs();
  const auto it = byNumber_.find(job);
  return it != byNumber_.end() ? it->second : nullptr;
}

void CJobsDB::GroupJobs() const {
  groups_.clear();
  // Members stand in the order of the ticket list. They are plain pointers that own nothing, so
  // RemoveJob has to take a deleted ticket out of its group.
  for (const auto& t : tickets_) groups_[t->info.GetMasterJobNumber()].push_back(t.get());
  groupedMasterChanges_ = CJobInfo::MasterJobNumberChanges();
}

// Returns a reference into the index, not a copy. A rebuild or the removal of the group's last job
// ends it, so the caller should hold the model lock while reading it. An unknown master job gives
// a shared empty list.
const std::vector<CJobTicket*>& CJobsDB::GroupOf(int32_t master) const {
  static const std::vector<CJobTicket*> kNone;
  CModelLock lock;
  if (!GroupsCurrent()) GroupJobs();
  const auto it = groups_.find(master);
  return it != groups_.end() ? it->second : kNone;
}

void CJobsDB::AddJob(std::unique_ptr<CJobTicket> ticket) {
  CModelLock lock;
  // A stale index is rebuilt before the new ticket joins the list, and the ticket is then entered
  // by hand. Skipping this would add it to an index that still has old numbers.
  if (indexedNumberChanges_ != CJobInfo::JobNumberChanges()) IndexJobs();
  byNumber_.emplace(ticket->JobNumber(), ticket.get());
  CJobTicket* added = ticket.get();
  tickets_.push_back(std::move(ticket));
  // The ticket is in the list by now, so a rebuild picks it up; appending it as well would list it
  // twice. That is why only the other branch adds it.
  if (!GroupsCurrent()) {
    GroupJobs();
  } else {
    groups_[added->info.GetMasterJobNumber()].push_back(added);
  }
}

void CJobsDB::NoteUnreadRecord(bool announcement, std::optional<int32_t> job,
                               const std::string& why) {
  platform::LogLine(std::string("jobs: the server sent a job record (message ") +
                    (announcement ? "34" : "35") + ") that could not be read" +
                    (job ? ", of job " + std::to_string(*job) : std::string()) + ": " + why);
  CModelLock lock;
  // Every record counts, but a job number is kept once and only up to kMostUnreadNumbers. Two
  // unreadable records of job 7 and one without a number give count 3, unnumbered 1 and the list
  // {7}.
  ++unread_.count;
  if (!job) ++unread_.unnumbered;
  if (job && unread_.jobs.size() < kMostUnreadNumbers &&
      std::find(unread_.jobs.begin(), unread_.jobs.end(), *job) == unread_.jobs.end())
    unread_.jobs.push_back(*job);
  if (announcement && job) refusedAnnouncements_.insert(*job);
}

// Asking uses up the note: a second call for the same job answers false until another announcement
// of it is refused.
bool CJobsDB::TakeRefusedAnnouncement(int32_t job) {
  CModelLock lock;
  return refusedAnnouncements_.erase(job) != 0;
}

CJobsDB::UnreadRecords CJobsDB::TakeUnreadRecords() {
  CModelLock lock;
  // Reading and resetting happen under one lock, so a record noted by another thread falls either
  // into this report or into the next.
  return std::exchange(unread_, UnreadRecords{});
}

int CJobsDB::RemoveJob(CJobTicket* ticket) {
  CModelLock lock;
  for (auto it = tickets_.begin(); it != tickets_.end(); ++it) {
    if (it->get() != ticket) continue;
    // Both numbers are read before the erase, which destroys the ticket. From then on the pointer
    // is only compared, never followed.
    const int32_t job = ticket->JobNumber();
    const int32_t master = ticket->info.GetMasterJobNumber();
    tickets_.erase(it);
    if (!GroupsCurrent()) {
      GroupJobs();
    } else if (const auto group = groups_.find(master); group != groups_.end()) {
      std::vector<CJobTicket*>& members = group->second;
      // remove moves the remaining members forward in their old order, and erase cuts off the
      // rest.
      members.erase(std::remove(members.begin(), members.end(), ticket), members.end());
      if (members.empty()) groups_.erase(group);
    }
    if (indexedNumberChanges_ != CJobInfo::JobNumberChanges()) {
      IndexJobs();
    } else if (const auto hit = byNumber_.find(job);
               hit != byNumber_.end() && hit->second == ticket) {
      // A second ticket of the same number, further down the list, answers
      // now; only a list with more tickets than numbers holds one.
      byNumber_.erase(hit);
      for (const auto& t : tickets_) {
        // Equal sizes mean that each ticket has its own number, so the search can stop. Removing
        // the first ticket from numbers 5, 5, 8 leaves two tickets and one entry, and the second 5
        // is entered; from 5, 6, 8 it leaves two of each.
        if (byNumber_.size() == tickets_.size()) break;
        if (t->JobNumber() == job) {
          byNumber_.emplace(job, t.get());
          break;
        }
      }
    }
    return 0;
  }
  return kNoSuchJob;
}

int32_t CJobsDB::GetJobPriority(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t ? t->workflow.priority : 0;
}

bool CJobsDB::IsJobFlagged(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t && t->IsFlagged();
}

int32_t CJobsDB::GetJobSwitch(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t ? t->GetJobSwitch() : 0;
}

bool CJobsDB::IsJobWorkflowEdited(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t && t->IsWorkflowEdited();
}

int CJobsDB::GetOutputOptions(int32_t job, JobOutputRequest& out) {
  PREPRESS_FIND_TICKET(t);
  const CJobOutputOptions& o = t->workflow.outputOptions;
  out.copies = o.copies;
  out.fromPage = o.fromPage;
  out.toPage = o.toPage;
  // A flag other than 0 is given out as 1. When the job is unknown, out is not touched at all.
  out.allPages = o.allPages != 0 ? 1 : 0;
  out.collate = o.collate != 0 ? 1 : 0;
  out.reverseOrder = o.reverseOrder != 0 ? 1 : 0;
  return 0;
}

int CJobsDB::GetJobImageOffsets(int32_t job, int32_t& horizontal, int32_t& vertical) {
  PREPRESS_FIND_TICKET(t);
  // Without a fitting step the result is still 0 and both values stay as the caller set them, so
  // they should be initialised before the call.
  if (const CWorkflowStep* step = OffsetStep(*t)) {
    horizontal = step->GetHorizontalOffset();
    vertical = step->GetVerticalOffset();
  }
  return 0;
}

int CJobsDB::GetStepCopies(uint32_t& copies, int32_t job, uint32_t stepHandle) {
  return StepCopies(copies, job, stepHandle, false);
}

int CJobsDB::GetFirstSubStepCopies(uint32_t& copies, int32_t job, uint32_t stepHandle) {
  return StepCopies(copies, job, stepHandle, true);
}

int CJobsDB::StepCopies(uint32_t& copies, int32_t job, uint32_t stepHandle, bool firstSubStep) {
  PREPRESS_FIND_TICKET(t);
  copies = t->workflow.outputOptions.copies;
  // A count set for the whole job wins, and the step's own count matters only when that is 0: job
  // 2 and step 3 give 2, job 0 and step 3 give 3. A handle of 0 asks for the job's count alone.
  if (copies != 0 || stepHandle == 0) return 0;
  const CWorkflowStep* step = t->GetStep(stepHandle);
  if (firstSubStep) {
    // Passing this check shows that the step exists and has a first sub-step, which the next line
    // relies on. A refusal is no error: copies stays 0.
    if (CanUseFirstSubStep(job, stepHandle) != 0) return 0;
    step = step->GetSubSteps().front().get();
  } else if (!step || CanUseStepFiles(job, stepHandle) != 0) {
    return 0;
  }
  copies = step->GetCopies();
  return 0;
}

std::string CJobsDB::GetTicketText1(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t ? t->info.GetTicketText1() : std::string();
}

std::string CJobsDB::GetTicketText2(int32_t job) {
  CModelLock lock;
  const CJobTicket* t = FindJob(job);
  return t ? t->info.GetTicketText2() : std::string();
}

std::string CJobsDB::GetStepFilePageSizeText(int32_t job, uint32_t stepHandle,
                                             const std::string& name, bool metric, bool withUnit) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  return t ? t->GetPageSizeText(stepHandle, name, metric, withUnit) : std::string();
}

std::string CJobsDB::GetStepFileMediaSizeText(int32_t job, uint32_t stepHandle,
                                              const std::string& name, bool metric, bool withUnit) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  return t ? t->GetMediaSizeText(stepHandle, name, metric, withUnit) : std::string();
}

std::string CJobsDB::GetStepFilePageSizeTextAs(int32_t job, uint32_t stepHandle,
                                               const std::string& name, int32_t unit, int decimals,
                                               bool withUnit) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  return t ? t->GetPageSizeTextAs(stepHandle, name, unit, decimals, withUnit) : std::string();
}

std::string CJobsDB::GetStepFileMediaSizeTextAs(int32_t job, uint32_t stepHandle,
                                                const std::string& name, int32_t unit, int decimals,
                                                bool withUnit) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  return t ? t->GetMediaSizeTextAs(stepHandle, name, unit, decimals, withUnit) : std::string();
}

// Returns copies of the ticket infos, so the caller can go through them without holding the model
// lock.
std::vector<CJobInfo> CJobsDB::GetJobInfoList() {
  CModelLock lock;
  std::vector<CJobInfo> infos;
  infos.reserve(tickets_.size());
  for (const auto& t : tickets_) infos.emplace_back(t->info);
  return infos;
}

bool CJobsDB::FindActiveJobAtStep(int32_t workflowId, uint32_t stepHandle, int32_t& job,
                                  int8_t& progress) {
  CModelLock lock;
  for (const auto& t : tickets_) {
    // The first match in list order wins if several jobs are at the same step. Without a match,
    // job and progress keep their old contents.
    if (t->workflow.id == workflowId && In(t->GetState(), {0, 1, 4}) &&
        t->GetCurrentStepHandle() == stepHandle) {
      job = t->JobNumber();
      progress = t->GetProgress();
      return true;
    }
  }
  return false;
}

int CJobsDB::CountStepFiles(int32_t job, uint32_t type) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  // Only types 4 and 16 are counted; asking for another type gives 0, the same as an unknown job.
  if (!t || (type != 4 && type != 16)) return 0;
  return t->CountFilesOfType(type);
}

int CJobsDB::CountOpenableFiles(int32_t job) {
  return CountStepFiles(job, CFileObject::kPageFileType);
}

int CJobsDB::CountViewableFiles(int32_t job, bool firstStep) {
  CModelLock lock;
  CJobTicket* t = FindJob(job);
  return t ? t->CountViewableFiles(firstStep) : 0;
}

std::string CJobsDB::GetCustomFieldLabel(int n) const {
  if (n < 1 || n > 4) return {};
  CModelLock lock;
  const char* label = labels_[n - 1];
  // The read is bounded by the size of the slot, so it does not depend on a terminating zero.
  return std::string(label, strnlen(label, sizeof labels_[0]));
}

std::string CJobsDB::GetFirstServerPath() const {
  CModelLock lock;
  return firstPath_;
}

std::string CJobsDB::GetSecondServerPath() const {
  CModelLock lock;
  return secondPath_;
}

int CJobsDB::LookupDeviceValue(const std::string& text) {
  CModelLock lock;
  CSystemDeviceDB* devices = CDbPointers::Instance().GetRegisteredSystemDeviceDB();
  CSystemDevice* aspen = devices ? devices->FindDeviceOfType(2) : nullptr;
  // 1 is the answer when no device database is registered or it has no device of type 2.
  return aspen ? static_cast<int>(aspen->LookupNamedValue(text.c_str())) : 1;
}

// Replaces every place where the search text occurs, not just one at the start. The result is
// empty when the search text is empty or does not occur, so a caller must not take it for the
// unchanged text.
std::string CJobsDB::ReplaceTextPrefix(const PrefixRule& rule, const std::string& text) {
  // Whole characters: a path holding ソ (83 5C) holds no separator there.
  if (rule.search.empty() || FindClientText(text, rule.search) == std::string::npos) return {};
  std::string out;
  // at marks the end of the last hit, so inserted text is not searched again. With "ab" replaced
  // by "x", "ab1ab2" has hits at 0 and 3, giving "x1x", and the rest from 5 completes "x1x2".
  size_t at = 0;
  for (size_t hit; (hit = FindClientText(text, rule.search, at)) != std::string::npos;
       at = hit + rule.search.size())
    out += text.substr(at, hit - at) + rule.replacement;
  return out + text.substr(at);
}

std::string CJobsDB::MapServerPath(const std::string& path) const {
  // A path that does not contain the first server path comes back empty, not unchanged.
  return ReplaceTextPrefix({GetFirstServerPath(), GetSecondServerPath()}, path);
}

#undef PREPRESS_FIND_TICKET
