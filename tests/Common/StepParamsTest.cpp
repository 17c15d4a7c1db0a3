// The step parameter area: every layout setter against the offsets the
// server reads (one table), the bounded text getters, the offset record and
// its older form, override bits and gap clamping; the device settings as
// JSON (checked with Python's json module); the hot-folder, export path and
// ticket notes views.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/StepParams/StepParams.h"

using namespace stepparams;

namespace {

// Non-zero on purpose: a terminator or padding zero written by a setter stands out against it, and
// an area full of it holds no zero byte at which a text read could stop.
constexpr uint8_t kFill = 0xCC;

// Returns a fresh area by value, so a test can write to its copy without affecting another.
Area Filled() {
  Area a;
  a.fill(kFill);
  return a;
}

// Gives the text followed by zeros up to size, or cuts it when it is longer. The size chosen
// states how much the setter must write: PaddedBytes("2-up", 5) expects four characters and one
// terminator with the rest of the field untouched, while a size of 64 expects zeros to the end of
// a 64-byte field. A size equal to the length expects no terminator at all.
std::vector<uint8_t> PaddedBytes(const std::string& text, size_t size) {
  std::vector<uint8_t> b(text.begin(), text.end());
  b.resize(size, 0);
  return b;
}

// Lowest byte first. The value goes through uint32_t so that a negative number shifts as plain
// bits: -2500 is 0xFFFFF63C and gives 3C F6 FF FF.
std::vector<uint8_t> Le(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
          static_cast<uint8_t>(u >> 24)};
}

