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
#include <optional>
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

// The step whose group of siblings the sheet edits: in a stored workflow,
// or with `jobWorkflow` in the own copy of the job numbered `workflowId`.
struct PlatformTarget {
  int32_t workflowId = -1;
  uint32_t stepHandle = 0;
  bool jobWorkflow = false;
};

// The instances of the workflow's step, from the catalogue and the
// workflow (the caller does not hold the model lock across it).
std::vector<RIP_Platforms> BuildPlatformList(const PlatformTarget& target);

// The enable-all box: on when every entry is ticked (an empty list too).
bool AllPlatformsEnabled(const std::vector<RIP_Platforms>& list);
// Every entry takes the box's state.
void EnableAllPlatforms(std::vector<RIP_Platforms>& list, bool on);

// Applies the ticks to the step's siblings (one direct-output step per
// ticked instance) and answers what the manager answered: 0 when applied,
// CMultiRIPActionManager::kCannotApply when the workflow is not being
// edited or the group cannot be rebuilt (nothing changed). Nothing happens
// for an empty list, the sheet's cancel (no answer).
std::optional<int> ApplyPlatformList(const PlatformTarget& target,
                                     const std::vector<RIP_Platforms>& list);

}  // namespace rippanel
