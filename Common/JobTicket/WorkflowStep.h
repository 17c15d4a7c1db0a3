#pragma once
// CWorkflowStep: one node of a workflow's step tree, one use of an action of
// the catalogue with its own settings: the 328-byte parameter area (its
// layout depends on the action type), the device settings, the files a job
// has at this step and the steps its output feeds.
//
// A step belongs to a workflow (its owner, not owned) and finds its parent
// and siblings through it by handle. The owner is reached through
// CStepTree, which CWorkflow implements, so that steps and workflows do not
// include each other.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/ActionParamList/ActionParamList.h"
#include "Common/JobFiles/FileObject.h"
#include "Common/JobTicket/JobOutputOptions.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/StepParams/StepParams.h"
#include "Common/Utility/BlockPool.h"

struct cJSON;
class CWFAction;
class CWorkflowStep;

// Action types of the steps the client knows.
namespace steptype {
inline constexpr uint16_t kHotFolder = 1;
inline constexpr uint16_t kRip = 2;
inline constexpr uint16_t kPauseOnly = 3;
inline constexpr uint16_t kPrintJob = 7;
inline constexpr uint16_t kTargetWorkflow = 9;
inline constexpr uint16_t kExport = 13;
inline constexpr uint16_t kPageFilter = 14;
inline constexpr uint16_t kCopy = 19;
inline constexpr uint16_t kVaroRip = 20;
inline constexpr uint16_t kOutput = 21;
inline constexpr uint16_t kNamedByText = 22;
inline constexpr uint16_t kInkRemap = 26;
inline constexpr uint16_t kDirectOutput = 29;
inline constexpr uint16_t kImpose = 30;
}  // namespace steptype

// What a step asks of the workflow that holds it.
class CStepTree {
 public:
  virtual CWorkflowStep* StepFromHandle(uint32_t handle) = 0;
  virtual bool HasSynchronizableSiblings(uint32_t handle) = 0;
  virtual bool CanSiblingsShareSettings(uint32_t handle) = 0;
  virtual void SetSiblingsSynchronized(uint32_t handle, bool on) = 0;
  virtual void CopyToSynchronizedSiblings(uint32_t handle, bool fromFirst) = 0;
  // The workflow's output options.
  virtual CJobOutputOptions* OutputOptions() = 0;

 protected:
  ~CStepTree() = default;
};

class CWorkflowStep : public CPooled<CWorkflowStep> {
 public:
  using SubSteps = std::vector<std::unique_ptr<CWorkflowStep>>;
  static constexpr uint32_t kHotFolderId = 0x00010001;
  static constexpr int32_t kInitialState = 32;
  static constexpr uint16_t kAreaSizeWord = 132;
  static constexpr uint16_t kAreaVersionWord = 10;
  // The device id of steps other than RIP and direct output.
  static constexpr stepparams::Int32 kOtherDeviceId{224};

  explicit CWorkflowStep(CStepTree* owner = nullptr);
  // A new or received step: masks 0; pause after on for an imposition step.
  CWorkflowStep(const std::string& name, uint32_t handle, int32_t kind, uint32_t stepId,
                CStepTree* owner);
  CWorkflowStep(const CWorkflowStep&) = delete;
  CWorkflowStep& operator=(const CWorkflowStep&) = delete;

  // A deep copy owned by `owner`: everything but the state, the cached
  // model and family, and the second file list.
  std::unique_ptr<CWorkflowStep> Clone(CStepTree* owner) const;
  // Both subtrees alike (display names computed anew); state, files and
  // the cached model are not compared.
  bool IsEqual(CWorkflowStep& other);
  // 1 plus every step below.
  int CountSteps() const;

  // ---- Identity -------------------------------------------------------------
  uint32_t GetHandle() const { return handle_; }
  void SetHandle(uint32_t handle) { handle_ = handle; }
  uint32_t GetParentHandle() const { return parentHandle_; }
  void SetParentHandle(uint32_t handle) { parentHandle_ = handle; }
  CStepTree* GetOwner() const { return owner_; }
  void SetOwner(CStepTree* owner);
  const std::string& GetName() const { return name_; }
  int32_t GetKind() const { return kind_; }
  bool IsProducer() const { return kind_ == 1 || kind_ == 3; }
  uint32_t GetStepId() const { return stepId_; }
  uint16_t GetType() const { return static_cast<uint16_t>(stepId_ >> 16); }
  uint32_t inputMask = 0;
  uint32_t outputMask = 0;
  bool pauseAfter = false;

