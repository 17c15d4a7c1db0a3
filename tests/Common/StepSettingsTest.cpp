// Step settings without a server: RIP settings with their page-setup
// fallbacks, offsets, scaling and colour adjustments; output steps with the
// workflow's output options, the layout margins and the reset for a family;
// the job-ticket override answers and the JSON helpers.

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Common/JobTicket/WorkflowRecord.h"
#include "Common/Json/JsonHelpers.h"
#include "tests/Common/WorkflowFixtures.h"

using namespace wftest;

namespace {

constexpr uint32_t kRip = 20u << 16 | 1;
constexpr uint32_t kOutput = 21u << 16 | 1;
constexpr uint32_t kInkRemap = 26u << 16 | 1;
constexpr uint32_t kExport = 13u << 16 | 1;

std::vector<std::string> PageSetup(const std::string& model, const std::string& rotation,
                                   const std::string& scaling) {
  return {"CMYK", "ICC",  "Trap",  "(None)", "Imp",    "720",   scaling,
          "50",   "true", "false", model,    rotation, "x",     "PF",
          "true", "Off",  "Curve", "Press",  "Actual", "false", "true"};
}

const std::vector<Block>& Blocks() {
  static const std::vector<Block> blocks = {
      {params::kPageSetupMarker, "Proof", PageSetup("M Series Printer", "90", "33.3")},
      {params::kMSeriesMarker, "Proof", {"2.5", "1", "Best", "true", "Inches"}},
      {params::kPageSetupMarker, "Plates", PageSetup("PlateWriter", "0", "100")},
      {params::kLayoutMarker, "Plates", {"B1", "40", "30", "10", "12", "5", "6", "true", "false"}},
      {params::kPageSetupMarker, "Oki", PageSetup("OKI C941", "270", "")},
      {params::kPageSetupMarker, "Tiff", PageSetup("TIFF", "0", "100")},
      {params::kOkiMarker, "Oki", {"v1", "v2", "v3", "v4", "v5", "v6", "true", "0"}},
      {params::kPageSetupMarker, "Label", PageSetup("DiziD", "0", "100")},
      {params::kMSeriesMarker, "Label", {"-3", "4", "Draft", "false", "mm"}},
      {params::kPageSetupMarker, "North", PageSetup("NorthStar", "0", "100")},
      {params::kMSeriesMarker, "North", {"1", "2", "Fine", "true", "Inches"}},
      {params::kPageSetupMarker, "Aspen", PageSetup("Aspen", "0", "100")},
      {params::kAspenMarker, "Aspen", {"100", "-200", "7", "mm"}},
  };
  return blocks;
}

class StepSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    CWFAction* rip = AddAction(catalogue_, 20, 1, "RIP");
    const std::vector<uint8_t> blob =
        BlobOf({"Proof", "Plates", "Oki", "Tiff", "Label", "North", "Aspen"}, Blocks());
    rip->Params().SetParamBlob(blob.data(), blob.size());
    AddAction(catalogue_, 21, 1, "Output");
    AddAction(catalogue_, 26, 1, "Remap");
    AddAction(catalogue_, 13, 1, "Export");
    rip_ = AddStep(workflow_, catalogue_, kRip, 0);
    output_ = AddStep(workflow_, catalogue_, kOutput, rip_);
  }
  CWorkflowStep& Rip() { return *workflow_.StepFromHandle(rip_); }
  CWorkflowStep& Output() { return *workflow_.StepFromHandle(output_); }

  CWFActionDB catalogue_;
  CWorkflow workflow_{"Settings", 1, 0, false, 0, 0};
  uint32_t rip_ = 0, output_ = 0;
};

