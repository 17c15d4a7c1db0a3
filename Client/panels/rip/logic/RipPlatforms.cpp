// The RIP platform list of the Select RIPs sheet.

#include "Client/panels/rip/logic/RipPlatforms.h"

#include <algorithm>

#include "Common/Workflows/MultiRIPActionManager.h"

namespace rippanel {

// Platforms and instances both count from 1, and the two numbers go into the entry so that
// ApplyPlatformList can address the same instance later. An instance with a RIP action but no
// direct-output action is still listed, with isValid false.
std::vector<RIP_Platforms> BuildPlatformList(const PlatformTarget& target) {
  const CMultiRIPActionManager manager(target.workflowId, target.stepHandle, target.jobWorkflow);
  std::vector<RIP_Platforms> list;
  // Saves regrowth only; the list may become longer than this.
  list.reserve(12);
  for (int p = 1; p <= manager.GetPlatformCount(); ++p) {
    for (int i = 1; i <= kInstancesPerPlatform; ++i) {
      const CMultiRIPActionManager::Instance instance = manager.GetInstance(p, i);
      if (instance.ripActionId == 0) continue;
      list.push_back({.platformNumber = static_cast<uint32_t>(p),
                      .instanceNumber = static_cast<uint32_t>(i),
                      .RIPActionID = instance.ripActionId,
                      .DrOActionID = instance.directActionId,
                      .enabledInWorkflow = instance.inUse,
                      .isValid = instance.directActionId != 0,
                      .RIPName = instance.ripStepName,
                      .DrOName = instance.directStepName});
    }
  }
  return list;
}

bool AllPlatformsEnabled(const std::vector<RIP_Platforms>& list) {
  return std::all_of(list.begin(), list.end(),
                     [](const RIP_Platforms& entry) { return entry.enabledInWorkflow; });
}

void EnableAllPlatforms(std::vector<RIP_Platforms>& list, bool on) {
  for (RIP_Platforms& entry : list) entry.enabledInWorkflow = on;
}

// Works on a manager of its own, so the ticks reach it through the list alone. The empty optional
// keeps a cancel apart from 0, which means applied.
std::optional<int> ApplyPlatformList(const PlatformTarget& target,
                                     const std::vector<RIP_Platforms>& list) {
  if (list.empty()) return std::nullopt;
  CMultiRIPActionManager manager(target.workflowId, target.stepHandle, target.jobWorkflow);
  // Unticked entries are passed on too, so that an instance switched off in the sheet is switched
  // off in the manager. The selection is applied once, after all of them are set.
  for (const RIP_Platforms& entry : list)
    manager.SetEnabled(static_cast<int>(entry.platformNumber),
                       static_cast<int>(entry.instanceNumber), entry.enabledInWorkflow);
  return manager.ApplySelection(false);
}

}  // namespace rippanel
