#pragma once
// The overlay panel's rules, free of Qt: the edge of the overlay and its
// offsets. The panel's unit is its own (menu item 1 inches, 0 millimetres),
// never stored and back to inches on each fill; the offsets stay within the
// steppers' range of 0 to 2,540,000 micrometres.

#include <array>
#include <cstdint>

class CWorkflowStep;

namespace overlay {

inline constexpr int32_t kLeastOffset = 0;
inline constexpr int32_t kMostOffset = 2540000;

// Position codes: 0 none, 1 left, 2 top, 3 bottom, 4 right.
inline constexpr int32_t kTop = 2;

enum class Axis { kHorizontal, kVertical };

// The panel's unit as a unit code: inches 2, millimetres 1.
int32_t UnitCode(bool inches);
double ShownOffset(CWorkflowStep& step, Axis axis, bool inches);
// A stepper's value, held within 0 .. 2,540,000, stored: the micrometres.
int32_t StoreStepperOffset(CWorkflowStep& step, Axis axis, int32_t micrometres);
// The typed offset stored as typed, read back through the stepper's range
// and stored again: the micrometres finally stored.
int32_t StoreTypedOffset(CWorkflowStep& step, Axis axis, double typed, bool inches);

// The step's position; a step without one (0) gets the top edge stored.
int32_t SettlePosition(CWorkflowStep& step);

// What the panel shows for a position: the picture of that edge and every
// button but that edge's (indexes are the position codes; 0 shows no
// picture and all four buttons). Another value changes nothing shown
// (`applies` false).
struct EdgeView {
  bool applies = true;
  std::array<bool, 5> pictureShown{};
  std::array<bool, 5> buttonShown{};
};
EdgeView EdgeViewFor(int32_t position);

// The position a button tag puts the overlay at (-385 top, -386 bottom,
// -387 left, -388 right); 0 for another tag.
int32_t PositionOfButton(int tag);

}  // namespace overlay
