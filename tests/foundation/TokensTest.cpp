#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/Tokens.h"

namespace {

enum class Reader { kInteger, kReal, kBoolean, kString, kHex, kArray2, kArray3, kLine4 };

// One reader on one text: whether it succeeds, what it yields (rendered as
// text) and where the cursor ends, as an offset into the text (-1: not
// checked).
struct TokenCase {
  Reader reader;
  std::string text;
  bool ok;
  std::string value;
  int cursor;
};

std::string RunReader(Reader reader, const char*& cursor, bool& ok) {
  switch (reader) {
    case Reader::kInteger: {
      int32_t v = 99;
      ok = ParsePSInteger(cursor, v);
      return ok ? std::to_string(v) : "";
    }
    case Reader::kReal: {
      double v = 0;
      ok = ParsePSReal(cursor, v);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", v);
      return ok ? buf : "";
    }
    case Reader::kBoolean: {
      uint8_t v = 7;
      ok = ParsePSBoolean(cursor, v);
      return ok ? std::to_string(v) : "";
    }
    case Reader::kString:
    case Reader::kHex: {
      const char* s = nullptr;
      ok = reader == Reader::kString ? ParsePSString(cursor, s) : ParsePSHexString(cursor, s);
      return ok ? s : "";
    }
    case Reader::kArray2:
    case Reader::kArray3: {
      int32_t v[3] = {9, 9, 9};
      const int n = reader == Reader::kArray2 ? 2 : 3;
      ok = ParsePSIntegerArray(cursor, v, n);
      std::string out;
      for (int i = 0; ok && i < n; ++i) out += (i ? " " : "") + std::to_string(v[i]);
      return out;
    }
    case Reader::kLine4: {
      char buf[4];
      ok = ReadTextLine(cursor, buf, 4);
      return ok ? buf : "";
    }
  }
  return "";
}

TEST(Tokens, ReadersOnTheirEdgeCases) {
  const std::string s255(255, 'x');
  const TokenCase cases[] = {
      {Reader::kInteger, "  42 ", true, "42", 4},
      {Reader::kInteger, "-7]", true, "-7", 2},
      {Reader::kInteger, "12a", false, "", 2},
      {Reader::kInteger, "-", true, "0", 1},
      {Reader::kInteger, "(x)", true, "0", 0},
      {Reader::kInteger, "   ", false, "", 3},
      {Reader::kInteger, "2147483647", true, "2147483647", 10},
      {Reader::kInteger, "-2147483648", true, "-2147483648", 11},
      // Overflow is refused, not wrapped.
      {Reader::kInteger, "2147483648", false, "", -1},
      {Reader::kInteger, "4294967338/", false, "", -1},
      {Reader::kInteger, "12}", false, "", 2},
      {Reader::kReal, "3.25/", true, "3.25", 4},
      {Reader::kReal, "-1e-2", true, "-0.01", 5},
      {Reader::kReal, "1.5e3", true, "1500", 5},
      {Reader::kReal, ".5", true, "0.5", 2},
      {Reader::kReal, "-2.", true, "-2", 3},
      {Reader::kReal, "0.128 ", true, "0.128", 5},
      {Reader::kReal, "0.10000000000000001", true, "0.10000000000000001", 19},
      // Integer parts beyond 32 bits keep their value.
      {Reader::kReal, "12345678901.5", true, "12345678901.5", 13},
      {Reader::kReal, ".", false, "", -1},
      {Reader::kReal, "1e", false, "", -1},
      {Reader::kReal, "1e+5", false, "", -1},
      {Reader::kReal, "1.5)", false, "", -1},
      {Reader::kReal, "1e400", false, "", -1},
      {Reader::kBoolean, "true]", true, "1", 4},
      {Reader::kBoolean, " false", true, "0", 6},
      {Reader::kBoolean, "trueX", false, "", 0},
      {Reader::kBoolean, "True", false, "", 0},
      {Reader::kString, "(a(b)c)", true, "a(b)c", 7},
      {Reader::kString, "(a\\)b) rest", true, "a)b", 6},
      {Reader::kString, "(\\101)", true, "A", 6},
      {Reader::kString, "(\\1012)", true, "A2", 7},
      {Reader::kString, "(\\n\\t\\\\\\q)", true, "\n\t\\q", -1},
      {Reader::kString, "(a\\\r\nb\\\nc)", true, "abc", -1},
      {Reader::kString, "(abc", false, "", -1},
      {Reader::kString, "(abc\\", false, "", -1},
      {Reader::kString, "x(abc)", false, "", 0},
      {Reader::kString, "(" + s255 + ")", true, s255, 257},
      {Reader::kString, "(" + s255 + "y)", false, "", -1},
      {Reader::kHex, "<4142>", true, "AB", 6},
      {Reader::kHex, "<6a7A>", true, "jz", 6},
      {Reader::kHex, "<>", true, "", 2},
      {Reader::kHex, "<41 42>", false, "", -1},
      {Reader::kHex, "<414>", false, "", -1},
      {Reader::kHex, "<41", false, "", -1},
      {Reader::kArray3, "[1 -2 3]", true, "1 -2 3", 8},
      {Reader::kArray3, " [ 1 2 3 ] ", true, "1 2 3", 10},
      {Reader::kArray2, "[1 2 3]", false, "", -1},
      {Reader::kArray2, "[1]", true, "1 0", 3},
      {Reader::kArray2, "1 2]", false, "", 0},
      {Reader::kArray2, "[1 x]", false, "", -1},
      {Reader::kArray2, "[1 9999999999]", false, "", -1},
      {Reader::kLine4, "abc\n  \ndef", true, "abc", 7},
      {Reader::kLine4, "  ab \r\ndef", true, "ab ", 7},
      {Reader::kLine4, "abcd\n", false, "", -1},
      {Reader::kLine4, " \n ", false, "", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.reader) << " on '" << c.text << "'");
    const char* cursor = c.text.c_str();
    bool ok = false;
    const std::string value = RunReader(c.reader, cursor, ok);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(value, c.value);
    if (c.cursor >= 0) {
      EXPECT_EQ(cursor - c.text.c_str(), c.cursor);
    }
  }
}

