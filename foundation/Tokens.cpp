#include "foundation/Tokens.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

// Result buffers of the two string readers. One per thread, so that a header
// parsed on the background thread cannot overwrite a string the main thread
// is still holding.
thread_local char gStringBuffer[kMaxPSStringLength + 1];
thread_local char gHexBuffer[kMaxPSStringLength + 1];

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLineEnd(char c) {
  return c == '\n' || c == '\r' || c == '\0';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Optional "-" and a run of digits ending at a delimiter, at p (white space
// already skipped). An empty run is 0. Stops at the first character that is
// neither digit nor delimiter, or at the digit that would take the value out
// of the signed 32-bit range.
bool ReadIntegerDigits(const char*& p, int32_t& out) {
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  // The magnitude may reach 2^31 only for a negative value.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p - '0');
    if (value > limit) return false;
    ++p;
  }
  if (!IsTokenDelimiter(p)) return false;
  out = static_cast<int32_t>(negative ? -value : value);
  return true;
}

// Skips white space and INI comments.
const char* SkipWhiteSpaceAndComments(const char* p) {
  for (;;) {
    p = SkipWhiteSpace(p);
    if (*p != ';') return p;
    p = SkipComment(p);
  }
}

enum class EntryScan { kAtSection, kAtEnd, kFound, kMalformed };

// Walks the entries of the current section from p. With a key, stops at the
// entry "key =" (p then after "="); without one, skips every entry up to the
// next section header or the end of the text.
EntryScan ScanEntries(const char*& p, const char* key) {
  const size_t keyLength = key ? std::strlen(key) : 0;
  for (;;) {
    p = SkipWhiteSpaceAndComments(p);
    if (*p == '\0') return EntryScan::kAtEnd;
    if (*p == '[') return EntryScan::kAtSection;
    if (key && std::strncmp(p, key, keyLength) == 0) {
      // A key that is only the start of a longer key ends the search: the
      // entry is not skipped.
      p = SkipWhiteSpace(p + keyLength);
      if (*p != '=') return EntryScan::kMalformed;
      ++p;
      return EntryScan::kFound;
    }
    // Skip "key = value".
    if (*p == ']' || *p == '=' || *p == ';') return EntryScan::kMalformed;
    while (*p != '\0' && !IsWhiteSpace(*p) && *p != '=') ++p;
    p = SkipWhiteSpace(p);
    if (*p != '=') return EntryScan::kMalformed;
    p = SkipWhiteSpace(p + 1);
    if (*p == '\0' || *p == ';' || *p == '=' || *p == '[' || *p == ']')
      return EntryScan::kMalformed;
    while (*p != '\0' && !IsWhiteSpace(*p) && *p != ';' && *p != '[') {
      if (*p == '=' || *p == ']') return EntryScan::kMalformed;
      ++p;
    }
  }
}

}  // namespace

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

const char* SkipWhiteSpace(const char* text) {
  while (IsWhiteSpace(*text)) ++text;
  return text;
}

bool IsTokenDelimiter(const char* text) {
  const char c = *text;
  return c == '\0' || IsWhiteSpace(c) || c == '(' || c == '/' || c == '<' || c == '[' || c == ']';
}

const char* SkipComment(const char* text) {
  if (*text != ';') return text;
  while (!IsLineEnd(*text)) ++text;
  return text;
}

bool ParsePSBoolean(const char*& cursor, uint8_t& out) {
  cursor = SkipWhiteSpace(cursor);
  if (std::strncmp(cursor, "true", 4) == 0 && IsTokenDelimiter(cursor + 4)) {
    cursor += 4;
    out = 1;
    return true;
  }
  if (std::strncmp(cursor, "false", 5) == 0 && IsTokenDelimiter(cursor + 5)) {
    cursor += 5;
    out = 0;
    return true;
  }
  return false;
}

bool ParsePSInteger(const char*& cursor, int32_t& out) {
  cursor = SkipWhiteSpace(cursor);
  if (*cursor == '\0') return false;
  return ReadIntegerDigits(cursor, out);
}

bool ParsePSReal(const char*& cursor, double& out) {
  const char* p = SkipWhiteSpace(cursor);
  cursor = p;
  if (*p == '\0') return false;
  bool negative = false;
  if (*p == '-') {
    negative = true;
    ++p;
  }
  const char* start = p;
  int digits = 0;
  while (IsDigit(*p)) ++p, ++digits;
  if (*p == '.') {
    ++p;
    while (IsDigit(*p)) ++p, ++digits;
  }
  if (digits == 0) {
    cursor = p;
    return false;
  }
  if (*p == 'e' || *p == 'E') {
    ++p;
    if (*p == '-') ++p;
    if (!IsDigit(*p)) {
      cursor = p;
      return false;
    }
    while (IsDigit(*p)) ++p;
  }
  cursor = p;
  if (!IsTokenDelimiter(p)) return false;
  // The syntax is checked; the conversion itself is correctly rounded, so a
  // value written with enough digits reads back exactly.
  double magnitude = 0.0;
  const auto result = std::from_chars(start, p, magnitude, std::chars_format::general);
  if (result.ec != std::errc() || result.ptr != p) return false;
  out = negative ? -magnitude : magnitude;
  return true;
}

