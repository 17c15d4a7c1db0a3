#pragma once
// What the Viewer's text fields decide without a window: the answers of their
// key filters, how number fields read and write their numbers, and the help
// tag of a file-name template under the pointer.
//
// Number fields take at most kMaxNumberText characters: a longer text reads
// as no number, and the filters refuse a key that would make it longer.

#include <cstdint>
#include <string>

// The answer of a key filter, as the edit field acts on it.
enum class FieldKeyAnswer : int32_t {
  kInput = 0,
  kDelete = 1,
  kCursor = 2,
  kExtraEdit = 3,
  kIgnore = 4,
  kReject = 5,  // with a beep
  kPassUp = 6,  // to the commander chain
};

inline constexpr size_t kMaxNumberText = 31;

// A read-only field: the cursor moves and copying works, typing and deleting
// are ignored, punctuation beeps, control keys go up. A character beyond
// ASCII (code 0 with `typesText`) is typing too: ignored, not passed up.
FieldKeyAnswer ReadOnlyKeyAnswer(uint8_t charCode, bool typesText);

// An editable text field: every printing character is input, the deletion,
// cursor and other editing keys edit, control keys go up. A character
// beyond ASCII has no one-byte code: it comes as 0 with `typesText`.
FieldKeyAnswer PrintingKeyAnswer(uint8_t charCode, bool typesText);

// A number field with 1 (tenths) or 2 (hundredths) decimals: before and
// after are the texts either side of the selection, which the typed
// character replaces.
FieldKeyAnswer NumberKeyAnswer(const std::string& before, uint8_t charCode,
                               const std::string& after, int decimals);

// The field's number: -1 when empty, not a number or too long. A lone
// non-digit is read with a 0 before it.
double ReadFieldNumber(const std::string& text, int decimals);
// The number as the field shows it (decimals 1 or 2).
std::string FormatFieldNumber(double value, int decimals);
// The text SetTenths or SetHundredths writes, or empty when the field
// keeps its text (it reads as that value to the decimals it shows, or shows
// it in this form).
std::string NumberTextToWrite(const std::string& current, double value, int decimals);
// What leaving the field writes: empty text stays, a text that is not a
// number becomes 0; answers the current text when nothing changes.
std::string ReformattedNumber(const std::string& current, int decimals);

// The help tag of a file-name template with the pointer over character
// index: the placeholder's translated name, with its count; empty for none.
std::string TemplateTagText(const std::string& text, int index);
