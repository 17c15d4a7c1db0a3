/*
 * Reads pages of band-coded raster data and writes single-channel copies of them. On the reading
 * side ReadHeader follows offsets from record to record, ParseHeader turns the records into page
 * attributes, and ReadBandTable fills the slot arrays that GetBandSize, ReadBand and
 * DecompressBand work from. On the writing side CRASPageBufferWriter takes a reader's records,
 * adjusts them, and drives a CRASFileWriter while averaging the rows into a thumbnail. The file
 * writer needs the order Open, SetHeaders, WriteBand from band 0 up, WriteThumbnail, Finish,
 * because positions and sizes known only late are patched into records already written.
 */
#include "pagebuffer/ras/RASPageBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/Memory.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "pagebuffer/ras/RASCodec.h"
#include "pagebuffer/writer/PageFileInput.h"
#include "platform/core/MessageBoxes.h"

namespace {

// A stored value from 0x80000000 up comes out negative, which the sign checks in ReadViewHeader
// rely on.
int32_t Int32At(const uint8_t* record, int offset) {
  return static_cast<int32_t>(Get32LE(record + offset));
}

// A text field of `size` bytes, which need not hold its terminator.
std::string FieldText(const uint8_t* record, int offset, size_t size) {
  const char* p = reinterpret_cast<const char*>(record + offset);
  return std::string(p, strnlen(p, size));
}

// Clears the field first so that no tail of a longer old text remains, and cuts the text to size -
// 1 bytes so that a zero ends it. A 34-byte field keeps at most 33 characters.
void StoreText(uint8_t* record, int offset, size_t size, const char* text) {
  std::memset(record + offset, 0, size);
  const size_t n = std::strlen(text);
  std::memcpy(record + offset, text, n < size - 1 ? n : size - 1);
}

// Far beyond any real page; keeps the band arrays modest.
constexpr int64_t kMaxRasSlots = 1 << 24;

}  // namespace

// ---- Reader ----

CRASPageBuffer::CRASPageBuffer() = default;

CRASPageBuffer::~CRASPageBuffer() {
  file.CloseIfOpen();
}

bool CRASPageBuffer::OpenFile(CConnection* connection, const char* filePath) {
  if (!CStreamPageBuffer::OpenFile(connection, filePath)) return false;
  // ReadBandTable compares the band count with this size before it allocates its arrays.
  fileSize = file.GetSize();
  return true;
}

CPageBufferWriter* CRASPageBuffer::NewWriter() {
  return new (std::nothrow) CRASPageBufferWriter();
}

CPageBuffer* CRASPageBuffer::NewPageBuffer() {
  return new (std::nothrow) CRASPageBuffer();
}

int64_t CRASPageBuffer::GetBandSize(int32_t slot) {
  if (slot < 0 || slot >= slotCount) return 0;
  // A band that only repeats the zero row is served as empty without
  // decoding: one repeat byte per 64 rows of the band (its own rows, so a
  // short last band with real content is never taken for one).
  const int64_t size = bandSizes[slot];
  // The stored size includes the byte before the band's code, hence the - 1. For 100 rows the
  // limit is (100 + 63) / 64 = 2, so a stored size of up to 3 counts as blank.
  if (size - 1 <= (int64_t{bandRows[slot]} + 63) / 64) return 0;
  return size;
}

// The room is measured against the stored size, not against the 0 that GetBandSize gives for a
// blank band.
bool CRASPageBuffer::ReadBand(int32_t slot, void* destination, int64_t size) {
  if (slot < 0 || slot >= slotCount || size < bandSizes[slot]) return false;
  return ReadPageBand(*this, file, bandOffsets[slot], destination, bandSizes[slot]);
}

// Rows are decoded as whole 32-bit words, so destination needs room for the padding too: a line of
// 33 bits takes 8 bytes. The byte order argument is not used, since the decoder builds host-order
// words itself.
bool CRASPageBuffer::DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                                    const uint8_t* source, int64_t sourceSize, bool, int32_t slot) {
  // The first stored byte is the previous band's marker.
  if (sourceSize >= 1 && DecodeRASBand(reinterpret_cast<uint32_t*>(destination), bitsPerLine, rows,
                                       source + 1, sourceSize - 1))
    return true;
  // Recorded, not shown: bands fail one by one, and whoever draws says
  // once that the drawing failed.
  const int32_t perChannel = GetBandsPerChannel();
  // Slots run channel by channel: with 10 bands per channel, slot 23 is band 3 of channel 2.
  const int32_t band = perChannel > 0 ? slot % perChannel : slot;
  std::string which = "band " + std::to_string(band);
  if (channelCount > 1 && perChannel > 0)
    which += " of channel " + std::to_string(slot / perChannel);
  RecordBandError(PageErrorCode::kCorrupt, "Corrupt Image (" + which + " does not decode).");
  return false;
}