TEST_F(StepSettings, TextsFallBackToThePageSetup) {
  using T = CWorkflowStep::RipText;
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  struct Case {
    T setting;
    const char* fromPageSetup;
  };
  const Case cases[] = {
      {T::kSeparations, "CMYK"},      {T::kColorManagement, "ICC"}, {T::kTrapping, "Trap"},
      {T::kCalibrationSet, "(None)"}, {T::kImposition, "Imp"},      {T::kRotation, "90"},
      {T::kPageFeature, "PF"},        {T::kToneCurve, "Curve"},     {T::kIntendedPress, "Press"},
      {T::kActualPress, "Actual"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rip().GetRipText(c.setting), c.fromPageSetup) << static_cast<int>(c.setting);
  // Each own value wins over its page setup's (some share their bytes, so
  // each is read at once).
  for (const Case& c : cases) {
    const std::string own = "Own " + std::to_string(static_cast<int>(c.setting));
    ASSERT_EQ(Rip().SetRipText(c.setting, own), 0);
    EXPECT_EQ(Rip().GetRipText(c.setting), own.substr(0, c.setting == T::kRotation ? 3 : 32));
  }
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  Rip().LoadPageSetupParams();
  EXPECT_EQ(Rip().GetRipText(T::kPrintQuality), "Best");
  EXPECT_EQ(Output().GetRipText(T::kPrintQuality), "Best");
  EXPECT_EQ(Rip().GetResolution(), "720");
  EXPECT_EQ(Output().GetDeviceName(), "M Series Printer");
  // Own values win until a new page setup clears them.
  EXPECT_EQ(Rip().SetRipText(T::kTrapping, "Mine"), 0);
  EXPECT_EQ(Rip().GetRipText(T::kTrapping), "Mine");
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  EXPECT_EQ(Rip().GetRipText(T::kTrapping), "Trap");
  // Without a RIP action: the own (empty) value.
  CWorkflowStep lone("RIP", 9, 3, 20u << 16 | 7, nullptr);
  for (const Case& c : cases) EXPECT_EQ(lone.GetRipText(c.setting), "");
  EXPECT_EQ(lone.SetPageSetup("Proof"), CWorkflowStep::kNoRipAction);
  // Other kinds are refused.
  CWorkflowStep& e = *workflow_.StepFromHandle(AddStep(workflow_, catalogue_, kExport, 0));
  EXPECT_EQ(e.SetRipText(T::kSeparations, "x"), CWorkflowStep::kWrongType);
  EXPECT_EQ(e.SetBlackInk(true), CWorkflowStep::kWrongType);
  EXPECT_EQ(e.GetRipText(T::kSeparations), "");
}

TEST_F(StepSettings, SwitchesScalingAndAdjustments) {
  using S = CWorkflowStep::RipSwitch;
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  EXPECT_TRUE(Rip().GetRipSwitch(S::kNegative));      // "On"
  EXPECT_FALSE(Rip().GetRipSwitch(S::kMirrorPrint));  // "Off"
  EXPECT_TRUE(Rip().GetRipSwitch(S::kFontEmulation));
  Rip().SetRipSwitch(S::kNegative, false, false);
  EXPECT_FALSE(Rip().GetRipSwitch(S::kNegative));
  Rip().SetRipSwitch(S::kNegative, false, true);
  EXPECT_TRUE(Rip().GetRipSwitch(S::kNegative));

  // A page-setup scaling of 33.3 reads 33299; set as text it stores 33300.
  EXPECT_EQ(Rip().GetScalingXText(), "33.299");
  EXPECT_EQ(Rip().GetScalingYText(), "50.000");
  Rip().SetScalingX("33.3");
  EXPECT_EQ(Rip().GetScalingXText(), "33.300");
  for (const char* text : {"0", "-5"}) {
    Rip().SetScalingX(text);
    EXPECT_EQ(Rip().GetScalingXText(), "100.000") << text;
  }
  Rip().SetScalingX(nullptr);
  EXPECT_EQ(Rip().GetScalingXText(), "33.299");

  uint8_t values[6] = {9, 9, 9, 9, 9, 9};
  EXPECT_EQ(Rip().GetColorAdjustments(values), 1);
  EXPECT_EQ(std::vector<uint8_t>(values, values + 6), (std::vector<uint8_t>{4, 4, 4, 4, 4, 0}));
  const uint8_t tooHigh[6] = {1, 2, 9, 0, 0, 0};
  EXPECT_EQ(Rip().SetColorAdjustments(tooHigh), -20001);
  const uint8_t set[6] = {0, 8, 3, 1, 2, 7};
  EXPECT_EQ(Rip().SetColorAdjustments(set), 0);
  Rip().GetColorAdjustments(values);
  EXPECT_EQ(std::vector<uint8_t>(values, values + 6), (std::vector<uint8_t>{0, 8, 3, 1, 2, 0}));
  EXPECT_EQ(Output().GetColorAdjustments(values), 0);
}

TEST_F(StepSettings, OffsetsAreReadWithoutWriting) {
  // A digital RIP's new page setup leaves its offsets not set; the reset of
  // its M-Series output then takes the device's offsets for both.
  catalogue_.GetAction(kRip)->SetInterfaceMode(2);
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  Rip().LoadPageSetupParams();
  Rip().SetHorizontalOffset(CRIPStepParams::kOffsetNotSet);
  Rip().SetVerticalOffset(CRIPStepParams::kOffsetNotSet);
  const stepparams::Area before = Rip().Area();
  EXPECT_EQ(Rip().GetHorizontalOffset(), 63500);  // 2.5 "Inches"
  EXPECT_EQ(Rip().GetVerticalOffset(), 25400);
  EXPECT_EQ(Output().GetHorizontalOffset(), 63500);
  EXPECT_EQ(Rip().Area(), before);
  EXPECT_EQ(Rip().GetMaxHorizontalOffset(), 15700);
  EXPECT_TRUE(Rip().HasPrintQuality());
  // Set from a unit: 64-bit arithmetic clamped, never "not set".
  Rip().SetHorizontalOffsetIn(-1e9, 2);
  EXPECT_EQ(Rip().GetHorizontalOffset(), INT32_MIN + 1);
  Rip().SetHorizontalOffsetIn(1e9, 1);
  EXPECT_EQ(Rip().GetHorizontalOffset(), INT32_MAX);
  Rip().SetHorizontalOffsetIn(1.5, 1);
  EXPECT_EQ(Rip().GetHorizontalOffset(), 1500);
  // Nudging turns with the rotation: "90" makes direction 2 raise the
  // vertical offset.
  Rip().SetVerticalOffset(0);
  EXPECT_EQ(Rip().NudgeOffset(2, 100), 0);
  EXPECT_EQ(Rip().GetVerticalOffset(), 100);
  EXPECT_EQ(Rip().GetHorizontalOffset(), 1500);
  // "270": direction 4 gives 7, reduced to 3.
  Rip().SetRipText(CWorkflowStep::RipText::kRotation, "270");
  Rip().NudgeOffset(4, 0);
  EXPECT_EQ(Rip().GetVerticalOffset(), 1100);
}

// An M-Series output step shares offsets and print quality with its parent
// only where the parent's layout keeps them (a digital RIP); below a
// standard RIP, whose step holds separations and trapping in those bytes,
// they are the output step's own: never read from nor written over the
// parent's texts. The parent is a RIP step or a direct-output step.
TEST_F(StepSettings, OutputOffsetsAndQualityFollowTheParentsLayout) {
  using T = CWorkflowStep::RipText;
  AddAction(catalogue_, 29, 1, "Direct");
  const struct {
    const char* parent;
    uint32_t kind;
    int32_t mode;
  } cases[] = {{"digital RIP", kRip, 2},
               {"standard RIP", kRip, 1},
               {"digital direct output", 29u << 16 | 1, 2},
               {"standard direct output", 29u << 16 | 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parent);
    const bool keeps = c.mode == 2;
    catalogue_.GetAction(kRip)->SetInterfaceMode(c.mode);
    CWorkflow w{"Kinds", 2, 0, false, 0, 0};
    CWorkflowStep& parent = *w.StepFromHandle(AddStep(w, catalogue_, c.kind, 0));
    CWorkflowStep& output = *w.StepFromHandle(AddStep(w, catalogue_, kOutput, parent.GetHandle()));
    parent.SetTargetRIPActionId(kRip, false);
    ASSERT_EQ(parent.SetPageSetup("Proof"), 0);
    ASSERT_EQ(output.GetDeviceFamily(), 48);
    if (!keeps) {
      // What the standard RIP panel stores: "CMYK" is 0x4B594D43 read as
      // an offset, 49769.436 inches.
      ASSERT_EQ(parent.SetRipText(T::kSeparations, "CMYK"), 0);
      ASSERT_EQ(parent.SetRipText(T::kTrapping, "Trap set"), 0);
    }
    const stepparams::Area before = parent.Area();
    // Not set or not kept: the device's offsets (2.5 and 1 "Inches") and
    // print quality.
    EXPECT_EQ(output.GetHorizontalOffset(), 63500);
    EXPECT_EQ(output.GetVerticalOffset(), 25400);
    EXPECT_EQ(output.GetRipText(T::kPrintQuality), "Best");
    EXPECT_EQ(parent.GetHorizontalOffset(), 63500);
    EXPECT_EQ(parent.GetRipText(T::kPrintQuality), "Best");
    // An offset typed in the output panel: stored, read back, the other
    // offset kept.
    EXPECT_EQ(output.SetHorizontalOffset(12700), 0);
    EXPECT_EQ(output.GetHorizontalOffset(), 12700);
    EXPECT_EQ(output.GetVerticalOffset(), 25400);
    EXPECT_EQ(output.SetRipText(T::kPrintQuality, "Draft"), 0);
    EXPECT_EQ(output.GetRipText(T::kPrintQuality), "Draft");
    output.ResetOutputParams();
    EXPECT_EQ(output.GetHorizontalOffset(), keeps ? 12700 : 63500);
    EXPECT_EQ(output.GetRipText(T::kPrintQuality), keeps ? "Draft" : "Best");
    if (keeps) {
      EXPECT_EQ(parent.GetHorizontalOffset(), 12700);
      EXPECT_EQ(parent.GetRipText(T::kPrintQuality), "Draft");
    } else {
      // The parent's texts are whole, and the parent itself refuses both.
      EXPECT_EQ(parent.SetHorizontalOffset(12700), CWorkflowStep::kWrongType);
      EXPECT_EQ(parent.SetRipText(T::kPrintQuality, "Draft"), CWorkflowStep::kWrongType);
      EXPECT_EQ(parent.Area(), before);
      EXPECT_EQ(parent.GetRipText(T::kSeparations), "CMYK");
      EXPECT_EQ(parent.GetRipText(T::kTrapping), "Trap set");
      EXPECT_EQ(parent.GetHorizontalOffset(), 63500);
      // An older record (two millimetre texts, untagged) is the output
      // step's own: read, and its other offset kept when one is typed.
      std::memset(output.Area().data() + CMSeriesOutputParams::kOffsetRecord, 0, 16);
      std::memcpy(output.Area().data() + CMSeriesOutputParams::kOffsetRecord, "12.5", 4);
      std::memcpy(output.Area().data() + CMSeriesOutputParams::kOffsetRecord + 8, "3", 1);
      EXPECT_EQ(output.GetHorizontalOffset(), 12500);
      EXPECT_EQ(output.SetVerticalOffset(4000), 0);
      EXPECT_EQ(output.GetHorizontalOffset(), 12500);
      EXPECT_EQ(output.GetVerticalOffset(), 4000);
    }
  }
}

// A standard RIP step keeps no print quality of its own: it answers the one
// its M Series output step keeps (the RIP panel shows it beside the output
// step's menu), else the device's. An output step that holds another
// layout there (a layout output's left margin) is never read for it.
TEST_F(StepSettings, StandardRipsPrintQualityIsItsOutputStepsChoice) {
  using T = CWorkflowStep::RipText;
  catalogue_.GetAction(kRip)->SetInterfaceMode(1);
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  EXPECT_EQ(Rip().GetRipText(T::kPrintQuality), "Best");
  // A second output step, which keeps none of its own: the device's is
  // what it prints with, whatever the first one chose.
  CWorkflowStep& second = *workflow_.StepFromHandle(AddStep(workflow_, catalogue_, kOutput, rip_));
  second.UpdateDeviceParams(false);
  std::memset(second.Area().data() + CMSeriesOutputParams::kPrintQuality.offset, 0, 32);
  for (const char* chosen : {"Draft", "High"}) {
    ASSERT_EQ(Output().SetRipText(T::kPrintQuality, chosen), 0);
    EXPECT_EQ(Rip().GetRipText(T::kPrintQuality), chosen);
    EXPECT_EQ(Output().GetRipText(T::kPrintQuality), chosen);
    EXPECT_EQ(second.GetRipText(T::kPrintQuality), "Best");
  }
  // The layout output of another page setup: its left margin's bytes.
  ASSERT_EQ(Rip().SetPageSetup("Plates"), 0);
  ASSERT_EQ(Output().GetStoredDeviceFamily(), 49);
  std::memcpy(Output().Area().data() + CMSeriesOutputParams::kPrintQuality.offset, "Left", 5);
  EXPECT_EQ(Rip().GetRipText(T::kPrintQuality), "");
  // Back to the M Series page setup: the outputs are reset to the device's.
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  EXPECT_EQ(Rip().GetRipText(T::kPrintQuality), "Best");
  EXPECT_EQ(second.GetRipText(T::kPrintQuality), "Best");
}

// Black ink is byte 172, the digital RIP's switch, where a standard RIP's
// step holds the trapping set's ninth character. A standard step reads it
// off and refuses to store it, so a trapping name keeps every character in
// the record the server keeps; a digital step reads and writes the byte,
// and a page-setup change turns it off (1, not 0). Byte 235 is reserved:
// what the server sent there is sent back.
TEST_F(StepSettings, BlackInkIsTheDigitalRipsByte172) {
  using T = CWorkflowStep::RipText;
  const auto roundTrip = [&]() -> std::unique_ptr<CWorkflow> {
    std::vector<uint8_t> record;
    if (workflowrecord::WriteWorkflow(workflow_, record) != 0) return nullptr;
    return workflowrecord::BuildWorkflow(record.data(), record.size());
  };
  for (const int32_t mode : {1, 2}) {
    catalogue_.GetAction(kRip)->SetInterfaceMode(mode);
    const bool digital = mode == 2;
    for (const std::string name : {"Spreads", "Hairline", "Heavy spread for uncoated stock"}) {
      for (const bool black : {true, false}) {
        SCOPED_TRACE(std::string(digital ? "digital, " : "standard, ") + name +
                     (black ? ", black ink on" : ", black ink off"));
        ASSERT_EQ(Rip().SetPageSetup("Plates"), 0);
        Rip().Area()[235] = 0x5A;  // the server's reserved byte
        if (digital) EXPECT_EQ(Rip().Area()[172], CStepParams::kOff);
        if (!digital) ASSERT_EQ(Rip().SetRipText(T::kTrapping, name), 0);
        EXPECT_EQ(Rip().SetBlackInk(black), digital ? 0 : CWorkflowStep::kWrongType);
        EXPECT_EQ(Rip().IsBlackInk(), digital && black);
        if (digital) {
          EXPECT_EQ(Rip().Area()[172], black ? CStepParams::kOn : CStepParams::kOff);
        } else {
          EXPECT_EQ(Rip().GetRipText(T::kTrapping), name);
        }
        const std::unique_ptr<CWorkflow> back = roundTrip();
        ASSERT_TRUE(back);
        const CWorkflowStep* step = back->StepFromHandle(rip_);
        ASSERT_TRUE(step);
        EXPECT_EQ(step->Area()[235], 0x5A);
        EXPECT_EQ(step->Area()[172], Rip().Area()[172]);
        if (!digital) EXPECT_EQ(step->GetRipText(T::kTrapping), name);
      }
    }
  }
  // A standard step whose trapping name holds the byte 2 there reads no
  // black ink; the same bytes under a digital RIP read it on.
  catalogue_.GetAction(kRip)->SetInterfaceMode(1);
  ASSERT_EQ(Rip().SetRipText(T::kTrapping, std::string(8, 'T') + "\x02"), 0);
  EXPECT_FALSE(Rip().IsBlackInk());
  catalogue_.GetAction(kRip)->SetInterfaceMode(2);
  EXPECT_TRUE(Rip().IsBlackInk());
  // A digital page-setup change: black ink off, 173 to 195 cleared.
  std::fill(Rip().Area().begin() + 172, Rip().Area().begin() + 196, 0x33);
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  EXPECT_EQ(Rip().Area()[172], CStepParams::kOff);
  for (size_t i = 173; i < 196; ++i) EXPECT_EQ(Rip().Area()[i], 0) << i;
  EXPECT_EQ(Rip().Area()[235], 0x5A);
}

TEST_F(StepSettings, ReadingEveryGetterChangesNothing) {
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  ASSERT_EQ(workflow_.BeginEdit(-1), 0);
  ReadEverySetting(Rip());
  ReadEverySetting(Output());
  EXPECT_FALSE(workflow_.HasChanged());
}

TEST_F(StepSettings, PageTextsTravelInTheRecord) {
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);  // family 48
  ASSERT_EQ(Output().GetStoredDeviceFamily(), 48);
  workflow_.outputOptions.fromPage = 3;
  workflow_.outputOptions.toPage = 12;
  std::vector<uint8_t> record;
  ASSERT_EQ(workflowrecord::WriteWorkflow(workflow_, record), 0);
  // The output step is the third record; its area begins 100 bytes in.
  const char* area = reinterpret_cast<const char*>(record.data() + 780 + 2 * 428 + 100);
  EXPECT_STREQ(area + 111, "3");
  EXPECT_STREQ(area + 117, "12");
}

