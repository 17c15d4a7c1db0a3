/*
 * Builds the toolkit's exception, putting its code in readable form before the text.
 */
#include "ui/kit/KitError.h"

namespace kit {

std::string FourCharText(FourCharCode code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) {
    const char c = char((code >> (24 - 8 * i)) & 0xFF);
    text[size_t(i)] = (c >= 0x20 && c < 0x7F) ? c : '?';
  }
  return text;
}

namespace {

// "'nilP' what": the code, readable, before the text.
std::string CodedText(FourCharCode code, const std::string& what) {
  std::string text;
  // Seven more: two quotes, four characters, one space.
  text.reserve(what.size() + 7);
  text += '\'';
  text += FourCharText(code);
  text += "' ";
  text += what;
  return text;
}

}  // namespace

KitError::KitError(FourCharCode code, const std::string& what)
    : platform::CodedError(code, CodedText(code, what)) {}

}  // namespace kit