// Reads a record whose length was itself taken from the file. On success out has exactly n bytes,
// so its size can later stand for the number of records. The && false makes the result false
// whatever Fail returns.
bool CRASPageBuffer::ReadRecord(int64_t offset, std::vector<uint8_t>& out, int64_t n,
                                const char* message) {
  // Sizes come from the file: nothing is allocated for a record that cannot
  // be inside it.
  if (!Inside(offset, n)) {
    Fail(PageErrorCode::kRead, "File read error.");
    return Fail(PageErrorCode::kCorrupt, message) && false;
  }
  out.assign(static_cast<size_t>(n), 0);
  return ReadPageBytes(*this, file, offset, out.data(), n, message);
}

// Follows a chain of offsets: the record at 0 locates the thumbnail and nphi, nphi locates nrfp,
// cinfo and cimage, and nrfp locates rfc. A record has to be in memory before an offset in it can
// be used, which limits how these reads can be reordered.
bool CRASPageBuffer::ReadHeader() {
  if (!ReadPageBytes(*this, file, 0, rfh, EWF::kRFHBytes, "Corrupt Image (RFH Read error)."))
    return false;
  const std::string format = FieldText(rfh, 0, 12);
  if (format != "COMPOSE02" && format != "COMPOSE03")
    return Fail(PageErrorCode::kUnsupported, "Unknown image type.") && false;
  if (Get16LE(rfh + 12) != 0 || Get16LE(rfh + 14) != 4)
    return Fail(PageErrorCode::kUnsupported, "Incompatible EWF version.") && false;
  if (rfh[16] != 0 || Get32LE(rfh + 412) != 2)
    return Fail(PageErrorCode::kUnsupported, "Incompatible EWF platform.") && false;
  if (Get32LE(rfh + 340) != 6)
    return Fail(PageErrorCode::kUnsupported, "Incompatible EWF raster.") && false;

  // Three bytes per pixel. Two 16-bit sides can give a product beyond 32 bits, so it is taken in
  // 64.
  const int64_t thumbnailBytes = int64_t{Get16LE(rfh + 456)} * 3 * Get16LE(rfh + 458);
  if (!ReadRecord(Get32LE(rfh + 452), thumbnail, thumbnailBytes,
                  "Corrupt Image (Thumbnail Read error)."))
    return false;
  if (!ReadPageBytes(*this, file, Get32LE(rfh + 460), nphi, EWF::kNPHIBytes,
                     "Corrupt Image (NPHI Read error)."))
    return false;
  const int64_t channels = Get16LE(nphi + 2);
  const int64_t cinfoCount = Get32LE(nphi + 4);
  // ParseHeader looks for one colorant record per channel, so the two counts have to match.
  if (channels != cinfoCount)
    return Fail(PageErrorCode::kUnsupported, "Incompatible NumChannels/NumOfColorantInfo.") &&
           false;
  if (!ReadPageBytes(*this, file, Get32LE(nphi + 108), nrfp, EWF::kNRFPBytes,
                     "Corrupt Image (NRFP Read error)."))
    return false;
  if (!ReadRecord(Get32LE(nphi + 8), cinfo, cinfoCount * EWF::kCInfoBytes,
                  "Corrupt Image (CInfo Read error)."))
    return false;
  // A count of zero is valid, and the offset is then not looked at.
  const int64_t rfcCount = Get32LE(nrfp + 44);
  if (rfcCount != 0 && !ReadRecord(Get32LE(nrfp + 124), rfc, rfcCount * EWF::kRFCBytes,
                                   "Corrupt Image (RFC Read error)."))
    return false;
  if (!ReadRecord(Get32LE(nphi + 112), cimage, channels * EWF::kCImageBytes,
                  "Corrupt Image (CImage Read error)."))
    return false;
  const int64_t extensionSize = Get16LE(rfh + 450);
  if (extensionSize != 0 &&
      !ReadRecord(Get16LE(rfh + 448), extension, extensionSize, "Corrupt Image (RFH Read error)."))
    return false;
  return true;
}

