#pragma once
// QoFlowWindowController: the Client's main window once the log-in has
// completed (layout "QoFlowWindow"). The workflow column beside a splitter:
// the selected workflow's view above the jobs outline with its four status
// filters and search field. The menus (File, Edit, View, Jobs, Workflow,
// Help), the tool bar and the outline's context menu carry every job and
// workflow command; each item follows its rule (logic/MainWindowRules.h),
// asked before a menu opens, on selection changes and before a shortcut
// acts. Every query and command goes through the facade and the job
// commands; every server change arrives as a client message, handed from
// the posting thread to the main thread while the poster waits.
//
// Main thread only, except the enable-all and disable-all worker, which
// only calls the facade.

#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobCommands.h"
#include "Client/kit/logic/ObjectTree.h"
#include "Client/windows/MainWindowFactory.h"
#include "Client/windows/logic/MainWindowRules.h"
#include "platform/notify/NotificationCenter.h"

class JobsOutline;
class JobsTableOutlineView;
class QAction;
class QDialog;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableView;
class JobSubmission;
class QToolBar;
class QToolButton;
class WorkflowViewController;
namespace ckit {
class ArrayModel;
class CommandAction;
}  // namespace ckit

class QoFlowWindowController : public QObject,
                               public ClientMainWindow,
                               private mainwin::RuleQueries,
                               private mainwin::DispatchTarget,
                               private JobSelection {
  Q_OBJECT

 public:
  static constexpr const char* kLayoutName = "QoFlowWindow";

  explicit QoFlowWindowController(MainWindowDelegate delegate = {});
  ~QoFlowWindowController() override;
  QoFlowWindowController(const QoFlowWindowController&) = delete;
  QoFlowWindowController& operator=(const QoFlowWindowController&) = delete;

  // The open main window, or null.
  static QoFlowWindowController* Shared();

  // ClientMainWindow.
  QWidget* Window() override;
  void selectWorkflowByID(int32_t workflowId) override;
  bool closeAllOtherVisibleWindows() override;
  // A name typed in the New Workflow sheet is said lost while the sheet
  // still shows it, then windowWillClose.
  void windowClosing() override;

  int32_t getSelectedWorkflowID() const;
  std::optional<std::string> getSelectedWorkflowName() const;
  bool canEditWorkflowID(int32_t id) const override;
  bool isWorkflowEditorOpen(int32_t id) const override;
  bool canEditSelectedWorkflow() const;
  void resyncDataFromDBs();
  void resyncJobsTable();
  void resyncWorkflowColumn() override;
  void resyncDevices();
  void updateDeviceMenu();
  void updateWorkflowMenus() override;
  void setCustomFieldLabels() override;
  void refreshWorkflowView(int32_t id) override;
  void refreshWorkflowViewFromServerUpdate(int32_t id);
  // Inside a client message, the re-validation is put off to the end of
  // its batch (finishMessageBatch), and done once there.
  void updateToolbarValidationState(bool onlyWithJobSelection) override;
  void performDisconnectedQuit() override;
  // Carries out one client message (main thread).
  void performClientMessageDispatch(int32_t messageId, int32_t objectId, int32_t data1,
                                    int32_t data2);
  // The end of a batch of client messages (main thread): the re-validations
  // its messages put off, once.
  void finishMessageBatch();
  // The system is about to sleep: handled as the server dropping the client.
  void handleSleepNotification();

  // Job actions on the outline's selection.
  void deleteSelectedJobs();
  void releaseSelectedJobs();
  void pauseSelectedJobs();
  void cancelSelectedJobs();
  void flagSelectedJobs();
  void prioritySelectedJobs(int32_t tag);
  void sendFileSelectedFiles();
  void releasePageSelectedPGBs();
  void restartSelectedJobs(int32_t tag);
  void copySelectedJobs(int32_t tag);
  void openSelectedFiles();
  void doubleClickJobsTable();
  void jobInfoSelectedJobs();
  void jobRemapInkSelectedJobs();
  void jobOutputOptionsSelectedJobs();
  void editSelectedJobsWorkflow();
  void editSelectedJobsGraphicMerge();
  // Workflow and window actions.
  void viewAllJobs();
  void fileNewJob();
  void editSelectedWorkflow();
  void doubleClickWorkflowColumn();
  void createNewWorkflowName();
  void duplicateWorkflow();
  void deleteWorkflow();
  void toggleWorkflowEnabled();
  void enableAllWorkflows() { StartTogglingAll(true); }
  void disableAllWorkflows() { StartTogglingAll(false); }
  void openViewerProperties();
  void openSelectedDeviceWindow(int32_t tag);
  void toolbarLinkToURL();
  void clearJobsSearchFilter();
  void filterJobsTableBySearchString();
  void filterJobsTableByStatus(int32_t tag, bool on);

  // What tests and the other windows look at.
  QMainWindow* window() const { return window_; }
  QTableView* workflowsColumnView() const { return workflowsColumnView_; }
  JobsTableOutlineView* jobsOutlineView() const { return jobsOutlineView_; }
  JobsOutline& jobsOutline() { return *outline_; }
  WorkflowViewController* workflowViewController() const { return workflowViewController_; }
  QSplitter* workflowJobsSplitView() const { return workflowJobsSplitView_; }
  QLineEdit* jobsSearchField() const { return jobsSearchField_; }
  QToolButton* statusButton(int32_t tag) const;
  QMenu* jobsTableContextMenu() const { return jobsTableContextMenu_; }
  QMenu* restartToolbarMenu() const { return restartToolbarMenu_; }
  QMenu* copyToolbarMenu() const { return copyToolbarMenu_; }
  QToolBar* windowToolbar() const { return windowToolbar_; }
  QDialog* newWorkflowNamePanel() const { return newWorkflowNamePanel_; }
  // The menu bar's item of a fixed tag (-4000, -5000) or the submenu of an
  // item inside one (-4001, -4002, -4003, -5001).
  QMenu* menuWithTag(int32_t tag) const;
  // The menu item or tool bar item that carries an action.
  QAction* menuItem(mainwin::Action action) const;
  QAction* toolbarItem(mainwin::Action action) const;
  // Asks every item's rule again (titles, check marks, enabled states).
  void validateItems();
  // How many times the tool bar's items were asked their rules.
  uint64_t toolbarValidations() const { return toolbarValidations_; }
  JobCommands& jobCommands() { return commands_; }
  const std::string& theWorkflowName() const { return theWorkflowName_; }
  const DeviceList& deviceArray() const { return deviceArray_; }
  bool togglingWorkflows() const override { return togglingWorkflows_.load(); }
  // Waits for an enable-all or disable-all run to end.
  void waitForTogglingWorkflows();
  // The job rows (item type 1) of the selection.
  std::vector<std::shared_ptr<Job>> selectedJobRows() const;
  // Text dumps of the outline, the workflow column and the Devices submenu.
  std::string dumpJobsOutline() const;
  std::string dumpWorkflowColumn() const;
  std::string dumpDeviceMenu() const;

 private:
  struct Alive;
  struct Item {
    QAction* action = nullptr;
    mainwin::Action kind = mainwin::Action::kOther;
    mainwin::Surface surface = mainwin::Surface::kMenu;
  };

  void BuildWindow();
  void BuildMenus();
  void BuildToolbar();
  void BuildContextMenu();
  void BuildNewWorkflowSheet();
  QAction* AddItem(QMenu* menu, mainwin::Action kind, const QString& title,
                   std::function<void()> run, const QKeySequence& shortcut = {},
                   const QIcon& icon = {});
  void ApplyState(const Item& item);
  void ValidateToolbar(bool onlyWithJobSelection);
  void windowDidLoad();
  void windowWillClose();
  void loadWorkflowView();
  void adjustHorizontalDivider();
  void updateToolbarState();
  void workflowSelectionDidChange();
  void outlineSelectionDidChange();
  void filterJobsTableByWorkflowID(int32_t id);
  void performNewWorkflowOK();
  void createNewWorkflow(int code);
  void ReportCode(int code);
  // The address in the desktop's web browser; where none can be started the
  // alert names `page` and the address.
  void OpenInBrowser(const std::string& page, const std::string& url);
  // A restart or copy of jobs: a time-out names the command, the jobs and
  // the workflow ("Restart of job 2002 in "Proof"").
  struct JobCommandText {
    std::string command;
    std::string preposition;
    std::string workflow;  // empty: none named (each job's own)
  };
  void ReportJobCommand(int code, const JobCommandText& text,
                        const std::vector<int32_t>& jobNumbers);
  // The job numbers of the selected rows, each once, in the rows' order.
  std::vector<int32_t> selectedJobNumbers() const;
  void StartTogglingAll(bool enable);
  // After the facade changed the column's array: redraws it, keeping the
  // workflow that was selected before the change (`selected`, read before
  // the facade re-sorted the array under the selected row) selected without
  // running the selection change.
  void ColumnChanged(int32_t selected);
  void SelectWorkflowRow(int row);
  QAction* WorkflowItem(QMenu* menu, const std::string& name, int32_t id, bool restart);

  // JobSelection.
  std::vector<std::shared_ptr<Job>> selectedJobs() const override;

  // RuleQueries.
  bool canDeleteJobSelection() const override { return commands_.canDeleteJobSelection(); }
  bool canReleaseJobSelection() const override { return commands_.canReleaseJobSelection(); }
  bool canPauseJobSelection() const override { return commands_.canPauseJobSelection(); }
  bool canCancelJobSelection() const override { return commands_.canCancelJobSelection(); }
  bool canFlagJobSelection() const override { return commands_.canFlagJobSelection(); }
  bool jobFlaggedState() const override { return commands_.jobFlaggedState(); }
  bool canChangePriorityJobSelection() const override {
    return commands_.canChangePriorityJobSelection();
  }
  bool canSendFileSelection() const override { return commands_.canSendFileSelection(); }
  bool canReleasePageSelection() const override { return commands_.canReleasePageSelection(); }
  bool canRestartJobSelection() const override { return commands_.canRestartJobSelection(); }
  bool canCopyJobSelection() const override { return commands_.canCopyJobSelection(); }
  bool canOpenFileSelection(int32_t* kind) const override {
    return commands_.canOpenFileSelection(kind);
  }
  bool canJobInfoJobSelection() const override;
  bool canRemapInkJobSelection() const override;
  bool canOutputOptionsSelection() const override { return commands_.canOutputOptionsSelection(); }
  bool canEditJobSelection() const override { return commands_.canEditJobSelection(); }
  bool canEditGraphicMergeJobSelection() const override {
    return commands_.canEditGraphicMergeJobSelection();
  }
  int32_t selectedWorkflowID() const override { return getSelectedWorkflowID(); }
  bool canCreateNewWorkflow() const override { return theDIZEzuAPI.canCreateNewWorkflow(); }
  bool canDuplicateWorkflowID(int32_t id) const override {
    return theDIZEzuAPI.canDuplicateWorkflowID(id);
  }
  bool canDeleteWorkflowID(int32_t id) const override {
    return theDIZEzuAPI.canDeleteWorkflowID(id);
  }
  bool canEnableWorkflowID(int32_t id) const override {
    return theDIZEzuAPI.canEnableWorkflowID(id);
  }
  bool canDisEnableAllWorkflows() const override { return theDIZEzuAPI.canDisEnableAllWorkflows(); }
  bool hasDevices() const override { return !deviceArray_.empty(); }
  bool showToolboxToolbarButton() const override { return showToolboxToolbarButton_; }
  bool hasWorkflowEditor() const override;

  // DispatchTarget.
  void addJobNumber(int32_t job) override;
  void updateJobNumber(int32_t job) override;
  void removeJobNumberWithDelayedRefresh(int32_t job) override;
  void removeFilesOnStep(uint32_t step, int32_t job, bool everyStale) override;
  void addOrUpdateFilesOnStep(uint32_t step, int32_t job) override;
  void refreshAllStepsFromJobNumber(int32_t job) override;
  int updateWorkflowNumber(int32_t id) override;
  int removeWorkflowNumber(int32_t id) override;
  bool workflowListed(int32_t id) const override;
  int updateAllWorkflows() override;
  void clearWorkflowSelection() override;
  void handleDeviceEvent(uint32_t device, int32_t kind) override;
  bool appDisconnectedQuitting() const override { return theDIZEzuAPI.appDisconnectedQuitting(); }
  void setAppDisconnectedQuitting(bool quitting) override {
    theDIZEzuAPI.setAppDisconnectedQuitting(quitting);
  }
  // A connection the client closed itself after the log-in (the server sent
  // what cannot be a message) is said as that, not as a server that dropped
  // the client.
  void handleError(int32_t code) override {
    if (code == mainwin::kServerDisconnectClient)
      theDIZEzuAPI.handleDroppedConnection(code);
    else
      theDIZEzuAPI.handleError(code, 0);
  }

  DIZEzuAPI& theDIZEzuAPI;
  MainWindowDelegate delegate_;
  std::shared_ptr<Alive> alive_;
  QPointer<QMainWindow> window_;
  // The workflow the New Workflow sheet's OK created, opened as its sheet ends.
  int32_t createdWorkflowID_ = -1;
  std::unique_ptr<JobsOutline> outline_;
  JobCommands commands_;
  ckit::ArrangedArray workflowsController_;
  ckit::ArrayModel* workflowsModel_ = nullptr;
  QTableView* workflowsColumnView_ = nullptr;
  QSplitter* workflowJobsSplitView_ = nullptr;
  QWidget* workflowTargetView_ = nullptr;
  WorkflowViewController* workflowViewController_ = nullptr;
  JobSubmission* submission_ = nullptr;  // a child of the window
  JobsTableOutlineView* jobsOutlineView_ = nullptr;
  QLineEdit* jobsSearchField_ = nullptr;
  std::vector<QToolButton*> statusButtons_;
  QToolBar* windowToolbar_ = nullptr;
  QMenu* restartToolbarMenu_ = nullptr;
  QMenu* copyToolbarMenu_ = nullptr;
  QMenu* jobsTableContextMenu_ = nullptr;
  QMenu* jobsMenu_ = nullptr;
  QMenu* workflowMenu_ = nullptr;
  QMenu* viewMenu_ = nullptr;
  QMenu* devicesMenu_ = nullptr;
  QMenu* priorityMenu_ = nullptr;
  QMenu* restartMenu_ = nullptr;
  QMenu* copyMenu_ = nullptr;
  QMenu* contextRestartMenu_ = nullptr;
  QMenu* contextCopyMenu_ = nullptr;
  QAction* allJobsToolbarItem_ = nullptr;
  QAction* linkToolbarItem_ = nullptr;
  QDialog* newWorkflowNamePanel_ = nullptr;
  std::vector<Item> items_;
  std::string theWorkflowName_;
  DeviceList deviceArray_;
  bool showToolboxToolbarButton_ = false;
  std::atomic<bool> togglingWorkflows_{false};
  std::thread togglingThread_;
  bool quietSelection_ = false;
  bool closed_ = false;
  bool sayingLostName_ = false;
  platform::NotificationCenter::Token observer_ = 0;
  platform::NotificationCenter::Token batchEndObserver_ = 0;
  // A batch of client messages (a synchronize pass's) asks for one
  // re-validation: each of its messages asked the rules of the tool bar's
  // items, or of every item when a removed row changed the selection, over
  // every selected job, so that a large selection held the window a
  // selection's checks a message, far behind the server.
  int performingMessage_ = 0;
  bool toolbarValidationPending_ = false;
  bool pendingOnlyWithJobSelection_ = true;
  bool selectionChangePending_ = false;
  uint64_t toolbarValidations_ = 0;
};

// Makes the main window the one the application delegate opens after the
// log-in.
void InstallQoFlowWindow();
