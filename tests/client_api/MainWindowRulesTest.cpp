// The main window's rules without a window: which check enables each item
// in a menu and in the tool bar, the titles and check marks, the refresh
// rule of the workflow view, and the dispatch of client messages (the
// pending job update, the column fallbacks, one disconnection only).

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "Client/windows/logic/MainWindowRules.h"

namespace {

using mainwin::Action;
using mainwin::Surface;

// Answers from fields; every check false unless set.
struct Answers : mainwin::RuleQueries {
  // `editor` is the exception and starts true: the edit items also need hasWorkflowEditor(), so
  // starting from false would keep them off in the tests that set only editWorkflowOk or
  // editJobOk.
  bool deleteOk = false, releaseOk = false, pauseOk = false, cancelOk = false, flagOk = false,
       flagged = false, priorityOk = false, sendOk = false, releasePageOk = false,
       restartOk = false, copyOk = false, openOk = false, infoOk = false, inkOk = false,
       outputOk = false, editJobOk = false, mergeOk = false, editWorkflowOk = false,
       createOk = false, duplicateOk = false, deleteWorkflowOk = false, enableOk = false,
       allOk = false, toggling = false, devices = false, link = false, editor = true;
  int32_t fileKind = 0;
  // -1 means that no workflow is selected, so a fresh Answers also stands for a window without a
  // selection.
  int32_t selected = -1;
  // -2 equals neither a workflow id used here nor the -1 of an empty selection. A default of -1
  // would make isWorkflowEditorOpen(-1) answer true while nothing is selected.
  int32_t openEditor = -2;  // the stored workflow whose editor is open
  // Mutable because the checks that append to it are const. Only the edit, duplicate and delete
  // checks record the id they were asked about.
  mutable std::vector<int32_t> idsAsked;

