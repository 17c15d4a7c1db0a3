#pragma once
// The about box (layout 3100; class id 'AVTD'): the program's name, version
// and picture and four texts the application hands over, in static texts 6, 7,
// 8 and 5 (pane 4 is the fifth pane's caption). OK (900) closes it.

#include <string>

#include "ui/kit/Windows.h"

namespace viewer {

namespace about {
inline constexpr kit::PaneIDT kLayout = 3100;
inline constexpr kit::FourCharCode kClassId = kit::FourChar("AVTD");
inline constexpr kit::PaneIDT kCaption = 4;
// The panes of the four texts, in the order they are handed over.
inline constexpr kit::PaneIDT kTextPanes[4] = {6, 7, 8, 5};
// The program's version, under its name whatever texts are handed over.
inline constexpr kit::PaneIDT kVersionPane = 9;
inline constexpr char kVersionText[] = "Version 1.0";
}  // namespace about

void RegisterAboutBoxLayout();

class CAboutVeltraneDialog : public kit::Dialog {
 public:
  explicit CAboutVeltraneDialog(QWidget* parent = nullptr);
  // A title (null keeps the layout's) and four texts; a null text hides
  // its pane, and a null fourth text its caption too.
  void SetTexts(const char* title, const char* const texts[4]);
};

}  // namespace viewer
