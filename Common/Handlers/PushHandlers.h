#pragma once
// CPushHandlers: the handlers of the server's pushed messages 33 to 64, the
// table the synchronize pass runs. Each handler takes its message off queue
// 0 (copied into a buffer of its size, or handed over and freed on every
// path), applies it as a server change to the database concerned and posts
// the client messages that tell the windows what changed.
//
// Counts inside a message (the file entries of 36, the log lines of 54, the
// texts of 58, the file record of 63 and the items of 64) are checked
// against its length: a message whose entries run past its end is refused
// with -20001 and nothing of it is applied.
//
// The handlers sit above every database, so they live here rather than in
// the channel. The Handle form applies a whole message and its length; the
// tests and the benchmark feed it directly.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Common/JobFiles/FileObject.h"

class CSession;
class CJobsDB;
class CJobsDB_Batch;
class CJobTicket;
class CWorkflowDB;
class CWFActionDB;
class CSystemDeviceDB;
class CSpotColorAdjustmentDB;
class CSystemLogsDB;
class CSystemLists;
class CWorkflowStep;
namespace jobrecord {
struct JobRecord;
}

// Where the handlers apply the messages; a null member is looked up in the
// registry at each message (the system lists: the process's lists).
struct PushTargets {
  CJobsDB_Batch* jobs = nullptr;
  CWorkflowDB* workflows = nullptr;
  CWFActionDB* actions = nullptr;
  CSystemDeviceDB* devices = nullptr;
  CSpotColorAdjustmentDB* sets = nullptr;
  CSystemLogsDB* logs = nullptr;
  CSystemLists* lists = nullptr;
};

class CPushHandlers {
 public:
  explicit CPushHandlers(const PushTargets& targets = {}) : targets_(targets) {}

  // Sets the handler of every type 33 to 64 in the session's table. The
  // handlers must outlive the session's passes.
  void Install(CSession& session);

  // The buffer a type is copied into, or 0 for a message handed over.
  static size_t CopySize(int type);
  // Applies a whole message of `length` bytes; the handler's result.
  int Handle(int type, const uint8_t* message, size_t length);

 private:
  // A job record (34, an announcement, or 35) read, with the job list it
  // goes to: the message's status, -20012 without a list, or the reading's
  // result; a record that cannot be read is noted in the list (and logged).
  int ReadJob(const uint8_t* m, size_t length, bool announcement, CJobsDB_Batch*& db,
              jobrecord::JobRecord& r);
  // The job's ticket made, or renewed, from an announcement's record.
  void ListJob(CJobsDB& db, jobrecord::JobRecord& r);
  int OnJobAdded(const uint8_t* m, size_t length);
  // A job not listed is refused (-24003), unless its announcement could not
  // be read: then this record lists it.
  int OnJobUpdated(const uint8_t* m, size_t length);
  int OnStepFiles(const uint8_t* m, size_t length);
  int ChangeJob(const uint8_t* m, const std::function<void(CJobsDB&, CJobTicket&)>& change);
  int OnJobProgress(const uint8_t* m);
  int OnJobState(const uint8_t* m);
  int OnJobCommand(const uint8_t* m, size_t length);
  int OnJobLogEntry(const uint8_t* m);
  int OnJobFieldLabels(const uint8_t* m);
  int OnJobTextField(const uint8_t* m);
  int OnServerStatus(const uint8_t* m);
  int OnServerPaths(const uint8_t* m);
  int OnJobFileDeleted(const uint8_t* m);
  int OnJobLogEntries(const uint8_t* m, size_t length);
  int OnJobRenamed(const uint8_t* m);
  int OnSystemLogEntry(const uint8_t* m);
  int OnJobInkData(const uint8_t* m, size_t length);
  int OnSystemList(const uint8_t* m, size_t length);
  int OnAdjustmentSet(const uint8_t* m, size_t length);
  int OnAdjustmentSetLock(const uint8_t* m);
  int OnJobTicketText(const uint8_t* m);
  int OnDeviceEvent(const uint8_t* m, size_t length);
  int OnJobFileAdded(const uint8_t* m, size_t length);
  int OnActiveQueue(const uint8_t* m, size_t length);

  CJobsDB_Batch* Jobs() const;
  CWorkflowDB* Workflows() const;
  CWFActionDB* Actions() const;
  CSystemDeviceDB* Devices() const;
  CSpotColorAdjustmentDB* Sets() const;
  CSystemLogsDB* Logs() const;
  CSystemLists& Lists() const;

  // The file objects of replaced file lists, kept to read the next files
  // into, so that a step's files sent again allocate nothing (at most
  // kMostSpareFiles; guarded, as the passes may run on any thread).
  static constexpr size_t kMostSpareFiles = 4096;
  std::unique_ptr<CFileObject> TakeSpareFile();
  void KeepSpareFiles(std::vector<std::unique_ptr<CFileObject>> files);
  // Every file list of the workflow's steps, kept as spare files.
  void KeepSpareFiles(CWorkflowStep* step);

  PushTargets targets_;
  std::mutex spareMutex_;
  std::vector<std::unique_ptr<CFileObject>> spareFiles_;
};
