/*
 * Writes one page back as a TIFF file shaped after its open TIFF source. Open creates the file,
 * settles its size and its strips or tiles, and sets the tags in ascending order, copying them
 * with CopyTag except for a few it replaces. WriteBand then hands rows to libtiff as scanlines or
 * cut into tiles, numbered by running counters, so bands must arrive in page order, plane after
 * plane. Close writes the directory and lets go of the handle.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"

namespace {

// The tags libtiff keeps in fixed directory fields; every other tag it has
// read is listed by TIFFGetTagListEntry. Offsets and byte counts of strips
// and tiles and sub-directories are the writer's own and never copied.
constexpr uint32_t kFixedTags[] = {
    254, 255, 256, 257, 258, 259, 262, 263, 266, 274, 277, 278,   280,   281,   282,  283,
    284, 286, 287, 292, 293, 296, 297, 301, 317, 318, 319, 320,   321,   322,   323,  332,
    333, 334, 336, 338, 339, 340, 341, 529, 530, 531, 532, 32995, 32996, 32997, 32998};

// 273 and 279 locate the strips, 324 and 325 the tiles, 330 the sub-directories. Copied, they
// would point at places in the source file; libtiff works out the strip and tile entries of the
// output as data is written.
bool Skipped(uint32_t tag) {
  return tag == 273 || tag == 279 || tag == 324 || tag == 325 || tag == 330;
}

// Copies one tag by its definition; false when its type cannot be copied.
bool CopyTag(TIFF* in, TIFF* out, uint32_t tag) {
  // True also means there was nothing to copy: the input does not define the tag or holds no value
  // for it. False makes Open fail.
  const TIFFField* field = TIFFFieldWithTag(in, tag);
  if (!field) return true;
  if (!TIFFFieldWithTag(out, tag)) {
    // A tag this handle does not know (read as an anonymous field) is
    // declared for the output as the input declared it.
    TIFFFieldInfo info = {static_cast<ttag_t>(tag),
                          static_cast<short>(TIFFFieldReadCount(field)),
                          static_cast<short>(TIFFFieldWriteCount(field)),
                          TIFFFieldDataType(field),
                          FIELD_CUSTOM,
                          1,
                          static_cast<unsigned char>(TIFFFieldPassCount(field)),
                          const_cast<char*>(TIFFFieldName(field))};
    // A tag that cannot be declared is left out of the copy instead of failing it.
    if (TIFFMergeFieldInfo(out, &info, 1) != 0) return true;
  }
  // TIFFGetField and TIFFSetField are variadic, so each case must pass exactly the number and
  // types of arguments libtiff expects for its tags; the compiler cannot check them.
  switch (tag) {
    case TIFFTAG_PAGENUMBER:
    case TIFFTAG_HALFTONEHINTS:
    case TIFFTAG_DOTRANGE:
    case TIFFTAG_YCBCRSUBSAMPLING: {
      uint16_t a = 0, b = 0;
      if (TIFFGetField(in, tag, &a, &b) != 1) return true;
      return TIFFSetField(out, tag, a, b) == 1;
    }
    case TIFFTAG_TRANSFERFUNCTION:
    case TIFFTAG_COLORMAP: {
      uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
      if (TIFFGetField(in, tag, &r, &g, &b) != 1) return true;
      return TIFFSetField(out, tag, r, g, b) == 1;
    }
    // libtiff passes one value for all samples here, although the read count of these fields is
    // not 1. Without this case they would reach the array path at the end and be read as a
    // pointer.
    case TIFFTAG_BITSPERSAMPLE:
    case TIFFTAG_MINSAMPLEVALUE:
    case TIFFTAG_MAXSAMPLEVALUE:
    case TIFFTAG_SAMPLEFORMAT: {
      uint16_t v = 0;
      if (TIFFGetField(in, tag, &v) != 1) return true;
      return TIFFSetField(out, tag, v) == 1;
    }
    case TIFFTAG_SMINSAMPLEVALUE:
    case TIFFTAG_SMAXSAMPLEVALUE: {
      double v = 0;
      if (TIFFGetField(in, tag, &v) != 1) return true;
      return TIFFSetField(out, tag, v) == 1;
    }
    default:
      break;
  }
  const TIFFDataType type = TIFFFieldDataType(field);
  if (type == TIFF_ASCII) {
    char* text = nullptr;
    if (TIFFGetField(in, tag, &text) != 1 || !text) return true;
    return TIFFSetField(out, tag, text) == 1;
  }
  if (TIFFFieldPassCount(field)) {
    void* values = nullptr;
    // The count is a uint32_t or a uint16_t depending on the field, and libtiff writes through the
    // pointer with that width, so the variable has to match.
    if (TIFFFieldSetGetCountSize(field) == 4) {
      uint32_t count = 0;
      if (TIFFGetField(in, tag, &count, &values) != 1) return true;
      return TIFFSetField(out, tag, count, values) == 1;
    }
    uint16_t count = 0;
    if (TIFFGetField(in, tag, &count, &values) != 1) return true;
    return TIFFSetField(out, tag, count, values) == 1;
  }
  if (TIFFFieldReadCount(field) == 1) {
    switch (type) {
      case TIFF_BYTE:
      case TIFF_UNDEFINED: {
        uint8_t v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      case TIFF_SBYTE: {
        int8_t v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      case TIFF_SHORT: {
        uint16_t v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      case TIFF_SSHORT: {
        int16_t v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      case TIFF_LONG:
      case TIFF_IFD: {
        uint32_t v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      case TIFF_SLONG: {
        int32_t v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      case TIFF_RATIONAL:
      case TIFF_SRATIONAL:
      case TIFF_FLOAT: {
        // Such a field is handed over as a float or a double, and a size of 8 says double. The
        // float goes back out as a double because that is what a variadic call turns it into.
        if (TIFFFieldSetGetSize(field) == 8) {
          double v = 0;
          if (TIFFGetField(in, tag, &v) != 1) return true;
          return TIFFSetField(out, tag, v) == 1;
        }
        float v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, static_cast<double>(v)) == 1;
      }
      case TIFF_DOUBLE: {
        double v = 0;
        if (TIFFGetField(in, tag, &v) != 1) return true;
        return TIFFSetField(out, tag, v) == 1;
      }
      default:
        return false;
    }
  }
  // A fixed count of values: an array.
  void* values = nullptr;
  // Both handles know the number of values, so no count is passed. The array stays the input
  // handle's and is not freed here.
  if (TIFFGetField(in, tag, &values) != 1) return true;
  return TIFFSetField(out, tag, values) == 1;
}

}  // namespace

// Covers a writer whose Close was not reached, including one whose Open failed after the handle
// was opened. No result is reported from here.
CTIFFPageBufferWriter::~CTIFFPageBufferWriter() {
  if (tiff) TIFFClose(tiff);
}

bool CTIFFPageBufferWriter::Open(int32_t, const char* path, const char* name, CPageBuffer* source) {
  auto* page = dynamic_cast<CTIFFPageBuffer*>(source);
  // Checked before anything is created, so a source of another kind or a palette image leaves the
  // disk untouched.
  if (!page || page->palette || !page->tiff) return false;
  path_ = path ? path : "";
  int err = 0;
  if (!CreateFile(path, &err))
    return Fail(PageErrorCode::kCreate, FileFaultMessage("File open error", err), path, false);
  // Registration only reaches handles opened afterwards, so it has to come before the output is
  // opened.
  InstallTIFFTagExtender(jobNameTag);
  errno = 0;
  tiff = OpenTIFFFile(path, "w");
  if (!tiff) {
    char spelled[256];
    if (GetFileSystemName(path, spelled, sizeof spelled)) tiff = OpenTIFFFile(spelled, "w");
  }
  if (!tiff)
    return Fail(PageErrorCode::kCreate, FileFaultMessage("File open error", errno ? errno : EIO),
                path, false);
  TIFF* in = page->tiff;
  tiled = page->tiled;
  if (tiled) {
    tileWidth = page->tileWidth;
    tileLength = page->tileLength;
    tileBuffer.assign(page->tileBuffer.size(), 0);
  }
  const int32_t w = width != -1 ? width : source->GetWidth(true);
  const int32_t h = height != -1 ? height : source->GetHeight(true);
  const int32_t rows = bandHeight != -1 ? bandHeight : source->bandHeight;
  if (w <= 0 || h <= 0 || rows <= 0) return false;
  // The strips of the output: the writer's band height when one is set,
  // else the source's strips as stored (its bands may be chopped shorter).
  const uint32_t rowsPerStrip = bandHeight != -1 || page->storedRowsPerStrip == 0
                                    ? static_cast<uint32_t>(rows)
                                    : page->storedRowsPerStrip;
  outputHeight = h;
  // Counted from the bands WriteBand receives, not from the strips of the file, and rounded up:
  // 1000 rows in bands of 256 give 4 bands for each channel. The 64-bit sum keeps a height near
  // the limit from overflowing.
  bandsPerChannel = static_cast<int32_t>((int64_t{h} + rows - 1) / rows);
  nextScanline = 0;
  nextTile = 0;

  // The job name takes the separation's short suffix.
  uint32_t renamedTag = 0;
  char renamed[256] = {};
  // The first of these tags that holds text decides, even when its text is not renamed; later ones
  // are then copied unchanged. The type test comes before TIFFGetField because only a text tag
  // fills a char pointer.
  for (uint32_t tag : {jobNameTag, kTIFFTagJobName, 269u, 285u}) {
    char* text = nullptr;
    if (tag == 0 || !TIFFFieldWithTag(in, tag) ||
        TIFFFieldDataType(TIFFFieldWithTag(in, tag)) != TIFF_ASCII ||
        TIFFGetField(in, tag, &text) != 1 || !text)
      continue;
    if (std::strlen(text) > 4 && name && AbbreviateColorantSuffix(text, name, renamed))
      renamedTag = tag;
    break;
  }

  std::vector<uint32_t> tags(std::begin(kFixedTags), std::end(kFixedTags));
  for (int i = 0, n = TIFFGetTagListCount(in); i < n; ++i)
    tags.push_back(TIFFGetTagListEntry(in, i));
  // Ascending order also puts tags before those that depend on them: Compression (259) makes
  // libtiff define the codec's own tags, such as 292 or 317, on the output, and BitsPerSample
  // (258) and SamplesPerPixel (277) are known before TransferFunction (301). Duplicates must be
  // adjacent for unique to drop them.
  std::sort(tags.begin(), tags.end());
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  for (uint32_t tag : tags) {
    if (Skipped(tag)) continue;
    bool ok;
    if (tag == TIFFTAG_IMAGEWIDTH) {
      ok = TIFFSetField(tiff, tag, static_cast<uint32_t>(w)) == 1;
    } else if (tag == TIFFTAG_IMAGELENGTH) {
      ok = TIFFSetField(tiff, tag, static_cast<uint32_t>(h)) == 1;
    } else if (tag == TIFFTAG_ROWSPERSTRIP) {
      // Tiled output has no RowsPerStrip, so the tag counts as done without being set.
      ok = tiled || TIFFSetField(tiff, tag, rowsPerStrip) == 1;
    } else if (tag == TIFFTAG_IMAGEDESCRIPTION && name) {
      ok = TIFFSetField(tiff, tag, name) == 1;
    } else if (tag == renamedTag && renamedTag != 0) {
      ok = TIFFSetField(tiff, tag, renamed) == 1;
    } else {
      ok = CopyTag(in, tiff, tag);
    }
    if (!ok) return false;
  }
  if (!tiled && TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip) != 1) return false;
  // The tile size has to be the one WriteBand counts its columns and sizes its buffer by.
  if (tiled && TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileWidth) != 1) return false;
  if (tiled && TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileLength) != 1) return false;
  return true;
}

bool CTIFFPageBufferWriter::WriteBand(int32_t slot, const uint8_t* rows, int32_t rowWidth,
                                      int32_t rowCount, int32_t depth, int32_t packingUnit) {
  if (!tiff || !rows || rowCount <= 0 || slot < 0) return false;
  const int64_t stride = PaddedRowBytes(rowWidth, depth, packingUnit);
  // Slots run through one channel after another: with 4 bands per channel, slot 5 belongs to
  // channel 1. The slot picks only the plane; the row comes from nextScanline.
  const uint16_t channel = static_cast<uint16_t>(bandsPerChannel > 0 ? slot / bandsPerChannel : 0);
  if (!tiled) {
    // Scanlines are numbered within each plane: the count starts again at 0
    // when a plane's last row has been written.
    uint32_t row = nextScanline;
    errno = 0;
    for (int32_t r = 0; r < rowCount; ++r, ++row)
      if (TIFFWriteScanline(tiff, const_cast<uint8_t*>(rows + r * stride), row, channel) <= 0)
        return FailWrite();
    nextScanline = row >= static_cast<uint32_t>(outputHeight) ? 0 : row;
    return true;
  }
  const int64_t scanline = static_cast<int64_t>(TIFFScanlineSize64(tiff));
  const int64_t tileRowBytes = static_cast<int64_t>(TIFFTileRowSize64(tiff));
  // Rounded up, so a last tile that is only partly covered counts: 1000 pixels in tiles of 256
  // need 4.
  const int64_t across = (int64_t{rowWidth} + tileWidth - 1) / tileWidth;
  if (tileRowBytes <= 0 || static_cast<int64_t>(tileBuffer.size()) < tileRowBytes * tileLength)
    return false;
  for (int64_t c = 0; c < across; ++c) {
    // A short band does not fill the tile, and without clearing, the rows below it would still
    // hold the previous contents.
    if (static_cast<uint32_t>(rowCount) < tileLength)
      std::fill(tileBuffer.begin(), tileBuffer.end(), 0);
    const int64_t column = c * tileRowBytes;
    // The last column takes only what is left of the row. At 8 bits and one sample, 1000 pixels in
    // tiles of 256 leave 232 bytes from byte 768 on, and the other 24 are zeroed.
    const int64_t n = std::min(tileRowBytes, scanline - column);
    for (int32_t r = 0; r < rowCount && r < static_cast<int32_t>(tileLength); ++r) {
      uint8_t* out = tileBuffer.data() + r * tileRowBytes;
      std::memcpy(out, rows + r * stride + column, static_cast<size_t>(n));
      std::memset(out + n, 0, static_cast<size_t>(tileRowBytes - n));
    }
    errno = 0;
    // Tiles are numbered across, then down, then on into the next plane, so the counter is not
    // reset between planes and the slot plays no part.
    if (TIFFWriteEncodedTile(tiff, nextTile++, tileBuffer.data(),
                             static_cast<tmsize_t>(tileBuffer.size())) <= 0)
      return FailWrite();
  }
  return true;
}

bool CTIFFPageBufferWriter::Close() {
  if (!tiff) return false;
  errno = 0;
  const bool ok = TIFFWriteDirectory(tiff) == 1;
  // Saved because TIFFClose may change errno before FailWrite reads it.
  const int err = errno;
  TIFFClose(tiff);
  tiff = nullptr;
  if (!ok) {
    errno = err;
    return FailWrite();
  }
  return true;
}

bool CTIFFPageBufferWriter::FailWrite() {
  // libtiff's writes leave the system's errno; its own refusals none.
  return Fail(PageErrorCode::kWrite, FileFaultMessage("File write error", errno ? errno : EIO),
              path_.c_str(), false);
}
