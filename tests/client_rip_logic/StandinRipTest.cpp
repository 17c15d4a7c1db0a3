// The RIP panels' rules on steps the stand-in server serves
// (tools/everore-standin/fixtures/device-blocks.json): golden menus and
// stale choices of a standard RIP step, the plain RIP step's page setups,
// the printer settings of an OKI step, the colour adjustments of a mono
// device, the position of a digital step, the RIP platforms of a
// synchronised group, and the page-setup refresh with a slow, a silent and
// a vanishing server.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Client/panels/rip/logic/ColorAdjustments.h"
#include "Client/panels/rip/logic/DigitalOutput.h"
#include "Client/panels/rip/logic/MenuRules.h"
#include "Client/panels/rip/logic/OkiSettings.h"
#include "Client/panels/rip/logic/PageSetupRefresh.h"
#include "Client/panels/rip/logic/RipPlatforms.h"
#include "Common/Actions/WFAction.h"
#include "Common/Workflows/MultiRIPActionManager.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/clock/Ticks.h"
#include "tests/Common/StandinClient.h"
#include "tests/support/StandinProcess.h"

namespace rippanel {
namespace {

using Setting = CWorkflowStep::RipText;
// The id packs 20 into the upper 16 bits and 2 into the lower ones: 20 * 65536 + 2 = 1310722, the
// decimal number the removal test sends to the server.
constexpr uint32_t kPlateRip = 20u << 16 | 2;

// A logged-in client whose action and workflow databases are kept up to date by the server's
// messages. The handlers capture this object, so the order of construction and shutdown matters.
class Client : public StandinClient {
 public:
  // The handlers are registered before LogIn, so that messages which arrive during or right after
  // the login already find their database. A handler added after LogIn could miss some of them.
  explicit Client(const std::string& port) {
    Handle(37, [this](const uint8_t* m, uint32_t n) { actions.ApplyActionAdded(m, n); });
    Handle(38, [this](const uint8_t* m, uint32_t n) { workflows.ApplyWorkflowCreated(m, n); });
    Handle(40, [this](const uint8_t* m, uint32_t n) { workflows.ApplyWorkflowSaved(m, n); });
    Handle(44, [this](const uint8_t* m, uint32_t n) { actions.ApplyActionRemoved(m, n); });
    Handle(49, [this](const uint8_t* m, uint32_t n) { actions.ApplyActionParams(m, n); });
    LogIn(port);
  }
  // Stop must be called here and not be left to the base class: the two databases are destroyed
  // before the base destructor runs, and a message handled in between would reach a dead object.
  ~Client() { Stop(); }

  // Both databases are built from the base class's session_, which exists by then because base
  // classes are constructed before members.
  CWFActionDB actions{session_};
  CWorkflowDB workflows{session_};
};

class StandinRip : public StandinFixtureTest {
 protected:
  // The file is read once per process into a static string, so the returned pointer stays valid
  // for every test. A file that cannot be opened yields an empty text and no error here.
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

  // The base fixture goes first, since the client logs in to port_. The test body starts once the
  // login has completed and all the workflows have arrived; the 9 is the number the fixture file
  // defines, so adding a workflow there means changing it here.
  void SetUp() override {
    StandinFixtureTest::SetUp();
    client_ = std::make_unique<Client>(port_);
    ASSERT_EQ(client_->loginResult, 0);
    ASSERT_TRUE(WaitUntil([&] { return client_->complete.load(); }));
    ASSERT_TRUE(WaitUntil([&] { return client_->workflows.GetCount() == 9; }));
  }
  // Reverse order of SetUp: the client is stopped and destroyed before the base fixture is torn
  // down.
  void TearDown() override {
    client_.reset();
    StandinFixtureTest::TearDown();
  }

  // The caller holds the model lock.
  CWorkflowStep& Step(const char* workflow, uint32_t handle = 1) {
    CWorkflow* w = client_->workflows.FindWorkflowByName(workflow);
    CWorkflowStep* step = w ? w->StepFromHandle(handle) : nullptr;
    EXPECT_NE(step, nullptr) << workflow;
    // A missing step is reported with EXPECT, because ASSERT cannot be used in a function that
    // returns a value. The test then carries on with this empty step, which gives the reference
    // something valid to refer to. It is static and therefore shared by later calls in the
    // process.
    static CWorkflowStep none;
    return step ? *step : none;
  }