bool ParsePSIntegerArray(const char*& cursor, int32_t* values, int32_t n) {
  cursor = SkipWhiteSpace(cursor);
  if (*cursor != '[') return false;
  ++cursor;
  for (int32_t i = 0; i < n; ++i) {
    cursor = SkipWhiteSpace(cursor);
    if (*cursor == '\0') return false;
    if (!ReadIntegerDigits(cursor, values[i])) return false;
  }
  cursor = SkipWhiteSpace(cursor);
  if (*cursor != ']') return false;
  ++cursor;
  return true;
}

bool ParsePSString(const char*& cursor, const char*& out) {
  const char* p = SkipWhiteSpace(cursor);
  cursor = p;
  if (*p != '(') return false;
  ++p;
  int depth = 0;
  int length = 0;
  for (;;) {
    char c = *p;
    if (c == '\0') break;
    ++p;
    if (c == ')') {
      if (depth == 0) {
        gStringBuffer[length] = '\0';
        cursor = p;
        out = gStringBuffer;
        return true;
      }
      --depth;
    } else if (c == '(') {
      ++depth;
    } else if (c == '\\') {
      const char e = *p;
      if (e == '\0') break;
      ++p;
      if (e >= '0' && e <= '7') {
        int code = e - '0';
        for (int k = 1; k < 3 && *p >= '0' && *p <= '7'; ++k) code = code * 8 + (*p++ - '0');
        c = static_cast<char>(code & 0xFF);
      } else if (e == '\n') {
        continue;
      } else if (e == '\r') {
        if (*p == '\n') ++p;
        continue;
      } else {
        switch (e) {
          case 'n':
            c = '\n';
            break;
          case 'r':
            c = '\r';
            break;
          case 't':
            c = '\t';
            break;
          case 'b':
            c = '\b';
            break;
          case 'f':
            c = '\f';
            break;
          default:
            c = e;
            break;
        }
      }
    }
    if (length == kMaxPSStringLength) break;
    gStringBuffer[length++] = c;
  }
  cursor = p;
  return false;
}

bool ParsePSHexString(const char*& cursor, const char*& out) {
  const char* p = SkipWhiteSpace(cursor);
  cursor = p;
  if (*p != '<') return false;
  ++p;
  int length = 0;
  for (;;) {
    if (*p == '>') {
      gHexBuffer[length] = '\0';
      cursor = p + 1;
      out = gHexBuffer;
      return true;
    }
    const int high = HexValue(p[0]);
    if (high < 0) break;
    const int low = HexValue(p[1]);
    if (low < 0 || length == kMaxPSStringLength) break;
    gHexBuffer[length++] = static_cast<char>(high << 4 | low);
    p += 2;
  }
  cursor = p;
  return false;
}

bool ReadTextLine(const char*& cursor, char* buffer, int32_t size) {
  cursor = SkipWhiteSpace(cursor);
  if (*cursor == '\0') return false;
  for (int32_t copied = 0; copied < size; ++copied) {
    if (IsLineEnd(*cursor)) {
      buffer[copied] = '\0';
      cursor = SkipWhiteSpace(cursor);
      return true;
    }
    buffer[copied] = *cursor++;
  }
  return false;
}

bool FindIniSection(const char*& cursor, const char* name) {
  const size_t nameLength = std::strlen(name);
  for (;;) {
    cursor = SkipWhiteSpaceAndComments(cursor);
    if (*cursor != '[') return false;
    cursor = SkipWhiteSpace(cursor + 1);
    if (std::strncmp(cursor, name, nameLength) == 0) {
      // A name that is only the start of a longer one ends the search.
      cursor = SkipWhiteSpace(cursor + nameLength);
      if (*cursor != ']') return false;
      ++cursor;
      return true;
    }
    while (*cursor != '\0' && !IsWhiteSpace(*cursor) && *cursor != ']') ++cursor;
    cursor = SkipWhiteSpace(cursor);
    if (*cursor != ']') return false;
    ++cursor;
    if (ScanEntries(cursor, nullptr) != EntryScan::kAtSection) return false;
  }
}

bool FindIniKey(const char*& cursor, const char* key) {
  return ScanEntries(cursor, key) == EntryScan::kFound;
}
