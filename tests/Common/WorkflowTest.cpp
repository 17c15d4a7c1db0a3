// The workflow model without a server: the device family table, step trees,
// editing, the hot-folder path, step files, sibling synchronisation, the
// device-parameter refresh, icons and the workflow list's names.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/JobTicket/DeviceFamily.h"
#include "Common/JobTicket/WorkflowIcons.h"
#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/WorkflowFixtures.h"
#include "tests/support/ClientMessageLog.h"

using namespace wftest;

namespace {

constexpr uint32_t kRipAction = 20u << 16 | 1;
constexpr uint32_t kRip2 = 20u << 16 | 2;
constexpr uint32_t kOutputAction = 21u << 16 | 1;
constexpr uint32_t kExportAction = 13u << 16 | 1;
constexpr uint32_t kPause = 3u << 16 | 1;

class WorkflowModel : public ::testing::Test {
 protected:
  void SetUp() override {
    AddAction(catalogue_, 20, 1, "RIP")
        ->Params()
        .SetParamBlob(RipBlob({{"Proof", "Aspen"},
                               {"Plates", "PlateWriter"},
                               {"Tiff", "TIFF"},
                               {"Label", "M Series Printer"}})
                          .data(),
                      4096);
    AddAction(catalogue_, 20, 2, "RIP two");
    AddAction(catalogue_, 21, 1, "Output");
    AddAction(catalogue_, 13, 1, "Export");
    AddAction(catalogue_, 3, 1, "Pause");
  }

  CWFActionDB catalogue_;
  CWorkflow workflow_{"Proof", 7, 1, false, 0, 0};
};

TEST(DeviceFamilies, EveryListedNameGivesItsFinalCode) {
  std::ifstream in(std::string(PREPRESS_SOURCE_DIR) + "/tests/Common/data/device_families.tsv");
  ASSERT_TRUE(in);
  int names = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    EXPECT_EQ(devicefamily::Lookup(line.substr(0, tab)), std::stoi(line.substr(tab + 1)))
        << line.substr(0, tab);
    ++names;
  }
  EXPECT_EQ(names, 563);
  // Family 44's two names are not known: 565 - 2 names from 575 - 2 pairs.
  EXPECT_EQ(devicefamily::NameCount(), 563u);
  EXPECT_EQ(devicefamily::PairCount(), 573u);
}

TEST(DeviceFamilies, ExactNamesAndLaterInsertions) {
  const struct {
    const char* name;
    int32_t family;
  } cases[] = {
      {"Aspen", 52},    {"NorthStar", 53}, {"QuickLabel QL-800", 53},
      {"Trojan", 53},   {"Sirius", 53},    {" 3020 ", 4},
      {"3020", 0},      {"cobra", 34},     {"COBRA 8", 35},
      {"Cobra8 ", 0},   {"(None)", 0},     {"", 0},
      {"PM1414HD", 49}, {"HDCX", 32},      {"NxM Contone", 56},
      {"PM-210z", 57},
  };
  for (const auto& c : cases) EXPECT_EQ(devicefamily::Lookup(c.name), c.family) << c.name;
}

TEST_F(WorkflowModel, NewWorkflowAndTheStepLimit) {
  CWorkflowStep* root = workflow_.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetHandle(), 0u);
  EXPECT_EQ(root->GetName(), "HotFolder");
  EXPECT_EQ(root->GetStepId(), 0x00010001u);
  EXPECT_EQ(root->inputMask, 0xFFFFFFFFu);
  EXPECT_EQ(workflow_.GetStepCount(), 1);
  EXPECT_EQ(workflow_.GetNextHandle(), 1u);
  EXPECT_EQ(AddStep(workflow_, catalogue_, kExportAction, 0), 1u);
  for (int i = 2; i < 50; ++i) ASSERT_NE(AddStep(workflow_, catalogue_, kExportAction, 0), 0u) << i;
  EXPECT_EQ(workflow_.GetStepCount(), 50);
  uint32_t handle = 0;
  EXPECT_EQ(workflow_.AddStepFromAction(*catalogue_.GetAction(kExportAction), 0, 0, handle, false),
            CWorkflow::kStepLimit);
  EXPECT_EQ(workflow_.CanAddAction(kExportAction, 0, false), CWorkflow::kStepLimit);
}

TEST_F(WorkflowModel, ARefusedStepIsNotCounted) {
  uint32_t handle = 0;
  EXPECT_EQ(workflow_.AddStepFromAction(*catalogue_.GetAction(kExportAction), 77, 0, handle, false),
            CWorkflow::kNoSuchStep);
  EXPECT_EQ(handle, 1u);
  EXPECT_EQ(workflow_.GetStepCount(), 1);
  EXPECT_EQ(workflow_.GetNextHandle(), 2u);
  CWorkflow::ReceivedStep orphan{
      .handle = 5, .name = "x", .kind = 3, .stepId = kExportAction, .parentHandle = 99};
  EXPECT_EQ(workflow_.InsertReceivedStep(orphan), CWorkflow::kNoSuchStep);
  EXPECT_EQ(workflow_.GetStepCount(), 1);
  EXPECT_EQ(workflow_.GetStepCount(), workflow_.GetRoot()->CountSteps());
}