  std::unique_ptr<Client> client_;
};

TEST_F(StandinRip, GoldenMenusOfAStandardRipStep) {
  CModelLock lock;
  CWorkflowStep& step = Step("Plates");
  // The page setup's parameters are loaded before the menus are filled, since the menus below show
  // its lists and defaults.
  step.LoadPageSetupParams();
  const MenuFill pageSetups = FillPageSetupMenu(step);
  EXPECT_EQ(pageSetups.titles, (std::vector<std::string>{"Plates", "Tiff"}));
  EXPECT_EQ(pageSetups.selected, 0);
  // Modified() is false when filling the menu had no need to store another choice in the step.
  EXPECT_FALSE(pageSetups.Modified());

  // Every menu shows its list with the page setup's default selected.
  const struct {
    Setting setting;
    std::vector<std::string> titles;
    int selected;
  } menus[] = {
      {Setting::kSeparations, {"Composite", "CMYK", "Separated"}, 1},
      {Setting::kColorManagement, {"None", "ICC"}, 1},
      {Setting::kTrapping,
       {"Trap", "Fine trap", "Spreads", "Hairline", "Heavy spread for uncoated stock"},
       0},
      {Setting::kCalibrationSet, {"(None)", "Linear"}, 0},
      {Setting::kImposition, {"Imp", "2-up"}, 0},
      {Setting::kPageFeature, {"PF", "Crop marks"}, 0},
      {Setting::kRotation, {"0", "90", "180", "270"}, 0},
      {Setting::kIntendedPress, {"Press", "Sheetfed"}, 0},
  };
  // Separations and colour management expect index 1 ("CMYK" and "ICC"), which tells a real lookup
  // of the default from simply picking the first entry.
  for (const auto& m : menus) {
    const MenuFill fill = FillRipTextMenu(step, m.setting);
    EXPECT_EQ(fill.titles, m.titles) << ListMarker(m.setting);
    EXPECT_EQ(fill.selected, m.selected) << ListMarker(m.setting);
    EXPECT_FALSE(fill.Modified()) << ListMarker(m.setting);
  }

  // A separation the page setup no longer offers becomes the first entry,
  // stored in the step.
  step.SetRipText(Setting::kSeparations, "Gone");
  const MenuFill stale = FillRipTextMenu(step, Setting::kSeparations);
  EXPECT_EQ(stale.selected, 0);
  EXPECT_EQ(stale.stored, std::optional<std::string>("Composite"));
  EXPECT_EQ(step.GetRipText(Setting::kSeparations), "Composite");
}

TEST_F(StandinRip, PlainRipStepListsItsOwnActionsPageSetups) {
  CModelLock lock;
  CWorkflowStep& step = Step("Plain");
  ASSERT_EQ(step.GetType(), 2);
  const MenuFill fill = FillPlainRipPageSetupMenu(step);
  EXPECT_EQ(fill.titles, (std::vector<std::string>{"Standard", "Fine"}));
  EXPECT_EQ(fill.stored, std::optional<std::string>("Standard"));
  // The name is read back from the step's own area, which shows that the fill wrote it there and
  // did not merely report it in fill.stored.
  EXPECT_EQ(CRIPStepParams(step.Area()).GetPageSetupName(), "Standard");
  const MenuFill again = FillPlainRipPageSetupMenu(step);
  EXPECT_FALSE(again.Modified()) << "a page setup that is offered is not stored again";
}

TEST_F(StandinRip, OkiSettingsReachTheDeviceBlock) {
  CModelLock lock;
  CWorkflowStep& step = Step("OKI");
  step.LoadPageSetupParams();
  step.LoadDeviceParams();
  ASSERT_TRUE(step.IsOKIC941Device());
  // Snapshot taken after both loads, so that a difference after the cancel could come from the
  // sheet alone.
  const std::string before = step.GetParamBlockJson();

  // Cancel: the sheet empties the dictionary and nothing is stored.
  {
    OkiSheetInput input = OkiSheetInputFromStep(step);
    OkiSheetState sheet(input.lists, input.dictionary);
    sheet.SetSwitch(kOkiDuplexSwitch, false);
    sheet.Cancel();
    EXPECT_FALSE(StoreOkiDictionary(step, input.dictionary));
    EXPECT_EQ(step.GetParamBlockJson(), before);
  }

  // The input is taken from the step afresh, because the cancelled sheet has emptied the
  // dictionary of the first one.
  OkiSheetInput input = OkiSheetInputFromStep(step);
  EXPECT_EQ(input.lists[0], (std::vector<std::string>{"A4", "A3", "SRA3"}));
  EXPECT_EQ(input.dictionary.at("mediaSize"), OkiValue(std::string("A3")));
  EXPECT_EQ(input.dictionary.at("duplex"), OkiValue(true));
  // The sheet works on the caller's dictionary itself: constructing it already takes "mediaSize"
  // out, and later choices are put in for StoreOkiDictionary to read. The expectations on the
  // initial values must therefore stand above this line.
  OkiSheetState sheet(input.lists, input.dictionary);
  EXPECT_EQ(input.dictionary.count("mediaSize"), 0u) << "an offered value is not handed back";
  sheet.SetSwitch(kOkiDuplexSwitch, false);
  sheet.Choose(kOkiSpotColorMenu, 1);  // "Clear"
  ASSERT_TRUE(StoreOkiDictionary(step, input.dictionary));

  cJSON* json = cJSON_Parse(step.GetParamBlockJson().c_str());
  ASSERT_NE(json, nullptr);
  // A key that is absent or not a string gives "(missing)", so the empty text expected for
  // OkiMediaSize proves that the key is there with no value.
  auto text = [&](const char* key) {
    const cJSON* item = cJSON_GetObjectItem(json, key);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string("(missing)");
  };
  EXPECT_EQ(text("OkiDuplex"), "false");
  EXPECT_EQ(text("OkiSpotColor"), "Clear");
  EXPECT_EQ(text("OkiOrderOfSuperposition"), kTonerOnColor);
  EXPECT_EQ(text("OkiMediaSize"), "") << "an untouched setting keeps the page setup's";
  // The test never touches this switch, yet it is expected as an explicit "false", unlike the
  // media size, which stays empty.
  EXPECT_EQ(text("OkiCollate"), "false");
  cJSON_Delete(json);
}

TEST_F(StandinRip, MonoDeviceColourAdjustments) {
  CModelLock lock;
  CWorkflowStep& step = Step("Meteor");
  ASSERT_EQ(step.GetDeviceFamily(), 55);
  const uint8_t stored[6] = {4, 3, 5, 2, 6, 0};
  ASSERT_EQ(step.SetColorAdjustments(stored), 0);
  // With true the array gets a sixth entry, the flag. It is 1 here although the sixth stored byte
  // is 0, so it is not a copy of that byte.
  ColorArray array = ColorArrayFromStep(step, true);
  EXPECT_EQ(array, (ColorArray{4, 3, 5, 2, 6, 1}));
  // OK changes the first entry from 4 to 6, the value of the fifth, and leaves the others as they
  // were.
  ColorAdjustmentSheetValues::TakeFrom(array).PutOk(array);
  EXPECT_EQ(array, (ColorArray{6, 3, 5, 2, 6, 1}));
  ASSERT_EQ(StoreColorArray(step, array), 0);
  uint8_t values[6] = {};
  step.GetColorAdjustments(values);
  // The comparison covers the five adjustments and leaves the sixth byte out.
  EXPECT_EQ(std::vector<int>(values, values + 5), (std::vector<int>{6, 3, 5, 2, 6}));
  // The standard panel's array has no flag.
  EXPECT_EQ(ColorArrayFromStep(step, false).size(), 5u);
  // A cancelled sheet leaves an empty list, which stores nothing.
  EXPECT_EQ(StoreColorArray(step, {}), 0);
  // The first place accepted 6 above; a 9 there is refused with an error code.
  EXPECT_EQ(StoreColorArray(step, {9, 4, 4, 4, 4}), -20001);
}

TEST_F(StandinRip, DigitalPositionLimitsAndNudges) {
  CModelLock lock;
  CWorkflowStep& label = Step("M Series");
  label.LoadPageSetupParams();
  const OffsetLimits limits = LimitsOfStep(label);
  EXPECT_EQ(limits.minHorizontal, -15700);
  EXPECT_EQ(limits.maxVertical, 15700);
  EXPECT_EQ(GroupsForStep(label).positionAdjustment, std::optional<bool>(true));
  // Offsets are stored in thousandths of a millimetre: 0.5 inch * 25400 = 12700, which is within
  // the limit of 15700 and reads back as 12.7 mm.
  ASSERT_EQ(label.SetHorizontalOffsetIn(0.5, UnitCode(true)), 0);
  EXPECT_EQ(label.GetHorizontalOffset(), 12700);
  EXPECT_DOUBLE_EQ(label.GetHorizontalOffsetIn(UnitCode(false)), 12.7);
  label.SetRipText(Setting::kRotation, "90");
  // One nudge moves by 1000, or 1 mm: with the rotation at 90, direction 1 takes the horizontal
  // offset from 12700 to 13700.
  label.NudgeOffset(1, 0);
  EXPECT_EQ(label.GetHorizontalOffset(), 13700) << "direction 1 turned by 90 degrees";

  CWorkflowStep& bitmap = Step("NxM");
  bitmap.LoadPageSetupParams();
  EXPECT_TRUE(LimitsOfStep(bitmap).AllZero());
  // Comparing with an optional that holds false also fails for an empty one: the group must be
  // stated as off, not left undecided.
  EXPECT_EQ(GroupsForStep(bitmap).positionAdjustment, std::optional<bool>(false));
}

TEST_F(StandinRip, SelectRipsAppliesTheTicks) {
  // The id is kept instead of the workflow pointer, so the lock can be released before the
  // platform functions are called and the workflow looked up again later.
  int32_t id = 0;
  {
    CModelLock lock;
    CWorkflow* w = client_->workflows.FindWorkflowByName("Multi");
    ASSERT_NE(w, nullptr);
    id = w->id;
  }
  const PlatformTarget target{.workflowId = id, .stepHandle = 1};
  std::vector<RIP_Platforms> list = BuildPlatformList(target);
  ASSERT_EQ(list.size(), 3u);
  const struct {
    uint32_t platform, instance;
    bool enabled, valid;
    const char* rip;
  } expected[] = {{1, 1, true, true, "Multi RIP_11"},
                  {1, 2, true, true, "Multi RIP_12"},
                  {2, 1, false, true, "Multi RIP_21"}};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].platformNumber, expected[i].platform);
    EXPECT_EQ(list[i].instanceNumber, expected[i].instance);
    EXPECT_EQ(list[i].enabledInWorkflow, expected[i].enabled) << i;
    EXPECT_EQ(list[i].isValid, expected[i].valid);
    EXPECT_EQ(list[i].RIPName, expected[i].rip);
  }
  EXPECT_FALSE(ApplyPlatformList(target, {})) << "an empty list is a cancel";

  // Takes the lock for each call and returns copies of the names, so the comparisons run without
  // it. The sub-steps belong to the step with handle 0, while the target names handle 1.
  auto names = [&] {
    CModelLock lock;
    std::vector<std::string> out;
    for (const auto& s : client_->workflows.GetWorkflow(id)->StepFromHandle(0)->GetSubSteps())
      out.push_back(s->GetName());
    return out;
  };
  // The ticks swap one RIP for another: instance 2 of platform 1 goes off and instance 1 of
  // platform 2 comes on, so "_12" should give way to "_21" in the group.
  list[1].enabledInWorkflow = false;
  list[2].enabledInWorkflow = true;
  // Not being edited: refused, and the group stays as it was.
  EXPECT_EQ(ApplyPlatformList(target, list), CMultiRIPActionManager::kCannotApply);
  EXPECT_EQ(names(), (std::vector<std::string>{"Multi DrO_11", "Multi DrO_12"}));
  {
    CModelLock lock;
    client_->workflows.GetWorkflow(id)->BeginEdit(1);
  }
  EXPECT_EQ(ApplyPlatformList(target, list), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"Multi DrO_11", "Multi DrO_21"}));
}