  SubSteps& GetSubSteps() { return subSteps_; }
  const SubSteps& GetSubSteps() const { return subSteps_; }
  // The parent found in the owner; null without one.
  CWorkflowStep* GetParent() const;

  // ---- Parameter area and device settings ----------------------------------
  stepparams::Area& Area() { return area_; }
  const stepparams::Area& Area() const { return area_; }
  // The record's two parts: 132 bytes with the size and version words, and
  // 196 bytes.
  void SetParamHeaderPart(const uint8_t* bytes);
  void SetParamExtPart(const uint8_t* bytes);
  // Zero with the size and version words.
  void ResetArea();
  CParamBlock& DeviceSettings() { return deviceSettings_; }
  const CParamBlock& DeviceSettings() const { return deviceSettings_; }

  // ---- Catalogue and devices -------------------------------------------------
  // The caller holds the model lock while it uses an action.
  CWFAction* GetAction() const;
  // A RIP step's own action, a direct-output step's target RIP action.
  CWFAction* GetRIPAction() const;
  // Direct output only (0 for others).
  uint32_t GetTargetRIPActionId() const;
  // Direct output only (0, nothing stored, for others); `reset` also
  // clears the page setup.
  int SetTargetRIPActionId(uint32_t id, bool reset);
  int32_t GetSystemDeviceId() const;
  // RIP and direct output: the device model name of the step's page setup;
  // output: the parent's; empty otherwise.
  std::string GetDeviceDisplayName() const;
  // 0 ready, 1 or 3 offline, 2 disabled.
  int32_t GetReadiness() const;

  // ---- Icon and state ----------------------------------------------------------
  int32_t GetIconIndex() const { return iconIndex_; }
  void SetIconIndex(int32_t index) { iconIndex_ = index; }
  int32_t GetState() const { return state_; }
  void SetState(int32_t state) { state_ = state; }
  // State 32 throughout the subtree.
  void ResetState();

  // ---- Files --------------------------------------------------------------------
  CFileList& Files() { return files_; }
  const CFileList& GetFiles() const { return files_; }
  CFileList& SecondFiles() { return secondFiles_; }
  // In page order (ties by name) when `ordered`, else at the tail.
  void AddFile(std::unique_ptr<CFileObject> file, bool ordered);
  // The file entries of that name (without case) go first; then in page order.
  void ReplaceFile(std::unique_ptr<CFileObject> file);
  void AddSecondListFile(std::unique_ptr<CFileObject> file);
  // Copies of the entries whose flag bit 0 is set, into the second list.
  void CopyFlaggedFiles(const CFileList& list);
  void AppendFiles(const CFileList& list);
  // Both lists of the subtree emptied; pause after cleared when asked.
  void ClearFiles(bool clearPauseAfter);
  // Files held by the subtree.
  int CountFiles() const;

  // ---- Synchronisation ---------------------------------------------------------
  bool IsSynchronized() const { return synchronized_; }
  // With `propagate` and an owner: every sibling gets the switch, and this
  // step's settings when switched on; then this step's own switch.
  void SetSynchronized(bool on, bool propagate);
  bool CanBeSynchronized();
  bool CanShareWithSiblings();
  // The pair rule of siblings.
  bool IsCompatibleWith(const CWorkflowStep& other) const;
  // Parameter area and device settings (a direct-output step keeps its
  // target RIP action); sets the own switch. Nothing from itself.
  void CopySettingsFrom(const CWorkflowStep& source);
  void SyncFromFirstSibling(bool force);
  bool IsDefaultEnabled() const;

  // ---- Names ------------------------------------------------------------------------
  const std::string& GetDisplayName();
  // The text under the step's cell.
  std::string GetCaption();

