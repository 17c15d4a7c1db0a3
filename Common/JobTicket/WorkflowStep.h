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
#include <string>
#include <vector>

#include "Common/JobFiles/FileObject.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/StepParams/StepParams.h"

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

 protected:
  ~CStepTree() = default;
};

class CWorkflowStep {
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
  // In key order when `ordered`, else at the tail.
  void AddFile(std::unique_ptr<CFileObject> file, bool ordered);
  // The file entries of that name (without case) go first; then in key order.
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

 private:
  void CopyFrom(const CWorkflowStep& other, CStepTree* owner);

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
