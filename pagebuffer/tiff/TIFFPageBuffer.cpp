#include "pagebuffer/tiff/TIFFPageBuffer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/FileUtils.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "pagebuffer/writer/PageFileInput.h"
#include "platform/files/FileIO.h"
#include "platform/files/Volumes.h"

namespace {

uint32_t g_jobNameTag = 0;
bool g_installed = false;
TIFFExtendProc g_parentExtender = nullptr;

void Quiet(const char*, const char*, va_list) {}

void ExtendTags(TIFF* tiff) {
  static char jobName[] = "JobName";
  static char privateData[] = "CreoTag";
  TIFFFieldInfo fields[3] = {
      {static_cast<ttag_t>(kTIFFTagJobName), TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM,
       1, 0, jobName},
      {static_cast<ttag_t>(kTIFFTagPrivateData), TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE,
       FIELD_CUSTOM, 1, 1, privateData},
      {static_cast<ttag_t>(g_jobNameTag), TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1,
       0, jobName},
  };
  const bool extra = g_jobNameTag != 0 && g_jobNameTag != kTIFFTagJobName &&
                     g_jobNameTag != kTIFFTagPrivateData && !TIFFFieldWithTag(tiff, g_jobNameTag);
  TIFFMergeFieldInfo(tiff, fields, extra ? 3 : 2);
  if (g_parentExtender) g_parentExtender(tiff);
}

// Largest single allocation libtiff may make for one file; far beyond one
// strip or tile of a real page.
constexpr tmsize_t kMaxTIFFAllocation = tmsize_t{1} << 30;

// What one strip or tile costs while the page is open: libtiff's offset and
// byte count, the reader's byte count and empty state, and the page's band
// slot with its fetch order (some 110 bytes, rounded up).
constexpr uint64_t kStripTableCost = 128;
// The strips or tiles of a file are read when their tables cost at most
// twice the file's size and 32 MiB: memory follows what the file holds,
// never what its header claims. A page of one-row strips passes when each
// strip holds 64 bytes or more (a row of 512 one-bit pixels compressed to
// an eighth), or when it has no more than 262,144 of them.
constexpr uint64_t kMaxStripTableEntries(uint64_t fileSize) {
  return (2 * fileSize + (uint64_t{32} << 20)) / kStripTableCost;
}

// What a page may take for its file's bytes: four times the file's size and
// 64 MiB (the strip table, a band of every plane, the places kept in its
// strips).
constexpr uint64_t MemoryTheFileAllows(uint64_t fileSize) {
  return 4 * fileSize + (uint64_t{64} << 20);
}

// What the places kept in a page's fax strips may take for each band, beside
// twice the bytes of the file up to its strips' end: a mark and a place of
// a few dozen changes.
constexpr int64_t kFaxPlaceBytesPerBand = 128;

// Device and job names of 128 characters or more are cut at a line break,
// else at ':' or ';', else after 127 characters.
std::string Shorten(const char* text) {
  std::string s = text ? text : "";
  if (s.size() < 128) return s;
  for (size_t i = 127; i-- > 0;)
    if (s[i] == '\r' || s[i] == '\n') return s.substr(0, i);
  for (size_t i = 127; i-- > 0;)
    if (s[i] == ':' || s[i] == ';') return s.substr(0, i + 1);
  return s.substr(0, 127);
}

const char* TextTag(TIFF* tiff, uint32_t tag) {
  if (tag == 0 || !TIFFFieldWithTag(tiff, tag)) return nullptr;
  const TIFFField* field = TIFFFieldWithTag(tiff, tag);
  if (TIFFFieldDataType(field) != TIFF_ASCII) return nullptr;
  char* text = nullptr;
  return TIFFGetField(tiff, tag, &text) == 1 ? text : nullptr;
}

int32_t IndicatorOf(uint16_t compression) {
  switch (compression) {
    case 1:
      return 1;
    case 2:
      return 5;
    case 3:
      return 6;
    case 4:
      return 7;
    case 5:
      return 8;
    case 6:
      return 9;
    case 7:
      return 10;
    case 8:
      return 18;
    case 32766:
      return 11;
    case 32771:
      return 12;
    case 32773:
      return 13;
    case 32809:
      return 14;
    case 32908:
      return 15;
    case 32909:
      return 16;
    case 32946:
      return 17;
    case 32947:
      return 19;
    case 34661:
      return 20;
    case 34676:
      return 21;
    case 34677:
      return 22;
    default:
      return 0;
  }
}

// What a handle says of the rows it decodes: the page's geometry, samples
// and coding, the strips they come in and the bytes of a row.
struct SRowLayout {
  uint32_t width = 0, length = 0, rowsPerStrip = 0;
  uint16_t samples = 0, bits = 0, planar = 0, compression = 0, fillOrder = 0;
  bool tiled = false;
  uint32_t strips = 0;
  uint64_t scanline = 0;
  bool operator==(const SRowLayout&) const = default;
};

SRowLayout RowLayoutOf(TIFF* tiff) {
  SRowLayout l;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &l.width);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &l.length);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &l.compression);
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &l.fillOrder);
  l.tiled = TIFFIsTiled(tiff) != 0;
  l.strips = TIFFNumberOfStrips(tiff);
  l.scanline = TIFFScanlineSize64(tiff);
  return l;
}

}  // namespace

void InstallTIFFTagExtender(uint32_t jobNameTag) {
  g_jobNameTag = jobNameTag;
  if (g_installed) return;
  g_installed = true;
  g_parentExtender = TIFFSetTagExtender(ExtendTags);
  TIFFSetWarningHandler(Quiet);
  TIFFSetErrorHandler(Quiet);
}

uint32_t GetTIFFJobNameTag() {
  return g_jobNameTag;
}

