/*
 * Turns the cutter's device values into control contents and back, and sends the differences to
 * the device. ShowDevice fills the controls, Refreshed merges later device values with edits not
 * yet applied, and ChangesToApply yields the list that CutterDevice::Apply stores and posts.
 * CutterDevice keeps only an id and looks the device up under the model lock whenever it touches
 * its values.
 */
#include "Client/windows/logic/CutterMonitor.h"

#include <cctype>
#include <climits>

#include "Client/api/DIZEzuAPI.h"
#include "Client/api/DIZEzuAPIImpl.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Messages/ModelLock.h"

namespace cutter {

Controls ShowDevice(const DeviceValues& device) {
  Controls c;
  c.mediaModeTag = device.mediaMode == 0 ? 1 : device.mediaMode;
  c.cutterOffsetText = std::to_string(device.cutterOffset);
  if (device.cutValue == kFirstCutMode) {
    c.cutModeTag = kCutWithoutCount;
    c.sheetsText = "1";
  } else {
    c.cutModeTag = kCutBySheetCount;
    c.sheetsText = std::to_string(device.cutValue);
  }
  return c;
}

// What follows the digits is ignored: " -12mm" gives -12, and a lone "-" gives 0.
int32_t FieldInteger(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
    // "3000000000" gives INT32_MAX and "-3000000000" gives INT32_MIN.
    if (value > INT32_MAX) return negative ? INT32_MIN : INT32_MAX;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

// Text left in the disabled sheet field is not read: tag 1 with "25" gives -1, tag 2 with "25"
// gives 25.
int32_t CutValueOf(const Controls& controls) {
  return controls.cutModeTag == kCutBySheetCount ? FieldInteger(controls.sheetsText)
                                                 : kFirstCutMode;
}

Controls Refreshed(const Controls& shown, const Controls& filled, const Controls& now) {
  Controls result = now;
  if (shown.mediaModeTag != filled.mediaModeTag) result.mediaModeTag = shown.mediaModeTag;
  if (shown.cutterOffsetText != filled.cutterOffsetText)
    result.cutterOffsetText = shown.cutterOffsetText;
  // Mode and count are taken as a pair. If the window was filled with tag 2 and "10", the operator
  // typed "12" and the device then went to tag 1, the result is tag 2 with "12".
  const bool cutChanged =
      shown.cutModeTag != filled.cutModeTag ||
      (shown.cutModeTag == kCutBySheetCount && shown.sheetsText != filled.sheetsText);
  if (cutChanged) {
    result.cutModeTag = shown.cutModeTag;
    result.sheetsText = shown.sheetsText;
  }
  return result;
}

bool IsModified(const Controls& controls, const DeviceValues& device) {
  return !ChangesToApply(controls, device).empty();
}

// FieldInteger reads "-" as 0, which would look like a change whenever the device's offset is not
// 0.
bool TextChangeCounts(const std::string& cutterOffsetText) {
  return cutterOffsetText != "-";
}

std::vector<Change> ChangesToApply(const Controls& controls, const DeviceValues& device) {
  std::vector<Change> changes;
  if (controls.mediaModeTag != device.mediaMode)
    changes.push_back({kMediaMode, controls.mediaModeTag});
  // Compared as numbers, so "007" equals a device offset of 7 and sends nothing.
  if (const int32_t offset = FieldInteger(controls.cutterOffsetText); offset != device.cutterOffset)
    changes.push_back({kCutterOffset, offset});
  if (const int32_t cut = CutValueOf(controls); cut != device.cutValue)
    changes.push_back({kCutValue, cut});
  return changes;
}

namespace {

CSystemDeviceDB* Devices() {
  DIZEzuAPI_impl* impl = DIZEzuAPI::sharedDIZEzuAPI().impl();
  return impl ? impl->devices : nullptr;
}

// Under the model lock.
CSystemDeviceDiziD* Find(uint32_t id) {
  // A null from FindDevice and a device of another type both come out of the dynamic_cast as
  // nullptr.
  CSystemDeviceDB* devices = Devices();
  return devices ? dynamic_cast<CSystemDeviceDiziD*>(devices->FindDevice(id)) : nullptr;
}

}  // namespace

std::optional<DeviceValues> CutterDevice::Read() const {
  CModelLock lock;
  const CSystemDeviceDiziD* device = Find(deviceId_);
  if (!device) return std::nullopt;
  return DeviceValues{.mediaMode = device->GetMediaMode(),
                      .cutterOffset = device->GetCutterOffset(),
                      .cutValue = device->GetSheetCount(),
                      .message = device->GetStatusText()};
}

void CutterDevice::ClearMessage() const {
  CModelLock lock;
  if (CSystemDeviceDiziD* device = Find(deviceId_)) device->SetStatusText({});
}

int CutterDevice::AskSettings() const {
  CSystemDeviceDB* devices = Devices();
  if (!devices) return 0;
  return devices->PostDeviceCommand(
      {.deviceId = deviceId_, .code = CDeviceEvent::kDeviceSetting, .subtype = kAskSettings});
}

int CutterDevice::Apply(const std::vector<Change>& changes) const {
  // Stores a value in the client's copy of the device and gives the one it
  // replaced, read under the same lock: nothing when the device is gone.
  const auto store = [this](int32_t subtype, int32_t value) -> std::optional<int32_t> {
    CModelLock lock;
    CSystemDeviceDiziD* device = Find(deviceId_);
    if (!device) return std::nullopt;
    // Seeded so that a subtype matching no branch stores nothing yet still returns a value;
    // nullopt is kept for a missing device.
    int32_t old = value;
    if (subtype == kMediaMode) {
      old = device->GetMediaMode();
      device->SetMediaMode(value);
    } else if (subtype == kCutterOffset) {
      old = device->GetCutterOffset();
      device->SetCutterOffset(value);
    } else if (subtype == kCutValue) {
      old = device->GetSheetCount();
      device->SetSheetCount(value);
    }
    return old;
  };
  // The lock covers each store but not the post. If the media mode goes out and the cutter offset
  // then fails, the media mode stays stored, the offset returns to its old value and the cut value
  // is untouched, so ChangesToApply lists the last two again.
  for (const Change& change : changes) {
    const std::optional<int32_t> old = store(change.subtype, change.value);
    if (!old) break;
    DevicePost post{.deviceId = deviceId_,
                    .code = CDeviceEvent::kDeviceSetting,
                    .subtype = change.subtype,
                    .statusValue = change.value};
    post.params[0] = static_cast<uint32_t>(change.value);
    if (const int sent = Devices() ? Devices()->PostDeviceCommand(post) : 0) {
      // Not sent (the server cannot be reached): the copy keeps what the
      // cutter has, and the changes not yet sent stay to be applied again.
      store(change.subtype, *old);
      return sent;
    }
  }
  return 0;
}

}  // namespace cutter
