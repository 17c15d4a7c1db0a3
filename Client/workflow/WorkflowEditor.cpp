#include "Client/workflow/WorkflowEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobsTree.h"
#include "Client/api/WorkflowRules.h"
#include "Client/kit/Commands.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowConventions.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/workflow/ActionViewController.h"
#include "Client/workflow/WorkflowViewController.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/Messages/ClientMessageIds.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/alert/Alert.h"
#include "platform/mainqueue/MainQueue.h"
// The model's headers name a member "slots".
#undef slots
#include "Common/JobTicket/Workflow.h"

namespace {

using Editor = QVLWorkflowEditorController;

int64_t KeyOf(int32_t workflowId, bool isJob) {
  return (isJob ? int64_t{1} << 32 : 0) | static_cast<uint32_t>(workflowId);
}

QString Text(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
std::string Text(const QString& text) {
  return text.toStdString();
}

std::string Loc(const char* key, const char* english) {
  return Text(ckit::Localized(key, english));
}

// The delete modes the matrix offers.
struct DeleteMode {
  int32_t mode;
  const char* title;
};
constexpr DeleteMode kDeleteModes[] = {
    {0, "Keep finished jobs"},
    {1, "Delete finished jobs"},
    {2, "Delete jobs after sending them on"},
};

QWidget* BuildGeneralTab() {
  auto* tab = new QWidget;
  tab->setObjectName("generalTab");
  auto* name = new QLineEdit(tab);
  name->setObjectName("generalWorkflowName");
  ckit::SetTag(name, Editor::kNameTag);
  auto* priority = new ckit::PopUpButton(tab);
  priority->setObjectName("generalPriority");
  ckit::SetTag(priority, Editor::kPriorityTag);
  priority->AddItem(Text(Loc("UNIVERSAL_SetPriorityLow", "Low")), 1);
  priority->AddItem(Text(Loc("UNIVERSAL_SetPriorityNormal", "Normal")), 3);
  priority->AddItem(Text(Loc("UNIVERSAL_SetPriorityHigh", "High")), 5);
  auto* getAhead = new QLineEdit(tab);
  getAhead->setObjectName("generalGetAhead");
  ckit::SetTag(getAhead, Editor::kGetAheadTag);
  auto* sendTo = new QCheckBox(QObject::tr("Send finished jobs to workflow:"), tab);
  sendTo->setObjectName("generalSendToWorkflow");
  ckit::SetTag(sendTo, Editor::kSendToTag);
  auto* list = new ckit::PopUpButton(tab);
  list->setObjectName("generalWorkflowList");
  ckit::SetTag(list, Editor::kWorkflowListTag);
  auto* archive = new QCheckBox(QObject::tr("Archive finished jobs"), tab);
  archive->setObjectName("generalArchive");
  ckit::SetTag(archive, Editor::kArchiveTag);
  auto* deleteWF = new ckit::RadioGroup(Qt::Vertical, tab);
  deleteWF->setObjectName("generalDelete");
  ckit::SetTag(deleteWF, Editor::kDeleteTag);
  for (const DeleteMode& m : kDeleteModes) deleteWF->AddButton(QObject::tr(m.title), m.mode);
  auto* copies = new QLineEdit(tab);
  copies->setObjectName("generalCopyCount");
  ckit::SetTag(copies, Editor::kCopyCountTag);
  auto* disable = new QCheckBox(QObject::tr("Disable the workflow when a job fails"), tab);
  disable->setObjectName("generalDisableOnJobError");
  ckit::SetTag(disable, Editor::kDisableOnErrorTag);

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow(QObject::tr("Name:"), name);
  form->addRow(QObject::tr("Priority:"), priority);
  form->addRow(QObject::tr("Get ahead:"), getAhead);
  form->addRow(QObject::tr("Copies:"), copies);
  auto* sendRow = new QHBoxLayout;
  sendRow->addWidget(sendTo);
  sendRow->addWidget(list, 1);
  auto* rows = new QVBoxLayout(tab);
  rows->addLayout(form);
  rows->addLayout(sendRow);
  rows->addWidget(archive);
  rows->addWidget(new QLabel(QObject::tr("Finished jobs:"), tab));
  rows->addWidget(deleteWF);
  rows->addWidget(disable);
  rows->addStretch(1);
  return tab;
}

// The window: the workflow view's place above the tab view, the general
// tab first.
void BuildEditorWindow(QWidget* owner) {
  auto* split = new QSplitter(Qt::Vertical, owner);
  split->setObjectName("workflowTabsSplitView");
  split->setChildrenCollapsible(false);
  auto* target = new QWidget(split);
  target->setObjectName("workflowTargetView");
  target->setMinimumHeight(WorkflowViewController::kItemHeight);
  auto* targetLayout = new QVBoxLayout(target);
  targetLayout->setContentsMargins(0, 0, 0, 0);
  auto* tabs = new QTabWidget(split);
  tabs->setObjectName("tabView");
  tabs->setUsesScrollButtons(true);
  tabs->addTab(BuildGeneralTab(), QObject::tr("General"));
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  // A read-only window's word on the lock, and the lock offered.
  auto* bar = new QWidget(owner);
  bar->setObjectName("lockOfferBar");
  auto* barText = new QLabel(bar);
  barText->setObjectName("lockOfferText");
  barText->setWordWrap(true);
  auto* edit = new QPushButton(ckit::ThemedIcon("document-edit", QStyle::SP_FileDialogContentsView),
                               QObject::tr("Edit"), bar);
  edit->setObjectName("lockOfferButton");
  edit->setAutoDefault(false);
  auto* barRow = new QHBoxLayout(bar);
  barRow->setContentsMargins(0, 0, 0, 0);
  barRow->addWidget(barText, 1);
  barRow->addWidget(edit);
  bar->hide();
  // Choices of other workflows that another client's rename or delete
  // changed, listed until the operator dismisses them.
  auto* notice = new QFrame(owner);
  notice->setObjectName("choiceNoticeBar");
  notice->setFrameShape(QFrame::StyledPanel);
  auto* noticeText = new QLabel(notice);
  noticeText->setObjectName("choiceNoticeText");
  noticeText->setWordWrap(true);
  noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* dismiss = new QPushButton(ckit::ThemedIcon("window-close", QStyle::SP_DialogCloseButton),
                                  QObject::tr("Dismiss"), notice);
  dismiss->setObjectName("choiceNoticeDismiss");
  dismiss->setAutoDefault(false);
  auto* noticeRow = new QHBoxLayout(notice);
  noticeRow->addWidget(noticeText, 1);
  noticeRow->addWidget(dismiss, 0, Qt::AlignTop);
  notice->hide();
  auto* rows = new QVBoxLayout(owner);
  rows->setContentsMargins(6, 6, 6, 6);
  rows->addWidget(bar);
  rows->addWidget(notice);
  rows->addWidget(split);
}

// The client messages an editor waits for on the posting thread, by what it
// shows: read-only, those about its own workflow or job, which show it
// again (a job's change of state, only why it is read only); editing, a
// workflow added, replaced (renamed) or deleted, which its menus of other
// workflows follow. Nothing else reaches the window.
bool HandlesMessage(int32_t messageId, int32_t objectId, int32_t number, bool isJob,
                    bool readOnly) {
  using namespace clientmsg;
  if (!readOnly)
    return (messageId == kWorkflowAdded || messageId == kWorkflowDeleted) &&
           (isJob || objectId != number);
  if (objectId != number) return false;
  return isJob ? messageId == kJobUpdated || messageId == kJobLocked || messageId == kJobUnlocked ||
                     messageId == kJobDeleted || messageId == kJobChanged
               : messageId == kWorkflowChanged || messageId == kWorkflowRemoving ||
                     messageId == kWorkflowAdded || messageId == kWorkflowDeleted;
}

// The step handle of the tab at `index` (none for the general tab).
std::optional<uint32_t> TabStep(const QTabWidget* tabs, int index) {
  const QVariant id = tabs->widget(index)->property("stepHandle");
  if (!id.isValid()) return std::nullopt;
  return id.toUInt();
}

template <class W>
W* Outlet(QWidget* owner, const char* name) {
  return owner->findChild<W*>(name);
}

}  // namespace

// ---- Opening ---------------------------------------------------------------------------

QVLWorkflowEditorController* QVLWorkflowEditorController::find(int32_t workflowId, bool isJob) {
  for (QWidget* window : ckit::WindowRegistry::FindAll(kClassName)) {
    auto* editor = qobject_cast<QVLWorkflowEditorController*>(window);
    if (editor && !editor->closed_ && editor->theWorkflowID_ == workflowId &&
        editor->isJobWorkflow_ == isJob)
      return editor;
  }
  return nullptr;
}

QVLWorkflowEditorController* QVLWorkflowEditorController::showWorkflowEditorWindow(
    int32_t workflowId, bool isJob, bool newWorkflow) {
  if (QVLWorkflowEditorController* open = find(workflowId, isJob)) {
    // A read-only window asks for the lock again rather than only coming
    // forward: the other client may have given it back.
    if (open->isReadOnly()) open->takeOfferedLock();
    open->show();
    open->raise();
    open->activateWindow();
    return open;
  }
  // Cascaded from the last editor still open.
  QPoint cascade;
  bool cascaded = false;
  for (QWidget* window : ckit::WindowRegistry::FindAll(kClassName)) {
    if (window->isVisible()) {
      cascade = window->pos() + QPoint(22, 22);
      cascaded = true;
    }
  }
  auto made = std::make_unique<QVLWorkflowEditorController>(workflowId, isJob, newWorkflow);
  if (made->lockUnanswered_) {
    // The lock was not answered in time (and has been given back): no
    // editor, and the alert says so, naming the workflow.
    const std::string said = made->UnansweredLockText();
    made.reset();
    DIZEzuAPI::sharedDIZEzuAPI().handleError(qoerr::kReplyTimeout, 0, said);
    return nullptr;
  }
  auto* editor = made.release();
  ckit::WindowRegistry::Register(editor, kClassName, KeyOf(workflowId, isJob));
  if (cascaded) {
    editor->move(cascade);
  } else if (const QScreen* screen = editor->screen()) {
    editor->move(screen->availableGeometry().center() - editor->rect().center());
  }
  // At a device pixel ratio of 2 the editor's first size is larger than a
  // small screen: its title bar lay above the screen's top.
  ckit::PlaceInsideScreen(editor);
  editor->show();
  return editor;
}

QVLWorkflowEditorController::QVLWorkflowEditorController(int32_t workflowId, bool isJob,
                                                         bool newWorkflow)
    : theWorkflowID_(workflowId), isJobWorkflow_(isJob), isNewWorkflow_(newWorkflow) {
  setObjectName(kClassName);
  setWindowIcon(ckit::IconFor(ckit::CommandIcon::kOpen));
  buildWindow();
  buildMenus();
  // The observers' checks run on the posting thread and read only what
  // they hold by value; the window is reached on the main thread, while it
  // lives.
  auto observed = std::make_shared<Observed>();
  observed_ = observed;
  const int32_t number = workflowId;
  // The palette may post from any thread; the choice is carried out on the
  // main thread while the poster waits.
  paletteToken_ = platform::NotificationCenter::Local().AddObserver(
      kActionMenuSelectionName, [this, observed, number](const platform::Notification& n) {
        const auto wfid = n.userInfo.find("wfid");
        if (wfid == n.userInfo.end() || wfid->second != number) return;
        platform::RunOnMain(
            [this, observed, n] {
              if (observed->alive) handleAddActionItem(n);
            },
            true);
      });
  // Server changes arrive on the synchronisation thread, which waits while
  // the main thread handles those the window shows.
  messageToken_ = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [this, observed, number, isJob](const platform::Notification& n) {
        const auto value = [&n](const char* key) {
          const auto found = n.userInfo.find(key);
          return found == n.userInfo.end() ? 0 : found->second;
        };
        const int32_t id = value(kClientMessageIdKey);
        const int32_t object = value(kClientMessageObjectKey);
        if (!observed->alive || !HandlesMessage(id, object, number, isJob, observed->readOnly))
          return;
        platform::RunOnMain(
            [this, observed, id, object] {
              if (observed->alive) performClientMessageDispatch(id, object);
            },
            true);
      });
  // A lock not answered in time opens no editor.
  lockUnanswered_ = startEditingWorkflow() == qoerr::kReplyTimeout;
  windowDidLoad();
}