  // ---- Device family ------------------------------------------------------------
  // RIP: its action; direct output: the target RIP action; output: the
  // parent's family. The model name of the step's page setup, cached.
  int32_t GetDeviceFamily();
  bool IsPrintHeadController() { return GetDeviceFamily() == 55; }
  // RIP and direct output: their page setup name; output: the parent's;
  // empty otherwise.
  std::string GetPageSetupName() const;
  // The family recorded in an output step's area.
  int32_t GetStoredDeviceFamily() const;
  // Output steps: reset for a new family and record it, copy the parent's
  // page setup name (not for the layout family, whose bytes there hold its
  // own settings); with `recurse` throughout the subtree.
  int UpdateDeviceParams(bool recurse);

  // ---- RIP and direct-output settings -------------------------------------------
  // Each setting is the step's own value when set, else the value of its
  // page setup in the RIP action's parameter list, else empty (or the
  // built-in default). Setters refuse other step kinds (-26002) and hand a
  // synchronised step's settings to its siblings. Getters only read.
  static constexpr int kWrongType = -26002;
  static constexpr int kNoRipAction = -26007;

  // The parameter list of the step's RIP action; null without one. The
  // caller holds the model lock.
  CActionParamList* GetRIPParams() const;
  // Parses the step's page setup, then the device block of its family
  // (output steps: their parent's).
  void LoadPageSetupParams();
  void LoadDeviceParams();
  void LoadOKIParams();
  void LoadHammerheadParams();

  // Clears the page-setup dependent settings, stores the name, parses the
  // new page setup and refreshes the output steps below.
  int SetPageSetup(const std::string& name);

  enum class RipText {
    kSeparations,
    kTrapping,
    kColorManagement,
    kCalibrationSet,
    kToneCurve,
    kPageFeature,
    kRotation,
    kImposition,
    kIntendedPress,
    kActualPress,
    kPrintQuality,
  };
  std::string GetRipText(RipText setting) const;
  int SetRipText(RipText setting, const std::string& text);
  // The text field that keeps a RIP step's own value of the setting (an
  // output step keeps its print quality in a field of the same size).
  static stepparams::Text RipTextFieldOf(RipText setting);
  // Page-setup values without an own field.
  std::string GetResolution() const;
  std::string GetControlStrip() const;
  std::string GetDeviceName() const;

  enum class RipSwitch { kNegative, kMirrorPrint, kFontError, kFontEmulation };
  bool GetRipSwitch(RipSwitch setting) const;
  int SetRipSwitch(RipSwitch setting, bool on, bool useDefault);
  // Black ink is kept by the steps of a digital RIP only (KeepsOffsets):
  // other steps read it off and refuse to store it (-26002).
  bool IsBlackInk() const;
  int SetBlackInk(bool on);
  bool IsTIFFMode() const;
  int SetTIFFMode(bool on);

  // Thousandths of a percent as "%.3f"; 0 stored means the page setup's.
  std::string GetScalingXText() const;
  std::string GetScalingYText() const;
  // Null: use the page setup; else atof, stored x 1000 when above 0,
  // 100000 otherwise.
  int SetScalingX(const char* text);
  int SetScalingY(const char* text);

  // Micrometres; 0x80000000 when neither the step nor a device default has
  // one. Overlay steps keep their own; output steps answer their parent's.
  int32_t GetHorizontalOffset() const;
  int32_t GetVerticalOffset() const;
  int SetHorizontalOffset(int32_t micrometres);
  int SetVerticalOffset(int32_t micrometres);
  // In a unit code; set from a unit value through 64 bits, clamped to the
  // 32-bit range without ever giving 0x80000000.
  double GetHorizontalOffsetIn(int32_t unit) const;
  double GetVerticalOffsetIn(int32_t unit) const;
  int SetHorizontalOffsetIn(double value, int32_t unit);
  int SetVerticalOffsetIn(double value, int32_t unit);
  int32_t GetMinHorizontalOffset();
  int32_t GetMaxHorizontalOffset();
  int32_t GetMinVerticalOffset();
  int32_t GetMaxVerticalOffset();
  // Direction 1 to 4 turned by the rotation; a step of 0 is 1000.
  int NudgeOffset(int direction, int32_t micrometres);

