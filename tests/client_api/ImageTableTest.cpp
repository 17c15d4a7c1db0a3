// The image id table: one id per range and the fallbacks.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Client/workflow/logic/ImageTable.h"

namespace {

// Pins the mapping from both sides: an id that owns an image must give its exact file name, and an
// id in a hole between ranges must give one shared fallback name. ImageFileName answers for either
// kind, so HasOwnImage is checked beside it each time to tell a real entry from the fallback.
// ForEachImage then walks the real entries for their names and their number.
TEST(ImageTable, NamesOneIdOfEachRange) {
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {
      {1000, "Workflow List.png"},
      {1006, "Workflow List Disabled Locked.png"},
      {2006, "JobsTable-Step.png"},
      {2010, "File-PGBUnknown.png"},
      {2011, "File-PGBBlack.png"},
      {2012, "File-PGBBlack-Chk.png"},
      {2021, "File-PGBCMYK.png"},
      {2033, "File-PGBSpotPMS.png"},
      {2034, "File-PGBSpotPMS-Chk.png"},
      {2035, "File-PostScript.png"},
      {2043, "File-ZXM.png"},
      {2052, "Property-Flagged.png"},
      {2102, "JobLog-Error.png"},
      {2205, "Ink-SpotColor.png"},
      {3000, "WorkflowView-HotFolder.png"},
      {3004, "WV-Connector.png"},
      {3005, "WV-PauseAfter.png"},
      {3006, "WorkflowView-RIP.png"},
      {3008, "WorkflowView-Output.png"},
      {3019, "WorkflowView-PDFRasterPRoof.png"},
      {3020, "WorkflowView-ZuzUdiruv.png"},
      {3029, "WorkflowView-Overlay.png"},
      {3504, "Badge-Scripting.png"},
      {4003, "VAR-PageSize-VCentered.png"},
      {4100, "Head 0 Button.png"},
      {4106, "Head 6 Button.png"},
      {5001, "001-OutputIcon-Agfa-Avantra.png"},
      {5017, "017-OutputIcon-OKI-Press.png"},
      {5032, "032-OutputIcon-POSTRIP.png"},
      {5054, "054-OutputIcon-CanonFT.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(workflow::ImageFileName(c.id), c.name) << c.id;
    EXPECT_TRUE(workflow::HasOwnImage(c.id)) << c.id;
  }
}

// Several of these ids sit right beside a range's edge: 1006 has a file and 1007 has none, 5054
// has one and 5000 and 5055 have none.
TEST(ImageTable, GapsAndOutsideIdsShowTheUnknownAction) {
  for (int32_t id : {-1,   0,    999,  1007, 2007, 2009, 2044, 2049, 2103, 2206,
                     3001, 3002, 3003, 3030, 3049, 3505, 4004, 4107, 5000, 5055}) {
    EXPECT_EQ(workflow::ImageFileName(id), "WorkflowView-Unknown Action.png") << id;
    EXPECT_FALSE(workflow::HasOwnImage(id)) << id;
  }
  EXPECT_TRUE(workflow::HasOwnImage(3050));
}

TEST(ImageTable, EveryFileNameIsDistinct) {
  std::set<std::string> names;
  size_t count = 0;
  // The set drops repeated names while the counter does not, so the two agree only when no two ids
  // share a file.
  workflow::ForEachImage([&](int32_t, const std::string& name) {
    names.insert(name);
    ++count;
  });
  EXPECT_EQ(names.size(), count);
  // One term for each unbroken run of ids, 158 in all: the first 7 is 1000 to 1006, the 26 is 3004
  // to 3029, the last 54 is 5001 to 5054. Adding an image means changing its term.
  EXPECT_EQ(count, 7u + 7 + 34 + 3 + 3 + 6 + 1 + 26 + 1 + 5 + 4 + 7 + 54);
}

}  // namespace
