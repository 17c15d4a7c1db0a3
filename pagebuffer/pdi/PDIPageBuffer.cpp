/*
 * Reads and writes page files made of a fixed-size text header and uncompressed 1-bit lines. For
 * reading, ReadHeader loads and checks the header bytes, ParseHeader turns their decimal fields
 * into the page geometry, and ReadBandTable derives the line sizes that GetBandSize and ReadBand
 * depend on, so they must run in that order. For writing, the page buffer writer copies the
 * source's header, patches the fields whose size was overridden and appends lines one after
 * another. Lines are packed in the file but padded to four bytes in memory, on both sides.
 */
#include "pagebuffer/pdi/PDIPageBuffer.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "pagebuffer/writer/PageFileInput.h"

namespace {

// With its closing zero this fills bytes 0 to 31 of the header exactly.
constexpr const char kSignature[] =
    "PRESSTEK, INC.                 ";  // 14 characters and 17 blanks

}  // namespace

CPDIPageBuffer::CPDIPageBuffer() = default;

CPDIPageBuffer::~CPDIPageBuffer() {
  file.CloseIfOpen();
}

CPageBufferWriter* CPDIPageBuffer::NewWriter() {
  return new (std::nothrow) CPDIPageBufferWriter();
}

CPageBuffer* CPDIPageBuffer::NewPageBuffer() {
  return new (std::nothrow) CPDIPageBuffer();
}

// The padded size in memory, not the bytes stored in the file; ReadBand refuses a smaller
// destination.
int64_t CPDIPageBuffer::GetBandSize(int32_t) {
  return lineStride;
}

bool CPDIPageBuffer::ReadBand(int32_t slot, void* destination, int64_t size) {
  if (slot < 0 || slot >= imageHeight || size < lineStride) return false;
  uint8_t* out = static_cast<uint8_t*>(destination);
  // The file holds no padding, so the bytes after the line are cleared here. A 40-pixel line has 5
  // stored bytes and a stride of 8, which leaves 3 to clear.
  std::memset(out + lineLength, 0, static_cast<size_t>(lineStride - lineLength));
  return ReadPageBand(*this, file, kPDIHeaderBytes + int64_t{slot} * lineLength, out, lineLength);
}

bool CPDIPageBuffer::ReadHeader() {
  if (!ReadPageBytes(*this, file, 0, header, kPDIHeaderBytes, "Corrupt Image (LFH error)."))
    return false;
  // The zero at byte 31 is tested first, so that strcmp cannot run past the signature field.
  if (header[31] != 0 || std::strcmp(reinterpret_cast<const char*>(header), kSignature) != 0)
    return Fail(PageErrorCode::kUnsupported, "Unknown image type (signature).") && false;
  int32_t length = 0;
  if (!ParseField(32, 7, "header length", length)) return false;
  // Only this exact length is accepted, because ReadBand computes line positions from the constant
  // and not from the field.
  if (length != kPDIHeaderBytes)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (header length error).") && false;
  if (header[63] != 0 || std::strcmp(reinterpret_cast<const char*>(header + 59), "3.00") != 0)
    return Fail(PageErrorCode::kUnsupported, "Unknown image type (ver).") && false;
  return true;
}

bool CPDIPageBuffer::ParseField(int32_t offset, int32_t length, const char* what, int32_t& value) {
  const char* field = reinterpret_cast<const char*>(header + offset);
  // A zero inside the field is required before parsing, so that the text ends there and digits of
  // the next field cannot be taken for part of this number.
  if (!std::memchr(field, 0, static_cast<size_t>(length)))
    return Fail(PageErrorCode::kCorrupt,
                "Corrupt Image (scan error: " + std::string(what) + ").") &&
           false;
  const char* cursor = field;
  if (!ParsePSInteger(cursor, value))
    return Fail(PageErrorCode::kCorrupt,
                "Corrupt Image (parse error: " + std::string(what) + ").") &&
           false;
  // The header length has its own range message; the others must be above 0.
  if (offset != 32 && value <= 0)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (" + std::string(what) + " error).") &&
           false;
  return true;
}