TEST(Tokens, FailedReadersLeaveTheirOutputsAlone) {
  const char* text = "12a";
  int32_t i = 5;
  EXPECT_FALSE(ParsePSInteger(text, i));
  EXPECT_EQ(i, 5);
  text = "9999999999";
  EXPECT_FALSE(ParsePSInteger(text, i));
  EXPECT_EQ(i, 5);
  text = "1e";
  double d = 1.5;
  EXPECT_FALSE(ParsePSReal(text, d));
  EXPECT_EQ(d, 1.5);
}

TEST(Tokens, StringResultStaysValidUntilTheSameReaderRunsAgain) {
  const char* text = "(first) <4142> (second)";
  const char* a = nullptr;
  const char* hex = nullptr;
  ASSERT_TRUE(ParsePSString(text, a));
  ASSERT_TRUE(ParsePSHexString(text, hex));
  EXPECT_STREQ(a, "first");
  EXPECT_STREQ(hex, "AB");
  const char* b = nullptr;
  ASSERT_TRUE(ParsePSString(text, b));
  EXPECT_STREQ(b, "second");
  EXPECT_EQ(*text, '\0');
}

TEST(Tokens, DelimitersWhiteSpaceAndComments) {
  for (const char* d : {"", " ", "\t", "\r", "\n", "(", "/", "<", "[", "]"})
    EXPECT_TRUE(IsTokenDelimiter(d)) << "'" << d << "'";
  for (const char* d : {")", ">", "{", "}", "%", "\f", "a"})
    EXPECT_FALSE(IsTokenDelimiter(d)) << "'" << d << "'";
  const char* text = " \t\r\n\fx";
  EXPECT_EQ(SkipWhiteSpace(text), text + 4);
  const char* comment = "; note\r\nkey";
  EXPECT_EQ(SkipComment(comment), comment + 6);
  EXPECT_EQ(SkipComment(comment + 8), comment + 8);
  const char* last = ";end";
  EXPECT_EQ(*SkipComment(last), '\0');
}

// The INI searches on one text, each starting from the text's beginning.
TEST(Tokens, IniSearches) {
  const char* ini =
      "; settings\n"
      "[workspace]\n"
      "allocated = 500 ; MB\n"
      "[downsample]\n"
      "option = 2\n";
  struct IniCase {
    const char* text;
    const char* section;
    const char* key;  // null: the section alone
    bool ok;
    int32_t value;  // read with ParsePSInteger after a found key
  };
  const IniCase cases[] = {
      {ini, "downsample", "option", true, 2},
      {ini, "workspace", "allocated", true, 500},
      {ini, "workspace", "option", false, 0},
      {ini, "downsample", "allocated", false, 0},
      {ini, "missing", nullptr, false, 0},
      {ini, "down", nullptr, false, 0},
      {"[a]\noptions = 1\noption = 2\n", "a", "option", false, 0},
      {"[workspace]\n[work]\nx=1\n", "work", nullptr, false, 0},
      {"[ spaced ]\nkey=7\n", "spaced", "key", true, 7},
      {"stray = 1\n[a]\nkey = 3\n", "a", nullptr, false, 0},
      {"[a]\nbad value = 1\n[b]\nkey = 3\n", "b", "key", false, 0},
      {"[a]\nk = x]y\n[b]\nkey = 3\n", "b", "key", false, 0},
      {"[a]\nk = [x]\n[b]\nkey = 3\n", "b", "key", false, 0},
      {"[a]\nk = x;c\n[b]\nkey = 3\n", "b", "key", true, 3},
      {"[a\nkey = 3\n", "b", nullptr, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.section << "/" << (c.key ? c.key : "") << " in '" << c.text << "'");
    const char* cursor = c.text;
    bool ok = FindIniSection(cursor, c.section);
    if (ok && c.key) ok = FindIniKey(cursor, c.key);
    EXPECT_EQ(ok, c.ok);
    if (ok && c.key) {
      int32_t value = 0;
      EXPECT_TRUE(ParsePSInteger(cursor, value));
      EXPECT_EQ(value, c.value);
    }
  }

  // The cursor after a found key rests on the blank before the value.
  const char* cursor = ini;
  ASSERT_TRUE(FindIniSection(cursor, "downsample"));
  ASSERT_TRUE(FindIniKey(cursor, "option"));
  EXPECT_STREQ(cursor, " 2\n");
  // A key search made in a section ends at the next header.
  cursor = ini;
  ASSERT_TRUE(FindIniSection(cursor, "workspace"));
  EXPECT_FALSE(FindIniKey(cursor, "option"));
  EXPECT_EQ(std::string(cursor, 12), "[downsample]");
}

}  // namespace