  bool canDeleteJobSelection() const override { return deleteOk; }
  bool canReleaseJobSelection() const override { return releaseOk; }
  bool canPauseJobSelection() const override { return pauseOk; }
  bool canCancelJobSelection() const override { return cancelOk; }
  bool canFlagJobSelection() const override { return flagOk; }
  bool jobFlaggedState() const override { return flagged; }
  bool canChangePriorityJobSelection() const override { return priorityOk; }
  bool canSendFileSelection() const override { return sendOk; }
  bool canReleasePageSelection() const override { return releasePageOk; }
  bool canRestartJobSelection() const override { return restartOk; }
  bool canCopyJobSelection() const override { return copyOk; }
  // The kind is written even when the answer is false, so `*kind` has a value on both paths.
  bool canOpenFileSelection(int32_t* kind) const override {
    *kind = fileKind;
    return openOk;
  }
  bool canJobInfoJobSelection() const override { return infoOk; }
  bool canRemapInkJobSelection() const override { return inkOk; }
  bool canOutputOptionsSelection() const override { return outputOk; }
  bool canEditJobSelection() const override { return editJobOk; }
  bool canEditGraphicMergeJobSelection() const override { return mergeOk; }
  int32_t selectedWorkflowID() const override { return selected; }
  bool canEditWorkflowID(int32_t id) const override {
    idsAsked.push_back(id);
    return editWorkflowOk;
  }
  bool isWorkflowEditorOpen(int32_t id) const override { return id == openEditor; }
  bool canCreateNewWorkflow() const override { return createOk; }
  bool canDuplicateWorkflowID(int32_t id) const override {
    idsAsked.push_back(id);
    return duplicateOk;
  }
  bool canDeleteWorkflowID(int32_t id) const override {
    idsAsked.push_back(id);
    return deleteWorkflowOk;
  }
  // Ignores the id and does not record it, so asking about the toggle item leaves idsAsked as it
  // was.
  bool canEnableWorkflowID(int32_t) const override { return enableOk; }
  bool canDisEnableAllWorkflows() const override { return allOk; }
  bool togglingWorkflows() const override { return toggling; }
  bool hasDevices() const override { return devices; }
  bool showToolboxToolbarButton() const override { return link; }
  bool hasWorkflowEditor() const override { return editor; }
};

bool Enabled(Action a, Surface s, const Answers& q) {
  return mainwin::StateOf(a, s, q).enabled;
}

// With every check false: which items the menu disables and which the tool
// bar leaves on.
TEST(MainWindowRules, MenuAndToolBarRulesDiffer) {
  // One action with the enabled state expected on each surface while every check says no. A `true`
  // under `toolbar` beside a `false` under `menu` marks an item that the tool bar leaves on
  // although the menu turns it off.
  struct Row {
    Action action;
    bool menu;
    bool toolbar;
  };
  // kToolbarLink runs the other way from the rest: always on in this menu column, but off in the
  // tool bar until showToolboxToolbarButton() says yes. kViewAllJobs, kViewerOptions and kOther
  // are on in both places with no check granted.
  const Row rows[] = {
      {Action::kDeleteJobs, false, false},
      {Action::kDelete, false, false},
      {Action::kReleaseJobs, false, false},
      {Action::kPauseJobs, false, false},
      {Action::kCancelJobs, false, true},
      {Action::kFlagJobs, false, true},
      {Action::kPriority, false, true},
      {Action::kSendFiles, false, true},
      {Action::kReleasePages, false, true},
      {Action::kRestartJobs, false, true},
      {Action::kCopyJobs, false, true},
      {Action::kOpenFiles, false, false},
      {Action::kJobInfo, false, false},
      {Action::kRemapInk, false, false},
      {Action::kOutputOptions, false, true},
      {Action::kEditJobWorkflow, false, false},
      {Action::kGraphicMerge, false, false},
      {Action::kViewAllJobs, true, true},
      {Action::kNewJob, false, true},
      {Action::kEditWorkflow, false, false},
      {Action::kNewWorkflow, false, true},
      {Action::kDuplicateWorkflow, false, true},
      {Action::kDeleteWorkflow, false, true},
      {Action::kToggleWorkflow, false, true},
      {Action::kEnableAllWorkflows, false, true},
      {Action::kDisableAllWorkflows, false, true},
      {Action::kViewerOptions, true, true},
      {Action::kOpenDevice, false, true},
      {Action::kToolbarLink, true, false},
      {Action::kOther, true, true},
  };
  const Answers none;
  for (const Row& row : rows) {
    // Adds the action's number to a failure message, since the expectations below are the same
    // source lines for each row.
    SCOPED_TRACE(static_cast<int>(row.action));
    EXPECT_EQ(Enabled(row.action, Surface::kMenu, none), row.menu);
    EXPECT_EQ(Enabled(row.action, Surface::kToolbar, none), row.toolbar);
  }
}

TEST(MainWindowRules, EachMenuItemFollowsItsOwnCheck) {
  struct Row {
    Action action;
    // A pointer to member names the one field of Answers that the row turns on, so a single loop
    // can serve all the checks.
    bool Answers::*answer;
  };
  const Row rows[] = {
      {Action::kDeleteJobs, &Answers::deleteOk},
      {Action::kReleaseJobs, &Answers::releaseOk},
      {Action::kPauseJobs, &Answers::pauseOk},
      {Action::kCancelJobs, &Answers::cancelOk},
      {Action::kFlagJobs, &Answers::flagOk},
      {Action::kPriority, &Answers::priorityOk},
      {Action::kSendFiles, &Answers::sendOk},
      {Action::kReleasePages, &Answers::releasePageOk},
      {Action::kRestartJobs, &Answers::restartOk},
      {Action::kCopyJobs, &Answers::copyOk},
      {Action::kOpenFiles, &Answers::openOk},
      {Action::kJobInfo, &Answers::infoOk},
      {Action::kRemapInk, &Answers::inkOk},
      {Action::kOutputOptions, &Answers::outputOk},
      {Action::kEditJobWorkflow, &Answers::editJobOk},
      {Action::kGraphicMerge, &Answers::mergeOk},
      {Action::kEditWorkflow, &Answers::editWorkflowOk},
      {Action::kNewWorkflow, &Answers::createOk},
      {Action::kDuplicateWorkflow, &Answers::duplicateOk},
      {Action::kDeleteWorkflow, &Answers::deleteWorkflowOk},
      {Action::kOpenDevice, &Answers::devices},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.action));
    // A fresh object for each row keeps the previous row's permission from leaking into this one.
    // As the same items are off in the menu with no check granted, turning on with this single
    // field shows that the field decides.
    Answers q;
    q.*row.answer = true;
    EXPECT_TRUE(Enabled(row.action, Surface::kMenu, q));
  }
}

