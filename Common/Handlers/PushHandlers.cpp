/*
 * Takes the server's push messages off the session's channel and applies each to the client's
 * databases: jobs, workflows, actions, devices, adjustment sets, system logs and lists. Install
 * binds one callback per message type; it fetches the message by copy or by hand-over, as CopySize
 * tells, and passes it to Handle, which checks the length and picks the handler by type. Handlers
 * read numbers and texts at fixed offsets, change the model, many of them under CModelLock, and
 * post client messages. File objects of replaced workflows and steps go to a spare list behind its
 * own mutex and are used again for later file messages.
 */
#include "Common/Handlers/PushHandlers.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Ink/InkBlock.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Sync/Session.h"
#include "Common/Sync/Sync.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/Workflows/WorkflowDB.h"

using rpc::Get32;
using namespace clientmsg;

namespace {

// Returned when a file message's count is 0 or, where exactly one file is expected, anything but
// 1.
constexpr int kNoFiles = -23011;
// Four 32-bit numbers and a text of 128 bytes: 16 + 128 = 144.
constexpr size_t kLogEntrySize = 144;
// Three 32-bit numbers.
constexpr size_t kQueueItemSize = 12;

int32_t I32(const uint8_t* at) {
  return static_cast<int32_t>(Get32(at));
}
int16_t I16(const uint8_t* at) {
  // Low byte first; the cast gives the sign, so the bytes FF FF read as -1. A count can therefore
  // come out negative, and OnStepFiles tests for that.
  return static_cast<int16_t>(at[0] | at[1] << 8);
}
int32_t PushStatus(const uint8_t* m) {
  return I32(m + rpc::kStatusOffset);
}
std::string Text(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  // strnlen stops at the end of the field, so a text that fills it without a closing zero is read
  // whole and no further.
  return std::string(text, strnlen(text, size));
}

struct MessageFree {
  void operator()(uint8_t* m) const { FreeMessage(m); }
};

// The ticket's fields a job record sets, for a new job and for an update.
void ApplyRecord(CJobsDB& db, CJobTicket& t, jobrecord::JobRecord& r, bool added) {
  // The caller's record is used up here: its workflow is moved out below, so r.workflow must be
  // set on entry and not be read afterwards.
  t.info.SetMasterJobNumber(r.masterJobNumber);
  t.SetFlags(r.flags);
  t.info.SetPageCount(static_cast<uint32_t>(r.pageCount));
  for (int i = 0; i < 4; ++i) t.info.SetJobField(i + 1, r.fields[i]);
  // An update leaves these three as they are. A job announced again does set them, since ListJob
  // passes true for a known ticket as well as for a new one.
  if (added) {
    t.info.SetRecordValue(r.recordValue);
    t.info.SetRecordText(r.recordText);
    t.info.SetRecordValue2(static_cast<uint32_t>(r.recordValue2));
  }
  t.info.SetTicketText1(r.ticketText1);
  t.info.SetTicketText2(r.ticketText2);
  t.SetOutputOptionsMark(r.outputOptionsMark);
  // The workflow just read is taken over whole: a copy of every step cost
  // more than the rest of the record.
  t.workflow = std::move(*r.workflow);
  // Has to follow the move, which replaces the whole workflow, output options included; set
  // earlier, they would be lost.
  t.workflow.outputOptions = r.outputOptions;
  db.SetJobProgress(&t, r.progress, 0);
  db.SetJobState(&t, r.state, r.currentStep);
}

}  // namespace

// ---- Targets ----------------------------------------------------------------------------

CJobsDB_Batch* CPushHandlers::Jobs() const {
  // A target set in targets_ wins over the process-wide one. The result can be null, here and in
  // the four getters below, so handlers test it and answer kNotFound.
  return targets_.jobs ? targets_.jobs : CDbPointers::Instance().GetJobsDB();
}
CWorkflowDB* CPushHandlers::Workflows() const {
  return targets_.workflows ? targets_.workflows : CDbPointers::Instance().GetWorkflowDB();
}
CWFActionDB* CPushHandlers::Actions() const {
  return targets_.actions ? targets_.actions : CDbPointers::Instance().GetWFActionDB();
}
CSystemDeviceDB* CPushHandlers::Devices() const {
  return targets_.devices ? targets_.devices
                          : CDbPointers::Instance().GetRegisteredSystemDeviceDB();
}
CSpotColorAdjustmentDB* CPushHandlers::Sets() const {
  return targets_.sets ? targets_.sets : CDbPointers::Instance().GetSpotColorAdjustmentDB();
}
CSystemLogsDB* CPushHandlers::Logs() const {
  return targets_.logs ? targets_.logs : CDbPointers::Instance().GetSystemLogsDB();
}
CSystemLists& CPushHandlers::Lists() const {
  // A reference, so unlike the pointers above it leaves callers nothing to test.
  return targets_.lists ? *targets_.lists : CSystemLists::Instance();
}

