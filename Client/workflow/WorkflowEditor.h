#pragma once
// QVLWorkflowEditorController: the window that edits one workflow, a stored
// one or the copy a job carries. The workflow view (editor mode) sits above
// a tab view whose first tab holds the workflow's general settings and whose
// other tabs hold one step panel each, placed after the tab of the step's
// parent. The workflow is locked on the server while the window is open and
// saved when it closes; an edited job workflow asks whether to release the
// job. At most one window is open per workflow id and per job number.
//
// When the lock is refused (another client edits the workflow or the job,
// the job's state allows no editing, the user may not) the window opens
// read-only: its panels, the general tab and the attach menus are off, the
// title and a bar say why, and closing sends nothing. It follows what the
// other client saves and gives back, and once nothing keeps this client
// from the lock it offers it (Edit); Edit Workflow asks for the lock again.
// A lock not answered in time is given back and opens no window: an alert
// says so, naming the workflow or the job. A save the server refuses keeps
// the window, its edits and the lock until the operator closes it without
// saving. The menus of other workflows (send-to, the steps' workflows)
// follow another client's renames and deletes; a choice they replace or
// rename is listed in a bar and marks the window, never saved unasked.

#include <QMainWindow>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/WorkflowRules.h"
#include "Client/workflow/EditorPanel.h"
#include "platform/notify/NotificationCenter.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class WorkflowViewController;
namespace ckit {
class CommandAction;
class PopUpButton;
class RadioGroup;
}  // namespace ckit

class QVLWorkflowEditorController : public QMainWindow, public EditorPanelHost {
  Q_OBJECT

 public:
  static constexpr const char* kClassName = "WorkflowEditorWindow";
  // General tab controls.
  static constexpr int kNameTag = -900;
  static constexpr int kPriorityTag = -901;
  static constexpr int kGetAheadTag = -902;
  static constexpr int kSendToTag = -903;
  static constexpr int kWorkflowListTag = -904;
  static constexpr int kArchiveTag = -905;
  static constexpr int kDeleteTag = -906;
  static constexpr int kCopyCountTag = -907;
  static constexpr int kDisableOnErrorTag = -908;
  // Client commands posted when the window closes.
  static constexpr int32_t kWorkflowChangedCommand = 1;
  static constexpr int32_t kJobChangedCommand = 14;

  // Brings the open editor of that workflow (or job) forward, or opens one;
  // null when the lock was not answered in time (said in an alert).
  static QVLWorkflowEditorController* showWorkflowEditorWindow(int32_t workflowId, bool isJob,
                                                               bool newWorkflow);
  // The open editor, or null.
  static QVLWorkflowEditorController* find(int32_t workflowId, bool isJob);

  QVLWorkflowEditorController(int32_t workflowId, bool isJob, bool newWorkflow);
  ~QVLWorkflowEditorController() override;

  // ---- What the panels call ----------------------------------------------------------
  void refreshEverything() override;
  void reconfigureAllTabs() override { configureAllTabs(); }
  void refreshWorkflowView() override;
  // Never marked while read-only.
  void setDocumentEdited(bool edited) override { setWindowModified(edited && !readOnly_); }
  QWidget* hostWindow() override { return this; }
  void showWorkflowCopies() override;
  // Listed in the window's notice bar (once each), and the window marked
  // edited; nothing while read-only.
  void sayReplacedChoice(const std::string& sentence) override;

  // ---- Tabs ----------------------------------------------------------------------------
  void addTabItemForStep(uint32_t stepHandle);
  void removeTabItemForStepID(uint32_t stepHandle);
  // The tab at `index` and the panel that shows in it.
  void removeTabViewItem(int index);
  void configureAllTabs();
  void refreshAllTabs();
  std::unique_ptr<QVL_EditorPanelController> viewForTabType(int32_t panelType,
                                                            uint32_t interfaceMode);

