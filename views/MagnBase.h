#pragma once
// The magnifier: the roam-image pixels around the pointer, each shown as a
// cell of the pane, with the pixel under the pointer framed in red and the
// measuring mark, the selections, the duplex seams, the guides and a line
// being dragged drawn over them. CMagnBase does the geometry and the
// drawing order and declares the drawing primitives; a view on the toolkit
// implements them (CMagnView). The roam pane gathers the source pixels and
// calls Update whenever the pointer or the view changes.

#include <cstdint>
#include <optional>

#include "foundation/Bitmap.h"
#include "foundation/SelectionSets.h"
#include "views/RoamTypes.h"

// What the magnifier shows over its source pixels.
struct MagnifierMark {
  ImageRect rect;          // start (left, top) and end (right, bottom) points
  bool handles = false;    // the mark's handles are shown: its end cell too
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

// A rectangle of pane pixels, right and bottom exclusive.
struct MagnCell {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const MagnCell&) const = default;
};

// The source enlarged: source pixel (i, j) covers the pane pixels from
// (left + i x cellWidth, top + j x cellHeight), cellWidth x cellHeight of
// them. Pane pixels that no source pixel covers stay white.
struct MagnifiedPicture {
  const CBitmap* source = nullptr;
  int32_t left = 0;
  int32_t top = 0;
  int32_t cellWidth = 1;  // one source (tile) pixel
  int32_t cellHeight = 1;
};

// Where roam-image pixels land in a pane of a given size.
class MagnifierGeometry {
 public:
  MagnifierGeometry(ViewSize frame, ViewSize source, int32_t magnification, int32_t centreX,
                    int32_t centreY);

  // One roam-image pixel: at least 1 x 1 however small the pane.
  int32_t CellWidth() const { return cw_; }
  int32_t CellHeight() const { return ch_; }
  // The tile pixel under the pointer (magnification x cell size).
  MagnCell CentreCell() const { return centre_; }
  // The cell of a roam-image point, as the centre cell moved by whole
  // tile pixels (the point is expected on the centres' grid).
  MagnCell CellOf(int32_t x, int32_t y) const;
  // The pane column and row through the middle of a roam-image point.
  int64_t ColumnOf(int64_t x) const;
  int64_t RowOf(int64_t y) const;
  // The source placed so that the tile pixel under the pointer fills the
  // centre cell.
  MagnifiedPicture Picture(const CBitmap& source) const;

 private:
  ViewSize frame_;
  ViewSize source_;
  int32_t t_ = 1;
  int32_t cx_ = 0;
  int32_t cy_ = 0;
  int32_t cw_ = 1;
  int32_t ch_ = 1;
  MagnCell centre_;
};

class CMagnBase {
 public:
  CMagnBase() = default;
  virtual ~CMagnBase() = default;
  CMagnBase(const CMagnBase&) = delete;
  CMagnBase& operator=(const CMagnBase&) = delete;

  virtual bool IsVisible() = 0;

  // Draws the source and everything over it.
  void Update(const MagnifierFeed& feed);
  // Erases the pane white (the pointer left the page, or the pane was
  // uncovered): it stays white until the next Update.
  void Clear();

 protected:
  // ---- Primitives ----
  // The enlarged source over the whole frame (white where it has none).
  virtual void DrawMagnified(const MagnifiedPicture& picture) = 0;
  virtual void EraseWhite() = 0;
  // On: focus the pane and reset the pen (copy mode, solid, black);
  // off: release the focus and show what was drawn.
  virtual void FocusDrawing(bool on) = 0;
  virtual ViewSize GetFrameSize() = 0;
  virtual void SetColorRed() = 0;
  virtual void SetColorBlue() = 0;
  virtual void SetColorBlack() = 0;
  virtual void SetPenXor() = 0;
  // Solid, or the dotted pattern anchored at 0, 0.
  virtual void SetPenPattern(bool solid) = 0;
  // Pane pixels; the pen draws both ends of a line.
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;

 private:
  struct Drawing;
  void FrameCell(const Drawing& d, const MagnCell& cell);
  void Line(const Drawing& d, int64_t x0, int64_t y0, int64_t x1, int64_t y1);
  // A full-height line through roam-image column p, and with a duplex width
  // a second one on the second side (p must then lie on the first).
  void DrawVerticalLine(const Drawing& d, int64_t p, int32_t duplexWidth);
  void DrawHorizontalLine(const Drawing& d, int64_t p, int32_t duplexHeight);
  void DrawMark(const Drawing& d, const MagnifierMark& mark);
  void DrawSelections(const Drawing& d, const MagnifierFeed& feed);
  void DrawGuides(const Drawing& d, const GuideList* guides, bool vertical, int32_t duplex);
};
