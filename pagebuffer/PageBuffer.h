#pragma once
// CPageBuffer: the Viewer's model of one rasterised page file. A page file
// holds one or more channels stored in horizontal bands; one reader class per
// format implements the file-specific operations (open, header, band table,
// reading and decoding one band) and every reader fills the same page
// description, so the band cache, the renderer and every user of page files
// see one model.
//
// Band slots number the stored bands: slot = band + channel x bands per
// channel for channel-separate pages (interleaving style 4), else slot =
// band. Band data reaches users only through FetchBand (the band cache) or
// LoadBand/GetBandData (planes per channel).
//
// Sizes are kept in 64 bits; the geometry of a page is checked when it is
// opened so that no band needs more than kMaxBandBytes.

#include <cstdint>

#include "colour/DotGainSets.h"
#include "colour/ToneCurves.h"
#include "foundation/CachePurge.h"
#include "raster/BitPatternTable.h"

class CBitmap;
class CConnection;
class CPageBufferWriter;
struct NamedColor;

// Upper bounds of the red, green and blue 10-bit accumulators of a preview
// being composited; all zero when nothing has been drawn yet.
struct SCompositeState {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  bool IsZero() const { return red == 0 && green == 0 && blue == 0; }
};

// An empty polymorphic base shared with the colour mixers.
class CRGBColorMix {
 public:
  virtual ~CRGBColorMix() = default;
};

// A display colour: R, G, B and one spare byte.
struct SSeparationColor {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t spare = 0;
};

// One channel of a page buffer.
struct SColorantInfo {
  SColorantInfo();
  ~SColorantInfo();
  SColorantInfo(const SColorantInfo&) = delete;
  SColorantInfo& operator=(const SColorantInfo&) = delete;

  // Replaces the name by a heap copy; false (old name kept) when the copy
  // fails, which DuplicateText has already reported.
  bool SetName(const char* text);
  const char* GetName() const;

  bool shown = false;
  SSeparationColor displayColor;
  SSeparationColor alternateColor;
  // This channel's samples of the current band, one byte per pixel.
  uint8_t* plane = nullptr;
  int64_t planeCapacity = 0;
  uint8_t toneTable[256] = {};
  uint32_t displayColorTable[256] = {};
  uint32_t alternateColorTable[256] = {};
  CBitPatternTable patternTable;
  // Five neighbour rows for dot-gain drawing.
  uint32_t* edgeRows = nullptr;
  int64_t edgeRowStride = 0;  // in 32-bit words
  int64_t edgeRowCapacity = 0;
  uint8_t* lineBuffer = nullptr;
  int64_t lineBufferCapacity = 0;
  bool mark = false;
  int32_t groupKey = 0;
  char* name = nullptr;  // null stands for "(missing colorant)"
  double areaCoverage = -1.0;
};

// The current band and its geometry.
struct SBandState {
  int32_t currentBand = -1;
  int32_t currentChannel = -1;
  int32_t currentSlot = -1;
  int64_t bandWidth = 0;
  int64_t bandRows = 0;
  int64_t bytesInLine = 0;
  int64_t bytesInBand = 0;
  int64_t wordsInLine = 0;
  int64_t wordsInBand = 0;
  // Bytes in band, times the channel count for band-interleaved pages.
  int64_t decodedSize = 0;
  // Room a decoder needs: the decoded rows padded to whole 32-bit words
  // (at least the decoded size). Decoded buffers and blocks have this
  // capacity plus kBandSlack.
  int64_t decodeCapacity = 0;
  uint8_t* decodedBuffer = nullptr;
  int64_t decodedCapacity = 0;
  bool blankFillZero = true;
  int64_t blankSize = 0;
  uint8_t* blankBuffer = nullptr;
  int64_t blankCapacity = 0;
  int64_t largestStoredBand = 0;
  uint8_t* readBuffer = nullptr;
  int64_t readCapacity = 0;
};

