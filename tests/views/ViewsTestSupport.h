/*
 * Lets roam pane code run and be checked as plain data. Page writes a one-channel file, lists it
 * as a job and sets up the engine on it; Attach then joins that engine to a RecordingPane. Drawing
 * calls reach the pane's overrides, which keep the pen, colour and mode as state and write them
 * into the recorded operations, so a test can compare lists instead of pixels. A test should see
 * that Page::configured is true before it relies on the engine.
 */
#pragma once
// Helpers of the roam pane tests without a window system: a page of the
// roam engine from a PGB fixture, an engine whose tile answers a test can
// script, and a pane that records what it is asked to draw.
#include <functional>
#include <string>
#include <vector>

#include "tests/roam/RoamTestSupport.h"
#include "views/RoamBase.h"

namespace viewstest {

using namespace roamtest;

// A real engine whose GetTiles a test may replace, and whose readiness it
// may set.
template <class Engine>
class ScriptedEngine : public Engine {
 public:
  using Script =
      std::function<TileResult(ScriptedEngine&, const TileRect&, CBitmap**, int32_t& skip)>;
  // The request is recorded before anything answers it, so calls that a script refuses count too.
  // A script is not given the values array.
  TileResult GetTiles(const TileRect& rect, CBitmap** tiles, CBitmap** values,
                      int32_t& skip) override {
    requests.push_back(rect);
    if (script) return script(*this, rect, tiles, skip);
    return Engine::GetTiles(rect, tiles, values, skip);
  }
  // For scripts that want the engine's own answer: the qualified call bypasses the override, so it
  // neither runs the script again nor adds a second request.
  TileResult RealTiles(const TileRect& rect, CBitmap** tiles, int32_t& skip) {
    return Engine::GetTiles(rect, tiles, nullptr, skip);
  }
  void SetReady(bool ready) { this->tileRequestState_ = ready ? 2 : 1; }
  Script script;
  std::vector<TileRect> requests;
};
using ScriptedRoam = ScriptedEngine<CRIPRoamManager>;

// A page of one separation shown through ScriptedRoam.
struct Page {
  // The same dpi goes into the file and the job, so the two agree. The job list is synchronised
  // only if Configure succeeded, and a failure of either shows only in configured.
  explicit Page(int32_t width, int32_t height, int32_t dpi = 300) {
    PgbLayout layout = Layout(width, height, {Channel(kBlack, Shapes(width, height, 1))});
    layout.xResolution = layout.yResolution = dpi;
    input.WritePgb("Page.pgb", layout);
    AddJob(jobs, {{"Page.pgb", 0, kBlack}}, width, height, 12, dpi);
    configured = roam.Configure(Config(jobs, input)) && roam.SyncWithJobList();
  }
  CScriptedMessageBoxes boxes;
  Input input;
  CRoamJobs jobs;
  ScriptedRoam roam;
  bool configured = false;
};

// The meaning of a to d depends on kind: edges for an erased rectangle, start and end for a line,
// centre and radius for a circle. Numbers a kind does not use stay 0, so whole operations compare
// equal.
struct Op {
  std::string kind;
  int32_t a = 0, b = 0, c = 0, d = 0;
  bool operator==(const Op&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Op& op) {
  return out << op.kind << "(" << op.a << "," << op.b << "," << op.c << "," << op.d << ")";
}

// The recorded operations of one kind, in their order.
inline std::vector<Op> OpsOf(const std::vector<Op>& ops, const std::string& kind) {
  std::vector<Op> out;
  for (const Op& op : ops)
    if (op.kind == kind) out.push_back(op);
  return out;
}

// A pane with a frame and a scrolled image that records its drawing.
class RecordingPane : public CRoamBase {
 public:
  explicit RecordingPane(ViewSize frame = {400, 300}) : frame_(frame) {}

  std::vector<Op> ops;
  std::vector<std::string> texts;
  int32_t refreshes = 0;
  // Rises and falls with FocusDrawing; 0 means that each begin had its end.
  int32_t drawingDepth = 0;
  std::vector<RoamCursorKind> cursors;
  // Zoom requests ("in", "out", "level n") and selection notifications.
  std::vector<std::string> requests;
  int32_t notifications = 0;
  bool antsRunning = false;

  std::vector<Op> OpsOf(const std::string& kind) const { return viewstest::OpsOf(ops, kind); }