// Reads one channel's view header and checks it before the caller uses it. bandChecks is false
// when ParseHeader calls, because the page's band height is taken from this very header, and true
// from ReadBandTable, when there is a band height to compare with.
bool CRASPageBuffer::ReadViewHeader(int32_t channel, bool bandChecks,
                                    uint8_t header[EWF::kViewHeaderBytes]) {
  if (channel < 0 || static_cast<size_t>(channel) * EWF::kCImageBytes >= cimage.size())
    return Fail(PageErrorCode::kCorrupt, "Corrupt EWF file.") && false;
  const int64_t viewSize = Get32LE(&cimage[static_cast<size_t>(channel) * 8]);
  const int64_t viewOffset = Get32LE(&cimage[static_cast<size_t>(channel) * 8 + 4]);
  if (viewSize < EWF::kViewHeaderBytes)
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (Header Size error).") && false;
  if (!ReadPageBytes(*this, file, viewOffset, header, EWF::kViewHeaderBytes,
                     "Corrupt Image (Header Read error)."))
    return false;
  // Tested before the format fields, so that a damaged header is reported as such and not as an
  // unsupported format.
  if (header[31] != EWFCheckValue(header))
    return Fail(PageErrorCode::kCorrupt, "Invalid checksum in EWF file.") && false;
  if ((header[1] & 3) == 1)
    return Fail(PageErrorCode::kUnsupported, "Unsupported EWF format file (1D).") && false;
  if (!(header[1] & 0x80))
    return Fail(PageErrorCode::kUnsupported, "Unsupported EWF format file (None View Mode).") &&
           false;
  const int32_t viewBandHeight = Get16LE(header + 14);
  const int32_t entries = Get16LE(header + 12);
  if (bandChecks && viewBandHeight != bandHeight)
    return Fail(PageErrorCode::kUnsupported, "Unsupported EWF format file (Variable Band Size).") &&
           false;
  if (Get32LE(header + 8) != 0)
    return Fail(PageErrorCode::kUnsupported, "Unsupported EWF format file (NoneHeaderSize).") &&
           false;
  const int32_t viewHeight = Int32At(header, 16);
  // The table has an entry per full band: 1000 rows in bands of 300 need 3, and the last 100 rows
  // have none. The test for a height of zero must stay in front of the division.
  if (bandChecks && (viewBandHeight <= 0 || viewHeight / viewBandHeight != entries))
    return Fail(PageErrorCode::kCorrupt, "Invalid View Tables in EWF file.") && false;
  if (Int32At(header, 4) < 0 || viewHeight < 0)
    return Fail(PageErrorCode::kCorrupt, "Corrupt EWF file.") && false;
  // The view, table and bands included, must lie inside the file.
  if (viewSize < EWF::kViewHeaderBytes + 4 * int64_t{entries} || !Inside(viewOffset, viewSize))
    return Fail(PageErrorCode::kCorrupt, "Corrupt Image (View Size error).") && false;
  return true;
}

// Works on the records ReadHeader has loaded and goes back to the file only for the view header of
// channel 0. That header supplies the band height, which ReadBandTable then demands of every
// channel it reads.
bool CRASPageBuffer::ParseHeader() {
  headerVersion = 20;
  offsetsFirst = false;
  const std::string device = FieldText(rfh, 380, 32);
  const std::string job = FieldText(rfh, 84, 256);
  deviceName = device.empty() ? TranslateText("RAS Device") : device;
  jobName = job.empty() ? TranslateText("noname") : job;
  pageSide.clear();
  pageSetup.clear();
  jobNumber = Int32At(rfh, 76);
  pageNumber = Int32At(rfh, 80);
  copies = 0;
  xResolution = Int32At(rfh, 24);
  yResolution = Int32At(rfh, 28);
  xResolutionFraction = yResolutionFraction = 0;
  const std::string space = FieldText(nphi, 44, 64);
  colorantFamily = space == "DeviceCMYK"   ? ColorantFamily::kCMYK
                   : space == "DeviceRGB"  ? ColorantFamily::kRGB
                   : space == "DeviceGray" ? ColorantFamily::kGray
                                           : ColorantFamily::kUnknown;
  rasterDepth = Get16LE(nphi);
  if (rasterDepth != 1 && rasterDepth != 8)
    return Fail(PageErrorCode::kUnsupported, "Only 1 & 8 Bit Depth Images are supported.") && false;
  channelCount = Get16LE(nphi + 2);
  interleavingStyle = channelCount == 1 ? InterleavingStyle::kSingle : InterleavingStyle::kChannel;
  imageNegate = Get32LE(rfh + 32) != 0;
  imageWidth = Int32At(rfh, 60);
  imageHeight = Int32At(rfh, 64);
  uint8_t view[EWF::kViewHeaderBytes];
  if (!ReadViewHeader(0, false, view)) return false;
  bandHeight = Get16LE(view + 14);
  // Bands of no rows would give no band count.
  if (bandHeight <= 0)
    return Fail(PageErrorCode::kCorrupt, "Invalid View Tables in EWF file.") && false;
  highByteFirst = false;
  bandCodingIndicator = BandCoding::kRAS;
  if (Get16LE(rfh + 378) != 3)
    return Fail(PageErrorCode::kUnsupported, "Can't read uncompressed EWF files.") && false;

  // The loop stores into colorants, so it runs only if CreateColorants succeeded, and it stops at
  // the first name that cannot be set.
  bool ok = CreateColorants();
  for (int32_t i = 0; ok && i < channelCount; ++i) {
    std::string name = "Black";
    SSeparationColor colour;
    for (size_t r = 0; r + EWF::kCInfoBytes <= cinfo.size(); r += EWF::kCInfoBytes) {
      // Records are matched by the channel index they hold at byte 64, not by their place, and the
      // first match wins. A channel without a record keeps the name Black and the default colour.
      if (Int32At(&cinfo[r], 64) != i) continue;
      name = FieldText(&cinfo[r], 0, 64);
      // Red is in the low byte: 0x00FF8000 gives red 0, green 128 and blue 255.
      const uint32_t rgb = Get32LE(&cinfo[r] + 68);
      colour.red = static_cast<uint8_t>(rgb);
      colour.green = static_cast<uint8_t>(rgb >> 8);
      colour.blue = static_cast<uint8_t>(rgb >> 16);
      break;
    }
    ok = colorants[i].SetName(name.c_str());
    colorants[i].displayColor = colour;
    colorants[i].alternateColor = colour;
  }
  BuildPGBHeader();
  return ok;
}