// ---- Spare files -------------------------------------------------------------------------

std::unique_ptr<CFileObject> CPushHandlers::TakeSpareFile() {
  {
    // The lock covers only the taking from the list; when no spare file is left, the new one is
    // made after the lock is released.
    std::lock_guard lock(spareMutex_);
    if (!spareFiles_.empty()) {
      std::unique_ptr<CFileObject> file = std::move(spareFiles_.back());
      spareFiles_.pop_back();
      // The object has served another file before, so its local values are cleared before it is
      // handed out again.
      file->ClearLocalValues();
      return file;
    }
  }
  return std::make_unique<CFileObject>();
}

// Takes ownership of the files. Once the list holds kMostSpareFiles the loop ends, and files not
// moved are freed with the vector. ListJob, OnJobUpdated and OnStepFiles call this with the model
// lock held, so code under spareMutex_ must not take the model lock, or two threads could block
// each other.
void CPushHandlers::KeepSpareFiles(std::vector<std::unique_ptr<CFileObject>> files) {
  std::lock_guard lock(spareMutex_);
  for (auto& file : files) {
    if (spareFiles_.size() >= kMostSpareFiles) break;
    spareFiles_.push_back(std::move(file));
  }
}

// Strips a step and, by recursion, the steps below it. Null is accepted, so a workflow without a
// root needs no test by the caller.
void CPushHandlers::KeepSpareFiles(CWorkflowStep* step) {
  if (!step) return;
  KeepSpareFiles(step->Files().TakeAll());
  for (const auto& sub : step->GetSubSteps()) KeepSpareFiles(sub.get());
}

// ---- The table -----------------------------------------------------------------------------

size_t CPushHandlers::CopySize(int type) {
  // The size in bytes of each type fetched by copy, which is also the least length Handle accepts
  // for it. Handlers of these types rely on it and read at fixed offsets without a check of their
  // own, so one that is made to read further needs its size raised here too. Type 47, for example,
  // holds four labels of 32 bytes from offset 28: 28 + 4 * 32 = 156.
  switch (type) {
    case 33:
    case 41:
    case 51:
      return 36;
    case 39:
    case 43:
    case 50:
      return 40;
    case 42:
    case 44:
      return 32;
    case 45:
      return 56;
    case 46:
      return 180;
    case 47:
      return 156;
    case 48:
      return 100;
    case 52:
      return 548;
    case 53:
      return 296;
    case 55:
      return 96;
    case 56:
      return 304;
    case 60:
      return 52;
    case 61:
      return 1068;
    case 62:
      return 332;
    default:
      return 0;  // handed over
  }
}

// The callbacks capture this, so the object must live as long as the session can call them.
void CPushHandlers::Install(CSession& session) {
  for (int type = CSession::kFirstPushType; type <= CSession::kLastPushType; ++type) {
    session.SetPushHandler(type, [this, type](CSync& channel) {
      const size_t size = CopySize(type);
      if (size != 0) {
        std::vector<uint8_t> buffer(size, 0);
        // The first word carries the buffer's size into Dequeue.
        rpc::Put32(buffer.data(), static_cast<uint32_t>(size));
        if (const int err = channel.Rpc().Dequeue(0, type, buffer.data(), 0)) return err;
        // A shorter message leaves the rest of the buffer zero.
        return Handle(type, buffer.data(), size);
      }
      uint8_t buffer[rpc::kHandOverBufferSize] = {};
      if (const int err = channel.Rpc().Dequeue(0, type, buffer, 0)) return err;
      // The message belongs to the unique_ptr from here on and is freed on each way out, after
      // Handle has returned. A handler must therefore copy whatever it keeps. The length passed on
      // is the message's own first word.
      std::unique_ptr<uint8_t, MessageFree> message(rpc::HandedOverMessage(buffer));
      if (!message) return qoerr::kNoSuchMessage;
      return Handle(type, message.get(), Get32(message.get()));
    });
  }
}