// ---- The page-setup refresh ---------------------------------------------------------

TEST_F(StandinRip, RefreshWaitsForASlowReply) {
  server_->Control("refreshdelay 300");
  // The server's confirmation is checked first, so that the delay is in force before the refresh
  // request goes out.
  ASSERT_FALSE(server_->LineStartingWith("CONTROL refreshdelay").empty());
  const RefreshOutcome outcome = RunPageSetupRefresh(kPlateRip, [] {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return true;
  });
  EXPECT_EQ(outcome.end, RefreshEnd::kRefreshed);
  EXPECT_EQ(outcome.status, 0);
  // The callback sleeps 10 ms per poll, so a delay of 300 ms allows about 30 polls. The low bound
  // leaves room for a slow machine.
  EXPECT_GT(outcome.polls, 3) << "the reply was delayed";
}

TEST_F(StandinRip, RefreshOfASilentServerEndsAtTheLimit) {
  server_->Control("refreshdelay 600000");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL refreshdelay").empty());
  platform::ManualTicks ticks;
  // Each poll moves the manual clock on by one poll interval, so the time limit is reached without
  // real waiting.
  const RefreshOutcome outcome = RunPageSetupRefresh(kPlateRip, [&] {
    ticks.Advance(kPageSetupRefreshPollTicks);
    return true;
  });
  EXPECT_EQ(outcome.end, RefreshEnd::kTimedOut);
  // After limit / interval polls the elapsed time merely equals the limit; the one extra poll
  // takes it past. With a limit of 100 and an interval of 10 that would be 11 polls.
  EXPECT_EQ(static_cast<uint64_t>(outcome.polls),
            kPageSetupRefreshLimitTicks / kPageSetupRefreshPollTicks + 1);
}