namespace {

// libtiff's client procedures over a read-only CFileStream (the handle).
tmsize_t StreamRead(thandle_t handle, void* buffer, tmsize_t n) {
  auto* stream = static_cast<CFileStream*>(handle);
  tmsize_t done = 0;
  while (done < n) {
    const tmsize_t chunk = std::min<tmsize_t>(n - done, tmsize_t{1} << 30);
    const int32_t got =
        stream->Read(static_cast<uint8_t*>(buffer) + done, static_cast<int32_t>(chunk));
    if (got < 0) return done > 0 ? done : -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

tmsize_t StreamWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t StreamSeek(thandle_t handle, toff_t offset, int whence) {
  auto* stream = static_cast<CFileStream*>(handle);
  const int64_t delta = static_cast<int64_t>(offset);
  int64_t base = 0;
  if (whence == SEEK_CUR) base = stream->GetPosition();
  if (whence == SEEK_END) base = stream->GetSize();
  if (base < 0 || (delta > 0 && base > INT64_MAX - delta) || base + delta < 0 ||
      !stream->Seek(base + delta))
    return static_cast<toff_t>(-1);
  return static_cast<toff_t>(base + delta);
}

int StreamClose(thandle_t) {
  return 0;  // the page closes its stream
}

toff_t StreamSize(thandle_t handle) {
  const int64_t size = static_cast<CFileStream*>(handle)->GetSize();
  return size < 0 ? 0 : static_cast<toff_t>(size);
}

int StreamMap(thandle_t, void**, toff_t*) {
  return 0;
}

// The whole file through the stream's mapping (or its bytes in memory);
// libtiff then reads strips in place. Not mapped: libtiff reads them.
int StreamMapInPlace(thandle_t handle, void** base, toff_t* size) {
  auto* stream = static_cast<CFileStream*>(handle);
  const int64_t n = stream->GetSize();
  const uint8_t* bytes = n > 0 ? stream->BytesInPlace(0, n) : nullptr;
  if (!bytes) return 0;
  *base = const_cast<uint8_t*>(bytes);
  *size = static_cast<toff_t>(n);
  return 1;
}

void StreamUnmap(thandle_t, void*, toff_t) {}

}  // namespace

namespace {

// The first message while a strip or tile is decoded, "module: text" as
// libtiff words it, without a closing full stop. Some codecs (LZW) name the
// file as their module: the path is the page's and follows the message
// anyway, so it is left out rather than shown twice.
void KeepDecodeFault(TIFF* tiff, STIFFOpenErrors& errors, const char* module, const char* format,
                     va_list arguments) {
  if (!errors.decoding || !errors.decodeFault.empty()) return;
  char text[256];
  std::vsnprintf(text, sizeof text, format, arguments);
  const bool named = module && *module &&
                     !(tiff && TIFFFileName(tiff) && std::strcmp(module, TIFFFileName(tiff)) == 0);
  errors.decodeFault = named ? std::string(module) + ": " + text : text;
  while (!errors.decodeFault.empty() &&
         (errors.decodeFault.back() == '.' || errors.decodeFault.back() == ' '))
    errors.decodeFault.pop_back();
}

int KeepFirstOpenError(TIFF* tiff, void* user, const char* module, const char* format,
                       va_list arguments) {
  auto* errors = static_cast<STIFFOpenErrors*>(user);
  if (errors->decoding) {
    KeepDecodeFault(tiff, *errors, module, format, arguments);
    return 1;
  }
  if (errors->opening && errors->first.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    errors->first = text;
    while (!errors->first.empty() && (errors->first.back() == '.' || errors->first.back() == ' '))
      errors->first.pop_back();
  }
  return 1;  // the caller reports in its own terms
}

// While the file is opened, the padded strip or tile table is the only
// warning kept, without libtiff's "; tag ignored".
int KeepShortTableWarning(TIFF* tiff, void* user, const char* module, const char* format,
                          va_list arguments) {
  auto* errors = static_cast<STIFFOpenErrors*>(user);
  // Any warning while data is decoded is the data's fault; warnings while
  // the file is opened (an unknown tag) leave the page readable.
  if (errors->decoding) {
    KeepDecodeFault(tiff, *errors, module, format, arguments);
    return 1;
  }
  if (errors->opening && errors->shortTable.empty() && module &&
      std::strcmp(module, "TIFFFetchStripThing") == 0) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    errors->shortTable.assign(text, std::strcspn(text, ";"));
  }
  return 1;
}

}  // namespace

TIFF* OpenTIFFStream(CFileStream& stream, const char* name, const char* mode,
                     STIFFOpenErrors* errors, bool inPlace) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTIFFAllocation);
  if (errors) {
    errors->first.clear();
    errors->shortTable.clear();
    errors->decoding = false;
    errors->decodeFault.clear();
    errors->opening = true;
    TIFFOpenOptionsSetErrorHandlerExtR(options, KeepFirstOpenError, errors);
    TIFFOpenOptionsSetWarningHandlerExtR(options, KeepShortTableWarning, errors);
  }
  TIFF* tiff = nullptr;
  if (stream.Seek(0))
    tiff = TIFFClientOpenExt(name ? name : "", mode, &stream, StreamRead, StreamWrite, StreamSeek,
                             StreamClose, StreamSize, inPlace ? StreamMapInPlace : StreamMap,
                             StreamUnmap, options);
  TIFFOpenOptionsFree(options);
  if (errors) {
    errors->opening = false;
    if (!tiff && errors->first.empty()) errors->first = "Not a TIFF file";
  }
  return tiff;
}

TIFF* OpenTIFFFile(const char* path, const char* mode, bool posixPath) {
  const std::optional<std::string> posix = posixPath ? std::optional<std::string>(path ? path : "")
                                                     : platform::HfsToPosix(path ? path : "");
  if (!posix) return nullptr;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxTIFFAllocation);
  TIFF* tiff = nullptr;
  if (mode && mode[0] == 'r') {
    // An existing file is opened here, as a regular file only, and handed
    // to libtiff, which closes it with the handle.
    int err = 0;
    const int fd = platform::OpenFile(*posix, true, std::strchr(mode, '+') != nullptr, err);
    if (fd >= 0) {
      tiff = TIFFFdOpenExt(fd, posix->c_str(), mode, options);
      if (!tiff) platform::CloseFile(fd, err);
    }
  } else {
    tiff = TIFFOpenExt(posix->c_str(), mode, options);
  }
  TIFFOpenOptionsFree(options);
  return tiff;
}

// ---- SBitUnpacker ----