// Takes the first vector by value because it grows that copy and returns it. Calls can be nested
// to describe records made of several parts.
std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Runs each row on a newly filled area and then compares the whole area, not just the field. A
// setter that writes one byte too many, or too few, fails here just like one that writes to the
// wrong offset.
TEST(StepLayouts, EverySetterWritesItsOffsets) {
  struct Case {
    const char* what;
    // Makes its own view over the area it is given, calls one setter (the colour adjustment row
    // calls one five times) and hands back the setter's result code.
    std::function<int(Area&)> set;
    size_t offset;
    // Expected contents from offset onwards. An empty list means that the call must leave the area
    // as it was, as in the row where a colour adjustment of 9 is refused.
    std::vector<uint8_t> bytes;
    // Usually 0. The gap setters return 1 when they had to clamp: 400000 is stored as 304800 with
    // result 1, while 304800 itself is stored with result 0.
    int result = 0;
    // The default of -1 matches no index, so rows without an override byte allow no change outside
    // their own field.
    int bitsOffset = -1;  // an override byte that changes too
    // The complete value of that byte, not a mask. It is written as the fill combined with the new
    // bit because the setter must keep the other bits: the top margin turns 0xCC into 0xDC.
    uint8_t bits = 0;
  };
  // Lengths picked to meet the field limits. 64 characters in the 64-byte page setup name keep 63
  // and a zero, 193 in the printer name keep 191, and 200 in the type 9 text keep 173. The 128 and
  // 65 character texts fill their fields completely, without a terminator. The rows capture these
  // strings by reference, so they have to be declared before the table and outlive it.
  const std::string n64(64, 'n'), n128(128, 'c'), n193(193, 'p'), n65(65, 'i'), n200(200, 't');
  // Layouts of different steps share the same bytes, so one offset can appear in several rows: 132
  // is a text in some and a number in others. The three-state rows show the stored codes, where
  // the second argument asks for the default: 0 is default, 1 is off and 2 is on. A family code
  // below 10 is padded with a space to two characters, so 7 becomes " 7". A null parent page setup
  // name writes a single zero, but a real one fills all 64 bytes.
  const Case cases[] = {
      {"RIP page setup name of 64", [&](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kPageSetupName, n64.c_str()); },
       4, PaddedBytes(std::string(63, 'n'), 64)},
      {"RIP imposition", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kImposition, "2-up"); }, 68, PaddedBytes("2-up", 5)},
      {"RIP colour management", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kColorManagement, "ICC"); }, 100, PaddedBytes("ICC", 4)},
      {"RIP separations", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kSeparations, "CMYK"); }, 132, PaddedBytes("CMYK", 5)},
      {"RIP trapping", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kTrappingSet, "T"); }, 164, PaddedBytes("T", 2)},
      {"RIP horizontal offset", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kHorizontalOffset, -2500); }, 132, Le(-2500)},
      {"RIP vertical offset", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kVerticalOffset, CRIPStepParams::kOffsetNotSet); }, 136, Le(INT32_MIN)},
      {"RIP print quality", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kPrintQuality, "Best"); }, 140, PaddedBytes("Best", 5)},
      {"RIP black ink", [](Area& a) { return CRIPStepParams(a).SetThreeState(CRIPStepParams::kBlackInk, false, false); }, 172, {1}},
      {"RIP rotation 270", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kRotation, "270"); }, 196, PaddedBytes("270", 4)},
      {"RIP page feature", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kPageFeature, "PF"); }, 200, PaddedBytes("PF", 3)},
      {"RIP TIFF mode", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kTiffMode, 1); }, 232, {1}},
      {"RIP negative on", [](Area& a) { return CRIPStepParams(a).SetThreeState(CRIPStepParams::kNegative, true, false); }, 233, {2}},
      {"RIP mirror by default", [](Area& a) { return CRIPStepParams(a).SetThreeState(CRIPStepParams::kMirrorPrint, true, true); }, 234, {0}},
      {"RIP horizontal scaling", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kHorizontalScaling, 100000); }, 236, Le(100000)},
      {"RIP vertical scaling", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kVerticalScaling, 98500); }, 240, Le(98500)},
      {"RIP calibration", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kCalibrationSet, "Cal"); }, 244, PaddedBytes("Cal", 4)},
      {"RIP actual press", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kActualPress, "P"); }, 276, PaddedBytes("P", 2)},
      {"RIP stop on font error", [](Area& a) { return CRIPStepParams(a).SetThreeState(CRIPStepParams::kStopOnFontError, true, false); }, 308, {2}},
      {"RIP font emulation", [](Area& a) { return CRIPStepParams(a).SetThreeState(CRIPStepParams::kFontEmulation, false, false); }, 309, {1}},
      {"RIP colour adjustments 0 8 4 4 4",
       [](Area& a) {
         CRIPStepParams p(a);
         int r = 0;
         // Passes 0, 8, 4, 4, 4 and expects 1, 9, 5, 5, 5, since each adjustment is stored plus
         // one. The values 0 and 8 must be accepted, and the next row shows 9 being refused.
         // Combining the results with OR means that one failed call is enough to make the row's
         // result non-zero.
         for (int i = 0; i < 5; ++i) r |= p.SetColorAdjustment(i, i == 0 ? 0 : i == 1 ? 8 : 4);
         return r;
       },
       310, {1, 9, 5, 5, 5}},
      {"RIP colour adjustment out of range", [](Area& a) { return CRIPStepParams(a).SetColorAdjustment(0, 9); }, 310, {}, qoerr::kInvalidArgument},
      {"RIP output device", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kOutputDeviceId, 7); }, 316, Le(7)},
      {"direct output action", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kDirectOutputAction, 0x140002); }, 320, Le(0x140002)},
      {"direct output workflow", [](Area& a) { return CRIPStepParams(a).Set(CRIPStepParams::kDirectOutputWorkflow, 12); }, 324, Le(12)},
      {"output media saving", [](Area& a) { return COutputStepParams(a).Set(COutputStepParams::kMediaSaving, 1); }, 4, {1}},
      {"output family code", [](Area& a) { return COutputStepParams(a).SetFamilyCode(49); }, 5, PaddedBytes("49", 3)},
      {"output family code below 10", [](Area& a) { return COutputStepParams(a).SetFamilyCode(7); }, 5, PaddedBytes(" 7", 3)},
      {"parent page setup name", [](Area& a) { return COutputStepParams(a).SetParentPageSetupName("PS"); }, 196, PaddedBytes("PS", 64)},
      {"no parent page setup name", [](Area& a) { return COutputStepParams(a).SetParentPageSetupName(nullptr); }, 196, {0}},
      {"generic single rows", [](Area& a) { return COutputStepParams(a).Set(COutputStepParams::kSingleRows, 1); }, 8, {1}},
      {"generic rotate media", [](Area& a) { return COutputStepParams(a).Set(COutputStepParams::kRotateMedia, 1); }, 9, {1}},
      {"generic units", [](Area& a) { return COutputStepParams(a).Set(COutputStepParams::kUnits, 2); }, 10, {2}},
      {"generic width", [](Area& a) { return COutputStepParams(a).Set(COutputStepParams::kWidth, 210000); }, 12, Le(210000)},
      {"generic height", [](Area& a) { return COutputStepParams(a).Set(COutputStepParams::kHeight, 297000); }, 16, Le(297000)},
      {"generic gap clamped", [](Area& a) { return COutputStepParams(a).SetHorizontalGap(400000); }, 20, Le(304800), 1},
      {"generic gap", [](Area& a) { return COutputStepParams(a).SetVerticalGap(304800); }, 24, Le(304800), 0},
      {"OKI collate", [](Area& a) { return COKIOutputParams(a).SetThreeState(COKIOutputParams::kCollate, true, false); }, 14, {2}},
      {"OKI value 1", [](Area& a) { return COKIOutputParams(a).Set(COKIOutputParams::kValue1, "A4"); }, 15, PaddedBytes("A4", 3)},
      {"OKI value 3", [](Area& a) { return COKIOutputParams(a).Set(COKIOutputParams::kValue3, "x"); }, 47, PaddedBytes("x", 2)},
      {"OKI value 4", [](Area& a) { return COKIOutputParams(a).Set(COKIOutputParams::kValue4, "x"); }, 79, PaddedBytes("x", 2)},
      {"OKI value 6", [](Area& a) { return COKIOutputParams(a).Set(COKIOutputParams::kValue6, "x"); }, 132, PaddedBytes("x", 2)},
      {"OKI value 5", [](Area& a) { return COKIOutputParams(a).Set(COKIOutputParams::kValue5, "x"); }, 164, PaddedBytes("x", 2)},
      {"M-Series first page", [](Area& a) { return CMSeriesOutputParams(a).Set(CMSeriesOutputParams::kFirstPage, "123456"); }, 111, PaddedBytes("12345", 6)},
      {"M-Series last page", [](Area& a) { return CMSeriesOutputParams(a).Set(CMSeriesOutputParams::kLastPage, "9"); }, 117, PaddedBytes("9", 2)},
      {"M-Series copies counter", [](Area& a) { return CMSeriesOutputParams(a).Set(CMSeriesOutputParams::kCopiesChangeCounter, 255); }, 125, {255}},
      {"M-Series offset record",
       [](Area& a) { return CMSeriesOutputParams(a).SetHorizontalOffset(2500); }, 132,
       Cat(Cat({'V', 'e', 'r', '2', 0, kFill, kFill, kFill}, Le(2500)), Le(0))},
      {"M-Series print quality", [](Area& a) { return CMSeriesOutputParams(a).Set(CMSeriesOutputParams::kPrintQuality, "Q"); }, 148, PaddedBytes("Q", 2)},
      {"M-Series collate", [](Area& a) { return CMSeriesOutputParams(a).SetThreeState(CMSeriesOutputParams::kCollate, true, false); }, 180, {2}},
      {"Hammerhead collate", [](Area& a) { return CMSeriesOutputParams(a).SetThreeState(CMSeriesOutputParams::kHammerheadCollate, true, false); }, 14, {2}},
      {"M-Series reverse order", [](Area& a) { return CMSeriesOutputParams(a).SetThreeState(CMSeriesOutputParams::kReversePageOrder, false, false); }, 260, {1}},
      {"layout media width", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kMediaWidth, 500000); }, 132, Le(500000)},
      {"layout media length", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kMediaLength, 700000); }, 136, Le(700000)},
      {"layout top margin", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kTopMargin, 5000); }, 140, Le(5000), 0, 256, kFill | 0x10},
      {"layout bottom margin", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kBottomMargin, 1); }, 144, Le(1), 0, 256, kFill | 0x20},
      {"layout left margin", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kLeftMargin, 1); }, 148, Le(1), 0, 256, kFill | 0x40},
      {"layout right margin", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kRightMargin, 1); }, 152, Le(1), 0, 256, kFill | 0x80},
      {"layout reserved 1", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kReserved1, 2); }, 156, Le(2), 0, 256, kFill | 0x01},
      {"layout reserved 2", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kReserved2, 2); }, 160, Le(2), 0, 256, kFill | 0x02},
      {"layout reserved 3", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kReserved3, 2); }, 164, Le(2), 0, 256, kFill | 0x04},
      {"layout reserved 4", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kReserved4, 2); }, 168, Le(2), 0, 256, kFill | 0x08},
      {"layout centre width", [](Area& a) { return CLayoutOutputParams(a).SetThreeState(CLayoutOutputParams::kCentreOnMediaWidth, true, false); }, 172, {2}},
      {"layout centre length", [](Area& a) { return CLayoutOutputParams(a).SetThreeState(CLayoutOutputParams::kCentreOnMediaLength, true, false); }, 173, {2}},
      {"layout reserved switch", [](Area& a) { return CLayoutOutputParams(a).SetThreeState(CLayoutOutputParams::kReservedSwitch, true, false); }, 174, {2}},
      {"layout media size name", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kMediaSizeName, "B2"); }, 176, PaddedBytes("B2", 3)},
      {"layout reserved text 3", [](Area& a) { return CLayoutOutputParams(a).Set(CLayoutOutputParams::kReservedText3, "r"); }, 240, PaddedBytes("r", 2)},
      {"preflight profile", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kProfileName, "p"); }, 4, PaddedBytes("p", 2)},
      {"preflight report", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kGenerateReport, 1); }, 112, {1}},
      {"preflight certify", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kCertifyOutput, 1); }, 117, {1}},
      {"preflight copy on success", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kCopyOnSuccess, 1); }, 119, {1}},
      {"preflight copy on fail", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kCopyOnFail, 1); }, 120, {1}},
      {"preflight success workflow", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kSuccessWorkflow, 3); }, 124, Le(3)},
      {"preflight fail workflow", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kFailWorkflow, 4); }, 128, Le(4)},
      {"preflight action list 4", [](Area& a) { return CStepParams(a).Set(CPreflightParams::kActionList4, "l4"); }, 228, PaddedBytes("l4", 3)},
      {"PDF checker profile", [](Area& a) { return CStepParams(a).Set(CPDFCheckerParams::kProfileName, "c"); }, 4, PaddedBytes("c", 2)},
      {"stabiliser output type", [](Area& a) { return CStepParams(a).Set(CStabilizerParams::kOutputType, "o"); }, 52, PaddedBytes("o", 2)},
      {"ink key duct", [](Area& a) { return CStepParams(a).Set(CInkKeyParams::kStoreInkDuct, 1); }, 52, {1}},
      {"copy target name", [](Area& a) { return CStepParams(a).Set(CCopyStepParams::kTargetWorkflowName, "W"); }, 4, PaddedBytes("W", 2)},
      {"copy expand group", [](Area& a) { return CStepParams(a).Set(CCopyStepParams::kExpandGroupFile, 1); }, 68, {1}},
      {"copy expand marker", [](Area& a) { return CStepParams(a).Set(CCopyStepParams::kExpandSetMarker, 1); }, 69, {1}},
      {"copy target number", [](Area& a) { return CStepParams(a).Set(CCopyStepParams::kTargetWorkflowPlusOne, 8); }, 72, Le(8)},
      {"print job configuration of 128", [&](Area& a) { return CStepParams(a).Set(CPrintJobParams::kPrinterConfiguration, n128.c_str()); }, 4, PaddedBytes(n128, 128)},
      {"print job configuration, short", [](Area& a) { return CStepParams(a).Set(CPrintJobParams::kPrinterConfiguration, "cfg"); }, 4, PaddedBytes("cfg", 128)},
      {"printer name of 193", [&](Area& a) { return CStepParams(a).Set(CPrintJobParams::kPrinterName, n193.c_str()); }, 136, PaddedBytes(std::string(191, 'p'), 192)},
      {"colour proof recognition", [](Area& a) { return CStepParams(a).Set(CColorProofParams::kColorNameRecognition, "r"); }, 52, PaddedBytes("r", 2)},
      {"ink remap set name", [](Area& a) { return CStepParams(a).Set(CInkRemapParams::kAdjustmentSetName, "Warm"); }, 4, PaddedBytes("Warm", 64)},
      {"ink remap release", [](Area& a) { return CStepParams(a).Set(CInkRemapParams::kRelease, 1); }, 68, {1}},
      {"imposition name of 65", [&](Area& a) { return CStepParams(a).Set(CImposeStepParams::kLayoutName, n65.c_str()); }, 132, PaddedBytes(n65, 65)},
      {"booklet workflow", [](Area& a) { return CStepParams(a).Set(CImposeStepParams::kBookletWorkflow, 5); }, 200, Le(5)},
      {"type 31 text", [](Area& a) { return CStepParams(a).Set(CType31Params::kText, "t"); }, 132, PaddedBytes("t", 65)},
      {"type 22 second text", [](Area& a) { return CStepParams(a).Set(CType22Params::kText2, "t"); }, 196, PaddedBytes("t", 64)},
      {"type 9 text of 200", [&](Area& a) { return CStepParams(a).Set(CType9Params::kText, n200.c_str()); }, 132, PaddedBytes(std::string(173, 't'), 174)},
      {"type 9 value", [](Area& a) { return CStepParams(a).Set(CType9Params::kValue, -1); }, 316, Le(-1)},
      {"type 9 flag 2", [](Area& a) { return CStepParams(a).Set(CType9Params::kFlag2, 1); }, 313, {1}},
      {"overlay position", [](Area& a) { return CStepParams(a).Set(COverlayParams::kPosition, 4); }, 4, Le(4)},
      {"overlay vertical offset", [](Area& a) { return CStepParams(a).Set(COverlayParams::kVerticalOffset, -1000); }, 12, Le(-1000)},
      {"page filter workflow", [](Area& a) { return CStepParams(a).Set(CPageFilterParams::kTargetWorkflow, 9); }, 132, Le(9)},
      {"page filter first page", [](Area& a) { return CStepParams(a).Set(CPageFilterParams::kFirstPage, "3"); }, 137, PaddedBytes("3", 2), 0, 216, kFill | 0x04},
      {"page filter range byte", [](Area& a) { return CStepParams(a).Set(CPageFilterParams::kRangeByte, 1); }, 208, {1}, 0, 216, kFill | 0x08},
      {"page filter range end", [](Area& a) { return CStepParams(a).Set(CPageFilterParams::kRangeEnd, 10); }, 204, Le(10)},
      {"page filter value", [](Area& a) { return CStepParams(a).Set(CPageFilterParams::kValue, 2); }, 220, Le(2)},
      {"press coordinator head 2 word 3",
       [](Area& a) { return CPressCoordinatorParams(a).SetHead(2, 3, 7, 8, 0x01020304); }, 132 + 56 + 12,
       Cat(Cat(Le(0x01020304), std::vector<uint8_t>(8, kFill)), {7, 8})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new area for every row, because many fields overlap and bytes left by one row would show
    // up as errors in the next.
    Area a = Filled();
    EXPECT_EQ(c.set(a), c.result);
    // Goes over the full area so that each byte falls in one of three groups: the expected field,
    // the override byte, or fill that must be unchanged.
    for (size_t i = 0; i < kAreaSize; ++i) {
      if (i >= c.offset && i < c.offset + c.bytes.size()) {
        EXPECT_EQ(a[i], c.bytes[i - c.offset]) << "byte " << i;
      } else if (static_cast<int>(i) == c.bitsOffset) {
        EXPECT_EQ(a[i], c.bits);
      } else {
        EXPECT_EQ(a[i], kFill) << "byte " << i;
      }
    }
  }
  // The table checks where a press head is written; this part checks that it reads back. Heads lie
  // 28 bytes apart from byte 132, and each has six four-byte words followed by its two single
  // bytes. Head 2, word 3 is therefore at 132 + 56 + 12 = 200, and the two bytes of that head are
  // at 212 and 213.
  Area a = Filled();
  CPressCoordinatorParams press(a);
  ASSERT_EQ(press.SetHead(2, 3, 7, 8, 5), 0);
  uint8_t b1, b2;
  int32_t value;
  EXPECT_EQ(press.GetHead(2, 3, b1, b2, value), 0);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(b1, 7);
  EXPECT_EQ(b2, 8);
  // Index 6 is refused for the head as well as for the word. A word index of 6 would otherwise
  // fall on the head's two single bytes.
  EXPECT_EQ(press.SetHead(6, 0, 0, 0, 0), qoerr::kInvalidArgument);
  EXPECT_EQ(press.SetHead(0, 6, 0, 0, 0), qoerr::kInvalidArgument);
}

