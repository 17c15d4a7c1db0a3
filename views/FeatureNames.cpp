/*
 * Looks up the help-tag name of a control's number and decides from the system versions whether
 * tags are available. GetFeatureName picks one table by group, Find scans it for the key, and the
 * English text found is translated before it is returned. The version functions share one record,
 * so a change through SetSystemVersions affects the later answers of both help-tag checks.
 */
#include "views/FeatureNames.h"

#include "foundation/Translate.h"

namespace {

// One name for the keys first to last; a tool's graphic has a second id in
// its other graphic set (first + 3000), listed as its own row.
struct FeatureRow {
  // Both ends are inclusive; a row for a single id repeats the number.
  int32_t first;
  int32_t last;
  // English source text, handed to TranslateText on each lookup.
  const char* name;
};

constexpr FeatureRow kPaneIds[] = {
    {9, 9, "Color/Density Aperture"}, {116, 116, "Grid Size"},
    {126, 126, "Max Ink Limit"},      {128, 128, "Max Ink Limit Color"},
    {136, 136, "Min Ink Limit"},      {138, 138, "Min Ink Limit Color"},
};

// Keys here may also match 3000 higher, depending on HasSecondSet. A new row numbered within its
// ranges gets the second id without further entries, so that shifted id must not collide with
// another row.
constexpr FeatureRow kGraphicIds[] = {
    {100, 100, "Select Folder"},
    {110, 110, "Select Folder"},
    {102, 102, "Filter Assistant"},
    {112, 112, "Filter Assistant"},
    {103, 103, "Select File"},
    {113, 113, "Select File"},
    {104, 104, "Import Colors"},
    {114, 114, "Import Colors"},
    {200, 201, "Control Box"},
    {609, 617, "Paper Color"},
    {1101, 1101, "Input Manager"},
    {1102, 1102, "Incremental Refresh"},
    {1110, 1110, "Zoom In"},
    {1112, 1112, "Zoom Out"},
    {1113, 1113, "Downsample All Remaining Factors"},
    {1117, 1117, "Rotate Left"},
    {1118, 1118, "Rotate Right"},
    {1119, 1119, "Mirror Flip"},
    {1122, 1122, "Color Manager"},
    {1318, 1318, "Find Job"},
    {1335, 1335, "Multi Selection Manager"},
    {4104, 4104, "Hand Tool"},
    {4105, 4105, "Measurement Tools"},
    {4106, 4106, "Zoom In Tool"},
    {4107, 4107, "Zoom Out Tool"},
    {4108, 4108, "Actual Pixels"},
    {4109, 4109, "Best Fit"},
    {4110, 4110, "Zoom Area Tool"},
    {4114, 4114, "Rulers"},
    {4115, 4115, "Grid Lines"},
    {4120, 4120, "Show Negative"},
    {4123, 4123, "Trap Black"},
    {4124, 4124, "View Black"},
    {4125, 4125, "Ink Limits"},
    {4132, 4132, "Magnifier Window"},
    {4133, 4133, "Dot Gain"},
    {4135, 4135, "Compare Separations"},
    {4139, 4139, "Duplex View"},
    {4141, 4141, "Selection Tool"},
    {4142, 4142, "View Selection"},
    {4143, 4143, "Tone Curve"},
    {4144, 4144, "Color Manage"},
    {4145, 4145, "Gamut Check"},
    {4147, 4147, "Trap Color"},
    {21002, 21002, "Object Measurement Tool (1D)"},
    {21003, 21003, "Object Measurement Tool (2D)"},
    {21004, 21004, "Screen Measurement Tool"},
    {21005, 21005, "Screen Measurement Tool (Auto)"},
    {21006, 21006, "Color Measurement Tool"},
    {21007, 21007, "Density Measurement Tool"},
    {21008, 21008, "Barcode Measurement Tool"},
    {21100, 21100, "Flip Paper"},
    {21101, 21103, "Cylinder Seam"},
    {30008, 30008, "Delete Selection Set"},
};

// The tool graphics 4104 to 4147 and 21002 to 21100 have a second set:
// 7104 to 7147 and 24002 to 24100.
constexpr int32_t kSecondSetOffset = 3000;
// The whole row must lie inside one of the ranges. Flip Paper (21100) therefore also answers to
// 24100, while Cylinder Seam (21101 to 21103) has no shifted ids.
bool HasSecondSet(const FeatureRow& row) {
  return (row.first >= 4104 && row.last <= 4147) || (row.first >= 21002 && row.last <= 21100);
}

// Numbers are separate from those of the graphics: 4110 is "Approve Job" here but "Zoom Area Tool"
// in kGraphicIds.
constexpr FeatureRow kMessages[] = {
    {1130, 1131, "Paper Color"},
    {1316, 1316, "Delete Job"},
    {1317, 1317, "Output Job"},
    {1319, 1319, "Sort Jobs By"},
    {1323, 1323, "Delete Page"},
    {1324, 1324, "Merge Page"},
    {1325, 1325, "View Page"},
    {1327, 1327, "Modify Page"},
    {4110, 4110, "Approve Job"},
    {4111, 4111, "Reject Job"},
    {4112, 4112, "Output Folder"},
    {4210, 4210, "Page View"},
    {4212, 4212, "Rotate Page"},
    {4213, 4213, "Clean Page"},
    {4214, 4214, "Knockout Page"},
    {4215, 4215, "Crop Page"},
    {6020, 6020, "Delete DotGain Set"},
    {6042, 6042, "Delete DotGain Color"},
    {6063, 6063, "Modify DotGain Set"},
    {6620, 6620, "Delete ToneCurve Set"},
    {6642, 6642, "Delete ToneCurve Color"},
    {6663, 6663, "Modify ToneCurve Set"},
    {10101, 10101, "Modify Notes"},
};

// The row count is deduced from the array, so tables can grow without a length to maintain. The
// first matching row wins, and null means that no row matched.
template <size_t N>
const char* Find(const FeatureRow (&rows)[N], int32_t key, bool secondSets) {
  for (const FeatureRow& row : rows) {
    if (key >= row.first && key <= row.last) return row.name;
    // The key 7106 misses the row 4106 directly but matches it here, because 4106 + 3000 = 7106.
    if (secondSets && HasSecondSet(row) && key >= row.first + kSecondSetOffset &&
        key <= row.last + kSecondSetOffset)
      return row.name;
  }
  return nullptr;
}

// Created with the header's defaults on first use; returned by reference so that SetSystemVersions
// can overwrite it.
SystemVersions& Versions() {
  static SystemVersions versions;
  return versions;
}

}  // namespace

