#pragma once
// The remap window's outline as ink ids: top-level inks that are not
// remapped, each with its remapped inks as children. Built from the table,
// and changed by moves as a drop makes them.

#include <cstdint>
#include <vector>

class CInkManager;
class CInkRemapper;

namespace inkrules {

struct InkNode {
  int32_t id = 0;
  std::vector<int32_t> children;
  bool operator==(const InkNode&) const = default;
};

class InkOutline {
 public:
  // Top level: the rows that are not remapped, in row order; then each
  // remapped row, in row order, under every top-level node of its target.
  // A row whose target is not at the top level gets no node.
  void Load(const CInkManager& table);

  const std::vector<InkNode>& Nodes() const { return nodes_; }
  // Index of the first top-level node with the id, or -1.
  int IndexForInkID(int32_t id) const;
  bool Contains(int32_t id) const;
  // Moves the node of `id` (found at the top level or among the children)
  // with its children: to the front of the target's children, or to the
  // end of the top level for target 0 or a target not at the top level.
  // False (nothing moved) when no node has the id.
  bool MoveInkID(int32_t id, int32_t targetId);

 private:
  std::vector<InkNode> nodes_;
};

// A drop of `items` onto `targetId` (0: the root): each ink remapped in
// turn with carry-along and use-process cleared, and its node moved. Ids
// the outline does not show are counted in `missing` (the window beeps).
struct DropResult {
  int missing = 0;
};
DropResult PerformInkDrop(CInkRemapper& table, InkOutline& outline, int32_t targetId,
                          const std::vector<int32_t>& inkIds);

}  // namespace inkrules
