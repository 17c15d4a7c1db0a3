#pragma once
// Length units of the client. The server keeps lengths in micrometres; the
// client shows them in one of seven units. Unit codes: 1 mm, 2 in, 3 m, 4 cm,
// 5 ft, 6 pt, 7 micrometre. A code outside 1..7 is a programming error and
// stops the process.

#include <cstdint>
#include <string>

#include "Common/StdStr/StdStr.h"

// Micrometres per unit; stops the process for a code outside 1..7.
double _conversionFactor(int32_t code);
// The unit's suffix ("mm", "in", ..., the micro sign for micrometres, in the
// client's encoding: 0xB5 in Latin 1, the Greek mu in Shift JIS), empty for
// a code outside 1..7.
std::string UnitSuffix(int32_t code);
// The multiplication sign in the client's encoding (0xD7 in Latin 1, 81 7E
// in Shift JIS), a letter x where the encoding has none.
std::string MultiplicationSign();

void ConvertDouble(double value, double& result, int32_t from, int32_t to);
void ConvertToDoubleFromUInt(uint32_t value, double& result, int32_t from, int32_t to);
void ConvertToDoubleFromInt(int32_t value, double& result, int32_t from, int32_t to);
// Truncated toward zero through a 64-bit integer; the low 32 bits are kept.
int32_t ConvertToIntFromUInt(uint32_t value, int32_t& result, int32_t from, int32_t to);
int32_t ConvertToIntFromInt(int32_t value, int32_t& result, int32_t from, int32_t to);
void ConvertToUIntFromDouble(double value, uint32_t& result, int32_t from, int32_t to);
void ConvertToIntFromDouble(double value, int32_t& result, int32_t from, int32_t to);
// Truncated by a signed 32-bit conversion: values outside that range (and
// NaN) give -2147483648.
void ConvertToUIntFromDouble32(double value, uint32_t& result, int32_t from, int32_t to);

// A length typed in a unit as whole micrometres, truncated toward zero; a
// product within rounding error of a whole micrometre is that micrometre
// (2.01 mm is 2010, not the 2009.9999999999998 of the double product). NaN
// gives 0; the result stays within +-2147483647, so never 0x80000000.
int32_t TypedMicrometres(double value, int32_t unit);

// "%.*f" of both converted values joined by the multiplication sign (0xD7
// in Latin 1; the client's encoding's form of it, a letter x where it has
// none) and followed by the unit suffix when withUnit is set; with
// precision 0 the formatted numbers are read back and printed as whole
// numbers.
CStdStr FormatDimensions(double width, double height, int precision, int32_t from, int32_t to,
                         bool withUnit);
CStdStr FormatValue(double value, int precision, int32_t from, int32_t to, bool withUnit);

class Convert {
 public:
  // result = value * factor[from] / factor[to], in double precision.
  static void ConvertValue(double value, double& result, int32_t from, int32_t to);
  static double _conversionFactor(int32_t code) { return ::_conversionFactor(code); }

  // Member forms of the conversion family; the object is not used.
  void ConvertToDoubleFromUInt(uint32_t v, double& r, int32_t from, int32_t to) const {
    ::ConvertToDoubleFromUInt(v, r, from, to);
  }
  void ConvertToDoubleFromInt(int32_t v, double& r, int32_t from, int32_t to) const {
    ::ConvertToDoubleFromInt(v, r, from, to);
  }
  int32_t ConvertToIntFromUInt(uint32_t v, int32_t& r, int32_t from, int32_t to) const {
    return ::ConvertToIntFromUInt(v, r, from, to);
  }
  int32_t ConvertToIntFromInt(int32_t v, int32_t& r, int32_t from, int32_t to) const {
    return ::ConvertToIntFromInt(v, r, from, to);
  }
  uint32_t ConvertToUIntFromDouble32(double v, uint32_t& r, int32_t from, int32_t to) const {
    ::ConvertToUIntFromDouble32(v, r, from, to);
    return r;
  }
};
