// The settings of the step kinds that are neither RIP nor output: preflight,
// colour proof, copy, print job, ink remap, direct output's destination,
// imposition, the kinds 9, 22 and 31, overlay, page filter and the press
// coordinator. Each reads and writes its kind's layout of the parameter
// area; workflows named by the user are kept by number.

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/JobTicket/WorkflowDirectory.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"
#include "Common/SystemLists/SystemUIElementState.h"

namespace {

namespace type = steptype;

// Step kinds that are named only here; the other kinds used below come from steptype.
constexpr uint16_t kPreflight = 16;
constexpr uint16_t kOverlay = 11;
constexpr uint16_t kPressCoordinator = 12;
constexpr uint16_t kColorProof = 28;
constexpr uint16_t kType31 = 31;

// The number of the workflow of that name, or the error of the look-up.
int WorkflowNumber(const char* name, int32_t& number) {
  const CWorkflowDirectory* directory = CWorkflowDirectory::Registered();
  // A missing directory and an unknown name give different errors, and in both cases number keeps
  // its value, so callers return before writing anything to the step.
  if (!directory) return CWorkflowStep::kNoWorkflowList;
  const std::optional<int32_t> id = directory->IdOfWorkflowNamed(name);
  if (!id) return CWorkflowStep::kUnknownWorkflow;
  number = *id;
  return 0;
}

// The name is looked up at each reading, since the step holds only the number. Without a
// registered directory the result is empty.
std::string WorkflowNameOf(int32_t id) {
  const CWorkflowDirectory* directory = CWorkflowDirectory::Registered();
  return directory ? directory->NameOfWorkflow(id) : std::string();
}

// Sixteen characters are enough for the longest value, "-2147483648", which takes 11 and the
// terminator.
std::string Decimal(int32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  return text;
}

}  // namespace

// ---- Preflight ----------------------------------------------------------------------------

namespace {
// Maps 0 to 3 to the field of that action list and anything else to null, which the getter turns
// into an empty text and the setter into an error.
const stepparams::Text* ActionListField(int n) {
  return n >= 0 && n < 4 ? &CPreflightParams::kActionLists[n] : nullptr;
}
}  // namespace

// The kind is tested before the area is read, here and in the accessors below, because the same
// bytes hold different settings in each kind of step. Without the test a getter would return
// another setting's bytes, and a setter would overwrite them.
std::string CWorkflowStep::GetActionList(int n) const {
  const stepparams::Text* field = ActionListField(n);
  return GetType() == kPreflight && field ? ReadView().Get(*field) : std::string();
}

// The kind is tested before the index, so a step of another kind gives kWrongType even for a bad
// index.
int CWorkflowStep::SetActionList(int n, const std::string& text) {
  if (GetType() != kPreflight) return kWrongType;
  const stepparams::Text* field = ActionListField(n);
  if (!field) return qoerr::kInvalidArgument;
  return CStepParams(area_).Set(*field, text.c_str());
}

bool CWorkflowStep::GetPreflightCopyOnSuccess() const {
  return GetType() == kPreflight && ReadView().Get(CPreflightParams::kCopyOnSuccess) != 0;
}

// On a step of another kind this does nothing and still returns 0, unlike SetActionList, so a
// caller cannot tell from the result that nothing was stored.
int CWorkflowStep::SetPreflightCopyOnSuccess(bool on) {
  if (GetType() == kPreflight) CStepParams(area_).Set(CPreflightParams::kCopyOnSuccess, on);
  return 0;
}

bool CWorkflowStep::GetPreflightCopyOnFail() const {
  return GetType() == kPreflight && ReadView().Get(CPreflightParams::kCopyOnFail) != 0;
}

int CWorkflowStep::SetPreflightCopyOnFail(bool on) {
  if (GetType() == kPreflight) CStepParams(area_).Set(CPreflightParams::kCopyOnFail, on);
  return 0;
}

std::string CWorkflowStep::GetPreflightSuccessWorkflow() const {
  return GetType() == kPreflight
             ? WorkflowNameOf(ReadView().Get(CPreflightParams::kSuccessWorkflow))
             : std::string();
}

