/*
 * Holds the text primitives for NUL-terminated UTF-8 strings: bounded copies, heap duplicates,
 * length-prefixed forms, number conversion, comparison, matching and a small printf-like
 * formatter. The length-limited copies all ask Utf8CutPoint where to stop, so a limit does not
 * split a well-formed character. Number conversions write into a caller's buffer and return the
 * length without the NUL, which lets FormatCore append the result straight to its string. The
 * Format functions share FormatCore and differ only in where the finished text goes. No state is
 * kept between calls, and buffers without a size parameter must be large enough beforehand.
 */
#include "foundation/Text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "foundation/Memory.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"

namespace {

// True for bytes of the form 10xxxxxx, which in UTF-8 occur only after the lead byte of a
// character.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Changes ASCII letters only, so the bytes of multi-byte characters pass through unaltered and the
// result does not depend on a locale.
char FoldUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Number of bytes of the character starting at `text` (at least 1, never
// past the NUL).
size_t CharacterLength(const char* text) {
  size_t n = 1;
  while (n < 4 && text[n] != '\0' && IsContinuationByte(text[n])) ++n;
  return n;
}

// Copies the cut of the first `length` bytes of `source` that fits `limit`
// and terminates it; returns the bytes copied.
size_t CopyCut(char* destination, const char* source, size_t length, size_t limit) {
  // When length exceeds limit, the byte at source[limit] is inspected, so callers pass a length
  // above the limit only if that byte can be read. The destination needs room for limit + 1 bytes.
  const size_t cut = Utf8CutPoint(source, length, limit);
  std::memmove(destination, source, cut);
  destination[cut] = '\0';
  return cut;
}

// Needs up to 21 bytes: 20 digits for the largest unsigned value, or a sign and 19 digits for the
// lowest signed one, plus the NUL.
size_t WriteUnsigned(char* destination, uint64_t magnitude, bool negative) {
  char digits[24];
  size_t count = 0;
  // Digits come out lowest first and are reversed below; testing at the end of the loop makes 0
  // produce one digit instead of an empty text.
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  size_t out = 0;
  if (negative) destination[out++] = '-';
  while (count > 0) destination[out++] = digits[--count];
  destination[out] = '\0';
  return out;
}

// Rounds half away from zero to `decimals` places and returns the value in
// units of the last place. The half-unit constants are the exact literals so
// that results match the long-standing output (1.005 gives 1.00 with two
// decimals). Values beyond the 64-bit range are clamped; NaN gives 0.
int64_t ScaledRound(double value, int decimals) {
  static const double kHalf[] = {0.5, 0.05, 0.005, 0.0005, 0.00005, 0.000005, 0.0000005};
  static const double kScale[] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
  // Adding the half unit before the cast, which truncates toward zero, gives the rounding: 12.34
  // with one decimal becomes 12.39, then 123.9, then 123 units. The tables limit decimals to 0 to
  // 6.
  double v = value >= 0 ? value + kHalf[decimals] : value - kHalf[decimals];
  v *= kScale[decimals];
  // NaN and out-of-range values must be caught before the cast, whose result would otherwise be
  // undefined. The bound 9.2e18 lies just below the 64-bit maximum of about 9.22e18.
  if (std::isnan(v)) return 0;
  if (v >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (v <= -9.2e18) return -std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}

// Places the decimal point in a count of last-place units: 5 units with two decimals are padded to
// three digits and give "0.05".
size_t FixedText(char* destination, int64_t units, int decimals, bool trimZeros) {
  // Zero keeps all its decimals even when trimZeros is set, and a small negative value that
  // rounded to zero gets no minus sign.
  if (units == 0) {
    size_t out = 0;
    destination[out++] = '0';
    destination[out++] = '.';
    for (int i = 0; i < decimals; ++i) destination[out++] = '0';
    destination[out] = '\0';
    return out;
  }
  const bool negative = units < 0;
  // Negating in unsigned arithmetic also works for the lowest 64-bit value, whose positive
  // counterpart does not fit a signed integer.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(units) : static_cast<uint64_t>(units);
  char digits[24];
  int count = 0;
  while (magnitude != 0) {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  while (count < decimals + 1) digits[count++] = '0';
  size_t out = 0;
  if (negative) destination[out++] = '-';
  for (int i = count - 1; i >= decimals; --i) destination[out++] = digits[i];
  destination[out++] = '.';
  for (int i = decimals - 1; i >= 0; --i) destination[out++] = digits[i];
  // The point stops the trimming, so zeros of the whole part survive: "20.000000" shrinks to "20."
  // and then to "20".
  if (trimZeros) {
    while (destination[out - 1] == '0') --out;
    if (destination[out - 1] == '.') --out;
  }
  destination[out] = '\0';
  return out;
}

size_t RealToFixed(char* destination, double value, int decimals, bool trimZeros) {
  return FixedText(destination, ScaledRound(value, decimals), decimals, trimZeros);
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads exactly `digits` characters and ignores what follows them. A NUL is not a hex digit, so a
// shorter text fails without being read past its end, and value is written only on success.
bool ParseHexDigits(const char* text, int digits, uint32_t* value) {
  uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    const int d = HexDigitValue(text[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *value = v;
  return true;
}

// The width includes the sign, and zeros go between sign and digits: -42 with width 5 gives
// "-0042". A number already longer than the width is written whole.
void AppendPadded(std::string& out, const char* text, size_t length, int width) {
  size_t start = 0;
  if (text[0] == '-') {
    out.push_back('-');
    start = 1;
  }
  for (size_t i = length; i < static_cast<size_t>(width); ++i) out.push_back('0');
  out.append(text + start, length - start);
}

// Consumes arguments strictly in the order of the conversions, so each argument must have the type
// its conversion reads. Upper and lower case conversion letters mean the same.
void FormatCore(std::string& out, const char* format, va_list arguments) {
  // Large enough for the longest conversion used here, RealToText6, with a sign, 19 digits, a
  // point and the NUL.
  char number[32];
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      out.push_back(*f);
      continue;
    }
    const char conversion = *++f;
    if (conversion == '\0') break;  // a lone "%" at the end writes nothing
    switch (conversion) {
      case '%':
        out.push_back('%');
        break;
      case 'c':
      case 'C':
        out.push_back(static_cast<char>(va_arg(arguments, int) & 0xFF));
        break;
      case 'd':
      case 'D':
      case 'i':
      case 'I':
        // The conversion fills number while the arguments of append are evaluated, so the digits
        // are in place before append reads them.
        out.append(number, IntegerToText(number, va_arg(arguments, int32_t)));
        break;
      case 'f':
      case 'F':
        out.append(number, RealToText6(number, va_arg(arguments, double)));
        break;
      case 'p':
      case 'P':
        AppendPostScriptString(out, va_arg(arguments, const char*));
        break;
      case 's':
      case 'S': {
        // A null text adds nothing here, whereas the "p" conversion writes "()" for null.
        const char* text = va_arg(arguments, const char*);
        if (text) out.append(text);
        break;
      }
      case 'x':
      case 'X':
        out.append(number, HexToText(number, va_arg(arguments, uint32_t)));
        break;
      case '0': {
        // "%0N" then a decimal or hexadecimal conversion; anything else
        // drops the "%0" and goes on with the next character.
        const char width = f[1];
        const char kind = width != '\0' ? f[2] : '\0';
        // strchr also finds the terminating NUL of its set, so kind needs its own test for the end
        // of the format. With "%010d" the width is '1' and the kind '0', so "%0" is dropped, "10d"
        // is copied as plain text and no argument is used.
        if (width < '1' || width > '9' || std::strchr("dDiIxX", kind) == nullptr || kind == '\0') {
          break;
        }
        // Leaves f on the conversion letter; the loop's own increment then steps past it.
        f += 2;
        if (kind == 'x' || kind == 'X') {
          // The width has no effect on hexadecimal, which has eight digits whatever the format
          // says.
          out.append(number, HexToText(number, va_arg(arguments, uint32_t)));
        } else {
          const size_t length = IntegerToText(number, va_arg(arguments, int32_t));
          AppendPadded(out, number, length, width - '0');
        }
        break;
      }
      default:
        break;  // unknown conversion: both characters dropped, no argument
    }
  }
}

}  // namespace

// ---- Lengths, copies and appends ----

size_t TextLength(const char* text) {
  return std::strlen(text);
}

// The length is taken before the move and memmove allows overlap, so a text can be shifted within
// its own buffer.
void CopyText(char* destination, const char* source) {
  std::memmove(destination, source, std::strlen(source) + 1);
}

// Terminates only when the source is shorter than n or the cut falls before n; a caller that fills
// all n bytes must add the NUL itself. With n = 2, "a" followed by a two-byte character copies
// just "a" and a NUL. Unless source ends before n bytes, source[n] is read as well.
void CopyTextN(char* destination, const char* source, size_t n) {
  const size_t length = strnlen(source, n);
  if (length < n) {
    std::memmove(destination, source, length + 1);
    return;
  }
  // n bytes and more: copy n without a NUL unless that splits a character.
  const size_t cut = Utf8CutPoint(source, n + 1, n);
  std::memmove(destination, source, cut);
  if (cut < n) destination[cut] = '\0';
}

void AppendText(char* text, const char* source) {
  CopyText(text + std::strlen(text), source);
}

void AppendTextN(char* text, const char* source, size_t n) {
  const size_t length = strnlen(source, n);
  // Reports n + 1 when the source goes on past n bytes, which makes the cut check whether n falls
  // inside a character. The exact remaining length is not needed.
  const size_t available = length < n ? length : n + (source[n] != '\0' ? 1 : 0);
  CopyCut(text + std::strlen(text), source, available, n);
}

size_t CopyTextBounded(char* destination, size_t size, const char* source) {
  if (size == 0) return 0;
  // Looking at no more than size bytes is enough to tell whether the source exceeds size - 1, so a
  // long source is not scanned to its end.
  return CopyCut(destination, source, strnlen(source, size), size - 1);
}

size_t AppendTextBounded(char* text, size_t size, const char* source) {
  if (size == 0) return 0;
  const size_t used = strnlen(text, size);
  // Covers a full buffer and one with no NUL within size; writing the last byte guarantees
  // termination in both cases.
  if (used >= size - 1) {
    text[size - 1] = '\0';
    return size - 1;
  }
  return used + CopyTextBounded(text + used, size - used, source);
}

// Returns the largest prefix length within limit that ends between characters. For "ab" plus a
// three-byte character and limit 3, text[3] is a continuation byte, so the cut steps back to 2 and
// the whole character is left out.
size_t Utf8CutPoint(const char* text, size_t length, size_t limit) {
  if (length <= limit) return length;
  size_t cut = limit;
  // A character is at most four bytes; more continuation bytes than that is
  // not UTF-8 (stray 8-bit bytes), and the cut stays where it is.
  for (int back = 0; back < 3 && cut > 0 && IsContinuationByte(text[cut]); ++back) --cut;
  if (IsContinuationByte(text[cut])) cut = limit;
  return cut;
}

// Needs the source length plus 2 bytes. The returned count includes the newline but not the NUL,
// so adding it to destination gives the place for the next line.
size_t PutLine(char* destination, const char* source) {
  const size_t length = std::strlen(source);
  std::memmove(destination, source, length);
  destination[length] = '\n';
  destination[length + 1] = '\0';
  return length + 1;
}

void LowerCaseText(char* text) {
  for (; *text; ++text) {
    if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
  }
}

void UpperCaseText(char* text) {
  for (; *text; ++text) *text = FoldUpper(*text);
}

void ClearBytes(void* buffer, int64_t n) {
  FillBytes(buffer, n, 0);
}

// Here n is the whole buffer size: n - 1 characters and the NUL.
void FillText(char* buffer, size_t n, char character) {
  if (n == 0) return;
  std::memset(buffer, static_cast<unsigned char>(character), n - 1);
  buffer[n - 1] = '\0';
}

// ---- Heap texts ----

char* NewTextBuffer(size_t n) {
  // Without this test n + 1 would wrap to 0 and yield a buffer with no room for any text.
  if (n == std::numeric_limits<size_t>::max()) return nullptr;
  return new (std::nothrow) char[n + 1];
}

// The caller owns the copy and frees it with delete[]. Running out of memory shows a warning and
// returns null, while DuplicateTextN returns null silently.
char* DuplicateText(const char* text) {
  const size_t length = std::strlen(text);
  char* copy = new (std::nothrow) char[length + 1];
  if (!copy) {
    ShowWarningText(TranslateText("Memory exhaustion error"));
    return nullptr;
  }
  std::memcpy(copy, text, length + 1);
  return copy;
}

char* DuplicateTextN(const char* source, size_t n) {
  char* copy = NewTextBuffer(n);
  if (!copy) return nullptr;
  // Zeroing the whole block leaves every byte after the copied text defined, up to the full n + 1.
  std::memset(copy, 0, n + 1);
  const size_t length = strnlen(source, n);
  const size_t available = length < n ? length : n + (source[n] != '\0' ? 1 : 0);
  CopyCut(copy, source, available, n);
  return copy;
}

// ---- Length-prefixed strings ----

void MakeLengthPrefixedString(unsigned char* destination, const char* text) {
  // Measuring up to 256 bytes distinguishes a text of exactly 255 from a longer one; 255 is the
  // most the count byte can hold.
  const size_t cut = Utf8CutPoint(text, strnlen(text, 256), 255);
  std::memmove(destination + 1, text, cut);
  // Stored after the move, because when both pointers name the same buffer an earlier write would
  // overwrite the first character.
  destination[0] = static_cast<unsigned char>(cut);
}

void MakeNulTerminatedString(char* destination, const unsigned char* source) {
  const size_t length = source[0];
  std::memmove(destination, source + 1, length);
  destination[length] = '\0';
}

// The limit n excludes the NUL, so the destination needs n + 1 bytes, and at least one even for n
// <= 0. The result counts the NUL, so an empty text returns 1.
int MakeNulTerminatedStringN(char* destination, const unsigned char* source, int n) {
  const size_t length = source[0];
  if (length == 0 || n <= 0) {
    destination[0] = '\0';
    return 1;
  }
  const char* chars = reinterpret_cast<const char*>(source + 1);
  const size_t cut = Utf8CutPoint(chars, length, static_cast<size_t>(n));
  std::memmove(destination, chars, cut);
  destination[cut] = '\0';
  return static_cast<int>(cut) + 1;
}

// ---- Paths and names ----

bool ReplaceExtension(char* path, size_t size, const char* extension, bool keepOld) {
  // The extension brings its own dot. Each branch checks the final length plus NUL against size
  // before writing, so false leaves the path unchanged; an empty path is left alone and counts as
  // success.
  const size_t length = std::strlen(path);
  if (length == 0) return true;
  const size_t extensionLength = std::strlen(extension);
  size_t i = length;
  while (i > 0 && path[i - 1] != '.' && path[i - 1] != ':') --i;
  // The backward scan stops just behind the last '.' or ':', so a dot before a colon is not taken
  // for the start of an extension.
  const bool hasDot = i > 0 && path[i - 1] == '.';
  if (!hasDot) {
    if (length + extensionLength + 1 > size) return false;
    std::memcpy(path + length, extension, extensionLength + 1);
    return true;
  }
  const size_t dot = i - 1;
  if (!keepOld) {
    if (dot + extensionLength + 1 > size) return false;
    std::memcpy(path + dot, extension, extensionLength + 1);
    return true;
  }
  if (length - 1 + extensionLength + 1 > size) return false;
  // The old extension stays as part of the name, without its dot: "scan.tif" with ".bak" becomes
  // "scantif.bak". The move omits the old NUL because the extension copied next brings one.
  std::memmove(path + dot, path + dot + 1, length - dot - 1);
  std::memcpy(path + length - 1, extension, extensionLength + 1);
  return true;
}

// The number comes last, so a name too long for size pushes it out of the result.
char* FormatNameWithNumber(char* destination, size_t size, const char* name, int32_t number) {
  FormatTextBounded(destination, size, "%s (%d)", name, number);
  return destination;
}

// ---- Numbers to text ----

size_t IntegerToText(char* destination, int32_t value) {
  return Int64ToText(destination, value);
}

size_t Int64ToText(char* destination, int64_t value) {
  const bool negative = value < 0;
  const uint64_t magnitude =
      negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  return WriteUnsigned(destination, magnitude, negative);
}

size_t UInt64ToText(char* destination, uint64_t value) {
  return WriteUnsigned(destination, value, false);
}

// Fixed width, filled from the last digit backwards: 0x1F gives "0000001F". Needs 9 bytes.
size_t HexToText(char* destination, uint32_t value) {
  static const char kDigits[] = "0123456789ABCDEF";
  for (int i = 7; i >= 0; --i) {
    destination[i] = kDigits[value & 0xF];
    value >>= 4;
  }
  destination[8] = '\0';
  return 8;
}

size_t RealToText1(char* destination, double value) {
  return RealToFixed(destination, value, 1, false);
}
size_t RealToText2(char* destination, double value) {
  return RealToFixed(destination, value, 2, false);
}
size_t RealToText3(char* destination, double value) {
  return RealToFixed(destination, value, 3, false);
}
size_t RealToText4(char* destination, double value) {
  return RealToFixed(destination, value, 4, false);
}
// The only fixed-decimal variant that trims: 1.5 gives "1.5" and 2.0 gives "2", but 0.0 gives
// "0.000000".
size_t RealToText6(char* destination, double value) {
  return RealToFixed(destination, value, 6, true);
}

// Picks the fewest decimals that suit the value: 3.0 gives "3", 2.5 gives "2.5" and 2.25 gives
// "2.25". A whole value outside 32 bits keeps one decimal, so 3000000000 gives "3000000000.0".
size_t RealToTextShort(char* destination, double value) {
  // Truncation to 32 bits only where the value is in range (elsewhere the
  // conversion is undefined); out-of-range values are never "whole" here.
  if (value > -2147483649.0 && value < 2147483648.0) {
    const int32_t whole = static_cast<int32_t>(value);
    if (static_cast<double>(whole) == value) return IntegerToText(destination, whole);
  }
  const double tenfold = value * 10.0;
  if (tenfold != std::trunc(tenfold)) return RealToText2(destination, value);
  return RealToText1(destination, value);
}

// ---- Hexadecimal identifiers ----

bool ParseHex5(const char* text, int32_t* value) {
  uint32_t v = 0;
  if (!ParseHexDigits(text, 5, &v)) return false;
  *value = static_cast<int32_t>(v);
  return true;
}

bool ParseHex8(const char* text, uint32_t* value) {
  return ParseHexDigits(text, 8, value);
}

// ---- Comparison, search and matching ----

int CompareText(const char* a, const char* b, bool ignoreCase) {
  for (;; ++a, ++b) {
    // A text that ends first ranks after the longer one, so "ab" against "abc" gives 1, the
    // reverse of strcmp.
    if (*a == '\0') return *b == '\0' ? 0 : 1;
    if (*b == '\0') return -1;
    // Comparing as signed bytes puts non-ASCII bytes before all ASCII characters, whatever the
    // signedness of plain char on the platform.
    signed char ca = static_cast<signed char>(*a);
    signed char cb = static_cast<signed char>(*b);
    if (ignoreCase) {
      ca = static_cast<signed char>(FoldUpper(static_cast<char>(ca)));
      cb = static_cast<signed char>(FoldUpper(static_cast<char>(cb)));
    }
    if (ca < cb) return -1;
    if (ca > cb) return 1;
  }
}

// Returns the offset just behind the first match, not its start: "bc" in "abcd" gives 3. An empty
// text or pattern gives -1.
int64_t FindText(const char* text, const char* pattern, bool ignoreCase) {
  if (*text == '\0' || *pattern == '\0') return -1;
  for (const char* start = text; *start != '\0'; ++start) {
    const char* t = start;
    const char* p = pattern;
    while (*p != '\0' && *t != '\0' && (ignoreCase ? FoldUpper(*t) == FoldUpper(*p) : *t == *p)) {
      ++t;
      ++p;
    }
    if (*p == '\0') return static_cast<int64_t>(t - text);
    if (*t == '\0') break;  // the rest of the text is shorter than the pattern
  }
  return -1;
}

int64_t FindCharacter(const char* text, char character) {
  for (size_t i = 0; text[i] != '\0'; ++i) {
    if (text[i] != character) continue;
    // Inside a multi-byte character: the byte follows a non-ASCII byte.
    if (IsContinuationByte(text[i]) && i > 0 && (text[i - 1] & 0x80) != 0) continue;
    // The offset behind the character, as in FindText, so a hit on the first byte returns 1.
    return static_cast<int64_t>(i + 1);
  }
  return -1;
}

// The pattern must cover the whole text. '*' stands for any run including none, '?' for one whole
// UTF-8 character; only a caseFlag of 1 makes letter case count.
bool MatchWildcard(const char* text, const char* pattern, int caseFlag) {
  // Backtracking to the last "*" only: linear in practice and never
  // exponential, whatever the number of stars.
  const bool exact = caseFlag == 1;
  auto same = [exact](char a, char b) { return exact ? a == b : FoldUpper(a) == FoldUpper(b); };
  const char* t = text;
  const char* p = pattern;
  const char* starPattern = nullptr;
  const char* starText = nullptr;
  while (*t != '\0') {
    if (*p == '*') {
      // Remembers the pattern behind the star and the text position, at first letting the star
      // match nothing.
      starPattern = ++p;
      starText = t;
    } else if (*p == '?') {
      t += CharacterLength(t);
      ++p;
    } else if (*p != '\0' && same(*p, *t)) {
      ++t;
      ++p;
    } else if (starPattern) {
      // On a mismatch the last star takes one more character and matching restarts behind it. For
      // "abab" with "*ab", the first "ab" leaves text over, so the star grows until the second
      // "ab" ends both.
      starText += CharacterLength(starText);
      t = starText;
      p = starPattern;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

// Returns how many parentheses the group opening at the first character contains, so "(a(b)c)d"
// gives 4. Zero means that the text does not begin with '(' or the group never closes.
int64_t CountBalancedParentheses(const char* text) {
  if (*text != '(') return 0;
  int64_t depth = 0;
  int64_t closing = 0;
  for (; *text != '\0'; ++text) {
    if (*text == '(') {
      ++depth;
    } else if (*text == ')') {
      ++closing;
      // At depth 0 there are as many opening as closing parentheses, hence twice the closing
      // count.
      if (--depth == 0) return 2 * closing;
    }
  }
  return 0;
}

// ---- The formatter ----

void AppendPostScriptString(std::string& out, const char* text) {
  out.push_back('(');
  if (!text) text = "";
  const size_t length = std::strlen(text);
  // A parenthesis is written plainly when it belongs to a balanced group and
  // escaped otherwise, so that the literal always closes where it should.
  // Matching with a stack gives the same groups as scanning forward from each
  // "(" and stays linear on long runs of unbalanced parentheses.
  std::vector<bool> escape(length, false);
  std::vector<size_t> open;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '(') {
      open.push_back(i);
    } else if (text[i] == ')') {
      if (open.empty()) {
        escape[i] = true;
      } else {
        open.pop_back();
      }
    }
  }
  // Whatever is still on the stack never found a partner. For "a)(b(c)" the first ')' and the
  // first '(' are escaped, and the pair around c stays plain.
  for (size_t i : open) escape[i] = true;

  static const char kOctal[] = "01234567";
  for (size_t i = 0; i < length; ++i) {
    // The unsigned type keeps bytes of 0x80 and above out of the control-character test, so
    // multi-byte characters are written unchanged.
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '(':
      case ')':
        if (escape[i]) out.push_back('\\');
        out.push_back(static_cast<char>(c));
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          // Other control bytes as three octal digits, which every reader of
          // these literals understands.
          out.push_back('\\');
          // Always three digits, so that a digit following in the text is not read as part of the
          // escape: 0x1B becomes \033.
          out.push_back(kOctal[(c >> 6) & 7]);
          out.push_back(kOctal[(c >> 3) & 7]);
          out.push_back(kOctal[c & 7]);
        } else {
          out.push_back(static_cast<char>(c));
        }
        break;
    }
  }
  out.push_back(')');
}

// Returns only the bytes added by this call. Text arguments must not point into out, because
// growing the string may move its storage while they are still being read.
size_t FormatTextAppendV(std::string& out, const char* format, va_list arguments) {
  const size_t before = out.size();
  FormatCore(out, format, arguments);
  return out.size() - before;
}

size_t FormatTextAppend(std::string& out, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const size_t written = FormatTextAppendV(out, format, arguments);
  va_end(arguments);
  return written;
}

// The text is built completely before destination is touched, so an argument may point to
// destination itself. Nothing limits the length; the caller must provide room for the result and
// its NUL.
size_t FormatTextV(char* destination, const char* format, va_list arguments) {
  std::string out;
  FormatCore(out, format, arguments);
  std::memcpy(destination, out.data(), out.size());
  destination[out.size()] = '\0';
  return out.size();
}

size_t FormatText(char* destination, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const size_t written = FormatTextV(destination, format, arguments);
  va_end(arguments);
  return written;
}

size_t FormatTextBounded(char* destination, size_t size, const char* format, ...) {
  if (size == 0) return 0;
  std::string out;
  va_list arguments;
  va_start(arguments, format);
  FormatCore(out, format, arguments);
  va_end(arguments);
  // The full text is formatted first and then shortened, so the returned count is what was stored,
  // always less than size, and not the length the text would have needed.
  const size_t cut = Utf8CutPoint(out.data(), out.size(), size - 1);
  std::memcpy(destination, out.data(), cut);
  destination[cut] = '\0';
  return cut;
}
