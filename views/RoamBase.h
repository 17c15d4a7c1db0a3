#pragma once
// CRoamBase: the logic of the roam pane, the large pane that shows the open
// page as a simulated print. It knows nothing of the window system: it keeps
// the view state (tool, mark, guides, selection rectangles, grid, ruler
// origin cross hair), asks the roam engine for display tiles and draws
// everything through the primitives below, which a view implements in its
// own port. It is also the hub of the companion panes (rulers, corner box,
// tools palette, position readout, magnifier, overview panes): it tells them
// about scrolling, zooming, resizing and the pointer.
//
// Every position it stores or receives is an image position (see
// RoamTypes.h). The image is one side of the page, or two sides side by side
// or one above the other when the engine's aspect mode doubles it.
//
// Drawing: Draw paints an update rectangle (tiles, then the overlays);
// overlays that move (guides, cross hair, marks) use the XOR pen, so drawing
// one twice erases it; dashed lines start at multiples of 6 so that partial
// updates continue the pattern.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/SelectionSets.h"
#include "roam/RoamManager.h"
#include "views/RoamCompanions.h"
#include "views/RoamTypes.h"

// What the core hands the pane when a page is shown; any companion may be
// null.
struct RoamAttachment {
  CRoamManager* roam = nullptr;
  CNavgBase* overview1 = nullptr;
  CNavgBase* overview2 = nullptr;
  CMagnBase* magnifier = nullptr;
  CCornerBase* corner = nullptr;
  CRulerBase* horizontalRuler = nullptr;
  CRulerBase* verticalRuler = nullptr;
  CToolsBase* tools = nullptr;
  CPositionBase* position = nullptr;
  int32_t roamSpeed = 1;  // 1 to 3, the factor of drag roaming
  GridMode gridMode = GridMode::kNone;
  float gridSpacing = 0;  // minor step in the length unit; 0 automatic
  LengthUnit lengthUnit = LengthUnit::kInch;
  int32_t rulingUnit = 0;
  int32_t readoutMode = 0;
};

// Minor and major grid steps in the length unit.
struct GridSteps {
  double minor = 0;
  double major = 0;
};
// The steps for ppu pixels per length unit and a spacing (0: automatic).
GridSteps ComputeGridSteps(double ppu, float spacing);

// The centre of the magnified pixel that holds v (m >= 2), else v.
double SnapToMagnifiedPixel(double v, int32_t magnification);

// v rounded down to a multiple of 6 the way dashed lines start.
inline int32_t Floor6(int32_t v) {
  return v / 6 * 6;
}

class CRoamBase : public IRulerPane, public INavgPane {
 public:
  // The magnifier's source is this many pixels a side.
  static constexpr int32_t kMagnifierSide = 33;
  // The Selection Tool adds rectangles while the list holds fewer.
  static constexpr int32_t kMaxSelectionRects = 59;

  CRoamBase();
  virtual ~CRoamBase();
  CRoamBase(const CRoamBase&) = delete;
  CRoamBase& operator=(const CRoamBase&) = delete;

  // ---- Called by the core ----
  void AttachRoamManager(const RoamAttachment& attachment);
  void DetachRoamManager();
  // After the core changed zoom, orientation, duplex layout or crop origin;
  // dx, dy is the crop offset of kCropShift.
  void UpdatePageGeometry(GeometryChange changes, int32_t dx = 0, int32_t dy = 0);
  void SetRoamSpeed(int32_t speed);
  void SetGridMode(GridMode mode, float spacing);

  // ---- Called by the view ----
  void Draw(const ImageRect& area);
  void FrameResized();
  void ImageScrolled(bool refresh);
  void ImageResized();

  // ---- Tools and gestures (RoamTools.cpp) ----
  void SetTool(RoamToolCode tool);
  void SetLastMeasuringTool(RoamToolCode tool) { lastMeasuringTool_ = tool; }
  RoamToolCode GetLastMeasuringTool() const { return lastMeasuringTool_; }
  bool IsApertureTracking() const { return apertureTracking_; }
  // Switching off drops a shown hover aperture square.
  void ToggleApertureTracking();
  void MouseDown(int32_t x, int32_t y, bool control, bool shift);
  void MouseMoved(int32_t x, int32_t y, bool control, bool shift);
  void MouseUp(int32_t x, int32_t y, bool control, bool shift, int32_t clicks);
  void MouseLeft(bool leftPane);
  // A wheel turned with control down: one level in or out, keeping the
  // point under the pointer in place.
  void WheelZoom(int32_t x, int32_t y, bool in);
  void DeleteKey();
  void AdjustCursor(int32_t x, int32_t y, bool control, bool shift);
  void SpendTime();
  void StepMarchingAnts();

