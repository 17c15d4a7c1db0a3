#pragma once
// Method 7, the lossless band code of PGB files.
//
// A band is rows x W 32-bit words (W = ceil(bits per line / 32)), handled as
// T = rows x W x 4 bytes. Each row is first XORed with the row above it, so
// that repeated rows become zero; the result is coded as a byte stream of
// short operations: zero runs, 0xFF runs, sparse groups and literal bytes.
// The code starts with the method byte 7 and ends with the end operation 255
// and, when its length is odd, one pad byte 0xA3. The 16-bit counts of the
// long-run operations follow the file's byte order.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Memory.h"

// Codes the band into output (capacity bytes). Returns the code length (even,
// at least 2), 0 when the whole band is zero (nothing written), or -1 when the
// code would need capacity bytes or more (or capacity <= 1). The band is
// changed while coding and restored before returning.
int EncodeBandMethod7(uint8_t* band, int64_t bitsPerLine, int64_t rows, uint8_t* output,
                      int64_t capacity, bool highByteFirst);

// Decodes code (codeLength bytes) into destination, which holds T bytes, and
// restores the rows. Returns the number of bytes produced, or -1 for invalid
// code. Never writes outside the T bytes of destination; bytes past the
// produced count keep what they held.
int DecodeBandMethod7(uint8_t* destination, int64_t bitsPerLine, int64_t rows, const uint8_t* code,
                      int64_t codeLength, bool highByteFirst);

// Whole sparse groups are expanded with the processor's byte shuffle where
// it has one, else from a table; both give the same bytes. False keeps to
// the table (for tests of both ways); true by default.
void AllowMethod7Shuffle(bool allowed);

// The row transforms, on rows of W 32-bit words each, in place.
// DeltaRows: row i ^= row i-1 from the last row upward.
// UndoRowDelta: row i ^= row i-1 from row 1 downward.
void DeltaRows(uint8_t* band, int64_t words, int64_t rows);
void UndoRowDelta(uint8_t* band, int64_t words, int64_t rows);

// Bytes of a band as the codec sees it (rows x W x 4), or -1 when the sizes
// are negative or the band would not fit in an int.
int64_t Method7BandBytes(int64_t bitsPerLine, int64_t rows);

// The index of one band's code: for the start of every span of spanBytes
// in every row (span s of row r at s x rows + r: the rows of one span lie
// side by side), the operation that produces its byte (its code position)
// and how many bytes that operation produces before it (at most 65,535: no
// operation produces more), made by one pass over the code that writes
// nothing. A band's columns are then decoded from it without the rest of
// each row: the code cannot be entered mid-row otherwise, as its operations
// run across rows.
struct Method7Index {
  int64_t rowBytes = 0;  // W x 4
  int64_t rows = 0;
  int64_t spanBytes = 0;
  int64_t spans = 0;
  int64_t codeLength = 0;
  // Blocks of the memory accounting: an index counts as the bands do.
  std::vector<uint32_t, BlockAllocator<uint32_t>> operation;
  std::vector<uint16_t, BlockAllocator<uint16_t>> before;
  int64_t Bytes() const {
    return static_cast<int64_t>(operation.capacity() * sizeof(uint32_t) +
                                before.capacity() * sizeof(uint16_t) + sizeof(*this));
  }
};

// Makes the index of a code (spanBytes a positive multiple of 8); false for
// a code DecodeBandMethod7 would not decode to exactly the band's T bytes.
bool IndexBandMethod7(Method7Index& index, int64_t bitsPerLine, int64_t rows, const uint8_t* code,
                      int64_t codeLength, bool highByteFirst, int64_t spanBytes);

// Where each row's columns began in the code at the latest decoding of
// some columns of a band (the operation and how many of its bytes lie
// before them; 6 bytes a row), kept beside the band's index: the same
// columns asked for again (a screen drawn again where it was) start there
// rather than at the index point before them, passing over nothing.
struct Method7ColumnStarts {
  int64_t firstByte = -1;  // of the columns recorded; -1 for none
  std::vector<uint32_t, BlockAllocator<uint32_t>> operation;
  std::vector<uint16_t, BlockAllocator<uint16_t>> before;
  // Room for a band of `rows` rows, nothing recorded.
  void Reserve(int64_t rows) {
    firstByte = -1;
    operation.assign(static_cast<size_t>(rows), 0);
    before.assign(static_cast<size_t>(rows), 0);
  }
  int64_t Bytes() const {
    return static_cast<int64_t>(operation.capacity() * sizeof(uint32_t) +
                                before.capacity() * sizeof(uint16_t));
  }
};

// Decodes bytes firstByte..endByte - 1 of every row of the band the index
// was made of into rows of endByte - firstByte bytes at destination (which
// holds them all), row transform undone: the same bytes as those columns of
// DecodeBandMethod7's rows. False for a range outside the rows or a code
// other than the one indexed. With `starts` (reserved for the band's rows),
// columns starting where the recorded ones did start from them, and others
// are recorded.
bool DecodeBandColumnsMethod7(uint8_t* destination, const Method7Index& index, int64_t firstByte,
                              int64_t endByte, const uint8_t* code, int64_t codeLength,
                              bool highByteFirst, Method7ColumnStarts* starts = nullptr);