TEST_F(StepSettings, OutputResetKeepsTheHeaderWords) {
  workflow_.outputOptions.collate = -1;
  const struct {
    const char* pageSetup;
    int32_t family;
  } cases[] = {{"Proof", 48}, {"Plates", 49}, {"Oki", 32}, {"Tiff", 1}};
  for (const auto& c : cases) {
    ASSERT_EQ(Rip().SetPageSetup(c.pageSetup), 0);
    Output().ResetOutputParams();
    EXPECT_EQ(Output().GetDeviceFamily(), c.family) << c.pageSetup;
    EXPECT_EQ(rpc::Get16(Output().Area().data()), 132) << c.pageSetup;
    EXPECT_EQ(rpc::Get16(Output().Area().data() + 2), 10) << c.pageSetup;
  }
  // An OKI reset with the workflow's collate not set: 0, and the step's
  // switch off.
  ASSERT_EQ(Rip().SetPageSetup("Oki"), 0);
  workflow_.outputOptions.collate = -1;
  Output().ResetOutputParams();
  EXPECT_EQ(workflow_.outputOptions.collate, 0);
  EXPECT_EQ(CStepParams(Output().Area()).Get(COKIOutputParams::kCollate), 1);
}

// The reset of an output step for each family: what it copies from the
// workflow and the parent RIP step, with the header words kept.
TEST_F(StepSettings, OutputResetPerFamily) {
  catalogue_.GetAction(kRip)->SetInterfaceMode(2);  // a digital RIP keeps offsets
  workflow_.outputOptions.collate = 1;
  workflow_.outputOptions.reverseOrder = 1;
  workflow_.outputOptions.fromPage = 3;
  workflow_.outputOptions.toPage = 12;
  auto text = [&](size_t offset) {
    return std::string(reinterpret_cast<const char*>(Output().Area().data() + offset));
  };
  auto word = [&](size_t offset) {
    return static_cast<int32_t>(rpc::Get32(Output().Area().data() + offset));
  };
  auto byte = [&](size_t offset) { return int{Output().Area()[offset]}; };
  // Reverse order, pages and offsets (M-Series and Aspen).
  auto pagesAndOffsets = [&](int32_t h, int32_t v) {
    EXPECT_EQ(byte(260), 2);
    EXPECT_EQ(text(111), "3");
    EXPECT_EQ(text(117), "12");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Output().Area().data() + 132), 4), "Ver2");
    EXPECT_EQ(word(140), h);
    EXPECT_EQ(word(144), v);
    EXPECT_EQ(Rip().GetHorizontalOffset(), h);
  };
  const struct {
    const char* pageSetup;
    int32_t family;
    std::function<void()> check;
  } cases[] = {
      {"Oki", 32,
       [&] {
         EXPECT_EQ((std::vector<std::string>{text(15), text(47), text(79), text(164), text(132)}),
                   (std::vector<std::string>{"v1", "v3", "v4", "v5", "v6"}));
         EXPECT_EQ(byte(14), 2);  // the workflow's collate
       }},
      {"Proof", 48,
       [&] {
         pagesAndOffsets(63500, 25400);
         EXPECT_EQ(byte(180), 2);  // the block's collate "true"
         EXPECT_EQ(text(148), "Best");
       }},
      {"Label", 51,
       [&] {
         pagesAndOffsets(-3000, 4000);
         EXPECT_EQ(byte(180), 1);
         EXPECT_EQ(text(148), "Draft");
       }},
      {"North", 53, [&] { pagesAndOffsets(25400, 50800); }},
      {"Plates", 49,
       [&] {
         EXPECT_EQ(byte(172), 0);
         EXPECT_EQ(byte(173), 0);
         EXPECT_EQ(Output().GetMarginMicrons(CWorkflowStep::Margin::kTop), 10000);
       }},
      {"Aspen", 52,
       [&] {
         pagesAndOffsets(100000, -200000);
         EXPECT_EQ(byte(14), 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pageSetup);
    ASSERT_EQ(Rip().SetPageSetup(c.pageSetup), 0);
    Rip().LoadOKIParams();
    Output().Area().fill(0xEE);
    Output().ResetOutputParams();
    EXPECT_EQ(Output().GetDeviceFamily(), c.family);
    EXPECT_EQ(rpc::Get16(Output().Area().data()), 132);
    EXPECT_EQ(rpc::Get16(Output().Area().data() + 2), 10);
    EXPECT_EQ(byte(128), 0xEE);  // bytes 128 to 131 are kept
    c.check();
  }
}

// The M-Series collate switch is an output step's byte 180. Other kinds keep
// a text over that byte (a standard RIP step its trapping set, an export
// step the second piece of its path), which a switch stored there would
// corrupt: they refuse it and keep their bytes.
TEST_F(StepSettings, MSeriesCollateIsTheOutputStepsOwn) {
  using T = CWorkflowStep::RipText;
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);  // its M Series collate is "true"
  const std::string trapping(30, 't');
  ASSERT_EQ(Rip().SetRipText(T::kTrapping, trapping), 0);
  CWorkflowStep& e = *workflow_.StepFromHandle(AddStep(workflow_, catalogue_, kExport, 0));
  const std::string path(250, 'p');
  CExportPathParam(e.Area()).SetPath(path, false);
  for (CWorkflowStep* step : {&Rip(), &e}) {
    SCOPED_TRACE(step->GetName());
    const stepparams::Area before = step->Area();
    EXPECT_EQ(step->SetMSeriesCollate(false), CWorkflowStep::kWrongType);
    EXPECT_EQ(step->Area(), before);
  }
  EXPECT_EQ(Rip().GetRipText(T::kTrapping), trapping);
  EXPECT_EQ(CExportPathParam(e.Area()).GetText(false), path);
  EXPECT_TRUE(Rip().GetMSeriesCollate());
  // The output step's own switch wins over its parent's "true".
  EXPECT_TRUE(Output().GetMSeriesCollate());
  EXPECT_EQ(Output().SetMSeriesCollate(false), 0);
  EXPECT_EQ(Output().Area()[CMSeriesOutputParams::kCollate.offset], 1);
  EXPECT_FALSE(Output().GetMSeriesCollate());
  EXPECT_EQ(Output().SetMSeriesCollate(true), 0);
  EXPECT_EQ(Output().Area()[CMSeriesOutputParams::kCollate.offset], 2);
  EXPECT_TRUE(Output().GetMSeriesCollate());
}