  // ---- Marks (RoamMarks.cpp) ----
  // The largest extent of a tool's mark on either axis in page pixels (0:
  // no limit); times the magnification in image positions.
  static int32_t ToolLimit(RoamToolCode tool);
  // The pointer position for (x, y): while a rubber band has a shown mark,
  // control and shift together square a rectangle or snap a line to 7.5
  // degree steps, control alone keeps the end's y, shift alone its x; the
  // limited tools keep within their extent; then snapped to the centre of
  // its magnified pixel.
  struct PointD {
    double x = 0;
    double y = 0;
    bool operator==(const PointD&) const = default;
  };
  PointD ConstrainPoint(int32_t x, int32_t y, bool control, bool shift) const;
  // The end (dx, dy) from the start turned to the nearest 7.5 degree step,
  // its length kept, rounded to whole page pixels at magnification m.
  static PointD ConstrainAngle(double dx, double dy, int32_t m);
  // The mark as whole image pixels: the start floored, the end ceiled; the
  // rectangle tools' sorted and widened to whole magnified pixels.
  ImageRect GetMarkRect() const;
  // A handle of the mark under (x, y): kind 0 a corner (the fixed point is
  // the opposite corner), 1 the centre, 2 to 5 the left, right, top and
  // bottom edges.
  struct HandleHit {
    int32_t kind = 0;
    double fixedX = 0;
    double fixedY = 0;
  };
  std::optional<HandleHit> HitMarkHandle(int32_t x, int32_t y) const;
  bool IsOverMarkHandle(int32_t x, int32_t y) const { return HitMarkHandle(x, y).has_value(); }
  int32_t GetHandle() const { return handle_; }
  bool IsAnalysisRunning() const { return analysisRunning_; }
  bool IsFreeRoam() const { return freeRoam_; }
  bool IsDragging() const { return dragging_; }
  bool IsButtonDown() const { return buttonDown_; }

  // ---- Called by the companion panes ----
  void ScrollToFraction(double fx, double fy) override;
  void SetPendingZoomPoint(int32_t x, int32_t y) override;
  void UpdateMagnifier(bool force) override;
  // Attached and a rectangle is current.
  bool HasCurrentSelection() const override;
  // The current rectangle rounded; false when none is current.
  bool GetCurrentSelectionRect(ImageRect& rect) const override;
  void ReportPageFaults() override { ReportBandFaults(); }

  // ---- Guides, ruler origin and selection rectangles ----
  // (RoamReferences.cpp)
  //
  // From the rulers and the corner box.
  void StartGuideFromRuler(bool vertical) override;
  void DropGuideFromRuler() override;
  void EnterCrossHairMode() override;
  void EndCrossHairMode() override;
  void StartCrossHair() override;
  void ResetRulerOrigin() override;
  // Draws the grid over the revealed page, in XOR while the cross-hair mode
  // runs, so that drawing it twice erases it.
  void DrawGrid() override;
  // The rulers' origins from the cross hair: -(cross + 1), plus the view
  // selection's rounded left and top while it is on.
  void ApplyCrossHairOrigin();
  // The guide within 2 pixels of the point (vertical guides first).
  struct GuideHit {
    bool vertical = false;
    int32_t index = 0;
  };
  std::optional<GuideHit> FindGuideAt(int32_t x, int32_t y) const;
  // Takes a guide (a position within its side) while count + 1 <= 31, after
  // equal positions; draws it unless a neighbour has its integer position.
  // The guide being placed is erased first. False when the list is full.
  bool InsertGuide(double position, bool vertical);
  // Leaves the guide mode, discarding a guide still being placed.
  void EndGuideMode();
  bool IsCrossHairMode() const { return crossHairMode_; }
  bool IsGuideMode() const { return guideMode_; }
  bool IsCrossHairShown() const { return crossHairShown_; }
  ImagePoint GetCrossHair() const { return crossHair_; }
  bool IsDraggedGuideShown() const { return draggedGuideShown_; }
  bool IsDraggedGuideVertical() const { return draggedGuideVertical_; }
  ImagePoint GetDraggedGuide() const { return draggedGuide_; }

