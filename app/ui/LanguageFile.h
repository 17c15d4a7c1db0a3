#pragma once
// The choice of the language file. Each region code (0 to 109) has a
// locale such as "de_DE"; six regions also have an alternative ("nb_NO" for
// 12). A region tries its locale, its alternative, then the two-letter
// language of each; the first "Viewer.<locale>" among the program's
// resources that reads wins, else "Viewer.loc".
//
// The region comes from the locale of the process (LC_MESSAGES, else LANG):
// the first region, from 0 upwards, whose locale or alternative is that
// locale without its encoding ("de_DE.UTF-8" is region 3). A locale becomes
// part of a file name only when it holds letters, digits and "_" alone.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

inline constexpr int kRegionCount = 110;

// The locale of the region ("" for an empty entry or a code out of range)
// and its alternative ("" for none).
std::string_view RegionLocale(int region);
std::string_view RegionAlternative(int region);

// The locales a region tries, in order (no repeats); empty for a code of
// 110 or more or an empty entry.
std::vector<std::string> RegionSearchOrder(int region);

// The region of a locale name as the environment gives it; none for "C",
// "POSIX", an unlisted locale or a name with other characters.
std::optional<int> RegionOfLocale(std::string_view localeName);

// Letters, digits and "_" only, and not empty.
bool IsSafeLocaleName(std::string_view locale);

// The language file of a locale: <resources>/Viewer.<locale>.
std::string LanguageFilePath(std::string_view locale);

}  // namespace viewer