TEST_F(StepSettings, LayoutMarginsAndCopies) {
  ASSERT_EQ(Rip().SetPageSetup("Plates"), 0);
  CWorkflowStep& out = Output();
  EXPECT_EQ(out.GetMediaWidthMicrons(false), 40 * 25400);
  EXPECT_EQ(out.GetMarginMicrons(CWorkflowStep::Margin::kTop), 10000);
  EXPECT_EQ(out.GetMediaSizeName(), "B1");
  // A centred 300 mm medium with a 200 mm job: 50 mm each side.
  auto file = std::make_unique<CFileObject>();
  file->pageHeight = 2000;
  file->verticalResolution = 254;  // 2000 / 254 inches = 200 mm
  file->pageWidth = 100;
  file->horizontalResolution = 0;
  workflow_.AddFileToStep(rip_, std::move(file));
  ASSERT_EQ(out.SetMediaLength(false, 300, 1), 0);
  ASSERT_EQ(out.SetCentred(false, true, false), 0);
  EXPECT_EQ(out.GetMarginMicrons(CWorkflowStep::Margin::kTop), 50000);
  EXPECT_EQ(out.GetMarginMicrons(CWorkflowStep::Margin::kBottom), 50000);
  // No horizontal resolution: nothing changes.
  out.StoreMargin(CWorkflowStep::Margin::kLeft, 7000);
  EXPECT_EQ(out.SetCentred(true, true, false), 0);
  EXPECT_EQ(out.GetMarginMicrons(CWorkflowStep::Margin::kLeft), 7000);
  EXPECT_EQ(Rip().RecalcMargins(true), CWorkflowStep::kWrongType);

  // The copies change counter wraps after 255.
  for (int i = 0; i < 256; ++i) out.SetCopies(2, true);
  EXPECT_EQ(CStepParams(out.Area()).Get(CMSeriesOutputParams::kCopiesChangeCounter), 0);
  EXPECT_EQ(workflow_.outputOptions.copies, 2u);
}

