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

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "colour/ColorLibrary.h"
#include "colour/DotGainSets.h"
#include "colour/ToneCurves.h"
#include "foundation/CachePurge.h"
#include "foundation/Memory.h"
#include "pagebuffer/PageDescription.h"
#include "pagebuffer/PageError.h"
#include "raster/BitPatternTable.h"

class CBitmap;
class CFileStream;
class CConnection;
class CPageBuffer;
class CPageBufferWriter;

// Upper bounds of the red, green and blue 10-bit accumulators of a preview
// being composited; all zero when nothing has been drawn yet.
struct SCompositeState {
  int32_t red = 0;
  int32_t green = 0;
  int32_t blue = 0;
  bool IsZero() const { return red == 0 && green == 0 && blue == 0; }
};

// A colour table's first `entries` entries (the samples composited through
// it index no others) and their red, green and blue fields as three tables
// of bytes (blue first), for compositing channels 64 pixels at a time with
// byte look-ups; `bytes` is false where a field is above 255 (then there
// are none).
struct SColorFields {
  alignas(64) uint8_t field[3][256] = {};
  uint32_t table[256] = {};
  int32_t entries = 256;
  bool bytes = false;
};

// One channel of a preview composited and resolved in one pass
// (CPageBuffer::CompositeResolved): its samples, its colour table (and the
// table's fields, or none), and what it does to the accumulators: sets
// them, or adds to them, clamped first where the bounds call for it.
struct SResolvedChannel {
  const uint8_t* samples = nullptr;
  const uint32_t* table = nullptr;
  const SColorFields* fields = nullptr;
  bool assign = false;
  bool clampFirst = false;
};

// The open flags: what a page buffer is opened for. The values are the flag
// bits the page stores and tests (bit 2: no band cache; exactly 39: quiet,
// seek and read failures are not reported; bits 0-2 with bit 5, 6 or 7: the
// band buffers are prepared at open; all of 0x77: empty bands flagged
// compressed refuse the page). Other bit sets are cast from their number.
enum class OpenFlags : int32_t {
  kHeaderScan = 1,  // folder scanning, the job manager: header only
  kRoamView = 19,
  kRoamViewUncached = 23,
  kQuiet = 39,  // the down-sampler rendering from a roam view's page
  kMerging = 55,
  kCleaning = 71,
  kThumbnail = 119,
  kPageOperation = 135,
};

// How far an open goes: the header read, parsed and checked, or also the
// band table read.
enum class OpenDepth { kHeader, kParsed, kBandTable };

// Where the page file's bytes come from.
enum class PageSource { kHfsPath, kPosixPath, kMemory };

struct OpenRequest {
  CConnection* connection = nullptr;
  // HFS path, a POSIX path with kPosixPath, or for kMemory the name the
  // page's errors give.
  const char* path = nullptr;
  OpenFlags flags = OpenFlags::kRoamView;
  OpenDepth depth = OpenDepth::kBandTable;
  // The page shows its errors through the warning interface (except the
  // generic seek and read failures when the flags are kQuiet), from the open
  // on for as long as it lives. Off, errors are only recorded (Errors()).
  bool showErrors = true;
  // With showErrors: the failures of this open already said by the view the
  // page belongs to are not said again; a file that opens is forgotten.
  CSaidPageErrors* said = nullptr;
  PageSource source = PageSource::kHfsPath;
  // kMemory: the file's bytes, which the caller keeps while the page is open.
  const uint8_t* bytes = nullptr;
  int64_t byteCount = 0;
};

// One request to draw a region of a page into a preview (CPageBuffer::Render).
// The rectangle x0..x1, y0..y1 is in display pixels, inclusive.
struct HeldBandView;

struct RenderRequest {
  // groupKey value that draws every shown channel.
  static constexpr int32_t kAllGroups = -1;

  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t x1 = -1;
  int32_t y1 = -1;
  CBitmap* preview = nullptr;
  // Carries the accumulator bounds from call to call; first starts a new
  // preview (sized, cleared to the paper).
  SCompositeState* state = nullptr;
  bool first = true;
  NamedColor paper = {};  // white
  // Only the shown channels of this group, or every shown channel.
  int32_t groupKey = kAllGroups;
  // Planes of the drawn channels for the ink mixer (full resolution) and of
  // their values (reduced); planeCounter counts the planes filled.
  CBitmap* mixPlanes = nullptr;
  CBitmap* valuePlanes = nullptr;
  int32_t planeCount = 0;
  int32_t* planeCounter = nullptr;
  // Overlay accumulators: total ink against the threshold in percent, and
  // the first two drawn separations for the compare view.
  CBitmap* inkLimit = nullptr;
  int32_t inkLimitThreshold = 0;
  CBitmap* compare = nullptr;
  // The next request reads the same bands again (the neighbouring tile of a
  // row of tiles): the band cache keeps every band this one reads, even
  // beyond its budget, so that a row of tiles decodes each band once.
  bool keepBands = false;
  // Columns x0..x1 of the display region wider than the request's, for
  // which a band not yet held is decoded: the whole row of tiles a band
  // serves, so that a tile drawn before its row's bands are decoded does
  // not decode its few columns, and the row the same band again.
  int32_t decodeX0 = 0;
  int32_t decodeX1 = -1;
  // Views of bands the caller holds (of any page): the renderer reads
  // those of its page that hold its columns without asking the page's
  // cache, whose lock the tile pool's threads would otherwise take for
  // every band of every tile.
  const std::vector<HeldBandView>* heldViews = nullptr;
};

