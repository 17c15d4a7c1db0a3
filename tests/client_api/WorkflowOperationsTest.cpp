// The facade's workflow operations over workflows and actions put straight
// into its databases (no server): the name rule, the workflow column's
// objects, adding and removing steps and the editor's tab data.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/ModelObjects.h"
#include "Client/kit/logic/ObjectTree.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Utility/Utility.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/ShiftJisNames.h"
#include "tests/Common/WorkflowFixtures.h"
#include "tests/client_api/FacadeFixture.h"

using namespace wftest;

namespace {

constexpr uint32_t kRip = 20u << 16 | 1;
constexpr uint32_t kOutput = 21u << 16 | 1;
constexpr uint32_t kDirect = 29u << 16 | 1;
constexpr uint32_t kExport = 13u << 16 | 1;

class WorkflowOperations : public Facade {
 protected:
  void SetUp() override {
    Facade::SetUp();
    // An earlier test may have left another encoding.
    api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
    CWFActionDB& catalogue = *api.impl()->actions;
    AddAction(catalogue, 20, 1, "RIP")->SetInterfaceMode(2);
    AddAction(catalogue, 21, 1, "Output", 2);
    AddAction(catalogue, 29, 1, "Direct");
    AddAction(catalogue, 13, 1, "Export");
    proofs_ = Add("Proofs", 1);
    Add("Plates", 2);
  }
  void TearDown() override {
    api.CleanUp();
    Facade::TearDown();
  }

  CWorkflow* Add(const std::string& name, int32_t id) {
    auto w = std::make_unique<CWorkflow>(name, id, 0, false, 0, 0);
    CWorkflow* added = w.get();
    EXPECT_EQ(api.impl()->workflows->AddWorkflow(std::move(w)), 0);
    return added;
  }

  CWorkflow* proofs_ = nullptr;
};

}  // namespace