// A media size picked by name stores the name; a name the list of sheet and
// plate sizes knows (case ignored) also sets the media width and length, and
// one it does not know keeps them. The automatic sheet's zero sizes bring
// back the defaults of the parent's layout block.
TEST_F(StepSettings, MediaSizeByName) {
  ASSERT_EQ(Rip().SetPageSetup("Plates"), 0);  // layout block: 40 x 30 inches
  CWorkflowStep& out = Output();
  const struct {
    const char* name;
    int32_t width, length;
  } cases[] = {
      {"254x381mm (10 x 15 in)", 254000, 381000},
      {"Custom", 254000, 381000},
      {"279X457MM (11 X 18 IN)", 279000, 457000},
      {"", 279000, 457000},
      {"Sheet (Auto/User-defined)", 40 * 25400, 30 * 25400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(out.SetMediaSize(c.name), 0);
    EXPECT_EQ(out.GetMediaSizeName(), *c.name ? c.name : "B1");  // empty: the parent's
    EXPECT_EQ(out.GetMediaWidthMicrons(false), c.width);
    EXPECT_EQ(out.GetMediaLengthMicrons(false), c.length);
  }
  const stepparams::Area before = Rip().Area();
  EXPECT_EQ(Rip().SetMediaSize("254x381mm (10 x 15 in)"), CWorkflowStep::kWrongType);
  EXPECT_EQ(Rip().Area(), before);
}

TEST_F(StepSettings, GenericOutputLengthsInTheirUnits) {
  using Inch = CWorkflowStep::InchFlag;
  CWorkflowStep& out = Output();
  // Each setter's form against hand-worked micrometres: inches x 25400,
  // millimetres x 1000, a unit code by its factor; truncated, but a typed
  // decimal is the micrometre it names (2.01 mm is not 2009).
  struct Case {
    const char* what;
    std::function<int()> set;
    stepparams::Int32 field;
    int32_t stored;
    int answer;
  };
  const Case cases[] = {
      {"width 2 in", [&] { return out.SetOutputWidth(2.0, Inch::kInches); },
       COutputStepParams::kWidth, 50800, 0},
      {"width 2.01 mm", [&] { return out.SetOutputWidth(2.01, Inch::kMillimetres); },
       COutputStepParams::kWidth, 2010, 0},
      {"width 1 ft", [&] { return out.SetOutputWidth(1.0, 5); }, COutputStepParams::kWidth, 304800,
       0},
      {"height 0.57 in", [&] { return out.SetOutputHeight(0.57, Inch::kInches); },
       COutputStepParams::kHeight, 14478, 0},
      {"height 12.5 mm", [&] { return out.SetOutputHeight(12.5, 1); }, COutputStepParams::kHeight,
       12500, 0},
      {"height 0.0019 mm", [&] { return out.SetOutputHeight(0.0019, Inch::kMillimetres); },
       COutputStepParams::kHeight, 1, 0},
      {"gap 12 in", [&] { return out.SetOutputHGap(12.0, Inch::kInches); },
       COutputStepParams::kHorizontalGap, 304800, 0},
      {"gap 12.5 in", [&] { return out.SetOutputHGap(12.5, Inch::kInches); },
       COutputStepParams::kHorizontalGap, 304800, 1},
      {"gap 30.48 cm", [&] { return out.SetOutputVGap(30.48, 4); }, COutputStepParams::kVerticalGap,
       304800, 0},
      {"gap 864 pt", [&] { return out.SetOutputVGap(864.0, 6); }, COutputStepParams::kVerticalGap,
       304800, 0},
      {"gap 304801 um", [&] { return out.SetOutputVGap(304801); }, COutputStepParams::kVerticalGap,
       304800, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.set(), c.answer);
    EXPECT_EQ(CStepParams(out.Area()).Get(c.field), c.stored);
  }

  // The getters of every form, on the output step and through its RIP step.
  ASSERT_EQ(out.SetOutputWidth(50800), 0);
  ASSERT_EQ(out.SetOutputHGap(1.5, Inch::kMillimetres), 0);
  for (CWorkflowStep* step : {&out, &Rip()}) {
    EXPECT_EQ(step->GetOutputWidth(), 50800);
    EXPECT_DOUBLE_EQ(step->GetOutputWidth(Inch::kInches), 2.0);
    EXPECT_DOUBLE_EQ(step->GetOutputWidth(Inch::kMillimetres), 50.8);
    EXPECT_DOUBLE_EQ(step->GetOutputWidth(4), 5.08);
    EXPECT_EQ(step->GetOutputHeight(), 1);
    EXPECT_DOUBLE_EQ(step->GetOutputHGap(7), 1500);
    EXPECT_DOUBLE_EQ(step->GetOutputHGap(Inch::kInches), 1500 / 25400.0);
    EXPECT_DOUBLE_EQ(step->GetOutputVGap(Inch::kMillimetres), 304.8);
  }
  EXPECT_EQ(Rip().SetOutputWidth(2.0, Inch::kInches), CWorkflowStep::kWrongType);
  EXPECT_EQ(Rip().SetOutputUnitsInches(true), CWorkflowStep::kWrongType);

  // Units: inches store 2, millimetres 1; a code is stored unchanged.
  struct Unit {
    std::function<int()> set;
    int32_t code;
  };
  for (const Unit& u : {Unit{[&] { return out.SetOutputUnitsInches(true); }, 2},
                        Unit{[&] { return out.SetOutputUnitsInches(false); }, 1},
                        Unit{[&] { return out.SetOutputUnits(0); }, 0},
                        Unit{[&] { return out.SetOutputUnits(4); }, 4}}) {
    ASSERT_EQ(u.set(), 0);
    EXPECT_EQ(out.GetOutputUnitsOrNone(), u.code);
    EXPECT_EQ(Rip().GetOutputUnitsOrNone(), u.code);
    EXPECT_EQ(out.GetOutputUnits(), u.code);
    EXPECT_EQ(Rip().GetOutputUnits(), u.code);
  }

  // A RIP step with two output steps has no generic output step: the
  // defaults (units -1 or 0, lengths 0); each output step keeps its own.
  AddStep(workflow_, catalogue_, kOutput, rip_);
  EXPECT_EQ(Rip().GetOutputUnitsOrNone(), -1);
  EXPECT_EQ(Rip().GetOutputUnits(), 0);
  EXPECT_EQ(Rip().GetOutputWidth(), 0);
  EXPECT_DOUBLE_EQ(Rip().GetOutputVGap(Inch::kInches), 0);
  EXPECT_EQ(out.GetOutputUnitsOrNone(), 4);
  EXPECT_EQ(out.GetOutputWidth(), 50800);
}

TEST_F(StepSettings, LayoutMarginsInTheCallersUnit) {
  ASSERT_EQ(Rip().SetPageSetup("Plates"), 0);
  CWorkflowStep& out = Output();
  // The layout block's margins (10, 12, 5 and 6 mm) in several units.
  EXPECT_EQ(out.GetTopMarginMicrons(), 10000);
  EXPECT_DOUBLE_EQ(out.GetTopMargin(1), 10);
  EXPECT_DOUBLE_EQ(out.GetBottomMargin(2), 12000 / 25400.0);
  EXPECT_DOUBLE_EQ(out.GetLeftMargin(4), 0.5);
  EXPECT_DOUBLE_EQ(out.GetRightMargin(7), 6000);
  EXPECT_DOUBLE_EQ(Rip().GetRightMargin(1), 6);

  // A centred 300 mm medium with a 200 mm job: 50 mm each side, whatever
  // the margins were.
  auto file = std::make_unique<CFileObject>();
  file->pageHeight = 2000;
  file->verticalResolution = 254;
  workflow_.AddFileToStep(rip_, std::move(file));
  double length = 300;
  ASSERT_EQ(out.SetMediaLength(length, 1), 0);
  EXPECT_DOUBLE_EQ(length, 300);
  ASSERT_EQ(out.SetCentred(false, true, false), 0);
  EXPECT_EQ(out.GetTopMarginMicrons(), 50000);
  EXPECT_EQ(out.GetBottomMarginMicrons(), 50000);
  EXPECT_DOUBLE_EQ(out.GetTopMargin(1), 50);
  EXPECT_DOUBLE_EQ(out.GetBottomMargin(2), 50000 / 25400.0);

  // The typed setters limit in the value's unit and hand the limit back.
  struct Limit {
    const char* what;
    std::function<int(double&)> set;
    double typed;
    double handedBack;
  };
  const Limit limits[] = {
      {"top beyond 9999.99 in", [&](double& v) { return out.SetTopMargin(v, 2); }, 10000, 9999.99},
      {"left below -9999.99 in, in mm", [&](double& v) { return out.SetLeftMargin(v, 1); }, -3e6,
       -253999.746},
      {"bottom within", [&](double& v) { return out.SetBottomMargin(v, 1); }, -4.5, -4.5},
      {"negative width", [&](double& v) { return out.SetMediaWidth(v, 2); }, -5, 0},
      {"length within, in cm", [&](double& v) { return out.SetMediaLength(v, 4); }, 42.1, 42.1},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.what);
    double v = l.typed;
    EXPECT_EQ(l.set(v), 0);
    EXPECT_NEAR(v, l.handedBack, 1e-9);
  }
  // Still centred: the new length puts (421 - 200) / 2 mm each side.
  EXPECT_EQ(out.GetMediaLengthMicrons(false), 421000);
  EXPECT_EQ(out.GetTopMarginMicrons(), 110500);
  EXPECT_EQ(out.GetBottomMarginMicrons(), 110500);
  // Another kind refuses and leaves the value as typed.
  double typed = 10000;
  EXPECT_EQ(Rip().SetTopMargin(typed, 2), CWorkflowStep::kWrongType);
  EXPECT_EQ(typed, 10000);
}

