// Every operation of the command table through the real core, over the
// sample page shown: each reaches a case of its own (an operation the core
// has no case for answers false, and its command does nothing while the
// menus say it did). The commands that do nothing, by the table or by an
// empty case of the core, are listed and checked to call nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/CommandTable.h"
#include "tests/app/ViewCommandsSupport.h"

namespace {

using viewcommands::SampleTest;

class CommandOperationsTest : public SampleTest {
 protected:
  // The page shown again when an operation closed it (a job chosen, the
  // pages regrouped), so that each operation meets one.
  void EnsurePageShown() {
    if (!core->IsPageShown()) ShowSample();
  }
  // A call as the application object makes it, the clicked cell being the
  // sample's first separation.
  SCommandCall CallOf(CoreOperation operation, int32_t value) {
    SCommandCall call;
    call.operation = operation;
    call.value = value;
    call.job = SampleIndex();
    call.page = 0;
    call.separation = 0;
    return call;
  }
};

// The commands that change nothing: their rows name no operation.
const std::set<int32_t> kRowsDoingNothing = {3,     1318,   11332,  29100, 29200,
                                             29500, -29106, -29206, -29505};

TEST_F(CommandOperationsTest, EveryRowOfTheTableReachesACaseOfTheCore) {
  ShowSample();
  std::set<int32_t> doingNothing;
  std::vector<int32_t> commands;
  for (const CommandAction& action : CommandActions()) commands.push_back(action.command);
  // The field ranges' commands carry their index in the command.
  for (int32_t command : {66100, 66223, 90200, 90235, 94200, 94235, 90063})
    commands.push_back(command);
  // The log-out leaves the session: it goes last.
  std::stable_partition(commands.begin(), commands.end(), [](int32_t command) {
    const CommandAction* action = FindCommandAction(command);
    return !action || action->operation != CoreOperation::Logout;
  });
  for (int32_t command : commands) {
    SCOPED_TRACE(command);
    EnsurePageShown();
    SCommandCall call;
    if (const CommandAction* action = FindCommandAction(command)) {
      // A control's value 1 (the first item).
      const int32_t value = action->source == ArgumentSource::Value           ? 1
                            : action->source == ArgumentSource::ValueMinusOne ? 0
                                                                              : action->argument;
      call = CallOf(action->operation, value);
      if (action->operation == CoreOperation::None) doingNothing.insert(command);
    } else {
      const FieldRange* range = FindFieldRange(command);
      ASSERT_NE(range, nullptr);
      call = CallOf(range->operation, command - range->first);
      call.number = 50;
    }
    core->calls.clear();
    EXPECT_TRUE(core->RunCommandOperation(call));
    if (call.operation == CoreOperation::None) EXPECT_TRUE(core->calls.empty());
    // The log window's call-back is empty in this application: the command
    // hands it the log and nothing else happens.
    if (command == 29600 || command == 29604)
      EXPECT_EQ(core->calls,
                (std::vector<std::string>{"ShowLogWindow(ptr, " +
                                          std::to_string(command == 29600 ? 1 : 2) + ")"}));
  }
  EXPECT_EQ(doingNothing, kRowsDoingNothing);
}

// The operations the application object runs from its own steps (controls
// it reads, menus at the click point, keys) as well as those of the table.
TEST_F(CommandOperationsTest, EveryOperationReachesACaseOfTheCore) {
  ShowSample();
  // Enter and Return would take a density reading into the edited tone
  // curve, a reading defined nowhere: the core's case is empty on purpose.
  const std::set<CoreOperation> emptyOnPurpose = {CoreOperation::None,
                                                  CoreOperation::TakeDensityReading};
  const auto count = static_cast<uint8_t>(CoreOperation::OperationCount);
  for (uint8_t v = 0; v < count; ++v) {
    const auto operation = static_cast<CoreOperation>(v);
    if (operation == CoreOperation::Logout) continue;  // the test above runs it
    SCOPED_TRACE(v);
    EnsurePageShown();
    core->calls.clear();
    EXPECT_TRUE(core->RunCommandOperation(CallOf(operation, 1)));
    if (emptyOnPurpose.contains(operation)) EXPECT_TRUE(core->calls.empty());
  }
}

// The Tools palette's aperture button switches the pane's tracking of the
// pointer by the measuring square on and off.
TEST_F(CommandOperationsTest, TheApertureButtonTogglesTheTracking) {
  ShowSample();
  const CommandAction* action = FindCommandAction(18011);
  ASSERT_NE(action, nullptr);
  const bool before = pane->IsApertureTracking();
  ASSERT_TRUE(core->RunCommandOperation(CallOf(action->operation, 0)));
  EXPECT_EQ(pane->IsApertureTracking(), !before);
  ASSERT_TRUE(core->RunCommandOperation(CallOf(action->operation, 0)));
  EXPECT_EQ(pane->IsApertureTracking(), before);
}

}  // namespace
