#pragma once
// The step parameter area: 328 bytes that every workflow step carries and
// the server's actions read (little-endian; a 16-bit size 132 and a 16-bit
// version 10, a first part of 128 data bytes from offset 4, a second part of
// 196 bytes from offset 132). Its layout depends on the step's action type
// (and, for output steps, on the output device's family). Every offset here
// is the server's: fields of different layouts, and some of one layout,
// share bytes on purpose.
//
// A layout is a view over an area it does not own: constant field
// descriptions and the accessors that read and write them. Text getters
// always stay within their field. A view over no area refuses every setter
// (-20001) and reads 0 or an empty text.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace stepparams {

inline constexpr size_t kAreaSize = 328;
inline constexpr size_t kFirstPart = 4;     // 128 data bytes
inline constexpr size_t kSecondPart = 132;  // 196 bytes
using Area = std::array<uint8_t, kAreaSize>;

// A byte of override bits: setting a field sets its bit, and the field reads
// its fallback while the bit is clear. Offset 0: no override bit.
struct Override {
  uint16_t bitsOffset = 0;
  uint8_t bit = 0;
};

enum class TextRule : uint8_t {
  kTerminated,  // at most size - 1 characters and a terminator; null: empty
  kZeroFilled,  // cleared first, at most size - 1 characters; null: unchanged
  kFull,        // cleared first, up to size characters (then no terminator)
};

struct Text {
  uint16_t offset;
  uint16_t size;
  TextRule rule = TextRule::kTerminated;
  Override override{};
};

// What a text field keeps of `text`: the characters read back after it was
// stored. A longer text loses its end (the server reads the field as it
// is), so a name read back is compared with a list's names cut the same
// way.
std::string Kept(const Text& field, const std::string& text);

struct Int32 {
  uint16_t offset;
  Override override{};
  int32_t fallback = 0;
};

// A flag (0 or 1), a three-state switch (0 not set, 1 off, 2 on) or a
// plain byte.
struct Byte {
  uint16_t offset;
  Override override{};
};

}  // namespace stepparams

class CStepParams {
 public:
  // Three-state values.
  static constexpr uint8_t kNotSet = 0, kOff = 1, kOn = 2;

  explicit CStepParams(uint8_t* area) : area_(area) {}
  explicit CStepParams(stepparams::Area& area) : area_(area.data()) {}

  bool HasArea() const { return area_ != nullptr; }

  int Set(const stepparams::Text& field, const char* text);
  std::string Get(const stepparams::Text& field) const;
  int Set(const stepparams::Int32& field, int32_t value);
  int32_t Get(const stepparams::Int32& field) const;
  int Set(const stepparams::Byte& field, uint8_t value);
  uint8_t Get(const stepparams::Byte& field) const;
  // 0 when `useDefault`, else 2 (on) or 1 (off).
  int SetThreeState(const stepparams::Byte& field, bool on, bool useDefault);

 protected:
  bool IsOverridden(const stepparams::Override& o) const;
  void MarkOverridden(const stepparams::Override& o);

  uint8_t* area_;
};

