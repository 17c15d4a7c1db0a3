// What the jobs outline shows: row pictures, status, priority and workflow
// texts.

#include <gtest/gtest.h>

#include <string>

#include "Client/api/JobDisplay.h"

using namespace jobdisplay;

TEST(JobDisplay, JobPicturesByStateAndLock) {
  const int32_t expected[] = {2005, 2005, 2001, 2001, 2002, 2002, 2000, 2003,
                              2004, 2000, 2001, 2005, 2004, 2005, 2002, 2005};
  for (int32_t state = 0; state < 16; ++state)
    EXPECT_EQ(JobImage(state, false), expected[state]) << state;
  EXPECT_EQ(JobImage(16, false), 2003);
  EXPECT_EQ(JobImage(18, false), 2003);
  EXPECT_EQ(JobImage(4, true), 2050);
  EXPECT_EQ(JobLogImage(1), 2101);
  EXPECT_EQ(JobLogImage(2), 2102);
  EXPECT_EQ(JobLogImage(0), 2100);
  EXPECT_EQ(JobLogImage(3), 2100);
}

TEST(JobDisplay, FilePicturesByTypeAndColour) {
  struct Case {
    uint32_t type, colour;
    bool complete;
    int32_t image;
  };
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
  EXPECT_EQ(PriorityText(2), "");
  EXPECT_EQ(PriorityText(0), "");
  EXPECT_EQ(WorkflowNameText("Offset", true), "Offset");
  EXPECT_EQ(WorkflowNameText("Offset", false), "Offset(Deleted)");
}