TEST(StepLayouts, TextsReadWithinTheirFields) {
  Area a = Filled();  // no terminators anywhere
  CStepParams p(a);
  // With no zero to stop at, each getter has to stop at the width of its field, so the sizes read
  // here are the field widths themselves.
  EXPECT_EQ(p.Get(CPrintJobParams::kPrinterConfiguration).size(), 128u);
  EXPECT_EQ(p.Get(CImposeStepParams::kLayoutName).size(), 65u);
  EXPECT_EQ(p.Get(CType31Params::kText).size(), 65u);
  EXPECT_EQ(p.Get(CRIPStepParams::kRotation).size(), 4u);
  // A null text: an empty field, except in zero-filled fields, which keep
  // their text.
  ASSERT_EQ(p.Set(CInkRemapParams::kAdjustmentSetName, "Warm"), 0);
  ASSERT_EQ(p.Set(CInkRemapParams::kAdjustmentSetName, nullptr), 0);
  EXPECT_EQ(p.Get(CInkRemapParams::kAdjustmentSetName), "Warm");
  // The contrast to the field above: this setter treats null as an empty text and ends the field
  // at its first byte.
  ASSERT_EQ(p.Set(CRIPStepParams::kPageSetupName, nullptr), 0);
  EXPECT_EQ(p.Get(CRIPStepParams::kPageSetupName), "");
  // No area.
  CRIPStepParams none(static_cast<uint8_t*>(nullptr));
  // Without an area, setters return an error and getters fall back to an empty text or 0, so
  // callers can use such a view without testing for it first.
  EXPECT_EQ(none.Set(CRIPStepParams::kPageSetupName, "x"), qoerr::kInvalidArgument);
  EXPECT_EQ(none.Set(CRIPStepParams::kNegative, 1), qoerr::kInvalidArgument);
  EXPECT_EQ(none.SetColorAdjustment(0, 1), qoerr::kInvalidArgument);
  EXPECT_EQ(none.Get(CRIPStepParams::kPageSetupName), "");
  EXPECT_EQ(none.Get(CRIPStepParams::kHorizontalScaling), 0);
  // A gap of 1 is within the limit, so the error can only come from the absent area and not from
  // clamping.
  EXPECT_EQ(COutputStepParams(static_cast<uint8_t*>(nullptr)).SetHorizontalGap(1),
            qoerr::kInvalidArgument);
}

