/*
 * Turns a workflow's rendered grid into plain item records holding image ids, texts and attach
 * actions. BuildWorkflowItems has CWorkflowRenderEngine lay out the cells, then walks them row by
 * row, taking pictures from the small lookup functions and lines from the neighbouring cells. The
 * records copy what they need, so the look-ups over them work without the engine or the model
 * lock.
 */
#include "Client/workflow/logic/WorkflowItems.h"

#include "Client/api/WorkflowRenderEngine.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/Messages/ModelLock.h"

namespace workflow {

// Types 3, 21 and 29 prefer the device icon and fall back to a fixed picture when it is 0; the
// other types ignore deviceIcon. An unlisted type gets 3050, the unknown-action picture.
int32_t ImageForWorkflowStep(uint16_t actionType, int32_t deviceIcon) {
  switch (actionType) {
    case 1:
      return 3000;
    case 2:
    case 20:
      return 3006;
    case 3:
    case 21:
      return deviceIcon != 0 ? deviceIcon : 3008;
    case 29:
      return deviceIcon != 0 ? deviceIcon : 3009;
    case 7:
      return 3013;
    case 9:
      return 3008;
    case 11:
      return 3029;
    case 12:
      return 3027;
    case 13:
      return 3010;
    case 14:
      return 3026;
    case 15:
      return 3015;
    case 16:
      return 3014;
    case 17:
      return 3016;
    case 18:
      return 3017;
    case 19:
      return 3012;
    case 23:
    case 24:
    case 25:
    case 26:
    case 27:
    case 28:
      // Types 23 to 28 map to consecutive ids: 23 gives 3018 and 28 gives 3023.
      return 3018 + (actionType - 23);
    case 30:
      return 3024;
    case 31:
      return 3025;
    default:
      return 3050;
  }
}

int32_t ImageForLeftBadge(uint32_t badges) {
  return (badges & badge::kGrouping) ? 3503 : 0;
}

// Only one picture is returned, so the order of the tests is the priority: a cell with both
// kOffline and kTiff set shows 3502, not 3500.
int32_t ImageForRightBadge(uint32_t badges) {
  if (badges & badge::kOffline) return 3502;
  if (badges & badge::kOtherState) return 3501;
  if (badges & badge::kTiff) return 3500;
  if (badges & badge::kScripting) return 3504;
  return 0;
}

WorkflowItems BuildWorkflowItems(int32_t workflowId, bool jobWorkflow, bool editor,
                                 const std::function<std::string(const std::string&)>& toText) {
  WorkflowItems out;
  if (workflowId < 0) return out;
  // The cells point into the workflow: read them all under the lock.
  CModelLock lock;
  CWorkflowRenderEngine engine(workflowId, jobWorkflow);
  engine.SetEditorMode(editor);
  if (engine.Render() != 0) return out;
  const int lastRow = engine.GetLastRow();
  const int lastColumn = engine.GetLastColumn();
  CWorkflow* workflow = engine.GetWorkflow();
  // A null cell counts as empty, which lets the loop below ask for column + 1 even in the last
  // column.
  auto kindAt = [&](int row, int column) {
    const WorkflowCell* cell = engine.GetCell(row, column);
    return cell ? cell->kind : CellKind::kEmpty;
  };
  // The handle has to match as well, so that touching connector cells of two different steps are
  // not drawn as one line.
  auto sameConnector = [&](int row, int column, uint32_t handle) {
    const WorkflowCell* cell = engine.GetCell(row, column);
    return cell && cell->kind == CellKind::kConnector && cell->handle == handle;
  };
  out.rows = lastRow + 1;
  out.columns = lastColumn + 1;
  out.items.reserve(static_cast<size_t>(out.rows * out.columns));
  for (int row = 0; row <= lastRow; ++row) {
    for (int column = 0; column <= lastColumn; ++column) {
      const WorkflowCell& cell = *engine.GetCell(row, column);
      WorkflowItem item;
      const CellKind right = kindAt(row, column + 1);
      if (cell.kind == CellKind::kStep) {
        const uint16_t type = cell.step->GetType();
        const bool hasDeviceIcon = type == 3 || type == 21 || type == 29;
        item.stepId = cell.handle;
        item.icon = ImageForWorkflowStep(
            type, hasDeviceIcon ? workflow->GetStepIcon(cell.handle, true) : 0);
        item.leftBadge = ImageForLeftBadge(cell.badges);
        item.rightBadge = ImageForRightBadge(cell.badges);
        item.input = column == 0 ? 0 : kLineImage;
        // The pause mark takes the place of the outgoing line, even when a connector follows.
        item.output = cell.pauseAfter                 ? kPauseAfterImage
                      : right == CellKind::kConnector ? kLineImage
                                                      : 0;
        item.title = toText(cell.title);
        item.title2 = toText(cell.title2);
      } else if (cell.kind == CellKind::kConnector) {
        item.input = kLineImage;
        if (right == CellKind::kStep) {
          item.output = kLineImage;
          if (!cell.hasMenu) item.connector = kLineImage;
        }
        item.lineUp = sameConnector(row - 1, column, cell.handle);
        item.lineDown = sameConnector(row + 1, column, cell.handle);
        const WorkflowCell* left = column > 0 ? engine.GetCell(row, column - 1) : nullptr;
        item.joinsStep = left && left->kind == CellKind::kStep && left->handle == cell.handle;
      }
      if (editor && cell.hasMenu) {
        item.attachActions.assign(cell.actions.begin(), cell.actions.begin() + cell.actionCount);
        item.attachStepId = cell.handle;
        item.attachInsert = cell.insert;
      }
      out.items.push_back(std::move(item));
    }
  }
  return out;
}

int IndexOfStepWithID(const WorkflowItems& items, std::optional<uint32_t> stepId) {
  if (!stepId) return 0;
  for (size_t i = 0; i < items.items.size(); ++i) {
    // Items that are not steps have no stepId, so they never match a given one.
    if (items.items[i].stepId == stepId) return static_cast<int>(i);
  }
  return static_cast<int>(items.items.size());
}

int HeightOfView(int lastItemTop, int itemHeight) {
  // One item height stays free below the last item: a top of 300 and a height of 80 give 460,
  // while that item ends at 380.
  return lastItemTop + 2 * itemHeight;
}

}  // namespace workflow
