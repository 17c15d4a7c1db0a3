/*
 * Passes help tags to one display shared by the whole program: the installed one, or else a
 * built-in one that uses QToolTip.
 */
#include "ui/kit/HelpTags.h"

#include <QToolTip>
#include <QWidget>

namespace kit {
namespace {

class ToolTipDisplay : public HelpTagDisplay {
 public:
  void Display(QWidget* owner, const std::string& text, const QRect& hot) override {
    QToolTip::showText(hot.bottomLeft(), QString::fromStdString(text), owner,
                       owner ? owner->rect() : QRect());
  }
  void Hide() override { QToolTip::hideText(); }
};

// Returns a reference to the pointer so that SetHelpTagDisplay can assign through it.
HelpTagDisplay*& Installed() {
  static HelpTagDisplay* display = nullptr;
  return display;
}

HelpTagDisplay& Current() {
  static ToolTipDisplay toolTips;
  return Installed() ? *Installed() : toolTips;
}

}  // namespace

void DisplayHelpTag(QWidget* owner, const std::string& text) {
  // Stays a null rectangle when there is no owner.
  QRect hot;
  if (owner) hot = QRect(owner->mapToGlobal(QPoint(0, 0)), owner->size());
  Current().Display(owner, text, hot);
}

void HideHelpTag() {
  Current().Hide();
}

// The bare pointer is kept, so display must live until it is replaced.
void SetHelpTagDisplay(HelpTagDisplay* display) {
  Installed() = display;
}

}  // namespace kit