QVLWorkflowEditorController::~QVLWorkflowEditorController() {
  observed_->alive = false;
  platform::NotificationCenter::Local().RemoveObserver(paletteToken_);
  platform::NotificationCenter::Local().RemoveObserver(messageToken_);
  for (auto& panel : panelViewControllers_) panel->detachFromEditor();
}

void QVLWorkflowEditorController::buildWindow() {
  auto* central = new QWidget(this);
  if (!ckit::LayoutRegistry::Has(kClassName))
    ckit::LayoutRegistry::Register(kClassName, BuildEditorWindow);
  ckit::LayoutRegistry::Build(kClassName, central);
  setCentralWidget(central);
  workflowTabsSplitView_ = Outlet<QSplitter>(central, "workflowTabsSplitView");
  workflowTargetView_ = Outlet<QWidget>(central, "workflowTargetView");
  tabView_ = Outlet<QTabWidget>(central, "tabView");
  generalTab_ = Outlet<QWidget>(central, "generalTab");
  generalWorkflowName_ = Outlet<QLineEdit>(central, "generalWorkflowName");
  generalPriority_ = Outlet<ckit::PopUpButton>(central, "generalPriority");
  generalGetAhead_ = Outlet<QLineEdit>(central, "generalGetAhead");
  generalSendToWorkflow_ = Outlet<QCheckBox>(central, "generalSendToWorkflow");
  generalWorkflowList_ = Outlet<ckit::PopUpButton>(central, "generalWorkflowList");
  generalArchive_ = Outlet<QCheckBox>(central, "generalArchive");
  generalDelete_ = Outlet<ckit::RadioGroup>(central, "generalDelete");
  generalCopyCount_ = Outlet<QLineEdit>(central, "generalCopyCount");
  generalDisableOnJobError_ = Outlet<QCheckBox>(central, "generalDisableOnJobError");
  lockOfferBar_ = Outlet<QWidget>(central, "lockOfferBar");
  lockOfferText_ = Outlet<QLabel>(central, "lockOfferText");
  lockOfferButton_ = Outlet<QPushButton>(central, "lockOfferButton");
  connect(lockOfferButton_, &QPushButton::clicked, this, [this] { takeOfferedLock(); });
  choiceNoticeBar_ = Outlet<QWidget>(central, "choiceNoticeBar");
  choiceNoticeText_ = Outlet<QLabel>(central, "choiceNoticeText");
  connect(Outlet<QPushButton>(central, "choiceNoticeDismiss"), &QPushButton::clicked, this, [this] {
    choiceNotices_.clear();
    choiceNoticeText_->clear();
    choiceNoticeBar_->hide();
  });
  for (int i = 0; i < generalPriority_->count(); ++i)
    priorityItems_.emplace_back(Text(generalPriority_->itemText(i)), generalPriority_->ItemTag(i));

  connect(generalWorkflowName_, &QLineEdit::editingFinished, this,
          [this] { processGeneralTabActions(generalWorkflowName_); });
  connect(generalGetAhead_, &QLineEdit::editingFinished, this,
          [this] { processGeneralTabActions(generalGetAhead_); });
  connect(generalCopyCount_, &QLineEdit::editingFinished, this,
          [this] { processGeneralTabActions(generalCopyCount_); });
  connect(generalPriority_, &ckit::PopUpButton::Chosen, this,
          [this] { processGeneralTabActions(generalPriority_); });
  connect(generalWorkflowList_, &ckit::PopUpButton::Chosen, this,
          [this] { processGeneralTabActions(generalWorkflowList_); });
  connect(generalDelete_, &ckit::RadioGroup::Chosen, this,
          [this] { processGeneralTabActions(generalDelete_); });
  for (QCheckBox* box : {generalSendToWorkflow_, generalArchive_, generalDisableOnJobError_})
    connect(box, &QCheckBox::clicked, this, [this, box] { processGeneralTabActions(box); });
  connect(tabView_, &QTabWidget::currentChanged, this, [this](int index) { tabSelected(index); });
  resize(760, 620);
}