TEST_F(WorkflowModel, RemovingSteps) {
  // Root -> RIP (1) -> output (2); removing the RIP moves the output up.
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t output = AddStep(workflow_, catalogue_, kOutputAction, rip);
  ASSERT_NE(output, 0u);
  EXPECT_EQ(workflow_.CanRemoveStep(0), CWorkflow::kHotFolderStays);
  EXPECT_EQ(workflow_.RemoveStep(0), 0);
  EXPECT_EQ(workflow_.CanRemoveStep(rip), 0);
  EXPECT_EQ(workflow_.RemoveStep(rip), 1);
  EXPECT_EQ(workflow_.GetStepCount(), 2);
  ASSERT_NE(workflow_.StepFromHandle(output), nullptr);
  EXPECT_EQ(workflow_.StepFromHandle(output)->GetParentHandle(), 0u);
  // A step with siblings goes with its subtree.
  const uint32_t a = AddStep(workflow_, catalogue_, kExportAction, 0);
  const uint32_t b = AddStep(workflow_, catalogue_, kExportAction, a);
  AddStep(workflow_, catalogue_, kExportAction, b);
  EXPECT_EQ(workflow_.GetStepCount(), 5);
  EXPECT_EQ(workflow_.RemoveStep(a), 1);
  EXPECT_EQ(workflow_.GetStepCount(), 2);
  EXPECT_EQ(workflow_.GetStepCount(), workflow_.GetRoot()->CountSteps());
}

TEST_F(WorkflowModel, WhichActionsMayBeAdded) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  EXPECT_EQ(workflow_.CanAddAction(0x00990001, 0, false), CWorkflow::kNoSuchAction);
  EXPECT_EQ(workflow_.CanAddAction(kRipAction, 12345, false), CWorkflow::kNoSuchStep);
  // A sibling must be the same action; an output is always welcome.
  EXPECT_EQ(workflow_.CanAddAction(kRipAction, 0, false), 0);
  EXPECT_EQ(workflow_.CanAddAction(kRip2, 0, false), CWorkflow::kCannotLink);
  EXPECT_EQ(workflow_.CanAddAction(kExportAction, 0, false), CWorkflow::kCannotLink);
  EXPECT_EQ(workflow_.CanAddAction(kPause, 0, false), CWorkflow::kCannotLink);
  EXPECT_EQ(workflow_.CanAddAction(kOutputAction, rip, false), 0);
  // Inserted between: the new action must feed the first sub-step.
  EXPECT_EQ(workflow_.CanAddAction(kExportAction, 0, true), 0);
}

TEST_F(WorkflowModel, EditingLifecycle) {
  EXPECT_EQ(workflow_.EndEdit(-1), CWorkflow::kNotEditing);
  EXPECT_EQ(workflow_.RevertToSaved(), CWorkflow::kNotEditing);
  EXPECT_EQ(workflow_.BeginEdit(7), 0);
  EXPECT_EQ(workflow_.BeginEdit(7), CWorkflow::kAlreadyEditing);
  EXPECT_FALSE(workflow_.HasChanged());
  AddStep(workflow_, catalogue_, kExportAction, 0);
  workflow_.priority = 9;
  EXPECT_TRUE(workflow_.HasChanged());
  EXPECT_EQ(workflow_.RevertToSaved(), 0);
  EXPECT_FALSE(workflow_.HasChanged());
  EXPECT_EQ(workflow_.GetStepCount(), 1);
  EXPECT_EQ(workflow_.priority, 1);
  EXPECT_TRUE(workflow_.IsEditing());
  EXPECT_EQ(workflow_.EndEdit(5), CWorkflow::kOwnerMismatch);
  EXPECT_TRUE(workflow_.IsEditing());
  EXPECT_EQ(workflow_.EndEdit(-1), 0);
  EXPECT_FALSE(workflow_.IsEditing());
  EXPECT_EQ(workflow_.editOwner, -1);
  EXPECT_EQ(workflow_.RestoreSaved(), 0);
}