// Edit Workflow: an open editor of the selected workflow keeps the item on
// (the editor holds the workflow's lock, which makes the facade refuse);
// an editor of another workflow does not.
TEST(MainWindowRules, EditWorkflowStaysOnWhileItsEditorIsOpen) {
  // `facadeAllows` is the answer of canEditWorkflowID(), and `enabled` is the result expected on
  // both surfaces, as this item has one rule for the menu and the tool bar.
  struct Row {
    int32_t selected;
    int32_t openEditor;
    bool facadeAllows;
    bool enabled;
  };
  // For example, {7, 7, false, true} stays on because the open editor's id equals the selection,
  // while {7, 9, false, false} falls back to the refusal. The two rows with -1 show that an empty
  // selection is still decided by the facade's answer.
  const Row rows[] = {
      {7, -2, true, true},  {7, -2, false, false}, {7, 7, false, true},
      {7, 9, false, false}, {-1, -2, true, true},  {-1, -2, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.selected << " " << row.openEditor);
    Answers q;
    q.selected = row.selected;
    q.openEditor = row.openEditor;
    q.editWorkflowOk = row.facadeAllows;
    EXPECT_EQ(Enabled(Action::kEditWorkflow, Surface::kMenu, q), row.enabled);
    EXPECT_EQ(Enabled(Action::kEditWorkflow, Surface::kToolbar, q), row.enabled);
    // The list may be empty, since an open editor can settle the answer without a question to the
    // facade. Whatever was asked has to concern the selected workflow and not the one in the
    // editor.
    for (const int32_t asked : q.idsAsked) EXPECT_EQ(asked, row.selected);
  }
}

TEST(MainWindowRules, TitlesAndCheckMarksFollowTheSelection) {
  Answers q;
  q.openOk = true;
  // Kinds 4 and 16 have titles of their own. 0 and 2 stand for the remaining kinds, which fall
  // back to "Open File".
  for (const auto& [kind, title] : std::vector<std::pair<int32_t, std::string>>{
           {4, "View TIFFs"}, {16, "View PGBs"}, {0, "Open File"}, {2, "Open File"}}) {
    q.fileKind = kind;
    EXPECT_EQ(mainwin::StateOf(Action::kOpenFiles, Surface::kMenu, q).title->english, title);
    // The tool bar does not retitle its item.
    EXPECT_FALSE(mainwin::StateOf(Action::kOpenFiles, Surface::kToolbar, q).title);
  }
  q.flagOk = true;
  EXPECT_EQ(mainwin::StateOf(Action::kFlagJobs, Surface::kMenu, q).title->english, "Flag");
  // The flagged state changes only the title. Whether the item is enabled comes from flagOk, which
  // stays true here.
  q.flagged = true;
  EXPECT_EQ(mainwin::StateOf(Action::kFlagJobs, Surface::kMenu, q).title->key,
            "CLIENT_STRING_Unflag");

  // Without a workflow: All Jobs checked, New Job and Enable/Disable off;
  // Duplicate and Delete ask the facade for id -1.
  EXPECT_TRUE(mainwin::StateOf(Action::kViewAllJobs, Surface::kMenu, q).checked);
  // New Job and the toggle have no permission to set here: in the menu they depend on the
  // selection, which is still -1.
  EXPECT_FALSE(Enabled(Action::kNewJob, Surface::kMenu, q));
  EXPECT_FALSE(Enabled(Action::kToggleWorkflow, Surface::kMenu, q));
  q.duplicateOk = q.deleteWorkflowOk = true;
  EXPECT_TRUE(Enabled(Action::kDuplicateWorkflow, Surface::kMenu, q));
  EXPECT_TRUE(Enabled(Action::kDeleteWorkflow, Surface::kMenu, q));
  // Two entries show that each of the two items asked once, and that none of the earlier states in
  // this test asked an edit, duplicate or delete question.
  EXPECT_EQ(q.idsAsked, (std::vector<int32_t>{-1, -1}));

  q.selected = 7;
  EXPECT_FALSE(mainwin::StateOf(Action::kViewAllJobs, Surface::kMenu, q).checked);
  EXPECT_TRUE(Enabled(Action::kNewJob, Surface::kMenu, q));
  // enableOk is still false, yet the item is on: the selection enables it, and
  // canEnableWorkflowID() only picks the title. False gives "Disable Workflow", true gives "Enable
  // Workflow".
  mainwin::ItemState toggle = mainwin::StateOf(Action::kToggleWorkflow, Surface::kMenu, q);
  EXPECT_TRUE(toggle.enabled);
  EXPECT_EQ(toggle.title->english, "Disable Workflow");
  q.enableOk = true;
  EXPECT_EQ(mainwin::StateOf(Action::kToggleWorkflow, Surface::kMenu, q).title->english,
            "Enable Workflow");
}

