// Conversions that follow one another in the same encoding: a text that
// fails (cut short, invalid or not representable) leaves nothing behind for
// the next one, and threads converting at the same time each get their own
// results.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/textenc/TextEncoding.h"

namespace textenc = platform::textenc;

TEST(TextEncoding, AFailedConversionLeavesTheNextOneClean) {
  const struct {
    uint32_t encoding;
    std::string failing;  // bytes Decode refuses
    std::string good;
    std::u32string expected;
  } decodes[] = {
      // A double-byte character cut after its first byte, then a whole one.
      {textenc::kShiftJIS, "\x82", "\x82\xa0", U"\u3042"},
      {textenc::kShiftJIS, "a\x82", "b", U"b"},
      // Half a UTF-16 unit, then two whole units.
      {textenc::kUnicode, std::string("A", 1), std::string("B\0C\0", 4), U"BC"},
      {textenc::kUTF8, "\xc3", "\xc3\xa9", U"\u00e9"},
      {textenc::kMacRoman, "", "\x8e", U"\u00e9"},
  };
  for (const auto& c : decodes) {
    std::u32string out;
    if (!c.failing.empty()) {
      EXPECT_FALSE(textenc::Decode(c.encoding, c.failing, out)) << c.good;
    }
    ASSERT_TRUE(textenc::Decode(c.encoding, c.good, out)) << c.good;
    EXPECT_EQ(out, c.expected) << c.good;
    // And again: the conversion kept for the thread gives the same.
    ASSERT_TRUE(textenc::Decode(c.encoding, c.good, out));
    EXPECT_EQ(out, c.expected);
  }
  std::string bytes;
  EXPECT_FALSE(textenc::Encode(textenc::kASCII, U"caf\u00e9", bytes));
  ASSERT_TRUE(textenc::Encode(textenc::kASCII, U"cafe", bytes));
  EXPECT_EQ(bytes, "cafe");
  // A server path in Shift JIS: 0x5C is its separator and 0x7E a tilde, also
  // after a double-byte character whose second byte is 0x5C.
  std::u32string path;
  ASSERT_TRUE(textenc::Decode(textenc::kShiftJIS, "\\\\srv\\J~1\\\x95\x5c.pgb", path));
  EXPECT_EQ(path, U"\\\\srv\\J~1\\\u8868.pgb");
  ASSERT_TRUE(textenc::Encode(textenc::kShiftJIS, path, bytes));
  EXPECT_EQ(bytes, "\\\\srv\\J~1\\\x95\x5c.pgb");
  EXPECT_FALSE(textenc::Encode(textenc::kShiftJIS, U"\u00e9", bytes));
  ASSERT_TRUE(textenc::Encode(textenc::kShiftJIS, U"\u3042", bytes));
  EXPECT_EQ(bytes, "\x82\xa0");
}

TEST(TextEncoding, ShiftJisRefusesWhatWouldComeBackAsSomethingElse) {
  // Code page 932 writes a yen sign as the path separator and an overline as
  // the tilde, and reads the NEC rows' duplicate codes as characters written
  // back with other codes: each is refused. A character with duplicates is
  // written with the codes that read back as itself, and the codes that
  // round-trip (a server path among them) read and write as themselves.
  const std::u32string refusedTexts[] = {U"A\u00a5B", U"\u203e", U"dir\u00a5x.pgb"};
  const std::string refusedBytes[] = {"\xed\x40", "\xee\xfc", "\x87\x90", "\x87\x9c",
                                      "a\xed\x40"
                                      "b"};
  const std::string kept[] = {"\\\\srv\\J~1\\\x95\x5c.pgb", "\xfa\x5c", "\x81\xe0", "\xfa\x40",
                              "\x87\x40"};
  for (uint32_t encoding : {textenc::kShiftJIS, textenc::kMacJapanese}) {
    std::string bytes;
    std::u32string text;
    for (const auto& t : refusedTexts) EXPECT_FALSE(textenc::Encode(encoding, t, bytes));
    for (const auto& b : refusedBytes) EXPECT_FALSE(textenc::Decode(encoding, b, text)) << b;
    for (const auto& b : kept) {
      ASSERT_TRUE(textenc::Decode(encoding, b, text)) << b;
      ASSERT_TRUE(textenc::Encode(encoding, text, bytes)) << b;
      EXPECT_EQ(bytes, b);
    }
  }
}

TEST(TextEncoding, ThreadsConvertAtTheSameTime) {
  const struct {
    uint32_t encoding;
    std::u32string text;
  } cases[] = {{textenc::kMacRoman, U"Caf\u00e9 \u2020"},
               {textenc::kShiftJIS, U"\u3042\u3044"},
               {textenc::kUnicode, U"Setup \u00e9"},
               {textenc::kWindowsLatin1, U"\u20ac 5"}};
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      const auto& c = cases[t];
      for (int i = 0; i < 300; ++i) {
        std::string bytes;
        std::u32string back;
        if (!textenc::Encode(c.encoding, c.text, bytes) ||
            !textenc::Decode(c.encoding, bytes, back) || back != c.text)
          ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

// Case folding for searches that ignore case: every script's letters, and
// bytes that are not UTF-8 left as they are (only ASCII's letters lowered).
TEST(TextEncoding, FoldedCaseLowersEveryLetterAndKeepsBytesThatAreNotUtf8) {
  const struct {
    std::string text, folded;
  } cases[] = {
      {"ABC xyz 42", "abc xyz 42"},
      {"ÉCOLE Müller ÆØÅ", "école müller æøå"},
      {"ΑΘΗΝΑ МОСКВА", "αθηνα москва"},
      {"ＡＢＣ印刷", "ａｂｃ印刷"},
      {"日本語😀", "日本語😀"},
      {"AB\xC3", "ab\xC3"},                      // cut short
      {"\xFF\xC3\xA9Z", "\xFF\xC3\xA9z"},        // a stray byte, then é
      {"\xC1\x81\xC0\x80", "\xC1\x81\xC0\x80"},  // overlong forms of A and NUL
      {"\xED\xA0\x80\xF5\x80\x80\x80",
       "\xED\xA0\x80\xF5\x80\x80\x80"},  // surrogate, beyond Unicode
  };
  for (const auto& c : cases) EXPECT_EQ(textenc::FoldedCase(c.text), c.folded) << c.text;
}

// Sort letters: accented and ligature Latin letters as their plain letters,
// every other character as FoldedCase has it.
TEST(TextEncoding, SortLettersPlainsLatinLettersAndKeepsTheRest) {
  const struct {
    std::string text, letters;
  } cases[] = {
      {"Ørsted–Ñandú", "orsted–nandu"},
      {"ÉCOLE Müller ÆØÅ Straße", "ecole muller aeoa strasse"},
      {"ΑΘ 日本😀 ½", "αθ 日本😀 ½"},
      {"Job 10", "job 10"},
      {"E\u0301mile Zoe\u0308 n\u0303", "emile zoe n"},          // accents stored apart
      {"1\u0301 \u0418\u0306", "1\u0301 \u0438\u0306"},          // not on a Latin letter
      {"\u2116 5 5\u00B5m \u2122", "\u2116 5 5\u00B5m \u2122"},  // signs are not letters
      {"\xFF\xC3\xA9Z",
       "\xFF"
       "ez"},
  };
  for (const auto& c : cases) EXPECT_EQ(textenc::SortLetters(c.text), c.letters) << c.text;
}
