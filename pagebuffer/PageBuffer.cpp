/*
 * Opens a page image, checks its header, and answers questions about its geometry, separations and
 * errors. An open goes in a fixed order, as deep as the request asks: source and header, then
 * format and band geometry, then the memory a band needs and the band table. Each step relies on
 * values the one before has checked. Failures are gathered in a bounded list under errorLock_,
 * which may be read while another thread adds to it. The separation accessors check their index
 * against ColorantCount(), and changes of look either rebuild the tone tables at once or mark the
 * colour tables stale.
 */
#include "pagebuffer/PageBuffer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "foundation/FileStream.h"
#include "foundation/Memory.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "platform/core/MessageBoxes.h"
#include "platform/files/Volumes.h"

namespace {

// Stands both for a colorant without a name and for an index out of range.
constexpr const char* kMissingColorant = "(missing colorant)";

}  // namespace

// ---- SColorantInfo ----

SColorantInfo::SColorantInfo() {
  // Identity: a value draws as itself until BuildToneTable writes a curve here.
  for (int v = 0; v < 256; ++v) toneTable[v] = static_cast<uint8_t>(v);
}

const char* SColorantInfo::GetName() const {
  return name ? name->c_str() : kMissingColorant;
}

// ---- Construction ----

CPageBuffer::CPageBuffer() {
  BuildBitExpansionTable(0);
  lastBuiltDotGainSet.RemoveEntry(0);
}

CPageBuffer::~CPageBuffer() {
  FreeBandCache();
}

// ---- Messages ----

bool CPageBuffer::Fail(PageErrorCode code, const std::string& message, bool showPath) {
  // Told before any filtering, so that a claimed slot learns of errors that are not shown too.
  ClaimedSlot::NoteError(*this, code);
  PageError error{code, message, path, showPath};
  // A quiet open hides only file access errors. FirstTime is asked last, so an error that is not
  // to be shown anyway is not noted as said.
  const bool show = showErrors_ && !(openFlags == kQuietFlags && error.IsFileAccess()) &&
                    (!said_ || said_->FirstTime(error));
  // Made before the error is moved into the list below.
  const std::string text = show ? error.Text() : std::string();
  {
    // Held for the list only: the warning is shown after the lock is released, so other threads
    // can record errors meanwhile.
    std::lock_guard<std::mutex> hold(errorLock_);
    // At the limit the oldest error leaves, so FirstError gives the oldest one still kept.
    if (errors_.size() >= kMaxErrors) errors_.erase(errors_.begin());
    errors_.push_back(std::move(error));
  }
  // The result tells about the warning, not the failure: callers add "&& false" or ", false" to
  // return failure whatever it is.
  return show && ShowWarningText(text.c_str());
}

void CPageBuffer::FailCutWhileRead() {
  Fail(PageErrorCode::kRead, "File read error (the file was cut short while it was read).");
}

// Like Fail, but never shows anything and does not ask said_.
void CPageBuffer::RecordBandError(PageErrorCode code, const std::string& message) {
  ClaimedSlot::NoteError(*this, code);
  std::lock_guard<std::mutex> hold(errorLock_);
  if (errors_.size() >= kMaxErrors) errors_.erase(errors_.begin());
  errors_.push_back(PageError{code, message, path, true});
}

std::vector<PageError> CPageBuffer::Errors() const {
  std::lock_guard<std::mutex> hold(errorLock_);
  return errors_;
}

PageError CPageBuffer::FirstError() const {
  std::lock_guard<std::mutex> hold(errorLock_);
  // A default PageError tests as no error, which TryOpen uses for success.
  return errors_.empty() ? PageError{} : errors_.front();
}

void CPageBuffer::ClearErrors() {
  std::lock_guard<std::mutex> hold(errorLock_);
  errors_.clear();
}

// A memory source ignores filePath; an HFS path leaves the switch for the common open at the end.
bool CPageBuffer::OpenSourceStream(CFileStream& stream, const char* filePath) const {
  switch (source_) {
    case PageSource::kPosixPath:
      return stream.OpenPosix(filePath, CFileStream::kRead);
    case PageSource::kMemory:
      return stream.OpenMemory(sourceBytes_, sourceByteCount_);
    case PageSource::kHfsPath:
      break;
  }
  return stream.Open(filePath, CFileStream::kRead);
}