  // Five values 0 to 8 and the print-head flag; 0 (nothing filled) for
  // other kinds.
  int GetColorAdjustments(uint8_t values[6]);
  // -20001, nothing stored, for a value above 8.
  int SetColorAdjustments(const uint8_t values[6]);
  int SetSystemDeviceId(int32_t id);

  bool HasPrintQuality();
  bool IsOKIC941Device();
  bool IsTIFFOutputAllowed();

  // The marked lists of the step's page setup and the string records of
  // its RIP action (output steps ask their parent).
  std::optional<std::string> GetFirstListItem(const std::string& marker);
  std::optional<std::string> GetNextListItem(const std::string& marker);
  std::optional<std::string> GetFirstActionString(int n);
  std::optional<std::string> GetNextActionString(int n);

  // The OKI C941 device settings kept in the device settings block: own
  // text, else the block default; switches read "unset" as the default.
  std::string GetOkiC941Text(int field) const;
  bool GetOkiC941Switch(int field) const;
  int SetOkiC941Text(int field, const std::string& text);
  int SetOkiC941Switch(int field, bool on);

  // ---- Output step settings ----------------------------------------------------------
  // Copies, page range, collate and reverse order are the workflow's; an
  // output step mirrors some of them as switches for the server.
  int32_t GetCollate(bool useStep) const;
  int SetCollate(bool on);
  int32_t GetReversePageOrder() const;
  int SetReversePageOrder(int32_t value);
  bool GetMSeriesCollate() const;
  int SetMSeriesCollate(bool on);
  int32_t GetAllPages() const;
  int SetAllPages(int32_t value);
  // Output steps: the workflow's page as "%d" (empty for other kinds).
  // Reading writes nothing; the record writer brings the step's page texts
  // up to date.
  std::string GetFromPageText() const;
  std::string GetToPageText() const;
  int SetFromPage(const char* text);
  int SetToPage(const char* text);
  // The page texts at 111 and 117 from the workflow's output options.
  void StorePageTexts();
  uint32_t GetCopies() const;
  // With `count` the step's copies change counter goes up by one (wrapping).
  int SetCopies(uint32_t copies, bool count);
  // OKI values 1, 3, 4, 5 and 6: a RIP step's OKI block, an output step's
  // own text or else its parent's.
  std::string GetOKIValue(int n) const;

  // The generic output editor's step: this output step, or the only
  // output below a RIP step; null otherwise.
  CWorkflowStep* GenericOutputStep();
  // The setting of the generic output step, or `fallback`.
  int32_t GetOutputSetting(const stepparams::Int32& field, int32_t fallback);
  int32_t GetOutputFlag(const stepparams::Byte& field, int32_t fallback);
  // Output steps only; gaps beyond 304800 are stored as 304800 and give 1.
  int SetOutputSetting(const stepparams::Byte& field, uint8_t value);
  int SetOutputLength(const stepparams::Int32& field, int32_t micrometres);
  // The generic output step's unit code (1 millimetres, 2 inches, 0 unset);
  // -1 without a generic output step.
  int32_t GetOutputUnitsOrNone() const;
  // Output steps only: the code unchanged, or 2 for inches and 1 for
  // millimetres.
  int SetOutputUnits(int32_t unit);
  int SetOutputUnitsInches(bool inches);
  // The generic output step's width, height and gaps: micrometres (0
  // without one), or converted into inches or millimetres, or into a unit
  // code (1 to 7).
  enum class InchFlag { kMillimetres, kInches };
  int32_t GetOutputWidth();
  double GetOutputWidth(InchFlag inches);
  double GetOutputWidth(int32_t unit);
  int32_t GetOutputHeight();
  double GetOutputHeight(InchFlag inches);
  double GetOutputHeight(int32_t unit);
  int32_t GetOutputHGap();
  double GetOutputHGap(InchFlag inches);
  double GetOutputHGap(int32_t unit);
  int32_t GetOutputVGap();
  double GetOutputVGap(InchFlag inches);
  double GetOutputVGap(int32_t unit);
  // Output steps only (-26002): micrometres, or a value in inches or
  // millimetres, or in a unit code, made whole micrometres (see
  // TypedMicrometres). A gap beyond 304800 micrometres (12 inches) is
  // stored as 304800 and answers 1.
  int SetOutputWidth(int32_t micrometres);
  int SetOutputWidth(double value, InchFlag inches);
  int SetOutputWidth(double value, int32_t unit);
  int SetOutputHeight(int32_t micrometres);
  int SetOutputHeight(double value, InchFlag inches);
  int SetOutputHeight(double value, int32_t unit);
  int SetOutputHGap(int32_t micrometres);
  int SetOutputHGap(double value, InchFlag inches);
  int SetOutputHGap(double value, int32_t unit);
  int SetOutputVGap(int32_t micrometres);
  int SetOutputVGap(double value, InchFlag inches);
  int SetOutputVGap(double value, int32_t unit);

