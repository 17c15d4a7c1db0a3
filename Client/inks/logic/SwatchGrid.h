#pragma once
// The swatch sheet's arithmetic: the 5 x 5 grid of variations of a colour
// along a vertical and a horizontal axis, the z axis rules, the axis buttons'
// states and the labels.

#include <array>
#include <string>
#include <vector>

#include "Client/inks/logic/InkRules.h"

namespace inkrules {

// Axis colours: 0 none, 1 cyan, 2 magenta, 3 yellow, 4 black, 5 spot.
enum AxisType : int { kAxisNone = 0, kAxisCyan, kAxisMagenta, kAxisYellow, kAxisBlack, kAxisSpot };
inline constexpr int kCenterCell = 12;
inline constexpr int kZDecreaseTag = 41;

// "C: %3.1f%%" ... "S: %3.1f%%" for types 1 to 5, "-: %3.1f%%" otherwise.
std::string AxisLabel(int axisType, double percent);
// The five values as the cell's tool tip.
std::string SwatchTip(double c, double m, double y, double k, double s);

// The colour with the spot colour mixed in at `share` (a fraction): the
// colour itself when the share is not above 0, else spot x share + colour,
// keeping the colour's alpha.
CMYKA SpotWeightedColor(const CMYKA& color, const CMYKA& spot, double share);

struct SwatchItem {
  CMYKA cmykColor;
  CMYKA swatchColor;
  double swatchSpotValue = 0;  // fraction
  std::string swatchIndexId;
  std::string vPercent, hPercent, zPercent;
  std::string swatchTip;
  bool swatchSelected = false;
};

struct SwatchGridRequest {
  CMYKA color;                   // the centre
  double selectedSpotValue = 0;  // fraction
  CMYKA spotColor;
  int verticalAxisType = kAxisCyan;
  int horizontalAxisType = kAxisMagenta;
  int zAxisType = kAxisSpot;
  double verticalStep = 5, horizontalStep = 5;  // per cent points
  bool showZLabel = false;                      // spot mode with the z box on
};

struct SwatchGrid {
  std::vector<SwatchItem> items;
  // The axis types after the fallbacks (vertical 1, horizontal 4, z 5).
  int verticalAxisType = kAxisCyan, horizontalAxisType = kAxisBlack, zAxisType = kAxisSpot;
  std::string zAxisPercentLabel;
};
SwatchGrid BuildSwatchGrid(const SwatchGridRequest& request);

// The z axis type when its box is switched: on gives spot unless another
// axis is spot, then black, or yellow when the other axis is black; off 0.
int ZAxisTypeForCheck(bool on, int verticalAxisType, int horizontalAxisType);

// One press of a z arrow: the centre and its spot share after it.
struct ZStep {
  CMYKA color;
  double spotValue = 0;
};
ZStep StepZAxis(const CMYKA& color, double spotValue, int zAxisType, double step, int senderTag);

// The radio state and enabling of the five colour buttons of each axis
// (index 0 vertical, 1 horizontal, 2 z; colours 1 to 5 at index 0 to 4).
struct AxisButtons {
  std::array<std::array<bool, 5>, 3> on{};
  std::array<std::array<bool, 5>, 3> enabled{};
};
AxisButtons AxisButtonStates(int verticalAxisType, int horizontalAxisType, int zAxisType);

// A step as the preferences keep it: cut to a whole number.
long long SavedStep(double step);

}  // namespace inkrules
