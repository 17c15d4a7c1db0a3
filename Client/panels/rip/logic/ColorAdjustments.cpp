// The colour adjustment hand-over between the RIP panels and their sheet.

#include "Client/panels/rip/logic/ColorAdjustments.h"

#include "Common/JobTicket/WorkflowStep.h"

namespace rippanel {

// Colour adjustments travel from the step into a shared list, from there into the sheet's values,
// and back the same way on OK. Taking the values empties the list, so StoreColorArray leaves the
// step alone unless PutOk has refilled it.
ColorArray ColorArrayFromStep(CWorkflowStep& step, bool withMonoFlag) {
  uint8_t values[6] = {};
  if (!step.GetColorAdjustments(values)) return {};
  ColorArray array(values, values + kChannelCount);
  if (withMonoFlag) array.push_back(values[5] != 0 ? 1 : 0);
  return array;
}

int StoreColorArray(CWorkflowStep& step, const ColorArray& array) {
  if (array.empty()) return 0;
  uint8_t values[6] = {};
  for (size_t i = 0; i < 6 && i < array.size(); ++i) values[i] = static_cast<uint8_t>(array[i]);
  // With five entries the flag byte stays 0; a sixth entry of 7 is stored as 1.
  if (array.size() > 5) values[5] = array[5] != 0 ? 1 : 0;
  return step.SetColorAdjustments(values);
}

ColorAdjustmentSheetValues ColorAdjustmentSheetValues::TakeFrom(ColorArray& array) {
  ColorAdjustmentSheetValues sheet;
  for (size_t i = 0; i < sheet.values_.size() && i < array.size(); ++i) sheet.values_[i] = array[i];
  sheet.isMono_ = sheet.values_[5] != 0;
  // A mono list of 4, 4, 4, 4, 6, 1 gives an all-channels value of 6, which PutOk writes to both
  // positions.
  if (sheet.isMono_) sheet.values_[0] = sheet.values_[4];
  array.clear();
  return sheet;
}

void ColorAdjustmentSheetValues::PutOk(ColorArray& array) const {
  if (!isMono_) {
    array.assign(values_.begin(), values_.end());
    return;
  }
  array = {values_[0], values_[1], values_[2], values_[3], values_[0], values_[5] != 0 ? 1 : 0};
}

}  // namespace rippanel