TEST_F(WorkflowModel, CopiesAreDeepAndBelongToTheirWorkflow) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  AddStep(workflow_, catalogue_, kOutputAction, rip);
  CWorkflow copy;
  copy = workflow_;
  EXPECT_TRUE(copy.IsEqual(workflow_));
  EXPECT_EQ(copy.StepFromHandle(rip)->GetOwner(), &copy);
  EXPECT_EQ(copy.StepFromHandle(rip)->GetSubSteps().front()->GetOwner(), &copy);
  copy.StepFromHandle(rip)->pauseAfter = true;
  EXPECT_FALSE(copy.IsEqual(workflow_));
  // State, files and cached model data do not count.
  copy = workflow_;
  copy.StepFromHandle(rip)->SetState(5);
  copy.AddFileToStep(rip, std::make_unique<CFileObject>());
  EXPECT_TRUE(copy.IsEqual(workflow_));
}

// A job record's workflow is taken over by the job's ticket: the same
// workflow as a copy gives, its steps owned by the ticket's, and the
// ticket's edit state kept, as the copy keeps it.
TEST_F(WorkflowModel, TakingOverAStepTreeIsTheCopyWithoutCopying) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  AddStep(workflow_, catalogue_, kOutputAction, rip);
  CWorkflow copied;
  copied = workflow_;
  CWorkflow target{"Old", 3, 5, true, 1, 1};
  ASSERT_EQ(target.BeginEdit(7), 0);
  const CWorkflowStep* root = workflow_.GetRoot();
  target = std::move(workflow_);
  EXPECT_TRUE(target.IsEqual(copied));
  EXPECT_EQ(target.GetRoot(), root);
  EXPECT_EQ(target.StepFromHandle(rip)->GetOwner(), &target);
  EXPECT_EQ(target.StepFromHandle(rip)->GetSubSteps().front()->GetOwner(), &target);
  EXPECT_EQ(target.StepFromHandle(rip)->GetSubSteps().front()->GetParent(),
            target.StepFromHandle(rip));
  EXPECT_TRUE(target.IsEditing());
  EXPECT_EQ(target.EndEdit(7), 0);
  EXPECT_EQ(workflow_.GetRoot(), nullptr);
  EXPECT_EQ(workflow_.GetStepCount(), 0);
}

TEST_F(WorkflowModel, HotFolderPath) {
  EXPECT_EQ(workflow_.SetHotFolderPath(std::string(260, 'a')), CWorkflow::kPathTooLong);
  EXPECT_FALSE(workflow_.IsHotFolderPathChanged());
  EXPECT_EQ(workflow_.SetHotFolderPath(std::string(259, 'a')), 0);
  EXPECT_TRUE(workflow_.IsHotFolderPathChanged());

  struct Case {
    std::string path;
    std::string name;
    std::string expected;
    int result;
  };
  const std::string longPath = "\\\\srv\\" + std::string(240, 'd') + "\\Old";
  const Case cases[] = {
      {"\\\\srv\\hot\\Old", "New", "\\\\srv\\hot\\New", 0},
      {"no backslash", "New", "no backslash", 0},
      {"\\\\srv\\hot\\", "New", "\\\\srv\\hot\\New", 0},
      // The result would not fit the 260-byte path: refused, path kept.
      {longPath, std::string(20, 'n'), longPath, CWorkflow::kPathTooLong},
      // Names that are no folder's: the path would leave its folder.
      {"\\\\srv\\hot\\Old", "..", "\\\\srv\\hot\\Old", 0},
      {"\\\\srv\\hot\\Old", ".", "\\\\srv\\hot\\Old", 0},
  };
  for (const Case& c : cases) {
    CWorkflow w(c.name, 1, 0, false, 0, 0);
    w.StoreHotFolderPath(c.path);
    EXPECT_EQ(w.FollowNameInHotFolderPath(), c.result) << c.path;
    EXPECT_EQ(w.GetHotFolderPath(), c.expected);
  }
  CWorkflow changed("New", 1, 0, false, 0, 0);
  changed.SetHotFolderPath("\\\\srv\\hot\\Typed");
  changed.FollowNameInHotFolderPath();
  EXPECT_EQ(changed.GetHotFolderPath(), "\\\\srv\\hot\\Typed");
}

// A step's files in page order, ties by name, files without a page last in
// the order they came; the file number orders nothing (a server may give
// every file of a step the one number: page 10 then came before page 2).
TEST_F(WorkflowModel, StepFilesInPageOrder) {
  const uint32_t step = AddStep(workflow_, catalogue_, kExportAction, 0);
  auto file = [](uint32_t page, const char* name) {
    auto f = std::make_unique<CFileObject>();
    f->fileNumber = 7;
    f->pageNumber = page;
    f->name = name;
    return f;
  };
  workflow_.AddFileToStep(step, file(3, "c"));
  workflow_.AddFileToStep(step, file(0, "z1"));
  workflow_.AddFileToStep(step, file(10, "p10"));
  workflow_.AddFileToStep(step, file(1, "a"));
  workflow_.AddFileToStep(step, file(0, "z2"));
  workflow_.AddFileToStep(step, file(3, "b"));
  workflow_.AddFileToStep(step, file(2, "p2"));
  workflow_.AddFileToStep(step, file(0x80000000u, "big"));
  std::vector<std::string> order;
  CFileList& files = workflow_.StepFromHandle(step)->Files();
  for (int i = 0; i < files.GetCount(); ++i) order.push_back(files.GetAt(i)->name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "p2", "b", "c", "p10", "big", "z1", "z2"}));
  EXPECT_EQ(workflow_.fileTotal, 8);
  workflow_.ReplaceFileInStep(step, file(2, "C"));
  EXPECT_EQ(files.GetCount(), 8);
  EXPECT_EQ(files.GetAt(1)->name, "C");
  EXPECT_EQ(workflow_.CountFiles(), 8);
  EXPECT_EQ(workflow_.AddFileToStep(99, file(1, "x")), CWorkflow::kNoSuchStep);
}