bool CPageBuffer::FailSourceOpen(const CFileStream& stream) {
  switch (stream.GetOpenFailure()) {
    case CFileStream::OpenFailure::kFolder:
      return Fail(PageErrorCode::kNotFound, "Image is a folder, not a file.") && false;
    case CFileStream::OpenFailure::kSpecial:
      return Fail(PageErrorCode::kNotFound,
                  "Image is not a regular file (a pipe, a device or a socket).") &&
             false;
    case CFileStream::OpenFailure::kNoPermission:
      return Fail(PageErrorCode::kNotFound, "Image cannot be read (no permission).") && false;
    default:
      // With the path: a page of several files, one of them gone, says
      // which one.
      return Fail(PageErrorCode::kNotFound, "Image doesn't exist!") && false;
  }
}

PageError CPageBuffer::TryOpen(OpenRequest request) {
  // The request is a copy, so the caller's own setting stays. The list is cleared next so that
  // FirstError can only come from this open.
  request.showErrors = false;
  ClearErrors();
  if (Open(request)) return {};
  PageError error = FirstError();
  // A refusal without a message (an empty band flagged compressed).
  if (!error)
    error = PageError{PageErrorCode::kCorrupt, "Corrupt Image (BandData error).", path, true};
  return error;
}

// ---- Opening ----

bool CPageBuffer::Open(const OpenRequest& request) {
  // Set only while opening: Fail asks it whether an error was already said, and errors after the
  // open are not filtered by it.
  said_ = request.said;
  const bool opened = OpenAsRequested(request);
  said_ = nullptr;
  if (opened && request.said) request.said->Forget(path);
  return opened;
}

bool CPageBuffer::OpenAsRequested(const OpenRequest& request) {
  CConnection* const connection = request.connection;
  const char* const filePath = request.path;
  const int32_t flags = static_cast<int32_t>(request.flags);
  const bool parse = request.depth != OpenDepth::kHeader;
  const bool readBandTable = request.depth == OpenDepth::kBandTable;
  // The flags, source and path are stored before anything can fail, since Fail and
  // OpenSourceStream read them.
  openFlags = flags;
  showErrors_ = request.showErrors;
  source_ = request.source;
  sourceBytes_ = request.bytes;
  sourceByteCount_ = request.byteCount;
  path.assign(filePath ? filePath : "");
  // A memory source needs a name as well, as the path identifies the page in its errors.
  if (path.empty()) {
    return Fail(PageErrorCode::kNoPath, "Image name required.", false) && false;
  }
  // An HFS path holds at most 255 bytes: a longer one names no file (cut to
  // its first 255, it could name another). A POSIX path is kept whole.
  if (source_ == PageSource::kHfsPath && path.size() > platform::kMaxHfsPath)
    return Fail(PageErrorCode::kNotFound, "Image doesn't exist!") && false;
  if (!OpenFile(connection, path.c_str()) || !ReadHeader()) return false;
  if (!parse) return true;
  if (!CheckFormat()) return false;
  if (!readBandTable) return true;
  if (!CheckBandMemory() || !ReadBandTable()) return false;
  // All the strict bits must be set. The refusal below records no error, so a caller of Open finds
  // none in the list for it; TryOpen makes one up.
  if ((flags & kStrictFlags) == kStrictFlags) {
    const int64_t n = GetSlotCount();
    for (int64_t s = 0; s < n; ++s) {
      const int32_t slot = static_cast<int32_t>(s);
      if (GetBandSize(slot) == 0 && IsBandCompressed(slot)) return false;
    }
  }
  // The three low bits must all be set and at least one of 0xE0: 0x27 prepares the bands, 0x07 and
  // 0x23 do not.
  if ((flags & 7) == 7 && (flags & 0xE0) != 0) {
    if (!PrepareBands()) return false;
  }
  // Set only at full depth: an open that stops at the header or the format returns true without
  // it.
  opened = true;
  return true;
}

