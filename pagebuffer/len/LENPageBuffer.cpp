/*
 * Reads and writes page files whose lines are stored one by one as run-length codes, optionally
 * deflated. The reader loads the header, derives the page properties from it and then turns the
 * line table into the offsets and sizes that ReadBand uses; DecompressBand expands one line. When
 * writing, the source's header is copied, lines go out in order while their offsets and an
 * optional MD5 sum build up, and Finish adds the table and trailing blocks. The header goes out
 * last, since only then are its offsets known.
 */
#include "pagebuffer/len/LENPageBuffer.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/Memory.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "pagebuffer/len/LENCodec.h"
#include "pagebuffer/writer/PageFileInput.h"

namespace {

float WordAsFloat(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

// Swaps every header word except the marker and the format tag, which keep
// their file form in both directions.
void SwapHeader(uint32_t* header) {
  for (int i = 0; i < 64; ++i)
    if (i != LENWord::kMarker && i != LENWord::kFormatTag) header[i] = ByteSwap32(header[i]);
}

// Line data may reach up to 2 GiB: the file's offsets are signed 32-bit.
constexpr int64_t kMaxFileOffset = 0x7FFFFFFF;

}  // namespace

// ---- Reader ----

CLENPageBuffer::CLENPageBuffer() = default;

CLENPageBuffer::~CLENPageBuffer() {
  delete[] lineSizes;
  delete[] lineOffsets;
  FreeBlock(inflateBuffer);
  file.CloseIfOpen();
}

CPageBufferWriter* CLENPageBuffer::NewWriter() {
  return new (std::nothrow) CLENPageBufferWriter();
}

CPageBuffer* CLENPageBuffer::NewPageBuffer() {
  return new (std::nothrow) CLENPageBuffer();
}

// Gives 0 for a blank line, for a slot outside the table and when no table has been read, so a
// caller cannot tell these apart.
int64_t CLENPageBuffer::GetBandSize(int32_t slot) {
  if (!lineSizes || slot < 0 || slot >= lineCount) return 0;
  return lineSizes[slot];
}

bool CLENPageBuffer::IsBandCompressed(int32_t slot) {
  return GetBandSize(slot) != 0;
}

bool CLENPageBuffer::ReadBand(int32_t slot, void* destination, int64_t size) {
  if (!lineSizes || slot < 0 || slot >= lineCount || size < lineSizes[slot]) return false;
  return ReadPageBand(*this, file, lineOffsets[slot], destination, lineSizes[slot]);
}

bool CLENPageBuffer::DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                                    const uint8_t* source, int64_t sourceSize, bool, int32_t slot) {
  if (rows != 1 || bitsPerLine <= 0 || bitsPerLine % 32 != 0 || bitsPerLine > INT32_MAX ||
      sourceSize <= 0)
    return false;
  const uint32_t coding = header[LENWord::kCoding];
  const uint8_t* codes = source;
  int64_t codeBytes = sourceSize;
  if (LENHasZlib(coding)) {
    // A line's codes take at most two bytes per pixel and the terminator,
    // and zlib expands its input at most about 1032 times: the buffer grows
    // to what this line can need, never to what the header's width claims.
    int64_t need = 2 * bitsPerLine + 8192;
    // The smaller bound wins: 9600 pixels allow 27392 bytes, but with 20 bytes of input the need
    // is cut to 20704.
    if (need > 1032 * sourceSize + 64) need = 1032 * sourceSize + 64;
    // The buffer is kept from line to line and only grows, so one reader must not inflate two
    // lines at once. Its old contents are not needed and are freed first; a failed allocation sets
    // the capacity to 0, so the next line tries again instead of using a null buffer.
    if (need > inflateCapacity) {
      FreeBlock(inflateBuffer);
      inflateBuffer = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(need)));
      inflateCapacity = inflateBuffer ? need : 0;
      if (!inflateBuffer) return false;
    }
    uLongf inflated = static_cast<uLongf>(inflateCapacity);
    const int result = uncompress(inflateBuffer, &inflated, source, static_cast<uLong>(sourceSize));
    if (result == Z_BUF_ERROR) {
      RecordBandError(PageErrorCode::kCorrupt, "Corrupt Image (line " + std::to_string(slot) +
                                                   " inflates to more than its width holds).");
      return false;
    }
    if (result != Z_OK) {
      RecordBandError(PageErrorCode::kCorrupt,
                      "Corrupt Image (line " + std::to_string(slot) + " does not inflate).");
      return false;
    }
    codes = inflateBuffer;
    codeBytes = static_cast<int64_t>(inflated);
  }
  if (DecodeLENRow(codes, codeBytes, reinterpret_cast<uint32_t*>(destination),
                   static_cast<int32_t>(bitsPerLine), LENCodeWidth(coding)))
    return true;
  // Recorded, not shown, as the other failures of a line: lines fail one
  // by one, and whoever draws says once that the drawing failed.
  RecordBandError(PageErrorCode::kCorrupt,
                  "Corrupt Image (line " + std::to_string(slot) + " does not decode).");
  return false;
}