bool SBitUnpacker::Init(int32_t sampleWidth, int32_t bitsPerSample, bool mostSignificantFirst) {
  width = sampleWidth;
  bits = bitsPerSample;
  if (bits == 8 || bits == 16) return true;
  if (bits != 1 && bits != 2 && bits != 4) return true;
  const int32_t perByte = 8 / bits;
  try {
    row.assign(static_cast<size_t>((width + 7) / 8 * 8 + 56), 0);
    table.assign(static_cast<size_t>(256 * perByte), 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const int32_t mask = (1 << bits) - 1;
  for (int32_t v = 0; v < 256; ++v)
    for (int32_t s = 0; s < perByte; ++s) {
      const int32_t shift = mostSignificantFirst ? 8 - bits * (s + 1) : bits * s;
      table[static_cast<size_t>(v * perByte + s)] = static_cast<uint8_t>((v >> shift) & mask);
    }
  return true;
}

const uint8_t* SBitUnpacker::UnpackRow(const uint8_t* packed) {
  if (bits == 8) return packed;
  if (bits != 1 && bits != 2 && bits != 4) return nullptr;
  const int32_t perByte = 8 / bits;
  const int32_t bytes = (width * bits + 7) / 8;
  uint8_t* out = row.data();
  for (int32_t b = 0; b < bytes; ++b, out += perByte)
    std::memcpy(out, &table[static_cast<size_t>(packed[b]) * perByte],
                static_cast<size_t>(perByte));
  return row.data();
}

// ---- Reader ----

CTIFFPageBuffer::CTIFFPageBuffer() = default;

CTIFFPageBuffer::~CTIFFPageBuffer() {
  CloseFile();
}

bool CTIFFPageBuffer::OpenFile(CConnection*, const char* filePath) {
  InstallTIFFTagExtender(jobNameTag);
  // libtiff reads the page through the page's own stream, whatever its
  // source (HFS or POSIX path, memory).
  bool found = OpenSourceStream(stream, filePath);
  if (!found && GetSource() == PageSource::kHfsPath) {
    char spelled[256];
    if (GetFileSystemName(filePath, spelled, sizeof spelled) && std::strcmp(spelled, filePath) != 0)
      found = OpenSourceStream(stream, spelled);
  }
  if (!found) return FailSourceOpen(stream);
  // A file that is there but that libtiff refuses is named with libtiff's
  // reason (a strip table shorter than the strips claimed, a tile count
  // that overflows, not a TIFF at all). A short strip table that libtiff
  // pads instead of refusing it is refused here all the same.
  // The strip or tile table is loaded only once its size is known to fit
  // the file (libtiff would otherwise take memory for as many entries as
  // the header claims).
  tiff = OpenTIFFStream(stream, filePath, "rcD", &openErrors);
  if (!tiff) return Fail(PageErrorCode::kCorrupt, "Corrupt Image (" + openErrors.first + ").");
  if (!CheckStripTable()) return false;
  if (!openErrors.shortTable.empty())
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (" + openErrors.shortTable + ").");
  storedRowsPerStrip = 0;
  if (!TIFFIsTiled(tiff)) TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &storedRowsPerStrip);
  // A page stored as one uncompressed strip is opened again with strip
  // chopping, so that it is served in strips of a few kilobytes.
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (!TIFFIsTiled(tiff) && TIFFNumberOfStrips(tiff) == 1 && compression == COMPRESSION_NONE) {
    TIFFClose(tiff);
    tiff = OpenTIFFStream(stream, filePath, "rC", &openErrors);
    if (!tiff) return Fail(PageErrorCode::kCorrupt, "Corrupt Image (" + openErrors.first + ").");
  }
  return true;
}

bool CTIFFPageBuffer::CheckStripTable() {
  const uint64_t entries = TIFFIsTiled(tiff) ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  const int64_t size = stream.GetSize();
  const uint64_t fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
  const char* const what = TIFFIsTiled(tiff) ? " tiles" : " strips";
  // Two or more entries are stored outside the directory, each offset and
  // each byte count in at least two bytes.
  if (entries > 2 && entries > fileSize / 4)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (" + std::to_string(entries) + what +
                                             " cannot fit a file of " + std::to_string(fileSize) +
                                             " bytes).") &&
           false;
  if (entries > kMaxStripTableEntries(fileSize))
    return Fail(PageErrorCode::kCorrupt,
                "Corrupt Image (" + std::to_string(entries) + what + " in a file of " +
                    std::to_string(fileSize) + " bytes: at most " +
                    std::to_string(kMaxStripTableEntries(fileSize)) + " are read).") &&
           false;
  // Loads the table now, while a short one is still reported as such.
  openErrors.opening = true;
  TIFFGetStrileByteCount(tiff, 0);
  openErrors.opening = false;
  return true;
}

const uint64_t* CTIFFPageBuffer::RefuseBandData(const char* message) {
  Fail(PageErrorCode::kCorrupt, message);
  return nullptr;
}

const uint64_t* CTIFFPageBuffer::CheckBandData() {
  // Every band must have its strips or tiles (so the band count is bounded
  // by what libtiff has read), and none of them may claim bytes past the
  // end of the file. Entries after those of the bands are never read.
  // Each of them holds rows of the page, so each must hold bytes: one of
  // none has no image to show (read as zeros, a page of the minimum-is-
  // black kind would show as solid ink without a word).
  const int64_t stored = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
  const int64_t needed = BandEntryCount();
  uint64_t* counts = nullptr;
  uint64_t* offsets = nullptr;
  if (needed <= 0 || stored < needed ||
      TIFFGetField(tiff, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 ||
      !counts ||
      TIFFGetField(tiff, tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, &offsets) != 1 ||
      !offsets)
    return RefuseBandData();
  const uint64_t fileSize = TIFFGetSizeProc(tiff)(TIFFClientdata(tiff));
  const int64_t perSample =
      (int64_t{imageHeight} + stripRows - 1) / std::max<int64_t>(stripRows, 1);
  for (int64_t i = 0; i < needed; ++i) {
    const uint64_t c = counts[i];
    if (c == 0)
      return RefuseBandData(tiled ? "Corrupt Image (a tile holds no image data)."
                                  : "Corrupt Image (a strip holds no image data).");
    if (c > fileSize || offsets[i] > fileSize - c) return RefuseBandData();
    // Uncompressed strips served in parts are read row by row where they
    // are stored: each must hold all its rows.
    if (stripParts && !compressed) {
      const int64_t first = i % perSample * stripRows;
      const int64_t rows = std::min<int64_t>(stripRows, imageHeight - first);
      if (c / static_cast<uint64_t>(scanlineSize) < static_cast<uint64_t>(rows))
        return RefuseBandData();
    }
  }
  return counts;
}

int64_t CTIFFPageBuffer::BandEntryCount() const {
  const int64_t slots = GetSlotCount();
  if (tiled) return slots * tilesAcross;
  if (stripRows <= 0) return slots;
  const int64_t planes = interleavingStyle == InterleavingStyle::kChannel ? channelCount : 1;
  return (int64_t{imageHeight} + stripRows - 1) / stripRows * planes;
}

bool CTIFFPageBuffer::CloseFile() {
  CloseStripDecoders();
  faxStrips_.clear();
  faxPlaceBytes_ = 0;
  if (tiff) TIFFClose(tiff);
  tiff = nullptr;
  stream.CloseIfOpen();
  return true;
}

CPageBufferWriter* CTIFFPageBuffer::NewWriter() {
  auto* writer = new (std::nothrow) CTIFFPageBufferWriter();
  if (writer) writer->jobNameTag = jobNameTag;
  return writer;
}

CPageBuffer* CTIFFPageBuffer::NewPageBuffer() {
  return new (std::nothrow) CTIFFPageBuffer();
}

bool CTIFFPageBuffer::ParseHeader() {
  if (!tiff) return false;
  auto fail = [this](const char* message) {
    return Fail(PageErrorCode::kCorrupt, message) && false;
  };
  headerVersion = 20;
  offsetsFirst = false;
  compressed = false;
  tiled = TIFFIsTiled(tiff) != 0;

  const char* device = nullptr;
  for (uint32_t tag : {305u, 272u, 271u, 316u, 315u})
    if ((device = TextTag(tiff, tag)) != nullptr) break;
  const std::string deviceText = Shorten(device);
  const char* job = nullptr;
  for (uint32_t tag : {jobNameTag, kTIFFTagJobName, 269u, 285u})
    if ((job = TextTag(tiff, tag)) != nullptr) break;
  const std::string jobText = Shorten(job);
  deviceName = deviceText.empty() ? std::string(TranslateText("TIFF Device")) : deviceText;
  jobName = job ? jobText : std::string(TranslateText("noname"));
  pageSide.clear();
  pageSetup.clear();
  jobNumber = 0;
  // TIFF numbers the pages of a document from 0; the page lists count from 1.
  uint16_t page = 0, pages = 0;
  pageNumber = TIFFGetField(tiff, TIFFTAG_PAGENUMBER, &page, &pages) == 1 ? page + 1 : 1;
  copies = 0;

  uint16_t unit = 0;
  if (TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit) != 1)
    return fail("Corrupt Image (ResolutionUnit error).");
  float xres = 0, yres = 0;
  if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xres) != 1 || !(xres > 0)) xres = 72;
  if (TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yres) != 1 || !(yres > 0)) yres = 72;
  double xr = xres, yr = yres;
  if (unit == RESUNIT_CENTIMETER) {
    xr *= 2.54;
    yr *= 2.54;
  }
  xResolution = xr < 2147483647.0 ? static_cast<int32_t>(xr) : 0;
  yResolution = yr < 2147483647.0 ? static_cast<int32_t>(yr) : 0;
  xResolutionFraction = yResolutionFraction = 0;

  uint16_t samples = 0, extraCount = 0, planar = 0, photometric = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples) != 1)
    return fail("Corrupt Image (SamplesPerPixel error).");
  channelCount = samples;
  if (TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) != 1)
    return fail("Corrupt Image (ExtraSamples error).");
  if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
    photometric = samples == 1 ? 1 : 2;
  if (TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar) != 1)
    return fail("Corrupt Image (PlanarConfig error).");

  palette = false;
  switch (photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
      colorantFamily = ColorantFamily::kGray;
      if (samples < 1) return fail("Gray Images with no channel not supported.");
      break;
    case PHOTOMETRIC_RGB:
      colorantFamily = ColorantFamily::kRGB;
      if (samples < 3) return fail("RGB Images with missing channels not supported.");
      break;
    case PHOTOMETRIC_PALETTE:
      if (samples != 1) return fail("Palette Images with multiple channels not supported.");
      if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &colorMap[0], &colorMap[1], &colorMap[2]) != 1)
        return fail("Palette Image has no ColorMap.");
      palette = true;
      colorantFamily = ColorantFamily::kRGB;
      break;
    case PHOTOMETRIC_MASK:
      return fail("Transparency Mask Images not supported.");
    case PHOTOMETRIC_SEPARATED:
      colorantFamily = ColorantFamily::kCMYK;
      if (samples < 1) return fail("CMYK Images with no channels not supported.");
      break;
    case PHOTOMETRIC_YCBCR:
      return fail("YCBCR Images not supported.");
    case PHOTOMETRIC_CIELAB:
      return fail("CIELAB Images not supported.");
    case PHOTOMETRIC_ITULAB:
      return fail("ITULAB Images not supported.");
    case PHOTOMETRIC_LOGL:
      return fail("LOGL Images not supported.");
    case PHOTOMETRIC_LOGLUV:
      return fail("LOGLUV Images not supported.");
    default:
      return fail("Unknown Image format (not supported).");
  }

  uint16_t bits = 0;
  if (TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits) != 1)
    return fail("Corrupt Image (BitsPerSample error).");
  rasterDepth = bits;
  if (palette) {
    // The colour map has 2^bits entries; only these depths index it.
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
      return fail("Corrupt Image (BitsPerSample error).");
    paletteBits = bits;
    paletteShift = 0;
    const int64_t entries = int64_t{1} << bits;
    for (int c = 0; c < 3 && paletteShift == 0; ++c)
      for (int64_t i = 0; i < entries; ++i)
        if (colorMap[c][i] > 255) {
          paletteShift = 8;
          break;
        }
  } else if (bits != 1 && bits != 8) {
    return fail("Bit Depth 2, 4 and 16 Images not supported.");
  }
  interleavingStyle = InterleavingStyle::kSingle;
  if (samples > 1) {
    if (planar == PLANARCONFIG_CONTIG) {
      if (bits != 8) return fail("Interleaved Bit Depth 1, 2, 4 and 16 Images not supported.");
      interleavingStyle = InterleavingStyle::kPixel;
    } else {
      interleavingStyle = InterleavingStyle::kChannel;
    }
  }
  imageNegate = photometric == PHOTOMETRIC_MINISBLACK;
  uint32_t w = 0, h = 0;
  if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) != 1)
    return fail("Corrupt Image (ImageWidth error).");
  if (TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) != 1)
    return fail("Corrupt Image (ImageLength error).");
  if (w > INT32_MAX || h > INT32_MAX) return fail("Corrupt Image (BandSize error).");
  imageWidth = static_cast<int32_t>(w);
  imageHeight = static_cast<int32_t>(h);

  uint32_t rows = 0;
  if (tiled) {
    if (TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth) != 1 ||
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength) != 1 || tileWidth == 0 ||
        tileLength == 0)
      return fail("Corrupt Image (TileLength error).");
    if (tileWidth % 8 != 0 && tileWidth != w) return fail("Corrupt Image (TileWidth error).");
    rows = tileLength;
    tilesAcross = (int64_t{w} + tileWidth - 1) / tileWidth;
    const uint64_t tileSize = TIFFTileSize64(tiff);
    if (tileSize == 0 || tileSize > static_cast<uint64_t>(kMaxTIFFAllocation))
      return fail("Failed to allocate Tiled expansion buffer.");
  } else if (TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows) != 1) {
    return fail("Corrupt Image (RowsPerStrip error).");
  }
  bandHeight = rows < 1 || rows >= h ? static_cast<int32_t>(h) : static_cast<int32_t>(rows);
  stripRows = tiled ? 0 : bandHeight;

  highByteFirst = true;
  uint16_t compression = 1;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  compressed = compression != COMPRESSION_NONE;
  bandCodingIndicator = static_cast<BandCoding>(IndicatorOf(compression));
  uint16_t fillOrder = FILLORDER_MSB2LSB;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
  reverseRawBits = fillOrder == FILLORDER_LSB2MSB;

  scanlineSize = static_cast<int64_t>(TIFFScanlineSize64(tiff));
  if (scanlineSize <= 0) return fail("Corrupt Image (BandSize error).");
  if (palette) {
    rasterDepth = 8;
    channelCount = 3;
    interleavingStyle = InterleavingStyle::kPixel;
  }
  const int64_t perRow = int64_t{imageWidth} * rasterDepth *
                         (interleavingStyle == InterleavingStyle::kPixel ? channelCount : 1);
  rowFill = palette ? 0 : (perRow + 31) / 32 * 4 - scanlineSize;
  if (rowFill < 0 || rowFill > 3) return fail("Corrupt Image (BandSize error).");
  // Strips taller than a band's memory allows are served in parts of the
  // most rows that do fit; a row that alone does not is left to the band
  // check, which refuses the page. Separate planes are read side by side,
  // a band of each: their strips are served in parts as soon as the rows
  // of a strip of every plane together need more than a band's memory, in
  // parts of the rows that fit together, as one plane's do alone. Parts of
  // 256 rows or more are cut to whole 256s, so that their edges fall on
  // those of the blocks a reduction by a power of two draws: a reader
  // drawing strips of such blocks (render-page) then holds whole parts, and
  // none for two strips.
  const int64_t line = (ComputeBytesInLine() + 3) & ~int64_t{3};
  const int64_t planes = interleavingStyle == InterleavingStyle::kChannel ? channelCount : 1;
  stripParts = !tiled && line > 0 && line <= kMaxBandMemory && planes > 0 &&
               int64_t{bandHeight} * line > kMaxBandMemory / planes;
  if (stripParts) {
    const int64_t height = imageHeight;
    int64_t rows = std::max<int64_t>(kMaxBandMemory / (line * planes), 1);
    if (rows >= 256) rows -= rows % 256;
    const int64_t budgetBands = (height + rows - 1) / rows * planes;
    // Each part costs the page a slot and may cost a place kept in a fax
    // strip: no more of them than a strip table the file's size allows. A
    // page claiming many wide planes in a small file is served in larger
    // parts, which then take more than a band's memory together, while a
    // band of every plane and the parts' slots fit the memory the file's
    // size allows; beyond that it is refused.
    const int64_t size = stream.GetSize();
    const uint64_t fileSize = size > 0 ? static_cast<uint64_t>(size) : 0;
    const auto entries = static_cast<int64_t>(kMaxStripTableEntries(fileSize));
    rows = std::min<int64_t>(std::max(rows, (height * planes + entries - 1) / entries), bandHeight);
    const auto allowed = static_cast<int64_t>(MemoryTheFileAllows(fileSize));
    const int64_t parts = (height + rows - 1) / rows * planes;
    if (rows * line > kMaxBandMemory / planes &&
        (rows > allowed / (line * planes) ||
         rows * line * planes + parts * static_cast<int64_t>(kStripTableCost) > allowed))
      return fail(("Corrupt Image (" + std::to_string(budgetBands) + " bands in a file of " +
                   std::to_string(fileSize) + " bytes: at most " + std::to_string(entries) +
                   " are read).")
                      .c_str());
    bandHeight = static_cast<int32_t>(rows);
  }

  bool ok = CreateColorants();
  if (ok) {
    uint16_t inkSet = INKSET_CMYK, inks = 0;
    const char* inkNames = nullptr;
    if (colorantFamily == ColorantFamily::kCMYK && !palette) {
      if (TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inkSet) != 1)
        return fail("Corrupt Image (InkSet error).");
      if (inkSet != INKSET_CMYK) {
        if (TIFFGetFieldDefaulted(tiff, TIFFTAG_NUMBEROFINKS, &inks) != 1)
          return fail("Corrupt Image (NumberOfInks error).");
        char* names = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_INKNAMES, &names) == 1) inkNames = names;
      }
    }
    const int32_t extra = palette ? 0 : extraCount;
    const int32_t plain = channelCount - extra;
    const char* description = TextTag(tiff, TIFFTAG_IMAGEDESCRIPTION);
    const char* software = TextTag(tiff, TIFFTAG_SOFTWARE);
    uint16_t privateCount = 0;
    void* privateBytes = nullptr;
    const bool marked =
        TextTag(tiff, kTIFFTagJobName) ||
        TIFFGetField(tiff, kTIFFTagPrivateData, &privateCount, &privateBytes) == 1 ||
        (software && std::strstr(software, "Nexus"));
    static const char* const kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
    static const char* const kRGB[] = {"Red", "Green", "Blue", "Gray"};
    const char* next = inkNames;
    for (int32_t i = 0; ok && i < channelCount; ++i) {
      std::string name = "Black";
      SSeparationColor colour;
      // A named ink keeps its name also where libtiff, which counts four
      // colour samples in a separated image, hands it over as an extra
      // sample: the colour methods find an ink's data by its name.
      if (inkNames && i < inks && next) {
        name = next;
        next += std::strlen(next) + 1;
      } else if (i >= plain) {
        name = "Channel " + std::to_string(i - plain + 1);
      } else if (colorantFamily == ColorantFamily::kCMYK) {
        // Unnamed inks beyond the four process inks are "Black", shown white.
        // The libtiff we build with reads samples beyond four as extra
        // samples, which are numbered as extra channels above.
        name = i < 4 ? kCMYK[i] : "Black";
      } else if (colorantFamily == ColorantFamily::kRGB) {
        name = i < 4 ? kRGB[i] : "Black";
      } else if (colorantFamily == ColorantFamily::kGray && marked && description) {
        name = description;
      }
      if (i < plain) {
        if (colorantFamily == ColorantFamily::kRGB && i < 3) {
          colour.red = i == 0 ? 255 : 0;
          colour.green = i == 1 ? 255 : 0;
          colour.blue = i == 2 ? 255 : 0;
        } else if (colorantFamily == ColorantFamily::kCMYK && i < 3) {
          colour.red = i == 0 ? 0 : 255;
          colour.green = i == 1 ? 0 : 255;
          colour.blue = i == 2 ? 0 : 255;
        } else if (colorantFamily == ColorantFamily::kCMYK && i > 3) {
          colour.red = colour.green = colour.blue = 255;
        }
      }
      ok = colorants[i].SetName(name.c_str());
      colorants[i].displayColor = colour;
      colorants[i].alternateColor = colour;
    }
  }
  BuildPGBHeader();
  // A folder scan reads headers only, so data that runs past the end of the
  // file is refused here for it, as the band table refuses it: a file still
  // being written (or cut short) is not listed as a page; a later scan
  // reads it once it is whole.
  if (ok && openFlags == static_cast<int32_t>(OpenFlags::kHeaderScan))
    return CheckBandData() != nullptr;
  return ok;
}