// RIP steps (action type 20) and direct output (29). Bytes 132 to 195 hold
// either separations and trapping (a standard RIP's steps) or offsets,
// print quality and black ink (a digital RIP's steps, interface mode 2):
// black ink is byte 172, inside the trapping set, and only a digital RIP
// reads it there.
class CRIPStepParams : public CStepParams {
 public:
  using CStepParams::CStepParams;
  static constexpr stepparams::Text kPageSetupName{4, 64};
  static constexpr stepparams::Text kImposition{68, 32};
  static constexpr stepparams::Text kIntendedPress{68, 32};
  static constexpr stepparams::Text kColorManagement{100, 32};
  static constexpr stepparams::Text kSeparations{132, 32};
  static constexpr stepparams::Text kTrappingSet{164, 32};
  static constexpr stepparams::Int32 kHorizontalOffset{132};  // 0x80000000: not set
  static constexpr stepparams::Int32 kVerticalOffset{136};
  static constexpr stepparams::Text kPrintQuality{140, 32};
  static constexpr stepparams::Byte kBlackInk{172};  // digital RIPs only
  static constexpr stepparams::Text kRotation{196, 4};
  static constexpr stepparams::Text kPageFeature{200, 32};
  static constexpr stepparams::Byte kTiffMode{232};
  static constexpr stepparams::Byte kNegative{233};
  static constexpr stepparams::Byte kMirrorPrint{234};
  static constexpr stepparams::Int32 kHorizontalScaling{236};  // 0: not set
  static constexpr stepparams::Int32 kVerticalScaling{240};
  static constexpr stepparams::Text kCalibrationSet{244, 32};
  static constexpr stepparams::Text kToneCurve{276, 32};
  static constexpr stepparams::Text kActualPress{276, 32};
  static constexpr stepparams::Byte kStopOnFontError{308};
  static constexpr stepparams::Byte kFontEmulation{309};
  static constexpr stepparams::Int32 kOutputDeviceId{316};
  static constexpr stepparams::Int32 kDirectOutputAction{320};
  static constexpr stepparams::Int32 kDirectOutputWorkflow{324};
  static constexpr int32_t kOffsetNotSet = INT32_MIN;

  // The page setup name (at most 63 characters), kept in the area of RIP
  // steps of action type 2 as well.
  std::string GetPageSetupName() const { return Get(kPageSetupName); }
  int SetPageSetupName(const std::string& name) { return Set(kPageSetupName, name.c_str()); }

  // Colour adjustments 0 to 4, each 0..8 or -1 for not set (-20001
  // otherwise); the sixth byte is kept.
  int SetColorAdjustment(int index, int value);
  int GetColorAdjustment(int index) const;
};

// What every output step (action type 21) has.
class COutputCommonParams : public CStepParams {
 public:
  using CStepParams::CStepParams;
  static constexpr stepparams::Byte kMediaSaving{4};
  static constexpr stepparams::Text kFamilyCode{5, 3};
  static constexpr stepparams::Text kParentPageSetup{196, 64};

  // The family code as "%2d".
  int SetFamilyCode(int32_t family);
  // With a name all 64 bytes are written (at most 63 characters, zero
  // padding); without one only the first byte becomes 0.
  int SetParentPageSetupName(const char* name);
};

class COutputStepParams : public COutputCommonParams {
 public:
  using COutputCommonParams::COutputCommonParams;
  static constexpr int32_t kMostGap = 304800;
  static constexpr stepparams::Byte kSingleRows{8};
  static constexpr stepparams::Byte kRotateMedia{9};
  static constexpr stepparams::Byte kUnits{10};  // 1 mm, 2 inch, 0 not set
  static constexpr stepparams::Int32 kWidth{12};
  static constexpr stepparams::Int32 kHeight{16};
  static constexpr stepparams::Int32 kHorizontalGap{20};
  static constexpr stepparams::Int32 kVerticalGap{24};

  // Gaps beyond 304800 micrometres are stored as 304800: 1 when clamped,
  // else 0 (-20001 without an area).
  int SetHorizontalGap(int32_t micrometres);
  int SetVerticalGap(int32_t micrometres);
};

class COKIOutputParams : public COutputCommonParams {
 public:
  using COutputCommonParams::COutputCommonParams;
  static constexpr stepparams::Byte kCollate{14};
  static constexpr stepparams::Text kValue1{15, 32};
  static constexpr stepparams::Text kValue3{47, 32};
  static constexpr stepparams::Text kValue4{79, 32};
  static constexpr stepparams::Text kValue6{132, 32};
  static constexpr stepparams::Text kValue5{164, 32};
};