  // Layout output: own value, else the parent's; a RIP step answers its
  // first sub-step's own value (unless `noSubStep`), else its layout block.
  enum class Margin { kTop, kBottom, kLeft, kRight };
  int32_t GetMediaWidthMicrons(bool noSubStep) const;
  int32_t GetMediaLengthMicrons(bool noSubStep) const;
  // The same in a unit code (1 to 7).
  double GetMediaWidth(int32_t unit, bool noSubStep) const;
  double GetMediaLength(int32_t unit, bool noSubStep) const;
  // The generic output step's unit code (1 millimetres, 2 inches), 0 when
  // it is unset or there is no generic output step.
  int32_t GetOutputUnits() const;
  int32_t GetMarginMicrons(Margin margin) const;
  int32_t GetTopMarginMicrons() const { return GetMarginMicrons(Margin::kTop); }
  int32_t GetBottomMarginMicrons() const { return GetMarginMicrons(Margin::kBottom); }
  int32_t GetLeftMarginMicrons() const { return GetMarginMicrons(Margin::kLeft); }
  int32_t GetRightMarginMicrons() const { return GetMarginMicrons(Margin::kRight); }
  // The margins in a unit code (1 to 7).
  double GetMargin(Margin margin, int32_t unit) const;
  double GetTopMargin(int32_t unit) const { return GetMargin(Margin::kTop, unit); }
  double GetBottomMargin(int32_t unit) const { return GetMargin(Margin::kBottom, unit); }
  double GetLeftMargin(int32_t unit) const { return GetMargin(Margin::kLeft, unit); }
  double GetRightMargin(int32_t unit) const { return GetMargin(Margin::kRight, unit); }
  bool IsCentred(bool width) const;
  std::string GetMediaSizeName() const;
  // Output steps only (-26002). Margins and media lengths are clamped to
  // 9999.99 inches in their unit; the top and left margins, the media
  // lengths and the centring recalculate the other margin.
  int SetMargin(Margin margin, double value, int32_t unit);
  int StoreMargin(Margin margin, int32_t micrometres);
  int SetMediaLength(bool width, double value, int32_t unit);
  // The typed forms: the value is limited as above in its unit, handed back
  // limited, and stored.
  int SetTopMargin(double& value, int32_t unit) {
    return SetLimitedMargin(Margin::kTop, value, unit);
  }
  int SetBottomMargin(double& value, int32_t unit) {
    return SetLimitedMargin(Margin::kBottom, value, unit);
  }
  int SetLeftMargin(double& value, int32_t unit) {
    return SetLimitedMargin(Margin::kLeft, value, unit);
  }
  int SetRightMargin(double& value, int32_t unit) {
    return SetLimitedMargin(Margin::kRight, value, unit);
  }
  int SetMediaWidth(double& value, int32_t unit) { return SetLimitedMedia(true, value, unit); }
  int SetMediaLength(double& value, int32_t unit) { return SetLimitedMedia(false, value, unit); }
  // A value limited to -9999.99 .. 9999.99 inches (margins) or 0 .. 9999.99
  // inches (media width and length) expressed in `unit`; NaN becomes 0.
  static double LimitMargin(double value, int32_t unit);
  static double LimitMediaLength(double value, int32_t unit);
  int SetMediaSize(const std::string& name);
  int SetCentred(bool width, bool on, bool useDefault);
  // From the parent's first file: its size in the direction over its
  // resolution (a resolution of 0 changes nothing).
  int RecalcMargins(bool width);

