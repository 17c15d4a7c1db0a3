// The fax decoder on arbitrary strips, beside libtiff. The input's first
// three bytes choose the coding, the fill order and the row width; the rest
// is the strip. Rows are decoded until one fails. Every place kept on the
// way must start the strip again into the same rows; and libtiff, reading
// the same strip as a page of one strip, must decode nothing else: a row it
// decodes without a word of complaint is one the decoder decodes the same,
// and the first row it complains of is the one the decoder fails. A row that
// differs, one libtiff alone decodes or one it does not, is a finding, as
// any read or write outside the strip or a row is. One complaint is let
// pass: libtiff's run buffer overflowing, which it does before the decoder's
// limit on a row's changes.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagebuffer/tiff/FaxDecoder.h"

namespace {

constexpr int32_t kMaxRows = 2048;

// A little-endian TIFF of one directory and the strip after it.
std::vector<uint8_t> OneStripPage(const SFaxFormat& format, uint32_t height,
                                  const std::vector<uint8_t>& strip) {
  struct SEntry {
    uint16_t tag, type;
    uint32_t value;
  };
  const bool group4 = format.coding == FaxCoding::kGroup4;
  std::vector<SEntry> entries = {
      {256, 4, static_cast<uint32_t>(format.width)},
      {257, 4, height},
      {258, 3, 1},
      {259, 3, group4 ? 4u : 3u},
      {262, 3, 0},
      {266, 3, format.leastSignificantFirst ? 2u : 1u},
      {273, 4, 0},  // the strip's offset, below
      {277, 3, 1},
      {278, 4, height},
      {279, 4, static_cast<uint32_t>(strip.size())},
      {group4 ? uint16_t{293} : uint16_t{292}, 4,
       format.coding == FaxCoding::kGroup3TwoD ? 1u : 0u},
  };
  const size_t directory = 8, stripAt = directory + 2 + 12 * entries.size() + 4;
  std::vector<uint8_t> file(stripAt + strip.size(), 0);
  auto put = [&file](size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) file[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  file[0] = file[1] = 'I';
  put(2, 42, 2);
  put(4, directory, 4);
  put(directory, static_cast<uint32_t>(entries.size()), 2);
  for (size_t i = 0; i < entries.size(); ++i) {
    const size_t at = directory + 2 + 12 * i;
    const SEntry& e = entries[i];
    put(at, e.tag, 2);
    put(at + 2, e.type, 2);
    put(at + 4, 1, 4);
    put(at + 8, e.tag == 273 ? static_cast<uint32_t>(stripAt) : e.value, e.type == 3 ? 2 : 4);
  }
  std::copy(strip.begin(), strip.end(), file.begin() + static_cast<std::ptrdiff_t>(stripAt));
  return file;
}

// libtiff's client procedures over a file in memory, mapped in place.
struct SMemoryFile {
  const std::vector<uint8_t>* bytes;
  uint64_t at = 0;
};

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t n) {
  auto* f = static_cast<SMemoryFile*>(handle);
  const uint64_t size = f->bytes->size();
  const uint64_t count =
      f->at < size ? std::min<uint64_t>(static_cast<uint64_t>(n), size - f->at) : 0;
  if (count > 0) std::memcpy(buffer, f->bytes->data() + f->at, count);
  f->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t) {
  return -1;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence) {
  auto* f = static_cast<SMemoryFile*>(handle);
  const uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes->size() : 0;
  f->at = base + offset;
  return f->at;
}

int MemoryClose(thandle_t) {
  return 0;
}

toff_t MemorySize(thandle_t handle) {
  return static_cast<SMemoryFile*>(handle)->bytes->size();
}

int MemoryMap(thandle_t handle, void** base, toff_t* size) {
  const auto* f = static_cast<SMemoryFile*>(handle);
  *base = const_cast<uint8_t*>(f->bytes->data());
  *size = f->bytes->size();
  return 1;
}

void MemoryUnmap(thandle_t, void*, toff_t) {}

struct SFaults {
  int count = 0;
  bool overflow = false;  // the first was libtiff's run buffer overflowing
};

int CountFault(TIFF*, void* user, const char*, const char* format, va_list) {
  auto* faults = static_cast<SFaults*>(user);
  if (faults->count++ == 0) faults->overflow = std::strstr(format, "Buffer overflow") != nullptr;
  return 1;
}

// libtiff's rows, the bits past the width cleared, up to the first it
// cannot decode or says anything about; `complained` when there is such a
// row (other than by overflowing its run buffer).
std::vector<std::vector<uint8_t>> LibtiffRows(const SFaxFormat& format,
                                              const std::vector<uint8_t>& strip, bool& complained) {
  const std::vector<uint8_t> file = OneStripPage(format, kMaxRows, strip);
  SMemoryFile memory{&file};
  SFaults faults;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, CountFault, &faults);
  TIFFOpenOptionsSetWarningHandlerExtR(options, CountFault, &faults);
  TIFF* tiff = TIFFClientOpenExt("strip", "r", &memory, MemoryRead, MemoryWrite, MemorySeek,
                                 MemoryClose, MemorySize, MemoryMap, MemoryUnmap, options);
  TIFFOpenOptionsFree(options);
  std::vector<std::vector<uint8_t>> rows;
  const auto rowBytes = static_cast<size_t>((format.width + 7) / 8);
  complained = false;
  for (uint32_t y = 0; tiff && y < kMaxRows; ++y) {
    std::vector<uint8_t> row(rowBytes);
    if (TIFFReadScanline(tiff, row.data(), y, 0) != 1 || faults.count != 0) {
      complained = !faults.overflow;
      break;
    }
    if (format.width % 8 != 0) row.back() &= static_cast<uint8_t>(0xFF << (8 - format.width % 8));
    rows.push_back(std::move(row));
  }
  if (tiff) TIFFClose(tiff);
  return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static constexpr FaxCoding kCodings[] = {FaxCoding::kGroup4, FaxCoding::kGroup3OneD,
                                           FaxCoding::kGroup3TwoD};
  const SFaxFormat format{.coding = kCodings[data[0] % 3],
                          .width = 1 + (data[1] | (data[2] & 0x3F) << 8),
                          .leastSignificantFirst = (data[0] & 4) != 0};
  const CFaxDecoder decoder(format);
  // The strip and each row in blocks of their own size, so that any access
  // past them is caught.
  const std::vector<uint8_t> strip(data + 3, data + size);
  const auto rowBytes = static_cast<size_t>(decoder.RowBytes());
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::pair<size_t, SFaxPlace>> places;
  SFaxState state;
  decoder.Start(state, strip.data(), static_cast<int64_t>(strip.size()));
  for (;;) {
    if (rows.size() % 5 == 1) places.emplace_back(rows.size(), decoder.Place(state));
    std::vector<uint8_t> row(rowBytes);
    if (rows.size() == kMaxRows || !decoder.DecodeRow(state, row.data())) break;
    rows.push_back(std::move(row));
  }
  for (const auto& [first, place] : places) {
    SFaxState resumed;
    if (!decoder.Resume(resumed, strip.data(), static_cast<int64_t>(strip.size()), place)) abort();
    for (size_t r = first; r < rows.size() && r < first + 5; ++r) {
      std::vector<uint8_t> row(rowBytes);
      if (!decoder.DecodeRow(resumed, row.data()) || row != rows[r]) abort();
    }
  }
  bool complained = false;
  const std::vector<std::vector<uint8_t>> expected = LibtiffRows(format, strip, complained);
  if (expected.size() > rows.size() || (complained && rows.size() > expected.size())) abort();
  for (size_t r = 0; r < expected.size(); ++r)
    if (rows[r] != expected[r]) abort();
  return 0;
}
