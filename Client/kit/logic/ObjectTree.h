#pragma once
// The Qt-free content of outlines and tables: a tree of nodes each holding
// a bound object, and an arranged array (content, sort descriptors, filter)
// whose arranged order changes only when RearrangeObjects is called, so that
// a row being edited or updated does not jump away under the user.

#include <functional>
#include <memory>
#include <vector>

#include "Client/kit/logic/BoundObject.h"

namespace ckit {

// What a view keeps with a row for itself (a sort proxy's key for it):
// found without a look-up and freed with the node. Each node keeps a short
// chain of them, one per owner, as two views may show the same tree.
class NodeAttachment {
 public:
  virtual ~NodeAttachment() = default;

 private:
  friend class ObjectNode;
  const void* owner_ = nullptr;
  std::unique_ptr<NodeAttachment> next_;
};

class ObjectNode {
 public:
  explicit ObjectNode(std::shared_ptr<BoundObject> object = nullptr);
  ObjectNode(const ObjectNode&) = delete;
  ObjectNode& operator=(const ObjectNode&) = delete;

  BoundObject* Object() const { return object_.get(); }
  std::shared_ptr<BoundObject> SharedObject() const { return object_; }
  ObjectNode* Parent() const { return parent_; }
  size_t ChildCount() const { return children_.size(); }
  ObjectNode* Child(size_t index) const;
  // The node's index among its parent's children (0 for the root). Each
  // node keeps the index it was last found at; a stale one (siblings were
  // inserted, removed or sorted before it) numbers the siblings again, so a
  // node among tens of thousands of rows is found without a scan each time.
  size_t IndexInParent() const;
  // Inserts at `index` (clamped to the end); answers the new node.
  ObjectNode* InsertChild(std::shared_ptr<BoundObject> object, size_t index = SIZE_MAX);
  // Removes and answers the child (null when out of range).
  std::unique_ptr<ObjectNode> RemoveChild(size_t index);
  void RemoveAllChildren();
  // Moves every child of `from` to the end of this node's children.
  void TakeChildren(ObjectNode& from);
  // The first node below this one (depth first) whose object passes `match`.
  ObjectNode* Find(const std::function<bool(const BoundObject&)>& match);
  // Sorts the children (and theirs, when recursive) by the descriptors.
  void SortChildren(const std::vector<SortDescriptor>& descriptors, bool recursive);

  // What `owner` keeps with this node, or null.
  NodeAttachment* AttachmentOf(const void* owner) const;
  // Keeps `attachment` for `owner`, replacing what it kept before.
  NodeAttachment& Attach(const void* owner, std::unique_ptr<NodeAttachment> attachment) const;

 private:
  std::shared_ptr<BoundObject> object_;
  ObjectNode* parent_ = nullptr;
  mutable size_t index_ = 0;
  mutable std::unique_ptr<NodeAttachment> attachments_;
  std::vector<std::unique_ptr<ObjectNode>> children_;
};

class ArrangedArray {
 public:
  using Filter = std::function<bool(const BoundObject&)>;

  void SetContent(std::vector<std::shared_ptr<BoundObject>> content);
  const std::vector<std::shared_ptr<BoundObject>>& Content() const { return content_; }
  // Added at the end of the arranged order until the next rearrangement.
  void AddObject(std::shared_ptr<BoundObject> object);
  // Removed from content and arranged order at once.
  bool RemoveObject(const BoundObject* object);

  void SetSortDescriptors(std::vector<SortDescriptor> descriptors);
  const std::vector<SortDescriptor>& SortDescriptors() const { return descriptors_; }
  void SetFilter(Filter filter);

  // Filters and sorts the content into the arranged order.
  void RearrangeObjects();
  const std::vector<std::shared_ptr<BoundObject>>& ArrangedObjects() const { return arranged_; }
  // The arranged index of an object, or -1.
  int IndexOf(const BoundObject* object) const;

 private:
  std::vector<std::shared_ptr<BoundObject>> content_;
  std::vector<std::shared_ptr<BoundObject>> arranged_;
  std::vector<SortDescriptor> descriptors_;
  Filter filter_;
};

}  // namespace ckit