// A null name or another kind of step is passed over with 0. The name is resolved before the
// write, so an unknown name returns its error and the step keeps the workflow it had.
int CWorkflowStep::SetPreflightSuccessWorkflow(const char* name) {
  if (GetType() != kPreflight || !name) return 0;
  int32_t number = 0;
  if (const int err = WorkflowNumber(name, number)) return err;
  return CStepParams(area_).Set(CPreflightParams::kSuccessWorkflow, number);
}

std::string CWorkflowStep::GetPreflightFailWorkflow() const {
  return GetType() == kPreflight ? WorkflowNameOf(ReadView().Get(CPreflightParams::kFailWorkflow))
                                 : std::string();
}

// Follows the same rules as the success workflow but writes its own field, so the two targets can
// differ.
int CWorkflowStep::SetPreflightFailWorkflow(const char* name) {
  if (GetType() != kPreflight || !name) return 0;
  int32_t number = 0;
  if (const int err = WorkflowNumber(name, number)) return err;
  return CStepParams(area_).Set(CPreflightParams::kFailWorkflow, number);
}

// ---- Colour proof ---------------------------------------------------------------------------

std::string CWorkflowStep::GetProofingConfig() const {
  return GetType() == kColorProof ? ReadView().Get(CColorProofParams::kConfigurationFile)
                                  : std::string();
}

// The text is handed on as a C string, so it ends at the first zero character. The result of the
// store goes to the caller.
int CWorkflowStep::SetProofingConfig(const std::string& name) {
  if (GetType() != kColorProof) return kWrongType;
  return CStepParams(area_).Set(CColorProofParams::kConfigurationFile, name.c_str());
}

std::string CWorkflowStep::GetColorNameRecognition() const {
  return GetType() == kColorProof ? ReadView().Get(CColorProofParams::kColorNameRecognition)
                                  : std::string();
}

int CWorkflowStep::SetColorNameRecognition(const std::string& text) {
  if (GetType() != kColorProof) return kWrongType;
  return CStepParams(area_).Set(CColorProofParams::kColorNameRecognition, text.c_str());
}

// ---- Copy -------------------------------------------------------------------------------------

std::string CWorkflowStep::GetCopyTargetWorkflowName() const {
  return GetType() == type::kCopy ? ReadView().Get(CCopyStepParams::kTargetWorkflowName)
                                  : std::string();
}

// The target's name and its number are separate fields: setting one does not bring the other up to
// date.
int CWorkflowStep::SetCopyTargetWorkflowName(const std::string& name) {
  if (GetType() != type::kCopy) return kWrongType;
  return CStepParams(area_).Set(CCopyStepParams::kTargetWorkflowName, name.c_str());
}

// The number is stored one higher, so that a stored 0 means no workflow: 6 reads as workflow 5,
// and 0 reads as -1, the same answer a step of another kind gives.
int32_t CWorkflowStep::GetCopyTargetWorkflowId() const {
  if (GetType() != type::kCopy) return -1;
  return ReadView().Get(CCopyStepParams::kTargetWorkflowPlusOne) - 1;
}

// Stores 6 for workflow 5. Passing -1 stores 0, which clears the target.
int CWorkflowStep::SetCopyTargetWorkflowId(int32_t id) {
  if (GetType() != type::kCopy) return kWrongType;
  return CStepParams(area_).Set(CCopyStepParams::kTargetWorkflowPlusOne, id + 1);
}

// This getter can write to the step, which is why it is not const. The marker tells a chosen value
// from one that was never set: with the marker at 0 the switch becomes 1 and the marker 1, so the
// first reading gives true; with the marker at 1 the stored switch is returned as it is.
bool CWorkflowStep::GetExpandGroupFile() {
  if (GetType() != type::kCopy) return false;
  CStepParams view(area_);
  // While the setting is hidden it reads as off, and the marker is cleared as well. An earlier
  // choice is therefore lost, and the first reading after it is shown again turns the switch on.
  if (CSystemUIElementState().IsExpandGroupFilesHidden()) {
    view.Set(CCopyStepParams::kExpandGroupFile, 0);
    view.Set(CCopyStepParams::kExpandSetMarker, 0);
  } else if (view.Get(CCopyStepParams::kExpandSetMarker) == 0) {
    view.Set(CCopyStepParams::kExpandGroupFile, 1);
    view.Set(CCopyStepParams::kExpandSetMarker, 1);
  }
  return view.Get(CCopyStepParams::kExpandGroupFile) != 0;
}