TEST(StepLayouts, OffsetRecordsOldAndNew) {
  // Zeroed rather than filled, because the texts copied in below bring no terminators of their
  // own.
  Area a{};
  // The older form holds two decimal texts of eight bytes each, horizontal at 132 and vertical at
  // 140. They are read as thousandths: "2.5" gives 2500 and "-1" gives -1000.
  std::memcpy(a.data() + 132, "2.5", 3);
  std::memcpy(a.data() + 140, "-1", 2);
  CMSeriesOutputParams p(a);
  EXPECT_EQ(p.GetHorizontalOffset(), 2500);
  EXPECT_EQ(p.GetVerticalOffset(), -1000);
  // Setting one offset turns the whole record into the newer form, which reuses the same bytes:
  // the "Ver2" mark covers the older horizontal text and the new horizontal number at 140 covers
  // the older vertical text. The offset that is not being set must be read before anything is
  // written, or it would be lost.
  ASSERT_EQ(p.SetVerticalOffset(300), 0);  // the older horizontal offset kept
  EXPECT_EQ(std::memcmp(a.data() + 132, "Ver2", 4), 0);
  EXPECT_EQ(p.GetHorizontalOffset(), 2500);
  EXPECT_EQ(p.GetVerticalOffset(), 300);
  // The record is already in the newer form here, so this time the vertical value must be kept
  // from its number instead of from a text.
  ASSERT_EQ(p.SetHorizontalOffset(-7), 0);
  EXPECT_EQ(p.GetHorizontalOffset(), -7);
  EXPECT_EQ(p.GetVerticalOffset(), 300);
  // Eight digits without a terminator are read within their eight bytes.
  std::memcpy(a.data() + 132, "00001234", 8);
  EXPECT_EQ(p.GetHorizontalOffset(), 1234000);
}

