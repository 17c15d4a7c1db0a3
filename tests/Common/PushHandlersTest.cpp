// The handlers of the pushed messages, fed messages written by the
// stand-in's own codec: one table of messages with the model change and the
// client messages each gives (errors included), and messages whose counts
// run past their end, each copied into a buffer of exactly its length so
// that AddressSanitizer sees any read beyond it.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Handlers/PushHandlers.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Sync/Session.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/PushedLists.h"
#include "tests/support/ClientMessageLog.h"
#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/JobCodec.h"

namespace {

using standin::WordsMessage;
using Bytes = std::vector<uint8_t>;

// Runs pushed messages through the handlers and compares three things: the result returned, the
// ids of the messages posted to the client, and what the lists hold afterwards. A test describes a
// job with JobOf, has the codec encode it, overwrites a few bytes where it wants a status, a wrong
// count or a cut, and passes the bytes to Apply. The fixture gets its lists and handlers from
// PushedLists, and gtest builds a new fixture for each test, so tests start with empty lists.
// Within one test the messages build on each other, so their order matters. Tickets are read back
// under CModelLock.
standin::Job JobOf(int32_t number, int32_t state, int32_t master = -1) {
  standin::Job j;
  j.number = number;
  j.name = "Job " + std::to_string(number);
  j.state = state;
  j.master = master;
  // WithRoot supplies the root step, so adding the RIP step gives the step count of 2 that later
  // checks expect. The RIP step takes handle 1, which is why nextHandle is set to 2.
  j.workflow = standin::Workflow::WithRoot(7, "Flow");
  standin::WorkflowStep rip;
  rip.name = "RIP";
  rip.handle = 1;
  rip.type = 20;
  j.workflow.steps.push_back(rip);
  j.workflow.nextHandle = 2;
  return j;
}

// Takes the message by value and overwrites the status word at offset 20, so the caller's copy
// keeps its own status. The header checksum is not stamped again, which does no harm here because
// Apply calls the handlers directly and no CRpc reads the message.
Bytes WithStatus(Bytes m, int32_t status) {
  standin::PutU32(m, 20, static_cast<uint32_t>(status));
  return m;
}

class Handlers : public ::testing::Test, public PushedLists {
 protected:
  // Applies a message held in a buffer of exactly its length.
  int Apply(const Bytes& m) {
    // A vector that was shrunk may keep its larger allocation, and a read past its end would then
    // stay inside the block. The separate array has no such spare room.
    auto exact = std::make_unique<uint8_t[]>(m.size());
    std::memcpy(exact.get(), m.data(), m.size());
    // The type is a little-endian 16-bit value at bytes 8 and 9. The shift binds tighter than the
    // OR, so bytes 34 and 0 give 34. A message must therefore be at least 10 bytes long.
    const int type = m[8] | m[9] << 8;
    return handlers.Handle(type, exact.get(), m.size());
  }

  void AddJob(int32_t number, int32_t state, int32_t master = -1) {
    // A failed ASSERT leaves only AddJob, not the test that called it; the test runs on without
    // the job.
    ASSERT_EQ(Apply(standin::JobRecordMessage(34, JobOf(number, state, master))), 0);
  }
};

// Announces a plain job and a master with one sub-job, then runs the table against that same
// model. Rows are not independent: each one sees what the rows before it changed.
TEST_F(Handlers, EachMessageChangesTheModelAndPostsItsMessages) {
  {
    MessageLog log;
    AddJob(1001, jobstate::kHeld);
    AddJob(2000, jobstate::kComplete, 2000);
    AddJob(2001, jobstate::kRunning, 2000);
    EXPECT_EQ(log.ids, (std::vector<int32_t>{2, 2, 2}));
  }
  {
    CModelLock lock;
    const CJobTicket* t = jobs.FindJob(1001);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->info.GetJobName(), "Job 1001");
    EXPECT_EQ(t->workflow.GetStepCount(), 2);
    // Job 2000 was announced as complete, but its sub-job 2001 is running. The state given for the
    // master follows the sub-job, not the master's own record.
    EXPECT_EQ(jobs.GetJobState(2000), jobstate::kRunning);
  }
  const uint32_t job = 1001;
  const uint32_t sub = 2001;
  standin::JobFile page{.step = 1, .name = "p1.pgb", .page = 4};
  standin::JobFile page2{.step = 1, .name = "p2.pgb", .page = 5};

