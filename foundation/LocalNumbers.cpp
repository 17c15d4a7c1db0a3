#include "foundation/LocalNumbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>

#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "platform/intl/Intl.h"

namespace {

// Outcome of formatting or parsing with a format, in the platform's codes.
enum FormatResult {
  kFormatOk = 0,
  kBestGuess = 1,     // the text did not match the format; the value is a guess
  kExtraDecimal = 5,  // a decimal mark too many
  kNotANumber = 9,
  kFormatFailed = -1,  // formatting: the value cannot be shown with the format
};

// A separator longer than one UTF-8 character is not a usable convention; the
// limit also keeps every text within kLocalNumberTextSize.
constexpr size_t kMaxMarkLength = 4;

struct NumberFormat {
  bool valid = false;
  bool grouped = false;
  int decimals = 0;
  std::string decimalMark;
  std::string separator;
};

constexpr const char* kTemplates[6] = {"###,##0",    "#,###,##0",   "###,##0.0",
                                       "###,##0.00", "###,##0.000", "###,##0.0000"};

std::once_flag gPrepared;
NumberFormat gFormats[6];

bool IsUsableMark(const std::string& mark) {
  if (mark.size() > kMaxMarkLength) return false;
  for (const char c : mark)
    if ((c >= '0' && c <= '9') || c == '-' || c == '#') return false;
  return true;
}

// Reads a template written with "," for grouping and "." for decimals, and
// binds it to the system's marks.
NumberFormat BuildFormat(const char* pattern, const platform::IntlConventions& system) {
  NumberFormat format;
  const char* p = pattern;
  int integerZeros = 0;
  for (; *p == '#' || *p == '0' || *p == ','; ++p) {
    if (*p == ',') format.grouped = true;
    if (*p == '0') ++integerZeros;
  }
  if (integerZeros == 0) return format;
  if (*p == '.') {
    for (++p; *p == '0'; ++p) ++format.decimals;
    if (format.decimals == 0) return format;
  }
  if (*p != '\0') return format;

  if (system.decimalMark.empty() || !IsUsableMark(system.decimalMark) ||
      !IsUsableMark(system.thousandsSeparator) || system.decimalMark == system.thousandsSeparator)
    return format;
  format.decimalMark = system.decimalMark;
  format.separator = system.thousandsSeparator;
  // A system without a thousands separator shows numbers ungrouped.
  if (format.separator.empty()) format.grouped = false;
  format.valid = true;
  return format;
}

void EnsurePrepared() {
  std::call_once(gPrepared, PrepareNumberFormats);
}

const NumberFormat& Format(int index) {
  EnsurePrepared();
  return gFormats[index];
}

// Rewrites a plain number text ("-1234.50") in the format's marks.
size_t Localise(const NumberFormat& format, const char* plain, char* out) {
  std::string text;
  const char* p = plain;
  if (*p == '-') text.push_back(*p++);
  const char* digitsEnd = p;
  while (*digitsEnd >= '0' && *digitsEnd <= '9') ++digitsEnd;
  const size_t digits = static_cast<size_t>(digitsEnd - p);
  for (size_t i = 0; i < digits; ++i) {
    if (format.grouped && i > 0 && (digits - i) % 3 == 0) text += format.separator;
    text.push_back(p[i]);
  }
  if (*digitsEnd == '.') {
    text += format.decimalMark;
    text += digitsEnd + 1;
  }
  const size_t length = CopyTextBounded(out, kLocalNumberTextSize, text.c_str());
  return length;
}

// Formats with one of the formats; kFormatFailed for values it cannot show.
FormatResult FormatWith(const NumberFormat& format, double value, char* out, size_t& length) {
  if (!format.valid || !std::isfinite(value) || std::fabs(value) >= 1e15) return kFormatFailed;
  char plain[kLocalNumberTextSize];
  switch (format.decimals) {
    case 0:
      IntegerToText(plain, static_cast<int32_t>(value));
      break;
    case 1:
      RealToText1(plain, value);
      break;
    case 2:
      RealToText2(plain, value);
      break;
    case 3:
      RealToText3(plain, value);
      break;
    default:
      RealToText4(plain, value);
      break;
  }
  length = Localise(format, plain, out);
  return kFormatOk;
}

bool StartsWith(const char* text, const std::string& mark) {
  return !mark.empty() && std::strncmp(text, mark.c_str(), mark.size()) == 0;
}

// Reads a text in the format's form: optional "-", digits grouped by the
// separator, and for formats with decimals one decimal mark and digits.
// Blanks around the number are ignored.
FormatResult ParseWith(const NumberFormat& format, const char* text, double& value) {
  const char* p = SkipWhiteSpace(text);
  std::string plain;
  if (*p == '-') {
    plain.push_back('-');
    ++p;
  }
  bool inFraction = false;
  bool groupingOff = false;
  int digits = 0;
  int groupDigits = 0;  // digits since the last separator (-1: no separator yet)
  bool sawSeparator = false;
  for (;;) {
    if (*p >= '0' && *p <= '9') {
      plain.push_back(*p++);
      ++digits;
      ++groupDigits;
    } else if (StartsWith(p, format.decimalMark)) {
      if (inFraction || format.decimals == 0) return kExtraDecimal;
      if (sawSeparator && groupDigits != 3) groupingOff = true;
      inFraction = true;
      plain.push_back('.');
      p += format.decimalMark.size();
    } else if (StartsWith(p, format.separator)) {
      if (inFraction) return kNotANumber;
      // Groups after the first hold exactly three digits, the first one to
      // three.
      if (groupDigits == 0 || groupDigits > 3 || (sawSeparator && groupDigits != 3))
        groupingOff = true;
      if (!format.grouped) groupingOff = true;
      sawSeparator = true;
      groupDigits = 0;
      p += format.separator.size();
    } else {
      break;
    }
  }
  if (sawSeparator && !inFraction && groupDigits != 3) groupingOff = true;
  if (*SkipWhiteSpace(p) != '\0' || digits == 0) return kNotANumber;
  double parsed = 0.0;
  const char* begin = plain.c_str();
  const char* end = begin + plain.size();
  if (plain.back() == '.') --end;  // "12." reads as 12
  const auto result = std::from_chars(begin, end, parsed);
  if (result.ec != std::errc() || result.ptr != end) return kNotANumber;
  value = parsed;
  return groupingOff ? kBestGuess : kFormatOk;
}

bool FitsInt32(double v) {
  return v >= -2147483648.0 && v <= 2147483647.0;
}

size_t FormatRealWith(int index, double value, char* out, size_t (*plain)(char*, double)) {
  size_t length = 0;
  if (FormatWith(Format(index), value, out, length) == kFormatOk) return length;
  return plain(out, value);
}

// Localised parse of a real with format 2 or 3, falling back to the plain
// reader when the format is not valid or the result is neither a success nor
// a plain refusal.
bool ParseRealWith(int index, const char* text, double& value, bool takeBestGuess) {
  const NumberFormat& format = Format(index);
  if (format.valid) {
    double parsed = 0.0;
    const FormatResult result = ParseWith(format, text, parsed);
    if (result == kFormatOk || (takeBestGuess && result == kBestGuess)) {
      value = parsed;
      return true;
    }
    if (result == kExtraDecimal || result == kNotANumber) return false;
  }
  const char* cursor = text;
  double parsed = 0.0;
  if (!ParsePSReal(cursor, parsed)) return false;
  value = parsed;
  return true;
}

}  // namespace

