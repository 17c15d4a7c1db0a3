/*
 * Keeps a two-level tree of ink ids in step with the remap table. Load builds it afresh from the
 * table's rows, numbered from 1, while PerformInkDrop changes table and tree side by side, one ink
 * at a time, without reloading. A moved parent's children become its siblings, so no child has
 * children of its own.
 */
#include "Client/inks/logic/InkOutline.h"

#include <algorithm>

#include "Common/InkRemap/InkRemapper.h"

namespace inkrules {

void InkOutline::Load(const CInkManager& table) {
  nodes_.clear();
  const int count = table.GetInkCount();
  for (int n = 1; n <= count; ++n) {
    if (!table.GetRemapTarget(n, nullptr)) nodes_.push_back({n, {}});
  }
  // A second pass is needed because a remapped row may come before its target, whose node must
  // already exist.
  for (int n = 1; n <= count; ++n) {
    int32_t target = 0;
    if (!table.GetRemapTarget(n, &target)) continue;
    for (InkNode& node : nodes_) {
      if (node.id == target) node.children.push_back(n);
    }
  }
}

int InkOutline::IndexForInkID(int32_t id) const {
  for (size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

bool InkOutline::Contains(int32_t id) const {
  return std::any_of(nodes_.begin(), nodes_.end(), [id](const InkNode& node) {
    return node.id == id ||
           std::find(node.children.begin(), node.children.end(), id) != node.children.end();
  });
}

bool InkOutline::MoveInkID(int32_t id, int32_t targetId) {
  // The moved ids: the node itself, then its children.
  std::vector<int32_t> moved;
  for (size_t i = 0; i < nodes_.size() && moved.empty(); ++i) {
    if (nodes_[i].id == id) {
      // With nodes 1{2,3} and 4{5}, moving 1 onto 4 gives 4{1,2,3,5}.
      moved.push_back(id);
      moved.insert(moved.end(), nodes_[i].children.begin(), nodes_[i].children.end());
      nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
    auto& children = nodes_[i].children;
    const auto child = std::find(children.begin(), children.end(), id);
    if (child != children.end()) {
      children.erase(child);
      moved.push_back(id);
    }
  }
  if (moved.empty()) return false;
  // Looked up only after the erase, which shifts the indexes of later nodes.
  const int index = targetId != 0 ? IndexForInkID(targetId) : -1;
  if (index >= 0) {
    auto& children = nodes_[static_cast<size_t>(index)].children;
    children.insert(children.begin(), moved.begin(), moved.end());
  } else {
    for (int32_t m : moved) nodes_.push_back({m, {}});
  }
  return true;
}

DropResult PerformInkDrop(CInkRemapper& table, InkOutline& outline, int32_t targetId,
                          const std::vector<int32_t>& inkIds) {
  DropResult result;
  // Each ink goes to the front, so dropping 2 then 3 on a childless 1 gives 1{3,2}.
  for (int32_t id : inkIds) {
    table.RemapInk(id, targetId, true, true);
    if (!outline.Contains(id)) ++result.missing;
    if (!outline.MoveInkID(id, targetId)) ++result.missing;
  }
  return result;
}

}  // namespace inkrules