TEST(StepLayouts, OverrideBitsAndTheParentNameThatCoversThem) {
  Area a{};
  CLayoutOutputParams p(a);
  // The stored words are all zero, yet the getters answer 1000 and 100: while a field's override
  // bit is clear, its default is returned in place of the stored number.
  EXPECT_EQ(p.Get(CLayoutOutputParams::kReserved1), 1000);
  EXPECT_EQ(p.Get(CLayoutOutputParams::kReserved4), 100);
  EXPECT_FALSE(p.IsSet(CLayoutOutputParams::kTopMargin));
  // Set stores the number and also raises its override bit, which is what makes the getter below
  // return 7 instead of the default.
  ASSERT_EQ(p.Set(CLayoutOutputParams::kReserved1, 7), 0);
  ASSERT_EQ(p.Set(CLayoutOutputParams::kTopMargin, 4000), 0);
  EXPECT_EQ(p.Get(CLayoutOutputParams::kReserved1), 7);
  EXPECT_TRUE(p.IsSet(CLayoutOutputParams::kTopMargin));
  // A refresh with a page setup name of 20 characters clears byte 256 (its
  // byte 60), and with it every override bit.
  ASSERT_EQ(p.SetParentPageSetupName("twenty characters!!!"), 0);
  EXPECT_FALSE(p.IsSet(CLayoutOutputParams::kTopMargin));
  // The 7 is still stored at byte 156, outside the name's bytes 196 to 259. Only its bit has gone,
  // and that alone brings the default back.
  EXPECT_EQ(p.Get(CLayoutOutputParams::kReserved1), 1000);
  // A media size name of 19 characters survives it; 20 keep 20, then the
  // page setup name.
  ASSERT_EQ(p.Set(CLayoutOutputParams::kMediaSizeName, "nineteen characters"), 0);
  ASSERT_EQ(p.SetParentPageSetupName("PS"), 0);
  EXPECT_EQ(p.Get(CLayoutOutputParams::kMediaSizeName), "nineteen characters");
  // Twenty characters put their terminator on byte 196, which wipes the P of the earlier name. The
  // page setup name is therefore set again, and its first letter replaces that terminator, so the
  // read runs on into "PS". The order of the two calls decides the result.
  ASSERT_EQ(p.Set(CLayoutOutputParams::kMediaSizeName, "twenty characters!!!"), 0);
  ASSERT_EQ(p.SetParentPageSetupName("PS"), 0);
  EXPECT_EQ(p.Get(CLayoutOutputParams::kMediaSizeName), "twenty characters!!!PS");
}

