#pragma once
// A view ('FIXO') that erases its frame with the background and lets its
// panes draw directly. Systems before 0x1000 drew such a view through an
// off-screen buffer when the clip was a plain rectangle; the toolkit buffers
// every window already, so both ways draw the same here and only the choice
// is kept.

#include <QWidget>

#include "ui/kit/Application.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Pane.h"

class COffscreenView : public kit::GuardedWidget<QWidget>, public kit::Pane {
 public:
  COffscreenView(QWidget* parent, kit::PaneIDT id);
  // Whether drawing goes through the off-screen buffer.
  static bool DrawsThroughBuffer(uint32_t systemVersion, bool clipIsRectangle);
};

namespace offscreen {
inline constexpr kit::FourCharCode kOffscreenViewClass = kit::FourChar("FIXO");
void RegisterOffscreenViewClass();
}  // namespace offscreen