  // One row: the message, the value Handle must return, the ids that must be posted in that order,
  // and an optional check of the model. The text in what only labels failures.
  struct Case {
    const char* what;
    Bytes message;
    int result;
    std::vector<int32_t> posted;
    // Left empty where a row has no model change to check; an empty std::function tests as false,
    // so the loop skips it.
    std::function<bool()> changed = {};
  };
  standin::Job announcedAgain = JobOf(1001, 2);
  announcedAgain.name = "Announced again";
  standin::Job otherName = JobOf(1001, 2);
  otherName.name = "Another name";
  otherName.secondName = "Another second name";
  // Keep the row order when adding cases. The row with status -5 expects state 2 from the update
  // above it, the second unlock check needs the lock row, and the file count goes from 2 to 3 to 2
  // through messages 36, 63 and 53. The delete of job 1001 comes last because nearly all rows
  // before it need that job listed or count on its ticket.
  const Case cases[] = {
      {"34 for a known job: its one ticket takes the record",
       standin::JobRecordMessage(34, announcedAgain),
       0,
       {2},
       [&] {
         // The count stays at 3 (1001, 2000 and 2001), which shows that a repeated announcement
         // reuses the ticket instead of adding a second one.
         return jobs.GetCount() == 3 && jobs.FindJob(1001)->info.GetJobName() == "Announced again";
       }},
      {"35 updates a known job",
       standin::JobRecordMessage(35, JobOf(1001, 2)),
       0,
       {3},
       [&] { return jobs.FindJob(1001)->GetState() == 2; }},
      {"35 with another name keeps the job's name (a rename is 55)",
       standin::JobRecordMessage(35, otherName),
       0,
       {3},
       [&] {
         // The name expected is the one the repeated 34 gave two rows earlier. The second name
         // stays empty, so the update leaves both names alone while it still posts 3.
         const CJobTicket& t = *jobs.FindJob(1001);
         return t.info.GetJobName() == "Announced again" && t.info.GetSecondName().empty();
       }},
      {"35 for an unknown job", standin::JobRecordMessage(35, JobOf(9, 2)), qoerr::kNoSuchJob, {}},
      {"35 with a status is returned",
       WithStatus(standin::JobRecordMessage(35, JobOf(1001, 3)), -5),
       -5,
       {},
       [&] { return jobs.FindJob(1001)->GetState() == 2; }},
      {"43 state of a sub-job: 12 for it and its master",
       WordsMessage(43, 40, {sub, 6, 1}),
       0,
       {12, 12},
       [&] { return jobs.FindJob(2001)->GetState() == 6; }},
      {"43 for an unknown job", WordsMessage(43, 40, {5, 6, 0}), qoerr::kNoSuchJob, {}},
      {"39 progress clamped",
       WordsMessage(39, 40, {job, 120, 2}),
       0,
       {12},
       [&] { return jobs.FindJob(1001)->GetProgress() == 100; }},
      {"45 sub-command 8 does nothing", WordsMessage(45, 56, {job, 8}), 0, {}},
      {"45 sub-command 2 is unknown", WordsMessage(45, 56, {job, 2}), -24002, {}},
      {"45 lock",
       WordsMessage(45, 56, {job, 5}),
       0,
       {14},
       [&] { return jobs.FindJob(1001)->IsLocked(); }},
      {"45 priority",
       WordsMessage(45, 56, {job, 7, 9}),
       0,
       {12},
       [&] { return jobs.FindJob(1001)->workflow.priority == 9; }},
      {"45 unlock",
       WordsMessage(45, 56, {job, 6}),
       0,
       {15},
       [&] { return !jobs.FindJob(1001)->IsLocked(); }},
      {"46 log line",
       standin::LogLineMessage(1001, {.category = 2, .text = "ripping"}),
       0,
       {12},
       [&] { return jobs.GetJobStatusText(1001) == "ripping"; }},
      {"54 with a status posts without the lines",
       WithStatus(standin::LogLinesMessage(1001, {{.category = 2, .text = "late"}}), -1),
       0,
       {12},
       [&] { return jobs.GetJobStatusText(1001) == "ripping"; }},
      {"54 for an unknown job",
       standin::LogLinesMessage(9, {{.text = "x"}}),
       qoerr::kNoSuchJob,
       {}},
      {"48 for an unknown job still posts",
       standin::TextMessage(48, 100, {9, 1}, 36, "Customer"),
       qoerr::kNoSuchJob,
       {12}},
      {"55 renames",
       standin::TextMessage(55, 96, {job}, 32, "Renamed"),
       0,
       {12},
       [&] { return jobs.FindJob(1001)->info.GetJobName() == "Renamed"; }},
      {"55 for an unknown job still posts",
       standin::TextMessage(55, 96, {9}, 32, "x"),
       qoerr::kNoSuchJob,
       {12}},
      {"61 ticket text 2",
       standin::TextMessage(61, 1068, {job, 4}, 40, "notes"),
       0,
       {12},
       [&] { return jobs.GetTicketText2(1001) == "notes"; }},
      {"36 files of a step",
       standin::StepFilesMessage(1001, {page, page2}),
       0,
       {4},
       [&] {
         // The two files carry pages 4 and 5, and the page count becomes 5: it follows the page
         // numbers sent, not the number of files.
         return jobs.FindJob(1001)->GetStep(1)->Files().GetCount() == 2 &&
                jobs.FindJob(1001)->info.GetPageCount() == 5;
       }},
      {"63 one file added",
       standin::FileAddedMessage(1001, {.step = 1, .name = "p3.pgb", .page = 6}),
       0,
       {31},
       [&] { return jobs.FindJob(1001)->GetStep(1)->Files().GetCount() == 3; }},
      {"53 file deleted",
       standin::TextMessage(53, 296, {job, 1}, 36, "p3.pgb"),
       0,
       {32},
       [&] { return jobs.FindJob(1001)->GetStep(1)->Files().GetCount() == 2; }},
      {"53 for an unknown job still posts",
       standin::TextMessage(53, 296, {9, 1}, 36, "x"),
       qoerr::kNoSuchJob,
       {32}},
      {"64 rebuilds the queue",
       standin::QueueMessage({2001, 1001}),
       0,
       {36},
       [&] { return jobs.ActiveQueue().GetQueueCount() == 2; }},
      {"64 with a status keeps the queue yet posts",
       WithStatus(standin::QueueMessage({5}), -1),
       0,
       {36},
       [&] { return jobs.ActiveQueue().GetQueueItem(1001).jobNumber == 1001; }},
      {"41 for an unknown workflow", WordsMessage(41, 36, {77, 1}), -23007, {}},
      {"42 posts 6, 5 and 7 for an unknown workflow",
       WordsMessage(42, 32, {77}),
       -23008,
       {6, 5, 7}},
      {"50 kind 8", WordsMessage(50, 40, {8, 0}), 0, {}},
      {"50 kind 12", WordsMessage(50, 40, {12, 0}), 0, {}},
      {"50 kind 1", WordsMessage(50, 40, {1, 0}), 0, {16}},
      {"50 kind 7 carries its value", WordsMessage(50, 40, {7, 44}), 0, {24}},
      {"51 state 4 ignored", WordsMessage(51, 36, {0x00140001, 4}), 0, {}},
      {"51 state -1 ignored", WordsMessage(51, 36, {0x00140001, 0xFFFFFFFF}), 0, {}},
      {"47 labels",
       standin::TextMessage(47, 156, {}, 60, "Order"),
       0,
       {13},
       [&] { return std::string(jobs.GetCustomFieldLabel(2)) == "Order"; }},
      {"57 inks of the job",
       [] {
         standin::Job j = JobOf(1001, 0);
         j.inks = {"Orange"};
         return standin::JobInksMessage(j);
       }(),
       0,
       {},
       [&] { return jobs.FindJob(1001)->inkData.HasSpotInk(); }},
      {"45 delete", WordsMessage(45, 56, {job, 3}), 0, {11}, [&] { return !jobs.FindJob(1001); }},
  };
  for (const Case& c : cases) {
    // A new log for each row keeps the ids of one message apart from those of the next.
    MessageLog log;
    EXPECT_EQ(Apply(c.message), c.result) << c.what;
    EXPECT_EQ(log.ids, c.posted) << c.what;
    if (c.changed) {
      CModelLock lock;
      EXPECT_TRUE(c.changed()) << c.what;
    }
  }
}

