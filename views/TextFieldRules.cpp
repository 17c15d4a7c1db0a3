/*
 * Decides what a keystroke means to a text field and how a number field's text and value turn into
 * each other. The key filters sort a character code into deletion, cursor, editing, input or
 * refusal; the number filter also builds the text the key would leave and tries to parse it.
 * Numbers are compared in the form the field shows. The template help stands apart and needs just
 * the text and a character index. Nothing is kept between calls.
 */
#include "views/TextFieldRules.h"

#include <cctype>

#include "foundation/LocalNumbers.h"
#include "foundation/Translate.h"
#include "views/NumberText.h"

namespace {

constexpr uint8_t kHome = 1, kEnd = 4, kBackspace = 8, kPageUp = 11, kPageDown = 12,
                  kClear = 27 /* the Clear key shares Escape's code */, kLeft = 28, kDown = 31,
                  kForwardDelete = 127;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsCursorKey(uint8_t c) {
  return c >= kLeft && c <= kDown;
}
bool IsExtraEditKey(uint8_t c) {
  return c == kHome || c == kEnd || c == kPageUp || c == kPageDown || c == kForwardDelete ||
         c == kClear;
}
bool IsPrinting(uint8_t c) {
  return c >= 0x20 && c != kForwardDelete;
}

bool Parse(const std::string& text, int decimals, double& value) {
  return decimals == 2 ? ParseReal2(text.c_str(), value) : ParseReal1(text.c_str(), value);
}

}  // namespace

FieldKeyAnswer ReadOnlyKeyAnswer(uint8_t c, bool typesText) {
  if (c == 0) return typesText ? FieldKeyAnswer::kIgnore : FieldKeyAnswer::kPassUp;
  // Deletion has to be tested before IsExtraEditKey, which also takes kForwardDelete and would let
  // the key through as an editing key.
  if (c == kBackspace || c == kForwardDelete) return FieldKeyAnswer::kIgnore;
  if (IsCursorKey(c)) return FieldKeyAnswer::kCursor;
  if (IsExtraEditKey(c)) return FieldKeyAnswer::kExtraEdit;
  if (!IsPrinting(c)) return FieldKeyAnswer::kPassUp;
  // Letters, digits and codes from 0x80 up are swallowed quietly; what is left, such as a space or
  // a comma, gets the beep.
  if (std::isalnum(c) || c >= 0x80) return FieldKeyAnswer::kIgnore;  // would be input
  return FieldKeyAnswer::kReject;
}

FieldKeyAnswer PrintingKeyAnswer(uint8_t c, bool typesText) {
  if (c == 0) return typesText ? FieldKeyAnswer::kInput : FieldKeyAnswer::kPassUp;
  if (c == kBackspace || c == kForwardDelete) return FieldKeyAnswer::kDelete;
  if (IsCursorKey(c)) return FieldKeyAnswer::kCursor;
  if (IsExtraEditKey(c)) return FieldKeyAnswer::kExtraEdit;
  return IsPrinting(c) ? FieldKeyAnswer::kInput : FieldKeyAnswer::kPassUp;
}

FieldKeyAnswer NumberKeyAnswer(const std::string& before, uint8_t c, const std::string& after,
                               int decimals) {
  if (c == kBackspace || c == kForwardDelete) return FieldKeyAnswer::kDelete;
  if (IsCursorKey(c)) return FieldKeyAnswer::kCursor;
  if (IsExtraEditKey(c)) return FieldKeyAnswer::kExtraEdit;
  if (!IsPrinting(c)) return FieldKeyAnswer::kPassUp;

  std::string text = before + static_cast<char>(c) + after;
  if (text.size() > kMaxNumberText) return FieldKeyAnswer::kReject;
  // A lone "." is tried as "0.", so that a number can begin with its separator.
  if (text.size() == 1 && !IsDigit(text[0])) text.insert(0, "0");
  double value = 0;
  if (!Parse(text, decimals, value)) return FieldKeyAnswer::kReject;

  const size_t allowedAfter = decimals == 2 ? 2 : 1;
  bool anyNonDigit = false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDigit(text[i])) continue;
    anyNonDigit = true;
    // Each character that is not a digit is held to this limit: with two decimals, "12.345" has 3
    // characters after the point and is refused, while "12.34" has 2 and passes.
    if (text.size() - i - 1 > allowedAfter) return FieldKeyAnswer::kReject;
  }
  if (anyNonDigit) return FieldKeyAnswer::kInput;
  // Digits alone have a length limit of their own: 1000 is accepted with two decimals and refused
  // with one.
  const size_t maxDigits = decimals == 2 ? 4 : 3;
  return text.size() <= maxDigits ? FieldKeyAnswer::kInput : FieldKeyAnswer::kReject;
}

