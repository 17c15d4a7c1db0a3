// The job list without a server: the records (states, progress, log
// trimming, cut names, getters that only read), the check matrix of every
// state locked and unlocked, job groups with their combined state, progress
// and status, batch rows on an injected clock, the active queue, the
// job-ticket overrides, and commands whose request fails (the channel's
// session is never connected, so every request is refused at once).

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/ModelLock.h"
#include "platform/clock/Ticks.h"
#include "tests/support/ClientMessageLog.h"

namespace {

using namespace joberr;

uint32_t TypeIdOf(uint16_t type) {
  return uint32_t{type} << 16 | 1;
}

// A workflow of a root, a step of `type` (handle 1) and below it a step of
// `subType` (handle 2) when that is not 0.
std::unique_ptr<CWorkflow> WorkflowOf(uint16_t type, uint16_t subType = 0, int32_t id = 7) {
  auto w = std::make_unique<CWorkflow>("flow", id, 0, false, 0, 0);
  w->InsertReceivedStep({.handle = 1, .name = "one", .kind = 3, .stepId = TypeIdOf(type)});
  if (subType != 0)
    w->InsertReceivedStep(
        {.handle = 2, .name = "two", .kind = 3, .stepId = TypeIdOf(subType), .parentHandle = 1});
  return w;
}

class Jobs : public ::testing::Test {
 protected:
  CJobTicket& Add(int32_t job, int32_t state, int32_t master = -1, const char* name = "Job") {
    auto t = std::make_unique<CJobTicket>(job, name, "", false);
    t->SetState(state);
    t->info.SetMasterJobNumber(master);
    CJobTicket& ref = *t;
    db.AddJob(std::move(t));
    return ref;
  }