// Turns each channel's table of band ends into an offset, a size and a row count per slot.
// slotCount stays 0 until all of it has passed, so after a failure GetBandSize and ReadBand treat
// any slot as out of range.
bool CRASPageBuffer::ReadBandTable() {
  slotCount = 0;
  bandSizes.clear();
  bandOffsets.clear();
  bandRows.clear();
  const int64_t perChannel = GetBandsPerChannel();
  const int64_t total = GetSlotCount();
  // Every band but a short last one has an entry in a table of at most
  // 65535, and every band takes at least one byte of the file: a page
  // height beyond that is refused before any band array is allocated.
  if (perChannel <= 0 || perChannel > 0x10000 || perChannel > fileSize || total <= 0 ||
      total > kMaxRasSlots)
    return Fail(PageErrorCode::kCorrupt, "Invalid View Tables in EWF file.") && false;
  // A size of -1 marks a slot not filled in; GetBandSize answers 0 for it.
  bandSizes.assign(static_cast<size_t>(total), -1);
  bandOffsets.assign(static_cast<size_t>(total), -1);
  bandRows.assign(static_cast<size_t>(total), 0);
  const int32_t channels = Get16LE(nphi + 2);
  for (int32_t c = 0; c < channels && c * perChannel < total; ++c) {
    uint8_t view[EWF::kViewHeaderBytes];
    if (!ReadViewHeader(c, true, view)) return false;
    const int64_t viewSize = Get32LE(&cimage[static_cast<size_t>(c) * 8]);
    const int64_t viewOffset = Get32LE(&cimage[static_cast<size_t>(c) * 8 + 4]);
    const int32_t entries = Get16LE(view + 12);
    std::vector<uint8_t> table(static_cast<size_t>(entries) * 4);
    if (!ReadPageBytes(*this, file, viewOffset + EWF::kViewHeaderBytes, table.data(),
                       4 * int64_t{entries}, "Corrupt Image (View Read error)."))
      return false;
    // Each band runs from the byte before it (the previous band's marker)
    // to its own marker; ends must advance and stay inside the view.
    int64_t end = viewOffset + EWF::kViewHeaderBytes + 4 * int64_t{entries} - 1;
    const int64_t viewEnd = viewOffset + viewSize;
    // Entries give the marker's position from the start of the view. With the view at 1000 and 3
    // entries, end starts at 1000 + 32 + 12 - 1 = 1043; a first entry of 100 puts the marker at
    // 1100, so band 0 has 57 bytes from 1043 on.
    for (int64_t j = 0; j < perChannel; ++j) {
      // A band without an entry runs to the end of the view. Only one can do so: a second would
      // end where the first did and fail the next test.
      const int64_t next =
          j < entries ? viewOffset + Get32LE(&table[static_cast<size_t>(j) * 4]) : viewEnd;
      if (next <= end || next > viewEnd)
        return Fail(PageErrorCode::kCorrupt, "Invalid View Tables in EWF file.") && false;
      const size_t s = static_cast<size_t>(c * perChannel + j);
      bandOffsets[s] = end;
      bandSizes[s] = next - end;
      // The last band may be short: 1000 rows in bands of 300 leave 100 for band 3.
      const int64_t left = int64_t{imageHeight} - j * bandHeight;
      bandRows[s] = static_cast<int32_t>(left < bandHeight ? left : bandHeight);
      end = next;
    }
  }
  slotCount = static_cast<int32_t>(total);
  return true;
}

// ---- File writer ----

CRASFileWriter::~CRASFileWriter() {
  FreeBlock(workList);
  FreeBlock(bandBuffer);
  FreeBlock(rowBuffer);
}