// Fills the header, and the secondary block and MD5 record if the file has them. ParseHeader and
// ReadBandTable work from these words, so this has to succeed first.
bool CLENPageBuffer::ReadHeader() {
  uint8_t raw[kLENHeaderBytes];
  if (!ReadPageBytes(*this, file, 0, raw, kLENHeaderBytes, "Corrupt Image (LFH error)."))
    return false;
  std::memcpy(header, raw, sizeof header);
  // A marker that reads as 0x78563412 means that the file has the other byte order. Marker and tag
  // are not swapped, which is why the checks below accept both byte orders of each.
  if (header[LENWord::kMarker] == 0x78563412u) SwapHeader(header);
  const uint32_t tag = header[LENWord::kFormatTag];
  if (tag != 0x004C5342u && tag != 0x42534C00u)
    return Fail(PageErrorCode::kUnsupported, "Unknown image type (lsb).") && false;
  const uint32_t marker = header[LENWord::kMarker];
  if (marker != kLENMarker && marker != 0x78563412u)
    return Fail(PageErrorCode::kUnsupported, "Unknown image type (s123).") && false;
  const bool bigEndian = LENBigEndian(header);

  if (header[LENWord::kSecondary] != 0 &&
      !ReadPageBytes(*this, file, header[LENWord::kSecondary], secondaryHeader, 256,
                     "Corrupt Image (LFH Offset Read error)."))
    return false;

  uint32_t& authOffset = header[LENWord::kAuthOffset];
  uint32_t& authCount = header[LENWord::kAuthCount];
  if (authOffset == 0) return true;
  if (static_cast<int32_t>(authCount) <= 0) {
    authOffset = 0;
    authCount = 0;
    return true;
  }
  // Each block takes at least its length word and the chain only moves
  // forward, so reads past the file's end stop even a chain that claims
  // billions of blocks.
  const int64_t fileSize = file.GetSize();
  int64_t at = authOffset;
  for (int32_t b = 0; b < static_cast<int32_t>(authCount); ++b) {
    if (fileSize >= 0 && at + 4 > fileSize) break;
    uint8_t lengthBytes[4];
    if (!ReadPageBytes(*this, file, at, lengthBytes, 4, "Corrupt Image (Auth Length Read error)."))
      return false;
    uint32_t length;
    std::memcpy(&length, lengthBytes, 4);
    // The length is converted only for walking the chain. The record keeps the length word as
    // stored, so it can be written back unchanged.
    const uint32_t hostLength = bigEndian ? ByteSwap32(length) : length;
    if (hostLength == kLENAuthBodyBytes) {
      uint8_t body[kLENAuthBodyBytes];
      if (!ReadPageBytes(*this, file, at + 4, body, kLENAuthBodyBytes,
                         "Corrupt Image (Auth Block Read error)."))
        return false;
      if (std::memcmp(body, "MD5", 4) == 0) {
        authCount = 1;
        std::memcpy(authRecord, lengthBytes, 4);
        std::memcpy(authRecord + 4, body, kLENAuthBodyBytes);
        return true;
      }
    }
    at += 4 + int64_t{hostLength};
  }
  // The chain held no MD5 block. Clearing the offset also makes a writer that copies this header
  // leave out the digest and its record.
  authOffset = 0;
  authCount = 0;
  return true;
}