bool CTIFFPageBuffer::ReadBandTable() {
  const int64_t slots = GetSlotCount();
  byteCounts.clear();
  emptyState.clear();
  if (!tiff || slots <= 0) return false;
  const uint64_t* counts = CheckBandData();
  if (!counts) return false;
  try {
    emptyState = std::vector<std::atomic<uint8_t>>(static_cast<size_t>(slots));
    for (std::atomic<uint8_t>& state : emptyState) state.store(255, std::memory_order_relaxed);
  } catch (const std::bad_alloc&) {
    return Fail(PageErrorCode::kMemory, "Memory exhaustion error", false) && false;
  }
  byteCounts.assign(counts, counts + BandEntryCount());
  return AllocateDecodeBuffers() && CheckFirstJpegStrip();
}

// JPEG data that libjpeg cannot decode cleanly would otherwise open and
// show as a mostly empty page, its faults known only band by band while it
// is drawn: the first strip or tile is decoded once at the open (when it is
// small enough), so that such a page is refused with the library's words.
bool CTIFFPageBuffer::CheckFirstJpegStrip() {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_JPEG && compression != COMPRESSION_OJPEG) return true;
  const uint64_t size = tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff);
  if (size == 0 || size > uint64_t{16} << 20) return true;
  std::vector<uint8_t> scratch;
  try {
    scratch.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return true;
  }
  const std::string fault = DecodeFault([&] {
    return tiled ? TIFFReadEncodedTile(tiff, 0, scratch.data(), static_cast<tmsize_t>(size))
                 : TIFFReadEncodedStrip(tiff, 0, scratch.data(), static_cast<tmsize_t>(size));
  });
  return fault.empty() || (Fail(PageErrorCode::kCorrupt, fault) && false);
}

