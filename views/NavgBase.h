#pragma once
// CNavgBase: the logic of an overview pane. It shows the whole open page as a
// thumbnail with a frame around the part the roam pane shows; dragging the
// frame's handle scrolls the roam pane, a click centres it on the clicked
// point and a dragged rectangle zooms it. It also drives the engine's
// background making of the reduced copies from idle time, builds the
// thumbnail from them, shows the progress with a red line across the
// thumbnail and reports progress, page changes and the end of a run as
// notifications.
//
// Positions are thumbnail pixels; drawing positions get the view-selection
// border added (10 pixels while the roam pane shows only a selection, else
// 0) and pointer positions have it taken off. Rectangles here are half open
// (right and bottom excluded). The pane draws only through the primitives
// below, which a view implements in its own port.

#include <cstdint>
#include <memory>

#include "foundation/Bitmap.h"
#include "roam/RoamManager.h"
#include "views/RoamTypes.h"

// What the overview panes ask of the roam pane (CRoamBase).
class INavgPane {
 public:
  // Scrolls so that the point at these fractions of the image is centred.
  virtual void ScrollToFraction(double fx, double fy) = 0;
  // The image point a coming zoom keeps in place.
  virtual void SetPendingZoomPoint(int32_t x, int32_t y) = 0;
  virtual void UpdateMagnifier(bool force) = 0;
  virtual void Refresh() = 0;
  // Attached and a rectangle is current.
  virtual bool HasCurrentSelection() const = 0;
  // The current rectangle rounded; false when none is current.
  virtual bool GetCurrentSelectionRect(ImageRect& rect) const = 0;
  // The copies the overview is made from failed: the causes the shown
  // pages recorded (the page and the reader's words) are reported.
  virtual void ReportPageFaults() = 0;

 protected:
  ~INavgPane() = default;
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

// A half-open rectangle of pane or thumbnail pixels.
struct NavgRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const NavgRect&) const = default;
  bool IsEmpty() const { return right <= left || bottom <= top; }
  NavgRect Offset(int32_t d) const { return {left + d, top + d, right + d, bottom + d}; }
  NavgRect Intersect(const NavgRect& o) const;
};

// What the pointer looks like over an overview pane.
enum class NavgCursorKind : int32_t {
  kCross = 0,
  kOpenHand = 1,
  kClosedHand = 2,
  kArrow = 3,
};

// What one background step of the engine reported.
enum class NavgStepStatus : int32_t {
  kIdle = 0,
  kRunStarted = 1,
  kRunning = 2,
  kRowsReady = 3,  // new rows of the reduction the overview is made from
  kNothingNew = 4,
  kRunEndedViewChanged = 5,
  kRunEnded = 6,
  kFailed = 7,
  // Every copy is being written on a worker and nothing was new: the step
  // slept until a run ended (a frame at most), and the slice ends.
  kWaiting = 8,
};

class CNavgBase {
 public:
  static constexpr int32_t kSelectionBorder = 10;
  // The longest sleep of a background step while the copy workers write: a
  // frame, so that events wait no longer than that.
  static constexpr int64_t kWorkerWaitMilliseconds = 16;
  static constexpr int32_t kMinimumFrame = 6;
  static constexpr int32_t kHandleRadius = 5;
  // A drag starts past 1 pixel after this many ticks, or past kDragDistance.
  static constexpr int64_t kDragTicks = 30;
  static constexpr int32_t kDragDistance = 7;

  CNavgBase();
  virtual ~CNavgBase();
  CNavgBase(const CNavgBase&) = delete;
  CNavgBase& operator=(const CNavgBase&) = delete;

  // ---- Called by the roam pane ----
  void Attach(CRoamManager* roam, INavgPane* pane);
  void Detach();
  void RefreshThumbnail();
  void SetGeometry(const OverviewGeometry& geometry, const OverviewViewState& view);
  void SetViewRect(const OverviewViewState& view, bool redraw);
  void SyncViewRect(const OverviewViewState& view);

  // ---- Called by the view ----
  // Draws an update area in pane pixels; the port is focused already.
  void Draw(const NavgRect& area);
  void Relayout();
  void MouseDown(int32_t x, int32_t y);
  void MouseMoved(int32_t x, int32_t y);
  void MouseUp(int32_t x, int32_t y, int32_t clicks);
  // (-1, -1) when the pointer left the pane.
  void AdjustCursor(int32_t x, int32_t y);
  // One background step; true while there is more to do. The primary pane
  // (the main window's) also refreshes the roam pane at the end of a run.
  bool IdleStep(bool primary);

  // ---- State ----
  bool IsAttached() const { return roam_ != nullptr; }
  CRoamManager* GetRoamManager() const { return roam_; }
  // The visible part of the roam pane in thumbnail pixels.
  NavgRect GetFrame() const { return frame_; }
  int32_t GetThumbnailWidth() const { return thumbWidth_; }
  int32_t GetThumbnailHeight() const { return thumbHeight_; }
  double GetScale() const { return scale_; }
  const CBitmap* GetThumbnail() const { return thumbnail_.get(); }
  bool IsThumbnailReady() const { return thumbnailReady_; }
  bool IsBuilding() const { return building_; }
  bool IsZoomRectShown() const { return zoomRectShown_; }
  bool IsHandleDrag() const { return handleDrag_; }
  bool IsProgressLineDrawn() const { return progressDrawn_; }
  int32_t GetProgressRow() const { return progressRow_; }
  int32_t Border() const;

