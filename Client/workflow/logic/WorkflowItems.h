#pragma once
// What the workflow view shows, free of Qt: one item record per cell of a
// workflow's layout, row by row, with the image ids of its pictures, its two
// texts and, in editor mode, its attach palette's actions. Also the picture
// tables of steps and badges and the view's look-ups over the items.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace workflow {

class CWorkflowRenderEngine;

// Image ids of the view's lines and marks.
inline constexpr int32_t kLineImage = 3004;
inline constexpr int32_t kPauseAfterImage = 3005;

struct WorkflowItem {
  std::optional<uint32_t> stepId;  // step items only: the step's handle
  int32_t icon = 0;                // step items only
  int32_t leftBadge = 0;
  int32_t rightBadge = 0;
  int32_t input = 0;      // line entering from the left
  int32_t output = 0;     // line leaving to the right, or the pause-after mark
  int32_t connector = 0;  // the vertical line of a connector
  // A connector's line goes on into the connector cell above or below, and
  // comes in from its step on the step's row.
  bool lineUp = false;
  bool lineDown = false;
  bool joinsStep = false;
  std::string title;
  std::string title2;
  // Editor mode, cells with an attach menu: the actions offered, the step
  // they attach to and whether they are inserted.
  std::vector<uint32_t> attachActions;
  uint32_t attachStepId = 0;
  bool attachInsert = false;

  bool IsStep() const { return stepId.has_value(); }
};

struct WorkflowItems {
  int rows = 0;
  int columns = 0;
  std::vector<WorkflowItem> items;  // rows x columns, row by row
};

// By the step's action type; `deviceIcon` (0: none) is the step's device
// icon as an image id, used by types 3, 21 and 29.
int32_t ImageForWorkflowStep(uint16_t actionType, int32_t deviceIcon);
int32_t ImageForLeftBadge(uint32_t badges);
int32_t ImageForRightBadge(uint32_t badges);

// Lays the workflow (a job's copy with `jobWorkflow`) out and reads every
// cell; a negative id or a failed layout gives no items. Texts pass through
// `toText` (the client encoding to UTF-8).
WorkflowItems BuildWorkflowItems(int32_t workflowId, bool jobWorkflow, bool editor,
                                 const std::function<std::string(const std::string&)>& toText);

// The index of the first item of that step; the item count when none, 0
// when no step is given.
int IndexOfStepWithID(const WorkflowItems& items, std::optional<uint32_t> stepId);

// The height the view needs: the last item's top plus twice its height.
int HeightOfView(int lastItemTop, int itemHeight);

}  // namespace workflow
