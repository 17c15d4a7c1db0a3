#pragma once
// The names of the sets the core stores (data sets and selection sets).

#include <algorithm>
#include <string>

// A set name of at most 31 bytes, cut before a character that would not fit
// whole.
inline std::string FittedName(const std::string& name) {
  size_t end = std::min<size_t>(name.size(), 31);
  if (end < name.size())
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  return name.substr(0, end);
}