  // Current index + 1; 0 when none is current.
  int32_t GetCurrentSelectionNumber() const;
  // The current rectangle, or the first when none is current; false when
  // the list is empty.
  bool GetCurrentSelectionRect(double& left, double& top, double& right, double& bottom) const;
  // Makes rectangle n (from 1) current, or deselects it when it is current
  // (false). Refused (false) while the cross-hair or guide mode waits for a
  // click, while a marking tool's rubber band runs, and for n outside the
  // list.
  bool SelectSelection(int32_t n);
  // The selection sets the core keeps: rectangles stored in orientation 0
  // at the resolution they were drawn at. Loading scales them to the page's
  // resolution and turns them into its orientation (null empties the list);
  // nothing is drawn. Saving gives the rectangles and the resolution.
  void LoadSelectionSet(const SelectionRectList* list, double xResolution, double yResolution);
  void SaveSelectionSet(SelectionRectList& list, double& xResolution, double& yResolution);
  // Maps every rectangle of the list by the table row of orientation code
  // o over the page at the current zoom; saving, a quarter turn maps onto
  // the turned page's size.
  void TransformSelectionList(int32_t o, SelectionRectList& list, bool saving);

  // ---- State ----
  CRoamManager* GetRoamManager() const { return roam_; }
  bool IsAttached() const { return roam_ != nullptr; }
  RoamToolCode GetSelectedTool() const { return selectedTool_; }
  RoamToolCode GetActiveTool() const { return activeTool_; }
  int32_t GetRoamSpeed() const { return roamSpeed_; }
  GridMode GetGridMode() const { return gridMode_; }
  float GetGridSpacing() const { return gridSpacing_; }
  LengthUnit GetLengthUnit() const { return lengthUnit_; }
  ViewSize GetSideSize() const { return side_; }
  ViewResolution GetSelectionResolution() const { return selectionResolution_; }
  const SelectionRectList& GetSelection() const { return selection_; }
  SelectionRectList& Selection() { return selection_; }
  const GuideList& GetVerticalGuides() const { return verticalGuides_; }
  const GuideList& GetHorizontalGuides() const { return horizontalGuides_; }
  // Guides are kept ascending; false when the list is full (31 guides).
  bool AddGuide(bool vertical, double position);
  const CBitmap& GetMagnifierSource() const { return magnifierSource_; }

  // The ruler-origin cross hair (-1, -1: none).
  void ShowCrossHair(int32_t x, int32_t y);
  void HideCrossHair();
  void SetCrossHairMode(bool on) { crossHairMode_ = on; }
  // The guide being placed.
  void ShowDraggedGuide(bool vertical, int32_t position);
  void HideDraggedGuide() { draggedGuideShown_ = false; }

  // Pointer, press and mark positions, carried through geometry changes.
  struct PointerState {
    ImagePoint press{};
    ImagePoint anchor{};
    ImagePoint last{};
    double x = 0;  // the constrained and snapped pointer position
    double y = 0;
    bool inside = false;
  };
  const PointerState& GetPointer() const { return pointer_; }
  void SetPointer(const PointerState& p) { pointer_ = p; }
  struct Mark {
    bool shown = false;
    bool finished = false;
    bool user = false;
    bool rubberBand = false;
    double startX = 0, startY = 0, endX = 0, endY = 0;
  };
  const Mark& GetMark() const { return mark_; }
  void SetMark(const Mark& m) { mark_ = m; }