  // Clears the area but its size and version words, then loads the
  // defaults of the step's family.
  int ResetOutputParams();

  // ---- Settings of the other step kinds -------------------------------------------
  // Each checks the step's kind first: setters refuse another kind with
  // -26002 unless said otherwise, getters answer empty, 0 or the value
  // named. Workflows named by the user are looked up in the workflow list
  // without regard to case: -23031 without a list, -23008 for an unknown
  // name; the step keeps the workflow's number.
  static constexpr int kNoWorkflowList = -23031;
  static constexpr int kUnknownWorkflow = -23008;
  static constexpr int kNoSuchFile = -24020;

  // Preflight: action lists 0 to 3 (-20001 for another number); the copy
  // switches and workflows ignore other kinds (and a null name) with 0.
  std::string GetActionList(int n) const;
  int SetActionList(int n, const std::string& text);
  bool GetPreflightCopyOnSuccess() const;
  int SetPreflightCopyOnSuccess(bool on);
  bool GetPreflightCopyOnFail() const;
  int SetPreflightCopyOnFail(bool on);
  // The name of the workflow held; empty when unknown.
  std::string GetPreflightSuccessWorkflow() const;
  int SetPreflightSuccessWorkflow(const char* name);
  std::string GetPreflightFailWorkflow() const;
  int SetPreflightFailWorkflow(const char* name);

  // Colour proof.
  std::string GetProofingConfig() const;
  int SetProofingConfig(const std::string& name);
  std::string GetColorNameRecognition() const;
  int SetColorNameRecognition(const std::string& text);

  // Copy: the target workflow by name and by number (-1 none, and for other
  // kinds).
  std::string GetCopyTargetWorkflowName() const;
  int SetCopyTargetWorkflowName(const std::string& name);
  int32_t GetCopyTargetWorkflowId() const;
  int SetCopyTargetWorkflowId(int32_t id);
  // The one getter that writes: a copy step whose switch was never set
  // takes "on" (flag and marker) on its first read, which is how a new
  // step's default reaches the server; while system list 5 entry 1 begins
  // with "0" every read forces it off. 0 for other kinds.
  bool GetExpandGroupFile();
  // Copy steps only; 0 for every kind.
  int SetExpandGroupFile(bool on);

  // Print job: a null text leaves its field as it is.
  std::string GetPrinterName() const;
  std::string GetPrinterConfig() const;
  int SetPrinterName(const char* name);
  int SetPrinterConfig(const char* name);

  // Ink remap: a null name leaves it as it is.
  std::string GetAdjustmentSetName() const;
  int SetAdjustmentSetName(const char* name);
  int8_t GetReleaseSwitch() const;
  int SetReleaseSwitch(int8_t value);
  // The ink remap editor's magic release box over the same byte: 1 when
  // the byte is not 0, else 0 (and 0 for other kinds); the setter stores 1
  // or 0.
  int32_t GetMagicRelease() const;
  int SetMagicRelease(int32_t on);

  // Direct output: the number of the workflow that receives the output (-1
  // for other kinds). The setter stores for direct output only and hands a
  // synchronised step's settings to its siblings in every case.
  int32_t GetDestinationWorkflow() const;
  int SetDestinationWorkflow(int32_t id);

  // Imposition: a null layout name leaves it; a null workflow name -26002.
  std::string GetImposeLayoutName() const;
  int SetImposeLayoutName(const char* name);
  std::string GetBookletWorkflowName() const;
  int SetBookletWorkflow(const char* name);

  // The kinds 31, 22 and 9.
  std::string GetType31Text() const;
  int SetType31Text(const std::string& text);
  std::string GetType22Text() const;
  std::string GetType22Text2() const;
  int SetType22Text(const char* text);
  int SetType22Text2(const char* text);
  std::string GetType9Text() const;
  int SetType9Text(const std::string& text);
  // -1 for other kinds.
  int32_t GetType9Workflow() const;
  int SetType9Workflow(const char* name);
  uint8_t GetType9Flag1() const;
  uint8_t GetType9Flag2() const;
  int32_t GetType9Value() const;
  int SetType9Flag1(uint8_t value);
  int SetType9Flag2(uint8_t value);
  int SetType9Value(int32_t value);

