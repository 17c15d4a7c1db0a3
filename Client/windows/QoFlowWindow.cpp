/*
 * Builds the Client's main window and connects it to the server facade: user commands go out
 * through JobCommands and the facade, and client messages come back as changes to the workflow
 * column, jobs outline and devices menu. The selected workflow filters the jobs tree, and the
 * selected rows decide what the workflow view shows. Menu and tool bar items share one list,
 * items_, whose states validation refreshes. Messages run on the main thread, and the selection
 * and tool bar work they cause waits for the end of their batch. Queued work reaches the
 * controller through alive_, which the destructor clears first.
 */
#include "Client/windows/QoFlowWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "Client/api/JobsTree.h"
#include "Client/api/PreferenceController.h"
#include "Client/kit/Commands.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/ObjectModels.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/SplitView.h"
#include "Client/kit/SystemServices.h"
#include "Client/kit/WaitCursor.h"
#include "Client/kit/WindowConventions.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/viewer/JobFileViewer.h"
#include "Client/windows/DeviceMonitor.h"
#include "Client/windows/JobInfo.h"
#include "Client/windows/JobSubmission.h"
#include "Client/windows/JobsOutline.h"
#include "Client/windows/JobsTableOutlineView.h"
#include "Client/windows/OutputOptions.h"
#include "Client/windows/ViewerProperties.h"
#include "Client/windows/WindowHooks.h"
#include "Client/windows/logic/MainWindowOpener.h"
#include "Client/workflow/ImageManager.h"
#include "Client/workflow/WorkflowViewController.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/alert/Alert.h"
#include "platform/mainqueue/MainQueue.h"

using mainwin::Action;
using mainwin::Surface;

// Cleared when the controller goes; work queued for the main thread looks
// at it there.
struct QoFlowWindowController::Alive {
  QoFlowWindowController* controller = nullptr;
};

namespace {

// Set by the constructor and cleared by the destructor only while it still names that controller,
// so one built before the old one goes is not forgotten.
QoFlowWindowController* gShared = nullptr;

// The four custom job fields are columns 5 to 8.
constexpr int kFirstFieldColumn = 5;
constexpr int kNameColumnWidth = 220;
constexpr int kStatusColumn = 2;

QString FlowText(const std::string& key, const std::string& english) {
  return ckit::Localized(key, english);
}

QString FlowText(const mainwin::Title& title) {
  return FlowText(title.key, title.english);
}

// Menu items carry their tags as the kit's controls do (ckit::TagOf).
void SetItemTag(QAction* item, int tag) {
  item->setProperty("ckitTag", tag);
}

// The main window: its close button goes through the controller.
class FlowMainWindow : public QMainWindow {
 public:
  explicit FlowMainWindow(std::function<void()> willClose) : willClose_(std::move(willClose)) {}

 protected:
  // The controller is told while the window still shows, and it cannot stop the close: the event
  // is accepted whatever the callback did.
  void closeEvent(QCloseEvent* event) override {
    if (willClose_) willClose_();
    event->accept();
  }

 private:
  std::function<void()> willClose_;
};

// The keys jobField1 to jobField4 are appended behind the default columns. setCustomFieldLabels
// addresses them as columns 5 to 8 through kFirstFieldColumn, which holds only while the default
// list has exactly five columns. The titles given here stand until the labels are read.
std::vector<ckit::Column> OutlineColumns() {
  std::vector<ckit::Column> columns = DefaultJobsOutlineColumns();
  for (int n = 1; n <= 4; ++n)
    columns.push_back(
        {.key = "jobField" + std::to_string(n), .title = QObject::tr("Field %1").arg(n)});
  return columns;
}

// The tag is the status filter's own constant. The click handler hands it to
// filterJobsTableByStatus, and statusButton finds the button by it, so two buttons must not share
// one.
QToolButton* StatusButton(const QString& title, const QIcon& icon, int tag, const char* name) {
  auto* button = new QToolButton;
  button->setObjectName(name);
  button->setText(title);
  button->setIcon(icon);
  button->setCheckable(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ckit::SetTag(button, tag);
  return button;
}

// The layout "QoFlowWindow": the workflow column beside the workflow view
// over the jobs outline, the status filters and the search field. The
// controller finds its outlets by name.
void BuildQoFlowWindow(QWidget* owner) {
  auto* column = new WorkflowColumnTableView;
  column->setObjectName("workflowsColumnView");
  column->setSelectionBehavior(QAbstractItemView::SelectRows);
  column->setSelectionMode(QAbstractItemView::SingleSelection);
  column->setEditTriggers(QAbstractItemView::NoEditTriggers);
  column->verticalHeader()->hide();
  column->horizontalHeader()->setStretchLastSection(true);
  column->setShowGrid(false);
  column->setMinimumWidth(150);

  auto* caption = new QLabel;
  caption->setObjectName("workflowCaption");
  QFont bold = caption->font();
  bold.setBold(true);
  caption->setFont(bold);
  auto* target = new QWidget;
  target->setObjectName("workflowTargetView");
  auto* targetLayout = new QVBoxLayout(target);
  targetLayout->setContentsMargins(0, 0, 0, 0);
  targetLayout->addWidget(caption);

  auto* outline = new JobsTableOutlineView;
  outline->setObjectName("jobsOutlineView");
  auto* filters = new QHBoxLayout;
  // BuildWindow looks the four filter buttons up by the object names given here, spelled letter
  // for letter. A name changed on one side alone is no longer found.
  filters->addWidget(StatusButton(QObject::tr("Complete"),
                                  ckit::ThemedIcon("emblem-default", QStyle::SP_DialogApplyButton),
                                  DIZEzuAPI::kFilterComplete, "jobsCompleteFilterButton"));
  filters->addWidget(StatusButton(QObject::tr("Running"),
                                  ckit::ThemedIcon("media-playback-start", QStyle::SP_MediaPlay),
                                  DIZEzuAPI::kFilterRunning, "jobsRuningFilterButton"));
  filters->addWidget(StatusButton(QObject::tr("Paused"),
                                  ckit::ThemedIcon("media-playback-pause", QStyle::SP_MediaPause),
                                  DIZEzuAPI::kFilterPaused, "jobsPausedFilterButton"));
  filters->addWidget(StatusButton(QObject::tr("Stopped"),
                                  ckit::ThemedIcon("media-playback-stop", QStyle::SP_MediaStop),
                                  DIZEzuAPI::kFilterStopped, "jobsStoppedFilterButton"));
  filters->addStretch(1);
  auto* search = new QLineEdit;
  search->setObjectName("jobsSearchField");
  search->setPlaceholderText(QObject::tr("Search"));
  search->setClearButtonEnabled(true);
  search->addAction(ckit::ThemedIcon("edit-find", QStyle::SP_FileDialogContentsView),
                    QLineEdit::LeadingPosition);
  search->setMinimumWidth(180);
  filters->addWidget(search);

  auto* jobs = new QWidget;
  auto* jobsLayout = new QVBoxLayout(jobs);
  jobsLayout->setContentsMargins(0, 0, 0, 0);
  jobsLayout->addWidget(outline, 1);
  jobsLayout->addLayout(filters);

  auto* stacked = new QSplitter(Qt::Vertical);
  stacked->setObjectName("workflowJobsSplitView");
  stacked->addWidget(target);
  stacked->addWidget(jobs);
  // adjustHorizontalDivider hides the workflow view by giving its pane the size 0, which a
  // splitter grants only to a collapsible pane. The jobs pane below is not collapsible, so it
  // cannot be dragged away.
  stacked->setCollapsible(0, true);
  stacked->setCollapsible(1, false);
  stacked->setStretchFactor(1, 1);

  auto* sideBySide = new ckit::SplitView(Qt::Horizontal);
  sideBySide->setObjectName("workflowColumnSplitView");
  sideBySide->AddPane(column);
  sideBySide->AddPane(stacked);
  sideBySide->setStretchFactor(1, 1);
  // Starting widths that add up to the 1000 pixels BuildWindow resizes the window to. Through the
  // stretch factor, width gained later goes to the right-hand pane.
  sideBySide->setSizes({200, 800});

  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(6, 6, 6, 6);
  layout->addWidget(sideBySide);
}

// The Jobs menu's, the context menu's and the tool bar's Cancel.
QIcon CancelIcon() {
  return ckit::ThemedIcon("process-stop", QStyle::SP_BrowserStop);
}

}  // namespace

// ---- Creation ---------------------------------------------------------------------------

QoFlowWindowController::QoFlowWindowController(MainWindowDelegate delegate)
    : theDIZEzuAPI(DIZEzuAPI::sharedDIZEzuAPI()),
      delegate_(std::move(delegate)),
      alive_(std::make_shared<Alive>(Alive{this})),
      outline_(std::make_unique<JobsOutline>(JobsTree::sharedJobsTree(), OutlineColumns())),
      commands_(theDIZEzuAPI, JobsTree::sharedJobsTree(), *this) {
  // From here Shared() answers this controller although its window does not exist yet. BuildWindow
  // and windowDidLoad, at the end of the constructor, complete it.
  gShared = this;
  // The Viewer's remote control holds the main thread while it waits for
  // the Viewer (up to seconds for one starting, busy or silent).
  commands_.setOpener([open = MainWindowFileOpener(theDIZEzuAPI, [](const std::string& url) {
                         return ckit::SystemServices::Current().OpenURL(url);
                       })](uint32_t type, const std::vector<const Job*>& jobs) {
    const ckit::WaitCursor wait;
    return open(type, jobs);
  });
  commands_.setBeep([] { ckit::CurrentPrompter().Beep(); });
  // A deleted job's pages leave the Viewer.
  JobsTree::sharedJobsTree().setJobRemovedCall([](int32_t job) {
    const ckit::WaitCursor wait;
    QVLJobFileViewer::JobDeleted(job);
  });

  // Client messages: handed to the main thread, the poster waiting.
  observer_ = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [alive = alive_](const platform::Notification& n) {
        // A key the message does not carry reads as 0. The four numbers are copied into the
        // closure below, which then needs nothing of the notification itself.
        const auto value = [&](const char* key) {
          const auto it = n.userInfo.find(key);
          return it == n.userInfo.end() ? 0 : static_cast<int32_t>(it->second);
        };
        const int32_t id = value(kClientMessageIdKey);
        const int32_t object = value(kClientMessageObjectKey);
        const int32_t data1 = value(kClientMessageData1Key);
        const int32_t data2 = value(kClientMessageData2Key);
        platform::RunOnMain(
            [alive, id, object, data1, data2] {
              // Looked at on the main thread, where the controller is also destroyed, so it cannot
              // go between this test and the call. A message that arrives after the destructor ran
              // is dropped.
              if (alive->controller)
                alive->controller->performClientMessageDispatch(id, object, data1, data2);
            },
            true);
      });
  // A batch's end: after its messages, in the main thread's order, with
  // nobody waiting (a main thread that waits for the synchronisation thread,
  // as a log-in does, must not find that thread waiting for it).
  batchEndObserver_ = platform::NotificationCenter::Local().AddObserver(
      kClientMessagesEndName, [alive = alive_](const platform::Notification&) {
        platform::RunOnMain(
            [alive] {
              if (alive->controller) alive->controller->finishMessageBatch();
            },
            false);
      });
  ckit::SystemServices::Current().SetWillSleepHook([alive = alive_] {
    if (alive->controller) alive->controller->handleSleepNotification();
  });
  // performDisconnectedQuit sets this mark on the shared facade, which outlives the window. A new
  // main window has to start without it.
  theDIZEzuAPI.setAppDisconnectedQuitting(false);