int CWorkflowStep::SetExpandGroupFile(bool on) {
  if (GetType() != type::kCopy) return 0;
  CStepParams view(area_);
  view.Set(CCopyStepParams::kExpandGroupFile, on);
  // Without the marker an off value would not last, because the next call of GetExpandGroupFile
  // would take it as never set and turn it on.
  view.Set(CCopyStepParams::kExpandSetMarker, 1);
  return 0;
}

// ---- Print job and ink remap -----------------------------------------------------------------

std::string CWorkflowStep::GetPrinterName() const {
  return GetType() == type::kPrintJob ? ReadView().Get(CPrintJobParams::kPrinterName)
                                      : std::string();
}

std::string CWorkflowStep::GetPrinterConfig() const {
  return GetType() == type::kPrintJob ? ReadView().Get(CPrintJobParams::kPrinterConfiguration)
                                      : std::string();
}

// A null name leaves the stored printer as it is and counts as success; on a step of another kind
// the result is kWrongType, whatever the name.
int CWorkflowStep::SetPrinterName(const char* name) {
  if (GetType() != type::kPrintJob) return kWrongType;
  return name ? CStepParams(area_).Set(CPrintJobParams::kPrinterName, name) : 0;
}

// The configuration is stored apart from the printer name, so a change of printer does not reset
// it.
int CWorkflowStep::SetPrinterConfig(const char* name) {
  if (GetType() != type::kPrintJob) return kWrongType;
  return name ? CStepParams(area_).Set(CPrintJobParams::kPrinterConfiguration, name) : 0;
}

std::string CWorkflowStep::GetAdjustmentSetName() const {
  return GetType() == type::kInkRemap ? ReadView().Get(CInkRemapParams::kAdjustmentSetName)
                                      : std::string();
}

// Null leaves the present set in place and returns 0, as in the printer setters.
int CWorkflowStep::SetAdjustmentSetName(const char* name) {
  if (GetType() != type::kInkRemap) return kWrongType;
  return name ? CStepParams(area_).Set(CInkRemapParams::kAdjustmentSetName, name) : 0;
}

// The area holds an unsigned byte; the cast brings the sign back, so a stored 255 reads as -1.
int8_t CWorkflowStep::GetReleaseSwitch() const {
  if (GetType() != type::kInkRemap) return 0;
  return static_cast<int8_t>(ReadView().Get(CInkRemapParams::kRelease));
}

// Keeps the byte as given, without reducing it to 0 or 1. The cast to unsigned matches the one in
// the getter, so negative values come back unchanged.
int CWorkflowStep::SetReleaseSwitch(int8_t value) {
  if (GetType() != type::kInkRemap) return kWrongType;
  return CStepParams(area_).Set(CInkRemapParams::kRelease, static_cast<uint8_t>(value));
}

// Reads the release switch as yes or no: 1 and -1 both give 1. A step of another kind gives 0,
// because GetReleaseSwitch does.
int32_t CWorkflowStep::GetMagicRelease() const {
  return GetReleaseSwitch() != 0 ? 1 : 0;
}

// The comparison comes before the narrowing: 256 becomes 1, whereas cast directly to eight bits it
// would become 0. The test of the kind is left to SetReleaseSwitch.
int CWorkflowStep::SetMagicRelease(int32_t on) {
  return SetReleaseSwitch(static_cast<int8_t>(on != 0 ? 1 : 0));
}

// ---- Direct output and imposition ---------------------------------------------------------------

int32_t CWorkflowStep::GetDestinationWorkflow() const {
  // Direct output keeps its destination in the layout of the RIP steps, so a change to that layout
  // affects this kind too.
  if (GetType() != type::kDirectOutput) return -1;
  return ReadView().Get(CRIPStepParams::kDirectOutputWorkflow);
}

