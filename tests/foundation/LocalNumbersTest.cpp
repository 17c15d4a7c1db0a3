/*
 * Checks that numbers, dates and times are written and read by the conventions currently
 * installed. That state belongs to the whole process: a WithConventions object installs a set and
 * rebuilds the number formats, and the formatters and parsers called during its lifetime follow
 * it. Tables run through US, German and unusable conventions, the last showing the fallback to
 * plain text without grouping. The date test also changes the TZ variable.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/LocalNumbers.h"
#include "platform/intl/Intl.h"

namespace {

platform::IntlConventions Us() {
  return {};
}

platform::IntlConventions German() {
  platform::IntlConventions c;
  c.decimalMark = ",";
  c.thousandsSeparator = ".";
  c.timeFormat = "%H:%M";
  c.shortDateFormat = "%d.%m.%Y";
  c.longDateFormat = "%A, %-d %B %Y";
  return c;
}

// Conventions no format can be built from.
platform::IntlConventions Unusable() {
  // With one mark for both purposes, "1.234" could be read in two ways.
  platform::IntlConventions c;
  c.decimalMark = ".";
  c.thousandsSeparator = ".";
  return c;
}

// Installs conventions and rebuilds the formats; restores the process
// locale's afterwards.
class WithConventions {
 public:
  // The order matters: the formats are built from the conventions in force at the time of the
  // call. Objects of this class should not be nested, since the destructor goes back to the
  // process locale and not to the previous set.
  explicit WithConventions(const platform::IntlConventions& c) {
    platform::SetIntlConventions(c);
    PrepareNumberFormats();
  }
  ~WithConventions() {
    platform::SetIntlConventions(std::nullopt);
    PrepareNumberFormats();
  }
};

using Formatter = size_t (*)(char*, double);

std::string Text(Formatter f, double v) {
  char out[kLocalNumberTextSize];
  const size_t n = f(out, v);
  EXPECT_EQ(n, std::strlen(out));
  return out;
}

std::string Integer(int32_t v) {
  char out[kLocalNumberTextSize];
  FormatInteger(out, v);
  return out;
}

TEST(LocalNumbers, FormatsFollowTheInjectedConventions) {
  struct Case {
    Formatter f;
    double value;
    const char* us;
    const char* german;
    const char* plain;  // no usable format
  };
  // 2.25 and -2.125 are exact in binary and so true ties; 2.3 and -2.12 show both going upward.
  // 999.99999 carries into a new digit group, and the short form drops trailing zeros after
  // rounding, so 1.999 becomes "2".
  const Case cases[] = {
      {FormatReal1, 2.25, "2.3", "2,3", "2.3"},
      {FormatReal2, 1234.5, "1,234.50", "1.234,50", "1234.50"},
      {FormatReal2, -1234567.891, "-1,234,567.89", "-1.234.567,89", "-1234567.89"},
      {FormatReal3, 1234.5678, "1,234.568", "1.234,568", "1234.568"},
      {FormatReal4, 999.99999, "1,000.0000", "1.000,0000", "1000.0000"},
      {FormatRealShort, 2.0, "2", "2", "2"},
      {FormatRealShort, 2.5, "2.5", "2,5", "2.5"},
      {FormatRealShort, 2.345, "2.35", "2,35", "2.35"},
      {FormatRealShort, 1.999, "2", "2", "2"},
      {FormatRealShort, -2.125, "-2.12", "-2,12", "-2.12"},
      {FormatRealShort, 12345.5, "12,345.5", "12.345,5", "12345.5"},
  };
  const struct {
    const char* name;
    platform::IntlConventions conventions;
  } systems[] = {{"us", Us()}, {"german", German()}, {"plain", Unusable()}};
  // The index picks the expected column below, so the order of systems must stay US, German,
  // plain.
  for (int s = 0; s < 3; ++s) {
    WithConventions with(systems[s].conventions);
    SCOPED_TRACE(systems[s].name);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(IsNumberFormatValid(i), s != 2);
    for (const Case& c : cases) {
      const char* expected = s == 0 ? c.us : s == 1 ? c.german : c.plain;
      EXPECT_EQ(Text(c.f, c.value), expected) << c.value;
    }
  }
  {
    WithConventions with(Us());
    EXPECT_EQ(Integer(1234567), "1,234,567");
    EXPECT_EQ(Integer(-123), "-123");
    // Its positive counterpart does not fit in 32 bits, so negating it as an int32_t before
    // formatting would overflow.
    EXPECT_EQ(Integer(INT32_MIN), "-2,147,483,648");
  }
  {
    WithConventions with(German());
    EXPECT_EQ(Integer(1234567), "1.234.567");
  }
  {
    WithConventions with(Unusable());
    EXPECT_EQ(Integer(1234567), "1234567");
  }
}

TEST(LocalNumbers, HugeAndNonFiniteValuesStillFormat) {
  // 1e300 has 301 digits before the decimal mark. Only some text is required, though Text also
  // checks that the returned length matches it.
  WithConventions with(Us());
  EXPECT_FALSE(Text(FormatReal2, 1e300).empty());
  EXPECT_FALSE(Text(FormatReal4, -1e300).empty());
  EXPECT_FALSE(Text(FormatRealShort, 1e300).empty());
  EXPECT_FALSE(Text(FormatReal1, std::nan("")).empty());
}

TEST(LocalNumbers, ParsersRefuseWhatIsNotANumberOrDoesNotFit) {
  enum Kind { kInt, kReal1, kReal2, kGuess };
  struct Case {
    int system;  // 0 us, 1 german, 2 no formats
    Kind kind;
    const char* text;
    bool ok;
    double value;
  };
  // 2147483648 is one past the largest int32_t. 4294967338 is 2^32 + 42 and would pass as 42 if
  // cut to 32 bits. The best-guess parser drops separators wherever they stand, so "1,23,4" gives
  // 1234 and the German "1.5" gives 15.
  const Case cases[] = {
      {0, kInt, "1,234", true, 1234},
      {0, kInt, " -42 ", true, -42},
      {0, kInt, "2147483647", true, 2147483647.0},
      {0, kInt, "-2,147,483,648", true, -2147483648.0},
      {0, kInt, "2147483648", false, 0},
      {0, kInt, "9999999999", false, 0},
      {0, kInt, "12.5", false, 0},
      {0, kInt, "abc", false, 0},
      {0, kInt, "", false, 0},
      {0, kInt, "12,34", false, 0},  // grouping off and not a plain number either
      {0, kReal1, "1.2.3", false, 0},
      {0, kReal1, "2.5", true, 2.5},
      {0, kReal1, "2.25", true, 2.25},
      {0, kReal2, "1,234.56", true, 1234.56},
      {0, kReal2, "-0.5", true, -0.5},
      {0, kReal2, "1,23,4", false, 0},
      {0, kGuess, "1,23,4", true, 1234},
      {0, kReal2, "12x", false, 0},
      {1, kReal2, "1.234,5", true, 1234.5},
      {1, kReal1, "0,5", true, 0.5},
      {1, kReal1, "0,5,1", false, 0},
      {1, kInt, "1.234.567", true, 1234567},
      {1, kReal2, "1.5", true, 1.5},  // taken by the plain reader
      {1, kGuess, "1.5", true, 15},
      {2, kInt, "42", true, 42},
      {2, kInt, "4294967338", false, 0},
      {2, kInt, "4x", false, 0},
      {2, kReal1, "2.5", true, 2.5},
      {2, kReal2, "2,5", false, 0},
  };
  const platform::IntlConventions systems[] = {Us(), German(), Unusable()};
  for (const Case& c : cases) {
    WithConventions with(systems[c.system]);
    SCOPED_TRACE(testing::Message() << c.system << "/" << c.kind << " '" << c.text << "'");
    bool ok = false;
    // No case expects -7, so a parser that writes its output before failing is caught.
    double value = -7;
    if (c.kind == kInt) {
      int32_t n = -7;
      ok = ParseInteger(c.text, n);
      value = n;
    } else if (c.kind == kReal1) {
      ok = ParseReal1(c.text, value);
    } else if (c.kind == kReal2) {
      ok = ParseReal2(c.text, value);
    } else {
      ok = ParseReal2BestGuess(c.text, value);
    }
    EXPECT_EQ(ok, c.ok);
    EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -7);  // untouched on failure
  }
}

TEST(LocalNumbers, DateAndTime) {
  setenv("TZ", "UTC", 1);
  // Makes the C library read the changed TZ.
  tzset();
  // The count starts in 1904, 2082844800 seconds before the Unix epoch, which makes this Unix time
  // 1173869100.
  const uint32_t seconds = 3256713900u;  // 2007-03-14 10:45:00 UTC
  char out[128];
  {
    WithConventions with(Us());
    const size_t length = FormatDateTime(out, sizeof out, seconds, true);
    EXPECT_EQ(length, std::strlen(out));
    EXPECT_STREQ(out, "10:45 AM, 03/14/2007");
    FormatDateTime(out, sizeof out, seconds, false);
    EXPECT_STREQ(out, "10:45 AM, Wednesday, March 14, 2007");
    // Nine bytes hold the eight characters of the time and the terminator, so the date is cut off.
    FormatDateTime(out, 9, seconds, true);
    EXPECT_STREQ(out, "10:45 AM");
  }
  {
    WithConventions with(German());
    FormatDateTime(out, sizeof out, seconds, true);
    EXPECT_STREQ(out, "10:45, 14.03.2007");
  }
  // The local offset is the one in force at the instant asked about.
  EXPECT_EQ(platform::LocalTimeOffset(seconds), 0);
  // POSIX reverses the sign: CET-1 is one hour east of UTC. Summer time begins on the last Sunday
  // in March, so 14 March still has 3600, and 120 days later, on 12 July, it is 7200.
  setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  tzset();
  EXPECT_EQ(platform::LocalTimeOffset(seconds), 3600);
  EXPECT_EQ(platform::LocalTimeOffset(seconds + 120u * 86400u), 7200);  // in July
  setenv("TZ", "UTC", 1);
  tzset();
  // The conventions the C locale yields: 24-hour time without seconds, the
  // year in full.
  const auto c = platform::IntlConventionsOfLocale("C");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->decimalMark, ".");
  EXPECT_EQ(c->timeFormat, "%H:%M");
  EXPECT_EQ(c->shortDateFormat, "%m/%d/%Y");
  EXPECT_EQ(c->longDateFormat, "%A, %B %-d, %Y");
}

}  // namespace
