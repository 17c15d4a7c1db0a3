// Feature names of the help tags and when tags are shown.

#include <gtest/gtest.h>

#include "foundation/Translate.h"
#include "views/FeatureNames.h"

namespace {

TEST(FeatureNamesTest, GroupsDecideTheName) {
  struct Case {
    int32_t key, group;
    const char* name;
  };
  // The same key can name different features by group: 4110 is a tool in group 1 and a job command
  // in group 2. A key without a name in the given group, or a group such as 3 or -1, gives an
  // empty string.
  const Case cases[] = {
      {4133, 1, "Dot Gain"},
      {7133, 1, "Dot Gain"},
      {4110, 1, "Zoom Area Tool"},
      {4110, 2, "Approve Job"},
      {1316, 2, "Delete Job"},
      {1316, 1, ""},
      {9, 0, "Color/Density Aperture"},
      {138, 0, "Min Ink Limit Color"},
      {609, 1, "Paper Color"},
      {617, 1, "Paper Color"},
      {618, 1, ""},
      {21101, 1, "Cylinder Seam"},
      {24101, 1, ""},
      {24100, 1, "Flip Paper"},
      {1131, 2, "Paper Color"},
      {126, 3, ""},
      {126, -1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFeatureName(c.key, c.group), c.name) << c.key;
}

TEST(FeatureNamesTest, NamesAreTranslatedOnEachCall) {
  EXPECT_EQ(GetFeatureName(4104, FeatureGroup::kGraphicId), "Hand Tool");
  // Each line holds the English name, a tab and the translation.
  LoadTranslationsFromText("Hand Tool\tHandverktøy\n");
  EXPECT_EQ(GetFeatureName(4104, FeatureGroup::kGraphicId), "Handverktøy");
  // The loaded table is shared by later calls, so it is cleared before other tests look up names.
  ClearTranslations();
  EXPECT_EQ(GetFeatureName(4104, FeatureGroup::kGraphicId), "Hand Tool");
}

TEST(FeatureNamesTest, TagsNeedANewEnoughToolboxAndSystem) {
  // The versions are global state, so they are saved here and restored after the cases.
  const SystemVersions saved = GetSystemVersions();
  EXPECT_TRUE(HelpTagsAvailable());
  struct Case {
    uint32_t toolbox, system;
    bool available;
  };
  // The toolbox must be at least 0x141. The system check is no plain minimum: 0x1000 to 0x100F are
  // refused, yet 0x0922 and 0 pass.
  const Case cases[] = {{0x140, 0x1010, false}, {0x141, 0x1004, false}, {0x141, 0x1000, false},
                        {0x141, 0x100F, false}, {0x141, 0x1010, true},  {0x141, 0x0922, true},
                        {0, 0, false},          {0x141, 0, true}};
  for (const Case& c : cases) {
    SetSystemVersions({c.toolbox, c.system});
    // EXPECT lets the loop go on after a failure, so the restore below is still reached.
    EXPECT_EQ(HelpTagsAvailable(), c.available) << std::hex << c.toolbox << " " << c.system;
  }
  SetSystemVersions(saved);
}

}  // namespace