  // Overlay: positions 1 to 4 (1 for other kinds, whose setter does
  // nothing and answers 0). Its offsets are the offset operations above.
  int32_t GetOverlayPosition() const;
  int SetOverlayPosition(int32_t position);

  // Page filter.
  bool GetPageFilterProofing() const;
  int SetPageFilterProofing(bool on);
  // The number of the workflow that receives the filtered pages (-1 for
  // other kinds).
  int32_t GetPageFilterWorkflow() const;
  int SetPageFilterWorkflow(int32_t id);
  // 0 for other kinds, whose setters do nothing and answer 0.
  int32_t GetPageFilterRangeStart() const;
  int SetPageFilterRangeStart(int32_t value);
  int32_t GetPageFilterRangeEnd() const;
  int SetPageFilterRangeEnd(int32_t value);
  // Own value while set, else a value of the first string record of the
  // step's action (the first string for the first and second pages, the
  // third for the third value).
  int32_t GetPageFilterFirstPage() const;
  int SetPageFilterFirstPage(int32_t page);
  int32_t GetPageFilterSecondPage() const;
  int SetPageFilterSecondPage(int32_t page);
  int32_t GetPageFilterThirdValue() const;
  int SetPageFilterThirdValue(uint8_t value);
  bool IsPageFilterFirstPageSet() const;
  bool IsPageFilterThirdValueSet() const;
  // Written by the job commands: a text and a number (-1 none, and for
  // other kinds).
  std::string GetPageFilterJobText() const;
  int SetPageFilterJobText(const std::string& text);
  int32_t GetPageFilterJobValue() const;
  int SetPageFilterJobValue(int32_t value);
  uint8_t GetPageFilterByte() const;
  int SetPageFilterByte(uint8_t value);
  // -1 for other kinds.
  int32_t GetPageFilterValue() const;
  int SetPageFilterValue(int32_t value);

  // Press coordinator: heads 0 to 5, words 0 to 5 (-20001 outside).
  int SetPressHeadSetup(int head, int word, uint8_t byte1, uint8_t byte2, int32_t value);
  int GetPressHeadSetup(int head, int word, uint8_t& byte1, uint8_t& byte2, int32_t& value) const;
  // The same bytes as 16-bit entries: [head x 4 + index] from the head
  // records, and [index] from the first part (-20001 outside the area).
  int GetPressHeadEntry(int head, int index, uint16_t& value) const;
  int SetPressHeadEntry(int head, int index, uint16_t value);
  int GetPressEntry(int index, uint16_t& value) const;
  int SetPressEntry(int index, uint16_t value);

