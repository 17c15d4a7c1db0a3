// Selection sets (validity of stored sets, defaults, look-ups) and file-name
// filters (defaults, client and fallback slots, ids).

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/SelectionSets.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"

using platform::ScratchVolume;

namespace {

class SelectionSetsTest : public ::testing::Test {
 protected:
  ScratchVolume vol{"Sel"};
  CDataBase db{"Sel:Viewer:Data:"};
};

// Fills every rectangle whatever the count, and checks neither count nor index, so the tests can
// build sets that loading must refuse. Rectangle i has left i and right 3 + i, which lets a reader
// tell from a value which one it got.
SSelectionSet SetWith(const char* name, int32_t count, int32_t current) {
  SSelectionSet set;
  set.SetName(name);
  set.selection.count = count;
  set.selection.current = current;
  for (int32_t i = 0; i < SelectionRectList::kCapacity; ++i)
    set.selection.rects[i] = {1.0 * i, 2.0, 3.0 + i, 4.0};
  return set;
}

TEST_F(SelectionSetsTest, OnlyValidStoredSetsAreLoaded) {
  struct Case {
    const char* what;
    SSelectionSet set;
    bool loaded;
  };
  // The bad coordinate is in the last of the three counted rectangles, so a check that stops early
  // would miss it. In `beyondCount` the bad one is the first past the count, and must be ignored.
  SSelectionSet negative = SetWith("negative", 3, 0);
  negative.selection.rects[2].top = -0.5;
  SSelectionSet nan = SetWith("nan", 1, 0);
  nan.selection.rects[0].right = std::nan("");
  SSelectionSet beyondCount = SetWith("junk beyond the count", 1, -1);
  beyondCount.selection.rects[1].left = -100.0;
  std::vector<Case> cases = {
      {"59 rectangles", SetWith("full", 59, -1), true},
      {"60 rectangles", SetWith("over", 60, -1), false},
      {"index equal to the count", SetWith("index", 3, 3), false},
      {"index below -1", SetWith("low index", 3, -2), false},
      {"negative count", SetWith("negative count", -1, -1), false},
      {"negative coordinate", negative, false},
      {"NaN coordinate", nan, false},
      {"junk beyond the count", beyondCount, true},
      {"empty", SetWith("empty", 0, -1), true},
  };
  // The sets are stored under consecutive numbers with the refused ones in between. Loading has to
  // skip those and go on, or the two valid sets at the end would be lost.
  for (size_t i = 0; i < cases.size(); ++i) {
    std::array<uint8_t, kSelectionSetSize> bytes{};
    cases[i].set.ToRecord(bytes);
    ASSERT_TRUE(db.WriteSelectionSet(bytes, static_cast<int32_t>(i)));
  }
  // A 32-character name fills its field without a terminator.
  std::array<uint8_t, kSelectionSetSize> longName{};
  // The name field is bytes 16 to 47. With all 32 filled there is no room for a terminator, and
  // the set must be refused rather than cut short; that is why it's missing from `expected`.
  SetWith("x", 0, -1).ToRecord(longName);
  std::fill(longName.begin() + 16, longName.begin() + 48, 'N');
  ASSERT_TRUE(db.WriteSelectionSet(longName, static_cast<int32_t>(cases.size())));

  CSelectionList list;
  list.Init(&db);
  std::vector<std::string> kept;
  for (int32_t i = 0; i < list.GetCount(); ++i) kept.push_back(list.GetSet(i).name);
  std::vector<std::string> expected;
  for (const auto& c : cases)
    if (c.loaded) expected.push_back(c.set.name);
  EXPECT_EQ(kept, expected);
  // The stored layout: name at 16, the rectangle block at 48.
  std::array<uint8_t, kSelectionSetSize> bytes{};
  ASSERT_TRUE(db.ReadSelectionSet(bytes, 0));
  // Count and index are at 48 and 52, and the rectangles start at 60 with 32 bytes each. The right
  // edge is 16 bytes into a rectangle, so the last one's is at 60 + 58 * 32 + 16 = 1932 and holds
  // 61.
  RecordReader r(bytes);
  EXPECT_EQ(r.I32(48), 59);
  EXPECT_EQ(r.I32(52), -1);
  EXPECT_EQ(r.F64(60 + 58 * 32 + 16), 3.0 + 58);
}

TEST_F(SelectionSetsTest, NothingStoredGivesDefaultAndNewAndLookUpsFallBackToTheFirst) {
  CSelectionList list;
  list.Init(&db);
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetSet(0).name, "Default");
  EXPECT_STREQ(list.GetSet(1).name, "<New...>");
  EXPECT_EQ(list.GetSet(1).selection.current, -1);
  // Compares addresses, not contents: an index out of range on either side gives the first set
  // itself. Inserting and removing have no such fallback and return false.
  EXPECT_EQ(&list.GetSet(-1), &list.GetSet(0));
  EXPECT_EQ(&list.GetSet(2), &list.GetSet(0));
  EXPECT_FALSE(list.InsertSet(3, SSelectionSet()));
  EXPECT_FALSE(list.RemoveSet(2));

  // Saved sets come back; the defaults are not recreated.
  SSelectionSet mine = SetWith("mine", 2, 1);
  // Goes between the two defaults, so the saved order is "Default", "mine", "<New...>". Reloading
  // must give these three and not add the defaults a second time.
  ASSERT_TRUE(list.InsertSet(1, mine));
  ASSERT_TRUE(list.Save());
  CSelectionList again;
  again.Init(&db);
  ASSERT_EQ(again.GetCount(), 3);
  EXPECT_STREQ(again.GetSet(1).name, "mine");
  EXPECT_EQ(again.GetSet(1).selection.rects[1].right, 4.0);
}

