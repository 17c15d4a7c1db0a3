#pragma once
// CRulerBase: the logic of one of the two rulers beside the roam pane, the
// horizontal one above it and the vertical one at its left. A ruler is
// scaled in the length unit at the current zoom and scrolls with the page:
// ruler and roam-pane image positions coincide along the ruler. It marks the
// pointer with a tick, lets the operator drag the rulers' zero point (the
// origin) and pull guides out into the page.
//
// A ruler value v sits at image pixel round(ppu x v - origin) - 1, where ppu
// is the pixels per length unit; the origin is kept in image pixels. The
// ruler draws only through the primitives below, which a view implements.
//
// CCornerBase is the box where the rulers meet: a single click starts placing
// the origin with a cross hair in the page, a double click resets it.

#include <cstdint>
#include <string>

#include "views/RoamTypes.h"

class CRoamManager;

// What the rulers and the corner box ask of the roam pane (CRoamBase).
class IRulerPane {
 public:
  // A drag left the ruler towards the page: a guide of that direction.
  virtual void StartGuideFromRuler(bool vertical) = 0;
  // The button came up on that drag: the guide is placed where the pointer
  // left it over the page, and dropped when the pointer is off the page.
  virtual void DropGuideFromRuler() = 0;
  virtual void EnterCrossHairMode() = 0;
  virtual void EndCrossHairMode() = 0;
  // Draws or erases the grid (XOR in the cross-hair mode).
  virtual void DrawGrid() = 0;
  virtual void StartCrossHair() = 0;
  virtual void ResetRulerOrigin() = 0;

 protected:
  ~IRulerPane() = default;
};

// What the pointer looks like over a ruler or the corner box.
enum class RulerCursorKind : int32_t {
  kArrow = 0,
  kClosedHand = 2,
  kOpenHand = 3,
  kCornerHover = 9,
  kCross = 10,
};

// Pixels per length unit from pixels per inch.
double PixelsPerUnit(double perInch, LengthUnit unit);

// A resolution the panes can work with: one not above 0 (or not finite)
// counts as 72 pixels per inch, the panes' own default.
double UsableResolution(double perInch);

// The ruler's label step in units for ppu pixels per unit, and how many
// decimals its labels show (0, 1 or 2).
struct RulerStep {
  double major = 1;
  int32_t decimals = 0;
};
RulerStep ComputeRulerStep(double ppu, LengthUnit unit);

class CRulerBase {
 public:
  CRulerBase() = default;
  virtual ~CRulerBase();
  CRulerBase(const CRulerBase&) = delete;
  CRulerBase& operator=(const CRulerBase&) = delete;

  // ---- Called by the roam pane ----
  void Attach(CRoamManager* roam, IRulerPane* pane);
  void Detach();
  void SetUnit(LengthUnit unit);
  // Pixels per inch along the ruler at the current zoom; the origins keep
  // their place on the page.
  void SetResolution(double perInch);
  // The ruler's image is as long as the roam pane's image.
  void SetLength(int32_t pixels);
  // The ruler's own origin (y for the vertical ruler, else x); setting it
  // redraws the revealed area.
  double GetOrigin() const { return vertical_ ? originY_ : originX_; }
  void SetOrigin(double origin);
  void ShowCursorTick(int32_t position);
  void HideCursorTick();
  // Ends a drag's gesture state (sticky, origin or guide drag).
  void ClearFeedback();

  // ---- Events, in image positions of the ruler ----
  void MouseDown(int32_t x, int32_t y);
  void MouseUp(int32_t x, int32_t y, bool control, bool shift, int32_t clicks);
  void MouseMoved(int32_t x, int32_t y, bool control, bool shift);
  void AdjustCursor(int32_t x, int32_t y, bool control, bool shift);
  void MouseLeave() {}
  // Draws the inclusive area of image positions.
  void Draw(int32_t left, int32_t top, int32_t right, int32_t bottom);

  // ---- State ----
  bool IsVertical() const { return vertical_; }
  bool IsAttached() const { return roam_ != nullptr; }
  LengthUnit GetUnit() const { return unit_; }
  double GetResolution() const { return resolution_; }
  bool IsPressed() const { return pressed_; }
  bool IsSticky() const { return sticky_; }
  bool IsOriginDrag() const { return originDrag_; }
  bool IsGuideDrag() const { return guideDrag_; }
  bool IsTickShown() const { return tickShown_; }
  // The image position along the ruler where the pointer's tick is drawn.
  int32_t GetTickPosition() const { return vertical_ ? tickStart_.y : tickStart_.x; }
  IRulerPane* GetPane() const { return pane_; }

  // ---- Primitives, implemented by the view ----
  virtual void ScrollImageTo(int32_t x, int32_t y, bool refresh) = 0;
  virtual ViewSize GetFrameSize() = 0;
  virtual ImageRect GetRevealedRect() = 0;
  virtual ViewSize GetImageSize() = 0;
  virtual void ResizeImage(int32_t width, int32_t height) = 0;
  virtual void Refresh() = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsActive() = 0;
  virtual void EraseWhite(const ImageRect& rect) = 0;
  // on: focus with the normal pen and the ruler's font; else end drawing.
  virtual void FocusDrawing(bool on) = 0;
  virtual void SetPenXor() = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void SetCursorKind(RulerCursorKind kind) = 0;
  virtual void DrawText(const std::string& text) = 0;
  virtual int32_t TextWidth(const std::string& text) = 0;
  virtual int32_t FontAscent() = 0;
  virtual int32_t FontDescent() = 0;

 protected:
  // The view tells once, from its frame, which way the ruler runs.
  void SetVertical(bool vertical) { vertical_ = vertical; }

 private:
  void ClearDragState();
  void DrawTick();

  CRoamManager* roam_ = nullptr;
  IRulerPane* pane_ = nullptr;
  bool vertical_ = false;
  bool tickShown_ = false;
  ImagePoint tickStart_{};
  LengthUnit unit_ = LengthUnit::kInch;
  double resolution_ = 72.0;
  bool pressed_ = false;
  bool sticky_ = false;
  ImagePoint last_{};
  ImagePoint press_{};
  bool originDrag_ = false;
  bool guideDrag_ = false;
  double originX_ = 0;
  double originY_ = 0;
};

class CCornerBase {
 public:
  CCornerBase() = default;
  virtual ~CCornerBase();
  CCornerBase(const CCornerBase&) = delete;
  CCornerBase& operator=(const CCornerBase&) = delete;

  void Attach(CRoamManager* roam, IRulerPane* pane);
  void Detach();
  // The cross-hair mode ended: the box is no longer armed.
  void ClearPressed();

  void MouseDown();
  void MouseUp(int32_t clicks);
  void AdjustCursor();
  void MouseLeave() {}

  bool IsAttached() const { return roam_ != nullptr; }
  bool IsPressed() const { return pressed_; }
  bool IsArmed() const { return armed_; }

  virtual bool IsVisible() = 0;
  virtual bool IsActive() = 0;
  virtual void SetCursorKind(RulerCursorKind kind) = 0;

 private:
  CRoamManager* roam_ = nullptr;
  IRulerPane* pane_ = nullptr;
  bool pressed_ = false;
  bool armed_ = false;
};