// ---- Device settings as JSON ------------------------------------------------------------

// Python's reading of a JSON text: member count, "unset" count, empty count,
// or "ERROR".
std::string PythonReads(const std::string& json) {
  // The process id keeps test processes that run at the same time from sharing one file.
  const std::string path = ::testing::TempDir() + "param-block-" + std::to_string(::getpid());
  // The stream is a temporary that closes at the end of this statement, so the text is fully
  // written before Python opens it. Passing it through a file also means that quotes in the JSON
  // need no escaping for the shell.
  std::ofstream(path) << json;
  // Prints the three counts and then the first and last key, which also checks member order,
  // because Python keeps the order of the text. If Python fails, its messages are dropped and the
  // shell prints ERROR instead.
  const std::string command =
      "python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
      "print(len(d), sum(v=='unset' for v in d.values()), sum(v=='' for v in d.values()), "
      "list(d)[0], list(d)[-1])\" " +
      path + " 2>/dev/null || echo ERROR";
  std::string out;
  // If the command cannot be started, the result stays empty and matches no expected line.
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    ::pclose(p);
  }
  std::remove(path.c_str());
  return out;
}

TEST(ParamBlock, JsonRoundTripsAndPartialTexts) {
  CParamBlock block;
  const std::string json = block.ToJson();
  // The 3 "unset" and 11 empty values add up to all 14 members, so a new block holds nothing else.
  // The line break comes from Python's print.
  EXPECT_EQ(PythonReads(json), "14 3 11 OkiMediaSize OkiConstraints\n");

  CParamBlock changed;
  // The quotes in the value make the round trip depend on escaping in ToJson and unescaping in
  // FromJson.
  changed.Set(CParamBlock::kMediaTray, "Tray \"2\"");
  changed.Set(CParamBlock::kDuplex, "true");
  EXPECT_NE(changed, block);
  CParamBlock back;
  ASSERT_TRUE(back.FromJson(changed.ToJson().c_str()));
  EXPECT_EQ(back, changed);

  // Only the keys present change; a member that is not a string empties its
  // field; a text that is not a JSON object changes nothing.
  CParamBlock partial = changed;
  // One key of each kind: a string that replaces its field, a number that empties its field, and
  // an unknown key that is ignored without making the call fail.
  ASSERT_TRUE(partial.FromJson(R"({"OkiDuplex": "false", "OkiCollate": 1, "Other": "x"})"));
  EXPECT_EQ(partial.Get(CParamBlock::kDuplex), "false");
  EXPECT_EQ(partial.Get(CParamBlock::kCollate), "");
  EXPECT_EQ(partial.Get(CParamBlock::kMediaTray), "Tray \"2\"");
  // This key is absent from the text, so the field still has the value it had in a new block.
  EXPECT_EQ(partial.Get(CParamBlock::kEnableMediaCheck), "unset");
  // The array is valid JSON but not an object, and the last text breaks off after a known key.
  // That one would show a reader that changes fields before the whole text has been accepted.
  for (const char* bad : {"not json", "[1, 2]", "", "{\"OkiDuplex\": "}) {
    // Copied anew for each text, so a change made by one cannot hide or cause a failure in the
    // next.
    CParamBlock untouched = changed;
    EXPECT_FALSE(untouched.FromJson(bad)) << bad;
    EXPECT_EQ(untouched, changed) << bad;
  }
  EXPECT_FALSE(block.FromJson(nullptr));
}