bool CPageBuffer::CheckFormat() {
  if (!ParseHeader()) return false;
  if (rasterDepth != 1 && rasterDepth != 8) {
    return Fail(PageErrorCode::kUnsupported, "Unsupported Image format.", false) && false;
  }
  // Zero means not given. The defaults match those in ComputeBytesInLine, and must be in place
  // before CheckBandGeometry works out the row size.
  if (packingUnit == 0) packingUnit = rasterDepth == 1 ? 32 : 4;
  if (packingUnit != 4 && packingUnit != 8 && packingUnit != 32 && packingUnit != 64) {
    return Fail(PageErrorCode::kUnsupported, "Unsupported Image format.", false) && false;
  }
  if (!CheckBandGeometry()) return false;
  colorTablesStale = true;
  // After the geometry check, which has confirmed that there is one colorant per channel.
  if (toneCurvesOn && rasterDepth == 8)
    for (int32_t i = 0; i < ColorantCount(); ++i) BuildToneTable(i);
  return true;
}

// Every later size computation relies on these: positive dimensions, a known
// interleaving style, a channel count the channel records can hold, and bands
// whose decoded size fits the codecs.
bool CPageBuffer::CheckBandGeometry() {
  if (imageWidth <= 0)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (ImageWidth error)."), false;
  if (imageHeight <= 0)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (ImageHeight error)."), false;
  if (bandHeight <= 0)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandHeight error)."), false;
  if (!IsKnownStyle(interleavingStyle))
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (InterleavingStyle error)."), false;
  if (channelCount <= 0 || channelCount > kMaxChannels || ColorantCount() != channelCount)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (ChannelCount error)."), false;
  // A band taller than the page decodes only the page's rows.
  const int64_t rows = bandHeight < imageHeight ? bandHeight : imageHeight;
  // Rows are counted in whole 4-byte units: 1001 bytes become 1004.
  const int64_t line = (ComputeBytesInLine() + 3) & ~int64_t{3};
  const int64_t planes = interleavingStyle == InterleavingStyle::kBand ? channelCount : 1;
  // Tested in steps, so that each factor is known to be bounded before the next multiplies it.
  // Only band interleaving counts planes: pixel interleaving already has its channels in the row.
  if (line <= 0 || line > kMaxBandBytes || rows * line > kMaxBandBytes ||
      rows * line * planes > kMaxBandBytes)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandSize error)."), false;
  return true;
}

bool CPageBuffer::CheckBandMemory() {
  // Band 0 stands for all of them, as no band has more rows than the first.
  const int64_t bytes = BandGeometry(0).decodeCapacity;
  if (bytes <= kMaxBandMemory) return true;
  return Fail(PageErrorCode::kMemory, "A band of " + std::to_string(bytes) +
                                          " bytes exceeds the limit of " +
                                          std::to_string(kMaxBandMemory) + " bytes per band."),
         false;
}

bool CPageBuffer::CreateColorants() {
  // Checked before the count is used as a size for the vectors.
  if (channelCount <= 0 || channelCount > kMaxChannels) {
    Fail(PageErrorCode::kCorrupt, "Corrupt Image (ChannelCount error).");
    return false;
  }
  colorants.clear();
  planes_.clear();
  patternEntries_.clear();
  patternTables_.clear();
  try {
    colorants.resize(static_cast<size_t>(channelCount));
    // Entry 0 makes each channel start with the shared pattern table (see ChannelPatternTable).
    patternEntries_.assign(static_cast<size_t>(channelCount), 0);
    patternTables_.resize(static_cast<size_t>(channelCount));
  } catch (const std::bad_alloc&) {
    // Emptied together, so that their lengths never disagree after a partial allocation.
    colorants.clear();
    patternEntries_.clear();
    patternTables_.clear();
    return Fail(PageErrorCode::kMemory, "Memory exhaustion error", false);
  }
  return true;
}

// ---- Geometry ----

int32_t CPageBuffer::GetWidth(bool reduced) const {
  if (reduced && downSampleFactor > 1)
    return static_cast<int32_t>((int64_t{imageWidth} + downSampleFactor - 1) / downSampleFactor);
  return imageWidth;
}