// Job records the client cannot read are noted, with the job numbers they
// hold, and a job whose announcement (34) could not be read is listed by
// the first of its records that can be (35); a 35 of any other job not
// listed is still refused. Before, nothing was noted, and such a job never
// came back.
TEST_F(Handlers, UnreadableJobRecordsAreNotedAndTheirJobsListedLater) {
  AddJob(1001, jobstate::kHeld);
  // Cuts a message to the given total length and writes that length into its first word. The
  // message then agrees with itself about its size, so a refusal comes from the record being
  // incomplete. A length above the message's own would pad it with zeros instead, so the cuts at
  // 1000 need records longer than that.
  const auto cut = [](Bytes m, size_t length) {
    m.resize(length);
    standin::PutU32(m, 0, static_cast<uint32_t>(length));
    return m;
  };
  const Bytes announced = standin::JobRecordMessage(34, JobOf(2001, jobstate::kHeld));
  const Bytes updatedLater = standin::JobRecordMessage(35, JobOf(2001, jobstate::kPaused));
  const Bytes updated = standin::JobRecordMessage(35, JobOf(1001, jobstate::kPaused));
  const Bytes announced3 = standin::JobRecordMessage(34, JobOf(2004, jobstate::kHeld));
  const Bytes updated3 = standin::JobRecordMessage(35, JobOf(2004, jobstate::kPaused));
  // The order tells the story of each job. 2001 is refused twice, then listed by a whole 35
  // (posting 2, as an announcement does) and updated by the next (posting 3). 2004 is refused,
  // listed by its whole 34 and deleted, after which a 35 no longer brings it back. 2003 was never
  // announced at all, so its 35 is refused.
  const struct {
    const char* what;
    Bytes message;
    int result;
    std::vector<int32_t> posted;
  } cases[] = {
      {"34 cut in half", cut(announced, announced.size() / 2), qoerr::kInvalidArgument, {}},
      {"34 too short to hold its job number",
       cut(standin::JobRecordMessage(34, JobOf(2002, jobstate::kHeld)), 40),
       qoerr::kInvalidArgument,
       {}},
      {"35 of a listed job, cut", cut(updated, updated.size() / 2), qoerr::kInvalidArgument, {}},
      {"35 of the job refused, cut: not listed yet",
       cut(updatedLater, 1000),
       qoerr::kInvalidArgument,
       {}},
      {"35 of the job refused lists it",
       standin::JobRecordMessage(35, JobOf(2001, jobstate::kPaused)),
       0,
       {2}},
      {"35 of it again updates it",
       standin::JobRecordMessage(35, JobOf(2001, jobstate::kHeld)),
       0,
       {3}},
      {"35 of a job never announced",
       standin::JobRecordMessage(35, JobOf(2003, jobstate::kHeld)),
       qoerr::kNoSuchJob,
       {}},
      {"34 of a job cut, then whole", cut(announced3, 1000), qoerr::kInvalidArgument, {}},
      {"34 of it whole lists it", announced3, 0, {2}},
      {"45 deletes it", WordsMessage(45, 56, {2004, 3}), 0, {11}},
      {"35 of it after its deletion lists nothing", updated3, qoerr::kNoSuchJob, {}},
  };
  for (const auto& c : cases) {
    MessageLog log;
    EXPECT_EQ(Apply(c.message), c.result) << c.what;
    EXPECT_EQ(log.ids, c.posted) << c.what;
  }
  const CJobsDB::UnreadRecords unread = jobs.TakeUnreadRecords();
  // Five rows return kInvalidArgument: two for 2001, one each for 1001 and 2004, and the 40-byte
  // one without a number. Job 2001 is named once although it failed twice, so count can exceed the
  // jobs listed plus unnumbered: here 5 against 3 + 1.
  EXPECT_EQ(unread.count, 5);
  EXPECT_EQ(unread.jobs, (std::vector<int32_t>{2001, 1001, 2004}));
  EXPECT_EQ(unread.unnumbered, 1);
  // Taking the records also clears them, so a second call starts from zero.
  EXPECT_EQ(jobs.TakeUnreadRecords().count, 0);
  CModelLock lock;
  ASSERT_NE(jobs.FindJob(2001), nullptr);
  EXPECT_EQ(jobs.FindJob(2001)->GetState(), jobstate::kHeld);
  EXPECT_EQ(jobs.FindJob(2001)->info.GetJobName(), "Job 2001");
  // The cut 35 carried the paused state. Job 1001 still being held shows that nothing of a refused
  // record is applied.
  EXPECT_EQ(jobs.FindJob(1001)->GetState(), jobstate::kHeld);
  EXPECT_EQ(jobs.FindJob(2003), nullptr);
}

