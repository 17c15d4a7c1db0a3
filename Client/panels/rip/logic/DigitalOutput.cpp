// The digital direct-output panel's groups by device family.

#include "Client/panels/rip/logic/DigitalOutput.h"

#include "Common/JobTicket/WorkflowStep.h"

namespace rippanel {

// The device family picks which groups of the digital output panel are shown, and the step's
// offset limits can then take the position group away. GroupsForStep reads both from the step and
// leaves the decision to GroupsForFamily, which needs no step.
DigitalOutputGroups GroupsForFamily(int32_t family, bool offsetLimitsZero) {
  DigitalOutputGroups groups;
  switch (family) {
    case 48:
    case 51:
    case 53:
      groups = {.outputOptions = true,
                .positionAdjustment = true,
                .printQuality = true,
                .destinationWorkflow = false};
      break;
    case 50:
      groups = {.outputOptions = true,
                .positionAdjustment = false,
                .printQuality = false,
                .destinationWorkflow = true};
      break;
    case 52:
      groups = {.outputOptions = true,
                .positionAdjustment = false,
                .printQuality = false,
                .destinationWorkflow = false};
      break;
    default:
      // The other three groups stay without a value here, which leaves them as the panel has them.
      groups.outputOptions = false;
      break;
  }
  // This comes after the switch so that it overrides the family's choice: family 48 with all
  // limits 0 keeps its output options and print quality but loses the position group.
  if (offsetLimitsZero) groups.positionAdjustment = false;
  return groups;
}

OffsetLimits LimitsOfStep(CWorkflowStep& step) {
  return {.minHorizontal = step.GetMinHorizontalOffset(),
          .maxHorizontal = step.GetMaxHorizontalOffset(),
          .minVertical = step.GetMinVerticalOffset(),
          .maxVertical = step.GetMaxVerticalOffset()};
}

DigitalOutputGroups GroupsForStep(CWorkflowStep& step) {
  return GroupsForFamily(step.GetDeviceFamily(), LimitsOfStep(step).AllZero());
}

}  // namespace rippanel