int CPushHandlers::Handle(int type, const uint8_t* m, size_t length) {
  // Past this test a handler may read the header freely. Types with no copy size have only this
  // guarantee: their handlers test the rest of the length themselves or pass it on with the
  // message.
  if (!m || length < rpc::kHeaderSize) return qoerr::kInvalidArgument;
  const size_t copy = CopySize(type);
  if (copy != 0 && length < copy) return qoerr::kInvalidArgument;
  switch (type) {
    case 33:
      return Workflows() ? Workflows()->ApplyWorkflowLock(m, length) : qoerr::kNotFound;
    case 34:
      return OnJobAdded(m, length);
    case 35:
      return OnJobUpdated(m, length);
    case 36:
      return OnStepFiles(m, length);
    case 37:
      return Actions() ? Actions()->ApplyActionAdded(m, length) : qoerr::kNotFound;
    case 38:
      return Workflows() ? Workflows()->ApplyWorkflowCreated(m, length) : qoerr::kNotFound;
    case 39:
      return OnJobProgress(m);
    case 40:
      return Workflows() ? Workflows()->ApplyWorkflowSaved(m, length) : qoerr::kNotFound;
    case 41:
      return Workflows() ? Workflows()->ApplyWorkflowEnabled(m, length) : qoerr::kNotFound;
    case 42:
      return Workflows() ? Workflows()->ApplyWorkflowDeleted(m, length) : qoerr::kNotFound;
    case 43:
      return OnJobState(m);
    case 44:
      return Actions() ? Actions()->ApplyActionRemoved(m, length) : qoerr::kNotFound;
    case 45:
      return OnJobCommand(m, length);
    case 46:
      return OnJobLogEntry(m);
    case 47:
      return OnJobFieldLabels(m);
    case 48:
      return OnJobTextField(m);
    case 49:
      return Actions() ? Actions()->ApplyActionParams(m, length) : qoerr::kNotFound;
    case 50:
      return OnServerStatus(m);
    case 51:
      return Actions() ? Actions()->ApplyActionState(m, length) : qoerr::kNotFound;
    case 52:
      return OnServerPaths(m);
    case 53:
      return OnJobFileDeleted(m);
    case 54:
      return OnJobLogEntries(m, length);
    case 55:
      return OnJobRenamed(m);
    case 56:
      return OnSystemLogEntry(m);
    case 57:
      return OnJobInkData(m, length);
    case 58:
      return OnSystemList(m, length);
    case 59:
      return OnAdjustmentSet(m, length);
    case 60:
      return OnAdjustmentSetLock(m);
    case 61:
      return OnJobTicketText(m);
    case 62:
      return OnDeviceEvent(m, length);
    case 63:
      return OnJobFileAdded(m, length);
    case 64:
      return OnActiveQueue(m, length);
    default:
      return qoerr::kNoServerMessageForm;
  }
}

// ---- Jobs as a whole -----------------------------------------------------------------------

int CPushHandlers::ReadJob(const uint8_t* m, size_t length, bool announcement, CJobsDB_Batch*& db,
                           jobrecord::JobRecord& r) {
  // The shared first half of OnJobAdded and OnJobUpdated, run before they take the model lock, so
  // that reading a long record holds nobody up. A non-zero status ends it before the record is
  // looked at. db is filled first because a failed read is noted there; on 0 both db and r are
  // ready for use.
  if (const int32_t status = PushStatus(m)) return status;
  if (!(db = Jobs())) return qoerr::kNotFound;
  const int err = jobrecord::ReadJobRecord(m, length, r);
  if (err == 0) return 0;
  // Said and logged: a job whose record cannot be read is missing from the
  // list, and the operator would not know it.
  constexpr size_t kJobNumberEnd = 44;
  // The job number lies in bytes 40 to 43, so it is read only from a message of at least 44 bytes;
  // a shorter one is noted without a number.
  const std::optional<int32_t> job =
      length >= kJobNumberEnd ? std::optional<int32_t>(I32(m + 40)) : std::nullopt;
  db->NoteUnreadRecord(announcement, job,
                       std::to_string(length) + " bytes, refused (" + std::to_string(err) + ")");
  return err;
}

