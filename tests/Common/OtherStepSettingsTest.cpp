// Settings of the step kinds that are neither RIP nor output, with the
// workflows they name looked up in the workflow list; the copy step's
// expand-group-files switch and the server's list that hides it; the
// questions about a step's files and sub-steps.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLists/SystemUIElementState.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;

namespace {

// Step type numbers. They are the first half of the ids made by Id(type, instance), and the
// fixture adds one action for each of them. Types 31, 22 and 9 go by their numbers.
constexpr uint16_t kPreflight = 16, kColorProof = 28, kCopy = 19, kPrintJob = 7, kInkRemapType = 26,
                   kDirect = 29, kImpose = 30, kType31 = 31, kType22 = 22, kType9 = 9,
                   kOverlay = 11, kPageFilter = 14, kPress = 12, kExportType = 13, kRipType = 20,
                   kOutputType = 21;

// Reads up to the first zero byte, or to the end of the area if there is none. A field filled to
// its last byte has no terminator of its own, so the text would run on into the field behind it.
// The offset must lie within the area, or the remaining length would wrap around.
std::string TextAt(const CWorkflowStep& s, size_t offset) {
  return std::string(reinterpret_cast<const char*>(s.Area().data() + offset),
                     strnlen(reinterpret_cast<const char*>(s.Area().data() + offset),
                             stepparams::kAreaSize - offset));
}

// The word is read unsigned and then cast, so stored negative numbers come back negative.
int32_t WordAt(const CWorkflowStep& s, size_t offset) {
  return static_cast<int32_t>(rpc::Get32(s.Area().data() + offset));
}

// Keeps the workflow under test, number 1, outside the workflow list. The list holds just the two
// workflows that steps can name: "Archive" with number 7 and "Rejects" with number 9.
class OtherSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    for (uint16_t type :
         {kPreflight, kColorProof, kCopy, kPrintJob, kInkRemapType, kDirect, kImpose, kType31,
          kType22, kType9, kOverlay, kPageFilter, kPress, kExportType, kRipType, kOutputType})
      AddAction(catalogue_, type, 1, "Step " + std::to_string(type));
    // The page filter's action: its first record holds the default pages.
    const std::vector<uint8_t> blob = RecordsBlob(kPageFilter, {{"3", "x", "5"}, {"other"}});
    catalogue_.GetAction(Id(kPageFilter, 1))->Params().SetParamBlob(blob.data(), blob.size());
    db_->AddWorkflow(std::make_unique<CWorkflow>("Archive", 7, 0, false, 0, 0));
    db_->AddWorkflow(std::make_unique<CWorkflow>("Rejects", 9, 0, false, 0, 0));
  }

  // Adds a step directly under the root and returns a reference into workflow_. Tests hold several
  // of these at once while they add further steps.
  CWorkflowStep& Step(uint16_t type) {
    return *workflow_.StepFromHandle(AddStep(workflow_, catalogue_, Id(type, 1), 0));
  }

  CWFActionDB catalogue_;
  // Held by pointer so that a test can destroy the list and see what the steps do without one.
  std::unique_ptr<CWorkflowDB> db_ = std::make_unique<CWorkflowDB>();
  CWorkflow workflow_{"Steps", 1, 0, false, 0, 0};
};

