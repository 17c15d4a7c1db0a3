#pragma once
// The localised number formats of the foundation as strings, for the panes
// that show them.

#include <cstdint>
#include <string>

#include "foundation/LocalNumbers.h"

inline std::string IntegerText(int32_t value) {
  char text[kLocalNumberTextSize];
  FormatInteger(text, value);
  return text;
}

// Decimals 1, 2 or 4 (any other count gives 1).
inline std::string RealText(double value, int decimals) {
  char text[kLocalNumberTextSize];
  if (decimals == 2)
    FormatReal2(text, value);
  else if (decimals == 4)
    FormatReal4(text, value);
  else
    FormatReal1(text, value);
  return text;
}