// Lists a job from its record, with the model lock held by the caller. Uses up the record's
// workflow through ApplyRecord. The caller posts the message that tells of the job.
void CPushHandlers::ListJob(CJobsDB& db, jobrecord::JobRecord& r) {
  // One ticket per job number: a job announced again (a record sent twice)
  // takes the new record in its ticket. A second ticket would list the job
  // twice and leave the copy behind every later change and removal.
  CJobTicket* t = db.FindJob(r.jobNumber);
  if (t) {
    t->info.SetJobName(r.name);
    t->info.SetSecondName(r.secondName);
    // SetLocked is called only if the record says locked and the ticket is not; a ticket already
    // locked keeps its lock and owner as they are.
    if (r.lockState != 1)
      t->ClearLocked();
    else if (!t->IsLocked())
      t->SetLocked(t->LockOwner());
  } else {
    auto ticket = std::make_unique<CJobTicket>(r.jobNumber, r.name, r.secondName, r.lockState == 1);
    // Taken before the move, which leaves ticket empty.
    t = ticket.get();
    db.AddJob(std::move(ticket));
  }
  // Must come before ApplyRecord, which overwrites the workflow; the old steps' files would go
  // with it.
  KeepSpareFiles(t->workflow.GetRoot());
  ApplyRecord(db, *t, r, true);
  // Listed now: a refused announcement of it no longer lists it again.
  db.TakeRefusedAnnouncement(r.jobNumber);
}

int CPushHandlers::OnJobAdded(const uint8_t* m, size_t length) {
  CJobsDB_Batch* db = nullptr;
  jobrecord::JobRecord r;
  if (const int err = ReadJob(m, length, true, db, r)) return err;
  // Declared before the lock and so destroyed after it: the model lock is already released when
  // this object ends. Keep this order wherever the two stand together.
  CDeferredMessages messages;
  CModelLock lock;
  ListJob(*db, r);
  messages.Post(kJobAdded, r.jobNumber);
  return 0;
}

int CPushHandlers::OnJobUpdated(const uint8_t* m, size_t length) {
  CJobsDB_Batch* db = nullptr;
  jobrecord::JobRecord r;
  if (const int err = ReadJob(m, length, false, db, r)) return err;
  CDeferredMessages messages;
  CModelLock lock;
  CJobTicket* t = db->FindJob(r.jobNumber);
  if (!t) {
    // A job whose announcement could not be read is listed by the first of
    // its records that can be; any other job not listed is refused.
    if (!db->TakeRefusedAnnouncement(r.jobNumber)) return qoerr::kNoSuchJob;
    // To the rest of the client this job is new, so job added is posted although the record came
    // as an update.
    ListJob(*db, r);
    messages.Post(kJobAdded, r.jobNumber);
    return 0;
  }
  // The mark is cleared below only if SetBusy returned 1 here; in any other case the ticket's busy
  // state is left as it was found.
  const bool marked = t->SetBusy(CJobTicket::kBusyUpdating) == 1;
  KeepSpareFiles(t->workflow.GetRoot());
  ApplyRecord(*db, *t, r, false);
  if (marked) t->ClearBusy();
  messages.Post(kJobUpdated, r.jobNumber);
  return 0;
}

// ---- Job state, progress and commands --------------------------------------------------------

// Messages 39 and 43: a change of one ticket, then job changed.
int CPushHandlers::ChangeJob(const uint8_t* m,
                             const std::function<void(CJobsDB&, CJobTicket&)>& change) {
  // Does the common work of OnJobProgress and OnJobState; change gets a ticket that has been found
  // and runs under the model lock. An unknown job returns kNoSuchJob and posts nothing.
  if (const int32_t status = PushStatus(m)) return status;
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  const int32_t job = I32(m + 28);
  {
    // The block ends the lock before PostJobChanged is called.
    CModelLock lock;
    CJobTicket* t = db->FindJob(job);
    if (!t) return qoerr::kNoSuchJob;
    change(*db, *t);
  }
  db->PostJobChanged(job, 0);
  return 0;
}

int CPushHandlers::OnJobProgress(const uint8_t* m) {
  return ChangeJob(m, [m](CJobsDB& db, CJobTicket& t) {
    // The progress is one signed byte, so FF reads as -1; the three bytes after it are not read.
    db.SetJobProgress(&t, static_cast<int8_t>(m[32]), I32(m + 36));
  });
}

int CPushHandlers::OnJobState(const uint8_t* m) {
  return ChangeJob(
      m, [m](CJobsDB& db, CJobTicket& t) { db.SetJobState(&t, I32(m + 32), Get32(m + 36)); });
}

