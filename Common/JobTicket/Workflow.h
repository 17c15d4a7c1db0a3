#pragma once
// CWorkflow: the client's copy of one workflow of the server: its name, the
// general settings, the default output options and the tree of steps a job
// travels through, rooted in the hot-folder step (handle 0). The workflow
// database owns one per server workflow; every job ticket owns a copy of its
// job's workflow. Nothing here sends a request: the database sends and
// changes the local workflow only when the server agrees.
//
// Editing: BeginEdit keeps a saved copy; HasChanged compares with it;
// RevertToSaved and RestoreSaved go back to it; EndEdit drops it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Common/JobTicket/JobOutputOptions.h"
#include "Common/JobTicket/WorkflowStep.h"

class CWFAction;

class CWorkflow final : public CStepTree {
 public:
  static constexpr int kMostSteps = 50;
  static constexpr size_t kPathSize = 260;
  static constexpr const char* kRootName = "HotFolder";

  // Error codes.
  static constexpr int kAlreadyEditing = -23001;
  static constexpr int kNotEditing = -23002;
  static constexpr int kOwnerMismatch = -23005;
  static constexpr int kNoSavedCopy = -23007;
  static constexpr int kNoSuchAction = -23009;
  static constexpr int kNoSuchStep = -23010;
  static constexpr int kStepLimit = -23014;
  static constexpr int kPathTooLong = -23020;
  static constexpr int kCannotLink = -23032;
  static constexpr int kHotFolderStays = -23033;

  // Empty, without a step tree: only the target of a copy.
  CWorkflow();
  // As read from a record: enabled, next handle 1, the root step with the
  // hot-folder defaults.
  CWorkflow(const std::string& name, int32_t id, int32_t priority, bool archive, int32_t deleteMode,
            int32_t getAhead);
  ~CWorkflow();
  CWorkflow(const CWorkflow&) = delete;
  // A deep copy, without the saved copy and the edit state.
  CWorkflow& operator=(const CWorkflow& other);
  // The same fields as the copy, the step tree taken over rather than
  // copied (a workflow just read from a record); `other` is left without
  // steps.
  CWorkflow& operator=(CWorkflow&& other);

  bool IsEqual(const CWorkflow& other) const;
  // For a duplicate: the settings and the step tree; name, id, paths and
  // most of the output options stay.
  void CopySettingsFrom(const CWorkflow& source);

  // ---- Editing --------------------------------------------------------------------
  int BeginEdit(int32_t owner);
  int EndEdit(int32_t owner);
  bool IsEditing() const { return editCount != 0; }
  // What the server holds: while an edit runs, the copy taken as it began,
  // so that every view but the editor's shows the workflow as stored until
  // a save is confirmed.
  const CWorkflow& Stored() const { return saved_ ? *saved_ : *this; }
  CWorkflow& Stored() { return saved_ ? *saved_ : *this; }
  // The server confirmed a save: the edits become what it holds.
  void MarkSaved();
  bool HasChanged() const;
  int RestoreSaved();
  int RevertToSaved();
  void ClearEditState();

  // ---- Hot-folder path --------------------------------------------------------------
  // -23020 for 260 characters or more; marks the path changed.
  int SetHotFolderPath(const std::string& path);
  void StoreHotFolderPath(const std::string& path);
  void StoreSecondFolderPath(const std::string& path);
  const std::string& GetHotFolderPath() const { return hotFolderPath_; }
  const std::string& GetSecondFolderPath() const { return secondFolderPath_; }
  bool IsHotFolderPathChanged() const { return hotFolderPathChanged_; }
  // Unless changed locally: the part after the last backslash becomes the
  // name. -23020, the path kept, when the result would not fit; kept for a
  // name of "." or "..", which names no folder of its own.
  int FollowNameInHotFolderPath();
  bool IsGroupingOn();
  std::string GetGroupingName();
  bool IsScriptingOn();
  std::string GetScriptName();

