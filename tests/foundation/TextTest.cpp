#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Text.h"

namespace {

template <typename F>
std::string Real(F f, double value) {
  char buffer[64];
  const size_t length = f(buffer, value);
  EXPECT_EQ(length, std::strlen(buffer));
  return buffer;
}

}  // namespace

TEST(Text, BoundedCopiesNeverOverrunAndNeverSplitACharacter) {
  char field[8];
  std::memset(field, 'x', sizeof field);
  EXPECT_EQ(CopyTextBounded(field, sizeof field, "abcdefghij"), 7u);
  EXPECT_STREQ(field, "abcdefg");

  // "é" is two bytes: it must not be cut in half at the limit.
  EXPECT_EQ(CopyTextBounded(field, sizeof field, "abcdef\xC3\xA9z"), 6u);
  EXPECT_STREQ(field, "abcdef");
  EXPECT_EQ(CopyTextBounded(field, sizeof field, "abcde\xC3\xA9z"), 7u);
  EXPECT_STREQ(field, "abcde\xC3\xA9");

  std::strcpy(field, "ab");
  EXPECT_EQ(AppendTextBounded(field, sizeof field, "cdefghi"), 7u);
  EXPECT_STREQ(field, "abcdefg");
  EXPECT_EQ(AppendTextBounded(field, sizeof field, "more"), 7u);
  EXPECT_STREQ(field, "abcdefg");

  EXPECT_EQ(CopyTextBounded(field, 0, "abc"), 0u);
  EXPECT_EQ(CopyTextBounded(field, 1, "abc"), 0u);
  EXPECT_STREQ(field, "");
}

TEST(Text, CountedCopiesFollowTheirLimits) {
  char d[16];
  std::memset(d, 'x', sizeof d);
  CopyTextN(d, "abcdef", 4);  // n bytes copied: no NUL added
  EXPECT_EQ(std::string(d, 5), "abcdx");
  CopyTextN(d, "ab", 4);
  EXPECT_STREQ(d, "ab");
  CopyTextN(d, "abc\xC3\xA9", 4);  // would split the two-byte character
  EXPECT_STREQ(d, "abc");

  std::strcpy(d, "ab");
  AppendTextN(d, "cdef", 2);
  EXPECT_STREQ(d, "abcd");
  AppendTextN(d, "\xC3\xA9", 1);
  EXPECT_STREQ(d, "abcd");

  char* copy = DuplicateTextN("hello", 3);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hel");
  delete[] copy;
  copy = DuplicateText("hello");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hello");
  delete[] copy;

  EXPECT_EQ(PutLine(d, "line"), 5u);
  EXPECT_STREQ(d, "line\n");
  FillText(d, 4, '-');
  EXPECT_STREQ(d, "---");
}

TEST(Text, LengthPrefixedStrings) {
  unsigned char p[256];
  MakeLengthPrefixedString(p, "abc");
  EXPECT_EQ(p[0], 3);
  EXPECT_EQ(std::memcmp(p + 1, "abc", 3), 0);

  // Longer than 255 bytes: cut at a character boundary, not wrapped.
  std::string longText(254, 'a');
  longText += "\xC3\xA9\xC3\xA9";
  MakeLengthPrefixedString(p, longText.c_str());
  EXPECT_EQ(p[0], 254);

  char d[300];
  MakeLengthPrefixedString(p, "hello");
  MakeNulTerminatedString(d, p);
  EXPECT_STREQ(d, "hello");
  EXPECT_EQ(MakeNulTerminatedStringN(d, p, 3), 4);
  EXPECT_STREQ(d, "hel");
  EXPECT_EQ(MakeNulTerminatedStringN(d, p, 0), 1);
  EXPECT_STREQ(d, "");
  p[0] = 0;
  EXPECT_EQ(MakeNulTerminatedStringN(d, p, 10), 1);
}