int CPushHandlers::OnJobCommand(const uint8_t* m, size_t length) {
  // Not tested yet, because sub-commands 8, 14 and 16 do their work without the jobs database. The
  // others ask needJobs first, so db is not dereferenced when null.
  CJobsDB_Batch* db = Jobs();
  const int32_t job = I32(m + 28);
  const uint8_t sub = m[32];
  auto needJobs = [&] { return db ? 0 : qoerr::kNotFound; };
  CDeferredMessages messages;
  int result = 0;
  bool changed = false;
  switch (sub) {
    case 3:
      // result takes the first failure of the two calls, and the second runs only if the first
      // gave 0. The message is posted only when both did. Sub-commands 5, 6 and 17 follow the same
      // pattern.
      if (!(result = needJobs()) && !(result = db->DeleteJob(job, true)))
        messages.Post(kJobDeleted, job);
      return result;
    case 5:
      if (!(result = needJobs()) && !(result = db->LockJob(job, true, CJobsDB::kThisClient)))
        messages.Post(kJobLocked, job);
      return result;
    case 6:
      if (!(result = needJobs()) && !(result = db->UnlockJob(job, true)))
        messages.Post(kJobUnlocked, job);
      return result;
    case 7:
      // Sub-commands 7, 11, 13 and 15 have no message of their own: they set changed and leave the
      // switch for the shared post at the end.
      if (!(result = needJobs())) result = db->SetJobPriority(job, I32(m + 36), true);
      changed = true;
      break;
    case 8:
      // Accepted without any effect, unlike an unknown sub-command, which is refused.
      return 0;
    case 11:
      if (!(result = needJobs())) {
        CJobOutputOptions o;
        o.copies = Get32(m + 36);
        o.toPage = Get32(m + 40);
        o.collate = I16(m + 44);
        o.reverseOrder = I16(m + 46);
        o.allPages = I32(m + 48);
        o.fromPage = Get32(m + 52);
        result = db->SetOutputOptionsRecord(job, o, true);
      }
      changed = true;
      break;
    case 13:
      if (!(result = needJobs())) result = db->SetJobFlag(job, I32(m + 36), true);
      changed = true;
      break;
    case 14:
      return Actions() ? Actions()->ApplyIconCommand(m, length) : qoerr::kNotFound;
    case 15:
      if (!(result = needJobs())) result = db->SetJobSwitch(job, I32(m + 36), true);
      changed = true;
      break;
    case 16: {
      // Here the number at offset 28 names an adjustment set, not a job.
      CSpotColorAdjustmentDB* sets = Sets();
      if (!sets) return qoerr::kNotFound;
      if (!(result = sets->DeleteSet(job, true))) messages.Post(kSetDeleted, job);
      return result;
    }
    case 17:
      if (!(result = needJobs()) && !(result = db->CancelJob(job, true)))
        messages.Post(kJobCancelled, job);
      return result;
    default:
      return -24002;
  }
  // changed is set even when the call failed, so result has to be tested as well.
  if (changed && result == 0) db->PostJobChanged(job, 0);
  return result;
}

// ---- Job texts and logs -------------------------------------------------------------------------

int CPushHandlers::OnJobLogEntry(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  const int32_t job = I32(m + 32);
  const uint8_t* e = m + 36;
  // The arguments do not follow the entry's layout: the number at offset 8 goes last, after the
  // one at 12 and the text at 16. OnJobLogEntries reads its entries the same way.
  const int result = db->AddJobLogEntry(job, I32(e), I32(e + 4), Get32(e + 12), Text(e + 16, 128),
                                        I32(e + 8), true);
  if (result == 0) db->PostJobChanged(job, 0);
  return result;
}

int CPushHandlers::OnJobLogEntries(const uint8_t* m, size_t length) {
  CJobsDB_Batch* db = Jobs();
  // This type has no fixed size. The length test also keeps length - 36 below from wrapping round.
  if (!db || length < 36) return db ? qoerr::kInvalidArgument : qoerr::kNotFound;
  const int32_t count = I32(m + 28);
  const int32_t job = I32(m + 32);
  // Multiplied in 64 bits, so a large count cannot overflow and slip through. A length of 324
  // leaves 288 bytes: a count of 2 passes, 3 is refused.
  if (count < 0 || static_cast<uint64_t>(count) * kLogEntrySize > length - 36)
    return qoerr::kInvalidArgument;
  // With a non-zero status no entry is added, yet job changed is still posted and the answer is 0.
  // The job is looked up before the loop, so an unknown one ends here without a post.
  if (PushStatus(m) == 0) {
    CModelLock lock;
    if (!db->FindJob(job)) return qoerr::kNoSuchJob;
    for (int32_t i = 0; i < count; ++i) {
      const uint8_t* e = m + 36 + kLogEntrySize * static_cast<size_t>(i);
      db->AddJobLogEntry(job, I32(e), I32(e + 4), Get32(e + 12), Text(e + 16, 128), I32(e + 8),
                         true);
    }
  }
  db->PostJobChanged(job, 0);
  return 0;
}

