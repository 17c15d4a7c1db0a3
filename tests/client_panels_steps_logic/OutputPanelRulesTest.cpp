// The output panels' own unit rules and limits: the plain panel's stored
// unit and gaps, the Hammerhead and M Series panels' offsets within the
// family's limits (and the offset group hidden where both limits are 0),
// copies and page range, and the Glunz panel's limited lengths.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Client/panels/steps/logic/OutputPanelRules.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;

namespace {

std::vector<std::string> PageSetup(const std::string& model) {
  return {"CMYK", "ICC",  "Trap",  "(None)", "Imp",    "720",   "100",
          "100",  "true", "false", model,    "0",      "x",     "PF",
          "true", "Off",  "Curve", "Press",  "Actual", "false", "true"};
}

class OutputPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    CWFAction* rip = AddAction(catalogue_, 20, 1, "RIP");
    const std::vector<Block> blocks = {
        {params::kPageSetupMarker, "Proof", PageSetup("M Series Printer")},
        {params::kMSeriesMarker, "Proof", {"0", "0", "Best", "true", "Inches"}},
        {params::kPageSetupMarker, "Aspen", PageSetup("Aspen v2")},
        {params::kAspenMarker, "Aspen", {"0", "0", "2", "mm"}},
        {params::kPageSetupMarker, "Plates", PageSetup("PlateWriter")},
        {params::kLayoutMarker,
         "Plates",
         {"B1", "40", "30", "10", "12", "5", "6", "false", "false"}},
        {params::kPageSetupMarker, "Plain", PageSetup("TIFF")},
        {params::kPageSetupMarker, "Odd", PageSetup("No Such Model")},
    };
    const std::vector<uint8_t> blob = BlobOf({"Proof", "Aspen", "Plates", "Plain", "Odd"}, blocks);
    rip->Params().SetParamBlob(blob.data(), blob.size());
    AddAction(catalogue_, 21, 1, "Output");
    rip_ = AddStep(workflow_, catalogue_, 20u << 16 | 1, 0);
    output_ = AddStep(workflow_, catalogue_, 21u << 16 | 1, rip_);
  }
  CWorkflowStep& Rip() { return *workflow_.StepFromHandle(rip_); }
  CWorkflowStep& Output() { return *workflow_.StepFromHandle(output_); }
  void Use(const char* pageSetup) {
    ASSERT_EQ(Rip().SetPageSetup(pageSetup), 0);
    Output().LoadDeviceParams();
  }

  CWFActionDB catalogue_;
  CWorkflow workflow_{"Output", 1, 0, false, 0, 0};
  uint32_t rip_ = 0, output_ = 0;
};

TEST_F(OutputPanels, PlainPanelStoresItsUnitAndTypedLengths) {
  using plainoutput::Length;
  // Menu item 0 is millimetres (code 1), item 1 inches (code 2); a step
  // without a code shows millimetres.
  EXPECT_EQ(plainoutput::UnitCodeOfItem(0), 1);
  EXPECT_EQ(plainoutput::UnitCodeOfItem(1), 2);
  EXPECT_EQ(plainoutput::ItemOfUnitCode(0), 0);
  EXPECT_EQ(plainoutput::ItemOfUnitCode(1), 0);
  EXPECT_EQ(plainoutput::ItemOfUnitCode(2), 1);
  Use("Plain");
  struct Case {
    uint8_t unitCode;
    Length length;
    double typed;
    int32_t stored;
  };
  const Case cases[] = {
      {2, Length::kWidth, 2, 50800},          {2, Length::kHorizontalGap, 13, 304800},
      {2, Length::kVerticalGap, 1.5, 38100},  {1, Length::kHeight, 12.5, 12500},
      {1, Length::kVerticalGap, 400, 304800}, {0, Length::kWidth, 3, 3000},
  };
  const stepparams::Int32 fields[] = {COutputStepParams::kWidth, COutputStepParams::kHeight,
                                      COutputStepParams::kHorizontalGap,
                                      COutputStepParams::kVerticalGap};
  for (const Case& c : cases) {
    ASSERT_EQ(Output().SetOutputSetting(COutputStepParams::kUnits, c.unitCode), 0);
    plainoutput::StoreTypedLength(Output(), c.length, c.typed);
    const auto& field = fields[static_cast<int>(c.length)];
    EXPECT_EQ(CStepParams(Output().Area()).Get(field), c.stored) << c.typed;
    EXPECT_DOUBLE_EQ(plainoutput::ShownLength(Output(), c.length),
                     c.stored / (c.unitCode == 2 ? 25400.0 : 1000.0));
  }
}

