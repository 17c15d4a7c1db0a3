/*
 * Computes the cells of the swatch sheet around a centre colour, and the moves and axis choices
 * that change that centre. Colour values arrive as fractions, are turned into percentages for
 * stepping, clamping and labels, and are divided by 100 again on the way out. The axis type ties
 * the parts together: type minus 1 is the index into the arrays of ink values and button states.
 * The functions share no state, so a caller carries the results from one to the next.
 */
#include "Client/inks/logic/SwatchGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace inkrules {

namespace {

const char* LabelFormat(int axisType) {
  switch (axisType) {
    case kAxisCyan:
      return "C: %3.1f%%";
    case kAxisMagenta:
      return "M: %3.1f%%";
    case kAxisYellow:
      return "Y: %3.1f%%";
    case kAxisBlack:
      return "K: %3.1f%%";
    case kAxisSpot:
      return "S: %3.1f%%";
    default:
      return "-: %3.1f%%";
  }
}

// The type must be 1 to 5: kAxisNone would turn into an index far outside the array, so callers
// test for it first.
double Component(const std::array<double, 5>& values, int axisType) {
  return values[static_cast<size_t>(axisType - 1)];
}

}  // namespace

std::string AxisLabel(int axisType, double percent) {
  char text[48];
  std::snprintf(text, sizeof text, LabelFormat(axisType), percent);
  return text;
}

std::string SwatchTip(double c, double m, double y, double k, double s) {
  char text[160];
  std::snprintf(text, sizeof text, "C: %3.1f%%\nM: %3.1f%%\nY: %3.1f%%\nK: %3.1f%%\nS: %3.1f%%", c,
                m, y, k, s);
  return text;
}

CMYKA SpotWeightedColor(const CMYKA& color, const CMYKA& spot, double share) {
  // Written as a negation so that a NaN share also returns the plain colour. Sums are not limited:
  // cyan 0.8 with a full spot cyan at share 0.5 gives 1.3.
  if (!(share > 0)) return color;
  return {.cyan = spot.cyan * share + color.cyan,
          .magenta = spot.magenta * share + color.magenta,
          .yellow = spot.yellow * share + color.yellow,
          .black = spot.black * share + color.black,
          .alpha = color.alpha};
}

SwatchGrid BuildSwatchGrid(const SwatchGridRequest& r) {
  SwatchGrid grid;
  const double s = r.selectedSpotValue * 100;
  const std::array<double, 5> base = {r.color.cyan * 100, r.color.magenta * 100,
                                      r.color.yellow * 100, r.color.black * 100, s};
  const auto valid = [](int type) { return type >= kAxisCyan && type <= kAxisSpot; };
  grid.verticalAxisType = valid(r.verticalAxisType) ? r.verticalAxisType : kAxisCyan;
  grid.horizontalAxisType = valid(r.horizontalAxisType) ? r.horizontalAxisType : kAxisBlack;
  grid.zAxisType =
      r.zAxisType == kAxisNone || valid(r.zAxisType) ? r.zAxisType : static_cast<int>(kAxisSpot);
  // Without a z axis there is no component to read, and the label becomes "-: 0.0%".
  const double zValue = grid.zAxisType == kAxisNone ? 0 : Component(base, grid.zAxisType);
  grid.zAxisPercentLabel = AxisLabel(grid.zAxisType, zValue);

  // Starting two steps below the centre puts the colour's own value in row 2: cyan 50 with step 5
  // gives 40, 45, 50, 55, 60.
  const double verticalStart = Component(base, grid.verticalAxisType) - 2 * r.verticalStep;
  const double horizontalStart = Component(base, grid.horizontalAxisType) - 2 * r.horizontalStep;
  for (int i = 0; i < 25; ++i) {
    const int row = i / 5;
    const int column = i % 5;
    // Near a limit neighbouring rows repeat: cyan 5 with step 5 gives 0, 0, 5, 10, 15.
    const double v = std::clamp(row * r.verticalStep + verticalStart, 0.0, 100.0);
    const double h = std::clamp(column * r.horizontalStep + horizontalStart, 0.0, 100.0);
    std::array<double, 5> values = base;
    values[static_cast<size_t>(grid.verticalAxisType - 1)] = v;
    // Written after the vertical value, so the horizontal one wins if both axes have the same
    // type.
    values[static_cast<size_t>(grid.horizontalAxisType - 1)] = h;
    SwatchItem item;
    item.cmykColor = {values[0] / 100, values[1] / 100, values[2] / 100, values[3] / 100, 1};
    // This varies from cell to cell only when one of the two axes is spot; otherwise it is the
    // selected share.
    item.swatchSpotValue = values[4] / 100;
    item.swatchColor = SpotWeightedColor(item.cmykColor, r.spotColor, item.swatchSpotValue);
    item.swatchIndexId = std::to_string(i);
    item.vPercent = AxisLabel(grid.verticalAxisType, v);
    item.hPercent = AxisLabel(grid.horizontalAxisType, h);
    item.zPercent = r.showZLabel ? grid.zAxisPercentLabel : std::string();
    item.swatchTip = SwatchTip(values[0], values[1], values[2], values[3], values[4]);
    // Cell 12 is row 2, column 2, where both axes are back at the centre's values.
    item.swatchSelected = i == kCenterCell;
    grid.items.push_back(std::move(item));
  }
  return grid;
}