  // ---- Step files and sub-steps ------------------------------------------------------
  // The file type bits of the type word (low 28 bits) meet `mask`.
  int CountFilesWithFlags(uint32_t mask, bool recursive) const;
  // On a step of `type` the count above; else the first non-zero count of
  // the sub-steps, depth first.
  int CountFilesWithFlagsOfType(uint32_t mask, uint16_t type) const;
  // Files whose type word has bit 30 clear.
  int CountFilesWithoutBit30() const;
  // Depth first from this step; null when none.
  CWorkflowStep* FindStepWithFileFlags(uint32_t mask);
  CWorkflowStep* FindStepWithFileFlagsOfType(uint32_t mask, uint16_t type);
  CFileObject* GetFirstFile() const;
  // By name without regard to case, or the first file when `first`.
  CFileObject* FindFile(const std::string& name, bool first) const;
  // -24020 when absent.
  int RemoveFile(const std::string& name);
  // Bit 0 of every file's list flags.
  int ClearFileMarks();
  int SetFileMarks();
  // Every file's output is complete (true without files).
  bool AllFilesFlagBit1() const;
  bool ContainsStepId(uint32_t stepId) const;
  // The names of the files whose key (file number) is `key`, the list
  // emptied first unless `append`.
  void CollectFileNames(uint32_t key, std::vector<std::string>& names, bool append) const;
  void CollectFileNames(const CFileObject& like, std::vector<std::string>& names,
                        bool append) const;
  // The steps that take output options (target workflow, page filter,
  // copy, RIP and direct output; with `onlyWithFiles` those whose parent
  // holds a file), from this step down the path through the first sub-step
  // whose subtree holds one: the nearest and the farthest on that path, or
  // null for both.
  void FindOutputOptionsSteps(bool onlyWithFiles, CWorkflowStep*& first, CWorkflowStep*& last);
  // Every step of the subtree but the hot folder has readiness 0.
  bool IsSubtreeReady() const;
  // Along this step and then always the first sub-step: a step other than
  // the hot folder with readiness 1 or 3 / with readiness 2.
  bool FirstPathHasOffline() const;
  bool FirstPathHasDisabled() const;
  // This step produces, the action consumes, their masks meet, and an
  // action inside a group follows the step whose own action opens it.
  bool CanAddAction(const CWFAction& action) const;
  // Output steps: the page size of the parent's first file in `unit` with
  // one decimal, split into width and length; both "--" otherwise (false).
  bool GetJobSizeTexts(int32_t units, int32_t unit, std::string& width, std::string& length) const;
  // The device settings as JSON, made anew on each call; the second form
  // adds its length to `n`.
  std::string GetParamBlockJson() const;
  size_t AddParamBlockJsonLength(size_t n) const;

  // ---- Job-ticket overrides ---------------------------------------------------------
  // Answers the settings `request` asks of this step's kind into `answer`
  // (only when no earlier step answered them); 0.
  int WriteOverrides(const cJSON* request, cJSON* answer);

 private:
  void CopyFrom(const CWorkflowStep& other, CStepTree* owner);
  // The area through a layout, for reading.
  CStepParams ReadView() const { return CStepParams(const_cast<uint8_t*>(area_.data())); }
  // The parsed fields of the step's page setup; none without a RIP action.
  std::optional<params::ParsedFields> PageSetupDefaults() const;
  // The same with the block of the step's device, and its OKI block when
  // asked.
  std::optional<params::ParsedFields> DeviceDefaults(bool withOki = false) const;
  void ParseDeviceBlock(CActionParamList& params, int32_t family, const std::string& name) const;
  // Hands a synchronised step's settings to its siblings.
  int Synchronise();
  std::string ScalingText(bool horizontal) const;
  int SetScaling(bool horizontal, const char* text);
  // A RIP or direct-output step whose RIP action is digital (interface mode
  // 2) keeps offsets, print quality and black ink at 132 to 172; a standard
  // one keeps separations and trapping there.
  bool KeepsOffsets() const;
  int32_t Offset(bool horizontal) const;
  int SetOffset(bool horizontal, int32_t micrometres);
  CActionParamList* ListParams() const;
  CJobOutputOptions* WorkflowOptions() const;
  params::ParsedFields LayoutDefaults() const;
  int32_t GetMediaLengthMicrons(bool width, bool noSubStep) const;
  int SetLimitedMargin(Margin margin, double& value, int32_t unit);
  int SetLimitedMedia(bool width, double& value, int32_t unit);
  double GetOutputLengthIn(const stepparams::Int32& field, int32_t unit);
  int SetOutputLengthIn(const stepparams::Int32& field, double value, int32_t unit);
  void ResetHeaderWords();

  uint32_t handle_ = 0;
  uint32_t parentHandle_ = 0;
  CStepTree* owner_ = nullptr;
  std::string name_;
  std::string displayName_;
  CFileList files_;
  SubSteps subSteps_;
  int32_t state_ = kInitialState;
  int32_t kind_ = 0;
  uint32_t stepId_ = 0;
  int32_t iconIndex_ = 0;
  bool synchronized_ = false;
  std::string cachedModel_;
  int32_t cachedFamily_ = 0;
  bool familyCached_ = false;
  stepparams::Area area_{};
  CParamBlock deviceSettings_;
  CFileList secondFiles_;
};
