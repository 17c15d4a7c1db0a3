/*
 * Turns Qt key and mouse events into the kit's own events and builds key events from bare codes.
 * One table ties Qt keys to character and key codes: TranslateKey searches it by Qt key, MakeKey
 * by character code. Both translations take their modifiers from TranslateModifiers, and nothing
 * is remembered between calls.
 */
#include "ui/kit/Events.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/clock/Ticks.h"

namespace kit {
namespace {

struct SpecialKey {
  int qtKey;
  uint8_t charCode;
  uint8_t keyCode;
};

// Backtab gives the same codes as Tab, so the two differ in their modifiers alone.
constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Left, keys::kLeftArrow, 123},
    {Qt::Key_Right, keys::kRightArrow, 124},
    {Qt::Key_Up, keys::kUpArrow, 126},
    {Qt::Key_Down, keys::kDownArrow, 125},
    {Qt::Key_Backspace, keys::kBackspace, 51},
    {Qt::Key_Delete, keys::kDelete, 117},
    {Qt::Key_Enter, keys::kEnter, 76},
    {Qt::Key_Return, keys::kReturn, 36},
    {Qt::Key_Escape, keys::kEscape, 53},
    {Qt::Key_Tab, keys::kTab, 48},
    {Qt::Key_Backtab, keys::kTab, 48},
    {Qt::Key_Home, keys::kHome, 115},
    {Qt::Key_End, keys::kEnd, 119},
    {Qt::Key_PageUp, keys::kPageUp, 116},
    {Qt::Key_PageDown, keys::kPageDown, 121},
    {Qt::Key_Help, keys::kHelp, 114},
    {Qt::Key_Space, keys::kSpace, 49},
};

}  // namespace

// The place in the code table gives the number: key code 99 stands at index 2, so it is F3.
int KeyEvent::FunctionKeyNumber() const {
  if (charCode != keys::kFunctionKey) return 0;
  for (int i = 0; i < 15; ++i) {
    if (keys::kFunctionKeyCodes[i] == keyCode) return i + 1;
  }
  return 0;
}

Modifiers TranslateModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  Modifiers result = Modifiers::None;
  if (modifiers & Qt::ControlModifier) result = result | Modifiers::Command;
  if (modifiers & Qt::ShiftModifier) result = result | Modifiers::Shift;
  if (modifiers & Qt::AltModifier) result = result | Modifiers::Option;
  if ((modifiers & Qt::MetaModifier) || (buttons & Qt::RightButton))
    result = result | Modifiers::Control;
  return result;
}

bool TranslateKey(const QKeyEvent& event, KeyEvent& key) {
  key = KeyEvent{};
  key.modifiers = TranslateModifiers(event.modifiers());
  key.autoRepeat = event.isAutoRepeat();
  const int qtKey = event.key();
  // Qt numbers F1 to F15 without gaps, so the difference is the table index; the upper bound keeps
  // it within the 15 entries.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F15) {
    key.charCode = keys::kFunctionKey;
    key.keyCode = keys::kFunctionKeyCodes[qtKey - Qt::Key_F1];
    return true;
  }
  // Searched before the event's text is read, so Return or Backspace carries no control character
  // as text; of these keys Space alone types something.
  for (const SpecialKey& special : kSpecialKeys) {
    if (special.qtKey == qtKey) {
      key.charCode = special.charCode;
      key.keyCode = special.keyCode;
      if (special.charCode == keys::kSpace) key.text = ' ';
      return true;
    }
  }
  const QString text = event.text();
  if (text.isEmpty()) return false;
  key.text = text.toStdString();
  const char16_t first = text.at(0).unicode();
  // With Command held Qt reports control characters; the original code is the letter.
  if (first < 0x20 && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) {
    // Ctrl+C arrives as character 3, which would read as kEnter; from the Qt key it becomes 'c',
    // lower case even with Shift.
    key.charCode = uint8_t('a' + (qtKey - Qt::Key_A));
    key.text = std::string(1, char(key.charCode));
  } else {
    // A character past ASCII, such as U+00E9, has code 0 and is known by its text.
    key.charCode = first < 0x80 ? uint8_t(first) : 0;
  }
  return true;
}

MouseEvent TranslateMouse(const QMouseEvent& event, int clickCount) {
  MouseEvent mouse;
  mouse.where = event.position().toPoint();
  mouse.globalWhere = event.globalPosition().toPoint();
  mouse.clickCount = clickCount;
  // On a release buttons() no longer holds the released button; adding button() keeps a
  // right-button release counted as Control.
  const Qt::MouseButtons buttons = event.buttons() | event.button();
  mouse.modifiers = TranslateModifiers(event.modifiers(), buttons);
  mouse.button =
      (event.button() == Qt::RightButton) ? MouseButton::Secondary : MouseButton::Primary;
  mouse.when = platform::Ticks();
  return mouse;
}

KeyEvent MakeKey(uint8_t charCode, Modifiers modifiers) {
  KeyEvent key;
  key.charCode = charCode;
  key.modifiers = modifiers;
  if (charCode >= 0x20 && charCode < 0x7F) key.text = std::string(1, char(charCode));
  for (const SpecialKey& special : kSpecialKeys) {
    if (special.charCode == charCode) key.keyCode = special.keyCode;
  }
  return key;
}

KeyEvent MakeFunctionKey(int number, Modifiers modifiers) {
  KeyEvent key;
  key.charCode = keys::kFunctionKey;
  // A number outside 1 to 15 gets key code 0, for which FunctionKeyNumber answers 0.
  key.keyCode = (number >= 1 && number <= 15) ? keys::kFunctionKeyCodes[number - 1] : 0;
  key.modifiers = modifiers;
  return key;
}

}  // namespace kit
