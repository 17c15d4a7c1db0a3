/*
 * Connects the jobs tree to a sorted Qt tree view from which jobs can be dragged. Changes flow one
 * way: the tree calls its registered editor, JobsOutline passes them to the source model, and the
 * sort proxy hands them to the view. View rows go back through the proxy to reach their jobs. The
 * constructor hooks the adapter and its timers into the tree, and the destructor must unhook them
 * in a set order.
 */
#include "Client/windows/JobsOutline.h"

#include <QAbstractItemView>
#include <QMimeData>
#include <QTreeView>

#include "Client/kit/DragData.h"
#include "Client/workflow/ImageManager.h"

std::vector<ckit::Column> DefaultJobsOutlineColumns() {
  // The cast is unchecked, so these columns may only be used on a model whose objects are all
  // Jobs.
  const auto icon = [](const ckit::BoundObject& object) {
    return QVLImageManager::SharedQVLImageManager().ImageFromID(
        static_cast<const Job&>(object).jobIcon());
  };
  return {{.key = "jobName", .title = QObject::tr("Name"), .icon = icon},
          {.key = "jobNumberString", .title = QObject::tr("Job")},
          {.key = "jobStatus", .title = QObject::tr("Status")},
          {.key = "jobPriority", .title = QObject::tr("Priority")},
          {.key = "jobWorkflowName", .title = QObject::tr("Workflow")}};
}

// ---- Model ----------------------------------------------------------------------------------

Qt::ItemFlags JobsOutlineModel::flags(const QModelIndex& index) const {
  const Qt::ItemFlags base = ckit::TreeModel::flags(index);
  // An invalid index stands for the empty area, from which no drag can start.
  return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QStringList JobsOutlineModel::mimeTypes() const {
  return {ckit::kJobDataType, "text/plain"};
}

QMimeData* JobsOutlineModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<const Job*> rows;
  for (const QModelIndex& index : indexes) {
    // A selected row arrives as one index per column. Keeping column 0 alone counts each job once:
    // two rows of five columns give ten indexes and two jobs.
    if (index.column() != 0) continue;
    if (const Job* job = JobsTree::JobOf(NodeAt(index))) rows.push_back(job);
  }
  // With null data Qt starts no drag.
  if (rows.empty()) return nullptr;
  const JobsDrag drag = JobsDragForm(rows);
  // Qt takes ownership of the returned object, hence the release.
  return ckit::MakeDragData(ckit::kJobDataType, drag.jsonArray, drag.plainText).release();
}

Qt::DropActions JobsOutlineModel::supportedDragActions() const {
  return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// ---- Adapter --------------------------------------------------------------------------------

JobsOutline::JobsOutline(JobsTree& tree, std::vector<ckit::Column> columns)
    : tree_(tree), model_(&tree.jobsRoot(), std::move(columns)) {
  proxy_.setSourceModel(&model_);
  tree_.setEditor(this);
  // The tree asks for delayed work through these callbacks, which capture this adapter; the
  // destructor therefore takes them back.
  tree_.setDelayedCall([this](double seconds, std::function<void()> fire) {
    delayedRearrange_.StartOnce(seconds, std::move(fire));
  });
  tree_.setIdleCall([this](std::function<void()> fire) { idle_.StartOnce(0, std::move(fire)); });
}

JobsOutline::~JobsOutline() {
  tree_.setDelayedCall(nullptr);
  // The step rows still waiting go while the views can be told.
  tree_.setIdleCall(nullptr);
  // Last, because step rows removed by the line above reach the views through RemoveNode, which
  // needs this editor still registered.
  tree_.setEditor(nullptr);
}

void JobsOutline::attach(QTreeView& view) {
  // The view sees the proxy, so its indexes are proxy indexes and must go through jobAt, not
  // straight to the model.
  view.setModel(&proxy_);
  view.setDragEnabled(true);
  view.setDragDropMode(QAbstractItemView::DragOnly);
  view.setSelectionMode(QAbstractItemView::ExtendedSelection);
}

Job* JobsOutline::jobAt(const QModelIndex& proxyIndex) const {
  return JobsTree::JobOf(model_.NodeAt(proxy_.mapToSource(proxyIndex)));
}

ckit::ObjectNode* JobsOutline::InsertNode(ckit::ObjectNode* parent, std::shared_ptr<Job> job,
                                          size_t index) {
  return model_.InsertNode(parent, std::move(job), index);
}

void JobsOutline::RemoveNode(ckit::ObjectNode* node) {
  model_.RemoveNode(node);
}

void JobsOutline::NodeChanged(const ckit::ObjectNode* node) {
  model_.NodeChanged(node);
}

void JobsOutline::RearrangeObjects() {
  proxy_.RearrangeObjects();
}

void JobsOutline::ReplaceTree(const std::function<void()>& replace) {
  // The replacement runs inside the model's reset, so the views drop their old indexes. The sort
  // follows once the new rows exist.
  model_.ResetTree(replace);
  proxy_.SortAll();
}