// M-Series and Hammerhead output. The offsets live in a 16-byte record at
// 132: "Ver2", a zero byte, 3 reserved bytes, then the horizontal and
// vertical offsets in micrometres. A record without the tag is an older one
// holding both offsets as decimal texts in millimetres (at 0 and 8).
class CMSeriesOutputParams : public COutputCommonParams {
 public:
  using COutputCommonParams::COutputCommonParams;
  static constexpr stepparams::Byte kHammerheadCollate{14};
  static constexpr stepparams::Text kFirstPage{111, 6};
  static constexpr stepparams::Text kLastPage{117, 6};
  static constexpr stepparams::Byte kCopiesChangeCounter{125};
  static constexpr uint16_t kOffsetRecord = 132;
  static constexpr stepparams::Text kPrintQuality{148, 32};
  static constexpr stepparams::Byte kCollate{180};
  static constexpr stepparams::Byte kReversePageOrder{260};

  // Either writes the tagged record and keeps the other offset (an older
  // record's value, converted).
  int SetHorizontalOffset(int32_t micrometres);
  int SetVerticalOffset(int32_t micrometres);
  int32_t GetHorizontalOffset() const;
  int32_t GetVerticalOffset() const;
  // Whether the record was ever written: tagged, or an older record's text.
  bool HasOffsets() const;

 private:
  void Offsets(int32_t& h, int32_t& v) const;
  int WriteOffsets(int32_t h, int32_t v);
};

// Plates on a media size. The override bits at 256 are also byte 60 of the
// parent page setup name.
class CLayoutOutputParams : public COutputCommonParams {
 public:
  using COutputCommonParams::COutputCommonParams;
  static constexpr uint16_t kOverrideBits = 256;
  static constexpr stepparams::Int32 kMediaWidth{132};
  static constexpr stepparams::Int32 kMediaLength{136};
  static constexpr stepparams::Int32 kTopMargin{140, {kOverrideBits, 4}};
  static constexpr stepparams::Int32 kBottomMargin{144, {kOverrideBits, 5}};
  static constexpr stepparams::Int32 kLeftMargin{148, {kOverrideBits, 6}};
  static constexpr stepparams::Int32 kRightMargin{152, {kOverrideBits, 7}};
  static constexpr stepparams::Int32 kReserved1{156, {kOverrideBits, 0}, 1000};
  static constexpr stepparams::Int32 kReserved2{160, {kOverrideBits, 1}, 0};
  static constexpr stepparams::Int32 kReserved3{164, {kOverrideBits, 2}, 0};
  static constexpr stepparams::Int32 kReserved4{168, {kOverrideBits, 3}, 100};
  static constexpr stepparams::Byte kCentreOnMediaWidth{172};
  static constexpr stepparams::Byte kCentreOnMediaLength{173};
  static constexpr stepparams::Byte kReservedSwitch{174};
  static constexpr stepparams::Text kMediaSizeName{176, 32};
  static constexpr stepparams::Text kReservedText1{208, 16};
  static constexpr stepparams::Text kReservedText2{224, 16};
  static constexpr stepparams::Text kReservedText3{240, 16};

  bool IsSet(const stepparams::Int32& field) const { return IsOverridden(field.override); }
};

// ---- Other action types --------------------------------------------------------------

struct CPreflightParams {
  static constexpr stepparams::Text kProfileName{4, 48};
  static constexpr stepparams::Text kActionList1{52, 48};
  static constexpr stepparams::Text kReserved{100, 12};
  static constexpr stepparams::Byte kGenerateReport{112};
  static constexpr stepparams::Byte kCertifyOutput{117};
  static constexpr stepparams::Byte kReservedFlag{118};
  static constexpr stepparams::Byte kCopyOnSuccess{119};
  static constexpr stepparams::Byte kCopyOnFail{120};
  static constexpr stepparams::Int32 kSuccessWorkflow{124};
  static constexpr stepparams::Int32 kFailWorkflow{128};
  static constexpr stepparams::Text kActionList2{132, 48};
  static constexpr stepparams::Text kActionList3{180, 48};
  static constexpr stepparams::Text kActionList4{228, 48};
  static constexpr stepparams::Text kActionLists[4] = {kActionList1, kActionList2, kActionList3,
                                                       kActionList4};
};

struct CPDFCheckerParams {
  static constexpr stepparams::Text kProfileName{4, 48};
  static constexpr stepparams::Text kReserved{52, 16};
};