TEST(MainWindowRules, EnableAllStaysOffWhileARunIsInProgressAndEditorsNeedAnOpener) {
  Answers q;
  q.allOk = true;
  EXPECT_TRUE(Enabled(Action::kEnableAllWorkflows, Surface::kMenu, q));
  // allOk remains true, so it is the run in progress alone that turns both items off.
  q.toggling = true;
  EXPECT_FALSE(Enabled(Action::kEnableAllWorkflows, Surface::kMenu, q));
  EXPECT_FALSE(Enabled(Action::kDisableAllWorkflows, Surface::kMenu, q));

  // Both permissions are granted before the opener is taken away, so the items can only be off for
  // want of an editor. The second one is checked on the tool bar, so the rule is seen on both
  // surfaces.
  q.editWorkflowOk = q.editJobOk = true;
  q.editor = false;
  EXPECT_FALSE(Enabled(Action::kEditWorkflow, Surface::kMenu, q));
  EXPECT_FALSE(Enabled(Action::kEditJobWorkflow, Surface::kToolbar, q));
  q.link = true;
  EXPECT_TRUE(Enabled(Action::kToolbarLink, Surface::kToolbar, q));
}

// The restart tag turns into the number -1, while the copy and priority tags give an empty result,
// which a caller has to test before using the value. Ordinary values such as 12 or 5 pass through
// unchanged.
TEST(MainWindowRules, FixedTagsDoNothingOrMeanTheJobsOwnWorkflow) {
  EXPECT_EQ(mainwin::RestartTarget(-4001), -1);
  EXPECT_EQ(mainwin::RestartTarget(12), 12);
  EXPECT_FALSE(mainwin::CopyTarget(-4002));
  EXPECT_EQ(mainwin::CopyTarget(12), 12);
  EXPECT_FALSE(mainwin::PriorityValue(-4003));
  EXPECT_EQ(mainwin::PriorityValue(5), 5);
}

