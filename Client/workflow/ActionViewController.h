#pragma once
// QVLActionViewController: the action palette of one attach cell of the
// workflow view, a grid of 90 x 74 action items (icon and step name) shown
// as the first entry of the attach pop-up's menu. Choosing an action (a
// click, or Return on the item the arrow keys moved to) closes the menu and
// posts "QVL_ActionMenuSelection" on the local notification centre with the
// action id ("tag"), the workflow id ("wfid"), the step handle ("steipid")
// and the insert flag ("insert"); the arrow keys alone and Escape post
// nothing.

#include <QWidget>
#include <cstdint>
#include <vector>

#include "Client/api/DIZEzuAPI.h"

class QMenu;

inline constexpr const char* kActionMenuSelectionName = "QVL_ActionMenuSelection";

class QVLActionViewController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kItemWidth = 90;
  static constexpr int kItemHeight = 74;
  // Columns of a palette of more than three actions.
  static constexpr int kLayoutColumns = 4;

  explicit QVLActionViewController(QWidget* parent = nullptr);

  void setActionArray(std::vector<ActionDictionary> actions);
  const std::vector<ActionDictionary>& actionArray() const { return actions_; }
  void setWorkflowID(int32_t id) { workflowID_ = id; }
  int32_t workflowID() const { return workflowID_; }
  void setStepID(uint32_t id) { stepID_ = id; }
  uint32_t stepID() const { return stepID_; }
  void setIsInsert(bool insert) { isInsert_ = insert; }
  bool isInsert() const { return isInsert_; }
  // The item the keyboard or the mouse is on (-1: none).
  int currentIndex() const { return current_; }
  // The menu the palette closes when an action is chosen.
  void setMenu(QMenu* menu) { menu_ = menu; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void setupIcons();
  int IndexAt(const QPoint& point) const;
  void Choose(int index);
  int Columns() const;

  std::vector<ActionDictionary> actions_;
  int32_t workflowID_ = -1;
  uint32_t stepID_ = 0;
  bool isInsert_ = false;
  int current_ = -1;
  QMenu* menu_ = nullptr;
};
