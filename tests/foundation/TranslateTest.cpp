#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/Translate.h"
#include "platform/files/FileIO.h"

namespace {

class Translations : public ::testing::Test {
 protected:
  void TearDown() override { ClearTranslations(); }
};

}  // namespace

TEST_F(Translations, LaterPairWinsAndLookupIsCaseSensitive) {
  LoadTranslationsFromText("Open\tOuvrir\nOpen\tAbrir\nClose\tFermer\n");
  EXPECT_STREQ(TranslateText("Open"), "Abrir");
  EXPECT_STREQ(TranslateText("Close"), "Fermer");
  EXPECT_STREQ(TranslateText("open"), "open");
  const char* untranslated = "Quit";
  EXPECT_EQ(TranslateText(untranslated), untranslated);  // the argument itself
  EXPECT_STREQ(TranslateText(""), "");

  ClearTranslations();
  EXPECT_STREQ(TranslateText("Open"), "Open");
}

TEST_F(Translations, AnEmptyTranslationEndsTheTable) {
  LoadTranslationsFromText(
      "\xEF\xBB\xBF# comment\r\n"
      "\r\n"
      "Yes\tOui\r\n"
      "Line\\none\\ttab \\\\\tLigne\\r\\\\\n"
      "Empty\t\n"
      "No\tNon\n");
  EXPECT_STREQ(TranslateText("Yes"), "Oui");
  EXPECT_STREQ(TranslateText("Line\none\ttab \\"), "Ligne\r\\");
  EXPECT_STREQ(TranslateText("Empty"), "Empty");
  EXPECT_STREQ(TranslateText("No"), "No");  // after the end of the table
}

TEST_F(Translations, LineWithoutTranslationEndsTheTable) {
  LoadTranslationsFromText("A\tB\nbroken line\nC\tD\n");
  EXPECT_STREQ(TranslateText("A"), "B");
  EXPECT_STREQ(TranslateText("C"), "C");
}

TEST_F(Translations, LoadsAFileOfPairs) {
  char path[] = "/tmp/translateXXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  {
    std::ofstream out(path, std::ios::binary);
    // Texts that share a bucket (same last two characters) still resolve.
    out << "Memory exhaustion error\tM\xC3\xA9moire \xC3\xA9puis\xC3\xA9"
           "e\n"
        << "File open error\tErreur d'ouverture\n"
        << "Xr\tone\nHr\ttwo\n";
  }
  EXPECT_TRUE(LoadTranslations(path));
  EXPECT_STREQ(TranslateText("Memory exhaustion error"),
               "M\xC3\xA9moire \xC3\xA9puis\xC3\xA9"
               "e");
  EXPECT_STREQ(TranslateText("File open error"), "Erreur d'ouverture");
  EXPECT_STREQ(TranslateText("Xr"), "one");
  EXPECT_EQ(HashText("Xr") & 0xFF, HashText("Hr") & 0xFF);
  EXPECT_STREQ(TranslateText("Hr"), "two");
  // Translations handed out stay in place while more pairs arrive.
  const char* one = TranslateText("Xr");
  std::string more;
  for (int i = 0; i < 2000; ++i) more += "T" + std::to_string(i) + "\tt\n";
  LoadTranslationsFromText(more);
  EXPECT_STREQ(one, "one");
  // The file is read through the platform's file layer.
  platform::SetFileHook(
      [](const platform::FileEvent& e) { return e.op == platform::FileOp::Read ? EIO : 0; });
  EXPECT_FALSE(LoadTranslations(path));
  platform::SetFileHook({});
  std::remove(path);
  EXPECT_FALSE(LoadTranslations(path));
  EXPECT_FALSE(LoadTranslations("/tmp"));    // a folder is no language file
  EXPECT_STREQ(TranslateText("Xr"), "one");  // a failed load leaves the table
}

TEST(HashText, ShiftsAndXorsSignedBytes) {
  EXPECT_EQ(HashText(""), 0u);
  EXPECT_EQ(HashText("ab"), (uint32_t{'a'} << 4) ^ uint32_t{'b'});
  EXPECT_EQ(HashText("\x80"), 0xFFFFFF80u);
  EXPECT_EQ(HashText("abcdefghij") & 0xFF, HashText("zzzzzzzzij") & 0xFF);
}