void QVLWorkflowEditorController::buildMenus() {
  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  ckit::AddCommand(edit, {.title = tr("Revert to Saved"),
                          .run = [this] { revertToSaved(); },
                          .canRun = [this] { return canRevertToSaved(); },
                          .icon = ckit::IconFor(ckit::CommandIcon::kRefresh)});
  ckit::AddCommand(edit, {.title = tr("Delete"),
                          .run = [this] { deleteSelectedStep(); },
                          .canRun = [this] { return canDeleteSelectedStep(); },
                          .shortcut = QKeySequence::Delete,
                          .icon = ckit::IconFor(ckit::CommandIcon::kDelete)});
}

// ---- Editing ---------------------------------------------------------------------------

int QVLWorkflowEditorController::startEditingWorkflow() {
  const int result =
      DIZEzuAPI::sharedDIZEzuAPI().lockWorkflowForEdit(theWorkflowID_, isJobWorkflow_);
  lockRefusal_ = 0;
  if (result == 0) {
    isWorkflowLocked_ = true;
  } else if (result != qoerr::kReplyTimeout) {
    ckit::CurrentPrompter().Beep();
    lockRefusal_ = result;
    setReadOnly(true);
    shownCopy_ = std::make_shared<CWorkflow>();
  }
  // Not answered in time is not a refusal: the lock, which the server may
  // have granted, was given back, and the caller decides what follows.
  return result;
}

bool QVLWorkflowEditorController::refreshShownCopy() {
  return !shownCopy_ || wfpanel::CopyWorkflow(theWorkflowID_, isJobWorkflow_, *shownCopy_);
}

void QVLWorkflowEditorController::setReadOnly(bool on) {
  readOnly_ = on;
  observed_->readOnly = on;
}

void QVLWorkflowEditorController::performClientMessageDispatch(int32_t messageId,
                                                               int32_t objectId) {
  if (closed_ || !HandlesMessage(messageId, objectId, theWorkflowID_, isJobWorkflow_, readOnly_))
    return;
  // An editor holding the lock keeps its workflow as it is; only its menus
  // of other workflows follow them.
  if (!readOnly_) {
    followWorkflowList();
    return;
  }
  // The job's state changed: it may allow the lock now, or say another
  // cause.
  if (messageId == clientmsg::kJobChanged) {
    showLockOffer();
    return;
  }
  // Gone: nothing is left to show, and a read-only window has nothing to
  // lose.
  if (!refreshShownCopy()) {
    close();
    return;
  }
  refreshEverything();
  showLockOffer();
}

std::string QVLWorkflowEditorController::lockRefusalCause() const {
  if (!readOnly_) return {};
  return DIZEzuAPI::sharedDIZEzuAPI().lockRefusalCause(theWorkflowID_, isJobWorkflow_,
                                                       lockRefusal_);
}

