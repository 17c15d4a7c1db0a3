/*
 * Implements the value of a control: clamped to its range, shown in the widget, then broadcast.
 */
#include "ui/kit/Control.h"

#include <QSignalBlocker>
#include <algorithm>

namespace kit {

void Control::SetValue(int32_t value) {
  // The inner max keeps the bounds in order, which std::clamp requires: with min 10 and max 5 the
  // value becomes 10.
  value = std::clamp(value, min_, std::max(min_, max_));
  if (value == value_) return;
  value_ = value;
  if (QWidget* widget = Widget()) {
    // Keeps the widget's own change signal from coming back as a user's change.
    const QSignalBlocker block(widget);
    ShowValue(value_);
  } else {
    ShowValue(value_);
  }
  BroadcastValueMessage();
}

void Control::SetValueSilently(int32_t value) {
  StopBroadcastingScope silent(*this);
  SetValue(value);
}

void Control::SetMinValue(int32_t value) {
  min_ = value;
  if (value_ < min_) SetValueSilently(min_);
}

void Control::SetMaxValue(int32_t value) {
  max_ = value;
  if (value_ > max_) SetValueSilently(max_);
}

void Control::SetHelpTag(const std::string& text) {
  if (QWidget* widget = Widget()) widget->setToolTip(QString::fromStdString(text));
}

void Control::BroadcastValueMessage() {
  if (message_ != 0) BroadcastMessage(message_, &value_);
}

}  // namespace kit
