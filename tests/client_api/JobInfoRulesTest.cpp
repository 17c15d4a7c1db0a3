// The job information window's rules: which values a refresh replaces while
// the operator has changed others, the byte limits in the client encoding,
// and the copied text of log lines.

#include <gtest/gtest.h>

#include "Client/api/DIZEzuAPI.h"
#include "Client/windows/logic/JobInfoRules.h"
#include "Common/Encoding/ClientEncoding.h"

namespace {

using JobInfoValues = jobinfo::Values;

// Values move between a job and its edit window here, and the tests fix what happens to them on
// the way: merging on refresh, copying in and out, measuring in bytes, and wording of lost
// changes. A refresh compares three sets, value by value: where the shown value still equals the
// one first filled in, the job's present value replaces it, otherwise the shown one stays. The
// byte limit test switches the encoding of a shared object and must put it back, while the other
// tests work on local values only.
TEST(JobInfoRules, ARefreshReplacesOnlyTheValuesTheOperatorLeftAlone) {
  // The third text is the same in both sets, so the row that empties it shows that an empty field
  // counts as a change and is not filled again with "4711".
  const JobInfoValues filled{.texts = {"Leaflet", "ACME", "4711", "", ""}, .priority = 3};
  const JobInfoValues now{.texts = {"Flyer", "ACME Ltd", "4711", "proof", ""}, .priority = 5};
  struct Case {
    const char* what;
    JobInfoValues shown;
    JobInfoValues expected;
  };
  const Case cases[] = {
      {"nothing changed: all new", filled, now},
      {"customer typed: kept, the rest new",
       {.texts = {"Leaflet", "ACME Corp", "4711", "", ""}, .priority = 3},
       {.texts = {"Flyer", "ACME Corp", "4711", "proof", ""}, .priority = 5}},
      {"name and priority changed: both kept",
       {.texts = {"Leaf", "ACME", "4711", "", ""}, .priority = 1},
       {.texts = {"Leaf", "ACME Ltd", "4711", "proof", ""}, .priority = 1}},
      {"a field emptied: kept empty",
       {.texts = {"Leaflet", "ACME", "", "", ""}, .priority = 3},
       {.texts = {"Flyer", "ACME Ltd", "", "proof", ""}, .priority = 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(jobinfo::Refreshed(c.shown, filled, now), c.expected);
  }
}

// The round trip alone would also pass if two fields were swapped in both directions. Reading the
// first and the last text directly from the job pins their places.
TEST(JobInfoRules, ValuesGoIntoTheJobAndBack) {
  Job job = Job::initJob();
  const JobInfoValues values{.texts = {"Leaflet", "a", "b", "c", "d"}, .priority = 5};
  jobinfo::CopyIntoJob(values, job);
  EXPECT_EQ(job.jobNameRaw(), "Leaflet");
  EXPECT_EQ(job.jobField4(), "d");
  EXPECT_EQ(jobinfo::ValuesOfJob(job), values);
}

TEST(JobInfoRules, LimitsCountBytesOfTheClientEncoding) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // The API object is shared by the whole process, so the encoding set by the last case would
  // otherwise stay in force for later tests.
  const ClientTextEncoding previous = api.clientEncoding();
  // The message layer's indices are process-wide and Latin-1 leaves them as
  // they are: the next test must find them as they were.
  const int clientIndex = GetClientEncodingIndex();
  const int serverIndex = GetServerEncodingIndex();
  const bool skipSevenBit = SkipsSevenBitTexts();
  // In UTF-8 this character takes 3 bytes, so fifteen of them are 45 bytes there but 30 in Shift
  // JIS. The same text therefore fits a limit of 31 in one encoding and not in the other.
  const std::string kana = "\xE3\x81\x82";  // one character, 2 bytes in Shift JIS
  const std::string eAcute = "\xC3\xA9";    // one character, 1 byte in Latin-1
  std::string kana15, eAcute31;
  for (int i = 0; i < 15; ++i) kana15 += kana;
  for (int i = 0; i < 31; ++i) eAcute31 += eAcute;
  struct Case {
    ClientTextEncoding encoding;
    std::string text;
    int limit;
    bool fits;
  };
  // Limits are inclusive: 31 bytes fit in 31, 32 do not. In the last row the accented letter, 29
  // plain ones and the character Latin-1 lacks count 1 + 29 + 1 = 31.
  const Case cases[] = {
      {ClientTextEncoding::kShiftJIS, kana15, 31, true},            // 30 bytes
      {ClientTextEncoding::kShiftJIS, kana15 + "a", 31, true},      // 31
      {ClientTextEncoding::kShiftJIS, kana15 + kana, 31, false},    // 32
      {ClientTextEncoding::kISOLatin1, eAcute31, 31, true},         // 31
      {ClientTextEncoding::kISOLatin1, eAcute31 + "x", 31, false},  // 32
      {ClientTextEncoding::kUTF8, kana15, 31, false},               // 45
      {ClientTextEncoding::kUTF8, std::string(63, 'n'), 63, true},
      {ClientTextEncoding::kUTF8, std::string(64, 'n'), 63, false},
      // A character the encoding cannot hold counts one, not its UTF-8
      // bytes: the save refuses it in words instead of a silent keystroke.
      {ClientTextEncoding::kShiftJIS, kana15 + "\xF0\x9F\x98\x80", 31, true},    // 31
      {ClientTextEncoding::kShiftJIS, kana15 + "a\xF0\x9F\x98\x80", 31, false},  // 32
      {ClientTextEncoding::kISOLatin1, eAcute + std::string(29, 'x') + "\xE3\x81\x82", 31, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    api.setServerTextEncoding(c.encoding);
    // This has to be an expectation, not an assertion: a failed assertion would leave the test at
    // once and skip the restoring lines below.
    EXPECT_EQ(jobinfo::FitsLimit(api, c.text, c.limit), c.fits);
  }
  // The encoding goes back first and the indices after it, so that whatever the setter does to
  // them is overwritten by the saved values.
  api.setServerTextEncoding(previous);
  SetClientEncodingIndex(clientIndex, skipSevenBit);
  SetServerEncodingIndex(serverIndex);
  EXPECT_EQ(jobinfo::kByteLimits, (std::array<int, 5>{63, 31, 31, 63, 63}));
}

// Dates are written in UTC with a fixed +0000, so the results do not depend on the machine's time
// zone. The second and third times are 86,401 seconds apart, one second more than a day, because
// 29 February 2000 lies between them.
TEST(JobInfoRules, CopiedLinesAreOneTextInTheLogsDateForm) {
  EXPECT_EQ(jobinfo::LogDateText(0), "1970-01-01 00:00:00 +0000");
  EXPECT_EQ(jobinfo::LogDateText(951782399), "2000-02-28 23:59:59 +0000");
  EXPECT_EQ(jobinfo::LogDateText(951868800), "2000-03-01 00:00:00 +0000");  // leap day passed
  EXPECT_EQ(jobinfo::CopyText({}), "");
  // Two tabs follow the date and three follow the step. The newline stands only between lines, so
  // the copied text does not end with one.
  EXPECT_EQ(jobinfo::CopyText(
                {{.jobLogDate = 1700000000, .jobLogStep = "RIP", .jobLogMessage = "ripped"},
                 {.jobLogDate = 1700003600, .jobLogStep = "---", .jobLogMessage = "step removed"}}),
            "2023-11-14 22:13:20 +0000\t\tRIP\t\t\tripped\n"
            "2023-11-14 23:13:20 +0000\t\t---\t\t\tstep removed");
}

}  // namespace

// There are five texts but four labels: the first text is always called "name", and text n takes
// label n - 1. So text 1 is "Customer", and text 2, whose label is empty, becomes "field 2".
TEST(JobInfoRules, LostChangesNameEachValueThatDiffers) {
  const JobInfoValues job{{"Leaflet", "Hall", "", "proof", ""}, 3};
  const std::array<std::string, 4> labels{"Customer", "", "Proof", "Note"};
  // Equal values give an empty text, not a sentence with an empty list.
  EXPECT_EQ(jobinfo::LostChangesText("17", job, job, labels), "");
  JobInfoValues shown = job;
  shown.texts[0] = "Leaflet 3";
  shown.texts[2] = "Zoë";
  shown.priority = 5;
  EXPECT_EQ(jobinfo::LostChangesText("17", shown, job, labels),
            "Job 17's changes are lost: name \"Leaflet 3\", field 2 \"Zoë\", priority High.");
  // Starting again from the job drops the three earlier changes, so the second message lists only
  // the two made below.
  shown = job;
  shown.texts[1] = "";
  // Priority 2 has no name, so the message shows the number, where 5 above was shown as "High".
  // The emptied customer is still reported, as a pair of quotes.
  shown.priority = 2;
  EXPECT_EQ(jobinfo::LostChangesText("17", shown, job, labels),
            "Job 17's changes are lost: Customer \"\", priority 2.");
}
