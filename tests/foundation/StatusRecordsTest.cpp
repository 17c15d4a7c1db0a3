// The status record's per-field load checks and the window and tool-bar
// placement merges.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "foundation/StatusRecords.h"
#include "platform/files/ScratchVolume.h"

using platform::ScratchVolume;

namespace {

// Writes altered records through the database, loads them into fresh objects and checks which
// values survive. A bad field in a status record falls back to its default alone, while a wrong
// version word discards the whole record. The placement tests then merge partial window and
// tool-bar positions and read the result back from disk. The setters store their changes
// themselves, so these tests reload without calling Save first.
class StatusTest : public ::testing::Test {
 protected:
  ScratchVolume vol{"Stat"};
  CDataBase db{"Stat:Viewer:Data:"};

  // A stored record of the defaults, changed by `edit`, then loaded.
  template <typename Edit>
  CStatusRecord LoadEdited(Edit edit) {
    // Starting from the defaults gives the record a valid version word and leaves the edited
    // fields as the only difference, so a changed result can be traced to them.
    std::array<uint8_t, kStatusRecordSize> defaults{};
    CStatusRecord().ToRecord(defaults);
    std::array<uint8_t, kStatusRecordSize> bytes{};
    RecordWriter w(bytes);  // starts cleared: put the defaults back first
    w.Bytes(0, defaults);
    edit(w);
    EXPECT_TRUE(db.WriteStatus(bytes));
    CStatusRecord status;
    status.Attach(&db);
    return status;
  }
};

TEST_F(StatusTest, StoredValuesOutOfRangeKeepTheirDefaults) {
  // Most fields are tried with a refused and an accepted value. The accepted values can have gaps:
  // kStatusAllHalf takes 3 but turns 2 into its default of 1. kStatusUnused476 has no check and
  // keeps even -77.
  struct Case {
    int32_t offset;
    int32_t stored;
    int32_t expected;
  } cases[] = {
      {kStatusNegative, 3, 1},     {kStatusNegative, 2, 2},      {kStatusAllHalf, 2, 1},
      {kStatusAllHalf, 3, 3},      {kStatusBackMirror, 3, 1},    {kStatusBackMirror, 5, 5},
      {kStatusOrientation, 8, 0},  {kStatusOrientation, 7, 7},   {kStatusDotGainSet, -1, 0},
      {kStatusDotGainSet, 12, 12}, {kStatusAspectMode, 0, 1},    {kStatusJobSortOrder, 4, 3},
      {kStatusHoldMode, 2, 1},     {kStatusUnused476, -77, -77},
  };
  for (const auto& c : cases) {
    CStatusRecord s = LoadEdited([&](RecordWriter& w) { w.I32(c.offset, c.stored); });
    // A field's enum value is its byte offset in the record, so one number serves for both writing
    // and reading.
    EXPECT_EQ(s.GetValue(static_cast<StatusField>(c.offset)), c.expected)
        << "offset " << c.offset << " stored " << c.stored;
  }

  // Values past the limit are replaced by the default and not clamped: an ink limit of 1000
  // becomes 280, not 999.
  CStatusRecord over = LoadEdited([](RecordWriter& w) {
    w.U32(160, 1000);
    w.U32(472, 100);
    w.F32(156, 1000.0f);
    w.U32(264, 100);
    w.F32(468, 1.5f);
  });
  EXPECT_EQ(over.GetInkLimit1(), 280u);
  EXPECT_EQ(over.GetAperture(), 2u);
  EXPECT_EQ(over.GetGridSpacing(), 0.0f);
  EXPECT_EQ(over.GetInkLimit2(), 1u);
  EXPECT_EQ(over.GetDensityScale(), 0.25f);

  CStatusRecord edge = LoadEdited([](RecordWriter& w) {
    w.U32(160, 999);
    w.U32(472, 99);
    // Loading accepts a grid spacing of 999.5, although SetGridSpacing clamps to 999. The load
    // check refuses only from 1000 upwards here.
    w.F32(156, 999.5f);
    w.U32(264, 99);
    w.F32(468, 1.0f);
  });
  EXPECT_EQ(edge.GetInkLimit1(), 999u);
  EXPECT_EQ(edge.GetAperture(), 99u);
  EXPECT_EQ(edge.GetGridSpacing(), 999.5f);
  EXPECT_EQ(edge.GetInkLimit2(), 99u);
  EXPECT_EQ(edge.GetDensityScale(), 1.0f);

  // Records from before the aperture was kept hold 0 there: the default.
  for (const uint32_t stored : {0u, 1u}) {
    CStatusRecord aperture = LoadEdited([&](RecordWriter& w) { w.U32(472, stored); });
    EXPECT_EQ(aperture.GetAperture(), stored == 0 ? 2u : 1u) << stored;
  }
}

TEST_F(StatusTest, ColoursAreTakenWholeOnlyWithValidComponents) {
  CStatusRecord s = LoadEdited([](RecordWriter& w) {
    w.Text(kStatusPaperColor + 8, 64, "Newsprint");
    // One bad component rejects the colour as a whole. The valid name written above is dropped
    // with it, so a name never ends up beside a colour it doesn't describe.
    w.F32(kStatusPaperColor + 88, 1.2f);  // invalid red
    w.Text(kStatusInkLimit1Color + 8, 64, "Warning");
    w.F32(kStatusInkLimit1Color + 88, 0.5f);
    w.F32(kStatusInkLimit1Color + 92, 0.25f);
    // Every ordered comparison with NaN is false, so a check that only looks for values below 0 or
    // above 1 would let it through.
    w.F32(kStatusInkLimit2Color + 96, std::nanf(""));
  });
  const SStatusColor& paper = s.GetColor(kStatusPaperColor);
  EXPECT_EQ(paper.Red(), 1.0f);
  EXPECT_EQ(paper.bytes[8], 0);  // name not taken
  const SStatusColor& ink = s.GetColor(kStatusInkLimit1Color);
  EXPECT_EQ(ink.Red(), 0.5f);
  EXPECT_EQ(ink.Green(), 0.25f);
  EXPECT_STREQ(reinterpret_cast<const char*>(&ink.bytes[8]), "Warning");
  EXPECT_EQ(s.GetColor(kStatusInkLimit2Color).Green(), 1.0f);
  EXPECT_EQ(s.GetColor(kStatusInkLimit2Color).Blue(), 0.0f);
}

TEST_F(StatusTest, ARecordOfAnotherVersionIsIgnoredWhole) {
  CStatusRecord s = LoadEdited([](RecordWriter& w) {
    w.U32(0, 0x534D0003);
    // The value 2 is valid for this field, so getting the default of 1 shows that the version word
    // alone caused the record to be ignored.
    w.I32(kStatusNegative, 2);
  });
  EXPECT_EQ(s.GetValue(kStatusNegative), 1);
}

TEST_F(StatusTest, ChangesAreSavedAndGridSpacingIsClamped) {
  CStatusRecord s;
  s.Attach(&db);
  ASSERT_TRUE(s.SetValue(kStatusRulers, 1));
  ASSERT_TRUE(s.SetGridSpacing(-3.0f));
  EXPECT_EQ(s.GetGridSpacing(), 0.0f);
  // The setter moves values into the range 0 to 999, unlike loading, which replaces a bad value
  // with the default.
  ASSERT_TRUE(s.SetGridSpacing(1500.0f));
  EXPECT_EQ(s.GetGridSpacing(), 999.0f);
  CStatusRecord again;
  again.Attach(&db);
  EXPECT_EQ(again.GetValue(kStatusRulers), 1);
  EXPECT_EQ(again.GetGridSpacing(), 999.0f);

  CStatusRecord detached;
  // Without a database the two classes answer differently: a status record reports success, window
  // settings report failure.
  EXPECT_TRUE(detached.Save());
  EXPECT_FALSE(CWindowSettings().Save());
}

TEST_F(StatusTest, WindowPlacementsMergeThePartsGiven) {
  CWindowSettings windows;
  windows.Attach(&db);
  WindowPlacement p;
  ASSERT_TRUE(windows.GetPlacement(kMainWindow, &p));
  EXPECT_EQ(p.mask, 0x12);
  EXPECT_EQ(p.storedParts, 0);

  // Its mask of 0x2 differs from the 0x12 of the main window, so nothing is merged. The call still
  // returns true, so its result doesn't tell whether the placement was taken.
  WindowPlacement wrongMask{0x2, kPlacedPosition, 0, 10, 20, 0, 0};
  EXPECT_TRUE(windows.SetPlacement(kMainWindow, wrongMask));
  windows.GetPlacement(kMainWindow, &p);
  EXPECT_EQ(p.storedParts, 0);
  EXPECT_EQ(p.left, 0);

  WindowPlacement all{0x12, kPlacedPosition | kPlacedSize | kPlacedZoom, 1, 10, 20, 300, 400};
  ASSERT_TRUE(windows.SetPlacement(kMainWindow, all));
  // Only the position is flagged as given. The size of 1 by 1 and the zoom of 0 must be ignored,
  // which leaves 300, 400 and 1 from the placement before.
  WindowPlacement moved{0x12, kPlacedPosition, 0, 50, 60, 1, 1};
  ASSERT_TRUE(windows.SetPlacement(kMainWindow, moved));
  windows.GetPlacement(kMainWindow, &p);
  EXPECT_EQ(p.left, 50);
  EXPECT_EQ(p.top, 60);
  EXPECT_EQ(p.width, 300);
  EXPECT_EQ(p.height, 400);
  EXPECT_EQ(p.zoomState, 1);
  EXPECT_FALSE(windows.MergePlacement(kMainWindow, moved));  // nothing new
  // Index 11 is out of range: setting it is quietly accepted, while reading it fails.
  EXPECT_TRUE(windows.SetPlacement(11, all));
  EXPECT_FALSE(windows.GetPlacement(11, &p));

  // Loaded again for the same user.
  CWindowSettings again;
  again.Attach(&db);
  again.GetPlacement(kMainWindow, &p);
  EXPECT_EQ(p.storedParts, kPlacedPosition | kPlacedSize | kPlacedZoom);
  EXPECT_EQ(p.left, 50);
  EXPECT_EQ(p.height, 400);
  // The stored layout.
  std::array<uint8_t, kWindowPlacementSize> bytes{};
  ASSERT_TRUE(db.ReadWindowPlacement(bytes, kMainWindow));
  RecordReader r(bytes);
  EXPECT_EQ(r.I32(0), 0x12);
  // The three part flags are stored combined, and together they make 7.
  EXPECT_EQ(r.I32(4), 7);
  EXPECT_EQ(r.I32(12), 50);
  EXPECT_EQ(r.I32(24), 400);
}

TEST_F(StatusTest, ToolBarPlacementsIgnoreTheAutomaticDockingByte) {
  CWindowSettings windows;
  windows.Attach(&db);
  ToolBarPlacement bar;
  bar.autoDock = 1;
  EXPECT_TRUE(windows.SetToolBarPlacement(2, bar));  // only the docking byte differs
  ToolBarPlacement out;
  ASSERT_TRUE(windows.GetToolBarPlacement(2, &out));
  EXPECT_EQ(out.stored, 0);
  std::array<uint8_t, kToolBarPlacementSize> bytes{};
  // A bar that differs only in its docking byte counts as unchanged, so no entry may have been
  // written.
  EXPECT_FALSE(db.ReadToolBarPlacement(bytes, 2));

  bar.floating = 1;
  bar.floatingLeft = 40;
  ASSERT_TRUE(windows.SetToolBarPlacement(2, bar));
  windows.GetToolBarPlacement(2, &out);
  EXPECT_EQ(out.stored, 1);
  // Once another field differs, the bar is stored whole and the docking byte goes with it.
  EXPECT_EQ(out.autoDock, 1);
  ASSERT_TRUE(db.ReadToolBarPlacement(bytes, 2));
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[16], 1);
  EXPECT_EQ(RecordReader(bytes).I32(4), 40);
  EXPECT_FALSE(windows.GetToolBarPlacement(6, &out));
}

}  // namespace
