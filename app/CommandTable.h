#pragma once
// The command table of the Viewer as data: which core operation a command
// number runs (with a fixed argument or one taken from the sending
// control), which byte of the command state enables its menu item and which
// marks it, and which bytes drive the tool-bar buttons. The application
// object dispatches from these tables; commands that need windows of their
// own (menus at the click point, editor panels, the paper-colour menu) are
// its own steps, and they name their operations from the same list.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct SJobEntry;

// The core operations that commands run. The application object hands them
// to `CVeltrane::RunCommandOperation`.
enum class CoreOperation : uint8_t {
  None,
  RefreshInfo,
  UpdateCommandState,
  ImportColorData,
  ImportDotGainData,
  ImportSpectralData,
  ExportColorData,
  ExportDotGainData,
  ExportSpectralData,
  SetRoamSpeed1,
  SetRoamSpeed2,
  SetRoamSpeed3,
  SetAspectMode,
  SelectHandTool,
  SelectSelectionTool,
  SelectMeasuringTool,
  SelectZoomInTool,
  SelectZoomOutTool,
  SelectZoomAreaTool,
  Select1DTool,
  Select2DTool,
  SelectScreenTool,
  SelectAutoScreenTool,
  SelectColorTool,
  SelectDensityTool,
  SelectBarcodeTool,
  ZoomIn,
  ZoomOut,
  ZoomActualPixels,
  ZoomBestFit,
  SetZoomLevel,
  DownsampleAllRemaining,
  ToggleRulers,
  ToggleGrid,
  SetGridSpacing,
  RotateLeft,
  RotateRight,
  MirrorFlip,
  ToggleNegative,
  ToggleTrapBlack,
  ToggleTrapColor,
  ToggleViewBlack,
  ToggleInkLimits,
  SetMaxInkLimit,
  SetMinInkLimit,
  SetMaxInkLimitColor,
  SetMinInkLimitColor,
  ToggleSidePanel,
  SelectPaperColor,
  ToggleMagnifierWindow,
  ToggleDotGainDisplay,
  ToggleToneCurveDisplay,
  ToggleCompareSeparations,
  ToggleDuplexView,
  ToggleViewSelection,
  ToggleColorManage,
  ToggleGamutCheck,
  ToggleSquarePixels,
  RunColorLibrary,
  SelectJob,
  ToggleSeparation,
  ClearColorant,
  ClearSelectedColorants,
  ChooseSeparationColor,
  OpenSelectedJobs,
  ToggleBackSide,
  ToggleBackSideByParity,
  RunMultiSelection,
  ConfigureOptions,
  TogglePageTableKind,
  ToggleDotGainPalette,
  SelectDotGainSetIndex,
  DeleteDotGainSet,
  SelectDotGainColorIndex,
  DeleteDotGainColor,
  SetDotGainColorEnabled,
  SetDotGainLaserDot,
  SetDotGainExposure,
  SetDotGainEditMode,
  SetDotGainDotSense,
  SwapDuplexSides,
  SetDuplexValue,
  SetPaperFlip,
  ToggleSelectionSetWindow,
  SelectSelectionSetIndex,
  DeleteSelectionSet,
  ToggleToneCurvePalette,
  SelectToneCurveSetIndex,
  DeleteToneCurveSet,
  SelectToneCurveColorIndex,
  DeleteToneCurveColor,
  SetToneCurveEnabled,
  SetToneCurveRange,
  SetToneCurveMirrored,
  SetToneCurveEditMode,
  SetToneCurveInverse,
  SetToneCurvePointInput,
  SetToneCurvePointOutput,
  TakeDensityReading,
  ToggleSpectralPalette,
  SelectInkSetIndex,
  DeleteInkSet,
  SelectInkIndex,
  DeleteInk,
  SetInkSampleEnabled,
  SelectInkDevice,
  MeasureInk,
  MeasureInkTint,
  SetSpectralEditMode,
  SetInkSpectralValue,
  SetInkGainLabel,
  ToggleLightSourcePalette,
  SelectLightSourceIndex,
  DeleteLightSource,
  SetLightSourceEditMode,
  SelectLightSourceDevice,
  MeasureLightSource,
  SetLightSourceSpectralValue,
  Logout,
  ToggleInfoTabs,
  RemapPages,
  ClearWorkSpace,
  SetAperture,
  ToggleApertureTracking,
  ShowLogWindow,
  ShowFileInformation,
  UpdateInputTitle,
  SetViewSize,
  OnPagesChanged,
  HideToolsPalette,
  ToggleSeparationsWindow,
  ApplySeparationOrder,
  UpdateTrafficLights,
  SelectSelectionRect,
  // Not an operation: the number of them.
  OperationCount,
};

