#include <gtest/gtest.h>

#include <string>

#include "inputs/FileTemplate.h"

namespace {

struct Expected {
  const char* colour = "";
  const char* job = "";
  int32_t jobNumber = 0;
  int32_t page = 0;
  const char* side = "";
  int32_t resolution = 0;
  int32_t mask = 0;
};

struct Case {
  const char* pattern;
  const char* name;
  bool matches;
  Expected fields = {};
};

TEST(FileTemplate, PatternsAgainstNames) {
  const std::string colour63(63, 'c');
  const std::string job127(127, 'j');
  const std::string longColour = "%" + std::string("64") + "c";
  const std::string name63 = colour63 + "_Job.len";
  const std::string name64 = std::string(64, 'c') + "_Job.len";
  const std::string colour64(64, 'c');
  const Case cases[] = {
      {"%j_%2p.tif", "Brochure_07.tif", true, {.job = "Brochure", .page = 7, .mask = 10}},
      {"%j-%c.len",
       "Summer-Sale-Cyan.len",
       true,
       {.colour = "Sale-Cyan", .job = "Summer", .mask = 3}},
      {"%j-%~{-}c.len",
       "Summer-Sale-Cyan.len",
       true,
       {.colour = "Cyan", .job = "Summer-Sale", .mask = 3}},
      {"%n%2p.tif", "100501.tif", true, {.jobNumber = 1005, .page = 1, .mask = 12}},
      {"%j[_%1{cmyk}c].tif", "Poster_k.tif", true, {.colour = "k", .job = "Poster", .mask = 3}},
      {"%j[_%1{cmyk}c].tif", "Poster.tif", true, {.job = "Poster", .mask = 2}},
      {"%j[_%1{cmyk}c].tif", "Poster_x.tif", true, {.job = "Poster_x", .mask = 2}},
      {"%j.tif[f]", "job.tif", true, {.job = "job", .mask = 2}},
      {"%j.tif[f]", "job.tiff", true, {.job = "job", .mask = 2}},
      {"%j-%4c=\"%1{fb}s%3p\".len",
       "Leaflet-F012.len",
       true,
       {.colour = "F012", .job = "Leaflet", .page = 12, .side = "F", .mask = 27}},
      {"%j-%4c=\"%1{fb}s%3p\".len", "Leaflet-X012.len", false},
      {"*_%p.tif", "x_3.tif", true, {.page = 3, .mask = 8}},
      {"*_%p.tif", "_3.tif", false},
      // Letters in either case, the pattern's "?" and an escaped percent sign.
      {"JOB?.TIF", "job7.tif", true},
      {"100\\%_%j", "100%_A", true, {.job = "A", .mask = 2}},
      {"%%j", "%x", false},
      // Every field takes at least one character.
      {"a%j", "a", false},
      {"%p", "x", false},
      // Numbers: at most 10 digits without a range, exactly w with one, and a
      // value beyond the 32-bit range is no number.
      {"%p", "12345678901", false},
      {"%p%i", "12345678901", true, {.page = 1234567890, .mask = 8}},
      {"%p", "2147483647", true, {.page = 2147483647, .mask = 8}},
      {"%p", "2147483648", false},
      {"%p", "9999999999", false},
      {"%3p", "0071", false},
      {"%3p%1i", "0071", true, {.page = 7, .mask = 8}},
      {"%12p", "000000000042", true, {.page = 42, .mask = 8}},
      // A text letter that comes again appends to its text.
      {"%1j_%j.tif", "a_bc.tif", true, {.job = "abc", .mask = 2}},
      // Ranges: a range beyond a text's capacity, or an inverted one, is no
      // pattern; a-b bounds both ways.
      {"%200j.tif", "x.tif", false},
      {"%3-2j", "abc", false},
      {"%2-3j", "abcd", false},
      {"%2-3j%t", "abcd", true, {.job = "ab", .mask = 2}},
      {"%-2j%t", "abcd", true, {.job = "a", .mask = 2}},
      // Sets with ranges and escapes; letters compare in upper case.
      {"%{a-c}j%t", "cabz", true, {.job = "c", .mask = 2}},
      {"%{a-c}j", "cabz", false},
      {"%{\\}}j", "}}", true, {.job = "}}", .mask = 2}},
      {"%{c-a}j", "b", false},
      {"%{a-cj", "abc", false},
      {"%x", "x", false},
      // Quoted literal without its end is no pattern.
      {"%j=\"%p", "a1", false},
      // After a number "=" is an ordinary character.
      {"%p=%j", "3=x", true, {.job = "x", .page = 3, .mask = 10}},
      // Capacities: a 63-character colour and the job behind it both survive.
      {"%c_%j.len", name63.c_str(), true, {.colour = colour63.c_str(), .job = "Job", .mask = 3}},
      {"%c_%j.len", name64.c_str(), false},
      {longColour.c_str(), colour64.c_str(), false},
      {"%j", job127.c_str(), true, {.job = job127.c_str(), .mask = 2}},
      // A group never closed matches only when it is taken.
      {"a[b", "ab", true},
      {"a[b", "a", false},
      {"a]b", "ab", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " on " + c.name);
    STemplateFields result;
    result.jobNumber = -77;  // untouched by a failed match
    const bool matched = MatchFileTemplate(result, c.name, c.pattern);
    ASSERT_EQ(matched, c.matches);
    if (!matched) {
      EXPECT_EQ(result.jobNumber, -77);
      continue;
    }
    EXPECT_STREQ(result.colour, c.fields.colour);
    EXPECT_STREQ(result.job, c.fields.job);
    EXPECT_EQ(result.jobNumber, c.fields.jobNumber);
    EXPECT_EQ(result.pageNumber, c.fields.page);
    EXPECT_STREQ(result.side, c.fields.side);
    EXPECT_EQ(result.resolution, c.fields.resolution);
    EXPECT_EQ(result.mask, c.fields.mask);
  }
}

TEST(FileTemplate, FieldsMergedFromALiteralGoWhenTheFieldIsUndone) {
  // Shorter colours fail the literal or the rest of the pattern; the side
  // the literal captured belongs to the colour that ends the match. When the
  // whole group is given up, nothing its literal captured is kept.
  STemplateFields result;
  ASSERT_TRUE(MatchFileTemplate(result, "F1x.len", "%c=\"[%1{f}s]*\".len"));
  EXPECT_STREQ(result.colour, "F1x");
  EXPECT_STREQ(result.side, "F");
  ASSERT_TRUE(MatchFileTemplate(result, "F1-x", "%c=\"%1{f}s%p\"-x"));
  EXPECT_EQ(result.pageNumber, 1);
  STemplateFields undone;
  ASSERT_TRUE(MatchFileTemplate(undone, "F1-Q", "[%c=\"%1{f}s%p\"-x]%t"));
  EXPECT_EQ(undone.mask, 0);
  EXPECT_STREQ(undone.side, "");
  EXPECT_EQ(undone.pageNumber, 0);
}

TEST(FileTemplate, HostileNamesEndWithinTheBudget) {
  const std::string as(254, 'a');
  const struct {
    std::string name;
    const char* pattern;
  } cases[] = {
      {as + "c", "*a*a*a*a*b"},
      {as + "c", "%j%j%j%j%j%jb"},
      {as + "c", "[a][a][a][a][a][a][a][a]*b"},
      {std::string(255, '1'), "%i%i%i%i%i%i%i%i%ix"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    STemplateFields result;
    STemplateMatchStats stats;
    EXPECT_FALSE(MatchFileTemplate(result, c.name.c_str(), c.pattern, &stats));
    EXPECT_LE(stats.steps, kTemplateStepBudget + 1);
  }
  // A name over 255 characters is refused outright; one of 255 is matched.
  STemplateFields result;
  STemplateMatchStats stats;
  EXPECT_FALSE(MatchFileTemplate(result, std::string(256, 'a').c_str(), "*", &stats));
  EXPECT_EQ(stats.steps, 0);
  EXPECT_TRUE(MatchFileTemplate(result, std::string(255, 'a').c_str(), "*"));
}

}  // namespace
