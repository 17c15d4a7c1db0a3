#pragma once
// The status record and the window placements of the logged-in user.
//
// CStatusRecord ("VTStatus.data", one 488-byte record) holds the display
// options of the page view, which palettes are shown, the chosen data sets,
// the ink-limit and paper colours and a few numbers. The core changes one
// field at a time and the record is saved after every change. On load a
// stored value replaces the default only when it passes the check of its
// field; a record with another tag is ignored whole.
//
// CWindowSettings ("VTWindows.data") holds the position, size and zoom state
// of eleven windows and the placement of six tool bars.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

class CDataBase;

inline constexpr size_t kStatusStoredSize = 488;
inline constexpr size_t kWindowPlacementStoredSize = 28;
inline constexpr size_t kToolBarPlacementStoredSize = 20;

// A colour kept in the status record in the 100-byte form of the colour
// library's named colours: signature 0x434C0003, id, name (64), alias (16),
// then red, green and blue as floats at 88, 92 and 96. The status record
// keeps the bytes whole and only looks at the three components.
struct SStatusColor {
  static constexpr size_t kSize = 100;
  std::array<uint8_t, kSize> bytes{};

  // A new named colour (id -1, no name) with these components.
  static SStatusColor Make(float red, float green, float blue);
  float Red() const;
  float Green() const;
  float Blue() const;
  // Every component within 0 to 1.
  bool HasValidComponents() const;
};

// The 32-bit fields of the status record, named by their offset.
enum StatusField : int32_t {
  kStatusNegative = 4,             // 1 off, 2 on
  kStatusBlackHalf = 8,            // 1 off, 2 on
  kStatusAllHalf = 12,             // 1 off, 3 on
  kStatusGrey = 16,                // 1 off, 2 on
  kStatusInkLimitOverlay = 20,     // 1 off, 2 on
  kStatusDotGainApplied = 24,      // 1 on, 2 off
  kStatusDotGainWindow = 28,       // 1 shown, 2 hidden
  kStatusDotGainSet = 32,          // index
  kStatusToneCurvesApplied = 36,   // 1 on, 2 off
  kStatusToneCurveWindow = 40,     // 1 shown, 2 hidden
  kStatusToneCurveSet = 44,        // index
  kStatusSelectionSet = 48,        // index
  kStatusSelectionWindow = 52,     // 1 shown, 2 hidden
  kStatusSeparationCompare = 56,   // 1 on, 2 off
  kStatusGamutWarning = 60,        // 1 on, 2 off
  kStatusDuplexWindow = 64,        // 1 shown, 2 hidden
  kStatusBackMirror = 68,          // 1 horizontal, 5 vertical
  kStatusSquarePixels = 72,        // 1 on, 2 off
  kStatusAspectMode = 76,          // 1 as stored, 2 double width, 3 double height
  kStatusRoamSpeed = 80,           // 1 to 3
  kStatusOrientation = 84,         // 0 to 7
  kStatusSpectralWindow = 88,      // 1 shown, 2 hidden
  kStatusPaperReadingWindow = 92,  // 1 shown, 2 hidden
  kStatusSpectralSet = 96,         // index
  kStatusLightSourceWindow = 100,  // 1 shown, 2 hidden
  kStatusLightSourceSet = 104,     // index
  kStatusInfoTabs = 108,           // 1 shown, 2 hidden
  kStatusToolsWindow = 112,        // 1 shown, 2 hidden
  kStatusMagnifierWindow = 116,    // 1 shown, 2 hidden
  kStatusPageList = 120,           // 1 shown, 2 hidden
  kStatusSeparationsWindow = 124,  // 1 shown, 2 hidden
  kStatusRulers = 128,             // 2 shown, 1 hidden
  kStatusGridMode = 132,           // 1 no grid, 2 grid lines
  kStatusSidePanel = 136,          // 2 shown, 1 hidden
  kStatusHoldMode = 140,           // 0 not a RIP input, 1 off, 2 on; never loaded
  kStatusJobSortOrder = 144,       // 1 to 3
  kStatusUnused476 = 476,
  kStatusUnused480 = 480,
};

enum StatusColorField : int32_t {
  kStatusInkLimit1Color = 164,
  kStatusInkLimit2Color = 268,
  kStatusPaperColor = 368,
};

class CStatusRecord {
 public:
  static constexpr uint32_t kTag = 0x534D0004;  // "SM", version 4

  CStatusRecord();

  // Sets the store and loads.
  void Attach(CDataBase* store);
  // Takes every stored value that passes its check; a missing record or one
  // with another tag changes nothing. Always true.
  bool Load();
  // WriteStatus when a store is attached, else true.
  bool Save();