TEST_F(WorkflowOperations, NameRule) {
  const struct {
    std::string name;
    int32_t id;
    int result;
  } cases[] = {
      {std::string(63, 'n'), 1, 0},
      {std::string(62, 'n') + "\xC3\xA9", 1, 0},
      {std::string(64, 'n'), 1, -23029},
      {"", 1, -23029},
      {"Pro:ofs", 1, -23029},
      {"Proofs ", 1, -23029},
      {"Pro|ofs", 1, -23029},
      // Its own name in another case; another workflow's in any case.
      {"PROOFS", 1, 0},
      {"plates", 1, -23029},
      {"Plates", 1, -23029},
      {"Plates", 2, 0},
      {"New one", 1, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(api.validateWorkflowName(c.name, c.id), c.result) << c.name << " " << c.id;
}

TEST_F(WorkflowOperations, DuplicateNamesPassOverTakenOnes) {
  EXPECT_EQ(api.duplicateNameForWorkflowID(1), "Proofs copy 1");
  Add("proofs COPY 1", 3);
  EXPECT_EQ(api.duplicateNameForWorkflowID(1), "Proofs copy 2");
  EXPECT_EQ(api.duplicateNameForWorkflowID(3), "proofs COPY 1 copy 1");
  EXPECT_EQ(api.duplicateNameForWorkflowID(77), "");
  EXPECT_EQ(api.duplicateWorkflowID(77), -23008);
}

TEST_F(WorkflowOperations, ColumnObjectsFollowTheWorkflows) {
  std::vector<std::shared_ptr<WorkflowObj>> all;
  EXPECT_EQ(api.workflowsAllToMutableArray(all), 0);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0]->workflowName, "Plates");
  EXPECT_EQ(all[1]->wfIcon, 1000);
  EXPECT_EQ(all[1]->ValueForKey("workflowID"), ckit::CellValue::Number(1));

  ckit::ArrangedArray column;
  column.SetSortDescriptors({{"workflowName", true}});
  EXPECT_EQ(api.updateAllWorkflowsInArrayController(column), 0);
  ASSERT_EQ(column.ArrangedObjects().size(), 2u);
  EXPECT_EQ(DIZEzuAPI::selectWorkflowNumber(1, column), 1);
  // A step whose action the catalogue lacks makes the workflow offline;
  // editing locks it.
  CWorkflow::ReceivedStep missing{.handle = 1, .name = "Gone", .kind = 3, .stepId = 99u << 16};
  ASSERT_EQ(proofs_->InsertReceivedStep(missing), 0);
  proofs_->editCount = 1;
  EXPECT_EQ(api.updateWorkflowNumber(1, column), 0);
  auto proofs = std::dynamic_pointer_cast<WorkflowObj>(column.ArrangedObjects()[1]);
  EXPECT_TRUE(proofs->actionsOffline && proofs->locked);
  EXPECT_EQ(proofs->wfIcon, 1004);
  proofs_->SetEnabled(false);
  EXPECT_EQ(api.updateAllWorkflowsInArrayController(column), 0);
  EXPECT_EQ(proofs->wfIcon, 1006);
  // A new workflow joins in name order; one that went keeps its object
  // until removed.
  Add("Archive", 3);
  EXPECT_EQ(api.updateWorkflowNumber(3, column), 0);
  EXPECT_EQ(DIZEzuAPI::selectWorkflowNumber(3, column), 0);
  EXPECT_EQ(DIZEzuAPI::removeWorkflowNumber(2, column), 0);
  EXPECT_EQ(DIZEzuAPI::removeWorkflowNumber(2, column), -23008);
  EXPECT_EQ(DIZEzuAPI::selectWorkflowNumber(2, column), -23008);
  EXPECT_EQ(api.updateWorkflowNumber(77, column), -23008);
  EXPECT_EQ(column.Content().size(), 2u);
  // Two objects of one id break the column's rule: none is found.
  column.AddObject(std::make_shared<WorkflowObj>(*proofs));
  EXPECT_EQ(DIZEzuAPI::selectWorkflowNumber(1, column), -23008);
  WorkflowObj object;
  EXPECT_EQ(api.refreshWorkflowObject(object, 77), -23008);
  EXPECT_EQ(object.workflowID, -1);
}

TEST_F(WorkflowOperations, AddingAndRemovingSteps) {
  uint32_t rip = 0, out = 0, direct = 0;
  EXPECT_EQ(api.addAction(kRip, 1, 0, false, &rip, false), 0);
  EXPECT_EQ(api.addAction(kOutput, 1, rip, false, &out, false), 1);
  EXPECT_EQ(api.addAction(kDirect, 1, 0, false, &direct, false), 0);
  uint32_t below = 0;
  EXPECT_EQ(api.addAction(kExport, 1, direct, false, &below, false), 2);
  EXPECT_EQ(proofs_->StepFromHandle(below)->GetParentHandle(), direct);
  EXPECT_EQ(api.addAction(0x7777, 1, 0, false, nullptr, false), -23013);
  EXPECT_EQ(api.addAction(kRip, 77, 0, false, nullptr, false), -23013);
  EXPECT_EQ(api.addAction(kRip, 1, 99, false, nullptr, false), -23010);
  // Up to fifty steps; the next, below the direct-output step, answers the
  // limit and changes nothing.
  while (proofs_->GetStepCount() < 50)
    ASSERT_EQ(api.addAction(kRip, 1, 0, false, nullptr, false), 0);
  const size_t children = proofs_->StepFromHandle(direct)->GetSubSteps().size();
  EXPECT_EQ(api.addAction(kExport, 1, direct, false, nullptr, false), -23014);
  EXPECT_EQ(proofs_->StepFromHandle(direct)->GetSubSteps().size(), children);
  EXPECT_EQ(api.addAction(kRip, 1, 0, false, nullptr, false), -23014);

  EXPECT_FALSE(api.canRemoveStep(0, 1, false));
  EXPECT_TRUE(api.canRemoveStep(out, 1, false));
  EXPECT_FALSE(api.canRemoveStep(out, 77, false));
  EXPECT_EQ(api.removeStep(out, 1, false), 0);
  EXPECT_EQ(api.removeStep(out, 1, false), -23008);
  EXPECT_EQ(api.removeStep(rip, 77, false), -23008);
}

