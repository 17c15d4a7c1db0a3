/*
 * Turns ink table rows into what the ink windows show, and checks what the operator types or
 * drags. RefreshInkObject fills one display object from one row, using the angle, icon and colour
 * mixing helpers. A drag travels as JSON written by DragJsonFor and read by DraggedInksFromJson,
 * and ValidateInkDrop decides from the table whether it may land. InkRowsOf takes a snapshot of
 * the rows; two snapshots go through ChangedInkNames to LostInkChangesText, which words the
 * message about edits that were not applied.
 */
#include "Client/inks/logic/InkRules.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>

namespace inkrules {

// Adds the scaled spot colour to the adjusted one without limiting the sum: spot cyan 0.8 at mix
// 0.5 over adjusted cyan 0.7 gives 1.1, so a result meant for painting needs ClampedForDrawing. A
// mix of 0 keeps the adjusted colour's own alpha, while any other mix forces alpha to 1.
CMYKA SpotMixColor(const CMYKA& spot, const CMYKA& adjusted, double mix) {
  if (mix == 0) return adjusted;
  return {.cyan = spot.cyan * mix + adjusted.cyan,
          .magenta = spot.magenta * mix + adjusted.magenta,
          .yellow = spot.yellow * mix + adjusted.yellow,
          .black = spot.black * mix + adjusted.black,
          .alpha = 1};
}

CMYKA ClampedForDrawing(const CMYKA& c) {
  const auto unit = [](double v) { return std::clamp(v, 0.0, 1.0); };
  return {unit(c.cyan), unit(c.magenta), unit(c.yellow), unit(c.black), unit(c.alpha)};
}

// Accepts a fraction from 0 to 1 with either a comma or a point, and ignores spaces and tabs
// around it. Blank text, a lone point, a sign or a second separator gives no value, but ".5" and
// "1." are both read.
std::optional<double> InkFractionFromText(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(" \t");
  std::string number = text.substr(first, last - first + 1);
  std::replace(number.begin(), number.end(), ',', '.');
  // Digits with at most one point; no sign, exponent or other text.
  if (number == "." || number.find_first_not_of("0123456789.") != std::string::npos ||
      std::count(number.begin(), number.end(), '.') > 1)
    return std::nullopt;
  // Read by hand: the C library's reading follows the locale's decimal
  // point.
  double value = 0, scale = 1;
  bool fraction = false;
  for (const char c : number) {
    if (c == '.') {
      fraction = true;
    } else if (fraction) {
      // Each digit after the point weighs a tenth of the one before: "0,25" adds 2 * 0.1 and then
      // 5 * 0.01.
      scale /= 10;
      value += (c - '0') * scale;
    } else {
      value = value * 10 + (c - '0');
    }
  }
  // Larger numbers are refused, not taken as percentages, so "50" gives no value.
  if (value > 1) return std::nullopt;
  return value;
}

// The table holds these components in thousandths, so 250 becomes 0.25.
CMYKA DisplaySpotColor(const CInkRemapper& table) {
  return {.cyan = table.GetDisplayColor(0) / 1000.0,
          .magenta = table.GetDisplayColor(1) / 1000.0,
          .yellow = table.GetDisplayColor(2) / 1000.0,
          .black = table.GetDisplayColor(3) / 1000.0,
          .alpha = 1};
}

CMYKA DisplaySpotColor(const CInkManager& table) {
  // Only a CInkRemapper carries display colours; for another kind of table the result is a
  // value-initialised colour.
  if (const auto* remapper = dynamic_cast<const CInkRemapper*>(&table))
    return DisplaySpotColor(*remapper);
  return {};
}

int32_t ProcessInkImage(int32_t colorType) {
  return colorType >= 1 && colorType <= 4 ? kProcessInkImageBase + colorType : kOtherInkImage;
}

// Looks at the first character only, and case matters: "M" selects tag 3, while "m" or "45" counts
// as a custom angle.
AngleChoice AngleChoiceForText(const std::string& angle) {
  if (angle.empty()) return {kAngleDefaultTag, false};
  switch (angle.front()) {
    case 'C':
      return {2, false};
    case 'M':
      return {3, false};
    case 'Y':
      return {4, false};
    case 'K':
      return {5, false};
    default:
      return {kAngleCustomTag, true};
  }
}

// The reverse of AngleChoiceForText for the four letters: tag 3 gives "M", which maps back to 3.
// Tag 1 gives empty text, and a tag outside 1 to 5 has no text.
std::optional<std::string> AngleTextForTag(int tag) {
  static const char* const kTexts[] = {"", "C", "M", "Y", "K"};
  if (tag < 1 || tag > 5) return std::nullopt;
  return kTexts[tag - 1];
}

// The two keys must match those DraggedInksFromJson looks up, or the drop is refused as
// unreadable.
std::string InkObj::pasteboardPropertyList() const {
  return "{\"inkid\":" + std::to_string(inkID) + ",\"inktype\":" + std::to_string(inkColorType) +
         "}";
}

bool RefreshInkObject(InkObj& ink, const CInkManager& table, int n, const CMYKA& displaySpot,
                      InkWindow window) {
  CInkRemapRow row;
  // Nothing in the object has been touched yet, so a failed read leaves it as it was.
  if (table.GetInk(n, row) != 0) return false;
  ink.inkID = n;
  ink.inkName = row.inkName;
  ink.inkColorType = row.inkColorType;
  ink.useProcessColor = row.useProcessColor != 0;
  const bool remapped = row.remapToId != 0;
  if (window == InkWindow::kRemap) {
    ink.inkAngle = row.inkAngle;
    const AngleChoice angle = AngleChoiceForText(ink.inkAngle);
    ink.inkAngleSelection = angle.selection;
    // An empty angle leaves the custom mark as it was.
    if (!ink.inkAngle.empty()) ink.customAngleSelected = angle.custom;
    ink.hideUseProcessCheckbox = remapped;
    // The angle menu is hidden for a remapped ink and also for one printed as process colour.
    ink.hideAnglePopupMenu = remapped || ink.useProcessColor;
  }
  // A non-zero colour type ends here, before the colour fields are set. The adjust window leaves
  // the icon fields alone as well, so a reused object keeps its earlier values in them.
  if (row.inkColorType != 0) {
    if (window == InkWindow::kAdjust) return true;
    ink.hideUseProcessCheckbox = true;
    ink.hideAnglePopupMenu = true;
    ink.inkIcon = ProcessInkImage(row.inkColorType);
    ink.showIcon = true;
    return true;
  }
  ink.showIcon = false;
  ink.showOriginalColor = true;
  ink.showAdjustedColor = row.adjusted != 0;
  if (window == InkWindow::kAdjust) ink.adjustedSpotColorMix = row.adjustedSpotColorMix;
  if (window == InkWindow::kRemap && !row.adjusted && row.useProcessColor) {
    ink.inkIcon2 = kSpotAsProcessImage;
    ink.showIcon2 = true;
  } else {
    ink.showIcon2 = false;
  }
  const float* o = row.originalColor;
  const float* a = row.adjustedColor;
  ink.originalColor = {o[0], o[1], o[2], o[3], 1};
  // In the adjust window the adjusted colour fades as the spot share grows: a mix of 0.4 gives
  // alpha 0.8, and a full mix of 1 gives 0.5.
  const double adjustedAlpha =
      window == InkWindow::kAdjust ? 1 - 0.5 * row.adjustedSpotColorMix : 1.0;
  ink.adjustedColor = {a[0], a[1], a[2], a[3], adjustedAlpha};
  ink.displayColor = SpotMixColor(displaySpot, ink.adjustedColor, row.adjustedSpotColorMix);
  return true;
}

// All or nothing: one element lacking a numeric id or type rejects the whole drag, whereas an
// empty array gives an empty list. The unique_ptr frees the parsed tree on each return path.
std::optional<std::vector<DraggedInk>> DraggedInksFromJson(const std::string& jsonArray) {
  std::unique_ptr<cJSON, decltype(&cJSON_Delete)> root(cJSON_Parse(jsonArray.c_str()),
                                                       cJSON_Delete);
  if (!root || !cJSON_IsArray(root.get())) return std::nullopt;
  std::vector<DraggedInk> items;
  const cJSON* item = nullptr;
  cJSON_ArrayForEach(item, root.get()) {
    const cJSON* id = cJSON_GetObjectItemCaseSensitive(item, "inkid");
    const cJSON* type = cJSON_GetObjectItemCaseSensitive(item, "inktype");
    if (!cJSON_IsNumber(id) || !cJSON_IsNumber(type)) return std::nullopt;
    items.push_back(
        {static_cast<int32_t>(id->valuedouble), static_cast<int32_t>(type->valuedouble)});
  }
  return items;
}

std::string DragJsonFor(const std::vector<const InkObj*>& inks) {
  std::string json = "[";
  for (const InkObj* ink : inks) {
    // The opening bracket is the first character, so a longer string means an ink has already been
    // written.
    if (json.size() > 1) json += ",";
    json += ink->pasteboardPropertyList();
  }
  return json + "]";
}

DropOperation ValidateInkDrop(const DropProposal& p, const CInkManager& table) {
  if (!p.offersInkData) return DropOperation::kNone;
  if (p.targetId != 0) {
    // A remapped ink can't be a target, which keeps remaps one level deep as InkOutline expects.
    if (table.GetRemapTarget(p.targetId, nullptr)) return DropOperation::kNone;
    if (p.childIndex != -1) return DropOperation::kNone;
    for (const DraggedInk& item : p.items) {
      // Zero can't equal the target in this branch, so an ink with no remap isn't mistaken for one
      // already under it.
      int32_t current = 0;
      table.GetRemapTarget(item.inkId, &current);
      if (item.inkType != 0 || item.inkId == p.targetId || current == p.targetId)
        return DropOperation::kNone;
    }
    return DropOperation::kGeneric;
  }
  // A drop on the root undoes remaps, so a single ink that isn't remapped refuses the whole drag.
  for (const DraggedInk& item : p.items) {
    if (!table.GetRemapTarget(item.inkId, nullptr)) return DropOperation::kNone;
  }
  return DropOperation::kGeneric;
}

// Rows that can't be read are skipped, so a position in the result need not be the ink number
// minus 1.
std::vector<CInkRemapRow> InkRowsOf(const CInkManager& table) {
  std::vector<CInkRemapRow> rows;
  for (int n = 1; n <= table.GetInkCount(); ++n) {
    CInkRemapRow row;
    if (table.GetInk(n, row) == 0) rows.push_back(row);
  }
  return rows;
}

namespace {

// Compares field by field, and the texts only up to their terminator, so leftover bytes behind a
// shorter name don't count as a change. strnlen keeps the read inside the array when a text fills
// it completely.
bool SameRow(const CInkRemapRow& a, const CInkRemapRow& b) {
  const auto same = [](const auto& x, const auto& y) {
    return std::equal(std::begin(x), std::end(x), std::begin(y));
  };
  return a.inkId == b.inkId && a.remapToId == b.remapToId &&
         a.useProcessColor == b.useProcessColor && a.inkColorType == b.inkColorType &&
         a.color3Type == b.color3Type && same(a.color3, b.color3) &&
         a.originalColorType == b.originalColorType && same(a.originalColor, b.originalColor) &&
         std::string_view(a.inkAngle, strnlen(a.inkAngle, sizeof a.inkAngle)) ==
             std::string_view(b.inkAngle, strnlen(b.inkAngle, sizeof b.inkAngle)) &&
         std::string_view(a.inkName, strnlen(a.inkName, sizeof a.inkName)) ==
             std::string_view(b.inkName, strnlen(b.inkName, sizeof b.inkName)) &&
         a.adjusted == b.adjusted && a.adjustedSpotColorMix == b.adjustedSpotColorMix &&
         // The adjusted colour is in force only while the row is adjusted:
         // Revert clears the flag and leaves the colour, which the server
         // then ignores as well.
         (a.adjusted == 0 ||
          (a.adjustedColorType == b.adjustedColorType && same(a.adjustedColor, b.adjustedColor)));
}

std::string NameOf(const CInkRemapRow& row) {
  return std::string(row.inkName, strnlen(row.inkName, sizeof row.inkName));
}

}  // namespace

// Rows are paired by position, not by id. Before A, B and now A, C, D gives C and D; a row
// inserted at the front would report the shifted rows too. A changed row goes by its present name,
// and a row that is gone by its old one.
std::vector<std::string> ChangedInkNames(const std::vector<CInkRemapRow>& before,
                                         const std::vector<CInkRemapRow>& now) {
  std::vector<std::string> names;
  for (size_t i = 0; i < std::max(before.size(), now.size()); ++i) {
    if (i < before.size() && i < now.size()) {
      if (!SameRow(before[i], now[i])) names.push_back(NameOf(now[i]));
    } else {
      names.push_back(NameOf(i < now.size() ? now[i] : before[i]));
    }
  }
  return names;
}

// No changed inks gives empty text. Twelve inks list the first ten, followed by "and 2 more".
std::string LostInkChangesText(const std::string& jobNumber, const std::vector<std::string>& inks) {
  if (inks.empty()) return {};
  constexpr size_t kListed = 10;
  std::string list;
  for (size_t i = 0; i < std::min(inks.size(), kListed); ++i)
    list += (i == 0 ? "" : ", ") + inks[i];
  if (inks.size() > kListed) list += " and " + std::to_string(inks.size() - kListed) + " more";
  return "Job " + jobNumber + "'s ink changes were not applied and are lost: " + list + ".";
}

}  // namespace inkrules