int CWorkflowStep::SetDestinationWorkflow(int32_t id) {
  if (GetType() == type::kDirectOutput)
    CStepParams(area_).Set(CRIPStepParams::kDirectOutputWorkflow, id);
  // Synchronise runs for every kind of step, also when nothing was written above, and its result
  // is what the caller gets.
  return Synchronise();
}

std::string CWorkflowStep::GetImposeLayoutName() const {
  return GetType() == type::kImpose ? ReadView().Get(CImposeStepParams::kLayoutName)
                                    : std::string();
}

// Null keeps the present layout name and returns 0, unlike SetBookletWorkflow below, where null is
// an error.
int CWorkflowStep::SetImposeLayoutName(const char* name) {
  if (GetType() != type::kImpose) return kWrongType;
  return name ? CStepParams(area_).Set(CImposeStepParams::kLayoutName, name) : 0;
}

std::string CWorkflowStep::GetBookletWorkflowName() const {
  return GetType() == type::kImpose
             ? WorkflowNameOf(ReadView().Get(CImposeStepParams::kBookletWorkflow))
             : std::string();
}

// Here a null name gives kWrongType, not the 0 of the preflight setters. The name is resolved
// first, so a failed look-up leaves the booklet workflow unchanged.
int CWorkflowStep::SetBookletWorkflow(const char* name) {
  if (GetType() != type::kImpose || !name) return kWrongType;
  int32_t number = 0;
  if (const int err = WorkflowNumber(name, number)) return err;
  return CStepParams(area_).Set(CImposeStepParams::kBookletWorkflow, number);
}

// ---- Kinds 31, 22 and 9 -------------------------------------------------------------------------

std::string CWorkflowStep::GetType31Text() const {
  return GetType() == kType31 ? ReadView().Get(CType31Params::kText) : std::string();
}

int CWorkflowStep::SetType31Text(const std::string& text) {
  if (GetType() != kType31) return kWrongType;
  return CStepParams(area_).Set(CType31Params::kText, text.c_str());
}

// This kind has two texts in fields of their own; each getter and setter touches just one of them.
std::string CWorkflowStep::GetType22Text() const {
  return GetType() == type::kNamedByText ? ReadView().Get(CType22Params::kText1) : std::string();
}

std::string CWorkflowStep::GetType22Text2() const {
  return GetType() == type::kNamedByText ? ReadView().Get(CType22Params::kText2) : std::string();
}

int CWorkflowStep::SetType22Text(const char* text) {
  if (GetType() != type::kNamedByText) return kWrongType;
  return CStepParams(area_).Set(CType22Params::kText1, text);
}

int CWorkflowStep::SetType22Text2(const char* text) {
  if (GetType() != type::kNamedByText) return kWrongType;
  return CStepParams(area_).Set(CType22Params::kText2, text);
}

std::string CWorkflowStep::GetType9Text() const {
  return GetType() == type::kTargetWorkflow ? ReadView().Get(CType9Params::kText) : std::string();
}

// The text and the workflow number of this kind are independent: storing the text looks up no
// workflow and leaves the number alone.
int CWorkflowStep::SetType9Text(const std::string& text) {
  if (GetType() != type::kTargetWorkflow) return kWrongType;
  return CStepParams(area_).Set(CType9Params::kText, text.c_str());
}

int32_t CWorkflowStep::GetType9Workflow() const {
  return GetType() == type::kTargetWorkflow ? ReadView().Get(CType9Params::kWorkflow) : -1;
}

// Takes a name but stores the number found for it, while GetType9Workflow returns that number and
// not the name. A null name gives kWrongType.
int CWorkflowStep::SetType9Workflow(const char* name) {
  if (GetType() != type::kTargetWorkflow || !name) return kWrongType;
  int32_t number = 0;
  if (const int err = WorkflowNumber(name, number)) return err;
  return CStepParams(area_).Set(CType9Params::kWorkflow, number);
}