TEST_F(WorkflowModel, SynchronisedSiblings) {
  const uint32_t first = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t second = AddStep(workflow_, catalogue_, kRip2, 0);
  CWorkflowStep* a = workflow_.StepFromHandle(first);
  CWorkflowStep* b = workflow_.StepFromHandle(second);
  EXPECT_TRUE(workflow_.HasSynchronizableSiblings(first));
  EXPECT_TRUE(a->IsDefaultEnabled() && b->IsDefaultEnabled());
  CRIPStepParams(a->Area()).Set(CRIPStepParams::kPageSetupName, "Proof");
  a->SetSynchronized(true, true);
  EXPECT_TRUE(b->IsSynchronized());
  EXPECT_EQ(CRIPStepParams(b->Area()).Get(CRIPStepParams::kPageSetupName), "Proof");
  EXPECT_TRUE(a->IsDefaultEnabled());
  EXPECT_FALSE(b->IsDefaultEnabled());
  // Different interface modes cannot share settings.
  catalogue_.GetAction(kRip2)->SetInterfaceMode(2);
  EXPECT_FALSE(b->CanShareWithSiblings());
  EXPECT_FALSE(a->IsSynchronized());
  EXPECT_FALSE(b->IsSynchronized());
  // A third sibling added below a synchronised first one takes its settings.
  catalogue_.GetAction(kRip2)->SetInterfaceMode(1);
  a->SetSynchronized(true, true);
  const uint32_t third = AddStep(workflow_, catalogue_, kRipAction, 0);
  EXPECT_EQ(
      CRIPStepParams(workflow_.StepFromHandle(third)->Area()).Get(CRIPStepParams::kPageSetupName),
      "Proof");
}

TEST_F(WorkflowModel, DeviceFamiliesOfSteps) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t output = AddStep(workflow_, catalogue_, kOutputAction, rip);
  CWorkflowStep* r = workflow_.StepFromHandle(rip);
  CWorkflowStep* o = workflow_.StepFromHandle(output);
  EXPECT_EQ(r->GetDeviceFamily(), 0);  // no page setup
  CRIPStepParams(r->Area()).Set(CRIPStepParams::kPageSetupName, "Proof");
  EXPECT_EQ(r->GetDeviceFamily(), 52);
  EXPECT_EQ(o->GetDeviceFamily(), 52);
  EXPECT_EQ(o->GetPageSetupName(), "Proof");
  CRIPStepParams(r->Area()).Set(CRIPStepParams::kPageSetupName, "Tiff");
  EXPECT_EQ(o->GetDeviceFamily(), 1);
}

TEST_F(WorkflowModel, DeviceParameterRefresh) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t output = AddStep(workflow_, catalogue_, kOutputAction, rip);
  CWorkflowStep* r = workflow_.StepFromHandle(rip);
  CWorkflowStep* o = workflow_.StepFromHandle(output);
  // No family: reset, recorded as 0, pause after off.
  o->pauseAfter = true;
  r->UpdateDeviceParams(true);
  EXPECT_EQ(o->GetStoredDeviceFamily(), 0);
  EXPECT_FALSE(o->pauseAfter);
  EXPECT_EQ(rpc::Get16(o->Area().data()), 132);
  // M-Series: kept when the family stays; the page setup name refreshed.
  CRIPStepParams(r->Area()).Set(CRIPStepParams::kPageSetupName, "Label");
  r->UpdateDeviceParams(true);
  EXPECT_EQ(o->GetStoredDeviceFamily(), 48);
  EXPECT_EQ(COutputCommonParams(o->Area()).Get(COutputCommonParams::kMediaSaving), 1);
  CStepParams(o->Area()).Set(CMSeriesOutputParams::kPrintQuality, "Best");
  r->UpdateDeviceParams(true);
  EXPECT_EQ(CStepParams(o->Area()).Get(CMSeriesOutputParams::kPrintQuality), "Best");
  EXPECT_EQ(CStepParams(o->Area()).Get(COutputCommonParams::kParentPageSetup), "Label");
  // Layout output: the user's margins, media size name and override bits
  // survive every refresh; the page setup name is not written over them.
  CRIPStepParams(r->Area()).Set(CRIPStepParams::kPageSetupName, "Plates");
  r->UpdateDeviceParams(true);
  EXPECT_EQ(o->GetStoredDeviceFamily(), 49);
  CLayoutOutputParams layout(o->Area());
  layout.Set(CLayoutOutputParams::kTopMargin, 5000);
  layout.Set(CLayoutOutputParams::kMediaSizeName, "B1 landscape plate of a long name");
  layout.Set(CLayoutOutputParams::kReservedText3, "kept");
  const stepparams::Area before = o->Area();
  r->UpdateDeviceParams(true);
  EXPECT_EQ(o->Area(), before);
  EXPECT_TRUE(layout.IsSet(CLayoutOutputParams::kTopMargin));
  EXPECT_EQ(layout.Get(CLayoutOutputParams::kTopMargin), 5000);
  // An output step whose parent is gone: family 0.
  CWorkflowStep orphan("Output", 9, 3, kOutputAction, &workflow_);
  orphan.SetParentHandle(77);
  orphan.UpdateDeviceParams(false);
  EXPECT_EQ(orphan.GetStoredDeviceFamily(), 0);
}

