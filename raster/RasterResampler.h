#pragma once
// The raster resampler: turns 1-bit or 8-bit rows into 8-bit grey rows of
// another size by exact area averaging, in integer arithmetic only.
//
// It is a streaming engine. Set it up once per image geometry, then hand it
// the source and the destination in bands of rows; each Run consumes source
// rows and fills destination rows until the source band is used up
// (sourceRowInBand == -1) or the destination band is full
// (destinationRowInBand == -1). Partial output rows live in the engine
// between calls.
//
//   CRasterResampler r;
//   r.Setup(0, srcW, srcH, 1, dstW, dstH, 8);
//   r.PreparePatternInput(0, srcW, 32);     // optional, 1-bit with dot gain
//   r.ChooseWorkDepths();
//   r.sourceRowInBand = r.destinationRowInBand = 0;
//   r.rowsInOutputRow = r.rowCounter = 0;
//   loop: r.Run(src, dst, table); refill whichever index is -1, reset it to 0.
//
// Band protocol, as the callers rely on it:
// - Before the first Run of an image (and of each further image with the same
//   set-up) the caller zeroes sourceRowInBand, destinationRowInBand,
//   rowsInOutputRow and rowCounter. rowsPushed is never reset: a set-up with
//   pattern input serves one image.
// - When Run returns with sourceRowInBand == -1 the caller hands over the
//   next source band and sets the index to 0; likewise for the destination.
//   After the last source band, destinationRowInBand tells how many rows of
//   the last destination band were filled (-1: all of them).
// - The caller may substitute its own accumulators (accumulatorBytes set to
//   their size, at least 4 x destination width) between calls, and may start
//   an output row part-way by setting rowsInOutputRow. Accumulators are only
//   cleared when a new output row begins.
// - The destination may be the source band itself (reduction in place).
//
// 1-bit rows are 32-bit words in host byte order, the leftmost pixel in the
// most significant bit; their row bytes must hold every word of the row.
// Bits after the last pixel of a row are ignored.

#include <cstdint>

class CBitPatternTable;

// Whole blocks of the fixed kinds (2 to 8) are reduced straight from their
// rows, without the accumulators; both routes give the same bytes. False
// keeps to the accumulators (for tests of both routes); true by default.
void AllowDirectBlocks(bool allowed);
// Whole blocks of 3, 5, 6, 7 and 32 pixels of 1-bit rows are counted with
// the processor's 512-bit instructions where it has them; both ways give the
// same bytes. False keeps to the word-wise counts (for tests of both).
void AllowByteVectors(bool allowed);

// How a block's sum becomes its mean: the fixed kinds that are powers of
// two add half a unit less one before they divide bytes, the fixed kinds'
// 1-bit counts half a unit, every other division drops the rest.
enum class MeanRounding { kHalfDown, kHalfUp, kTruncate };

// The mean of a block at an image's right or bottom edge that holds fewer
// pixels than a whole block: its sum (grey units, 255 for a set bit) over
// the weight of the pixels it holds, so that nothing beyond the image counts
// (blank paper and solid ink keep their value up to the edge). 0 for a
// block that holds nothing.
uint8_t EdgeBlockMean(int64_t sum, int64_t weight, MeanRounding rounding);

// The page pixels the columns and rows of a raster stand for, where the
// raster is itself a reduction of a page: every column holds `column` page
// columns but the last, which holds `lastColumn` (fewer where the page's
// width is not a multiple of the reduction); rows likewise. A page's own
// pixels hold one each.
struct RasterEdges {
  int64_t column = 1;
  int64_t lastColumn = 1;
  int64_t row = 1;
  int64_t lastRow = 1;
  bool operator==(const RasterEdges&) const = default;
};

// One band of a raster.
struct RasterBand {
  int32_t width = 0;         // pixels per row
  int32_t bandRows = 0;      // rows present in this band
  int32_t totalRows = 0;     // rows of the whole image
  int32_t bitsPerPixel = 0;  // 1 or 8
  int32_t rowBytes = 0;      // distance from one row to the next
  uint8_t* data = nullptr;   // first byte of the band's first row
};

// One entry of the horizontal weight table, in units of 1/gcd(widths) of a
// pixel.
struct WeightEntry {
  int32_t leading;   // share of the pixel just before the run of whole ones
  int32_t whole;     // pixels wholly inside (reduction) / outputs wholly inside (enlargement)
  int32_t trailing;  // share of the pixel straddling into the next output
};