TEST_F(OutputPanels, TypedLengthsComeBackAsTyped) {
  // Typed in the panel, stored by the step in micrometres and shown again:
  // the number typed (decimals whose double product falls just short of the
  // micrometre stored the micrometre below, 0.29 in showing 0.28996).
  Use("Plain");
  struct Case {
    int32_t unitItem;
    plainoutput::Length length;
    double typed;
  };
  using plainoutput::Length;
  const Case plain[] = {
      {plainoutput::kMillimetreItem, Length::kWidth, 2.01},
      {plainoutput::kMillimetreItem, Length::kVerticalGap, 304.8},
      {plainoutput::kInchItem, Length::kHeight, 0.29},
      {plainoutput::kInchItem, Length::kHorizontalGap, 0.57},
      {plainoutput::kInchItem, Length::kWidth, 8.2},
  };
  for (const Case& c : plain) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(plainoutput::StoreUnitItem(Output(), c.unitItem), 0);
    EXPECT_EQ(plainoutput::ItemOfUnitCode(plainoutput::UnitCodeOf(Output())), c.unitItem);
    EXPECT_EQ(plainoutput::StoreTypedLength(Output(), c.length, c.typed), 0);
    EXPECT_DOUBLE_EQ(plainoutput::ShownLength(Output(), c.length), c.typed);
    // The RIP step's panel shows the same through its one output step.
    EXPECT_DOUBLE_EQ(plainoutput::ShownLength(Rip(), c.length), c.typed);
  }
  // Opened on a RIP step with two output steps: millimetres and zeros.
  AddStep(workflow_, catalogue_, 21u << 16 | 1, rip_);
  EXPECT_EQ(plainoutput::UnitCodeOf(Rip()), -1);
  EXPECT_EQ(plainoutput::ItemOfUnitCode(plainoutput::UnitCodeOf(Rip())),
            plainoutput::kMillimetreItem);
  EXPECT_DOUBLE_EQ(plainoutput::ShownLength(Rip(), Length::kWidth), 0);

  // The Glunz panel: media and margins typed in either unit read back as
  // typed, and typing the shown value again stores nothing.
  Use("Plates");
  struct GlunzCase {
    int32_t unit;
    glunz::Length length;
    double typed;
  };
  const GlunzCase glunzCases[] = {
      {glunz::kMillimetres, glunz::Length::kMediaWidth, 2.01},
      {glunz::kInches, glunz::Length::kMediaLength, 8.2},
      {glunz::kInches, glunz::Length::kTopMargin, 0.57},
      {glunz::kMillimetres, glunz::Length::kLeftMargin, -4.35},
  };
  for (const GlunzCase& c : glunzCases) {
    SCOPED_TRACE(c.typed);
    ASSERT_EQ(Output().SetOutputUnits(c.unit), 0);
    ASSERT_EQ(glunz::ShownUnit(Output()), c.unit);
    const glunz::Edit edit = glunz::EditLength(Output(), c.length, c.typed, c.unit);
    EXPECT_TRUE(edit.stored);
    EXPECT_FALSE(edit.beep);
    EXPECT_DOUBLE_EQ(glunz::CurrentValue(Output(), c.length, c.unit), c.typed);
    EXPECT_FALSE(glunz::EditLength(Output(), c.length, c.typed, c.unit).stored);
  }
}

TEST_F(OutputPanels, OffsetsStayWithinTheFamilysLimits) {
  using offsetoutput::Axis;
  struct Case {
    const char* pageSetup;
    Axis axis;
    double typed;
    bool inches;
    int32_t stored;
  };
  const Case cases[] = {
      {"Proof", Axis::kHorizontal, 1, true, 15700},  // family 48
      {"Proof", Axis::kVertical, -1, true, -15700},
      {"Proof", Axis::kHorizontal, 0.5, false, 500},
      {"Aspen", Axis::kHorizontal, 10, true, 221488},  // family 52
      {"Aspen", Axis::kVertical, 10, true, 254000},
      {"Aspen", Axis::kVertical, -150, true, -2540000},
      {"Odd", Axis::kHorizontal, 1, true, 0},  // no limits: always 0
  };
  for (const Case& c : cases) {
    Use(c.pageSetup);
    EXPECT_EQ(offsetoutput::StoreTypedOffset(Output(), c.axis, c.typed, c.inches), c.stored)
        << c.pageSetup << " " << c.typed;
    const int32_t read =
        c.axis == Axis::kHorizontal ? Output().GetHorizontalOffset() : Output().GetVerticalOffset();
    EXPECT_EQ(read, c.stored) << c.pageSetup << " " << c.typed;
  }
  // The offset group is shown for limited families and hidden where both
  // ranges are 0 to 0 (every offset would be stored as 0).
  Use("Proof");
  EXPECT_TRUE(offsetoutput::ShowsOffsets(offsetoutput::RangesOf(Output())));
  Use("Aspen");
  EXPECT_TRUE(offsetoutput::ShowsOffsets(offsetoutput::RangesOf(Output())));
  Use("Odd");
  EXPECT_FALSE(offsetoutput::ShowsOffsets(offsetoutput::RangesOf(Output())));
  // The unit is the panel's: inches code 2, millimetres code 1.
  Use("Proof");
  offsetoutput::StoreStepperOffset(Output(), Axis::kHorizontal, 12700);
  EXPECT_DOUBLE_EQ(offsetoutput::ShownOffset(Output(), Axis::kHorizontal, true), 0.5);
  EXPECT_DOUBLE_EQ(offsetoutput::ShownOffset(Output(), Axis::kHorizontal, false), 12.7);
}

