// The hot folder panel's sample job name, the kinds its matrices and
// custom-text fields store, the custom text kept and the system list walk.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Client/panels/hotfolder/logic/HotFolderRules.h"

using namespace hotfolder;

// The hyphens belong to the outer parts: a prefix that counts adds one after its text, a suffix
// that counts adds one before it, and the body adds none. Thus kinds -1, 2 and 4 give "-1464",
// while 2, 6 and 7 give an empty name.
TEST(HotFolderSample, NamesFromThePartKinds) {
  const SampleTexts texts;
  struct Case {
    NameParts parts;
    std::string sample;
  };
  const Case cases[] = {
      {{.prefixKind = 4, .bodyKind = 0, .suffixKind = 3}, "1464-My Sample Job-21-01-23 - 19:42"},
      // An empty custom text still adds its separator.
      {{.prefixKind = 5, .bodyKind = 1, .suffixKind = 6}, "-FileName.pdf"},
      {{.prefixKind = 6, .bodyKind = 5, .bodyText = "ABC", .suffixKind = 5, .suffixText = "X"},
       "ABC-X"},
      // Kind 2, nothing and invalid kinds add nothing.
      {{.prefixKind = 2, .bodyKind = 6, .suffixKind = 7}, ""},
      {{.prefixKind = -1, .bodyKind = 2, .suffixKind = 4}, "-1464"},
  };
  for (const Case& c : cases) EXPECT_EQ(SampleJobName(c.parts, texts), c.sample);
  // The body of kind 6 adds nothing, yet both hyphens stay: "Job-" and "-Job" make "Job--Job".
  EXPECT_EQ(
      SampleJobName({.prefixKind = 0, .bodyKind = 6, .suffixKind = 0}, {.job = "Job", .file = "f"}),
      "Job--Job");
}

TEST(HotFolderKinds, MatricesAndCustomFields) {
  struct Case {
    NamePart part;
    int32_t cell;
    bool fieldEmpty;
    int32_t kind;
    bool clears;
  };
  // An empty field turns cell 5 into kind 6 for the prefix, but the body keeps 5. Cell 6 stores 5
  // for both, and clears the field only for the prefix.
  const Case cases[] = {
      {NamePart::kPrefix, 5, true, 6, false}, {NamePart::kPrefix, 5, false, 5, false},
      {NamePart::kPrefix, 6, false, 5, true}, {NamePart::kSuffix, 3, true, 3, false},
      {NamePart::kBody, 5, true, 5, false},   {NamePart::kBody, 6, false, 5, false},
      {NamePart::kBody, 0, false, 0, false},
  };
  for (const Case& c : cases) {
    const MatrixChoice choice = KindFromMatrix(c.part, c.cell, c.fieldEmpty);
    EXPECT_EQ(choice.kind, c.kind) << c.cell;
    EXPECT_EQ(choice.clearField, c.clears) << c.cell;
  }
  EXPECT_EQ(KindFromCustomText(""), 6);
  EXPECT_EQ(KindFromCustomText("ABC"), 5);
  // Together these defaults make a name of the job name alone, since kind 6 adds neither text nor
  // hyphen.
  EXPECT_EQ(DefaultKind(NamePart::kPrefix), 6);
  EXPECT_EQ(DefaultKind(NamePart::kBody), 0);
  EXPECT_EQ(DefaultKind(NamePart::kSuffix), 6);
}

TEST(HotFolderKinds, CustomTextKeepsFifteenCharacters) {
  EXPECT_EQ(CustomTextKept("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(CustomTextKept("short"), "short");
  // Counted in characters, never cut inside one.
  const std::string accented = "\xC3\xA9";  // e acute
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += accented;
  // Sixteen characters of two bytes are 32 bytes; the fifteen kept are 30.
  EXPECT_EQ(CustomTextKept(sixteen), sixteen.substr(0, 30));
}

TEST(HotFolderLists, MenuEntriesSkipEmptyTextsAndEndAtTheFirstMissing) {
  const std::map<uint32_t, std::string> list = {
      {1, "Group by name"}, {2, ""}, {3, "Group by order"}};
  std::vector<uint32_t> asked;
  // An empty string and nullopt must stay distinct: the first is skipped, the second ends the
  // walk.
  const auto entry = [&](uint32_t i) -> std::optional<std::string> {
    asked.push_back(i);
    const auto it = list.find(i);
    if (it == list.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(MenuEntries(entry), (std::vector<std::string>{"Group by name", "Group by order"}));
  // Indexes start at 1, and the empty entry 2 does not stop the walk; the missing 4 is asked once
  // and nothing after it.
  EXPECT_EQ(asked, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(MenuEntries([](uint32_t) { return std::optional<std::string>(); }).empty());
}