  // ---- Step tree --------------------------------------------------------------------
  CWorkflowStep* GetRoot() const { return root_.get(); }
  // Replaces the root (and its tree); the step count is recounted.
  void SetRoot(std::unique_ptr<CWorkflowStep> root);
  CWorkflowStep* StepFromHandle(uint32_t handle) override;
  int GetStepFromHandle(uint32_t handle, CWorkflowStep*& step);
  CWorkflowStep* FindStepByType(uint16_t type) const;
  // Steps below `step`, all levels.
  static int GetSubStepCount(const CWorkflowStep& step);
  int GetStepCount() const { return stepCount_; }
  // Takes the step (or every sub-step of its parent) out; their sub-steps
  // go to the parent. 1 when a step went.
  int DissolveStep(CWorkflowStep* step, bool allSiblings);
  int CanAddAction(uint32_t actionId, uint32_t parentHandle, bool insert);
  // Only a step that was attached counts; a refused one changes nothing
  // but the next handle.
  int AddStepFromAction(const CWFAction& action, uint32_t parentHandle, int index,
                        uint32_t& newHandle, bool insert);
  struct ReceivedStep {
    uint32_t handle = 0;
    std::string name;
    int32_t kind = 0;
    uint32_t stepId = 0;
    uint32_t inputMask = 0;
    uint32_t outputMask = 0;
    uint32_t parentHandle = 0;
    int index = 0;
  };
  // -23014 at `limit` steps; -23010 for an unknown parent (nothing counted).
  int InsertReceivedStep(const ReceivedStep& step, int limit = kMostSteps);
  int CanRemoveStep(uint32_t handle);
  int RemoveStep(uint32_t handle);
  // Sum over the subtree (whole tree for null) of each JSON text + 1.
  size_t GetParamTextSize(const CWorkflowStep* start) const;
  // Asks each step of the subtree (the whole tree for null), depth first,
  // for its job-ticket overrides; the first non-zero result.
  int WriteStepOverrides(const cJSON* request, cJSON* answer, CWorkflowStep* start);
  // The icon of a step for the workflow view (0 for an unknown step).
  int32_t GetStepIcon(uint32_t handle, bool asImageId);
  void RecountSteps();

  // ---- Step files -------------------------------------------------------------------
  int AddFileToStep(uint32_t handle, std::unique_ptr<CFileObject> file);
  int ReplaceFileInStep(uint32_t handle, std::unique_ptr<CFileObject> file);
  int AppendFilesToStep(uint32_t handle, const CFileList& files);
  int AddSecondListFile(uint32_t handle, std::unique_ptr<CFileObject> file);
  int CopyFlaggedFilesToSecondList(uint32_t handle, const CFileList& files);
  int CountFiles();

  // ---- Sibling synchronisation --------------------------------------------------------
  bool GetFirstSibling(uint32_t handle, uint32_t& first);
  bool IsFirstSibling(uint32_t handle);
  bool HasSynchronizableSiblings(uint32_t handle) override;
  bool CanSiblingsShareSettings(uint32_t handle) override;
  void SetSiblingsSynchronized(uint32_t handle, bool on) override;
  void CopyToSynchronizedSiblings(uint32_t handle, bool fromFirst) override;
  CJobOutputOptions* OutputOptions() override { return &outputOptions; }

  // ---- Output options and readiness ---------------------------------------------------
  bool SupportsOutputOptions(bool onlyWithFiles);
  CWorkflowStep* FirstOutputOptionsStep(bool onlyWithFiles);
  CWorkflowStep* LastOutputOptionsStep(bool onlyWithFiles);
  bool HasOfflineActions() const;
  bool HasDisabledActions() const;

  // ---- Fields --------------------------------------------------------------------------
  void SetEnabled(bool on) { enabled = on ? 1 : 0; }
  bool IsEnabled() const { return enabled != 0; }
  void SetDisableOnError(int32_t on) { disableOnError = on; }
  int32_t GetDisableOnError() const { return disableOnError; }
  uint32_t GetNextHandle() const { return nextHandle_; }
  void SetNextHandle(uint32_t handle) { nextHandle_ = handle; }

  std::string name;
  int32_t id = 0;
  int32_t priority = 0;
  bool archive = false;
  int32_t deleteMode = 0;
  int32_t getAhead = 0;
  bool sendTo = false;
  std::string sendToWorkflow;
  // The id of the send-to workflow as the editor's list chose it, so that a
  // save names it as it is called then; none when not known. The server's
  // record holds only the name: this never travels and never makes the
  // workflow changed.
  std::optional<int32_t> sendToWorkflowId;
  int32_t enabled = 1;
  int32_t disableOnError = 0;
  int32_t countDown = 0;
  int32_t fileTotal = 0;
  int32_t editCount = 0;
  int32_t editOwner = 0;
  CJobOutputOptions outputOptions;

 private:
  // What both assignments take over, all but the step tree.
  void CopyFields(const CWorkflow& other);

  std::unique_ptr<CWorkflowStep> root_;
  uint32_t nextHandle_ = 1;
  std::string hotFolderPath_;
  std::string secondFolderPath_;
  std::unique_ptr<CWorkflow> saved_;
  bool hotFolderPathChanged_ = false;
  int stepCount_ = 0;
};

// The step of `handle`, searched depth first from `start` (the start step
// first, then its sub-steps in order), or from the workflow's root when
// `start` is null: true and the step, else false and null.
bool WFStepFromHandle(CWorkflow* workflow, uint32_t handle, CWorkflowStep*& step,
                      CWorkflowStep* start);
