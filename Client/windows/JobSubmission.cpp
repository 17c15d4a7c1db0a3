/*
 * Turns a file choice or a drop into copies in a workflow's hot folder, and dropped jobs into
 * restart or copy commands. Both ways of giving files meet in SubmitFiles; from there submitJobTo
 * arms a timer, submitJob starts a copy, and monitorSubmitJob polls it, then takes the next queued
 * file or ends through Finish. These steps share the submitter, the queue, the timers and
 * sheetUp_. The table view turns pointer positions into rows and puts each drag to validateDrop,
 * then on release to acceptDrop as well.
 */
#include "Client/windows/JobSubmission.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <system_error>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/DragData.h"
#include "Client/kit/Prompter.h"
#include "Client/workflow/WorkflowViewController.h"
#include "Client/workflow/logic/WorkflowItems.h"

namespace {

// The bar counts in steps of this many parts of the whole, so that sizes
// beyond the bar's integer range show too.
constexpr int kBarSteps = 10000;

// Expects a single operation, not a mask: a value with both bits set matches neither case and
// comes out as Qt::IgnoreAction.
Qt::DropAction ToQt(uint32_t operation) {
  switch (operation) {
    case submit::kDragMove:
      return Qt::MoveAction;
    case submit::kDragCopy:
      return Qt::CopyAction;
    default:
      return Qt::IgnoreAction;
  }
}

// Splits at forward slashes, the form QUrl::toLocalFile gives on Windows too: "C:/in/a.pdf" gives
// "a.pdf", a path without a slash comes back whole, and one that ends in a slash gives an empty
// name.
std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The sheet's bar as the submitter drives it: values are kept as given and
// shown as parts of the top value.
class JobSubmission::Bar : public submit::SubmitProgress {
 public:
  explicit Bar(QProgressBar* bar) : bar_(bar) {}
  void setIndeterminate(bool on) override {
    indeterminate_ = on;
    Show();
  }
  void setMaxValue(double value) override {
    max_ = value;
    Show();
  }
  void setDoubleValue(double value) override {
    value_ = value;
    Show();
  }

 private:
  void Show() {
    // A range of 0 to 0 is how QProgressBar is told to show a busy bar. The values set meanwhile
    // are kept, so leaving this mode shows them at once.
    if (indeterminate_) {
      bar_->setRange(0, 0);
      return;
    }
    bar_->setRange(0, kBarSteps);
    // A top value not yet known (0) shows an empty bar instead of dividing by zero, and a count
    // past the top stays at full. With 3 of 8 the part is 0.375, which sets the bar to 3750 of
    // 10000.
    const double part = max_ > 0 ? std::clamp(value_ / max_, 0.0, 1.0) : 0.0;
    bar_->setValue(static_cast<int>(std::lround(part * kBarSteps)));
  }

