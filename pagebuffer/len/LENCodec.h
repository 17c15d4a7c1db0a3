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

#include <array>
#include <cstdint>

// Entries a change list for a row of `words` 32-bit words may need.
inline int64_t ChangeListCapacity(int64_t words) {
  return words * 32 + 5;
}

// The run tables: for every byte (bits 7..0) and every 16-bit value (bits
// 15..0) the lengths of its runs of equal bits, first run (the value of the
// top bit) in the lowest field. Byte entries have 4-bit fields and always
// sum to 8 (0x80 gives 0x71, 0x55 gives 0x11111111); word entries have
// 5-bit fields and are 0 for a value of more than six runs, whose bytes then
// go through the byte table. The swapped table is the word table indexed by
// the value with its bytes exchanged: a 16-bit load from a row stored in
// byte order on a little-endian host. Built once per process, on first use.
void BuildRunTables();
const std::array<uint32_t, 256>& ByteRunTable();
const std::array<uint32_t, 65536>& WordRunTable();
const std::array<uint32_t, 65536>& SwappedWordRunTable();

// How a 1-bit row lies in memory: host-order 32-bit words with pixel 0 in
// the most significant bit, or bytes in pixel order (pixel 0 in bit 7 of the
// first byte; high byte first).
enum class RowOrder { HostWords, Bytes };
// How far each run-table step reaches: 16 pixels through the word tables
// (bytes where a word has too many runs) or 8 pixels through the byte table.
enum class RunStep { Bits16, Bits8 };

// Builds the change list of a row of `wordCount` 32-bit words: a whole word
// of the current value is skipped at once, other words go through the run
// tables. Positions at or beyond `width` are dropped and the width is
// appended three times. Returns the number of entries. The list holds
// ChangeListCapacity(wordCount) entries. Every order and step gives the same
// list for the same pixels; the LEN writer uses host words in 16-bit steps.
int32_t RowToChanges(int32_t* list, const uint32_t* row, int32_t wordCount, int32_t width,
                     RowOrder order = RowOrder::HostWords, RunStep step = RunStep::Bits16);

// Renders a change list into width / 32 words (width a multiple of 32) in
// the given order: alternating runs starting with value 0, the last cut at
// the width.
void ChangesToRow(const int32_t* list, uint32_t* row, int32_t width,
                  RowOrder order = RowOrder::HostWords);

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