// ---- Text views ---------------------------------------------------------------------------

TEST(StepTextViews, HotFolderDefaultsAndTextLimits) {
  Area a = Filled();
  CHotFolderParams hot(a);
  // The area starts full of non-zero bytes, so every zero checked below must have been written by
  // this call.
  hot.SetDefaults();
  EXPECT_EQ(hot.GetPrefixKind(), 6);
  EXPECT_EQ(hot.GetBodyKind(), 0);
  EXPECT_EQ(hot.GetSuffixKind(), 6);
  EXPECT_FALSE(hot.IsGroupingOn() || hot.IsScriptingOn() || hot.GetAddGroupId() ||
               hot.GetMakeThumbnails());
  EXPECT_EQ(hot.GetPrefixText(), "");
  EXPECT_EQ(a[0], kFill);  // the size and version words are not touched
  for (size_t i = 80; i < kAreaSize; ++i) EXPECT_EQ(a[i], 0) << i;

  // The prefix field is 16 bytes from byte 8: 15 characters are kept and the terminator goes to
  // byte 23.
  hot.SetPrefixText("twenty characters!!!");
  EXPECT_EQ(hot.GetPrefixText(), "twenty characte");
  EXPECT_EQ(a[8 + 15], 0);
  hot.SetGroupingName(std::string(120, 'g').c_str());
  EXPECT_EQ(hot.GetGroupingName(), std::string(97, 'g'));
  hot.SetScriptName("script");
  EXPECT_EQ(hot.GetScriptName(), "script");
  // Looks at the raw byte, because a setter and getter that agreed on a wrong offset would still
  // pass the check above.
  EXPECT_EQ(a[230], 's');
  hot.SetMakeThumbnails(true);
  EXPECT_EQ(a[76], 1);
  EXPECT_TRUE(hot.GetMakeThumbnails());
}

