#pragma once
// The command state: one byte per command group (enabled, or marked as on)
// and two numbers, filled by the core after every command and read by the
// menus and the tool bars. The record is computed from a snapshot of the
// core's state (SCommandStateFacts) by a pure function, so that it costs no
// file access and can be checked over crafted states; CVeltrane takes the
// snapshot from its managers.

#include <array>
#include <cstdint>

#include "views/RoamTypes.h"

class CStatusRecord;

struct CommandState {
  // Entries 0 to 84 enable command groups, 85 to 125 mark them; 27, 51 to
  // 54, 126 and 127 carry no meaning and stay 0.
  std::array<uint8_t, 128> flags{};
  // The shown page's aspect mode (1 one side, 2 double width, 3 double
  // height) for the mode button; 0 without a page.
  int32_t mode = 0;
  // The shown page's paper mode (its orientation code) for the paper-colour
  // button; -1 without a page.
  int32_t setting = -1;

  bool operator==(const CommandState&) const = default;
};

// What the command state is computed from. Every field is a plain value the
// core reads from its managers; the status record is read, never changed.
struct SCommandStateFacts {
  const CStatusRecord* status = nullptr;  // required

  // An input title is set, no job list is being loaded or scanned, no pages
  // are being remapped and nothing is printing.
  bool ready = false;

  // The shown page (all false without one).
  bool pageShown = false;
  bool downSampling = false;       // the roam engine is making reduced copies
  bool someLevelNotReady = false;  // a zoom level of the page still waits for its copies
  bool currentLevelReady = false;
  bool integerResolutionRatio = false;
  bool viewSelectionOn = false;
  bool comparing = false;  // the comparison toggle of the duplex window
  bool usesColourManagement = false;
  int32_t aspectMode = 0;
  int32_t orientation = -1;
  int32_t zoom = 0;
  int32_t lastZoomLevel = 0;
  int32_t actualPixelsLevel = 0;
  int32_t bestFitLevel = -1;

  // The selected separations.
  bool depth1 = false;
  bool depth8 = false;
  bool twoSeparations = false;

  // The roam view.
  int32_t tool = 3;
  bool hasSelectionRect = false;
  bool apertureTracking = false;

  // Inputs and jobs.
  bool ordinaryInput = false;
  bool storedInputCurrent = false;
  bool siteInputsNotEmpty = false;
  bool canBuildPagesFromColours = false;  // a current job exists and the list can
  bool canHaveNotes = false;              // the current job's

  // Options.
  bool refreshTimer = false;
  bool refreshArmed = false;
  bool tabLock = false;
  int32_t colourMethod = 0;

  bool colourDisplay = false;
  bool userCanEdit = false;
};

// Fills every byte and both numbers of the record.
void ComputeCommandState(const SCommandStateFacts& facts, CommandState& state);

// Whether a measuring tool (15 to 21) can measure the page shown: the hand
// screen tool (17) one-bit pages, the automatic one (18) one-bit pages at
// actual pixels or larger, the others every page. The enable bytes of the
// tools say the same.
bool MeasuringToolOffered(const SCommandStateFacts& facts, RoamToolCode tool);

// Byte numbers the core and the user interface refer to by name.
namespace command_state {
inline constexpr int kColourManage = 78;
inline constexpr int kHalfBlackMark = 86;
inline constexpr int kColourManageMark = 122;
}  // namespace command_state