// Searches only the requested group: a key missing from group 1 is not tried in group 2 here, so
// that fallback is up to the caller.
std::string GetFeatureName(int32_t key, int32_t group) {
  const char* name = nullptr;
  switch (group) {
    case 0:
      name = Find(kPaneIds, key, false);
      break;
    case 1:
      name = Find(kGraphicIds, key, true);
      break;
    case 2:
      name = Find(kMessages, key, false);
      break;
    default:
      break;
  }
  return name ? TranslateText(name) : std::string();
}

// The enumerator values must stay equal to the case numbers in the other overload.
std::string GetFeatureName(int32_t key, FeatureGroup group) {
  return GetFeatureName(key, static_cast<int32_t>(group));
}

bool HelpTagsAvailable() {
  const SystemVersions& v = Versions();
  // Toolbox 0x140 itself is still too old. The defaults, 0x0160 and 0x1040, pass both tests, while
  // a toolbox version of 0 turns tags off whatever the system version.
  return v.toolbox > 0x140 && (v.system < 0x1000 || v.system > 0x100F);
}

void SetSystemVersions(const SystemVersions& versions) {
  Versions() = versions;
}

SystemVersions GetSystemVersions() {
  return Versions();
}

// A system version of 0, as after a failed query, also counts as old here.
bool HelpTagsShownOnce() {
  return Versions().system <= 0x0FFF;
}