  BuildWindow();
  windowDidLoad();
}

// The order matters. Clearing alive_ first turns work still queued into nothing, and the shared
// centre, tree and services must lose their hooks into this object. The toggling thread uses the
// controller, so it is joined while the members still exist. windowWillClose reads the selected
// workflow from the column, so it runs before the window, which owns the column, is deleted.
QoFlowWindowController::~QoFlowWindowController() {
  alive_->controller = nullptr;
  platform::NotificationCenter::Local().RemoveObserver(observer_);
  platform::NotificationCenter::Local().RemoveObserver(batchEndObserver_);
  JobsTree::sharedJobsTree().setJobRemovedCall(nullptr);
  ckit::SystemServices::Current().SetWillSleepHook(nullptr);
  if (togglingThread_.joinable()) togglingThread_.join();
  if (gShared == this) gShared = nullptr;
  if (window_) {
    if (!closed_) windowWillClose();
    delete window_.data();
  }
}

QoFlowWindowController* QoFlowWindowController::Shared() {
  return gShared;
}

QWidget* QoFlowWindowController::Window() {
  return window_;
}

void QoFlowWindowController::BuildWindow() {
  // The callback holds a plain pointer to this controller. That works because the destructor
  // deletes the window, so the window does not outlive it.
  auto* window = new FlowMainWindow([this] { windowClosing(); });
  window_ = window;
  window->setObjectName(kLayoutName);
  // Closing this window must not end the application by itself: after a log-out the delegate goes
  // on, and a quit is asked for through delegate_.quit.
  window->setAttribute(Qt::WA_QuitOnClose, false);
  auto* central = new QWidget;
  if (!ckit::LayoutRegistry::Has(kLayoutName))
    ckit::LayoutRegistry::Register(kLayoutName, BuildQoFlowWindow);
  ckit::LayoutRegistry::Build(kLayoutName, central);
  window->setCentralWidget(central);

  workflowsColumnView_ = central->findChild<QTableView*>("workflowsColumnView");
  workflowJobsSplitView_ = central->findChild<QSplitter*>("workflowJobsSplitView");
  workflowTargetView_ = central->findChild<QWidget*>("workflowTargetView");
  jobsOutlineView_ = central->findChild<JobsTableOutlineView*>("jobsOutlineView");
  jobsSearchField_ = central->findChild<QLineEdit*>("jobsSearchField");
  for (const char* name : {"jobsCompleteFilterButton", "jobsRuningFilterButton",
                           "jobsPausedFilterButton", "jobsStoppedFilterButton"})
    statusButtons_.push_back(central->findChild<QToolButton*>(name));

  // The workflow column.
  workflowsModel_ =
      new ckit::ArrayModel(&workflowsController_,
                           {{.key = mainwin::kWorkflowSortKey,
                             .title = QObject::tr("Workflows"),
                             .icon =
                                 [](const ckit::BoundObject& object) {
                                   // The cast is unchecked. It requires workflowsController_ to
                                   // hold nothing but WorkflowObj objects, which is what
                                   // resyncWorkflowColumn puts there.
                                   return QVLImageManager::SharedQVLImageManager().ImageFromID(
                                       static_cast<const WorkflowObj&>(object).wfIcon);
                                 }}},
                           window);
  workflowsController_.SetSortDescriptors({{mainwin::kWorkflowSortKey, true}});
  workflowsColumnView_->setModel(workflowsModel_);
  // Files and jobs dropped on a row go to that row's workflow.
  submission_ = new JobSubmission(theDIZEzuAPI, commands_, window);
  if (auto* column = dynamic_cast<WorkflowColumnTableView*>(workflowsColumnView_)) {
    // Answers the id of the workflow in that row, or -1 for a row without one, the same value
    // getSelectedWorkflowID gives for no selection.
    column->setDropTarget(submission_, [this](int row) {
      const auto* object = dynamic_cast<const WorkflowObj*>(workflowsModel_->ObjectAt(row));
      return object ? object->workflowID : -1;
    });
  }
  connect(workflowsColumnView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] {
            // ColumnChanged clears and restores the selection while it rearranges the list.
            // Without this test each of those steps would filter the jobs again and rebuild the
            // whole tree.
            if (!quietSelection_) workflowSelectionDidChange();
          });
  connect(workflowsColumnView_, &QAbstractItemView::doubleClicked, this,
          [this] { doubleClickWorkflowColumn(); });

  // The jobs outline.
  outline_->attach(*jobsOutlineView_);
  // The name column keeps room for a job's name however many columns the
  // server's fields add (a stretched first column shrank to nothing then);
  // the last column takes what is left over.
  jobsOutlineView_->header()->setStretchLastSection(true);
  jobsOutlineView_->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  jobsOutlineView_->setColumnWidth(0, kNameColumnWidth);
  jobsOutlineView_->setColumnWidth(1, 60);
  // A running job's status names its step ("Running (50%) - Output"): room
  // for such a text from the outline's own font, at any screen scale.
  const QString runningStatus = QStringLiteral("Running (100%) - Output");
  // The sample text carries the widest percentage, and 24 pixels are added as margin: a text 150
  // pixels wide gives a column of 174.
  const int statusWidth = jobsOutlineView_->fontMetrics().horizontalAdvance(runningStatus) + 24;
  jobsOutlineView_->setColumnWidth(kStatusColumn, statusWidth);
  jobsOutlineView_->sortByColumn(0, Qt::AscendingOrder);
  // This and the reset connection below go to the selection model and model the view has now, so
  // the outline must have been attached to the view before.
  connect(jobsOutlineView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { outlineSelectionDidChange(); });
  // A rebuild (a filter or search change, a resynchronisation) empties the
  // selection without a selection change: the commands, the tool bar and
  // the workflow view follow what is shown all the same.
  connect(jobsOutlineView_->model(), &QAbstractItemModel::modelReset, this,
          [this] { outlineSelectionDidChange(); });
  connect(jobsOutlineView_, &QAbstractItemView::doubleClicked, this,
          [this] { doubleClickJobsTable(); });
  ckit::ShowCutTextsAsToolTips(jobsOutlineView_);
  ckit::ShowCutTextsAsToolTips(workflowsColumnView_);
  connect(jobsOutlineView_, &JobsTableOutlineView::aboutToShowContextMenu, this,
          [this] { validateItems(); });

  // Filters.
  for (QToolButton* button : statusButtons_) {
    // clicked comes from the user and not from setChecked, so clearJobsSearchFilter can release
    // all four buttons without a rebuild for each one.
    connect(button, &QToolButton::clicked, this,
            [this, button](bool on) { filterJobsTableByStatus(ckit::TagOf(button), on); });
  }
  // textEdited is not sent for clear or setText, so emptying the field from code does not filter
  // again. Return runs the same filter on the text as it stands.
  connect(jobsSearchField_, &QLineEdit::textEdited, this,
          [this] { filterJobsTableBySearchString(); });
  connect(jobsSearchField_, &QLineEdit::returnPressed, this,
          [this] { filterJobsTableBySearchString(); });

  BuildMenus();
  BuildContextMenu();
  BuildToolbar();
  BuildNewWorkflowSheet();
  window->resize(1000, 700);
  // At a device pixel ratio of 2 that is more than many screens hold.
  ckit::PlaceInsideScreen(window);
}

// Gives an item one rule for two uses: canRun asks StateOf with the item's kind, and the entry in
// items_ lets validateItems apply the same answer to how the item looks. An item kept out of
// items_ would not be reached by validation. Context menu items come through here too and count as
// menu items.
QAction* QoFlowWindowController::AddItem(QMenu* menu, Action kind, const QString& title,
                                         std::function<void()> run, const QKeySequence& shortcut,
                                         const QIcon& icon) {
  auto* action = ckit::AddCommand(
      menu, {.title = title,
             .run = std::move(run),
             .canRun = [this, kind] { return StateOf(kind, Surface::kMenu, *this).enabled; },
             .shortcut = shortcut,
             .icon = icon});
  items_.push_back({action, kind, Surface::kMenu});
  return action;
}

