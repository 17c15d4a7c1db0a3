#pragma once
// The band code of RAS files in the EWF layout: rows coded by the words that
// changed from the row before, as runs of 0 and 1 pixels (transitions) or as
// literal words, with one byte for up to 64 repeated rows.
//
// Rows are host-order 32-bit words, pixel 0 in the most significant bit;
// a row is ceil(row bits / 32) words. The first row of a band starts as all
// zeros and every further row as a copy of the row before.
//
// Row-level bytes: 190 clears the current row (not yet complete); 0xC0 + k
// completes it and k more rows equal to it; anything else starts the row's
// sub-operations, each a skip of words and then literal words or a bit
// stream of run lengths, the last one flagged in its count byte.

#include <cstdint>

// The marker byte that ends every full band in a file; as a row-level byte
// it clears the current row.
inline constexpr uint8_t kRASBandMarker = 190;

// Bytes of the work list EncodeRASBand needs for rows of `words` words.
inline int64_t RASWorkListBytes(int64_t words) {
  return 16 * words + 16;
}

// Codes `rowCount` rows; the number of code bytes, or -1 when they would
// pass `capacity` (or a row is too long to code).
int64_t EncodeRASBand(const uint32_t* rows, int64_t rowBits, int64_t rowCount, uint8_t* output,
                      int64_t capacity, uint8_t* workList);

// Decodes exactly `rowCount` rows; fails on a malformed code, a write past
// a row's end, a row count other than rowCount, or bytes left over.
bool DecodeRASBand(uint32_t* rows, int64_t rowBits, int64_t rowCount, const uint8_t* code,
                   int64_t codeLength);

// The check value of a 32-byte view header: the exclusive or of bytes 0 to
// 30.
uint8_t EWFCheckValue(const uint8_t* viewHeader);
