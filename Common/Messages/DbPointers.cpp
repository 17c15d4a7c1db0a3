/*
 * Builds the process-wide registry on first use and installs both creators together under its
 * mutex, replacing any earlier ones.
 */
#include "Common/Messages/DbPointers.h"

CDbPointers& CDbPointers::Instance() {
  static CDbPointers registry;
  return registry;
}

CDbPointers::~CDbPointers() = default;

void CDbPointers::SetCreators(std::function<void()> devices, std::function<void()> adjustments) {
  std::lock_guard lock(mutex_);
  createDevices_ = std::move(devices);
  createAdjustments_ = std::move(adjustments);
}
