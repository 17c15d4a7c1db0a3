#pragma once
// WorkflowViewController: draws one workflow (a stored one, or a job's
// copy) as a grid of 96 x 84 items, one per cell of its layout: the step's
// icon and badges, the connecting lines or the pause-after mark, and two
// lines of text. In editor mode step items can be selected and every attach
// cell carries a pop-up button (tag -2001) whose menu holds the action
// palette of that cell; elsewhere a click only beeps. The view is rebuilt
// from a new layout on every refresh.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "Client/workflow/logic/WorkflowItems.h"

class QMenu;
class QMimeData;
class QDropEvent;
class QScrollArea;
class QToolButton;
class QVLActionViewController;
class WorkflowCollectionView;

class WorkflowViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kItemWidth = 96;
  static constexpr int kItemHeight = 84;
  static constexpr int kAttachButtonTag = -2001;

  explicit WorkflowViewController(QWidget* parent = nullptr);
  ~WorkflowViewController() override;

  void refreshWithWorkflowID(int32_t workflowId);
  void refreshWithJobID(int32_t jobNumber);
  void refreshWorkflow();

  // Selects the first item of that step (nothing changes when there is
  // none); none clears the selection.
  void selectStepWithID(std::optional<uint32_t> stepId);
  std::optional<uint32_t> retrieveSelectedStepID() const { return selectedStepID_; }
  std::optional<uint32_t> selectedStepID() const { return selectedStepID_; }
  // The index of the step's first item; the item count when none; 0
  // without a step.
  int indexOfStepWithID(std::optional<uint32_t> stepId) const;
  bool canRemoveSelectedStep() const;
  // The selected handle, 0 when nothing or the hot folder is selected; the
  // removal is the caller's.
  uint32_t removeSelectedStep() const;

  void setIsInEditor(bool on) { isInEditor_ = on; }
  bool isInEditor() const { return isInEditor_; }
  void setAlternateColors(bool on);
  bool alternateColors() const { return alternateColors_; }
  int heightOfView() const { return heightOfView_; }
  int32_t workflowID() const { return workflowID_; }
  bool isJobWorkflow() const { return isJobWorkflow_; }
  const workflow::WorkflowItems& workflowSteps() const { return items_; }
  const std::vector<QVLActionViewController*>& actionViewControllers() const {
    return actionViewControllers_;
  }
  // The attach pop-up of an item (null when it has none).
  QToolButton* attachButtonOfItem(int index) const;
  // The item's context menu (editor mode); not owned.
  void setContextMenu(QMenu* menu) { contextMenu_ = menu; }
  // Drops of jobs ("com.quarvel.jobdata"), URLs and file names onto an
  // item; the main window decides what they do.
  using DropHandler = std::function<bool(const QMimeData& data, std::optional<uint32_t> stepId)>;
  void setDropHandler(DropHandler handler) { dropHandler_ = std::move(handler); }
  // The same with the whole drop event (the source's actions and the keys
  // held count): the validator answers the action offered (Qt::IgnoreAction
  // refuses) and the item that shows the drop (-1: none) for the item under
  // the pointer; the acceptor does the drop on the item the validator chose.
  struct DropProposal {
    Qt::DropAction action = Qt::IgnoreAction;
    int index = -1;
  };
  using DropValidator = std::function<DropProposal(const QDropEvent& event, int index)>;
  using DropAcceptor = std::function<bool(const QDropEvent& event, int index)>;
  void setDropTarget(DropValidator validator, DropAcceptor acceptor) {
    dropValidator_ = std::move(validator);
    dropAcceptor_ = std::move(acceptor);
  }
  // The item that shows the drop in progress (-1: none).
  int dropTargetIndex() const { return dropTargetIndex_; }

 signals:
  void selectedStepIDChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class WorkflowCollectionView;
  void adjustViewProperties();
  void createActionViewControllersArray();
  void ItemClicked(int index, bool contextMenu, const QPoint& globalPosition);
  void SetSelection(int index);

  WorkflowCollectionView* collectionView_ = nullptr;
  QScrollArea* scrollArea_ = nullptr;
  workflow::WorkflowItems items_;
  std::vector<QVLActionViewController*> actionViewControllers_;
  std::vector<QPointer<QToolButton>> attachButtons_;
  int32_t workflowID_ = -1;
  bool isJobWorkflow_ = false;
  bool isInEditor_ = false;
  bool alternateColors_ = false;
  int heightOfView_ = 0;
  int selectedIndex_ = -1;
  std::optional<uint32_t> selectedStepID_;
  QMenu* contextMenu_ = nullptr;
  DropHandler dropHandler_;
  DropValidator dropValidator_;
  DropAcceptor dropAcceptor_;
  int dropTargetIndex_ = -1;
};