// Creates the file and prepares the view header and buffers for one channel; the headers
// themselves go out in SetHeaders. Rows are measured with their padding, and WriteBand accepts
// only rows of that size.
bool CRASFileWriter::Open(const char* path, int32_t width, int32_t height, int32_t bits,
                          int32_t packingUnit, int32_t bandRowCount) {
  // An empty page or bands of no rows have nothing to write.
  if (width <= 0 || height <= 0 || bandRowCount <= 0 || bandRowCount > 0xFFFF ||
      (bits != 1 && bits != 8))
    return false;
  rowBytes = PaddedRowBytes(width, bits, packingUnit);
  if (rowBytes <= 0 || rowBytes > (int64_t{1} << 28)) return false;
  if (!output.Create(path)) return false;
  bandHeight = bandRowCount;
  // Full bands have table entries; a shorter last band has none, so that a
  // page shorter than one band has an empty table, as height / band height
  // says.
  tableEntries = height / bandHeight;
  if (tableEntries > 0xFFFF) return false;
  // Unlike tableEntries this counts a short last band: 1000 rows in bands of 300 give 4 bands and
  // 3 entries.
  bandCount = static_cast<int32_t>((int64_t{height} + bandHeight - 1) / bandHeight);
  nextBand = 0;
  headersSet = false;
  std::memset(viewHeader, 0, sizeof viewHeader);
  viewHeader[0] = 21;
  // ReadViewHeader wants the top bit set and the low two bits different from 1; 130 is 0x82 and
  // meets both.
  viewHeader[1] = 130;
  viewHeader[3] = static_cast<uint8_t>(bits);
  Put32LE(viewHeader + 4, static_cast<uint32_t>(rowBytes));
  Put16LE(viewHeader + 12, static_cast<uint32_t>(tableEntries));
  Put16LE(viewHeader + 14, static_cast<uint32_t>(bandHeight));
  Put32LE(viewHeader + 16, static_cast<uint32_t>(height));
  // Has to follow the other fields, since it covers bytes 0 to 30.
  viewHeader[31] = EWFCheckValue(viewHeader);
  const int64_t words = (rowBytes + 3) / 4;
  // A coded row takes at most a repeat byte and its whole words + 10 (a
  // longer transition code is sent as a literal of the words + 4), and the
  // whole words are up to 3 bytes more than the row.
  bandCapacity = int64_t{bandHeight} * (rowBytes + 16) + 8192;
  FreeBlock(workList);
  FreeBlock(bandBuffer);
  FreeBlock(rowBuffer);
  workList = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(RASWorkListBytes(words))));
  // The extra byte is for the marker that WriteBand adds after a full band.
  bandBuffer = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(bandCapacity) + 1));
  rowBuffer = static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(words) * 4 * bandHeight));
  // Entry i is where band i starts and entry i + 1 where it ends, so there is one more entry than
  // there are bands.
  bandOffsets.assign(static_cast<size_t>(bandCount) + 1, 0);
  return workList && bandBuffer && rowBuffer;
}

// Lays out what stands in front of the bands, working on copies of the caller's fixed records. The
// extension sits between rfh and nphi, so later positions shift by its size: with 16 bytes of it,
// nphi is at 500, nrfp at 616 and the colorant records at 744. A single cimage record is written,
// so the result has one channel.
bool CRASFileWriter::SetHeaders(const uint8_t* sourceRfh, const uint8_t* sourceNphi,
                                const uint8_t* sourceNrfp, const uint8_t* cinfo, int32_t cinfoCount,
                                const uint8_t* rfc, int32_t rfcCount, const uint8_t* extension,
                                int32_t extensionSize) {
  if (!output.IsOpen() || cinfoCount < 0 || rfcCount < 0 || extensionSize < 0 ||
      extensionSize > 0xFFFF)
    return false;
  uint8_t nphi[EWF::kNPHIBytes], nrfp[EWF::kNRFPBytes];
  std::memcpy(rfh, sourceRfh, sizeof rfh);
  std::memcpy(nphi, sourceNphi, sizeof nphi);
  std::memcpy(nrfp, sourceNrfp, sizeof nrfp);
  const int64_t e = extensionSize;
  const int64_t cinfoOffset = 728 + e;
  const int64_t rfcOffset = cinfoOffset + int64_t{cinfoCount} * EWF::kCInfoBytes;
  const int64_t cimageOffset = rfcOffset + int64_t{rfcCount} * EWF::kRFCBytes;
  Put16LE(rfh + 448, EWF::kRFHBytes);
  Put16LE(rfh + 450, static_cast<uint32_t>(extensionSize));
  Put32LE(rfh + 460, static_cast<uint32_t>(484 + e));
  Put32LE(nphi + 108, static_cast<uint32_t>(600 + e));
  Put32LE(nphi + 8, static_cast<uint32_t>(cinfoOffset));
  Put32LE(nrfp + 124, rfcCount ? static_cast<uint32_t>(rfcOffset) : 0u);
  Put32LE(nphi + 112, static_cast<uint32_t>(cimageOffset));
  // The view's size is not known yet and stays 0 until Finish writes this record again.
  uint8_t cimage[EWF::kCImageBytes] = {};
  Put32LE(cimage + 4, static_cast<uint32_t>(cimageOffset + EWF::kCImageBytes));
  cimagePosition = cimageOffset;
  viewStart = cimageOffset + EWF::kCImageBytes;
  tablePosition = viewStart + EWF::kViewHeaderBytes;
  // Zeros hold the table's place so that bands can follow it; Finish writes the real entries.
  std::vector<uint8_t> table(static_cast<size_t>(tableEntries) * 4, 0);
  // The order of the appends must match the offsets worked out above.
  bool ok = output.WriteAt(0, rfh, sizeof rfh) && output.Append(extension, e) &&
            output.Append(nphi, sizeof nphi) && output.Append(nrfp, sizeof nrfp) &&
            output.Append(cinfo, int64_t{cinfoCount} * EWF::kCInfoBytes) &&
            output.Append(rfc, int64_t{rfcCount} * EWF::kRFCBytes) &&
            output.Append(cimage, sizeof cimage) && output.Append(viewHeader, sizeof viewHeader) &&
            output.Append(table.data(), static_cast<int64_t>(table.size()));
  headersSet = ok;
  return ok;
}

