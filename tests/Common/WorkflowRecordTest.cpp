// Workflow and job records on the wire: the writer's bytes against records
// laid out by hand, the reader on hand-made records (depth tables, the
// 52-step limit, records that lie about their lengths), and the job record.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/JobTicket/WorkflowRecord.h"
#include "tests/Common/WorkflowFixtures.h"
#include "tools/everore-standin/WorkflowCodec.h"

using rpc::Get32;
using rpc::Put16;
using rpc::Put32;

namespace {

// A workflow record laid out field by field: 780 fixed bytes, 428 per step,
// then the texts in step order.
struct HandStep {
  // 0 for the root; a child is one deeper than its parent. The steps stand in tree order, so the
  // depths alone give the shape.
  uint8_t depth;
  // Must be unique within a record, or the reader refuses it.
  uint32_t handle;
  // Copied without a length check into the 64 bytes before the handle, so it has to stay shorter
  // than that.
  std::string name;
  uint16_t type;
  std::string json;
};

// A negative countWord writes the true number of steps. Any other value, 0 included, goes in as
// given, which lets a test make the count disagree with the steps.
std::vector<uint8_t> HandRecord(const std::vector<HandStep>& steps, int32_t countWord = -1) {
  const size_t n = steps.size();
  size_t texts = 0;
  // One more byte per text for its NUL, which the zero-filled vector already supplies.
  for (const HandStep& s : steps) texts += s.json.size() + 1;
  std::vector<uint8_t> r(780 + 428 * n + texts, 0);
  Put32(r.data() + 0, 42);
  std::memcpy(r.data() + 4, "Hand", 4);
  Put32(r.data() + 68, 1);
  // The next free handle, above those the tests here give their steps.
  Put32(r.data() + 692, 100);
  // These three option words have all bits set instead of 1. Tests that write the record again and
  // compare bytes need the writer to return them unchanged.
  Put32(r.data() + 704, 0xFFFFFFFF);
  Put32(r.data() + 716, 0xFFFFFFFF);
  Put32(r.data() + 720, 0xFFFFFFFF);
  Put32(r.data() + 724,
        countWord >= 0 ? static_cast<uint32_t>(countWord) : static_cast<uint32_t>(n));
  size_t text = 780 + 428 * n;
  for (size_t i = 0; i < n; ++i) {
    // The depth table runs from 728 to 779, one byte per step, which leaves room for exactly 52.
    r[728 + i] = steps[i].depth;
    uint8_t* s = r.data() + 780 + 428 * i;
    std::memcpy(s, steps[i].name.data(), steps[i].name.size());
    Put32(s + 64, steps[i].handle);
    Put32(s + 68, 3);
    Put16(s + 72, 1);
    Put16(s + 74, steps[i].type);
    Put32(s + 76, 0xFFFFFFFF);
    Put32(s + 80, 0xFFFFFFFF);
    Put16(s + 100, 132);
    Put16(s + 102, 10);
    // The distance counts from the start of the step's own block, not of the record. With a single
    // step it is 428, the length of that block.
    Put32(s + 96, static_cast<uint32_t>(text - (780 + 428 * i)));
    std::memcpy(r.data() + text, steps[i].json.data(), steps[i].json.size());
    text += steps[i].json.size() + 1;
  }
  return r;
}

// The text comes from the same class the writer uses, so a record made by hand can match a written
// one byte for byte.
std::string Json(const std::string& mediaSize) {
  CParamBlock block;
  block.Set(CParamBlock::kMediaSize, mediaSize);
  return block.ToJson();
}

// A root and n - 1 children directly below it, with handles 1 to n - 1 beside the root's 0.
std::vector<HandStep> Flat(size_t n) {
  std::vector<HandStep> steps{{0, 0, "HotFolder", 1, Json("")}};
  for (size_t i = 1; i < n; ++i)
    steps.push_back({1, static_cast<uint32_t>(i), "Step " + std::to_string(i), 13, Json("")});
  return steps;
}

TEST(WorkflowRecord, OneStepLaidOutByHand) {
  CWorkflow w("Proof", 7, 3, true, 2, 5);
  w.enabled = 0;
  w.SetDisableOnError(1);
  // Copies, first and last page all differ, so a swap of two of these words would show in the
  // comparison.
  w.outputOptions = {
      .copies = 4, .fromPage = 2, .toPage = 9, .allPages = 0, .collate = 1, .reverseOrder = 0};
  w.StoreHotFolderPath("\\\\srv\\hot\\Proof");
  w.StoreSecondFolderPath("\\\\srv\\second");
  w.sendTo = true;
  w.sendToWorkflow = "Next";
  w.countDown = 11;
  w.SetNextHandle(6);
  std::vector<uint8_t> record;
  ASSERT_EQ(workflowrecord::WriteWorkflow(w, record), 0);

  // No device setting was changed, so the root's text is that of a default block.
  const std::string text = CParamBlock().ToJson();
  std::vector<uint8_t> expected(780 + 428 + text.size() + 1, 0);
  uint8_t* e = expected.data();
  Put32(e + 0, 7);
  std::memcpy(e + 4, "Proof", 5);
  Put32(e + 68, 0);
  Put32(e + 72, 1);
  Put32(e + 76, 4);
  Put32(e + 80, 3);
  // Each of the two path fields has 260 bytes, 84 to 343 and 344 to 603, which leaves 259
  // characters and a NUL.
  std::memcpy(e + 84, "\\\\srv\\hot\\Proof", 15);
  std::memcpy(e + 344, "\\\\srv\\second", 12);
  Put32(e + 604, 1);
  Put32(e + 608, 2);
  Put32(e + 612, 5);
  Put32(e + 616, 1);
  std::memcpy(e + 620, "Next", 4);
  Put32(e + 684, 11);
  Put32(e + 692, 6);
  // Output options: copies, all pages, first, last, reverse order, collate.
  Put32(e + 700, 4);
  Put32(e + 704, 0);
  Put32(e + 708, 2);
  Put32(e + 712, 9);
  Put32(e + 716, 0);
  Put32(e + 720, 1);
  Put32(e + 724, 1);
  uint8_t* s = e + 780;
  std::memcpy(s, "HotFolder", 9);
  Put32(s + 68, 1);
  Put16(s + 72, 1);
  Put16(s + 74, 1);
  Put32(s + 76, 0xFFFFFFFF);
  Put32(s + 80, 0xFFFFFFFF);
  Put32(s + 96, 428);
  // The area fills the block from 100 to 427. It is copied from the workflow and not laid out by
  // hand, so the comparison proves where it goes, and the next check looks at its first word
  // separately.
  std::memcpy(s + 100, w.GetRoot()->Area().data(), 328);
  EXPECT_EQ(Get32(s + 100) & 0xFFFF, 132u);
  std::memcpy(e + 1208, text.data(), text.size());
  EXPECT_EQ(record, expected);

  std::vector<uint8_t> message;
  ASSERT_EQ(workflowrecord::BuildSaveMessage(w, message), 0);
  // A 28-byte header and the record's 1208 fixed bytes make 1236. The message has another 428
  // bytes beyond the header, the record and its text; the comparison below stops at the record's
  // end and does not look at them.
  EXPECT_EQ(message.size(), 1236 + 428 + text.size() + 1);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), message.begin() + 28));
  ASSERT_EQ(workflowrecord::BuildSaveJobMessage(1001, w, message), 0);
  // The job number takes the first word after the header and moves the record from 28 to 32.
  EXPECT_EQ(Get32(message.data() + 28), 1001u);
  EXPECT_TRUE(std::equal(record.begin(), record.end(), message.begin() + 32));
}

