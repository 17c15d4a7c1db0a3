#pragma once
// The values the roam pane exchanges with the core, its view and its
// companion panes: image positions and rectangles, tool codes, cursor kinds,
// guide lists, length units and grid modes.
//
// An image position is a pixel of the displayed image at the current zoom,
// the integer magnification of levels above 100 % included; rectangles are
// inclusive on all four sides.

#include <cstdint>

#include "roam/RoamManager.h"

// Inclusive rectangle of image positions (the engine's tile requests take
// the same).
using ImageRect = TileRect;

struct ImagePoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const ImagePoint&) const = default;
};

// The roam pane's tools. Codes 4 and 15-21 place marks; 15-21 measure.
enum class RoamToolCode : int32_t {
  kNone = 0,
  kRoaming = 2,  // the active tool while a drag roams the page
  kHand = 3,
  kSelection = 4,
  kZoomIn = 5,
  kZoomOut = 6,
  kZoomArea = 7,
  kLastMeasuring = 14,  // a request only, never stored
  kObjectLine = 15,
  kObjectRect = 16,
  kScreenLine = 17,
  kScreenAuto = 18,
  kColor = 19,
  kDensity = 20,
  kBarcode = 21,
};

inline bool IsMarkingTool(RoamToolCode t) {
  const auto c = static_cast<int32_t>(t);
  return c == 4 || (c >= 15 && c <= 21);
}
inline bool IsMeasuringTool(RoamToolCode t) {
  const auto c = static_cast<int32_t>(t);
  return c >= 15 && c <= 21;
}

// What the pointer looks like over the pane; the view maps each to a cursor.
enum class RoamCursorKind : int32_t {
  kArrow = 0,
  kBusy = 1,
  kClosedHand = 2,
  kOpenHand = 3,
  kSelection = 4,
  kZoomIn = 5,
  kZoomOut = 6,
  kZoomArea = 7,
  kZoomLimit = 8,
  kPick = 9,
  kCross = 10,
  kVerticalGuide = 11,
  kHorizontalGuide = 12,
  kMove = 13,
  kObjectLine = 15,
  kObjectRect = 16,
  kScreenLine = 17,
  kScreenAuto = 18,
  kColor = 19,
  kDensity = 20,
  kBarcode = 21,
};

enum class LengthUnit : int32_t {
  kInch = 0,
  kCentimetre = 1,
  kPixel = 2,
  kMillimetre = 3,
  kPoint = 4
};

enum class GridMode : int32_t { kNone = 1, kLines = 2 };

// Guides of one direction, ascending image positions. There is room for 32;
// a new guide is taken only while fewer than 31 are present.
struct GuideList {
  static constexpr int32_t kCapacity = 32;
  static constexpr int32_t kMaxCount = 31;
  bool vertical = false;
  int32_t count = 0;
  double positions[kCapacity] = {};
};

// The geometry changes UpdatePageGeometry is told about, as bits.
enum class GeometryChange : uint32_t {
  kNone = 0,
  kZoom = 1,
  kRotateRight = 2,
  kRotateLeft = 4,
  kMirror = 8,
  kLeaveDuplex = 0x10,
  kCropShift = 0x20,
};
inline constexpr GeometryChange operator|(GeometryChange a, GeometryChange b) {
  return static_cast<GeometryChange>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
inline constexpr bool Has(GeometryChange set, GeometryChange bit) {
  return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bit)) != 0;
}
