/*
 * Holds the fixed tables that tie command numbers to core operations, menu states and tool
 * buttons, with the lookups over them. A command is searched in the action table for the operation
 * it runs, or in the field ranges when it belongs to a block of numbered fields. ComputeMenuStatus
 * finds the status rule of a command and reads the bytes computed in CommandState.cpp through it.
 * The remaining functions turn states into picture numbers and text styles. Nothing here changes
 * after compilation, so the pointers and spans handed out stay valid for the whole run.
 */
#include "app/CommandTable.h"

#include <algorithm>
#include <array>

#include "foundation/JobRecords.h"

namespace {

using Op = CoreOperation;
using Src = ArgumentSource;

// For operations that need no argument: the source is None and the stored argument is just a
// filler 0.
constexpr CommandAction Run(int32_t command, Op operation, bool menuUpdate = false) {
  return {command, operation, Src::None, 0, menuUpdate};
}
// Stores the argument in the row itself, which lets several commands share one operation: 231, 232
// and 233 all run SetAspectMode, with 1, 2 and 3.
constexpr CommandAction With(int32_t command, Op operation, int32_t argument,
                             bool menuUpdate = false) {
  return {command, operation, Src::Fixed, argument, menuUpdate};
}
constexpr CommandAction Value(int32_t command, Op operation) {
  return {command, operation, Src::Value, 0, false};
}
// Differs from Value in the source alone: ValueMinusOne is for choices counted from one where the
// operation wants an index from zero, so choice 1 stands for index 0.
constexpr CommandAction Index(int32_t command, Op operation) {
  return {command, operation, Src::ValueMinusOne, 0, false};
}

// The rows are searched from the top and the first match wins, so a second row for the same
// command would never be reached. Several commands may name the same operation, as 1110, 11323 and
// 32510 do with ZoomIn. Negative numbers are ordinary keys here.
constexpr CommandAction kActions[] = {
    // Open: the item is removed from the menus, and the command does
    // nothing.
    Run(3, Op::None),
    Run(161, Op::ImportColorData),
    Run(162, Op::ImportDotGainData),
    Run(163, Op::ImportSpectralData),
    Run(171, Op::ExportColorData),
    Run(172, Op::ExportDotGainData),
    Run(173, Op::ExportSpectralData),
    Run(201, Op::SetRoamSpeed1),
    Run(202, Op::SetRoamSpeed2),
    Run(203, Op::SetRoamSpeed3),
    With(231, Op::SetAspectMode, 1),
    With(232, Op::SetAspectMode, 2),
    With(233, Op::SetAspectMode, 3),
    Run(241, Op::SelectHandTool),
    Run(1104, Op::SelectHandTool),
    Run(242, Op::SelectSelectionTool, true),
    Run(1141, Op::SelectSelectionTool, true),
    Run(243, Op::SelectMeasuringTool),
    Run(1105, Op::SelectMeasuringTool),
    Run(245, Op::SelectZoomInTool),
    Run(246, Op::SelectZoomOutTool),
    Run(247, Op::SelectZoomAreaTool),
    Run(251, Op::Select1DTool),
    Run(252, Op::Select2DTool),
    Run(253, Op::SelectScreenTool),
    Run(254, Op::SelectAutoScreenTool),
    Run(255, Op::SelectColorTool),
    Run(256, Op::SelectDensityTool),
    Run(257, Op::SelectBarcodeTool),
    Run(18002, Op::Select1DTool),
    Run(18003, Op::Select2DTool),
    Run(18004, Op::SelectScreenTool),
    Run(18005, Op::SelectAutoScreenTool),
    Run(18006, Op::SelectColorTool),
    Run(18007, Op::SelectDensityTool),
    Run(18008, Op::SelectBarcodeTool),
    Run(1108, Op::ZoomActualPixels),
    Run(11321, Op::ZoomActualPixels),
    Run(1109, Op::ZoomBestFit),
    Run(11322, Op::ZoomBestFit),
    Run(1110, Op::ZoomIn),
    Run(11323, Op::ZoomIn),
    Run(32510, Op::ZoomIn),
    Run(1112, Op::ZoomOut),
    Run(11324, Op::ZoomOut),
    Run(32511, Op::ZoomOut),
    Value(32513, Op::SetZoomLevel),
    Run(1113, Op::DownsampleAllRemaining),
    Run(1114, Op::ToggleRulers),
    Run(113110, Op::ToggleRulers),
    Run(1115, Op::ToggleGrid),
    Run(113111, Op::ToggleGrid),
    Run(1117, Op::RotateLeft),
    Run(11325, Op::RotateLeft),
    Run(1118, Op::RotateRight),
    Run(11326, Op::RotateRight),
    Run(1119, Op::MirrorFlip),
    Run(11327, Op::MirrorFlip),
    Run(1120, Op::ToggleNegative),
    Run(11311, Op::ToggleNegative),
    Run(1123, Op::ToggleTrapBlack),
    Run(11312, Op::ToggleTrapBlack),
    Run(1124, Op::ToggleViewBlack),
    Run(11313, Op::ToggleViewBlack),
    Run(1125, Op::ToggleInkLimits),
    Run(11314, Op::ToggleInkLimits),
    Run(1129, Op::ToggleSidePanel),
    Run(113112, Op::ToggleSidePanel),
    Run(1132, Op::ToggleMagnifierWindow, true),
    Run(11319, Op::ToggleMagnifierWindow, true),
    Run(32517, Op::ToggleMagnifierWindow, true),
    Run(1133, Op::ToggleDotGainDisplay),
    Run(11315, Op::ToggleDotGainDisplay),
    Run(1135, Op::ToggleCompareSeparations),
    Run(11316, Op::ToggleCompareSeparations),
    Run(1139, Op::ToggleDuplexView, true),
    Run(11329, Op::ToggleDuplexView, true),
    Run(32519, Op::ToggleDuplexView, true),
    Run(1142, Op::ToggleViewSelection),
    Run(11328, Op::ToggleViewSelection),
    Run(1143, Op::ToggleToneCurveDisplay),
    Run(113116, Op::ToggleToneCurveDisplay),
    Run(1144, Op::ToggleColorManage),
    Run(1145, Op::ToggleGamutCheck),
    Run(113118, Op::ToggleGamutCheck),
    Run(1147, Op::ToggleTrapColor),
    Run(113119, Op::ToggleTrapColor),
    // The colour library: kind 0 (no cell) with mode 1 opens it, mode 2
    // applies and closes, kind 3 with mode 3 closes.
    With(1122, Op::RunColorLibrary, 1),
    With(12000, Op::RunColorLibrary, 1),
    With(-12004, Op::RunColorLibrary, 2),
    With(-12006, Op::RunColorLibrary, 3),
    Run(1318, Op::None),
    Run(11332, Op::None),
    Run(1325, Op::OpenSelectedJobs),
    Run(1335, Op::RunMultiSelection),
    With(4000, Op::ConfigureOptions, 0),
    Run(4210, Op::TogglePageTableKind),
    Run(6000, Op::ToggleDotGainPalette),
    Run(32516, Op::ToggleDotGainPalette, true),
    Index(6010, Op::SelectDotGainSetIndex),
    Run(6020, Op::DeleteDotGainSet),
    Index(6041, Op::SelectDotGainColorIndex),
    Run(6042, Op::DeleteDotGainColor),
    Value(6043, Op::SetDotGainColorEnabled),
    Run(6301, Op::SwapDuplexSides),
    Run(6400, Op::ToggleSelectionSetWindow),
    Index(6410, Op::SelectSelectionSetIndex),
    Run(6420, Op::DeleteSelectionSet),
    Run(6600, Op::ToggleToneCurvePalette),
    Run(32521, Op::ToggleToneCurvePalette, true),
    Index(6610, Op::SelectToneCurveSetIndex),
    Run(6620, Op::DeleteToneCurveSet),
    Index(6641, Op::SelectToneCurveColorIndex),
    Run(6642, Op::DeleteToneCurveColor),
    Value(6643, Op::SetToneCurveEnabled),
    Value(6662, Op::SetToneCurveMirrored),
    Run(9000, Op::ToggleSpectralPalette),
    Run(32529, Op::ToggleSpectralPalette, true),
    Index(9010, Op::SelectInkSetIndex),
    Run(9020, Op::DeleteInkSet),
    Index(9041, Op::SelectInkIndex),
    Run(9042, Op::DeleteInk),
    Value(9043, Op::SetInkSampleEnabled),
    Index(9061, Op::SelectInkDevice),
    Run(9066, Op::MeasureInkTint),
    Run(9400, Op::ToggleLightSourcePalette),
    Run(32530, Op::ToggleLightSourcePalette, true),
    Index(9410, Op::SelectLightSourceIndex),
    Run(9420, Op::DeleteLightSource),
    Index(9464, Op::SelectLightSourceDevice),
    Run(9465, Op::MeasureLightSource),
    Run(11293, Op::Logout),
    Run(11318, Op::ToggleInfoTabs, true),
    Run(32508, Op::ToggleInfoTabs, true),
    Run(11335, Op::RemapPages),
    Run(11336, Op::ClearWorkSpace),
    Run(18011, Op::ToggleApertureTracking),
    Run(29100, Op::None),
    Run(29200, Op::None),
    Run(29500, Op::None),
    Run(-29106, Op::None),
    Run(-29206, Op::None),
    Run(-29505, Op::None),
    With(29600, Op::ShowLogWindow, 1),
    With(29604, Op::ShowLogWindow, 2),
    Run(32500, Op::ShowFileInformation),
    Run(32512, Op::OnPagesChanged),
    Run(32515, Op::HideToolsPalette, true),
    Run(32523, Op::ToggleSeparationsWindow),
    Run(32525, Op::ApplySeparationOrder),
    Run(32531, Op::UpdateTrafficLights),
    Run(113211, Op::ToggleSquarePixels),
};

// Both ends of a range belong to it: 66100 to 66123 covers 24 fields and 90200 to 90235 covers 36.
// A single field is written with equal ends. The ranges don't overlap, so their order has no
// effect.
constexpr FieldRange kFieldRanges[] = {
    {66100, 66123, Op::SetToneCurvePointInput}, {66200, 66223, Op::SetToneCurvePointOutput},
    {90200, 90235, Op::SetInkSpectralValue},    {94200, 94235, Op::SetLightSourceSpectralValue},
    {90063, 90063, Op::SetInkGainLabel},
};

// One row for a run of neighbouring commands. With EnableRule::Byte, CheckByte and DiamondByte the
// byte number grows along with the command, so the bytes must be laid out in the same order as the
// commands.
constexpr CommandStatusRule Rule(int32_t first, int32_t last, EnableRule enable, int32_t enableByte,
                                 MarkRule mark = MarkRule::None, int32_t markByte = 0) {
  return {first, last, enable, enableByte, mark, markByte};
}
// A rule for a single command, where the step is always 0 and the bytes are used exactly as given.
constexpr CommandStatusRule ByByte(int32_t command, int32_t byte, MarkRule mark = MarkRule::None,
                                   int32_t markByte = 0) {
  return {command, command, EnableRule::Byte, byte, mark, markByte};
}
// Takes no mark byte and stores 0, so it suits marks that read no byte, such as Unmarked and
// UserInterface. CheckByte would test byte 0 here.
constexpr CommandStatusRule Always(int32_t command, MarkRule mark = MarkRule::None) {
  return {command, command, EnableRule::Always, 0, mark, 0};
}

using E = EnableRule;
using M = MarkRule;

// Take command 253 in the rule for 251 to 257: it is two steps in, so it reads enable byte 66 + 2
// = 68 and mark byte 112 + 2 = 114. Those are the bytes that ComputeEnableBytes and
// ComputeMarkBytes fill for tool 17. Widening a range therefore also claims the bytes that follow.
// As in the action table, the first matching row wins.
constexpr CommandStatusRule kStatusRules[] = {
    Rule(3, 3, E::ByteAndModern, 0),
    Rule(8, 9, E::ByteAndModern, 1),
    Rule(17, 17, E::ByteAndModern, 1),
    Rule(11295, 11295, E::ByteAndModern, 1),
    // Copy also needs the overview that it copies: the application object
    // adds that.
    ByByte(13, 3),
    // The import and export items each read the one byte of their menu.
    ByByte(161, 83),
    ByByte(162, 83),
    ByByte(163, 83),
    ByByte(171, 84),
    ByByte(172, 84),
    ByByte(173, 84),
    Rule(191, 196, E::Always, 0, M::UserInterface),
    Rule(201, 203, E::Byte, 15, M::DiamondByte, 96),
    Rule(211, 212, E::Byte, 40, M::DiamondByte, 107),
    ByByte(221, 35),
    ByByte(222, 34),
    ByByte(223, 36, M::CheckByte, 106),
    Rule(231, 231, E::ModeNotZero, 0, M::DiamondMode, 1),
    Rule(232, 232, E::ModeNotZero, 0, M::DiamondMode, 2),
    Rule(233, 233, E::ModeNotZero, 0, M::DiamondMode, 3),
    Rule(241, 242, E::Byte, 63, M::DiamondByte, 109),
    ByByte(243, 65),
    Always(244),
    Always(9000, M::Unmarked),
    Always(9400, M::Unmarked),
    Always(11293),
    Always(11296),
    Always(11297),
    Always(11317),
    Always(11330),
    Always(11331),
    Always(11334),
    Always(113113, M::UserInterface),
    Always(113114, M::UserInterface),
    Always(113115),
    Always(113117),
    Always(113210),
    // The zoom tools share their enable byte; each has its own mark.
    ByByte(245, 75, M::DiamondByte, 119),
    ByByte(246, 75, M::DiamondByte, 120),
    ByByte(247, 75, M::DiamondByte, 121),
    Rule(251, 257, E::Byte, 66, M::DiamondByte, 112),
    ByByte(4000, 42),
    ByByte(5000, 32),
    ByByte(6000, 43),
    ByByte(6400, 39),
    ByByte(6600, 44),
    // Also enabled while a palette or floating tool bar is in front: the
    // application object adds that.
    ByByte(11291, 2),
    Rule(11311, 11312, E::Byte, 4, M::CheckByte, 85),
    ByByte(11313, 7, M::CheckByte, 88),
    ByByte(11314, 8, M::CheckByte, 89),
    ByByte(11315, 9, M::CheckByte, 90),
    ByByte(11316, 11, M::CheckByte, 92),
    Rule(11318, 11319, E::Byte, 18, M::CheckByte, 99),
    Rule(11321, 11322, E::Byte, 23, M::CheckByte, 104),
    Rule(11323, 11324, E::Byte, 25),
    Rule(11325, 11327, E::Byte, 29),
    Rule(11328, 11329, E::Byte, 12, M::CheckByte, 93),
    Rule(11332, 11333, E::Byte, 37),
    ByByte(11335, 38),
    ByByte(11336, 45),
    Rule(11341, 11348, E::Byte, 55),
    ByByte(12000, 46),
    ByByte(14000, 33),
    ByByte(29100, 48),
    ByByte(29200, 47),
    ByByte(29500, 49),
    ByByte(29600, 50),
    Rule(113110, 113112, E::Byte, 20, M::CheckByte, 101),
    ByByte(113116, 10, M::CheckByte, 91),
    ByByte(113118, 79, M::CheckByte, 123),
    ByByte(113119, 6, M::CheckByte, 87),
    ByByte(113211, 14, M::CheckByte, 95),
};

using K = ToolButtonKind;
// The last argument is the number of the mark byte that says whether the toggle is on, next to the
// byte that enables it.
constexpr ToolButtonRule Tog(int32_t pane, int32_t bar, int32_t enable, int32_t value) {
  return {pane, bar, K::Toggle, ToolEnable::Byte, enable, value};
}
// An icon button has no on state; -1 stands where a toggle has its mark byte and must not be used
// as an index.
constexpr ToolButtonRule Ico(int32_t pane, int32_t bar, int32_t enable) {
  return {pane, bar, K::Icon, ToolEnable::Byte, enable, -1};
}
// Stores the same as Ico apart from the kind.
constexpr ToolButtonRule Ctl(int32_t pane, int32_t bar, int32_t enable) {
  return {pane, bar, K::Control, ToolEnable::Byte, enable, -1};
}

// Several panes may share an enable byte, as 126, 136, 128 and 138 do with byte 8. Pane 140 is
// written out in full because it depends on the mode instead of a byte, and the three helpers
// always choose ToolEnable::Byte.
constexpr ToolButtonRule kToolButtons[] = {
    Ico(101, 0, 32),      Ctl(102, 0, 34),
    Tog(104, 1, 63, 109), Tog(141, 1, 64, 110),
    Tog(105, 1, 65, 111), Ctl(106, 1, 75),
    Tog(142, 1, 12, 93),  Ico(110, 2, 25),
    Ico(112, 2, 26),      Tog(108, 2, 23, 104),
    Tog(109, 2, 24, 105), Ico(113, 2, 28),
    Tog(132, 2, 19, 100), Tog(114, 3, 20, 101),
    Tog(115, 3, 21, 102), Ctl(116, 3, 21),
    Tog(139, 4, 13, 94),  Tog(135, 4, 11, 92),
    Ico(117, 4, 29),      Ico(118, 4, 30),
    Ico(119, 4, 31),      {140, 4, K::Control, ToolEnable::ModeNotZero, 0, -1},
    Ctl(130, 4, 76),      Tog(120, 5, 4, 85),
    Tog(123, 5, 5, 86),   Tog(147, 5, 6, 87),
    Tog(124, 5, 7, 88),   Tog(125, 5, 8, 89),
    Ctl(126, 5, 8),       Ctl(136, 5, 8),
    Ctl(128, 5, 8),       Ctl(138, 5, 8),
    Tog(133, 5, 9, 90),   Tog(143, 5, 10, 91),
    Tog(144, 5, 78, 122), Tog(145, 5, 79, 123),
    Ico(122, 5, 46),
};

}  // namespace