TEST(WorkflowRecord, TextsFollowEachOtherAndDistancesPointAtThem) {
  CWFActionDB catalogue;
  wftest::AddAction(catalogue, 13, 1, "Export");
  CWorkflow w("Two", 1, 0, false, 0, 0);
  // The id holds the type in its upper half and the instance in its lower half. Parent 0 is the
  // root, so both steps land at depth 1.
  const uint32_t a = wftest::AddStep(w, catalogue, 13u << 16 | 1, 0);
  const uint32_t b = wftest::AddStep(w, catalogue, 13u << 16 | 1, 0);
  w.StepFromHandle(a)->DeviceSettings().Set(CParamBlock::kMediaSize, "A4");
  // Texts of different lengths show up a distance worked out from the wrong step's text.
  w.StepFromHandle(b)->DeviceSettings().Set(CParamBlock::kMediaSize, "A much longer media name");
  std::vector<uint8_t> record;
  ASSERT_EQ(workflowrecord::WriteWorkflow(w, record), 0);
  EXPECT_EQ(Get32(record.data() + 724), 3u);
  EXPECT_EQ(record[728], 0);
  EXPECT_EQ(record[729], 1);
  EXPECT_EQ(record[730], 1);
  const std::string texts[] = {Json(""), Json("A4"), Json("A much longer media name")};
  // The first text starts behind all three blocks, at 2064. For the root that is a distance of
  // 1284; the next step's is 856 plus the length of the root's text and its NUL.
  size_t at = 780 + 3 * 428;
  for (size_t i = 0; i < 3; ++i) {
    const size_t step = 780 + 428 * i;
    EXPECT_EQ(Get32(record.data() + step + 96), at - step) << i;
    // Read up to the NUL, so a missing terminator would run this text into the next one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data() + at)), texts[i]);
    at += texts[i].size() + 1;
  }
  // Nothing may follow the last text.
  EXPECT_EQ(at, record.size());
  // And back.
  auto read = workflowrecord::BuildWorkflow(record.data(), record.size());
  ASSERT_NE(read, nullptr);
  EXPECT_TRUE(read->IsEqual(w));
  EXPECT_EQ(read->StepFromHandle(b)->DeviceSettings().Get(CParamBlock::kMediaSize),
            "A much longer media name");
}