// The field has 32 bytes, one of them for the terminator, so 31 characters fit. A refused name
// leaves the earlier one unchanged.
TEST(SelectionSet, NamesAreBoundedToTheirField) {
  SSelectionSet set;
  EXPECT_TRUE(set.SetName(std::string(31, 'a').c_str()));
  EXPECT_FALSE(set.SetName(std::string(32, 'b').c_str()));
  EXPECT_EQ(std::string(set.name), std::string(31, 'a'));
  EXPECT_TRUE(set.IsValid());
}

TEST_F(SelectionSetsTest, NothingStoredGivesTheSevenDefaultFilters) {
  CFilterList filters("%j.tif[f]");
  filters.Init(&db);
  ASSERT_EQ(filters.GetCount(), 7);
  const char* names[] = {"All TIFF Files",    "All LEN Files",       "All PDI Files",
                         "Hqn TIFFs (CMYK)",  "Hqn TIFFs (Pantone)", "Dantex TIFF Files",
                         "Scanner TIFF Files"};
  for (int32_t i = 0; i < 7; ++i) {
    EXPECT_EQ(filters.GetFilter(i).id, i);
    EXPECT_STREQ(filters.GetFilter(i).name, names[i]);
  }
  EXPECT_STREQ(filters.GetFilter(4).pattern, "[%p]%j%1-c=\"[Pantone %i%t][%1{cmyk}t]\"%2i.tif[f]");
  // The default ids run from 0 to 6, so the next free one is 7.
  EXPECT_EQ(filters.GetNextId(), 7);
  // Index 7 and beyond give the fallback filter.
  EXPECT_EQ(filters.GetFilter(7).id, -1);
  EXPECT_STREQ(filters.GetFilter(7).pattern, "%j.tif[f]");
  // A list that was never initialised is empty, so even index 0 gives the fallback, here with the
  // pattern used when the constructor gets none.
  EXPECT_STREQ(CFilterList().GetFilter(0).pattern, "*.*");
}

TEST(FilterList, ClientFilterSlot) {
  // Index -1 addresses a slot outside the list. Whether its filter counts is a separate flag,
  // which InsertFilter sets, RemoveFilter clears and SetFilter leaves alone; look-ups by id
  // respect the flag.
  CFilterList filters;
  SFilterRecord client;
  client.SetId(3);
  client.SetName("PDI Client Filter");
  client.SetPattern("%j.pdi");
  SFilterRecord out;

  EXPECT_EQ(&filters.GetFilter(-1), &filters.GetFilter(-1));
  EXPECT_STREQ(filters.GetFilter(-1).name, "");  // the slot, even when unset
  filters.SetFilter(-1, client);                 // fills the slot, flag unchanged
  EXPECT_FALSE(filters.HasClientFilter());
  EXPECT_FALSE(filters.FindFilterById(3, &out));
  // Without a client filter, -1 finds nothing: the fallback filter, whose
  // id is -1 too, is not one an input can name.
  EXPECT_FALSE(filters.FindFilterById(-1, &out));

  ASSERT_TRUE(filters.InsertFilter(-1, client));
  EXPECT_TRUE(filters.HasClientFilter());
  ASSERT_TRUE(filters.FindFilterById(3, &out));
  EXPECT_STREQ(out.name, "PDI Client Filter");

  SFilterRecord listed;
  listed.SetId(3);
  listed.SetName("listed");
  listed.SetPattern("%j");
  // The list accepts an id that the client slot already uses, so the look-up order decides which
  // filter is found.
  ASSERT_TRUE(filters.InsertFilter(0, listed));
  ASSERT_TRUE(filters.FindFilterById(3, &out));
  EXPECT_STREQ(out.name, "listed");  // the list wins

  // The remote client's filter carries id -1, which finds it while it is set.
  SFilterRecord remote;
  remote.SetName("TIFF Client Filter");
  remote.SetPattern("%j.tif");
  // Inserting at -1 again replaces the earlier client filter. `remote` never had SetId called and
  // so still has the initial id -1.
  ASSERT_TRUE(filters.InsertFilter(-1, remote));
  ASSERT_TRUE(filters.FindFilterById(-1, &out));
  EXPECT_STREQ(out.name, "TIFF Client Filter");

  EXPECT_TRUE(filters.RemoveFilter(-1));
  EXPECT_FALSE(filters.HasClientFilter());
  EXPECT_FALSE(filters.FindFilterById(-1, &out));
  EXPECT_FALSE(filters.InsertFilter(-2, client));
  EXPECT_FALSE(filters.RemoveFilter(-2));
  // The list holds one filter, so index 1 is just past its end.
  EXPECT_FALSE(filters.RemoveFilter(1));
}

// The name is checked before the pattern and a call warns at most once, so three calls give two
// warnings. A pattern of 128 characters is refused and the old one kept.
TEST(FilterRecord, ValidateWarnsAboutTheFirstMissingText) {
  CScriptedMessageBoxes boxes;
  SFilterRecord filter;
  EXPECT_FALSE(filter.Validate());
  filter.SetName("n");
  EXPECT_FALSE(filter.Validate());
  filter.SetPattern("%j");
  EXPECT_TRUE(filter.Validate());
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{"Please enter a Filter Name",
                                                      "Please enter a Filter String"}));
  EXPECT_FALSE(filter.SetPattern(std::string(128, 'p').c_str()));
  EXPECT_STREQ(filter.pattern, "%j");
}

}  // namespace
