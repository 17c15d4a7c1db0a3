#pragma once
// The status lamp ('TRAF'): a circle red, amber or green, steady or
// blinking (one second lit, one second dark) on the kit's periodicals. It
// idles only while it blinks.

#include "ui/kit/Layout.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/PixelPort.h"

enum class LampColor : int32_t { kRed = 0, kAmber = 1, kGreen = 2 };

class CTrafficLights : public kit::PixelPort, public kit::Periodical {
 public:
  CTrafficLights(QWidget* parent, kit::PaneIDT id);
  void SetState(bool shown, LampColor color, bool blink);
  bool IsShown() const { return shown_; }
  bool IsLit() const { return lit_; }
  LampColor Color() const { return color_; }
  void SpendTime() override;

  static constexpr uint64_t kBlinkTicks = 60;

 protected:
  void DrawSelf(kit::PixelPortStore& port, const QRect& area) override;

 private:
  bool shown_ = false;
  LampColor color_ = LampColor::kGreen;
  bool lit_ = false;
  uint64_t nextToggle_ = 0;
};

namespace lamp {
inline constexpr kit::FourCharCode kTrafficLightsClass = kit::FourChar("TRAF");
void RegisterTrafficLightsClass();
}  // namespace lamp