// The depths 0, 1, 2, 1 put A1 below A. The return to 1 closes A and hangs B on the root again.
TEST(WorkflowRecord, DepthTableBuildsTheTree) {
  const std::vector<uint8_t> r = HandRecord({{0, 0, "HotFolder", 1, Json("")},
                                             {1, 4, "A", 13, Json("a")},
                                             {2, 5, "A1", 13, Json("a1")},
                                             {1, 6, "B", 13, Json("b")}});
  auto w = workflowrecord::BuildWorkflow(r.data(), r.size());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->id, 42);
  EXPECT_EQ(w->name, "Hand");
  EXPECT_EQ(w->GetStepCount(), 4);
  EXPECT_EQ(w->GetNextHandle(), 100u);
  const auto& top = w->GetRoot()->GetSubSteps();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0]->GetHandle(), 4u);
  EXPECT_EQ(top[1]->GetHandle(), 6u);
  ASSERT_EQ(top[0]->GetSubSteps().size(), 1u);
  EXPECT_EQ(top[0]->GetSubSteps()[0]->GetHandle(), 5u);
  EXPECT_EQ(top[0]->GetSubSteps()[0]->GetParentHandle(), 4u);
  EXPECT_EQ(top[0]->GetSubSteps()[0]->DeviceSettings().Get(CParamBlock::kMediaSize), "a1");
  // Written again, the same bytes.
  std::vector<uint8_t> again;
  ASSERT_EQ(workflowrecord::WriteWorkflow(*w, again), 0);
  EXPECT_EQ(again, r);
}

TEST(WorkflowRecord, RecordsUpToFiftyTwoStepsBuildWhole) {
  // 50 is the limit for adding steps and 52 that of the record, so this covers both ends and the
  // value between.
  for (size_t n : {50u, 51u, 52u}) {
    const std::vector<uint8_t> r = HandRecord(Flat(n));
    auto w = workflowrecord::BuildWorkflow(r.data(), r.size());
    ASSERT_NE(w, nullptr) << n;
    EXPECT_EQ(w->GetStepCount(), static_cast<int>(n));
    // Saved back whole (a job workflow of request 16 loses nothing).
    std::vector<uint8_t> again;
    ASSERT_EQ(workflowrecord::WriteWorkflow(*w, again), 0);
    EXPECT_EQ(again, r);
    // The user still adds no step past 50.
    CWFActionDB catalogue;
    wftest::AddAction(catalogue, 13, 1, "Export");
    // The helper answers 0 when the workflow refuses a step. The 50 includes the root, so even the
    // smallest workflow here is full.
    EXPECT_EQ(wftest::AddStep(*w, catalogue, 13u << 16 | 1, 0), 0u);
  }
}