bool CPDIPageBuffer::ParseHeader() {
  headerVersion = 20;
  offsetsFirst = false;
  deviceName = TranslateText("PDI Device");
  jobName = TranslateText("noname");
  pageSide.clear();
  pageSetup.clear();
  jobNumber = 1;
  pageNumber = 1;
  copies = 0;
  int32_t xdpmm = 0, ydpmm = 0, length = 0, lastMark = 0;
  if (!ParseField(74, 5, "xdpmm", xdpmm) || !ParseField(79, 5, "ydpmm", ydpmm)) return false;
  SplitResolution(xdpmm * 254.0, xResolution, xResolutionFraction);
  SplitResolution(ydpmm * 254.0, yResolution, yResolutionFraction);
  rasterDepth = 1;
  channelCount = 1;
  colorantFamily = ColorantFamily::kCMYK;
  interleavingStyle = InterleavingStyle::kSingle;
  imageNegate = false;
  bandHeight = 1;
  highByteFirst = true;
  bandCodingIndicator = BandCoding::kPDI;
  if (!ParseField(39, 7, "line length", length) || !ParseField(46, 13, "last mark", lastMark))
    return false;
  // The header gives bytes per line, not pixels. 268435455 bytes make 2147483640 pixels, the
  // largest width an int32_t can take this way; one byte more is refused before the multiplication
  // below could overflow.
  if (int64_t{length} * 8 > INT32_MAX)
    return Fail(PageErrorCode::kCorrupt, "Corrupt PDI file (width/height).") && false;
  imageHeight = lastMark;
  // The width is therefore a multiple of 8: a page written 2401 pixels wide takes 301 bytes per
  // line and reads back as 2408.
  imageWidth = length * 8;
  bool ok = CreateColorants() && colorants[0].SetName("Black");
  if (ok) {
    SSeparationColor black;
    colorants[0].displayColor = black;
    colorants[0].alternateColor = black;
  }
  BuildPGBHeader();
  return ok;
}

bool CPDIPageBuffer::ReadBandTable() {
  lineLength = (int64_t{imageWidth} + 7) / 8;
  lineStride = (lineLength + 3) & ~int64_t{3};
  // Every line is stored: a file must hold the lines its last mark claims
  // before anything is taken for them.
  const int64_t fileSize = file.GetSize();
  // The division rounds down, so a partial last line does not count: 1000 bytes after the header
  // hold 3 lines of 301 bytes, and a height of 4 is refused. Testing the line length first keeps
  // the divisor above 0.
  if (lineLength <= 0 || fileSize < kPDIHeaderBytes ||
      imageHeight > (fileSize - kPDIHeaderBytes) / lineLength)
    return Fail(PageErrorCode::kCorrupt, "Corrupt PDI file (width/height).") && false;
  return true;
}

bool CPDIPageBuffer::GetNativeHeader(uint8_t destination[kPDIHeaderBytes]) const {
  std::memcpy(destination, header, kPDIHeaderBytes);
  return true;
}

// ---- File writer ----

bool CPDIFileWriter::Open(const char* path, int32_t lineWidth, int32_t lines) {
  if (lineWidth <= 0 || lines < 0) return false;
  if (!output.Create(path)) return false;
  width = lineWidth;
  height = lines;
  nextLine = kPDIHeaderBytes;
  lineLength = (int64_t{width} + 7) / 8;
  lineStride = (lineLength + 3) & ~int64_t{3};
  return true;
}

bool CPDIFileWriter::WriteHeader(const uint8_t header[kPDIHeaderBytes]) {
  if (!output.IsOpen()) return false;
  return output.WriteAt(0, header, kPDIHeaderBytes);
}

// Rows must be spaced by this writer's own stride, but only the line length of each is written,
// which drops the padding. The position advances after a successful write only.
bool CPDIFileWriter::WriteLine(const uint8_t* rows, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (!output.WriteAt(nextLine, rows + i * lineStride, lineLength)) return false;
    nextLine += lineLength;
  }
  return true;
}

bool CPDIFileWriter::Finish() {
  return output.Close();
}

// ---- Page buffer writer ----

bool CPDIPageBufferWriter::Open(int32_t, const char* path, const char*, CPageBuffer* source) {
  // The new header starts as a copy of the source's, so a source of another kind cannot be
  // written.
  auto* pdi = dynamic_cast<CPDIPageBuffer*>(source);
  if (!pdi) return false;
  // The line length field holds six digits.
  if (width != -1 && (int64_t{width} + 7) / 8 > 999999) return false;
  const int32_t w = width == -1 ? source->GetWidth(true) : width;
  const int32_t h = height == -1 ? source->GetHeight(true) : height;
  writer.output.showErrors = showErrors;
  if (!writer.Open(path, w, h)) return false;
  uint8_t header[kPDIHeaderBytes];
  pdi->GetNativeHeader(header);
  char field[16];
  if (width != -1) {
    std::snprintf(field, sizeof field, "%06lld", static_cast<long long>((int64_t{width} + 7) / 8));
    std::memcpy(header + 39, field, 6);
    header[45] = 0;
  }
  if (height != -1) {
    // The whole field is cleared so that no digits of a longer old number remain behind a shorter
    // new one, and at most 12 of its 13 bytes are filled, which keeps a closing zero.
    std::memset(header + 46, 0, 13);
    std::snprintf(field, sizeof field, "%d", height);
    std::memcpy(header + 46, field, std::strlen(field) < 12 ? std::strlen(field) : 12);
  }
  return writer.WriteHeader(header);
}

// The slot is ignored and rows are appended, so bands must arrive in line order.
bool CPDIPageBufferWriter::WriteBand(int32_t, const uint8_t* rows, int32_t, int32_t rowCount,
                                     int32_t, int32_t) {
  return rows && writer.WriteLine(rows, rowCount);
}

bool CPDIPageBufferWriter::Close() {
  return writer.Finish();
}