  CJobsDB_Batch db{std::make_shared<CSession>()};
};

TEST(JobRecords, StatesProgressLogAndCutTexts) {
  CJobTicket t(5, std::string(80, 'n'), std::string(40, 's'), false);
  EXPECT_EQ(t.info.GetJobName(), std::string(63, 'n'));
  EXPECT_EQ(t.info.GetSecondName(), std::string(31, 's'));
  t.info.SetJobField(1, std::string(40, 'a'));
  t.info.SetJobField(3, std::string(80, 'c'));
  EXPECT_EQ(t.info.GetJobField(1).size(), 31u);
  EXPECT_EQ(t.info.GetJobField(3).size(), 63u);

  for (int32_t state : {19, 25, -1}) {
    t.SetState(state);
    EXPECT_EQ(t.GetState(), 18) << state;
  }
  EXPECT_STREQ(CJobsDB::GetStateName(25), "InvalidJobState");
  EXPECT_STREQ(CJobsDB::GetStateName(3), "JobHeld");

  struct {
    int8_t in, out;
  } progress[] = {{120, 100},
                  {static_cast<int8_t>(0x90), 0},
                  {static_cast<int8_t>(150), 0},
                  {50, 50},
                  {100, 100},
                  {0, 0}};
  for (const auto& p : progress) {
    t.SetProgress(p.in, 3);
    EXPECT_EQ(t.GetProgress(), p.out) << int{p.in};
  }

  // The switch's three states.
  t.SetJobSwitch(true, false);
  EXPECT_EQ(t.GetJobSwitch(), 1);
  t.SetJobSwitch(false, false);
  EXPECT_EQ(t.GetJobSwitch(), -1);
  t.SetJobSwitch(true, true);
  EXPECT_EQ(t.GetJobSwitch(), 0);

  EXPECT_EQ(t.SetBusy(15), 1);
  EXPECT_EQ(t.SetBusy(21), 0);
  EXPECT_EQ(t.BusyReason(), 15);
}

// The five local numbers and the local flag: kept by the description,
// carried by assignment and AssignDescription, cleared by Reset and in a copy
// made by construction. Numbers outside 1 to 5 read 0 and store nothing.
TEST(JobRecords, LocalNumbersAndFlag) {
  CJobInfo info(nullptr);
  for (int n = 1; n <= 5; ++n) info.SetLocalNumber(n, 100 + n);
  info.SetLocalNumber(0, 7);
  info.SetLocalNumber(6, 7);
  info.SetLocalFlag(true);
  auto expectLocals = [](const CJobInfo& i, bool kept) {
    for (int n = 1; n <= 5; ++n) EXPECT_EQ(i.GetLocalNumber(n), kept ? 100 + n : 0) << n;
    EXPECT_EQ(i.GetLocalNumber(0), 0);
    EXPECT_EQ(i.GetLocalNumber(6), 0);
    EXPECT_EQ(i.GetLocalFlag(), kept);
  };
  {
    SCOPED_TRACE("stored");
    expectLocals(info, true);
  }
  {
    SCOPED_TRACE("copy constructed");
    expectLocals(CJobInfo(info), false);
  }
  {
    SCOPED_TRACE("assigned");
    CJobInfo assigned(nullptr);
    assigned = info;
    expectLocals(assigned, true);
  }
  {
    SCOPED_TRACE("description assigned");
    CJobInfo described(3, "other", "", nullptr);
    described.AssignDescription(info);
    expectLocals(described, true);
  }
  {
    SCOPED_TRACE("reset");
    CJobInfo reset(nullptr);
    reset = info;
    reset.Reset();
    expectLocals(reset, false);
  }
  info.SetLocalFlag(false);
  EXPECT_FALSE(info.GetLocalFlag());
}

TEST(JobRecords, LogKeepsCategoryThreeLongest) {
  CJobLog all3;
  for (int i = 0; i < 64; ++i) all3.AddEntry(3, i, 0, "line " + std::to_string(i), 1);
  all3.AddEntry(3, 64, 0, "line 64", 1);
  ASSERT_EQ(all3.GetCount(), 64);
  EXPECT_EQ(all3.GetEntry(0).value, 1);  // the oldest went

  CJobLog mixed;
  for (int i = 0; i < 64; ++i) mixed.AddEntry(i == 30 ? 0 : 3, i, 0, "x", 1);
  mixed.AddEntry(3, 64, 0, "x", 1);
  ASSERT_EQ(mixed.GetCount(), 64);
  EXPECT_EQ(mixed.GetEntry(0).value, 0);
  for (int i = 0; i < mixed.GetCount(); ++i) EXPECT_NE(mixed.GetEntry(i).value, 30);

  CJobLog text;
  text.AddEntry(1, 0, 0, std::string(200, 't'), 0);
  EXPECT_EQ(text.GetEntry(0).text.size(), 127u);
  EXPECT_NE(text.GetEntry(0).time, 0);
}

TEST(JobRecords, StatusTextIsComputedNotStored) {
  CJobTicket t(1, "a", "", false);
  EXPECT_EQ(t.GetStatusText(), "");
  t.log.AddEntry(2, 0, 0, "ripping page 3", 1);
  EXPECT_EQ(t.GetStatusText(), "ripping page 3");
  // Had the read stored it, the newer category-1 line would not clear it.
  t.log.AddEntry(1, 0, 0, "note", 1);
  EXPECT_EQ(t.GetStatusText(), "");
  t.SetStatusText("set");
  EXPECT_EQ(t.GetStatusText(), "set");
}

// Every state, unlocked and locked, against every check of the matrix.
TEST_F(Jobs, CheckMatrix) {
  const int D = 0, S = kState, R = kReleaseState;
  struct Row {
    int del, cancel, priority, pause, release, restart, edit, lock;
  };
  const Row rows[19] = {
      /* 0 */ {S, D, D, D, R, S, S, kLockState},
      /* 1 */ {S, D, D, D, R, S, S, kLockState},
      /* 2 */ {D, S, D, S, D, D, D, D},
      /* 3 */ {D, S, D, S, D, D, D, D},
      /* 4 */ {S, D, D, S, R, S, S, kLockState},
      /* 5 */ {S, S, D, S, R, S, S, kLockState},
      /* 6 */ {D, S, D, S, R, D, D, D},
      /* 7 */ {D, S, D, S, R, D, D, D},
      /* 8 */ {D, S, D, S, R, D, D, D},
      /* 9 */ {D, S, S, S, R, D, D, D},
      /* 10 */ {S, S, S, S, R, S, S, kLockState},
      /* 11 */ {S, S, D, S, R, S, S, kLockState},
      /* 12 */ {S, S, S, S, R, S, S, kLockState},
      /* 13 */ {S, S, S, S, R, S, S, kLockState},
      /* 14 */ {S, D, D, S, R, S, S, kLockState},
      /* 15 */ {S, D, D, D, R, S, S, kLockState},
      /* 16 */ {D, S, D, S, D, D, D, D},
      /* 17 */ {S, S, S, S, R, S, S, kLockState},
      /* 18 */ {S, S, S, S, R, S, S, kLockState},
  };
  for (int32_t state = 0; state <= 18; ++state) {
    const Row& want = rows[state];
    CJobTicket& t = Add(100 + state, state);
    for (bool locked : {false, true}) {
      if (locked)
        t.SetLocked(-1);
      else
        t.ClearLocked();
      const int job = 100 + state;
      auto l = [&](int unlocked) { return locked ? kLocked : unlocked; };
      SCOPED_TRACE("state " + std::to_string(state) + (locked ? " locked" : ""));
      EXPECT_EQ(db.CanDeleteJob(job, false), l(want.del));
      EXPECT_EQ(db.CanCancelJob(job), l(want.cancel));
      EXPECT_EQ(db.CanChangePriority(job), l(want.priority));
      EXPECT_EQ(db.CanPauseJob(job), l(want.pause));
      EXPECT_EQ(db.CanReleaseJob(job), l(want.release));
      EXPECT_EQ(db.CanRestartJob(job), l(want.restart));
      EXPECT_EQ(db.CanCopyJob(job), l(want.restart));
      EXPECT_EQ(db.CanEditJob(job), l(want.edit));
      // Locking: the state first (no request), then the lock held.
      if (want.lock != 0)
        EXPECT_EQ(db.LockJob(job, false, -1), kLockState);
      else if (locked)
        EXPECT_EQ(db.LockJob(job, false, -1), kLocked);
      else
        EXPECT_EQ(db.CheckLockable(&t), 0);
    }
  }
  EXPECT_EQ(db.CanReleaseJob(1), kNoSuchJob);
  EXPECT_EQ(db.GetJobState(1), 18);
}

// The cancel check's current-step test: a step other than RIP or direct
// output refuses with its own code whatever the state; a fitting step
// never lets a refused state pass (a finished job whose last step is a RIP
// step is not cancelled again).
TEST_F(Jobs, CancelNeedsBothTheStateAndTheCurrentStep) {
  constexpr uint16_t kNoStep = 0;
  const struct {
    int32_t state;
    uint16_t step;
    int want;
  } cases[] = {
      {jobstate::kRunning, kNoStep, 0},
      {jobstate::kRunning, steptype::kVaroRip, 0},
      {jobstate::kRunning, steptype::kDirectOutput, 0},
      {jobstate::kRunning, steptype::kOutput, kStepDoesNotFit},
      {jobstate::kIdle, steptype::kVaroRip, 0},
      {jobstate::kScheduled, steptype::kDirectOutput, 0},
      {jobstate::kSubJobRunning, steptype::kVaroRip, 0},
      {jobstate::kSleeping, steptype::kVaroRip, 0},
      {jobstate::kComplete, kNoStep, kState},
      {jobstate::kComplete, steptype::kVaroRip, kState},
      {jobstate::kComplete, steptype::kDirectOutput, kState},
      {jobstate::kComplete, steptype::kOutput, kStepDoesNotFit},
      {jobstate::kCanceled, steptype::kVaroRip, kState},
      {jobstate::kErroredOut, steptype::kDirectOutput, kState},
      {jobstate::kHeld, steptype::kVaroRip, kState},
      {jobstate::kHeld, steptype::kCopy, kStepDoesNotFit},
  };
  int32_t job = 500;
  for (const auto& c : cases) {
    SCOPED_TRACE("state " + std::to_string(c.state) + ", step type " + std::to_string(c.step));
    CJobTicket& t = Add(++job, c.state);
    if (c.step != kNoStep) {
      t.workflow = *WorkflowOf(c.step);
      t.SetCurrentStepHandle(1);
    }
    EXPECT_EQ(db.CanCancelJob(job), c.want);
    t.SetLocked(-1);
    EXPECT_EQ(db.CanCancelJob(job), kLocked);
  }
}

TEST_F(Jobs, StepTestsOfCancelRestartAndFlags) {
  CJobTicket& running = Add(1, jobstate::kRunning);
  running.workflow = *WorkflowOf(steptype::kOutput);
  running.SetCurrentStepHandle(1);
  EXPECT_EQ(db.CanCancelJob(1), kStepDoesNotFit);
  // A RIP current step does not let a finished job be cancelled.
  CJobTicket& done = Add(2, jobstate::kComplete);
  done.workflow = *WorkflowOf(steptype::kVaroRip, steptype::kOutput);
  done.SetCurrentStepHandle(1);
  EXPECT_EQ(db.CanCancelJob(2), kState);
  EXPECT_EQ(db.CanRestartAtOutputStep(2), kLockState);
  done.SetState(jobstate::kErroredOut);
  EXPECT_EQ(db.CanRestartAtOutputStep(2), 0);
  done.SetCurrentStepHandle(9);
  EXPECT_EQ(db.CanRestartAtOutputStep(2), kNoSuchStep);
  // A RIP step whose first sub-step is an output step releases pages in
  // any state.
  done.SetState(jobstate::kRunning);
  EXPECT_EQ(db.CanReleaseStepPage(2, 1), 0);
  EXPECT_EQ(db.CanReleaseStepPage(2, 2), kNoSuchStep);
  CFileObject negative;
  negative.typeWord = 0x80000010;
  EXPECT_EQ(db.CanReleaseStepFile(2, 1, &negative), kFileNotReleasable);
  EXPECT_EQ(db.CanReleaseStepFileOfType(2, 1, 4), kWrongFileType);

  done.SetState(jobstate::kComplete);
  done.SetFlagged(true);
  EXPECT_EQ(db.CanDeleteJob(2, true), kFlagged);
  EXPECT_EQ(db.CanDeleteJob(2, false), 0);
  EXPECT_EQ(db.CanRemapInks(2), kNoSpotInk);
  InkSpec orange;
  orange.name = "Orange";
  done.inkData.AddInk(orange);
  EXPECT_EQ(db.CanRemapInks(2), 0);
  // Output options: a marked job, and a job whose workflow takes none.
  EXPECT_EQ(db.CanSetOutputOptions(2), 0);
  done.SetOutputOptionsMark(true);
  EXPECT_EQ(db.CanSetOutputOptions(2), kStepDoesNotFit);
  running.SetState(jobstate::kHeld);
  EXPECT_EQ(db.CanSetOutputOptions(1), kStepDoesNotFit);
}

TEST_F(Jobs, ServerChangesApplyWithoutRequests) {
  Add(1, jobstate::kHeld);
  EXPECT_EQ(db.LockJob(1, true, -1), 0);
  EXPECT_EQ(db.RenameJob(1, std::string(70, 'r'), true), 0);
  EXPECT_EQ(db.SetJobTextField(1, 2, std::string(40, 'f'), true), 0);
  EXPECT_EQ(db.SetJobPriority(1, 9, true), 0);
  EXPECT_EQ(db.SetJobFlag(1, 1, true), 0);
  EXPECT_EQ(db.SetJobSwitch(1, -1, true), 0);
  EXPECT_EQ(db.SetCopies(1, 4, true), 0);
  EXPECT_EQ(db.SetTicketText2(1, std::string(1100, 'x'), true), 0);
  EXPECT_EQ(db.AddJobLogEntry(1, 2, 0, 0, "ripping", 0, true), 0);
  {
    CModelLock lock;
    CJobTicket* t = db.FindJob(1);
    EXPECT_TRUE(t->IsLocked());
    EXPECT_EQ(t->info.GetJobName().size(), 63u);
    EXPECT_EQ(t->info.GetJobField(2).size(), 31u);
    EXPECT_EQ(t->workflow.priority, 9);
    EXPECT_TRUE(t->IsFlagged());
    EXPECT_EQ(t->GetJobSwitch(), -1);
    EXPECT_EQ(t->workflow.outputOptions.copies, 4u);
    EXPECT_EQ(t->info.GetTicketText2().size(), 1025u);
    EXPECT_EQ(t->GetStatusText(), "ripping");
  }
  JobOutputRequest o;
  ASSERT_EQ(db.GetOutputOptions(1, o), 0);
  EXPECT_EQ(o.collate, 1);  // not set reads as 1
  EXPECT_EQ(db.UnlockJob(1, true), 0);
  // A busy ticket outlives a deletion from the server.
  { db.FindJob(1)->SetBusy(CJobTicket::kBusyUpdating); }
  EXPECT_EQ(db.DeleteJob(1, true), 0);
  EXPECT_NE(db.FindJob(1), nullptr);
  db.FindJob(1)->ClearBusy();
  EXPECT_EQ(db.DeleteJob(1, true), 0);
  EXPECT_EQ(db.FindJob(1), nullptr);
  EXPECT_EQ(db.DeleteJob(1, true), kNoSuchJob);

  db.SetCustomFieldLabel(2, std::string(40, 'L').c_str());
  EXPECT_EQ(std::string(db.GetCustomFieldLabel(2)), std::string(31, 'L'));
  EXPECT_EQ(db.GetCustomFieldLabel(5), "");
}

// Commands whose request fails report the failure and leave the ticket as
// it was.
TEST_F(Jobs, FailedRequestsAreReportedAndUndone) {
  CJobTicket& t = Add(1, jobstate::kHeld);
  t.workflow = *WorkflowOf(steptype::kVaroRip, steptype::kOutput);
  t.SetLocked(-1);
  t.info.SetTicketText1("before");
  const CJobOutputOptions options = t.workflow.outputOptions;

  EXPECT_LT(db.RenameJob(1, "Other", false), 0);
  EXPECT_EQ(t.info.GetJobName(), "Job");
  EXPECT_LT(db.SetCopies(1, 3, false), 0);
  EXPECT_EQ(t.workflow.outputOptions.copies, 0u);
  EXPECT_LT(db.SetTicketText1(1, "after", false), 0);
  EXPECT_EQ(t.info.GetTicketText1(), "before");
  EXPECT_LT(db.SetOutputOptions(1, {.copies = 2, .allPages = 0, .fromPage = 2, .toPage = 5}, false),
            0);
  EXPECT_EQ(t.workflow.outputOptions, options);
  EXPECT_LT(db.SendJobCommand19(1, 4), 0);
  t.ClearLocked();
  EXPECT_LT(db.SetJobImageOffsets(1, 100, 200), 0);

  // Unchanged values and unlocked jobs never reach the channel.
  t.SetLocked(-1);
  EXPECT_EQ(db.RenameJob(1, "Job", false), 0);
  EXPECT_EQ(db.SetTicketText1(1, "before", false), 0);
  t.ClearLocked();
  EXPECT_EQ(db.RenameJob(1, "New", false), kNotLocked);
  EXPECT_EQ(db.SetJobTextField(1, 1, "x", false), kNotLocked);
  EXPECT_EQ(db.UnlockJob(1, false), kNotLocked);
  EXPECT_EQ(db.SetJobPriority(1, 0, false), 0);
  EXPECT_EQ(db.DeleteJobFile(1, 0, "input.pdf", false), kInputFile);
}

// A file the server deleted leaves the ticket whatever the job's state, lock
// or flag, the root step's input file too; the operator's own deletion is
// refused in each of these cases.
TEST_F(Jobs, FilesTheServerDeletedLeaveEveryTicket) {
  struct Row {
    const char* what;
    int32_t state;
    bool locked;
    bool flagged;
    uint32_t step;
  };
  const Row rows[] = {
      {"running", jobstate::kRunning, false, false, 1},
      {"locked", jobstate::kComplete, true, false, 1},
      {"flagged", jobstate::kComplete, false, true, 1},
      {"input file", jobstate::kComplete, false, false, 0},
  };
  int32_t job = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CJobTicket& t = Add(job, row.state);
    t.workflow = *WorkflowOf(steptype::kVaroRip);
    for (const char* name : {"p.pgb", "q.pgb"}) {
      auto file = std::make_unique<CFileObject>();
      file->name = name;
      ASSERT_NE(t.GetStep(row.step)->Files().AddTail(std::move(file)), nullptr);
    }
    if (row.locked) t.SetLocked(-1);
    t.SetFlagged(row.flagged);
    EXPECT_NE(db.DeleteJobFile(job, row.step, "q.pgb", false), 0);
    EXPECT_EQ(db.DeleteJobFile(job, row.step, "p.pgb", true), 0);
    ASSERT_EQ(t.GetStep(row.step)->Files().GetCount(), 1);
    EXPECT_EQ(t.GetStep(row.step)->Files().GetAt(0)->name, "q.pgb");
    ++job;
  }
}

