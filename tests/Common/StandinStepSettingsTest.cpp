// Step settings read end to end: the stand-in serves RIP actions whose
// parameter blobs carry page setups with the device blocks of several
// output device families, and workflows whose steps use them
// (tools/everore-standin/fixtures/device-blocks.json); the client reads the
// settings as the step editors do, and a reset output step goes back to
// the server with the family's values.

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/StandinClient.h"
#include "tests/support/StandinProcess.h"

namespace {

class StepSettingsClient : public StandinClient {
 public:
  explicit StepSettingsClient(const std::string& port) {
    Handle(37, [this](const uint8_t* m, uint32_t n) { actions.ApplyActionAdded(m, n); });
    Handle(38, [this](const uint8_t* m, uint32_t n) { workflows.ApplyWorkflowCreated(m, n); });
    Handle(40, [this](const uint8_t* m, uint32_t n) { workflows.ApplyWorkflowSaved(m, n); });
    LogIn(port);
  }
  ~StepSettingsClient() { Stop(); }

  CWFActionDB actions{session_};
  CWorkflowDB workflows{session_};
};

class StandinStepSettings : public StandinFixtureTest {
 protected:
  const char* FixtureJson() const override {
    static const std::string text = [] {
      std::ifstream in(std::string(PREPRESS_SOURCE_DIR) +
                       "/tools/everore-standin/fixtures/device-blocks.json");
      std::stringstream s;
      s << in.rdbuf();
      return s.str();
    }();
    return text.c_str();
  }

