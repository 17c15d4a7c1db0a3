#include "Client/windows/JobInfo.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobCommands.h"
#include "Client/api/JobDisplay.h"
#include "Client/api/JobsTree.h"
#include "Client/kit/Controls.h"
#include "Client/kit/DefaultButton.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/kit/WindowConventions.h"
#include "Client/kit/WindowRegistry.h"
#include "Client/workflow/ImageManager.h"
#include "Common/Errors/ErrorCodes.h"
#include "platform/alert/Alert.h"

namespace {

constexpr const char* kPanelName = "QVLJobInfoLogEntryPanel";
// The log table's columns.
enum LogColumn { kIconColumn, kDateColumn, kStepColumn, kMessageColumn, kLogColumns };

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}
std::string Text(const QString& text) {
  return text.toStdString();
}

QLineEdit* TextField(const char* name) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setMinimumWidth(160);
  return field;
}

QLabel* ValueLabel(const char* name) {
  auto* label = new QLabel;
  label->setObjectName(name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

QPushButton* Button(const QIcon& icon, const QString& title, const char* name) {
  auto* button = new QPushButton(icon, title);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

// The layout "QVLJobInfoController": a form of the job's values over its
// log. The custom fields' captions are filled from the server's labels.
void BuildJobInfo(QWidget* owner) {
  owner->setWindowTitle(QObject::tr("Job Info"));
  auto* form = new QGridLayout;
  int row = 0;
  const auto addRow = [&](QWidget* caption, QWidget* value) {
    form->addWidget(caption, row, 0, Qt::AlignRight | Qt::AlignVCenter);
    form->addWidget(value, row, 1);
    ++row;
  };
  auto* name = TextField("jobNameEdit");
  auto* nameCaption = new QLabel(QObject::tr("Name:"));
  nameCaption->setBuddy(name);
  addRow(nameCaption, name);
  addRow(new QLabel(QObject::tr("Workflow:")), ValueLabel("jobWorkflowLabel"));
  addRow(new QLabel(QObject::tr("Status:")), ValueLabel("jobStatusLabel"));
  auto* priority = new ckit::PopUpButton;
  priority->setObjectName("jobPriorityButton");
  for (const int32_t tag : jobinfo::kPriorityTags)
    priority->AddItem(Text(jobdisplay::PriorityText(tag)), tag);
  auto* priorityRow = new QHBoxLayout;
  priorityRow->addWidget(priority);
  priorityRow->addStretch(1);
  auto* priorityCaption = new QLabel(QObject::tr("Priority:"));
  priorityCaption->setBuddy(priority);
  form->addWidget(priorityCaption, row, 0, Qt::AlignRight | Qt::AlignVCenter);
  form->addLayout(priorityRow, row, 1);
  ++row;
  for (int n = 1; n <= 4; ++n) {
    const std::string suffix = std::to_string(n);
    auto* caption = new QLabel;
    caption->setObjectName(Text("jobField" + suffix + "Label"));
    auto* field = TextField(("jobField" + suffix + "Edit").c_str());
    caption->setBuddy(field);
    addRow(caption, field);
  }
  form->setColumnStretch(1, 1);

  auto* table = new QTableWidget(0, kLogColumns);
  table->setObjectName("jobLogTable");
  table->setHorizontalHeaderLabels(
      {QString(), QObject::tr("Date"), QObject::tr("Step"), QObject::tr("Message")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(kIconColumn, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(kDateColumn, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setSectionResizeMode(kStepColumn, QHeaderView::ResizeToContents);
  table->horizontalHeader()->setStretchLastSection(true);
  table->setContextMenuPolicy(Qt::ActionsContextMenu);
  table->setMinimumSize(440, 120);

  auto* add = Button(ckit::IconFor(ckit::CommandIcon::kAdd), QObject::tr("Add Entry..."),
                     "addJobLogEntryButton");
  auto* logButtons = new QHBoxLayout;
  logButtons->addWidget(add);
  logButtons->addStretch(1);
  auto* log = new QGroupBox(QObject::tr("Log"));
  auto* logLayout = new QVBoxLayout(log);
  logLayout->addWidget(table, 1);
  logLayout->addLayout(logButtons);

  auto* top = new QVBoxLayout(owner);
  top->addLayout(form);
  top->addWidget(log, 1);
}

// The sheet "new log entry": a category and the entry's text.
void BuildLogEntryPanel(QWidget* owner) {
  owner->setWindowTitle(QObject::tr("New Log Entry"));
  auto* category = new ckit::PopUpButton;
  category->setObjectName("categoryJobLogEntry");
  for (const jobinfo::Choice& choice : jobinfo::kLogCategories)
    category->AddItem(QObject::tr(choice.title), choice.tag);
  auto* notes = TextField("notesJobLogEntry");
  notes->setMinimumWidth(280);
  auto* form = new QGridLayout;
  form->addWidget(new QLabel(QObject::tr("Category:")), 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  auto* categoryRow = new QHBoxLayout;
  categoryRow->addWidget(category);
  categoryRow->addStretch(1);
  form->addLayout(categoryRow, 0, 1);
  form->addWidget(new QLabel(QObject::tr("Entry:")), 1, 0, Qt::AlignRight | Qt::AlignVCenter);
  form->addWidget(notes, 1, 1);
  form->setColumnStretch(1, 1);

  QStyle* style = owner->style();
  auto* cancel = Button(style->standardIcon(QStyle::SP_DialogCancelButton), QObject::tr("Cancel"),
                        "cancelJobLogEntry");
  ckit::SetTag(cancel, QVLJobInfoController::kCancelTag);
  auto* ok =
      Button(style->standardIcon(QStyle::SP_DialogOkButton), QObject::tr("OK"), "okJobLogEntry");
  ckit::SetTag(ok, QVLJobInfoController::kOKTag);
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);

  auto* top = new QVBoxLayout(owner);
  top->addLayout(form);
  top->addStretch(1);
  top->addLayout(buttons);
}

template <class W>
W* Outlet(QWidget* owner, const char* name) {
  return owner->findChild<W*>(name);
}

}  // namespace

// ---- The length limit -------------------------------------------------------------------

QValidator::State QVLJobInfoTextFieldFormatter::validate(QString& input, int& pos) const {
  (void)pos;
  return jobinfo::FitsLimit(DIZEzuAPI::sharedDIZEzuAPI(), Text(input), maxLength_) ? Acceptable
                                                                                   : Invalid;
}

// ---- The window ----------------------------------------------------------------------------

// The job's reference to its window.
struct QVLJobInfoController::WindowRef : ClientWindowRef {
  explicit WindowRef(QVLJobInfoController* w) : window(w) {}
  // The program's close (the job removed, the log-out): it never waits for
  // the operator.
  void closeWindow() override {
    if (!window) return;
    window->closingByProgram_ = true;
    window->close();
  }
  void updateWindowData() override {
    if (window && !window->closed_) {
      window->updateJobData();
      // An entry added here shows as soon as the server has echoed it.
      window->updateJobLogData();
    }
  }
  QPointer<QVLJobInfoController> window;
};

QVLJobInfoController* ShowJobInfo(Job& job, QWidget* parent) {
  return QVLJobInfoController::ShowForJob(job, parent);
}

void UpdateJobInfoFieldLabels() {
  const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  for (QWidget* registered : ckit::WindowRegistry::FindAll(QVLJobInfoController::kClassName)) {
    auto* window = dynamic_cast<QVLJobInfoController*>(registered);
    if (!window || !window->theJob()) continue;
    for (int n = 1; n <= 4; ++n) window->setFieldLabel(n, api.customFieldLabel(n));
    window->updateJobData();
  }
}

QVLJobInfoController* QVLJobInfoController::ShowForJob(Job& job, QWidget* parent) {
  if (job.jobItemType() != Job::kJob) return nullptr;
  QVLJobInfoController* window = nullptr;
  if (auto* ref = dynamic_cast<WindowRef*>(job.jobInfoWindow()); ref && ref->window) {
    window = ref->window;
  } else {
    window = new QVLJobInfoController;
    ckit::WindowRegistry::Register(window, kClassName, job.jobNumber());
    const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    for (int n = 1; n <= 4; ++n) window->setFieldLabel(n, api.customFieldLabel(n));
    window->setWindowDataForJob(job);
    window->adjustSize();
    QRect area;
    if (parent)
      area = parent->frameGeometry();
    else if (const QScreen* screen = window->screen())
      area = screen->availableGeometry();
    if (area.isValid()) window->move(area.center() - window->rect().center());
    // Centred over a main window that fills a small screen, it would stand
    // out past the screen's edges.
    ckit::PlaceInsideScreen(window);
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

QVLJobInfoController::QVLJobInfoController(QWidget* parent)
    : QWidget(parent, Qt::Window), windowRef_(std::make_unique<WindowRef>(this)) {
  if (!ckit::LayoutRegistry::Has(kClassName))
    ckit::LayoutRegistry::Register(kClassName, BuildJobInfo);
  if (!ckit::LayoutRegistry::Has(kPanelName))
    ckit::LayoutRegistry::Register(kPanelName, BuildLogEntryPanel);
  ckit::LayoutRegistry::Build(kClassName, this);
  jobNameEdit_ = Outlet<QLineEdit>(this, "jobNameEdit");
  jobWorkflowLabel_ = Outlet<QLabel>(this, "jobWorkflowLabel");
  jobStatusLabel_ = Outlet<QLabel>(this, "jobStatusLabel");
  for (int n = 1; n <= 4; ++n) {
    const std::string suffix = std::to_string(n);
    jobFieldLabels_[n - 1] = Outlet<QLabel>(this, ("jobField" + suffix + "Label").c_str());
    jobFieldEdits_[n - 1] = Outlet<QLineEdit>(this, ("jobField" + suffix + "Edit").c_str());
  }
  jobPriorityButton_ = Outlet<ckit::PopUpButton>(this, "jobPriorityButton");
  jobLogTable_ = Outlet<QTableWidget>(this, "jobLogTable");
  addJobLogEntryButton_ = Outlet<QPushButton>(this, "addJobLogEntryButton");

  newJobLogEntryPanel_ = new QDialog(this);
  ckit::LayoutRegistry::Build(kPanelName, newJobLogEntryPanel_);
  categoryJobLogEntry_ = Outlet<ckit::PopUpButton>(newJobLogEntryPanel_, "categoryJobLogEntry");
  notesJobLogEntry_ = Outlet<QLineEdit>(newJobLogEntryPanel_, "notesJobLogEntry");
  ckit::MakeDefaultButton(Outlet<QPushButton>(newJobLogEntryPanel_, "okJobLogEntry"));
  for (auto* button : newJobLogEntryPanel_->findChildren<QPushButton*>()) {
    connect(button, &QPushButton::clicked, this,
            [this, button] { createJobLogEntry(ckit::TagOf(button)); });
  }

  copyAction_ = new QAction(QIcon::fromTheme("edit-copy"), tr("Copy"), this);
  copyAction_->setShortcut(QKeySequence::Copy);
  copyAction_->setShortcutContext(Qt::WindowShortcut);
  addAction(copyAction_);
  jobLogTable_->addAction(copyAction_);
  copyAction_->setEnabled(false);
  connect(copyAction_, &QAction::triggered, this, [this] { copy(); });
  // The log view would copy its current cell on the copy key: it copies the
  // selected lines instead.
  jobLogTable_->installEventFilter(this);
  connect(jobLogTable_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { copyAction_->setEnabled(canCopy()); });

  for (QLineEdit* field : TextFields()) {
    connect(field, &QLineEdit::textEdited, this, [this] { updateInfoDataEdited(); });
    connect(field, &QLineEdit::inputRejected, this, [] { ckit::CurrentPrompter().Beep(); });
  }
  connect(jobPriorityButton_, &ckit::PopUpButton::Chosen, this, [this] { updateInfoDataEdited(); });
  connect(addJobLogEntryButton_, &QPushButton::clicked, this, [this] { addJobLogEntry(); });
  setupTextFieldFormatters();
}

QVLJobInfoController::~QVLJobInfoController() {
  if (theJob_ && theJob_->jobInfoWindow() == windowRef_.get()) theJob_->removeInfoWindow();
}

std::array<QLineEdit*, jobinfo::kTextCount> QVLJobInfoController::TextFields() const {
  return {jobNameEdit_, jobFieldEdits_[0], jobFieldEdits_[1], jobFieldEdits_[2], jobFieldEdits_[3]};
}

void QVLJobInfoController::setupTextFieldFormatters() {
  const std::array<QLineEdit*, jobinfo::kTextCount> fields = TextFields();
  for (size_t i = 0; i < jobinfo::kTextCount; ++i) {
    auto* formatter = new QVLJobInfoTextFieldFormatter(fields[i]);
    formatter->setMaxLength(jobinfo::kByteLimits[i]);
    fields[i]->setValidator(formatter);
    formatters_[i] = formatter;
  }
}

void QVLJobInfoController::setWindowDataForJob(Job& job) {
  theJob_ = &job;
  job.setJobInfoWindow(windowRef_.get());
  setWindowTitleForJob();
  updateJobData();
  updateJobLogData();
}

void QVLJobInfoController::setWindowTitleForJob() {
  if (!theJob_) return;
  QString title = windowTitle();
  title.remove("[*]");
  setWindowTitle(title + " - " + Text(theJob_->jobNumberString()) + "[*]");
}

jobinfo::Values QVLJobInfoController::ShownValues() const {
  jobinfo::Values shown;
  const std::array<QLineEdit*, jobinfo::kTextCount> fields = TextFields();
  for (size_t i = 0; i < jobinfo::kTextCount; ++i) shown.texts[i] = Text(fields[i]->text());
  // A priority the pop-up has no item for is shown as unchanged.
  shown.priority = jobPriorityButton_->currentIndex() >= 0 ? jobPriorityButton_->SelectedTag()
                                                           : filled_.priority;
  return shown;
}

void QVLJobInfoController::updateJobData() {
  if (!theJob_) return;
  const Job& job = *theJob_;
  const jobinfo::Values now = jobinfo::ValuesOfJob(job);
  const jobinfo::Values shown = hasFilled_ ? jobinfo::Refreshed(ShownValues(), filled_, now) : now;
  filled_ = now;
  hasFilled_ = true;

  // A field keeps its text (and its cursor) when the text stays.
  const std::array<QLineEdit*, jobinfo::kTextCount> fields = TextFields();
  for (size_t i = 0; i < jobinfo::kTextCount; ++i) {
    const QString text = Text(shown.texts[i]);
    if (fields[i]->text() != text) fields[i]->setText(text);
  }
  // A priority none of the layout's items has (a job of a workflow made
  // without one holds 0) shows as an item of its own, titled with its number.
  const QSignalBlocker quiet(jobPriorityButton_);
  for (int i = jobPriorityButton_->count() - 1; i >= 0; --i) {
    const int32_t tag = jobPriorityButton_->ItemTag(i);
    if (tag != shown.priority &&
        std::find(jobinfo::kPriorityTags.begin(), jobinfo::kPriorityTags.end(), tag) ==
            jobinfo::kPriorityTags.end())
      jobPriorityButton_->removeItem(i);
  }
  if (!jobPriorityButton_->SelectItemWithTag(shown.priority)) {
    jobPriorityButton_->AddItem(Text(std::to_string(shown.priority)), shown.priority);
    jobPriorityButton_->SelectItemWithTag(shown.priority);
  }

  const bool editable = !job.jobLocked() && DIZEzuAPI::sharedDIZEzuAPI().canUserEditJobs();
  jobPriorityButton_->setEnabled(editable);
  for (QLineEdit* field : fields) field->setReadOnly(!editable);
  jobWorkflowLabel_->setText(Text(job.jobWorkflowName()));
  jobStatusLabel_->setText(Text(job.jobStatus()));
  for (size_t i = 0; i < fieldLabels_.size(); ++i) {
    const std::string& label = fieldLabels_[i];
    jobFieldLabels_[i]->setText(Text(label.empty() ? label : label + ":"));
  }
  setWindowIcon(QVLImageManager::SharedQVLImageManager().ImageFromID(
      job.jobLocked() ? jobdisplay::kLockedJobImage : job.jobIcon()));
  updateInfoDataEdited();
}

void QVLJobInfoController::updateJobLogData() {
  if (!theJob_) return;
  std::vector<JobLogItem> items;
  JobsTree::sharedJobsTree().jobLogToMutableArray(items, *theJob_);
  const auto same = [](const JobLogItem& a, const JobLogItem& b) {
    return a.jobLogDate == b.jobLogDate && a.jobLogStep == b.jobLogStep &&
           a.jobLogMessage == b.jobLogMessage && a.jobLogIcon == b.jobLogIcon;
  };
  // Every change of the job refreshes the log: an unchanged log keeps its
  // rows and the lines selected for copying.
  if (!jobLogItems_.empty() &&
      std::equal(items.begin(), items.end(), jobLogItems_.begin(), jobLogItems_.end(), same))
    return;
  std::vector<int> selected;
  for (const QModelIndex& index : jobLogTable_->selectionModel()->selectedRows())
    selected.push_back(index.row());
  jobLogItems_ = std::move(items);
  jobLogTable_->clearContents();
  jobLogTable_->setRowCount(static_cast<int>(jobLogItems_.size()));
  QVLImageManager& images = QVLImageManager::SharedQVLImageManager();
  for (int row = 0; row < jobLogTable_->rowCount(); ++row) {
    const JobLogItem& item = jobLogItems_[static_cast<size_t>(row)];
    jobLogTable_->setItem(row, kIconColumn,
                          new QTableWidgetItem(images.ImageFromID(item.jobLogIcon), QString()));
    jobLogTable_->setItem(row, kDateColumn,
                          new QTableWidgetItem(Text(jobinfo::LogDateText(item.jobLogDate))));
    jobLogTable_->setItem(row, kStepColumn, new QTableWidgetItem(Text(item.jobLogStep)));
    jobLogTable_->setItem(row, kMessageColumn, new QTableWidgetItem(Text(item.jobLogMessage)));
  }
  for (const int row : selected) {
    if (row < jobLogTable_->rowCount())
      jobLogTable_->selectionModel()->select(
          jobLogTable_->model()->index(row, 0),
          QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
  copyAction_->setEnabled(canCopy());
}

bool QVLJobInfoController::isInfoDataEdited() const {
  return theJob_ && ShownValues() != jobinfo::ValuesOfJob(*theJob_);
}

void QVLJobInfoController::updateInfoDataEdited() {
  setWindowModified(isInfoDataEdited());
}

int QVLJobInfoController::saveJobData() {
  if (!theJob_ || !isWindowModified()) return 0;
  jobinfo::CopyIntoJob(ShownValues(), *theJob_);
  return JobsTree::sharedJobsTree().updateServerFromJob(*theJob_);
}

void QVLJobInfoController::addJobLogEntry() {
  notesJobLogEntry_->clear();
  ckit::CurrentPrompter().BeginSheet(this, newJobLogEntryPanel_, [](int, int64_t) {});
  notesJobLogEntry_->setFocus();
}

void QVLJobInfoController::createJobLogEntry(int buttonTag) {
  if (buttonTag == kOKTag && theJob_) {
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    // No selection of its own: the commands act on the job number given.
    struct NoSelection : JobSelection {
      std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
    } none;
    JobCommands commands(api, JobsTree::sharedJobsTree(), none);
    const int result = commands.createJobLogEntry(
        theJob_->jobNumber(), categoryJobLogEntry_->SelectedTag(), Text(notesJobLogEntry_->text()));
    // A note refused before it was sent stays in its sheet to be mended, and
    // one the server never got (it cannot be reached) to be sent again. A
    // request that was sent but not answered in time may have been added:
    // the sheet ends rather than offer to add it twice.
    const bool timedOut = result == qoerr::kReplyTimeout;
    const bool notSent = DIZEzuAPI::neverReachedServer(result) && !timedOut;
    const bool stays = result == DIZEzuAPI::kTextNotInClientEncoding ||
                       result == DIZEzuAPI::kTextTooLongForField || notSent;
    if (result != 0) {
      // The alert's event loop may end the session and delete the window.
      QPointer<QVLJobInfoController> self(this);
      api.handleError(result, 0,
                      notSent    ? "The entry was not added; it stays in its sheet."
                      : timedOut ? "The entry may have been added: look for it in the job's log."
                                 : std::string());
      if (!self) return;
    }
    if (stays) return;
  }
  ckit::CurrentPrompter().EndSheet(newJobLogEntryPanel_, buttonTag);
}

std::vector<JobLogItem> QVLJobInfoController::SelectedLogLines() const {
  std::vector<int> rows;
  for (const QModelIndex& index : jobLogTable_->selectionModel()->selectedRows())
    rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  std::vector<JobLogItem> lines;
  for (const int row : rows) {
    if (row >= 0 && static_cast<size_t>(row) < jobLogItems_.size())
      lines.push_back(jobLogItems_[static_cast<size_t>(row)]);
  }
  return lines;
}

bool QVLJobInfoController::canCopy() const {
  return jobLogTable_->selectionModel()->hasSelection();
}

void QVLJobInfoController::copy() {
  if (!canCopy()) return;
  QGuiApplication::clipboard()->setText(Text(jobinfo::CopyText(SelectedLogLines())));
}

void QVLJobInfoController::setFieldLabel(int n, const std::string& label) {
  if (n >= 1 && n <= 4) fieldLabels_[static_cast<size_t>(n - 1)] = label;
}

std::string QVLJobInfoController::fieldLabel(int n) const {
  return n >= 1 && n <= 4 ? fieldLabels_[static_cast<size_t>(n - 1)] : std::string();
}

bool QVLJobInfoController::eventFilter(QObject* watched, QEvent* event) {
  if (watched == jobLogTable_ &&
      (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
    if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
      if (event->type() == QEvent::KeyPress) copy();
      event->accept();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QLineEdit* QVLJobInfoController::unsendableTextField() const {
  if (!theJob_ || !isWindowModified()) return nullptr;
  const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  for (QLineEdit* field : TextFields())
    if (!api.ToClientChecked(Text(field->text()))) return field;
  return nullptr;
}

std::string QVLJobInfoController::LostAtSessionEnd(bool changesLost, const jobinfo::Values& shown,
                                                   const jobinfo::Values& job) const {
  if (!theJob_) return {};
  std::string lost =
      changesLost ? jobinfo::LostChangesText(theJob_->jobNumberString(), shown, job, fieldLabels_)
                  : std::string();
  // A note typed in the log entry sheet and not yet added goes with the
  // window at the log-out or the quit: said, as the changes are.
  if (newJobLogEntryPanel_->isVisible()) {
    const std::string entry =
        jobinfo::LostLogEntryText(theJob_->jobNumberString(), Text(notesJobLogEntry_->text()));
    lost += (lost.empty() ? "" : " ") + entry;
  }
  return lost;
}

bool QVLJobInfoController::event(QEvent* event) {
  // The session ends while the alert of the operator's refused close is up:
  // its close of the window is not taken (a close is under way), and the
  // window goes with the session unsaid. What it drops is said now, while
  // the window still shows it.
  if (event->type() == QEvent::DynamicPropertyChange && operatorCloseAlert_ && theJob_ &&
      ckit::WindowRegistry::ClosedByProgram(this)) {
    operatorCloseAlert_ = false;
    const std::string lost =
        LostAtSessionEnd(isWindowModified(), ShownValues(), jobinfo::ValuesOfJob(*theJob_));
    if (!lost.empty()) {
      // A quit signal in the alert's loop may delete the window.
      const QPointer<QVLJobInfoController> self(this);
      {
        const ckit::AlertParentScope alertOnThisWindow(this);
        platform::ShowAlert(lost, std::string(), platform::LocalizedString("UNIVERSAL_OK", "OK"));
      }
      if (!self) return true;
    }
  }
  return QWidget::event(event);
}

void QVLJobInfoController::closeEvent(QCloseEvent* event) {
  if (!closed_ && theJob_) {
    // The job removed closes its window by itself; the log-out and the quit
    // close every window through the registry.
    const bool sessionEnds = !closingByProgram_ && ckit::WindowRegistry::ClosedByProgram(this);
    const bool byProgram = closingByProgram_ || sessionEnds;
    closingByProgram_ = false;
    QLineEdit* unsendable = unsendableTextField();
    if (unsendable && !byProgram) {
      // The operator's close: the window stays with what was typed, the text
      // to mend selected once the alert is answered.
      event->ignore();
      // The alert's event loop may end the session and delete the window.
      QPointer<QVLJobInfoController> self(this);
      QPointer<QLineEdit> field(unsendable);
      operatorCloseAlert_ = true;
      DIZEzuAPI::sharedDIZEzuAPI().handleError(DIZEzuAPI::kTextNotInClientEncoding, 0);
      if (!self) return;
      operatorCloseAlert_ = false;
      if (!field) return;
      activateWindow();
      field->setFocus(Qt::OtherFocusReason);
      field->selectAll();
      return;
    }
    closed_ = true;
    // The program's close of a window holding such a text sends nothing:
    // there is nobody to mend it.
    const jobinfo::Values before = jobinfo::ValuesOfJob(*theJob_);
    const jobinfo::Values shown = ShownValues();
    const int result = unsendable ? 0 : saveJobData();
    const bool changesLost = sessionEnds && (unsendable || DIZEzuAPI::neverReachedServer(result));
    // A change the server would not take (the job could not be locked for
    // it) is no longer in the job, which holds the server's values again:
    // it goes with the window, and is named as the changes never sent are.
    const jobinfo::Values kept = changesLost ? before : jobinfo::ValuesOfJob(*theJob_);
    const std::string lost =
        sessionEnds ? LostAtSessionEnd(changesLost || result != 0, shown, kept) : std::string();
    if (!lost.empty()) {
      // The log-out or the quit closes it with what the server never got:
      // the alert names each one while the window still shows them, so that
      // the operator can note them before they go.
      if (changesLost) jobinfo::CopyIntoJob(before, *theJob_);
      if (theJob_->jobInfoWindow() == windowRef_.get()) theJob_->removeInfoWindow();
      theJob_ = nullptr;
      raise();
      const ckit::AlertParentScope alertOnThisWindow(this);
      const int code = unsendable ? DIZEzuAPI::kTextNotInClientEncoding : result;
      if (code != 0)
        DIZEzuAPI::sharedDIZEzuAPI().handleError(code, 0, lost);
      else
        platform::ShowAlert(lost, std::string(), platform::LocalizedString("UNIVERSAL_OK", "OK"));
      event->accept();
      return;
    }
    if (!byProgram && DIZEzuAPI::neverReachedServer(result)) {
      // The operator's close of changes the server never got (it cannot be
      // reached): the window stays with what was typed, still edited, and
      // the next close sends it; the job keeps the values it had.
      closed_ = false;
      jobinfo::CopyIntoJob(before, *theJob_);
      updateInfoDataEdited();
      event->ignore();
      QPointer<QVLJobInfoController> self(this);
      operatorCloseAlert_ = true;
      DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0);
      if (!self) return;
      operatorCloseAlert_ = false;
      activateWindow();
      return;
    }
    const std::string refused = result != 0 ? jobinfo::LostChangesText(theJob_->jobNumberString(),
                                                                       shown, kept, fieldLabels_)
                                            : std::string();
    if (theJob_->jobInfoWindow() == windowRef_.get()) theJob_->removeInfoWindow();
    theJob_ = nullptr;
    // Not silently lost: the operator hears which change the server refused,
    // and what of the window it did not take.
    if (result != 0 && refused.empty())
      DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0);
    else if (result != 0)
      DIZEzuAPI::sharedDIZEzuAPI().handleError(result, 0, refused);
  }
  event->accept();
}
