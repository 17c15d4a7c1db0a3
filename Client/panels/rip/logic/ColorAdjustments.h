#pragma once
// The colour adjustments of a RIP step handed between its panel and the
// colour adjustment sheet, free of Qt.
//
// The panel and the sheet share one list of numbers: the panel puts the
// step's five values (all, cyan, magenta, yellow, black) into it, the
// digital panel adds the mono flag; the sheet empties it when it opens and
// puts the chosen values back on OK only, so an empty list after the sheet
// means it was cancelled. The sheet never touches the step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CWorkflowStep;

namespace rippanel {

using ColorArray = std::vector<int32_t>;

enum class Channel { kAll, kCyan, kMagenta, kYellow, kBlack };
inline constexpr int kChannelCount = 5;
// The values the step accepts; a step without its own adjustments has 4.
inline constexpr int32_t kMaxAdjustment = 8;

// What the panel puts in for the step: five values, or six with the mono
// flag (the digital panel). Empty when the step has none to give.
ColorArray ColorArrayFromStep(CWorkflowStep& step, bool withMonoFlag);

// Stores entries 0 to 4 of a confirmed list (each taken as a byte) in the
// step; the setter's answer (nothing stored for a value above 8). An empty
// list stores nothing and answers 0.
int StoreColorArray(CWorkflowStep& step, const ColorArray& array);

// The sheet's values.
class ColorAdjustmentSheetValues {
 public:
  // Reads up to six entries (missing ones stay 0) and empties the list. A
  // mono device's all-channels value takes the black value.
  static ColorAdjustmentSheetValues TakeFrom(ColorArray& array);

  int32_t Value(Channel channel) const { return values_[static_cast<size_t>(channel)]; }
  void SetValue(Channel channel, int32_t value) { values_[static_cast<size_t>(channel)] = value; }
  bool IsMono() const { return isMono_; }

  // OK: six numbers, the mono form repeating the all-channels value in
  // the black position and ending with the flag as 0 or 1.
  void PutOk(ColorArray& array) const;

 private:
  std::array<int32_t, 6> values_{};
  bool isMono_ = false;
};

}  // namespace rippanel