TEST_F(StandinRip, RefreshOfARemovedActionEnds) {
  server_->Control("refreshdelay 600000");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL refreshdelay").empty());
  bool removed = false;
  // The action is removed from within the first poll, so it still exists when the refresh starts.
  // The flag keeps later polls from sending the command again.
  const RefreshOutcome outcome = RunPageSetupRefresh(kPlateRip, [&] {
    if (removed) return true;
    removed = true;
    server_->Control("action removed " + std::to_string(kPlateRip));
    // The lock is taken anew for each try and released in between, which lets the removal message
    // be applied to the database.
    WaitUntil([&] {
      CModelLock lock;
      return client_->actions.GetAction(kPlateRip) == nullptr;
    });
    return true;
  });
  EXPECT_EQ(outcome.end, RefreshEnd::kActionGone);
}

TEST_F(StandinRip, RefreshOfAnUnknownActionEndsAtOnce) {
  const RefreshOutcome outcome = RunPageSetupRefresh(0x00630001, [] { return true; });
  EXPECT_EQ(outcome.end, RefreshEnd::kActionGone);
  // Zero polls means the action is looked up before the first wait, so the callback is never
  // called.
  EXPECT_EQ(outcome.polls, 0);
}

TEST_F(StandinRip, RefreshStopsWhenItsPanelGoes) {
  server_->Control("refreshdelay 600000");
  ASSERT_FALSE(server_->LineStartingWith("CONTROL refreshdelay").empty());
  // A callback that returns false ends the refresh; the poll in which it does so is counted, hence
  // 1.
  const RefreshOutcome outcome = RunPageSetupRefresh(kPlateRip, [] { return false; });
  EXPECT_EQ(outcome.end, RefreshEnd::kStopped);
  EXPECT_EQ(outcome.polls, 1);
}

}  // namespace
}  // namespace rippanel
