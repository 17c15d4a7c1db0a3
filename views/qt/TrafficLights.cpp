/*
 * Draws a status lamp and blinks it from the idle calls. SetState stores the look and starts or
 * stops idling, SpendTime flips the lit state when its time has come, and DrawSelf paints from
 * those fields.
 */
#include "views/qt/TrafficLights.h"

#include <algorithm>

#include "platform/clock/Ticks.h"
#include "views/qt/PaneState.h"

CTrafficLights::CTrafficLights(QWidget* parent, kit::PaneIDT id) : kit::PixelPort(parent, id) {}

void CTrafficLights::SetState(bool shown, LampColor color, bool blink) {
  shown_ = shown;
  color_ = color;
  // Each new state begins lit, and a blinking one stays so for a full interval.
  lit_ = true;
  if (blink) {
    nextToggle_ = platform::Ticks() + kBlinkTicks;
    StartIdling();
  } else {
    StopIdling();
  }
  Refresh();
}

void CTrafficLights::SpendTime() {
  if (!isVisible() || !IsPaneActive(this)) return;
  const uint64_t now = platform::Ticks();
  if (now < nextToggle_) return;
  // Counted from now rather than from the missed time, so a late call flips the lamp once instead
  // of catching up.
  nextToggle_ = now + kBlinkTicks;
  lit_ = !lit_;
  Refresh();
}

void CTrafficLights::DrawSelf(kit::PixelPortStore& port, const QRect&) {
  port.PenNormal();
  port.SetBackColor(palette().color(QPalette::Window).rgb());
  port.EraseRect(port.Bounds());
  if (!shown_) return;
  const QRect frame = port.Bounds();
  const int r = std::min(frame.width() / 3, frame.height() / 3);
  const int cx = (frame.left() + frame.left() + frame.width()) / 2;
  const int cy = (frame.top() + frame.top() + frame.height()) / 2;
  // QRect includes both corners, hence the -1: a 60 by 90 pane gives r = 20 and a circle 40 wide.
  const QRect circle(QPoint(cx - r, cy - r), QPoint(cx + r - 1, cy + r - 1));
  port.SetForeColor(0x000000);
  port.FrameOval(circle);
  QRgb fill = 0xFFFFFF;
  if (lit_) {
    switch (color_) {
      case LampColor::kRed:
        fill = 0xFF0000;
        break;
      case LampColor::kAmber:
        fill = 0xFFA000;  // 65535, 41120, 0
        break;
      case LampColor::kGreen:
        fill = 0x00FF00;
        break;
    }
  }
  port.SetForeColor(fill);
  port.PaintOval(circle.adjusted(1, 1, -1, -1));
}

namespace lamp {

void RegisterTrafficLightsClass() {
  kit::Registrar::RegisterClass(kTrafficLightsClass, [](const kit::PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CTrafficLights>(p, s.id);
  });
}

}  // namespace lamp