// The buffers a band is decoded through are taken only once the band table
// has shown that the file holds the bands, and within the band budget.
bool CTIFFPageBuffer::AllocateDecodeBuffers() {
  auto fail = [this](const char* message) {
    return Fail(PageErrorCode::kMemory, message) && false;
  };
  tileBuffer.clear();
  indexBuffer.clear();
  CloseStripDecoders();
  stripDecoders_.clear();
  skippedRow_.clear();
  faxDecoder_.reset();
  faxStrips_.clear();
  faxPlaceBytes_ = faxPlaceLimit_ = 0;
  stripsEnd_ =
      stripParts && compressed ? static_cast<int64_t>(StripsEnd(0, BandEntryCount() - 1)) : 0;
  try {
    if (stripParts && compressed) {
      const size_t samples =
          interleavingStyle == InterleavingStyle::kChannel ? static_cast<size_t>(channelCount) : 1;
      stripDecoders_.resize(samples);
      skippedRow_.assign(static_cast<size_t>(scanlineSize), 0);
      if (const std::optional<SFaxFormat> format = FaxFormat()) {
        faxDecoder_.emplace(*format);
        faxStrips_.resize(samples);
        // A plate's places take some kilobytes each, one a band: far less
        // than its strips' bytes.
        faxPlaceLimit_ = 2 * stripsEnd_ + kFaxPlaceBytesPerBand * GetSlotCount();
      }
    }
    if (tiled) {
      // A tile wider than the page is decoded whole.
      const uint64_t tileSize = TIFFTileSize64(tiff);
      if (tileSize == 0 || tileSize > static_cast<uint64_t>(kMaxBandMemory))
        return fail("Failed to allocate Tiled expansion buffer.");
      tileBuffer.assign(static_cast<size_t>(tileSize), 0);
    }
    if (palette) {
      if (paletteBits < 16 && !unpacker.Init(imageWidth, paletteBits, true))
        return fail("Failed to allocate Palette expansion table.");
      if (compressed || tiled) {
        const int64_t bytes = scanlineSize * bandHeight;
        if (bytes > kMaxBandMemory) return fail("Failed to allocate Palette expansion buffer.");
        indexBuffer.assign(static_cast<size_t>(bytes), 0);
      }
    }
  } catch (const std::bad_alloc&) {
    return fail(tiled && tileBuffer.empty() ? "Failed to allocate Tiled expansion buffer."
                                            : "Failed to allocate Palette expansion buffer.");
  }
  return true;
}

int64_t CTIFFPageBuffer::SlotRows(int32_t slot) const {
  const int32_t perChannel = GetBandsPerChannel();
  const int64_t band = perChannel > 0 ? slot % perChannel : 0;
  const int64_t left = int64_t{imageHeight} - band * bandHeight;
  return left < bandHeight ? left : bandHeight;
}

int32_t CTIFFPageBuffer::SlotSample(int32_t slot) const {
  const int32_t perChannel = GetBandsPerChannel();
  return interleavingStyle == InterleavingStyle::kChannel && perChannel > 0 ? slot / perChannel : 0;
}

int64_t CTIFFPageBuffer::SlotFirstRow(int32_t slot) const {
  const int32_t perChannel = GetBandsPerChannel();
  return perChannel > 0 ? int64_t{slot % perChannel} * bandHeight : 0;
}