TEST_F(OutputPanels, CopiesAndPageRangeAreSettledOnFill) {
  Use("Proof");
  workflow_.outputOptions.copies = 0;
  EXPECT_TRUE(offsetoutput::SettleCopies(Output()));
  EXPECT_EQ(Output().GetCopies(), 1u);
  EXPECT_FALSE(offsetoutput::SettleCopies(Output()));
  // Filled with first page 5 and last page 3: 5 is stored as last page.
  Output().SetFromPage("5");
  Output().SetToPage("3");
  const offsetoutput::PageRange range = offsetoutput::SettlePageRange(Output());
  EXPECT_EQ(range.from, "5");
  EXPECT_EQ(range.to, "5");
  EXPECT_TRUE(range.modified);
  EXPECT_EQ(Output().GetToPageText(), "5");
  EXPECT_FALSE(offsetoutput::SettlePageRange(Output()).modified);
  // Typing 3 as last page while the first is 5 stores 5 and a page range.
  Output().SetAllPages(1);
  std::string to = "3";
  offsetoutput::StoreTypedPages(Output(), false, "5", to);
  EXPECT_EQ(to, "5");
  EXPECT_EQ(Output().GetToPageText(), "5");
  EXPECT_EQ(Output().GetAllPages(), 0);
  // Typing 2 as first page keeps the last page.
  to = "5";
  offsetoutput::StoreTypedPages(Output(), true, "2", to);
  EXPECT_EQ(Output().GetFromPageText(), "2");
  EXPECT_EQ(Output().GetToPageText(), "5");
}

TEST_F(OutputPanels, GlunzLengthsAreLimitedAndAnnounced) {
  using glunz::Length;
  Use("Plates");
  // A step without a unit code shows inches.
  ASSERT_EQ(Output().SetOutputSetting(COutputStepParams::kUnits, 0), 0);
  EXPECT_EQ(glunz::ShownUnit(Output()), glunz::kInches);
  ASSERT_EQ(Output().SetOutputSetting(COutputStepParams::kUnits, 1), 0);
  EXPECT_EQ(glunz::ShownUnit(Output()), glunz::kMillimetres);
  // A code the menu does not offer shows inches too (never an unknown unit).
  for (const uint8_t code : {3, 9, 255}) {
    ASSERT_EQ(Output().SetOutputSetting(COutputStepParams::kUnits, code), 0);
    EXPECT_EQ(glunz::ShownUnit(Output()), glunz::kInches) << int{code};
  }
  ASSERT_EQ(Output().SetOutputSetting(COutputStepParams::kUnits, 1), 0);
  // A width of 300000 mm stores the limit (9999.99 in) and beeps; the typed
  // size takes the menu's typed-size item.
  glunz::Edit edit = glunz::EditLength(Output(), Length::kMediaWidth, 300000, glunz::kMillimetres);
  EXPECT_TRUE(edit.stored);
  EXPECT_TRUE(edit.beep);
  EXPECT_TRUE(edit.showStoredSize);
  EXPECT_NEAR(Output().GetMediaWidthMicrons(false), 253999746, 1);
  // A negative size stops at 0, a margin may be negative.
  EXPECT_TRUE(glunz::Limit(Length::kMediaLength, -5, glunz::kInches).limited);
  EXPECT_DOUBLE_EQ(glunz::Limit(Length::kMediaLength, -5, glunz::kInches).value, 0);
  EXPECT_FALSE(glunz::Limit(Length::kTopMargin, -5, glunz::kInches).limited);
  EXPECT_TRUE(glunz::Limit(Length::kLeftMargin, -10000, glunz::kInches).limited);
  // A margin within the limits: stored, no beep, the size item untouched.
  edit = glunz::EditLength(Output(), Length::kTopMargin, 25, glunz::kMillimetres);
  EXPECT_TRUE(edit.stored);
  EXPECT_FALSE(edit.beep);
  EXPECT_FALSE(edit.showStoredSize);
  EXPECT_EQ(Output().GetMarginMicrons(CWorkflowStep::Margin::kTop), 25000);
  // The value shown typed again stores nothing.
  edit = glunz::EditLength(Output(), Length::kTopMargin, 25, glunz::kMillimetres);
  EXPECT_FALSE(edit.stored);
  EXPECT_FALSE(edit.beep);
  // The placement pictures.
  EXPECT_EQ(glunz::PlacementPicture(false, false), 4000);
  EXPECT_EQ(glunz::PlacementPicture(true, true), 4001);
  EXPECT_EQ(glunz::PlacementPicture(true, false), 4002);
  EXPECT_EQ(glunz::PlacementPicture(false, true), 4003);
}

}  // namespace