bool CRASFileWriter::WriteBand(int32_t index, const uint8_t* rows, int64_t rowBits,
                               int32_t rowCount) {
  // Bands are placed one after the other: each once, in order.
  if (!headersSet || index != nextBand || index >= bandCount || rowCount <= 0 ||
      rowCount > bandHeight || rowBits != rowBytes * 8)
    return false;
  // The first band starts at the end of what SetHeaders wrote; each later start is the end of the
  // band before.
  if (index == 0) bandOffsets[0] = output.End();
  const int64_t words = (rowBytes + 3) / 4;
  const uint8_t* coded = rows;
  // The code works on rows of whole words: other rows are copied padded.
  if (rowBytes % 4 != 0 || reinterpret_cast<uintptr_t>(rows) % 4 != 0) {
    // The padding is coded along with the row, so it is cleared; bytes left from an earlier band
    // would enter the code and could make equal rows look different.
    std::memset(rowBuffer, 0, static_cast<size_t>(words * 4 * rowCount));
    for (int32_t r = 0; r < rowCount; ++r)
      std::memcpy(rowBuffer + r * words * 4, rows + r * rowBytes, static_cast<size_t>(rowBytes));
    coded = rowBuffer;
  }
  int64_t n = EncodeRASBand(reinterpret_cast<const uint32_t*>(coded), words * 32, rowCount,
                            bandBuffer, bandCapacity, workList);
  if (n <= 0) return false;
  // A full band and its marker go out in one write, and the marker counts in the band's end. A
  // shorter band gets none, since the reader ends it at the end of the view.
  if (rowCount == bandHeight) bandBuffer[n++] = 190;
  bandOffsets[static_cast<size_t>(index) + 1] = bandOffsets[static_cast<size_t>(index)] + n;
  ++nextBand;
  return output.WriteAt(bandOffsets[static_cast<size_t>(index)], bandBuffer, n);
}

// Has to follow the last band, because the image is placed right behind it, and to precede Finish,
// which closes the file. The rows of grey are stored in reverse order, three bytes per pixel.
bool CRASFileWriter::WriteThumbnail(int32_t width, int32_t height, const uint8_t* grey) {
  if (!headersSet || width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF) return false;
  const std::string name = FieldText(rfh, 344, 34);
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 3);
  size_t at = 0;
  for (int32_t y = height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < width; ++x) {
      // The value is inverted, and for the three names below only one byte carries it. A grey of
      // 200 gives 55: Cyan stores 255, 255, 55, and other names store 55 three times.
      const uint8_t v = static_cast<uint8_t>(255 - grey[static_cast<size_t>(y) * width + x]);
      uint8_t b = v, g = v, r = v;
      if (name == "Yellow") {
        g = r = 255;
      } else if (name == "Magenta") {
        b = r = 255;
      } else if (name == "Cyan") {
        b = g = 255;
      }
      pixels[at++] = b;
      pixels[at++] = g;
      pixels[at++] = r;
    }
  }
  // With no band written, bandOffsets[0] is still 0 and the end of the output is taken instead.
  const int64_t offset = bandOffsets[static_cast<size_t>(nextBand)] > 0
                             ? bandOffsets[static_cast<size_t>(nextBand)]
                             : output.End();
  // SetHeaders has already written rfh; the kept copy is changed here and written again as a
  // whole.
  Put32LE(rfh + 452, static_cast<uint32_t>(offset));
  Put16LE(rfh + 456, static_cast<uint32_t>(width));
  Put16LE(rfh + 458, static_cast<uint32_t>(height));
  return output.WriteAt(offset, pixels.data(), static_cast<int64_t>(pixels.size())) &&
         output.WriteAt(0, rfh, sizeof rfh);
}