// A block a caller lends a page to decode a band's columns into when the
// page is not to keep them (CPageBuffer::ViewBand): a view of them shares
// the block, which the next band's columns take once no view reads it.
struct SColumnsScratch {
  std::shared_ptr<uint8_t> block;
  int64_t bytes = 0;
};

// The buffers one render request draws with, per channel: the plane of the
// region (one byte per pixel), five neighbour rows for dot gain and the
// resampler's line buffer. A page lends one set to each renderer at a time.
struct SRenderScratch {
  struct Channel {
    BlockPtr<uint8_t> plane;
    int64_t planeCapacity = 0;
    BlockPtr<uint32_t> edgeRows;
    int64_t edgeRowStride = 0;  // in 32-bit words
    int64_t edgeRowCapacity = 0;
    BlockPtr<uint8_t> lineBuffer;
    int64_t lineBufferCapacity = 0;
  };
  std::vector<Channel> channels;
  // The columns of a band drawn band by band (CBandByBandRender).
  SColumnsScratch columns;
  // Buffers for `count` channels, planes of planeSize bytes and rows of
  // `width` pixels; false when memory is short.
  bool Ensure(int32_t count, int64_t planeSize, int64_t width);
};

// Bytes firstByte..endByte - 1 of each row of a band: the columns a view of
// the band needs (whole rows when endByte is not above firstByte).
struct BandColumns {
  int64_t firstByte = 0;
  int64_t endByte = -1;
  bool Whole() const { return endByte <= firstByte; }
  bool Covers(const BandColumns& other) const {
    return Whole() || (!other.Whole() && firstByte <= other.firstByte && other.endByte <= endByte);
  }
};

// What a reader keeps of one band's code to decode some of its columns
// without the rest of its rows (CPageBuffer::IndexBand).
class CBandIndex {
 public:
  virtual ~CBandIndex() = default;
  virtual int64_t Bytes() const = 0;
};

// A band fetched for reading. Its bytes and geometry stay valid for as long
// as the view lives, whatever other views are taken meanwhile and on
// whichever thread: the band's cache slot is pinned against the budget and
// the purge, blank bands share one read-only block of their fill, and other
// bands served from the page's shared buffers are copied.
class BandView {
 public:
  BandView() = default;
  BandView(BandView&& other) noexcept { *this = std::move(other); }
  BandView& operator=(BandView&& other) noexcept;
  BandView(const BandView&) = delete;
  BandView& operator=(const BandView&) = delete;
  ~BandView();

  explicit operator bool() const { return data_ != nullptr; }
  const uint8_t* At(int64_t offset) const { return data_ ? data_ + offset : nullptr; }
  // Another view of the same bytes where they are shared (decoded columns,
  // a blank band), made without the page's lock; an empty view otherwise.
  BandView Share() const;

  int32_t band = -1;
  int32_t channel = -1;
  int64_t bandRows = 0;
  // The row bytes the view holds from firstByte on, bytesInLine a row (the
  // stored row's bytes for a whole band); At(r x bytesInLine + c - firstByte)
  // is byte c of row r.
  int64_t firstByte = 0;
  int64_t bytesInLine = 0;
  int64_t bytesInBand = 0;
  int64_t decodedSize = 0;

 private:
  friend class CPageBuffer;
  void Release();
  const uint8_t* data_ = nullptr;
  BlockPtr<uint8_t> copy_;
  // Blank bands' shared fill, or a band's decoded columns.
  std::shared_ptr<const uint8_t> blank_;
  CPageBuffer* page_ = nullptr;
  int32_t slot_ = -1;
};

// A view the caller of a render holds, and its page.
struct HeldBandView {
  const CPageBuffer* page = nullptr;
  BandView view;
};

// An empty polymorphic base shared with the colour mixers.
class CRGBColorMix {
 public:
  virtual ~CRGBColorMix() = default;
};