TEST(MainWindowRules, RefreshRedrawsOnlyWhatIsNotShownYet) {
  using Kind = mainwin::RefreshOutcome::Kind;
  // The last shown id is kept outside the test and outlives it. A 3 left over from elsewhere would
  // make the first real refresh below return kNothing.
  mainwin::SetLastShownWorkflowID(-1);
  // Neither -1 nor an id other than the selected one draws anything.
  EXPECT_EQ(mainwin::RefreshWorkflowView(-1, 3, std::nullopt).kind, Kind::kNothing);
  EXPECT_EQ(mainwin::RefreshWorkflowView(4, 3, std::nullopt).kind, Kind::kNothing);
  // 3 is the selected workflow and differs from the last shown -1, so it is drawn, and the call
  // itself stores 3 as last shown. That stored value is what silences the identical call that
  // follows.
  EXPECT_EQ(mainwin::RefreshWorkflowView(3, 3, std::nullopt).kind, Kind::kShowWorkflow);
  EXPECT_EQ(mainwin::LastShownWorkflowID(), 3);
  // The same workflow again draws nothing; -2 always redraws.
  EXPECT_EQ(mainwin::RefreshWorkflowView(3, 3, std::nullopt).kind, Kind::kNothing);
  // The outcome carries the selected workflow's id, 3, and not the -2 that was passed in, so a
  // caller can draw `number` directly.
  const mainwin::RefreshOutcome forced = mainwin::RefreshWorkflowView(-2, 3, std::nullopt);
  EXPECT_EQ(forced.kind, Kind::kShowWorkflow);
  EXPECT_EQ(forced.number, 3);

  // One selected job with its own edited workflow: the job's workflow, and
  // the selected workflow comes back afterwards.
  const mainwin::RefreshOutcome job =
      mainwin::RefreshWorkflowView(3, 3, mainwin::SingleSelectedJob{17, true});
  EXPECT_EQ(job.kind, Kind::kShowJob);
  EXPECT_EQ(job.number, 17);
  // Showing a job resets the stored id. If it stayed at 3, the next refresh for workflow 3 would
  // return kNothing and the job's own workflow would remain in the view. Job 18, without an edited
  // workflow, therefore brings workflow 3 back.
  EXPECT_EQ(mainwin::LastShownWorkflowID(), -1);
  EXPECT_EQ(mainwin::RefreshWorkflowView(3, 3, mainwin::SingleSelectedJob{18, false}).kind,
            Kind::kShowWorkflow);
  // -2 with an edited job selected still shows the selected workflow.
  EXPECT_EQ(mainwin::RefreshWorkflowView(-2, 3, mainwin::SingleSelectedJob{17, true}).kind,
            Kind::kShowWorkflow);

  // The position is passed on only when the first argument is true; otherwise the divider goes to
  // 0 whatever the stored position is.
  EXPECT_EQ(mainwin::DividerPosition(false, 300), 0);
  EXPECT_EQ(mainwin::DividerPosition(true, 300), 300);
  EXPECT_EQ(mainwin::TrimmedSearchText(" \t "), "");
  EXPECT_EQ(mainwin::TrimmedSearchText("\u3000東京\u3000印刷 \u3000"), "東京\u3000印刷");
  EXPECT_EQ(mainwin::TrimmedSearchText("  cover page \n"), "cover page");
}

// Records the window's operations in order.
struct Recorder : mainwin::DispatchTarget {
  // Only operations are written here. The queries and the setter of `quitting` leave no entry, so
  // the expected lists show just what the window was told to do.
  std::vector<std::string> calls;
  int32_t selected = -1;
  // Returned by the three workflow column operations alike. 0 is success; the tests set -23008 to
  // make the dispatch fall back to resyncWorkflowColumn().
  int columnResult = 0;
  std::set<int32_t> listed;
  bool quitting = false;