int32_t CPageBuffer::GetHeight(bool reduced) const {
  if (reduced && downSampleFactor > 1)
    return static_cast<int32_t>((int64_t{imageHeight} + downSampleFactor - 1) / downSampleFactor);
  return imageHeight;
}

double CPageBuffer::GetXResolution(bool reduced) const {
  // The resolution is stored as a whole part and a fraction.
  const double r = xResolution + xResolutionFraction;
  return reduced && downSampleFactor > 1 ? r / downSampleFactor : r;
}

double CPageBuffer::GetYResolution(bool reduced) const {
  const double r = yResolution + yResolutionFraction;
  return reduced && downSampleFactor > 1 ? r / downSampleFactor : r;
}

// Sets a factor only when one resolution is a whole multiple of the other: x 1200 and y 2400 give
// yAspectFactor 2. With x 1000 the ratio 2.4 rounds to 2, misses by 400, and both factors stay 1.
void CPageBuffer::ComputeStretch(bool enable) {
  xAspectFactor = yAspectFactor = 1;
  if (!enable) return;
  const double x = xResolution + xResolutionFraction;
  const double y = yResolution + yResolutionFraction;
  if (x <= 0 || y <= 0) return;
  if (x < y) {
    const double d = std::round(y / x);
    // The tolerance grows with the ratio, so the lower resolution may be off by one millionth at
    // most.
    if (d > 1 && std::fabs(x * d - y) <= d * 1e-6) yAspectFactor = static_cast<int32_t>(d);
  } else if (x > y) {
    const double d = std::round(x / y);
    if (d > 1 && std::fabs(y * d - x) <= d * 1e-6) xAspectFactor = static_cast<int32_t>(d);
  }
}

int32_t CPageBuffer::GetBandsPerChannel() const {
  if (bandHeight <= 0 || imageHeight <= 0) return 0;
  // Rounded up for a shorter last band: 1000 rows in bands of 256 give 4, the last with 232 rows.
  return static_cast<int32_t>((int64_t{imageHeight} + bandHeight - 1) / bandHeight);
}

int64_t CPageBuffer::GetSlotCount() const {
  // Widened to 64 bits before it is multiplied by the channel count.
  const int64_t perChannel = GetBandsPerChannel();
  if (interleavingStyle == InterleavingStyle::kChannel)
    return channelCount > 0 ? perChannel * channelCount : 0;
  return perChannel;
}

int32_t CPageBuffer::SlotOf(int32_t bandIndex, int32_t channel) const {
  const int32_t perChannel = GetBandsPerChannel();
  if (bandIndex < 0 || bandIndex >= perChannel) return -1;
  // Other styles keep all channels of a band in one slot, so the channel is not even checked.
  if (interleavingStyle != InterleavingStyle::kChannel) return bandIndex;
  if (channel < 0 || channel >= channelCount) return -1;
  // Channel by channel: with 4 bands per channel, band 1 of channel 2 is slot 9. TrimColumns
  // relies on this order when it takes the band as slot % perChannel.
  return static_cast<int32_t>(bandIndex + int64_t{channel} * perChannel);
}

// Samples per row (the channels side by side for pixel-interleaved pages)
// rounded up to the packing unit; for 1-bit data the bits are counted in
// whole bytes, so that packing units of 4 bits still give a whole row.
int64_t CPageBuffer::ComputeBytesInLine() const {
  if (imageWidth <= 0) return 0;
  int64_t samples = imageWidth;
  if (interleavingStyle == InterleavingStyle::kPixel)
    samples *= channelCount > 0 ? channelCount : 1;
  const int64_t unit = packingUnit > 0 ? packingUnit : (rasterDepth == 1 ? 32 : 4);
  // For 1-bit data 1001 samples in units of 32 become 1024, or 128 bytes; in units of 4 they
  // become 1004, or 126 bytes.
  const int64_t rounded = (samples + unit - 1) / unit * unit;
  return rasterDepth == 1 ? (rounded + 7) / 8 : rounded;
}

// ---- Display settings ----

