/*
 * Presents bound objects to Qt's views as a tree or a table, and sorts them through a proxy.
 * TreeModel and ArrayModel share the cell helpers, which read and write an object by its column's
 * key, and they announce structural changes with Qt's begin and end calls. Over a TreeModel,
 * SortProxy compares keys kept from an earlier reading, so an edited row stays in place until
 * RearrangeObjects moves it. Those keys are attached to the tree's nodes and stamped with a
 * generation number, so that raising the number makes them stale together.
 */
#include "Client/kit/ObjectModels.h"

#include <atomic>

namespace ckit {
namespace {

// Converts an edited value to the kind the caller names; kinds other than number and bool become
// text.
CellValue FromVariant(const QVariant& value, CellValue::Kind kind) {
  switch (kind) {
    case CellValue::Kind::kNumber:
      return CellValue::Number(value.toDouble());
    case CellValue::Kind::kBool:
      return CellValue::Bool(value.toBool() || value.toInt() == Qt::Checked);
    default:
      return CellValue::Text(value.toString().toStdString());
  }
}

QVariant CellData(const BoundObject* object, const Column& column, int role) {
  if (object == nullptr) return {};
  const CellValue value = object->ValueForKey(column.key);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // A check box column gives no text, or the view would write true or false beside the box.
      if (column.checkBox) return {};
      return DisplayOf(value);
    case Qt::CheckStateRole:
      // An invalid variant here tells the view to draw no check box.
      if (!column.checkBox) return {};
      return value.flag ? Qt::Checked : Qt::Unchecked;
    case Qt::DecorationRole:
      return column.icon ? QVariant(column.icon(*object)) : QVariant();
    case kSortValueRole:
      if (value.kind == CellValue::Kind::kNumber) return value.number;
      if (value.kind == CellValue::Kind::kBool) return value.flag;
      return QString::fromStdString(value.text);
    default:
      return {};
  }
}

// A false answer means nothing was stored, and both setData methods then send no dataChanged.
bool SetCell(BoundObject* object, const Column& column, const QVariant& value, int role) {
  if (object == nullptr || !column.editable) return false;
  if (role == Qt::CheckStateRole && column.checkBox)
    return object->SetValueForKey(column.key, CellValue::Bool(value.toInt() == Qt::Checked));
  if (role != Qt::EditRole) return false;
  // The object's present value decides the kind: "12" typed over a number is stored as the number
  // 12, not as text.
  return object->SetValueForKey(column.key,
                                FromVariant(value, object->ValueForKey(column.key).kind));
}

Qt::ItemFlags FlagsOf(const Column& column) {
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (column.editable) flags |= column.checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
  return flags;
}

}  // namespace

QVariant DisplayOf(const CellValue& value) {
  switch (value.kind) {
    case CellValue::Kind::kText:
      return QString::fromStdString(value.text);
    case CellValue::Kind::kNumber:
      return value.number;
    case CellValue::Kind::kBool:
      return value.flag;
    case CellValue::Kind::kNone:
      break;
  }
  return {};
}

// ----------------------------------------------------------------- TreeModel

TreeModel::TreeModel(ObjectNode* root, std::vector<Column> columns, QObject* parent)
    : QAbstractItemModel(parent), root_(root), columns_(std::move(columns)) {}

// The invalid index stands for the root, which is never shown as a row itself. Other indexes carry
// their node as a raw pointer, so an index must not be used after its node is gone.
ObjectNode* TreeModel::NodeAt(const QModelIndex& index) const {
  return index.isValid() ? static_cast<ObjectNode*>(index.internalPointer()) : root_;
}

// The row is asked of the parent at each call, so an index made here is right only until siblings
// are inserted or removed.
QModelIndex TreeModel::IndexOf(const ObjectNode* node, int column) const {
  if (node == nullptr || node == root_) return {};
  return createIndex(int(node->IndexInParent()), column, const_cast<ObjectNode*>(node));
}

ObjectNode* TreeModel::InsertNode(ObjectNode* parent, std::shared_ptr<BoundObject> object,
                                  size_t row) {
  if (parent == nullptr) parent = root_;
  // Clamped before beginInsertRows, which must announce the row the node will really get: with 3
  // children, a row of 10 becomes 3 and the node is appended.
  row = std::min(row, parent->ChildCount());
  beginInsertRows(IndexOf(parent), int(row), int(row));
  ObjectNode* node = parent->InsertChild(std::move(object), row);
  endInsertRows();
  return node;
}

