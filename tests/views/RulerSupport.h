/*
 * Replaces the platform half of the views with plain members: size, visibility and activity
 * queries are answered from fields, while drawing, text and cursor calls are stored for a test to
 * inspect. In a ruler, the pen position and pen mode persist between calls, so what a line or
 * label is recorded as depends on the calls before it. PaneWithRulers attaches all the recorders
 * to one pane, so a test can drive the pane and read the effects from them.
 */
#pragma once
// Rulers, a corner box and a position readout that record what they are
// asked to draw and show, for the tests of the rulers and of the roam pane's
// references.
#include <string>
#include <vector>

#include "tests/views/ViewsTestSupport.h"
#include "views/PositionBase.h"
#include "views/RulerBase.h"

namespace viewstest {

struct Label {
  std::string text;
  int32_t x = 0, y = 0;
  bool operator==(const Label&) const = default;
};

// Being in Label's own namespace lets gtest find it when printing a failed comparison, for example
// "12"@30,9.
inline std::ostream& operator<<(std::ostream& out, const Label& l) {
  return out << '"' << l.text << "\"@" << l.x << "," << l.y;
}

class RecordingRuler : public CRulerBase {
 public:
  // A horizontal ruler of 400 x 16 or a vertical one of 16 x 300.
  explicit RecordingRuler(bool vertical) {
    SetVertical(vertical);
    frame_ = vertical ? ViewSize{16, 300} : ViewSize{400, 16};
    image_ = frame_;
  }

  // Erasures are recorded here too, as "white" with the rectangle's edges, so select by kind
  // before counting.
  std::vector<Op> lines;  // "tick6", "tick4" for the scale, "xor" for others
  std::vector<Label> labels;
  int32_t refreshes = 0;
  std::vector<RulerCursorKind> cursors;
  bool visible = true;
  bool active = true;

  // Leaves refreshes, cursors, scroll and pen state as they were.
  void Clear() {
    lines.clear();
    labels.clear();
  }
  std::vector<int32_t> TickPixels(int32_t length) const {
    std::vector<int32_t> out;
    for (const Op& op : lines)
      if (op.kind == "tick" + std::to_string(length)) out.push_back(IsVertical() ? op.b : op.a);
    return out;
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const Label& l : labels) out.push_back(l.text);
    return out;
  }
  ImagePoint Scroll() const { return scroll_; }

  void ScrollImageTo(int32_t x, int32_t y, bool) override { scroll_ = {x, y}; }
  ViewSize GetFrameSize() override { return frame_; }
  // Edges are inclusive: an unscrolled 400 x 16 ruler reveals 0, 0, 399, 15.
  ImageRect GetRevealedRect() override {
    return {scroll_.x, scroll_.y, scroll_.x + frame_.width - 1, scroll_.y + frame_.height - 1};
  }
  ViewSize GetImageSize() override { return image_; }
  void ResizeImage(int32_t w, int32_t h) override { image_ = {w, h}; }
  void Refresh() override { ++refreshes; }
  bool IsVisible() override { return visible; }
  bool IsActive() override { return active; }
  void EraseWhite(const ImageRect& r) override {
    lines.push_back({"white", r.left, r.top, r.right, r.bottom});
  }
  // Only gaining focus resets the pen mode, so SetPenXor has to follow it to have effect.
  void FocusDrawing(bool on) override {
    if (on) xor_ = false;
  }
  void SetPenXor() override { xor_ = true; }
  void MoveTo(int32_t x, int32_t y) override { pen_ = {x, y}; }
  void LineTo(int32_t x, int32_t y) override {
    std::string kind = "xor";
    // The length is signed and measured across the ruler: on a vertical one, x from 10 to 16 gives
    // "tick6", the reverse "tick-6".
    if (!xor_) kind = "tick" + std::to_string(IsVertical() ? x - pen_.x : y - pen_.y);
    lines.push_back({kind, pen_.x, pen_.y, x, y});
    pen_ = {x, y};
  }
  void SetCursorKind(RulerCursorKind kind) override { cursors.push_back(kind); }
  void DrawText(const std::string& text) override { labels.push_back({text, pen_.x, pen_.y}); }
  int32_t TextWidth(const std::string& text) override {
    // Six pixels per byte, so "120" is 18 wide and label layout doesn't depend on installed fonts.
    return static_cast<int32_t>(text.size()) * 6;
  }
  int32_t FontAscent() override { return 7; }
  int32_t FontDescent() override { return 2; }

 private:
  ViewSize frame_;
  ViewSize image_;
  ImagePoint scroll_;
  ImagePoint pen_;
  bool xor_ = false;
};

class RecordingCorner : public CCornerBase {
 public:
  bool visible = true;
  bool active = true;
  std::vector<RulerCursorKind> cursors;
  bool IsVisible() override { return visible; }
  bool IsActive() override { return active; }
  void SetCursorKind(RulerCursorKind kind) override { cursors.push_back(kind); }
};

class RecordingPosition : public CPositionBase {
 public:
  bool visible = true;
  bool active = true;
  // Non-empty at first, so a test can tell an empty text that was set from no call at all.
  std::string text = "untouched";
  bool IsVisible() override { return visible; }
  bool IsActive() override { return active; }
  void SetText(const std::string& t) override { text = t; }
};

// A pane with both rulers, the corner box and the readout attached.
struct PaneWithRulers {
  explicit PaneWithRulers(CRoamManager& roam, RoamAttachment a = {}) {
    // These five fields replace the caller's; others, such as tools, pass through.
    a.roam = &roam;
    a.horizontalRuler = &horizontal;
    a.verticalRuler = &vertical;
    a.corner = &corner;
    a.position = &position;
    pane.AttachRoamManager(a);
  }
  RecordingRuler horizontal{false};
  RecordingRuler vertical{true};
  RecordingCorner corner;
  RecordingPosition position;
  // Declared last, so it is destroyed before the views it was given pointers to.
  RecordingPane pane;
};

}  // namespace viewstest