int CPushHandlers::OnJobFieldLabels(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  // Labels are numbered from 1 in the database and from 0 in the message: label 4 starts at 28 +
  // 32 * 3 = 124.
  for (int i = 0; i < 4; ++i) db->SetCustomFieldLabel(i + 1, Text(m + 28 + 32 * i, 32).c_str());
  CDeferredMessages messages;
  messages.Post(kFieldLabels, 0);
  return 0;
}

int CPushHandlers::OnJobTextField(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  const int32_t job = I32(m + 28);
  const int result = db->SetJobTextField(job, I32(m + 32), Text(m + 36, 64), true);
  // Posted whatever the result, as in OnJobRenamed and OnJobTicketText; OnJobLogEntry posts only
  // on success.
  db->PostJobChanged(job, 0);
  return result;
}

int CPushHandlers::OnJobRenamed(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  const int32_t job = I32(m + 28);
  const int result = db->RenameJob(job, Text(m + 32, 64), true);
  db->PostJobChanged(job, 0);
  return result;
}

int CPushHandlers::OnJobTicketText(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  const int32_t job = I32(m + 28);
  const int32_t kind = I32(m + 32);
  const std::string text = Text(m + 40, 1028);
  // Stays 0 for a kind other than 3 or 4: no text is set, but job changed is posted with that
  // kind.
  int result = 0;
  if (kind == 3) result = db->SetTicketText1(job, text, true);
  if (kind == 4) result = db->SetTicketText2(job, text, true);
  db->PostJobChanged(job, kind);
  return result;
}

// ---- Server status and paths ------------------------------------------------------------------

int CPushHandlers::OnServerStatus(const uint8_t* m) {
  const int32_t kind = I32(m + 28);
  const int32_t value = I32(m + 32);
  CDeferredMessages messages;
  // Indexed by kind - 1, so kind 4 posts kServerDropped. These six carry 0 in place of the value;
  // 7, 9, 10 and 11 pass the value on. Any other kind posts nothing and still returns 0.
  static const int32_t kFirstKinds[] = {kServerShutdown, kInitialTransferDone, kServerStatus3,
                                        kServerDropped,  kServerStatus5,       kServerStatus6};
  if (kind >= 1 && kind <= 6) messages.Post(kFirstKinds[kind - 1], 0);
  if (kind == 7) messages.Post(kServerStatus7, value);
  if (kind == 9) messages.Post(kServerStatus9, value);
  if (kind == 10) messages.Post(kServerStatus10, value);
  if (kind == 11) messages.Post(kPassiveMasterJobMode, value);
  return 0;
}

int CPushHandlers::OnServerPaths(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  db->SetServerPaths(Text(m + 28, 260), Text(m + 288, 260));
  return 0;
}

int CPushHandlers::OnSystemLogEntry(const uint8_t* m) {
  CSystemLogsDB* logs = Logs();
  if (!logs) return qoerr::kNotFound;
  const uint32_t logId = Get32(m + 28);
  {
    // The lock covers building and storing the entry and is released at the end of the block,
    // before the client message is posted.
    CModelLock lock;
    auto entry = std::make_unique<CSystemLogEntry>();
    entry->Set(Text(m + 48, 255).c_str(), Get32(m + 44), logId, Get32(m + 36), Get32(m + 40));
    entry->SetEntryNumber(Get32(m + 32));
    logs->PostLogEntry(std::move(entry), logId);
  }
  CDeferredMessages messages;
  messages.Post(kSystemLogEntry, static_cast<int32_t>(logId));
  return 0;
}

int CPushHandlers::OnSystemList(const uint8_t* m, size_t length) {
  if (PushStatus(m) != 0) return 0;
  if (length < 48) return qoerr::kInvalidArgument;
  // Gathered in full before the list is touched, so a malformed message leaves the old list as it
  // was. From offset 48 the texts stand one after another, each closed by a zero, and an empty
  // text ends them: "ab" and "c" start at 48 and 51, the empty one is at 53, so the length must be
  // at least 54.
  std::vector<std::string> texts;
  size_t at = 48;
  for (;;) {
    if (at >= length) return qoerr::kInvalidArgument;  // no closing empty text
    const size_t n = strnlen(reinterpret_cast<const char*>(m + at), length - at);
    // No zero was found before the end of the message, so the text is cut off.
    if (at + n >= length) return qoerr::kInvalidArgument;
    if (n == 0) break;
    texts.emplace_back(reinterpret_cast<const char*>(m + at), n);
    at += n + 1;
  }
  const uint32_t number = Get32(m + 28);
  // Held over the clearing and the refilling, so that code holding the model lock does not meet a
  // half-filled list.
  CModelLock lock;
  CSystemLists& lists = Lists();
  lists.ClearList(number);
  for (const std::string& t : texts) lists.AddString(t.c_str(), number);
  return 0;
}