  QProgressBar* bar_;
  bool indeterminate_ = true;
  double max_ = 0, value_ = 0;
};

JobSubmission::JobSubmission(DIZEzuAPI& api, JobCommands& commands, QWidget* window)
    : QObject(window), api_(api), commands_(commands), window_(window) {
  // The window owns the panel as its Qt child, and the label and the indicator belong to the panel
  // in turn. progressPanel_ is a QPointer, so it turns null if the window deletes the panel first.
  progressPanel_ = new QDialog(window);
  progressPanel_->setObjectName("progressPanel");
  progressPanel_->setWindowTitle(ckit::Localized("CLIENT_DIALOG_NEWJOB_Title", "New Job"));
  auto* layout = new QVBoxLayout(progressPanel_);
  progressLabel_ = new QLabel(progressPanel_);
  progressLabel_->setObjectName("progressLabel");
  progressLabel_->setWordWrap(true);
  progressIndicator_ = new QProgressBar(progressPanel_);
  progressIndicator_->setObjectName("progressIndicator");
  progressIndicator_->setTextVisible(false);
  progressIndicator_->setMinimumWidth(progressPanel_->fontMetrics().averageCharWidth() * 48);
  layout->addWidget(progressLabel_);
  layout->addWidget(progressIndicator_);
  layout->setSizeConstraint(QLayout::SetMinimumSize);
  // Submitters get this bar as a raw pointer. bar_ is declared ahead of newJobSubmitter_, so it is
  // destroyed after it; keep that order.
  bar_ = std::make_unique<Bar>(progressIndicator_);
  bar_->setIndeterminate(true);
}

JobSubmission::~JobSubmission() {
  // A copy still running stops and leaves nothing behind; the sheet ends
  // while its end call can still reach this object.
  newJobSubmitter_.reset();
  EndProgressSheet();
}

// ---- New Job -----------------------------------------------------------------------------

void JobSubmission::fileNewJob(int32_t workflowId) {
  FSRef hotFolder;
  // The hot folder is looked up before the chooser opens, so nobody picks files for a workflow
  // that has nowhere to put them.
  if (!api_.getHotFolderFSRef(&hotFolder, workflowId)) {
    api_.handleError(kInvalidPathname, 0);
    return;
  }
  const std::vector<std::string> chosen = ckit::CurrentPrompter().Choose(
      window_, ckit::ChooseRequest{.title = ckit::Localized("CLIENT_DIALOG_NEWJOB_SelectFile",
                                                            "Select a File to Submit")
                                                .toStdString(),
                                   .multiple = true});
  if (chosen.empty()) return;
  if (const std::optional<std::string> name = UnsendableName(chosen)) {
    ReportUnsendableName(*name);
    return;
  }
  SubmitFiles(chosen, hotFolder);
}

std::optional<std::string> JobSubmission::UnsendableName(
    const std::vector<std::string>& paths) const {
  for (const std::string& path : paths) {
    // The check covers the last part of the path alone; folder names may hold characters the
    // client encoding lacks.
    const std::string name = FileName(path);
    if (!api_.ToClientChecked(name)) return name;
  }
  return std::nullopt;
}

void JobSubmission::ReportUnsendableName(const std::string& name) {
  api_.handleError(DIZEzuAPI::kTextNotInClientEncoding, 0,
                   ckit::Localized("CLIENT_DIALOG_NEWJOB_NameNotSent",
                                   "The name \u201c%1\u201d cannot be given to a job: no file "
                                   "was copied to the hot folder.")
                       .arg(QString::fromStdString(name))
                       .toStdString());
}

void JobSubmission::SubmitFiles(const std::vector<std::string>& paths, const FSRef& hotFolder) {
  // A single file skips the queue. With several, all are queued and submitJobsTo takes the first
  // off at once: of A, B and C, A goes to the submitter while B and C wait in filesToSubmit_.
  if (paths.size() == 1) return submitJobTo(paths.front(), hotFolder);
  filesToSubmit_.assign(paths.begin(), paths.end());
  submitJobsTo(hotFolder);
}

// ---- The queue -----------------------------------------------------------------------------

void JobSubmission::submitJobTo(const std::string& path, const FSRef& hotFolder) {
  // Each submission gets a new submitter, which holds the source and the destination until the
  // start timer fires; submitJob reads both from it and takes no arguments.
  newJobSubmitter_ = std::make_unique<submit::QVLNewJobSubmitter>(bar_.get());
  newJobSubmitter_->setSourceFile(path);
  newJobSubmitter_->setDestFSRef(hotFolder);
  startTimer_.StartOnce(kStartDelay, [this] { submitJob(); });
}

// Called in two ways: with a folder for the first file of a queue, which goes through submitJobTo
// and its start delay, and with nullopt for the later ones, which reuse the submitter with the
// destination it already has and start without delay.
void JobSubmission::submitJobsTo(const std::optional<FSRef>& hotFolder) {
  if (filesToSubmit_.empty()) return;
  // Copied, not referenced: pop_front destroys the element.
  const std::string path = filesToSubmit_.front();
  filesToSubmit_.pop_front();
  if (hotFolder) return submitJobTo(path, *hotFolder);
  if (!newJobSubmitter_) return;
  // The next file of the queue, to the same hot folder.
  newJobSubmitter_->setSourceFile(path);
  submitJob();
}

void JobSubmission::submitJob() {
  if (!sheetUp_) {
    // Set before BeginSheet, so that a sheet which ends during that call leaves the flag false
    // through its callback instead of having it overwritten.
    sheetUp_ = true;
    ckit::CurrentPrompter().BeginSheet(window_, progressPanel_,
                                       [this](int, int64_t) { sheetUp_ = false; });
  }
  const std::string path = newJobSubmitter_ ? newJobSubmitter_->sourceFile() : std::string();
  progressLabel_->setText(
      ckit::Localized("CLIENT_DIALOG_NEWJOB_Copying", "Copying \u201c%1\u201d to the hot folder")
          .arg(QString::fromStdString(FileName(path))));
  // Starts the copy only; its end is found by the polling below. The label was filled in first, so
  // the sheet names the file from the start.
  if (!newJobSubmitter_ || !newJobSubmitter_->submitJobFile()) {
    // Nothing started: the files still queued would go with the next
    // submission, to whatever workflow that names; they are dropped.
    Finish();
    return;
  }
  monitorTimer_.StartRepeating(kPollInterval, [this] { monitorSubmitJob(); });
}

// Runs at each tick of the monitor timer. While the copy is neither submitted nor failed it
// returns and waits for the next tick.
void JobSubmission::monitorSubmitJob() {
  if (newJobSubmitter_ && !newJobSubmitter_->isJobSubmitted() && !newJobSubmitter_->hasFailed())
    return;
  if (newJobSubmitter_ && newJobSubmitter_->hasFailed()) {
    // Taken by value, because Finish destroys the submitter and the alert below still needs the
    // file name and the error code.
    const submit::CopyStatus status = newJobSubmitter_->status();
    // Ends the progress sheet before the alert goes up on the same window, and empties the queue
    // so that no later file starts behind the alert.
    Finish();
    ckit::CurrentPrompter().BeginAlertSheet(
        window_,
        ckit::AlertRequest{
            .title = ckit::Localized("CLIENT_DIALOG_NEWJOB_CopyFailed",
                                     "The file \u201c%1\u201d could not be submitted.")
                         .arg(QString::fromStdString(status.file))
                         .toStdString(),
            .message = std::system_category().message(status.error)},
        {});
    return;
  }
  // The sheet closes after each file and submitJob opens it again for the next. With B and C
  // queued behind A, the end of A starts B and the end of B starts C; after C the queue is empty
  // and Finish stops the timer.
  EndProgressSheet();
  if (!filesToSubmit_.empty()) return submitJobsTo(std::nullopt);
  Finish();
}

// May be called with no sheet up, as the destructor and Finish do: sheetUp_ keeps EndSheet from
// being called twice for one sheet, and the QPointer test covers a panel already deleted with the
// window.
void JobSubmission::EndProgressSheet() {
  if (sheetUp_ && progressPanel_) ckit::CurrentPrompter().EndSheet(progressPanel_, ckit::kSheetOK);
  sheetUp_ = false;
}

// Brings the object back to idle after success, failure or a copy that did not start. Resetting
// the submitter also makes its file name and status unavailable, so callers read them beforehand.
void JobSubmission::Finish() {
  EndProgressSheet();
  monitorTimer_.Stop();
  filesToSubmit_.clear();
  newJobSubmitter_.reset();
}

// ---- Drops -----------------------------------------------------------------------------------

std::optional<std::vector<DraggedJob>> JobSubmission::DraggedJobs(const QMimeData* data) const {
  // Nullopt means there is no job list to act on; callers must test for it before they use the
  // pointer to the list.
  if (!data) return std::nullopt;
  const std::optional<std::string> json = ckit::DragDataJson(data, ckit::kJobDataType);
  if (!json) return std::nullopt;
  return DraggedJobsFromJSON(*json);
}

// Link is left out, as no drop here uses it. A source offering copy and move gives both bits, or
// copy alone with Ctrl held; a source offering only move gives 0 with Ctrl held, and acceptDrop
// then refuses the jobs.
uint32_t JobSubmission::SourceMask(const DropOffer& offer) {
  uint32_t mask = 0;
  if (offer.sourceActions & Qt::CopyAction) mask |= submit::kDragCopy;
  if (offer.sourceActions & Qt::MoveAction) mask |= submit::kDragMove;
  // Ctrl asks for a copy.
  if (offer.modifiers & Qt::ControlModifier) mask &= submit::kDragCopy;
  return mask;
}

Qt::DropAction JobSubmission::validateDrop(const DropOffer& offer) const {
  if (!offer.data) return Qt::IgnoreAction;
  // Kept apart from the parsed list: data of the job type that cannot be read still counts as job
  // data, and both questions below then answer no.
  const bool hasJobs = offer.data->hasFormat(ckit::kJobDataType);
  std::optional<std::vector<DraggedJob>> jobs;
  if (hasJobs) jobs = DraggedJobs(offer.data);
  const submit::DropOffer rule{.onItem = offer.onItem,
                               .hasJobData = hasJobs,
                               .sourceMask = SourceMask(offer),
                               .hasURLOrFiles = offer.data->hasUrls()};
  // The two permission questions go in as callbacks, so the rule decides whether to ask them. They
  // point into the local list, which lives only for this call.
  return ToQt(submit::WorkflowDropOperation(
      rule, [&] { return jobs && commands_.canRestartJobs(&*jobs); },
      [&] { return jobs && commands_.canCopyJobs(&*jobs); }));
}

bool JobSubmission::acceptDrop(const DropOffer& offer, int32_t workflowId) {
  if (!offer.data) return false;
  // Job data comes before URLs: a drag that carries both is handled as jobs and its URLs are not
  // looked at.
  if (offer.data->hasFormat(ckit::kJobDataType)) {
    std::optional<std::vector<DraggedJob>> jobs = DraggedJobs(offer.data);
    const uint32_t mask = SourceMask(offer);
    // What the server answers is not the drop's business.
    if (mask & submit::kDragMove) {
      if (jobs) commands_.restartJobs(&*jobs, workflowId);
      return true;
    }
    // Reached only when move is not on offer, so a source that allows both restarts its jobs and
    // Ctrl is the way to a copy.
    if (mask & submit::kDragCopy) {
      if (jobs) commands_.copyJobs(&*jobs, workflowId);
      return true;
    }
    return false;
  }
  FSRef hotFolder;
  // validateDrop does not look for a hot folder, so a drop can be accepted while hovering and
  // still fail here.
  if (!api_.getHotFolderFSRef(&hotFolder, workflowId)) {
    ckit::CurrentPrompter().Beep();
    return false;
  }
  std::vector<std::string> paths;
  for (const QUrl& url : offer.data->urls()) {
    // Other URLs are skipped: two local files and a web link submit two files. Web links alone
    // leave the list empty and the drop is refused, though hasUrls let it through validateDrop.
    if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
  }
  if (paths.empty()) return false;
  if (const std::optional<std::string> name = UnsendableName(paths)) {
    // Said once the drop has ended: the drag's source waits for its answer.
    QTimer::singleShot(0, this, [this, name = *name] { ReportUnsendableName(name); });
    return false;
  }
  SubmitFiles(paths, hotFolder);
  return true;
}

void JobSubmission::attachToWorkflowView(WorkflowViewController& view,
                                         std::function<int32_t()> selectedWorkflow) {
  // The first callback answers while the drag hovers, the second carries out the drop. Both hold
  // this object by pointer, and the first holds the view by reference, so neither may be called
  // once those are gone.
  view.setDropTarget(
      [this, &view, selectedWorkflow](const QDropEvent& event, int) {
        WorkflowViewController::DropProposal proposal;
        if (selectedWorkflow() < 0) return proposal;
        // Wherever it lands, the drop goes to the hot folder.
        proposal.index = workflow::IndexOfStepWithID(view.workflowSteps(), 0u);
        proposal.action = validateDrop(DropOffer{.data = event.mimeData(),
                                                 .sourceActions = event.possibleActions(),
                                                 .modifiers = event.modifiers(),
                                                 .onItem = true});
        return proposal;
      },
      [this, selectedWorkflow](const QDropEvent& event, int) {
        // Asked again at the drop, since the selection may have changed since the last proposal.
        const int32_t workflowId = selectedWorkflow();
        if (workflowId < 0) return false;
        return acceptDrop(DropOffer{.data = event.mimeData(),
                                    .sourceActions = event.possibleActions(),
                                    .modifiers = event.modifiers(),
                                    .onItem = true},
                          workflowId);
      });
}

// ---- The workflow column -----------------------------------------------------------------

WorkflowColumnTableView::WorkflowColumnTableView(QWidget* parent) : QTableView(parent) {
  setObjectName("workflowsColumnView");
  setAcceptDrops(true);
  // Drag events reach an item view through its viewport, so that must accept drops as well.
  viewport()->setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DropOnly);
  // Qt's own indicator is off because paintEvent draws the outline around the target row.
  setDropIndicatorShown(false);
  // The source-list look: whole rows, no grid, no row numbers.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setShowGrid(false);
  verticalHeader()->hide();
  horizontalHeader()->setStretchLastSection(true);
}

