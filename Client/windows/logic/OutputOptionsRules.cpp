#include "Client/windows/logic/OutputOptionsRules.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/alert/Alert.h"

namespace outputoptions {

int32_t IntValue(const std::string& text) {
  errno = 0;
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

Values ValuesFromSettings(const JobCommands::OutputSettings& settings) {
  const uint32_t copies = settings.copyCount == 0 ? 1 : settings.copyCount;
  const uint32_t from = settings.fromPage == 0 ? 1 : settings.fromPage;
  uint32_t to = settings.toPage;
  if (to < from) to = settings.pageCount;
  if (to < from) to = from;
  return {.copiesCount = std::to_string(static_cast<int32_t>(copies)),
          .fromPage = std::to_string(static_cast<int32_t>(from)),
          .toPage = std::to_string(static_cast<int32_t>(to)),
          .allPages = settings.allPages != 0,
          .collatePages = settings.doCollate != 0,
          .reversePages = settings.doReversePages != 0};
}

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

bool TypingEnablesOK(bool lastPageField, const std::string& typed, const Values& values) {
  if (values.allPages) return true;
  const int32_t value = IntValue(typed);
  if (lastPageField) return value >= IntValue(values.fromPage);
  return value != 0 && IntValue(values.toPage) >= value;
}

std::string WindowTitle(int32_t jobNumber, bool readOnly) {
  std::string title = platform::LocalizedString("CLIENT_OUTPUT_OPTIONS", "Output Options") + " - " +
                      platform::LocalizedString("CLIENT_STRING_JobNumber", "Job Number") + " " +
                      std::to_string(jobNumber);
  if (readOnly) title += " (read only)";
  return title;
}

}  // namespace outputoptions
