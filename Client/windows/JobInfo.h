#pragma once
// The job information window ("QVLJobInfoController") of one job: its name,
// workflow, status, priority, the four custom fields under the server's
// labels, and its log. The operator may rename the job, edit the fields and
// change the priority when the job is not locked and the user may edit jobs;
// nothing is sent while the window is open: closing an edited window sends
// the changes (the job locked for the name and fields) and reports a refusal.
// A text the client encoding cannot hold is never sent: the operator's close
// is refused with an alert and the text stays, selected; the program's close
// (log-out, quit, the job removed) drops it without a word.
// The operator may also add a log entry (a sheet) and copy log lines.
//
// The job's `jobInfoWindow` refers to the window, so that asking again
// brings the same window forward. Each refresh of the job's row refills the
// window; while the operator has changed values only the others are
// refilled, so that typing is never overwritten. Each text field takes at
// most as many bytes of the client encoding as the server keeps, and refuses
// a longer edit whole with a beep.

#include <QValidator>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Client/api/ModelObjects.h"
#include "Client/windows/logic/JobInfoRules.h"

class QAction;
class QDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
namespace ckit {
class PopUpButton;
}

// The job's information window, shown: made on the first request (given the
// facade's four custom field labels, then the job) and kept in the job's
// `jobInfoWindow`, brought forward on later ones. Only a job row opens one:
// null for a step or file row. `parent` only places a new window.
class QVLJobInfoController;
QVLJobInfoController* ShowJobInfo(Job& job, QWidget* parent = nullptr);
// Every open job information window takes the facade's current custom field
// labels and refills itself (after the labels were refreshed).
void UpdateJobInfoFieldLabels();

// The length limit of one text field: a text fits when its bytes in the
// client encoding are at most `maxLength`. Edits beyond it are refused.
class QVLJobInfoTextFieldFormatter : public QValidator {
 public:
  explicit QVLJobInfoTextFieldFormatter(QObject* parent = nullptr) : QValidator(parent) {}
  void setMaxLength(int maxLength) { maxLength_ = maxLength; }
  int maxLength() const { return maxLength_; }
  State validate(QString& input, int& pos) const override;

 private:
  int maxLength_ = 2147483647;
};

class QVLJobInfoController : public QWidget {
 public:
  static constexpr const char* kClassName = "QVLJobInfoController";
  // The sheet's buttons.
  static constexpr int kOKTag = 1;
  static constexpr int kCancelTag = 0;

  explicit QVLJobInfoController(QWidget* parent = nullptr);
  ~QVLJobInfoController() override;

  static QVLJobInfoController* ShowForJob(Job& job, QWidget* parent);

  // Sets the length limits of the five fields.
  void setupTextFieldFormatters();
  // Shows the job: title, values, log.
  void setWindowDataForJob(Job& job);
  // The layout's title, " - " and the job's number text.
  void setWindowTitleForJob();
  // Fills the controls from the job; values the operator changed stay.
  void updateJobData();
  void updateJobLogData();
  // The window's edited mark follows the values.
  void updateInfoDataEdited();
  bool isInfoDataEdited() const;
  // When edited: the values into the job, then to the server. The result of
  // sending (0 when nothing was sent).
  int saveJobData();
  // The new-entry sheet.
  void addJobLogEntry();
  // The sheet's button with that tag: OK adds the entry (a refusal is
  // reported); any button ends the sheet.
  void createJobLogEntry(int buttonTag);
  // The selected log lines, one text, onto the clipboard.
  void copy();
  bool canCopy() const;

  // Custom field labels 1 to 4.
  void setFieldLabel(int n, const std::string& label);
  std::string fieldLabel(int n) const;
  Job* theJob() const { return theJob_; }
  const std::vector<JobLogItem>& jobLogItems() const { return jobLogItems_; }

  // Outlets.
  QLineEdit* jobNameEdit() const { return jobNameEdit_; }
  QLabel* jobWorkflowLabel() const { return jobWorkflowLabel_; }
  QLabel* jobStatusLabel() const { return jobStatusLabel_; }
  QLabel* jobFieldLabel(int n) const { return jobFieldLabels_.at(n - 1); }
  QLineEdit* jobFieldEdit(int n) const { return jobFieldEdits_.at(n - 1); }
  // The name field's (0) or a custom field's (1 to 4) formatter.
  const QVLJobInfoTextFieldFormatter* formatter(int field) const { return formatters_.at(field); }
  ckit::PopUpButton* jobPriorityButton() const { return jobPriorityButton_; }
  QTableWidget* jobLogTable() const { return jobLogTable_; }
  QPushButton* addJobLogEntryButton() const { return addJobLogEntryButton_; }
  QDialog* newJobLogEntryPanel() const { return newJobLogEntryPanel_; }
  ckit::PopUpButton* categoryJobLogEntry() const { return categoryJobLogEntry_; }
  QLineEdit* notesJobLogEntry() const { return notesJobLogEntry_; }
  QAction* copyAction() const { return copyAction_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  struct WindowRef;

  // The five texts and the priority as the controls show them.
  jobinfo::Values ShownValues() const;
  std::array<QLineEdit*, jobinfo::kTextCount> TextFields() const;
  // The selected log lines, top to bottom.
  std::vector<JobLogItem> SelectedLogLines() const;
  // The first text field of an edited window whose text the client encoding
  // cannot hold (it could not be sent), or null.
  QLineEdit* unsendableTextField() const;
  // What the session's end drops of the window: the changes the server
  // never got or would not take (`shown` against the job's `job`), a log
  // entry typed and not added. Empty when nothing.
  std::string LostAtSessionEnd(bool changesLost, const jobinfo::Values& shown,
                               const jobinfo::Values& job) const;

  Job* theJob_ = nullptr;
  std::unique_ptr<WindowRef> windowRef_;
  std::array<std::string, 4> fieldLabels_{};
  std::vector<JobLogItem> jobLogItems_;
  // The job's values when the window last filled itself.
  jobinfo::Values filled_{};
  bool hasFilled_ = false;
  bool closed_ = false;
  // Set by the job's close of the window, for the close it makes.
  bool closingByProgram_ = false;
  // The alert of the operator's close refused is up: the program's close
  // (a log-out, a quit, the server lost) cannot close the window meanwhile.
  bool operatorCloseAlert_ = false;

  QLineEdit* jobNameEdit_ = nullptr;
  QLabel* jobWorkflowLabel_ = nullptr;
  QLabel* jobStatusLabel_ = nullptr;
  std::array<QLabel*, 4> jobFieldLabels_{};
  std::array<QLineEdit*, 4> jobFieldEdits_{};
  std::array<QVLJobInfoTextFieldFormatter*, jobinfo::kTextCount> formatters_{};
  ckit::PopUpButton* jobPriorityButton_ = nullptr;
  QTableWidget* jobLogTable_ = nullptr;
  QPushButton* addJobLogEntryButton_ = nullptr;
  QDialog* newJobLogEntryPanel_ = nullptr;
  ckit::PopUpButton* categoryJobLogEntry_ = nullptr;
  QLineEdit* notesJobLogEntry_ = nullptr;
  QAction* copyAction_ = nullptr;
};
