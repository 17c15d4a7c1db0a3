#include "pagebuffer/PageError.h"

#include "foundation/Translate.h"

std::string PageError::Text() const {
  std::string text = TranslateText(message.c_str());
  if (!showPath || path.empty()) return text;
  std::string whole = text + "\r  " + path;
  return whole.size() >= 512 ? text : whole;
}