  void Refresh() override { ++refreshes; }
  ViewSize GetFrameSize() override { return frame_; }
  // Only stores the size: the scroll position is not pinned again until the next resize or scroll.
  void SetFrameSize(ViewSize f) { frame_ = f; }
  // Right and bottom are inclusive: a 400 x 300 frame scrolled to (10, 20) reveals 10, 20, 409,
  // 319.
  ImageRect GetRevealedRect() override {
    return {scroll_.x, scroll_.y, scroll_.x + frame_.width - 1, scroll_.y + frame_.height - 1};
  }
  ViewSize GetImageSize() override { return image_; }
  // ImageResized runs with the new size but still the old scroll position. A move made by the
  // pinning here does not call ImageScrolled.
  void ResizeImageAndScroll(int32_t w, int32_t h, int32_t x, int32_t y) override {
    image_ = {w, h};
    ImageResized();
    Pin(x, y);
  }
  ImagePoint GetScrollPosition() override { return scroll_; }
  // Compares positions after pinning, so a scroll past an edge already reached reports nothing.
  void ScrollImageTo(int32_t x, int32_t y, bool refresh) override {
    const ImagePoint before = scroll_;
    Pin(x, y);
    if (!(before == scroll_)) ImageScrolled(refresh);
  }
  void DrawTile(const CBitmap& tile, int32_t factor) override {
    ops.push_back({"tile", tile.X(), tile.Y(), tile.Width(), factor});
  }
  void EraseWhite(const ImageRect& r) override { Rect("white", r); }
  void EraseRed(const ImageRect& r) override { Rect("red", r); }
  void EraseOrange(const ImageRect& r) override { Rect("orange", r); }
  void EmptyHook() override {}
  bool IsVisible() override { return true; }
  bool IsActive() override { return true; }
  void SetMarchingAnts(bool on, bool) override { antsRunning = on; }
  void RotateAntsPattern() override {}
  void FocusDrawing(bool begin) override { drawingDepth += begin ? 1 : -1; }
  void SetPenCopy() override { xor_ = false; }
  void SetPenXor() override { xor_ = true; }
  void SetPenPattern(bool solid) override { solid_ = solid; }
  void SetAntsPattern(int32_t, int32_t) override {}
  void SetColorRed() override { colour_ = "red"; }
  void SetColorBlue() override { colour_ = "blue"; }
  void SetColorGreen() override { colour_ = "green"; }
  void SetColorBlack() override { colour_ = "black"; }
  void SetColorWhite() override { colour_ = "white"; }
  void SetColorGrey() override { colour_ = "grey"; }
  void SetColorLightGrey() override { colour_ = "lightgrey"; }
  void MoveTo(int32_t x, int32_t y) override { pen_ = {x, y}; }
  // The kind carries the pen state, such as "line:red:xor:dash". The pen ends at the new point, so
  // a further LineTo continues from there.
  void LineTo(int32_t x, int32_t y) override {
    ops.push_back(
        {"line:" + colour_ + (xor_ ? ":xor" : "") + (solid_ ? "" : ":dash"), pen_.x, pen_.y, x, y});
    pen_ = {x, y};
  }
  void FrameCircle(int32_t x, int32_t y, int32_t r) override { ops.push_back({"circle", x, y, r}); }
  // The operation holds only the position; the string is in texts, in the same order as the "text"
  // operations.
  void DrawText(const std::string& text) override {
    texts.push_back(text);
    ops.push_back({"text", pen_.x, pen_.y});
  }
  // A fixed 6 per byte keeps layouts independent of installed fonts: "abc" is 18 wide.
  int32_t TextWidth(const std::string& text) override {
    return static_cast<int32_t>(text.size()) * 6;
  }
  int32_t FontAscent() override { return 9; }
  int32_t FontDescent() override { return 2; }
  void SetCursorKind(RoamCursorKind kind) override { cursors.push_back(kind); }
  void RequestZoomLevel(int32_t level) override {
    requests.push_back("level " + std::to_string(level));
  }
  void NotifySelectionChanged() override { ++notifications; }
  void RequestZoomIn() override { requests.push_back("in"); }
  void RequestZoomOut() override { requests.push_back("out"); }

 private:
  void Rect(const std::string& kind, const ImageRect& r) {
    ops.push_back({kind, r.left, r.top, r.right, r.bottom});
  }
  // The lower bound is applied last, so an image smaller than the frame stays at 0: width 300 in a
  // frame of 400 gives min(x, -100), then 0.
  void Pin(int32_t x, int32_t y) {
    scroll_.x = std::max(0, std::min(x, image_.width - frame_.width));
    scroll_.y = std::max(0, std::min(y, image_.height - frame_.height));
  }
  ViewSize frame_;
  ViewSize image_;
  ImagePoint scroll_;
  ImagePoint pen_;
  bool xor_ = false;
  bool solid_ = true;
  std::string colour_ = "black";
};

// Replaces whatever engine the attachment named; its other fields pass through unchanged.
inline void Attach(RecordingPane& pane, CRoamManager& roam, RoamAttachment a = {}) {
  a.roam = &roam;
  pane.AttachRoamManager(a);
}

}  // namespace viewstest