double ReadFieldNumber(const std::string& text, int decimals) {
  if (text.empty() || text.size() > kMaxNumberText) return -1;
  std::string read = text;
  if (read.size() == 1 && !IsDigit(read[0])) read.insert(0, "0");
  double value = 0;
  return Parse(read, decimals, value) ? value : -1;
}

std::string FormatFieldNumber(double value, int decimals) {
  return RealText(value, decimals == 2 ? 2 : 1);
}

std::string NumberTextToWrite(const std::string& current, double value, int decimals) {
  // Compared as the field shows them, not as numbers: the value comes back
  // stored in single precision (0.4f is not 0.4), and a "0.4" being typed
  // made "0.40" would refuse its second decimal.
  std::string formatted = FormatFieldNumber(value, decimals);
  if (formatted == current) return {};
  // An empty or unreadable text counts as -1 here, so a value of 0 is still written over it. With
  // two decimals, "0.4" against 0.4f gives "0.40" on both sides and is left alone.
  return FormatFieldNumber(ReadFieldNumber(current, decimals), decimals) == formatted
             ? std::string()
             : formatted;
}

std::string ReformattedNumber(const std::string& current, int decimals) {
  if (current.empty()) return current;
  double value = 0;
  // A text that is too long is not parsed at all, and value is set back to 0 in case a failed
  // Parse has written to it.
  if (current.size() > kMaxNumberText || !Parse(current, decimals, value)) value = 0;
  return FormatFieldNumber(value, decimals);
}

std::string TemplateTagText(const std::string& text, int index) {
  if (index < 0 || index >= static_cast<int>(text.size())) return {};
  auto isMark = [](char c) { return c == '%' || c == '*' || c == '?' || c == '[' || c == ']'; };
  int start = index;
  while (start >= 0 && !isMark(text[static_cast<size_t>(start)])) --start;
  if (start < 0) return {};

  char kind = text[static_cast<size_t>(start)];
  int count = 0;
  if (kind == '%') {
    size_t at = static_cast<size_t>(start) + 1;
    // The bound on count stops the sum long before it could overflow an int; a digit left over
    // then becomes the kind and gives no tag.
    while (at < text.size() && IsDigit(text[at]) && count < 100000)
      count = count * 10 + (text[at++] - '0');
    // The position now reached is the placeholder's letter. In "%3n_x" that is index 2: a pointer
    // at 2 gives Job Number with 3 digits, while one at 3 is past the letter and gives nothing.
    if (at >= text.size() || static_cast<int>(at) < index) return {};
    kind = text[at];
  } else if (start != index) {
    return {};
  }

  const char* name = nullptr;
  bool digits = false;
  switch (kind) {
    case 'n':
      name = "Job Number";
      digits = true;
      break;
    case 'j':
      name = "Job Name";
      break;
    case 'p':
      name = "Page Number";
      digits = true;
      break;
    case 's':
      name = "Page Side";
      break;
    case 'c':
      name = "Page Color";
      break;
    case 'i':
      name = "Integer";
      digits = true;
      break;
    case '*':
      name = "String (Multiple characters)";
      break;
    case '?':
      name = "String (One character)";
      break;
    case '[':
      name = "Optional (Start)";
      break;
    case ']':
      name = "Optional (End)";
      break;
    default:
      return {};
  }
  std::string tag = TranslateText(name);
  if (count > 0) {
    const char* unit =
        digits ? (count == 1 ? "digit" : "digits") : (count == 1 ? "character" : "characters");
    tag += " (" + std::to_string(count) + " " + TranslateText(unit) + ")";
  }
  return tag;
}