void QVLWorkflowEditorController::showLockOffer() {
  lockOfferBar_->setVisible(readOnly_);
  setWindowTitleFromName();
  if (!readOnly_) return;
  const bool offered =
      DIZEzuAPI::sharedDIZEzuAPI().canLockWorkflowForEdit(theWorkflowID_, isJobWorkflow_);
  const std::string cause = lockRefusalCause();
  std::string text;
  if (cause.empty())
    text = "Nothing keeps this client from editing this workflow now: Edit to change it.";
  else if (offered)
    text = "Read only: " + cause + ". Edit asks for the lock again.";
  else
    text = "Read only: " + cause + "; what the server holds shows here.";
  lockOfferText_->setText(Text(text));
  lockOfferButton_->setEnabled(offered);
}

void QVLWorkflowEditorController::takeOfferedLock() {
  if (!readOnly_ || closed_) return;
  endEditing();
  const int32_t refused = lockRefusal_;
  setReadOnly(false);
  shownCopy_.reset();
  // A refusal beeps and makes the window read-only again; a lock not
  // answered in time (given back) leaves it read-only too, and says so.
  if (startEditingWorkflow() == qoerr::kReplyTimeout) {
    setReadOnly(true);
    lockRefusal_ = refused;
    shownCopy_ = std::make_shared<CWorkflow>();
    DIZEzuAPI::sharedDIZEzuAPI().handleError(qoerr::kReplyTimeout, 0, UnansweredLockText(true));
  }
  if (!readOnly_) {
    generalTab_->setEnabled(true);
    setDocumentEdited(false);
  }
  refreshEverything();
  showLockOffer();
}

void QVLWorkflowEditorController::windowDidLoad() {
  loadWorkflowView();
  connect(workflowViewController_, &WorkflowViewController::selectedStepIDChanged, this,
          [this] { selectedStepChanged(); });
  adjustHorizontalDivider();
  if (readOnly_) applyReadOnly();
}

void QVLWorkflowEditorController::loadWorkflowView() {
  if (workflowViewController_) return;
  workflowViewController_ = new WorkflowViewController(workflowTargetView_);
  workflowViewController_->setIsInEditor(true);
  workflowTargetView_->layout()->addWidget(workflowViewController_);
  workflowViewController_->setAlternateColors(true);
  refreshEverything();
}

void QVLWorkflowEditorController::applyReadOnly() {
  generalTab_->setEnabled(false);
  for (auto& panel : panelViewControllers_) panel->setEnabled(false);
  showLockOffer();
}

void QVLWorkflowEditorController::refreshEverything() {
  refreshWorkflowView();
  refreshAllTabs();
}

void QVLWorkflowEditorController::refreshWorkflowName() {
  if (isJobWorkflow_) {
    theWorkflowName_ =
        Loc("CLIENT_STRING_JobNumber", "Job Number") + " " + std::to_string(theWorkflowID_);
  } else if (auto name = DIZEzuAPI::sharedDIZEzuAPI().editedWorkflowName(theWorkflowID_)) {
    theWorkflowName_ = *name;
  }
}

void QVLWorkflowEditorController::setWindowTitleFromName() {
  std::string title =
      isJobWorkflow_
          ? Loc("MCLIENT_STRING_EditJobWorkflowTitle", "Edit Job Workflow: ") + " " +
                std::to_string(theWorkflowID_)
          : Loc("MCLIENT_STRING_EditWorkflowTitle", "Edit Workflow: ") + " " + theWorkflowName_;
  if (readOnly_) {
    const std::string cause = lockRefusalCause();
    title += cause.empty() ? Loc("CLIENT_STRING_EditorReadOnlyFree", " (read only)")
                           : " (read only: " + cause + ")";
  }
  setWindowTitle(Text(title) + "[*]");
}

void QVLWorkflowEditorController::refreshWorkflowView() {
  refreshWorkflowName();
  if (workflowViewController_) {
    const std::optional<uint32_t> selected = workflowViewController_->retrieveSelectedStepID();
    {
      // The reload's own selection changes are not the user's.
      const QSignalBlocker quiet(workflowViewController_);
      if (isJobWorkflow_)
        workflowViewController_->refreshWithJobID(theWorkflowID_);
      else
        workflowViewController_->refreshWithWorkflowID(theWorkflowID_);
      if (selected) workflowViewController_->selectStepWithID(selected);
    }
    if (readOnly_) {
      const int count = static_cast<int>(workflowViewController_->workflowSteps().items.size());
      for (int i = 0; i < count; ++i) {
        if (QToolButton* attach = workflowViewController_->attachButtonOfItem(i))
          attach->setEnabled(false);
      }
    }
  }
  setWindowTitleFromName();
  adjustHorizontalDivider();
}

void QVLWorkflowEditorController::adjustHorizontalDivider() {
  if (!workflowViewController_ || !workflowTabsSplitView_) return;
  const int total = workflowTabsSplitView_->height();
  const int top =
      std::max(workflowViewController_->heightOfView(), WorkflowViewController::kItemHeight);
  const int bottom = std::max(total - top, tabView_->minimumSizeHint().height());
  workflowTabsSplitView_->setSizes({top, bottom});
}

void QVLWorkflowEditorController::endEditing() {
  // A field being edited gives its text to its control first.
  QWidget* focus = QApplication::focusWidget();
  if (focus && isAncestorOf(focus)) focus->clearFocus();
}

// ---- Tabs ------------------------------------------------------------------------------

void QVLWorkflowEditorController::refreshAllTabs() {
  if (isUpdatingTabs_) return;
  isUpdatingTabs_ = true;
  const int selected = tabView_->currentIndex();
  endEditing();
  while (tabView_->count() > 1) removeTabViewItem(tabView_->count() - 1);
  refreshShownCopy();
  if (workflowViewController_) {
    // The view's steps, each after its parent and its parent's earlier
    // children (the view lists them by the cells of its layout).
    std::vector<uint32_t> shown;
    for (const workflow::WorkflowItem& item : workflowViewController_->workflowSteps().items)
      if (item.stepId) shown.push_back(*item.stepId);
    for (uint32_t step : wfpanel::StepHandlesInTreeOrder(theWorkflowID_, isJobWorkflow_)) {
      if (std::find(shown.begin(), shown.end(), step) != shown.end()) addTabItemForStep(step);
    }
  }
  configureGeneralTab();
  isUpdatingTabs_ = false;
  tabView_->setCurrentIndex(std::min(selected, tabView_->count() - 1));
}

