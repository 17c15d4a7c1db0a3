// Text in the client's encoding handled by whole characters: every helper
// with the characters whose second Shift JIS byte is an ASCII character.

#include <gtest/gtest.h>

#include <string>

#include "Common/Encoding/ClientEncoding.h"
#include "Common/StdStr/StdStr.h"
#include "tests/Common/ShiftJisClient.h"

using sjis::kCharacters;
using sjis::Sjis;

namespace {

class ClientText : public sjis::ShiftJisClient {};

}  // namespace

TEST_F(ClientText, TheTableHoldsWhatItSays) {
  for (const auto& c : kCharacters) {
    const std::string bytes = Sjis(c.utf8);
    ASSERT_EQ(bytes.size(), 2u) << c.utf8;
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), c.second) << c.utf8;
    EXPECT_EQ(ClientCharacterLength(bytes, 0), 2u) << c.utf8;
  }
}

TEST_F(ClientText, SearchesFindOnlyWholeCharacters) {
  for (const auto& c : kCharacters) {
    const char second = static_cast<char>(c.second);
    const std::string name = Sjis(c.utf8), text = "a" + name + name;
    EXPECT_EQ(FindClientCharacter(text, second), std::string::npos) << c.utf8;
    EXPECT_EQ(FindLastClientCharacter(text, second), std::string::npos) << c.utf8;
    // The character itself, standing alone, is found before and after.
    const std::string both = std::string(1, second) + name + second + name;
    EXPECT_EQ(FindClientCharacter(both, second), 0u) << c.utf8;
    EXPECT_EQ(FindClientCharacter(both, second, 1), 3u) << c.utf8;
    EXPECT_EQ(FindLastClientCharacter(both, second), 3u) << c.utf8;
    EXPECT_EQ(FindClientText(text, std::string(1, second)), std::string::npos) << c.utf8;
    EXPECT_EQ(FindClientText(text, name + name), 1u) << c.utf8;
    // A piece that begins on a second byte is no match.
    EXPECT_EQ(FindClientText(name + "x", std::string(1, second) + "x"), std::string::npos)
        << c.utf8;
  }
  EXPECT_EQ(FindClientText("abc", ""), 0u);
}

TEST_F(ClientText, TrimmingKeepsWholeCharacters) {
  const std::string set = "\\]_@Jj[";
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8);
    EXPECT_EQ(ClientTextTrimmedRight("[" + name + "]]", set), "[" + name) << c.utf8;
    EXPECT_EQ(ClientTextTrimmedLeft("[[" + name + "]", set), name + "]") << c.utf8;
    CStdStr s("[" + name + name + "]");
    s.TrimLeftChars("[]\\_@Jj");
    s.TrimRightChars("[]\\_@Jj");
    EXPECT_EQ(s, name + name) << c.utf8;
  }
  EXPECT_EQ(ClientTextTrimmedRight("]]]", "]"), "");
}

TEST_F(ClientText, CaseAndSamenessByWholeCharacters) {
  const std::string ka = Sjis("カ"), ni = Sjis("ニ");
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8);
    EXPECT_EQ(ClientTextLowered(name + "AB"), name + "ab") << c.utf8;
    EXPECT_EQ(ClientTextUppered(name + "ab"), name + "AB") << c.utf8;
    EXPECT_TRUE(SameClientTextNoCase(name + "Job", name + "JOB")) << c.utf8;
  }
  EXPECT_FALSE(SameClientTextNoCase(ka + Sjis("メラ"), ni + Sjis("メラ")));
  EXPECT_LT(CompareClientTextsNoCase(ka, ni), 0);
  EXPECT_GT(CompareClientTextsNoCase(ni, ka), 0);
  // The order is that of the lowered bytes as signed characters: bytes of
  // 0x80 and above before ASCII, a beginning before the longer text.
  struct Order {
    std::string a, b;
    int sign;
  } orders[] = {{"Alpha", "alpha", 0}, {"alpha", "Beta", -1}, {"jobs 10", "Jobs 2", -1},
                {ka, "a", -1},         {"ab", "abc", -1},     {ka + "B", ka + "a", 1}};
  for (const auto& o : orders) {
    const int got = CompareClientTextsNoCase(o.a, o.b);
    EXPECT_EQ((got > 0) - (got < 0), o.sign) << o.a << " " << o.b;
  }
}

TEST_F(ClientText, CutsEndOnWholeCharacters) {
  for (const auto& c : kCharacters) {
    const std::string name = Sjis(c.utf8);
    EXPECT_EQ(ClientTextWithin("a" + name + name, 4), "a" + name) << c.utf8;
    EXPECT_EQ(ClientTextWithin(name, 1), "") << c.utf8;
    EXPECT_EQ(ClientCharactersOffset("a" + name + "b", 2), 3u) << c.utf8;
    char field[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(PutClientText(field, 3, name + name), 2u) << c.utf8;
    EXPECT_EQ(std::string(field, 2), name) << c.utf8;
    EXPECT_EQ(field[2], 'x') << c.utf8;
  }
  EXPECT_EQ(ClientCharactersOffset("ab", 9), 2u);
  // In UTF-8 too.
  SetClientEncodingIndex(7, false);
  EXPECT_EQ(ClientTextWithin("\xE3\x82\xA2\xE3\x82\xA2", 5), "\xE3\x82\xA2");
}

TEST_F(ClientText, DamagedBytesStandAloneAndTheRestIsRead) {
  // A field cut after the first byte of a pair, a pair the encoding does
  // not hold, a UTF-8 text: each bad byte alone, the characters as before.
  const std::string kana = Sjis("アイウエオカキ");
  EXPECT_EQ(ClientCharacterLength(kana + "\x83", 14), 1u);
  EXPECT_EQ(DecodeClientText((kana + "\x83").c_str()), U"アイウエオカキ\uFFFD");
  EXPECT_EQ(DecodeClientText(("\x85\x5C" + Sjis("ソ")).c_str()), U"\uFFFD\uFFFDソ");
  EXPECT_EQ(ClientTextWithin(kana + "\x83", 15), kana + "\x83");
  EXPECT_EQ(ClientTextWithin("\x83 " + Sjis("ソ"), 3), "\x83 ");
  EXPECT_EQ(FindLastClientCharacter("\x83 \\" + Sjis("ソ"), '\\'), 2u);
  EXPECT_EQ(CStdStr(kana + "\x83:").FindOneOf(":"), 8);
}
