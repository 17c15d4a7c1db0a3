#pragma once
// Controls: panes with a message number and a 32-bit value. A change of the
// value by the user broadcasts (message, pointer to the value) to the
// control's listeners; the program sets values silently with one call, so
// that nothing is sent back.

#include <cstdint>
#include <string>

#include "ui/kit/Broadcaster.h"
#include "ui/kit/Pane.h"

namespace kit {

// Messages that end a modal dialog.
inline constexpr MessageT kMsgOK = 900;
inline constexpr MessageT kMsgCancel = 901;

class Control : public Pane, public Broadcaster {
 public:
  Control(PaneIDT id, MessageT message) : Pane(id), message_(message) {}

  MessageT GetValueMessage() const { return message_; }
  void SetValueMessage(MessageT message) { message_ = message; }

  int32_t GetValue() const { return value_; }
  // What broadcasts carry as their parameter.
  const int32_t* ValuePointer() const { return &value_; }
  // Clamps to the range, shows the value and, when it changed, broadcasts.
  void SetValue(int32_t value);
  // The same without broadcasting.
  void SetValueSilently(int32_t value);
  int32_t GetMinValue() const { return min_; }
  int32_t GetMaxValue() const { return max_; }
  void SetMinValue(int32_t value);
  void SetMaxValue(int32_t value);

  virtual std::string GetDescriptor() const { return {}; }
  virtual void SetDescriptor(const std::string&) {}

  // Help tag (tool tip) of the control.
  void SetHelpTag(const std::string& text);

  // What a click of the user does; scripted runs call it.
  virtual void SimulateClick() {}

  // Broadcasts (message, pointer to the value).
  void BroadcastValueMessage();

 protected:
  // Puts a value into the widget without any signal coming back.
  virtual void ShowValue(int32_t) {}
  // Called by the widgets when the user changed the value.
  void UserSetValue(int32_t value) { SetValue(value); }

 private:
  MessageT message_;
  int32_t value_ = 0;
  int32_t min_ = INT32_MIN;
  int32_t max_ = INT32_MAX;
};

}  // namespace kit