// A job update (message 35) marks its ticket busy while it applies the
// record and clears only the mark it set: a ticket another operation holds
// stays held, so that a deletion from the server keeps it; a ticket nobody
// held is free again after the update and goes with the deletion.
TEST_F(Handlers, AnUpdateClearsOnlyItsOwnBusyMark) {
  AddJob(1001, jobstate::kHeld);
  {
    CModelLock lock;
    ASSERT_EQ(jobs.FindJob(1001)->SetBusy(CJobTicket::kBusyDeleting), 1);
  }
  ASSERT_EQ(Apply(standin::JobRecordMessage(35, JobOf(1001, jobstate::kPaused))), 0);
  {
    CModelLock lock;
    const CJobTicket* t = jobs.FindJob(1001);
    // The busy mark does not block the update itself: the new state arrives while the ticket stays
    // marked for the other operation.
    EXPECT_EQ(t->GetState(), jobstate::kPaused);
    EXPECT_TRUE(t->IsBusy());
    EXPECT_EQ(t->BusyReason(), CJobTicket::kBusyDeleting);
  }
  // Returns 0 even though the busy ticket is kept, so the result does not tell whether the job is
  // gone. That is why FindJob is asked next.
  EXPECT_EQ(jobs.DeleteJob(1001, true), 0);
  {
    CModelLock lock;
    ASSERT_NE(jobs.FindJob(1001), nullptr);
    jobs.FindJob(1001)->ClearBusy();
  }
  ASSERT_EQ(Apply(standin::JobRecordMessage(35, JobOf(1001, jobstate::kHeld))), 0);
  {
    CModelLock lock;
    EXPECT_FALSE(jobs.FindJob(1001)->IsBusy());
  }
  EXPECT_EQ(jobs.DeleteJob(1001, true), 0);
  CModelLock lock;
  EXPECT_EQ(jobs.FindJob(1001), nullptr);
}

