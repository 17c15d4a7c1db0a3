// The output options window's values: what a job's stored options open
// with, the page range check and when typing enables OK.

#include <gtest/gtest.h>

#include "Client/windows/logic/OutputOptionsRules.h"
#include "platform/alert/Alert.h"

namespace {

using outputoptions::CheckRange;
using outputoptions::TypingEnablesOK;
using OutputValues = outputoptions::Values;
using outputoptions::ValuesFromSettings;

TEST(OutputOptionsRules, StoredOptionsOpenWithUsableValues) {
  struct Case {
    const char* what;
    JobCommands::OutputSettings stored;
    const char *copies, *from, *to;
  };
  const Case cases[] = {
      {"never set",
       {.allPages = 1, .doCollate = 1, .doReversePages = 1, .pageCount = 3},
       "1",
       "1",
       "3"},
      {"last page 0 after page 5 of 3",
       {.copyCount = 2, .fromPage = 5, .toPage = 0, .pageCount = 3},
       "2",
       "5",
       "5"},
      {"a stored range",
       {.copyCount = 4, .fromPage = 2, .toPage = 3, .pageCount = 9},
       "4",
       "2",
       "3"},
      {"last page below first, count above",
       {.fromPage = 4, .toPage = 2, .pageCount = 9},
       "1",
       "4",
       "9"},
  };
  for (const Case& c : cases) {
    const OutputValues v = ValuesFromSettings(c.stored);
    EXPECT_EQ(v.copiesCount, c.copies) << c.what;
    EXPECT_EQ(v.fromPage, c.from) << c.what;
    EXPECT_EQ(v.toPage, c.to) << c.what;
    EXPECT_EQ(v.allPages, c.stored.allPages != 0) << c.what;
  }
}

TEST(OutputOptionsRules, RangeCheckCorrectsOrSwitchesToTheRange) {
  struct Case {
    const char *from, *to;
    uint32_t total;
    bool rangeMode;
    const char *newFrom, *newTo;
  };
  const Case cases[] = {
      {"2", "7", 9, true, "", ""},     // valid: range mode, texts untouched
      {"0", "7", 9, false, "1", "7"},  // first page 0: 1, all pages unchanged
      {"5", "2", 9, false, "5", "9"},  // last below first: the page count
      {"5", "2", 3, false, "5", "5"},  // and the first page when the count is below too
      {"", "", 4, false, "1", "4"},
  };
  for (const Case& c : cases) {
    const auto check = CheckRange(c.from, c.to, c.total);
    EXPECT_EQ(check.rangeMode, c.rangeMode) << c.from << "-" << c.to;
    EXPECT_EQ(check.fromPage, c.newFrom) << c.from << "-" << c.to;
    EXPECT_EQ(check.toPage, c.newTo) << c.from << "-" << c.to;
  }
}

TEST(OutputOptionsRules, TypingEnablesOKForAUsableRangeOrAllPages) {
  const OutputValues range{.fromPage = "2", .toPage = "5", .allPages = false};
  EXPECT_FALSE(TypingEnablesOK(false, "0", range));  // first page 0
  EXPECT_TRUE(TypingEnablesOK(false, "5", range));
  EXPECT_FALSE(TypingEnablesOK(false, "6", range));  // beyond the last page
  EXPECT_TRUE(TypingEnablesOK(true, "2", range));
  EXPECT_FALSE(TypingEnablesOK(true, "1", range));  // last below first
  const OutputValues all{.fromPage = "2", .toPage = "5", .allPages = true};
  EXPECT_TRUE(TypingEnablesOK(false, "0", all));
  EXPECT_EQ(outputoptions::WindowTitle(1042, false), "Output Options - Job Number 1042");
  // The title's words are the localised texts of their keys.
  platform::SetLocalizer([](const std::string& key, const std::string& fallback) {
    return key == "CLIENT_OUTPUT_OPTIONS"     ? std::string("Utdata")
           : key == "CLIENT_STRING_JobNumber" ? std::string("Jobbnummer")
                                              : fallback;
  });
  EXPECT_EQ(outputoptions::WindowTitle(1042, false), "Utdata - Jobbnummer 1042");
  platform::SetLocalizer({});
  EXPECT_EQ(outputoptions::IntValue(" 12abc"), 12);
  EXPECT_EQ(outputoptions::IntValue("99999999999"), INT32_MAX);
}

}  // namespace