void TreeModel::RemoveNode(ObjectNode* node) {
  // The root has no row to announce, and a node without a parent is not in the tree, so both are
  // left alone.
  if (node == nullptr || node == root_ || node->Parent() == nullptr) return;
  ObjectNode* parent = node->Parent();
  const int row = int(node->IndexInParent());
  beginRemoveRows(IndexOf(parent), row, row);
  parent->RemoveChild(size_t(row));
  endRemoveRows();
}

void TreeModel::NodeChanged(const ObjectNode* node) {
  if (node == nullptr || node == root_) return;
  emit dataChanged(IndexOf(node, 0), IndexOf(node, columnCount() - 1));
}

// The callback should change the nodes directly: InsertNode or RemoveNode would send row signals
// in the middle of the reset. The signal sent before it lets SortProxy drop its noted rows while
// the old nodes still exist.
void TreeModel::ResetTree(const std::function<void()>& replace) {
  beginResetModel();
  if (replace) replace();
  endResetModel();
}

QModelIndex TreeModel::index(int row, int column, const QModelIndex& parent) const {
  ObjectNode* node = NodeAt(parent);
  if (node == nullptr || row < 0 || column < 0 || column >= columnCount()) return {};
  ObjectNode* child = node->Child(size_t(row));
  return child ? createIndex(row, column, child) : QModelIndex();
}

// A top-level node's parent is the root, which IndexOf turns into the invalid index Qt expects
// there.
QModelIndex TreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  return IndexOf(NodeAt(child)->Parent());
}

int TreeModel::rowCount(const QModelIndex& parent) const {
  // By Qt's convention only column 0 has children. The cells of a row share one node, so without
  // this test each column would claim the same children.
  if (parent.isValid() && parent.column() != 0) return 0;
  ObjectNode* node = NodeAt(parent);
  return node ? int(node->ChildCount()) : 0;
}

int TreeModel::columnCount(const QModelIndex&) const {
  return int(columns_.size());
}

QVariant TreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  return CellData(NodeAt(index)->Object(), columns_[size_t(index.column())], role);
}

// Hands SortProxy the object's own value without a QVariant between; an invalid index or a node
// without an object gives a default CellValue.
CellValue TreeModel::SortValue(const QModelIndex& index) const {
  const BoundObject* object = index.isValid() ? NodeAt(index)->Object() : nullptr;
  return object ? object->ValueForKey(columns_[size_t(index.column())].key) : CellValue{};
}

bool TreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() ||
      !SetCell(NodeAt(index)->Object(), columns_[size_t(index.column())], value, role))
    return false;
  // Only the edited cell is announced. When other columns show something derived from it,
  // NodeChanged has to be called to refresh the row.
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags TreeModel::flags(const QModelIndex& index) const {
  return index.isValid() ? FlagsOf(columns_[size_t(index.column())]) : Qt::NoItemFlags;
}

void TreeModel::SetColumnTitle(int column, const QString& title) {
  if (column < 0 || column >= columnCount()) return;
  columns_[size_t(column)].title = title;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

QVariant TreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount())
    return {};
  return columns_[size_t(section)].title;
}

// ---------------------------------------------------------------- ArrayModel

ArrayModel::ArrayModel(ArrangedArray* array, std::vector<Column> columns, QObject* parent)
    : QAbstractTableModel(parent), array_(array), columns_(std::move(columns)) {}

// Null for a row out of range, which CellData and SetCell accept as having no value.
BoundObject* ArrayModel::ObjectAt(int row) const {
  const auto& arranged = array_->ArrangedObjects();
  return row >= 0 && size_t(row) < arranged.size() ? arranged[size_t(row)].get() : nullptr;
}

// The row at which the array will show the object is not known beforehand, so a reset is announced
// instead of an inserted row. Views lose their selection by it.
void ArrayModel::AddObject(std::shared_ptr<BoundObject> object) {
  beginResetModel();
  array_->AddObject(std::move(object));
  endResetModel();
}

void ArrayModel::RemoveObject(const BoundObject* object) {
  const int row = array_->IndexOf(object);
  // An object that is not among the arranged ones has no row, so it is removed without a row
  // signal; announcing row -1 would break Qt's rules.
  if (row < 0) {
    array_->RemoveObject(object);
    return;
  }
  beginRemoveRows({}, row, row);
  array_->RemoveObject(object);
  endRemoveRows();
}