class CPageBuffer : public CRGBColorMix {
 public:
  // Open flags.
  static constexpr int32_t kNoBandCache = 4;
  static constexpr int32_t kQuietFlags = 39;
  static constexpr int32_t kStrictFlags = 0x77;

  // Band sources other than a slot index.
  static constexpr int32_t kSourceDecodedBuffer = -1;
  static constexpr int32_t kSourceBlank = -2;
  static constexpr int32_t kSourceBlankCompressed = -3;

  // Bytes every shared buffer, decoded block and stored block has beyond its
  // recorded size, so that word-wise readers and decoders may run past a
  // band's end.
  static constexpr int64_t kBandSlack = 256;
  // Largest decoded band a page may need (the codecs work in int).
  static constexpr int64_t kMaxBandBytes = 1LL << 30;
  // Largest channel count a page may declare.
  static constexpr int32_t kMaxChannels = 1024;

  CPageBuffer();
  ~CPageBuffer() override;
  CPageBuffer(const CPageBuffer&) = delete;
  CPageBuffer& operator=(const CPageBuffer&) = delete;

  // ---- The reader's operations ----
  virtual bool OpenFile(CConnection* connection, const char* path) = 0;
  virtual bool CloseFile() { return true; }
  virtual CPageBuffer* NewPageBuffer() = 0;
  // A writer of this page's format with every geometry value at -1 (taken
  // from the source); null for a format without a writer.
  virtual CPageBufferWriter* NewWriter() { return nullptr; }
  virtual bool GetKindFlag() { return false; }
  // Stored byte size of a slot; 0 for an empty band.
  virtual int64_t GetBandSize(int32_t slot) = 0;
  virtual bool ReadBand(int32_t slot, void* destination, int64_t size) = 0;
  virtual bool IsBandCompressed(int32_t slot) = 0;
  // Decodes one stored band into rows x (bitsPerLine / 8) bytes; the
  // destination holds at least rows x bitsPerLine / 8 rounded up to whole
  // 32-bit words per row, plus kBandSlack.
  virtual bool DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                              const uint8_t* source, int64_t sourceSize, bool highByteFirst,
                              int32_t slot) = 0;
  virtual bool ReadHeader() = 0;
  virtual bool ParseHeader() = 0;
  virtual bool ReadBandTable() = 0;

  // ---- Opening ----
  bool Open(CConnection* connection, const char* path, int32_t openFlags, bool parse,
            bool readBandTable);
  bool CheckFormat();
  bool CreateColorants();
  // Shows the message, a carriage return, two blanks and the path through the
  // warning interface (the message alone when the whole would reach 512
  // characters). The message is translated here.
  bool ReportError(const char* message);

  // Replaces the header text by a PGB header describing this page.
  bool BuildPGBHeader();

  // ---- Geometry ----
  int32_t GetWidth(bool reduced) const;
  int32_t GetHeight(bool reduced) const;
  double GetXResolution(bool reduced) const;
  double GetYResolution(bool reduced) const;
  void ComputeStretch(bool enable);
  bool HasStretch() const { return xAspectFactor != 1 || yAspectFactor != 1; }
  void SetColorMode(int32_t mode) { colorMode = mode; }
  // ceil(image height / band height); 0 without a band height.
  int32_t GetBandsPerChannel() const;
  // Bands per channel x (channel count for style 4, else 1).
  int64_t GetSlotCount() const;
  // Stored bytes per row: see the band cache.
  int64_t ComputeBytesInLine() const;

  // ---- Display settings ----
  bool SetDisplayNegative(bool negative);
  bool GetDisplayNegative() const { return displayInversion != imageNegate; }
  void SetImageNegate(bool negate);
  void SetHalfBlack(bool on) { halfBlack = on; }
  void SetHalfStrength(bool on) { halfStrength = on; }
  void SetGreyDisplay(bool on) { greyDisplay = on; }
  // Stores the switch and a copy of the set to draw 1-bit channels with.
  void SetDotGainSet(bool on, const DotGainSet& set);
  // Stores the switch and a copy of the curves; rebuilds the tone tables of
  // 8-bit pages when they are on and something changed.
  void SetToneCurveSet(bool on, const ToneCurveSet& set);
  // Tone table of the channel through the curve of its colorant.
  void BuildToneTable(int32_t channel);
  void ShowSeparation(int32_t i);
  void HideSeparation(int32_t i);
  bool IsSeparationShown(int32_t i) const;
  void SetSeparationColor(int32_t i, const SSeparationColor& color, bool alternate);
  const uint8_t* GetSeparationColor(int32_t i, bool alternate) const;
  bool SetSeparationMark(int32_t i, bool mark);
  bool GetSeparationMark(int32_t i) const;
  bool SetSeparationGroup(int32_t i, int32_t key);
  int32_t GetSeparationGroup(int32_t i) const;
  void SetAreaCoverage(int32_t i, double value);
  double GetAreaCoverage(int32_t i) const;
  const char* GetColorantName(int32_t i) const;
  bool SetColorantName(int32_t i, const char* text);
  int32_t GetBlankValue() const;
  CBitPatternTable* GetPatternTable(int32_t i);

  // Entry b: the 8 samples of byte b of 1-bit data, 0xFF for set bits and
  // `value` for clear ones.
  void BuildBitExpansionTable(uint8_t value);

  // ---- Band access and the band cache ----
  bool FetchBand(int32_t band, int32_t channel);
  uint8_t* GetBandPointer(int64_t offset);
  void SetBandGeometry(int32_t band, int32_t channel);
  bool PrepareBands();
  bool AllocateSlots(int32_t n);
  bool ReadStoredBand(int32_t slot);
  bool ReadStoredBandOf(int32_t band, int32_t channel);
  int64_t GetStoredBandSize(int32_t band, int32_t channel);
  void FreeStoredBand(int32_t slot);
  void FreeStoredBandOf(int32_t band, int32_t channel);
  int32_t FindOldestSlot(int64_t decodedSize);
  bool EnsureBandBuffer(bool blank, bool emptyCompressed);
  bool EnsureReadBuffer();
  bool EnsureChannelBuffers(int64_t planeSize, int64_t width);
  bool LoadBand(int32_t band, bool swapWords, bool forceCopy);
  uint8_t* GetBandData(int32_t channel, bool swapWords, bool forceCopy);
  void SwapBandWords(int32_t channel);
  static void InvertWords(uint32_t* words, int64_t n);
  // Slot of (band, channel), or -1 when outside the page.
  int32_t SlotOf(int32_t band, int32_t channel) const;

  // ---- Rendering into previews (pagebuffer/render/) ----
  // Largest number of planes a plane bitmap receives.
  static constexpr int32_t kMaxPlanes = 32;

  // Draws the display-pixel rectangle x0..x1, y0..y1 (inclusive) of this
  // page into the preview and the optional planes and accumulators. The
  // composite state carries the accumulator bounds from call to call; first
  // starts a new preview. groupKey -1 draws every shown channel, any other
  // value only the shown channels of that group.
  bool Render(CBitmap* preview, CBitmap* mixPlanes, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
              SCompositeState* state, bool first, const NamedColor& paper, int32_t groupKey,
              CBitmap* valuePlanes, int32_t planeCount, int32_t* planeCounter, CBitmap* inkLimit,
              int32_t inkLimitThreshold, CBitmap* compare);
  bool BeginRender(CBitmap* preview, CBitmap* mixPlanes, int32_t x0, int32_t y0, int32_t x1,
                   int32_t y1, SCompositeState* state, const NamedColor& paper,
                   CBitmap* valuePlanes, int32_t planeCount, CBitmap* inkLimit, CBitmap* compare);
  bool SizePreviews(CBitmap* preview, CBitmap* mixPlanes, int32_t x0, int32_t y0, int32_t x1,
                    int32_t y1, CBitmap* valuePlanes, int32_t planeCount, CBitmap* inkLimit,
                    CBitmap* compare);
  void ResolvePreview(CBitmap* preview, const SCompositeState& state) const;
  bool ReducePreview(CBitmap* preview) const;

  // The steps of Render.
  void BuildColorTable(SColorantInfo& channel, int32_t index, bool alternate);
  SCompositeState Composite(CBitmap* preview, int64_t outputRow, SCompositeState state,
                            int32_t groupKey);
  void ExpandBits(int32_t channel, int64_t sourceOffset, int32_t bitShift);
  void ExpandBitsSwapped(int32_t channel, int64_t sourceOffset, int32_t bitShift);
  void ApplyToneTables(int32_t groupKey);
  void CopyPlanes(CBitmap* planes, int64_t outputRow, int32_t* planeCounter, int32_t groupKey,
                  bool forMixing);
  bool ReducePlanes(int32_t r0, int32_t r1, bool lastBand, int32_t groupKey);
  bool IsDrawn(int32_t channel, int32_t groupKey) const;

  // Pixel-row operations on n packed pixels p, samples s, colour table t.
  static void FillPixels(uint32_t* p, int64_t n, uint32_t value);
  static void AssignContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t);
  static void AddContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t);
  static void ClampChannels(uint32_t* p, int64_t n);
  static void MinContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t);
  static void MaxContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t);
  static void BlendContribution(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t);
  static void BlendNegated(uint32_t* p, const uint8_t* s, int64_t n, const uint32_t* t);
  static void ResolveAdditive(uint32_t* p, int64_t n);
  static void ResolveSubtractive(uint32_t* p, int64_t n);

  // Dot gain.
  bool BuildPatternTables(const DotGainSet& set);
  // Edge row k (0, 1, 3, 4: page rows r0 - 2, r0 - 1, r1 + 1, r1 + 2) of a
  // channel: the row starting at rowBytes realigned to the region, with a
  // guard word on either side.
  void CopyEdgeRow(int32_t channel, const uint8_t* rowBytes, int32_t k);
  void ClearEdgeRow(int32_t channel, int32_t k);
  // Fills the edge rows of every drawn channel with a pattern table for the
  // rows r0..r1 of band b: neighbour rows in other bands are fetched and
  // copied, rows outside the page cleared.
  bool PrepareEdgeRows(int32_t b, int32_t r0, int32_t r1, int32_t groupKey);
  // The table channel i is drawn through: none (entry -1), the shared table
  // (entry 0) or its own; valid once BuildPatternTables succeeded.
  const CBitPatternTable* ChannelPatternTable(int32_t i) const;
  // Draws rows r0..r1 of the current band through the channel's pattern
  // table; neighbour rows outside the band come from the edge rows. False
  // when nothing could be drawn (no memory for the row ring, buffers that do
  // not match the region): the render then fails.
  bool RenderDotGain3(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                      int32_t r1);
  bool RenderDotGain5(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                      int32_t r1);
  bool RenderDotGain3Swapped(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                             int32_t r1);
  bool RenderDotGain5Swapped(int32_t channel, int64_t sourceOffset, int32_t bitShift, int32_t r0,
                             int32_t r1);

  // Overlays.
  void AccumulateInkLimit(CBitmap* accumulator, int64_t outputRow, int32_t thresholdPercent,
                          int32_t groupKey);
  void AccumulateCompare(CBitmap* accumulator, int64_t outputRow, bool first, int32_t groupKey);
  static void ShowInkLimits(CBitmap* preview, const CBitmap& accumulator, int32_t limitPercent,
                            const NamedColor& overLimit, const NamedColor& smallInk);
  static void ShowCompare(CBitmap* preview, const CBitmap& accumulator);
  static void ScaleChannels(uint32_t* pixels, int64_t n, double factor);
  static void ScaleAbsorption(uint32_t* pixels, int64_t n, double factor);
  static void SubtractChannels(uint32_t* a, const uint32_t* b, int64_t n);
  static void CombineAbsorption(uint32_t* a, const uint32_t* b, int64_t n);

  // ---- Page description ----
  int32_t headerVersion = 0;
  int32_t bandCodingIndicator = 0;
  bool highByteFirst = false;
  bool offsetsFirst = false;
  char* deviceName = nullptr;
  int32_t jobNumber = -1;
  char* jobName = nullptr;
  char* jobNameUTF8 = nullptr;
  int32_t pageNumber = -1;
  char* pageSide = nullptr;
  char* pageSetup = nullptr;
  int32_t copies = 0;
  int32_t xResolution = 0;
  int32_t yResolution = 0;
  double xResolutionFraction = 0;
  double yResolutionFraction = 0;
  int32_t interleavingStyle = 0;
  int32_t colorantFamily = 5;
  int32_t rasterDepth = 0;
  int32_t channelCount = 0;
  int32_t separationCount = -1;
  int32_t imageWidth = 0;
  int32_t imageHeight = 0;
  int32_t packingUnit = 0;
  int32_t bandHeight = 0;
  bool imageNegate = false;
  SColorantInfo** colorants = nullptr;
  int32_t colorantCount = 0;   // records allocated in colorants
  char* headerText = nullptr;  // NUL-terminated; freed with delete[]
  int64_t headerLength = 0;
  int32_t openFlags = 3;
  bool opened = false;
  char path[256] = {};

  int32_t bandSource = -1;
  SBandCacheTable cacheTable;
  SBandState band;

  // ---- Display settings ----
  uint8_t bitExpansion[256][8] = {};
  // The set the pattern tables were last built from; entry 0 is removed at
  // construction so that it differs from every real set.
  DotGainSet lastBuiltDotGainSet;
  CBitPatternTable sharedPatternTable;
  bool displayInversion = false;
  bool halfBlack = false;
  bool halfStrength = false;
  bool greyDisplay = false;
  bool dotGainOn = false;
  DotGainSet requestedDotGainSet;
  bool toneCurvesOn = false;
  ToneCurveSet toneCurveSet;
  bool lastBuiltOptions[4] = {};
  bool colorTablesStale = true;
  bool backSide = false;
  int32_t downSampleFactor = 1;
  int32_t xAspectFactor = 1;
  int32_t yAspectFactor = 1;
  int32_t colorMode = 0;
  // Width and rows of the part of a band being drawn (after a reduction,
  // of the reduced planes).
  int64_t renderWidth = 0;
  int64_t renderRows = 0;
  // First page pixel of the region being drawn (1-bit rows are realigned
  // from it).
  int32_t renderX0 = 0;
  int32_t geometryBand = -1;
  int32_t geometryChannel = -1;

 protected:
  // Shows a text through the warning interface, translated; answers false.
  static bool ShowWarning(const char* message);
  // The decoded size a band of the page needs, checked against
  // kMaxBandBytes; false with "Corrupt Image (BandSize error)." when the
  // page's geometry is out of range.
  bool CheckBandGeometry();

 private:
  void ComputeGeometry(int32_t bandIndex);
  void ForgetCurrentBand();
  bool IsCached() const { return (openFlags & kNoBandCache) == 0; }
  bool SlotHolds(int32_t slot) const;
  void FreeBandCache();
  bool registered_ = false;
};

// Names an output file after a colorant: "Job 12 p1 (Cyan)" with the colorant
// Cyan gives "Job 12 p1 (C)". False (out untouched) when the name has no
// " (...)" suffix; else whether out differs from the name. out holds 256 bytes.
bool AbbreviateColorantSuffix(const char* name, const char* colorant, char* out);
