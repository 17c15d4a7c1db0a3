/*
 * Maps region codes to locale names and back, and builds the paths of language files. Two constant
 * tables feed the lookups: the main one is spread once into an array indexed by region, the small
 * one of alternatives is scanned on each call. RegionSearchOrder merges both into a list of
 * candidates, while RegionOfLocale goes the other way, asking the same two lookups for region
 * after region. An empty view stands for a missing entry.
 */
#include "app/ui/LanguageFile.h"

#include <array>
#include <utility>

#include "platform/files/AppFolder.h"

namespace viewer {
namespace {

// Codes may be left out, as 26 to 32 are, and a locale may stand under two codes, as de_DE does
// under 3 and 70. Each code has to stay below kRegionCount, since RegionTable uses it as an array
// index without a check.
constexpr std::pair<int, const char*> kRegionLocales[] = {
    {0, "en_US"},   {1, "fr_FR"},  {2, "en_GB"},   {3, "de_DE"},   {4, "it_IT"},   {5, "nl_NL"},
    {6, "nl_BE"},   {7, "sv_SE"},  {8, "es_ES"},   {9, "da_DK"},   {10, "pt_PT"},  {11, "fr_CA"},
    {12, "no_NO"},  {13, "he_IL"}, {14, "ja_JP"},  {15, "en_AU"},  {16, "ar"},     {17, "fi_FI"},
    {18, "fr_CH"},  {19, "de_CH"}, {20, "el_GR"},  {21, "is_IS"},  {22, "mt_MT"},  {23, "gr_CY"},
    {24, "tr_TR"},  {25, "hr_HR"}, {33, "hi_IN"},  {34, "ur_PK"},  {35, "tr_TR"},  {36, "it_CH"},
    {37, "en"},     {39, "ro_RO"}, {40, "grc"},    {41, "lt_LT"},  {42, "pl_PL"},  {43, "hu_HU"},
    {44, "et_EE"},  {45, "lv_LV"}, {46, "se"},     {47, "fo_FO"},  {48, "fa_IR"},  {49, "ru_RU"},
    {50, "ga_IE"},  {51, "ko_KR"}, {52, "zh_CN"},  {53, "zh_TW"},  {54, "th_TH"},  {56, "cs_CZ"},
    {57, "sk_SK"},  {60, "bn"},    {61, "be_BY"},  {62, "uk_UA"},  {65, "sr_YU"},  {66, "sl_SI"},
    {67, "mk_MK"},  {68, "hr_HR"}, {70, "de_DE"},  {71, "pt_BR"},  {72, "bg_BG"},  {73, "ca_ES"},
    {75, "gd"},     {76, "gv"},    {77, "br"},     {78, "iu_CA"},  {79, "cy"},     {81, "ga_IE"},
    {82, "en_CA"},  {83, "dz_BT"}, {84, "hy_AM"},  {85, "ka_GE"},  {86, "es"},     {88, "to_TO"},
    {91, "fr"},     {92, "de_AT"}, {94, "gu_IN"},  {95, "pa"},     {96, "ur_IN"},  {97, "vi_VN"},
    {98, "fr_BE"},  {99, "uz_UZ"}, {100, "zh_SG"}, {101, "nn_NO"}, {102, "af_ZA"}, {103, "eo"},
    {104, "mr_IN"}, {105, "bo"},   {106, "ne_NP"}, {107, "kl"},    {108, "en_IE"},
};

// Searched in this order.
constexpr std::pair<int, const char*> kAlternatives[] = {
    {12, "nb_NO"}, {13, "iw_IL"}, {23, "tr_CY"}, {25, "sh_HR"}, {65, "sh_YU"}, {68, "sh_HR"},
};

const std::array<std::string_view, kRegionCount>& RegionTable() {
  static const std::array<std::string_view, kRegionCount> table = [] {
    std::array<std::string_view, kRegionCount> t{};
    for (const auto& [region, locale] : kRegionLocales) t[region] = locale;
    return t;
  }();
  return table;
}

void AddOnce(std::vector<std::string>& order, std::string_view locale) {
  if (locale.empty()) return;
  for (const std::string& known : order)
    if (known == locale) return;
  order.emplace_back(locale);
}

}  // namespace

std::string_view RegionLocale(int region) {
  if (region < 0 || region >= kRegionCount) return {};
  return RegionTable()[region];
}

std::string_view RegionAlternative(int region) {
  for (const auto& [code, locale] : kAlternatives)
    if (code == region) return locale;
  return {};
}

std::vector<std::string> RegionSearchOrder(int region) {
  std::vector<std::string> order;
  const std::string_view locale = RegionLocale(region);
  if (locale.empty()) return order;
  const std::string_view alternative = RegionAlternative(region);
  AddOnce(order, locale);
  AddOnce(order, alternative);
  // Region 12 gives no_NO, nb_NO, no, nb; region 16 gives just ar, as its first two letters repeat
  // it. With no alternative, substr(0, 2) of the empty view is empty again and AddOnce drops it.
  AddOnce(order, locale.substr(0, 2));
  AddOnce(order, alternative.substr(0, 2));
  return order;
}

bool IsSafeLocaleName(std::string_view locale) {
  if (locale.empty()) return false;
  for (const char c : locale) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool digit = c >= '0' && c <= '9';
    if (!letter && !digit && c != '_') return false;
  }
  return true;
}

std::optional<int> RegionOfLocale(std::string_view localeName) {
  const std::string_view locale = localeName.substr(0, localeName.find_first_of(".@"));
  // The cut can leave nothing, as for ".UTF-8". An empty name has to stop here, or it would equal
  // the missing alternative of region 0 and give that region.
  if (!IsSafeLocaleName(locale)) return std::nullopt;
  for (int region = 0; region < kRegionCount; ++region) {
    // The lowest code wins a locale listed twice: hr_HR gives 25, not 68.
    if (RegionLocale(region) == locale || RegionAlternative(region) == locale) return region;
  }
  return std::nullopt;
}

std::string LanguageFilePath(std::string_view locale) {
  return platform::ResourceDirectory() + "/Viewer." + std::string(locale);
}

}  // namespace viewer
