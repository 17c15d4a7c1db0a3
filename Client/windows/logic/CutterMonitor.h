#pragma once
// What the cutter's monitor window computes: the controls that show the
// device's values, whether the controls differ from the device, and which
// changed values Apply sends, in order (media mode, cutter offset, cut
// value). The cut value is -1 for the first cut mode (no sheet count) and the
// sheet count for the second.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cutter {

inline constexpr int32_t kFirstCutMode = -1;
// Cut mode radio tags.
inline constexpr int32_t kCutWithoutCount = 1;
inline constexpr int32_t kCutBySheetCount = 2;
// Device event subtypes of the cutter's setting commands.
inline constexpr uint32_t kAskSettings = 1;
inline constexpr uint32_t kMediaMode = 2;
inline constexpr uint32_t kCutValue = 3;
inline constexpr uint32_t kCutterOffset = 4;

// The values the client's device object holds.
struct DeviceValues {
  int32_t mediaMode = 1;
  int32_t cutterOffset = 0;
  int32_t cutValue = kFirstCutMode;
  std::string message{};
};

// What the controls hold.
struct Controls {
  int32_t mediaModeTag = 1;
  int32_t cutModeTag = kCutWithoutCount;
  std::string sheetsText = "1";
  std::string cutterOffsetText = "0";
};

// The controls showing the device: media mode 0 shows the item tagged 1;
// the first cut mode shows 1 sheet.
Controls ShowDevice(const DeviceValues& device);
// The sheet field is enabled only for cutting by sheet count.
inline bool SheetsEnabled(const Controls& controls) {
  return controls.cutModeTag == kCutBySheetCount;
}
// The integer a field holds: blanks, a sign and the digits that follow; 0
// when there are none.
int32_t FieldInteger(const std::string& text);
int32_t CutValueOf(const Controls& controls);
// The controls once the device changed: a value the operator changed since
// the window last showed the device (`shown` differs from `filled`) and has
// not applied is kept; every other value takes the device's (`now`). The cut
// mode and its sheet count go together; a sheet count typed under the first
// cut mode, which sends none, is no change.
Controls Refreshed(const Controls& shown, const Controls& filled, const Controls& now);
bool IsModified(const Controls& controls, const DeviceValues& device);
// A cutter offset field holding only "-" (a negative number being typed)
// is not compared yet.
bool TextChangeCounts(const std::string& cutterOffsetText);

struct Change {
  uint32_t subtype = 0;
  int32_t value = 0;
};
// The values that differ from the device, in the order they are sent.
std::vector<Change> ChangesToApply(const Controls& controls, const DeviceValues& device);

// The cutter in the client's device database (of the shared facade), by its
// id. Reads hold the model lock; commands are sent without it.
class CutterDevice {
 public:
  explicit CutterDevice(uint32_t deviceId) : deviceId_(deviceId) {}
  // Nothing when the database lacks the device or it is no cutter.
  std::optional<DeviceValues> Read() const;
  void ClearMessage() const;
  // Asks the device for its settings (a setting command of subtype 1).
  int AskSettings() const;
  // Stores each change in the client's device object and sends it as a
  // setting command, in the order given; stops when the device is gone, or
  // at the first send that fails, whose change is taken back from the
  // device object (the ones after it are not stored). That failure, or 0.
  int Apply(const std::vector<Change>& changes) const;

 private:
  uint32_t deviceId_;
};

}  // namespace cutter
