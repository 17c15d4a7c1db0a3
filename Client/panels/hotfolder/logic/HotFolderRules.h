#pragma once
// The hot folder panel's rules, free of Qt: the sample job name built from
// the three name parts, the kinds the part matrices and custom-text fields
// store, the custom text kept, the path that fits the server's field, and
// the entries of a system list that a menu offers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace hotfolder {

enum class NamePart { kPrefix, kBody, kSuffix };

// Part kinds: 0 job name, 1 file name, 2 (no sample), 3 date and time,
// 4 number, 5 custom text, 6 nothing.
inline constexpr int32_t kCustomKind = 5;
inline constexpr int32_t kNothingKind = 6;
inline constexpr size_t kMostCustomCharacters = 15;
// The path field of the server holds 259 bytes and the terminating zero.
inline constexpr size_t kMostPathBytes = 259;

struct SampleTexts {
  std::string job = "My Sample Job";
  std::string file = "FileName.pdf";
  std::string date = "21-01-23 - 19:42";
  std::string number = "1464";
};

// 6 for the prefix and the suffix, 0 for the body.
int32_t DefaultKind(NamePart part);

// The piece the part adds: the prefix ends with "-", the suffix starts with
// it, the body has none; kinds 2, 6 and any other add nothing.
std::string SamplePiece(NamePart part, int32_t kind, const std::string& customText,
                        const SampleTexts& texts);

struct NameParts {
  int32_t prefixKind = kNothingKind;
  std::string prefixText{};
  int32_t bodyKind = 0;
  std::string bodyText{};
  int32_t suffixKind = kNothingKind;
  std::string suffixText{};
};
std::string SampleJobName(const NameParts& parts, const SampleTexts& texts);

// The kind a part's matrix stores for its selected cell. Prefix and suffix:
// tag 6 stores 5 and clears the custom field, tag 5 stores 5 with custom
// text and 6 without; the body stores the tag (6 as 5).
struct MatrixChoice {
  int32_t kind = 0;
  bool clearField = false;
};
MatrixChoice KindFromMatrix(NamePart part, int32_t cellTag, bool fieldEmpty);

// The kind a custom-text field stores: 5 with text, 6 without.
int32_t KindFromCustomText(const std::string& text);
// The first 15 characters of a UTF-8 text (never cut inside a character).
std::string CustomTextKept(const std::string& text);

// The menu items of a system list: entry 1 on up to the first missing one,
// entries with empty text left out.
std::vector<std::string> MenuEntries(
    const std::function<std::optional<std::string>(uint32_t)>& entry);

}  // namespace hotfolder
