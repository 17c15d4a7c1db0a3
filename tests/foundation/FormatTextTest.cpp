/*
 * Checks the exact text that a printf-like formatter and its PostScript string escaper produce.
 * The cases format into a char array or a std::string and compare the text, often with the
 * returned length, which leaves out the terminator. Ps collects the escaper's appended output in a
 * fresh string so that table cases compare whole literals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/Text.h"

namespace {

std::string Ps(const char* text) {
  std::string out;
  AppendPostScriptString(out, text);
  return out;
}

}  // namespace

TEST(FormatText, Conversions) {
  char d[128];
  EXPECT_EQ(FormatText(d, "%d", -42), 3u);
  EXPECT_STREQ(d, "-42");
  FormatText(d, "%03d", 7);
  EXPECT_STREQ(d, "007");
  // The 4 does not mean four digits as in printf: 255 comes out with eight.
  FormatText(d, "%04x", 255u);
  EXPECT_STREQ(d, "000000FF");
  FormatText(d, "%X", 0xDEADBEEFu);
  EXPECT_STREQ(d, "DEADBEEF");
  FormatText(d, "%f %f %F", 0.0, 1.5, 2.0);
  EXPECT_STREQ(d, "0.000000 1.5 2");
  FormatText(d, "a%qb%d", 5);  // unknown conversion: nothing, no argument taken
  EXPECT_STREQ(d, "ab5");
  FormatText(d, "%%PGBEndHeader:");
  EXPECT_STREQ(d, "%PGBEndHeader:");
  FormatText(d, "%s=%S|%i%I%D", "k", "v", 1, 2, 3);
  EXPECT_STREQ(d, "k=v|123");
  FormatText(d, "%05d", -42);
  EXPECT_STREQ(d, "-0042");
  FormatText(d, "100%");
  EXPECT_STREQ(d, "100");

  // "%c" writes its byte even when it is 0, and counts it.
  EXPECT_EQ(FormatText(d, "a%cb", 0), 3u);
  EXPECT_EQ(std::memcmp(d, "a\0b", 4), 0);
}

TEST(FormatText, PostScriptStringsEscapeWhatWouldBreakTheLiteral) {
  struct Case {
    const char* text;
    const char* literal;
  };
  // Balanced parentheses stay bare; in "((a)" only the unmatched first one gets a backslash.
  for (const Case& c : {
           Case{"a(b)c", "(a(b)c)"},
           Case{"a)b", "(a\\)b)"},
           Case{"a(b", "(a\\(b)"},
           Case{"((a)", "(\\((a))"},
           Case{"(a))", "((a)\\))"},
           Case{"", "()"},
           Case{"\t\\(x", "(\\t\\\\\\(x)"},
           Case{"l1\nl2\r", "(l1\\nl2\\r)"},
           Case{"\x01\x7F", "(\\001\\177)"},
           Case{"caf\xC3\xA9", "(caf\xC3\xA9)"},
       }) {
    EXPECT_EQ(Ps(c.text), c.literal) << c.text;
  }
  char d[64];
  EXPECT_EQ(FormatText(d, "/N %p def", "x)"), 12u);
  EXPECT_STREQ(d, "/N (x\\)) def");
}

TEST(FormatText, BoundedAndStringForms) {
  char d[6];
  EXPECT_EQ(FormatTextBounded(d, sizeof d, "%d-%d", 1234, 5678), 5u);
  EXPECT_STREQ(d, "1234-");
  // Five bytes fit before the terminator. After "abcd" one is left, so the two-byte UTF-8
  // character is dropped whole.
  EXPECT_EQ(FormatTextBounded(d, sizeof d, "abcd%s", "\xC3\xA9"), 4u);
  EXPECT_STREQ(d, "abcd");

  std::string s = "x";
  EXPECT_EQ(FormatTextAppend(s, " %d%%", 50), 4u);
  EXPECT_EQ(s, "x 50%");
}