int64_t CTIFFPageBuffer::StripOf(int32_t sample, int64_t row) const {
  const int64_t perSample = (int64_t{imageHeight} + stripRows - 1) / stripRows;
  return sample * perSample + row / stripRows;
}

uint64_t CTIFFPageBuffer::StripsEnd(int64_t firstStrip, int64_t lastStrip) const {
  uint64_t end = 0;
  for (int64_t k = firstStrip; k <= lastStrip; ++k)
    end = std::max(end, TIFFGetStrileOffset(tiff, static_cast<uint32_t>(k)) +
                            byteCounts[static_cast<size_t>(k)]);
  return end;
}

int64_t CTIFFPageBuffer::GetBandSize(int32_t slot) {
  if (slot < 0 || static_cast<size_t>(slot) >= emptyState.size() ||
      emptyState[static_cast<size_t>(slot)].load(std::memory_order_relaxed) == 0)
    return 0;
  if (stripParts) {
    // An uncompressed part is its rows as stored. A compressed one has no
    // bytes of its own: its rows are decoded from the strip, and its size
    // only says that it has data (none when its strips hold none).
    if (!compressed) return SlotRows(slot) * scanlineSize;
    const int32_t sample = SlotSample(slot);
    const int64_t first = SlotFirstRow(slot);
    for (int64_t k = StripOf(sample, first); k <= StripOf(sample, first + SlotRows(slot) - 1); ++k)
      if (byteCounts[static_cast<size_t>(k)] != 0) return 1;
    return 0;
  }
  if (!tiled) return static_cast<int64_t>(byteCounts[static_cast<size_t>(slot)]);
  int64_t total = 0;
  for (int64_t t = slot * tilesAcross; t < (slot + 1) * tilesAcross; ++t)
    total += static_cast<int64_t>(byteCounts[static_cast<size_t>(t)]) + 4;
  return total;
}

bool CTIFFPageBuffer::IsBandCompressed(int32_t slot) {
  return GetBandSize(slot) != 0 && (compressed || tiled || palette || rowFill != 0);
}

bool CTIFFPageBuffer::ReadBand(int32_t slot, void* destination, int64_t size) {
  const int64_t n = GetBandSize(slot);
  if (!tiff || n <= 0 || size < n) return false;
  uint8_t* out = static_cast<uint8_t*>(destination);
  if (stripParts && compressed) {
    *out = 0;  // decoded from the strip itself
    return true;
  }
  if (stripParts) {
    if (!ReadStripRows(SlotSample(slot), SlotFirstRow(slot), SlotRows(slot), out)) return false;
  } else if (!tiled) {
    const tmsize_t got = TIFFReadRawStrip(tiff, static_cast<uint32_t>(slot), out, n);
    if (got != n) {
      // A strip that cannot be read whole fails the band rather than show
      // as zeros: its bytes are not the page's, stored or not.
      FailBandRead(*this, stream, TIFFGetStrileOffset(tiff, static_cast<uint32_t>(slot)), n);
      return false;
    }
  } else {
    uint8_t* p = out;
    for (int64_t t = slot * tilesAcross; t < (slot + 1) * tilesAcross; ++t) {
      const uint32_t count = static_cast<uint32_t>(byteCounts[static_cast<size_t>(t)]);
      std::memcpy(p, &count, 4);
      p += 4;
      if (TIFFReadRawTile(tiff, static_cast<uint32_t>(t), p, count) !=
          static_cast<tmsize_t>(count)) {
        FailBandRead(*this, stream, TIFFGetStrileOffset(tiff, static_cast<uint32_t>(t)), count);
        return false;
      }
      p += count;
    }
  }
  // Raw bytes come as stored; bits of a least-significant-first file are
  // put in the page's order.
  if (reverseRawBits) TIFFReverseBits(out, n);
  std::atomic<uint8_t>& state = emptyState[static_cast<size_t>(slot)];
  if (state.load(std::memory_order_relaxed) == 255 && hasReference &&
      static_cast<size_t>(n) == referenceEmpty.size())
    state.store(std::memcmp(out, referenceEmpty.data(), static_cast<size_t>(n)) == 0 ? 0 : 1,
                std::memory_order_relaxed);
  return true;
}

template <typename ReadFn>
std::string CTIFFPageBuffer::DecodeFault(ReadFn read) {
  openErrors.decodeFault.clear();
  openErrors.decoding = true;
  const tmsize_t got = read();
  openErrors.decoding = false;
  if (got >= 0 && openErrors.decodeFault.empty()) return {};
  const std::string words =
      openErrors.decodeFault.empty() ? std::string("undecodable data") : openErrors.decodeFault;
  return "Corrupt Image (" + words + ").";
}

void CTIFFPageBuffer::CloseStripDecoders() {
  for (SStripDecoder& d : stripDecoders_) {
    if (d.tiff) TIFFClose(d.tiff);
    d = SStripDecoder();
  }
}

std::optional<SFaxFormat> CTIFFPageBuffer::FaxFormat() const {
  uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (libtiffFaxStrips || tiled || palette || rasterDepth != 1 ||
      (compression != COMPRESSION_CCITTFAX3 && compression != COMPRESSION_CCITTFAX4) ||
      interleavingStyle == InterleavingStyle::kPixel || imageWidth <= 0 ||
      scanlineSize != (int64_t{imageWidth} + 7) / 8)
    return std::nullopt;
  SFaxFormat format;
  format.width = imageWidth;
  format.leastSignificantFirst = reverseRawBits;
  format.coding = FaxCoding::kGroup4;
  if (compression == COMPRESSION_CCITTFAX3) {
    uint32_t options = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_GROUP3OPTIONS, &options);
    format.coding =
        (options & GROUP3OPT_2DENCODING) != 0 ? FaxCoding::kGroup3TwoD : FaxCoding::kGroup3OneD;
  }
  return format;
}

int64_t CTIFFPageBuffer::PlaceBytes(const SFaxMark& mark) {
  return static_cast<int64_t>(sizeof mark + mark.place.reference.capacity());
}

int64_t CTIFFPageBuffer::GetFaxPlaceBytes() const {
  int64_t bytes = 0;
  for (const SFaxStrip& f : faxStrips_)
    for (const SFaxMark& m : f.marks) bytes += PlaceBytes(m);
  return bytes;
}

void CTIFFPageBuffer::ForgetFaxPlaces(SFaxStrip& f) {
  for (const SFaxMark& m : f.marks) faxPlaceBytes_ -= PlaceBytes(m);
  f.marks.clear();
}

