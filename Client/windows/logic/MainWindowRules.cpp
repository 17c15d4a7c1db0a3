/*
 * Holds the main window's decisions as functions that reach the window only through two
 * interfaces: `RuleQueries` answers questions for the item states, and `DispatchTarget` carries
 * out operations for client messages. `StateOf` maps an action and a surface to enabled, title and
 * check mark. `PerformCommand` turns a command number into an ordered series of target calls. Two
 * values are shared by the whole process: the last shown workflow id, which lets the refresh rule
 * skip a redraw, and the pending job update, which command 3 sets and the next file command
 * clears.
 */
#include "Client/windows/logic/MainWindowRules.h"

#include <atomic>
#include <string_view>

namespace mainwin {

namespace {

// -1 matches no request, because `RefreshWorkflowView` turns id -1 away before it compares; the
// first request for the selected workflow is therefore shown.
std::atomic<int32_t> gLastShownWorkflowID{-1};
// Only the main thread reads and writes it; atomic so that tests on other
// threads see a plain value.
std::atomic<bool> gPendingJobUpdate{false};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

}  // namespace

bool CanEditSelectedWorkflow(const RuleQueries& q) {
  const int32_t id = q.selectedWorkflowID();
  return q.isWorkflowEditorOpen(id) || q.canEditWorkflowID(id);
}

// Starts from the defaults of `ItemState` (enabled, no new title, unchecked), so a case sets only
// what differs. An action without a rule, such as `kViewerOptions`, stays enabled on both
// surfaces.
ItemState StateOf(Action action, Surface surface, const RuleQueries& q) {
  const bool menu = surface == Surface::kMenu;
  ItemState state;
  // Checks the tool bar leaves to the menu.
  const auto menuOnly = [&](bool menuAnswer) { return menu ? menuAnswer : true; };
  switch (action) {
    case Action::kDeleteJobs:
    case Action::kDelete:
      state.enabled = q.canDeleteJobSelection();
      break;
    case Action::kReleaseJobs:
      state.enabled = q.canReleaseJobSelection();
      break;
    case Action::kPauseJobs:
      state.enabled = q.canPauseJobSelection();
      break;
    case Action::kCancelJobs:
      // The argument is evaluated before `menuOnly` runs, so the leading `menu &&` is what keeps
      // the tool bar from asking the query at all. The same form is used in the cases below.
      state.enabled = menuOnly(menu && q.canCancelJobSelection());
      break;
    case Action::kFlagJobs:
      if (menu) {
        state.enabled = q.canFlagJobSelection();
        state.title = FlagTitle(q.jobFlaggedState());
      }
      break;
    case Action::kPriority:
      state.enabled = menuOnly(menu && q.canChangePriorityJobSelection());
      break;
    case Action::kSendFiles:
      state.enabled = menuOnly(menu && q.canSendFileSelection());
      break;
    case Action::kReleasePages:
      state.enabled = menuOnly(menu && q.canReleasePageSelection());
      break;
    case Action::kRestartJobs:
      state.enabled = menuOnly(menu && q.canRestartJobSelection());
      break;
    case Action::kCopyJobs:
      state.enabled = menuOnly(menu && q.canCopyJobSelection());
      break;
    case Action::kOpenFiles: {
      // Starting from 0 gives the plain "Open File" title when the query stores no kind.
      int32_t kind = 0;
      state.enabled = q.canOpenFileSelection(&kind);
      if (menu) state.title = OpenTitle(kind);
      break;
    }
    case Action::kJobInfo:
      state.enabled = q.canJobInfoJobSelection();
      break;
    case Action::kRemapInk:
      state.enabled = q.canRemapInkJobSelection();
      break;
    case Action::kOutputOptions:
      state.enabled = menuOnly(menu && q.canOutputOptionsSelection());
      break;
    case Action::kEditJobWorkflow:
      state.enabled = q.hasWorkflowEditor() && q.canEditJobSelection();
      break;
    case Action::kGraphicMerge:
      state.enabled = q.canEditGraphicMergeJobSelection();
      break;
    case Action::kViewAllJobs:
      // Only the check mark follows the selection: it is set in the menu while no workflow is
      // selected (-1). The item itself stays enabled.
      state.checked = menu && q.selectedWorkflowID() == -1;
      break;
    case Action::kNewJob:
      state.enabled = menuOnly(menu && q.selectedWorkflowID() != -1);
      break;
    case Action::kEditWorkflow:
      state.enabled = q.hasWorkflowEditor() && CanEditSelectedWorkflow(q);
      break;
    case Action::kNewWorkflow:
      state.enabled = menuOnly(menu && q.canCreateNewWorkflow());
      break;
    case Action::kDuplicateWorkflow:
      state.enabled = menuOnly(menu && q.canDuplicateWorkflowID(q.selectedWorkflowID()));
      break;
    case Action::kDeleteWorkflow:
      state.enabled = menuOnly(menu && q.canDeleteWorkflowID(q.selectedWorkflowID()));
      break;
    case Action::kToggleWorkflow:
      if (menu) {
        // The id is read once, so that the enabled state and the title speak of the same workflow.
        // With -1 the item is disabled but still gets a title.
        const int32_t id = q.selectedWorkflowID();
        state.enabled = id != -1;
        state.title = EnableWorkflowTitle(q.canEnableWorkflowID(id));
      }
      break;
    case Action::kEnableAllWorkflows:
    case Action::kDisableAllWorkflows:
      state.enabled = menuOnly(menu && q.canDisEnableAllWorkflows() && !q.togglingWorkflows());
      break;
    case Action::kOpenDevice:
      state.enabled = menuOnly(menu && q.hasDevices());
      break;
    case Action::kToolbarLink:
      // The reverse of `menuOnly`: here the menu item is enabled without a check and the tool bar
      // asks.
      state.enabled = menu || q.showToolboxToolbarButton();
      break;
    case Action::kViewerOptions:
    case Action::kOther:
      break;
  }
  return state;
}

Title OpenTitle(int32_t fileKind) {
  if (fileKind == 4) return {"MCLIENT_STRING_ViewTIFFs", "View TIFFs"};
  if (fileKind == 16) return {"MCLIENT_STRING_ViewPGBs", "View PGBs"};
  return {"UNIVERSAL_OpenFile", "Open File"};
}

Title FlagTitle(bool flagged) {
  return flagged ? Title{"CLIENT_STRING_Unflag", "Unflag"} : Title{"CLIENT_STRING_Flag", "Flag"};
}

Title EnableWorkflowTitle(bool canEnable) {
  return canEnable ? Title{"CLIENT_MENU_EnableWorkflow", "Enable Workflow"}
                   : Title{"CLIENT_MENU_DisableWorkflow", "Disable Workflow"};
}

// Returns a value for every tag: -4001 becomes -1, and a tag such as 12 is passed on as the target
// 12.
std::optional<int32_t> RestartTarget(int32_t tag) {
  return tag == kRestartItemTag ? -1 : tag;
}

std::optional<int32_t> CopyTarget(int32_t tag) {
  if (tag == kCopyItemTag) return std::nullopt;
  return tag;
}

std::optional<int32_t> PriorityValue(int32_t tag) {
  if (tag == kPriorityItemTag) return std::nullopt;
  return tag;
}

// ---- Refresh rule ------------------------------------------------------------------------

int32_t LastShownWorkflowID() {
  return gLastShownWorkflowID.load();
}

void SetLastShownWorkflowID(int32_t id) {
  gLastShownWorkflowID.store(id);
}

// Example with workflow 5 selected and no edited job: id 7 does nothing, id 5 shows workflow 5 and
// stores 5, a second id 5 does nothing, and -2 shows 5 again.
RefreshOutcome RefreshWorkflowView(int32_t id, int32_t selectedWorkflowId,
                                   const std::optional<SingleSelectedJob>& selected) {
  if (id == -1 || (id != selectedWorkflowId && id != -2)) return {};
  // A job's edited workflow wins only for a real id; -2 goes past it to the selected workflow.
  // Storing -1 makes the next request for the selected workflow draw it again once the job no
  // longer takes precedence.
  if (id >= 0 && selected && selected->editedWorkflow) {
    SetLastShownWorkflowID(-1);
    return {RefreshOutcome::Kind::kShowJob, selected->jobNumber};
  }
  if (id == LastShownWorkflowID()) return {};
  // Stores the selected id and not `id`, which may be -2 here; a stored -2 would make the next
  // forced redraw look already done.
  SetLastShownWorkflowID(selectedWorkflowId);
  return {RefreshOutcome::Kind::kShowWorkflow, selectedWorkflowId};
}

int DividerPosition(bool workflowSelected, int heightOfView) {
  return workflowSelected ? heightOfView : 0;
}

// Narrows [begin, end) by one blank at a time, from either end, until neither end is blank. An
// ideographic space, a blank, "ab" and a blank make 7 bytes: begin goes 0, 3, 4, end goes 7, 6,
// and "ab" is left. Text of blanks alone ends with begin equal to end and gives an empty string.
std::string TrimmedSearchText(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  // The ideographic space counts as white space too.
  const std::string_view wide = "\xE3\x80\x80";
  const auto wideAt = [&](size_t at) { return text.compare(at, wide.size(), wide) == 0; };
  for (;;) {
    if (begin < end && IsBlank(text[begin])) {
      ++begin;
    } else if (end - begin >= wide.size() && wideAt(begin)) {
      begin += wide.size();
    } else if (end > begin && IsBlank(text[end - 1])) {
      // The blank tests take one byte, while the ideographic space takes three. Its length is
      // checked against what is left, so that `end - wide.size()` can neither wrap below zero nor
      // reach before `begin`.
      --end;
    } else if (end - begin >= wide.size() && wideAt(end - wide.size())) {
      end -= wide.size();
    } else {
      break;
    }
  }
  return text.substr(begin, end - begin);
}

// The trimmed text only decides whether there is anything to report; the message quotes the name
// as typed, outer blanks included.
std::string LostWorkflowNameText(const std::string& name) {
  if (TrimmedSearchText(name).empty()) return {};
  return "The new workflow \"" + name + "\" was not created; its name is lost.";
}

// ---- Dispatch ----------------------------------------------------------------------------

bool PendingJobUpdate() {
  return gPendingJobUpdate.load();
}

void SetPendingJobUpdate(bool pending) {
  gPendingJobUpdate.store(pending);
}

namespace {

// After command 3, the first file command rebuilds all steps of its job and clears the flag; later
// ones touch a single step. The commands 3, 5, 5 thus give one rebuild and one
// `addOrUpdateFilesOnStep`.
void FileStep(DispatchTarget& target, int32_t job, uint32_t step) {
  if (PendingJobUpdate()) {
    target.refreshAllStepsFromJobNumber(job);
    SetPendingJobUpdate(false);
  } else {
    target.addOrUpdateFilesOnStep(step, job);
  }
}

void Disconnection(DispatchTarget& target, int32_t code) {
  if (target.appDisconnectedQuitting()) return;
  // Set before the alert, because `handleError` returns only when it was answered. A second
  // disconnection handled in the meantime then stops at the check above, without another alert or
  // quit.
  target.setAppDisconnectedQuitting(true);
  target.handleError(code);
  target.performDisconnectedQuit();
}

}  // namespace

// The meaning of `object` depends on the command: a workflow id for 1, 7, 9 and 10, a job number
// for 2 to 6, 13, 14, 16 and 17, a device for 34. `data1` is the step of the file commands 4 to 6,
// and `data2` is used by 34 alone.
void PerformCommand(DispatchTarget& target, int32_t command, int32_t object, int32_t data1,
                    int32_t data2) {
  const auto step = static_cast<uint32_t>(data1);
  switch (command) {
    case 1: {
      const int r = target.updateWorkflowNumber(object);
      target.updateWorkflowMenus();
      // With `data1` equal to 1 the view is redrawn whichever workflow `object` names; otherwise
      // the id goes through the refresh rule. The column's result is kept in `r` so that a resync
      // comes after menus, view and tool bar.
      target.refreshWorkflowView(data1 == 1 ? -2 : object);
      target.updateToolbarValidationState(false);
      if (r != 0) target.resyncWorkflowColumn();
      break;
    }
    case 2:
      target.addJobNumber(object);
      break;
    case 3:
      // The flag is all that sets this command apart from 14, 16 and 17; it makes the next file
      // command rebuild every step row.
      SetPendingJobUpdate(true);
      target.updateJobNumber(object);
      target.updateToolbarValidationState(true);
      break;
    case 4:
      // The step's whole file list was replaced: the rows of files that
      // went go too (the file step only adds and refreshes rows).
      target.removeFilesOnStep(step, object, true);
      FileStep(target, object, step);
      break;
    case 5:
      FileStep(target, object, step);
      break;
    case 6:
      // Takes away at most one stale row, where command 4 removes them all; the file step then
      // follows in both cases.
      target.removeFilesOnStep(step, object, false);
      FileStep(target, object, step);
      break;
    case 7: {
      // A refused delete keeps its workflow, and the operator's selection.
      if (target.workflowListed(object)) {
        target.updateToolbarValidationState(false);
        break;
      }
      // The selection is cleared while the workflow is still in the column, so that it does not
      // name a removed one.
      if (object == target.selectedWorkflowID()) target.clearWorkflowSelection();
      const int r = target.removeWorkflowNumber(object);
      target.updateWorkflowMenus();
      target.updateToolbarValidationState(false);
      if (r != 0) target.resyncWorkflowColumn();
      break;
    }
    case 9:
      if (object == target.selectedWorkflowID()) target.refreshWorkflowView(-2);
      break;
    case 10:
      if (target.updateWorkflowNumber(object) != 0) target.resyncWorkflowColumn();
      break;
    case 13:
      target.removeJobNumberWithDelayedRefresh(object);
      target.updateToolbarValidationState(true);
      break;
    case 14:
    case 16:
    case 17:
      target.updateJobNumber(object);
      target.updateToolbarValidationState(true);
      break;
    case 15:
      target.setCustomFieldLabels();
      break;
    case 18:
      Disconnection(target, kServerShutdown);
      break;
    case 19:
      // A nonzero result leads to a resync of the column in place of the redraw, not in addition
      // to it.
      if (target.updateAllWorkflows() != 0)
        target.resyncWorkflowColumn();
      else
        target.refreshWorkflowView(-2);
      break;
    case 22:
      Disconnection(target, kServerDisconnectClient);
      break;
    case 34:
      target.handleDeviceEvent(static_cast<uint32_t>(object), data2);
      break;
    default:
      // 8, 11, 12, 20, 21, 23 to 33, and everything outside 1 to 34.
      break;
  }
}

}  // namespace mainwin