// The submission is not owned and must outlive its use here. With null, each drag handler ignores
// its event.
void WorkflowColumnTableView::setDropTarget(JobSubmission* submission,
                                            std::function<int32_t(int row)> workflowAtRow) {
  submission_ = submission;
  workflowAtRow_ = std::move(workflowAtRow);
}

int WorkflowColumnTableView::dropRowAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return -1;
  // Near a row's edge the drop falls between two rows.
  const QRect rect = visualRect(index);
  // The margin is about a fifth of the row, kept within 2 to 12 pixels. A row 22 high gets 4, so
  // of its pixels 0 to 21 the drop lands on 4 to 17; a row 100 high would get 18 and is held to
  // 12.
  const int margin = std::clamp(static_cast<int>(std::lround(rect.height() / 5.5)), 2, 12);
  if (pos.y() - rect.top() < margin || rect.bottom() - pos.y() < margin) return -1;
  return index.row();
}

// Takes onItem from the same row test that dropEvent uses to find the workflow, so the two agree
// about the edges of a row.
JobSubmission::DropOffer WorkflowColumnTableView::Offer(const QDropEvent& event) const {
  return JobSubmission::DropOffer{.data = event.mimeData(),
                                  .sourceActions = event.possibleActions(),
                                  .modifiers = event.modifiers(),
                                  .onItem = dropRowAt(event.position().toPoint()) >= 0};
}