bool QVLWorkflowEditorController::isDescendantOf(std::optional<uint32_t> step,
                                                 uint32_t ancestor) const {
  if (!step) return false;
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  uint32_t handle = *step;
  // A tree holds at most 50 steps; the bound also ends a broken chain.
  for (int depth = 0; depth < 64 && handle != 0; ++depth) {
    const uint32_t parent =
        api.tabDataForWorkflow(theWorkflowID_, handle, isJobWorkflow_).parentHandle;
    if (parent == ancestor) return true;
    if (parent == handle) return false;
    handle = parent;
  }
  return false;
}

std::unique_ptr<QVL_EditorPanelController> QVLWorkflowEditorController::viewForTabType(
    int32_t panelType, uint32_t interfaceMode) {
  std::unique_ptr<QVL_EditorPanelController> panel =
      QVL_EditorPanelController::panelForTabType(panelType, interfaceMode);
  panel->setTheWorkflowID(theWorkflowID_);
  panel->setIsJobWorkflow(isJobWorkflow_);
  return panel;
}

void QVLWorkflowEditorController::addTabItemForStep(uint32_t stepHandle) {
  const StepTabData data =
      DIZEzuAPI::sharedDIZEzuAPI().tabDataForWorkflow(theWorkflowID_, stepHandle, isJobWorkflow_);
  std::unique_ptr<QVL_EditorPanelController> panel =
      viewForTabType(data.panelType, data.interfaceMode);
  panel->setTheStepID(stepHandle);
  panel->setEditorWindowController(this);
  panel->setShownCopy(shownCopy_);
  QVL_EditorPanelController* shown = panel.get();
  panelViewControllers_.push_back(std::move(panel));

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setProperty("stepHandle", QVariant::fromValue<uint32_t>(stepHandle));
  // After the parent's tab and the tabs of the parent's descendants, else
  // at the end.
  int at = tabView_->count();
  for (int i = 1; i < tabView_->count(); ++i) {
    if (TabStep(tabView_, i) != data.parentHandle || data.parentHandle == stepHandle) continue;
    at = i + 1;
    while (at < tabView_->count() && isDescendantOf(TabStep(tabView_, at), data.parentHandle)) ++at;
    break;
  }
  const QSignalBlocker quiet(tabView_);
  tabView_->insertTab(at, scroll, Text(data.label.value_or(std::string())));
  scroll->setWidget(shown->view());
  if (readOnly_) shown->setEnabled(false);
}

void QVLWorkflowEditorController::releasePanel(size_t index) {
  std::unique_ptr<QVL_EditorPanelController> panel = std::move(panelViewControllers_[index]);
  panelViewControllers_.erase(panelViewControllers_.begin() + static_cast<std::ptrdiff_t>(index));
  panel->detachFromEditor();
  panel->hide();
  panel->setParent(nullptr);
  // Its processTab() may be what asked for the rebuild: it goes after this
  // event.
  panel.release()->deleteLater();
}

void QVLWorkflowEditorController::removeTabViewItem(int index) {
  if (index <= 0 || index >= tabView_->count()) return;
  auto* scroll = qobject_cast<QScrollArea*>(tabView_->widget(index));
  QWidget* view = scroll ? scroll->widget() : nullptr;
  for (size_t i = panelViewControllers_.size(); i-- > 0;) {
    if (panelViewControllers_[i].get() == view) {
      scroll->takeWidget();
      releasePanel(i);
      break;
    }
  }
  const QSignalBlocker quiet(tabView_);
  tabView_->removeTab(index);
  if (scroll) scroll->deleteLater();
}

void QVLWorkflowEditorController::removeTabItemForStepID(uint32_t stepHandle) {
  for (int i = 1; i < tabView_->count(); ++i) {
    const QVariant id = tabView_->widget(i)->property("stepHandle");
    if (id.isValid() && id.toUInt() == stepHandle) {
      removeTabViewItem(i);
      tabView_->setCurrentIndex(0);
      return;
    }
  }
}

void QVLWorkflowEditorController::configureAllTabs() {
  refreshShownCopy();
  configureGeneralTab();
  // A panel's filling may rebuild the list: walk a copy of the pointers.
  std::vector<QPointer<QVL_EditorPanelController>> panels;
  for (auto& panel : panelViewControllers_) panels.emplace_back(panel.get());
  for (auto& panel : panels) {
    if (panel && !panel->isDetached()) panel->configureTab();
  }
}

QVL_EditorPanelController* QVLWorkflowEditorController::panelForStep(uint32_t stepHandle) const {
  for (const auto& panel : panelViewControllers_)
    if (panel->theStepID() == stepHandle) return panel.get();
  return nullptr;
}

// ---- Selection both ways -------------------------------------------------------------------

void QVLWorkflowEditorController::selectedStepChanged() {
  const bool wasUpdating = isUpdatingTabs_;
  isUpdatingTabs_ = true;
  int index = 0;
  if (const std::optional<uint32_t> step = workflowViewController_->selectedStepID()) {
    for (int i = 1; i < tabView_->count(); ++i) {
      const QVariant id = tabView_->widget(i)->property("stepHandle");
      if (id.isValid() && id.toUInt() == *step) index = i;
    }
  }
  tabView_->setCurrentIndex(index);
  isUpdatingTabs_ = wasUpdating;
}

void QVLWorkflowEditorController::tabSelected(int index) {
  if (isUpdatingTabs_ || !workflowViewController_) return;
  const QSignalBlocker quiet(workflowViewController_);
  if (index <= 0) {
    workflowViewController_->selectStepWithID(std::nullopt);
    return;
  }
  const QVariant id = tabView_->widget(index)->property("stepHandle");
  if (id.isValid()) workflowViewController_->selectStepWithID(id.toUInt());
}

// ---- Steps -----------------------------------------------------------------------------------

void QVLWorkflowEditorController::handleAddActionItem(const platform::Notification& n) {
  if (readOnly_ || closed_) return;
  // Only this editor's palettes (a job and a stored workflow may share the
  // number); a notification without a sender is taken by its "wfid".
  if (n.object && workflowViewController_) {
    const auto& palettes = workflowViewController_->actionViewControllers();
    if (std::find(palettes.begin(), palettes.end(), n.object) == palettes.end()) return;
  }
  const auto value = [&n](const char* key) {
    const auto it = n.userInfo.find(key);
    return it == n.userInfo.end() ? 0 : it->second;
  };
  addAction(static_cast<uint32_t>(value("tag")), static_cast<uint32_t>(value("steipid")),
            value("insert") != 0);
}