  // ---- Primitives, implemented by the view ----
  void Refresh() override = 0;
  virtual ViewSize GetFrameSize() = 0;
  virtual ImageRect GetRevealedRect() = 0;
  virtual ViewSize GetImageSize() = 0;
  virtual void ResizeImageAndScroll(int32_t width, int32_t height, int32_t x, int32_t y) = 0;
  virtual ImagePoint GetScrollPosition() = 0;
  virtual void ScrollImageTo(int32_t x, int32_t y, bool refresh) = 0;
  // A tile's pixels enlarged by factor with its top left at its origin.
  virtual void DrawTile(const CBitmap& tile, int32_t factor) = 0;
  virtual void EraseWhite(const ImageRect& rect) = 0;
  virtual void EraseRed(const ImageRect& rect) = 0;
  virtual void EraseOrange(const ImageRect& rect) = 0;
  virtual void EmptyHook() = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsActive() = 0;
  virtual void SetMarchingAnts(bool on, bool direction) = 0;
  virtual void RotateAntsPattern() = 0;
  // begin: focus the port with the normal pen; else end drawing.
  virtual void FocusDrawing(bool begin) = 0;
  virtual void SetPenCopy() = 0;
  virtual void SetPenXor() = 0;
  // solid: black; else the fixed dash pattern.
  virtual void SetPenPattern(bool solid) = 0;
  virtual void SetAntsPattern(int32_t x, int32_t y) = 0;
  virtual void SetColorRed() = 0;
  virtual void SetColorBlue() = 0;
  virtual void SetColorGreen() = 0;
  virtual void SetColorBlack() = 0;
  virtual void SetColorWhite() = 0;
  virtual void SetColorGrey() = 0;
  virtual void SetColorLightGrey() = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void FrameCircle(int32_t x, int32_t y, int32_t radius) = 0;
  virtual void DrawText(const std::string& text) = 0;
  virtual int32_t TextWidth(const std::string& text) = 0;
  virtual int32_t FontAscent() = 0;
  virtual int32_t FontDescent() = 0;
  virtual void SetCursorKind(RoamCursorKind kind) = 0;
  virtual void RequestZoomLevel(int32_t level) = 0;
  virtual void NotifySelectionChanged() = 0;
  virtual void RequestZoomIn() = 0;
  virtual void RequestZoomOut() = 0;

 protected:
  // Overlays of Draw, each drawing on its own.
  void DrawGridLines(const ImageRect& area, bool horizontal);
  void DrawGuides(const ImageRect& area);
  void DrawDraggedGuide(bool solid);
  void DrawSelectionRects(const ImageRect& area);
  void DrawCurrentSelection(const ImageRect& area);
  void DrawSelectionLabel(int32_t index, int32_t l, int32_t t, int32_t r, int32_t b, bool tall);
  void DrawCrossHair();
  void DrawToolOverlay();
  // The Zoom Area Tool's rectangle from the anchor to the last point (XOR).
  void DrawZoomRubberBand();
  // One guide at integer position v over the area, on both sides of a
  // doubled image.
  void DrawGuide(bool vertical, int32_t v, const ImageRect& area);
  // The pixel a guide position is drawn on.
  int32_t GuidePixel(double position) const;

  // The companions.
  void SyncOverviewScroll(bool refresh);
  void SyncOverviewView();
  void SyncOverviewGeometry();
  void ResetToolReadout(int32_t mode);
  // A measurement refused because a file of the page is lost: the readout
  // is cleared rather than left showing figures of what is gone.
  void ClearReadoutOfLostPage();
  void UpdateMeasurement();

  // The geometry before and after a change: a point on the second side of
  // the old image keeps to the second side of the new one while the image
  // stays doubled.
  struct SideMap {
    ViewSize oldSide;
    ViewSize oldImage;
    ViewSize newSide;
    bool doubledX = false;
    bool doubledY = false;
  };
  SideMap CurrentSideMap();
  // The geometry update's transforms of the stored positions.
  void RotateRightPoints(const SideMap& map);
  void RotateLeftPoints(const SideMap& map);
  void MirrorPoints(const SideMap& map);
  void LeaveDuplexPoints(const SideMap& map);
  void ShiftPoints(const SideMap& map, int32_t dx, int32_t dy);

