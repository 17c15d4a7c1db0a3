/*
 * Converts lengths between seven units by way of micrometres: a value is multiplied by the source
 * unit's factor and divided by the target's. The wrappers around Convert::ConvertValue differ in
 * the type they take and in how they narrow the double result to an integer. The formatting
 * functions convert first, then print and add signs in the client's encoding. No state is kept, so
 * calls need no order, but an invalid unit code ends the process in any conversion.
 */
#include "Common/Convert/Convert.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include "Common/Encoding/ClientEncoding.h"

namespace {

// Indexed by unit code; index 0 is never a valid unit.
const double kFactors[8] = {0.0, 1000.0, 25400.0, 1000000.0, 10000.0, 304800.0, 352.7778, 1.0};
// The last entry is null because the micrometre sign depends on the client's encoding. UnitSuffix
// answers code 7 before it reads the table, so the null never reaches a std::string.
const char* const kSuffixes[8] = {"??", "mm", "in", "m", "cm", "ft", "pt", nullptr};

// A sign in the client's encoding: the first of `signs` that it holds, else
// `plain`. The sizes are texts of the client's like every other, so their
// signs take the client's form (Latin 1's bytes 0xD7 and 0xB5 begin a
// double-byte character in Shift JIS and are no character in UTF-8).
std::string InClientEncoding(std::initializer_list<char32_t> signs, const char* plain) {
  std::string out;
  for (const char32_t sign : signs) {
    // Signs are tried in the order given, so callers list the preferred form first.
    if (EncodeInEncoding(GetClientEncodingIndex(), std::u32string_view(&sign, 1), out)) return out;
  }
  return plain;
}

// Truncation toward zero through a 64-bit integer, as the hardware does it:
// NaN and values beyond the 64-bit range give the "integer indefinite" value.
int64_t TruncateTo64(double v) {
  // Both bounds are exact doubles: 2^63 is already too large, while -2^63 still fits. The test
  // comes first because casting a double outside the range is undefined in C++.
  if (std::isnan(v) || v >= 9223372036854775808.0 || v < -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace

double _conversionFactor(int32_t code) {
  // The range test guards the table access, and a bad code takes the same 0.0 as entry 0, so the
  // one check below catches both.
  const double factor = code >= 1 && code <= 7 ? kFactors[code] : 0.0;
  if (factor == 0.0) {
    std::fprintf(stderr,
                 "Common/Convert: _conversionFactor: assertion failed: factor != (double)0.0\n");
    std::abort();
  }
  return factor;
}

std::string MultiplicationSign() {
  return InClientEncoding({U'\u00D7'}, "x");
}

std::string UnitSuffix(int32_t code) {
  // The micro sign U+00B5 is tried before the Greek mu U+03BC, which serves encodings that hold
  // only the latter.
  if (code == 7) return InClientEncoding({U'\u00B5', U'\u03BC'}, "u");
  return code >= 1 && code <= 7 ? kSuffixes[code] : "";
}

int32_t TypedMicrometres(double value, int32_t unit) {
  double micrometres = value * _conversionFactor(unit);
  // NaN must leave here: it fails every comparison below and would reach the integer cast.
  if (std::isnan(micrometres)) return 0;
  const double nearest = std::round(micrometres);
  // The tolerance is relative above one micrometre and 1e-9 below it. For 2.01 mm the product is
  // about 2e-13 short of 2010 and the tolerance is about 2e-6, so it becomes 2010; 2010.5 is left
  // alone and truncated to 2010. An infinite product fails this test and is clamped below.
  if (std::fabs(micrometres - nearest) <= 1e-9 * std::fmax(1.0, std::fabs(micrometres)))
    micrometres = nearest;
  micrometres = std::trunc(micrometres);
  if (micrometres >= 2147483647.0) return INT32_MAX;
  if (micrometres <= -2147483647.0) return -INT32_MAX;
  return static_cast<int32_t>(micrometres);
}

void Convert::ConvertValue(double value, double& result, int32_t from, int32_t to) {
  const double fromFactor = _conversionFactor(from);
  const double toFactor = _conversionFactor(to);
  // One inch to millimetres is 1 * 25400 / 1000 = 25.4.
  result = value * fromFactor / toFactor;
}

void ConvertDouble(double value, double& result, int32_t from, int32_t to) {
  Convert::ConvertValue(value, result, from, to);
}

void ConvertToDoubleFromUInt(uint32_t value, double& result, int32_t from, int32_t to) {
  Convert::ConvertValue(static_cast<double>(value), result, from, to);
}

void ConvertToDoubleFromInt(int32_t value, double& result, int32_t from, int32_t to) {
  Convert::ConvertValue(static_cast<double>(value), result, from, to);
}

int32_t ConvertToIntFromUInt(uint32_t value, int32_t& result, int32_t from, int32_t to) {
  double d;
  Convert::ConvertValue(static_cast<double>(value), d, from, to);
  // The step through uint32_t keeps the low 32 bits: 5000 m in micrometres is 5000000000, which
  // comes out as 705032704.
  result = static_cast<int32_t>(static_cast<uint32_t>(TruncateTo64(d)));
  return result;
}

int32_t ConvertToIntFromInt(int32_t value, int32_t& result, int32_t from, int32_t to) {
  double d;
  Convert::ConvertValue(static_cast<double>(value), d, from, to);
  result = static_cast<int32_t>(static_cast<uint32_t>(TruncateTo64(d)));
  return result;
}

void ConvertToUIntFromDouble(double value, uint32_t& result, int32_t from, int32_t to) {
  double d;
  Convert::ConvertValue(value, d, from, to);
  // Going through a signed 64-bit integer lets negative values wrap: -1.5 becomes -1 and then
  // 4294967295. NaN gives INT64_MIN, whose low 32 bits are 0.
  result = static_cast<uint32_t>(TruncateTo64(d));
}

void ConvertToIntFromDouble(double value, int32_t& result, int32_t from, int32_t to) {
  double d;
  Convert::ConvertValue(value, d, from, to);
  result = static_cast<int32_t>(static_cast<uint32_t>(TruncateTo64(d)));
}

void ConvertToUIntFromDouble32(double value, uint32_t& result, int32_t from, int32_t to) {
  double d;
  Convert::ConvertValue(value, d, from, to);
  int32_t v = INT32_MIN;
  // The bounds are open because truncation comes after them: -2147483648.9 still fits. 3000000000
  // does not and gives 2147483648 as unsigned, where ConvertToUIntFromDouble would keep it.
  if (!std::isnan(d) && d > -2147483649.0 && d < 2147483648.0) v = static_cast<int32_t>(d);
  result = static_cast<uint32_t>(v);
}

namespace {

CStdStr FormatNumber(double value, int precision) {
  CStdStr text;
  text.Format("%.*f", precision, value);
  return text;
}

}  // namespace

// For example, 210000 by 297000 from unit 7 to unit 4 with precision 1 and the unit gives 21.0 and
// 29.7 joined by the sign, then "cm".
CStdStr FormatDimensions(double width, double height, int precision, int32_t from, int32_t to,
                         bool withUnit) {
  double w, h;
  Convert::ConvertValue(width, w, from, to);
  Convert::ConvertValue(height, h, from, to);
  const std::string suffix = withUnit ? UnitSuffix(to) : "";
  const std::string times = MultiplicationSign();
  const CStdStr ws = FormatNumber(w, precision), hs = FormatNumber(h, precision);
  CStdStr text;
  if (precision != 0) {
    text.Format("%s%s%s%s", ws.c_str(), times.c_str(), hs.c_str(), suffix.c_str());
  } else {
    // Reading the rounded text back drops the sign of a negative zero: -0.3 prints as "-0" and
    // comes out as 0.
    text.Format("%ld%s%ld%s", std::atol(ws.c_str()), times.c_str(), std::atol(hs.c_str()),
                suffix.c_str());
  }
  return text;
}

CStdStr FormatValue(double value, int precision, int32_t from, int32_t to, bool withUnit) {
  double v;
  Convert::ConvertValue(value, v, from, to);
  const std::string suffix = withUnit ? UnitSuffix(to) : "";
  const CStdStr vs = FormatNumber(v, precision);
  CStdStr text;
  if (precision != 0) {
    text.Format("%s%s", vs.c_str(), suffix.c_str());
  } else {
    text.Format("%ld%s", std::atol(vs.c_str()), suffix.c_str());
  }
  return text;
}