// The copies asked for a step, or for the first sub-step of a step, are the
// job's: the step's workflow is the job's own copy, whatever the step, its
// sub-steps or the job's state allow. An unknown job leaves them untouched.
TEST_F(Jobs, StepCopiesAreTheJobsCopies) {
  CJobTicket& t = Add(1, jobstate::kHeld);
  t.workflow = *WorkflowOf(steptype::kVaroRip, steptype::kOutput);
  using Getter = int (CJobsDB::*)(uint32_t&, int32_t, uint32_t);
  const struct {
    const char* what;
    Getter get;
  } getters[] = {{"step", &CJobsDB::GetStepCopies},
                 {"first sub-step", &CJobsDB::GetFirstSubStepCopies}};
  const struct {
    const char* what;
    int32_t job;
    uint32_t jobCopies;
    uint32_t step;
    bool locked;
    int result;
    uint32_t copies;
  } cases[] = {
      {"the RIP step", 1, 3, 1, false, 0, 3},
      {"no step named", 1, 3, 0, false, 0, 3},
      {"a step without sub-steps", 1, 3, 2, false, 0, 3},
      {"a step not in the workflow", 1, 3, 9, false, 0, 3},
      {"no copies, a usable step", 1, 0, 1, false, 0, 0},
      {"no copies, a step without sub-steps", 1, 0, 2, false, 0, 0},
      {"no copies, a locked job", 1, 0, 1, true, 0, 0},
      {"an unknown job", 5, 3, 1, false, kNoSuchJob, 77},
  };
  for (const auto& g : getters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(g.what) + ": " + c.what);
      t.workflow.outputOptions.copies = c.jobCopies;
      if (c.locked)
        t.SetLocked(-1);
      else
        t.ClearLocked();
      uint32_t copies = 77;
      EXPECT_EQ((db.*g.get)(copies, c.job, c.step), c.result);
      EXPECT_EQ(copies, c.copies);
    }
  }
}

