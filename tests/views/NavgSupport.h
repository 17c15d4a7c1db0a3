/*
 * Stands in for the window under the overview logic: the base class calls the drawing and
 * notification overrides, and these append to public lists that a test reads or clears between
 * steps. Pen colour, XOR mode and pattern persist from call to call and are folded into the kind
 * of each line when it is drawn, so a line is labelled by the setters called before it. The
 * background step and its counters run the base code unless a test supplies a function.
 */
#pragma once
// An overview pane that records what it draws and what it tells the
// application, for the overview tests without a window system; its
// background step and progress counters can be scripted.
#include <functional>
#include <string>
#include <vector>

#include "tests/views/ViewsTestSupport.h"
#include "views/NavgBase.h"

namespace viewstest {

class RecordingOverview : public CNavgBase {
 public:
  explicit RecordingOverview(ViewSize frame = {200, 200}) : frame_(frame) {}

  std::vector<Op> ops;
  // 32531 status lamp, 32512 pages changed, 32513 zoom level, 32526, 32527
  // and 32528 progress.
  std::vector<int32_t> commands;
  // Filled together with command 32513, so entry n belongs to the nth such command.
  std::vector<int32_t> levels;
  std::vector<std::pair<int32_t, int32_t>> progress;
  std::vector<NavgCursorKind> cursors;
  int32_t invalidations = 0;
  bool idling = false;
  bool visible = true;
  // Back at 0 once each FocusDrawing(true) has been matched by a FocusDrawing(false).
  int32_t focusDepth = 0;
  std::function<NavgStepStatus(int32_t& level)> step;
  std::function<void(int32_t& first, int32_t& done, int32_t& total)> counters;

  // Changes only what GetFrameSize and GetRevealedRect answer; the tests call Relayout afterwards
  // to have the geometry computed for the new size.
  void SetFrame(ViewSize f) { frame_ = f; }
  std::vector<Op> OpsOf(const std::string& kind) const { return viewstest::OpsOf(ops, kind); }

  ViewSize GetFrameSize() override { return frame_; }
  NavgRect GetRevealedRect() override { return {0, 0, frame_.width, frame_.height}; }
  void ResizeImage(int32_t, int32_t) override {}
  // Picks the nearest source pixel and ignores the weights. The row is divided out before it is
  // multiplied by the source width, so the index stays at the start of a whole row: from 400 rows
  // to 200, row 3 reads row 6. The products are 64-bit to keep large pages from overflowing.
  void ScaleBitmap(const CBitmap& source, CBitmap& destination, const PictureWeights&) override {
    for (int32_t y = 0; y < destination.Height(); ++y)
      for (int32_t x = 0; x < destination.Width(); ++x)
        destination.Pixels()[int64_t{y} * destination.Width() + x] =
            source.Pixels()[int64_t{y} * source.Height() / destination.Height() * source.Width() +
                            int64_t{x} * source.Width() / destination.Width()];
  }
  void InvalidateThumbnail() override { ++invalidations; }
  void DrawThumbnail(const CBitmap&, const NavgRect&, const NavgRect& d) override {
    ops.push_back({"thumbnail", d.left, d.top, d.right, d.bottom});
  }
  void EraseWhite(const NavgRect& r) override {
    ops.push_back({"white", r.left, r.top, r.right, r.bottom});
  }
  void EraseRed(const NavgRect& r) override {
    ops.push_back({"red", r.left, r.top, r.right, r.bottom});
  }
  bool IsVisible() override { return visible; }
  bool IsActive() override { return true; }
  void FocusDrawing(bool on) override { focusDepth += on ? 1 : -1; }
  void SetPenCopy() override { xor_ = false; }
  void SetPenXor() override { xor_ = true; }
  void SetPenPattern(bool solid) override { solid_ = solid; }
  void SetColorRed() override { colour_ = "red"; }
  void SetColorGreen() override { colour_ = "green"; }
  void SetColorBlue() override { colour_ = "blue"; }
  void SetColorBlack() override { colour_ = "black"; }
  void SetColorWhite() override { colour_ = "white"; }
  void MoveTo(int32_t x, int32_t y) override { pen_ = {x, y}; }
  // The suffixes have a fixed order, XOR before dotted: a solid black XOR line is
  // "line:black:xor", a dotted red one "line:red:dot". The end point becomes the next start, so a
  // run of calls draws a connected outline.
  void LineTo(int32_t x, int32_t y) override {
    ops.push_back(
        {"line:" + colour_ + (xor_ ? ":xor" : "") + (solid_ ? "" : ":dot"), pen_.x, pen_.y, x, y});
    pen_ = {x, y};
  }
  void SetCursorKind(NavgCursorKind kind) override { cursors.push_back(kind); }
  void NotifyStatusLamp() override { commands.push_back(32531); }
  void StartIdling() override { idling = true; }
  // A false argument leaves the idle flag as it was.
  void StopIdling(bool when) override {
    if (when) idling = false;
  }
  void NotifyPagesChanged() override { commands.push_back(32512); }
  void RequestZoomLevel(int32_t level) override {
    commands.push_back(32513);
    levels.push_back(level);
  }
  void BeginProgress() override { commands.push_back(32526); }
  void SetProgress(int32_t done, int32_t total) override {
    commands.push_back(32527);
    progress.emplace_back(done, total);
  }
  void EndProgress() override { commands.push_back(32528); }

 protected:
  // A script decides the status alone, without seeing the two flags, and may write the level
  // through its reference.
  NavgStepStatus DownSampleStep(int32_t& level, bool visibleNow, bool refreshNow) override {
    if (step) return step(level);
    return CNavgBase::DownSampleStep(level, visibleNow, refreshNow);
  }
  void GetProgressCounters(int32_t& first, int32_t& done, int32_t& total) override {
    if (counters)
      counters(first, done, total);
    else
      CNavgBase::GetProgressCounters(first, done, total);
  }

 private:
  ViewSize frame_;
  ImagePoint pen_;
  bool xor_ = false;
  bool solid_ = true;
  std::string colour_ = "black";
};

// A roam pane that records where it was asked to scroll.
class ScrollRecordingPane : public RecordingPane {
 public:
  using RecordingPane::RecordingPane;
  std::vector<ImagePoint> scrolls;
  // Recorded first, then passed on, so the pane really scrolls.
  void ScrollImageTo(int32_t x, int32_t y, bool refresh) override {
    scrolls.push_back({x, y});
    RecordingPane::ScrollImageTo(x, y, refresh);
  }
};

}  // namespace viewstest
