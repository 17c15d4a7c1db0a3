// Key answers of the read-only and number filters, number reading and
// writing, and the template help tags.

#include <gtest/gtest.h>

#include <string>

#include "foundation/Translate.h"
#include "tests/views/UsNumbers.h"
#include "views/TextFieldRules.h"

namespace {

using A = FieldKeyAnswer;

class TextFieldRulesTest : public ::testing::Test {
 protected:
  viewstest::UsNumbers us;
};

// Types text into an empty field key by key; answers the first refused key's
// index, or -1 when every key was taken.
int TypeInto(const std::string& text, int decimals) {
  std::string field;
  for (size_t i = 0; i < text.size(); ++i) {
    const A answer = NumberKeyAnswer(field, static_cast<uint8_t>(text[i]), "", decimals);
    if (answer != A::kInput) return static_cast<int>(i);
    field += text[i];
  }
  return -1;
}

TEST_F(TextFieldRulesTest, NumberFiltersTakeWhatStaysANumber) {
  struct Case {
    const char* text;
    int decimals;
    int refusedAt;
  };
  const Case cases[] = {
      {"1234", 1, 3},  // the fourth digit beeps
      {"123.5", 1, -1}, {"12.34", 1, 4}, {"0.25", 2, -1}, {"0.255", 2, 4}, {"1234", 2, -1},
      {"12345", 2, 4},  {".5", 1, -1},   {"a", 1, 0},     {"1.2.", 1, 3},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypeInto(c.text, c.decimals), c.refusedAt) << c.text << " / " << c.decimals;

  // A minus sign counts as a non-digit: -5 passes, -55 does not.
  EXPECT_EQ(NumberKeyAnswer("-", '5', "", 1), A::kInput);
  EXPECT_EQ(NumberKeyAnswer("-5", '5', "", 1), A::kReject);
  EXPECT_EQ(NumberKeyAnswer("", '-', "5", 1), A::kInput);
  // 4 typed before the point of 123.5 gives 1234.5, accepted.
  EXPECT_EQ(NumberKeyAnswer("123", '4', ".5", 1), A::kInput);
  // A selection is replaced by the typed key.
  EXPECT_EQ(NumberKeyAnswer("", '9', "", 1), A::kInput);
  // Editing keys pass whatever the text.
  EXPECT_EQ(NumberKeyAnswer("12", 8, "", 1), A::kDelete);
  EXPECT_EQ(NumberKeyAnswer("12", 127, "", 1), A::kDelete);
  EXPECT_EQ(NumberKeyAnswer("12", 28, "", 1), A::kCursor);
  EXPECT_EQ(NumberKeyAnswer("12", 1, "", 1), A::kExtraEdit);
  EXPECT_EQ(NumberKeyAnswer("12", 13, "", 1), A::kPassUp);
  // Never longer than 31 characters.
  EXPECT_EQ(NumberKeyAnswer(std::string(31, '1'), '1', "", 2), A::kReject);
}

// A letter beyond ASCII comes as code 0 with a text: typing, so ignored
// like a letter; code 0 with no text is no character and goes up.
TEST_F(TextFieldRulesTest, ReadOnlyIgnoresTypingAndBeepsAtPunctuation) {
  struct Case {
    uint8_t key;
    bool typesText;
    A answer;
  };
  const Case cases[] = {
      {'a', true, A::kIgnore}, {'7', true, A::kIgnore},   {0, true, A::kIgnore},
      {0, false, A::kPassUp},  {8, false, A::kIgnore},    {127, false, A::kIgnore},
      {'-', true, A::kReject}, {'.', true, A::kReject},   {28, false, A::kCursor},
      {31, false, A::kCursor}, {1, false, A::kExtraEdit}, {12, false, A::kExtraEdit},
      {13, false, A::kPassUp}, {9, false, A::kPassUp}};
  for (const Case& c : cases)
    EXPECT_EQ(ReadOnlyKeyAnswer(c.key, c.typesText), c.answer) << int(c.key);
}

// An editable field takes every printing character, those beyond ASCII
// (code 0 with a text) included, and edits with the deletion and cursor keys.
TEST_F(TextFieldRulesTest, EditableTakesEveryPrintingCharacterAndEdits) {
  struct Case {
    uint8_t key;
    bool typesText;
    A answer;
  };
  const Case cases[] = {{'a', true, A::kInput},  {'-', true, A::kInput},
                        {0, true, A::kInput},    {0, false, A::kPassUp},
                        {8, false, A::kDelete},  {127, false, A::kDelete},
                        {28, false, A::kCursor}, {1, false, A::kExtraEdit},
                        {13, false, A::kPassUp}, {9, false, A::kPassUp}};
  for (const Case& c : cases)
    EXPECT_EQ(PrintingKeyAnswer(c.key, c.typesText), c.answer) << int(c.key);
}

TEST_F(TextFieldRulesTest, NumbersReadAndWrite) {
  EXPECT_EQ(ReadFieldNumber("", 1), -1);
  EXPECT_EQ(ReadFieldNumber("abc", 1), -1);
  EXPECT_EQ(ReadFieldNumber("12.5", 1), 12.5);
  EXPECT_EQ(ReadFieldNumber("-", 1), -1);
  // Longer than 31 characters: no number, whatever it holds.
  EXPECT_EQ(ReadFieldNumber(std::string(32, '1'), 1), -1);
  EXPECT_EQ(ReadFieldNumber(std::string(31, '0'), 1), 0);

  // The shown value stays, also when written differently, and when it comes
  // back in single precision (0.4f is not 0.4): a "0.4" being typed stays,
  // so that its second decimal fits.
  struct Case {
    const char* current;
    double value;
    int decimals;
    const char* written;  // "": the text stays
  };
  const Case cases[] = {
      {"5", 5, 1, ""},           {"5.0", 6, 1, "6.0"},      {"", 2.25, 2, "2.25"},
      {"", -1, 2, ""},           {"0.4", 0.4f, 2, ""},      {"0.3", 0.3f, 2, ""},
      {"0.45", 0.45f, 2, ""},    {"0.37", 0.37f, 2, ""},    {"0.85", 0.85f, 2, ""},
      {"95.5", 95.5f, 2, ""},    {"75.5", 75.5f, 1, ""},    {"0.3", 0.3f, 1, ""},
      {"0.4", 0.41f, 2, "0.41"}, {"0.45", 0.4f, 2, "0.40"}, {"62.5", 62.6f, 1, "62.6"}};
  for (const Case& c : cases)
    EXPECT_EQ(NumberTextToWrite(c.current, c.value, c.decimals), c.written)
        << c.current << " " << c.value;

  EXPECT_EQ(ReformattedNumber("", 1), "");
  EXPECT_EQ(ReformattedNumber("7", 2), "7.00");
  EXPECT_EQ(ReformattedNumber("x", 1), "0.0");
}

TEST_F(TextFieldRulesTest, TemplateTagsNameThePlaceholderUnderThePointer) {
  const std::string t = "%3n_%p.tif";
  struct Case {
    std::string text;
    int index;
    const char* tag;
  };
  const Case cases[] = {
      {t, 0, "Job Number (3 digits)"},
      {t, 1, "Job Number (3 digits)"},
      {t, 2, "Job Number (3 digits)"},
      {t, 3, ""},
      {t, 4, "Page Number"},
      {t, 5, "Page Number"},
      {t, 7, ""},
      {"%1p", 2, "Page Number (1 digit)"},
      {"%2j", 0, "Job Name (2 characters)"},
      {"%1s", 0, "Page Side (1 character)"},
      {"x*y", 1, "String (Multiple characters)"},
      {"x*y", 2, ""},
      {"a?[b]", 1, "String (One character)"},
      {"a?[b]", 2, "Optional (Start)"},
      {"a?[b]", 3, ""},
      {"a?[b]", 4, "Optional (End)"},
      {"%*", 0, "String (Multiple characters)"},
      {"%%", 0, ""},
      {"ab%", 2, ""},
      {"%q", 1, ""},
      {"%c", -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TemplateTagText(c.text, c.index), c.tag) << c.text << " " << c.index;

  LoadTranslationsFromText("Page Number\tSidenummer\ndigit\tsiffer\n");
  EXPECT_EQ(TemplateTagText("%1p", 1), "Sidenummer (1 siffer)");
  ClearTranslations();
}

}  // namespace
