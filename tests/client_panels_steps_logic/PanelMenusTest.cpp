// The menu rules the step panels share: a menu of one string record, the
// other workflows tagged with their ids, and a stale stored choice (also
// one read back from a field too short for its title).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Client/panels/common/logic/PanelMenus.h"
#include "Common/Workflows/WorkflowDB.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace panelmenu;

namespace {

std::vector<std::string> Titles(const MenuItems& items) {
  std::vector<std::string> titles;
  for (const MenuItem& item : items) titles.push_back(item.title);
  return titles;
}

TEST(PanelMenus, StringRecordUpToItsEnd) {
  CActionParamList params;
  const std::vector<uint8_t> blob =
      wftest::RecordsBlob(16, {{"Profile A", "Profile B"}, {"List 1", "List 2", "List 3"}, {}});
  ASSERT_EQ(params.SetParamBlob(blob.data(), blob.size()), 0);
  EXPECT_EQ(Titles(ItemsFromStringRecord(params, 1)),
            (std::vector<std::string>{"Profile A", "Profile B"}));
  EXPECT_EQ(Titles(ItemsFromStringRecord(params, 2)),
            (std::vector<std::string>{"List 1", "List 2", "List 3"}));
  // An empty record, a record beyond the last and no blob at all: no items.
  EXPECT_TRUE(ItemsFromStringRecord(params, 3).empty());
  EXPECT_TRUE(ItemsFromStringRecord(params, 4).empty());
  EXPECT_TRUE(ItemsFromStringRecord(params, 0).empty());
  CActionParamList none;
  EXPECT_TRUE(ItemsFromStringRecord(none, 1).empty());
}

TEST(PanelMenus, OtherWorkflowsTaggedWithTheirIds) {
  CWorkflowDB db;
  db.AddWorkflow(std::make_unique<CWorkflow>("Rejects", 9, 0, false, 0, 0));
  db.AddWorkflow(std::make_unique<CWorkflow>("Edited", 1, 0, false, 0, 0));
  db.AddWorkflow(std::make_unique<CWorkflow>("Archive", 7, 0, false, 0, 0));
  const MenuItems items = OtherWorkflowItems(db, "Edited");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].title, "Archive");
  EXPECT_EQ(items[0].tag, 7);
  EXPECT_EQ(items[1].title, "Rejects");
  EXPECT_EQ(items[1].tag, 9);
  // The comparison is exact: a name that differs in case is another
  // workflow's.
  EXPECT_EQ(OtherWorkflowItems(db, "edited").size(), 3u);
}

TEST(PanelMenus, StaleChoiceGivesTheFirstItemToStore) {
  const MenuItems items = {{"Archive", 7}, {"Rejects", 9}};
  struct Case {
    const char* stored;
    int index;
    bool storeFirst;
  };
  const Case byTitle[] = {
      {"Rejects", 1, false}, {"Gone", 0, true}, {"", 0, true}, {"rejects", 0, true}};
  for (const Case& c : byTitle) {
    const StoredChoice choice = ChooseByTitle(items, c.stored);
    EXPECT_EQ(choice.index, c.index) << c.stored;
    EXPECT_EQ(choice.storeFirst, c.storeFirst) << c.stored;
  }
  EXPECT_EQ(ChooseByTag(items, 9).index, 1);
  EXPECT_FALSE(ChooseByTag(items, 9).storeFirst);
  EXPECT_TRUE(ChooseByTag(items, -1).storeFirst);
  // An empty menu selects and stores nothing.
  EXPECT_EQ(ChooseByTitle({}, "Archive").index, -1);
  EXPECT_FALSE(ChooseByTitle({}, "Archive").storeFirst);
  EXPECT_FALSE(ChooseByTag({}, 7).storeFirst);
}

// A title longer than its field is stored cut short; filled again, the menu
// finds the chosen title, not the first one (which the panel would store in
// its place: the media sizes of 32 characters became the first size).
TEST(PanelMenus, TitleCutByItsFieldIsFoundAgain) {
  const stepparams::Text& sizeField = CLayoutOutputParams::kMediaSizeName;
  const MenuItems sizes = {{"Sheet (Auto/User-defined)", 0},
                           {"335x485mm (13 3/16 x19 1/16 in)", 0},
                           {"335x485mm (13 3/16 x 19 1/16 in)", 0},
                           {"459x525mm (18 1/16 x20 11/16in)", 0},
                           {"459x525mm (18 1/16 x20 11/16 in)", 0}};
  for (size_t i = 0; i < sizes.size(); ++i) {
    stepparams::Area area{};
    CStepParams(area).Set(sizeField, sizes[i].title.c_str());
    const std::string stored = CStepParams(area).Get(sizeField);
    const StoredChoice choice = ChooseByTitle(sizes, stored, sizeField);
    EXPECT_EQ(choice.index, static_cast<int>(i)) << sizes[i].title;
    EXPECT_FALSE(choice.storeFirst) << sizes[i].title;
  }
  // Only a text that fills the field stands for a longer title: a shorter
  // beginning is a stale choice. A title equal to the stored text wins over
  // a longer one cut to it, and a field without a terminator keeps all its
  // bytes.
  const stepparams::Text four{0, 4};
  const stepparams::Text fullFour{0, 4, stepparams::TextRule::kFull};
  const struct {
    MenuItems items;
    const char* stored;
    const stepparams::Text& field;
    int index;
    bool storeFirst;
  } cases[] = {
      {sizes, "335x485mm", sizeField, 0, true},
      {{{"A4", 0}, {"Letter", 0}}, "Let", four, 1, false},
      {{{"Letter", 0}, {"Let", 0}}, "Let", four, 1, false},
      {{{"A4", 0}, {"Letter", 0}}, "Lett", four, 0, true},
      {{{"A4", 0}, {"Letter", 0}}, "Lett", fullFour, 1, false},
      {{{"A4", 0}, {"Letter", 0}}, "Let", fullFour, 0, true},
  };
  for (const auto& c : cases) {
    const StoredChoice choice = ChooseByTitle(c.items, c.stored, c.field);
    EXPECT_EQ(choice.index, c.index) << c.stored;
    EXPECT_EQ(choice.storeFirst, c.storeFirst) << c.stored;
  }
}

TEST(PanelMenus, AskingForAnUnknownActionIsRefused) {
  CWFActionDB catalogue;
  EXPECT_EQ(AskForCurrentParameters(catalogue, 16u << 16 | 1), CWFActionDB::kUnknownAction);
}

}  // namespace