bool CLENPageBuffer::ParseHeader() {
  headerVersion = 20;
  highByteFirst = false;
  offsetsFirst = false;
  deviceName = TranslateText("LEN Device");
  jobName = TranslateText("noname");
  pageSide.clear();
  pageSetup.clear();
  jobNumber = 1;
  pageNumber = 1;
  copies = 0;

  // A line pitch of 0 (or one that is not a number) gives no vertical
  // resolution; the file is refused rather than dividing by it.
  const double density = WordAsFloat(header[LENWord::kDensity]);
  const double pitch = WordAsFloat(header[LENWord::kLinePitch]);
  // The negated comparison also catches a pitch that is not a number. Both values are scaled by
  // 254: a density of 40 and a pitch of 0.025 each give about 10160.
  if (!(pitch > 0) || !SplitResolution(density * 254.0, xResolution, xResolutionFraction) ||
      !SplitResolution(1.0 / pitch * 25.4 * 10.0, yResolution, yResolutionFraction))
    return Fail(PageErrorCode::kCorrupt, "Corrupt LEN file (resolution).") && false;

  rasterDepth = 1;
  channelCount = 1;
  colorantFamily = ColorantFamily::kCMYK;
  interleavingStyle = InterleavingStyle::kSingle;
  imageNegate = false;
  imageHeight = static_cast<int32_t>(header[LENWord::kHeight]);
  imageWidth = static_cast<int32_t>(header[LENWord::kWidth]);
  const uint32_t coding = header[LENWord::kCoding];
  switch (coding) {
    case 2:
      bandCodingIndicator = BandCoding::kLEN2;
      break;
    case 1:
      bandCodingIndicator = BandCoding::kLEN1;
      break;
    case 66:
      bandCodingIndicator = BandCoding::kLEN2F;
      break;
    case 65:
      bandCodingIndicator = BandCoding::kLEN1F;
      break;
    default:
      break;
  }
  // Header values of 0x80000000 and above turn negative in the casts and are refused here.
  if (imageHeight < 0 || imageWidth < 0)
    return Fail(PageErrorCode::kCorrupt, "Corrupt LEN file (width/height).") && false;

  // The secondary block must start right after the line table with its four bytes per line: a
  // table at 5000 for 100 lines puts it at 5400. Finish writes the same layout.
  const uint32_t secondary = header[LENWord::kSecondary];
  if (secondary != 0 &&
      (static_cast<int64_t>(secondary) - static_cast<int64_t>(header[LENWord::kLineTable])) / 4 !=
          imageHeight)
    return Fail(PageErrorCode::kCorrupt, "Corrupt LEN file (tables).") && false;
  bandHeight = 1;
  if (coding != 1 && coding != 2 && coding != 65 && coding != 66)
    return Fail(PageErrorCode::kUnsupported, "Unknown LEN compression format.") && false;

  bool ok = CreateColorants() && colorants[0].SetName("Black");
  if (ok) {
    SSeparationColor black;
    colorants[0].displayColor = black;
    colorants[0].alternateColor = black;
  }
  BuildPGBHeader();
  return ok;
}

