#pragma once
// What a view knows of a tree model whose indexes carry one internal pointer
// per row: a copy of its shape kept only from the model's signals (inserts,
// removals, moves, resets). Every signal that names a row is checked against
// that copy, so a model that changes its tree without telling, or tells of a
// row it has not inserted yet, is caught at the signal, before a view or a
// proxy trips over it. Faults are collected as lines of text.

#include <QAbstractItemModel>
#include <QObject>
#include <QString>
#include <QStringList>
#include <unordered_map>
#include <vector>

class ModelMirror : public QObject {
 public:
  explicit ModelMirror(QAbstractItemModel& model) : model_(model) {
    Copy();
    connect(&model, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
              std::vector<const void*>* rows = Rows(parent, "insert");
              if (!rows) return;
              if (first < 0 || size_t(first) > rows->size()) {
                Fault(QString("insert at %1 of %2 rows").arg(first).arg(rows->size()));
                return;
              }
              for (int row = first; row <= last; ++row) {
                const QModelIndex index = model_.index(row, 0, parent);
                rows->insert(rows->begin() + row, index.internalPointer());
                CopyBelow(index);
              }
            });
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex& parent, int first, int last) {
              std::vector<const void*>* rows = Rows(parent, "removal");
              if (!rows) return;
              for (int row = last; row >= first; --row) {
                if (!Known(parent, row, "removal")) return;
                Forget((*rows)[size_t(row)]);
                rows->erase(rows->begin() + row);
              }
            });
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
              for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                Known(topLeft.parent(), row, "change");
            });
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { Copy(); });
    connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { Copy(); });
    connect(&model, &QAbstractItemModel::rowsMoved, this, [this] { Copy(); });
  }

  const QStringList& Faults() const { return faults_; }
  // The copy against the model as it is now: empty when they agree.
  QString Compare() const {
    QString difference;
    Compare({}, difference);
    return difference;
  }

 private:
  void Fault(const QString& text) {
    if (faults_.size() < 20) faults_ << text;
  }
  void Copy() {
    children_.clear();
    children_[nullptr];
    CopyBelow({});
  }
  void CopyBelow(const QModelIndex& parent) {
    std::vector<const void*>& rows = children_[parent.internalPointer()];
    rows.clear();
    for (int row = 0; row < model_.rowCount(parent); ++row) {
      const QModelIndex index = model_.index(row, 0, parent);
      rows.push_back(index.internalPointer());
      CopyBelow(index);
    }
  }
  void Forget(const void* node) {
    const auto found = children_.find(node);
    if (found == children_.end()) return;
    const std::vector<const void*> rows = found->second;
    children_.erase(found);
    for (const void* child : rows) Forget(child);
  }
  // The rows the copy holds below `parent`, or null (a fault) when the copy
  // does not know the parent.
  std::vector<const void*>* Rows(const QModelIndex& parent, const char* what) {
    const auto found = children_.find(parent.internalPointer());
    if (found != children_.end()) return &found->second;
    Fault(QString("%1 below a row never inserted").arg(what));
    return nullptr;
  }
  bool Known(const QModelIndex& parent, int row, const char* what) {
    std::vector<const void*>* rows = Rows(parent, what);
    if (!rows) return false;
    const QModelIndex index = model_.index(row, 0, parent);
    if (row < 0 || size_t(row) >= rows->size() || (*rows)[size_t(row)] != index.internalPointer()) {
      Fault(QString("%1 of row %2 (%3), which the views do not know")
                .arg(what)
                .arg(row)
                .arg(index.data().toString()));
      return false;
    }
    return true;
  }
  void Compare(const QModelIndex& parent, QString& difference) const {
    const auto found = children_.find(parent.internalPointer());
    const int count = model_.rowCount(parent);
    if (found == children_.end() || found->second.size() != size_t(count)) {
      difference += QString("below \"%1\": %2 rows, the views know %3\n")
                        .arg(parent.data().toString())
                        .arg(count)
                        .arg(found == children_.end() ? -1 : int(found->second.size()));
      return;
    }
    for (int row = 0; row < count; ++row) {
      const QModelIndex index = model_.index(row, 0, parent);
      if (found->second[size_t(row)] != index.internalPointer())
        difference += QString("row \"%1\" unknown to the views\n").arg(index.data().toString());
      else
        Compare(index, difference);
    }
  }

  QAbstractItemModel& model_;
  std::unordered_map<const void*, std::vector<const void*>> children_;
  QStringList faults_;
};