// Returns null for a command without a row, so the result has to be tested before use. A row with
// Op::None is something else: that command is known and does nothing.
const CommandAction* FindCommandAction(int32_t command) {
  for (const CommandAction& action : kActions)
    if (action.command == command) return &action;
  return nullptr;
}

std::span<const CommandAction> CommandActions() {
  return kActions;
}

// Null means that the command is no numbered field. The position within the block is the command
// minus the row's first number: 66105 is field 5 of its range.
const FieldRange* FindFieldRange(int32_t command) {
  for (const FieldRange& range : kFieldRanges)
    if (command >= range.first && command <= range.last) return &range;
  return nullptr;
}

// The rule may cover more commands than the one asked for, so its bytes can't be read without the
// distance from its first command, which ComputeMenuStatus works out.
const CommandStatusRule* FindCommandStatusRule(int32_t command) {
  for (const CommandStatusRule& rule : kStatusRules)
    if (command >= rule.first && command <= rule.last) return &rule;
  return nullptr;
}

// Works out the enabled flag and the mark of one menu item. False means that no rule covers the
// command, and status is then left exactly as it was passed in.
bool ComputeMenuStatus(int32_t command, std::span<const uint8_t, 128> flags, int32_t mode,
                       bool modernSystem, MenuItemStatus& status) {
  const CommandStatusRule* rule = FindCommandStatusRule(command);
  if (!rule) return false;
  // The lookup guarantees first <= command <= last, so the step is never negative and is 0 for the
  // first command.
  const int32_t step = command - rule->first;
  switch (rule->enable) {
    case EnableRule::Byte:
      // Command 11324 is one step into its rule and reads byte 25 + 1 = 26. The sum is used as an
      // index unchecked, so a rule must keep it below 128 for its last command.
      status.enabled = flags[rule->enableByte + step] != 0;
      break;
    case EnableRule::Always:
      status.enabled = true;
      break;
    case EnableRule::ModeNotZero:
      // The mode is 0 without a shown page, which disables all three aspect items together.
      status.enabled = mode != 0;
      break;
    case EnableRule::ByteAndModern:
      // The step is left out on purpose of the rule's shape: commands 8 and 9 form one row and
      // both read byte 1.
      status.enabled = flags[rule->enableByte] != 0 && modernSystem;
      break;
  }
  // Also true for Unmarked and UserInterface, although no mark is set for them below. This keeps
  // an item whose mark is empty apart from one that has no mark at all.
  status.usesMark = rule->mark != MarkRule::None;
  // Cleared first, since the cases below write a mark only when it is on and would otherwise leave
  // an old one in a reused record.
  status.mark = StatusMark::None;
  switch (rule->mark) {
    case MarkRule::CheckByte:
      if (flags[rule->markByte + step]) status.mark = StatusMark::Check;
      break;
    case MarkRule::DiamondByte:
      if (flags[rule->markByte + step]) status.mark = StatusMark::Diamond;
      break;
    case MarkRule::DiamondMode:
      // For this rule markByte holds a mode to compare with, not a byte number: command 232 gets
      // its diamond when the mode is 2.
      if (mode == rule->markByte) status.mark = StatusMark::Diamond;
      break;
    default:
      break;
  }
  return true;
}