// Needs imageHeight from ParseHeader. The old table goes first and lineCount stays 0 until the new
// one is complete, so after a failure GetBandSize gives 0 and ReadBand refuses every slot.
bool CLENPageBuffer::ReadBandTable() {
  delete[] lineSizes;
  delete[] lineOffsets;
  lineSizes = nullptr;
  lineOffsets = nullptr;
  lineCount = 0;
  const int64_t n = imageHeight;
  const int64_t tableOffset = header[LENWord::kLineTable];
  // The table must lie inside the file before anything is allocated for it.
  const int64_t fileSize = file.GetSize();
  if (n <= 0 || fileSize < 0 || tableOffset + 4 * n > fileSize) {
    Fail(PageErrorCode::kRead, "File read error.");
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (LFH Read error).") && false;
  }
  uint32_t* table = new (std::nothrow) uint32_t[static_cast<size_t>(n)];
  lineSizes = new (std::nothrow) int32_t[static_cast<size_t>(n)];
  lineOffsets = new (std::nothrow) int64_t[static_cast<size_t>(n)];
  if (!table || !lineSizes || !lineOffsets) {
    delete[] table;
    return Fail(PageErrorCode::kMemory, "Memory exhaustion error", false) && false;
  }
  if (!ReadPageBytes(*this, file, tableOffset, table, 4 * n, "Corrupt Image (LFH Read error).")) {
    delete[] table;
    return false;
  }
  const bool bigEndian = LENBigEndian(header);
  // Sizes come from the neighbouring offsets, so the offsets must ascend
  // inside the data area, between the header and the table.
  int64_t next = tableOffset;
  bool ok = true;
  // Going from the last line back, each line ends where the next stored one starts, and the last
  // stored one ends at the table. 0xFFFFFFFF marks a line without data and leaves `next` alone.
  // With the table at 5000, entries of 4450, 0xFFFFFFFF and 4700 give sizes of 250, 0 and 300.
  for (int64_t i = n - 1; i >= 0; --i) {
    const uint32_t word = bigEndian ? ByteSwap32(table[i]) : table[i];
    if (word == 0xFFFFFFFFu) {
      lineSizes[i] = 0;
      lineOffsets[i] = 0;
      continue;
    }
    const int64_t offset = word;
    if (offset < kLENHeaderBytes || offset > next) {
      ok = false;
      break;
    }
    lineSizes[i] = static_cast<int32_t>(next - offset);
    lineOffsets[i] = offset;
    next = offset;
  }
  delete[] table;
  if (!ok) return Fail(PageErrorCode::kCorrupt, "Corrupt LEN file (tables).") && false;
  lineCount = static_cast<int32_t>(n);
  return true;
}

// The header comes out in host order except for marker and tag, while the auth record still has
// its length word in file order. SetHeader expects this same form.
bool CLENPageBuffer::GetNativeHeader(uint32_t out[64], uint8_t secondary[256],
                                     uint8_t auth[220]) const {
  std::memcpy(out, header, sizeof header);
  std::memcpy(secondary, secondaryHeader, sizeof secondaryHeader);
  std::memcpy(auth, authRecord, sizeof authRecord);
  return true;
}

// ---- File writer ----

CLENFileWriter::~CLENFileWriter() {
  delete[] lineSizes;
  delete[] lineOffsets;
  FreeBlock(changeList);
  FreeBlock(packedRow);
  FreeBlock(codeBuffer);
  FreeBlock(zlibBuffer);
}

bool CLENFileWriter::Open(const char* path, int32_t lineWidth, int32_t lines) {
  if (lineWidth < 0 || lines < 0) return false;
  if (!output.Create(path)) return false;
  width = lineWidth;
  lineCount = lines;
  nextLine = 0;
  dataEnd = kLENHeaderBytes;
  headerSet = false;
  const int64_t words = (int64_t{width} + 31) / 32;
  // Codes need at most two bytes per pixel and a two-byte end code, so this leaves ample room,
  // also for the little that zlib adds to data it cannot shrink.
  codeCapacity = 8 * int64_t{width} + 8192;
  delete[] lineSizes;
  delete[] lineOffsets;
  // The arrays must start as zeros: a line that is never written keeps size 0, and Finish then
  // lists it as blank.
  lineSizes = new (std::nothrow) uint32_t[static_cast<size_t>(lines) + 1]();
  lineOffsets = new (std::nothrow) int64_t[static_cast<size_t>(lines) + 1]();
  changeList =
      static_cast<int32_t*>(AllocateBlock(static_cast<uint64_t>(ChangeListCapacity(words)) * 4));
  packedRow = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(words) * 4 + 4));
  codeBuffer = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(codeCapacity) + 1));
  zlibBuffer = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(codeCapacity) + 1));
  MD5Init(digest);
  return lineSizes && lineOffsets && changeList && packedRow && codeBuffer && zlibBuffer;
}

