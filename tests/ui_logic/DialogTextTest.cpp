// Shortening texts to their cells (by characters, never inside one) and
// cutting typed texts to their fields.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ui/logic/DialogText.h"

namespace {

// Every character (UTF-8 sequence) is 10 pixels wide.
int TextWidth(const std::string& text) {
  int characters = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return characters * 10;
}

TEST(DialogText, TextsTooWideForTheirCellEndInAnEllipsis) {
  const std::string ellipsis = "\xE2\x80\xA6";
  struct Case {
    std::string text;
    int margin;
    int cell;
    std::string shown;
  } cases[] = {
      {"Plates", 4, 65, "Plates"},           // 64 < 65
      {"Plates", 4, 64, "Plat" + ellipsis},  // "Plate…" is still 64 wide
      {"Plates", 4, 40, "Pl" + ellipsis},
      {"Plates", 20, 10, "P" + ellipsis},                     // one character is left
      {"\xC3\x89t\xC3\xA9s", 2, 33, "\xC3\x89t" + ellipsis},  // two-byte letters stay whole
      {"", 2, 0, ""},
      {"P", 2, 5, ellipsis},
  };
  for (const Case& c : cases)
    EXPECT_EQ(viewer::ShortenToCell(c.text, c.margin, c.cell, TextWidth), c.shown) << c.text;
}

TEST(DialogText, TypedTextsAreCutAtCharacterBoundaries) {
  EXPECT_EQ(viewer::FieldText("abc", 128), "abc");
  EXPECT_EQ(viewer::FieldText("abcd", 4), "abc");
  EXPECT_EQ(viewer::FieldText("ab\xC3\xA9", 4), "ab");
  EXPECT_EQ(viewer::FieldText("abc", 0), "");
}

// The box of deferred warnings ends on the last whole text it holds and
// says, under the first line of the texts left out, how many more there
// are; texts past what the box shows are left out and counted too.
TEST(DialogText, DeferredWarningsLeftOutAreCounted) {
  const std::string p1 = "Image doesn't exist!\r  share:p1.tif";
  const std::string p2 = "Image doesn't exist!\r  share:p2.tif";
  const std::string bad = "File read error.\r  share:bad.tif";
  EXPECT_EQ(viewer::DeferredWarningText({p1}, {}), p1);
  EXPECT_EQ(viewer::DeferredWarningText({p1, p2}, {{.title = "Image doesn't exist!", .count = 117},
                                                   {.title = "File read error.", .count = 1}}),
            p1 + "\r\r" + p2 +
                "\r\rImage doesn't exist!\r  117 more are not listed here.\r\r"
                "File read error.\r  1 more is not listed here.");
  // A box of eight lines: the texts it cannot show join the count of
  // their first line; the first text stays whatever its size.
  const auto eightLines = [](const std::string& text) {
    return std::count(text.begin(), text.end(), '\r') + 1 <= 8;
  };
  const std::vector<std::string> three = {p1, bad, p2};
  EXPECT_EQ(viewer::DeferredWarningText(three, {{.title = "Image doesn't exist!", .count = 3}},
                                        eightLines),
            p1 + "\r\r" + bad + "\r\rImage doesn't exist!\r  4 more are not listed here.");
  EXPECT_EQ(viewer::DeferredWarningText(three, {}, [](const std::string&) { return false; }),
            p1 + "\r\rFile read error.\r  1 more is not listed here.\r\r"
                 "Image doesn't exist!\r  1 more is not listed here.");
}

}  // namespace