// Texts and numbers are written through the setters and then checked at their byte offsets,
// because the position in the area is part of what a step stores. Where a setter and getter shared
// the same wrong offset, a plain round trip would still pass.
TEST_F(OtherSteps, EachKindKeepsItsSettingsInItsLayout) {
  CWorkflowStep& preflight = Step(kPreflight);
  for (int n = 0; n < 4; ++n) ASSERT_EQ(preflight.SetActionList(n, "list " + std::to_string(n)), 0);
  EXPECT_EQ(preflight.SetActionList(4, "x"), -20001);
  // The four lists are not evenly spaced: between the first and the second lie the copy switch at
  // 119 and the two workflow numbers at 124 and 128.
  const size_t listAt[4] = {52, 132, 180, 228};
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(TextAt(preflight, listAt[n]), "list " + std::to_string(n));
    EXPECT_EQ(preflight.GetActionList(n), "list " + std::to_string(n));
  }
  preflight.SetPreflightCopyOnSuccess(true);
  EXPECT_EQ(preflight.Area()[119], 1);
  EXPECT_TRUE(preflight.GetPreflightCopyOnSuccess());
  EXPECT_FALSE(preflight.GetPreflightCopyOnFail());
  // A name differing only in case finds the workflow; its number is kept.
  EXPECT_EQ(preflight.SetPreflightSuccessWorkflow("ARCHIVE"), 0);
  EXPECT_EQ(WordAt(preflight, 124), 7);
  EXPECT_EQ(preflight.GetPreflightSuccessWorkflow(), "Archive");
  EXPECT_EQ(preflight.SetPreflightFailWorkflow("rejects"), 0);
  EXPECT_EQ(WordAt(preflight, 128), 9);
  EXPECT_EQ(preflight.SetPreflightFailWorkflow("Nowhere"), CWorkflowStep::kUnknownWorkflow);
  // A null name is accepted and changes nothing, so the 9 from "rejects" is still there. The
  // unknown name before it left the number alone too.
  EXPECT_EQ(preflight.SetPreflightFailWorkflow(nullptr), 0);
  EXPECT_EQ(WordAt(preflight, 128), 9);

  CWorkflowStep& proof = Step(kColorProof);
  proof.SetProofingConfig("Proof.icc");
  proof.SetColorNameRecognition("Pantone");
  EXPECT_EQ(TextAt(proof, 4), "Proof.icc");
  EXPECT_EQ(TextAt(proof, 52), "Pantone");

  CWorkflowStep& copy = Step(kCopy);
  EXPECT_EQ(copy.GetCopyTargetWorkflowId(), -1);
  copy.SetCopyTargetWorkflowId(7);
  // The id is stored plus one, 7 as 8. That leaves a stored 0 to mean "no target", which reads as
  // -1.
  EXPECT_EQ(WordAt(copy, 72), 8);
  EXPECT_EQ(copy.GetCopyTargetWorkflowId(), 7);
  copy.SetCopyTargetWorkflowName("Archive");
  EXPECT_EQ(copy.GetCopyTargetWorkflowName(), "Archive");

  CWorkflowStep& print = Step(kPrintJob);
  // The text is cut to 191 characters, which leaves room for the terminator that TextAt stops at.
  print.SetPrinterName(std::string(193, 'p').c_str());
  EXPECT_EQ(TextAt(print, 136), std::string(191, 'p'));
  print.SetPrinterName(nullptr);
  EXPECT_EQ(print.GetPrinterName(), std::string(191, 'p'));
  print.SetPrinterConfig(std::string(128, 'c').c_str());  // fills the field, no terminator
  // With no terminator in the field, the getter has to stop at 128 characters by itself.
  EXPECT_EQ(print.GetPrinterConfig(), std::string(128, 'c'));

  CWorkflowStep& remap = Step(kInkRemapType);
  remap.SetAdjustmentSetName("Warm");
  remap.SetAdjustmentSetName(nullptr);
  remap.SetReleaseSwitch(-1);
  EXPECT_EQ(remap.GetAdjustmentSetName(), "Warm");
  // The switch is one signed byte: -1 is stored as 0xFF and has to be widened with its sign to
  // read as -1 again.
  EXPECT_EQ(remap.Area()[68], 0xFF);
  EXPECT_EQ(remap.GetReleaseSwitch(), -1);

  CWorkflowStep& direct = Step(kDirect);
  EXPECT_EQ(direct.SetDestinationWorkflow(9), 0);
  // Unlike the copy step's target, this number is stored as it is, without the plus one.
  EXPECT_EQ(WordAt(direct, 324), 9);
  EXPECT_EQ(direct.GetDestinationWorkflow(), 9);

  CWorkflowStep& impose = Step(kImpose);
  impose.SetImposeLayoutName(std::string(65, 'L').c_str());
  EXPECT_EQ(impose.GetImposeLayoutName(), std::string(65, 'L'));
  EXPECT_EQ(impose.SetBookletWorkflow("archive"), 0);
  EXPECT_EQ(WordAt(impose, 200), 7);
  EXPECT_EQ(impose.GetBookletWorkflowName(), "Archive");
  // Null is refused here, whereas the preflight setters take it as "no change" and return 0.
  EXPECT_EQ(impose.SetBookletWorkflow(nullptr), CWorkflowStep::kWrongType);

  CWorkflowStep& t31 = Step(kType31);
  t31.SetType31Text("thirty-one");
  EXPECT_EQ(TextAt(t31, 132), "thirty-one");
  CWorkflowStep& t22 = Step(kType22);
  t22.SetType22Text("first");
  t22.SetType22Text2("second");
  EXPECT_EQ(TextAt(t22, 132), "first");
  EXPECT_EQ(t22.GetType22Text2(), "second");
  // The display name of this kind is its first text; the second does not show.
  EXPECT_EQ(t22.GetDisplayName(), "first");
  CWorkflowStep& t9 = Step(kType9);
  t9.SetType9Text(std::string(200, 't'));
  // The text is cut to 173 characters, so a longer one cannot run into the fields behind it.
  EXPECT_EQ(t9.GetType9Text(), std::string(173, 't'));
  EXPECT_EQ(t9.SetType9Workflow("Rejects"), 0);
  EXPECT_EQ(WordAt(t9, 308), 9);
  t9.SetType9Flag2(1);
  t9.SetType9Value(42);
  EXPECT_EQ(t9.Area()[313], 1);
  EXPECT_EQ(t9.GetType9Value(), 42);
  // Once a workflow is named, its name is displayed and not the long text set above.
  EXPECT_EQ(t9.GetDisplayName(), "Rejects");

  CWorkflowStep& overlay = Step(kOverlay);
  overlay.SetOverlayPosition(3);
  overlay.SetHorizontalOffset(2500);
  EXPECT_EQ(overlay.GetOverlayPosition(), 3);
  EXPECT_EQ(WordAt(overlay, 8), 2500);
  EXPECT_EQ(overlay.GetHorizontalOffset(), 2500);

  CWorkflowStep& press = Step(kPress);
  // Both indexes run from 0 to 5, so this is the last valid pair, and 6 is refused below. The
  // negative value checks that the third setting keeps its sign.
  ASSERT_EQ(press.SetPressHeadSetup(5, 5, 7, 8, -9), 0);
  uint8_t b1 = 0, b2 = 0;
  int32_t value = 0;
  ASSERT_EQ(press.GetPressHeadSetup(5, 5, b1, b2, value), 0);
  EXPECT_EQ((std::vector<int>{b1, b2, value}), (std::vector<int>{7, 8, -9}));
  EXPECT_EQ(press.SetPressHeadSetup(6, 0, 0, 0, 0), -20001);
  uint16_t entry = 0;
  ASSERT_EQ(press.SetPressHeadEntry(1, 3, 0xBEEF), 0);
  // The entries lie in rows of four, two bytes each: row 1, column 3 is entry 1 * 4 + 3 = 7, at
  // byte 132 + 14 = 146. Column 4 is refused rather than carried into the next row.
  EXPECT_EQ(rpc::Get16(press.Area().data() + 132 + 2 * 7), 0xBEEF);
  EXPECT_EQ(press.GetPressHeadEntry(1, 4, entry), -20001);
  ASSERT_EQ(press.SetPressEntry(0, 0x1234), 0);
  EXPECT_EQ(rpc::Get16(press.Area().data() + 4), 0x1234);
  // Entry 0 lies at byte 4, so at two bytes an entry number 162 would begin at 4 + 324 = 328.
  EXPECT_EQ(press.SetPressEntry(162, 1), -20001);  // past the area

  // Without a workflow list the names cannot be looked up.
  db_.reset();
  EXPECT_EQ(preflight.SetPreflightSuccessWorkflow("Archive"), CWorkflowStep::kNoWorkflowList);
  // The step keeps a number and looks the name up when asked, so without the list even a valid
  // number gives an empty name.
  EXPECT_EQ(preflight.GetPreflightSuccessWorkflow(), "");
}

