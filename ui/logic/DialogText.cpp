/*
 * Cuts texts to a limit in bytes, in pixels or by a caller's own test. The first two cut only
 * between UTF-8 characters. The deferred warnings are cut by whole texts instead:
 * DeferredWarningText has the message composed again with one text fewer until it is accepted.
 */
#include "ui/logic/DialogText.h"

#include <algorithm>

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
    // Bytes of the form 10xxxxxx continue a character, so the walk goes back over them to its lead
    // byte: from the end of C3 A9 it stops at C3.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) break;
  }
  return at;
}

}  // namespace

std::string FieldText(const std::string& typed, size_t fieldSize) {
  // Without this test fieldSize - 1 would wrap around to the largest size_t.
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

namespace {

std::string ComposeDeferred(const std::vector<std::string>& texts, size_t kept,
                            const std::vector<CMacCoreHelper::LeftOut>& leftOut) {
  // The texts no longer held come first among those left out.
  std::vector<CMacCoreHelper::LeftOut> groups;
  const auto count = [&](const std::string& title, size_t n) {
    // Equal titles are added into one group, and groups keep the order in which their titles first
    // came up.
    const auto group =
        std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.title == title; });
    if (group != groups.end())
      group->count += n;
    else
      groups.push_back({.title = title, .count = n});
  };
  for (size_t i = kept; i < texts.size(); ++i)
    count(texts[i].substr(0, texts[i].find_first_of("\r\n")), 1);
  for (const CMacCoreHelper::LeftOut& group : leftOut) count(group.title, group.count);
  std::string out;
  for (size_t i = 0; i < kept; ++i) out += (i ? "\r\r" : "") + texts[i];
  for (const CMacCoreHelper::LeftOut& group : groups) {
    out += "\r\r" + group.title + "\r  ";
    FormatTextAppend(out,
                     TranslateText(group.count == 1 ? "%d more is not listed here."
                                                    : "%d more are not listed here."),
                     static_cast<int>(group.count));
  }
  return out;
}

}  // namespace

std::string DeferredWarningText(std::vector<std::string> texts,
                                std::vector<CMacCoreHelper::LeftOut> leftOut,
                                const std::function<bool(const std::string&)>& fits) {
  size_t kept = texts.size();
  // Each pass composes from the full list again, because a dropped text changes the counts. With
  // three texts of one title, 117 already left out under it and one text kept, the line reports
  // 119. An empty `fits` accepts the first result.
  std::string out = ComposeDeferred(texts, kept, leftOut);
  while (fits && kept > 1 && !fits(out)) out = ComposeDeferred(texts, --kept, leftOut);
  return out;
}

}  // namespace viewer