// The geometry of one band.
struct SBandGeometry {
  int64_t bandWidth = 0;
  int64_t bandRows = 0;
  int64_t bytesInLine = 0;
  int64_t bytesInBand = 0;
  // Bytes in band, times the channel count for band-interleaved pages.
  int64_t decodedSize = 0;
  // Room a decoder needs: the decoded rows padded to whole 32-bit words
  // (at least the decoded size).
  int64_t decodeCapacity = 0;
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

class CPageBuffer : public CRGBColorMix, public PageDescription {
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
  // What a cached band block costs beyond its recorded size: the slack, the
  // block's header, and malloc's own header with its rounding (32 at most).
  // The cache's totals, its budget and the bytes of kept rows count every
  // block so: a band of one short row costs about 300 bytes, not its few.
  static constexpr int64_t kBandBlockCost = kBandSlack + int64_t{kBlockHeaderSize} + 32;
  // Largest decoded band a page may need (the codecs work in int).
  static constexpr int64_t kMaxBandBytes = 1LL << 30;
  // Largest channel count a page may declare.
  static constexpr int32_t kMaxChannels = 1024;
  // Bytes of stored and decoded band blocks (their charges) a page's band
  // cache keeps, whatever the size of the page. Beyond it the least recently fetched
  // bands give up their blocks: decoded blocks go to the next band decoded,
  // the rest are freed. The band being fetched is always kept.
  static constexpr int64_t kDefaultBandBudget = 32LL << 20;
  // Largest decoded band a page may use (the budget's size): a page whose
  // bands are larger is refused when it is opened, with a message naming
  // the size, so that no page takes more memory than its file holds plus
  // one band of the budget.
  static constexpr int64_t kMaxBandMemory = kDefaultBandBudget;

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
  // Rows of a band as the file stores them. A reader that serves its
  // stored strips in shorter bands answers the stored strips' rows.
  virtual int32_t GetStoredBandHeight() const { return bandHeight; }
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
  // Whether ReadBand and DecompressBand may run on several threads at once
  // (positional reads; the decoder keeps no state of its own and reads
  // nothing but its source). Band views read and decode the bands of other
  // readers one at a time.
  virtual bool DecodesConcurrently() const { return false; }
  // Column decoding, for readers whose code lets some columns of a band be
  // decoded without the rest of its rows (they decode concurrently too): an
  // index of a stored band, made once by one pass over its code (null, the
  // error recorded, for code that does not decode to the band's rows), and
  // the decoding of columns from it into rows of their width. The stored
  // bytes in place, where the file can be read so, spare their copy.
  virtual bool DecodesColumns() const { return false; }
  virtual std::shared_ptr<const CBandIndex> IndexBand(const uint8_t* source, int64_t sourceSize,
                                                      int64_t bitsPerLine, int64_t rows,
                                                      bool highByteFirst, int32_t slot) {
    (void)source, (void)sourceSize, (void)bitsPerLine, (void)rows, (void)highByteFirst, (void)slot;
    return nullptr;
  }
  virtual bool DecompressBandColumns(uint8_t* destination, const CBandIndex& index,
                                     BandColumns columns, const uint8_t* source, int64_t sourceSize,
                                     bool highByteFirst, int32_t slot) {
    (void)destination, (void)index, (void)columns, (void)source, (void)sourceSize;
    (void)highByteFirst, (void)slot;
    return false;
  }
  virtual const uint8_t* StoredBandInPlace(int32_t slot) {
    (void)slot;
    return nullptr;
  }
  // Whether the file was cut short under `source`, bytes StoredBandInPlace
  // gave, so that what was decoded from them is not the file's.
  virtual bool StoredBandInPlaceCut(const uint8_t* source) {
    (void)source;
    return false;
  }
  // Records the error of a band read from a file cut short while it was read.
  void FailCutWhileRead();
  virtual bool ReadHeader() = 0;
  virtual bool ParseHeader() = 0;
  virtual bool ReadBandTable() = 0;

  // ---- Opening ----
  bool Open(const OpenRequest& request);
  bool CheckFormat();
  bool CreateColorants();
  // Opens `stream` on the page file as the open request named it (path kind
  // or memory); for the readers' OpenFile.
  bool OpenSourceStream(CFileStream& stream, const char* path) const;
  PageSource GetSource() const { return source_; }
  // Records why OpenSourceStream failed on `stream` ("Image doesn't exist!",
  // a folder, no permission to read); answers false.
  bool FailSourceOpen(const CFileStream& stream);
  // Opens without showing anything; the first error, or none.
  PageError TryOpen(OpenRequest request);

