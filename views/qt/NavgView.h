#pragma once
// CNavgView ('NAVG'): an overview pane on the toolkit's pixel port. It draws
// CNavgBase's primitives into the port's store, hands it the port's mouse
// events, runs its background steps from idle time in slices of 6 ticks,
// and sends its notifications up the commander chain. There are two: the
// main window's (the primary one, which also refreshes the roam pane when
// a run of the background copies ends) and the overview window's pane 1.
// The thumbnail is also given as a PNG image, for the clipboard and drags.

#include <QByteArray>
#include <QImage>

#include "ui/kit/Commander.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/PixelPort.h"
#include "views/NavgBase.h"

namespace navgview {
inline constexpr kit::FourCharCode kNavgViewClass = kit::FourChar("NAVG");
// PaneSpec flags of the class: the main window's overview pane.
inline constexpr uint32_t kPrimaryFlag = 1;
// The notifications, sent up the commander chain.
inline constexpr kit::CommandT kCmdPagesChanged = 32512;
inline constexpr kit::CommandT kCmdZoomLevel = 32513;  // a pointer to the level
inline constexpr kit::CommandT kCmdBeginProgress = 32526;
inline constexpr kit::CommandT kCmdProgress = 32527;  // a pointer to done and total
inline constexpr kit::CommandT kCmdEndProgress = 32528;
inline constexpr kit::CommandT kCmdStatusLamp = 32531;
// Background steps run in slices of this many ticks.
inline constexpr uint64_t kSliceTicks = 6;

void RegisterNavgViewClass();
}  // namespace navgview

class CNavgView : public kit::PixelPort,
                  public CNavgBase,
                  public kit::Commander,
                  public kit::Periodical {
  Q_OBJECT
 public:
  CNavgView(QWidget* parent, kit::PaneIDT id, bool primary);
  ~CNavgView() override;

  bool IsPrimary() const { return primary_; }
  bool IsInvalidated() const { return invalidated_; }
  NavgCursorKind CursorKind() const { return cursorKind_; }

  // The thumbnail as an image and as PNG bytes; empty while none is ready.
  QImage CreateImage() const;
  QByteArray CreatePicture() const;
  // Puts the thumbnail on the clipboard; false when none is ready.
  bool CopyPictureToClipboard();

  // ---- CNavgBase primitives ----
  ViewSize GetFrameSize() override;
  NavgRect GetRevealedRect() override;
  void ResizeImage(int32_t width, int32_t height) override;
  void ScaleBitmap(const CBitmap& source, CBitmap& destination,
                   const PictureWeights& weights) override;
  void InvalidateThumbnail() override;
  void DrawThumbnail(const CBitmap& bitmap, const NavgRect& source,
                     const NavgRect& destination) override;
  void EraseWhite(const NavgRect& rect) override;
  void EraseRed(const NavgRect& rect) override;
  bool IsVisible() override;
  bool IsActive() override;
  void FocusDrawing(bool on) override;
  void SetPenCopy() override;
  void SetPenXor() override;
  void SetPenPattern(bool solid) override;
  void SetColorRed() override;
  void SetColorGreen() override;
  void SetColorBlue() override;
  void SetColorBlack() override;
  void SetColorWhite() override;
  void MoveTo(int32_t x, int32_t y) override;
  void LineTo(int32_t x, int32_t y) override;
  void SetCursorKind(NavgCursorKind kind) override;
  void NotifyStatusLamp() override;
  void StartIdling() override;
  void StopIdling(bool when) override;
  void NotifyPagesChanged() override;
  void RequestZoomLevel(int32_t level) override;
  void BeginProgress() override;
  void SetProgress(int32_t done, int32_t total) override;
  void EndProgress() override;

  // ---- Periodical ----
  void SpendTime() override;

 protected:
  void DrawSelf(kit::PixelPortStore& port, const QRect& area) override;
  void ClickSelf(const kit::MouseEvent& event) override;
  void MouseUp(const kit::MouseEvent& event) override;
  void MouseWithin(const kit::MouseEvent& event) override;
  void AdjustCursor(const kit::MouseEvent& event) override;
  void MouseLeave() override;
  void ResizeFrame(QSize size) override;
  // What changed while the pane was hidden (a new thumbnail, a moved frame)
  // was not drawn into the port: it is drawn whole when the pane shows.
  void showEvent(QShowEvent* event) override;

 private:
  void Erase(const NavgRect& rect, QRgb colour);

  bool primary_ = false;
  bool invalidated_ = false;
  ViewSize image_;
  QRect drawClip_;
  NavgCursorKind cursorKind_ = NavgCursorKind::kArrow;
};