TEST_F(WorkflowModel, OutputOptionsStepsAndMarks) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t output = AddStep(workflow_, catalogue_, kOutputAction, rip);
  EXPECT_TRUE(workflow_.SupportsOutputOptions(false));
  EXPECT_EQ(workflow_.FirstOutputOptionsStep(false)->GetHandle(), rip);
  EXPECT_EQ(workflow_.LastOutputOptionsStep(false)->GetHandle(), rip);
  EXPECT_FALSE(workflow_.SupportsOutputOptions(true));
  workflow_.AddFileToStep(0, std::make_unique<CFileObject>());
  EXPECT_TRUE(workflow_.SupportsOutputOptions(true));
  EXPECT_FALSE(workflow_.HasOfflineActions());
  catalogue_.SetActionState(kOutputAction, 2);
  EXPECT_TRUE(workflow_.HasDisabledActions());
  catalogue_.RemoveActionById(kOutputAction);
  EXPECT_TRUE(workflow_.HasOfflineActions());
  EXPECT_EQ(workflow_.StepFromHandle(output)->GetReadiness(), 1);
}

// The search for the steps that take output options starts at any step:
// from there it goes down through the first sub-step whose subtree holds
// one, and answers the nearest and the farthest on that path. The
// workflow's own answers are those from its root.
TEST_F(WorkflowModel, OutputOptionsStepsFromAnyStep) {
  AddAction(catalogue_, 19, 1, "Copy");
  constexpr uint32_t kCopy = 19u << 16 | 1;
  // Root -> export (1) -> RIP (2) -> copy (3); root -> RIP (4); the RIP (2)
  // holds a file.
  const uint32_t exportStep = AddStep(workflow_, catalogue_, kExportAction, 0);
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, exportStep);
  const uint32_t copy = AddStep(workflow_, catalogue_, kCopy, rip);
  const uint32_t rip4 = AddStep(workflow_, catalogue_, kRipAction, 0);
  ASSERT_EQ(std::vector<uint32_t>({exportStep, rip, copy, rip4}),
            std::vector<uint32_t>({1, 2, 3, 4}));
  workflow_.AddFileToStep(rip, std::make_unique<CFileObject>());
  const struct {
    uint32_t from;
    bool onlyWithFiles;
    uint32_t first, last;  // 0: none
  } cases[] = {
      {0, false, 2, 3}, {1, false, 2, 3}, {2, false, 2, 3}, {3, false, 3, 3},
      {4, false, 4, 4}, {0, true, 3, 3},  {1, true, 3, 3},  {4, true, 0, 0},
  };
  auto handleOf = [](const CWorkflowStep* s) { return s ? s->GetHandle() : 0u; };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + (c.onlyWithFiles ? " with files" : ""));
    CWorkflowStep* first = workflow_.GetRoot();
    CWorkflowStep* last = workflow_.GetRoot();
    workflow_.StepFromHandle(c.from)->FindOutputOptionsSteps(c.onlyWithFiles, first, last);
    EXPECT_EQ(handleOf(first), c.first);
    EXPECT_EQ(handleOf(last), c.last);
    if (c.from == 0) {
      EXPECT_EQ(handleOf(workflow_.FirstOutputOptionsStep(c.onlyWithFiles)), c.first);
      EXPECT_EQ(handleOf(workflow_.LastOutputOptionsStep(c.onlyWithFiles)), c.last);
    }
  }
}