void ArrayModel::ObjectChanged(const BoundObject* object) {
  const int row = array_->IndexOf(object);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void ArrayModel::RearrangeObjects() {
  emit layoutAboutToBeChanged();
  beginResetModel();
  array_->RearrangeObjects();
  endResetModel();
  emit layoutChanged();
}

void ArrayModel::SetContent(std::vector<std::shared_ptr<BoundObject>> content) {
  beginResetModel();
  array_->SetContent(std::move(content));
  endResetModel();
}

int ArrayModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(array_->ArrangedObjects().size());
}

int ArrayModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ArrayModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  return CellData(ObjectAt(index.row()), columns_[size_t(index.column())], role);
}

bool ArrayModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() ||
      !SetCell(ObjectAt(index.row()), columns_[size_t(index.column())], value, role))
    return false;
  emit dataChanged(index, index);
  return true;
}

Qt::ItemFlags ArrayModel::flags(const QModelIndex& index) const {
  return index.isValid() ? FlagsOf(columns_[size_t(index.column())]) : Qt::NoItemFlags;
}

QVariant ArrayModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount())
    return {};
  return columns_[size_t(section)].title;
}

// The array does the sorting, by the column's key. Column -1, with which Qt asks for no sorting,
// leaves the present arrangement as it is.
void ArrayModel::sort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= columnCount()) return;
  array_->SetSortDescriptors({{columns_[size_t(column)].key, order == Qt::AscendingOrder}});
  RearrangeObjects();
}

// ----------------------------------------------------------------- SortProxy

SortProxy::SortProxy(QObject* parent) : QSortFilterProxyModel(parent) {
  // The base class re-places a row whose sort column changes; the arranged
  // keys keep it where it is until RearrangeObjects gives it its new one.
  setDynamicSortFilter(true);
  // This role answers for check box columns too, where the display role gives nothing to sort by.
  setSortRole(kSortValueRole);
  ForgetKeys();
}

void SortProxy::setSourceModel(QAbstractItemModel* source) {
  // These include handlers the base class knows nothing of, so it would not remove them; left
  // connected, the old source would go on noting rows here.
  for (const QMetaObject::Connection& connection : sourceConnections_) disconnect(connection);
  sourceConnections_.clear();
  // Comes before tree_ changes, because ForgetAll finds the nodes of the noted rows through the
  // old tree.
  ForgetAll();
  ForgetKeys();
  // Null for another kind of model. Then no keys are kept, rows are compared by their present
  // values and changes are not noted.
  tree_ = qobject_cast<const TreeModel*>(source);
  if (source) {
    // Connected before the base class's own handlers: a changed or added row
    // is noted before the base class places it. A removed row's key goes
    // with its node.
    sourceConnections_ = {
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                  // While moving_ is set, the signal comes from RearrangeObjects, which has just
                  // read the row's new key, so there is nothing to note.
                  if (moving_ || !topLeft.isValid()) return;
                  for (int row = topLeft.row(); row <= bottomRight.row(); ++row)
                    NoteChanged(topLeft.siblingAtRow(row));
                }),
        connect(source, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex& parent, int first, int last) {
                  // Three handlers see an insert in turn: this one, the base class's and the one
                  // connected last. The flag is cleared here, set if the proxy itself announces
                  // rows in between, and read at the end to learn whether the new rows are shown.
                  insertForwarded_ = false;
                  notedBeforeInsert_ = changed_.size();
                  for (int row = first; row <= last; ++row) {
                    const QModelIndex index = sourceModel()->index(row, 0, parent);
                    const ObjectNode* node = NodeOf(index);
                    if (!node) continue;
                    // The key is empty but marked as added, so lessThan puts the row last until
                    // RearrangeObjects reads its value. Keep clears the noted mark and so must
                    // come before NoteChanged, which sets it.
                    Keep(node, {.added = true});
                    NoteChanged(index);
                  }
                }),
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                [this] {
                  ForgetAll();
                  ForgetKeys();
                }),
    };
  }
  QSortFilterProxyModel::setSourceModel(source);
  if (source) {
    // After the base class's own handler: rows it did not show (their
    // parent's children were never asked for, so it keeps no order of them)
    // are not noted for moving, which would make it sort every sibling, and
    // are placed by their values whenever their siblings are first sorted.
    sourceConnections_.push_back(connect(source, &QAbstractItemModel::rowsInserted, this,
                                         [this](const QModelIndex& parent, int first, int last) {
                                           if (insertForwarded_ || sortAll_) return;
                                           for (int row = first; row <= last; ++row)
                                             if (const ObjectNode* node =
                                                     NodeOf(sourceModel()->index(row, 0, parent)))
                                               if (KeptKey* kept = Kept(node)) {
                                                 // Generations start at 1, so 0 matches no proxy:
                                                 // Kept then finds no key, and the value is read when
                                                 // the row is first compared.
                                                 kept->generation = 0;
                                                 kept->noted = false;
                                               }
                                           // Drops just the entries this insert added: with 2 rows
                                           // noted before and 5 now, the first 2 stay.
                                           if (notedBeforeInsert_ < changed_.size())
                                             changed_.resize(notedBeforeInsert_);
                                         }));
    sourceConnections_.push_back(connect(this, &QAbstractItemModel::rowsInserted, this,
                                         [this] { insertForwarded_ = true; }));
  }
}

