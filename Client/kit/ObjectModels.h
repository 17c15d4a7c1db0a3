#pragma once
// Qt item models over the kit's Qt-free content (logic/ObjectTree.h): an
// outline model over a tree of nodes, a table model over an arranged array,
// and a sort proxy that orders by the bound values and re-sorts only when
// told (RearrangeObjects) or when the user clicks a column header: a row
// whose values change stays where it is until then.

#include <QAbstractItemModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <functional>
#include <string>
#include <vector>

#include "Client/kit/logic/ObjectTree.h"

namespace ckit {

// The role under which cells answer their CellValue's text, number or switch
// for sorting.
inline constexpr int kSortValueRole = Qt::UserRole + 40;

struct Column {
  std::string key;
  QString title;
  bool editable = false;
  // The picture beside the value (none when empty).
  std::function<QIcon(const BoundObject&)> icon = {};
  // A switch shown as a check box.
  bool checkBox = false;
};

QVariant DisplayOf(const CellValue& value);

class TreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // The root is the caller's and outlives the model; its children are the
  // top-level rows.
  TreeModel(ObjectNode* root, std::vector<Column> columns, QObject* parent = nullptr);

  ObjectNode* NodeAt(const QModelIndex& index) const;
  QModelIndex IndexOf(const ObjectNode* node, int column = 0) const;
  ObjectNode* InsertNode(ObjectNode* parent, std::shared_ptr<BoundObject> object,
                         size_t row = SIZE_MAX);
  void RemoveNode(ObjectNode* node);
  // A node's values changed: its row is redrawn, not moved.
  void NodeChanged(const ObjectNode* node);
  // The tree was rebuilt by its owner.
  void ResetTree();
  // A column's header title changes.
  void SetColumnTitle(int column, const QString& title);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  ObjectNode* root_;
  std::vector<Column> columns_;
};

class ArrayModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // The array is the caller's and outlives the model.
  ArrayModel(ArrangedArray* array, std::vector<Column> columns, QObject* parent = nullptr);

  BoundObject* ObjectAt(int row) const;
  void AddObject(std::shared_ptr<BoundObject> object);
  void RemoveObject(const BoundObject* object);
  void ObjectChanged(const BoundObject* object);
  // Filters and sorts again.
  void RearrangeObjects();
  void SetContent(std::vector<std::shared_ptr<BoundObject>> content);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  ArrangedArray* array_;
  std::vector<Column> columns_;
};

// Sorts a source model by kSortValueRole. Changes in the source do not move
// rows; RearrangeObjects (or a header click) sorts again.
class SortProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit SortProxy(QObject* parent = nullptr);
  void RearrangeObjects();

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;
};

}  // namespace ckit
