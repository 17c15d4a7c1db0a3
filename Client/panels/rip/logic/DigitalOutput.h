#pragma once
// What the digital direct-output panel shows by the device family of its
// target RIP, and the units of its offset fields, free of Qt.

#include <cstdint>
#include <optional>

class CWorkflowStep;

namespace rippanel {

// Each group shown (true), hidden (false) or left as it is (none).
struct DigitalOutputGroups {
  std::optional<bool> outputOptions;
  std::optional<bool> positionAdjustment;
  std::optional<bool> printQuality;
  std::optional<bool> destinationWorkflow;
};

// The groups of a family (48, 51, 53: output options, position and print
// quality; 50: output options and destination; 52: output options; others:
// output options hidden). A family whose offset limits are all 0 would
// store every typed offset as 0, so its position group is hidden as well.
DigitalOutputGroups GroupsForFamily(int32_t family, bool offsetLimitsZero);
// The same for the step's family and limits.
DigitalOutputGroups GroupsForStep(CWorkflowStep& step);

struct OffsetLimits {
  int32_t minHorizontal = 0, maxHorizontal = 0;
  int32_t minVertical = 0, maxVertical = 0;
  bool AllZero() const {
    return minHorizontal == 0 && maxHorizontal == 0 && minVertical == 0 && maxVertical == 0;
  }
};
OffsetLimits LimitsOfStep(CWorkflowStep& step);

// The offset fields' unit: the menu's item tag 1 is inches, 0 millimetres;
// the step's unit codes for them.
inline constexpr int kInchesTag = 1;
inline constexpr int kMillimetresTag = 0;
inline constexpr int32_t kMillimetresUnit = 1;
inline constexpr int32_t kInchesUnit = 2;
inline constexpr int32_t UnitCode(bool inches) {
  return inches ? kInchesUnit : kMillimetresUnit;
}

}  // namespace rippanel