  void Add(const std::string& call) { calls.push_back(call); }
  void addJobNumber(int32_t j) override { Add("add " + std::to_string(j)); }
  void updateJobNumber(int32_t j) override { Add("update " + std::to_string(j)); }
  void removeJobNumberWithDelayedRefresh(int32_t j) override { Add("remove " + std::to_string(j)); }
  // The entry reads job/step, the reverse of the parameter order: step 2 of job 9 becomes "unfile
  // 9/2", or "unfile all 9/2" when `every` is set.
  void removeFilesOnStep(uint32_t s, int32_t j, bool every) override {
    Add((every ? "unfile all " : "unfile ") + std::to_string(j) + "/" + std::to_string(s));
  }
  void addOrUpdateFilesOnStep(uint32_t s, int32_t j) override {
    Add("files " + std::to_string(j) + "/" + std::to_string(s));
  }
  void refreshAllStepsFromJobNumber(int32_t j) override { Add("steps " + std::to_string(j)); }
  int updateWorkflowNumber(int32_t id) override {
    Add("wf update " + std::to_string(id));
    return columnResult;
  }
  int removeWorkflowNumber(int32_t id) override {
    Add("wf remove " + std::to_string(id));
    return columnResult;
  }
  bool workflowListed(int32_t id) const override { return listed.count(id) != 0; }
  int updateAllWorkflows() override {
    Add("wf all");
    return columnResult;
  }
  void resyncWorkflowColumn() override { Add("column"); }
  int32_t selectedWorkflowID() const override { return selected; }
  // Clears the field as well as recording the call, so whatever the dispatch asks afterwards sees
  // an empty selection. A test that needs the selection again has to set it anew.
  void clearWorkflowSelection() override {
    Add("deselect");
    selected = -1;
  }
  void updateWorkflowMenus() override { Add("menus"); }
  void refreshWorkflowView(int32_t id) override { Add("view " + std::to_string(id)); }
  void updateToolbarValidationState(bool only) override { Add(only ? "toolbar+" : "toolbar"); }
  void setCustomFieldLabels() override { Add("labels"); }
  void handleDeviceEvent(uint32_t d, int32_t k) override {
    Add("device " + std::to_string(d) + " " + std::to_string(k));
  }
  bool appDisconnectedQuitting() const override { return quitting; }
  void setAppDisconnectedQuitting(bool q) override { quitting = q; }
  void handleError(int32_t code) override { Add("alert " + std::to_string(code)); }
  void performDisconnectedQuit() override { Add("quit"); }
};

// Each array holds the command and its three arguments. Only the call list is cleared: the
// recorder's selection and quitting flag, and the pending job update kept by mainwin, carry over
// from one Perform to the next.
std::vector<std::string> Perform(Recorder& r, const std::vector<std::array<int32_t, 4>>& commands) {
  r.calls.clear();
  for (const auto& c : commands) mainwin::PerformCommand(r, c[0], c[1], c[2], c[3]);
  return r.calls;
}

using Calls = std::vector<std::string>;

TEST(MainWindowDispatch, PendingJobUpdateRebuildsTheNextFileCommandsJobOnce) {
  // The pending flag lives outside the recorder, so a new Recorder does not reset it. It is a
  // plain yes or no without a job number, which is why an update of job 5 makes the next file
  // command rebuild job 9.
  mainwin::SetPendingJobUpdate(false);
  Recorder r;
  // Command 3 for job 5, then step files of job 9: all of job 9's steps
  // once, then only the step.
  EXPECT_EQ(
      Perform(r, {{3, 5, 0, 0}, {4, 9, 2, 0}, {4, 9, 2, 0}}),
      (Calls{"update 5", "toolbar+", "unfile all 9/2", "steps 9", "unfile all 9/2", "files 9/2"}));
  // The flag was used up by the first file command above, so command 5 updates its one step.
  // Unlike command 4, it removes nothing first.
  EXPECT_EQ(Perform(r, {{5, 9, 2, 0}}), (Calls{"files 9/2"}));
  // Command 6 removes first, then updates the step (or rebuilds when pending).
  EXPECT_EQ(Perform(r, {{6, 9, 3, 0}}), (Calls{"unfile 9/3", "files 9/3"}));
  // Command 3 sets the flag again, command 6 spends it on "steps 9", and command 5 is back to the
  // single step.
  EXPECT_EQ(Perform(r, {{3, 9, 0, 0}, {6, 9, 3, 0}, {5, 9, 3, 0}}),
            (Calls{"update 9", "toolbar+", "unfile 9/3", "steps 9", "files 9/3"}));
  EXPECT_FALSE(mainwin::PendingJobUpdate());
}