int ZAxisTypeForCheck(bool on, int verticalAxisType, int horizontalAxisType) {
  if (!on) return kAxisNone;
  if (verticalAxisType != kAxisSpot && horizontalAxisType != kAxisSpot) return kAxisSpot;
  // With vertical spot and horizontal black, the other axis is black and z becomes yellow.
  const int other = verticalAxisType == kAxisSpot ? horizontalAxisType : verticalAxisType;
  return other == kAxisBlack ? kAxisYellow : kAxisBlack;
}

ZStep StepZAxis(const CMYKA& color, double spotValue, int zAxisType, double step, int senderTag) {
  // Any tag but the decrease tag counts as an increase.
  const double d = senderTag == kZDecreaseTag ? -step : step;
  ZStep result{color, spotValue};
  std::array<double, 4> percent = {color.cyan * 100, color.magenta * 100, color.yellow * 100,
                                   color.black * 100};
  if (zAxisType >= kAxisCyan && zAxisType <= kAxisBlack) {
    double& p = percent[static_cast<size_t>(zAxisType - 1)];
    p = std::clamp(p + d, 0.0, 100.0);
    // Only an ink step sets alpha to 1; a spot step or no z axis hands the colour back as it came.
    result.color = {percent[0] / 100, percent[1] / 100, percent[2] / 100, percent[3] / 100, 1};
  } else if (zAxisType == kAxisSpot) {
    // A share of 0.98 with step 5 reaches 103, is held at 100 and returns 1.
    result.spotValue = std::clamp(spotValue * 100 + d, 0.0, 100.0) / 100;
  }
  return result;
}

AxisButtons AxisButtonStates(int verticalAxisType, int horizontalAxisType, int zAxisType) {
  const std::array<int, 3> types = {verticalAxisType, horizontalAxisType, zAxisType};
  AxisButtons buttons;
  for (size_t axis = 0; axis < 3; ++axis) {
    for (int colour = kAxisCyan; colour <= kAxisSpot; ++colour) {
      const auto c = static_cast<size_t>(colour - 1);
      buttons.on[axis][c] = types[axis] == colour;
      bool usedElsewhere = false;
      for (size_t other = 0; other < 3; ++other) {
        if (other != axis && types[other] == colour) usedElsewhere = true;
      }
      // An axis keeps its own colour enabled unless another axis has it too; then the button is
      // both on and disabled.
      buttons.enabled[axis][c] = !usedElsewhere;
    }
  }
  return buttons;
}

long long SavedStep(double step) {
  // Cuts toward zero: 2.9 becomes 2 and 0.5 becomes 0.
  return static_cast<long long>(std::trunc(step));
}

}  // namespace inkrules
