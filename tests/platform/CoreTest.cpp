#include <gtest/gtest.h>

#include "platform/core/CoreHelper.h"
#include "platform/core/MessageBoxes.h"
#include "platform/core/ProgramName.h"
#include "platform/core/Scripted.h"

TEST(CoreHelper, DefaultDoesNothingAndScriptedRecords) {
  CMacCoreHelper::Yield();  // the default helper: harmless
  CMacCoreHelper::YieldToEvents();
  EXPECT_FALSE(CMacCoreHelper::IsMainThread());
  EXPECT_FALSE(CMacCoreHelper::PostDeferredWarning("nobody keeps this"));
  EXPECT_FALSE(CMacCoreHelper::HasDeferredWarning());
  {
    CScriptedCoreHelper helper;
    CMacCoreHelper::Yield();
    CMacCoreHelper::Yield();
    CMacCoreHelper::YieldToEvents();
    CMacCoreHelper::SetModalState(true);
    EXPECT_TRUE(CMacCoreHelper::IsModal());
    CMacCoreHelper::SetModalState(false);
    EXPECT_TRUE(CMacCoreHelper::IsMainThread());
    EXPECT_FALSE(CMacCoreHelper::PostDeferredWarning("later"));
    EXPECT_EQ(helper.yields, 2);
    EXPECT_EQ(helper.eventYields, 1);
    EXPECT_EQ(helper.modalChanges, (std::vector<bool>{true, false}));
    EXPECT_EQ(helper.deferredWarnings, std::vector<std::string>{"later"});
    std::vector<std::string> texts;
    std::vector<CMacCoreHelper::LeftOut> leftOut;
    EXPECT_TRUE(CMacCoreHelper::TakeDeferredWarning(texts, leftOut));
    EXPECT_EQ(texts, std::vector<std::string>{"later"});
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

// Warnings posted before the pending one is shown (a remote commit that
// refuses two page files names both) join it in one box: the second replaced
// the first, and the first file was never named. A text already pending is
// not repeated. The box holds whole texts up to its limit; the texts past it
// are counted by their first lines, so that 130 missing pages are not cut
// off in the middle of a path with nothing said of the rest.
TEST(CoreHelper, DeferredWarningsPendingTogetherAreShownTogether) {
  const std::string longPath = "WorkSpace Folder doesn't exist: " + std::string(600, 'x');
  const std::string first = "Corrupt PDI file (width/height).\r  Root:Job:Cut.cyn";
  const std::string second = "Unknown image type (signature).\r  Root:Job:Bad.cyn";
  CMacCoreHelper::SetDeferredWarning(first.c_str());
  CMacCoreHelper::SetDeferredWarning(second.c_str());
  CMacCoreHelper::SetDeferredWarning(first.c_str());
  CMacCoreHelper::SetDeferredWarning(longPath.c_str());
  EXPECT_TRUE(CMacCoreHelper::HasDeferredWarning());
  std::vector<std::string> texts;
  std::vector<CMacCoreHelper::LeftOut> leftOut;
  EXPECT_TRUE(CMacCoreHelper::TakeDeferredWarning(texts, leftOut));
  EXPECT_EQ(texts, (std::vector<std::string>{first, second, longPath}));
  EXPECT_TRUE(leftOut.empty());
  EXPECT_FALSE(CMacCoreHelper::TakeDeferredWarning(texts, leftOut));
  EXPECT_FALSE(CMacCoreHelper::HasDeferredWarning());
  // Shown, the next one starts a box of its own.
  CMacCoreHelper::SetDeferredWarning(second.c_str());
  EXPECT_TRUE(CMacCoreHelper::TakeDeferredWarning(texts, leftOut));
  EXPECT_EQ(texts, std::vector<std::string>{second});

  // 130 missing pages, each named once more, and another fault after them.
  const auto missing = [](int page) {
    return "Image doesn't exist!\r  share:Jobs:J77:" + std::string(200, 'p') +
           std::to_string(page) + ".tif";
  };
  for (int round = 0; round < 2; ++round)
    for (int page = 21; page <= 150; ++page)
      CMacCoreHelper::SetDeferredWarning(missing(page).c_str());
  CMacCoreHelper::SetDeferredWarning(second.c_str());
  EXPECT_TRUE(CMacCoreHelper::TakeDeferredWarning(texts, leftOut));
  size_t bytes = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], missing(21 + static_cast<int>(i)));
    bytes += texts[i].size();
  }
  EXPECT_LE(bytes, CMacCoreHelper::kDeferredTextLimit);
  ASSERT_GT(texts.size(), 10u);
  ASSERT_EQ(leftOut.size(), 2u);
  EXPECT_EQ(leftOut[0].title, "Image doesn't exist!");
  EXPECT_EQ(leftOut[0].count, 130 - texts.size());
  EXPECT_EQ(leftOut[1].title, "Unknown image type (signature).");
  EXPECT_EQ(leftOut[1].count, 1u);
  // The next box counts from nothing.
  CMacCoreHelper::SetDeferredWarning(first.c_str());
  EXPECT_TRUE(CMacCoreHelper::TakeDeferredWarning(texts, leftOut));
  EXPECT_TRUE(leftOut.empty());
}

TEST(MessageBoxes, MissingBoxesAnswerNegatively) {
  ASSERT_EQ(gWarningDialog, nullptr);
  EXPECT_FALSE(ShowWarningText("w"));
  EXPECT_FALSE(DeferWarningText("w"));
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
    EXPECT_EQ(boxes.okCancelQuestions,
              std::vector<std::string>{"Are you sure you want to delete?"});
    EXPECT_EQ(boxes.yesNoQuestions.size(), 2u);
    // Deferred through the core helper: one pending text.
    EXPECT_FALSE(DeferWarningText("from the task"));
    EXPECT_EQ(boxes.deferred, std::vector<std::string>{"from the task"});
  }
  EXPECT_EQ(gWarningDialog, nullptr);
  EXPECT_EQ(gOKCancelDialog, nullptr);
}

TEST(MessageBoxes, TextsAreShownWholeUpToTheLimitThenCutAtACharacter) {
  for (size_t length : {size_t{255}, size_t{256}, size_t{300}, kMessageBoxTextLimit}) {
    const std::string text(length, 'a');
    EXPECT_EQ(MessageBoxText(text.c_str()), text) << length;
  }
  // Over the limit: within it, ended with an ellipsis, no character split
  // (each "\xC3\xA9" is one character of two bytes).
  std::string accented;
  while (accented.size() < kMessageBoxTextLimit + 100) accented += "\xC3\xA9";
  const std::string shown = MessageBoxText(accented.c_str());
  EXPECT_LE(shown.size(), kMessageBoxTextLimit);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
  const std::string kept = shown.substr(0, shown.size() - 3);
  EXPECT_EQ(kept.size() % 2, 0u);
  EXPECT_EQ(accented.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(MessageBoxText(nullptr), "");
}

TEST(ProgramName, IsViewer) {
  EXPECT_STREQ(GetProgramName(), "Viewer");
}
