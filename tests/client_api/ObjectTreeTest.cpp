#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Client/kit/logic/ObjectTree.h"

namespace {

struct Named : ckit::BoundObject {
  explicit Named(int n) : number(n) {}
  ckit::CellValue ValueForKey(const std::string&) const override {
    return ckit::CellValue::Number(number);
  }
  int number;
};

// Every child of `parent` must say where it is, as a scan of the children
// would, after each kind of change: children kept their index from the last
// question while siblings were inserted before them, removed, sorted or
// moved over from another node.
void ExpectIndicesAgree(const ckit::ObjectNode& parent, const char* after) {
  for (size_t i = 0; i < parent.ChildCount(); ++i)
    EXPECT_EQ(parent.Child(i)->IndexInParent(), i) << after << ", child " << i;
}

}  // namespace

TEST(ObjectTree, IndexInParentFollowsInsertsRemovalsAndMoves) {
  ckit::ObjectNode root;
  EXPECT_EQ(root.IndexInParent(), 0u);
  std::vector<ckit::ObjectNode*> nodes;
  for (int i = 0; i < 6; ++i) nodes.push_back(root.InsertChild(std::make_shared<Named>(-i)));
  ExpectIndicesAgree(root, "appends");
  ckit::ObjectNode* front = root.InsertChild(nullptr, 0);
  EXPECT_EQ(front->IndexInParent(), 0u);
  EXPECT_EQ(nodes[5]->IndexInParent(), 6u);  // asked before its siblings
  ExpectIndicesAgree(root, "an insert at the front");
  root.InsertChild(nullptr, 3);
  ExpectIndicesAgree(root, "an insert in the middle");
  std::unique_ptr<ckit::ObjectNode> removed = root.RemoveChild(1);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->Parent(), nullptr);
  EXPECT_EQ(removed->IndexInParent(), 0u);
  ExpectIndicesAgree(root, "a removal");
  root.RemoveChild(root.ChildCount() - 1);
  ExpectIndicesAgree(root, "the last removed");

  ckit::ObjectNode other;
  for (int i = 0; i < 3; ++i) other.InsertChild(nullptr);
  EXPECT_EQ(other.Child(2)->IndexInParent(), 2u);
  root.TakeChildren(other);
  EXPECT_EQ(other.ChildCount(), 0u);
  ExpectIndicesAgree(root, "children taken from another node");
  EXPECT_EQ(nodes[1]->IndexInParent(), 1u);
  root.SortChildren({{.key = "number", .ascending = true}}, false);
  // The five nodes without an object first, then -4, -3, -2, -1.
  EXPECT_EQ(nodes[1]->IndexInParent(), 8u);
  EXPECT_EQ(nodes[4]->IndexInParent(), 5u);
  ExpectIndicesAgree(root, "a sort");
}