  // ---- Errors ----
  // Records an error of this page (with its path when showPath) and, when
  // the page shows its errors, shows it (PageError::Text) unless the page is
  // quiet and the error a generic seek or read failure. Answers what the
  // warning interface answered, false when nothing was shown.
  bool Fail(PageErrorCode code, const std::string& message, bool showPath = true);
  // The errors recorded since the page was made or ClearErrors (the latest
  // kMaxErrors), oldest first; safe while other threads read bands.
  // Records an error of a band being decoded, never shown (a page's bands
  // fail one by one; the caller reports the failed drawing once).
  void RecordBandError(PageErrorCode code, const std::string& message);
  std::vector<PageError> Errors() const;
  PageError FirstError() const;
  void ClearErrors();
  void SetShowErrors(bool show) { showErrors_ = show; }
  bool ShowsErrors() const { return showErrors_; }
  static constexpr size_t kMaxErrors = 32;

  // Replaces the header text by a PGB header describing this page.
  bool BuildPGBHeader();

  // ---- Geometry ----
  int32_t GetWidth(bool reduced) const;
  int32_t GetHeight(bool reduced) const;
  double GetXResolution(bool reduced) const;
  double GetYResolution(bool reduced) const;
  void ComputeStretch(bool enable);
  // The draw reduction: the page is drawn, and measured with `reduced`, at
  // 1 / factor of its size (ceil(width / factor) x ceil(height / factor)
  // pixels); 1 draws it whole. False, reduction kept, for a factor outside
  // 1 to kMaxDrawReduction.
  static constexpr int32_t kMaxDrawReduction = 1 << 16;
  bool SetDrawReduction(int32_t factor);
  int32_t GetDrawReduction() const { return downSampleFactor; }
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
  // Planes of planeSize bytes (at least a band's) for every channel.
  bool EnsureChannelBuffers(int64_t planeSize);
  // Runs item(0) .. item(count - 1), each once and possibly side by side,
  // and returns when every item has returned.
  using RunItems = std::function<void(int32_t count, const std::function<void(int32_t)>& item)>;
  // Loads the band of every channel into the planes GetBandData gives out.
  // With runItems, a channel-separate page without band cache whose reader
  // decodes concurrently has its channels read and decoded through it, one
  // job per channel, each straight into its plane; the planes are the same.
  bool LoadBand(int32_t band, bool swapWords, bool forceCopy, const RunItems& runItems = {});
  // The same pages may also have each channel's bands loaded in order on a
  // thread of its own, the channels at different bands, one thread per
  // channel at a time: PrepareChannelsApart once (false for any other
  // page), then LoadChannelApart, whose plane GetBandData gives out.
  bool PrepareChannelsApart();
  bool LoadChannelApart(int32_t band, int32_t channel, bool swapWords);
  // The decoded samples of one channel's band and the room its stored band
  // is read into.
  struct ChannelPlane {
    BlockPtr<uint8_t> data;
    int64_t capacity = 0;
    // The stored band read for this channel when channels load side by side.
    BlockPtr<uint8_t> stored;
    int64_t storedCapacity = 0;
  };
  // As LoadChannelApart, into a plane of the caller's: several bands of one
  // channel may be loaded at once on different threads, each into a plane
  // of its own (after PrepareChannelsApart). The band's rows are those of
  // BandGeometry(band).
  bool LoadChannelBandInto(int32_t band, int32_t channel, bool swapWords, ChannelPlane& plane);
  uint8_t* GetBandData(int32_t channel, bool swapWords, bool forceCopy);
  void SwapBandWords(int32_t channel);
  // Reverses the bytes of each of `words` 4-byte words.
  static void SwapWordBytes(uint8_t* bytes, int64_t words);
  static void InvertWords(uint32_t* words, int64_t n);
  // Slot of (band, channel), or -1 when outside the page.
  int32_t SlotOf(int32_t band, int32_t channel) const;
  void SetBandBudget(int64_t bytes) { bandBudget_ = bytes; }
  int64_t GetBandBudget() const { return bandBudget_; }
  // Lets the band cache grow beyond its budget to the blocks of the bands
  // that hold page rows first..last of every channel a render of groupKey
  // draws, until the next call. Renders of neighbouring tiles read the same
  // bands: a budget below them would have each tile decode them again.
  void KeepBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey);
  // Lets the band cache keep, besides, the stored (coded) blocks of the
  // bands that hold page rows first..last of the channels groupKey draws,
  // when they come to no more than `most` bytes (else none is kept), until
  // the next call; an empty range keeps none. A screen drawn again then
  // decodes its bands without reading them again. While stored blocks are
  // kept, decoded blocks are held to the budget (or the kept bands) and
  // stored blocks to these bytes, each least recently used first.
  void KeepStoredBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey, int64_t most);
  // The bytes of stored blocks kept by KeepStoredBandsOfRows.
  int64_t GetKeptStoredBytes() const;
  // Lets the band cache hold, beside its budget, the decoded blocks of the
  // bands that hold page rows first..last of the channels groupKey draws,
  // when they come to no more than `most` bytes (else none beyond the
  // budget), until the next call; an empty range holds none. A screen drawn
  // again (its tiles dropped for a new display setting) then draws without
  // decoding. Other decoded blocks go first, least recently used first.
  void KeepDecodedBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey, int64_t most);
  // The bytes of decoded blocks held by KeepDecodedBandsOfRows.
  int64_t GetKeptDecodedBytes() const;
  // The page rows of the screen the view shows (until the next call; an
  // empty range none): the band indexes and decoded columns of bands
  // outside them and outside the rows being drawn and held go at once, and
  // as the rows move on, as the bands' blocks do.
  void KeepColumnsOfRows(int64_t firstRow, int64_t lastRow);
  // Frees the blocks of every band no reader is using (but the current
  // band) and keeps no bands of rows until the next Keep call: for a
  // page the view stops drawing from, whose screen of bands would otherwise
  // stay beside the level drawn instead.
  void ReleaseCachedBands();
  // The bytes the band cache keeps now: its budget or the kept bands, and
  // the kept stored blocks.
  int64_t GetBandLimit() const;
  // Bytes the band cache's blocks are charged for (each block's size and
  // kBandBlockCost).
  int64_t GetCachedBandBytes() const { return cacheTable.storedTotal + cacheTable.decodedTotal; }
  // Bytes the band cache's decoded blocks are charged for.
  int64_t GetDecodedBandBytes() const { return cacheTable.decodedTotal; }
  // The geometry of band `band` (the last band of a channel is shorter).
  SBandGeometry BandGeometry(int32_t band) const;
  // What the band cache holds for one slot.
  struct SlotState {
    int64_t storedSize = 0;   // bytes as stored, 0 when not held
    int64_t decodedSize = 0;  // decoded bytes, 0 when not held
    uint64_t lastUse = 0;     // tick count of the slot's last fetch
  };
  // The slot's state; none when the cache has no slot array (a page
  // without band cache, or before the first fetch).
  std::optional<SlotState> GetSlotState(int32_t slot) const;
  // Whether the band cache is registered with the memory purge.
  bool IsCacheRegistered() const { return registered_; }
  // The band as a view that other fetches, on this or other threads, leave
  // alone; empty when the band cannot be read. Safe to call from several
  // threads at once (the page's other operations are not). A band is read
  // and decoded without holding the cache lock, by one thread: the others
  // asking for it meanwhile wait for that decoding and share its result.
  //
  // With columns, only those bytes of each row need be in the view: a page
  // whose reader decodes columns (channels stored apart or one channel)
  // then decodes just them, from an index of the band's code made at the
  // first such view and kept (kMaxBandIndexBytes a page, but for those of
  // the bands of the screen's rows, which all stay). The view may hold
  // more (the whole band when the cache holds it). Such decoded columns are
  // kept by band, the latest of each, within the decoded limit; with
  // `scratch`, only where the page holds the decoded bands of the screen's
  // rows (KeepDecodedBandsOfRows), else they are decoded into the scratch
  // block (a caller drawing each band once, band by band).
  BandView ViewBand(int32_t band, int32_t channel, BandColumns columns = {},
                    SColumnsScratch* scratch = nullptr);
  // The columns of a band that pixels x0..x1 of the page are drawn from,
  // with the word on either side that realigned and dot-gain rows read;
  // whole rows when they are most of the row.
  BandColumns ColumnsOfPixels(int64_t x0, int64_t x1) const;
  // Bytes of band indexes a page keeps, and of the decoded columns it holds
  // now.
  static constexpr int64_t kMaxBandIndexBytes = 16LL << 20;
  int64_t GetBandIndexBytes() const;
  int64_t GetDecodedColumnBytes() const;
  // Bands decoded into the cache since the page was opened (for the
  // performance figures and the tests of the shared decoding).
  int64_t GetDecodeCount() const;

  // ---- Rendering into previews (pagebuffer/render/) ----
  // Largest number of planes a plane bitmap receives.
  static constexpr int32_t kMaxPlanes = 32;

  // Draws the request's region of this page into its preview and the
  // optional planes and accumulators (pagebuffer/render/, CPageRenderer).
  // Several requests for one page may run at once on different threads
  // while no other operation changes the page.
  bool Render(const RenderRequest& request);
  // Checks the request against the page and brings the colour and pattern
  // tables up to date; false when the request cannot be drawn.
  bool PrepareRender(const RenderRequest& request);
  // The scratch set a renderer draws with, from the page's pool, and its
  // return.
  std::unique_ptr<SRenderScratch> TakeRenderScratch();
  void ReturnRenderScratch(std::unique_ptr<SRenderScratch> scratch);
  void ResolvePreview(CBitmap* preview, const SCompositeState& state) const;
  // The same for n pixels of a preview (rows of it drawn apart).
  void ResolvePixels(uint32_t* pixels, int64_t n, const SCompositeState& state) const;
  bool ReducePreview(CBitmap* preview) const;

  // The steps of Render that belong to the page; the others are
  // CPageRenderer's.
  void BuildColorTable(SColorantInfo& channel, int32_t index, bool alternate);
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
  // Splits the first `entries` entries of a colour table into their
  // fields' bytes.
  static void SplitColorTable(const uint32_t* t, int32_t entries, SColorFields& fields);
  // The channels in order into n pixels p, and the accumulators resolved
  // as ResolveAdditive (or ResolveSubtractive) resolves them: the same
  // pixels as the channels' contributions, clamps and the resolve one
  // after another, with the accumulators held in registers throughout.
  // The first channel adds to p's accumulators unless it sets them.
  static void CompositeResolved(uint32_t* p, int64_t n, std::span<const SResolvedChannel> channels,
                                bool subtractive);

  // Dot gain.
  bool BuildPatternTables(const DotGainSet& set);
  // The table channel i is drawn through: none (entry -1), the shared table
  // (entry 0) or its own; valid once BuildPatternTables succeeded.
  const CBitPatternTable* ChannelPatternTable(int32_t i) const;

  // Overlays.
  static void ShowInkLimits(CBitmap* preview, const CBitmap& accumulator, int32_t limitPercent,
                            const NamedColor& overLimit, const NamedColor& smallInk);
  static void ShowCompare(CBitmap* preview, const CBitmap& accumulator);
  static void ScaleChannels(uint32_t* pixels, int64_t n, double factor);
  static void ScaleAbsorption(uint32_t* pixels, int64_t n, double factor);
  static void SubtractChannels(uint32_t* a, const uint32_t* b, int64_t n);
  static void CombineAbsorption(uint32_t* a, const uint32_t* b, int64_t n);

  // ---- Page description (PageDescription) and open state ----
  const PageDescription& Description() const { return *this; }
  int32_t openFlags = 3;
  bool opened = false;

  int32_t bandSource = -1;
  SBandCacheTable cacheTable{.blockCost = kBandBlockCost};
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
  int32_t geometryBand = -1;
  int32_t geometryChannel = -1;

 protected:
  // The decoded size a band of the page needs, checked against
  // kMaxBandBytes; false with "Corrupt Image (BandSize error)." when the
  // page's geometry is out of range.
  bool CheckBandGeometry();
  // Before the band table is read: false with a message naming the size
  // when a band of the page needs more than kMaxBandMemory.
  bool CheckBandMemory();

 private:
  void ComputeGeometry(int32_t bandIndex);
  void ForgetCurrentBand();
  // ViewBand of a band the cache serves from a shared buffer (blank bands,
  // pages without band cache): fetched and copied under the cache lock.
  BandView ViewFetchedBand(int32_t band, int32_t channel);
  // Waits while another thread decodes slot s (under the cache lock);
  // false when the slot's band failed on its data, which is kept.
  bool AwaitSlot(std::unique_lock<std::recursive_mutex>& hold, int32_t s);
  // A slot one thread reads and decodes without the cache lock: pinned,
  // marked decoding (other views of its band wait for decodeDone_) and its
  // bytes being decoded counted, until released. However the decode ends,
  // by an exception too, the lock is taken again and all of it undone, so
  // that no view waits for a band that never comes; a decode that failed
  // on the band's data leaves the slot failed. One thread claims one slot
  // at a time: no reader decodes a band while it decodes another.
  class ClaimedSlot {
   public:
    ClaimedSlot(CPageBuffer& page, std::unique_lock<std::recursive_mutex>& hold, int32_t s);
    ~ClaimedSlot() { Release(); }
    ClaimedSlot(const ClaimedSlot&) = delete;
    ClaimedSlot& operator=(const ClaimedSlot&) = delete;
    int32_t Slot() const { return slot_; }
    // Counts `bytes` more as being decoded (under the cache lock).
    void CountDecoding(int64_t bytes);
    void Unlock() { hold_.unlock(); }
    // The cache lock taken again; the bytes being decoded no longer counted.
    void Relock();
    // Relocked, the slot unpinned and no longer claimed; waiting views wake.
    // Where the decode failed (`decoded` false, or Run's decode) on the
    // band's data, the slot stays failed.
    void Release(bool decoded = true);
    // Notes an error `page` records on this thread while it decodes a
    // claimed slot of its own.
    static void NoteError(const CPageBuffer& page, PageErrorCode code);
    // decode(), false with the page's memory error where memory runs out
    // in it (the claim released first). A failure that recorded a fault of
    // the band's data (corrupt or unsupported) and no other error is kept.
    template <typename Decode>
    bool Run(Decode&& decode) {
      try {
        failed_ = !decode();
        return !failed_;
      } catch (const std::bad_alloc&) {
        otherFault_ = true;
        Release();
        // Said without the cache lock, as the decoders say their failures;
        // a message that finds no memory either leaves the band failed.
        hold_.unlock();
        try {
          page_.Fail(PageErrorCode::kMemory, "Memory exhaustion error", false);
        } catch (const std::bad_alloc&) {
        }
        hold_.lock();
        return false;
      }
    }

   private:
    CPageBuffer& page_;
    std::unique_lock<std::recursive_mutex>& hold_;
    int32_t slot_;
    int64_t counted_ = 0;
    bool released_ = false;
    bool failed_ = false;
    bool dataFault_ = false;
    bool otherFault_ = false;
    // The claim this thread decodes under.
    static thread_local ClaimedSlot* current_;
  };
  // Reads and decodes the claimed slot into a block of its own without the
  // cache lock. False when the band cannot be read.
  bool DecodeClaimedSlot(ClaimedSlot& claim, int32_t bandIndex);
  // ViewBand of some columns (pagebuffer/BandColumns.cpp); none when the
  // band is to be viewed whole.
  std::optional<BandView> ViewBandColumns(int32_t band, int32_t channel, BandColumns columns,
                                          SColumnsScratch* scratch);
  // Decodes the columns of claimed slot s without the cache lock, into a
  // block the slot keeps, or into `scratch` (then only `view` holds them).
  bool DecodeColumnsOfClaimedSlot(ClaimedSlot& claim, int32_t bandIndex, BandColumns columns,
                                  SColumnsScratch* scratch, std::shared_ptr<uint8_t>& unkept);
  void TrimColumns(int32_t keep);
  // Drops the decoded columns and, with `indexes`, the indexes (under the
  // cache lock); views keep what they read.
  void FreeColumns(bool indexes);
  // Per slot (under the cache lock): its latest decoded columns and the
  // index of its code.
  struct SlotColumns {
    std::shared_ptr<const uint8_t> block;
    BandColumns columns;
    int64_t bytes = 0;
    uint64_t lastUse = 0;
    std::shared_ptr<const CBandIndex> index;
    uint64_t indexUse = 0;
    bool listed = false;  // in columnSlots_
  };
  std::vector<SlotColumns> slotColumns_;
  // The slots that may hold columns or an index, so that trimming visits a
  // screen's bands and not every band of the page (under the cache lock).
  std::vector<int32_t> columnSlots_;
  void ListColumnSlot(int32_t s);
  int64_t columnBytes_ = 0;  // under the cache lock
  // The page rows of the latest render that kept its bands and of the
  // screen whose decoded bands are held (under the cache lock): decoded
  // columns of other bands are held to kColumnsBeyondRows.
  std::pair<int64_t, int64_t> drawnRows_{0, -1};
  std::pair<int64_t, int64_t> heldRows_{0, -1};
  std::pair<int64_t, int64_t> screenRows_{0, -1};  // KeepColumnsOfRows
  // Where no rows are known (a page drawn without the Keep calls), decoded
  // columns beyond the latest are held to a few MiB and indexes to
  // kMaxBandIndexBytes, least recently used first.
  static constexpr int64_t kColumnsBeyondRows = 4LL << 20;
  int64_t indexBytes_ = 0;  // under the cache lock
  bool IsCached() const { return (openFlags & kNoBandCache) == 0; }
  // The least recently fetched slot other than `except` whose decoded block
  // holds `capacity` bytes, or -1.
  int32_t FindReusableSlot(int32_t except, int64_t capacity);
  // Frees the blocks of the least recently fetched slots other than `keep`
  // until the cache is within its budget: stored blocks first (while stored
  // blocks are kept: decoded ones beyond their limit, then stored ones).
  void TrimBandCache(int32_t keep);
  // The budget or the kept bands, whichever is more, plus the kept stored
  // blocks (under the cache lock).
  int64_t BandLimit() const;
  // Whether `more` decoded bytes would take the cache beyond its limit for
  // decoded blocks (under the cache lock).
  bool DecodedBeyondLimit(int64_t more) const;
  // What the decoded blocks are held to: the budget, the bands of the
  // render's rows or the kept decoded bands (under the cache lock).
  int64_t DecodedLimit() const;
  // The decoded and stored bytes of the bands holding page rows
  // first..last of the channels groupKey draws (under the cache lock).
  int64_t BytesOfBandsOfRows(int64_t firstRow, int64_t lastRow, int32_t groupKey, bool decoded,
                             bool stored);
  bool SlotHolds(int32_t slot) const;
  // Whether LoadBand may load the channels of a band side by side.
  bool LoadsChannelsApart() const;
  bool LoadChannelsSideBySide(int32_t band, bool swapWords, bool forceCopy,
                              const RunItems& runItems);
  // Reads and decodes one channel of the band into its plane with the read
  // buffer of that channel; touches nothing another channel's job does.
  // -1: failed, 0: blank or raw band, 1: decoded.
  int32_t LoadChannelOfBand(int32_t band, int32_t channel, bool swap, bool invert,
                            ChannelPlane& plane);
  friend class BandView;
  void ReleaseBandView(int32_t slot);
  // The view of a blank band: a block of zeros, or of ones for an empty
  // band flagged compressed on an inverted display, shared by every view of
  // such a band (under the cache lock).
  BandView ViewBlankBand(int32_t bandIndex, int32_t channel, bool ones);
  std::shared_ptr<const uint8_t> blankViews_[2];
  int64_t blankViewBytes_[2] = {0, 0};
  int64_t bandBudget_ = kDefaultBandBudget;
  int64_t keptBandBytes_ = 0;     // under the cache lock
  int64_t keptStoredBytes_ = 0;   // under the cache lock
  int64_t keptDecodedBytes_ = 0;  // under the cache lock
  // Guards the colour and pattern tables while renders prepare and the
  // scratch pool.
  std::mutex renderLock_;
  std::vector<std::unique_ptr<SRenderScratch>> scratchPool_;
  // Fetch order of the slots (ticks are too coarse to tell bands apart).
  std::vector<uint64_t> useOrder_;
  uint64_t useCounter_ = 0;
  // The slots in fetch order, least recent first, one queue per kind of
  // block, so that the cache finds the blocks to free or reuse without a
  // scan of every slot (a page of a million one-row bands took minutes).
  // An entry (order, slot) is stale once the slot is fetched again or no
  // longer holds that kind of block; stale entries are dropped as they
  // reach the front, and all at once when a queue grows past its slots.
  struct UseEntry {
    uint64_t order;
    int32_t slot;
  };
  std::deque<UseEntry> storedQueue_, decodedQueue_;
  // Records a fetch of slot s: its next use order, queued.
  void NoteUse(int32_t s);
  // Queues slot s at its present use order (after it took a block).
  void QueueSlot(int32_t s);
  // Visits the live entries of a queue, least recent first, dropping stale
  // ones at its front, until visit answers false.
  template <typename Visit>
  void VisitQueue(std::deque<UseEntry>& queue, bool decoded, Visit&& visit);
  // Per slot (under the cache lock): a thread is reading and decoding it
  // outside the cache lock (the slot is pinned meanwhile; the others wait
  // for decodeDone_), or its data failed to decode. A failure of the data
  // is kept as a decoded band is: its views fail without decoding it again
  // until ReleaseCachedBands. Failures a later try may not meet (a read,
  // a file cut short or written again, memory) are not kept.
  enum class SlotWork : uint8_t { kIdle, kDecoding, kFailed };
  std::vector<SlotWork> slotWork_;
  std::condition_variable_any decodeDone_;
  // Decoded bytes of the bands being decoded outside the cache lock: they
  // count against the limit, so that bands decoded side by side take the
  // least recently used bands' blocks as one decoded after another would,
  // and do not each take a fresh block while the others' are not counted.
  int64_t decodingBytes_ = 0;  // under the cache lock
  int64_t decodeCount_ = 0;
  // The reader's file and, for readers that do not decode concurrently, its
  // decoder: taken with or without the cache lock, never before it.
  std::mutex readLock_;
  void FreeBandCache();
  bool registered_ = false;
  PageSource source_ = PageSource::kHfsPath;
  const uint8_t* sourceBytes_ = nullptr;
  int64_t sourceByteCount_ = 0;
  // Per channel: the samples LoadBand gives out (one byte per pixel) and the
  // channel's own dot-gain table.
  std::vector<ChannelPlane> planes_;
  // Each channel's dot-gain entry (-1 none, 0 the shared table, n > 0 a
  // table of its own, made only then: a page claiming many channels takes
  // no tables for them).
  std::vector<int32_t> patternEntries_;
  std::vector<std::unique_ptr<CBitPatternTable>> patternTables_;
  bool showErrors_ = true;
  // The view's memory of the failures said, while Open runs.
  CSaidPageErrors* said_ = nullptr;
  bool OpenAsRequested(const OpenRequest& request);
  mutable std::mutex errorLock_;
  std::vector<PageError> errors_;
};

// Names an output file after a colorant: "Job 12 p1 (Cyan)" with the colorant
// Cyan gives "Job 12 p1 (C)". False (out untouched) when the name has no
// " (...)" suffix; else whether out differs from the name. out holds 256 bytes.
bool AbbreviateColorantSuffix(const char* name, const char* colorant, char* out);
