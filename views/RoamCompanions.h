#pragma once
// The panes that work beside the roam pane, as far as the roam pane drives
// them: the rulers, the corner box, the tools palette, the position readout,
// the magnifier and the overview panes. The rulers, the corner box, the
// position readout and the tools palette have headers of their own; the
// others are abstract bases here. The pane that implements one is owned by
// its window, the roam pane only holds a plain pointer to it, and every call
// is skipped while that pointer is null.

#include <cstdint>
#include <optional>

#include "foundation/Bitmap.h"
#include "foundation/SelectionSets.h"
#include "views/NavgBase.h"
#include "views/PositionBase.h"
#include "views/RoamTypes.h"
#include "views/RulerBase.h"
#include "views/ToolsBase.h"

class CRoamBase;
class CRoamManager;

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
  // Erases the whole frame white (the pointer left the page).
  virtual void Clear() {}
};