 private:
  void ResetViewState();
  void ForgetCompanions();
  ViewSize EnginePageSize(bool doubled) const;
  ImageRect PageClippedRevealed();
  OverviewViewState CurrentViewState();
  int32_t Magnification() const;
  double Snap(double v) const { return SnapToMagnifiedPixel(v, Magnification()); }
  void DropMark();
  // Erases a shown mark and drops it.
  void EraseAndDropMark();
  // The gestures' parts (RoamTools.cpp, RoamMarks.cpp).
  void RoamBy(int32_t x, int32_t y, bool control, bool shift);
  void TrackZoomRectangle(int32_t x, int32_t y);
  void MoveMarkHandle(int32_t x, int32_t y);
  void TrackMarkingTool(int32_t x, int32_t y, bool control, bool shift);
  void TrackAperture();
  void FinishMark(bool control, bool shift);
  bool GrabMarkHandle(int32_t x, int32_t y, bool control, bool shift);
  void BeginHandleEdit(const HandleHit& hit, bool control, bool shift);
  bool PickGuide(int32_t x, int32_t y);
  bool ClickSelection(int32_t x, int32_t y, bool control, bool shift);
  void ClickZoom(bool control);
  void ZoomToArea();
  void StartMark();
  void StartAnts();
  bool RectangleTool() const;
  // The mark's point that follows the pointer under a rubber band: the end,
  // or the edge of handles 2 to 5.
  void FollowPointer(double x, double y);
  ImageRect MarkRectOf(const Mark& mark, RoamToolCode tool) const;
  std::optional<HandleHit> HitHandleOf(const Mark& mark, RoamToolCode tool, int32_t x,
                                       int32_t y) const;
  void DrawRectangleMark(const ImageRect& r);
  void DrawLineMark(const ImageRect& r);
  void DrawOutline(const ImageRect& r);
  // The automatic screen analysis's progress lines; focus: on its own.
  void DrawAnalysisMarker(bool focus = true);
  void ShowScreenMeasurement();
  void RefreshThumbnails();
  int32_t ZoomLevel() const;
  bool AtCoarsestLevel() const;
  RoamCursorKind CursorFor(int32_t x, int32_t y, bool control);
  // Drops a mark unless it is a finished mark of the operator's.
  void DropUnfinishedMark();
  // The rulers' origins into savedRulerOrigins_ and back.
  void SaveRulerOrigins();
  void RestoreRulerOrigins();
  void ClearRulerFeedback();
  // The guide and cross-hair gestures of the pane's own events; true when
  // the event was theirs.
  bool MoveReference(int32_t x, int32_t y);
  bool ReleaseReference();
  // Inserts the guide being placed into its list, within its side.
  void PlaceDraggedGuide();
  void TellResolution(const ViewResolution& r);
  void SetRulerLengths();
  // t maps a position within its side; the side's offsets are taken off
  // and put back by map.
  template <class Transform>
  static void MapPoint(const SideMap& map, double& x, double& y, Transform t);
  template <class Transform>
  void TransformPoints(const SideMap& map, Transform t);
  void TakeResolutionUnscaled();
  ViewSize PageSizeAfterChange() const;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  void DrawSelectionEdges(int32_t l, int32_t t, int32_t r, int32_t b, const ImageRect& area);
  // After a drawing the engine could not finish, or copies it could not
  // make: the errors the shown pages recorded while their bands were read
  // (data that cannot be decoded), each shown once, deferred, as the
  // Viewer's other refusals.
  void ReportBandFaults();

  CRoamManager* roam_ = nullptr;
  // The texts ReportBandFaults has shown (the latest few).
  std::vector<std::string> reportedFaults_;
  ViewSize previousSide_;
  ViewSize side_;
  CNavgBase* overviews_[2] = {nullptr, nullptr};
  CMagnBase* magnifier_ = nullptr;
  CBitmap magnifierSource_;
  CRulerBase* rulers_[2] = {nullptr, nullptr};  // horizontal, vertical
  CCornerBase* corner_ = nullptr;
  CToolsBase* tools_ = nullptr;
  CPositionBase* position_ = nullptr;
  int32_t roamSpeed_ = 1;
  RoamToolCode selectedTool_ = RoamToolCode::kHand;
  RoamToolCode activeTool_ = RoamToolCode::kHand;
  RoamToolCode lastMeasuringTool_ = RoamToolCode::kNone;
  bool apertureTracking_ = true;
  bool buttonDown_ = false;
  bool released_ = false;
  bool freeRoam_ = false;
  int64_t pressTicks_ = 0;
  bool dragging_ = false;
  PointerState pointer_;
  Mark mark_;
  bool crossHairShown_ = false;
  ImagePoint crossHair_{-1, -1};
  double savedRulerOrigins_[2] = {0, 0};
  bool draggedGuideShown_ = false;
  bool draggedGuideVertical_ = false;
  ImagePoint draggedGuide_{};
  GuideList verticalGuides_{.vertical = true};
  GuideList horizontalGuides_{.vertical = false};
  SelectionRectList selection_;
  ViewResolution selectionResolution_;
  LengthUnit lengthUnit_ = LengthUnit::kInch;
  bool zoomPointPending_ = false;
  int32_t handle_ = 0;
  bool crossHairMode_ = false;
  bool guideMode_ = false;
  bool analysisRunning_ = false;
  int32_t analysisMarker_ = 0;
  GridMode gridMode_ = GridMode::kNone;
  float gridSpacing_ = 0;
  bool magnifierRefresh_ = true;
  double magnifierCentre_[2] = {0, 0};
};