int QVLWorkflowEditorController::addAction(uint32_t actionId, uint32_t stepHandle, bool insert) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  uint32_t newStep = 0;
  const int result = api.addAction(actionId, static_cast<uint32_t>(theWorkflowID_), stepHandle,
                                   insert, &newStep, isJobWorkflow_);
  switch (result) {
    case 0:
      refreshWorkflowView();
      addTabItemForStep(newStep);
      setDocumentEdited(true);
      return 0;
    case 2:
      refreshWorkflowView();
      if (newStep != 0) addTabItemForStep(newStep);
      configureAllTabs();
      setDocumentEdited(true);
      return 2;
    case 1:
      refreshEverything();
      refreshWorkflowView();
      setDocumentEdited(true);
      return 0;
    default:
      api.handleError(result, 0);
      return result;
  }
}

bool QVLWorkflowEditorController::canDeleteSelectedStep() const {
  return !readOnly_ && workflowViewController_ && workflowViewController_->canRemoveSelectedStep();
}

void QVLWorkflowEditorController::deleteSelectedStep() {
  if (readOnly_ || !workflowViewController_) return;
  const uint32_t step = workflowViewController_->removeSelectedStep();
  if (step == 0) return;
  const int result = DIZEzuAPI::sharedDIZEzuAPI().removeStep(
      step, static_cast<uint32_t>(theWorkflowID_), isJobWorkflow_);
  if (result == 0) {
    removeTabItemForStepID(step);
    setDocumentEdited(true);
  }
  refreshEverything();
}

void QVLWorkflowEditorController::revertToSaved() {
  if (readOnly_) return;
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const int result = api.revertWorkflowToSaved(theWorkflowID_, isJobWorkflow_);
  if (result != 0) {
    api.handleError(result, 0);
    return;
  }
  refreshEverything();
  setDocumentEdited(false);
}

// ---- General tab -------------------------------------------------------------------------------

namespace {

wfrules::PopUp PopUpRecord(const ckit::PopUpButton& popUp) {
  wfrules::PopUp record;
  for (int i = 0; i < popUp.count(); ++i)
    record.items.emplace_back(Text(popUp.itemText(i)), popUp.ItemTag(i));
  record.selected = popUp.currentIndex();
  record.enabled = popUp.isEnabled();
  return record;
}

void ShowPopUp(ckit::PopUpButton& popUp, const wfrules::PopUp& record, bool fillItems) {
  const QSignalBlocker quiet(&popUp);
  if (fillItems) {
    popUp.RemoveAllItems();
    for (const auto& [title, tag] : record.items) popUp.AddItem(Text(title), tag);
  }
  popUp.SelectItemAtIndex(record.selected);
  popUp.setEnabled(record.enabled);
}

void ShowCheckBox(QCheckBox& box, const wfrules::CheckBox& record) {
  box.setChecked(record.on);
  box.setEnabled(record.enabled);
}

}  // namespace

void QVLWorkflowEditorController::sayReplacedChoice(const std::string& sentence) {
  if (readOnly_ || closed_ || sentence.empty()) return;
  if (saidNow_) saidNow_->push_back(sentence);
  if (std::find(choiceNotices_.begin(), choiceNotices_.end(), sentence) == choiceNotices_.end())
    choiceNotices_.push_back(sentence);
  QStringList lines;
  for (const std::string& line : choiceNotices_) lines << Text(line);
  choiceNoticeText_->setText(lines.join(QLatin1Char('\n')));
  choiceNoticeBar_->show();
  setDocumentEdited(true);
}

std::vector<std::string> QVLWorkflowEditorController::followWorkflowList() {
  std::vector<std::string> said;
  if (readOnly_ || closed_) return said;
  saidNow_ = &said;
  wfrules::GeneralTabControls controls;
  controls.sendToWorkflow = wfrules::CheckBox{};
  controls.workflowList = wfrules::PopUp{};
  controls.archive = wfrules::CheckBox{};
  controls.deleteWF = wfrules::RadioMatrix{};
  std::string replaced;
  DIZEzuAPI::sharedDIZEzuAPI().configureGeneralTab(theWorkflowID_, controls, isJobWorkflow_, true,
                                                   &replaced);
  showSendTo(controls, replaced);
  // A panel's filling may rebuild the list: walk a copy of the pointers.
  std::vector<QPointer<QVL_EditorPanelController>> panels;
  for (auto& panel : panelViewControllers_) panels.emplace_back(panel.get());
  for (auto& panel : panels)
    if (panel && !panel->isDetached()) panel->refreshWorkflowMenus();
  saidNow_ = nullptr;
  return said;
}

void QVLWorkflowEditorController::configureGeneralTab() {
  wfrules::GeneralTabControls controls{
      .workflowName = std::string(),
      // Its own state: a read-only window's disabled tab is not the pop-up's.
      .priority = wfrules::PopUp{.items = priorityItems_,
                                 .enabled = generalPriority_->isEnabledTo(generalTab_)},
      .getAhead = std::string(),
      .sendToWorkflow = wfrules::CheckBox{},
      .workflowList = wfrules::PopUp{},
      .archive = wfrules::CheckBox{},
      .deleteWF = wfrules::RadioMatrix{},
      .copyCount = std::string(),
      .disableOnError = wfrules::CheckBox{},
  };
  std::string replaced;
  DIZEzuAPI::sharedDIZEzuAPI().configureGeneralTab(theWorkflowID_, controls, isJobWorkflow_,
                                                   !readOnly_, &replaced);
  generalWorkflowName_->setText(Text(*controls.workflowName));
  generalWorkflowName_->setEnabled(!isJobWorkflow_);
  // The layout's items, and one for a stored value none of them has.
  ShowPopUp(*generalPriority_, *controls.priority, true);
  generalGetAhead_->setText(Text(*controls.getAhead));
  generalCopyCount_->setText(Text(*controls.copyCount));
  ShowCheckBox(*generalDisableOnJobError_, *controls.disableOnError);
  showSendTo(controls, replaced);
}

