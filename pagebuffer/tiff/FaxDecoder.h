#pragma once
// Decoder of the fax codes 1-bit TIFF pages are stored in: modified Huffman
// rows with end-of-line codes (group 3, one-dimensional), those mixed with
// rows coded against the row above (group 3, two-dimensional) and rows all
// coded against the row above (group 4). It reads a strip row by row and can
// stop and resume anywhere between rows: a place (the bit reached and the row
// above, a few KB) taken while decoding starts the strip again there, so a
// band in the middle of a plate stored as one strip costs one band's rows.
//
// The decoder is const; all it learns of a strip lives in an SFaxState the
// caller keeps. Every code is checked against the row's width: a code that
// does not decode, a row that runs past its width or ends before it, or a
// strip that ends before a row's last code fails the row, and nothing is
// read or written outside the strip and the row. Uncompressed mode is not
// read (its rows fail). Codes a careful writer would not write (runs of no
// pixels, bits before an end-of-line code, a row's last code ending past the
// strip's end, pass mode past the row above's end) decode as libtiff, the
// pages' reference reader, decodes them, and fail where it fails.

#include <cstdint>
#include <vector>

enum class FaxCoding {
  kGroup3OneD,  // modified Huffman rows, each after an end-of-line code
  kGroup3TwoD,  // rows after end-of-line codes, a bit choosing each row's coding
  kGroup4,      // rows coded against the row above, from an all-white row
};

struct SFaxFormat {
  FaxCoding coding = FaxCoding::kGroup4;
  int32_t width = 0;  // pixels of a row, 1 or more
  // The strip's bytes hold their first bit in the least significant place
  // (TIFF FillOrder 2).
  bool leastSignificantFirst = false;
};

// Where a strip's decoding stands between two rows: the bit the next row
// starts at, and the row above as the places its colour changes (each as the
// distance from the one before in bytes of seven bits) with what the two
// lists of changes hold past their rows (SFaxRow).
struct SFaxPlace {
  uint64_t bit = 0;
  std::vector<uint8_t> reference;
};

// One of the two lists of colour changes a strip is decoded with, the row
// above's and the row being decoded's, which trade places after each row as
// libtiff's two arrays of runs do. A row of n runs lists the n places its
// runs end (white runs at even indices, the last at the width), then the
// width again for the run of no pixels libtiff puts after each row, then
// the end of the run that follows it in libtiff's array, then the width.
// That run is what libtiff's pass mode reads for b2 when b1 is the closing
// run (past the row above's end): the array holds there a run of an earlier
// row that shorter rows did not write over, or 0 where no row reached. With
// 0 the row ends at its width; else it runs past its width and fails. For
// that the list keeps how far rows wrote into the array and, of what they
// left, the entries holding runs of no pixels.
struct SFaxRow {
  std::vector<int32_t> changes;
  int32_t runs = 0;  // n
  // The array's entries written so far, and the indices of those holding a
  // run of no pixels, the highest first.
  int32_t reach = 0;
  std::vector<int32_t> empty;
};

// The decoding of one strip, kept by the caller between rows.
struct SFaxState {
  const uint8_t* bytes = nullptr;
  int64_t size = 0;
  int64_t next = 0;   // the next byte to load (beyond the strip: zeros)
  uint64_t bits = 0;  // bits loaded, the next one highest
  int32_t count = 0;  // of those, the ones not yet used
  SFaxRow reference;  // the row above
  SFaxRow coding;     // the row being decoded
  // The indices of the runs of no pixels in the row being decoded.
  std::vector<int32_t> emptyRuns;
};

class CFaxDecoder {
 public:
  explicit CFaxDecoder(const SFaxFormat& format);

  const SFaxFormat& Format() const { return format_; }
  // Bytes a decoded row takes, its last byte's bits past the width cleared.
  int64_t RowBytes() const { return (int64_t{format_.width} + 7) / 8; }

  // Starts `state` at the first row of a strip of `size` bytes, read in place
  // until the state is started again.
  void Start(SFaxState& state, const uint8_t* bytes, int64_t size) const;
  // Starts `state` at `place`, taken from the same strip; false when the
  // place is not one of this strip's.
  bool Resume(SFaxState& state, const uint8_t* bytes, int64_t size, const SFaxPlace& place) const;
  // Where the state stands, before its next row.
  SFaxPlace Place(const SFaxState& state) const;
  // The bits of the strip its rows so far took: more than the strip holds
  // when the last code read ran past its end (0 bits there).
  uint64_t BitsUsed(const SFaxState& state) const;

  // Decodes the next row into `row` (RowBytes() bytes; null only keeps the
  // state's place). False when the row does not decode; the state is then
  // of no further use until started again.
  bool DecodeRow(SFaxState& state, uint8_t* row) const;

 private:
  // Each decodes a row into state.coding (its changes; the list's closing
  // entries are the width) and state.emptyRuns.
  bool DecodeOneDRow(SFaxState& state) const;
  bool DecodeTwoDRow(SFaxState& state) const;
  // Reads up to the end of the next end-of-line code, the one a group 3 row
  // starts after, passing over whatever bits come before it; false when
  // the strip holds none.
  bool FindEndOfLine(SFaxState& state) const;
  // Once a row is decoded into `row`, with the runs of no pixels
  // `emptyRuns`: where libtiff's run after the row's closing one ends
  // (SFaxRow), and what the array holds after the row.
  void KeepWhatLiesPast(SFaxRow& row, const std::vector<int32_t>& emptyRuns) const;
  // Adds one run of a colour to `run` (make-up codes, then the ending code);
  // false for a code that is not one, or a run past `limit`.
  template <bool kBlack>
  bool ReadRun(SFaxState& state, int32_t limit, int32_t& run) const;
  void Load(SFaxState& state) const;

  SFaxFormat format_;
};