bool CPageBuffer::SetDisplayNegative(bool negative) {
  // Inverts only where the wish differs from the image's own polarity: a negative image shown as
  // negative needs no inversion.
  displayInversion = negative != imageNegate;
  return negative;
}

void CPageBuffer::SetImageNegate(bool negate) {
  if (negate == imageNegate) return;
  imageNegate = negate;
  // Both flags flip together, so the polarity last asked of SetDisplayNegative still holds.
  displayInversion = !displayInversion;
}

void CPageBuffer::ShowSeparation(int32_t i) {
  if (i >= 0 && i < ColorantCount()) colorants[i].shown = true;
}

void CPageBuffer::HideSeparation(int32_t i) {
  if (i >= 0 && i < ColorantCount()) colorants[i].shown = false;
  // Every slot loses its last use, not only those of this separation, so all look older than any
  // band viewed from now on.
  for (int32_t s = 0; s < cacheTable.slotCount; ++s) cacheTable.slots[s].lastUse = 0;
  ForgetCurrentBand();
}

bool CPageBuffer::IsSeparationShown(int32_t i) const {
  return i >= 0 && i < ColorantCount() && colorants[i].shown;
}

void CPageBuffer::SetSeparationColor(int32_t i, const SSeparationColor& color, bool alternate) {
  if (i < 0 || i >= ColorantCount()) return;
  SSeparationColor& stored = alternate ? colorants[i].alternateColor : colorants[i].displayColor;
  // An equal colour returns early and leaves the colour tables valid.
  if (stored.red == color.red && stored.green == color.green && stored.blue == color.blue) return;
  stored = color;
  colorTablesStale = true;
}

const uint8_t* CPageBuffer::GetSeparationColor(int32_t i, bool alternate) const {
  if (i < 0 || i >= ColorantCount()) return nullptr;
  // Points into the colorant itself, so it does not outlive a call of CreateColorants.
  return alternate ? &colorants[i].alternateColor.red : &colorants[i].displayColor.red;
}

bool CPageBuffer::SetSeparationMark(int32_t i, bool mark) {
  if (i >= 0 && i < ColorantCount()) colorants[i].mark = mark;
  // True even for an index out of range, which is ignored; SetSeparationGroup does the same.
  return true;
}

bool CPageBuffer::GetSeparationMark(int32_t i) const {
  return i >= 0 && i < ColorantCount() && colorants[i].mark;
}

bool CPageBuffer::SetSeparationGroup(int32_t i, int32_t key) {
  if (i >= 0 && i < ColorantCount()) colorants[i].groupKey = key;
  return true;
}

int32_t CPageBuffer::GetSeparationGroup(int32_t i) const {
  // Zero is also a possible key, so it does not prove that the index was wrong.
  return i >= 0 && i < ColorantCount() ? colorants[i].groupKey : 0;
}

void CPageBuffer::SetAreaCoverage(int32_t i, double value) {
  if (i >= 0 && i < ColorantCount()) colorants[i].areaCoverage = value;
}

double CPageBuffer::GetAreaCoverage(int32_t i) const {
  return i >= 0 && i < ColorantCount() ? colorants[i].areaCoverage : -1.0;
}

const char* CPageBuffer::GetColorantName(int32_t i) const {
  return i >= 0 && i < ColorantCount() ? colorants[i].GetName() : kMissingColorant;
}

bool CPageBuffer::SetColorantName(int32_t i, const char* text) {
  if (i < 0 || i >= ColorantCount() || !text) return false;
  if (colorants[i].name && colorants[i].name == text) return true;
  if (!colorants[i].SetName(text)) return false;
  // Curves are chosen by colorant name, so a new name may mean another curve.
  if (toneCurvesOn && rasterDepth == 8) BuildToneTable(i);
  return true;
}

void CPageBuffer::SetDotGainSet(bool on, const DotGainSet& set) {
  // Only noted: no pattern table is rebuilt by this call.
  dotGainOn = on;
  requestedDotGainSet = set;
}