QMenu* WorkflowColumnTableView::menuForEvent(const QPoint& position) {
  setFocus(Qt::MouseFocusReason);
  const int row = rowAt(position.y());
  // A row already selected is left alone, so a right click inside a selection of several rows
  // keeps them all for the menu. Below the last row the selection stays as it is.
  if (row >= 0 && selectionModel() && !selectionModel()->isRowSelected(row, QModelIndex()))
    selectRow(row);
  return contextMenu_;
}

void WorkflowColumnTableView::contextMenuEvent(QContextMenuEvent* event) {
  if (QMenu* menu = menuForEvent(event->pos())) menu->popup(event->globalPos());
  // Accepted even without a menu, so the event does not go on to the parent widget.
  event->accept();
}

void WorkflowColumnTableView::dragEnterEvent(QDragEnterEvent* event) {
  // Entering is allowed for what the column takes at all; the row decides.
  const QMimeData* data = event->mimeData();
  // Qt sends no move events to a widget that ignored the enter, so refusing here because of the
  // row under the pointer would shut out the whole column for that drag.
  if (submission_ && data && (data->hasFormat(ckit::kJobDataType) || data->hasUrls()))
    return event->accept();
  event->ignore();
}

void WorkflowColumnTableView::dragMoveEvent(QDragMoveEvent* event) {
  const Qt::DropAction action =
      submission_ ? submission_->validateDrop(Offer(*event)) : Qt::IgnoreAction;
  // The outline follows the answer: a refused position clears it, an accepted one moves it to the
  // row under the pointer.
  ShowDropOn(action == Qt::IgnoreAction ? -1 : dropRowAt(event->position().toPoint()));
  if (action == Qt::IgnoreAction) return event->ignore();
  // Set explicitly because the action decided here may differ from the one Qt proposes; accept()
  // keeps it, while acceptProposedAction() would put the proposed one back.
  event->setDropAction(action);
  event->accept();
}