TEST(MainWindowDispatch, WorkflowCommandsFallBackToAColumnRebuild) {
  Recorder r;
  r.selected = 4;
  EXPECT_EQ(Perform(r, {{1, 4, 0, 0}}), (Calls{"wf update 4", "menus", "view 4", "toolbar"}));
  // The third number decides how the view is refreshed: 0 passes the workflow's id, which may draw
  // nothing if it is already shown, and 1 passes -2, which forces a redraw.
  EXPECT_EQ(Perform(r, {{1, 4, 1, 0}}), (Calls{"wf update 4", "menus", "view -2", "toolbar"}));
  // Command 9 for workflow 5 leaves no entry because 4 is selected; the single "view -2" comes
  // from the second command.
  EXPECT_EQ(Perform(r, {{9, 5, 0, 0}, {9, 4, 0, 0}}), (Calls{"view -2"}));
  // A deleted selected workflow: the selection goes first.
  EXPECT_EQ(Perform(r, {{7, 4, 0, 0}}), (Calls{"deselect", "wf remove 4", "menus", "toolbar"}));
  r.columnResult = -23008;
  // The deselection above left nothing selected, so removing workflow 6 has no "deselect". The
  // failed column removal does not stop the menus and the tool bar from being updated; the rebuild
  // comes last.
  EXPECT_EQ(Perform(r, {{7, 6, 0, 0}}), (Calls{"wf remove 6", "menus", "toolbar", "column"}));
  // A delete the server refused announces the deletion too: the workflow,
  // still listed, stays in the column and selected (before, it went from
  // the column until the next log-in).
  r.columnResult = 0;
  // Selected again because the earlier delete cleared it. Together with `listed` this tells a
  // refused delete from a real one.
  r.selected = 4;
  r.listed = {4};
  EXPECT_EQ(Perform(r, {{7, 4, 0, 0}}), (Calls{"toolbar"}));
  EXPECT_EQ(r.selected, 4);
  r.listed.clear();
  r.selected = -1;
  r.columnResult = -23008;
  // For command 19 the rebuild takes the place of the view refresh: a failure gives "column", and
  // success, as in the last check, gives "view -2".
  EXPECT_EQ(Perform(r, {{10, 6, 0, 0}, {19, 0, 0, 0}}),
            (Calls{"wf update 6", "column", "wf all", "column"}));
  r.columnResult = 0;
  EXPECT_EQ(Perform(r, {{19, 0, 0, 0}}), (Calls{"wf all", "view -2"}));
}

TEST(MainWindowDispatch, JobsLabelsDevicesAndSilentCommands) {
  Recorder r;
  // Commands 14, 16 and 17 act like a plain job update. Command 34 takes the device from its first
  // argument and the event kind from its third, so {34, 3, 0, 2} gives "device 3 2".
  EXPECT_EQ(Perform(r, {{2, 8, 0, 0},
                        {13, 8, 0, 0},
                        {14, 8, 0, 0},
                        {16, 8, 0, 0},
                        {17, 8, 0, 0},
                        {15, 0, 0, 0},
                        {34, 3, 0, 2}}),
            (Calls{"add 8", "remove 8", "toolbar+", "update 8", "toolbar+", "update 8", "toolbar+",
                   "update 8", "toolbar+", "labels", "device 3 2"}));
  // Commands without a row, 0, 35 and beyond: nothing.
  for (int32_t command :
       {0, 8, 11, 12, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36, 37, 38, -1, 100})
    EXPECT_TRUE(Perform(r, {{command, 1, 1, 1}}).empty()) << command;
}

TEST(MainWindowDispatch, ASecondDisconnectionIsIgnored) {
  Recorder r;
  // The first command sets the quitting flag, and the two after it find it set and do nothing,
  // whichever kind of disconnection they report.
  EXPECT_EQ(Perform(r, {{22, 0, 0, 0}, {22, 0, 0, 0}, {18, 0, 0, 0}}),
            (Calls{"alert -25005", "quit"}));
  // A new recorder is needed, as `quitting` stays true on the first one. With the order swapped
  // the alert is -25004, so the first disconnection chooses the code.
  Recorder shutdown;
  EXPECT_EQ(Perform(shutdown, {{18, 0, 0, 0}, {22, 0, 0, 0}}), (Calls{"alert -25004", "quit"}));
  EXPECT_TRUE(shutdown.quitting);
}

}  // namespace