std::span<const ToolButtonRule> ToolButtonRules() {
  return kToolButtons;
}

// Picture numbers are a base plus the pane number. For pane 120 an enabled button gets 4120 and
// 5120 when off, 7120 and 8120 when on. A disabled one gets the same number twice, 6120 when off
// or 9120 when on.
ButtonGraphics ToggleGraphics(int32_t pane, bool enabled, bool on) {
  if (!enabled) return {(on ? 9000 : 6000) + pane, (on ? 9000 : 6000) + pane};
  return {(on ? 7000 : 4000) + pane, (on ? 8000 : 5000) + pane};
}

// Only the first number depends on the state: pane 110 gives 1110 and 2110 when enabled, 3110 and
// 2110 when disabled.
ButtonGraphics IconGraphics(int32_t pane, bool enabled) {
  return {(enabled ? 1000 : 3000) + pane, 2000 + pane};
}

int32_t ZoomToolIcon(std::span<const uint8_t, 128> flags, int32_t current) {
  constexpr int32_t kIcons[3] = {4106, 4107, 4110};
  // Bytes 119 to 121 are the marks of the three zoom tools. The tool has a single value, so
  // ComputeMarkBytes sets at most one of them.
  for (int i = 0; i < 3; ++i)
    if (flags[119 + i]) return kIcons[i];
  // With no zoom tool active, the icon of the last one is kept in its other form: 4107 becomes
  // 7107. On the next call 7107 is not in the list and comes back unchanged, so the 3000 is added
  // just once.
  if (std::find(std::begin(kIcons), std::end(kIcons), current) != std::end(kIcons))
    return current + 3000;
  return current;
}