// Writes the table and the cimage record over the places SetHeaders reserved, now that the band
// ends are known, and closes the file.
bool CRASFileWriter::Finish() {
  if (!headersSet) return false;
  // Bands never written end where the last written one did.
  for (int32_t i = nextBand; i < bandCount; ++i)
    bandOffsets[static_cast<size_t>(i) + 1] = bandOffsets[static_cast<size_t>(i)];
  // bandOffsets[0] is set by the first WriteBand. Without one, the offsets all become the byte
  // after the table, which gives a view of header and table alone.
  if (nextBand == 0)
    bandOffsets.assign(bandOffsets.size(), tablePosition + 4 * int64_t{tableEntries});
  std::vector<uint8_t> table(static_cast<size_t>(tableEntries) * 4);
  // A band's end is one past its marker, while the table holds the marker's own position in the
  // view: an end of 1101 in a view at 1000 gives 1101 - 1000 - 1 = 100.
  for (int32_t i = 0; i < tableEntries; ++i)
    Put32LE(&table[static_cast<size_t>(i) * 4],
            static_cast<uint32_t>(bandOffsets[static_cast<size_t>(i) + 1] - viewStart - 1));
  uint8_t cimage[EWF::kCImageBytes];
  Put32LE(cimage, static_cast<uint32_t>(bandOffsets[static_cast<size_t>(bandCount)] - viewStart));
  Put32LE(cimage + 4, static_cast<uint32_t>(viewStart));
  const bool ok = output.WriteAt(tablePosition, table.data(), static_cast<int64_t>(table.size())) &&
                  output.WriteAt(cimagePosition, cimage, sizeof cimage);
  // The file is closed even when a write failed, and a failure to close counts as well.
  const bool closed = output.Close();
  return ok && closed;
}

// ---- Page buffer writer ----

CRASPageBufferWriter::~CRASPageBufferWriter() {
  delete writer;
  FreeBlock(thumbnail);
}

// Starts from the smallest whole factor that brings both sides to 256 or less, then raises it
// until the width is a multiple of 4. 5100 by 6600 starts at 26 with 197 by 254 and ends at 29
// with 176 by 228. Both sides must be positive, as Open checks, or the first factor could be 0.
void CRASPageBufferWriter::ThumbnailSize(int32_t w, int32_t h, int32_t& tw, int32_t& th) {
  auto up = [](int64_t a, int64_t b) { return static_cast<int32_t>((a + b - 1) / b); };
  const int32_t g0 = std::max(up(w, 256), up(h, 256));
  tw = up(w, g0);
  th = up(h, g0);
  if (tw % 4 == 0) return;
  for (int32_t g = g0 + 1;; ++g) {
    const int32_t a = up(w, g), b = up(h, g);
    if (a % 4 == 0 && a > 0 && b > 0) {
      tw = a;
      th = b;
      return;
    }
    // Once both sides are at 127 or less the search ends, and the width at the first factor is
    // rounded up to a multiple of 4: 3 by 3 becomes 4 by 3.
    if (a <= 127 && b <= 127) break;
  }
  tw = (up(w, g0) + 3) / 4 * 4;
  th = up(h, g0);
}

// Hands out copies, so a writer can change them without touching the open page. Both record counts
// must match exactly: asking for 1 and 0 refuses a page with several colorant records or with rfc
// records.
bool CRASPageBuffer::GetNativeHeader(int32_t viewCount, int32_t bandCount,
                                     RASNativeHeader& header) const {
  if (!opened || viewCount < 0 || bandCount < 0) return false;
  if (cinfo.size() != static_cast<size_t>(viewCount) * EWF::kCInfoBytes ||
      rfc.size() != static_cast<size_t>(bandCount) * EWF::kRFCBytes)
    return false;
  std::memcpy(header.rfh.data(), rfh, sizeof rfh);
  std::memcpy(header.nphi.data(), nphi, sizeof nphi);
  std::memcpy(header.nrfp.data(), nrfp, sizeof nrfp);
  header.views = cinfo;
  header.bands = rfc;
  header.extension = extension;
  return true;
}