TEST_F(OtherSteps, PageFilterFallsBackToItsAction) {
  CWorkflowStep& filter = Step(kPageFilter);
  // No own pages: the first record's first and third strings.
  EXPECT_EQ(filter.GetPageFilterFirstPage(), 3);
  // The second page has no string of its own in the record: it falls back to the first page, "3".
  // The "x" between the two numbers is not used.
  EXPECT_EQ(filter.GetPageFilterSecondPage(), 3);
  EXPECT_EQ(filter.GetPageFilterThirdValue(), 5);
  // A page that comes from the action does not count as set on the step.
  EXPECT_FALSE(filter.IsPageFilterFirstPageSet());
  filter.SetPageFilterFirstPage(12);
  filter.SetPageFilterSecondPage(-4);
  filter.SetPageFilterThirdValue(0);
  // The pages are stored as decimal text, not as words, which is why they are read with TextAt.
  EXPECT_EQ(TextAt(filter, 137), "12");
  EXPECT_EQ(TextAt(filter, 153), "-4");
  EXPECT_EQ(filter.Area()[216], 0x0C);  // override bits 2 and 3
  EXPECT_EQ(filter.GetPageFilterFirstPage(), 12);
  EXPECT_EQ(filter.GetPageFilterSecondPage(), -4);
  // An own value of 0 has to win over the action's 5. The override bits tell the two apart, since
  // the value alone could not.
  EXPECT_EQ(filter.GetPageFilterThirdValue(), 0);

  filter.SetPageFilterWorkflow(7);
  filter.SetPageFilterProofing(true);
  filter.SetPageFilterRangeStart(2);
  filter.SetPageFilterRangeEnd(8);
  filter.SetPageFilterJobText("job text");
  // The job value is stored plus one: 0 becomes the 1 expected at byte 212, so that a stored 0 can
  // mean "none".
  filter.SetPageFilterJobValue(0);
  filter.SetPageFilterValue(33);
  EXPECT_EQ(WordAt(filter, 132), 7);
  EXPECT_EQ(filter.Area()[136], 1);
  EXPECT_EQ((std::vector<int32_t>{WordAt(filter, 200), WordAt(filter, 204), WordAt(filter, 212),
                                  WordAt(filter, 220)}),
            (std::vector<int32_t>{2, 8, 1, 33}));
  EXPECT_EQ(filter.GetPageFilterJobValue(), 0);
  EXPECT_EQ(TextAt(filter, 162), "job text");
  // The step shows the name of workflow 7, looked up in the list.
  EXPECT_EQ(filter.GetDisplayName(), "Archive");
  // The device it shows when no workflow is named.
  EXPECT_EQ(filter.SetSystemDeviceId(4), 0);
  EXPECT_EQ(WordAt(filter, 224), 4);
}

