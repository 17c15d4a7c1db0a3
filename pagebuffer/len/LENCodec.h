#pragma once
// The run-length line code of LEN files.
//
// A line is a sequence of run codes, 8-bit bytes or little-endian 16-bit
// words: the top bit is the run's pixel value, the other bits its length; a
// zero code ends the line (and runs the run in progress to the line's end).
// Runs too long for one code are split into codes of the largest length and
// one last code.
//
// Rows in memory are host-order 32-bit words, pixel 0 in the most
// significant bit of the first word. Between rows and codes sits the change
// list: 0 (the row start), then every position at which the pixel value
// changes (the row starting with value 0), then the row width repeated.

#include <cstdint>

// Entries a change list for a row of `words` 32-bit words may need.
inline int64_t ChangeListCapacity(int64_t words) {
  return words * 32 + 5;
}

// Builds the change list of a row (host-order words); positions at or beyond
// `width` are dropped and the width is appended three times. Returns the
// number of entries. The list holds ChangeListCapacity(wordCount) entries.
int32_t RowToChanges(int32_t* list, const uint32_t* row, int32_t wordCount, int32_t width);

// Renders a change list into width / 32 host-order words (width a multiple
// of 32): alternating runs starting with value 0, the last cut at the width.
void ChangesToRow(const int32_t* list, uint32_t* row, int32_t width);

// Codes one row of `width` pixels. Returns the bytes written, terminator
// included; 0 when the row has no pixel of value 1 (or the code width is not
// 8 or 16); -1 when the code would not fit in `capacity` bytes.
int64_t EncodeLENRow(uint8_t* out, int64_t capacity, const uint32_t* row, int32_t width,
                     int32_t* changeList, int32_t codeWidth);

// Decodes a line's codes into `lineWidth` pixels (a multiple of 32) of
// host-order words, run by run. Fails when the codes end before the line is
// complete, when anything but one zero code follows the completed line, or
// on a code of length 0, which would change the value without moving on.
bool DecodeLENRow(const uint8_t* in, int64_t n, uint32_t* row, int32_t lineWidth,
                  int32_t codeWidth);