  void LogIn(StepSettingsClient& client) {
    ASSERT_EQ(client.loginResult, 0);
    ASSERT_TRUE(WaitUntil([&] { return client.complete.load(); }));
    ASSERT_TRUE(WaitUntil([&] { return client.workflows.GetCount() == 9; }));
  }
};

TEST_F(StandinStepSettings, DeviceBlocksOfEveryFamily) {
  StepSettingsClient client(port_);
  LogIn(client);
  CModelLock lock;
  auto step = [&](const char* workflow, uint32_t handle) {
    CWorkflow* w = client.workflows.FindWorkflowByName(workflow);
    return w ? w->StepFromHandle(handle) : nullptr;
  };
  // Each RIP step as its editor's configure pass reads it, in the
  // fixture's order; a family without a device block answers no offsets,
  // whatever was read before it.
  const struct {
    const char* workflow;
    int32_t family;
    int32_t horizontal, vertical;
    int32_t limit;
  } cases[] = {
      {"M Series", 48, 12700, -6350, 15700},
      {"Aspen", 52, 150000, -75000, 221488},
      {"NxM", 56, 12500, 3000, 0},
      {"Meteor", 55, 0, 0, 0},
      {"OKI", 32, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.workflow);
    CWorkflowStep* rip = step(c.workflow, 1);
    CWorkflowStep* output = step(c.workflow, 2);
    ASSERT_NE(rip, nullptr);
    ASSERT_NE(output, nullptr);
    rip->LoadPageSetupParams();
    EXPECT_EQ(rip->GetDeviceFamily(), c.family);
    EXPECT_EQ(output->GetDeviceFamily(), c.family);
    EXPECT_EQ(rip->GetHorizontalOffset(), c.horizontal);
    EXPECT_EQ(rip->GetVerticalOffset(), c.vertical);
    EXPECT_EQ(output->GetHorizontalOffset(), c.horizontal);
    EXPECT_EQ(rip->GetMaxHorizontalOffset(), c.limit);
    EXPECT_EQ(rip->GetMinHorizontalOffset(), -c.limit);
    uint8_t adjustments[6];
    ASSERT_EQ(rip->GetColorAdjustments(adjustments), 1);
    EXPECT_EQ(adjustments[5], c.family == 55 ? 1 : 0);
    EXPECT_EQ(rip->GetRipText(CWorkflowStep::RipText::kTrapping), "Trap");
  }

  // M-Series: print quality and collate from the block.
  CWorkflowStep* mSeries = step("M Series", 2);
  mSeries->LoadPageSetupParams();
  EXPECT_TRUE(mSeries->HasPrintQuality());
  EXPECT_EQ(mSeries->GetRipText(CWorkflowStep::RipText::kPrintQuality), "High");
  EXPECT_TRUE(mSeries->GetMSeriesCollate());

  // OKI C941: the device settings' defaults, their lists and the OKI values.
  CWorkflowStep* oki = step("OKI", 1);
  oki->LoadPageSetupParams();
  oki->LoadOKIParams();
  EXPECT_TRUE(oki->IsOKIC941Device());
  EXPECT_EQ(oki->GetOkiC941Text(CParamBlock::kMediaSize), "A3");
  EXPECT_TRUE(oki->GetOkiC941Switch(CParamBlock::kDuplex));
  EXPECT_EQ(oki->GetFirstListItem(params::kOkiC941MediaSizeList).value_or(""), "A4");
  EXPECT_EQ(oki->GetNextListItem(params::kOkiC941MediaSizeList).value_or(""), "A3");
  EXPECT_EQ(step("OKI", 2)->GetOKIValue(5), "o5");
  EXPECT_EQ(oki->GetCollate(true), 1);

  // Layout output: media and margins from the plate RIP's layout block.
  CWorkflowStep* plates = step("Plates", 2);
  plates->LoadPageSetupParams();
  EXPECT_EQ(plates->GetDeviceFamily(), 49);
  EXPECT_EQ(plates->GetMediaSizeName(), "B1");
  EXPECT_EQ(plates->GetMediaWidthMicrons(false), 40 * 25400);
  EXPECT_EQ(plates->GetMarginMicrons(CWorkflowStep::Margin::kRight), 6000);
  EXPECT_TRUE(plates->IsCentred(true));
  EXPECT_FALSE(plates->IsCentred(false));

  // TIFF: a RIP without an output step may write TIFF.
  CWorkflowStep* tiff = step("TIFF", 1);
  EXPECT_EQ(tiff->GetDeviceFamily(), 1);
  EXPECT_TRUE(tiff->IsTIFFOutputAllowed());
  EXPECT_FALSE(step("Plates", 1)->IsTIFFOutputAllowed());
}

// The device refresh resets the Aspen output step; its saved area carries
// the family's offsets back to the server.
TEST_F(StandinStepSettings, AResetOutputStepTravelsToTheServer) {
  StepSettingsClient client(port_);
  LogIn(client);
  CWorkflowDB& db = client.workflows;
  ASSERT_EQ(db.LockForEdit(2, -1), 0);
  {
    CModelLock lock;
    CWorkflow* w = db.GetWorkflow(2);
    w->outputOptions.reverseOrder = 1;
    w->outputOptions.fromPage = 2;
    w->outputOptions.toPage = 9;
    CWorkflowStep* rip = w->StepFromHandle(1);
    rip->LoadPageSetupParams();
    rip->UpdateDeviceParams(true);
  }
  ASSERT_EQ(db.UnlockWorkflow(2, true, true, -1), 0);
  const std::string line = server_->LineStartingWith("STEPAREA 2 ");
  ASSERT_FALSE(line.empty());
  const std::string hex = line.substr(11);
  ASSERT_EQ(hex.size(), 2 * 328u);
  std::vector<uint8_t> area;
  for (size_t i = 0; i < hex.size(); i += 2)
    area.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  auto word = [&](size_t at) { return static_cast<int32_t>(rpc::Get32(area.data() + at)); };
  EXPECT_EQ(rpc::Get16(area.data()), 132);
  EXPECT_EQ(rpc::Get16(area.data() + 2), 10);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 5)), "52");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 132), 4), "Ver2");
  EXPECT_EQ(word(140), 150000);
  EXPECT_EQ(word(144), -75000);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 111)), "2");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data() + 117)), "9");
  EXPECT_EQ(area[260], 2);  // reverse order on
  EXPECT_EQ(area[4], 1);    // media saving for the Aspen family
}

}  // namespace