void QoFlowWindowController::BuildMenus() {
  QMenuBar* bar = window_->menuBar();
  // What an item may do also depends on things that change without a selection change, such as a
  // job's state, so the items are checked as the menu opens. Context menus do not go through this
  // and are checked by other means.
  const auto track = [this](QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this] { validateItems(); });
  };

  QMenu* file = bar->addMenu(QObject::tr("&File"));
  track(file);
  AddItem(
      file, Action::kNewJob, QObject::tr("New Job…"), [this] { fileNewJob(); },
      QKeySequence(Qt::CTRL | Qt::Key_N), ckit::ThemedIcon("document-new", QStyle::SP_FileIcon));
  file->addSeparator();
  AddItem(
      file, Action::kOther, QObject::tr("Log Out"),
      [this] {
        // The delegate closes and destroys this window: not inside its own
        // menu's call.
        if (delegate_.logOut)
          QMetaObject::invokeMethod(qApp, delegate_.logOut, Qt::QueuedConnection);
      },
      {}, ckit::ThemedIcon("system-log-out", QStyle::SP_DialogCancelButton));
  QAction* quit = AddItem(
      file, Action::kOther, QObject::tr("Quit"),
      [this] {
        // Queued on the application with a copy of the function, as for Log Out: it runs from the
        // event loop after the menu's call has returned, and does not need this controller to be
        // there still.
        if (delegate_.quit) QMetaObject::invokeMethod(qApp, delegate_.quit, Qt::QueuedConnection);
      },
      QKeySequence(Qt::CTRL | Qt::Key_Q),
      ckit::ThemedIcon("application-exit", QStyle::SP_DialogCloseButton));
  quit->setMenuRole(QAction::QuitRole);
  // The session's windows share this menu bar: the quit is asked for from
  // any of them.
  quit->setShortcutContext(Qt::ApplicationShortcut);

  QMenu* edit = bar->addMenu(QObject::tr("&Edit"));
  track(edit);
  AddItem(
      edit, Action::kDelete, QObject::tr("Delete"), [this] { deleteSelectedJobs(); },
      QKeySequence::Delete, ckit::IconFor(ckit::CommandIcon::kDelete));

  viewMenu_ = bar->addMenu(QObject::tr("&View"));
  ckit::SetTag(viewMenu_, mainwin::kViewMenuTag);
  track(viewMenu_);
  QAction* allJobs = AddItem(
      viewMenu_, Action::kViewAllJobs, QObject::tr("All Jobs"), [this] { viewAllJobs(); }, {},
      ckit::ThemedIcon("view-list-details", QStyle::SP_FileDialogListView));
  // ApplyState writes the rule's checked state only to checkable actions, so without this the item
  // would show no mark.
  allJobs->setCheckable(true);
  AddItem(
      viewMenu_, Action::kViewerOptions, QObject::tr("Viewer Options…"),
      [this] { openViewerProperties(); }, {},
      ckit::ThemedIcon("preferences-system", QStyle::SP_FileDialogDetailedView));
  devicesMenu_ = viewMenu_->addMenu(ckit::ThemedIcon("printer", QStyle::SP_DriveNetIcon),
                                    QObject::tr("Devices"));
  ckit::SetTag(devicesMenu_, mainwin::kDevicesItemTag);
  // A submenu makes its own action and so does not pass through AddItem. It is put into items_ by
  // hand, here and for Priority, Restart and Copy, so that it is enabled and disabled like the
  // rest.
  items_.push_back({devicesMenu_->menuAction(), Action::kOpenDevice, Surface::kMenu});

  jobsMenu_ = bar->addMenu(QObject::tr("&Jobs"));
  ckit::SetTag(jobsMenu_, mainwin::kJobsMenuTag);
  track(jobsMenu_);
  // The title for 0 is only a start. When the rule for this kind supplies a title, ApplyState
  // replaces the text at each validation, as it does for the flag and enable items.
  AddItem(
      jobsMenu_, Action::kOpenFiles, FlowText(mainwin::OpenTitle(0)),
      [this] { openSelectedFiles(); }, QKeySequence(Qt::CTRL | Qt::Key_O),
      ckit::IconFor(ckit::CommandIcon::kOpen));
  AddItem(
      jobsMenu_, Action::kJobInfo, QObject::tr("Job Info…"), [this] { jobInfoSelectedJobs(); },
      QKeySequence(Qt::CTRL | Qt::Key_I), ckit::IconFor(ckit::CommandIcon::kInfo));
  AddItem(
      jobsMenu_, Action::kOutputOptions, QObject::tr("Output Options…"),
      [this] { jobOutputOptionsSelectedJobs(); }, {},
      ckit::ThemedIcon("document-print", QStyle::SP_FileDialogDetailedView));
  AddItem(
      jobsMenu_, Action::kRemapInk, QObject::tr("Remap Ink…"),
      [this] { jobRemapInkSelectedJobs(); }, {},
      ckit::ThemedIcon("applications-graphics", QStyle::SP_DesktopIcon));
  AddItem(
      jobsMenu_, Action::kEditJobWorkflow, QObject::tr("Edit Job Workflow…"),
      [this] { editSelectedJobsWorkflow(); }, {},
      ckit::ThemedIcon("document-edit", QStyle::SP_FileDialogInfoView));
  AddItem(
      jobsMenu_, Action::kGraphicMerge, QObject::tr("Graphic Merge Layout…"),
      [this] { editSelectedJobsGraphicMerge(); }, {},
      ckit::ThemedIcon("web-browser", QStyle::SP_DirLinkIcon));
  jobsMenu_->addSeparator();
  AddItem(
      jobsMenu_, Action::kReleaseJobs, QObject::tr("Release"), [this] { releaseSelectedJobs(); },
      {}, ckit::IconFor(ckit::CommandIcon::kResume));
  AddItem(
      jobsMenu_, Action::kPauseJobs, QObject::tr("Pause"), [this] { pauseSelectedJobs(); }, {},
      ckit::IconFor(ckit::CommandIcon::kPause));
  AddItem(
      jobsMenu_, Action::kCancelJobs, QObject::tr("Cancel"), [this] { cancelSelectedJobs(); }, {},
      CancelIcon());
  AddItem(
      jobsMenu_, Action::kDeleteJobs, QObject::tr("Delete Jobs"), [this] { deleteSelectedJobs(); },
      {}, ckit::IconFor(ckit::CommandIcon::kDelete));
  AddItem(
      jobsMenu_, Action::kFlagJobs, FlowText(mainwin::FlagTitle(false)),
      [this] { flagSelectedJobs(); }, {},
      ckit::ThemedIcon("emblem-important", QStyle::SP_MessageBoxWarning));
  priorityMenu_ = jobsMenu_->addMenu(ckit::ThemedIcon("view-sort-descending", QStyle::SP_ArrowUp),
                                     QObject::tr("Priority"));
  ckit::SetTag(priorityMenu_, mainwin::kPriorityItemTag);
  SetItemTag(priorityMenu_->menuAction(), mainwin::kPriorityItemTag);
  items_.push_back({priorityMenu_->menuAction(), Action::kPriority, Surface::kMenu});
  // The tags 1, 3 and 5 are not sent as they are: prioritySelectedJobs passes the tag through
  // PriorityValue, which yields the value to send or none.
  for (const auto& [tag, title] : std::vector<std::pair<int, QString>>{
           {1, QObject::tr("Low")}, {3, QObject::tr("Normal")}, {5, QObject::tr("High")}}) {
    QAction* item = priorityMenu_->addAction(title);
    SetItemTag(item, tag);
    connect(item, &QAction::triggered, this,
            [this, priority = tag] { prioritySelectedJobs(priority); });
  }
  AddItem(
      jobsMenu_, Action::kSendFiles, QObject::tr("Send File"), [this] { sendFileSelectedFiles(); },
      {}, ckit::ThemedIcon("mail-send", QStyle::SP_ArrowForward));
  AddItem(
      jobsMenu_, Action::kReleasePages, QObject::tr("Release Page"),
      [this] { releasePageSelectedPGBs(); }, {},
      ckit::ThemedIcon("go-next", QStyle::SP_MediaSeekForward));
  // This menu and Copy stay empty here. updateWorkflowMenus fills them, with their counterparts in
  // the context menu and tool bar, once the workflow list has been read.
  restartMenu_ =
      jobsMenu_->addMenu(ckit::IconFor(ckit::CommandIcon::kRefresh), QObject::tr("Restart"));
  ckit::SetTag(restartMenu_, mainwin::kRestartItemTag);
  SetItemTag(restartMenu_->menuAction(), mainwin::kRestartItemTag);
  items_.push_back({restartMenu_->menuAction(), Action::kRestartJobs, Surface::kMenu});
  copyMenu_ = jobsMenu_->addMenu(ckit::ThemedIcon("edit-copy", QStyle::SP_FileLinkIcon),
                                 QObject::tr("Copy"));
  ckit::SetTag(copyMenu_, mainwin::kCopyItemTag);
  SetItemTag(copyMenu_->menuAction(), mainwin::kCopyItemTag);
  items_.push_back({copyMenu_->menuAction(), Action::kCopyJobs, Surface::kMenu});

  QMenu* workflow = bar->addMenu(QObject::tr("&Workflow"));
  workflowMenu_ = workflow;
  track(workflow);
  AddItem(
      workflow, Action::kNewWorkflow, QObject::tr("New Workflow…"),
      [this] { createNewWorkflowName(); }, {}, ckit::IconFor(ckit::CommandIcon::kAdd));
  AddItem(
      workflow, Action::kEditWorkflow, QObject::tr("Edit Workflow…"),
      [this] { editSelectedWorkflow(); }, {},
      ckit::ThemedIcon("document-edit", QStyle::SP_FileDialogInfoView));
  AddItem(
      workflow, Action::kDuplicateWorkflow, QObject::tr("Duplicate Workflow"),
      [this] { duplicateWorkflow(); }, {}, ckit::ThemedIcon("edit-copy", QStyle::SP_FileLinkIcon));
  AddItem(
      workflow, Action::kDeleteWorkflow,
      FlowText("CLIENT_MENU_DeleteWorkflow", "Delete Workflow..."), [this] { deleteWorkflow(); },
      {}, ckit::IconFor(ckit::CommandIcon::kRemove));
  AddItem(
      workflow, Action::kToggleWorkflow, FlowText(mainwin::EnableWorkflowTitle(true)),
      [this] { toggleWorkflowEnabled(); }, {},
      ckit::ThemedIcon("system-run", QStyle::SP_DialogYesButton));
  workflow->addSeparator();
  AddItem(
      workflow, Action::kEnableAllWorkflows, QObject::tr("Enable All Workflows"),
      [this] { enableAllWorkflows(); }, {},
      ckit::ThemedIcon("media-playback-start", QStyle::SP_MediaPlay));
  AddItem(
      workflow, Action::kDisableAllWorkflows, QObject::tr("Disable All Workflows"),
      [this] { disableAllWorkflows(); }, {},
      ckit::ThemedIcon("media-playback-stop", QStyle::SP_MediaStop));

  QMenu* help = bar->addMenu(QObject::tr("&Help"));
  AddItem(
      help, Action::kOther, QObject::tr("About Orrindel Client"),
      [] {
        ckit::AlertRequest about;
        about.title = "About Orrindel Client";
        about.message = "Orrindel Client, the job client of DIR Everore.";
        about.style = ckit::AlertStyle::kInformational;
        ckit::CurrentPrompter().RunAlert(about);
      },
      {}, ckit::ThemedIcon("help-about", QStyle::SP_MessageBoxInformation));
}

// Has to run after BuildMenus, because the workflow column borrows the Workflow menu made there.
// The items of the jobs menu are checked when the outline announces that it is about to open the
// menu, not by the tracking the menu bar uses.
void QoFlowWindowController::BuildContextMenu() {
  jobsTableContextMenu_ = new QMenu(window_);
  jobsTableContextMenu_->setObjectName("jobsTableContextMenu");
  QMenu* m = jobsTableContextMenu_;
  AddItem(
      m, Action::kOpenFiles, FlowText(mainwin::OpenTitle(0)), [this] { openSelectedFiles(); }, {},
      ckit::IconFor(ckit::CommandIcon::kOpen));
  AddItem(
      m, Action::kJobInfo, QObject::tr("Job Info…"), [this] { jobInfoSelectedJobs(); }, {},
      ckit::IconFor(ckit::CommandIcon::kInfo));
  m->addSeparator();
  AddItem(
      m, Action::kReleaseJobs, QObject::tr("Release"), [this] { releaseSelectedJobs(); }, {},
      ckit::IconFor(ckit::CommandIcon::kResume));
  AddItem(
      m, Action::kPauseJobs, QObject::tr("Pause"), [this] { pauseSelectedJobs(); }, {},
      ckit::IconFor(ckit::CommandIcon::kPause));
  AddItem(
      m, Action::kCancelJobs, QObject::tr("Cancel"), [this] { cancelSelectedJobs(); }, {},
      CancelIcon());
  AddItem(
      m, Action::kDeleteJobs, QObject::tr("Delete Jobs"), [this] { deleteSelectedJobs(); }, {},
      ckit::IconFor(ckit::CommandIcon::kDelete));
  contextRestartMenu_ =
      m->addMenu(ckit::IconFor(ckit::CommandIcon::kRefresh), QObject::tr("Restart"));
  ckit::SetTag(contextRestartMenu_, mainwin::kRestartItemTag);
  items_.push_back({contextRestartMenu_->menuAction(), Action::kRestartJobs, Surface::kMenu});
  contextCopyMenu_ =
      m->addMenu(ckit::ThemedIcon("edit-copy", QStyle::SP_FileLinkIcon), QObject::tr("Copy"));
  ckit::SetTag(contextCopyMenu_, mainwin::kCopyItemTag);
  items_.push_back({contextCopyMenu_->menuAction(), Action::kCopyJobs, Surface::kMenu});
  jobsOutlineView_->setContextMenu(jobsTableContextMenu_);
  // The workflow column's context menu is the Workflow menu: its items are
  // checked as it opens, whichever way it opens.
  if (auto* column = dynamic_cast<WorkflowColumnTableView*>(workflowsColumnView_))
    column->setContextMenu(workflowMenu_);
}

