#pragma once
// The ink remap window ("RemapInk") of one job: an outline of the job's
// inks, remapped inks as children of their target; drags inside the
// outline remap (onto an ink) or take a remapping back (onto the root). Per
// spot ink: print with process colours, and a screen angle from a menu or
// typed. Undo, Apply, Cancel, and the Adjust Spot Colors window on the same
// ink table. The table locks the job while the window is open: a job whose
// lock is refused or not answered opens read only, saying why, with its inks
// as this client knows them.

#include <QPointer>
#include <QTreeWidget>
#include <QWidget>
#include <map>
#include <memory>
#include <string>

#include "Client/inks/InkSwatch.h"
#include "Client/inks/logic/InkOutline.h"
#include "Client/inks/logic/InkRules.h"

class Job;
class QAction;
class QLabel;
class QMimeData;
class QPushButton;
class QToolBar;

class QVLRemapInkController : public QWidget {
 public:
  static constexpr const char* kClassName = "RemapInk";

  // The job's window brought forward, or a new one (locking the job).
  static QVLRemapInkController* OpenForJob(Job& job, QWidget* parent = nullptr);

  explicit QVLRemapInkController(QWidget* parent = nullptr);
  ~QVLRemapInkController() override;

  void setWindowDataForJob(Job& job);
  void windowDidLoad();
  void setTheWindowTitle();
  void refreshJobInJobsTable();
  void loadInkData();
  void refreshInkByID(int32_t id);
  // true: loadInkData; false: the outline drawn again as it is.
  void refreshInkTable(bool reload);
  void refreshToolbar();

  // The drop rules and the drop, for a proposal on the ink `targetId` (0:
  // the root) at `childIndex` (-1: on the item itself).
  inkrules::DropOperation validateDrop(const QMimeData* data, int32_t targetId, int childIndex);
  bool acceptDrop(const QMimeData* data, int32_t targetId);
  // The drag data of the inks of these ids.
  std::unique_ptr<QMimeData> dragDataForInks(const std::vector<int32_t>& ids) const;

  void performUseProcess(int32_t id, bool on);
  void performChooseAngle(int32_t id, int tag);
  void performEditAngle(int32_t id, const QString& text);
  void performUndo();
  void performApply();
  void performCancel();
  void adjustSpotColors();

  const InkRemapperHolder& iro() const { return iro_; }
  CInkRemapper* table() const { return iro_ ? iro_->remapper.get() : nullptr; }
  const inkrules::InkOutline& outline() const { return outline_; }
  const inkrules::InkObj* inkObject(int32_t id) const;
  int32_t jobNumber() const { return jobNumber_; }
  const std::string& jobNumberString() const { return jobNumberString_; }
  const std::string& jobName() const { return jobName_; }
  QTreeWidget* inkTable() const { return inkTable_; }
  QAction* undoAction() const { return undoAction_; }
  QPushButton* applyButton() const { return applyButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* adjustButton() const { return adjustButton_; }
  // The job could not be locked: nothing can be changed; the note says why.
  bool readOnly() const { return readOnly_; }
  QLabel* lockNote() const { return lockNote_; }
  // The row widget of the ink (its controls carry the view tags).
  QWidget* rowControls(int32_t id) const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct WindowRef;
  class Outline;

  void RefreshInkObject(inkrules::InkObj& ink, int32_t id);
  void DrawOutline();
  void FillRow(QTreeWidgetItem* item, const inkrules::InkObj& ink);
  void UpdateRow(QTreeWidgetItem* item, const inkrules::InkObj& ink);
  void UpdateRow(int32_t id);
  QTreeWidgetItem* ItemFor(int32_t id) const;
  void EndEditing();

  Job* theJob_ = nullptr;
  int32_t jobNumber_ = 0;
  std::string jobNumberString_;
  std::string jobName_;
  InkRemapperHolder iro_;
  // The table's rows as the window took it: what a log-out would drop.
  std::vector<CInkRemapRow> openedRows_;
  inkrules::CMYKA displaySpotColor_{};
  inkrules::InkOutline outline_;
  std::map<int32_t, inkrules::InkObj> inks_;
  std::unique_ptr<WindowRef> windowRef_;
  bool closed_ = false;
  bool readOnly_ = false;

  QTreeWidget* inkTable_ = nullptr;
  QToolBar* toolbar_ = nullptr;
  QAction* undoAction_ = nullptr;
  QPushButton* adjustButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QLabel* lockNote_ = nullptr;
};