TEST_F(WorkflowOperations, TabDataOfSteps) {
  uint32_t rip = 0, out = 0, direct = 0;
  ASSERT_EQ(api.addAction(kRip, 1, 0, false, &rip, false), 0);
  ASSERT_EQ(api.addAction(kOutput, 1, rip, false, &out, false), 1);
  ASSERT_EQ(api.addAction(kDirect, 1, 0, false, &direct, false), 0);
  StepTabData data = api.tabDataForWorkflow(1, rip, false);
  EXPECT_EQ(data.panelType, 13);
  EXPECT_EQ(data.label, "RIP");
  EXPECT_EQ(data.interfaceMode, 2u);
  EXPECT_EQ(data.parentHandle, 0u);
  data = api.tabDataForWorkflow(1, out, false);
  EXPECT_EQ(data.panelType, 14);
  EXPECT_EQ(data.parentHandle, rip);
  // A direct-output step without a RIP action to run has no mode.
  data = api.tabDataForWorkflow(1, direct, false);
  EXPECT_EQ(data.panelType, 24);
  EXPECT_EQ(data.interfaceMode, 0u);
  ASSERT_EQ(proofs_->StepFromHandle(direct)->SetTargetRIPActionId(kRip, false), 0);
  EXPECT_EQ(api.tabDataForWorkflow(1, direct, false).interfaceMode, 2u);
  data = api.tabDataForWorkflow(1, 99, false);
  EXPECT_EQ(data.panelType, 0);
  EXPECT_FALSE(data.label.has_value());
  EXPECT_EQ(api.createActionDictionaryForActionId(kRip)->name, "RIP");
  EXPECT_EQ(api.createActionDictionaryForActionId(kRip)->icon, 3006);
  EXPECT_FALSE(api.createActionDictionaryForActionId(0x10001).has_value());
}

TEST_F(WorkflowOperations, GeneralTabReachesTheWorkflow) {
  proofs_->sendTo = true;
  proofs_->sendToWorkflow = "Gone";
  proofs_->archive = true;
  wfrules::GeneralTabControls controls;
  controls.sendToWorkflow = wfrules::CheckBox{};
  controls.workflowList = wfrules::PopUp{};
  EXPECT_EQ(api.configureGeneralTab(1, controls, false), 0);
  EXPECT_FALSE(proofs_->sendTo);
  EXPECT_EQ(proofs_->sendToWorkflow, "Plates");
  EXPECT_TRUE(proofs_->archive);
  EXPECT_EQ(api.processGeneralTab(1, {.workflowName = "Renamed"}, false), 1);
  EXPECT_EQ(proofs_->name, "Renamed");
  EXPECT_EQ(api.processGeneralTab(1, {.copyCount = "3"}, false), 1);
  EXPECT_EQ(proofs_->outputOptions.copies, 3u);
  EXPECT_EQ(api.processGeneralTab(77, {.copyCount = "3"}, false), 0);
}