void CPageBuffer::SetToneCurveSet(bool on, const ToneCurveSet& set) {
  // While the curves stay off, a different set is not stored. Turning them off leaves the last
  // curves in the tone tables, so toneTable alone does not tell whether curves are on.
  if (on == toneCurvesOn && (!on || set.DrawsAlike(toneCurveSet))) return;
  toneCurvesOn = on;
  toneCurveSet = set;
  if (on && rasterDepth == 8)
    for (int32_t i = 0; i < ColorantCount(); ++i) BuildToneTable(i);
}

void CPageBuffer::BuildToneTable(int32_t channel) {
  if (channel < 0 || channel >= ColorantCount()) return;
  // Must come before Apply, which uses the curve selected in the shared set. A colorant without a
  // name is looked up by the placeholder text.
  toneCurveSet.SelectCurveByName(colorants[channel].GetName());
  for (int32_t v = 0; v < 256; ++v)
    colorants[channel].toneTable[v] = static_cast<uint8_t>(toneCurveSet.Apply(v));
}

bool CPageBuffer::SetDrawReduction(int32_t factor) {
  // A refused factor leaves the old one. The lower bound of 1 also keeps the divisions by it
  // valid.
  if (factor < 1 || factor > kMaxDrawReduction) return false;
  downSampleFactor = factor;
  return true;
}

int32_t CPageBuffer::GetBlankValue() const {
  // As a byte -1 is 255, white in RGB, where 0 would be black.
  return rasterDepth == 8 && colorantFamily == ColorantFamily::kRGB &&
                 interleavingStyle != InterleavingStyle::kChannel
             ? -1
             : 0;
}

// None when the channel draws without dot gain (entry -1), the shared table
// when it uses the default entry (0), its own table otherwise.
const CBitPatternTable* CPageBuffer::ChannelPatternTable(int32_t i) const {
  if (i < 0 || i >= ColorantCount() || static_cast<size_t>(i) >= patternEntries_.size())
    return nullptr;
  const int32_t entry = patternEntries_[static_cast<size_t>(i)];
  if (entry < 0) return nullptr;
  return entry == 0 ? &sharedPatternTable : patternTables_[static_cast<size_t>(i)].get();
}

CBitPatternTable* CPageBuffer::GetPatternTable(int32_t i) {
  return const_cast<CBitPatternTable*>(std::as_const(*this).ChannelPatternTable(i));
}

void CPageBuffer::BuildBitExpansionTable(uint8_t value) {
  for (int b = 0; b < 256; ++b)
    for (int k = 0; k < 8; ++k) bitExpansion[b][k] = (b >> (7 - k)) & 1 ? 0xFF : value;
}

// ---- File names ----

bool AbbreviateColorantSuffix(const char* name, const char* colorant, char* out) {
  // Replaces whatever stands in the last parentheses, without comparing it with the colorant: "Job
  // (Cyan)" for Cyan becomes "Job (C)".
  const size_t length = name ? std::strlen(name) : 0;
  if (length == 0 || name[length - 1] != ')') return false;
  int64_t open = -1;
  // Searched from the end, so earlier parentheses stay: "Page (2) (Black)" for Black becomes "Page
  // (2) (K)".
  for (int64_t i = static_cast<int64_t>(length) - 2; i >= 0; --i) {
    if (name[i] == '(') {
      open = i;
      break;
    }
  }
  if (open <= 0 || name[open - 1] != ' ') return false;
  const char* shortName = colorant ? colorant : "";
  if (std::strcmp(shortName, "Cyan") == 0)
    shortName = "C";
  else if (std::strcmp(shortName, "Magenta") == 0)
    shortName = "M";
  else if (std::strcmp(shortName, "Yellow") == 0)
    shortName = "Y";
  else if (std::strcmp(shortName, "Black") == 0)
    shortName = "K";
  // Leaves out the space before the parenthesis, which the next line puts back.
  std::string result(name, static_cast<size_t>(open - 1));
  result += " (";
  result += shortName;
  result += ")";
  // The caller's buffer must hold 256 bytes; it is left untouched by the early returns above.
  CopyTextBounded(out, 256, result.c_str());
  // False when nothing changed, as for "Job (C)" with Cyan, though out is then filled. It must not
  // be the same buffer as name, or the two would always compare equal.
  return std::strcmp(out, name) != 0;
}
