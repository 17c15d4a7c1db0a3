#pragma once
// The rules of the ink windows that need no window: the spot mix colour,
// the ink row objects filled from the ink table, their drag form, the drop
// rules of the remap outline and the angle menu's choices.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Common/InkRemap/InkRemapper.h"

namespace inkrules {

// A device CMYK colour with its alpha; components are fractions, not
// limited here.
struct CMYKA {
  double cyan = 0, magenta = 0, yellow = 0, black = 0, alpha = 1;
  bool operator==(const CMYKA&) const = default;
};

// x == 0: `adjusted` itself; else each component spot x mix + adjusted,
// alpha 1.
CMYKA SpotMixColor(const CMYKA& spot, const CMYKA& adjusted, double mix);
// The colour with every component held to 0..1, for drawing only.
CMYKA ClampedForDrawing(const CMYKA& color);
// A component or mix typed into an ink field: a number from 0 to 1 (blanks
// around it allowed, a comma read as the decimal point); none for anything
// else, so that "50" is refused instead of being stored as fifty full inks.
std::optional<double> InkFractionFromText(const std::string& text);
// The display spot colour of an ink table (thousandths), alpha 1.
CMYKA DisplaySpotColor(const CInkManager& table);
CMYKA DisplaySpotColor(const CInkRemapper& table);

// Picture ids of the ink rows.
inline constexpr int32_t kProcessInkImageBase = 2199;  // + colour type 1..4
inline constexpr int32_t kSpotAsProcessImage = 2204;
inline constexpr int32_t kOtherInkImage = 2205;
int32_t ProcessInkImage(int32_t colorType);

// Angle menu item tags and the view tags of the angle controls.
inline constexpr int kAngleMenuViewTag = -572;
inline constexpr int kAngleFieldViewTag = -573;
inline constexpr int kAngleDefaultTag = 1;
inline constexpr int kAngleCustomTag = 7;
struct AngleChoice {
  int selection = kAngleDefaultTag;
  bool custom = false;
};
AngleChoice AngleChoiceForText(const std::string& angle);
// The angle text of menu tags 1 to 5 ("", "C", "M", "Y", "K"); none for
// any other tag (the custom field takes over).
std::optional<std::string> AngleTextForTag(int tag);

// Which ink window fills the row: the adjust window gives the adjusted
// colour an alpha of 1 - 0.5 x mix and fills nothing more for process inks.
enum class InkWindow { kRemap, kAdjust };

// One ink row of either ink window.
struct InkObj {
  std::string inkName;
  int32_t inkID = 0;
  int32_t inkIcon = 0;   // picture id, 0 none
  int32_t inkIcon2 = 0;  // picture id, 0 none
  bool useProcessColor = false;
  int32_t inkColorType = 0;
  std::string inkAngle;
  int inkAngleSelection = kAngleDefaultTag;
  bool showIcon = false, showIcon2 = false;
  bool hideUseProcessCheckbox = false;
  bool hideAnglePopupMenu = false;
  bool showOriginalColor = false, showAdjustedColor = false;
  bool showInkAngleEditBox = false;
  bool customAngleSelected = false;
  CMYKA originalColor{}, adjustedColor{}, displayColor{};
  float adjustedSpotColorMix = 0;

  // The drag form: {"inkid": id, "inktype": colour type}.
  std::string pasteboardPropertyList() const;
};

// Fills `ink` from row n of the table (client-encoded name given as it is);
// false, `ink` unchanged, when the table has no row n.
bool RefreshInkObject(InkObj& ink, const CInkManager& table, int n, const CMYKA& displaySpot,
                      InkWindow window);

// A dragged ink as its drag form tells it.
struct DraggedInk {
  int32_t inkId = 0;
  int32_t inkType = 0;
};
// The items of a JSON array of drag forms; none when the text is not one.
std::optional<std::vector<DraggedInk>> DraggedInksFromJson(const std::string& jsonArray);
std::string DragJsonFor(const std::vector<const InkObj*>& inks);

// The outline's answer to a drop.
enum class DropOperation : int { kNone = 0, kGeneric = 4 };
struct DropProposal {
  bool offersInkData = false;
  int32_t targetId = 0;  // 0: the outline's root
  int childIndex = -1;   // -1: on the item itself
  std::vector<DraggedInk> items;
};
DropOperation ValidateInkDrop(const DropProposal& proposal, const CInkManager& table);

// The rows of an ink table as they are now, to tell later what changed.
std::vector<CInkRemapRow> InkRowsOf(const CInkManager& table);
// The names of the inks whose rows differ between the two, in row order
// (as the rows hold them, in the client's encoding); a row only one side
// has counts as changed.
std::vector<std::string> ChangedInkNames(const std::vector<CInkRemapRow>& before,
                                         const std::vector<CInkRemapRow>& now);
// What a log-out or a quit says when it closes an ink window whose changes
// were never applied; empty when none were made. Ten names at most are
// listed, then how many more.
std::string LostInkChangesText(const std::string& jobNumber, const std::vector<std::string>& inks);

}  // namespace inkrules
