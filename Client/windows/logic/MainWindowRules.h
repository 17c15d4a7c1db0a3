#pragma once
// What the main window decides without drawing anything: which check
// enables each of its commands in a menu and in the tool bar, the titles and
// check marks that follow the selection, the workflow view's refresh rule,
// and the dispatch of client messages to the window's operations (the
// pending job update included). The window answers the checks and carries
// out the operations; tests answer them from tables.

#include <cstdint>
#include <optional>
#include <string>

namespace mainwin {

// Fixed tags of the window's menus and controls.
inline constexpr int32_t kJobsMenuTag = -4000;
inline constexpr int32_t kRestartItemTag = -4001;
inline constexpr int32_t kCopyItemTag = -4002;
inline constexpr int32_t kPriorityItemTag = -4003;
inline constexpr int32_t kViewMenuTag = -5000;
inline constexpr int32_t kDevicesItemTag = -5001;
inline constexpr int32_t kNewWorkflowNameTag = -1001;
inline constexpr int32_t kNewWorkflowOKTag = 1;
inline constexpr const char* kAllJobsToolbarItem = "RMToolbar_AllJobsView";
inline constexpr const char* kWorkflowSortKey = "workflowName";
// The selection index meaning "no workflow selected".
inline constexpr int32_t kNotFound = 2147483647;

// Every command of the menus, the tool bar and the jobs outline's context menu.
enum class Action {
  kDeleteJobs,
  kDelete,  // the Edit menu's Delete, which deletes the selected jobs
  kReleaseJobs,
  kPauseJobs,
  kCancelJobs,
  kFlagJobs,
  kPriority,
  kSendFiles,
  kReleasePages,
  kRestartJobs,
  kCopyJobs,
  kOpenFiles,
  kJobInfo,
  kRemapInk,
  kOutputOptions,
  kEditJobWorkflow,
  kGraphicMerge,
  kViewAllJobs,
  kNewJob,
  kEditWorkflow,
  kNewWorkflow,
  kDuplicateWorkflow,
  kDeleteWorkflow,
  kToggleWorkflow,
  kEnableAllWorkflows,
  kDisableAllWorkflows,
  kViewerOptions,
  kOpenDevice,
  kToolbarLink,
  kOther,  // Log Out, Quit, ...: always enabled
};

enum class Surface { kMenu, kToolbar };

// The answers the rules read; the window asks the facade and the job
// commands, a test answers from a table.
class RuleQueries {
 public:
  virtual ~RuleQueries() = default;
  virtual bool canDeleteJobSelection() const = 0;
  virtual bool canReleaseJobSelection() const = 0;
  virtual bool canPauseJobSelection() const = 0;
  virtual bool canCancelJobSelection() const = 0;
  virtual bool canFlagJobSelection() const = 0;
  virtual bool jobFlaggedState() const = 0;
  virtual bool canChangePriorityJobSelection() const = 0;
  virtual bool canSendFileSelection() const = 0;
  virtual bool canReleasePageSelection() const = 0;
  virtual bool canRestartJobSelection() const = 0;
  virtual bool canCopyJobSelection() const = 0;
  // Stores the file kind of the last node tested.
  virtual bool canOpenFileSelection(int32_t* fileKind) const = 0;
  virtual bool canJobInfoJobSelection() const = 0;
  virtual bool canRemapInkJobSelection() const = 0;
  virtual bool canOutputOptionsSelection() const = 0;
  virtual bool canEditJobSelection() const = 0;
  virtual bool canEditGraphicMergeJobSelection() const = 0;
  // -1 without a selected workflow.
  virtual int32_t selectedWorkflowID() const = 0;
  virtual bool canEditWorkflowID(int32_t id) const = 0;
  // An editor of the stored workflow `id` (not a job's copy) is open.
  virtual bool isWorkflowEditorOpen(int32_t id) const = 0;
  virtual bool canCreateNewWorkflow() const = 0;
  virtual bool canDuplicateWorkflowID(int32_t id) const = 0;
  virtual bool canDeleteWorkflowID(int32_t id) const = 0;
  virtual bool canEnableWorkflowID(int32_t id) const = 0;
  virtual bool canDisEnableAllWorkflows() const = 0;
  virtual bool togglingWorkflows() const = 0;
  virtual bool hasDevices() const = 0;
  virtual bool showToolboxToolbarButton() const = 0;
  // Opening the workflow editor is possible at all (an opener is installed).
  virtual bool hasWorkflowEditor() const = 0;
};

// A visible text: its localisation key and English default.
struct Title {
  std::string key;
  std::string english;
  bool operator==(const Title&) const = default;
};

struct ItemState {
  bool enabled = true;
  std::optional<Title> title{};  // none: the item keeps its title
  bool checked = false;
};

// The state of an item of `action` on `surface`.
ItemState StateOf(Action action, Surface surface, const RuleQueries& queries);

// The selected workflow can be edited when its editor is already open (the
// editor holds the workflow's lock, so the facade alone would refuse), else
// when the facade allows it.
bool CanEditSelectedWorkflow(const RuleQueries& queries);

// The Open item's title for a file kind (4 TIFF pages, 16 page buffers).
Title OpenTitle(int32_t fileKind);
Title FlagTitle(bool flagged);
Title EnableWorkflowTitle(bool canEnable);

// What a restart, copy or priority item's tag asks for: the target, or none
// when the item does nothing (-4002, -4003). A restart with -4001 goes to
// each job's own workflow (-1).
std::optional<int32_t> RestartTarget(int32_t tag);
std::optional<int32_t> CopyTarget(int32_t tag);
std::optional<int32_t> PriorityValue(int32_t tag);

// ---- The workflow view's refresh rule ---------------------------------------------------

// The one job row selected in the outline (exactly one row), when the rule
// needs it.
struct SingleSelectedJob {
  int32_t jobNumber = 0;
  bool editedWorkflow = false;
};

struct RefreshOutcome {
  enum class Kind { kNothing, kShowJob, kShowWorkflow } kind = Kind::kNothing;
  int32_t number = -1;  // the job number or the workflow id shown
};

// The id shown last in the workflow view, for the whole process (-1 at
// start and while a job's own workflow is shown).
int32_t LastShownWorkflowID();
void SetLastShownWorkflowID(int32_t id);

// `refreshWorkflowView:` with `id` (-2 redraws the selected workflow
// whatever is shown): updates the last shown id and says what to show.
RefreshOutcome RefreshWorkflowView(int32_t id, int32_t selectedWorkflowId,
                                   const std::optional<SingleSelectedJob>& selected);

// Divider 0's position: the workflow view's height with a workflow
// selected, 0 (hidden) without.
int DividerPosition(bool workflowSelected, int heightOfView);

// The search field's text as the filter sees it: trimmed of white space.
std::string TrimmedSearchText(const std::string& text);

// What the window's close (the log-out, the quit, the lost server) says of
// a name typed in the New Workflow sheet and never created; empty when only
// blanks were typed.
std::string LostWorkflowNameText(const std::string& name);

// ---- Client messages -------------------------------------------------------------------

// The window's operations that the dispatch calls, on the main thread.
class DispatchTarget {
 public:
  virtual ~DispatchTarget() = default;
  // Jobs outline (its tree).
  virtual void addJobNumber(int32_t job) = 0;
  virtual void updateJobNumber(int32_t job) = 0;
  virtual void removeJobNumberWithDelayedRefresh(int32_t job) = 0;
  // Removes the first file row the step no longer holds, or with
  // `everyStale` every such row.
  virtual void removeFilesOnStep(uint32_t step, int32_t job, bool everyStale) = 0;
  virtual void addOrUpdateFilesOnStep(uint32_t step, int32_t job) = 0;
  // Rebuilds every step row of the job inside one batch of outline updates.
  virtual void refreshAllStepsFromJobNumber(int32_t job) = 0;
  // Workflow column: the facade's result (0 or an error).
  virtual int updateWorkflowNumber(int32_t id) = 0;
  virtual int removeWorkflowNumber(int32_t id) = 0;
  // Whether the client's workflow list still holds the workflow: a delete
  // the server refused announces the deletion too.
  virtual bool workflowListed(int32_t id) const = 0;
  virtual int updateAllWorkflows() = 0;
  virtual void resyncWorkflowColumn() = 0;
  virtual int32_t selectedWorkflowID() const = 0;
  virtual void clearWorkflowSelection() = 0;
  virtual void updateWorkflowMenus() = 0;
  // -2 forces the redraw.
  virtual void refreshWorkflowView(int32_t id) = 0;
  virtual void updateToolbarValidationState(bool onlyWithJobSelection) = 0;
  virtual void setCustomFieldLabels() = 0;
  // Devices: kind 2 added, 3 removed.
  virtual void handleDeviceEvent(uint32_t device, int32_t kind) = 0;
  // Disconnection.
  virtual bool appDisconnectedQuitting() const = 0;
  virtual void setAppDisconnectedQuitting(bool quitting) = 0;
  // Shows the alert and returns when it was answered.
  virtual void handleError(int32_t code) = 0;
  virtual void performDisconnectedQuit() = 0;
};

// The codes of the two ends of the connection.
inline constexpr int32_t kServerShutdown = -25004;
inline constexpr int32_t kServerDisconnectClient = -25005;

// The pending job update (one for the whole process): set by command 3,
// taken by the next file command.
bool PendingJobUpdate();
void SetPendingJobUpdate(bool pending);

// Carries out the command (a command number, not a message id) on the main
// thread; commands outside 1 to 34 do nothing.
void PerformCommand(DispatchTarget& target, int32_t command, int32_t object, int32_t data1,
                    int32_t data2);

}  // namespace mainwin