// The ink remap step's magic release box reads and writes byte 68 of the
// step's record as 0 or 1, whatever else the server left there.
TEST_F(OtherSteps, MagicReleaseIsTheReleaseByteAsOneOrZero) {
  CWorkflowStep& remap = Step(kInkRemapType);
  const struct {
    uint8_t stored;
    int32_t read;
  } reads[] = {{0, 0}, {1, 1}, {2, 1}, {0xFF, 1}};
  for (const auto& r : reads) {
    remap.Area()[68] = r.stored;
    EXPECT_EQ(remap.GetMagicRelease(), r.read) << int(r.stored);
  }
  const struct {
    int32_t written;
    uint8_t stored;
  } writes[] = {{1, 1}, {0, 0}, {7, 1}, {-1, 1}};
  for (const auto& w : writes) {
    // A value that is neither 0 nor 1 goes in first, so a setter that wrote nothing would fail in
    // all four cases, the one for 0 included.
    remap.Area()[68] = 0x55;
    EXPECT_EQ(remap.SetMagicRelease(w.written), 0) << w.written;
    EXPECT_EQ(remap.Area()[68], w.stored) << w.written;
    EXPECT_EQ(remap.GetAdjustmentSetName(), "") << "the set name is left alone";
  }
  // Other kinds: refused, nothing written, read as off.
  CWorkflowStep& other = Step(kExportType);
  const stepparams::Area before = other.Area();
  EXPECT_EQ(other.SetMagicRelease(1), CWorkflowStep::kWrongType);
  EXPECT_EQ(other.Area(), before);
  // The byte is set on a step of another kind, and the getter still answers 0: it goes by the kind
  // of the step before it looks at the byte.
  other.Area()[68] = 1;
  EXPECT_EQ(other.GetMagicRelease(), 0);
}