// Returns the byte as stored, not reduced to 0 or 1. A step of another kind gives 0, which looks
// the same as a stored 0.
uint8_t CWorkflowStep::GetType9Flag1() const {
  return GetType() == type::kTargetWorkflow ? ReadView().Get(CType9Params::kFlag1) : 0;
}

uint8_t CWorkflowStep::GetType9Flag2() const {
  return GetType() == type::kTargetWorkflow ? ReadView().Get(CType9Params::kFlag2) : 0;
}

// The fallback is -1, where the two flags of this kind fall back to 0.
int32_t CWorkflowStep::GetType9Value() const {
  return GetType() == type::kTargetWorkflow ? ReadView().Get(CType9Params::kValue) : -1;
}

int CWorkflowStep::SetType9Flag1(uint8_t value) {
  if (GetType() != type::kTargetWorkflow) return kWrongType;
  return CStepParams(area_).Set(CType9Params::kFlag1, value);
}

int CWorkflowStep::SetType9Flag2(uint8_t value) {
  if (GetType() != type::kTargetWorkflow) return kWrongType;
  return CStepParams(area_).Set(CType9Params::kFlag2, value);
}

int CWorkflowStep::SetType9Value(int32_t value) {
  if (GetType() != type::kTargetWorkflow) return kWrongType;
  return CStepParams(area_).Set(CType9Params::kValue, value);
}

// ---- Overlay
// --------------------------------------------------------------------------------------

int32_t CWorkflowStep::GetOverlayPosition() const {
  // A step of another kind reads as position 1, not 0.
  return GetType() == kOverlay ? ReadView().Get(COverlayParams::kPosition) : 1;
}

// Another kind of step is ignored with 0, and the position is stored without a range test here.
int CWorkflowStep::SetOverlayPosition(int32_t position) {
  if (GetType() == kOverlay) CStepParams(area_).Set(COverlayParams::kPosition, position);
  return 0;
}

// ---- Page filter
// ------------------------------------------------------------------------------------

namespace {

// A value of the first string record of the action, read as a number;
// strings after the first are taken one by one.
int32_t ActionRecordNumber(const CWorkflowStep& step, int position) {
  // Held until the return, so that it covers the action pointer as well as the walk through its
  // strings. That walk is a sequence of calls in which each GetNextString goes on from the one
  // before.
  CModelLock lock;
  CWFAction* action = step.GetAction();
  if (!action) return 0;
  std::optional<std::string> s = action->Params().GetFirstString(1);
  // Position 1 takes the first string and position 3 takes two more steps. The walk ends early
  // when the strings run out, leaving s empty.
  for (int i = 1; i < position && s; ++i) s = action->Params().GetNextString(1);
  // A missing string and one that does not begin with a number both give 0, as does a missing
  // action above, so 0 cannot be told apart from a real zero.
  return s ? std::atoi(s->c_str()) : 0;
}

}  // namespace

bool CWorkflowStep::GetPageFilterProofing() const {
  return GetType() == type::kPageFilter && ReadView().Get(CPageFilterParams::kProofing) != 0;
}

int CWorkflowStep::SetPageFilterProofing(bool on) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kProofing, on);
}

// This number is stored as it is, without the added one that the job value of the same kind uses,
// so the two fields must not be handled alike.
int32_t CWorkflowStep::GetPageFilterWorkflow() const {
  return GetType() == type::kPageFilter ? ReadView().Get(CPageFilterParams::kTargetWorkflow) : -1;
}

int CWorkflowStep::SetPageFilterWorkflow(int32_t id) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kTargetWorkflow, id);
}

int32_t CWorkflowStep::GetPageFilterRangeStart() const {
  return GetType() == type::kPageFilter ? ReadView().Get(CPageFilterParams::kRangeStart) : 0;
}

// The start is stored without being compared with the end, and another kind of step is ignored
// with 0.
int CWorkflowStep::SetPageFilterRangeStart(int32_t value) {
  if (GetType() == type::kPageFilter) CStepParams(area_).Set(CPageFilterParams::kRangeStart, value);
  return 0;
}

