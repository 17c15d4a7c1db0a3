/*
 * Converts an overlay's offsets and edge between what a panel shows and what the step stores,
 * keeping no state of its own. Offsets end up in the CWorkflowStep as clamped micrometres. The
 * edge travels as a position code, from a button tag to the step and from there into picture and
 * button flags.
 */
#include "Client/panels/steps/logic/OverlayRules.h"

#include <algorithm>

#include "Common/JobTicket/WorkflowStep.h"

namespace overlay {

int32_t UnitCode(bool inches) {
  return inches ? 2 : 1;
}

double ShownOffset(CWorkflowStep& step, Axis axis, bool inches) {
  return axis == Axis::kHorizontal ? step.GetHorizontalOffsetIn(UnitCode(inches))
                                   : step.GetVerticalOffsetIn(UnitCode(inches));
}

int32_t StoreStepperOffset(CWorkflowStep& step, Axis axis, int32_t micrometres) {
  const int32_t v = std::clamp(micrometres, kLeastOffset, kMostOffset);
  if (axis == Axis::kHorizontal)
    step.SetHorizontalOffset(v);
  else
    step.SetVerticalOffset(v);
  return v;
}

int32_t StoreTypedOffset(CWorkflowStep& step, Axis axis, double typed, bool inches) {
  if (axis == Axis::kHorizontal) {
    step.SetHorizontalOffsetIn(typed, UnitCode(inches));
    // Clamps what the step converted: a typed length read back as -500 is stored again as 0.
    return StoreStepperOffset(step, axis, step.GetHorizontalOffset());
  }
  step.SetVerticalOffsetIn(typed, UnitCode(inches));
  return StoreStepperOffset(step, axis, step.GetVerticalOffset());
}

int32_t SettlePosition(CWorkflowStep& step) {
  const int32_t position = step.GetOverlayPosition();
  // Only 0 is replaced. Other codes pass through unchanged, and EdgeViewFor answers those outside
  // 0 to 4 with applies false.
  if (position != 0) return position;
  step.SetOverlayPosition(kTop);
  return kTop;
}

EdgeView EdgeViewFor(int32_t position) {
  EdgeView view;
  if (position < 0 || position > 4) {
    view.applies = false;
    return view;
  }
  view.buttonShown.fill(true);
  // Code 0 has no button. For position 3, picture 3 and buttons 1, 2 and 4 are shown.
  view.buttonShown[0] = false;
  if (position >= 1) {
    view.pictureShown[static_cast<size_t>(position)] = true;
    view.buttonShown[static_cast<size_t>(position)] = false;
  }
  return view;
}

int32_t PositionOfButton(int tag) {
  switch (tag) {
    case -385:
      return 2;
    case -386:
      return 3;
    case -387:
      return 1;
    case -388:
      return 4;
    default:
      return 0;
  }
}

}  // namespace overlay