void QoFlowWindowController::BuildToolbar() {
  windowToolbar_ = window_->addToolBar(QObject::tr("Tool Bar"));
  windowToolbar_->setObjectName("windowToolbar");
  windowToolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  windowToolbar_->setMovable(false);
  // Works as AddItem does, but asks and records the rule for the tool bar's surface, where the
  // same kind of command can have another state. The tool bar owns the action.
  const auto add = [this](Action kind, const QString& title, const QIcon& icon,
                          std::function<void()> run) {
    auto* action = new ckit::CommandAction(
        {.title = title,
         .run = std::move(run),
         .canRun = [this, kind] { return StateOf(kind, Surface::kToolbar, *this).enabled; },
         .icon = icon},
        windowToolbar_);
    windowToolbar_->addAction(action);
    items_.push_back({action, kind, Surface::kToolbar});
    return action;
  };
  allJobsToolbarItem_ = add(Action::kViewAllJobs, QObject::tr("All Jobs"),
                            ckit::ThemedIcon("view-list-details", QStyle::SP_FileDialogListView),
                            [this] { viewAllJobs(); });
  allJobsToolbarItem_->setObjectName(mainwin::kAllJobsToolbarItem);
  allJobsToolbarItem_->setCheckable(true);
  windowToolbar_->addSeparator();

  // Restart and Copy: the button itself acts with its own tag, its menu
  // lists the workflows.
  const auto pullDown = [&](Action kind, const QString& title, const QIcon& icon, int32_t tag,
                            QMenu*& menu, const char* name) {
    // A click on the button itself passes the item's own tag, not a workflow's id. RestartTarget
    // and CopyTarget decide what that means, and entries picked from the menu pass an id instead.
    QAction* action = add(kind, title, icon, [this, kind, tag] {
      if (kind == Action::kRestartJobs)
        restartSelectedJobs(tag);
      else
        copySelectedJobs(tag);
    });
    SetItemTag(action, tag);
    // `menu` refers to the caller's member, so this stores the new menu where updateWorkflowMenus
    // will fill it.
    menu = new QMenu(window_);
    menu->setObjectName(name);
    action->setMenu(menu);
    // The button exists only once the action has been added to the tool bar, which `add` did. This
    // mode splits it, so that a click runs the command and the arrow beside it opens the menu.
    if (auto* button = qobject_cast<QToolButton*>(windowToolbar_->widgetForAction(action)))
      button->setPopupMode(QToolButton::MenuButtonPopup);
  };
  pullDown(Action::kRestartJobs, QObject::tr("Restart"), ckit::IconFor(ckit::CommandIcon::kRefresh),
           mainwin::kRestartItemTag, restartToolbarMenu_, "restartToolbarMenu");
  pullDown(Action::kCopyJobs, QObject::tr("Copy"),
           ckit::ThemedIcon("edit-copy", QStyle::SP_FileLinkIcon), mainwin::kCopyItemTag,
           copyToolbarMenu_, "copyToolbarMenu");
  windowToolbar_->addSeparator();
  add(Action::kReleaseJobs, QObject::tr("Release"), ckit::IconFor(ckit::CommandIcon::kResume),
      [this] { releaseSelectedJobs(); });
  add(Action::kPauseJobs, QObject::tr("Pause"), ckit::IconFor(ckit::CommandIcon::kPause),
      [this] { pauseSelectedJobs(); });
  add(Action::kCancelJobs, QObject::tr("Cancel"), CancelIcon(), [this] { cancelSelectedJobs(); });
  add(Action::kDeleteJobs, QObject::tr("Delete"), ckit::IconFor(ckit::CommandIcon::kDelete),
      [this] { deleteSelectedJobs(); });
  windowToolbar_->addSeparator();
  add(Action::kJobInfo, QObject::tr("Job Info"), ckit::IconFor(ckit::CommandIcon::kInfo),
      [this] { jobInfoSelectedJobs(); });
  add(Action::kOpenFiles, QObject::tr("Open"), ckit::IconFor(ckit::CommandIcon::kOpen),
      [this] { openSelectedFiles(); });
  add(Action::kEditWorkflow, QObject::tr("Edit Workflow"),
      ckit::ThemedIcon("document-edit", QStyle::SP_FileDialogInfoView),
      [this] { editSelectedWorkflow(); });
  // The link: system list 4's title and address, enabled when there is one.
  const auto link = theDIZEzuAPI.getToolbarButtonArray();
  showToolboxToolbarButton_ = link.has_value();
  // An empty widget that takes all spare width and so pushes the link to the right end of the tool
  // bar.
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  windowToolbar_->addWidget(spacer);
  // Only the title is fixed here, with "Link" standing in when there is no link or its title is
  // empty. The address is asked for again at each click.
  linkToolbarItem_ =
      add(Action::kToolbarLink,
          link && !(*link)[0].empty() ? QString::fromStdString((*link)[0]) : QObject::tr("Link"),
          ckit::ThemedIcon("web-browser", QStyle::SP_DirLinkIcon), [this] { toolbarLinkToURL(); });
  linkToolbarItem_->setObjectName("toolbarLink");
}

void QoFlowWindowController::BuildNewWorkflowSheet() {
  auto* sheet = new QDialog(window_);
  newWorkflowNamePanel_ = sheet;
  sheet->setObjectName("newWorkflowNamePanel");
  sheet->setWindowTitle(QObject::tr("New Workflow"));
  auto* layout = new QVBoxLayout(sheet);
  layout->addWidget(new QLabel(QObject::tr("Name of the new workflow:")));
  auto* body = new QWidget;
  auto* bodyLayout = new QVBoxLayout(body);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  auto* field = new QLineEdit;
  field->setMinimumWidth(280);
  ckit::SetTag(field, mainwin::kNewWorkflowNameTag);
  bodyLayout->addWidget(field);
  // Why OK stays disabled for the name typed.
  auto* refusal = new QLabel;
  refusal->setObjectName("nameRefusal");
  refusal->setWordWrap(true);
  refusal->setStyleSheet("color: #b00000");
  refusal->hide();
  bodyLayout->addWidget(refusal);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(ckit::ThemedIcon("dialog-cancel", QStyle::SP_DialogCancelButton),
                                 FlowText("UNIVERSAL_CANCEL", "Cancel"));
  ckit::SetTag(cancel, 0);
  auto* ok =
      new QPushButton(ckit::ThemedIcon("dialog-ok", QStyle::SP_DialogOkButton), QObject::tr("OK"));
  ckit::SetTag(ok, mainwin::kNewWorkflowOKTag);
  ok->setDefault(true);
  // The field starts empty and its first textChanged has not come yet, so nothing else would keep
  // OK from being pressed without a name.
  ok->setEnabled(false);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  bodyLayout->addLayout(buttons);
  layout->addWidget(body);
  ckit::MakeDefaultButton(ok);
  // textChanged, unlike textEdited, also fires when createNewWorkflowName clears the field. A
  // sheet opened again thus loses the reason shown for the old name, and OK is decided afresh.
  connect(field, &QLineEdit::textChanged, this, [this, sheet, field, refusal] {
    const std::string name = field->text().toStdString();
    // The OK button of the field's superview.
    auto* okButton =
        ckit::FindByTagAs<QPushButton>(field->parentWidget(), mainwin::kNewWorkflowOKTag);
    if (okButton) okButton->setEnabled(theDIZEzuAPI.validateWorkflowName(name, -1) == 0);
    // Nothing to say while the field is still empty.
    const std::string why =
        name.empty() ? std::string() : theDIZEzuAPI.workflowNameRefusal(name, -1);
    refusal->setText(QString::fromStdString(why));
    refusal->setVisible(!why.empty());
    // The sheet grows to show the whole reason, wrapped at the sheet's width
    // (it was sized without one and cut it to a line's sliver).
    refusal->parentWidget()->layout()->invalidate();
    sheet->layout()->invalidate();
    // The sheet grows and is never shrunk here: a height of 160 with 210 needed becomes 210, and
    // it stays 210 when the reason goes away, so it does not jump while a name is typed.
    const int needed = sheet->hasHeightForWidth() ? sheet->heightForWidth(sheet->width())
                                                  : sheet->sizeHint().height();
    if (needed > sheet->height()) sheet->resize(sheet->width(), needed);
  });
  // OK creates the workflow before the sheet ends: a name the server did not
  // take stays typed in it.
  connect(ok, &QPushButton::clicked, this, [this] { performNewWorkflowOK(); });
  connect(cancel, &QPushButton::clicked, sheet, [sheet] { sheet->done(ckit::kSheetCancel); });
}

// Both lists are read first, because the Restart and Copy menus are filled from the arranged
// workflows. The first divider call finds no workflow view yet and takes its height as 0. The
// validation comes last, when the data, devices and view it may ask about are in place.
void QoFlowWindowController::windowDidLoad() {
  // The facade reads the job selection through the outline's commands.
  const std::string server = theDIZEzuAPI.serverName().empty() ? theDIZEzuAPI.serverIPAddress()
                                                               : theDIZEzuAPI.serverName();
  window_->setWindowTitle(QString::fromStdString(server));
  resyncDataFromDBs();
  adjustHorizontalDivider();
  updateWorkflowMenus();
  setCustomFieldLabels();
  resyncDevices();
  loadWorkflowView();
  updateToolbarState();
  validateItems();
}

void QoFlowWindowController::loadWorkflowView() {
  // A second call changes nothing, so the drop target is attached once and the layout gets one
  // view.
  if (workflowViewController_) return;
  workflowViewController_ = new WorkflowViewController(workflowTargetView_);
  // A new view shows nothing yet: the next refresh draws even the workflow
  // the previous window (before a log-out) showed last.
  mainwin::SetLastShownWorkflowID(-1);
  workflowViewController_->setObjectName("workflowViewController");
  workflowViewController_->setIsInEditor(false);
  workflowViewController_->setAlternateColors(false);
  // Drops anywhere on the view go to the selected workflow.
  if (submission_)
    submission_->attachToWorkflowView(*workflowViewController_,
                                      [this] { return getSelectedWorkflowID(); });
  // Goes below the caption. adjustHorizontalDivider takes the first item of this layout for the
  // caption when it adds that line's height, so the caption has to stay first.
  workflowTargetView_->layout()->addWidget(workflowViewController_);
}

// ---- Closing ----------------------------------------------------------------------------

void QoFlowWindowController::windowClosing() {
  if (closed_ || sayingLostName_) return;
  // A name is only lost while its sheet is open; text left over in a hidden sheet does not count.
  if (newWorkflowNamePanel_ && newWorkflowNamePanel_->isVisible()) {
    auto* field = ckit::FindByTagAs<QLineEdit>(newWorkflowNamePanel_, mainwin::kNewWorkflowNameTag);
    const std::string lost = mainwin::LostWorkflowNameText(field->text().toStdString());
    if (!lost.empty()) {
      // The alert's event loop may run the lost server's close again, or
      // delete the window: it is said once, and nothing is touched after.
      sayingLostName_ = true;
      // A copy on the stack: if the alert's loop deletes the controller, alive_ goes with it, but
      // this pointer can still be asked.
      const std::shared_ptr<Alive> alive = alive_;
      window_->raise();
      platform::ShowAlert(lost, std::string(), platform::LocalizedString("UNIVERSAL_OK", "OK"));
      if (!alive->controller) return;
      sayingLostName_ = false;
    }
  }
  windowWillClose();
}

// Saves the selected workflow's id, or -1 for all jobs, as the one to show next time. It is
// reached from the close and from the destructor. The first call sets closed_, so a later one
// cannot overwrite the saved id with a selection already torn down.
void QoFlowWindowController::windowWillClose() {
  if (closed_) return;
  closed_ = true;
  QVLPreferenceController::SetPreferenceGeneralLastWorkflowView(getSelectedWorkflowID());
}

bool QoFlowWindowController::closeAllOtherVisibleWindows() {
  ckit::WindowRegistry::CloseOthers(window_);
  return true;
}

// The mark goes up before anything is closed, so that code run by the closing windows can tell a
// lost server from an ordinary close. The main window is closed last, after the others.
void QoFlowWindowController::performDisconnectedQuit() {
  theDIZEzuAPI.setAppDisconnectedQuitting(true);
  theDIZEzuAPI.cancelSyncThread();
  closeAllOtherVisibleWindows();
  if (window_) window_->close();
}

void QoFlowWindowController::handleSleepNotification() {
  theDIZEzuAPI.sendClientMessageNotification(22, 0, 0, 0);
}

// ---- Client messages ------------------------------------------------------------------------