// The file objects a record or a files message replaces are read into
// again for the next files: each file read is the file sent, with nothing
// left of the one its object held before (local values, the display name).
TEST_F(Handlers, FilesReadIntoReplacedFilesAreTheFilesSent) {
  standin::Job job = JobOf(1001, jobstate::kHeld);
  ASSERT_EQ(Apply(standin::JobRecordMessage(34, job)), 0);
  const std::vector<standin::JobFile> first = {
      {.step = 1, .name = "first.pgb", .page = 1},
      {.step = 1, .name = "second.tif", .type = 4, .colour = 2}};
  const std::vector<standin::JobFile> next = {
      {.step = 1, .name = "third.tif", .type = 4, .colour = 3},
      {.step = 1, .name = "fourth.pgb", .page = 2, .flags = 2}};
  // Describes each file of the step as name, colour, flags and first local value, then sets that
  // local value to 99. If a later message reads into the same object without resetting it, the 99
  // shows up in the next description and the comparison fails.
  const auto files = [&] {
    CModelLock lock;
    std::vector<std::string> shown;
    const CFileList& list = jobs.FindJob(1001)->GetStep(1)->GetFiles();
    for (int i = 0; i < list.GetCount(); ++i) {
      CFileObject& file = *list.GetAt(i);
      shown.push_back(std::string(file.GetDisplayName(0)) + " " + std::to_string(file.colour) +
                      " " + std::to_string(file.flags) + " " + std::to_string(file.localValues[0]));
      file.localValues[0] = 99;  // as a window marks a file it shows
    }
    return shown;
  };
  ASSERT_EQ(Apply(standin::StepFilesMessage(1001, first)), 0);
  const std::vector<std::string> firstShown = files();
  // Replaced by a files message, then by a record and its files.
  ASSERT_EQ(Apply(standin::StepFilesMessage(1001, next)), 0);
  const std::vector<std::string> nextShown = files();
  // The record replaces the step's files too, so the files sent next can land in objects that were
  // marked by the files call above.
  ASSERT_EQ(Apply(standin::JobRecordMessage(35, job)), 0);
  ASSERT_EQ(Apply(standin::StepFilesMessage(1001, first)), 0);
  EXPECT_EQ(files(), firstShown);
  ASSERT_EQ(Apply(standin::StepFilesMessage(1001, next)), 0);
  EXPECT_EQ(files(), nextShown);
  EXPECT_EQ(firstShown.size(), 2u);
  // Comparing the rounds with each other would pass if both were wrong in the same way, so one
  // file is also checked against fixed values: colour 2, flags 0, local value 0.
  EXPECT_EQ(firstShown.back(), "second.tif 2 0 0");
}

