#pragma once
// The output options window ("OutputOptions") of one job: copies, all pages
// or a page range, collation, reverse page order, and whether the job is
// processed again from its first output options step when the window
// closes. The job is locked by this client while the window is open; the
// job's `outputOptionsWindow` refers to the window, so that asking again
// brings the same window forward. Escape acts as Cancel (the job is only
// unlocked); the close box and Ctrl+W unlock it and, with reprocess on,
// restart it.
//
// Without the lock (another client holds the job, or its state refuses it)
// the window only shows the options: fields, switches and OK are disabled,
// the title says so, and closing neither unlocks nor restarts the job. A
// store the server refuses is shown as an error and the window stays open.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>

#include "Client/api/JobCommands.h"
#include "Client/kit/Controls.h"
#include "Client/windows/logic/OutputOptionsRules.h"

class QVLOutputOptionsController : public QWidget {
 public:
  static constexpr const char* kClassName = "OutputOptions";
  static constexpr int kAllPagesTag = 1;
  static constexpr int kPageRangeTag = 2;

  // The job's window brought forward, or a new one (locking the job).
  static QVLOutputOptionsController* OpenForJob(std::shared_ptr<Job> job);

  explicit QVLOutputOptionsController(QWidget* parent = nullptr);
  ~QVLOutputOptionsController() override;

  void setWindowDataForJob(std::shared_ptr<Job> job);
  // Locks the job, fills the window, centres and shows it.
  void windowDidLoad();
  void setupWindowControls();

  void performFromToPage();
  void performPagesRadio();
  void performCancel();
  void performOK();
  void performOutputPageOne();
  // The first-page or last-page field reports its text as it is typed.
  void controlTextDidChange(QLineEdit* field, const QString& text);

  bool hasJobLock() const { return lockResult_ == 0; }
  bool reprocessJob() const { return reprocessJobCheckbox_->isChecked(); }
  uint32_t totalPages() const { return totalPages_; }

  // Outlets.
  QLineEdit* copiesField() const { return copiesField_; }
  QLineEdit* fromField() const { return fromField_; }
  QLineEdit* toField() const { return toField_; }
  ckit::RadioGroup* pagesRadio() const { return pagesRadio_; }
  QCheckBox* collateCheckbox() const { return collateCheckbox_; }
  QCheckBox* reversePageCheckbox() const { return reversePageCheckbox_; }
  QCheckBox* reprocessJobCheckbox() const { return reprocessJobCheckbox_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* outputFirstPage() const { return outputFirstPage_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct NoSelection : JobSelection {
    std::vector<std::shared_ptr<Job>> selectedJobs() const override { return {}; }
  };
  struct WindowRef;

  bool AllPages() const { return pagesRadio_->SelectedTag() == kAllPagesTag; }
  void SetAllPages(bool on) { pagesRadio_->SelectTag(on ? kAllPagesTag : kPageRangeTag); }
  outputoptions::Values ShownValues() const;
  // A page field being edited is checked as if its editing ended.
  void EndEditing();

  std::shared_ptr<Job> theJob_;
  NoSelection noSelection_;
  JobCommands commands_;
  std::unique_ptr<WindowRef> windowRef_;
  int lockResult_ = -1;
  uint32_t totalPages_ = 0;
  bool closed_ = false;
  // What the window was filled with: the log-out's close names what differs.
  outputoptions::Values filled_;

  QLineEdit* copiesField_ = nullptr;
  QLineEdit* fromField_ = nullptr;
  QLineEdit* toField_ = nullptr;
  ckit::RadioGroup* pagesRadio_ = nullptr;
  QCheckBox* collateCheckbox_ = nullptr;
  QCheckBox* reversePageCheckbox_ = nullptr;
  QCheckBox* reprocessJobCheckbox_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* outputFirstPage_ = nullptr;
};
