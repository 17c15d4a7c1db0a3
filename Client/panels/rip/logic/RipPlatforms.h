#pragma once
// The RIP platform instances of a synchronised RIP step, as the Select RIPs
// sheet shows and ticks them, free of Qt.
//
// The panel lists every instance (platforms from 1, instances 1 to 9) that
// has a RIP action, hands the list to the sheet, and when the sheet ends
// applies the ticks to the step's group of siblings. The sheet signals a
// cancel by emptying the list; a list that was empty from the start ends
// the same way.

#include <cstdint>
#include <string>
#include <vector>

namespace rippanel {

// One platform instance (the sheet's row).
struct RIP_Platforms {
  uint32_t platformNumber = 0;
  uint32_t instanceNumber = 0;
  uint32_t RIPActionID = 0;
  uint32_t DrOActionID = 0;
  bool enabledInWorkflow = false;
  bool isValid = false;
  std::string RIPName;
  std::string DrOName;
};

inline constexpr int kInstancesPerPlatform = 9;

// The instances of the workflow's step, from the catalogue and the
// workflow (the caller does not hold the model lock across it).
std::vector<RIP_Platforms> BuildPlatformList(int32_t workflowId, uint32_t stepHandle);

// The enable-all box: on when every entry is ticked (an empty list too).
bool AllPlatformsEnabled(const std::vector<RIP_Platforms>& list);
// Every entry takes the box's state.
void EnableAllPlatforms(std::vector<RIP_Platforms>& list, bool on);

// Applies the ticks to the step's siblings (one direct-output step per
// ticked instance); nothing for an empty list (false). `result` is the
// manager's answer.
bool ApplyPlatformList(int32_t workflowId, uint32_t stepHandle,
                       const std::vector<RIP_Platforms>& list, int* result = nullptr);

}  // namespace rippanel
