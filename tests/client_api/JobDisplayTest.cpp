// What the jobs outline shows: row pictures, status, priority and workflow
// texts.

#include <gtest/gtest.h>

#include <string>

#include "Client/api/JobDisplay.h"
#include "Client/api/ModelObjects.h"

using namespace jobdisplay;

// Job rows are turned into picture numbers and texts here, and each rule is checked against a
// table or a short list of literal results. Inputs just past the known range are tested beside the
// valid ones, because an unlisted state, colour or priority must still give a fixed answer. The
// expectations do not stop a loop, so one run reports each failing row with its state, text or
// name. Only the filter test keeps an object between rows: one Job serves the whole table, and its
// state changes only after the table is done.
TEST(JobDisplay, JobPicturesByStateAndLock) {
  // The index is the state, so the order of the entries matters: entry 4 is 2002, the picture of
  // state 4.
  const int32_t expected[] = {2005, 2005, 2001, 2001, 2002, 2002, 2000, 2003,
                              2004, 2000, 2001, 2005, 2004, 2005, 2002, 2005};
  for (int32_t state = 0; state < 16; ++state)
    EXPECT_EQ(JobImage(state, false), expected[state]) << state;
  // States past the table fall back to 2003, the picture that state 7 also has.
  EXPECT_EQ(JobImage(16, false), 2003);
  EXPECT_EQ(JobImage(18, false), 2003);
  // The lock wins over the state: state 4 shows 2002 when unlocked, as in the table, but 2050 when
  // locked.
  EXPECT_EQ(JobImage(4, true), 2050);
  // Log kinds 1 and 2 have their own pictures. The values on either side, 0 and 3, both get the
  // general 2100.
  EXPECT_EQ(JobLogImage(1), 2101);
  EXPECT_EQ(JobLogImage(2), 2102);
  EXPECT_EQ(JobLogImage(0), 2100);
  EXPECT_EQ(JobLogImage(3), 2100);
}

// Types 4 and 16 take their picture from the colour, in steps of two from 2011: colour 12 gives
// 2011 + 2 * 11 = 2033. For type 16 a complete file adds one, hence 2034. Without the range check,
// colour 13 would give 2035, which is the picture of type 1.
TEST(JobDisplay, FilePicturesByTypeAndColour) {
  struct Case {
    uint32_t type, colour;
    bool complete;
    int32_t image;
  };
  // Colour 0 separates the two coloured types: type 4 then shows 2037, type 16 the unknown colour
  // 2010. Types 8 and 64 are given a colour to show that it does not affect them.
  const Case cases[] = {
      {1, 0, false, 2035},
      {64, 3, false, 2035},
      {2, 0, false, 2036},
      {4, 1, false, 2011},
      {4, 12, false, 2033},
      {4, 0, false, 2037},
      {8, 5, false, 2037},
      {32, 0, false, 2037},
      {16, 1, false, 2011},
      {16, 1, true, 2012},
      {16, 12, true, 2034},
      {128, 0, false, 2041},
      {256, 0, false, 2040},
      {512, 0, false, 2042},
      {1024, 0, false, 2043},
      {2048, 0, false, 2038},
      {0, 0, false, 2038},
      // Colour indexes outside 1..12 show the unknown colour, never the
      // picture of an action or of another file type.
      {16, 0, false, 2010},
      {16, 0, true, 2010},
      {16, 13, false, 2010},
      {4, 13, false, 2010},
      {4, 0xFFFFFFFFu, false, 2010},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FileImage(c.type, c.colour, c.complete), c.image)
        << "type " << c.type << " colour " << c.colour << " complete " << c.complete;
}