struct CStabilizerParams {
  static constexpr stepparams::Text kJobOptionsName{4, 48};
  static constexpr stepparams::Text kOutputType{52, 16};
  static constexpr stepparams::Text kReserved{68, 16};
};

struct CInkKeyParams {
  static constexpr stepparams::Text kLayoutName{4, 48};
  static constexpr stepparams::Byte kStoreInkDuct{52};
};

struct CCopyStepParams {
  static constexpr stepparams::Text kTargetWorkflowName{4, 64};
  static constexpr stepparams::Byte kExpandGroupFile{68};
  static constexpr stepparams::Byte kExpandSetMarker{69};
  static constexpr stepparams::Int32 kTargetWorkflowPlusOne{72};  // 0: none
};

struct CPrintJobParams {
  static constexpr stepparams::Text kPrinterConfiguration{4, 128, stepparams::TextRule::kFull};
  static constexpr stepparams::Text kPrinterName{136, 192, stepparams::TextRule::kZeroFilled};
};

struct CColorProofParams {
  static constexpr stepparams::Text kConfigurationFile{4, 48};
  static constexpr stepparams::Text kColorNameRecognition{52, 48};
};

struct CInkRemapParams {
  static constexpr stepparams::Text kAdjustmentSetName{4, 64, stepparams::TextRule::kZeroFilled};
  static constexpr stepparams::Byte kRelease{68};
};

struct CImposeStepParams {
  static constexpr stepparams::Text kLayoutName{132, 65, stepparams::TextRule::kFull};
  static constexpr stepparams::Int32 kBookletWorkflow{200};
};

struct CType31Params {
  static constexpr stepparams::Text kText{132, 65, stepparams::TextRule::kFull};
};

struct CType22Params {
  static constexpr stepparams::Text kText1{132, 64, stepparams::TextRule::kZeroFilled};
  static constexpr stepparams::Text kText2{196, 64, stepparams::TextRule::kZeroFilled};
};

struct CType9Params {
  static constexpr stepparams::Text kText{132, 174};
  static constexpr stepparams::Int32 kWorkflow{308};
  static constexpr stepparams::Byte kFlag1{312};
  static constexpr stepparams::Byte kFlag2{313};
  static constexpr stepparams::Int32 kValue{316};
};

struct COverlayParams {
  static constexpr stepparams::Int32 kPosition{4};  // 1 to 4
  static constexpr stepparams::Int32 kHorizontalOffset{8};
  static constexpr stepparams::Int32 kVerticalOffset{12};
};

struct CPageFilterParams {
  static constexpr uint16_t kOverrideBits = 216;
  static constexpr stepparams::Int32 kTargetWorkflow{132};
  static constexpr stepparams::Byte kProofing{136};
  static constexpr stepparams::Text kFirstPage{
      137, 16, stepparams::TextRule::kTerminated, {kOverrideBits, 2}};
  static constexpr stepparams::Text kText{153, 8};
  static constexpr stepparams::Byte kByte{161};
  static constexpr stepparams::Text kJobText{162, 36};
  static constexpr stepparams::Int32 kRangeStart{200};
  static constexpr stepparams::Int32 kRangeEnd{204};
  static constexpr stepparams::Byte kRangeByte{208, {kOverrideBits, 3}};
  static constexpr stepparams::Int32 kValuePlusOne{212};
  static constexpr stepparams::Int32 kValue{220};
};

// Six head records of 28 bytes at 132: value words 0 to 5 and two bytes at
// 24 and 25 of the record.
class CPressCoordinatorParams : public CStepParams {
 public:
  using CStepParams::CStepParams;
  static constexpr int kRecords = 6;
  static constexpr int kWords = 6;
  // -20001 for a record or word out of range (or no area).
  int SetHead(int record, int word, uint8_t byte1, uint8_t byte2, int32_t value);
  int GetHead(int record, int word, uint8_t& byte1, uint8_t& byte2, int32_t& value) const;
};
