/*
 * Derives strftime patterns and number separators from a POSIX locale, and formats instants
 * counted from 1904 in local time. IntlConventionsOfLocale reads the locale's raw patterns; the
 * helpers above it unfold composite conversions so that seconds can be cut out and the order of
 * the date fields read. CurrentIntlConventions keeps its first result in gSystem, while gInjected
 * takes precedence whenever it is set; gMutex guards both. FormatLocalTime opens the environment's
 * locale on each call, so injected conventions do not change its month and weekday names.
 */
#include "platform/intl/Intl.h"

#include <langinfo.h>
#include <locale.h>

#include <ctime>
#include <mutex>

#include "platform/clock/Ticks.h"

namespace platform {
namespace {

std::mutex gMutex;
std::optional<IntlConventions> gInjected;
std::optional<IntlConventions> gSystem;

// Replaces every occurrence of a conversion ("%T") by its expansion.
void Expand(std::string& pattern, const std::string& conversion, const std::string& expansion) {
  // Each '%' is consumed together with the character after it, so "%%T" is left alone. Inserted
  // text is not scanned again.
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (pattern.compare(i, conversion.size(), conversion) == 0) {
      pattern.replace(i, conversion.size(), expansion);
      i += expansion.size() - 1;
    } else {
      ++i;  // skip the conversion character ("%%" included)
    }
  }
}

// A time pattern without its seconds: "%H:%M:%S" becomes "%H:%M".
std::string WithoutSeconds(std::string pattern, const std::string& ampmPattern) {
  // "%r" goes first so that a "%T" inside the am/pm pattern is unfolded as well.
  Expand(pattern, "%r", ampmPattern);
  Expand(pattern, "%T", "%H:%M:%S");
  for (size_t i = 0; i + 1 < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (pattern[i + 1] == 'S') {
      size_t from = i;
      // Take the separator before the seconds with them.
      if (from > 0 && pattern[from - 1] != '%' && pattern[from - 1] != ' ' &&
          !(from > 1 && pattern[from - 2] == '%'))
        --from;
      pattern.erase(from, i + 2 - from);
      // Resumes where the text was cut; if that is position 0, from - 1 wraps and the loop's ++i
      // brings it back to 0.
      i = from - 1;
    } else {
      ++i;
    }
  }
  return pattern;
}

// Position of the first of the given conversions in a pattern.
size_t FindConversion(const std::string& pattern, const char* letters) {
  for (size_t i = 0; i + 1 < pattern.size(); ++i)
    if (pattern[i] == '%') {
      for (const char* l = letters; *l; ++l)
        if (pattern[i + 1] == *l) return i;
      ++i;
    }
  return std::string::npos;
}

}  // namespace

std::optional<IntlConventions> IntlConventionsOfLocale(const char* name) {
  locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
  if (!locale) return std::nullopt;
  IntlConventions c;
  c.decimalMark = nl_langinfo_l(RADIXCHAR, locale);
  c.thousandsSeparator = nl_langinfo_l(THOUSEP, locale);
  if (c.decimalMark.empty()) c.decimalMark = ".";
  const std::string ampm = nl_langinfo_l(T_FMT_AMPM, locale);
  std::string time = nl_langinfo_l(T_FMT, locale);
  Expand(time, "%X", "%H:%M:%S");
  c.timeFormat = WithoutSeconds(time, ampm);

  // Short dates show the year in full.
  std::string date = nl_langinfo_l(D_FMT, locale);
  Expand(date, "%D", "%m/%d/%y");
  Expand(date, "%x", "%m/%d/%y");
  // Must follow both expansions, which bring in a two-digit year: "%D" becomes "%m/%d/%y", then
  // "%m/%d/%Y".
  Expand(date, "%y", "%Y");
  c.shortDateFormat = date;
  // The long date puts weekday, day, month name and year in the order the
  // short date uses.
  const size_t day = FindConversion(date, "de");
  const size_t month = FindConversion(date, "mbB");
  const size_t year = FindConversion(date, "yY");
  if (year < day && year < month)
    c.longDateFormat = "%Y %B %-d, %A";
  else if (day < month)
    c.longDateFormat = "%A, %-d %B %Y";
  else
    c.longDateFormat = "%A, %B %-d, %Y";
  freelocale(locale);
  return c;
}

IntlConventions CurrentIntlConventions() {
  std::lock_guard lock(gMutex);
  if (gInjected) return *gInjected;
  if (!gSystem) {
    gSystem = IntlConventionsOfLocale("");
    if (!gSystem) gSystem = IntlConventionsOfLocale("C");
    if (!gSystem) gSystem = IntlConventions{};
  }
  return *gSystem;
}

void SetIntlConventions(std::optional<IntlConventions> conventions) {
  std::lock_guard lock(gMutex);
  gInjected = std::move(conventions);
}

int64_t LocalTimeOffset(uint64_t secondsSince1904) {
  // Instants before 1970 wrap in the unsigned subtraction, and the signed cast turns them into
  // negative times.
  const std::time_t t =
      static_cast<std::time_t>(static_cast<int64_t>(secondsSince1904 - kEpochDelta1904));
  std::tm local{};
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

std::string FormatLocalTime(uint64_t secondsSince1904, const std::string& pattern) {
  const std::time_t t =
      static_cast<std::time_t>(static_cast<int64_t>(secondsSince1904 - kEpochDelta1904));
  std::tm local{};
  if (!localtime_r(&t, &local)) return {};
  locale_t locale = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(nullptr));
  if (!locale) locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  char buffer[256];
  // A result that does not fit the buffer makes n 0, hence an empty string.
  const size_t n = locale ? strftime_l(buffer, sizeof buffer, pattern.c_str(), &local, locale)
                          : std::strftime(buffer, sizeof buffer, pattern.c_str(), &local);
  if (locale) freelocale(locale);
  return std::string(buffer, n);
}

}  // namespace platform