// A status is built from up to three parts: the word, the progress in brackets and the step after
// a dash. Busy reason 1 with progress 40 and step RIP replaces the word of state 4 and gives
// "Ripping (40%) - RIP". A negative progress on a running job is shown as 0.
TEST(JobDisplay, StatusTexts) {
  struct Case {
    StatusRequest request;
    const char* text;
  };
  const Case cases[] = {
      {{.displayState = 0}, "Idle"},
      {{.displayState = 15}, "Scheduled"},
      {{.displayState = 3}, "Paused"},
      {{.displayState = 9}, "Deleting"},
      {{.displayState = 11}, "Pausing"},
      {{.displayState = 14}, "Thinking"},
      {{.displayState = 17}, "Thinking"},
      // A running job shows its progress even at 0; others only above 0.
      {{.displayState = 4}, "Running (0%)"},
      {{.displayState = 4, .progress = -5}, "Running (0%)"},
      {{.displayState = 2, .progress = 40}, "Paused (40%)"},
      // The busy reason comes first.
      {{.busyReason = 1, .displayState = 4, .progress = 40, .stepName = "RIP"},
       "Ripping (40%) - RIP"},
      {{.busyReason = 4, .displayState = 0}, "Compositing"},
      {{.busyReason = 5, .displayState = 0}, "Thinking"},
      // The step is named unless the job is complete.
      {{.displayState = 6, .progress = 100, .stepName = "Output"}, "Complete (100%)"},
      {{.displayState = 7, .stepName = "Output"}, "Error - Output"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusText(c.request), c.text) << c.text;
}

TEST(JobDisplay, PriorityAndWorkflowTexts) {
  EXPECT_EQ(PriorityText(1), "Low");
  EXPECT_EQ(PriorityText(3), "Normal");
  EXPECT_EQ(PriorityText(5), "High");
  // Only 1, 3 and 5 have names. Values between or below them give an empty text, so a caller that
  // must show something needs its own fallback.
  EXPECT_EQ(PriorityText(2), "");
  EXPECT_EQ(PriorityText(0), "");
  EXPECT_EQ(WorkflowNameText("Offset", true), "Offset");
  EXPECT_EQ(WorkflowNameText("Offset", false), "Offset(Deleted)");
}

// A job is shown when it passes the workflow test, the state switches and the search. The last two
// count only while the filter is enabled. Several switches widen the choice, since one match is
// enough, while several search words narrow it, since each must be found in some field.
TEST(JobDisplay, FilterCases) {
  Job job = Job::initJob();
  job.setJobName("Brochure");
  job.setJobNumberString("42");
  job.setJobStatus("Running (40%) - RIP");
  job.setJobWorkflowName("Offset");
  job.setJobField2("ACME Corp");
  job.setJobField3("Café Müller, ＡＢＣ印刷");
  job.setJobStatusValue(4);

  struct Case {
    const char* what;
    JobsViewFilter filter;
    bool passive;
    bool shown;
  };
  // The default keeps the filter enabled, because a search has no effect without it. Only the row
  // that proves this passes false.
  const auto search = [](const char* text, bool enabled = true) {
    return JobsViewFilter{.filterEnabled = enabled, .searchFilter = std::string(text)};
  };
  // The rows with extra blanks fix how a search is split: each single blank separates, so a
  // double, leading or trailing blank leaves an empty word, and that word matches nothing. Only a
  // wholly empty search shows the job. The rows rely on state 4 set above, which the running
  // switch accepts and the paused switch rejects.
  const Case cases[] = {
      {"filter off", {}, false, true},
      {"words in any field, any case", search("brochure acme"), false, true},
      {"one word missing", search("brochure press"), false, false},
      {"accented letters, any case", search("CAFÉ müLLER"), false, true},
      {"full-width letters, any case", search("ａｂｃ印刷"), false, true},
      {"an accent is no plain letter", search("cafe"), false, false},
      {"words across fields are not joined", search("42 offset"), false, true},
      {"star shows everything", search("*"), false, true},
      {"empty search", search(""), false, true},
      {"words split at an ideographic space", search("brochure\u3000印刷"), false, true},
      {"double blank", search("brochure  acme"), false, false},
      {"blank at the edge", search(" brochure"), false, false},
      {"trailing blank", search("brochure "), false, false},
      {"search ignored with the filter off", search("press", false), false, true},
      {"running switch matches", {.filterEnabled = true, .isRunning = true}, false, true},
      {"paused switch rejects", {.filterEnabled = true, .isPausedJobs = true}, false, false},
      {"two switches, one matching",
       {.filterEnabled = true, .isCompleteJobs = true, .isRunning = true},
       false,
       true},
      {"switches ignored with the filter off", {.isStoppedJobs = true}, false, true},
      // The workflow applies even with the filter off.
      {"other workflow, filter off", {.workflowID = 9}, false, false},
      {"own workflow", {.workflowID = 3}, false, true},
      {"sub job shown by star",
       {.filterEnabled = true, .workflowID = 7, .searchFilter = std::string("*")},
       false,
       true},
      {"sub job shown in passive master mode", {.workflowID = 7}, true, true},
      {"sub job hidden otherwise", {.workflowID = 7}, false, false},
  };
  // The job is in workflow 3; it is also a sub job of a master in workflow 7.
  const auto inWorkflow = [](int32_t workflowId, bool showAll) {
    // Workflow 7 answers yes only when showAll is set, so the sub job rows reveal which flag the
    // filter passed in: true for the star search or passive master mode, false otherwise.
    return workflowId == 3 || (workflowId == 7 && showAll);
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsJobInFilter({.job = &job,
                             .filter = &c.filter,
                             .passiveMasterJobMode = c.passive,
                             .inWorkflow = inWorkflow}),
              c.shown)
        << c.what;
  }
  // Every state against every switch: 0 and 16 to 18 never match.
  for (int32_t state = 0; state <= 18; ++state) {
    // This overwrites the state 4 that the table needs, so the loop has to stay after it.
    job.setJobStatusValue(state);
    // No workflow and no search text are set, which leaves the switches alone to decide. With all
    // four on, a state is hidden only if none of them covers it.
    const JobsViewFilter all{.filterEnabled = true,
                             .isPausedJobs = true,
                             .isCompleteJobs = true,
                             .isStoppedJobs = true,
                             .isRunning = true};
    const bool shown = IsJobInFilter({.job = &job, .filter = &all, .inWorkflow = inWorkflow});
    EXPECT_EQ(shown, state != 0 && state < 16) << state;
  }
}