// Apart from the two built on 53 steps, each case spoils one thing in a record of three steps that
// is otherwise good.
TEST(WorkflowRecord, RecordsThatLieAreRefused) {
  const std::vector<uint8_t> good = HandRecord(Flat(3));
  struct Case {
    const char* what;
    std::vector<uint8_t> record;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> r = HandRecord(Flat(53));
    cases.push_back({"53 steps", r});
    // The case above holds its own copy, so the bytes can be reused. A count of 52 is allowed,
    // which leaves the depth as the reason for refusal.
    Put32(r.data() + 724, 52);
    // The step after the root may be at depth 1 at most.
    r[728 + 1] = 3;
    cases.push_back({"a depth jumps", r});
  }
  cases.push_back({"count 0", HandRecord(Flat(3), 0)});
  // Five blocks would end at 2920, but the three present end at 2064, where the texts begin.
  cases.push_back({"count beyond the bytes", HandRecord(Flat(3), 5)});
  {
    std::vector<uint8_t> r = good;
    r[728] = 1;
    cases.push_back({"the root not at depth 0", r});
  }
  {
    std::vector<uint8_t> r = good;
    // The third step's depth. Depth 0 belongs to the first step alone.
    r[730] = 0;
    cases.push_back({"a second root", r});
  }
  {
    std::vector<uint8_t> r = good;
    // Close to the largest signed 32-bit value: adding the second step's offset of 1208 would
    // overflow that type, so the bound has to be checked without such a sum.
    Put32(r.data() + 780 + 428 + 96, 0x7FFFFFF0);
    cases.push_back({"a distance past the end", r});
  }
  {
    std::vector<uint8_t> r = good;
    // Gives the third step the handle 1, which the second already has.
    Put32(r.data() + 780 + 2 * 428 + 64, 1);
    cases.push_back({"duplicate handles", r});
  }
  {
    std::vector<uint8_t> r = good;
    // The record's last byte is the NUL of its last text.
    r.back() = 'x';
    cases.push_back({"the last text without its NUL", r});
  }
  for (const Case& c : cases) {
    EXPECT_EQ(workflowrecord::BuildWorkflow(c.record.data(), c.record.size()), nullptr) << c.what;
  }
  // Cut anywhere before its end, into an exact-size buffer.
  for (size_t length = 0; length < good.size(); ++length) {
    std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(length));
    // Losing a single byte is enough, since it takes the last NUL. The shorter cuts reach into the
    // texts, the step blocks and the fixed part.
    EXPECT_EQ(workflowrecord::BuildWorkflow(cut.data(), cut.size()), nullptr) << length;
  }
  // The unchanged record builds, so the refusals above come from the changes and not from the
  // base.
  EXPECT_NE(workflowrecord::BuildWorkflow(good.data(), good.size()), nullptr);
}

TEST(WorkflowRecord, ChangedHotFolderPath) {
  std::vector<uint8_t> r = HandRecord(Flat(1));
  // Fills all but the last byte of the path field. The zero left at 343 ends the text.
  std::memset(r.data() + 84, 'p', 259);
  Put32(r.data() + 696, 1);
  auto w = workflowrecord::BuildWorkflow(r.data(), r.size());
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->IsHotFolderPathChanged());
  EXPECT_EQ(w->GetHotFolderPath().size(), 259u);
  r[84 + 259] = 'p';  // 260 characters: not stored, the rest read
  w = workflowrecord::BuildWorkflow(r.data(), r.size());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetHotFolderPath(), "");
  EXPECT_EQ(w->name, "Hand");
}

// Two separate implementations of the layout check each other, which a round trip through one of
// them could not do.
TEST(WorkflowRecord, TheStandinsCodecAndOursReadEachOther) {
  standin::Workflow theirs = standin::Workflow::WithRoot(5, "Stand-in");
  theirs.hotFolder = "\\\\srv\\hot\\Stand-in";
  theirs.priority = 3;
  // The options follow the order of the record's words from 700 on, so index 0 is the copies and
  // index 4 the reverse order.
  theirs.options[0] = 2;
  theirs.options[4] = 1;
  theirs.nextHandle = 9;
  standin::WorkflowStep rip{.name = "RIP", .handle = 4, .type = 20, .depth = 1};
  // The page setup name starts 4 bytes into a RIP step's area, where the parameter reader below
  // looks for it.
  std::memcpy(rip.area.data() + 4, "Proof", 5);
  standin::WorkflowStep output{.name = "Output",
                               .handle = 7,
                               .kind = 2,
                               .type = 21,
                               .icon = 12,
                               .depth = 2,
                               .settings = R"({"OkiMediaSize":"A3"})"};
  standin::WorkflowStep exportStep{
      .name = "Export", .handle = 8, .type = 13, .pause = 1, .depth = 1};
  // The root is already there, so these three make four steps. Their order matters: the output
  // step at depth 2 belongs to the RIP step just before it.
  theirs.steps.push_back(rip);
  theirs.steps.push_back(output);
  theirs.steps.push_back(exportStep);
  const std::vector<uint8_t> bytes = standin::WriteWorkflowRecord(theirs);

  auto ours = workflowrecord::BuildWorkflow(bytes.data(), bytes.size());
  ASSERT_NE(ours, nullptr);
  EXPECT_EQ(ours->name, "Stand-in");
  EXPECT_EQ(ours->GetHotFolderPath(), theirs.hotFolder);
  EXPECT_EQ(ours->outputOptions.copies, 2u);
  EXPECT_EQ(ours->outputOptions.reverseOrder, 1);
  EXPECT_EQ(ours->GetStepCount(), 4);
  ASSERT_NE(ours->StepFromHandle(7), nullptr);
  EXPECT_EQ(ours->StepFromHandle(7)->GetParentHandle(), 4u);
  EXPECT_EQ(ours->StepFromHandle(7)->GetIconIndex(), 12);
  EXPECT_EQ(ours->StepFromHandle(7)->DeviceSettings().Get(CParamBlock::kMediaSize), "A3");
  EXPECT_TRUE(ours->StepFromHandle(8)->pauseAfter);
  EXPECT_EQ(CRIPStepParams(ours->StepFromHandle(4)->Area()).Get(CRIPStepParams::kPageSetupName),
            "Proof");

  std::vector<uint8_t> back;
  ASSERT_EQ(workflowrecord::WriteWorkflow(*ours, back), 0);
  standin::Workflow again;
  ASSERT_TRUE(standin::ReadWorkflowRecord(back.data(), back.size(), again));
  EXPECT_EQ(again.name, theirs.name);
  EXPECT_EQ(again.nextHandle, 9u);
  EXPECT_EQ(again.options[4], 1);
  ASSERT_EQ(again.steps.size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(again.steps[i].handle, theirs.steps[i].handle);
    EXPECT_EQ(again.steps[i].depth, theirs.steps[i].depth);
    EXPECT_EQ(again.steps[i].type, theirs.steps[i].type);
    EXPECT_EQ(again.steps[i].area, theirs.steps[i].area);
  }
  CParamBlock settings;
  // The settings are parsed before the check, so the test does not depend on both sides writing
  // the same JSON text.
  ASSERT_TRUE(settings.FromJson(again.steps[2].settings.c_str()));
  EXPECT_EQ(settings.Get(CParamBlock::kMediaSize), "A3");
}