TEST(Text, IntegerTexts) {
  char d[32];
  struct Case {
    int64_t value;
    const char* text;
  };
  for (const Case& c : {Case{0, "0"}, Case{-42, "-42"}, Case{2147483647, "2147483647"},
                        Case{-2147483648LL, "-2147483648"}}) {
    IntegerToText(d, static_cast<int32_t>(c.value));
    EXPECT_STREQ(d, c.text);
  }
  Int64ToText(d, INT64_MIN);
  EXPECT_STREQ(d, "-9223372036854775808");
  UInt64ToText(d, UINT64_MAX);
  EXPECT_STREQ(d, "18446744073709551615");
  HexToText(d, 42);
  EXPECT_STREQ(d, "0000002A");
}

TEST(Text, RealTextsRoundHalfAwayFromZero) {
  EXPECT_EQ(Real(RealToText2, 2.675), "2.68");
  EXPECT_EQ(Real(RealToText2, 1.005), "1.00");
  EXPECT_EQ(Real(RealToText2, -0.004), "0.00");
  EXPECT_EQ(Real(RealToText2, 0.05), "0.05");
  EXPECT_EQ(Real(RealToText1, -0.06), "-0.1");
  EXPECT_EQ(Real(RealToText1, -0.04), "0.0");
  EXPECT_EQ(Real(RealToText1, -0.5), "-0.5");
  EXPECT_EQ(Real(RealToText3, 12.0), "12.000");
  EXPECT_EQ(Real(RealToText4, -1.23456), "-1.2346");
  EXPECT_EQ(Real(RealToText6, 0.0), "0.000000");
  EXPECT_EQ(Real(RealToText6, 2.5), "2.5");
  EXPECT_EQ(Real(RealToText6, 3.0), "3");
  EXPECT_EQ(Real(RealToText6, 0.1234567), "0.123457");
  EXPECT_EQ(Real(RealToTextShort, 3.0), "3");
  EXPECT_EQ(Real(RealToTextShort, -3.0), "-3");
  EXPECT_EQ(Real(RealToTextShort, 2.5), "2.5");
  EXPECT_EQ(Real(RealToTextShort, 2.25), "2.25");
  EXPECT_EQ(Real(RealToTextShort, 2.125), "2.13");
  // Out of the integer ranges: no undefined conversion, a finite text.
  EXPECT_EQ(Real(RealToTextShort, 5e9), "5000000000.0");
  EXPECT_EQ(Real(RealToText2, 1e300), "92233720368547758.07");
  EXPECT_EQ(Real(RealToText2, std::nan("")), "0.00");
}

TEST(Text, HexIdentifiers) {
  int32_t v5 = 0;
  EXPECT_TRUE(ParseHex5("0A1f3", &v5));
  EXPECT_EQ(v5, 0x0A1F3);
  EXPECT_TRUE(ParseHex5("fffffZZ", &v5));
  EXPECT_EQ(v5, 0xFFFFF);
  EXPECT_FALSE(ParseHex5("12G45", &v5));
  EXPECT_FALSE(ParseHex5("123", &v5));
  uint32_t v8 = 0;
  EXPECT_TRUE(ParseHex8("DEADbeef", &v8));
  EXPECT_EQ(v8, 0xDEADBEEFu);
  EXPECT_FALSE(ParseHex8("DEADbee", &v8));
}

TEST(Text, CompareTextPutsAPrefixAfterTheLongerText) {
  struct Case {
    const char* a;
    const char* b;
    bool ignoreCase;
    int result;
  };
  for (const Case& c :
       {Case{"", "", false, 0}, Case{"", "a", false, 1}, Case{"a", "", false, -1},
        Case{"abc", "abd", false, -1}, Case{"ABC", "abc", true, 0}, Case{"ABC", "abc", false, -1},
        Case{"Cyan", "Cyan 2", false, 1}, Case{"\xC3\xA9", "z", false, -1}}) {
    EXPECT_EQ(CompareText(c.a, c.b, c.ignoreCase), c.result) << c.a << " / " << c.b;
  }
}