// A width or height of -1 means that of the source page. The source must be a RAS reader, since
// the new headers start from its records.
bool CRASPageBufferWriter::Open(int32_t, const char* path, const char* name, CPageBuffer* source) {
  auto* ras = dynamic_cast<CRASPageBuffer*>(source);
  // One colorant record and no RFC records: the copy describes one channel.
  RASNativeHeader native;
  if (!ras || !ras->GetNativeHeader(1, 0, native)) return false;
  const int32_t w = width == -1 ? source->GetWidth(true) : width;
  const int32_t h = height == -1 ? source->GetHeight(true) : height;
  if (w <= 0 || h <= 0) return false;
  const int32_t bits = source->rasterDepth;
  const int32_t unit = source->packingUnit;
  outputHeight = h;
  ThumbnailSize(w, h, thumbnailWidth, thumbnailHeight);
  FreeBlock(thumbnail);
  thumbnail =
      static_cast<uint8_t*>(AllocateBlock(static_cast<uint64_t>(thumbnailWidth) * thumbnailHeight));
  if (!thumbnail || !resampler.Setup(0, w, h, bits, thumbnailWidth, thumbnailHeight, 8)) {
    return Fail(PageErrorCode::kMemory, "Memory exhaustion error", path, true);
  }
  std::memset(thumbnail, 0, static_cast<size_t>(thumbnailWidth) * thumbnailHeight);
  resampler.ChooseWorkDepths();
  // The destination position carries on through the bands; WriteBand resets only the source row.
  resampler.sourceRowInBand = resampler.destinationRowInBand = 0;
  resampler.rowsInOutputRow = resampler.rowCounter = 0;

  delete writer;
  writer = new (std::nothrow) CRASFileWriter();
  if (!writer) return Fail(PageErrorCode::kMemory, "", path, false);
  writer->output.showErrors = showErrors;
  if (!writer->Open(path, w, h, bits, unit, source->bandHeight)) return false;

  uint8_t* rfh = native.rfh.data();
  uint8_t* cinfo = native.views.data();
  if (width != -1) {
    Put32LE(rfh + 60, static_cast<uint32_t>(w));
    const int64_t u = unit > 0 ? unit : 1;
    // The row length in bits is rounded up to whole packing units: 1001 one-bit pixels with a unit
    // of 32 give 1024.
    Put32LE(rfh + 68, static_cast<uint32_t>((int64_t{w} * bits + u - 1) / u * u));
  }
  if (height != -1) Put32LE(rfh + 64, static_cast<uint32_t>(h));
  if (name) {
    char renamed[256];
    const std::string job = FieldText(rfh, 84, 256);
    if (AbbreviateColorantSuffix(job.c_str(), name, renamed)) StoreText(rfh, 84, 256, renamed);
    // WriteThumbnail reads this field back to choose its colour, so the name must be in place
    // before SetHeaders copies the record.
    StoreText(rfh, 344, 34, name);
    StoreText(cinfo, 0, 64, name);
  }
  return writer->SetHeaders(rfh, native.nphi.data(), native.nrfp.data(), cinfo, 1, nullptr, 0,
                            native.extension.data(), static_cast<int32_t>(native.extension.size()));
}

// Slots must come in order from 0, as the file writer refuses others. The band is written first,
// so rows that failed to reach the file are not averaged into the thumbnail.
bool CRASPageBufferWriter::WriteBand(int32_t slot, const uint8_t* rows, int32_t rowWidth,
                                     int32_t rowCount, int32_t depth, int32_t packingUnit) {
  if (!writer || !rows) return false;
  const int64_t rowBytes = PaddedRowBytes(rowWidth, depth, packingUnit);
  if (!writer->WriteBand(slot, rows, rowBytes * 8, rowCount)) return false;
  // The rows are also averaged into the thumbnail.
  RasterBand source;
  source.width = rowWidth;
  source.bandRows = rowCount;
  source.totalRows = outputHeight;
  source.bitsPerPixel = depth;
  source.rowBytes = static_cast<int32_t>(rowBytes);
  source.data = const_cast<uint8_t*>(rows);
  RasterBand destination;
  destination.width = thumbnailWidth;
  destination.bandRows = thumbnailHeight;
  destination.totalRows = thumbnailHeight;
  destination.bitsPerPixel = 8;
  destination.rowBytes = thumbnailWidth;
  destination.data = thumbnail;
  if (resampler.destinationRowInBand == -1) return true;  // thumbnail complete
  resampler.sourceRowInBand = 0;
  // Either position turning to -1 ends the loop: the band's rows are used up or the thumbnail is
  // full.
  while (resampler.sourceRowInBand != -1 && resampler.destinationRowInBand != -1)
    resampler.Run(source, destination, nullptr);
  return true;
}

// The thumbnail goes first because Finish closes the file, and if it fails Finish is not run. The
// file writer is deleted in both cases, so a second Close returns false.
bool CRASPageBufferWriter::Close() {
  if (!writer) return false;
  const bool ok =
      writer->WriteThumbnail(thumbnailWidth, thumbnailHeight, thumbnail) && writer->Finish();
  delete writer;
  writer = nullptr;
  return ok;
}