TEST_F(Jobs, StepFileSizeTextsByJobNumber) {
  CJobTicket& t = Add(4, jobstate::kComplete);
  t.workflow = *WorkflowOf(steptype::kVaroRip);
  // 1200 x 2400 pixels at 600 x 300 dpi: a 2 x 8 inch page; media 1800 x
  // 3000 pixels: 3 x 10 inches.
  auto file = std::make_unique<CFileObject>();
  file->name = "p.tif";
  file->horizontalResolution = 600;
  file->verticalResolution = 300;
  file->pageWidth = 1200;
  file->pageHeight = 2400;
  file->mediaWidth = 1800;
  file->mediaHeight = 3000;
  ASSERT_NE(t.GetStep(1)->Files().AddTail(std::move(file)), nullptr);
  struct Case {
    const char* what;
    std::function<std::string()> text;
    const char* expected;
  };
  const Case cases[] = {
      {"page, metric, unit", [&] { return db.GetStepFilePageSizeText(4, 1, "p.tif", true, true); },
       "51\xD7"
       "203mm"},
      {"page, inches", [&] { return db.GetStepFilePageSizeText(4, 1, "p.tif", false, false); },
       "2.0\xD7"
       "8.0"},
      {"media, inches, unit",
       [&] { return db.GetStepFileMediaSizeText(4, 1, "p.tif", false, true); },
       "3.0\xD7"
       "10.0in"},
      {"media, metric", [&] { return db.GetStepFileMediaSizeText(4, 1, "p.tif", true, false); },
       "76\xD7"
       "254"},
      {"page in cm", [&] { return db.GetStepFilePageSizeTextAs(4, 1, "p.tif", 4, 2, true); },
       "5.08\xD7"
       "20.32cm"},
      {"page in feet", [&] { return db.GetStepFilePageSizeTextAs(4, 1, "p.tif", 5, 3, true); },
       "0.167\xD7"
       "0.667ft"},
      {"media in points", [&] { return db.GetStepFileMediaSizeTextAs(4, 1, "p.tif", 6, 0, false); },
       "216\xD7"
       "720"},
      {"media in micrometres",
       [&] { return db.GetStepFileMediaSizeTextAs(4, 1, "p.tif", 7, 0, true); },
       "76200\xD7"
       "254000\xB5"},
      {"unknown job", [&] { return db.GetStepFilePageSizeText(5, 1, "p.tif", true, true); }, ""},
      {"unknown step", [&] { return db.GetStepFilePageSizeTextAs(4, 9, "p.tif", 1, 0, true); }, ""},
      {"unknown file", [&] { return db.GetStepFileMediaSizeTextAs(4, 1, "q.tif", 1, 0, true); },
       ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
  // The ticket answers the same in the caller's unit.
  EXPECT_EQ(t.GetMediaSizeTextAs(1, "p.tif", 2, 2, true),
            "3.00\xD7"
            "10.00in");
  EXPECT_EQ(t.GetPageSizeTextAs(1, "none", 2, 2, true), "");
}

TEST_F(Jobs, GroupsCombineStateProgressAndStatus) {
  struct Case {
    int32_t master;
    std::vector<int32_t> subs;
    int32_t state;
  } cases[] = {
      {jobstate::kComplete, {jobstate::kRunning, jobstate::kComplete}, jobstate::kRunning},
      {jobstate::kComplete, {jobstate::kComplete, jobstate::kErroredOut}, jobstate::kErroredOut},
      {jobstate::kIdle, {jobstate::kScheduled, jobstate::kRunning}, jobstate::kRunning},
      {jobstate::kRunning, {jobstate::kErroredOut}, jobstate::kRunning},
      {jobstate::kErroredOut, {jobstate::kComplete, jobstate::kRunning}, jobstate::kRunning},
  };
  int32_t master = 1000;
  for (const Case& c : cases) {
    Add(master, c.master, master, "Brochure");
    for (size_t i = 0; i < c.subs.size(); ++i)
      Add(master + 1 + static_cast<int>(i), c.subs[i], master);
    EXPECT_EQ(db.GetJobState(master), c.state) << master;
    db.SetFlatMode(1);
    EXPECT_EQ(db.GetJobState(master), c.master);
    db.SetFlatMode(0);
    master += 10;
  }
  EXPECT_EQ(db.GetJobDisplayName(1000), "Brochure (*)");
  EXPECT_EQ(db.GetSubJobCount(1000), 2);
  EXPECT_EQ(db.AllSubJobsFinished(1010), 1);
  EXPECT_EQ(db.AllSubJobsFinished(1000), 0);

  // Progress: (50 + 100) / 3, and 0 while nothing reported.
  Add(2000, jobstate::kRunning, 2000);
  Add(2001, jobstate::kComplete, 2000);
  Add(2002, jobstate::kComplete, 2000);
  EXPECT_EQ(db.GetJobProgress(2000), 0);
  db.FindJob(2001)->SetProgress(50, 0);
  EXPECT_EQ(db.GetJobProgress(2000), 50);

  // Status: the running sub-job's status line; nothing stored on the
  // master.
  db.FindJob(1001)->log.AddEntry(2, 0, 0, "ripping sub-job", 1);
  EXPECT_EQ(db.GetJobStatusText(1000), "ripping sub-job");
  EXPECT_EQ(db.FindJob(1000)->GetStatusText(), "");

  CJobTicket& single = Add(3000, jobstate::kHeld, -1, "Brochure");
  single.info.SetPageCount(12);
  EXPECT_EQ(db.GetJobDisplayName(3000), "Brochure (12)");
  EXPECT_EQ(db.GetJobDisplayName(3), "");

  // Group rules: all (release) and any (cancel).
  Add(4000, jobstate::kHeld, 4000);
  Add(4001, jobstate::kHeld, 4000);
  Add(4002, jobstate::kRunning, 4000);
  EXPECT_EQ(db.CanReleaseJob(4000), kReleaseState);
  EXPECT_EQ(db.CanCancelJob(4000), 0);
  db.SetFlatMode(1);
  EXPECT_EQ(db.CanReleaseJob(4000), kReleaseState);  // whatever the flat mode
  db.SetFlatMode(0);
  EXPECT_EQ(db.CanCopyJob(4000), kState);
  db.FindJob(4002)->SetState(jobstate::kHeld);
  EXPECT_EQ(db.CanCopyJob(4000), kMasterJob);
  EXPECT_EQ(db.CanSetOutputOptions(4000), kLockState);

  MessageLog log;
  db.PostJobChanged(4001, 3);
  EXPECT_EQ(log.ids, (std::vector<int32_t>{12, 12}));
  EXPECT_EQ(log.objects, (std::vector<int32_t>{4001, 4000}));
}

TEST_F(Jobs, BatchRowsExpireAfterThirteenSeconds) {
  platform::ManualTicks clock(60 * 1000);
  for (int j : {5, 3, 9}) Add(j, jobstate::kHeld);
  const int stale = db.NewBatchSelection();
  const int kept = db.NewBatchSelectionFrom({9, 3, -1, 7});
  EXPECT_EQ(db.GetBatchSelectionCount(kept), 2);
  db.AddJobToBatchSelection(5, stale);
  clock.Advance(4 * 60);
  db.TouchBatchSelection(kept);
  clock.Advance(10 * 60);  // 14 s after the first row's use, 10 s after the second's
  const int fresh = db.NewBatchSelection();
  EXPECT_EQ(fresh, 2);
  EXPECT_EQ(db.GetBatchSelectionCount(stale), 0);
  EXPECT_EQ(db.GetBatchSelectionCount(kept), 2);
  EXPECT_EQ(db.SortBatchSelection(kept, false), 0);
  EXPECT_EQ(db.FirstJobOfSelection(kept), 3);
  EXPECT_EQ(db.NextJobOfSelection(kept), 9);
  EXPECT_EQ(db.NextJobOfSelection(kept), -1);
  EXPECT_EQ(db.AddJobToBatchSelection(1, 7), -1);
  EXPECT_EQ(db.SendBatchCommand(CJobsDB_Batch::kBatchRelease, fresh, -1), qoerr::kEmptySelection);
  // Freeing a middle row keeps the later rows; freeing the last removes it.
  db.ClearBatchSelection(kept);
  EXPECT_EQ(db.RowCount(), 3);
  db.ClearBatchSelection(fresh);
  EXPECT_EQ(db.RowCount(), 0);
  const int all = db.SelectAllJobs();
  EXPECT_EQ(db.GetBatchSelectionCount(all), 3);
  EXPECT_EQ(db.FirstTicketOfSelection(all)->JobNumber(), 5);
}

TEST(ActiveQueue, Operations) {
  CJobsDB_ActiveQueue q;
  q.RebuildActiveQueue({{1, 0, 0}, {2, 5, 6}, {3, 0, 0}});
  EXPECT_EQ(q.QueueJob(2), 2);
  EXPECT_EQ(q.GetQueueItem(2), (JobsQueueItemT{2, 1, 6}));
  EXPECT_EQ(q.QueueJob(4), 4);
  EXPECT_EQ(q.MarkQueueItemInactive(4), 4);
  EXPECT_EQ(q.MarkQueueItemInactive(8), -1);
  int position = -1;
  EXPECT_EQ(q.FindQueueItem(4, &position), (JobsQueueItemT{4, 0, 1}));
  EXPECT_EQ(position, 3);
  EXPECT_EQ(q.FindQueueItem(4, nullptr).jobNumber, -1);
  EXPECT_EQ(q.MoveQueueItem(9, 0, false), qoerr::kNoSuchJob);
  EXPECT_EQ(q.MoveQueueItem(9, 0, true), 0);
  EXPECT_EQ(q.MoveQueueItem(3, 99, false), 0);
  q.PushQueueFront(3, 7, 7);
  q.RequeueJob(1);
  q.InsertQueueItem(2, 0, 0, 1);
  std::vector<JobsQueueItemT> items;
  q.CopyActiveQueue(items);
  std::vector<int32_t> order;
  for (const auto& i : items) order.push_back(i.jobNumber);
  EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 9, 4, 1}));
  EXPECT_EQ(q.PopQueueFront(), 3);
  EXPECT_EQ(q.RemoveQueueItemAt(10), -1);
  EXPECT_EQ(q.RemoveQueueItem(4).jobNumber, 4);
  EXPECT_EQ(q.GetQueueCount(), 3);
  q.ClearQueue();
  EXPECT_TRUE(q.IsQueueEmpty());
}