// Tickets and steps are made in the memory of deleted ones (kept for the
// next log-in): a job added where a deleted job was shows its own record
// and nothing of the deleted one's texts, log, files or steps.
TEST_F(Handlers, AJobMadeInADeletedJobsMemoryKeepsNothingOfIt) {
  // Fills as many parts of the ticket as possible: texts, fields, page count, a third step, files
  // on two steps and a log line. Each has a matching check on the bare job below, so a part added
  // here needs one there.
  standin::Job full = JobOf(1001, jobstate::kHeld);
  full.secondName = "A second name";
  for (int i = 0; i < 4; ++i) full.fields[i] = "Field " + std::to_string(i + 1);
  full.ticketText1 = "Ticket text one";
  full.ticketText2 = std::string(900, 't');
  full.pageCount = 12;
  standin::WorkflowStep output;
  output.name = "Output";
  output.handle = 2;
  output.type = 21;
  output.depth = 2;
  full.workflow.steps.push_back(output);
  full.workflow.nextHandle = 3;
  ASSERT_EQ(Apply(standin::JobRecordMessage(34, full)), 0);
  ASSERT_EQ(Apply(standin::StepFilesMessage(1001, {{.step = 1, .name = "old.pgb", .page = 1},
                                                   {.step = 2, .name = "old.tif", .type = 4}})),
            0);
  ASSERT_EQ(Apply(standin::LogLinesMessage(1001, {{.category = 2, .step = 1, .text = "old"}})), 0);
  // Kept only to compare addresses. Once the job is deleted this pointer must not be read through.
  const CJobTicket* deleted = nullptr;
  {
    CModelLock lock;
    deleted = jobs.FindJob(1001);
    ASSERT_NE(deleted, nullptr);
    ASSERT_EQ(deleted->log.GetCount(), 1);
    ASSERT_EQ(deleted->workflow.GetStepCount(), 3);
  }
  ASSERT_EQ(Apply(WordsMessage(45, 56, {1001, 3})), 0);

  standin::Job bare = JobOf(1002, jobstate::kIdle);
  bare.name = "Bare";
  ASSERT_EQ(Apply(standin::JobRecordMessage(34, bare)), 0);
  CModelLock lock;
  CJobTicket* t = jobs.FindJob(1002);
  ASSERT_NE(t, nullptr);
  // The same address is expected only where tickets are pooled. Elsewhere the checks below still
  // hold but do not prove anything about reused memory.
  if (CJobTicket::kPooled) {
    EXPECT_EQ(t, deleted) << "the deleted ticket's memory was not the one reused";
  }
  EXPECT_EQ(jobs.GetCount(), 1);
  EXPECT_EQ(t->JobNumber(), 1002);
  EXPECT_EQ(t->info.GetJobName(), "Bare");
  EXPECT_EQ(t->info.GetSecondName(), "");
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(t->info.GetJobField(i), "") << i;
  EXPECT_EQ(t->info.GetTicketText1(), "");
  EXPECT_EQ(t->info.GetTicketText2(), "");
  EXPECT_EQ(t->info.GetPageCount(), 0u);
  EXPECT_EQ(t->log.GetCount(), 0);
  // Root and RIP only: the Output step of the deleted job must not survive, which the null step 2
  // below confirms.
  EXPECT_EQ(t->workflow.GetStepCount(), 2);
  ASSERT_NE(t->GetStep(1), nullptr);
  EXPECT_EQ(t->GetStep(1)->GetName(), "RIP");
  EXPECT_EQ(t->GetStep(1)->GetFiles().GetCount(), 0);
  EXPECT_EQ(t->GetStep(2), nullptr);
}

