/*
 * Keeps the tree of owned nodes and the filtered, sorted array that outlines and tables show. Both
 * order their rows through one stable sort, which reads the key values first and then moves the
 * items by index. A parent owns its children while a child points back with a plain pointer, so
 * inserting, removing and taking children set that pointer along with the vector. The index cached
 * in a node is only a hint: IndexInParent checks it and numbers the siblings again when it is
 * wrong.
 */
#include "Client/kit/logic/ObjectTree.h"

#include <algorithm>

namespace ckit {
namespace {

// Sorts `items` stably by the descriptors, items without an object first.
// Each object's values are read once: a sort compares every item many times,
// and a text's sort letters are made at its first comparison.
template <typename Item, typename ObjectOf>
void SortByValues(std::vector<Item>& items, const std::vector<SortDescriptor>& descriptors,
                  ObjectOf objectOf) {
  // `index` is the item's place before the sort. `values` stays empty for an item without an
  // object, so the comparison must test hasObject before it reads them.
  struct Keyed {
    std::vector<CellValue> values;
    size_t index = 0;
    bool hasObject = false;
  };
  std::vector<Keyed> keyed(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    keyed[i].index = i;
    const BoundObject* object = objectOf(items[i]);
    keyed[i].hasObject = object != nullptr;
    if (object)
      for (const SortDescriptor& d : descriptors)
        keyed[i].values.push_back(object->ValueForKey(d.key));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
    // Two items without an object compare as equal, which a valid ordering needs; the stable sort
    // then keeps them in the order they had.
    if (!a.hasObject || !b.hasObject) return b.hasObject && !a.hasObject;
    for (size_t k = 0; k < descriptors.size(); ++k) {
      const int order = a.values[k].Compare(b.values[k]);
      if (order != 0) return descriptors[k].ascending ? order < 0 : order > 0;
    }
    return false;
  });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  // Each index occurs once, so no item is moved from twice. Moving is required because tree
  // children are unique_ptrs.
  for (Keyed& k : keyed) sorted.push_back(std::move(items[k.index]));
  items.swap(sorted);
}

}  // namespace

ObjectNode::ObjectNode(std::shared_ptr<BoundObject> object) : object_(std::move(object)) {}

ObjectNode* ObjectNode::Child(size_t index) const {
  return index < children_.size() ? children_[index].get() : nullptr;
}

size_t ObjectNode::IndexInParent() const {
  if (parent_ == nullptr) return 0;
  const auto& siblings = parent_->children_;
  // The range is tested first, as removed siblings can leave a cached index past the end.
  const auto here = [&] { return index_ < siblings.size() && siblings[index_].get() == this; };
  if (here()) return index_;
  for (size_t i = 0; i < siblings.size(); ++i) siblings[i]->index_ = i;
  return here() ? index_ : 0;
}

ObjectNode* ObjectNode::InsertChild(std::shared_ptr<BoundObject> object, size_t index) {
  auto node = std::make_unique<ObjectNode>(std::move(object));
  node->parent_ = this;
  // The default SIZE_MAX ends up here as an append; with 3 children an index of 10 becomes 3.
  index = std::min(index, children_.size());
  node->index_ = index;
  children_.insert(children_.begin() + ptrdiff_t(index), std::move(node));
  // The siblings pushed back keep their old cached index until IndexInParent finds it wrong.
  return children_[index].get();
}

std::unique_ptr<ObjectNode> ObjectNode::RemoveChild(size_t index) {
  if (index >= children_.size()) return nullptr;
  std::unique_ptr<ObjectNode> node = std::move(children_[index]);
  children_.erase(children_.begin() + ptrdiff_t(index));
  node->parent_ = nullptr;
  return node;
}

void ObjectNode::RemoveAllChildren() {
  children_.clear();
}

void ObjectNode::TakeChildren(ObjectNode& from) {
  // Taking from itself would grow the vector under its own loop and then clear it.
  if (&from == this) return;
  for (auto& child : from.children_) {
    child->parent_ = this;
    // The size before the push is the new place: with 2 children already here, the first one taken
    // gets index 2.
    child->index_ = children_.size();
    children_.push_back(std::move(child));
  }
  from.children_.clear();
}

ObjectNode* ObjectNode::Find(const std::function<bool(const BoundObject&)>& match) {
  for (const auto& child : children_) {
    // A node without an object never matches, but its children are still searched.
    if (child->object_ && match(*child->object_)) return child.get();
    if (ObjectNode* found = child->Find(match)) return found;
  }
  return nullptr;
}

void ObjectNode::SortChildren(const std::vector<SortDescriptor>& descriptors, bool recursive) {
  SortByValues(children_, descriptors,
               [](const std::unique_ptr<ObjectNode>& node) { return node->object_.get(); });
  if (recursive)
    for (const auto& child : children_) child->SortChildren(descriptors, true);
}

NodeAttachment* ObjectNode::AttachmentOf(const void* owner) const {
  for (NodeAttachment* at = attachments_.get(); at != nullptr; at = at->next_.get())
    if (at->owner_ == owner) return at;
  return nullptr;
}

NodeAttachment& ObjectNode::Attach(const void* owner,
                                   std::unique_ptr<NodeAttachment> attachment) const {
  attachment->owner_ = owner;
  // `at` points to the link that owns an attachment, so the head of the chain and a later one are
  // replaced in the same way.
  for (std::unique_ptr<NodeAttachment>* at = &attachments_; *at; at = &(*at)->next_) {
    if ((*at)->owner_ != owner) continue;
    // The rest of the chain is moved over first, or it would be freed together with the replaced
    // attachment.
    attachment->next_ = std::move((*at)->next_);
    *at = std::move(attachment);
    return **at;
  }
  attachment->next_ = std::move(attachments_);
  attachments_ = std::move(attachment);
  return *attachments_;
}

void ArrangedArray::SetContent(std::vector<std::shared_ptr<BoundObject>> content) {
  content_ = std::move(content);
  RearrangeObjects();
}

void ArrangedArray::AddObject(std::shared_ptr<BoundObject> object) {
  if (!object) return;
  content_.push_back(object);
  if (!filter_ || filter_(*object)) arranged_.push_back(std::move(object));
}

bool ArrangedArray::RemoveObject(const BoundObject* object) {
  const auto same = [&](const std::shared_ptr<BoundObject>& o) { return o.get() == object; };
  const auto found = std::find_if(content_.begin(), content_.end(), same);
  if (found == content_.end()) return false;
  content_.erase(found);
  arranged_.erase(std::remove_if(arranged_.begin(), arranged_.end(), same), arranged_.end());
  return true;
}

void ArrangedArray::SetSortDescriptors(std::vector<SortDescriptor> descriptors) {
  descriptors_ = std::move(descriptors);
}

void ArrangedArray::SetFilter(Filter filter) {
  // Objects added from now on already pass through the new filter, while rows arranged earlier
  // stay until RearrangeObjects.
  filter_ = std::move(filter);
}

void ArrangedArray::RearrangeObjects() {
  arranged_.clear();
  for (const auto& object : content_)
    if (object && (!filter_ || filter_(*object))) arranged_.push_back(object);
  SortByValues(arranged_, descriptors_,
               [](const std::shared_ptr<BoundObject>& object) { return object.get(); });
}

int ArrangedArray::IndexOf(const BoundObject* object) const {
  for (size_t i = 0; i < arranged_.size(); ++i)
    if (arranged_[i].get() == object) return int(i);
  return -1;
}

}  // namespace ckit