TEST_F(StepSettings, TiffOutput) {
  ASSERT_EQ(Rip().SetPageSetup("Tiff"), 0);
  EXPECT_FALSE(Rip().IsTIFFOutputAllowed());  // its first sub-step is an output
  workflow_.RemoveStep(output_);
  EXPECT_TRUE(Rip().IsTIFFOutputAllowed());
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  EXPECT_FALSE(Rip().IsTIFFOutputAllowed());
}

// The RIP step panels show a RIP step's print quality from the M Series
// block of its page setup whatever the step's device family; the block
// gives nothing else to a family it is not the device block of: the offsets
// stay those of the family's own block.
TEST_F(StepSettings, PrintQualityOfAnyFamilyIsTheMSeriesBlocks) {
  using T = CWorkflowStep::RipText;
  CWFAction* rip = AddAction(catalogue_, 20, 2, "RIP two");
  const std::vector<Block> blocks = {
      {params::kPageSetupMarker, "Tiff", PageSetup("TIFF", "0", "100")},
      {params::kMSeriesMarker, "Tiff", {"2", "3", "Fine", "true", "Inches"}},
      {params::kPageSetupMarker, "Aspen", PageSetup("Aspen", "0", "100")},
      {params::kMSeriesMarker, "Aspen", {"9", "9", "Coarse", "false", "Inches"}},
      {params::kAspenMarker, "Aspen", {"100", "-200", "7", "mm"}},
      {params::kPageSetupMarker, "Oki", PageSetup("OKI C941", "0", "100")},
      {params::kPageSetupMarker, "Proof", PageSetup("M Series Printer", "0", "100")},
      {params::kMSeriesMarker, "Proof", {"2.5", "1", "Best", "true", "Inches"}},
  };
  const std::vector<uint8_t> blob = BlobOf({"Tiff", "Aspen", "Oki", "Proof"}, blocks);
  rip->Params().SetParamBlob(blob.data(), blob.size());
  const struct {
    const char* pageSetup;
    int32_t family;
    int32_t mode;  // the RIP action's interface mode
    const char* quality;
    int32_t horizontal, vertical;
  } cases[] = {
      {"Tiff", 1, 1, "Fine", 0, 0},
      {"Tiff", 1, 2, "Fine", 0, 0},
      {"Aspen", 52, 1, "Coarse", 100000, -200000},
      {"Aspen", 52, 2, "Coarse", 100000, -200000},
      {"Oki", 32, 1, "", 0, 0},
      {"Proof", 48, 1, "Best", 63500, 25400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.pageSetup) + (c.mode == 2 ? " digital" : " standard"));
    rip->SetInterfaceMode(c.mode);
    CWorkflow w{"Families", 3, 0, false, 0, 0};
    CWorkflowStep& step = *w.StepFromHandle(AddStep(w, catalogue_, 20u << 16 | 2, 0));
    ASSERT_EQ(step.SetPageSetup(c.pageSetup), 0);
    ASSERT_EQ(step.GetDeviceFamily(), c.family);
    step.LoadPageSetupParams();
    EXPECT_EQ(step.GetRipText(T::kPrintQuality), c.quality);
    // The offsets are read before and after the print quality: its block
    // never answers for them.
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_EQ(step.GetHorizontalOffset(), c.horizontal);
      EXPECT_EQ(step.GetVerticalOffset(), c.vertical);
      EXPECT_EQ(step.GetRipText(T::kPrintQuality), c.quality);
    }
  }
}