int32_t CWorkflowStep::GetPageFilterRangeEnd() const {
  return GetType() == type::kPageFilter ? ReadView().Get(CPageFilterParams::kRangeEnd) : 0;
}

int CWorkflowStep::SetPageFilterRangeEnd(int32_t value) {
  if (GetType() == type::kPageFilter) CStepParams(area_).Set(CPageFilterParams::kRangeEnd, value);
  return 0;
}

// The step can override values that otherwise come from its action. Bit 2 of the override byte,
// mask 0x04, stands for the first page, and bit 3, mask 0x08, for the third value; with 0x0C both
// are overridden.
bool CWorkflowStep::IsPageFilterFirstPageSet() const {
  return GetType() == type::kPageFilter &&
         (area_[CPageFilterParams::kOverrideBits] & (1u << 2)) != 0;
}

bool CWorkflowStep::IsPageFilterThirdValueSet() const {
  return GetType() == type::kPageFilter &&
         (area_[CPageFilterParams::kOverrideBits] & (1u << 3)) != 0;
}

// With the override bit set the step's own text counts, even if it reads as 0. Otherwise the page
// comes from the first string of the action.
int32_t CWorkflowStep::GetPageFilterFirstPage() const {
  if (GetType() != type::kPageFilter) return 0;
  if (IsPageFilterFirstPageSet())
    return std::atoi(ReadView().Get(CPageFilterParams::kFirstPage).c_str());
  return ActionRecordNumber(*this, 1);
}

// The page is kept as decimal text, 12 as "12", which the getter turns back with atoi.
int CWorkflowStep::SetPageFilterFirstPage(int32_t page) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kFirstPage, Decimal(page).c_str());
}

// Here no override bit is asked: the step's own text counts as soon as it is not empty, so a
// stored "0" gives page 0 and does not fall back to the action.
int32_t CWorkflowStep::GetPageFilterSecondPage() const {
  if (GetType() != type::kPageFilter) return 0;
  const std::string own = ReadView().Get(CPageFilterParams::kText);
  return own.empty() ? ActionRecordNumber(*this, 1) : std::atoi(own.c_str());
}

int CWorkflowStep::SetPageFilterSecondPage(int32_t page) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kText, Decimal(page).c_str());
}

// The step's own value is a single byte, 0 to 255, while the fallback, the third string of the
// action, can be any number that atoi reads.
int32_t CWorkflowStep::GetPageFilterThirdValue() const {
  if (GetType() != type::kPageFilter) return 0;
  if (IsPageFilterThirdValueSet()) return ReadView().Get(CPageFilterParams::kRangeByte);
  return ActionRecordNumber(*this, 3);
}

int CWorkflowStep::SetPageFilterThirdValue(uint8_t value) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kRangeByte, value);
}

std::string CWorkflowStep::GetPageFilterJobText() const {
  return GetType() == type::kPageFilter ? ReadView().Get(CPageFilterParams::kJobText)
                                        : std::string();
}

int CWorkflowStep::SetPageFilterJobText(const std::string& text) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kJobText, text.c_str());
}

// Stored one higher like the copy target: a stored 8 reads as 7 and a stored 0 as -1, meaning no
// value.
int32_t CWorkflowStep::GetPageFilterJobValue() const {
  if (GetType() != type::kPageFilter) return -1;
  return ReadView().Get(CPageFilterParams::kValuePlusOne) - 1;
}

// Adds the one that the getter takes off; passing -1 stores 0 and so clears the value.
int CWorkflowStep::SetPageFilterJobValue(int32_t value) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kValuePlusOne, value + 1);
}

uint8_t CWorkflowStep::GetPageFilterByte() const {
  return GetType() == type::kPageFilter ? ReadView().Get(CPageFilterParams::kByte) : 0;
}

// The byte is stored unchanged, and the result of the store is returned to the caller.
int CWorkflowStep::SetPageFilterByte(uint8_t value) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kByte, value);
}

// The fallback for another kind is -1, and a stored -1 reads the same.
int32_t CWorkflowStep::GetPageFilterValue() const {
  return GetType() == type::kPageFilter ? ReadView().Get(CPageFilterParams::kValue) : -1;
}

