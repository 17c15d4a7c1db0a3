#pragma once
// Qt item models over the kit's Qt-free content (logic/ObjectTree.h): an
// outline model over a tree of nodes, a table model over an arranged array,
// and a sort proxy that orders by the bound values and moves rows only when
// told (RearrangeObjects) or when the user clicks a column header: a row
// whose values change stays where it is until then.

#include <QAbstractItemModel>
#include <QIcon>
#include <QSortFilterProxyModel>
#include <cstdint>
#include <functional>
#include <optional>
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
  // The owner replaces the whole tree inside `replace`: the views forget
  // every row before it runs and read the new tree after, so no index of a
  // node it frees is ever used.
  void ResetTree(const std::function<void()>& replace = {});
  // A column's header title changes.
  void SetColumnTitle(int column, const QString& title);
  // The value a row sorts by in the index's column (what kSortValueRole
  // gives, without making it a QVariant).
  CellValue SortValue(const QModelIndex& index) const;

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

// Sorts a source model by kSortValueRole (texts as CellValue compares them,
// equal values in the source's order). Changes in the source do not move
// rows, and an added row waits at the end; RearrangeObjects then moves just
// the rows changed or added since the last time to where a full sort puts
// them, and sorts everything only when most rows changed. Choosing a sort
// column (a header click) sorts everything. The value each row was placed by
// is kept with the row's tree node, so the source is a TreeModel; any other
// source is sorted by its present values.
class SortProxy : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  explicit SortProxy(QObject* parent = nullptr);
  void setSourceModel(QAbstractItemModel* source) override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  // Moves the rows changed or added since the last rearrangement.
  void RearrangeObjects();
  // Sorts every row again by its present values.
  void SortAll();
  // Comparisons of two rows made so far (moving one row makes few).
  size_t Comparisons() const { return comparisons_; }

 protected:
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  // The value a row is placed by until it is rearranged.
  struct ArrangedKey {
    QVariant value{};
    CellValue text{};    // kind kText when the value is a text
    bool added = false;  // not placed yet: after every placed row
  };
  // An arranged key as kept with the row's node: one of an older generation
  // (before the proxy last sorted everything) counts as none.
  struct KeptKey : NodeAttachment {
    uint64_t generation = 0;
    ArrangedKey key;
    bool noted = false;  // in changed_
  };
  // Beyond this many changed rows one full sort is cheaper than moving each.
  static constexpr size_t kMostRowsMoved = 256;

  // Negative, zero or positive; none for values that do not compare.
  static std::optional<int> CompareValues(const ArrangedKey& a, const ArrangedKey& b);
  // Placed the same way against every other row.
  static bool SortsAlike(const ArrangedKey& a, const ArrangedKey& b);
  ArrangedKey ReadKey(const QModelIndex& index) const;
  const ObjectNode* NodeOf(const QModelIndex& index) const;
  KeptKey* Kept(const ObjectNode* node) const;
  KeptKey& Keep(const ObjectNode* node, ArrangedKey key) const;
  const ArrangedKey& KeyOf(const QModelIndex& index, ArrangedKey& scratch) const;
  void NoteChanged(const QModelIndex& index);
  void ForgetAll();
  // Every kept key counts as none from now on.
  void ForgetKeys();

  const TreeModel* tree_ = nullptr;
  uint64_t generation_ = 0;
  std::vector<QPersistentModelIndex> changed_;
  bool sortAll_ = false;
  bool moving_ = false;
  // A source insert the base class showed, and the rows noted before it.
  bool insertForwarded_ = false;
  size_t notedBeforeInsert_ = 0;
  mutable size_t comparisons_ = 0;
  std::vector<QMetaObject::Connection> sourceConnections_;
};

}  // namespace ckit