  // ---- Commands --------------------------------------------------------------------------
  // Adds a step of the action (the palette's choice): 0, 2 or an error.
  int addAction(uint32_t actionId, uint32_t stepHandle, bool insert);
  // The selected step removed (nothing when none can be).
  void deleteSelectedStep();
  bool canDeleteSelectedStep() const;
  void revertToSaved();
  bool canRevertToSaved() const { return isWindowModified() && !readOnly_; }

  // ---- General tab -------------------------------------------------------------------------
  void configureGeneralTab();
  void processGeneralTabActions(QWidget* sender);
  bool isValidWorkflow();

  // ---- State -------------------------------------------------------------------------------
  int32_t theWorkflowID() const { return theWorkflowID_; }
  bool isJobWorkflow() const { return isJobWorkflow_; }
  bool isNewWorkflow() const { return isNewWorkflow_; }
  const std::string& theWorkflowName() const { return theWorkflowName_; }
  bool isWorkflowLocked() const { return isWorkflowLocked_; }
  // The lock was refused: nothing can be changed and closing sends nothing.
  bool isReadOnly() const { return readOnly_; }
  // Read-only: asks for the lock again; granted, the window edits the
  // workflow as the server holds it now, else it beeps and stays read-only.
  void takeOfferedLock();
  // The read-only window's bar that says who holds the lock and offers it
  // (Edit) once nobody does.
  QWidget* lockOfferBar() const { return lockOfferBar_; }
  QPushButton* lockOfferButton() const { return lockOfferButton_; }
  // Why the lock was refused, in words ("another client is editing it",
  // "its job is Running, which allows no editing", ...); empty while this
  // window holds the lock.
  std::string lockRefusalCause() const;
  bool releaseJobAfterEditing() const { return releaseJobAfterEditing_; }

  WorkflowViewController* workflowViewController() const { return workflowViewController_; }
  QTabWidget* tabView() const { return tabView_; }
  QWidget* generalTab() const { return generalTab_; }
  const std::vector<std::unique_ptr<QVL_EditorPanelController>>& panelViewControllers() const {
    return panelViewControllers_;
  }
  // The panel of the step, or null.
  QVL_EditorPanelController* panelForStep(uint32_t stepHandle) const;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  bool isDescendantOf(std::optional<uint32_t> step, uint32_t ancestor) const;
  void buildWindow();
  void buildMenus();
  // Asks for the lock: 0 when held; a refusal beeps and makes the window
  // read-only. Returns the request's result.
  int startEditingWorkflow();
  void windowDidLoad();
  void loadWorkflowView();
  void refreshWorkflowName();
  void setWindowTitleFromName();
  void adjustHorizontalDivider();
  void endEditing();
  void applyReadOnly();
  // Read-only: the panels' copy of the workflow takes the local one again;
  // false when the workflow (or the job) is gone.
  bool refreshShownCopy();
  // Read-only: a client message about this workflow or job (another
  // client's lock, save, unlock, removal) shows it again, or closes the
  // window when it is gone. Editing: a workflow added, renamed or deleted
  // fills the menus of other workflows again (followWorkflowList).
  void performClientMessageDispatch(int32_t messageId, int32_t objectId);
  // The general tab's send-to list and every panel's menus of other
  // workflows filled again, and nothing else (what the operator is typing
  // stays). Answers the sentences of the choices replaced or renamed now.
  std::vector<std::string> followWorkflowList();
  // The general tab's send-to controls shown from a filled record; a
  // choice replaced is said.
  void showSendTo(const wfrules::GeneralTabControls& controls, const std::string& replaced);
  void setReadOnly(bool on);
  void showLockOffer();
  void selectedStepChanged();
  void tabSelected(int index);
  void handleAddActionItem(const platform::Notification& notification);
  bool windowShouldClose();
  // `byProgram`: the log-out's or the session's close, which asks nothing.
  void windowWillClose(bool byProgram = false);
  // "The server did not confirm the save and unlock of the workflow
  // "Plates"." (or "of job 17"): true of a save that never reached the
  // server, of one not answered in time, and of a save whose unlock failed.
  std::string UnconfirmedText() const;
  // "the workflow "Plates"" or "the workflow of job 17".
  std::string WorkflowText() const;
  // A save the server refused: the window stays with the edits and the
  // lock, unless the operator closes it without saving, which gives the
  // workflow (or the job) back unchanged. True when the window may close.
  bool refusedSaveKeepsTheWindow(int32_t code);
  // "Edit Workflow "Plates": the editor did not open, ..." (or "Edit Job
  // Workflow of job 17: ..."): what the alert of a lock not answered in
  // time adds; "the window stays read only" where a read-only window asked.
  std::string UnansweredLockText(bool windowStays = false) const;
  void promptForReleasingJob();
  // Takes the panel out of the list: detached, destroyed after this event.
  void releasePanel(size_t index);