void QoFlowWindowController::performClientMessageDispatch(int32_t messageId, int32_t objectId,
                                                          int32_t data1, int32_t data2) {
  // A depth and not a flag, because a command can post a further message that is performed inside
  // it. With two running, the inner one's end takes the count from 2 to 1, and the outer one still
  // counts as running. The destructor lowers it on every way out.
  struct Performing {
    int& depth;
    explicit Performing(int& d) : depth(d) { ++depth; }
    ~Performing() { --depth; }
    Performing(const Performing&) = delete;
    Performing& operator=(const Performing&) = delete;
  } performing(performingMessage_);
  mainwin::PerformCommand(*this, DIZEzuAPI::cmdMessageFromMsgID(messageId), objectId, data1, data2);
}

void QoFlowWindowController::finishMessageBatch() {
  // A message posted alone from inside another's command ends its own
  // batch: the outer batch's end does what is put off.
  if (performingMessage_ > 0) return;
  // outlineSelectionDidChange ends in validateItems, which covers the tool bar and clears its
  // pending mark. A selection change put off therefore settles a tool bar validation put off as
  // well.
  if (selectionChangePending_) {
    outlineSelectionDidChange();
    return;
  }
  if (toolbarValidationPending_) ValidateToolbar(pendingOnlyWithJobSelection_);
}

void QoFlowWindowController::addJobNumber(int32_t job) {
  JobsTree::sharedJobsTree().addJobNumber(job);
}

void QoFlowWindowController::updateJobNumber(int32_t job) {
  JobsTree::sharedJobsTree().updateJobNumber(job);
}

void QoFlowWindowController::removeJobNumberWithDelayedRefresh(int32_t job) {
  JobsTree::sharedJobsTree().removeJobNumberWithDelayedRefresh(job);
}

void QoFlowWindowController::removeFilesOnStep(uint32_t step, int32_t job, bool everyStale) {
  JobsTree& tree = JobsTree::sharedJobsTree();
  // Looks the step up afresh each time, because removing files may change the nodes. A step or job
  // that is no longer there counts as 0 rows.
  const auto rows = [&] {
    const ckit::ObjectNode* node =
        JobsTree::stepNodeFromStepID(step, tree.jobNodeFromJobNumber(job));
    return node ? node->ChildCount() : 0;
  };
  // One removal is made, and with everyStale it is repeated until the row count stops falling. If
  // each call takes one row and 2 of 5 are stale, the counts run 5, 4, 3, 3, and the third call
  // ends the loop. A step that is gone ends it too, since 0 is not below 0.
  for (;;) {
    const size_t before = rows();
    tree.removeFilesOnStepID(step, job);
    if (!everyStale || rows() >= before) break;
  }
}

void QoFlowWindowController::addOrUpdateFilesOnStep(uint32_t step, int32_t job) {
  JobsTree::sharedJobsTree().addOrUpdateFilesOnStepID(step, job);
}

void QoFlowWindowController::refreshAllStepsFromJobNumber(int32_t job) {
  // The outline hears of every row inserted and removed; the view paints
  // what of it shows once the batch is over, when the main thread is free
  // (turning its updates off and on again would repaint it whole).
  JobsTree::sharedJobsTree().refreshAllStepsFromJobNumber(job);
}

int QoFlowWindowController::updateWorkflowNumber(int32_t id) {
  // The selected id is taken before the list changes, because the update can move or remove the
  // row. ColumnChanged then finds the workflow again by id. updateAllWorkflows,
  // removeWorkflowNumber and resyncWorkflowColumn follow the same order.
  const int32_t selected = getSelectedWorkflowID();
  const int r = theDIZEzuAPI.updateWorkflowNumber(id, workflowsController_);
  ColumnChanged(selected);
  return r;
}

int QoFlowWindowController::removeWorkflowNumber(int32_t id) {
  const int32_t selected = getSelectedWorkflowID();
  const int r = DIZEzuAPI::removeWorkflowNumber(id, workflowsController_);
  ColumnChanged(selected);
  return r;
}

bool QoFlowWindowController::workflowListed(int32_t id) const {
  return theDIZEzuAPI.workflowNameForID(id).has_value();
}

int QoFlowWindowController::updateAllWorkflows() {
  const int32_t selected = getSelectedWorkflowID();
  const int r = theDIZEzuAPI.updateAllWorkflowsInArrayController(workflowsController_);
  ColumnChanged(selected);
  return r;
}

void QoFlowWindowController::clearWorkflowSelection() {
  // The selection model reports this, so workflowSelectionDidChange follows and the window shows
  // all jobs.
  workflowsColumnView_->clearSelection();
}

void QoFlowWindowController::handleDeviceEvent(uint32_t device, int32_t kind) {
  // There are three outcomes: a new list replaces the old one and the menu is rebuilt, no list for
  // a kind that requires it leads to a full reading, and anything else leaves the devices as they
  // are.
  if (std::optional<DeviceList> list = theDIZEzuAPI.handleDeviceEvent(device, kind, deviceArray_)) {
    deviceArray_ = std::move(*list);
    updateDeviceMenu();
  } else if (DIZEzuAPI::deviceEventRequiresResync(kind)) {
    resyncDevices();
  }
}

// ---- Workflow column ---------------------------------------------------------------------------

int32_t QoFlowWindowController::getSelectedWorkflowID() const {
  // Every way of having no workflow, from a missing view to a row without an object, ends in -1,
  // which the rest of the controller reads as all jobs. The column selects single rows, so the
  // first selected row is the only one.
  if (!workflowsColumnView_ || !workflowsColumnView_->selectionModel()) return -1;
  const QModelIndexList rows = workflowsColumnView_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  const auto* object = dynamic_cast<const WorkflowObj*>(workflowsModel_->ObjectAt(rows[0].row()));
  return object ? object->workflowID : -1;
}

std::optional<std::string> QoFlowWindowController::getSelectedWorkflowName() const {
  if (!workflowsColumnView_->selectionModel()) return std::nullopt;
  const QModelIndexList rows = workflowsColumnView_->selectionModel()->selectedRows();
  if (rows.isEmpty()) return std::nullopt;
  const auto* object = dynamic_cast<const WorkflowObj*>(workflowsModel_->ObjectAt(rows[0].row()));
  if (!object) return std::nullopt;
  return object->workflowName;
}

// -1 clears the selection and so shows all jobs. An id that is not in the list leaves the
// selection as it is.
void QoFlowWindowController::selectWorkflowByID(int32_t workflowId) {
  if (workflowId == -1) {
    workflowsColumnView_->clearSelection();
    return;
  }
  const int row = DIZEzuAPI::selectWorkflowNumber(workflowId, workflowsController_);
  if (row >= 0) SelectWorkflowRow(row);
}

