#pragma once
// The rules of the output step panels, free of Qt. Each panel keeps its own
// unit rule:
// - the plain output panel stores its unit in the step (menu item 0
//   millimetres stores unit code 1, item 1 inches stores code 2; a step
//   without a code shows millimetres);
// - the Hammerhead and M Series panels keep the unit in the panel only
//   (inches on each fill) and hold the offsets within the device family's
//   limits;
// - the Glunz panel stores its unit in the step (menu items tagged with the
//   codes themselves; a step without a code shows inches) and limits the
//   typed margins and media lengths.
// Lengths are read and written through the step's unit forms: the step
// converts to and from micrometres and limits what it stores; the panels
// only choose the unit.

#include <cstdint>
#include <string>

class CWorkflowStep;

// ---- Plain output panel ----------------------------------------------------------------

namespace plainoutput {

inline constexpr int32_t kMillimetreItem = 0;
inline constexpr int32_t kInchItem = 1;

// The unit code a unit menu item stores: inches 2, millimetres 1.
int32_t UnitCodeOfItem(int32_t itemTag);
// The unit menu item a stored code selects: code 2 inches, any other
// millimetres.
int32_t ItemOfUnitCode(int32_t unitCode);

enum class Length { kWidth, kHeight, kHorizontalGap, kVerticalGap };

// The step's unit code (0 not set, -1 no single output step to edit).
int32_t UnitCodeOf(CWorkflowStep& step);
// Stores the unit of a menu item: inches code 2, millimetres code 1.
int StoreUnitItem(CWorkflowStep& step, int32_t itemTag);
// The stored length in inches when the step's code is 2, else millimetres.
double ShownLength(CWorkflowStep& step, Length length);
// Stores a typed length in that unit; the gaps stop at 304800 micrometres.
// The model's answer.
int StoreTypedLength(CWorkflowStep& step, Length length, double typed);

}  // namespace plainoutput

// ---- Hammerhead and M Series panels ------------------------------------------------------

namespace offsetoutput {

enum class Axis { kHorizontal, kVertical };

struct Range {
  int32_t low = 0;
  int32_t high = 0;
  bool IsEmpty() const { return low == 0 && high == 0; }
};

struct Ranges {
  Range horizontal;
  Range vertical;
};

// The steppers' ranges: the step's offset limits by its device family.
Ranges RangesOf(CWorkflowStep& step);
// The offset group (fields, steppers, unit menu) is shown unless both
// ranges are 0 to 0: there every offset would be stored as 0.
bool ShowsOffsets(const Ranges& ranges);

// The panel's unit as a unit code: inches 2, millimetres 1.
int32_t UnitCode(bool inches);
int32_t Limited(int32_t micrometres, const Range& range);
// The offset shown in the panel's unit.
double ShownOffset(CWorkflowStep& step, Axis axis, bool inches);
// The typed offset stored as typed, read back through the stepper's range
// and stored again: the micrometres finally stored.
int32_t StoreTypedOffset(CWorkflowStep& step, Axis axis, double typed, bool inches);
// A stepper's value stored (held within its range).
int32_t StoreStepperOffset(CWorkflowStep& step, Axis axis, int32_t micrometres);

// Copies below 1 become 1 (without the change counter): true when stored.
bool SettleCopies(CWorkflowStep& step);

// The page range as the panel shows it when filled: a last page below the
// first stores the first as last page (`modified`).
struct PageRange {
  std::string from;
  std::string to;
  bool modified = false;
};
PageRange SettlePageRange(CWorkflowStep& step);

// A typed first (`firstTyped`) or last page: a last page below the first
// becomes the first (the field shows it); the pages are stored and the
// range option switched to a page range.
void StoreTypedPages(CWorkflowStep& step, bool firstTyped, const std::string& fromText,
                     std::string& toText);

}  // namespace offsetoutput

// ---- Glunz panel -----------------------------------------------------------------------------

namespace glunz {

inline constexpr int32_t kMillimetres = 1;
inline constexpr int32_t kInches = 2;
inline constexpr int32_t kTypedSizeTag = -99;
// Lengths are compared in the fields' precision.
inline constexpr int kDecimals = 3;

// The unit the panel shows: the step's code, inches when it has none.
// Lengths are shown and stored in that unit through the step, which limits
// them and hands the limited value back.
int32_t ShownUnit(CWorkflowStep& step);

enum class Length { kMediaWidth, kMediaLength, kTopMargin, kLeftMargin };

// A typed value limited: margins to -9999.99 .. 9999.99 inches, media width
// and length to 0 .. 9999.99 inches, each in `unit`.
struct Limited {
  double value = 0;
  bool limited = false;
};
Limited Limit(Length length, double typed, int32_t unit);

double CurrentValue(CWorkflowStep& step, Length length, int32_t unit);

// The outcome of a typed length: nothing stored when it equals the value
// shown; otherwise stored (limited, `beep` when limited), and a typed media
// width or length has the media size menu show the size the step keeps
// again (the typed length leaves its name as it was).
struct Edit {
  bool stored = false;
  bool beep = false;
  bool showStoredSize = false;
};
Edit EditLength(CWorkflowStep& step, Length length, double typed, int32_t unit);

// The placement picture of the two centring boxes: 4001 both, 4002 width
// only, 4003 length only, 4000 neither.
int32_t PlacementPicture(bool centreWidth, bool centreLength);

}  // namespace glunz
