#include "ui/logic/DialogText.h"

#include "foundation/Text.h"
#include "foundation/Translate.h"

namespace viewer {
namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";

// The start of the last character of text[0, end).
size_t LastCharacterStart(const std::string& text, size_t end) {
  size_t at = end;
  while (at > 0) {
    --at;
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
  }
  return at;
}

}  // namespace

std::string FieldText(const std::string& typed, size_t fieldSize) {
  if (fieldSize == 0) return {};
  return typed.substr(0, Utf8CutPoint(typed.data(), typed.size(), fieldSize - 1));
}

std::string ShortenToCell(const std::string& text, int margin, int cellWidth,
                          const TextWidth& width) {
  if (text.empty() || margin + width(text) < cellWidth) return text;
  size_t kept = LastCharacterStart(text, text.size());
  std::string shown = text.substr(0, kept) + kEllipsis;
  while (kept > 0 && margin + width(shown) >= cellWidth) {
    const size_t previous = LastCharacterStart(text, kept);
    if (previous == 0) break;  // one character is left
    kept = previous;
    shown = text.substr(0, kept) + kEllipsis;
  }
  return shown;
}

std::string DeferredWarningText(const std::string& text,
                                const std::vector<CMacCoreHelper::LeftOut>& leftOut) {
  std::string out = text;
  for (const CMacCoreHelper::LeftOut& group : leftOut) {
    out += "\r\r" + group.title + "\r  ";
    FormatTextAppend(out,
                     TranslateText(group.count == 1 ? "%d more is not listed here."
                                                    : "%d more are not listed here."),
                     static_cast<int>(group.count));
  }
  return out;
}

}  // namespace viewer