void PrepareNumberFormats() {
  const platform::IntlConventions system = platform::CurrentIntlConventions();
  for (int i = 0; i < 6; ++i) gFormats[i] = BuildFormat(kTemplates[i], system);
}

bool IsNumberFormatValid(int index) {
  return index >= 0 && index < 6 && Format(index).valid;
}

size_t FormatInteger(char* out, int32_t value) {
  if (Format(0).valid && Format(1).valid) {
    size_t length = 0;
    if (FormatWith(Format(0), value, out, length) == kFormatOk) return length;
    if (FormatWith(Format(1), value, out, length) == kFormatOk) return length;
  }
  return IntegerToText(out, value);
}

size_t FormatReal1(char* out, double value) {
  return FormatRealWith(2, value, out, RealToText1);
}
size_t FormatReal2(char* out, double value) {
  return FormatRealWith(3, value, out, RealToText2);
}
size_t FormatReal3(char* out, double value) {
  return FormatRealWith(4, value, out, RealToText3);
}
size_t FormatReal4(char* out, double value) {
  return FormatRealWith(5, value, out, RealToText4);
}

size_t FormatRealShort(char* out, double value) {
  const double hundredths = std::floor(100.0 * value + 0.5);
  const double rounded = hundredths * 0.01;
  if (FitsInt32(rounded) && std::trunc(rounded) == rounded)
    return FormatInteger(out, static_cast<int32_t>(rounded));
  const double tenths = hundredths * 0.1;
  if (std::trunc(tenths) == tenths) return FormatRealWith(2, rounded, out, RealToText1);
  return FormatRealWith(3, rounded, out, RealToText2);
}

bool ParseInteger(const char* text, int32_t& value) {
  if (Format(0).valid && Format(1).valid) {
    double parsed = 0.0;
    const FormatResult first = ParseWith(Format(0), text, parsed);
    FormatResult result = first;
    if (result != kFormatOk) result = ParseWith(Format(1), text, parsed);
    if (result == kFormatOk) {
      // A value the 32-bit result cannot hold is refused, not truncated.
      if (!FitsInt32(parsed)) return false;
      value = static_cast<int32_t>(parsed);
      return true;
    }
    if (first == kExtraDecimal || first == kNotANumber) return false;
  }
  const char* cursor = text;
  int32_t parsed = 0;
  if (!ParsePSInteger(cursor, parsed)) return false;
  value = parsed;
  return true;
}

bool ParseReal1(const char* text, double& value) {
  return ParseRealWith(2, text, value, false);
}
bool ParseReal2(const char* text, double& value) {
  return ParseRealWith(3, text, value, false);
}
bool ParseReal2BestGuess(const char* text, double& value) {
  return ParseRealWith(3, text, value, true);
}

size_t FormatDateTime(char* out, size_t size, uint32_t seconds, bool shortDate) {
  const platform::IntlConventions system = platform::CurrentIntlConventions();
  const std::string time = platform::FormatLocalTime(seconds, system.timeFormat);
  const std::string date = platform::FormatLocalTime(
      seconds, shortDate ? system.shortDateFormat : system.longDateFormat);
  return FormatTextBounded(out, size, "%s, %s", time.c_str(), date.c_str());
}
