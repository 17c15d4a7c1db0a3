#pragma once
// The system's number and date conventions: its decimal mark and thousands
// separator, and the patterns of a time (hours and minutes) and of a short and
// a long date. They come from the process locale, as selected by the
// environment (LC_ALL, LC_NUMERIC, LC_TIME, LANG); tests inject their own.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

struct IntlConventions {
  std::string decimalMark = ".";
  std::string thousandsSeparator = ",";  // empty: numbers are not grouped
  // strftime patterns.
  std::string timeFormat = "%I:%M %p";
  std::string shortDateFormat = "%m/%d/%Y";
  std::string longDateFormat = "%A, %B %-d, %Y";
};

// The conventions in force: the injected ones, else those of the process
// locale (read once).
IntlConventions CurrentIntlConventions();

// Replaces the conventions of the process locale (tests); nullopt restores
// them.
void SetIntlConventions(std::optional<IntlConventions> conventions);

// The conventions of a locale name ("" for the environment's); nullopt when
// the locale is not installed.
std::optional<IntlConventions> IntlConventionsOfLocale(const char* name);

// UTC seconds since 1904 as local time, formatted with a strftime pattern
// and the locale's month and weekday names.
std::string FormatLocalTime(uint64_t secondsSince1904, const std::string& pattern);

// Seconds local time is ahead of UTC at that instant (daylight saving
// included); 0 when the time zone cannot be read.
int64_t LocalTimeOffset(uint64_t secondsSince1904);

}  // namespace platform
