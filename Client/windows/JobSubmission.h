#pragma once
// Job submission from the main window: New Job chooses files for the
// selected workflow; files dropped on a row of the workflow column go to
// that row's workflow, files dropped anywhere on the workflow view to the
// selected one (the drop shows on its hot folder item). Each file is copied
// into the workflow's hot folder by a `QVLNewJobSubmitter`, one at a time,
// 0.5 seconds after the choice or the drop, while a progress sheet on the
// window shows the bytes copied; the window looks every 0.3 seconds whether
// the copy has ended. A copy that fails ends the sheet, is reported, and
// the files still queued are dropped. Files whose names the client
// encoding cannot hold are refused with the alert of such texts, nothing
// copied.
//
// Jobs dragged from the jobs outline onto a workflow are restarted in it
// when the drag offers a move, else copied into it when it offers a copy;
// holding Ctrl leaves only the copy.
//
// `WorkflowColumnTableView` is the workflow column's view: it takes jobs,
// URLs and file names dropped on a row (never between rows), and on a right
// click selects the row under the pointer (unless it is already selected)
// before its menu opens. Main thread only.

#include <QDialog>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/JobCommands.h"
#include "Client/kit/Timer.h"
#include "Client/windows/logic/JobSubmitter.h"
#include "Common/Utility/Utility.h"

class DIZEzuAPI;
class QMenu;
class QMimeData;
class WorkflowViewController;

class JobSubmission : public QObject {
 public:
  static constexpr double kStartDelay = 0.5;
  static constexpr double kPollInterval = 0.3;
  // An invalid path: no hot folder for New Job.
  static constexpr int32_t kInvalidPathname = DIZEzuAPI::kInvalidPathname;

  // `window` carries the chooser and the progress sheet; `commands` restarts
  // and copies dropped jobs.
  JobSubmission(DIZEzuAPI& api, JobCommands& commands, QWidget* window);
  ~JobSubmission() override;

  // New Job: files chosen for the workflow's hot folder (-25003 reported
  // when it has none).
  void fileNewJob(int32_t workflowId);

  // A drop as the view received it.
  struct DropOffer {
    const QMimeData* data = nullptr;
    Qt::DropActions sourceActions = Qt::IgnoreAction;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool onItem = false;  // on a row or item, not between two
  };
  // The action the drop is offered (Qt::IgnoreAction: refused).
  Qt::DropAction validateDrop(const DropOffer& offer) const;
  // Does the drop for the workflow; false when refused (a beep when the
  // workflow has no hot folder).
  bool acceptDrop(const DropOffer& offer, int32_t workflowId);
  // Drops anywhere on the view go to `selectedWorkflow()` (-1: none, the drop
  // is refused), shown on the view's hot folder item.
  void attachToWorkflowView(WorkflowViewController& view,
                            std::function<int32_t()> selectedWorkflow);

  // The steps of a submission.
  void submitJobTo(const std::string& path, const FSRef& hotFolder);
  void submitJobsTo(const std::optional<FSRef>& hotFolder);
  void submitJob();
  void monitorSubmitJob();

  // For tests and the window.
  submit::QVLNewJobSubmitter* newJobSubmitter() const { return newJobSubmitter_.get(); }
  const std::deque<std::string>& filesToSubmit() const { return filesToSubmit_; }
  QDialog* progressPanel() const { return progressPanel_; }
  QProgressBar* progressIndicator() const { return progressIndicator_; }
  QLabel* progressLabel() const { return progressLabel_; }

 private:
  class Bar;
  std::optional<std::vector<DraggedJob>> DraggedJobs(const QMimeData* data) const;
  static uint32_t SourceMask(const DropOffer& offer);
  // The server names a job after its file and leaves in the hot folder a
  // file whose name the client encoding cannot hold, making no job of it:
  // a choice or a drop holding one is refused whole before anything is
  // copied. The first such name of `paths`, if any.
  std::optional<std::string> UnsendableName(const std::vector<std::string>& paths) const;
  void ReportUnsendableName(const std::string& name);
  // One file submitted alone, several as a queue.
  void SubmitFiles(const std::vector<std::string>& paths, const FSRef& hotFolder);
  void EndProgressSheet();
  void Finish();

  DIZEzuAPI& api_;
  JobCommands& commands_;
  QWidget* window_;
  QPointer<QDialog> progressPanel_;
  QLabel* progressLabel_;
  QProgressBar* progressIndicator_;
  std::unique_ptr<Bar> bar_;
  std::unique_ptr<submit::QVLNewJobSubmitter> newJobSubmitter_;
  std::deque<std::string> filesToSubmit_;
  ckit::Timer startTimer_;
  ckit::Timer monitorTimer_;
  bool sheetUp_ = false;
};

class WorkflowColumnTableView : public QTableView {
 public:
  explicit WorkflowColumnTableView(QWidget* parent = nullptr);

  // Drops on a row go to `submission` for the workflow `workflowAtRow` gives
  // for the row in the column's arranged order (-1: none).
  void setDropTarget(JobSubmission* submission, std::function<int32_t(int row)> workflowAtRow);
  // The column's context menu (not owned); none shows nothing.
  void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
  QMenu* contextMenu() const { return contextMenu_; }
  // Selects as a right-click at `position` (viewport coordinates) does (a
  // row outside the selection becomes the selection alone) and answers the
  // menu to show (null without one).
  QMenu* menuForEvent(const QPoint& position);
  // The row that shows the drop in progress (-1: none).
  int dropRow() const { return dropRow_; }
  // The row a drop at `pos` (viewport coordinates) lands on; -1 between two
  // rows or below the last.
  int dropRowAt(const QPoint& pos) const;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  JobSubmission::DropOffer Offer(const QDropEvent& event) const;
  void ShowDropOn(int row);

  JobSubmission* submission_ = nullptr;
  std::function<int32_t(int row)> workflowAtRow_;
  QMenu* contextMenu_ = nullptr;
  int dropRow_ = -1;
};