// A step is found by handle from any start step, the start step first, and
// only within its subtree; without a start step, from the workflow's root.
TEST_F(WorkflowModel, StepsByHandleFromAStartStep) {
  // Root -> export (1) -> export (2); root -> export (3).
  const uint32_t one = AddStep(workflow_, catalogue_, kExportAction, 0);
  const uint32_t two = AddStep(workflow_, catalogue_, kExportAction, one);
  const uint32_t three = AddStep(workflow_, catalogue_, kExportAction, 0);
  CWorkflowStep* stepOne = workflow_.StepFromHandle(one);
  const struct {
    CWorkflow* workflow;
    CWorkflowStep* start;
    uint32_t handle;
    bool found;
  } cases[] = {
      {&workflow_, stepOne, one, true},    {&workflow_, stepOne, two, true},
      {&workflow_, stepOne, three, false}, {&workflow_, stepOne, 0, false},
      {&workflow_, nullptr, three, true},  {&workflow_, nullptr, 0, true},
      {nullptr, stepOne, two, true},       {nullptr, nullptr, two, false},
      {&workflow_, nullptr, 99, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.handle) + (c.start ? " from step 1" : " from the root") +
                 (c.workflow ? "" : " without a workflow"));
    CWorkflowStep* step = workflow_.GetRoot();
    EXPECT_EQ(WFStepFromHandle(c.workflow, c.handle, step, c.start), c.found);
    if (c.found) {
      ASSERT_NE(step, nullptr);
      EXPECT_EQ(step->GetHandle(), c.handle);
    } else {
      EXPECT_EQ(step, nullptr);
    }
  }
}

TEST_F(WorkflowModel, DisplayNamesAndCaptions) {
  CWorkflowStep* root = workflow_.GetRoot();
  CHotFolderParams hot(root->Area());
  hot.SetGroupingOn(true);
  hot.SetGroupingName("group.name.ext");
  EXPECT_EQ(root->GetDisplayName(), "group.name");
  const uint32_t exportStep = AddStep(workflow_, catalogue_, kExportAction, 0);
  CWorkflowStep* e = workflow_.StepFromHandle(exportStep);
  CExportPathParam(e->Area()).SetPath("\\\\srv\\out\\Final\\\\", false);
  EXPECT_EQ(e->GetDisplayName(), "Final");
  CExportPathParam(e->Area()).SetPath("\\\\\\", false);
  EXPECT_EQ(e->GetDisplayName(), "");
  EXPECT_EQ(e->GetCaption(), "Export");
  // A new imposition step pauses after itself; others do not.
  EXPECT_TRUE(CWorkflowStep("Impose", 3, 3, 30u << 16 | 1, nullptr).pauseAfter);
  EXPECT_FALSE(e->pauseAfter);
}

TEST_F(WorkflowModel, OutputIcons) {
  const uint32_t rip = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t rip2 = AddStep(workflow_, catalogue_, kRipAction, 0);
  const uint32_t output = AddStep(workflow_, catalogue_, kOutputAction, rip);
  CWorkflowStep* r = workflow_.StepFromHandle(rip);
  CWorkflowStep* o = workflow_.StepFromHandle(output);
  CRIPStepParams(r->Area()).Set(CRIPStepParams::kPageSetupName, "Proof");  // Aspen, 52
  EXPECT_EQ(workflow_.GetStepIcon(output, false), 36);
  o->SetSynchronized(true, false);
  EXPECT_EQ(workflow_.GetStepIcon(output, true), 5041);
  o->SetIconIndex(12);
  EXPECT_EQ(workflow_.GetStepIcon(output, false), 12);
  // No family icon: the action's icon, else none.
  CWorkflowStep* r2 = workflow_.StepFromHandle(rip2);
  EXPECT_EQ(workflow_.GetStepIcon(rip2, false), 0);
  catalogue_.GetAction(kRipAction)->SetIcon(4);
  EXPECT_EQ(CWorkflowIconManager::OutputIconOf(*r2, false, 0), 4);

  CWorkflowIconManager outputIcons(o, 52, 0, false);
  std::vector<int32_t> choices;
  for (int i = 0; i < outputIcons.GetChoiceCount(); ++i)
    choices.push_back(outputIcons.GetChoice(i, false));
  std::vector<int32_t> expected{0, 1, 2, 3, 4, 5};
  for (int32_t i = 8; i <= 22; ++i) expected.push_back(i);
  for (int32_t i : {25, 28, 29, 30, 31}) expected.push_back(i);
  for (int32_t i = 33; i <= 55; ++i) expected.push_back(i);
  EXPECT_EQ(choices, expected);
  EXPECT_EQ(choices.size(), 49u);
  CWorkflowIconManager ripIcons(r, 0, 1, false);
  EXPECT_EQ(ripIcons.GetChoiceCount(), 1);
  // A choice added by hand is offered, found and stored like the built ones.
  ripIcons.AddChoice(12);
  EXPECT_EQ(ripIcons.GetChoiceCount(), 2);
  EXPECT_EQ(ripIcons.GetChoice(1, true), 5012);
  EXPECT_EQ(ripIcons.SelectChoice(ripIcons.IndexOfChoice(12)), 0);
  EXPECT_EQ(r->GetIconIndex(), 12);
  EXPECT_EQ(outputIcons.SelectChoice(outputIcons.IndexOfChoice(30)), 0);
  EXPECT_EQ(o->GetIconIndex(), 30);
  EXPECT_EQ(CWorkflowIconManager::FromImageId(4999), 0);
  EXPECT_EQ(CWorkflowIconManager::FromImageId(5007), 7);
  CWorkflowIconManager none;
  EXPECT_EQ(none.SetIcon(3, false), CWorkflowIconManager::kNotInitialised);
  EXPECT_EQ(none.Init(nullptr, 0, 0, false), CWorkflow::kNoSuchStep);
}