// ---- Inks and adjustment sets -----------------------------------------------------------------

int CPushHandlers::OnJobInkData(const uint8_t* m, size_t length) {
  if (PushStatus(m) != 0) return 0;
  // The job number follows the header; a message cut before it names none.
  if (length < rpc::kHeaderSize + 4) return qoerr::kInvalidArgument;
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  // Held until the read is done, because the data goes straight into the ticket that FindJob
  // returned.
  CModelLock lock;
  CJobTicket* t = db->FindJob(I32(m + 28));
  if (!t) return qoerr::kNoSuchJob;
  return ink::ReadJobInkData(m, length, t->inkData);
}

int CPushHandlers::OnAdjustmentSet(const uint8_t* m, size_t length) {
  if (PushStatus(m) != 0) return 0;
  CSpotColorAdjustmentDB* sets = Sets();
  if (!sets) return qoerr::kNotFound;
  std::unique_ptr<CInkData> set = ink::ReadAdjustmentSet(m, length);
  if (!set) return qoerr::kInvalidArgument;
  // The set is passed by reference and stays owned here; it is freed on return.
  return sets->UpdateSet(*set, true);
}

int CPushHandlers::OnAdjustmentSetLock(const uint8_t* m) {
  CSpotColorAdjustmentDB* sets = Sets();
  if (!sets) return qoerr::kNotFound;
  // The owner comes from the message's header, as a signed 16-bit number, not from the body.
  const int32_t owner = I16(m + 6);
  return sets->SetLock(I32(m + 36), I32(m + 40) != 0, owner, true);
}

// ---- Devices ---------------------------------------------------------------------------------

int CPushHandlers::OnDeviceEvent(const uint8_t* m, size_t length) {
  CSystemDeviceDB* devices = Devices();
  if (!devices) return qoerr::kNotFound;
  // The record starts after the header. Subtracting the header size from length cannot wrap, since
  // Handle refuses a message of this type under 332 bytes.
  const uint8_t* record = m + rpc::kHeaderSize;
  const std::optional<CDeviceEvent> e = CDeviceEvent::Read(record, length - rpc::kHeaderSize);
  if (!e) return qoerr::kInvalidArgument;
  int result = 0;
  if (e->isCommand != 0) {
    DevicePost post;
    post.deviceId = e->deviceId;
    post.code = e->command;
    post.text = e->text;
    post.subtype = e->subtype;
    post.statusValue = e->statusValue;
    post.time = e->time;
    for (int i = 0; i < 4; ++i) post.params[i] = e->params[i];
    result = devices->PostDeviceCommand(post);
  } else {
    // A status is handed on as the raw record, not as the fields read into e; those serve here
    // only to check the record and to fill the client message.
    result = devices->PostReceivedStatus(record, length - rpc::kHeaderSize);
  }
  if (result == 0) {
    CDeferredMessages messages;
    messages.Post(kDeviceEvent, static_cast<int32_t>(e->deviceId),
                  static_cast<int32_t>(e->eventNumber), static_cast<int32_t>(e->kind));
  }
  return result;
}

// ---- Job files ---------------------------------------------------------------------------------

