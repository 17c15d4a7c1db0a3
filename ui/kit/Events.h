#pragma once
// Mouse and key events as the panes expect them: keys carry the original
// character codes (arrows 28 to 31, Backspace 8, Delete 127, Enter 3,
// Return 13, Escape 27, function keys 16 with their key codes) and one
// modifier table maps Qt's modifiers to the original bits: Command = Ctrl,
// Option = Alt, Control = Meta or the secondary mouse button.

#include <QPoint>
#include <Qt>
#include <cstdint>
#include <string>

class QKeyEvent;
class QMouseEvent;

namespace kit {

enum class Modifiers : uint16_t {
  None = 0,
  Command = 0x0100,
  Shift = 0x0200,
  CapsLock = 0x0400,
  Option = 0x0800,
  Control = 0x1000,
  RightShift = 0x2000,
  RightOption = 0x4000,
  RightControl = 0x8000,
};
constexpr Modifiers operator|(Modifiers a, Modifiers b) {
  return Modifiers(uint16_t(a) | uint16_t(b));
}
constexpr Modifiers operator&(Modifiers a, Modifiers b) {
  return Modifiers(uint16_t(a) & uint16_t(b));
}
constexpr bool Any(Modifiers m) {
  return m != Modifiers::None;
}
constexpr bool Has(Modifiers set, Modifiers bits) {
  return Any(set & bits);
}

namespace keys {
inline constexpr uint8_t kHome = 1;
inline constexpr uint8_t kEnter = 3;
inline constexpr uint8_t kEnd = 4;
inline constexpr uint8_t kHelp = 5;
inline constexpr uint8_t kBackspace = 8;
inline constexpr uint8_t kTab = 9;
inline constexpr uint8_t kPageUp = 11;
inline constexpr uint8_t kPageDown = 12;
inline constexpr uint8_t kReturn = 13;
inline constexpr uint8_t kFunctionKey = 16;
inline constexpr uint8_t kEscape = 27;
inline constexpr uint8_t kLeftArrow = 28;
inline constexpr uint8_t kRightArrow = 29;
inline constexpr uint8_t kUpArrow = 30;
inline constexpr uint8_t kDownArrow = 31;
inline constexpr uint8_t kSpace = 32;
inline constexpr uint8_t kDelete = 127;
// Key codes of the function keys F1 to F15 (character code kFunctionKey).
inline constexpr uint8_t kFunctionKeyCodes[15] = {122, 120, 99,  118, 96,  97,  98, 100,
                                                  101, 109, 103, 111, 105, 107, 113};
}  // namespace keys

struct KeyEvent {
  uint8_t charCode = 0;  // the original character code; 0 for none
  uint8_t keyCode = 0;   // the original key code where it matters (function keys, arrows)
  Modifiers modifiers = Modifiers::None;
  std::string text;  // what the key types, UTF-8
  bool autoRepeat = false;

  // 1 to 15 for F1 to F15, else 0.
  int FunctionKeyNumber() const;
};

enum class MouseButton { Primary, Secondary };

struct MouseEvent {
  QPoint where;        // in the pane's coordinates
  QPoint globalWhere;  // on the screen
  int clickCount = 1;
  Modifiers modifiers = Modifiers::None;
  MouseButton button = MouseButton::Primary;
  uint64_t when = 0;  // ticks
};

// The one modifier table. A secondary button press counts as Control.
Modifiers TranslateModifiers(Qt::KeyboardModifiers modifiers,
                             Qt::MouseButtons buttons = Qt::NoButton);
// Answers false for keys that have no meaning here (a lone modifier key).
bool TranslateKey(const QKeyEvent& event, KeyEvent& key);
MouseEvent TranslateMouse(const QMouseEvent& event, int clickCount);

// Builds the key event of a character or a special key, as tests script it.
KeyEvent MakeKey(uint8_t charCode, Modifiers modifiers = Modifiers::None);
KeyEvent MakeFunctionKey(int number, Modifiers modifiers = Modifiers::None);

}  // namespace kit
