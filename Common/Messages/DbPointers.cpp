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

// Both client threads may ask first; the lock makes the creation happen once
// (it is recursive because a database's constructor registers itself).
CSystemDeviceDB* CDbPointers::GetSystemDeviceDB() {
  std::lock_guard lock(mutex_);
  if (!devices_ && createDevices_) createDevices_();
  return devices_;
}

CSpotColorAdjustmentDB* CDbPointers::GetSpotColorAdjustmentDB() {
  std::lock_guard lock(mutex_);
  if (!adjustments_ && createAdjustments_) createAdjustments_();
  return adjustments_;
}