class CRasterResampler {
 public:
  CRasterResampler();
  ~CRasterResampler();
  CRasterResampler(const CRasterResampler&) = delete;
  CRasterResampler& operator=(const CRasterResampler&) = delete;

  // kind: 2, 3, 4, 5, 7, 8, 16 or 32 for a fixed kind x kind block mean; 0 to
  // derive the ratios from the sizes; any other positive k as the integer
  // factor k in both directions. False when memory runs out or the sizes or
  // depths cannot be handled (sizes not positive, source bits not 1 or 8,
  // destination bits not 8, or widths whose weights overflow 32 bits).
  bool Setup(int32_t kind, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceBits,
             int32_t destinationWidth, int32_t destinationHeight, int32_t destinationBits);

  // For 1-bit sources that will come with a pattern table: allocates the
  // 5-row window (each row with one background border word on either side)
  // and the grey row. The background byte is the value of paper in the
  // source; it also stands for the rows above the first and below the last
  // source row. alignmentBits is the row alignment of the source. Call after
  // Setup, before ChooseWorkDepths.
  bool PreparePatternInput(uint8_t backgroundByte, int32_t sourceWidth, int32_t alignmentBits);

  // Derives work and output depths, divisors and the wide-accumulation
  // choice. Call once after Setup (and PreparePatternInput).
  void ChooseWorkDepths();

  // Resamples rows of one band (see the band protocol above). The table is
  // the dot-gain pattern table of the band's separation, or null.
  void Run(const RasterBand& source, const RasterBand& destination, const CBitPatternTable* table);

  // Fills the weight table from the widths (non-integer horizontal ratio).
  bool BuildWeightTable();

  // What the source's columns and rows stand for (a page's own pixels
  // until told otherwise; Setup forgets it). Where the source is a reduced
  // copy whose last column or row holds fewer page pixels than the others,
  // the output pixels that hold it are the mean of what the page holds
  // there, each source pixel weighing as many as the page pixels it stands
  // for: a copy reduced from another copy is the copy reduced from the
  // page. Whole blocks keep their plain mean. Only 8-bit rows reduced in
  // blocks (the fixed kinds and integer factors) weigh them. Call after
  // Setup; false when memory runs out.
  bool SetSourceEdges(const RasterEdges& edges);
  // What the output's columns and rows stand for: the source's taken in
  // blocks, or alike where the output is not made of blocks.
  RasterEdges OutputEdges() const;

  // Fields, in the record's order. The counters and the accumulator pointer
  // belong to the band protocol; the rest is set by Setup and its helpers.
  int32_t kind = 0;
  int32_t horizontalFactor = 0;  // k > 0: k pixels per output; -k: repeat k times; 0: weight table
  int32_t verticalFactor = 0;    // the same for rows
  bool patternInput = false;
  int32_t sourceWidth = 0;
  int32_t sourceHeight = 0;
  int32_t sourceBits = 0;
  int32_t destinationWidth = 0;
  int32_t destinationHeight = 0;
  int32_t destinationBits = 0;
  int32_t horizontalUnitWeight = 0;  // min(widths) / gcd(widths), with a weight table
  // Fixed and integer paths: source rows processed since the start of the
  // image (output rows emitted when rows are repeated). General path,
  // enlargement: units already used of the current source row.
  int32_t rowCounter = 0;
  int32_t verticalUnit = 0;
  int32_t verticalSpan = 0;
  WeightEntry* weightTable = nullptr;
  // Fixed and integer paths: source rows added into the output row being
  // built. Repeated rows: 0 when a new source row is needed, else 1 + the
  // copies already emitted. General path: units already filled of the
  // output row being built.
  int32_t rowsInOutputRow = 0;
  int32_t sourceRowInBand = -1;
  int32_t destinationRowInBand = -1;
  bool wideAccumulation = false;
  int32_t foldMask = 0;
  int32_t accumulatorBytes = 0;
  int32_t workDepth = 0;
  int32_t outputDepth = 0;
  uint8_t* greyRow = nullptr;
  int32_t* accumulators = nullptr;
  int64_t* wideAccumulators = nullptr;
  int32_t divisor = 0;  // 0 when the total weight does not fit 32 bits
  int64_t wideDivisor = 0;
  int32_t rowsPushed = 0;
  int32_t windowRowWords = 0;
  uint32_t* window = nullptr;
  uint32_t* windowRows[5] = {};
  const CBitPatternTable* patternTable = nullptr;
  bool sumOutput = false;
  uint64_t outputTotal = 0;
  // With sumOutput, beside the total: the bytes of the output's last
  // column, and those of its last row and that row's last byte once that
  // row is emitted (rows in blocks only; other rows all stand for as much
  // of the page). A copy's area coverage weighs its edges by them.
  uint64_t outputLastColumnTotal = 0;
  uint64_t outputLastRowTotal = 0;
  uint64_t outputCornerTotal = 0;
  // With sumInput, where the output is made of blocks: the values of the
  // source pixels the output rows took, each pixel once, in grey units (a
  // set bit 255; with a pattern table its grey): the coverage of the
  // source itself, before any rounding of the output.
  bool sumInput = false;
  uint64_t inputTotal = 0;