void SortProxy::sort(int column, Qt::SortOrder order) {
  // Every row is placed by its present values again.
  ForgetAll();
  ForgetKeys();
  if (column == sortColumn() && order == sortOrder())
    invalidate();  // the base class skips a sort by the same column
  else
    QSortFilterProxyModel::sort(column, order);
}

bool SortProxy::hasChildren(const QModelIndex& parent) const {
  // The base class sorts a row's children to tell whether it has any, and
  // once sorted they are kept in order on every later insert. Without a
  // filter every child is shown and the source knows: a collapsed row's
  // children are not sorted to draw its arrow.
  if (sourceModel() && filterRegularExpression().pattern().isEmpty())
    return sourceModel()->hasChildren(mapToSource(parent));
  return QSortFilterProxyModel::hasChildren(parent);
}

void SortProxy::RearrangeObjects() {
  // Single moves need a sort column and a complete list of changed rows; sortAll_ says that the
  // list was given up as too long.
  if (sortAll_ || sortColumn() < 0 || !sourceModel()) {
    SortAll();
    return;
  }
  std::vector<QPersistentModelIndex> rows;
  // The list is emptied first, so the loop runs over a copy that handlers of the signals sent
  // below cannot alter.
  rows.swap(changed_);
  moving_ = true;
  for (const QPersistentModelIndex& row : rows) {
    // A persistent index turns invalid when its row is removed, and such a row has no place to
    // move to.
    if (!row.isValid()) continue;
    const QModelIndex index = row.sibling(row.row(), sortColumn());
    // The new key must be in place before the signal, or the base class would compare the old one
    // and leave the row where it is. Keys are renewed one row at a time: rows still waiting keep
    // their old keys, so the others remain in order for the binary search.
    Keep(NodeOf(index), ReadKey(index));
    // Told that the row's sort column changed, the base class takes the row
    // out and puts it back where it now sorts (a binary search).
    emit sourceModel()->dataChanged(index, index, {sortRole()});
  }
  moving_ = false;
}

// ForgetAll also ends the sortAll_ state, so later changes are noted singly again.
void SortProxy::SortAll() {
  ForgetAll();
  ForgetKeys();
  invalidate();
}

SortProxy::ArrangedKey SortProxy::ReadKey(const QModelIndex& index) const {
  if (tree_ && index.model() == tree_ && sortRole() == kSortValueRole) {
    // The tree's own value: a text is not made a QString and back. A text
    // key keeps no QVariant (see CompareValues).
    CellValue value = tree_->SortValue(index);
    if (value.kind == CellValue::Kind::kNumber) return {.value = value.number};
    if (value.kind == CellValue::Kind::kBool) return {.value = value.flag};
    // Reached by any kind but number and bool, so a cell without a value is sorted as text too.
    return {.text = CellValue::Text(std::move(value.text))};
  }
  // For other sources the variant is kept, and a string also as text, so that two strings are
  // compared by CellValue's own rule.
  ArrangedKey key{.value = index.data(sortRole())};
  if (key.value.typeId() == QMetaType::QString)
    key.text = CellValue::Text(key.value.toString().toStdString());
  return key;
}

const ObjectNode* SortProxy::NodeOf(const QModelIndex& index) const {
  if (tree_ == nullptr || !index.isValid() || index.model() != tree_) return nullptr;
  return tree_->NodeAt(index);
}

// A key stamped with an older generation counts as absent, though its attachment stays on the node
// for Keep to reuse.
SortProxy::KeptKey* SortProxy::Kept(const ObjectNode* node) const {
  auto* kept = static_cast<KeptKey*>(node->AttachmentOf(this));
  return kept && kept->generation == generation_ ? kept : nullptr;
}

SortProxy::KeptKey& SortProxy::Keep(const ObjectNode* node, ArrangedKey key) const {
  // The node's attachment is reused, whatever generation it was kept in.
  auto* kept = static_cast<KeptKey*>(node->AttachmentOf(this));
  if (kept == nullptr)
    kept = &static_cast<KeptKey&>(node->Attach(this, std::make_unique<KeptKey>()));
  kept->generation = generation_;
  kept->key = std::move(key);
  kept->noted = false;
  return *kept;
}

