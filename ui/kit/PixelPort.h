#pragma once
// PixelPort: the drawing port of custom-drawn panes. Panes draw into a store
// of 32-bit pixels (a Format_RGB32 QImage in the pane's own coordinates)
// between BeginDrawing and EndDrawing, with pens in the old bit-map manner:
// copy, "or" and XOR modes, 8 x 8 patterns anchored at an origin, lines,
// rectangles and ovals that cover whole pixels, text with its metrics, and
// display tiles (0x00RRGGBB) enlarged by an integer factor. XOR inverts the
// colour under the set pattern bits whatever the pen's colour, so drawing a
// figure twice restores every pixel. paintEvent only copies the store to the
// screen; at a device pixel ratio of 2 every store pixel is a crisp 2 x 2
// block.
//
// PixelPortStore is the store alone (usable without a widget, as the
// benchmarks do); PixelPort is the pane widget that owns one.

#include <QFont>
#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/kit/Events.h"
#include "ui/kit/Pane.h"

namespace kit {

using Pattern = std::array<uint8_t, 8>;

inline constexpr Pattern kBlackPattern = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr Pattern kGrayPattern = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
// The diagonal dash of moving overlays.
inline constexpr Pattern kDashPattern = {0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C};

// The dash moved on by phase steps (0 to 7): drawing phase n with XOR, then
// phase n + 1, makes marching ants.
Pattern AntsPattern(int phase);

enum class PenMode {
  Copy,  // set bits take the pen colour, clear bits the background colour
  Or,    // set bits take the pen colour, clear bits leave the pixel
  Xor,   // set bits invert the pixel, clear bits leave it
};

struct FontMetricsInfo {
  int ascent = 0;
  int descent = 0;
  int leading = 0;
};

// A tile of 0x00RRGGBB pixels ('BGRA' bytes in memory) owned by the caller.
struct TileView {
  const uint32_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stridePixels = 0;  // pixels from one row to the next
};

// Wraps a tile as a QImage without copying it; Format_RGB32 ignores the
// zero alpha byte, so Qt draws the tile opaque. The tile must outlive it.
QImage WrapTile(const TileView& tile);

class PixelPortStore {
 public:
  PixelPortStore() = default;
  explicit PixelPortStore(QSize size, QRgb background = 0xFFFFFFFF);

  // Keeps the pixels that still fit; new area takes the background colour.
  void Resize(QSize size);
  QSize Size() const { return image_.size(); }
  const QImage& Image() const { return image_; }
  QRect Bounds() const { return image_.rect(); }

  // Drawing is allowed only between these two (they nest). EndDrawing
  // answers the area changed since the outermost BeginDrawing.
  void BeginDrawing();
  QRect EndDrawing();
  bool IsDrawing() const { return drawingDepth_ > 0; }

  // Pen state.
  void SetPenMode(PenMode mode) { mode_ = mode; }
  PenMode GetPenMode() const { return mode_; }
  void SetPattern(const Pattern& pattern, QPoint origin = {}) {
    pattern_ = pattern;
    patternOrigin_ = origin;
  }
  void SetPenSize(int width, int height);
  void SetForeColor(QRgb color) { fore_ = color | 0xFF000000u; }
  void SetBackColor(QRgb color) { back_ = color | 0xFF000000u; }
  QRgb GetForeColor() const { return fore_; }
  QRgb GetBackColor() const { return back_; }
  // Restores copy mode, solid pattern, 1 x 1 pen, black on white.
  void PenNormal();
  // Drawing outside the clip rectangle (itself inside the bounds) is dropped.
  void SetClip(const QRect& clip);
  void ClearClip();

  // Lines from the pen position; the pen hangs below and right of the path
  // and both ends are drawn.
  void MoveTo(int x, int y) { pen_ = {x, y}; }
  void LineTo(int x, int y);
  void Line(QPoint from, QPoint to);

  // Rectangles span [left, right) x [top, bottom).
  void FrameRect(const QRect& r);
  void PaintRect(const QRect& r);
  void EraseRect(const QRect& r);  // background colour, whatever the pen
  void InvertRect(const QRect& r);
  void FrameOval(const QRect& r);
  void PaintOval(const QRect& r);

  // Text with its baseline at the pen position (or at where), in the fore
  // colour; moves the pen to the end. Text is drawn in copy mode only.
  void SetFont(const QFont& font);
  const QFont& GetFont() const { return font_; }
  void DrawString(const std::string& text);
  int StringWidth(const std::string& text) const;
  FontMetricsInfo GetFontInfo() const;

  // Copies a tile enlarged by factor (nearest neighbour) with its top left
  // at dest; only the clip is drawn. Factors below 1 count as 1.
  void DrawTile(const TileView& tile, QPoint dest, int factor);

  // Moves the pixels of area by (dx, dy) within area and answers the strips
  // of area that the move exposed (at most two), which the caller redraws.
  // The exposed strips keep their old pixels until then.
  std::vector<QRect> ScrollPixels(const QRect& area, int dx, int dy);

  uint32_t PixelAt(int x, int y) const;

 private:
  // Applies the pen to the pixels set in mask, a coverage map of rect.
  void ApplyCoverage(const QRect& rect, const std::vector<uint8_t>& mask);
  void Touch(const QRect& r);
  QRect Clip() const;
  bool PatternBit(int x, int y) const;

  QImage image_;
  PenMode mode_ = PenMode::Copy;
  Pattern pattern_ = kBlackPattern;
  QPoint patternOrigin_;
  QSize penSize_{1, 1};
  QRgb fore_ = 0xFF000000u;
  QRgb back_ = 0xFFFFFFFFu;
  QPoint pen_;
  QRect clip_;
  bool hasClip_ = false;
  QFont font_;
  int drawingDepth_ = 0;
  QRect changed_;
};

// The pane widget around a store. Subclasses draw in DrawSelf, called for
// the invalid area from UpdatePort (run soon after Refresh, or by tests),
// and receive the translated mouse and key events.
class PixelPort : public QWidget, public Pane {
  Q_OBJECT
 public:
  explicit PixelPort(QWidget* parent = nullptr, PaneIDT id = 0);

  PixelPortStore& Store() { return store_; }
  const PixelPortStore& Store() const { return store_; }

  // Marks an area to be drawn again (the whole pane when empty).
  void Refresh(const QRect& area = {});
  // Draws the invalid area now and updates the screen.
  void UpdatePort();
  // An area is invalid and not drawn yet.
  bool HasPendingUpdate() const { return !invalid_.isEmpty(); }

  // Runs work between BeginDrawing and EndDrawing and shows the change.
  template <class Work>
  void Draw(Work&& work) {
    store_.BeginDrawing();
    work(store_);
    ShowChange(store_.EndDrawing());
  }

 protected:
  virtual void DrawSelf(PixelPortStore& port, const QRect& area);
  virtual void ClickSelf(const MouseEvent& event);
  virtual void MouseUp(const MouseEvent& event);
  virtual void MouseWithin(const MouseEvent& event);
  virtual void MouseEnter(const MouseEvent& event);
  virtual void MouseLeave();
  virtual bool HandleKeyPress(const KeyEvent& key);
  virtual void AdjustCursor(const MouseEvent& event);
  virtual void ActivateSelf(bool active);
  virtual void ResizeFrame(QSize size);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void ShowChange(const QRect& changed);
  void PressAt(QMouseEvent* event, int clickCount);

  PixelPortStore store_;
  QRect invalid_;
  bool updatePosted_ = false;
  int clickCount_ = 0;
  uint64_t lastClickTicks_ = 0;
  QPoint lastClickWhere_;
};

}  // namespace kit
