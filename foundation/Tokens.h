#pragma once
// Readers for the small PostScript and INI texts the Viewer consumes: page
// buffer dictionary headers, attribute values of its XML files, "Confp.ini",
// colour library texts and the RIP's replies.
//
// Every reader works on a cursor, a pointer into a NUL-terminated text passed
// by reference, and advances it over what it consumed. Apart from
// SkipWhiteSpace, IsTokenDelimiter and SkipComment, each reader first skips
// white space at the cursor and answers true when its token was read. A reader
// that fails leaves the cursor where its reading stopped; callers that try
// another reader afterwards put the cursor back themselves.
//
// The readers never allocate. ParsePSString and ParsePSHexString hand out a
// pointer into a 256-byte buffer owned by this module (one per thread); it
// stays valid until the next call of the same reader on the same thread.

#include <cstdint>

// Largest string (in characters or bytes) ParsePSString and ParsePSHexString
// can return.
inline constexpr int kMaxPSStringLength = 255;

// Blank, tab, carriage return or line feed (form feed and NUL are not).
bool IsWhiteSpace(char c);

// The first position at or after text that is not white space.
const char* SkipWhiteSpace(const char* text);

// True when the character at text may end a number or a boolean: NUL, white
// space, "(", "/", "<", "[" or "]".
bool IsTokenDelimiter(const char* text);

// At a ";" returns the line end (line feed, carriage return or NUL) that ends
// the comment; elsewhere returns text unchanged.
const char* SkipComment(const char* text);

// "true" or "false" followed by a delimiter; out becomes 1 or 0 and the cursor
// stops at the delimiter.
bool ParsePSBoolean(const char*& cursor, uint8_t& out);

// Optional "-", decimal digits, then a delimiter; the cursor stops at the
// delimiter. An empty digit run reads as 0. A value outside the signed 32-bit
// range fails instead of wrapping.
bool ParsePSInteger(const char*& cursor, int32_t& out);

// Optional "-", digits, optional "." and digits (at least one digit in all),
// optional exponent ("e" or "E", optional "-", digits), then a delimiter.
// A value beyond the range of a double fails.
bool ParsePSReal(const char*& cursor, double& out);

// "[", n integers, "]"; the cursor ends after "]". A "]" met early gives 0 for
// each remaining element; more than n values fail.
bool ParsePSIntegerArray(const char*& cursor, int32_t* values, int32_t n);

// A string literal between "(" and its matching ")", with the usual escapes;
// the cursor ends after the closing ")". More than 255 characters fail.
bool ParsePSString(const char*& cursor, const char*& out);

// Pairs of hexadecimal digits between "<" and ">"; the cursor ends after ">".
// More than 255 bytes fail.
bool ParsePSHexString(const char*& cursor, const char*& out);

// Copies one line (leading white space skipped, trailing blanks kept) into
// buffer and moves the cursor to the start of the next line that is not blank.
// Fails at the end of the text, and when size characters were copied without
// meeting the line end (the buffer is then not terminated).
bool ReadTextLine(const char*& cursor, char* buffer, int32_t size);

// Finds the INI header "[name]"; the cursor ends after "]". The search stops
// at the first token that is not a section header.
bool FindIniSection(const char*& cursor, const char* name);

// Finds "key =" inside the current INI section; the cursor ends after "=".
// The search stops at the next section header.
bool FindIniKey(const char*& cursor, const char* key);