// ---- Overrides ------------------------------------------------------------------------------

std::string Answer(CWorkflow& w, const char* request) {
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> req(cJSON_Parse(request), &cJSON_Delete);
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> answer(cJSON_CreateObject(), &cJSON_Delete);
  EXPECT_EQ(w.WriteStepOverrides(req.get(), answer.get(), nullptr), 0);
  std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(answer.get()),
                                                    &cJSON_free);
  return text.get();
}

// Compares two JSON texts through Python's json module.
void ExpectSameJson(const std::string& actual, const std::string& expected) {
  const std::string path = ::testing::TempDir() + "overrides-" + std::to_string(::getpid());
  for (const auto& [suffix, text] : {std::pair{".a", actual}, std::pair{".e", expected}}) {
    FILE* f = std::fopen((path + suffix).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  const std::string command = "python3 -c \"import json,sys; sys.exit(0 if json.load(open('" +
                              path + ".a')) == json.load(open('" + path + ".e')) else 1)\"";
  EXPECT_EQ(std::system(command.c_str()), 0) << actual << "\nexpected\n" << expected;
  std::remove((path + ".a").c_str());
  std::remove((path + ".e").c_str());
}

TEST_F(StepSettings, OverrideAnswers) {
  catalogue_.GetAction(kRip)->SetInterfaceMode(2);
  ASSERT_EQ(Rip().SetPageSetup("Proof"), 0);
  // A second RIP below the root answers nothing: the first one does.
  const uint32_t second = AddStep(workflow_, catalogue_, kRip, 0);
  workflow_.StepFromHandle(second)->SetPageSetup("Tiff");
  const uint32_t remap = AddStep(workflow_, catalogue_, kInkRemap, output_);
  CStepParams(workflow_.StepFromHandle(remap)->Area())
      .Set(CInkRemapParams::kAdjustmentSetName, "Warm");
  ExpectSameJson(
      Answer(workflow_,
             R"({"Rip Action": ["  rotate ", "Unknown", "ToneCurves", "GlobalColorAdjustment",
                                "Offsets", "printquality"],
                 "Ink Remapping": ["InkRemappingSet"]})"),
      R"({"Rip Action": {"rotate": "90", "ToneCurves": "Curve",
                         "GlobalColorAdjustment": [4, 4, 4, 4, 4, 0],
                         "Offsets": [63500, 25400], "printquality": "Best"},
          "Ink Remapping": {"InkRemappingSet": "Warm"}})");
  CWorkflow noRip("No RIP", 2, 0, false, 0, 0);
  ExpectSameJson(Answer(noRip, R"({"Rip Action": ["Rotate"]})"), "{}");
}

