#include <gtest/gtest.h>

#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/core/ProgramName.h"
#include "platform/core/Scripted.h"

TEST(CoreHelper, DefaultDoesNothingAndScriptedRecords) {
  CMacCoreHelper::Yield();  // the default helper: harmless
  CMacCoreHelper::YieldToEvents();
  {
    CScriptedCoreHelper helper;
    CMacCoreHelper::Yield();
    CMacCoreHelper::Yield();
    CMacCoreHelper::YieldToEvents();
    CMacCoreHelper::SetModalState(true);
    EXPECT_TRUE(CMacCoreHelper::IsModal());
    CMacCoreHelper::SetModalState(false);
    CMacCoreHelper::PostDeferredWarning("later");
    EXPECT_EQ(helper.yields, 2);
    EXPECT_EQ(helper.eventYields, 1);
    EXPECT_EQ(helper.modalChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(helper.deferredWarnings, std::vector<std::string>{"later"});
    {
      CScriptedCoreHelper inner;
      CMacCoreHelper::Yield();
      EXPECT_EQ(inner.yields, 1);
    }
    CMacCoreHelper::Yield();  // the outer one is back in place
    EXPECT_EQ(helper.yields, 3);
  }
  EXPECT_FALSE(CMacCoreHelper::IsModal());
}

TEST(MessageBoxes, MissingBoxesAnswerNegatively) {
  ASSERT_EQ(gWarningDialog, nullptr);
  EXPECT_FALSE(ShowWarningText("w"));
  EXPECT_FALSE(ShowAlertText("a"));
  EXPECT_FALSE(AskYesNoQuestion("Retry?"));
  EXPECT_FALSE(AskOKCancelQuestion("Are you sure you want to delete?"));
}

TEST(MessageBoxes, ScriptedBoxesRecordTextsAndAnswerFromTheQueue) {
  {
    CScriptedMessageBoxes boxes;
    boxes.QueueAnswer(true);
    boxes.QueueAnswer(false);
    EXPECT_FALSE(ShowWarningText("File open error"));
    EXPECT_FALSE(ShowAlertText("Instrument not connected"));
    EXPECT_TRUE(AskOKCancelQuestion("Are you sure you want to delete?"));
    EXPECT_FALSE(AskYesNoQuestion("Retry?"));
    EXPECT_FALSE(AskYesNoQuestion("Retry again?"));  // queue empty: No
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{"File open error"});
    EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Instrument not connected"});
    EXPECT_EQ(boxes.questions.size(), 3u);
    EXPECT_EQ(boxes.questions[2], "Retry again?");
  }
  EXPECT_EQ(gWarningDialog, nullptr);
  EXPECT_EQ(gOKCancelDialog, nullptr);
}

TEST(ProgramName, IsViewer) {
  EXPECT_STREQ(GetProgramName(), "Viewer");
}