  int32_t theWorkflowID_;
  bool isJobWorkflow_;
  bool isNewWorkflow_;
  bool isWorkflowLocked_ = false;
  bool readOnly_ = false;
  // The lock's refusal (0 while none).
  int32_t lockRefusal_ = 0;
  // The lock was not answered in time: the window is not shown.
  bool lockUnanswered_ = false;
  // What a read-only editor's panels fill from (none otherwise).
  std::shared_ptr<CWorkflow> shownCopy_;
  bool isUpdatingTabs_ = false;
  bool shouldWindowClose_ = false;
  bool releaseJobAfterEditing_ = false;
  bool closeApproved_ = false;
  bool closed_ = false;
  // The alert of an operator's close that keeps the window is up.
  bool operatorCloseAlert_ = false;
  std::string theWorkflowName_;

  QSplitter* workflowTabsSplitView_ = nullptr;
  QWidget* workflowTargetView_ = nullptr;
  WorkflowViewController* workflowViewController_ = nullptr;
  QTabWidget* tabView_ = nullptr;
  QWidget* generalTab_ = nullptr;
  QLineEdit* generalWorkflowName_ = nullptr;
  ckit::PopUpButton* generalPriority_ = nullptr;
  // The priority pop-up's items as the layout made them.
  std::vector<std::pair<std::string, int32_t>> priorityItems_;
  QLineEdit* generalGetAhead_ = nullptr;
  QCheckBox* generalSendToWorkflow_ = nullptr;
  ckit::PopUpButton* generalWorkflowList_ = nullptr;
  QCheckBox* generalArchive_ = nullptr;
  ckit::RadioGroup* generalDelete_ = nullptr;
  QLineEdit* generalCopyCount_ = nullptr;
  QCheckBox* generalDisableOnJobError_ = nullptr;
  QWidget* lockOfferBar_ = nullptr;
  QLabel* lockOfferText_ = nullptr;
  QPushButton* lockOfferButton_ = nullptr;
  // Lists the choices of other workflows replaced or renamed since the
  // window opened (sayReplacedChoice), until the operator dismisses it.
  QWidget* choiceNoticeBar_ = nullptr;
  QLabel* choiceNoticeText_ = nullptr;
  std::vector<std::string> choiceNotices_;
  // Where followWorkflowList collects what is said (null otherwise).
  std::vector<std::string>* saidNow_ = nullptr;
  std::vector<std::unique_ptr<QVL_EditorPanelController>> panelViewControllers_;
  platform::NotificationCenter::Token paletteToken_ = 0;
  platform::NotificationCenter::Token messageToken_ = 0;
  // What the observers' checks on the posting thread read, held by them by
  // value: never the window, which the main thread may delete meanwhile.
  // `alive` is cleared when the editor goes: a task queued for the main
  // thread then does nothing.
  struct Observed {
    std::atomic<bool> alive{true};
    std::atomic<bool> readOnly{false};
  };
  std::shared_ptr<Observed> observed_;
};