// Where a command's argument comes from.
enum class ArgumentSource : uint8_t {
  None,          // no argument
  Fixed,         // the row's argument
  Value,         // the sending control's value
  ValueMinusOne  // the control's value - 1 (a 1-based item to an index)
};

struct CommandAction {
  int32_t command = 0;
  CoreOperation operation = CoreOperation::None;
  ArgumentSource source = ArgumentSource::None;
  int32_t argument = 0;
  // The menus update their status after the command.
  bool menuUpdate = false;
};

// The command's row of the simple commands (one operation, argument from
// the row or the control); null for the others.
const CommandAction* FindCommandAction(int32_t command);
// Every simple command, for tests and menus.
std::span<const CommandAction> CommandActions();

// An edit-field range: the field's number goes to the operation with the
// index command - first.
struct FieldRange {
  int32_t first = 0;
  int32_t last = 0;
  CoreOperation operation = CoreOperation::None;
};
const FieldRange* FindFieldRange(int32_t command);

// ---- Menu status ----

enum class EnableRule : uint8_t {
  Byte,          // the command state's byte
  Always,        // always enabled
  ModeNotZero,   // the command state's mode number is not 0
  ByteAndModern  // the byte, on the modern system only
};

enum class MarkRule : uint8_t {
  None,          // the item uses no mark
  CheckByte,     // a check while the mark byte is set
  DiamondByte,   // a diamond while the mark byte is set
  DiamondMode,   // a diamond while the mode number is the row's mark byte
  Unmarked,      // uses a mark and is never marked
  UserInterface  // the application object decides the mark
};

// Rows cover commands first..last; enable and mark bytes step with the
// command (first gets enableByte and markByte).
struct CommandStatusRule {
  int32_t first = 0;
  int32_t last = 0;
  EnableRule enable = EnableRule::Byte;
  int32_t enableByte = 0;
  MarkRule mark = MarkRule::None;
  int32_t markByte = 0;
};

const CommandStatusRule* FindCommandStatusRule(int32_t command);

enum class StatusMark : uint8_t { None, Check, Diamond };

struct MenuItemStatus {
  bool enabled = false;
  bool usesMark = false;
  StatusMark mark = StatusMark::None;
};

// The status of a command of the status table from the command state's 128
// flag bytes and mode number; false for commands the table does not list.
bool ComputeMenuStatus(int32_t command, std::span<const uint8_t, 128> flags, int32_t mode,
                       bool modernSystem, MenuItemStatus& status);

// ---- Tool-bar buttons ----

enum class ToolButtonKind : uint8_t {
  Toggle,  // graphics 4000 + N (off) and 7000 + N (on), 6000/9000 + N disabled
  Icon,    // graphics 1000 + N, 3000 + N disabled
  Control  // enabling only (fields, swatches, menu buttons)
};

enum class ToolEnable : uint8_t { Byte, ModeNotZero };

struct ToolButtonRule {
  int32_t pane = 0;
  int32_t bar = 0;  // floating tool-bar window 0 to 5
  ToolButtonKind kind = ToolButtonKind::Toggle;
  ToolEnable enable = ToolEnable::Byte;
  int32_t enableByte = 0;
  int32_t valueByte = -1;  // -1: none
};

// The buttons of the six tool bars in the order the bars list them.
std::span<const ToolButtonRule> ToolButtonRules();

// The graphics a tool-bar button shows for its state.
struct ButtonGraphics {
  int32_t normal = 0;
  int32_t pressed = 0;
};
ButtonGraphics ToggleGraphics(int32_t pane, bool enabled, bool on);
ButtonGraphics IconGraphics(int32_t pane, bool enabled);