void QoFlowWindowController::SelectWorkflowRow(int row) {
  workflowsColumnView_->selectionModel()->select(
      workflowsModel_->index(row, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  workflowsColumnView_->scrollTo(workflowsModel_->index(row, 0));
}

// Rearranges the list and selects `selected` again by its id, with the selection handler held
// back. If workflow 7 moved from row 2 to row 4, the highlight follows it and nothing else
// happens, since the job filter is still right. If 7 is gone, no row is found, `reselected` stays
// false and the change is handled at the end. With -1 there is nothing to restore.
void QoFlowWindowController::ColumnChanged(int32_t selected) {
  quietSelection_ = true;
  workflowsModel_->RearrangeObjects();
  bool reselected = false;
  if (selected != -1) {
    const int row = DIZEzuAPI::selectWorkflowNumber(selected, workflowsController_);
    if (row >= 0) {
      SelectWorkflowRow(row);
      reselected = true;
    }
  }
  quietSelection_ = false;
  // A selected workflow that went: the window shows all jobs.
  if (selected != -1 && !reselected) workflowSelectionDidChange();
}

void QoFlowWindowController::resyncWorkflowColumn() {
  const int32_t selected = getSelectedWorkflowID();
  std::vector<std::shared_ptr<WorkflowObj>> objects;
  theDIZEzuAPI.workflowsAllToMutableArray(objects);
  // A vector of WorkflowObj pointers does not convert to one of BoundObject pointers, so the
  // pointers are copied. The objects themselves are shared.
  std::vector<std::shared_ptr<ckit::BoundObject>> content(objects.begin(), objects.end());
  workflowsController_.SetContent(std::move(content));
  workflowsController_.SetSortDescriptors({{mainwin::kWorkflowSortKey, true}});
  ColumnChanged(selected);
}

// The filter comes first: its rebuild empties the job selection, so the refresh after it shows the
// workflow and not a job selected before. The divider is set after the refresh, because it asks
// the view for the height of what it now shows.
void QoFlowWindowController::workflowSelectionDidChange() {
  const int32_t id = getSelectedWorkflowID();
  filterJobsTableByWorkflowID(id);
  refreshWorkflowView(id);
  adjustHorizontalDivider();
  updateToolbarState();
  validateItems();
}

void QoFlowWindowController::filterJobsTableByWorkflowID(int32_t id) {
  // The facade keeps the filter, and nothing shown changes until the tree is rebuilt. The search
  // and status filters work the same way, so a change of filter always needs the resync after it.
  theDIZEzuAPI.setJobsViewFilterForWorkflowID(id);
  resyncJobsTable();
}

void QoFlowWindowController::adjustHorizontalDivider() {
  const int32_t id = getSelectedWorkflowID();
  // Without a view the height is 0. With one, DividerPosition combines it with whether a workflow
  // is selected. A position of 180 with a caption of 20 in a splitter of 600 gives panes of 200
  // and 400, and a position of 0 hides the caption too and gives 0 and 600.
  const int height = workflowViewController_ ? workflowViewController_->heightOfView() : 0;
  const int position = mainwin::DividerPosition(id != -1, height);
  const QList<int> sizes = workflowJobsSplitView_->sizes();
  int total = 0;
  for (int size : sizes) total += size;
  // Before the first layout the sizes can all be 0. The splitter's height, but at least 600, then
  // stands in for the total, so that the two parts keep a sensible proportion.
  if (total <= 0) total = std::max(workflowJobsSplitView_->height(), 600);
  // The caption line sits above the view.
  const int shown =
      position == 0 ? 0 : position + workflowTargetView_->layout()->itemAt(0)->sizeHint().height();
  workflowJobsSplitView_->setSizes({shown, std::max(total - shown, 1)});
}

// A click on a checkable action flips its mark by itself, so the mark is set here from the
// selection, which alone decides it. validateItems leaves this item's mark alone.
void QoFlowWindowController::updateToolbarState() {
  allJobsToolbarItem_->setChecked(getSelectedWorkflowID() == -1);
}

// Fills the three pairs of menus from the arranged list, so they show the workflows in the
// column's order. Clearing first removes the old entries with their connections. It has to run
// after the list has been filled, since the menus do not follow it by themselves.
void QoFlowWindowController::updateWorkflowMenus() {
  const std::pair<QMenu*, QMenu*> pairs[] = {{restartMenu_, copyMenu_},
                                             {contextRestartMenu_, contextCopyMenu_},
                                             {restartToolbarMenu_, copyToolbarMenu_}};
  for (const auto& [restart, copy] : pairs) {
    restart->clear();
    copy->clear();
    for (const auto& object : workflowsController_.ArrangedObjects()) {
      const auto* workflow = dynamic_cast<const WorkflowObj*>(object.get());
      if (!workflow) continue;
      WorkflowItem(restart, workflow->workflowName, workflow->workflowID, true);
      WorkflowItem(copy, workflow->workflowName, workflow->workflowID, false);
    }
  }
}

QAction* QoFlowWindowController::WorkflowItem(QMenu* menu, const std::string& name, int32_t id,
                                              bool restart) {
  QAction* item = ckit::AddNamedItem(menu, QString::fromStdString(name));
  SetItemTag(item, id);
  // The entry keeps the workflow's id and not its row, so a list sorted anew after the menu was
  // built cannot send jobs to another workflow.
  connect(item, &QAction::triggered, this, [this, id, restart] {
    if (restart)
      restartSelectedJobs(id);
    else
      copySelectedJobs(id);
  });
  return item;
}

// ---- Workflow view ---------------------------------------------------------------------------

void QoFlowWindowController::refreshWorkflowView(int32_t id) {
  std::optional<mainwin::SingleSelectedJob> single;
  const QModelIndexList rows = jobsOutlineView_->selectionModel()->selectedRows();
  // Only a selection of exactly one row can put a job in the view. With none or several, `single`
  // stays empty and the decision rests on the workflow.
  if (rows.size() == 1) {
    if (Job* row = outline_->jobAt(rows[0])) {
      Job* job = row;
      // A step or file row stands for its job: the job's own node is looked up by number, because
      // the edited-workflow state is asked of the job. If no job is found, the selection counts as
      // none.
      if (row->jobItemType() != Job::kJob) {
        ckit::ObjectNode* node = JobsTree::sharedJobsTree().jobNodeFromJobNumber(row->jobNumber());
        job = JobsTree::JobOf(node);
      }
      if (job) single = mainwin::SingleSelectedJob{job->jobNumber(), job->jobEditedWF()};
    }
  }
  // `id` can differ from the selected workflow, so both are passed. When the outcome is nothing to
  // do, the view and the caption keep what they show.
  const mainwin::RefreshOutcome outcome =
      mainwin::RefreshWorkflowView(id, getSelectedWorkflowID(), single);
  switch (outcome.kind) {
    case mainwin::RefreshOutcome::Kind::kNothing:
      return;
    case mainwin::RefreshOutcome::Kind::kShowJob:
      workflowViewController_->refreshWithJobID(outcome.number);
      // Gives a caption such as "Job Number 1234" when the English text is used.
      theWorkflowName_ = FlowText("CLIENT_STRING_JobNumber", "Job Number").toStdString() + " " +
                         std::to_string(outcome.number);
      break;
    case mainwin::RefreshOutcome::Kind::kShowWorkflow:
      workflowViewController_->refreshWithWorkflowID(outcome.number);
      theWorkflowName_ = theDIZEzuAPI.workflowNameForID(outcome.number).value_or("");
      break;
  }
  if (auto* caption = workflowTargetView_->findChild<QLabel*>("workflowCaption"))
    caption->setText(QString::fromStdString(theWorkflowName_));
}

void QoFlowWindowController::refreshWorkflowViewFromServerUpdate(int32_t id) {
  // An update of a workflow that is not selected draws nothing. For the selected one -2 is passed
  // in place of its id, so the call differs from an ordinary selection.
  if (id == getSelectedWorkflowID()) refreshWorkflowView(-2);
}

// ---- Jobs table --------------------------------------------------------------------------

void QoFlowWindowController::resyncDataFromDBs() {
  // The column comes first: when the selected workflow has gone, ColumnChanged sets the job filter
  // to all jobs, and the jobs are then read under the right filter.
  resyncWorkflowColumn();
  resyncJobsTable();
}

void QoFlowWindowController::resyncJobsTable() {
  JobsTree::sharedJobsTree().rebuild();
}

void QoFlowWindowController::outlineSelectionDidChange() {
  // Rows a client message removed: once, at the end of its batch.
  if (performingMessage_ > 0) {
    // Only a mark is set, so a message that removes a hundred selected rows costs one refresh and
    // one validation when finishMessageBatch runs.
    selectionChangePending_ = true;
    return;
  }
  selectionChangePending_ = false;
  refreshWorkflowView(getSelectedWorkflowID());
  validateItems();
}

std::vector<std::shared_ptr<Job>> QoFlowWindowController::selectedJobs() const {
  std::vector<std::shared_ptr<Job>> jobs;
  if (!jobsOutlineView_ || !jobsOutlineView_->selectionModel()) return jobs;
  // The view's indexes belong to the sorting proxy and have to be mapped to the source model
  // before its nodes can be asked. Each selected row gives an entry, steps and files included, so
  // one job's number can occur several times. Callers that need jobs alone use selectedJobRows.
  for (const QModelIndex& index : jobsOutlineView_->selectionModel()->selectedRows()) {
    ckit::ObjectNode* node = outline_->model().NodeAt(outline_->proxy().mapToSource(index));
    if (node) {
      if (auto job = std::dynamic_pointer_cast<Job>(node->SharedObject())) jobs.push_back(job);
    }
  }
  return jobs;
}

std::vector<std::shared_ptr<Job>> QoFlowWindowController::selectedJobRows() const {
  std::vector<std::shared_ptr<Job>> rows;
  for (auto& job : selectedJobs())
    if (job->jobItemType() == Job::kJob) rows.push_back(job);
  return rows;
}

// Resets the filter, the field and the buttons but does not rebuild the outline: none of these
// calls runs the filter handlers, so the caller has to bring the list up to date, as viewAllJobs
// does.
void QoFlowWindowController::clearJobsSearchFilter() {
  theDIZEzuAPI.setJobsViewFilter(false);
  jobsSearchField_->clear();
  for (QToolButton* button : statusButtons_) button->setChecked(false);
}

void QoFlowWindowController::filterJobsTableBySearchString() {
  const std::string text = mainwin::TrimmedSearchText(jobsSearchField_->text().toStdString());
  // Text that is empty once trimmed, such as a few spaces, filters nothing, so the field is
  // emptied to show that. setText does not lead back here, because textEdited reports typing only.
  if (text.empty() && !jobsSearchField_->text().isEmpty()) jobsSearchField_->setText(QString());
  theDIZEzuAPI.setJobsViewFilterForSearchString(text);
  resyncJobsTable();
}

void QoFlowWindowController::filterJobsTableByStatus(int32_t tag, bool on) {
  theDIZEzuAPI.setJobsViewFilterForStatus(tag, on);
  resyncJobsTable();
}

QToolButton* QoFlowWindowController::statusButton(int32_t tag) const {
  for (QToolButton* button : statusButtons_)
    if (ckit::TagOf(button) == tag) return button;
  return nullptr;
}

void QoFlowWindowController::setCustomFieldLabels() {
  theDIZEzuAPI.refreshCustomFieldLabels();
  // Labels are numbered from 1 and columns from kFirstFieldColumn: n = 0 puts label 1 on column 5,
  // and n = 3 puts label 4 on column 8. An empty label becomes "Field 4" there, so no column is
  // left without a title.
  for (int n = 0; n < 4; ++n) {
    const std::string label = theDIZEzuAPI.customFieldLabel(n + 1);
    outline_->model().SetColumnTitle(kFirstFieldColumn + n, label.empty()
                                                                ? QObject::tr("Field %1").arg(n + 1)
                                                                : QString::fromStdString(label));
  }
  UpdateJobInfoFieldLabels();
}

// ---- Devices ---------------------------------------------------------------------------------

void QoFlowWindowController::resyncDevices() {
  deviceArray_ = theDIZEzuAPI.getDeviceArray();
  updateDeviceMenu();
}

void QoFlowWindowController::updateDeviceMenu() {
  devicesMenu_->clear();
  for (const std::shared_ptr<DeviceObj>& device : deviceArray_) {
    // The printer icon is used in two cases: when the device names no icon, with id 0, and when
    // its id yields no image.
    QIcon icon = device->deviceIcon != 0
                     ? QVLImageManager::SharedQVLImageManager().ImageFromID(device->deviceIcon)
                     : QIcon();
    if (icon.isNull()) icon = ckit::ThemedIcon("printer", QStyle::SP_DriveNetIcon);
    QAction* item =
        ckit::AddNamedItem(devicesMenu_, QString::fromStdString(device->deviceName), icon);
    // The unsigned id is carried in a signed tag and turned back in openSelectedDeviceWindow. The
    // round trip keeps every value: 4294967295 becomes -1 and then 4294967295 again.
    const auto tag = static_cast<int32_t>(device->deviceID);
    SetItemTag(item, tag);
    connect(item, &QAction::triggered, this, [this, tag] { openSelectedDeviceWindow(tag); });
  }
  // The list may have become empty or gained its first device, so the submenu's own state is
  // brought up to date at once, without waiting for the next validation.
  ApplyState({devicesMenu_->menuAction(), Action::kOpenDevice, Surface::kMenu});
}

void QoFlowWindowController::openSelectedDeviceWindow(int32_t tag) {
  // This is the submenu's own tag, not a device's id, so there is nothing to open.
  if (tag == mainwin::kDevicesItemTag) return;
  std::shared_ptr<DeviceObj> device =
      DIZEzuAPI::getDeviceWithID(static_cast<uint32_t>(tag), deviceArray_);
  if (!device) return;
  // A device that already has its monitor gets no second one. The window registered for it is
  // brought forward, and if none is registered nothing opens.
  if (device->deviceMonitorWindow()) {
    if (QWidget* open =
            ckit::WindowRegistry::Find(QVLDeviceMonitor::kWindowClass, device->deviceID)) {
      open->show();
      open->raise();
      open->activateWindow();
    }
    return;
  }
  // A device of type 1 gets a monitor window, one of type 5 has its online status switched, and
  // the other types do nothing.
  if (device->deviceType == 1) {
    auto* monitor = new QVLDeviceMonitorDiziD(device);
    monitor->show();
    monitor->raise();
  } else if (device->deviceType == 5) {
    theDIZEzuAPI.toggleDeviceOnlineStatus(device->deviceID);
  }
}

// ---- Item rules ------------------------------------------------------------------------------

bool QoFlowWindowController::canJobInfoJobSelection() const {
  return commands_.canJobInfoJobSelection();
}

bool QoFlowWindowController::canRemapInkJobSelection() const {
  // One opener is enough here, because jobRemapInkSelectedJobs picks the window for each job from
  // simpleInkInterface. Without either opener the command stays off whatever is selected.
  return (clientwin::HasJobWindowOpener(clientwin::JobWindowKind::RemapInk) ||
          clientwin::HasJobWindowOpener(clientwin::JobWindowKind::AdjustSpotColors)) &&
         commands_.canRemapInkJobSelection();
}

bool QoFlowWindowController::hasWorkflowEditor() const {
  return clientwin::HasWorkflowEditorOpener();
}

bool QoFlowWindowController::canEditWorkflowID(int32_t id) const {
  return theDIZEzuAPI.canEditWorkflow(id);
}

bool QoFlowWindowController::isWorkflowEditorOpen(int32_t id) const {
  return clientwin::IsWorkflowEditorOpen(id, false);
}

bool QoFlowWindowController::canEditSelectedWorkflow() const {
  return mainwin::CanEditSelectedWorkflow(*this);
}

void QoFlowWindowController::ApplyState(const Item& item) {
  const mainwin::ItemState state = StateOf(item.kind, item.surface, *this);
  item.action->setEnabled(state.enabled);
  // Most kinds have a fixed text, so an absent title means leave it as it is and not clear it.
  if (state.title) item.action->setText(FlowText(*state.title));
  if (item.action->isCheckable()) item.action->setChecked(state.checked);
}

// Checks menus and tool bar together, so a tool bar validation that was put off is settled by it
// and its mark is cleared.
void QoFlowWindowController::validateItems() {
  toolbarValidationPending_ = false;
  ++toolbarValidations_;
  for (const Item& item : items_) {
    // This item is always enabled, and its mark belongs to updateToolbarState. ApplyState would
    // overwrite that mark with the rule's.
    if (item.kind == Action::kViewAllJobs && item.surface == Surface::kToolbar) {
      item.action->setEnabled(true);
      continue;
    }
    ApplyState(item);
  }
}

void QoFlowWindowController::updateToolbarValidationState(bool onlyWithJobSelection) {
  if (performingMessage_ > 0) {
    // Several requests within one batch are merged to the widest: the condition survives only if
    // each request had it. First true and then false leaves false, so the tool bar is checked even
    // with no job selected.
    pendingOnlyWithJobSelection_ = toolbarValidationPending_
                                       ? pendingOnlyWithJobSelection_ && onlyWithJobSelection
                                       : onlyWithJobSelection;
    toolbarValidationPending_ = true;
    return;
  }
  ValidateToolbar(onlyWithJobSelection);
}

void QoFlowWindowController::ValidateToolbar(bool onlyWithJobSelection) {
  toolbarValidationPending_ = false;
  // A caller that cares only about selected jobs is spared the work when there are none. The
  // pending mark is already cleared by then, so the request counts as done.
  if (onlyWithJobSelection && !jobsOutlineView_->selectionModel()->hasSelection()) return;
  ++toolbarValidations_;
  for (const Item& item : items_) {
    if (item.surface != Surface::kToolbar || item.kind == Action::kViewAllJobs) continue;
    ApplyState(item);
  }
}

// Gives the menu bar's menus. The context menu and tool bar have their own Restart and Copy menus
// under the same tags, and these are not answered here.
QMenu* QoFlowWindowController::menuWithTag(int32_t tag) const {
  switch (tag) {
    case mainwin::kJobsMenuTag:
      return jobsMenu_;
    case mainwin::kViewMenuTag:
      return viewMenu_;
    case mainwin::kRestartItemTag:
      return restartMenu_;
    case mainwin::kCopyItemTag:
      return copyMenu_;
    case mainwin::kPriorityItemTag:
      return priorityMenu_;
    case mainwin::kDevicesItemTag:
      return devicesMenu_;
    default:
      return nullptr;
  }
}

// Context menu items are recorded under the same surface. Those of the menu bar come first because
// BuildMenus runs before BuildContextMenu, so for a kind present in both the menu bar's item is
// answered.
QAction* QoFlowWindowController::menuItem(Action action) const {
  for (const Item& item : items_)
    if (item.kind == action && item.surface == Surface::kMenu) return item.action;
  return nullptr;
}

QAction* QoFlowWindowController::toolbarItem(Action action) const {
  for (const Item& item : items_)
    if (item.kind == action && item.surface == Surface::kToolbar) return item.action;
  return nullptr;
}

// ---- Job actions -----------------------------------------------------------------------------

void QoFlowWindowController::ReportCode(int code) {
  // 0 means success and is passed over in silence, so commands can hand their result here without
  // testing it.
  if (code != 0) theDIZEzuAPI.handleError(code, 0);
}

// The tree is rearranged whether or not the delete succeeded, and before the code is reported, so
// an error alert does not appear over an outdated list.
void QoFlowWindowController::deleteSelectedJobs() {
  const int code = commands_.deleteBatchJobSelection();
  JobsTree::sharedJobsTree().rearrangeObjects();
  ReportCode(code);
}

void QoFlowWindowController::releaseSelectedJobs() {
  ReportCode(commands_.releaseBatchJobSelection());
}

void QoFlowWindowController::pauseSelectedJobs() {
  ReportCode(commands_.pauseBatchJobSelection());
}

void QoFlowWindowController::cancelSelectedJobs() {
  // The tool bar's Cancel is always on: a selection the cancel check
  // refuses (a finished job among it) is not sent.
  if (!commands_.canCancelJobSelection()) {
    ckit::CurrentPrompter().Beep();
    return;
  }
  ReportCode(commands_.cancelBatchJobSelection());
}

void QoFlowWindowController::flagSelectedJobs() {
  ReportCode(commands_.flagJobSelection());
}

void QoFlowWindowController::prioritySelectedJobs(int32_t tag) {
  const std::optional<int32_t> priority = mainwin::PriorityValue(tag);
  // A tag without a priority sends nothing, and the 0 put in its place makes ReportCode stay
  // silent.
  ReportCode(priority ? commands_.changePriorityJobSelection(*priority) : 0);
}

void QoFlowWindowController::sendFileSelectedFiles() {
  ReportCode(commands_.sendFileSelectionList());
}

void QoFlowWindowController::releasePageSelectedPGBs() {
  ReportCode(commands_.releasePageSelectionList());
}

void QoFlowWindowController::ReportJobCommand(int code, const JobCommandText& text,
                                              const std::vector<int32_t>& jobNumbers) {
  // Only a timeout for known jobs gets the longer text; any other result, success included, goes
  // the ordinary way.
  if (code != qoerr::kReplyTimeout || jobNumbers.empty()) return ReportCode(code);
  // Sent and not answered in time: the server may still carry it out, and
  // the jobs list shows what it did once it does.
  std::string said = text.command + (jobNumbers.size() == 1 ? " of job " : " of jobs ");
  for (size_t i = 0; i < jobNumbers.size(); ++i)
    said += (i == 0 ? "" : ", ") + std::to_string(jobNumbers[i]);
  // For Restart with jobs 12 and 15 and a workflow named Proofs, the text so far reads: Restart of
  // jobs 12, 15 in "Proofs". Without a workflow name the last part is left out, preposition
  // included.
  if (!text.workflow.empty()) said += text.preposition + " \"" + text.workflow + "\"";
  theDIZEzuAPI.handleError(code, 0,
                           said +
                               ": whether it was carried out is not known. The jobs list shows "
                               "what the server did.");
}

// A job with two of its steps selected is named once. The order of the selection is kept, so the
// numbers read as the rows were given.
std::vector<int32_t> QoFlowWindowController::selectedJobNumbers() const {
  std::vector<int32_t> numbers;
  for (const std::shared_ptr<Job>& job : selectedJobs())
    if (job && std::find(numbers.begin(), numbers.end(), job->jobNumber()) == numbers.end())
      numbers.push_back(job->jobNumber());
  return numbers;
}

void QoFlowWindowController::restartSelectedJobs(int32_t tag) {
  const int32_t target = *mainwin::RestartTarget(tag);
  // A negative target names no workflow. The name then stays empty, and ReportJobCommand leaves it
  // out of its text.
  const JobCommandText text{
      .command = "Restart",
      .preposition = " in",
      .workflow = target >= 0 ? theDIZEzuAPI.workflowNameForID(target).value_or("") : ""};
  // Read before the command is sent: by the time it returns, messages may have changed the rows
  // and the selection, and the report would name other jobs.
  const std::vector<int32_t> jobs = selectedJobNumbers();
  ReportJobCommand(commands_.restartBatchJobSelectionToWorkflowID(target), text, jobs);
}

void QoFlowWindowController::copySelectedJobs(int32_t tag) {
  // A copy needs a workflow to go to, so a tag that yields none sends nothing. A restart, by
  // contrast, also goes ahead with a negative target.
  const std::optional<int32_t> target = mainwin::CopyTarget(tag);
  if (!target) return;
  const JobCommandText text{.command = "Copy",
                            .preposition = " to",
                            .workflow = theDIZEzuAPI.workflowNameForID(*target).value_or("")};
  const std::vector<int32_t> jobs = selectedJobNumbers();
  ReportJobCommand(commands_.copyJobSelectionToWorkflowID(*target), text, jobs);
}

void QoFlowWindowController::openSelectedFiles() {
  ReportCode(commands_.openFileSelection());
}

void QoFlowWindowController::doubleClickJobsTable() {
  int32_t kind = 0;
  // Opening files comes first. Failing that, the job's information is shown, but only when a job
  // row itself is selected, so a step or file that cannot be opened beeps. `kind` is filled by the
  // check and not needed here.
  if (commands_.canOpenFileSelection(&kind))
    openSelectedFiles();
  else if (!selectedJobRows().empty() && commands_.canJobInfoJobSelection())
    jobInfoSelectedJobs();
  else
    ckit::CurrentPrompter().Beep();
}

void QoFlowWindowController::jobInfoSelectedJobs() {
  // Step and file rows open nothing.
  for (const std::shared_ptr<Job>& job : selectedJobs()) ShowJobInfo(*job, window_);
}

void QoFlowWindowController::jobRemapInkSelectedJobs() {
  for (const std::shared_ptr<Job>& job : selectedJobRows()) {
    clientwin::OpenJobWindow(job->simpleInkInterface() ? clientwin::JobWindowKind::AdjustSpotColors
                                                       : clientwin::JobWindowKind::RemapInk,
                             *job, window_);
  }
}

void QoFlowWindowController::jobOutputOptionsSelectedJobs() {
  for (const std::shared_ptr<Job>& job : selectedJobRows()) {
    if (QVLOutputOptionsController* window = QVLOutputOptionsController::OpenForJob(job)) {
      window->show();
      window->raise();
      window->activateWindow();
    }
  }
}

void QoFlowWindowController::editSelectedJobsWorkflow() {
  for (const std::shared_ptr<Job>& job : selectedJobs()) {
    // With isJob set, the field workflowID carries the job's number, since the editor works on the
    // job's own workflow. Afterwards the job's row is brought up to date.
    clientwin::OpenWorkflowEditor(
        {.workflowID = job->jobNumber(), .isJob = true, .newWorkflow = false, .parent = window_});
    JobsTree::sharedJobsTree().refreshJobObject(*job);
  }
}

void QoFlowWindowController::editSelectedJobsGraphicMerge() {
  const std::vector<std::shared_ptr<Job>> jobs = selectedJobs();
  // The layout belongs to one job, so anything but exactly one selected row is refused with a
  // beep.
  if (jobs.size() != 1) {
    ckit::CurrentPrompter().Beep();
    return;
  }
  OpenInBrowser("The graphic merge layout",
                theDIZEzuAPI.graphicMergeLayoutURLForJob(jobs[0]->jobNumber()));
}

// `page` begins the alert's sentence, as in "The graphic merge layout could not be opened.", so
// callers pass it ready to start one. Nothing is said when the address opens.
void QoFlowWindowController::OpenInBrowser(const std::string& page, const std::string& url) {
  if (ckit::SystemServices::Current().OpenURL(url)) return;
  ckit::CurrentPrompter().BeginAlertSheet(
      window_,
      ckit::AlertRequest{.title = page + " could not be opened.",
                         .message = "No web browser could be started for its address, " + url +
                                    ". Open the address in a browser yourself."},
      {});
}

// ---- Workflow and window actions ----------------------------------------------------------

void QoFlowWindowController::viewAllJobs() {
  clearJobsSearchFilter();
  // With no workflow selected, clearing the selection would change nothing and so signal nothing,
  // which is why the rebuild and checks are called directly. Otherwise clearSelection leads to
  // workflowSelectionDidChange, which does the same work under the new filter.
  if (getSelectedWorkflowID() == -1) {
    resyncJobsTable();
    updateToolbarState();
    validateItems();
  } else {
    workflowsColumnView_->clearSelection();
  }
}

void QoFlowWindowController::fileNewJob() {
  if (submission_) submission_->fileNewJob(getSelectedWorkflowID());
}

void QoFlowWindowController::editSelectedWorkflow() {
  const int32_t id = getSelectedWorkflowID();
  clientwin::OpenWorkflowEditor(
      {.workflowID = id, .isJob = false, .newWorkflow = false, .parent = window_});
  updateWorkflowNumber(id);
}

void QoFlowWindowController::doubleClickWorkflowColumn() {
  if (hasWorkflowEditor() && canEditSelectedWorkflow())
    editSelectedWorkflow();
  else
    ckit::CurrentPrompter().Beep();
}

void QoFlowWindowController::createNewWorkflowName() {
  auto* field = ckit::FindByTagAs<QLineEdit>(newWorkflowNamePanel_, mainwin::kNewWorkflowNameTag);
  // Clearing a field that held a name fires textChanged, which disables OK and hides the old
  // reason before the sheet is shown again.
  field->clear();
  field->setFocus();
  ckit::CurrentPrompter().BeginSheet(window_, newWorkflowNamePanel_,
                                     [alive = alive_](int code, int64_t) {
                                       if (alive->controller)
                                         alive->controller->createNewWorkflow(code);
                                     });
}

void QoFlowWindowController::performNewWorkflowOK() {
  auto* field = ckit::FindByTagAs<QLineEdit>(newWorkflowNamePanel_, mainwin::kNewWorkflowNameTag);
  const std::string name = field->text().toStdString();
  bool madeNotListed = false;
  const int result = theDIZEzuAPI.createNewWorkflow(name, &madeNotListed);
  // Tested before the general failure below, because a timeout is a failure too and must not reach
  // the branch that keeps the sheet open and invites a second try.
  if (madeNotListed || result == qoerr::kReplyTimeout) {
    // Made but not read back, or sent and not answered in time and not
    // found since (whether the server made it is not known): the sheet
    // ends, so that the name is not sent a second time; the workflow list
    // shows the workflow once the server announces it.
    createdWorkflowID_ = -1;
    ckit::CurrentPrompter().EndSheet(newWorkflowNamePanel_, ckit::kSheetCancel);
    theDIZEzuAPI.handleError(
        result, 0,
        "New Workflow \"" + name + "\": " +
            (madeNotListed ? "the server created it, but the client could not read it back. The "
                             "workflow list shows it once the server announces it."
                           : "whether it was created is not known. The workflow list shows it "
                             "once the server has made it."));
    return;
  }
  if (result < 0) {
    // Refused by the server, or lost to one that cannot be reached: the
    // sheet stays with the name, to be sent again or mended.
    theDIZEzuAPI.handleError(result, 0,
                             "The workflow was not created; its name stays in its sheet.");
    // The sheet may have been closed while the error was shown, and then there is no field to
    // return to.
    if (!newWorkflowNamePanel_->isVisible()) return;
    newWorkflowNamePanel_->activateWindow();
    field->setFocus(Qt::OtherFocusReason);
    field->selectAll();
    return;
  }
  // Has to be set before the sheet ends, because the sheet's completion, createNewWorkflow, takes
  // the id from here to open the editor.
  createdWorkflowID_ = result;
  ckit::CurrentPrompter().EndSheet(newWorkflowNamePanel_, ckit::kSheetOK);
}

void QoFlowWindowController::createNewWorkflow(int code) {
  // The id is taken out and reset at once, whatever the code, so a later sheet that is cancelled
  // cannot open the editor for an earlier workflow.
  const int32_t created = createdWorkflowID_;
  createdWorkflowID_ = -1;
  if (code != ckit::kSheetOK || created < 0) return;
  clientwin::OpenWorkflowEditor(
      {.workflowID = created, .isJob = false, .newWorkflow = true, .parent = window_});
}

void QoFlowWindowController::duplicateWorkflow() {
  const int32_t id = getSelectedWorkflowID();
  std::string serverHolds;
  const int result = theDIZEzuAPI.duplicateWorkflowID(id, &serverHolds);
  if (result == 0) return;
  // When the call supplies its own account of what the server holds, that is shown with the error.
  // Otherwise the code alone is reported.
  if (serverHolds.empty()) return ReportCode(result);
  theDIZEzuAPI.handleError(result, 0, serverHolds);
}

void QoFlowWindowController::deleteWorkflow() {
  const int32_t id = getSelectedWorkflowID();
  ckit::AlertRequest request;
  request.title = FlowText("CLIENT_MENU_DeleteWorkflow", "Delete Workflow...").toStdString();
  request.message =
      FlowText("CLIENT_ADJUST_SPOTS_DIALOG_CONFIRM_DELETE2", "Permanently delete").toStdString() +
      " " + getSelectedWorkflowName().value_or("") + "?";
  request.defaultButton = FlowText("UNIVERSAL_Delete", "Delete").toStdString();
  request.alternateButton = FlowText("UNIVERSAL_CANCEL", "Cancel").toStdString();
  // The name and id are copied into the completion, because another workflow may be selected by
  // the time the sheet is answered. What is deleted is then still the workflow the question named.
  const std::string name = getSelectedWorkflowName().value_or("");
  ckit::CurrentPrompter().BeginAlertSheet(
      window_, request, [alive = alive_, id, name](int code, int64_t) {
        if (code != ckit::kAlertDefault || !alive->controller) return;
        DIZEzuAPI& api = alive->controller->theDIZEzuAPI;
        bool deleteSent = false;
        const int result = api.deleteWorkflowID(id, &deleteSent);
        if (result != qoerr::kReplyTimeout) return alive->controller->ReportCode(result);
        // The lock or the delete not answered in time: the lock was given
        // back. A lock not answered sent no delete; after a delete not
        // answered, what the server did shows in the workflow list.
        api.handleError(result, 0,
                        deleteSent
                            ? "Delete Workflow \"" + name +
                                  "\": whether it was deleted is not known; the lock the server "
                                  "may have given was given back. The workflow list shows what "
                                  "the server holds."
                            : "Delete Workflow \"" + name +
                                  "\": the lock was not answered in time, so the workflow was not "
                                  "deleted; the lock the server may have given was given back.");
      });
}

void QoFlowWindowController::toggleWorkflowEnabled() {
  const int32_t id = getSelectedWorkflowID();
  // The second argument is the state wanted. A workflow that can be enabled is asked to be
  // enabled, and one that cannot is asked to be disabled, so one command serves as the switch.
  ReportCode(theDIZEzuAPI.enableWorkflowID(id, theDIZEzuAPI.canEnableWorkflowID(id)));
}

void QoFlowWindowController::StartTogglingAll(bool enable) {
  // One run at a time: a request made while all workflows are being switched is dropped, not
  // queued.
  if (togglingWorkflows_.load()) return;
  // A thread that has finished still counts as joinable until it is joined, and assigning a new
  // one over it would end the program. The flag is already down here, so the wait is short.
  if (togglingThread_.joinable()) togglingThread_.join();
  // Raised before the thread starts, so that the validateItems call at the end of this method
  // already sees the switching under way.
  togglingWorkflows_.store(true);
  togglingThread_ = std::thread([this, enable, alive = alive_] {
    theDIZEzuAPI.disEnableAllWorkflows(enable);
    // Lowered before the validation is queued, so that the item rules find the work finished. The
    // thread uses `this` directly, which holds because the destructor joins it before the members
    // go.
    togglingWorkflows_.store(false);
    // Queued without waiting: the destructor may be joining this thread from the main thread, and
    // a wait here for the main thread would then never end.
    platform::RunOnMain(
        [alive] {
          if (alive->controller) alive->controller->validateItems();
        },
        false);
  });
  validateItems();
}

void QoFlowWindowController::waitForTogglingWorkflows() {
  if (togglingThread_.joinable()) togglingThread_.join();
}

void QoFlowWindowController::openViewerProperties() {
  auto* window = dynamic_cast<QVLViewerPropertiesController*>(
      ckit::WindowRegistry::Find(QVLViewerPropertiesController::kClassName));
  if (!window) {
    window = new QVLViewerPropertiesController;
    ckit::WindowRegistry::Register(window, QVLViewerPropertiesController::kClassName);
  }
  // A window already on screen stays where it is; only a hidden one is given a place.
  if (!window->isVisible()) {
    // Placed before it shows, on the main window's screen, at the size its
    // layout gives it: a size the layout then grew would keep the fit from
    // being made again with the real frame, and centred by its content, a
    // window as tall as a small screen would put its title bar above it.
    if (QLayout* layout = window->layout()) layout->activate();
    if (QScreen* screen = window_ ? window_->screen() : QApplication::primaryScreen()) {
      window->setScreen(screen);
      window->move(screen->availableGeometry().center() - window->rect().center());
    }
    ckit::PlaceInsideScreen(window);
  }
  QVLViewerPropertiesController::Open();
}

void QoFlowWindowController::toolbarLinkToURL() {
  // The address is fetched afresh, so a link the server has dropped since the tool bar was built
  // opens nothing. The name in a failure's text is the button's own title, in quotes.
  if (const auto link = theDIZEzuAPI.getToolbarButtonArray())
    OpenInBrowser("\u201c" + linkToolbarItem_->text().toStdString() + "\u201d", (*link)[1]);
}

// ---- Dumps -----------------------------------------------------------------------------------

namespace {

// Writes the rows depth first, each followed by its children, with two spaces for each level, so a
// row at depth 2 starts with four. Children are looked up under column 0, where item models keep
// them.
void DumpRows(const QAbstractItemModel& model, const QModelIndex& parent, int depth,
              std::string& out) {
  for (int row = 0; row < model.rowCount(parent); ++row) {
    out += std::string(size_t(depth) * 2, ' ');
    for (int column = 0; column < model.columnCount(parent); ++column) {
      if (column > 0) out += " | ";
      out += model.index(row, column, parent).data(Qt::DisplayRole).toString().toStdString();
    }
    out += '\n';
    DumpRows(model, model.index(row, 0, parent), depth + 1, out);
  }
}

}  // namespace

std::string QoFlowWindowController::dumpJobsOutline() const {
  std::string out;
  // This is the view's own model, so rows come in the order and under the filter the outline has
  // now. The column titles form the first line.
  const QAbstractItemModel& model = *jobsOutlineView_->model();
  for (int column = 0; column < model.columnCount(); ++column) {
    if (column > 0) out += " | ";
    out += model.headerData(column, Qt::Horizontal).toString().toStdString();
  }
  out += '\n';
  DumpRows(model, {}, 0, out);
  return out;
}

std::string QoFlowWindowController::dumpWorkflowColumn() const {
  std::string out;
  // Follows the sorted order of the column. The flags are written as numbers, giving a line such
  // as: Proofs | 7 | enabled=1 locked=0 offline=0 disabled=0.
  for (const auto& object : workflowsController_.ArrangedObjects()) {
    const auto* w = dynamic_cast<const WorkflowObj*>(object.get());
    if (!w) continue;
    out += w->workflowName + " | " + std::to_string(w->workflowID) +
           " | enabled=" + std::to_string(int(w->workflowEnabled)) +
           " locked=" + std::to_string(int(w->locked)) +
           " offline=" + std::to_string(int(w->actionsOffline)) +
           " disabled=" + std::to_string(int(w->actionsDisabled)) + "\n";
  }
  return out;
}

std::string QoFlowWindowController::dumpDeviceMenu() const {
  std::string out;
  for (QAction* item : devicesMenu_->actions())
    out += item->text().toStdString() + " | " + std::to_string(ckit::TagOf(item)) + "\n";
  return out;
}

// ---- Installation ------------------------------------------------------------------------------

void InstallQoFlowWindow() {
  // Each call builds a new controller, window included, and hands it to the caller, which owns it.
  // Destroying the controller closes down its window as well.
  SetMainWindowFactory([](const MainWindowDelegate& delegate) -> std::unique_ptr<ClientMainWindow> {
    return std::make_unique<QoFlowWindowController>(delegate);
  });
}
