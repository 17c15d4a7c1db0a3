#pragma once
// CStdStr: the client's text class, a std::string with the formatting, case,
// trimming and substring helpers the model code relies on, and a few small
// C-style formatting helpers.

#include <cstdarg>
#include <cstddef>
#include <locale>
#include <string>

class CStdStr : public std::string {
 public:
  CStdStr() = default;
  CStdStr(const CStdStr&) = default;
  CStdStr(CStdStr&&) noexcept = default;
  CStdStr(const std::string& s) : std::string(s) {}
  CStdStr(std::string&& s) noexcept : std::string(std::move(s)) {}
  // A null pointer gives the empty text.
  CStdStr(const char* text);
  CStdStr(const char* text, size_t count) : std::string(text ? text : "", text ? count : 0) {}

  CStdStr& operator=(const CStdStr& other) {
    AssignStr(other);
    return *this;
  }
  CStdStr& operator=(CStdStr&&) noexcept = default;
  CStdStr& operator=(const char* text) {
    AssignSz(text);
    return *this;
  }
  CStdStr& operator=(const std::string& s) {
    std::string::assign(s);
    return *this;
  }

  operator const char*() const { return c_str(); }
  // Indexing with int would be ambiguous between std::string's operator[] and
  // the built-in one through the conversion above.
  char& operator[](int i) { return std::string::operator[](static_cast<size_t>(i)); }
  char operator[](int i) const { return std::string::operator[](static_cast<size_t>(i)); }
  char& operator[](size_t i) { return std::string::operator[](i); }
  char operator[](size_t i) const { return std::string::operator[](i); }

  // Assignment from a C text; null gives the empty text, and a source inside
  // this string's own buffer is copied through a temporary first.
  CStdStr& AssignSz(const char* text);
  CStdStr& AssignStr(const CStdStr& other);

  // printf-style formatting; the result is cut at (format length + 1022)
  // characters.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void FormatV(const char* format, va_list args);

  void MakeUpper();
  void MakeUpperLocale(const std::locale& locale);
  // Lower-cases both texts byte by byte through the classic locale; the
  // difference of the first differing bytes (as signed 8-bit values), 0 when
  // equal. Texts in the client's encoding are compared with
  // CompareClientTextsNoCase (Common/Encoding/ClientEncoding.h) instead.
  int CompareNoCase(const char* other) const;

  void TrimLeft();
  void TrimRight();
  CStdStr Trimmed() const;
  // Removes leading / trailing characters that occur in `set`, whole
  // characters of the client's encoding.
  void TrimLeftChars(const char* set);
  void TrimRightChars(const char* set);

  CStdStr Left(int n) const;
  CStdStr Right(int n) const;
  CStdStr Mid(int position, int n) const;
  int Replace(const char* search, const char* replacement);
  char* GetBuffer(int n);

  // Character indices in the client's text encoding; -1 when not found.
  int FindOneOf(const char* characters) const;
  int ReverseFind(char character) const;
};

// A malloc'd copy of a C text (terminator included); the caller frees it.
char* CopyCString(const char* text);
int FormatToBuffer(char* buffer, size_t size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int FormatToBufferV(char* buffer, size_t size, const char* format, va_list args);
int FormatToBuffer2(char* buffer, size_t size, int ignored, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int FormatToBufferV2(char* buffer, size_t size, int ignored, const char* format, va_list args);
bool HasPointer(void* const* pointer);
int SetFlagByte(unsigned char* flag);