TEST(WorkflowList, NameOrderAndNameRules) {
  CWorkflowDB db;
  for (const char* name : {"beta", "Alpha"})
    EXPECT_EQ(db.AddWorkflow(std::make_unique<CWorkflow>(name, 0, 0, false, 0, 0)), 0);
  EXPECT_EQ(db.AddWorkflow(std::make_unique<CWorkflow>("alpha", 3, 0, false, 0, 0)),
            CWorkflowDB::kNameTaken);
  for (const char* name : {"Jobs 2", "jobs 10", "\xE9t\xE9"})
    db.AddWorkflow(std::make_unique<CWorkflow>(name, 0, 0, false, 0, 0));
  std::vector<std::string> order;
  for (const auto& w : db.GetWorkflowList()) order.push_back(w->name);
  EXPECT_EQ(order,
            (std::vector<std::string>{"\xE9t\xE9", "Alpha", "alpha", "beta", "jobs 10", "Jobs 2"}));
  EXPECT_EQ(db.FindWorkflowByName("ALPHA")->name, "Alpha");
  EXPECT_FALSE(db.IsNameAvailable("alpha", 3));  // two have it
  EXPECT_TRUE(db.IsNameAvailable("Beta", 0));

  for (const char* bad : {"", "a:b", "why?", "back\\slash", "blank ", "pipe|", "quote\""})
    EXPECT_FALSE(CWorkflowDB::IsValidName(bad)) << bad;
  EXPECT_TRUE(CWorkflowDB::IsValidName(" leading"));
  // In Shift JIS the trail byte 0x5C of a double-byte character is not a
  // backslash.
  const int before = GetClientEncodingIndex();
  SetClientEncodingIndex(9, false);
  EXPECT_TRUE(CWorkflowDB::IsValidName("\x83\x5C"));
  EXPECT_FALSE(CWorkflowDB::IsValidName("\x83\x5C\\"));
  SetClientEncodingIndex(before, false);
}

TEST(WorkflowList, UnknownIdsAndServerChanges) {
  CWorkflowDB db;
  db.AddWorkflow(std::make_unique<CWorkflow>("One", 1, 0, false, 0, 0));
  EXPECT_EQ(db.EnableWorkflow(9, 0, true), CWorkflowDB::kUnknownToEnable);
  EXPECT_EQ(db.EnableWorkflow(9, 0, false), CWorkflowDB::kUnknownToEnable);
  EXPECT_EQ(db.LockForEdit(9, -1), CWorkflowDB::kUnknownId);
  EXPECT_EQ(db.UnlockWorkflow(9, true, true, -1), CWorkflowDB::kUnknownId);
  EXPECT_EQ(db.DeleteWorkflow(9, false), CWorkflowDB::kUnknownId);
  EXPECT_EQ(db.DeleteWorkflowByName("none", false), CWorkflowDB::kNoSuchName);
  EXPECT_EQ(db.ValidateServerPath(1, ""), CWorkflowDB::kEmptyPath);
  EXPECT_EQ(db.EnableWorkflow(1, 0, true), 0);
  EXPECT_FALSE(db.GetWorkflow(1)->IsEnabled());
  EXPECT_EQ(db.BeginEditFromServer(1), 0);
  EXPECT_EQ(db.BeginEditFromServer(1), CWorkflow::kAlreadyEditing);
  EXPECT_EQ(db.LockForEdit(1, -1), CWorkflow::kAlreadyEditing);
  // Disabled before the edit began, enabled by another client during it:
  // the views and an edit closed without saving keep the server's state,
  // not the disabled one the edit began with.
  EXPECT_EQ(db.EnableWorkflow(1, 1, true), 0);
  EXPECT_TRUE(db.GetWorkflow(1)->Stored().IsEnabled());
  EXPECT_EQ(db.GetWorkflow(1)->RevertToSaved(), 0);
  EXPECT_TRUE(db.GetWorkflow(1)->IsEnabled());
  // Being edited here: refused before any request.
  EXPECT_EQ(db.DeleteWorkflow(1, false), CWorkflow::kAlreadyEditing);
  EXPECT_EQ(db.EndEditFromServer(1), 0);
  EXPECT_EQ(db.DeleteWorkflow(1, true), 0);
  EXPECT_EQ(db.GetCount(), 0);
}