 private:
  enum class Mode { Bytes, Counts, GreyRow, Fused };
  struct Pass;  // per-Run constants

  void FreeBuffers();
  void PushWindowRow(const uint8_t* row, int32_t radius, bool toGrey);
  void PatternRowToGrey3();
  void PatternRowToGrey5();
  void ComputeFields(const uint32_t* row, uint8_t* out) const;
  bool AcquireRow(Pass& p);
  const uint8_t* SourceRow(const Pass& p) const;
  void AddRow(const Pass& p, const uint8_t* row, int32_t weight);
  void AddBytes(const Pass& p, const uint8_t* values, int32_t weight);
  void AddBits(const Pass& p, const uint32_t* words, int32_t weight);
  void AddPattern3(const Pass& p, int32_t weight);
  void AddPattern5(const Pass& p, int32_t weight);
  void Fold();
  void ClearAccumulators();
  // rowsHeld: the source rows the output row holds, where its rows are a
  // block of rows (0: a whole block).
  void EmitRow(const Pass& p, int32_t rowsHeld = 0);
  // Keeps what the source's last column (and, for its last row, every
  // block of that row) adds to the output row being built.
  void NoteSourceEdges(const Pass& p, const uint8_t* row, bool lastSourceRow);
  // The output row's pixels that hold the source's narrow last column or
  // row, made the mean of the page pixels they stand for.
  void WeighSourceEdges(const Pass& p, uint8_t* out, int32_t rowsHeld);
  void CountOutputRow(const uint8_t* out);
  MeanRounding Rounding(const Pass& p) const;
  bool EmitDirectBlock(const Pass& p);
  void RunFixedOrIntegerRows(Pass& p);
  void RunRepeatedRows(Pass& p);
  void RunGeneralReduction(Pass& p);
  void RunGeneralEnlargement(Pass& p);
  bool SourceExhausted(const Pass& p) const;

  int32_t* ownedAccumulators_ = nullptr;  // what Setup allocated; the field may be lent
  uint8_t* bitRow_ = nullptr;             // 1-bit rows spread to 0/1 bytes, or column counts
  uint32_t* wordRow_ = nullptr;           // aligned copy of a misaligned 1-bit row
  // Per window row, the 5-pixel neighbourhood of every pixel as a byte
  // (leftmost pixel highest), made once per pushed row for the 5x5 lookups.
  uint8_t* fields_ = nullptr;
  uint8_t* fieldRows_[5] = {};
  int32_t rowsSinceFold_ = 0;
  uint8_t background_ = 0;
  // The weight of a whole block's columns and rows (the fixed kind, the
  // integer factor or the weights' total), for the blocks at the edges.
  int64_t blockColumns_ = 0;
  int64_t blockRows_ = 0;
  // The source's edges (SetSourceEdges); while an output row is built, what
  // the source's last column adds to it, and, once the source's last row
  // was added, that row's block sums and last pixel.
  RasterEdges sourceEdges_;
  int64_t* edgeRow_ = nullptr;
  int64_t edgeColumnSum_ = 0;
  int64_t edgeCorner_ = 0;
  bool edgeRowHeld_ = false;
  // The output row being emitted is the image's last.
  bool emittingLastRow_ = false;
};