  // ---- Primitives, implemented by the view ----
  virtual ViewSize GetFrameSize() = 0;
  virtual NavgRect GetRevealedRect() = 0;
  virtual void ResizeImage(int32_t width, int32_t height) = 0;
  // The whole source scaled into the whole destination (32-bit pixels),
  // each source pixel weighing the page pixels it stands for.
  virtual void ScaleBitmap(const CBitmap& source, CBitmap& destination,
                           const PictureWeights& weights) = 0;
  virtual void InvalidateThumbnail() = 0;
  virtual void DrawThumbnail(const CBitmap& bitmap, const NavgRect& source,
                             const NavgRect& destination) = 0;
  virtual void EraseWhite(const NavgRect& rect) = 0;
  virtual void EraseRed(const NavgRect& rect) = 0;
  virtual bool IsVisible() = 0;
  virtual bool IsActive() = 0;
  virtual void FocusDrawing(bool on) = 0;
  virtual void SetPenCopy() = 0;
  virtual void SetPenXor() = 0;
  // solid: black; else the dotted pattern.
  virtual void SetPenPattern(bool solid) = 0;
  virtual void SetColorRed() = 0;
  virtual void SetColorGreen() = 0;
  virtual void SetColorBlue() = 0;
  virtual void SetColorBlack() = 0;
  virtual void SetColorWhite() = 0;
  virtual void MoveTo(int32_t x, int32_t y) = 0;
  virtual void LineTo(int32_t x, int32_t y) = 0;
  virtual void SetCursorKind(NavgCursorKind kind) = 0;
  virtual void NotifyStatusLamp() = 0;
  virtual void StartIdling() = 0;
  virtual void StopIdling(bool when) = 0;
  virtual void NotifyPagesChanged() = 0;
  virtual void RequestZoomLevel(int32_t level) = 0;
  virtual void BeginProgress() = 0;
  virtual void SetProgress(int32_t done, int32_t total) = 0;
  virtual void EndProgress() = 0;

 protected:
  // The engine's background step and progress counters (first, done,
  // total) of the current reduction; virtual so that tests can feed
  // answers the engine gives rarely.
  virtual NavgStepStatus DownSampleStep(int32_t& level, bool visible, bool refreshNow);
  virtual void GetProgressCounters(int32_t& first, int32_t& done, int32_t& total);

 private:
  // Nested drawing outside Draw focuses the port once.
  class FocusScope;
  bool CanDraw();
  void DrawOverlays(const NavgRect& area);
  void DrawFrame();
  void DrawProgressLine();
  void DrawZoomRect();
  void RedrawArea(const NavgRect& rect);
  void EraseFrame();
  // Takes the zoom rectangle and the frame off before the frame moves, with
  // the progress line where it crosses the frame; true when the line went.
  bool LiftFrame();
  void FetchThumbnail(bool forced);
  void InvalidateIfVisible();
  // Takes the progress line off; true when it lay within the frame, which
  // is then erased too.
  bool RemoveProgressLine();
  void RestoreFrameAndLine(bool lineWanted);
  void PositionFrame(const OverviewViewState& v);
  NavgRect HandleRect() const;
  bool InThumbnail(int32_t x, int32_t y) const;
  void ScrollToPoint(int32_t x, int32_t y);
  void ZoomToRectangle();
  void SeamPositions(int32_t& seamX, int32_t& seamY);
  void RunEndedOrIdle(NavgStepStatus status, int32_t level, bool primary, bool& more);

  CRoamManager* roam_ = nullptr;
  INavgPane* pane_ = nullptr;
  bool progressDrawn_ = false;
  bool dirty_ = false;
  int32_t progressRow_ = 0;
  int32_t stripEnd_ = 0;
  bool frameDrawn_ = false;
  NavgRect frame_;
  double scale_ = 1;
  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  int32_t unclampedWidth_ = 0;
  int32_t unclampedHeight_ = 0;
  int32_t thumbWidth_ = 1;
  int32_t thumbHeight_ = 1;
  int64_t pageSetSeen_ = 0;
  int64_t thumbnailSeen_ = 0;
  std::unique_ptr<CBitmap> thumbnail_;
  bool thumbnailReady_ = false;
  bool building_ = false;
  // A step failed and no thumbnail was made since: the pane stays red, as
  // the thumbnail cannot be made, when a later run ends incomplete.
  bool copiesFailed_ = false;
  // The last step answered that the copies failed: the progress shown for
  // them was ended then.
  bool failedStep_ = false;
  bool pressed_ = false;
  bool sticky_ = false;
  bool handleDrag_ = false;
  int64_t pressTick_ = 0;
  bool zoomDragStarted_ = false;
  bool zoomRectShown_ = false;
  bool handleShown_ = false;
  int32_t pressX_ = 0, pressY_ = 0;
  int32_t lastX_ = 0, lastY_ = 0;
  OverviewGeometry geometry_;
  OverviewViewState view_;
  // The engine's state of the last step: it answers "idle" on every step
  // once a run ended, and only the first of them ends the run.
  BackgroundState lastEngineState_ = BackgroundState::kNothing;
  int32_t focusDepth_ = 0;
};