void WorkflowColumnTableView::dragLeaveEvent(QDragLeaveEvent* event) {
  ShowDropOn(-1);
  event->accept();
}

void WorkflowColumnTableView::dropEvent(QDropEvent* event) {
  ShowDropOn(-1);
  const int row = dropRowAt(event->position().toPoint());
  const JobSubmission::DropOffer offer = Offer(*event);
  // Decided anew from the drop event itself, since the keys held may have changed after the last
  // move.
  const Qt::DropAction action = submission_ ? submission_->validateDrop(offer) : Qt::IgnoreAction;
  const int32_t workflowId = row >= 0 && workflowAtRow_ ? workflowAtRow_(row) : -1;
  // The order matters: an action other than Ignore implies that submission_ is set, and acceptDrop
  // comes last because it starts the work, which must not happen for a refused drop or a row
  // without a workflow.
  if (action == Qt::IgnoreAction || workflowId < 0 || !submission_->acceptDrop(offer, workflowId))
    return event->ignore();
  event->setDropAction(action);
  event->accept();
}

void WorkflowColumnTableView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The model may have lost rows since the last drag move, so the row is checked again before it
  // is outlined.
  if (dropRow_ < 0 || !model() || dropRow_ >= model()->rowCount()) return;
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  // Column 0 supplies the row's top and bottom; left and right are then stretched so the outline
  // spans the full viewport.
  QRect rect = visualRect(model()->index(dropRow_, 0));
  rect.setLeft(0);
  rect.setRight(viewport()->width() - 1);
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  // A pen 2 wide is centred on its path, so drawing 1 pixel inside keeps the whole stroke within
  // the row.
  painter.drawRoundedRect(QRectF(rect).adjusted(1, 1, -1, -1), 4, 4);
}

void WorkflowColumnTableView::ShowDropOn(int row) {
  // Drag moves arrive in quick succession; the viewport is repainted only when the row changes.
  if (dropRow_ == row) return;
  dropRow_ = row;
  viewport()->update();
}
