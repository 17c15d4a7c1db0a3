/*
 * Converts output options between the job's settings and the texts of the dialog's fields, and
 * judges those texts. `ValuesFromSettings` fills the fields, `TypingEnablesOK` answers while a
 * field is being typed in, and `CheckFields` and `CheckRange` judge the finished texts. Two
 * readings of numbers exist side by side: `Digits` rejects anything but digits and outer spaces,
 * while `IntValue` takes a leading number and gives 0 without one. The remaining functions compose
 * messages and the window title.
 */
#include "Client/windows/logic/OutputOptionsRules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "platform/alert/Alert.h"

namespace outputoptions {

// `strtoll` stops at the first character that is no digit, so "12abc" gives 12 and an empty text
// 0. Larger numbers are clamped: "3000000000" becomes 2147483647.
int32_t IntValue(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

namespace {

// The number of a text of digits (blanks around allowed), capped above
// kMostInField; nullopt for any other text.
std::optional<int64_t> Digits(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(' ');
  int64_t value = 0;
  for (size_t i = first; i <= last; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // Capping at each digit keeps a text of any length from overflowing, and the capped value
    // still exceeds the limit.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), kMostInField + 1);
  }
  return value;
}

}  // namespace

// A text that is not a number passes here, the empty one included; only a number above the limit
// is refused.
bool PageTextFits(const std::string& text) {
  const std::optional<int64_t> value = Digits(text);
  return !value || *value <= kMostInField;
}

// Checks copies, first page and last page in that order and reports only the first refusal. Copies
// must be a number, whereas the page fields are checked for size alone.
Refusal CheckFields(const std::string& copies, const std::string& fromPage,
                    const std::string& toPage) {
  const std::string most = std::to_string(kMostInField);
  const std::optional<int64_t> count = Digits(copies);
  if (!count || *count < 1 || *count > kMostInField)
    return {Field::kCopies,
            platform::LocalizedString(
                "CLIENT_OUTPUT_OPTIONS_COPIES_RANGE",
                "The number of copies must be a whole number from 1 to " + most + ".")};
  if (!PageTextFits(fromPage))
    return {Field::kFromPage,
            platform::LocalizedString("CLIENT_OUTPUT_OPTIONS_FROM_RANGE",
                                      "The first page of the range may be at most " + most + ".")};
  if (!PageTextFits(toPage))
    return {Field::kToPage,
            platform::LocalizedString("CLIENT_OUTPUT_OPTIONS_TO_RANGE",
                                      "The last page of the range may be at most " + most + ".")};
  return {};
}

Values ValuesFromSettings(const JobCommands::OutputSettings& settings) {
  const uint32_t copies = settings.copyCount == 0 ? 1 : settings.copyCount;
  const uint32_t from = settings.fromPage == 0 ? 1 : settings.fromPage;
  uint32_t to = settings.toPage;
  // A last page before the first falls back to the page count, then to the first page. From 5 and
  // to 0 give 12 with 12 pages, but 5 with 3 pages.
  if (to < from) to = settings.pageCount;
  if (to < from) to = from;
  return {.copiesCount = std::to_string(static_cast<int32_t>(copies)),
          .fromPage = std::to_string(static_cast<int32_t>(from)),
          .toPage = std::to_string(static_cast<int32_t>(to)),
          .allPages = settings.allPages != 0,
          .collatePages = settings.doCollate != 0,
          .reversePages = settings.doReversePages != 0};
}

// Accepts the range when the first page is positive and the last is not before it; otherwise it
// returns corrected texts with `rangeMode` false. "4" to "2" of 10 pages becomes 4 to 10, and "0"
// to "3" becomes 1 to 3. The 64-bit values let signed texts be compared with the unsigned total.
RangeCheck CheckRange(const std::string& fromPage, const std::string& toPage, uint32_t totalPages) {
  const int64_t from = IntValue(fromPage);
  int64_t to = IntValue(toPage);
  const int64_t first = from > 0 ? from : 1;
  if (from > 0 && to >= first) return {.rangeMode = true};
  if (to < first) {
    to = totalPages;
    if (static_cast<int64_t>(totalPages) < first) to = first;
  }
  return {.rangeMode = false,
          .fromPage = std::to_string(first),
          .toPage = std::to_string(static_cast<int32_t>(to))};
}

// `typed` stands for the field being edited, and the other end comes from `values`. Typing 7 as
// the first page with a last page of 5 gives false.
bool TypingEnablesOK(bool lastPageField, const std::string& typed, const Values& values) {
  if (values.allPages) return true;
  const int32_t value = IntValue(typed);
  if (lastPageField) return value >= IntValue(values.fromPage);
  return value != 0 && IntValue(values.toPage) >= value;
}

std::string NotStoredText(int32_t jobNumber) {
  return "Job " + std::to_string(jobNumber) +
         "'s output options were not stored; OK sends them again.";
}

std::string LostOptionsText(int32_t jobNumber, const Values& shown, const Values& filled) {
  std::string lost;
  const auto add = [&lost](const std::string& what) { lost += (lost.empty() ? "" : ", ") + what; };
  const auto onOff = [](bool on) { return std::string(on ? " on" : " off"); };
  if (shown.copiesCount != filled.copiesCount) add("copies \"" + shown.copiesCount + "\"");
  const bool rangeTyped = shown.fromPage != filled.fromPage || shown.toPage != filled.toPage;
  // Switching to all pages is reported without the page texts, which no longer count. Switching it
  // off lists the range even when its texts are unchanged.
  if (shown.allPages != filled.allPages && shown.allPages)
    add("all pages");
  else if (shown.allPages != filled.allPages || rangeTyped)
    add("pages \"" + shown.fromPage + "\" to \"" + shown.toPage + "\"");
  if (shown.collatePages != filled.collatePages) add("collate" + onOff(shown.collatePages));
  if (shown.reversePages != filled.reversePages)
    add("reverse page order" + onOff(shown.reversePages));
  // No difference gives an empty string. Copies changed to 3 and collate switched off for job 7
  // give: Job 7's output options are lost: copies "3", collate off.
  if (lost.empty()) return {};
  return "Job " + std::to_string(jobNumber) + "'s output options are lost: " + lost + ".";
}

std::string WindowTitle(int32_t jobNumber, bool readOnly) {
  std::string title = platform::LocalizedString("CLIENT_OUTPUT_OPTIONS", "Output Options") + " - " +
                      platform::LocalizedString("CLIENT_STRING_JobNumber", "Job Number") + " " +
                      std::to_string(jobNumber);
  if (readOnly) title += " (read only)";
  return title;
}

}  // namespace outputoptions