TEST_F(Jobs, JobTicketOverrides) {
  CJobTicket& t = Add(1, jobstate::kHeld);
  t.workflow.outputOptions.copies = 3;
  t.workflow.outputOptions.allPages = 0;
  t.workflow.outputOptions.fromPage = 2;
  t.workflow.outputOptions.toPage = 5;
  t.info.SetJobField(1, "ACME");
  cJSON* request = cJSON_Parse(
      R"({"Overrides": {"Job Ticket": [" numberofcopies ", "PageRange", "Owner", 7,
          " collate", "customfield1"]}})");
  cJSON* reply = cJSON_CreateObject();
  EXPECT_EQ(db.AnswerJobOverrides(1, request, reply), 0);
  char* text = cJSON_PrintUnformatted(reply);
  EXPECT_STREQ(text, R"({"Job Ticket":{"numberofcopies":3,"PageRange":[2,5],"collate":"false",)"
                     R"("customfield1":"ACME"}})");
  cJSON_free(text);
  cJSON_Delete(reply);

  // All pages not set answers the range; no "Job Ticket" asked, none given.
  t.workflow.outputOptions.allPages = -1;
  reply = cJSON_CreateObject();
  cJSON* range = cJSON_Parse(R"({"overrides": {"Job Ticket": ["PageRange"]}})");
  db.AnswerJobOverrides(1, range, reply);
  text = cJSON_PrintUnformatted(reply);
  EXPECT_STREQ(text, R"({"Job Ticket":{"PageRange":[2,5]}})");
  cJSON_free(text);
  cJSON_Delete(reply);
  reply = cJSON_CreateObject();
  cJSON* none = cJSON_Parse(R"({"overrides": {}})");
  EXPECT_EQ(db.AnswerJobOverrides(1, none, reply), 0);
  EXPECT_EQ(cJSON_GetArraySize(reply), 0);
  EXPECT_EQ(db.AnswerJobOverrides(2, none, reply), kNoSuchJob);
  cJSON_Delete(reply);
  cJSON_Delete(request);
  cJSON_Delete(range);
  cJSON_Delete(none);
}

}  // namespace

