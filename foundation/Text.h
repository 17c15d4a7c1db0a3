#pragma once
// Text helpers of the Viewer. Every text the Viewer builds, stores or compares
// is a NUL-terminated UTF-8 byte string in a buffer that the caller supplies;
// the platform's own form is the length-prefixed string of at most 255 bytes.
//
// Ordering, case folding and searching work on bytes: bytes are compared as
// signed 8-bit values (so every non-ASCII byte sorts before ASCII) and case
// folding touches only A-Z and a-z. Wherever a text is cut to fit a limit it
// is cut at a character boundary, never inside a UTF-8 sequence.
//
// Routines without a size argument trust the caller to size the destination
// (32-bit integers need 12 bytes, 64-bit integers 21, hexadecimal texts 9).
// Copies into fixed-size fields use the ...Bounded forms.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Lengths, copies and appends ----

size_t TextLength(const char* text);

void CopyText(char* destination, const char* source);

// Copies up to n bytes and stops after a copied NUL. When n bytes were copied
// no NUL is added. A UTF-8 character that would not fit whole is not started;
// the copy then ends with a NUL in its place.
void CopyTextN(char* destination, const char* source, size_t n);

void AppendText(char* text, const char* source);

// Appends at most n bytes of the source (whole characters only) and always
// ends the text with a NUL.
void AppendTextN(char* text, const char* source, size_t n);

// Copies the source into a buffer of `size` bytes: at most size - 1 bytes,
// cut at a character boundary, then a NUL. Nothing is written when size is 0.
// Returns the number of bytes copied before the NUL.
size_t CopyTextBounded(char* destination, size_t size, const char* source);

// Appends the source to the text held in a buffer of `size` bytes, keeping
// the whole within size - 1 bytes and a NUL. Returns the new length.
size_t AppendTextBounded(char* text, size_t size, const char* source);

// The largest cut of the first `length` bytes of a UTF-8 text that is at most
// `limit` bytes long and does not split a character.
size_t Utf8CutPoint(const char* text, size_t length, size_t limit);

// Writes the source, a line feed and a NUL at the destination (overwriting).
// Returns the length written, line feed included.
size_t PutLine(char* destination, const char* source);

void LowerCaseText(char* text);
void UpperCaseText(char* text);

// Sets n bytes to 0 (nothing when n is 0 or less).
void ClearBytes(void* buffer, int64_t n);

// Writes n - 1 copies of the character and a NUL at position n - 1.
void FillText(char* buffer, size_t n, char character);

// ---- Heap texts (released with delete[]) ----

// A new array of n + 1 bytes, or null without a message.
char* NewTextBuffer(size_t n);

// A heap copy of the text; null after showing "Memory exhaustion error".
char* DuplicateText(const char* text);

// An array of n + 1 bytes holding up to n bytes of the source (whole
// characters, stopping at its NUL) and a NUL; null without a message.
char* DuplicateTextN(const char* source, size_t n);

// ---- Length-prefixed strings ----

// Length byte, then the characters. Texts longer than 255 bytes are cut at a
// character boundary.
void MakeLengthPrefixedString(unsigned char* destination, const char* text);

void MakeNulTerminatedString(char* destination, const unsigned char* source);

// Copies at most n characters of the source (whole UTF-8 characters) and a
// NUL; returns the number copied plus 1. An empty source or n of 0 or less
// gives an empty text and 1.
int MakeNulTerminatedStringN(char* destination, const unsigned char* source, int n);

// ---- Paths and names ----

// Replaces or adds the extension of the last component of a colon path held
// in a buffer of `size` bytes. The extension carries its own ".". Without
// keepOld the old extension is replaced ("A:page.pgb" -> "A:page.tmp"); with
// it the old "." is dropped and its letters kept ("A:pagepgb.tmp"). A last
// component without "." gets the extension appended. An empty path stays
// empty. Answers false, leaving the path unchanged, when the result would not
// fit.
bool ReplaceExtension(char* path, size_t size, const char* extension, bool keepOld);

// "name (number)" into a buffer of `size` bytes; returns the destination.
char* FormatNameWithNumber(char* destination, size_t size, const char* name, int32_t number);

// ---- Numbers to text (each returns the length written before the NUL) ----

size_t IntegerToText(char* destination, int32_t value);
size_t Int64ToText(char* destination, int64_t value);
size_t UInt64ToText(char* destination, uint64_t value);
// Always eight upper-case hexadecimal digits ("0000002A").
size_t HexToText(char* destination, uint32_t value);

// Fixed decimals, rounded half away from zero; a result that rounds to 0 is
// written without a sign ("0.00").
size_t RealToText1(char* destination, double value);
size_t RealToText2(char* destination, double value);
size_t RealToText3(char* destination, double value);
size_t RealToText4(char* destination, double value);
// Six decimals without trailing zeros or a trailing point ("2.5", "3");
// a result of zero keeps all six ("0.000000").
size_t RealToText6(char* destination, double value);
// The integer text when the value is whole, else one decimal when ten times
// the value is whole, else two decimals.
size_t RealToTextShort(char* destination, double value);

// ---- Hexadecimal identifiers ----

// True when the first five characters are hexadecimal digits; the value is the
// 20-bit number they spell. What follows is not examined.
bool ParseHex5(const char* text, int32_t* value);
// The same for exactly eight digits.
bool ParseHex8(const char* text, uint32_t* value);

// ---- Comparison, search and matching ----

// -1, 0 or 1. Bytes compare as signed values; a text that is a proper prefix
// of another sorts after it ("Cyan" after "Cyan 2").
int CompareText(const char* a, const char* b, bool ignoreCase);

// Offset just past the first occurrence of the pattern, -1 when there is none
// (and for an empty text or pattern).
int64_t FindText(const char* text, const char* pattern, bool ignoreCase);

// Offset just past the first occurrence of the character, -1 when there is
// none. Never matches a byte inside a multi-byte character.
int64_t FindCharacter(const char* text, char character);

// True when the whole text matches the pattern: "?" is one character, "*" any
// run. caseFlag 1 compares exactly; any other value ignores the case of A-Z.
bool MatchWildcard(const char* text, const char* pattern, int caseFlag);

// At a "(": the number of parentheses of the balanced group starting there,
// 0 when the group never closes.
int64_t CountBalancedParentheses(const char* text);

// ---- The formatter ----
//
// Conversions: "%%" a percent sign; "%c" the low byte of an int; "%d"/"%i" a
// signed 32-bit int; "%f" a double as RealToText6; "%s" a text; "%p" a text
// as a PostScript string literal; "%x" an unsigned 32-bit int as eight hex
// digits; "%0Nd" (N from 1 to 9) zero-padded to N digits. Upper-case letters
// act alike. "%" before any other character writes nothing and takes no
// argument. Returns the number of bytes written before the final NUL.

size_t FormatText(char* destination, const char* format, ...);
size_t FormatTextV(char* destination, const char* format, va_list arguments);

// Bounded form: writes at most size - 1 bytes (cut at a character boundary)
// and a NUL; returns the number written before the NUL.
size_t FormatTextBounded(char* destination, size_t size, const char* format, ...);

// Appends the formatted text to a string; returns the number of bytes added.
size_t FormatTextAppend(std::string& out, const char* format, ...);
size_t FormatTextAppendV(std::string& out, const char* format, va_list arguments);

// Appends a text as a PostScript string literal: "(", the escaped text, ")".
void AppendPostScriptString(std::string& out, const char* text);