void QVLWorkflowEditorController::showSendTo(const wfrules::GeneralTabControls& controls,
                                             const std::string& replaced) {
  ShowCheckBox(*generalSendToWorkflow_, *controls.sendToWorkflow);
  ShowPopUp(*generalWorkflowList_, *controls.workflowList, true);
  ShowCheckBox(*generalArchive_, *controls.archive);
  generalDelete_->SelectTag(controls.deleteWF->selectedTag.value_or(0));
  generalDelete_->setEnabled(controls.deleteWF->enabled);
  // Never switched off or renamed without a word: the window is marked.
  sayReplacedChoice(replaced);
}

void QVLWorkflowEditorController::showWorkflowCopies() {
  // The copies alone: the other fields keep what they hold.
  wfrules::GeneralTabControls controls;
  controls.copyCount = std::string();
  DIZEzuAPI::sharedDIZEzuAPI().configureGeneralTab(theWorkflowID_, controls, isJobWorkflow_, false);
  generalCopyCount_->setText(Text(*controls.copyCount));
  for (auto& panel : panelViewControllers_)
    if (!panel->isDetached()) panel->showWorkflowCopies();
}

void QVLWorkflowEditorController::processGeneralTabActions(QWidget* sender) {
  if (readOnly_ || !sender) return;
  wfrules::GeneralTabControls controls;
  const int tag = ckit::TagOf(sender);
  switch (tag) {
    case kNameTag:
      controls.workflowName = Text(generalWorkflowName_->text());
      break;
    case kPriorityTag:
      controls.priority = PopUpRecord(*generalPriority_);
      break;
    case kGetAheadTag:
      controls.getAhead = Text(generalGetAhead_->text());
      break;
    case kSendToTag:
      controls.sendToWorkflow = wfrules::CheckBox{generalSendToWorkflow_->isChecked(), true};
      break;
    case kWorkflowListTag:
      controls.workflowList = PopUpRecord(*generalWorkflowList_);
      break;
    case kArchiveTag:
      controls.archive = wfrules::CheckBox{generalArchive_->isChecked(), true};
      break;
    case kDeleteTag: {
      wfrules::RadioMatrix matrix;
      const int selected = generalDelete_->SelectedTag();
      const QAbstractButton* cell = generalDelete_->ButtonWithTag(selected);
      if (cell && cell->isChecked()) matrix.selectedTag = selected;
      controls.deleteWF = matrix;
      break;
    }
    default:
      break;
  }
  controls.copyCount = Text(generalCopyCount_->text());
  controls.disableOnError = wfrules::CheckBox{generalDisableOnJobError_->isChecked(), true};
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // A number out of its field's range is refused, never cut or wrapped: the
  // fields show the workflow's values again. The copies held, as shown, pass
  // (also beyond that range), and are kept.
  const uint32_t held = api.workflowCopies(theWorkflowID_, isJobWorkflow_);
  if (const std::string why = wfrules::GeneralNumbersRefusal(controls, held); !why.empty()) {
    platform::ShowAlert(why, std::string(), Loc("UNIVERSAL_OK", "OK"));
    configureGeneralTab();
    return;
  }
  const int result = api.processGeneralTab(theWorkflowID_, controls, isJobWorkflow_);
  if (result == 0) return;
  if (result == 1) {
    if (tag == kNameTag) refreshWorkflowName();
    if (tag == kSendToTag) configureGeneralTab();
    if (tag == kCopyCountTag) showWorkflowCopies();
    setDocumentEdited(true);
    return;
  }
  api.handleError(result, 0);
}

bool QVLWorkflowEditorController::isValidWorkflow() {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // A send-to workflow deleted while the window was open: the window stays
  // for another choice.
  if (const std::string gone = api.sendToRefusal(theWorkflowID_, isJobWorkflow_); !gone.empty()) {
    api.handleError(DIZEzuAPI::kSendToWorkflowGone, 0, gone);
    return false;
  }
  if (isJobWorkflow_) return true;
  const int result = api.validateWorkflowName(theWorkflowName_, theWorkflowID_);
  if (result == 0) return true;
  // Said in the New Workflow sheet's words. A name the client encoding
  // cannot hold is kept empty in the workflow: the field still shows it and
  // says why.
  const std::string shown = Text(generalWorkflowName_->text());
  std::string why = shown.empty() ? std::string() : api.workflowNameRefusal(shown, theWorkflowID_);
  if (why.empty()) why = api.workflowNameRefusal(theWorkflowName_, theWorkflowID_);
  api.handleError(result, 0, why);
  return false;
}

// ---- Closing
// -------------------------------------------------------------------------------------

void QVLWorkflowEditorController::closeEvent(QCloseEvent* event) {
  if (closed_) {
    event->accept();
    return;
  }
  // The program's close (a log-out, the session's end) asks nothing and is
  // never refused: closing saves a valid workflow or only unlocks it.
  const bool byProgram = ckit::WindowRegistry::ClosedByProgram(this);
  if (!closeApproved_ && !byProgram) {
    // Its alerts' event loops may end the session and delete the window.
    QPointer<QVLWorkflowEditorController> self(this);
    const bool should = windowShouldClose();
    if (!self || !should) {
      event->ignore();
      return;
    }
  }
  windowWillClose(byProgram);
  event->accept();
}

bool QVLWorkflowEditorController::event(QEvent* event) {
  // The session ends while the alert that says the window stays is up: the
  // registry's close of the window is not taken (a close is under way), and
  // the window would go with the session and its changes unsaid. It closes
  // now as the program's close does, which says what never reached the
  // server.
  if (event->type() == QEvent::DynamicPropertyChange && operatorCloseAlert_ &&
      ckit::WindowRegistry::ClosedByProgram(this)) {
    operatorCloseAlert_ = false;
    // Its alert's loop may delete the window.
    const QPointer<QVLWorkflowEditorController> self(this);
    windowWillClose(true);
    if (!self) return true;
  }
  return QMainWindow::event(event);
}

std::string QVLWorkflowEditorController::WorkflowText() const {
  return isJobWorkflow_ ? "the workflow of job " + std::to_string(theWorkflowID_)
                        : "the workflow \"" + theWorkflowName_ + "\"";
}

std::string QVLWorkflowEditorController::UnconfirmedText() const {
  return "The server did not confirm the save and unlock of " + WorkflowText() + ".";
}

std::string QVLWorkflowEditorController::UnansweredLockText(bool windowStays) const {
  const std::string what = isJobWorkflow_
                               ? "Edit Job Workflow of job " + std::to_string(theWorkflowID_)
                               : "Edit Workflow \"" + theWorkflowName_ + "\"";
  return what + (windowStays ? ": the window stays read only" : ": the editor did not open") +
         ", and the lock the server may have given was given back. Try again.";
}