TEST_F(Handlers, LockOwnerComesFromTheHeadersPeer) {
  Bytes set = standin::TextMessage(59, 896, {}, 28, "Warm");
  // Message 59 carries the set's id at offset 604. With 21 there, the lock message below can find
  // the set.
  standin::PutU32(set, 604, 21);
  ASSERT_EQ(Apply(set), 0);
  // The words start at offset 28, right after the header, so the set id 21 lies at 36 and the lock
  // flag 1 at 40.
  Bytes lock = WordsMessage(60, 52, {0, 0, 21, 1});
  // Bytes FE FF are 0xFFFE in little-endian order, 65534 unsigned but -2 as a signed 16-bit value.
  // The owner must come out as -2, so the peer has to be read as signed.
  lock[6] = 0xFE;  // peer -2
  lock[7] = 0xFF;
  MessageLog log;
  EXPECT_EQ(Apply(lock), 0);
  EXPECT_EQ(log.ids, (std::vector<int32_t>{27}));
  CModelLock hold;
  EXPECT_EQ(sets.FindSet(21)->GetLockOwner(), -2);
}

// Counts that run past the end of the message are refused and nothing is
// applied.
TEST_F(Handlers, CountsPastTheEndAreRefused) {
  AddJob(1001, jobstate::kHeld);
  // Here the argument is the number of bytes to drop from the end, not the length to keep as in
  // the cut of the earlier test.
  auto cut = [](Bytes m, size_t drop) {
    m.resize(m.size() - drop);
    standin::PutU32(m, 0, static_cast<uint32_t>(m.size()));
    return m;
  };
  Bytes files = standin::StepFilesMessage(1001, {{.step = 1, .name = "a.pgb"}});
  files[32] = 3;  // three entries claimed, one sent
  Bytes lines = standin::LogLinesMessage(1001, {{.text = "x"}});
  standin::PutU32(lines, 28, 5);
  Bytes queue = standin::QueueMessage({1001, 1002});
  standin::PutU32(queue, 28, 10);
  Bytes hugeQueue = standin::QueueMessage({});
  // The largest positive 32-bit count, with no entries behind it. Multiplied by an entry size of
  // two or more it overflows a signed 32-bit integer, so a bound check done that way could let it
  // through.
  standin::PutU32(hugeQueue, 28, 0x7FFFFFFF);
  Bytes list = cut(standin::TextMessage(58, 60, {2}, 48, "Help"), 8);  // no closing text
  Bytes file = cut(standin::FileAddedMessage(1001, {.step = 1, .name = "b.pgb"}), 20);
  Bytes negative = standin::StepFilesMessage(1001, {{.step = 1, .name = "c.pgb"}});
  // Together the two FF bytes read as -1 in a signed 16-bit count and as 65535 in an unsigned one;
  // either must be refused.
  negative[32] = 0xFF;
  negative[33] = 0xFF;
  Bytes noFiles = standin::StepFilesMessage(1001, {});
  for (const Bytes& m : {files, lines, queue, hugeQueue, list, file, negative}) {
    MessageLog log;
    // The braces turn the byte into an int, since a uint8_t would be streamed as a character. The
    // low byte is enough to name the type, as the types used here are below 256.
    EXPECT_EQ(Apply(m), qoerr::kInvalidArgument) << "type " << int{m[8]};
    EXPECT_TRUE(log.ids.empty());
  }
  // An honest count of zero is not a malformed message: it has its own error, so it is checked
  // outside the loop.
  EXPECT_EQ(Apply(noFiles), -23011);
  CModelLock lock;
  CJobTicket* t = jobs.FindJob(1001);
  // One of the three claimed files was sent whole, as were two of the ten queue entries. The empty
  // lists show that the count is checked before the first entry is applied.
  EXPECT_EQ(t->GetStep(1)->GetFiles().GetCount(), 0);
  EXPECT_EQ(t->log.GetCount(), 0);
  EXPECT_TRUE(jobs.ActiveQueue().IsQueueEmpty());
}

// A message of a handed-over type may be as short as its header: every
// handler reads only what the message holds (AddressSanitizer sees any read
// past the exact buffer) and applies nothing.
TEST_F(Handlers, MessagesCutInsideTheirFixedFieldsAreRefused) {
  AddJob(1001, jobstate::kHeld);
  for (int type = CSession::kFirstPushType; type <= CSession::kLastPushType; ++type) {
    if (CPushHandlers::CopySize(type) != 0) continue;
    // 28 bytes is the bare header, while 30 and 31 end inside the first 32-bit field.
    for (size_t length : {28, 30, 31}) {
      Bytes m = standin::MakeMessage(static_cast<uint16_t>(type), 0, 0, 0, length);
      // The two bytes form 0x03E9, which is 1001, a job that is listed. A handler that took the
      // partial number as whole would find a ticket and could return 0 or post a message, and
      // either fails the checks below.
      if (length > 28) m[28] = 0xE9;  // the low byte of job 1001
      if (length > 29) m[29] = 0x03;
      MessageLog log;
      EXPECT_NE(Apply(m), 0) << "type " << type << ", " << length << " bytes";
      EXPECT_TRUE(log.ids.empty()) << "type " << type << ", " << length << " bytes";
    }
  }
}

}  // namespace