TEST(Text, FindTextAndCharacter) {
  EXPECT_EQ(FindText("abcabc", "ca", false), 4);
  EXPECT_EQ(FindText("ABC", "b", true), 2);
  EXPECT_EQ(FindText("ABC", "b", false), -1);
  EXPECT_EQ(FindText("abc", "", false), -1);
  EXPECT_EQ(FindText("", "a", false), -1);
  EXPECT_EQ(FindText("ab", "abc", false), -1);
  EXPECT_EQ(FindCharacter("Vol:Folder", ':'), 4);
  EXPECT_EQ(FindCharacter("abc", ':'), -1);
  // 0xA9 inside "é" is not a character of its own.
  EXPECT_EQ(FindCharacter("\xC3\xA9\xA9", '\xA9'), -1);
}

TEST(Text, WildcardMatching) {
  struct Case {
    const char* text;
    const char* pattern;
    int caseFlag;
    bool matches;
  };
  for (const Case& c : {
           Case{"Page01.PGB", "*.pgb", 0, true}, Case{"Page01.PGB", "*.pgb", 1, false},
           Case{"a", "?*", 0, true}, Case{"", "?", 0, false}, Case{"", "*", 0, true},
           Case{"abc", "a?c", 1, true}, Case{"abc", "a?", 1, false},
           Case{"job_12.tif", "job_*.ti?", 1, true}, Case{"aXbXc", "*X*X*", 1, true},
           Case{"aXb", "*X*X*", 1, false},
           Case{"\xC3\xA9t\xC3\xA9", "?t?", 1, true},  // "?" takes a whole character
       }) {
    EXPECT_EQ(MatchWildcard(c.text, c.pattern, c.caseFlag), c.matches)
        << c.text << " ~ " << c.pattern;
  }
  // Many stars against a long near-miss must not take exponential time.
  const std::string text(4000, 'a');
  EXPECT_FALSE(MatchWildcard(text.c_str(), "*a*a*a*a*a*a*a*a*a*a*b", 1));
}

TEST(Text, ReplaceExtension) {
  struct Case {
    const char* path;
    const char* extension;
    bool keepOld;
    const char* result;
  };
  for (const Case& c :
       {Case{"A:B:page.pgb", ".tmp", false, "A:B:page.tmp"},
        Case{"A:B:page.pgb", ".tmp", true, "A:B:pagepgb.tmp"},
        Case{"Vol:Folder:", ".pgb", false, "Vol:Folder:.pgb"},
        Case{"A:B.d:page", ".tif", false, "A:B.d:page.tif"}, Case{"", ".tmp", false, ""}}) {
    char path[64];
    std::strcpy(path, c.path);
    EXPECT_TRUE(ReplaceExtension(path, sizeof path, c.extension, c.keepOld));
    EXPECT_STREQ(path, c.result);
  }
  char small[10] = "A:page";
  EXPECT_FALSE(ReplaceExtension(small, sizeof small, ".tiff", false));
  EXPECT_STREQ(small, "A:page");

  char named[16];
  EXPECT_STREQ(FormatNameWithNumber(named, sizeof named, "Cyan", 2), "Cyan (2)");
  EXPECT_STREQ(FormatNameWithNumber(named, 8, "Magenta", 2), "Magenta");
}

TEST(Text, CaseAndParentheses) {
  char t[] = "Abc-\xC3\xA9z";
  UpperCaseText(t);
  EXPECT_STREQ(t, "ABC-\xC3\xA9Z");
  LowerCaseText(t);
  EXPECT_STREQ(t, "abc-\xC3\xA9z");
  EXPECT_EQ(CountBalancedParentheses("(a(b)c)d"), 4);
  EXPECT_EQ(CountBalancedParentheses("(a(b"), 0);
  EXPECT_EQ(CountBalancedParentheses("()"), 2);
}