// A saved workflow (message 40) replaces the listed one with the record the
// server sends. An edit in progress (another client's lock, or this
// client's own save coming back before its unlock) goes on in the new copy,
// whose saved state is the record: the lock still shows, and its end finds
// an edit to end.
TEST(WorkflowList, ASavedWorkflowKeepsAnEditInProgress) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "being edited" : "not being edited");
    CWorkflowDB db;
    db.AddWorkflow(std::make_unique<CWorkflow>("One", 1, 3, false, 0, 0));
    if (editing) ASSERT_EQ(db.BeginEditFromServer(1), 0);
    CWorkflow saved("One", 1, 5, false, 0, 0);
    std::vector<uint8_t> message;
    ASSERT_EQ(workflowrecord::BuildSaveMessage(saved, message), 0);
    ASSERT_EQ(db.ApplyWorkflowSaved(message.data(), message.size()), 0);
    CWorkflow* w = db.GetWorkflow(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->priority, 5);
    EXPECT_EQ(w->IsEditing(), editing);
    EXPECT_EQ(w->Stored().priority, 5);
    EXPECT_FALSE(w->HasChanged());
    EXPECT_EQ(db.EndEditFromServer(1), editing ? 0 : CWorkflow::kNotEditing);
    EXPECT_FALSE(w->IsEditing());
    EXPECT_EQ(db.GetCount(), 1);
  }
}

// A created workflow (message 38) is told to the windows (message 1) when
// it is new here, and also when this client's own creation fetched it before
// the announcement came (before, the window of the client that made it never
// heard of it); another workflow under a name already listed is neither
// added nor told.
TEST(WorkflowList, ACreatedWorkflowIsToldAlsoToTheClientThatMadeIt) {
  const struct {
    const char* what;
    const char* listed;  // null: none
    int32_t listedId;
    bool told;
  } cases[] = {
      {"another client's", nullptr, 0, true},
      {"this client's own, fetched first", "Night", 4, true},
      {"a name another workflow holds", "night", 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CWorkflowDB db;
    if (c.listed) db.AddWorkflow(std::make_unique<CWorkflow>(c.listed, c.listedId, 0, false, 0, 0));
    CWorkflow created("Night", 4, 0, false, 0, 0);
    std::vector<uint8_t> message;
    ASSERT_EQ(workflowrecord::BuildSaveMessage(created, message), 0);
    MessageLog log;
    ASSERT_EQ(db.ApplyWorkflowCreated(message.data(), message.size()), 0);
    const std::vector<std::pair<int32_t, int32_t>> told = {{CWorkflowDB::kChangedMessage, 4}};
    EXPECT_EQ(log.SeenWithObjects(), c.told ? told : decltype(told){});
    EXPECT_EQ(db.GetCount(), 1);
    ASSERT_NE(db.FindWorkflowByName("Night"), nullptr);
    EXPECT_EQ(db.FindWorkflowByName("Night")->id, c.listed ? c.listedId : 4);
  }
}

// A workflow deleted by another client goes by its id: neither a name shared
// without regard to case nor a name typed in an edit here takes another
// workflow with it.
TEST(WorkflowList, AServerDeleteTakesTheWorkflowOfItsId) {
  const struct {
    const char* kept;
    const char* typedName;  // in an edit of the kept one; null: no edit
    const char* deleted;
  } cases[] = {
      {"Alpha", nullptr, "alpha"},
      {"alpha", nullptr, "Alpha"},
      {"Alpha", "Beta", "Beta"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kept) + " kept, " + c.deleted + " deleted");
    CWorkflowDB db;
    db.AddWorkflow(std::make_unique<CWorkflow>(c.kept, 1, 0, false, 0, 0));
    db.AddWorkflow(std::make_unique<CWorkflow>(c.deleted, 3, 0, false, 0, 0));
    if (c.typedName) {
      ASSERT_EQ(db.BeginEditFromServer(1), 0);
      db.GetWorkflow(1)->name = c.typedName;
    }
    EXPECT_EQ(db.DeleteWorkflow(3, true), 0);
    EXPECT_EQ(db.GetWorkflow(3), nullptr);
    ASSERT_NE(db.GetWorkflow(1), nullptr);
    EXPECT_EQ(db.GetWorkflow(1)->IsEditing(), c.typedName != nullptr);
    EXPECT_EQ(db.GetCount(), 1);
  }
}

}  // namespace