// Every setter on a step of another kind: refused, or ignored where the
// editors rely on that; the getters answer their "none".
TEST_F(OtherSteps, OtherKindsAreRefusedOrIgnored) {
  // An export step stands for "another kind"; none of the settings in the table belongs to it.
  CWorkflowStep& e = Step(kExportType);
  const stepparams::Area before = e.Area();
  constexpr int kWrong = CWorkflowStep::kWrongType;
  // A result of 0 marks the setters that silently do nothing. The others report kWrongType, so a
  // caller can tell.
  const struct {
    const char* name;
    std::function<int()> set;
    int result;
  } setters[] = {
      {"action list", [&] { return e.SetActionList(0, "x"); }, kWrong},
      {"copy on success", [&] { return e.SetPreflightCopyOnSuccess(true); }, 0},
      {"copy on fail", [&] { return e.SetPreflightCopyOnFail(true); }, 0},
      {"success workflow", [&] { return e.SetPreflightSuccessWorkflow("Archive"); }, 0},
      {"fail workflow", [&] { return e.SetPreflightFailWorkflow("Archive"); }, 0},
      {"proofing", [&] { return e.SetProofingConfig("x"); }, kWrong},
      {"colour names", [&] { return e.SetColorNameRecognition("x"); }, kWrong},
      {"copy target", [&] { return e.SetCopyTargetWorkflowName("x"); }, kWrong},
      {"copy target id", [&] { return e.SetCopyTargetWorkflowId(3); }, kWrong},
      {"expand group file", [&] { return e.SetExpandGroupFile(true); }, 0},
      {"printer", [&] { return e.SetPrinterName("x"); }, kWrong},
      {"printer config", [&] { return e.SetPrinterConfig("x"); }, kWrong},
      {"adjustment set", [&] { return e.SetAdjustmentSetName("x"); }, kWrong},
      {"release", [&] { return e.SetReleaseSwitch(1); }, kWrong},
      {"destination", [&] { return e.SetDestinationWorkflow(3); }, 0},
      {"layout", [&] { return e.SetImposeLayoutName("x"); }, kWrong},
      {"booklet", [&] { return e.SetBookletWorkflow("Archive"); }, kWrong},
      {"type 31", [&] { return e.SetType31Text("x"); }, kWrong},
      {"type 22", [&] { return e.SetType22Text("x"); }, kWrong},
      {"type 9", [&] { return e.SetType9Workflow("Archive"); }, kWrong},
      {"overlay", [&] { return e.SetOverlayPosition(2); }, 0},
      {"filter proofing", [&] { return e.SetPageFilterProofing(true); }, kWrong},
      {"filter workflow", [&] { return e.SetPageFilterWorkflow(7); }, kWrong},
      {"filter range", [&] { return e.SetPageFilterRangeStart(1); }, 0},
      {"filter first page", [&] { return e.SetPageFilterFirstPage(1); }, kWrong},
      {"filter second page", [&] { return e.SetPageFilterSecondPage(1); }, kWrong},
      {"filter third", [&] { return e.SetPageFilterThirdValue(1); }, kWrong},
      {"filter job value", [&] { return e.SetPageFilterJobValue(1); }, kWrong},
      {"press head", [&] { return e.SetPressHeadSetup(0, 0, 1, 1, 1); }, kWrong},
      {"device id", [&] { return e.SetSystemDeviceId(4); }, kWrong},
  };
  for (const auto& s : setters) EXPECT_EQ(s.set(), s.result) << s.name;
  // Compared once after all the setters have run: neither the refused nor the ignored ones may
  // have touched a byte.
  EXPECT_EQ(e.Area(), before);

  // "None" depends on the setting: -1 for workflow ids and values, 1 for the overlay position, 0
  // for the first page and the release switch, and an empty text for names.
  EXPECT_EQ(e.GetCopyTargetWorkflowId(), -1);
  EXPECT_EQ(e.GetDestinationWorkflow(), -1);
  EXPECT_EQ(e.GetOverlayPosition(), 1);
  EXPECT_EQ(e.GetType9Value(), -1);
  EXPECT_EQ(e.GetPageFilterValue(), -1);
  EXPECT_EQ(e.GetPageFilterJobValue(), -1);
  EXPECT_EQ(e.GetPageFilterFirstPage(), 0);
  EXPECT_EQ(e.GetReleaseSwitch(), 0);
  EXPECT_EQ(e.GetPreflightSuccessWorkflow(), "");
  EXPECT_FALSE(e.GetExpandGroupFile());
  uint8_t b1, b2;
  int32_t v;
  EXPECT_EQ(e.GetPressHeadSetup(0, 0, b1, b2, v), kWrong);
  // The getters must not write either. GetExpandGroupFile is the one to watch, since on a copy
  // step its first read does.
  EXPECT_EQ(e.Area(), before);
}