// Under Shift JIS the UTF-8 bytes of a name it cannot hold do not read back
// either, so a round trip seemed to keep the name: it was stored and sent
// as UTF-8. The name is kept empty and refused in words instead.
TEST_F(WorkflowOperations, ANameShiftJisCannotHoldIsNeverStored) {
  // The message layer's indices are the process's: given back as they were.
  const int clientIndex = GetClientEncodingIndex();
  const int serverIndex = GetServerEncodingIndex();
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  EXPECT_EQ(api.processGeneralTab(1, {.workflowName = "版下"}, false), 1);
  EXPECT_EQ(api.FromClient(proofs_->name), "版下");
  EXPECT_NE(proofs_->name, "版下");
  for (const std::string name : {"版下😀", "Café"}) {
    EXPECT_EQ(api.workflowNameRefusal(name, 1),
              "The name holds characters that the client's text encoding cannot hold.")
        << name;
    EXPECT_EQ(api.validateWorkflowName(name, 1), -23029) << name;
    EXPECT_EQ(api.processGeneralTab(1, {.workflowName = name}, false), 1) << name;
    EXPECT_EQ(proofs_->name, "") << name;
  }
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  SetClientEncodingIndex(clientIndex, false);
  SetServerEncodingIndex(serverIndex);
}

TEST_F(WorkflowOperations, HotFolderReferenceThroughTheShares) {
  const std::filesystem::path share = config_ / "share";
  std::filesystem::create_directories(share / "hot");
  ::setenv("CLIENT_SHARES", ("\\\\demo\\proofs=" + share.string()).c_str(), 1);
  ASSERT_EQ(proofs_->SetHotFolderPath("\\\\demo\\proofs\\hot"), 0);
  FSRef ref;
  EXPECT_TRUE(api.getHotFolderFSRef(&ref, 1));
  EXPECT_EQ(std::filesystem::path(ref.path), share / "hot");
  EXPECT_EQ(api.copyWorkflowHotFolderPath(1), "\\\\demo\\proofs\\hot");
  EXPECT_FALSE(api.getHotFolderFSRef(nullptr, 1));
  EXPECT_FALSE(api.getHotFolderFSRef(&ref, 77));
  EXPECT_FALSE(api.copyWorkflowHotFolderPath(77).has_value());
  ::unsetenv("CLIENT_SHARES");
}

// Under Shift JIS the stored path is decoded before it is split and matched
// with the folders on disk (UTF-8): ソ and 表 end in the byte of the
// backslash. A field that does not decode reads as its characters and one
// U+FFFD a bad byte, never as its raw bytes.
TEST_F(WorkflowOperations, AShiftJisHotFolderIsFoundAndADamagedFieldRead) {
  const int clientIndex = GetClientEncodingIndex();
  const int serverIndex = GetServerEncodingIndex();
  api.setServerTextEncoding(ClientTextEncoding::kShiftJIS);
  const std::filesystem::path share = config_ / "share";
  ::setenv("CLIENT_SHARES", ("\\\\demo\\proofs=" + share.string()).c_str(), 1);
  for (const auto& c : sjis::kCharacters) {
    const std::string folder = std::string("出力") + c.utf8 + "フト";
    std::filesystem::create_directories(share / "Hot" / folder);
    ASSERT_EQ(proofs_->SetHotFolderPath("\\\\demo\\proofs\\Hot\\" + sjis::Sjis(folder)), 0);
    FSRef ref;
    EXPECT_TRUE(api.getHotFolderFSRef(&ref, 1)) << c.utf8;
    EXPECT_EQ(std::filesystem::path(ref.path), share / "Hot" / folder) << c.utf8;
  }
  ::unsetenv("CLIENT_SHARES");
  const std::string kana = sjis::Sjis("アイウエオカキ");
  EXPECT_EQ(api.FromClient(kana + "\x83"), "アイウエオカキ\uFFFD");
  EXPECT_EQ(api.FromClient("\x83:" + kana), "\uFFFD:アイウエオカキ");
  api.setServerTextEncoding(ClientTextEncoding::kUTF8);
  EXPECT_EQ(api.FromClient("caf\xE9 \xE3\x82\xA2"), "caf\uFFFD ア");
  api.setServerTextEncoding(ClientTextEncoding::kISOLatin1);
  SetClientEncodingIndex(clientIndex, false);
  SetServerEncodingIndex(serverIndex);
}