bool CLENFileWriter::SetHeader(const uint32_t source[64], const uint8_t secondary[256],
                               const uint8_t auth[220]) {
  if (!output.IsOpen()) return false;
  std::memcpy(header, source, sizeof header);
  std::memcpy(secondaryHeader, secondary, sizeof secondaryHeader);
  std::memcpy(authRecord, auth, sizeof authRecord);
  headerSet = true;
  // This copy only holds the place at the start of the file. Its offsets are still the source's;
  // Finish writes the header again with the real ones. Until then a nonzero secondary or auth
  // offset serves as the sign that the block is wanted.
  uint32_t placeholder[64];
  std::memcpy(placeholder, header, sizeof placeholder);
  if (LENBigEndian(header)) SwapHeader(placeholder);
  return output.WriteAt(0, placeholder, sizeof placeholder);
}

bool CLENFileWriter::WriteLine(int32_t line, const uint32_t* row) {
  // Line offsets follow from the running end of the data, so lines must come
  // in order: a gap or a repeat would misplace every later line.
  if (!output.IsOpen() || !headerSet || line != nextLine || line >= lineCount) return false;
  const int64_t words = (int64_t{width} + 31) / 32;
  // The digest covers the inverted pixels as bytes, top byte of each word first, and not the
  // stored codes. It is updated before the line is coded, so blank lines count too.
  if (header[LENWord::kAuthOffset] != 0) {
    const int64_t bytes = (int64_t{width} + 7) / 8;
    for (int64_t w = 0; w < words; ++w) {
      const uint32_t v = ~row[w];
      packedRow[4 * w] = static_cast<uint8_t>(v >> 24);
      packedRow[4 * w + 1] = static_cast<uint8_t>(v >> 16);
      packedRow[4 * w + 2] = static_cast<uint8_t>(v >> 8);
      packedRow[4 * w + 3] = static_cast<uint8_t>(v);
    }
    // Padding after the last pixel is cleared, or its inverted bits would enter the digest. With a
    // width of 20 the third byte is masked with 0xFF00 >> 4, cut to 0xF0.
    if (width % 8 != 0) packedRow[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> (width % 8));
    MD5Update(digest, packedRow, bytes);
  }
  const uint32_t coding = header[LENWord::kCoding];
  int64_t size =
      EncodeLENRow(codeBuffer, codeCapacity, row, width, changeList, LENCodeWidth(coding));
  if (size < 0) return false;
  const uint8_t* stored = codeBuffer;
  // A blank line must keep its size of 0, by which Finish knows it; compressing nothing would
  // still produce bytes.
  if (size > 0 && LENHasZlib(coding)) {
    uLongf packed = static_cast<uLongf>(codeCapacity);
    if (compress2(zlibBuffer, &packed, codeBuffer, static_cast<uLong>(size), 9) != Z_OK)
      return false;
    size = static_cast<int64_t>(packed);
    stored = zlibBuffer;
  }
  if (dataEnd + size > kMaxFileOffset) return false;
  lineOffsets[line] = dataEnd;
  lineSizes[line] = static_cast<uint32_t>(size);
  ++nextLine;
  if (size == 0) return true;
  dataEnd += size;
  return output.WriteAt(lineOffsets[line], stored, size);
}