TEST(StepTextViews, ExportPathsInTwoPieces) {
  struct Case {
    size_t length;
    size_t kept;
  };
  // The lengths surround each limit. 127 characters fill the first piece and 128 put a single one
  // into the second. 318 is the most that fits, 127 plus 191 and a terminator, so 400 are cut to
  // that.
  for (const Case c : {Case{0, 0}, Case{127, 127}, Case{128, 128}, Case{200, 200}, Case{318, 318},
                       Case{400, 318}}) {
    SCOPED_TRACE(c.length);
    std::string path;
    // A repeating alphabet instead of one letter, so a character lost or doubled where the pieces
    // join shifts the rest and is noticed.
    for (size_t i = 0; i < c.length; ++i) path += static_cast<char>('a' + i % 26);
    Area a{};
    // The second piece covers bytes 132 to 323. A terminator written one byte too far would clear
    // this value.
    a[324] = 0x2A;  // the value after the second piece
    CExportPathParam(a).SetPath(path, false);
    if (c.length <= 127) {
      EXPECT_EQ(a[132], 0);  // the first part alone
    }
    EXPECT_EQ(a[132 + 191], 0);  // the second piece always ends
    const CExportPathParam back(a);
    EXPECT_EQ(back.GetText(false), path.substr(0, c.kept));
    EXPECT_EQ(back.GetValue(), 0x2A);
    EXPECT_EQ(a[324], 0x2A);
  }
  // An area written without terminators reads 127 + 192 characters.
  Area full;
  full.fill('x');
  // One more than the setter ever stores: without a terminator, the last byte of the second piece
  // counts as text too.
  EXPECT_EQ(CExportPathParam(full).GetText(false).size(), 319u);
}

TEST(StepTextViews, TicketNotesKeepCarriageReturnsAndShowLineFeeds) {
  Area a{};
  CTicketNotesParam notes(a);
  notes.SetFullPageProof(true);
  // With true, the line feed after the carriage return is dropped on storing, and GetText(true)
  // puts it back. The stored text has one character per line break.
  notes.SetText("First line\r\nSecond line", true);
  EXPECT_EQ(a[4], 1);
  // Reads the raw bytes from 5 up to the first zero, past the proof flag at byte 4, to check the
  // stored form without the getter.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data() + 5)), "First line\rSecond line");
  const CTicketNotesParam back(a);
  EXPECT_TRUE(back.IsFullPageProof());
  EXPECT_EQ(back.GetText(false), "First line\rSecond line");
  EXPECT_EQ(back.GetText(true), "First line\r\nSecond line");

  const std::string long_notes(400, 'n');
  // The text has bytes 5 to 327, which is 323 in all. One is needed for the terminator, so 322 of
  // the 400 characters stay and byte 327 is zero.
  CTicketNotesParam(a).SetText(long_notes, false);
  EXPECT_EQ(a[327], 0);
  EXPECT_EQ(CTicketNotesParam(a).GetText(false), std::string(322, 'n'));
  // The flag lies directly before the text and must survive even a text that is cut.
  EXPECT_TRUE(CTicketNotesParam(a).IsFullPageProof());

  Area full;
  full.fill('x');
  // Unterminated notes are read to the end of their room, 127 bytes before byte 132 and 196 from
  // there on, and no further.
  EXPECT_EQ(CTicketNotesParam(full).GetText(false).size(), 127u + 196u);
}

}  // namespace