int CPushHandlers::OnStepFiles(const uint8_t* m, size_t length) {
  if (const int32_t status = PushStatus(m)) return status;
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  if (length < 36) return qoerr::kInvalidArgument;
  const int32_t job = I32(m + 28);
  const int16_t count = I16(m + 32);
  // Refused before entries.front() is used below, which needs at least one entry.
  if (count == 0) return kNoFiles;
  if (count < 0) return qoerr::kInvalidArgument;
  // Every entry is read before anything changes.
  std::vector<std::pair<uint32_t, std::unique_ptr<CFileObject>>> entries;
  // Each entry takes at least 12 bytes: no more are reserved than fit.
  entries.reserve(std::min(static_cast<size_t>(count), (length - 36) / 12));
  size_t at = 36;
  for (int i = 0; i < count; ++i) {
    // An entry is a 32-bit n, a 32-bit step handle and a record of n + 4 bytes, 12 + n in all: n =
    // 100 gives a record of 104 bytes and moves at by 112. The eight bytes tested here are n and
    // the handle.
    if (length - at < 8) return qoerr::kInvalidArgument;
    const uint64_t n = Get32(m + at);
    // n is held in 64 bits, so n + 12 cannot wrap for a huge n. The test also keeps at from
    // passing length, on which the subtraction in the next round depends.
    if (n + 12 > length - at) return qoerr::kInvalidArgument;
    // Called before the model lock is taken. If a later entry is refused, the files read so far
    // are freed with entries and not returned to the spare list.
    std::unique_ptr<CFileObject> file = TakeSpareFile();
    if (file->ReadRecord(m + at + 8, static_cast<size_t>(n + 4)) < 0)
      return qoerr::kInvalidArgument;
    entries.emplace_back(Get32(m + at + 4), std::move(file));
    at += static_cast<size_t>(12 + n);
  }
  // Only the step of the first entry is emptied below; files for other steps are added to what
  // those already hold.
  const uint32_t first = entries.front().first;
  CDeferredMessages messages;
  CModelLock lock;
  CJobTicket* t = db->FindJob(job);
  if (!t) return qoerr::kNoSuchJob;
  if (CWorkflowStep* step = t->GetStep(first); step && !step->Files().IsEmpty()) {
    KeepSpareFiles(step->Files().TakeAll());
    // TakeAll works on the step alone, so the workflow's total is counted anew before files are
    // added.
    t->workflow.fileTotal = t->workflow.CountFiles();
  }
  for (auto& [handle, file] : entries) {
    // Read before the move empties file. The page count only grows: page 7 raises a count of 5 to
    // 7, page 3 leaves it.
    if (file->pageNumber > t->info.GetPageCount()) t->info.SetPageCount(file->pageNumber);
    t->workflow.AddFileToStep(handle, std::move(file));
  }
  messages.Post(kStepFilesReplaced, job, static_cast<int32_t>(first));
  return 0;
}

int CPushHandlers::OnJobFileDeleted(const uint8_t* m) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  const int32_t job = I32(m + 28);
  const uint32_t step = Get32(m + 32);
  const int result = db->DeleteJobFile(job, step, Text(m + 36, 260), true);
  CDeferredMessages messages;
  // Posted whatever DeleteJobFile returned; the result goes back to the caller.
  messages.Post(kFileDeleted, job, static_cast<int32_t>(step));
  return result;
}

int CPushHandlers::OnJobFileAdded(const uint8_t* m, size_t length) {
  if (const int32_t status = PushStatus(m)) return status;
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  if (length < 44) return qoerr::kInvalidArgument;
  if (I16(m + 32) != 1) return kNoFiles;
  const int32_t job = I32(m + 28);
  const uint32_t handle = Get32(m + 40);
  auto file = std::make_unique<CFileObject>();
  // Read in full before the lock, so a bad record changes nothing. The record takes up the whole
  // rest of the message from offset 44.
  if (file->ReadRecord(m + 44, length - 44) < 0) return qoerr::kInvalidArgument;
  CDeferredMessages messages;
  CModelLock lock;
  CJobTicket* t = db->FindJob(job);
  if (!t) return qoerr::kNoSuchJob;
  if (file->pageNumber > t->info.GetPageCount()) t->info.SetPageCount(file->pageNumber);
  // A refused file ends here, so file added is posted only for one that the step took.
  if (const int err = t->workflow.AddFileToStep(handle, std::move(file))) return err;
  messages.Post(kFileAdded, job, static_cast<int32_t>(handle));
  return 0;
}

// ---- The active queue ---------------------------------------------------------------------------

int CPushHandlers::OnActiveQueue(const uint8_t* m, size_t length) {
  CJobsDB_Batch* db = Jobs();
  if (!db) return qoerr::kNotFound;
  if (length < 48) return qoerr::kInvalidArgument;
  const int32_t count = I32(m + 28);
  // Tested even if the status is non-zero. A length of 84 leaves 36 bytes after offset 48: a count
  // of 3 passes, 4 is refused.
  if (count < 0 || static_cast<uint64_t>(count) * kQueueItemSize > length - 48)
    return qoerr::kInvalidArgument;
  CDeferredMessages messages;
  // With a non-zero status the queue stays as it is, though the message below is still posted. A
  // count of 0 with status 0 rebuilds the queue from an empty list.
  if (PushStatus(m) == 0) {
    std::vector<JobsQueueItemT> items(static_cast<size_t>(count));
    for (size_t i = 0; i < items.size(); ++i) {
      const uint8_t* at = m + 48 + kQueueItemSize * i;
      items[i] = {I32(at), I32(at + 4), I32(at + 8)};
    }
    CModelLock lock;
    db->ActiveQueue().RebuildActiveQueue(items);
  }
  messages.Post(kQueueRebuilt, 0);
  return 0;
}