  int32_t GetValue(StatusField field) const;
  // Stores the value and saves.
  bool SetValue(StatusField field, int32_t value);

  float GetGridSpacing() const { return gridSpacing_; }
  // Clamped to 0 to 999, then saved.
  bool SetGridSpacing(float spacing);
  uint32_t GetInkLimit1() const { return inkLimit1_; }
  bool SetInkLimit1(uint32_t percent);
  uint32_t GetInkLimit2() const { return inkLimit2_; }
  bool SetInkLimit2(uint32_t percent);
  float GetDensityScale() const { return densityScale_; }
  bool SetDensityScale(float scale);
  uint32_t GetAperture() const { return aperture_; }
  bool SetAperture(uint32_t pixels);
  const SStatusColor& GetColor(StatusColorField field) const;
  bool SetColor(StatusColorField field, const SStatusColor& color);

  void ToRecord(std::span<uint8_t, kStatusStoredSize> bytes) const;

 private:
  CDataBase* store_ = nullptr;
  int32_t ints_[kStatusStoredSize / 4] = {};  // indexed by offset / 4
  float gridSpacing_ = 0.0f;
  uint32_t inkLimit1_ = 280;
  SStatusColor inkLimit1Color_;
  uint32_t inkLimit2_ = 1;
  SStatusColor inkLimit2Color_;
  SStatusColor paperColor_;
  float densityScale_ = 0.25f;
  uint32_t aperture_ = 2;
};

// Window numbers.
enum WindowNumber : int32_t {
  kMainWindow = 0,
  kNavigatorWindow = 1,
  kToolsWindow = 2,
  kMagnifierWindow = 3,
  kDotGainWindow = 4,
  kDuplexWindow = 5,
  kSelectionWindow = 6,
  kToneCurveWindow = 7,
  kSeparationsWindow = 8,
  kSpectralWindow = 9,
  kLightSourceWindow = 10,
};
inline constexpr int32_t kWindowCount = 11;
inline constexpr int32_t kToolBarCount = 6;

// Capability mask bits and stored parts.
inline constexpr int32_t kPlacementSizeAllowed = 0x2;
inline constexpr int32_t kPlacementZoomAllowed = 0x10;
inline constexpr int32_t kPlacedPosition = 0x1;
inline constexpr int32_t kPlacedSize = 0x2;
inline constexpr int32_t kPlacedZoom = 0x4;

struct WindowPlacement {
  int32_t mask = 0;         // what may be restored
  int32_t storedParts = 0;  // kPlaced... bits
  int32_t zoomState = 0;    // non-zero: zoomed
  int32_t left = 0;         // global coordinates
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;

  void ToRecord(std::span<uint8_t, kWindowPlacementStoredSize> bytes) const;
  void FromRecord(std::span<const uint8_t, kWindowPlacementStoredSize> bytes);
};

struct ToolBarPlacement {
  uint8_t stored = 0;    // 1 once a placement was written
  uint8_t autoDock = 0;  // 1 until the operator drags the docked bar
  int32_t floatingLeft = 0;
  int32_t floatingTop = 0;
  int32_t dockedX = 0;
  uint8_t floating = 0;  // the floating window is shown instead of the bar
  uint8_t hidden = 0;    // neither is shown

  // Floating and hidden bytes and the three coordinates are equal (the
  // automatic-docking byte takes no part).
  bool SamePlace(const ToolBarPlacement& other) const;
  void ToRecord(std::span<uint8_t, kToolBarPlacementStoredSize> bytes) const;
  void FromRecord(std::span<const uint8_t, kToolBarPlacementStoredSize> bytes);
};

class CWindowSettings {
 public:
  CWindowSettings();

  // Sets the store and loads.
  void Attach(CDataBase* store);
  // Merges every stored window placement and takes every stored tool-bar
  // placement that differs. False without a store.
  bool Load();
  // Writes every window and tool-bar entry; false without a store and at the
  // first failure.
  bool Save();

  bool GetPlacement(int32_t n, WindowPlacement* out) const;
  bool GetToolBarPlacement(int32_t n, ToolBarPlacement* out) const;
  // Merges and saves when something changed. True for n out of range, a mask
  // that differs and when nothing changed; else the result of Save.
  bool SetPlacement(int32_t n, const WindowPlacement& placement);
  bool SetToolBarPlacement(int32_t n, const ToolBarPlacement& placement);
  // The same merges without saving; true when something changed.
  bool MergePlacement(int32_t n, const WindowPlacement& placement);
  bool MergeToolBarPlacement(int32_t n, const ToolBarPlacement& placement);

 private:
  CDataBase* store_ = nullptr;
  WindowPlacement windows_[kWindowCount];
  ToolBarPlacement toolBars_[kToolBarCount];
};
