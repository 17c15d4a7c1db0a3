#pragma once
// Help tags: one short text shown beside a control while the pointer is
// over it, one tag at a time. The controls decide when a tag shows and when
// it goes; this service only displays and hides it, as a tool tip over the
// control's frame. Tests install a display that records the calls.

#include <QRect>
#include <string>

class QWidget;

namespace kit {

class HelpTagDisplay {
 public:
  virtual ~HelpTagDisplay() = default;
  // Shows text for owner; hot is the owner's frame on the screen.
  virtual void Display(QWidget* owner, const std::string& text, const QRect& hot) = 0;
  // Hides whatever tag is up.
  virtual void Hide() = 0;
};

void DisplayHelpTag(QWidget* owner, const std::string& text);
void HideHelpTag();

// Replaces the display (not owned); null restores the tool-tip display.
void SetHelpTagDisplay(HelpTagDisplay* display);

}  // namespace kit
