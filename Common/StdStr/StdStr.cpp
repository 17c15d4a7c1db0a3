/*
 * A string class on top of std::string, with methods that return parts as new strings, and free
 * helpers for C strings and formatting. Assigning, formatting and cutting work on bytes, while
 * trimming by a character set, FindOneOf and ReverseFind go through the client's encoding. A
 * position from those two searches therefore counts characters, whereas Left, Right and Mid count
 * bytes.
 */
#include "Common/StdStr/StdStr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Encoding/ClientEncoding.h"

namespace {

bool PointsInto(const std::string& s, const char* p) {
  const char* begin = s.data();
  return p >= begin && p <= begin + s.size();
}

bool IsLocaleSpace(char c) {
  // Either test is enough. The cast is needed because a byte from 128 up can be a negative char,
  // which the C function doesn't accept.
  return std::isspace(c, std::locale()) || std::isspace(static_cast<unsigned char>(c));
}

}  // namespace

CStdStr::CStdStr(const char* text) {
  if (text) std::string::assign(text);
}

CStdStr& CStdStr::AssignSz(const char* text) {
  if (!text) {
    clear();
  } else if (PointsInto(*this, text)) {
    // `text` is part of this very string, so it is copied before the string changes: c_str() + 2
    // of "abcd" gives "cd".
    std::string copy(text);
    std::string::assign(std::move(copy));
  } else {
    std::string::assign(text);
  }
  return *this;
}

CStdStr& CStdStr::AssignStr(const CStdStr& other) {
  if (&other != this) std::string::assign(other);
  return *this;
}

void CStdStr::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatV(format, args);
  va_end(args);
}

void CStdStr::FormatV(const char* format, va_list args) {
  const size_t formatLength = format ? std::strlen(format) : 0;
  // Room for the format plus 1022 characters and the terminator.
  std::string buffer(formatLength + 1023, '\0');
  int n = format ? std::vsnprintf(buffer.data(), buffer.size(), format, args) : 0;
  if (n < 0) n = 0;
  // vsnprintf returns the length the whole text would need. With the format "%s" and 5000
  // characters the buffer has 1025 bytes, so the result is cut to 1024. The arguments may point
  // into this string, which is replaced only afterwards.
  buffer.resize(std::min(static_cast<size_t>(n), buffer.size() - 1));
  std::string::assign(std::move(buffer));
}

void CStdStr::MakeUpper() {
  MakeUpperLocale(std::locale());
}

void CStdStr::MakeUpperLocale(const std::locale& locale) {
  const auto& facet = std::use_facet<std::ctype<char>>(locale);
  for (char& c : *this) c = facet.toupper(c);
}

int CStdStr::CompareNoCase(const char* other) const {
  const auto& facet = std::use_facet<std::ctype<char>>(std::locale::classic());
  if (!other) other = "";
  const char* a = c_str();
  for (;; ++a, ++other) {
    // The comparison is signed, so a byte from 128 up sorts before ASCII. The shorter text ends
    // the loop with its zero.
    const signed char ca = static_cast<signed char>(facet.tolower(*a));
    const signed char cb = static_cast<signed char>(facet.tolower(*other));
    if (ca != cb || ca == 0) return ca - cb;
  }
}

void CStdStr::TrimLeft() {
  size_t i = 0;
  while (i < size() && IsLocaleSpace((*this)[i])) ++i;
  erase(0, i);
}

void CStdStr::TrimRight() {
  size_t n = size();
  while (n > 0 && IsLocaleSpace((*this)[n - 1])) --n;
  resize(n);
}

CStdStr CStdStr::Trimmed() const {
  CStdStr copy(*this);
  copy.TrimLeft();
  copy.TrimRight();
  return copy;
}

void CStdStr::TrimLeftChars(const char* set) {
  if (!set) return;
  const std::string& text = *this;
  // The function returns the text that remains; the difference in size is the number of bytes to
  // drop.
  erase(0, size() - ClientTextTrimmedLeft(text, set).size());
}

void CStdStr::TrimRightChars(const char* set) {
  if (!set) return;
  const std::string& text = *this;
  resize(ClientTextTrimmedRight(text, set).size());
}

CStdStr CStdStr::Left(int n) const {
  if (n <= 0) return CStdStr();
  return CStdStr(substr(0, static_cast<size_t>(n)));
}

CStdStr CStdStr::Right(int n) const {
  if (n <= 0) return CStdStr();
  const size_t count = std::min(size(), static_cast<size_t>(n));
  return CStdStr(substr(size() - count));
}

CStdStr CStdStr::Mid(int position, int n) const {
  if (position < 0) position = 0;
  if (n < 0) n = 0;
  // substr throws for a position beyond the end, so that case returns early. Too large a count is
  // simply cut by substr.
  if (static_cast<size_t>(position) >= size()) return CStdStr();
  return CStdStr(substr(static_cast<size_t>(position), static_cast<size_t>(n)));
}

int CStdStr::Replace(const char* search, const char* replacement) {
  if (!search || !*search) return 0;
  if (!replacement) replacement = "";
  const std::string from(search), to(replacement);
  int count = 0;
  // Counting first allows a single reserve: replacing "," by ", " in "a,b,c" finds 2 and grows the
  // text from 5 to 7 bytes.
  for (size_t at = find(from); at != npos; at = find(from, at)) ++count, at += from.size();
  if (count == 0) return 0;
  if (to.size() > from.size()) reserve(size() + count * (to.size() - from.size()));
  // Searching on behind the inserted text keeps the loop finite when the replacement contains the
  // search text, as with "a" and "aa".
  for (size_t at = find(from); at != npos; at = find(from, at + to.size())) {
    std::string::replace(at, from.size(), to);
  }
  return count;
}

char* CStdStr::GetBuffer(int n) {
  // Only grows the string; size() is then n, zero bytes included. The pointer is valid until the
  // string next reallocates.
  if (n > 0 && static_cast<size_t>(n) > size()) resize(static_cast<size_t>(n), '\0');
  return data();
}

int CStdStr::FindOneOf(const char* characters) const {
  if (!characters) return -1;
  const std::u32string text = DecodeClientText(*this);
  const std::u32string set = DecodeClientText(characters);
  for (size_t i = 0; i < text.size(); ++i) {
    if (set.find(text[i]) != std::u32string::npos) return static_cast<int>(i);
  }
  return -1;
}

int CStdStr::ReverseFind(char character) const {
  const std::u32string text = DecodeClientText(*this);
  const char one[2] = {character, 0};
  const std::u32string c = DecodeClientText(one);
  // A byte that doesn't decode to exactly one character can't be searched for and gives -1.
  if (c.size() != 1) return -1;
  const size_t at = text.rfind(c[0]);
  return at == std::u32string::npos ? -1 : static_cast<int>(at);
}

// The copy comes from malloc, so the caller must release it with free. Null is returned for a null
// text and for a failed allocation.
char* CopyCString(const char* text) {
  if (!text) return nullptr;
  const size_t n = std::strlen(text) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args) {
  // A result of `size` or more means the text was cut to fit.
  return std::vsnprintf(buffer, size, format, args);
}

int FormatToBuffer(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatToBufferV(buffer, size, format, args);
  va_end(args);
  return n;
}

int FormatToBufferV2(char* buffer, size_t size, int, const char* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

int FormatToBuffer2(char* buffer, size_t size, int ignored, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = FormatToBufferV2(buffer, size, ignored, format, args);
  va_end(args);
  return n;
}

bool HasPointer(void* const* pointer) {
  return pointer && *pointer;
}

int SetFlagByte(unsigned char* flag) {
  *flag = 1;
  return 0;
}