bool CTIFFPageBuffer::DecodeFaxRows(int32_t sample, int64_t first, int64_t rows, uint8_t* out,
                                    const uint8_t* file, int64_t fileSize) {
  SFaxStrip& f = faxStrips_[static_cast<size_t>(sample)];
  const CFaxDecoder& decoder = *faxDecoder_;
  // A strip the file no longer holds whole (cut short since the open) is
  // decoded as far as it is there; a row past that fails as a cut read.
  auto startStrip = [&](int64_t row, const SFaxPlace* place) {
    const int64_t strip = StripOf(sample, row);
    const uint64_t offset = TIFFGetStrileOffset(tiff, static_cast<uint32_t>(strip));
    const uint64_t count = byteCounts[static_cast<size_t>(strip)];
    const uint64_t held = offset < static_cast<uint64_t>(fileSize)
                              ? std::min(count, static_cast<uint64_t>(fileSize) - offset)
                              : 0;
    f.nextRow = row;
    f.stripEnd = StripsEnd(strip, strip);
    if (!place) {
      decoder.Start(f.state, held > 0 ? file + offset : nullptr, static_cast<int64_t>(held));
      return true;
    }
    return held > 0 && decoder.Resume(f.state, file + offset, static_cast<int64_t>(held), *place);
  };
  // From the decoder's place when it is at or before the band and past the
  // start of the band's strip and every mark before the band; else from the
  // last of those.
  const int64_t stripStart = first - first % stripRows;
  const auto after = std::upper_bound(f.marks.begin(), f.marks.end(), first,
                                      [](int64_t row, const SFaxMark& m) { return row < m.row; });
  const SFaxMark* mark =
      after != f.marks.begin() && (after - 1)->row >= stripStart ? &*(after - 1) : nullptr;
  bool ok = true;
  if (f.nextRow < (mark ? mark->row : stripStart) || f.nextRow > first)
    ok = mark ? startStrip(mark->row, &mark->place) : startStrip(stripStart, nullptr);
  for (; ok && f.nextRow < first + rows; ++f.nextRow) {
    const int64_t row = f.nextRow;
    if (row % stripRows == 0) {
      ok = startStrip(row, nullptr);
      if (!ok) break;
    } else if (row % bandHeight == 0) {
      const auto at = std::lower_bound(f.marks.begin(), f.marks.end(), row,
                                       [](const SFaxMark& m, int64_t r) { return m.row < r; });
      if (at == f.marks.end() || at->row != row) {
        SFaxMark mark{.row = row, .place = decoder.Place(f.state)};
        mark.place.reference.shrink_to_fit();
        const int64_t bytes = PlaceBytes(mark);
        if (faxPlaceBytes_ + bytes <= faxPlaceLimit_) {
          faxPlaceBytes_ += bytes;
          f.marks.insert(at, std::move(mark));
        }
      }
    }
    stripRowsDecoded_.fetch_add(1, std::memory_order_relaxed);
    ok = decoder.DecodeRow(f.state, row < first ? nullptr : out + (row - first) * scanlineSize);
    if (!ok) break;
  }
  // Bytes past the file's new end within its last page of memory read as
  // zeros without a fault of the mapping, and the decoder reads 0 bits past
  // the end of the strip it was given: a row that failed, or that took bits
  // past what the file held of its strip, fails as a cut read when the
  // file's size says so.
  const bool pastHeld = decoder.BitsUsed(f.state) > static_cast<uint64_t>(f.state.size) * 8;
  const bool cut =
      stream.InPlaceCut(file) || ((!ok || pastHeld) && FileEndsBefore(stream, f.stripEnd));
  if (ok && !cut) return true;
  const int64_t failed = f.nextRow;
  f.nextRow = -1;
  if (cut) {
    // The marks may have been taken from zeros that stood for the file.
    ForgetFaxPlaces(f);
    FailCutWhileRead();
    return false;
  }
  std::string which = "row " + std::to_string(failed);
  if (channelCount > 1) which += " of channel " + std::to_string(sample);
  RecordBandError(PageErrorCode::kCorrupt, "Corrupt Image (" + which + " does not decode).");
  return false;
}

bool CTIFFPageBuffer::ReadsThePage(TIFF* handle, int64_t firstStrip, int64_t lastStrip) const {
  if (!(RowLayoutOf(handle) == RowLayoutOf(tiff))) return false;
  for (int64_t k = firstStrip; k <= lastStrip; ++k) {
    const auto strip = static_cast<uint32_t>(k);
    if (TIFFGetStrileOffset(handle, strip) != TIFFGetStrileOffset(tiff, strip) ||
        TIFFGetStrileByteCount(handle, strip) != byteCounts[static_cast<size_t>(k)])
      return false;
  }
  return true;
}

bool CTIFFPageBuffer::FileStillHoldsThePage(int64_t firstStrip, int64_t lastStrip) {
  TIFF* now = OpenTIFFStream(stream, path.c_str(), "rcO");
  const bool same = now && ReadsThePage(now, firstStrip, lastStrip);
  if (now) TIFFClose(now);
  return same;
}

bool CTIFFPageBuffer::DecodeStripRows(int32_t sample, int64_t first, int64_t rows, uint8_t* out) {
  if (sample < 0 || static_cast<size_t>(sample) >= stripDecoders_.size() || stripRows <= 0)
    return false;
  // Each band's strips are decoded at the page's row size, so the file must
  // still hold them as the page was opened: written again in place with
  // wider rows, libtiff would decode them past the band. Such a file fails
  // the band as one cut under the reader (it was, before it was written).
  SStripDecoder& d = stripDecoders_[static_cast<size_t>(sample)];
  const int64_t firstStrip = StripOf(sample, first);
  const int64_t lastStrip = StripOf(sample, first + rows - 1);
  auto failChanged = [&] {
    if (d.tiff) TIFFClose(d.tiff);
    d = SStripDecoder();
    if (!faxStrips_.empty()) {
      faxStrips_[static_cast<size_t>(sample)].nextRow = -1;
      ForgetFaxPlaces(faxStrips_[static_cast<size_t>(sample)]);
    }
    FailCutWhileRead();
    return false;
  };
  // Fax strips are read in place by our own decoder, which needs the file's
  // bytes up to the end of the page's strips only: a file that grew since
  // it was mapped (a tag written again appends a directory) is still read
  // there. Where the file cannot be mapped (or was cut under the mapping),
  // libtiff reads them.
  if (faxDecoder_) {
    const int64_t reach = std::min(stream.GetSize(), stripsEnd_);
    if (const uint8_t* file = reach > 0 ? stream.BytesInPlace(0, reach) : nullptr) {
      if (!FileStillHoldsThePage(firstStrip, lastStrip)) return failChanged();
      return DecodeFaxRows(sample, first, rows, out, file, reach);
    }
  }
  if (d.tiff && !FileStillHoldsThePage(firstStrip, lastStrip)) return failChanged();
  if (!d.tiff) {
    // The strip is read where the file lies, so that its compressed bytes
    // take no memory of the page's (a plate's strip is most of the file).
    // libtiff maps the whole file it opens (the stream maps a file that
    // grew again); one that cannot be mapped has libtiff read each strip
    // whole into the handle. The handle reads the header again: every
    // strip it may read must be the page's.
    const int64_t size = stream.GetSize();
    d.inPlace = size > 0 ? stream.BytesInPlace(0, size) : nullptr;
    d.tiff = OpenTIFFStream(stream, path.c_str(), "rcD", &openErrors, d.inPlace != nullptr);
    d.nextRow = 0;
    d.heldBytes = 0;
    if (!d.tiff || !ReadsThePage(d.tiff, 0, BandEntryCount() - 1)) return failChanged();
  }
  d.lastUse = ++stripDecoderUses_;
  if (!d.inPlace) {
    int64_t needed = 0;
    for (int64_t k = firstStrip; k <= lastStrip; ++k)
      needed = std::max(needed, static_cast<int64_t>(byteCounts[static_cast<size_t>(k)]));
    KeepHeldStripsWithinBudget(sample, needed);
    d.heldBytes = needed;
  }
  // Rows are decoded in order from the strip's first row: the codecs of
  // one-strip plates (fax, LZW, Deflate) cannot start anywhere else. A
  // band above the decoder's place starts its strip again.
  const int64_t stripStart = first - first % stripRows;
  if (d.nextRow > first || d.nextRow < stripStart) d.nextRow = stripStart;
  const std::string fault = DecodeFault([&]() -> tmsize_t {
    for (; d.nextRow < first + rows; ++d.nextRow) {
      uint8_t* row =
          d.nextRow < first ? skippedRow_.data() : out + (d.nextRow - first) * scanlineSize;
      stripRowsDecoded_.fetch_add(1, std::memory_order_relaxed);
      if (TIFFReadScanline(d.tiff, row, static_cast<uint32_t>(d.nextRow),
                           static_cast<uint16_t>(sample)) != 1)
        return -1;
    }
    return 0;
  });
  // A strip libtiff could not read whole, or read in place with zeros for
  // the bytes past the file's new end, fails as a cut read when the file no
  // longer holds the band's strips: cut short since the page was opened,
  // whether the handle was opened before the cut or since.
  const bool cut = (d.inPlace && stream.InPlaceCut(d.inPlace)) ||
                   (!fault.empty() && FileEndsBefore(stream, StripsEnd(firstStrip, lastStrip)));
  if (fault.empty() && !cut) return true;
  // A decoder that failed starts afresh (reading the file, once it was cut
  // under the mapping) at the next band it is asked for.
  TIFFClose(d.tiff);
  d = SStripDecoder();
  if (cut)
    FailCutWhileRead();
  else
    RecordBandError(PageErrorCode::kCorrupt, fault);
  return false;
}