TEST(JobRecord, FieldsMarkAndWorkflow) {
  const std::vector<uint8_t> workflow = HandRecord(Flat(2));
  std::vector<uint8_t> m(1528 + workflow.size(), 0);
  Put32(m.data() + 28, 3);
  // A signed byte: stored as 251, it must come back as -5.
  m[32] = static_cast<uint8_t>(-5);
  Put32(m.data() + 36, 1);
  Put32(m.data() + 40, 1001);
  Put32(m.data() + 44, 0xFFFFFFFF);
  std::memset(m.data() + 56, 'n', 64);  // no terminator: 63 kept
  // Runs from 473 to 1497, and the zero at 1498 ends it.
  std::memset(m.data() + 473, 't', 1025);
  // Six option words in the same order as in a workflow record, starting here at 1500.
  Put32(m.data() + 1500, 2);
  Put32(m.data() + 1516, 1);  // reverse order
  Put32(m.data() + 1520, 0);  // collate
  // A value of 2 leaves the mark unset and the 1 further down sets it, so the reader cannot simply
  // test for non-zero.
  Put32(m.data() + 1524, 2);
  std::copy(workflow.begin(), workflow.end(), m.begin() + 1528);
  jobrecord::JobRecord job;
  ASSERT_EQ(jobrecord::ReadJobRecord(m.data(), m.size(), job), 0);
  EXPECT_EQ(job.state, 3);
  EXPECT_EQ(job.progress, -5);
  EXPECT_EQ(job.jobNumber, 1001);
  EXPECT_EQ(job.masterJobNumber, -1);
  EXPECT_EQ(job.name, std::string(63, 'n'));
  EXPECT_EQ(job.ticketText2, std::string(1025, 't'));
  EXPECT_EQ(job.outputOptions.copies, 2u);
  EXPECT_EQ(job.outputOptions.reverseOrder, 1);
  EXPECT_EQ(job.outputOptions.collate, 0);
  EXPECT_FALSE(job.outputOptionsMark);
  ASSERT_NE(job.workflow, nullptr);
  EXPECT_EQ(job.workflow->GetStepCount(), 2);
  Put32(m.data() + 1524, 1);
  // Reads into the same object, so the mark from the first read has to be overwritten.
  ASSERT_EQ(jobrecord::ReadJobRecord(m.data(), m.size(), job), 0);
  EXPECT_TRUE(job.outputOptionsMark);
  // One byte less cuts the NUL of the workflow's last text, and the whole job record fails with
  // it.
  EXPECT_EQ(jobrecord::ReadJobRecord(m.data(), m.size() - 1, job), -20001);
}

}  // namespace
