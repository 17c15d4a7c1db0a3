#pragma once
// CWorkflowRenderEngine: lays a workflow's step tree out on a grid of cells,
// left to right, for the workflow view. Each step takes a cell; its
// sub-steps follow two columns further right, one row each, with the step
// on the middle row; the column in between holds the connector cells that
// join the step to its sub-steps. In editor mode every step also offers
// attach cells (one column right: follow or insert; one row below: a
// further branch of its parent), each holding the catalogue actions that
// CWorkflow::CanAddAction allows there.
//
// A sub-step's tree is laid out below the rows its elder sibling's tree
// used, so no two sub-trees share a row. A layout that would leave the grid
// is refused like an unknown workflow. The engine reads the workflow under
// the model lock and changes nothing in it; the steps its cells point to are
// valid only while the workflow is not changed.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CWorkflow;
class CWorkflowStep;

namespace workflow {

// Badge bits of a step cell (carried by its connector cells as well).
namespace badge {
inline constexpr uint32_t kTiff = 0x01;        // RIP step in TIFF mode
inline constexpr uint32_t kGrouping = 0x02;    // hot folder with grouping on
inline constexpr uint32_t kScripting = 0x04;   // hot folder with scripting on
inline constexpr uint32_t kOtherState = 0x08;  // action state other than 0, 1 and 3
inline constexpr uint32_t kOffline = 0x10;     // action missing (1) or device offline (3)
}  // namespace badge

enum class CellKind : int32_t { kEmpty = 0, kConnector = 1, kStep = 2 };

struct WorkflowCell {
  static constexpr int kMostActions = 128;

  CellKind kind = CellKind::kEmpty;
  // The step shown, or the step whose sub-steps a connector joins.
  CWorkflowStep* step = nullptr;
  CWorkflowStep* parent = nullptr;
  // The step's handle; in an attach cell the handle the menu attaches to.
  uint32_t handle = 0;
  bool siblings = false;  // the step's parent has more than one sub-step
  bool pauseAfter = false;
  bool synchronised = false;
  uint32_t badges = 0;
  std::string title;
  std::string title2;
  bool hasMenu = false;
  // An action chosen here goes between the step and its sub-steps.
  bool insert = false;
  // Action ids, the first `actionCount` of them; a 0 follows them when
  // there is room. The grid leaves the ids of cells no layout wrote
  // uninitialised (the grid is 5.6 MB): read only the first `actionCount`.
  int actionCount = 0;
  std::array<uint32_t, kMostActions> actions;

  int ActionCount() const { return actionCount; }
};

class CWorkflowRenderEngine {
 public:
  static constexpr int kRows = 100;
  static constexpr int kColumns = 100;
  static constexpr int kUnknownWorkflow = -23008;

  // Workflow id -1, not stale.
  CWorkflowRenderEngine();
  // Stale until rendered.
  explicit CWorkflowRenderEngine(int32_t workflowId, bool jobWorkflow = false);
  ~CWorkflowRenderEngine();
  CWorkflowRenderEngine(const CWorkflowRenderEngine&) = delete;
  CWorkflowRenderEngine& operator=(const CWorkflowRenderEngine&) = delete;

  // Each setter marks the layout stale.
  void SetWorkflowID(int32_t id);
  // The id is then a job number and the job's own workflow copy is meant.
  void SetJobWorkflow(bool on);
  void SetEditorMode(bool on);
  void Invalidate() { stale_ = true; }
  bool IsStale() const { return stale_; }

  // 0, or -23008 when the workflow (or job) is unknown or its layout would
  // leave the grid; the cells are then not to be read.
  int Render();
  int GetLastRow() const { return lastRow_; }
  int GetLastColumn() const { return lastColumn_; }
  // Renders first when stale; null when that fails or outside the grid.
  const WorkflowCell* GetCell(int row, int column);

  // The workflow of the last successful layout (null before one).
  CWorkflow* GetWorkflow() const { return workflow_; }

  // CWorkflow::CanAddAction calls made by the attach menus so far.
  uint64_t AttachChecks() const { return attachChecks_; }

 private:
  struct Placed {
    int row = 0;      // the step's own row
    int lastRow = 0;  // the last row its sub-tree uses
  };

  WorkflowCell& At(int row, int column) { return cells_[row * kColumns + column]; }
  void Clear();
  // Widens the part of the grid that Clear empties.
  void MarkUsed(int row, int column);
  Placed LayoutStep(CWorkflowStep* step, int startRow, int column, CWorkflowStep* parent,
                    bool siblings);
  void PlaceCell(CellKind kind, int row, int column, CWorkflowStep* step, CWorkflowStep* parent,
                 bool siblings);
  void AddAttachMenus();
  void FillAttachMenu(WorkflowCell& target, const WorkflowCell& source, bool branch);

  int32_t workflowId_ = -1;
  bool jobWorkflow_ = false;
  bool editorMode_ = false;
  bool stale_ = false;
  bool overflow_ = false;
  int lastRow_ = 0;
  int lastColumn_ = 0;
  int usedRows_ = 0;
  int usedColumns_ = 0;
  CWorkflow* workflow_ = nullptr;
  uint64_t attachChecks_ = 0;
  // The whole grid, row-major, one block per engine. A finished engine
  // leaves its block, emptied, for the next one (the view makes an engine
  // per refresh, and a fresh block costs its page faults every time).
  struct GridReturn {
    void operator()(WorkflowCell* grid) const;
  };
  static std::unique_ptr<WorkflowCell[], GridReturn> TakeGrid();
  std::unique_ptr<WorkflowCell[], GridReturn> cells_;
};

}  // namespace workflow