int CWorkflowStep::SetPageFilterValue(int32_t value) {
  if (GetType() != type::kPageFilter) return kWrongType;
  return CStepParams(area_).Set(CPageFilterParams::kValue, value);
}

// ---- Press coordinator
// ---------------------------------------------------------------------------

int CWorkflowStep::SetPressHeadSetup(int head, int word, uint8_t byte1, uint8_t byte2,
                                     int32_t value) {
  // Only the kind is tested here; the arguments go on to SetHead, whose result is returned.
  if (GetType() != kPressCoordinator) return kWrongType;
  return CPressCoordinatorParams(area_).SetHead(head, word, byte1, byte2, value);
}

int CWorkflowStep::GetPressHeadSetup(int head, int word, uint8_t& byte1, uint8_t& byte2,
                                     int32_t& value) const {
  if (GetType() != kPressCoordinator) return kWrongType;
  // The view takes a writable pointer, so this const method has to cast the constness of the area
  // away for the reading.
  return CPressCoordinatorParams(const_cast<uint8_t*>(area_.data()))
      .GetHead(head, word, byte1, byte2, value);
}

namespace {

// The offset of a 16-bit entry of the press coordinator; 0 outside the
// area.
size_t PressEntryOffset(size_t base, int index) {
  // The result 0 stands for no entry, which the callers turn into kInvalidArgument. The sign must
  // be tested before the cast, as a negative index would become a huge size_t.
  if (index < 0) return 0;
  const size_t offset = base + 2 * static_cast<size_t>(index);
  // Both bytes of the entry must fit, hence the added 2: an entry whose second byte would lie past
  // the end of the area is refused.
  return offset + 2 <= stepparams::kAreaSize ? offset : 0;
}

// Each head has four consecutive entries in the second part. Head 2 with index 3 is entry 11, 22
// bytes after the start of that part. The index is tested against 4 because a larger one would
// land in the next head's entries.
size_t PressHeadEntryOffset(int head, int index) {
  if (head < 0 || head >= CPressCoordinatorParams::kRecords || index < 0 || index >= 4) return 0;
  return PressEntryOffset(stepparams::kSecondPart, head * 4 + index);
}

}  // namespace

// The value is written only on success; after either error the caller's variable is as it was.
int CWorkflowStep::GetPressHeadEntry(int head, int index, uint16_t& value) const {
  if (GetType() != kPressCoordinator) return kWrongType;
  const size_t offset = PressHeadEntryOffset(head, index);
  if (offset == 0) return qoerr::kInvalidArgument;
  value = rpc::Get16(area_.data() + offset);
  return 0;
}

int CWorkflowStep::SetPressHeadEntry(int head, int index, uint16_t value) {
  if (GetType() != kPressCoordinator) return kWrongType;
  const size_t offset = PressHeadEntryOffset(head, index);
  if (offset == 0) return qoerr::kInvalidArgument;
  // Put16 here and Get16 in the getter must stay a pair, since they agree on the byte order of the
  // entry.
  rpc::Put16(area_.data() + offset, value);
  return 0;
}

// Addresses the entries of the first part by one running index without heads. The only upper limit
// is the end of the whole area, not the end of that part.
int CWorkflowStep::GetPressEntry(int index, uint16_t& value) const {
  if (GetType() != kPressCoordinator) return kWrongType;
  const size_t offset = PressEntryOffset(stepparams::kFirstPart, index);
  if (offset == 0) return qoerr::kInvalidArgument;
  value = rpc::Get16(area_.data() + offset);
  return 0;
}

// Uses the same offset rule as GetPressEntry, so an index refused there is refused here before
// anything is written.
int CWorkflowStep::SetPressEntry(int index, uint16_t value) {
  if (GetType() != kPressCoordinator) return kWrongType;
  const size_t offset = PressEntryOffset(stepparams::kFirstPart, index);
  if (offset == 0) return qoerr::kInvalidArgument;
  rpc::Put16(area_.data() + offset, value);
  return 0;
}
