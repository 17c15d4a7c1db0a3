// The stand-in's fixture for the step panels
// (tools/everore-standin/fixtures/step-panels.json) as the client reads it:
// the print engine with three heads and duplex from its settings record at
// log-in, the output steps of each device family, and the actions whose
// string records fill the panels' menus.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Client/panels/common/logic/PanelMenus.h"
#include "Client/panels/steps/logic/ListPanelRules.h"
#include "Common/Actions/WFAction.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/StandinClient.h"
#include "tests/support/StandinProcess.h"

namespace {

class Client : public StandinClient {
 public:
  explicit Client(const std::string& port) {
    // This handler passes on the payload without the header and takes the header's size off the
    // length; the two below hand over the whole message.
    Handle(62, [this](const uint8_t* m, uint32_t length) {
      devices.PostReceivedStatus(m + rpc::kHeaderSize, length - rpc::kHeaderSize);
    });
    Handle(37, [this](const uint8_t* m, uint32_t n) { actions.ApplyActionAdded(m, n); });
    Handle(38, [this](const uint8_t* m, uint32_t n) { workflows.ApplyWorkflowCreated(m, n); });
    LogIn(port);
  }
  // Stop is called in the destructor body, while the databases the handlers write to still exist:
  // members of this class are destroyed before the StandinClient base.
  ~Client() { Stop(); }

  CSystemDeviceDB devices{session_};
  CWFActionDB actions{session_};
  CWorkflowDB workflows{session_};
};

class StandinStepPanels : public StandinFixtureTest {
 protected:
  // The text is static because the caller gets a bare pointer into it, which must stay valid after
  // the return. The fixture is read once, at the first call.
  const char* FixtureJson() const override {
    static const std::string text = [] {
      std::ifstream in(std::string(PREPRESS_SOURCE_DIR) +
                       "/tools/everore-standin/fixtures/step-panels.json");
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }();
    return text.c_str();
  }
};

// The type goes in the upper 16 bits and the instance in the lower: Id(16, 1) is 16 * 65536 + 1 =
// 1048577. The type is widened first, so the shift works on an unsigned 32-bit value.
uint32_t Id(uint16_t type, uint16_t instance) {
  return uint32_t{type} << 16 | instance;
}

// An unknown action gives an empty list, so a comparison with the expected titles fails and prints
// both sides instead of following a null pointer.
std::vector<std::string> StepTitles(CWFActionDB& actions, uint32_t id, int record) {
  std::vector<std::string> titles;
  CWFAction* action = actions.GetAction(id);
  if (!action) return titles;
  for (const panelmenu::MenuItem& item : panelmenu::ItemsFromStringRecord(action->Params(), record))
    titles.push_back(item.title);
  return titles;
}

TEST_F(StandinStepPanels, FixtureFillsEveryPanel) {
  Client client(port_);
  ASSERT_EQ(client.loginResult, 0);
  ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
  // The workflows come in as separate messages, so the test waits for the full count before it
  // looks one up by name.
  ASSERT_TRUE(WaitUntil([&] { return client.workflows.GetCount() == 10; }));
  // Held to the end of the test, over the lookups and the use of the pointers they return.
  CModelLock lock;
  // The print engine: three heads, duplex.
  CSystemDevice* engine = client.devices.FindDeviceOfType(2);
  // A dynamic_cast of null is null, so the assertion below covers both a missing engine and one of
  // another class.
  auto* aspen = dynamic_cast<CSystemDeviceAspen*>(engine);
  ASSERT_NE(aspen, nullptr);
  EXPECT_EQ(aspen->GetHeadCount(), 3);
  EXPECT_EQ(aspen->GetDuplex(), 1);
  // An output step of each family the output panels take.
  const struct {
    const char* workflow;
    int32_t family;
  } outputs[] = {{"M Series out", 48}, {"Glunz out", 49},      {"OKI out", 32},
                 {"Aspen out", 52},    {"Hammerhead out", 50}, {"Plain out", 1}};
  // In these workflows the output step has handle 2. The two assertions come before the
  // dereference, and the workflow's name in the message tells which row failed.
  for (const auto& o : outputs) {
    CWorkflow* w = client.workflows.FindWorkflowByName(o.workflow);
    ASSERT_NE(w, nullptr) << o.workflow;
    ASSERT_NE(w->StepFromHandle(2), nullptr) << o.workflow;
    EXPECT_EQ(w->StepFromHandle(2)->GetStoredDeviceFamily(), o.family) << o.workflow;
  }
  // The Glunz panel's media sizes.
  CWorkflowStep* glunz = client.workflows.FindWorkflowByName("Glunz out")->StepFromHandle(2);
  // Compared as an optional, so a missing item differs from an empty one.
  EXPECT_EQ(glunz->GetFirstListItem("**++**MEDIASIZE**++**"), std::optional<std::string>("A4"));
  // The list panels' records.
  EXPECT_EQ(StepTitles(client.actions, Id(16, 1), 2),
            (std::vector<std::string>{"List 1", "List 2", "List 3"}));
  // The profile record's number depends on how many records the action has, so the action is
  // needed here and not just its titles.
  CWFAction* checker = client.actions.GetAction(Id(18, 1));
  ASSERT_NE(checker, nullptr);
  EXPECT_EQ(StepTitles(client.actions, Id(18, 1),
                       pdfchecker::ProfileRecord(checker->Params().GetRecordCount())),
            (std::vector<std::string>{"Check 1", "Check 2", "Check 3"}));
  EXPECT_EQ(StepTitles(client.actions, Id(15, 1), 2),
            (std::vector<std::string>{"PDF/X-1a", "PDF/X-4"}));
  ASSERT_NE(client.actions.GetAction(Id(4, 1)), nullptr);
  EXPECT_TRUE(inkkey::ShowsStoreInkDuct(client.actions.GetAction(Id(4, 1))->flags));
  EXPECT_EQ(StepTitles(client.actions, Id(30, 1), 1),
            (std::vector<std::string>{"Booklet 4up", "Booklet 8up"}));
  EXPECT_EQ(StepTitles(client.actions, Id(28, 1), 2),
            (std::vector<std::string>{"Recognition on", "Recognition off"}));
  EXPECT_EQ(StepTitles(client.actions, Id(7, 1), printjob::ConfigRecord(1, 3)),
            (std::vector<std::string>{"B plain"}));
  EXPECT_EQ(StepTitles(client.actions, Id(13, 1), 1),
            (std::vector<std::string>{"\\\\srv\\out\\Default"}));
  // The press coordinator's RIP platforms: two platforms of two instances,
  // each with its direct-output action.
  for (uint16_t instance = 2; instance <= 5; ++instance)
    EXPECT_NE(client.actions.GetAction(Id(20, instance)), nullptr) << instance;
  // Instances of type 29 count from 1 and those of type 20 above from 2: four of each, for two
  // platforms of two.
  for (uint16_t instance = 1; instance <= 4; ++instance)
    EXPECT_NE(client.actions.GetAction(Id(29, instance)), nullptr) << instance;
}

}  // namespace
