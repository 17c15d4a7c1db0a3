#pragma once
// The jobs outline's adapter: the jobs tree (Client/api/JobsTree.h) shown
// through the kit's tree model and sort proxy. The tree's patches become row
// inserts, removals and redraws (never a reset), so the outline keeps its
// selection and expansion; the tree's re-sorts go through the sort proxy,
// which moves only the rows patched since the last one (a rebuilt tree is
// sorted whole), and its half-second delayed re-sort and its idle calls run on kit timers. Dragged
// rows carry the jobs' data and raw names (ckit::MakeDragData) and offer every
// operation. Main thread only.

#include <QSortFilterProxyModel>
#include <memory>
#include <vector>

#include "Client/api/JobsTree.h"
#include "Client/kit/ObjectModels.h"
#include "Client/kit/Timer.h"

class QTreeView;

// The outline's columns (the main window gives its own set).
std::vector<ckit::Column> DefaultJobsOutlineColumns();

class JobsOutlineModel : public ckit::TreeModel {
 public:
  using ckit::TreeModel::TreeModel;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  // Every operation: where the rows land decides (a workflow restarts jobs
  // dragged onto it, or copies them with Ctrl held).
  Qt::DropActions supportedDragActions() const override;
};

class JobsOutline : public JobsTreeEditor {
 public:
  // Shows `tree` (which outlives the adapter) and becomes its editor.
  explicit JobsOutline(JobsTree& tree,
                       std::vector<ckit::Column> columns = DefaultJobsOutlineColumns());
  ~JobsOutline() override;
  JobsOutline(const JobsOutline&) = delete;
  JobsOutline& operator=(const JobsOutline&) = delete;

  JobsOutlineModel& model() { return model_; }
  ckit::SortProxy& proxy() { return proxy_; }
  // Sets the view's model to the sort proxy, with dragging on.
  void attach(QTreeView& view);
  // The job of a row of the view (a proxy index), or null.
  Job* jobAt(const QModelIndex& proxyIndex) const;

  ckit::ObjectNode* InsertNode(ckit::ObjectNode* parent, std::shared_ptr<Job> job,
                               size_t index = SIZE_MAX) override;
  void RemoveNode(ckit::ObjectNode* node) override;
  void NodeChanged(const ckit::ObjectNode* node) override;
  void RearrangeObjects() override;
  void ReplaceTree(const std::function<void()>& replace) override;

 private:
  JobsTree& tree_;
  JobsOutlineModel model_;
  ckit::SortProxy proxy_;
  ckit::Timer delayedRearrange_;
  // Removes the step rows a job record left without files once the
  // messages at hand are handled.
  ckit::Timer idle_;
};
