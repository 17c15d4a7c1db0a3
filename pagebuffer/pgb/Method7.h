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
