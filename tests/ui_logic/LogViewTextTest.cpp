// The log viewer's text over a fixture log: every filter item and every
// sort item against an expected file, items chosen again, an empty log.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/logic/LogViewText.h"

namespace {

using viewer::CLogViewText;

// Operators and sites out of order, two entries per operator, each kind of
// event, failed and successful log-ons among them.
void FillLog(CLogEventList& log) {
  // The order of these calls is the log order that the tests rely on. Carol and alice each return
  // after another operator, so entries of one operator are not all adjacent, and the failure at
  // North comes before the one at South.
  log.SetOperator("carol");
  log.RecordLogonAttempt("North", "carol");
  log.RecordLogonFailed("North");
  log.SetOperator("alice");
  log.RecordLogonAttempt("South", "alice");
  log.RecordLogonSucceeded("South");
  log.RecordUserAdded("South", "dave");
  log.SetOperator("carol");
  log.RecordLogonSucceeded("North");
  log.RecordJobEvent(kLogViewedJob, "North", "Job 12 page 1");
  log.SetOperator("bob");
  log.RecordUserEdited("East", "dave");
  log.RecordUserDeleted("East", "erin");
  log.RecordJobEvent(kLogDeletedJob, "East", "Job 3");
  log.RecordJobEvent(kLogOutputJob, "East", "Job 4");
  log.SetOperator("alice");
  log.RecordSiteAdded("West");
  log.RecordSiteEdited("West");
  log.RecordSiteDeleted("West");
  log.RecordLogonFailed("South");
}

// Reads in binary so that line ends are compared unchanged. A file that cannot be opened gives an
// empty string, and the comparison then fails.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(LogViewText, EachFilterAndSortItemShowsItsEntries) {
  CLogEventList log;
  FillLog(log);
  CLogViewText view;
  view.Show(&log);
  std::string all;
  const auto filters = CLogViewText::FilterItems();
  // The count is checked before the loop because items run from 1 to 13 and index the names at
  // item - 1.
  ASSERT_EQ(filters.size(), 13u);
  for (int32_t item = 1; item <= 13; ++item) {
    view.ChooseFilterItem(item);
    all += "=== filter " + filters[item - 1] + " ===\n" + view.Text();
  }
  // Goes back to the first filter, so that each sort order is shown under the same one.
  view.ChooseFilterItem(1);
  const auto sorts = CLogViewText::SortItems();
  ASSERT_EQ(sorts.size(), 4u);
  for (int32_t item = 1; item <= 4; ++item) {
    view.ChooseSortItem(item);
    all += "=== sort " + sorts[item - 1] + " ===\n" + view.Text();
  }
  const std::string path = std::string(PREPRESS_SOURCE_DIR) + "/tests/ui_logic/data/log-views.txt";
  // With this variable set, the expected file is rewritten from the present output. The temporary
  // stream closes at the end of its statement, so the file is complete before it is read back
  // below.
  if (std::getenv("PREPRESS_UPDATE_GOLDENS") != nullptr)
    std::ofstream(path, std::ios::binary) << all;
  EXPECT_EQ(all, ReadFile(path));
}

TEST(LogViewText, TheSameItemAgainRebuildsNothingAndAnEmptyLogStaysEmpty) {
  CLogEventList log;
  FillLog(log);
  CLogViewText view;
  view.Show(&log);
  EXPECT_EQ(view.FilterItem(), 1);
  // Sort item 0 means that none has been chosen yet, while the filter starts on item 1.
  EXPECT_EQ(view.SortItem(), 0);
  const int32_t refills = view.Refills();
  EXPECT_FALSE(view.ChooseFilterItem(1));
  EXPECT_FALSE(view.ChooseFilterItem(14));
  EXPECT_TRUE(view.ChooseSortItem(3));
  EXPECT_FALSE(view.ChooseSortItem(3));
  EXPECT_FALSE(view.ChooseSortItem(0));
  // Of the five calls only the first choice of sort item 3 changes anything. Filter 1 was already
  // set, sort 3 was repeated, and 14 and 0 lie outside the menus, so one refill is counted.
  EXPECT_EQ(view.Refills(), refills + 1);
  // Failed log-ons are the entries recorded as failed, in log order.
  EXPECT_TRUE(view.ChooseSortItem(1));
  EXPECT_TRUE(view.ChooseFilterItem(6));
  EXPECT_EQ(view.Text().find("Logon Succeeded"), std::string::npos);
  EXPECT_NE(view.Text().find("Logon Failed"), std::string::npos);
  // Carol's failure at North was recorded before alice's at South, so North has to appear first in
  // the text.
  const size_t north = view.Text().find("Site: North");
  const size_t south = view.Text().find("Site: South");
  EXPECT_NE(north, std::string::npos);
  EXPECT_LT(north, south);

  CLogEventList empty;
  CLogViewText none;
  none.Show(&empty);
  // With no entries, each filter must give an empty text, without headings or blank lines.
  for (int32_t item = 1; item <= 13; ++item) {
    none.ChooseFilterItem(item);
    EXPECT_EQ(none.Text(), "");
  }
}

}  // namespace