TEST_F(Jobs, JobInWorkflowTakesSubJobsOnlyWhenShowingAll) {
  Add(10, 0).workflow.id = 3;      // plain job of workflow 3
  Add(20, 0, 20).workflow.id = 4;  // master job of workflow 4
  Add(21, 0, 20).workflow.id = 3;  // its sub-job in workflow 3
  struct Case {
    int32_t job, workflow;
    bool showAll, in;
  };
  const Case cases[] = {
      {10, 3, false, true},
      {10, 4, false, false},
      {10, 3, true, true},
      {21, 3, false, false},
      {21, 3, true, true},
      {21, 4, true, false},
      // A master job belongs to its own workflow and to its sub-jobs'.
      {20, 4, false, true},
      {20, 3, false, true},
      {20, 5, true, false},
      {99, 3, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(db.IsJobInWorkflow(c.job, c.workflow, c.showAll), c.in)
        << c.job << " in " << c.workflow << " showAll " << c.showAll;
}

namespace {

// What a look-up must answer: the first listed ticket of the number.
CJobTicket* FirstListed(const CJobsDB& db, int32_t job) {
  for (const auto& t : db.GetJobList())
    if (t->JobNumber() == job) return t.get();
  return nullptr;
}

}  // namespace

// The index by number answers as the list does after every kind of change:
// adds, removals, a number announced twice, a job removed and announced
// again (a restart), a description renumbered in place, and a list emptied.
TEST_F(Jobs, LookUpByNumberFollowsEveryChangeOfTheList) {
  const auto agrees = [&](const char* after) {
    for (int32_t job = -2; job <= 12; ++job)
      EXPECT_EQ(db.FindJob(job), FirstListed(db, job)) << after << ", job " << job;
  };
  const auto remove = [&](int32_t job) { EXPECT_EQ(db.RemoveJob(db.FindJob(job)), 0); };
  for (int32_t job = 1; job <= 6; ++job) Add(job, jobstate::kHeld);
  agrees("adds");
  CJobTicket& twice = Add(4, jobstate::kHeld, -1, "second");
  agrees("a number added twice");
  EXPECT_NE(db.FindJob(4), &twice);
  remove(4);
  EXPECT_EQ(db.FindJob(4), &twice);
  agrees("the first of two removed");
  remove(4);
  agrees("the second removed");
  EXPECT_EQ(db.DeleteJob(2, true), 0);
  agrees("a deletion from the server");
  Add(2, jobstate::kHeld, -1, "restarted");
  EXPECT_EQ(db.FindJob(2)->info.GetJobName(), "restarted");
  agrees("a job announced again");
  db.FindJob(3)->info.SetJobNumber(11);
  agrees("a ticket renumbered");
  CJobTicket* eleven = db.FindJob(11);
  db.FindJob(5)->info = eleven->info;  // 5 takes number 11 too, behind the first
  agrees("a description assigned over another");
  EXPECT_EQ(db.FindJob(11), eleven);
  EXPECT_EQ(db.RemoveJob(nullptr), kNoSuchJob);
  while (db.GetCount() > 0) EXPECT_EQ(db.RemoveJob(db.GetJobList().back().get()), 0);
  agrees("the list emptied");
}

namespace {

// What the groups must answer: the sub-jobs of the master as a scan of the
// list in order gives them.
std::vector<int32_t> SubJobsListed(const CJobsDB& db, int32_t master) {
  std::vector<int32_t> subs;
  for (const auto& t : db.GetJobList()) {
    const int32_t m = t->info.GetMasterJobNumber();
    if (m == master && m != t->JobNumber()) subs.push_back(t->JobNumber());
  }
  return subs;
}

}  // namespace

// The job groups kept with the list answer as the list does after every
// kind of change: sub-jobs added and removed, a master removed and
// announced again, a master job number changed in place or by assignment,
// a sub-job renumbered, and a list emptied.
TEST_F(Jobs, GroupsFollowEveryChangeOfTheList) {
  const auto agrees = [&](const char* after) {
    for (int32_t master : {-1, 10, 20, 21, 30}) {
      const int row = db.SelectSubJobs(master);
      std::vector<int32_t> selected;
      for (int32_t j = db.FirstJobOfSelection(row); j != -1; j = db.NextJobOfSelection(row))
        selected.push_back(j);
      db.ClearBatchSelection(row);
      EXPECT_EQ(selected, SubJobsListed(db, master)) << after << ", master " << master;
      EXPECT_EQ(db.GetSubJobCount(master), static_cast<int>(selected.size()))
          << after << ", master " << master;
    }
  };
  const auto remove = [&](int32_t job) { EXPECT_EQ(db.RemoveJob(db.FindJob(job)), 0); };
  Add(10, jobstate::kHeld, 10);
  Add(11, jobstate::kRunning, 10);
  Add(20, jobstate::kHeld, 20);
  Add(12, jobstate::kErroredOut, 10);
  Add(21, jobstate::kHeld, 20);
  Add(13, jobstate::kHeld, -1);
  agrees("adds");
  EXPECT_EQ(db.GetJobState(10), jobstate::kRunning);
  remove(11);
  agrees("a sub-job removed");
  EXPECT_EQ(db.GetJobState(10), jobstate::kErroredOut);
  remove(10);
  agrees("a master removed");
  EXPECT_FALSE(db.IsMasterJob(10));
  EXPECT_TRUE(db.IsSubJob(12, nullptr));
  Add(10, jobstate::kHeld, 10, "restarted");
  agrees("a master announced again");
  EXPECT_EQ(db.GetJobState(10), jobstate::kErroredOut);
  db.FindJob(13)->info.SetMasterJobNumber(20);
  agrees("a job joined a group in place");
  EXPECT_EQ(db.GetSubJobCount(20), 2);
  db.FindJob(21)->info.SetMasterJobNumber(-1);
  agrees("a sub-job left its group in place");
  CJobInfo moved = db.FindJob(12)->info;
  moved.SetMasterJobNumber(30);
  db.FindJob(12)->info.AssignDescription(moved);
  agrees("a description assigned with another master");
  Add(30, jobstate::kComplete, 30);
  EXPECT_TRUE(db.IsMasterJob(30));
  EXPECT_EQ(db.GetJobState(30), jobstate::kErroredOut);
  db.FindJob(13)->info.SetJobNumber(14);
  agrees("a sub-job renumbered");
  EXPECT_TRUE(db.IsSubJob(14, nullptr));
  db.FindJob(14)->info.SetJobNumber(20);  // now the master's own number: a second master row
  agrees("a sub-job given its master's number");
  while (db.GetCount() > 0) remove(db.GetJobList().front()->JobNumber());
  agrees("the list emptied");
}
