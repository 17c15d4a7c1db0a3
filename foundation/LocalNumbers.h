#pragma once
// Numbers and dates as the operator reads and types them: in the system's
// conventions (decimal mark, thousands separator, time and date patterns,
// platform/intl/Intl.h).
//
// Six number formats are prepared from fixed templates, written with ","
// grouping thousands and "." marking decimals:
//   0 "###,##0"  1 "#,###,##0"  2 "###,##0.0"  3 "###,##0.00"
//   4 "###,##0.000"  5 "###,##0.0000"
// A format is not valid when the system's conventions cannot express it (no
// usable decimal mark, or a decimal mark equal to the separator); every call
// then falls back to the plain conversions (RealToText1 ... and the
// PostScript number readers), which use "." and no grouping.

#include <cstddef>
#include <cstdint>

// Room that every formatting call below may need, NUL included.
inline constexpr size_t kLocalNumberTextSize = 64;

// Builds the six formats from the conventions in force. Runs by itself before
// the first use; call it again after the conventions were replaced (tests).
void PrepareNumberFormats();

// True when format 0 to 5 could be built.
bool IsNumberFormatValid(int index);

// Localised texts into out, which holds kLocalNumberTextSize bytes. Each
// returns the length written before the NUL. Formatting never fails.
size_t FormatInteger(char* out, int32_t value);
size_t FormatReal1(char* out, double value);
size_t FormatReal2(char* out, double value);
size_t FormatReal3(char* out, double value);
size_t FormatReal4(char* out, double value);
// The value rounded to hundredths (halves upward) with as few decimals as it
// needs: 2.0 -> "2", 2.5 -> "2.5", 2.345 -> "2.35".
size_t FormatRealShort(char* out, double value);

// Reads a localised number. False when the text is not a number in the
// system's form, or when its value does not fit (an integer outside the signed
// 32-bit range). value is written only on success.
bool ParseInteger(const char* text, int32_t& value);
bool ParseReal1(const char* text, double& value);
bool ParseReal2(const char* text, double& value);
// ParseReal2 that also takes the platform's best guess for a text whose
// grouping is off ("1,23,4" reads as 1234).
bool ParseReal2BestGuess(const char* text, double& value);

// "time, date" of UTC seconds since 1904 in local time, the date in its short
// or long form, into a buffer of size bytes (cut to fit). Returns the length
// written before the NUL.
size_t FormatDateTime(char* out, size_t size, uint32_t seconds, bool shortDate);