void CTIFFPageBuffer::KeepHeldStripsWithinBudget(int32_t sample, int64_t needed) {
  int64_t held = needed;
  for (size_t i = 0; i < stripDecoders_.size(); ++i)
    if (static_cast<int32_t>(i) != sample) held += stripDecoders_[i].heldBytes;
  while (held > GetBandBudget()) {
    SStripDecoder* oldest = nullptr;
    for (size_t i = 0; i < stripDecoders_.size(); ++i) {
      SStripDecoder& other = stripDecoders_[i];
      if (static_cast<int32_t>(i) != sample && other.heldBytes > 0 &&
          (!oldest || other.lastUse < oldest->lastUse))
        oldest = &other;
    }
    if (!oldest) return;
    held -= oldest->heldBytes;
    TIFFClose(oldest->tiff);
    *oldest = SStripDecoder();
  }
}

bool CTIFFPageBuffer::ReadStripRows(int32_t sample, int64_t first, int64_t rows, uint8_t* out) {
  if (stripRows <= 0) return false;
  for (int64_t row = first; row < first + rows;) {
    const int64_t inStrip = row % stripRows;
    const int64_t n = std::min(first + rows - row, stripRows - inStrip);
    const uint64_t at = TIFFGetStrileOffset(tiff, static_cast<uint32_t>(StripOf(sample, row))) +
                        static_cast<uint64_t>(inStrip * scanlineSize);
    const int64_t bytes = n * scanlineSize;
    if (stream.ReadAt(out, static_cast<int32_t>(bytes), static_cast<int64_t>(at)) != bytes) {
      FailBandRead(*this, stream, at, bytes);
      return false;
    }
    out += bytes;
    row += n;
  }
  return true;
}

template <typename ReadFn>
bool CTIFFPageBuffer::DecodeChecked(ReadFn read) {
  const std::string fault = DecodeFault(read);
  if (fault.empty()) return true;
  RecordBandError(PageErrorCode::kCorrupt, fault);
  return false;
}

bool CTIFFPageBuffer::DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                                     const uint8_t* source, int64_t sourceSize, bool,
                                     int32_t slot) {
  if (!tiff || slot < 0 || static_cast<size_t>(slot) >= emptyState.size() || rows <= 0 ||
      rows > bandHeight)
    return false;
  const int64_t S = scanlineSize;
  const int64_t stride = bitsPerLine / 8;
  // Indices of palette images are decoded aside; other rows go straight to
  // the destination, at the scanline's length, and are spread afterwards.
  uint8_t* decoded = palette ? indexBuffer.data() : destination;
  const uint8_t* samples = decoded;
  if (tiled) {
    const int64_t tileRowBytes = static_cast<int64_t>(TIFFTileRowSize64(tiff));
    const tmsize_t tileSize = static_cast<tmsize_t>(tileBuffer.size());
    for (int64_t c = 0; c < tilesAcross; ++c) {
      std::memset(tileBuffer.data(), 0, tileBuffer.size());
      if (!DecodeChecked([&] {
            return TIFFReadEncodedTile(tiff, static_cast<uint32_t>(slot * tilesAcross + c),
                                       tileBuffer.data(), tileSize);
          }))
        return false;
      const int64_t column = c * tileRowBytes;
      const int64_t n = std::min(tileRowBytes, S - column);
      for (int64_t r = 0; r < rows && n > 0; ++r)
        std::memcpy(decoded + r * S + column, tileBuffer.data() + r * tileRowBytes,
                    static_cast<size_t>(n));
    }
  } else if (stripParts && compressed) {
    if (!DecodeStripRows(SlotSample(slot), SlotFirstRow(slot), rows, decoded)) return false;
  } else if (compressed) {
    const tmsize_t want =
        static_cast<tmsize_t>(TIFFVStripSize64(tiff, static_cast<uint32_t>(rows)));
    if (want <= 0 || want > rows * S) return false;
    if (!DecodeChecked(
            [&] { return TIFFReadEncodedStrip(tiff, static_cast<uint32_t>(slot), decoded, want); }))
      return false;
  } else if (palette) {
    if (sourceSize < rows * S) return false;
    samples = source;
  } else {
    const int64_t n = std::min(sourceSize, rows * S);
    std::memcpy(destination, source, static_cast<size_t>(n));
    std::memset(destination + n, 0, static_cast<size_t>(rows * S - n));
  }

  if (palette) {
    const bool swapRaw = !tiled && !compressed && TIFFIsByteSwapped(tiff);
    for (int64_t r = 0; r < rows; ++r) {
      const uint8_t* in = samples + r * S;
      uint8_t* out = destination + r * stride;
      const uint8_t* indices = paletteBits < 16 ? unpacker.UnpackRow(in) : nullptr;
      for (int32_t x = 0; x < imageWidth; ++x) {
        uint32_t i;
        if (paletteBits == 16) {
          uint16_t v;
          std::memcpy(&v, in + 2 * x, 2);
          i = swapRaw ? static_cast<uint16_t>(v >> 8 | v << 8) : v;
        } else {
          i = indices[x];
        }
        for (int c = 0; c < 3; ++c) *out++ = static_cast<uint8_t>(colorMap[c][i] >> paletteShift);
      }
      std::memset(out, 0, static_cast<size_t>(imageWidth % 4));
    }
    return true;
  }

  // The bits past the width in a row's last byte are not the page's: the
  // fax and other decoders leave them as the band's buffer held them.
  const int64_t rowBits = int64_t{imageWidth} * rasterDepth *
                          (interleavingStyle == InterleavingStyle::kPixel ? channelCount : 1);
  if (rowBits % 8 != 0 && (rowBits + 7) / 8 == S) {
    const auto keep = static_cast<uint8_t>(0xFF << (8 - rowBits % 8));
    for (int64_t r = 0; r < rows; ++r) destination[r * S + S - 1] &= keep;
  }

  if (rowFill > 0)
    for (int64_t r = rows - 1; r >= 0; --r) {
      std::memmove(destination + r * stride, destination + r * S, static_cast<size_t>(S));
      std::memset(destination + r * stride + S, 0, static_cast<size_t>(stride - S));
    }

  std::atomic<uint8_t>& state = emptyState[static_cast<size_t>(slot)];
  if (state.load(std::memory_order_relaxed) == 255) {
    // Stored once found: a reader in between must not take a band that
    // holds data for an empty one.
    uint8_t found = 0;
    for (int64_t i = 0; i < rows * stride; ++i)
      if (destination[i] != 0) {
        found = 1;
        break;
      }
    state.store(found, std::memory_order_relaxed);
    // A part of a compressed strip has no stored bytes to compare.
    if (found == 0 && !hasReference && sourceSize <= 16384 && !(stripParts && compressed)) {
      referenceEmpty.assign(source, source + sourceSize);
      hasReference = true;
    }
  }
  return true;
}