TEST_F(OtherSteps, ExpandGroupFile) {
  // Releases the shared lists when the test ends, on whatever path, so the entries added here do
  // not reach later tests.
  struct ListsGone {
    ~ListsGone() { CSystemLists::Release(); }
  } gone;
  // Starts without lists, whatever ran before. With none loaded the switch is not hidden.
  CSystemLists::Release();
  EXPECT_FALSE(CSystemUIElementState().IsExpandGroupFilesHidden());

  // A new copy step reads "on" once and writes it, then keeps the user's.
  CWorkflowStep& copy = Step(kCopy);
  EXPECT_TRUE(copy.GetExpandGroupFile());
  // Byte 69 holds the switch itself. Byte 68 is set together with it on the first read, and from
  // then on the user's "off" is no longer replaced by the default.
  EXPECT_EQ(copy.Area()[68], 1);
  EXPECT_EQ(copy.Area()[69], 1);
  copy.SetExpandGroupFile(false);
  EXPECT_FALSE(copy.GetExpandGroupFile());

  // List 5 entry 1 beginning with "0" forces it off on every read.
  const struct {
    const char* entry;
    bool hidden;
  } cases[] = {{"0", true}, {"0 and more", true}, {"1", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) {
    // Each case starts from fresh lists. Otherwise the new string would become entry 2 or later,
    // and the first case's "0" would go on deciding.
    CSystemLists::Release();
    CSystemLists& lists = CSystemLists::Instance();
    // The null case adds no entry at all, which differs from the empty one; neither hides the
    // switch.
    if (c.entry) lists.AddString(c.entry, 5);
    EXPECT_EQ(CSystemUIElementState().IsExpandGroupFilesHidden(), c.hidden) << c.entry;
    copy.SetExpandGroupFile(true);
    EXPECT_EQ(copy.GetExpandGroupFile(), !c.hidden) << c.entry;
    // Checked after the getter has run, because a forced "off" is also written into the step and
    // not just returned. The user's "on" is lost in that case.
    EXPECT_EQ(copy.Area()[69], c.hidden ? 0 : 1) << c.entry;
  }
  // Entry 2 does not count.
  CSystemLists::Release();
  CSystemLists::Instance().AddString("1", 5);
  CSystemLists::Instance().AddString("0", 5);
  EXPECT_FALSE(CSystemUIElementState().IsExpandGroupFilesHidden());
}

// Uses a list object of its own, passed by pointer, so the shared lists play no part here.
TEST(SystemUIElementState, ElementsReadLoadAndSaveList5) {
  CSystemLists lists;
  // Entries 1 to 5 are off on '0', 6 and 7 on on '1'; entry 4 is missing.
  for (const char* entry : {"0", "1x", "0", "", "0", "1", "0"}) lists.AddString(entry, 5);
  {
    const CSystemUIElementState state(&lists);
    EXPECT_TRUE(state.IsExpandGroupFilesHidden());
    // The first character alone decides: "1x" counts as '1'.
    EXPECT_FALSE(state.IsElement2Off());
    EXPECT_TRUE(state.IsElement3Off());
    EXPECT_FALSE(state.IsElement4Off());
    EXPECT_TRUE(state.IsElement5Off());
    EXPECT_TRUE(state.IsElement6On());
    EXPECT_FALSE(state.IsElement7On());
    // A missing entry reads as '1', hence the fourth digit. The result is built from exactly seven
    // characters, so no terminator is needed.
    EXPECT_EQ(std::string(state.LoadAll().data(), 7), "0101010");
  }
  CSystemUIElementState state(&lists);
  state.SaveAll({'1', '1', '0', '0', '1', '0', '1'});
  EXPECT_EQ(std::string(state.LoadAll().data(), 7), "1100101");
  EXPECT_EQ(lists.GetString(5, 7).value_or("-"), "1");
  // Saving replaces the seven entries in place. Had it appended them, there would be an entry 8.
  EXPECT_FALSE(lists.GetString(5, 8));
  EXPECT_TRUE(state.IsElement7On());
  // Without lists every question answers false and every element reads '1'.
  const CSystemUIElementState none(nullptr);
  EXPECT_FALSE(none.IsElement6On());
  EXPECT_EQ(std::string(none.LoadAll().data(), 7), "1111111");
}

// Opening the editors of every step of a workflow reads every getter: the
// workflow stays unchanged, but for the copy step's first read of its
// expand-group-files switch, which is meant to reach the server.
TEST_F(OtherSteps, ReadingEveryGetterLeavesTheWorkflowUnchanged) {
  // The RIP action needs a setup named "Proof" before the step can be given it, and SetPageSetup
  // below has to succeed.
  const std::vector<uint8_t> blob = RipBlob({{"Proof", "M Series Printer"}});
  catalogue_.GetAction(Id(kRipType, 1))->Params().SetParamBlob(blob.data(), blob.size());
  const uint32_t rip = AddStep(workflow_, catalogue_, Id(kRipType, 1), 0);
  ASSERT_EQ(workflow_.StepFromHandle(rip)->SetPageSetup("Proof"), 0);
  AddStep(workflow_, catalogue_, Id(kOutputType, 1), rip);
  for (uint16_t type : {kPreflight, kColorProof, kCopy, kPrintJob, kInkRemapType, kDirect, kImpose,
                        kType31, kType22, kType9, kOverlay, kPageFilter, kPress, kExportType})
    Step(type);
  // The tree is finished before the edit begins, so that HasChanged reports what the reads do and
  // not the building of the steps.
  ASSERT_EQ(workflow_.BeginEdit(-1), 0);
  std::vector<CWorkflowStep*> steps;
  // Visits a step before its sub-steps. It is a std::function because the lambda has to call
  // itself by name.
  std::function<void(CWorkflowStep&)> collect = [&](CWorkflowStep& s) {
    steps.push_back(&s);
    for (auto& sub : s.GetSubSteps()) collect(*sub);
  };
  collect(*workflow_.GetRoot());
  // The root, the RIP step with its output step, and the fourteen kinds of the loop make 17. The
  // exact count shows that no kind was left out of the reading below.
  ASSERT_EQ(steps.size(), 17u);
  for (CWorkflowStep* s : steps) ReadEverySetting(*s);
  EXPECT_FALSE(workflow_.HasChanged());
  // Called on all the steps, but the copy step is the one that writes on its first read, and that
  // alone marks the workflow as changed.
  for (CWorkflowStep* s : steps) s->GetExpandGroupFile();
  EXPECT_TRUE(workflow_.HasChanged());
}

// ---- Files and sub-steps ---------------------------------------------------------------------

// A file numbered `key`, of page `key` (the page orders the files of a step).
std::unique_ptr<CFileObject> File(const char* name, uint32_t key, uint32_t typeWord,
                                  uint32_t flags = 0) {
  auto f = std::make_unique<CFileObject>();
  f->name = name;
  f->fileNumber = key;
  // The page follows the number, so a test sets the order of the files with the key and not with
  // the order of adding.
  f->pageNumber = key;
  f->typeWord = typeWord;
  f->flags = flags;
  return f;
}

// Files a, b and c lie on the RIP step and d on the output step below it, which separates the
// questions about one step from those that include its sub-steps.
TEST_F(OtherSteps, FileQueries) {
  const uint32_t rip = AddStep(workflow_, catalogue_, Id(kRipType, 1), 0);
  const uint32_t output = AddStep(workflow_, catalogue_, Id(kOutputType, 1), rip);
  CWorkflowStep& r = *workflow_.StepFromHandle(rip);
  CWorkflowStep& o = *workflow_.StepFromHandle(output);
  CWorkflowStep& root = *workflow_.GetRoot();
  r.AddFile(File("a.pgb", 2, 16, 2), true);
  // The same type as a.pgb, but with bit 30 set in the type word. It still counts as type 16, and
  // drops out where bit 30 is excluded.
  r.AddFile(File("b.pgb", 2, 16 | 1u << 30, 2), true);
  r.AddFile(File("c.ps", 1, 4), true);
  o.AddFile(File("d.pgb", 5, 16, 0), true);

  EXPECT_EQ(r.CountFilesWithFlags(16, false), 2);
  // With sub-steps and both types asked for, all four files match: a, b and d by 16, c by 4.
  EXPECT_EQ(r.CountFilesWithFlags(16 | 4, true), 4);
  EXPECT_EQ(r.CountFilesWithFlags(1u << 30, true), 0);  // flags beyond the type are not types
  EXPECT_EQ(r.CountFilesWithoutBit30(), 2);
  EXPECT_EQ(root.CountFilesWithFlagsOfType(16, kOutputType), 1);
  EXPECT_EQ(root.CountFilesWithFlagsOfType(16, kPrintJob), 0);
  // The search goes down from the root and stops at the first match, so the RIP step is found
  // before the output step that also has such a file.
  EXPECT_EQ(root.FindStepWithFileFlags(16), &r);
  EXPECT_EQ(root.FindStepWithFileFlagsOfType(16, kOutputType), &o);
  EXPECT_EQ(root.FindStepWithFileFlags(8), nullptr);
  // This count includes the sub-steps; the step's own list, checked below, holds three.
  EXPECT_EQ(r.CountFiles(), 4);

  EXPECT_EQ(r.GetFirstFile()->name, CStdStr("c.ps"));  // page 1 first
  EXPECT_EQ(r.FindFile("B.PGB", false)->name, CStdStr("b.pgb"));
  // With true, a name that is not found gives the first file instead of null. RemoveFile has no
  // such fallback, or it would delete the wrong file.
  EXPECT_EQ(r.FindFile("missing", true)->name, CStdStr("c.ps"));
  EXPECT_EQ(r.RemoveFile("missing"), CWorkflowStep::kNoSuchFile);
  EXPECT_EQ(r.GetFiles().GetCount(), 3);
  std::vector<std::string> names{"old"};
  // False replaces what the vector held, so "old" goes. The number 2 picks a and b, which share
  // it.
  r.CollectFileNames(2, names, false);
  EXPECT_EQ(names, (std::vector<std::string>{"a.pgb", "b.pgb"}));
  // True appends, but the output step's file has number 5, which no file of the RIP step has, so
  // the two names stay as they are.
  r.CollectFileNames(*o.GetFirstFile(), names, true);
  EXPECT_EQ(names.size(), 2u);
  r.SetFileMarks();
  EXPECT_EQ(r.GetFiles().GetAt(1)->listFlags, 1);
  r.ClearFileMarks();
  EXPECT_EQ(r.GetFiles().GetAt(1)->listFlags, 0);
  // Flags of 2 are bit 1. c.ps was made without it and spoils the answer until it is removed.
  EXPECT_FALSE(r.AllFilesFlagBit1());
  EXPECT_EQ(r.RemoveFile("C.ps"), 0);
  EXPECT_TRUE(r.AllFilesFlagBit1());

  EXPECT_TRUE(root.ContainsStepId(Id(kOutputType, 1)));
  // The question covers a step and what lies below it, never its parent.
  EXPECT_FALSE(o.ContainsStepId(Id(kRipType, 1)));

  // Readiness along the first path: the root never counts.
  EXPECT_TRUE(root.IsSubtreeReady());
  // State 2 makes the action disabled and state 3 offline. One such action at the end of the path
  // is enough to make the whole path not ready.
  catalogue_.SetActionState(Id(kOutputType, 1), 2);
  EXPECT_FALSE(root.IsSubtreeReady());
  EXPECT_TRUE(root.FirstPathHasDisabled());
  EXPECT_FALSE(root.FirstPathHasOffline());
  catalogue_.SetActionState(Id(kOutputType, 1), 3);
  EXPECT_TRUE(root.FirstPathHasOffline());
  EXPECT_TRUE(workflow_.HasOfflineActions());

  EXPECT_EQ(r.GetParamBlockJson(), r.DeviceSettings().ToJson());
  // Adds the length of the step's text to the total passed in, so a caller can sum over several
  // steps.
  EXPECT_EQ(r.AddParamBlockJsonLength(10), 10 + r.DeviceSettings().ToJson().size());
}

TEST_F(OtherSteps, JobSizeTextsOfTheParentsFirstFile) {
  const uint32_t rip = AddStep(workflow_, catalogue_, Id(kRipType, 1), 0);
  CWorkflowStep& o =
      *workflow_.StepFromHandle(AddStep(workflow_, catalogue_, Id(kOutputType, 1), rip));
  std::string width, length;
  EXPECT_FALSE(o.GetJobSizeTexts(1, 1, width, length));  // no file
  // A failed call does not leave the texts empty: each becomes "--".
  EXPECT_EQ(width + length, "----");
  auto page = File("p.pgb", 1, 16);
  page->pageWidth = 2000;
  page->pageHeight = 3000;
  page->horizontalResolution = page->verticalResolution = 200;  // 10 x 15 inches
  // The file goes to the RIP step, while the sizes are asked of the output step below it.
  workflow_.AddFileToStep(rip, std::move(page));
  EXPECT_TRUE(o.GetJobSizeTexts(1, 1, width, length));
  // 2000 dots at 200 per inch are 10 inches, times 25.4 makes 254.0 mm; 3000 dots give 15 inches
  // and 381.0 mm.
  EXPECT_EQ(width, "254.0");
  EXPECT_EQ(length, "381.0");
  EXPECT_TRUE(o.GetJobSizeTexts(0, 2, width, length));
  EXPECT_EQ(width + " " + length, "10.0 15.0");
  // Under Shift JIS the sign is two bytes (81 7E), split whole.
  const int encoding = GetClientEncodingIndex();
  SetClientEncodingIndex(9, false);
  EXPECT_TRUE(o.GetJobSizeTexts(0, 2, width, length));
  SetClientEncodingIndex(encoding, false);
  EXPECT_EQ(width + " " + length, "10.0 15.0");
  // An unknown unit is refused, and the sizes of the last good call are replaced by "--" instead
  // of lingering.
  EXPECT_FALSE(o.GetJobSizeTexts(-1, 1, width, length));
  EXPECT_EQ(width + length, "----");
  // The RIP step has the file itself, but its parent is the root, which has none.
  EXPECT_FALSE(workflow_.StepFromHandle(rip)->GetJobSizeTexts(1, 1, width, length));
  // With bit 30 set in its type word the file no longer gives a size, although its dimensions are
  // unchanged.
  workflow_.StepFromHandle(rip)->Files().GetAt(0)->typeWord |= 1u << 30;
  EXPECT_FALSE(o.GetJobSizeTexts(1, 1, width, length));
}

TEST_F(OtherSteps, WhichActionsAStepCanFeed) {
  CWorkflowStep& copy = Step(kCopy);
  // A reference into the catalogue, so the changes below act on the registered action itself.
  CWFAction& print = *catalogue_.GetAction(Id(kPrintJob, 1));
  EXPECT_TRUE(copy.CanAddAction(print));
  // An action in a group can be added only below a step whose own action opens the group with the
  // same number.
  print.flags = CWFAction::kInGroup;
  print.groupId = 4;
  EXPECT_FALSE(copy.CanAddAction(print));  // the copy's action opens no group
  CWFAction& own = *catalogue_.GetAction(Id(kCopy, 1));
  own.flags = CWFAction::kOpensGroup;
  own.groupId = 4;
  EXPECT_TRUE(copy.CanAddAction(print));
  // Opening some group is not enough: 5 against 4 is refused.
  own.groupId = 5;
  EXPECT_FALSE(copy.CanAddAction(print));
  // Clearing the flags takes the group rule out, so the refusal below comes from the empty input
  // mask alone.
  print.flags = 0;
  print.inputMask = 0;
  EXPECT_FALSE(copy.CanAddAction(print));
}

}  // namespace