// Modes 1 to 3 give 21101 to 21103; any other mode, including the 0 of a missing page, gives
// 23101.
int32_t AspectIcon(int32_t mode) {
  return mode >= 1 && mode <= 3 ? 21100 + mode : 23101;
}

// The state matters for kind 0 alone, where 1, 2 and 0 give the icons 5, 6 and 8. The result is 0
// for any other state of that kind and for kinds without a case, such as 4.
int32_t JobIcon(int32_t kind, int32_t state) {
  switch (kind) {
    case 0:
      return state == 1 ? 5 : state == 2 ? 6 : state == 0 ? 8 : 0;
    case 1:
      return 10;
    case 2:
      return 9;
    case 3:
      return 7;
    case 5:
      return 11;
    case 6:
      return 12;
    case 7:
      return 13;
    default:
      return 0;
  }
}

// The entry's status serves as the kind and its copiesSummary as the state; swapping them would
// still compile, as both parameters are int32_t.
int32_t JobIcon(const SJobEntry& job) {
  return JobIcon(job.status, job.copiesSummary);
}

// A flag counts only while its own option is on. The first gives bold and the second italic, both
// with an underline, and together they give all three; with optionA off, firstFlag changes
// nothing.
ItemStyle JobItemStyle(bool optionA, bool firstFlag, bool optionB, bool secondFlag) {
  const bool first = optionA && firstFlag;
  const bool second = optionB && secondFlag;
  if (first && second) return ItemStyle::Bold | ItemStyle::Italic | ItemStyle::Underline;
  if (first) return ItemStyle::Bold | ItemStyle::Underline;
  if (second) return ItemStyle::Italic | ItemStyle::Underline;
  return ItemStyle::Plain;
}
