#pragma once
// The Client's split views: only the first pane collapses (a double-click on
// a divider collapses it, another brings it back), and every divider keeps
// the margins of client::ConstrainSplit from its neighbours.

#include <QSplitter>

namespace ckit {

class SplitView : public QSplitter {
  Q_OBJECT
 public:
  explicit SplitView(Qt::Orientation orientation, QWidget* parent = nullptr);
  // Adds a pane at the end (only the first one collapses).
  void AddPane(QWidget* pane);
  // Collapses or restores the first pane.
  void ToggleFirstPane();
  bool FirstPaneCollapsed() const;

 protected:
  QSplitterHandle* createHandle() override;
  void childEvent(QChildEvent* event) override;

 private:
  void MarkCollapsible();

  void Constrain(int position, int index);

  QList<int> restoreSizes_;
};

}  // namespace ckit