TEST(JsonHelpers, Readers) {
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> j(
      cJSON_Parse(R"({"Name": "value", "n": 42, "s": "42abc", "list": ["a", 7],
                      "t1": "true", "t2": "TRUE", "t3": "yes", "t4": "Y", "t5": "1", "t6": "+5",
                      "f1": "false", "f2": "no", "f3": "0", "f4": ""})"),
      &cJSON_Delete);
  EXPECT_EQ(JsonGetChild(nullptr, "Name"), nullptr);
  EXPECT_NE(JsonGetChild(j.get(), "name"), nullptr);
  EXPECT_EQ(JsonGetString(j.get(), "NAME"), "value");
  EXPECT_EQ(JsonGetString(j.get(), "missing"), "");
  EXPECT_EQ(JsonGetInt(j.get(), "n"), 42);
  EXPECT_EQ(JsonGetInt(j.get(), "s"), 42);
  const cJSON* list = JsonGetChild(j.get(), "list");
  EXPECT_EQ(JsonGetArrayString(list, 0), "a");
  EXPECT_EQ(JsonGetArrayInt(list, 1), 7);
  EXPECT_EQ(JsonGetArrayString(list, 2), "");
  EXPECT_EQ(JsonGetArrayItem(list, 5), nullptr);
  for (const char* name : {"t1", "t2", "t3", "t4", "t5", "t6"})
    EXPECT_TRUE(JsonGetBool(j.get(), name)) << name;
  for (const char* name : {"f1", "f2", "f3", "f4", "missing"})
    EXPECT_FALSE(JsonGetBool(j.get(), name)) << name;
  const struct {
    const char* in;
    const char* out;
  } strips[] = {{"\"", "\""}, {"\"\"", ""}, {"'x'", "x"}, {"\"x'", "\"x'"}, {"plain", "plain"}};
  for (const auto& s : strips) EXPECT_EQ(JsonStripQuotes(s.in), s.out) << s.in;
}

}  // namespace
