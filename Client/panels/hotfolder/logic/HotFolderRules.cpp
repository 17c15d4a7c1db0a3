/*
 * Works out the sample job name and the kinds to store from plain values, keeping no state between
 * calls. SampleJobName joins three pieces, each bringing its own separator, while KindFromMatrix
 * and KindFromCustomText turn a selected cell or a typed text into a kind. CustomTextKept shortens
 * what was typed, and MenuEntries collects a numbered system list.
 */
#include "Client/panels/hotfolder/logic/HotFolderRules.h"

namespace hotfolder {

int32_t DefaultKind(NamePart part) {
  return part == NamePart::kBody ? 0 : kNothingKind;
}

std::string SamplePiece(NamePart part, int32_t kind, const std::string& customText,
                        const SampleTexts& texts) {
  std::string text;
  switch (kind) {
    case 0:
      text = texts.job;
      break;
    case 1:
      text = texts.file;
      break;
    case 3:
      text = texts.date;
      break;
    case 4:
      text = texts.number;
      break;
    case kCustomKind:
      // An empty custom text still adds its separator.
      text = customText;
      break;
    default:
      return {};
  }
  switch (part) {
    case NamePart::kPrefix:
      return text + "-";
    case NamePart::kSuffix:
      return "-" + text;
    case NamePart::kBody:
      break;
  }
  return text;
}

// With the default parts this gives "My Sample Job"; prefix kind 4 turns it into "1464-My Sample
// Job".
std::string SampleJobName(const NameParts& parts, const SampleTexts& texts) {
  return SamplePiece(NamePart::kPrefix, parts.prefixKind, parts.prefixText, texts) +
         SamplePiece(NamePart::kBody, parts.bodyKind, parts.bodyText, texts) +
         SamplePiece(NamePart::kSuffix, parts.suffixKind, parts.suffixText, texts);
}

MatrixChoice KindFromMatrix(NamePart part, int32_t cellTag, bool fieldEmpty) {
  if (part == NamePart::kBody) return {cellTag == kNothingKind ? kCustomKind : cellTag, false};
  if (cellTag == kNothingKind) return {kCustomKind, true};
  // Kind 5 with an empty text would put a lone "-" into the name, so an empty field is stored as
  // 6.
  if (cellTag == kCustomKind) return {fieldEmpty ? kNothingKind : kCustomKind, false};
  return {cellTag, false};
}

int32_t KindFromCustomText(const std::string& text) {
  return text.empty() ? kNothingKind : kCustomKind;
}

std::string CustomTextKept(const std::string& text) {
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A character starts at every byte that is not a continuation byte.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      // Sixteen two-byte letters are cut at byte 30, where the sixteenth begins.
      if (characters == kMostCustomCharacters) return text.substr(0, i);
      ++characters;
    }
  }
  return text;
}

std::vector<std::string> MenuEntries(
    const std::function<std::optional<std::string>(uint32_t)>& entry) {
  std::vector<std::string> items;
  // Entry numbers start at 1, and since empty entries are skipped, an item's position can differ
  // from its entry number.
  for (uint32_t i = 1;; ++i) {
    const std::optional<std::string> text = entry(i);
    if (!text) break;
    if (!text->empty()) items.push_back(*text);
  }
  return items;
}

}  // namespace hotfolder
