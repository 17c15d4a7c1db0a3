// The multi-selection lists over Ghostscript jobs of two page formats:
// which jobs each list shows, moving jobs between them, the buttons' rules
// and what OK reports to the core.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/CoreHelper.h"
#include "tests/ui_logic/GhostscriptJobs.h"
#include "ui/logic/MultiSelectionLists.h"

namespace {

// Records each job the lists report.
class Reports : public CCoreHelper {
 public:
  void SetProgress(bool, int64_t, int64_t) override {}
  void SelectJob(int32_t index, bool notFirst, bool isLast) override {
    calls.push_back(std::to_string(index) + (notFirst ? " more" : " first") +
                    (isLast ? " last" : ""));
  }
  std::vector<std::string> calls;
};

std::vector<std::string> Names(const viewer::CMultiSelectionLists& lists,
                               const std::vector<int32_t>& jobs) {
  std::vector<std::string> names;
  for (int32_t job : jobs) names.push_back(lists.JobName(job));
  return names;
}

using Strings = std::vector<std::string>;

// The wider "Poster" differs from the four square jobs.
GhostscriptJobs& Jobs() {
  static GhostscriptJobs jobs(
      {{"Brochure", 72}, {"Card", 72}, {"Flyer", 72}, {"Leaflet", 72}, {"Poster", 144}});
  return jobs;
}

TEST(MultiSelection, AJobOfItsOwnFormatIsChosenAlone) {
  GhostscriptJobs& gs = Jobs();
  ASSERT_TRUE(gs.ok);
  gs.Open({"Poster"});
  viewer::CMultiSelectionLists lists;
  lists.SetJobManager(gs.jobs.get(), gs.Job("Poster"));
  lists.Fill();
  EXPECT_EQ(Names(lists, lists.Chosen()), Strings{"Poster"});
  EXPECT_TRUE(lists.Available().empty());
  EXPECT_FALSE(viewer::CMultiSelectionLists::CanRemove(1));
  Reports ok;
  lists.ReportSelection(ok);
  EXPECT_EQ(ok.calls, Strings{std::to_string(gs.Job("Poster")) + " first last"});

  gs.Open({});  // a current job that is not open is not reported
  lists.SetJobManager(gs.jobs.get(), gs.Job("Poster"));
  lists.Fill();
  Reports none;
  lists.ReportSelection(none);
  EXPECT_TRUE(none.calls.empty());
}

TEST(MultiSelection, JobsMoveBetweenTheListsInTheirOrder) {
  GhostscriptJobs& gs = Jobs();
  ASSERT_TRUE(gs.ok);
  gs.Open({"Flyer", "Card"});
  viewer::CMultiSelectionLists lists;
  lists.SetJobManager(gs.jobs.get(), gs.Job("Flyer"));
  lists.Fill();
  EXPECT_EQ(Names(lists, lists.Chosen()), (Strings{"Flyer", "Card"}));
  EXPECT_EQ(Names(lists, lists.Available()), (Strings{"Brochure", "Leaflet"}));

  // Both available rows, selected from the bottom up, keep the list's order.
  EXPECT_EQ(lists.Add({2, 1}), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(Names(lists, lists.Chosen()), (Strings{"Flyer", "Card", "Brochure", "Leaflet"}));
  EXPECT_TRUE(lists.Available().empty());

  // The current job's row stays.
  EXPECT_EQ(lists.Remove({1, 2}), (std::vector<int32_t>{1}));
  EXPECT_EQ(Names(lists, lists.Chosen()), (Strings{"Flyer", "Brochure", "Leaflet"}));
  EXPECT_EQ(Names(lists, lists.Available()), Strings{"Card"});
  EXPECT_FALSE(lists.IsChosen(gs.Job("Card")));
  EXPECT_TRUE(lists.IsChosen(gs.Job("Leaflet")));
  EXPECT_TRUE(viewer::CMultiSelectionLists::CanRemove(2));
  EXPECT_FALSE(viewer::CMultiSelectionLists::CanAdd(0));

  // In job order: the first call alone, the last chosen job marked.
  Reports ok;
  lists.ReportSelection(ok);
  const std::string b = std::to_string(gs.Job("Brochure"));
  const std::string f = std::to_string(gs.Job("Flyer"));
  const std::string l = std::to_string(gs.Job("Leaflet"));
  EXPECT_EQ(ok.calls, (Strings{b + " first", f + " more", l + " more last"}));
  // The open marks are the core's to change.
  EXPECT_EQ(gs.jobs->GetJob(gs.Job("Card"))->open, 1);
  EXPECT_EQ(gs.jobs->GetJob(gs.Job("Leaflet"))->open, 0);
}

TEST(MultiSelection, NoJobsNoRows) {
  viewer::CMultiSelectionLists lists;
  lists.SetJobManager(nullptr, 0);
  lists.Fill();
  EXPECT_TRUE(lists.Chosen().empty());
  Reports ok;
  lists.ReportSelection(ok);
  EXPECT_TRUE(ok.calls.empty());
  GhostscriptJobs& gs = Jobs();
  lists.SetJobManager(gs.jobs.get(), -1);  // an empty job popup
  lists.Fill();
  EXPECT_TRUE(lists.Chosen().empty());
  EXPECT_TRUE(lists.Available().empty());
}

}  // namespace
