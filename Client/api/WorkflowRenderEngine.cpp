/*
 * Turns a workflow's step tree into a fixed grid of cells and, in editor mode, adds menus of the
 * actions that may be attached. The setters only mark the layout stale; GetCell then calls Render,
 * which finds the workflow under the model lock, empties the grid, places the tree by recursion
 * and lastly adds the menus, which need the finished layout. A layout that runs out of the grid
 * raises overflow_, and Render discards it whole. A destroyed engine can pass its grid to a new
 * one through a single spare block.
 */
#include "Client/api/WorkflowRenderEngine.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/JobTicket.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/StepParams/ParamBlock.h"
#include "Common/Workflows/WorkflowDB.h"

namespace workflow {

namespace {

// One spare grid, every cell empty.
std::mutex gSpareMutex;
WorkflowCell* gSpareGrid = nullptr;

}  // namespace

void CWorkflowRenderEngine::GridReturn::operator()(WorkflowCell* grid) const {
  std::lock_guard lock(gSpareMutex);
  if (gSpareGrid == nullptr)
    gSpareGrid = grid;
  else
    delete[] grid;
}

std::unique_ptr<WorkflowCell[], CWorkflowRenderEngine::GridReturn>
CWorkflowRenderEngine::TakeGrid() {
  {
    std::lock_guard lock(gSpareMutex);
    if (gSpareGrid != nullptr)
      return std::unique_ptr<WorkflowCell[], GridReturn>(std::exchange(gSpareGrid, nullptr));
  }
  return std::unique_ptr<WorkflowCell[], GridReturn>(
      std::make_unique_for_overwrite<WorkflowCell[]>(kRows * kColumns).release());
}

CWorkflowRenderEngine::CWorkflowRenderEngine() : cells_(TakeGrid()) {}

CWorkflowRenderEngine::CWorkflowRenderEngine(int32_t workflowId, bool jobWorkflow)
    : workflowId_(workflowId), jobWorkflow_(jobWorkflow), stale_(true), cells_(TakeGrid()) {}

// The grid goes back emptied.
CWorkflowRenderEngine::~CWorkflowRenderEngine() {
  // The body runs before cells_ is destroyed, so GridReturn receives reset cells; without this the
  // next engine could start with old steps and titles.
  Clear();
}

void CWorkflowRenderEngine::SetWorkflowID(int32_t id) {
  workflowId_ = id;
  Invalidate();
}

void CWorkflowRenderEngine::SetJobWorkflow(bool on) {
  jobWorkflow_ = on;
  Invalidate();
}

void CWorkflowRenderEngine::SetEditorMode(bool on) {
  editorMode_ = on;
  Invalidate();
}

namespace {

// Gives null when the database, the job or the workflow is missing.
CWorkflow* FindWorkflow(int32_t id, bool jobWorkflow) {
  CDbPointers& registry = CDbPointers::Instance();
  if (jobWorkflow) {
    CJobsDB_Batch* jobs = registry.GetJobsDB();
    CJobTicket* ticket = jobs ? jobs->FindJob(id) : nullptr;
    return ticket ? &ticket->workflow : nullptr;
  }
  CWorkflowDB* workflows = registry.GetWorkflowDB();
  return workflows ? workflows->GetWorkflow(id) : nullptr;
}

bool IsRipOutputOrDirect(uint16_t type) {
  return type == steptype::kVaroRip || type == steptype::kOutput || type == steptype::kDirectOutput;
}

}  // namespace

int CWorkflowRenderEngine::Render() {
  CModelLock lock;
  CWorkflow* found = FindWorkflow(workflowId_, jobWorkflow_);
  if (!found || !(editorMode_ ? found : &found->Stored())->GetRoot()) {
    // The grid keeps what it had; no attach menus are added to it, since
    // its steps may belong to a workflow that is gone.
    workflow_ = nullptr;
    stale_ = true;
    return kUnknownWorkflow;
  }
  // Only the editor shows its edits; every other view shows what the server
  // holds until a save is confirmed.
  workflow_ = editorMode_ ? found : &found->Stored();
  // Clear marks the layout stale, so stale_ may be set to false only after the layout has
  // succeeded, at the end.
  Clear();
  overflow_ = false;
  LayoutStep(nullptr, 0, 0, nullptr, false);
  if (!overflow_ && editorMode_) {
    // The menus need one row and one column beyond the last step: a step on row 99 fits in a plain
    // view, but in the editor 99 + 1 reaches kRows and the layout is refused.
    if (lastRow_ + 1 >= kRows || lastColumn_ + 1 >= kColumns)
      overflow_ = true;
    else
      AddAttachMenus();
  }
  if (overflow_) {
    Clear();
    return kUnknownWorkflow;
  }
  stale_ = false;
  return 0;
}

const WorkflowCell* CWorkflowRenderEngine::GetCell(int row, int column) {
  if (stale_ && Render() != 0) return nullptr;
  if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return nullptr;
  return &At(row, column);
}

void CWorkflowRenderEngine::Clear() {
  // Only the rows and columns a layout wrote can hold anything.
  for (int row = 0; row < usedRows_; ++row) {
    for (int column = 0; column < usedColumns_; ++column) At(row, column) = WorkflowCell{};
  }
  usedRows_ = 0;
  usedColumns_ = 0;
  lastRow_ = 0;
  lastColumn_ = 0;
  Invalidate();
}

// The marked area is a rectangle from the top left corner: row 4 and column 6 give 5 rows by 7
// columns. A cell written without this call could survive Clear and show up in a later layout.
void CWorkflowRenderEngine::MarkUsed(int row, int column) {
  usedRows_ = std::max(usedRows_, row + 1);
  usedColumns_ = std::max(usedColumns_, column + 1);
}

// Lays out the sub-steps first, because the step's own row follows from theirs. Three leaves
// starting at row 0 take rows 0, 1 and 2, middle is 2, and the step stands on row 1. With two
// leaves, middle and even are both 1: the leaves take rows 0 and 2 and the step stands on the free
// row 1 between them. A null step stands for the root.
CWorkflowRenderEngine::Placed CWorkflowRenderEngine::LayoutStep(CWorkflowStep* step, int startRow,
                                                                int column, CWorkflowStep* parent,
                                                                bool siblings) {
  if (!step) {
    step = workflow_->GetRoot();
    startRow = 0;
    column = 0;
  }
  const auto& subs = step->GetSubSteps();
  const int n = static_cast<int>(subs.size());
  const int middle = n == 0 ? 1 : (n % 2 != 0 ? n / 2 + 1 : n / 2);
  const int even = (n != 0 && n % 2 == 0) ? 1 : 0;

  Placed placed{startRow, startRow};
  int nextRow = startRow;
  int middleRow = startRow;
  int firstChildRow = -1;
  int lastChildRow = -1;
  bool stoppedAtSynchronised = false;
  for (int i = 0; i < n && !overflow_; ++i) {
    CWorkflowStep* sub = subs[static_cast<size_t>(i)].get();
    const Placed child = LayoutStep(sub, nextRow, column + 2, step, n > 1);
    if (firstChildRow < 0) firstChildRow = child.row;
    lastChildRow = std::max(lastChildRow, child.row);
    placed.lastRow = std::max(placed.lastRow, child.lastRow);
    if (i + 1 == middle) middleRow = child.row;
    if (sub->IsSynchronized()) {
      // A synchronised group shows as its first step.
      stoppedAtSynchronised = true;
      // Later sub-steps get no cells, and the step lines up with this one instead of the middle
      // row.
      placed.row = child.row;
      break;
    }
    nextRow = child.lastRow + 1 + (i + 1 == middle ? even : 0);
  }
  if (n > 0 && !stoppedAtSynchronised) placed.row = middleRow + even;
  placed.lastRow = std::max(placed.lastRow, placed.row);
  if (overflow_) return placed;

  PlaceCell(CellKind::kStep, placed.row, column, step, parent, siblings);
  lastRow_ = std::max(lastRow_, placed.row);
  lastColumn_ = std::max(lastColumn_, column);
  if (firstChildRow >= 0) {
    // The connector runs unbroken from the first to the last sub-step's row, free rows included,
    // so the step has a connector at its right.
    for (int row = firstChildRow; row <= lastChildRow; ++row)
      PlaceCell(CellKind::kConnector, row, column + 1, step, parent, siblings);
  }
  return placed;
}

void CWorkflowRenderEngine::PlaceCell(CellKind kind, int row, int column, CWorkflowStep* step,
                                      CWorkflowStep* parent, bool siblings) {
  // Reports through overflow_ instead of writing past the block; the recursion and Render test the
  // flag.
  if (row >= kRows || column >= kColumns) {
    overflow_ = true;
    return;
  }
  MarkUsed(row, column);
  WorkflowCell& cell = At(row, column);
  cell.kind = kind;
  cell.step = step;
  cell.parent = parent;
  cell.handle = step->GetHandle();
  cell.siblings = siblings;
  cell.pauseAfter = step->pauseAfter;
  cell.synchronised = step->IsSynchronized();
  cell.title = step->GetCaption();
  cell.title2 = step->GetDisplayName();
  const uint16_t type = step->GetType();
  if (type == steptype::kHotFolder) {
    const CHotFolderParams hot(step->Area());
    if (hot.IsGroupingOn()) cell.badges |= badge::kGrouping;
    if (hot.IsScriptingOn()) cell.badges |= badge::kScripting;
  }
  if (type == steptype::kVaroRip && step->IsTIFFMode()) cell.badges |= badge::kTiff;
  if (IsRipOutputOrDirect(type)) {
    const int32_t state = step->GetReadiness();
    // The two badges exclude each other: 1 and 3 give kOffline, 0 gives none, and any other value,
    // such as 2, gives kOtherState.
    if (state == 1 || state == 3)
      cell.badges |= badge::kOffline;
    else if (state != 0)
      cell.badges |= badge::kOtherState;
  }
}

void CWorkflowRenderEngine::AddAttachMenus() {
  // The loops keep to the old bounds, while lastRow_ and lastColumn_ grow by one to take in the
  // attach cells.
  const int steps = lastRow_;
  const int columns = lastColumn_;
  ++lastRow_;
  ++lastColumn_;
  for (int row = 0; row <= steps; ++row) {
    for (int column = 0; column <= columns; ++column) {
      const WorkflowCell& cell = At(row, column);
      if (cell.kind != CellKind::kStep) continue;
      if (!cell.synchronised) {
        // Follow: after a step without sub-steps, or (on its connector)
        // inserted between the step and its sub-steps.
        WorkflowCell& right = At(row, column + 1);
        MarkUsed(row, column + 1);
        if (right.kind == CellKind::kEmpty) right.handle = cell.handle;
        FillAttachMenu(right, cell, false);
      }
      if (column > 0) {
        // A further branch of the parent, below the step.
        WorkflowCell& below = At(row + 1, column);
        const WorkflowCell& joint = At(row, column - 1);
        // The connector at the left carries the parent's handle, which the menu attaches to.
        // Leaves on rows 0 and 2 leave rows 1 and 3 open for a branch; leaves on rows 0, 1 and 2
        // leave only row 3.
        if (below.kind == CellKind::kEmpty && joint.kind == CellKind::kConnector &&
            !below.hasMenu) {
          MarkUsed(row + 1, column);
          below.handle = joint.handle;
          FillAttachMenu(below, joint, true);
        }
      }
    }
  }
}

void CWorkflowRenderEngine::FillAttachMenu(WorkflowCell& target, const WorkflowCell& source,
                                           bool branch) {
  if (target.hasMenu) return;
  CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB();
  if (!catalogue) return;
  const int limit = std::min(catalogue->GetCount(), WorkflowCell::kMostActions);
  // Set before the loop, as CanAddAction is asked about this very position. A branch cell never
  // inserts.
  target.insert = !branch && target.kind == CellKind::kConnector;
  const uint32_t handle = source.step->GetHandle();
  int kept = 0;
  for (const auto& action : catalogue->GetActionList()) {
    if (kept >= limit) break;
    ++attachChecks_;
    const uint32_t id = action->GetActionId();
    if (workflow_->CanAddAction(id, handle, target.insert) == 0)
      target.actions[static_cast<size_t>(kept++)] = id;
  }
  target.actionCount = kept;
  if (kept < WorkflowCell::kMostActions) target.actions[static_cast<size_t>(kept)] = 0;
  // A cell where no action is allowed keeps its handle but offers no menu.
  target.hasMenu = kept > 0;
}

}  // namespace workflow