// Puts the table right after the last line, then the secondary block and the auth record where the
// header asks for them, and stores each real offset in the header as it goes.
bool CLENFileWriter::Finish() {
  if (!output.IsOpen() || !headerSet) return false;
  const bool bigEndian = LENBigEndian(header);
  uint32_t* table = new (std::nothrow) uint32_t[static_cast<size_t>(lineCount) + 1];
  if (!table) return false;
  for (int32_t i = 0; i < lineCount; ++i) {
    const uint32_t word = lineSizes[i] != 0 ? static_cast<uint32_t>(lineOffsets[i]) : 0xFFFFFFFFu;
    table[i] = bigEndian ? ByteSwap32(word) : word;
  }
  int64_t at = dataEnd;
  const int64_t tableBytes = 4 * int64_t{lineCount};
  bool ok = at + tableBytes + 512 + kLENAuthRecordBytes <= kMaxFileOffset &&
            output.WriteAt(at, table, tableBytes);
  delete[] table;
  header[LENWord::kLineTable] = static_cast<uint32_t>(at);
  at += tableBytes;
  if (ok && header[LENWord::kSecondary] != 0) {
    header[LENWord::kSecondary] = static_cast<uint32_t>(at);
    ok = output.WriteAt(at, secondaryHeader, 256);
    at += 256;
  }
  if (ok && header[LENWord::kAuthOffset] != 0) {
    uint8_t sum[16];
    MD5Final(digest, sum);
    // The sum fills the last 16 bytes of the 220-byte record: past the length word of 4 bytes and
    // 200 bytes into the body.
    std::memcpy(authRecord + 4 + 200, sum, 16);
    header[LENWord::kAuthOffset] = static_cast<uint32_t>(at);
    ok = output.WriteAt(at, authRecord, kLENAuthRecordBytes);
  }
  uint32_t final[64];
  std::memcpy(final, header, sizeof final);
  if (bigEndian) SwapHeader(final);
  // If anything before this failed, the first header stays in the file. The close below is still
  // done, and its failure also makes the result false.
  ok = ok && output.WriteAt(0, final, sizeof final);
  const bool closed = output.Close();
  return ok && closed;
}

// ---- Page buffer writer ----

bool CLENPageBufferWriter::Open(int32_t, const char* path, const char*, CPageBuffer* source) {
  // The native header is taken over from the source, so only a source of this same format will do.
  auto* len = dynamic_cast<CLENPageBuffer*>(source);
  if (!len) return false;
  const int32_t w = width == -1 ? source->GetWidth(true) : width;
  const int32_t h = height == -1 ? source->GetHeight(true) : height;
  writer.output.showErrors = showErrors;
  if (!writer.Open(path, w, h)) return false;
  uint32_t header[64];
  uint8_t secondary[256];
  uint8_t auth[kLENAuthRecordBytes];
  len->GetNativeHeader(header, secondary, auth);
  // The header must state the size the lines are written with, which can differ from the source's.
  header[LENWord::kWidth] = static_cast<uint32_t>(w);
  header[LENWord::kHeight] = static_cast<uint32_t>(h);
  return writer.SetHeader(header, secondary, auth);
}

// `slot` is the line number, and WriteLine accepts lines only in order from 0. A row must hold
// whole 32-bit words in host order, so 33 pixels take 8 bytes.
bool CLENPageBufferWriter::WriteBand(int32_t slot, const uint8_t* rows, int32_t, int32_t rowCount,
                                     int32_t, int32_t) {
  if (rowCount != 1 || !rows) return false;
  if (reinterpret_cast<uintptr_t>(rows) % 4 == 0)
    return writer.WriteLine(slot, reinterpret_cast<const uint32_t*>(rows));
  // Rows not on a word boundary are copied to one that is.
  const int64_t words = (int64_t{writer.width} + 31) / 32;
  uint32_t* aligned = new (std::nothrow) uint32_t[static_cast<size_t>(words) + 1];
  if (!aligned) return false;
  std::memcpy(aligned, rows, static_cast<size_t>(words) * 4);
  const bool ok = writer.WriteLine(slot, aligned);
  delete[] aligned;
  return ok;
}

// Until this call the file has no line table, and its header still carries the source's offsets.
bool CLENPageBufferWriter::Close() {
  return writer.Finish();
}