// The first comparison reads and keeps the key, and later ones reuse it, so an edit between two
// comparisons cannot upset the order. The answer refers either to the node's attachment or to
// scratch, so scratch must live as long as the answer is used.
const SortProxy::ArrangedKey& SortProxy::KeyOf(const QModelIndex& index,
                                               ArrangedKey& scratch) const {
  const ObjectNode* node = NodeOf(index);
  if (!node) return scratch = ReadKey(index);
  if (KeptKey* kept = Kept(node)) return kept->key;
  return Keep(node, ReadKey(index)).key;
}

void SortProxy::NoteChanged(const QModelIndex& index) {
  const ObjectNode* node = NodeOf(index);
  if (sortAll_ || !node || sortColumn() < 0) return;
  // A row never compared has no place to keep: it is placed by its present
  // values when it is. A row whose value sorts as before stays where it is.
  KeptKey* kept = Kept(node);
  // The noted mark keeps a row from being listed twice. The key itself is not renewed here: a
  // value changed from 5 to 9 goes on sorting as 5 until RearrangeObjects.
  if (kept == nullptr || kept->noted ||
      (!kept->key.added && SortsAlike(kept->key, ReadKey(index.siblingAtColumn(sortColumn())))))
    return;
  kept->noted = true;
  changed_.emplace_back(index);
  if (changed_.size() > kMostRowsMoved) {
    // ForgetAll clears sortAll_, so the flag has to be set after it.
    ForgetAll();
    sortAll_ = true;
  }
}

void SortProxy::ForgetAll() {
  // The marks must go with the list: a row still marked but no longer listed would be passed over
  // by NoteChanged from then on.
  for (const QPersistentModelIndex& row : changed_)
    if (const ObjectNode* node = row.isValid() ? NodeOf(row) : nullptr)
      if (KeptKey* kept = Kept(node)) kept->noted = false;
  changed_.clear();
  sortAll_ = false;
}

void SortProxy::ForgetKeys() {
  // Numbered for the whole program: a proxy made where another was freed
  // never takes that one's keys for its own.
  static std::atomic<uint64_t> generations{0};
  // One step makes the kept keys stale without a walk through the tree.
  generation_ = ++generations;
}

// Gives the sign of the order, or nullopt when the two cannot be ordered, such as a number against
// NaN.
std::optional<int> SortProxy::CompareValues(const ArrangedKey& a, const ArrangedKey& b) {
  if (a.text.kind == CellValue::Kind::kText && b.text.kind == CellValue::Kind::kText)
    return a.text.Compare(b.text);
  // When only one side is text, a key read from the tree has no variant, so one is made from its
  // text for the comparison.
  const auto variant = [](const ArrangedKey& key) {
    return key.text.kind == CellValue::Kind::kText && !key.value.isValid()
               ? QVariant(QString::fromStdString(key.text.text))
               : key.value;
  };
  const QPartialOrdering order = QVariant::compare(variant(a), variant(b));
  if (order == QPartialOrdering::Less) return -1;
  if (order == QPartialOrdering::Greater) return 1;
  if (order == QPartialOrdering::Equivalent) return 0;
  return std::nullopt;
}

// An empty optional does not equal 0, so values that cannot be ordered count as different and
// their row is noted.
bool SortProxy::SortsAlike(const ArrangedKey& a, const ArrangedKey& b) {
  return CompareValues(a, b) == 0;
}

bool SortProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  ++comparisons_;
  ArrangedKey leftScratch, rightScratch;
  const ArrangedKey& a = KeyOf(left, leftScratch);
  const ArrangedKey& b = KeyOf(right, rightScratch);
  // In descending order the base class passes the two rows exchanged, so rules that hold either
  // way are reversed here. Take equal rows 2 and 5 of the source: to ask whether 2 comes first it
  // passes left 5 and right 2, and 5 > 2 answers yes.
  const bool ascending = sortOrder() == Qt::AscendingOrder;
  // Rows not placed yet come after the others, in the source's order.
  if (a.added != b.added) return ascending ? b.added : a.added;
  if (!a.added) {
    const std::optional<int> order = CompareValues(a, b);
    // Values that cannot be ordered fall through like equal ones and keep the source's order.
    if (order && *order != 0) return *order < 0;
  }
  // Equal values keep the source's order, whichever way the rows are sorted.
  return ascending ? left.row() < right.row() : left.row() > right.row();
}

}  // namespace ckit
