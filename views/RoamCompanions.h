#pragma once
// The panes that work beside the roam pane, as far as the roam pane drives
// them: the rulers, the corner box, the tools palette, the position readout,
// the magnifier and the overview panes. Each is an abstract base; the pane
// that implements one is owned by its window, the roam pane only holds a
// plain pointer to it, and every call is skipped while that pointer is null.

#include <cstdint>
#include <optional>

#include "foundation/Bitmap.h"
#include "foundation/SelectionSets.h"
#include "views/RoamTypes.h"
#include "views/ToolsBase.h"

class CRoamBase;
class CRoamManager;

class CRulerBase {
 public:
  virtual ~CRulerBase() = default;
  virtual void Attach(CRoamManager* roam, CRoamBase* pane) = 0;
  virtual void Detach() = 0;
  virtual void SetUnit(LengthUnit unit) = 0;
  // Pixels per inch along the ruler at the current zoom.
  virtual void SetResolution(double resolution) = 0;
  // The ruler's image is as long as the roam pane's image.
  virtual void SetLength(int32_t pixels) = 0;
  virtual double GetOrigin() = 0;
  virtual void SetOrigin(double origin) = 0;
  virtual void ScrollImageTo(int32_t x, int32_t y, bool refresh) = 0;
  virtual void ShowCursorTick(int32_t position) = 0;
  virtual void HideCursorTick() = 0;
};

class CCornerBase {
 public:
  virtual ~CCornerBase() = default;
  virtual void Attach(CRoamManager* roam, CRoamBase* pane) = 0;
  virtual void Detach() = 0;
};

class CPositionBase {
 public:
  virtual ~CPositionBase() = default;
  virtual void SetUnit(LengthUnit unit) = 0;
  virtual void SetResolution(double x, double y) = 0;
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual void Clear() = 0;
};

// What the magnifier shows over its source pixels.
struct MagnifierMark {
  ImageRect rect;
  bool handles = false;    // the mark's handles are shown
  bool rectangle = false;  // a rectangle tool's mark (else a line)
  bool selection = false;  // the Selection Tool's mark
};

struct MagnifierFeed {
  // 33 x 33 packed pixels around (centreX, centreY); at magnification m
  // only the first 33 / m pixels of a row and rows are page pixels.
  const CBitmap* source = nullptr;
  int32_t magnification = 1;
  int32_t centreX = 0;
  int32_t centreY = 0;
  std::optional<MagnifierMark> mark;
  const GuideList* verticalGuides = nullptr;
  int32_t draggedX = -1;  // a guide being placed or the cross hair; -1 none
  const GuideList* horizontalGuides = nullptr;
  int32_t draggedY = -1;
  const SelectionRectList* selection = nullptr;
  bool showSelection = false;
  bool currentSelectionOnly = false;
  // Where the second side starts (0: one side in that direction).
  int32_t duplexOffsetX = 0;
  int32_t duplexOffsetY = 0;
};

class CMagnBase {
 public:
  virtual ~CMagnBase() = default;
  virtual bool IsVisible() = 0;
  virtual void Update(const MagnifierFeed& feed) = 0;
};

// The roam pane's frame against its image, as the overview panes follow it.
struct OverviewGeometry {
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  bool operator==(const OverviewGeometry&) const = default;
};
struct OverviewViewState {
  int32_t scrollX = 0;
  int32_t scrollY = 0;
  int32_t viewWidth = 0;
  int32_t viewHeight = 0;
  int32_t rangeX = 0;  // image width - frame width
  int32_t rangeY = 0;
  bool operator==(const OverviewViewState&) const = default;
};

class CNavgBase {
 public:
  virtual ~CNavgBase() = default;
  virtual void Attach(CRoamManager* roam, CRoamBase* pane) = 0;
  virtual void Detach() = 0;
  virtual void RefreshThumbnail() = 0;
  virtual void SetGeometry(const OverviewGeometry& geometry, const OverviewViewState& view) = 0;
  virtual void SetViewRect(const OverviewViewState& view, bool redraw) = 0;
  virtual void SyncViewRect(const OverviewViewState& view) = 0;
};