bool QVLWorkflowEditorController::windowShouldClose() {
  // Read only: nothing was locked, nothing can have changed.
  if (readOnly_) return true;
  endEditing();
  shouldWindowClose_ = false;
  // An alert's event loop may end the session and delete the window: after
  // each alert below, nothing of it is read.
  //
  // A workflow chosen in a menu and renamed or deleted since the menu was
  // filled: replaced or renamed now, said, and the window stays for the
  // operator to see, rather than saving what was not chosen.
  if (const std::vector<std::string> said = followWorkflowList(); !said.empty()) {
    std::string words;
    for (const std::string& sentence : said) words += sentence + " ";
    platform::ShowAlert(words + "The window stays open: check the choice, then close it again.",
                        std::string(), Loc("UNIVERSAL_OK", "OK"));
    return false;
  }
  if (!isValidWorkflow()) return false;
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const int result = api.unlockAndSaveWorkflow(theWorkflowID_, isJobWorkflow_, isNewWorkflow_,
                                               DIZEzuAPI::RefusedSave::kKeepEditing);
  if (DIZEzuAPI::neverReachedServer(result)) {
    // The save never reached the server: the window stays, still locked
    // and edited, and the next close sends it again. A server gone is not
    // said here: the session's end follows at once, says that the server
    // went and closes the window, naming what it drops.
    if (api.serverLossSaysIt(result)) return false;
    const QPointer<QVLWorkflowEditorController> self(this);
    operatorCloseAlert_ = true;
    api.handleError(result, 0, UnconfirmedText() + " The window stays open with the changes.");
    if (self) operatorCloseAlert_ = false;
    return false;
  }
  if (result != 0) return refusedSaveKeepsTheWindow(result);
  isWorkflowLocked_ = false;
  if (isJobWorkflow_ && isWindowModified()) {
    promptForReleasingJob();
    return false;
  }
  shouldWindowClose_ = true;
  return true;
}

bool QVLWorkflowEditorController::refusedSaveKeepsTheWindow(int32_t code) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  const ckit::AlertRequest question{
      .title = CErrorMessage::TextForCode(code) + " The server refused to save " + WorkflowText() +
               ". The window stays open with the changes, and this client keeps the workflow "
               "locked: mend what was refused and close the window again, or close it without "
               "saving to give the workflow back as the server holds it.",
      .message = std::to_string(code),
      .defaultButton = "Keep Editing",
      .alternateButton = "Close Without Saving",
  };
  const QPointer<QVLWorkflowEditorController> self(this);
  operatorCloseAlert_ = true;
  const int answer = ckit::CurrentPrompter().RunAlert(question);
  // The session may have ended under the alert, closing the window.
  if (!self || closed_) return false;
  operatorCloseAlert_ = false;
  if (answer != ckit::kAlertAlternate) return false;
  // Closed without saving: the workflow goes back to what the server holds
  // and its lock (the job's, for a job's workflow) is given back.
  const int result = api.unlockWorkflow(theWorkflowID_, isJobWorkflow_, isNewWorkflow_);
  if (result != 0 && !api.serverLossSaysIt(result)) {
    api.handleError(result, 0,
                    "The lock of " + WorkflowText() +
                        " was not given back; the window stays open. Close it to try again.");
    return false;
  }
  if (result != 0) return false;
  isWorkflowLocked_ = false;
  shouldWindowClose_ = true;
  return true;
}

void QVLWorkflowEditorController::promptForReleasingJob() {
  ckit::AlertRequest question{
      .title = Loc("CLIENT_STRING_RestartJobQuestion",
                   "Would you like to release the edited job to the next step?"),
      .message = std::string(),
      .defaultButton = Loc("CLIENT_DIALOG_DeleteFiles_Yes", "Yes"),
      .alternateButton = Loc("CLIENT_DIALOG_DeleteFiles_No", "No"),
  };
  QPointer<QVLWorkflowEditorController> self(this);
  ckit::CurrentPrompter().BeginAlertSheet(this, question, [self](int code, int64_t) {
    if (!self) return;
    self->releaseJobAfterEditing_ = code == ckit::kAlertDefault;
    self->closeApproved_ = true;
    // Closed from the event loop: the sheet may end inside this close.
    QTimer::singleShot(0, self, [self] {
      if (self) self->close();
    });
  });
}

void QVLWorkflowEditorController::windowWillClose(bool byProgram) {
  if (closed_) return;
  closed_ = true;
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // Said once the window is done with: an alert's event loop may end the
  // session and delete the window.
  struct Failure {
    int32_t code;
    std::string reason;
  };
  std::vector<Failure> failures;
  if (!readOnly_) {
    if (isWorkflowLocked_) {
      endEditing();
      if (isValidWorkflow()) {
        const bool edited = isWindowModified();
        const int result =
            api.unlockAndSaveWorkflow(theWorkflowID_, isJobWorkflow_, isNewWorkflow_);
        // The program's close (a log-out, the session's end) of changes that
        // never reached the server, or that it refused (the workflow is
        // given back as it holds it): not lost without a word.
        if (byProgram && edited && DIZEzuAPI::neverReachedServer(result))
          failures.push_back({result, UnconfirmedText() + " Its changes may be lost."});
        else if (byProgram && result != 0)
          failures.push_back({result, "The server refused to save " + WorkflowText() +
                                          "; its changes are lost, and it was given back."});
      } else {
        api.unlockWorkflow(theWorkflowID_, isJobWorkflow_, isNewWorkflow_);
      }
    }
    if (isJobWorkflow_) {
      api.sendClientMessageNotification(kJobChangedCommand, theWorkflowID_, 0, 0);
      if (releaseJobAfterEditing_) {
        struct NoSelection : JobSelection {
          std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
        } none;
        JobCommands commands(api, JobsTree::sharedJobsTree(), none);
        if (const int result = commands.releaseJobNumber(theWorkflowID_))
          failures.push_back({result, std::string()});
      }
    } else {
      api.sendClientMessageNotification(kWorkflowChangedCommand, theWorkflowID_, 1, 0);
    }
  }
  while (!panelViewControllers_.empty()) releasePanel(panelViewControllers_.size() - 1);
  for (const Failure& f : failures) {
    if (f.reason.empty())
      api.handleError(f.code, 0);
    else
      api.handleError(f.code, 0, f.reason);
  }
}