// The zoom-tool button's icon: the first of bytes 119 to 121 that is set
// chooses 4106, 4107 or 4110; with none set, `current` (one of those or
// 7106, 7107, 7110) turns into its "on" form 7106, 7107 or 7110.
int32_t ZoomToolIcon(std::span<const uint8_t, 128> flags, int32_t current);
// The aspect button's icon for the mode number: 23101 for 0, 21100 + mode
// for 1 to 3.
int32_t AspectIcon(int32_t mode);

// ---- Job popup ----

// The icon of a job's popup item by its kind and, for kind 0, its state;
// 0 for no change.
int32_t JobIcon(int32_t kind, int32_t state);
// The same for a job of the list, whose state word is its copies summary
// (it chooses among the icons of a job active in the RIP).
int32_t JobIcon(const SJobEntry& job);

enum class ItemStyle : uint8_t { Plain = 0, Bold = 1, Italic = 2, Underline = 4 };
constexpr ItemStyle operator|(ItemStyle a, ItemStyle b) {
  return ItemStyle(uint8_t(a) | uint8_t(b));
}
// The style of a job's item from the two highlight options and the job's
// two highlight flags.
ItemStyle JobItemStyle(bool optionA, bool firstFlag, bool optionB, bool secondFlag);

// One run of a command's operation with its arguments.
struct SCommandCall {
  CoreOperation operation = CoreOperation::None;
  // A level, index, mode, item or field index.
  int32_t value = 0;
  // A number typed into a field or a slider's fraction.
  double number = 0;
  // A control key held (adding to a selection; with shift, an emission).
  bool modifier = false;
  // The colour library's kind of choice (0 none, 1 separation, 2 colorant,
  // 3 closing).
  int32_t kind = 0;
  // The clicked cell of the page tables.
  int32_t job = -1;
  int32_t page = -1;
  int32_t separation = -1;
  // A colour's components, 0 to 1.
  float colour[3] = {};
};

// A colour of the library as its menus list it.
struct MenuColour {
  std::string name;
  float red = 0;
  float green = 0;
  float blue = 0;
  bool operator==(const MenuColour&) const = default;
};

// How far a colour menu lists the library: at most maxItems items in the
// menu, the library's first maxColours colours, and item texts that, each
// counted with 4 bytes more, stay within maxBytes.
struct ColorMenuLimits {
  int32_t maxItems = 0;
  int32_t maxColours = 0;
  int64_t maxBytes = 0;
};
inline constexpr int32_t kMaxColorMenuItems = 1031;
inline constexpr int64_t kMaxColorMenuBytes = 0x7C00;
// The separation colour menu and the paper-colour menu.
inline constexpr ColorMenuLimits kSeparationMenuLimits{
    .maxItems = kMaxColorMenuItems, .maxColours = INT32_MAX, .maxBytes = kMaxColorMenuBytes};
inline constexpr ColorMenuLimits kPaperMenuLimits{
    .maxItems = INT32_MAX, .maxColours = 1024, .maxBytes = kMaxColorMenuBytes};

// Appends the colour library's names to a colour menu in library order
// (colourOf answers false past the last colour) within the limits. A colour
// whose name and components repeat one already listed is left out: the
// default library holds Cyan, Magenta, Yellow and Black twice, once per
// alias, and a menu of names would show each twice. Answers the library
// index of each appended item.
template <class ColourOf>
std::vector<int32_t> AppendColorMenuNames(std::vector<std::string>& items,
                                          const ColorMenuLimits& limits, ColourOf colourOf) {
  int64_t bytes = 0;
  for (const std::string& item : items) bytes += static_cast<int64_t>(item.size()) + 4;
  std::vector<int32_t> indices;
  std::vector<MenuColour> listed;
  MenuColour colour;
  for (int32_t i = 0; i < limits.maxColours &&
                      static_cast<int64_t>(items.size()) < limits.maxItems && colourOf(i, colour);
       ++i) {
    if (std::find(listed.begin(), listed.end(), colour) != listed.end()) continue;
    bytes += static_cast<int64_t>(colour.name.size()) + 4;
    if (bytes > limits.maxBytes) break;
    items.push_back(colour.name);
    indices.push_back(i);
    listed.push_back(colour);
  }
  return indices;
}
