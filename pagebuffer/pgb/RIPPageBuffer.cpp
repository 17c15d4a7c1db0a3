#include "pagebuffer/pgb/RIPPageBuffer.h"

#include <cstring>
#include <new>
#include <string>

#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "pagebuffer/pgb/Method7.h"

namespace {

uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// The largest number of band slots a page may have; far beyond any real
// page, small enough that the table arrays stay modest.
constexpr int64_t kMaxSlots = 1 << 24;

}  // namespace

CRIPPageBuffer::CRIPPageBuffer() = default;

CRIPPageBuffer::~CRIPPageBuffer() {
  delete[] sizes;
  delete[] offsets;
}

CPageBuffer* CRIPPageBuffer::NewPageBuffer() {
  return new (std::nothrow) CRIPPageBuffer();
}

int64_t CRIPPageBuffer::GetBandSize(int32_t slot) {
  if (!sizes || slot < 0 || slot >= slotCount) return 0;
  return sizes[slot] & ~uint32_t{1};
}

bool CRIPPageBuffer::IsBandCompressed(int32_t slot) {
  if (!sizes || slot < 0 || slot >= slotCount) return false;
  return (sizes[slot] & 1) != 0;
}

bool CRIPPageBuffer::SeekOrReport(int64_t position) {
  if (position >= 0 && file.IsOpen() && file.Seek(position)) return true;
  return Fail(PageErrorCode::kSeek, "File seek error.");
}

bool CRIPPageBuffer::ReadOrReport(void* destination, int64_t n) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  bool ok = file.IsOpen() && n >= 0;
  while (ok && n > 0) {
    const int32_t chunk = n > (1 << 30) ? (1 << 30) : static_cast<int32_t>(n);
    const int32_t got = file.Read(out, chunk);
    if (got != chunk) ok = false;
    out += chunk;
    n -= chunk;
  }
  if (ok) return true;
  return Fail(PageErrorCode::kRead, "File read error.");
}

void CRIPPageBuffer::ExchangeHalves(uint8_t* data, int64_t n) {
  for (int64_t i = 0; i + 8 <= n; i += 8) {
    uint32_t a, b;
    std::memcpy(&a, data + i, 4);
    std::memcpy(&b, data + i + 4, 4);
    std::memcpy(data + i, &b, 4);
    std::memcpy(data + i + 4, &a, 4);
  }
}

bool CRIPPageBuffer::ReadBandTable() {
  delete[] sizes;
  delete[] offsets;
  sizes = nullptr;
  offsets = nullptr;
  slotCount = 0;
  const int64_t n = GetSlotCount();
  const bool wide = headerVersion > 10;
  const int64_t offsetBytes = wide ? 8 : 4;
  if (n <= 0 || n > kMaxSlots) {
    Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandCount error).");
    return false;
  }
  if (!SeekOrReport(bandTableOffset) || bandTableOffset <= 0) {
    Fail(PageErrorCode::kCorrupt, "Corrupt Image (MetaDataOffset error).");
    return false;
  }
  const int64_t fileSize = file.GetSize();
  const int64_t tableEnd = bandTableOffset + n * (4 + offsetBytes);
  // The table must lie inside the file; a file that ends inside it is
  // handled as a short read of the array it ends in.
  const int64_t firstBytes = n * (offsetsFirst ? offsetBytes : 4);
  const bool firstShort = fileSize < 0 || bandTableOffset + firstBytes > fileSize;
  const bool secondShort = firstShort || tableEnd > fileSize;
  if (secondShort) {
    Fail(PageErrorCode::kRead, "File read error.");
    const bool sizesShort = offsetsFirst ? !firstShort : firstShort;
    Fail(PageErrorCode::kCorrupt,
         sizesShort ? "Corrupt Image (BandSizes error)." : "Corrupt Image (BandOffsets error).");
    return false;
  }
  sizes = new (std::nothrow) uint32_t[static_cast<size_t>(n)];
  offsets = new (std::nothrow) uint64_t[static_cast<size_t>(n)];
  uint32_t* narrow = wide ? nullptr : new (std::nothrow) uint32_t[static_cast<size_t>(n)];
  if (!sizes || !offsets || (!wide && !narrow)) {
    delete[] narrow;
    Fail(PageErrorCode::kMemory, "Memory exhaustion error", false);
    return false;
  }
  void* offsetArray = wide ? static_cast<void*>(offsets) : static_cast<void*>(narrow);
  for (int pass = 0; pass < 2; ++pass) {
    const bool readSizes = (pass == 0) != offsetsFirst;
    const bool ok =
        readSizes ? ReadOrReport(sizes, n * 4) : ReadOrReport(offsetArray, n * offsetBytes);
    if (!ok) {
      delete[] narrow;
      Fail(PageErrorCode::kCorrupt,
           readSizes ? "Corrupt Image (BandSizes error)." : "Corrupt Image (BandOffsets error).");
      return false;
    }
  }
  if (highByteFirst)
    for (int64_t s = 0; s < n; ++s) sizes[s] = Swap32(sizes[s]);
  if (!wide) {
    for (int64_t s = 0; s < n; ++s) offsets[s] = highByteFirst ? Swap32(narrow[s]) : narrow[s];
    delete[] narrow;
  } else {
    // Two 32-bit words, the low word first, each in the file's byte order.
    for (int64_t s = 0; s < n; ++s) {
      uint32_t words[2];
      std::memcpy(words, &offsets[s], 8);
      if (highByteFirst) {
        words[0] = Swap32(words[0]);
        words[1] = Swap32(words[1]);
      }
      offsets[s] = uint64_t{words[0]} | (uint64_t{words[1]} << 32);
    }
  }
  slotCount = static_cast<int32_t>(n);
  for (int64_t s = 0; s < n; ++s) {
    if (static_cast<int32_t>(sizes[s]) < 0) {
      Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandSize error).");
      return false;
    }
    if (sizes[s] <= 1) continue;
    const int64_t size = sizes[s] & ~uint32_t{1};
    // Compared against the room left so that no sum can wrap.
    if (offsets[s] > static_cast<uint64_t>(INT64_MAX) ||
        static_cast<int64_t>(offsets[s]) < tableEnd ||
        static_cast<int64_t>(offsets[s]) > fileSize - size) {
      Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandOffset error).");
      return false;
    }
  }
  return true;
}

// Positional reads: bands are read side by side by the threads decoding
// them, without the reader's lock.
bool CRIPPageBuffer::ReadBand(int32_t slot, void* destination, int64_t n) {
  if (!offsets || slot < 0 || slot >= slotCount || n < 0 || n > GetBandSize(slot)) return false;
  const auto at = static_cast<int64_t>(offsets[slot]);
  if (at < 0 || !file.IsOpen()) return Fail(PageErrorCode::kSeek, "File seek error.");
  auto* out = static_cast<uint8_t*>(destination);
  for (int64_t done = 0; done < n;) {
    const int32_t chunk = n - done > (1 << 30) ? (1 << 30) : static_cast<int32_t>(n - done);
    if (file.ReadAt(out + done, chunk, at + done) != chunk)
      return Fail(PageErrorCode::kRead, "File read error.");
    done += chunk;
  }
  if (!IsBandCompressed(slot) && rasterDepth == 1 && packingUnit == 64 && !highByteFirst)
    ExchangeHalves(static_cast<uint8_t*>(destination), n);
  return true;
}

namespace {

// A band's index holds where the decoder can start for every 256 bytes of
// each row (6 bytes each: 69 KB for a band of 240 rows of a B1 plate at
// 2,400 dpi, 2.4 % of its decoded bytes; a page's 16 MiB of indexes hold
// a screen's 168 bands at 25 %). Columns are decoded from the nearest
// point before them, passing over 128 bytes of the row on average: every
// 512 bytes, passing over twice as much, took a tenth more of a cold
// screen's processor time; every 128 bytes gained nothing more, its
// larger indexes read from memory eating what the shorter passes saved.
constexpr int64_t kIndexSpanBytes = 256;

class CMethod7BandIndex final : public CBandIndex {
 public:
  int64_t Bytes() const override { return index.Bytes() + starts.Bytes(); }
  Method7Index index;
  // Changed by the decoding of the band's columns, which one thread at a
  // time does (the band's slot is claimed meanwhile).
  mutable Method7ColumnStarts starts;
};

}  // namespace

void CRIPPageBuffer::FailBandData(const uint8_t* source) {
  if (StoredBandInPlaceCut(source))
    FailCutWhileRead();
  else
    Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandData error).");
}

std::shared_ptr<const CBandIndex> CRIPPageBuffer::IndexBand(const uint8_t* source,
                                                            int64_t sourceSize, int64_t bitsPerLine,
                                                            int64_t rows, bool highFirst, int32_t) {
  const int64_t lineBytes = bitsPerLine / 8;
  const int64_t paddedLine = (lineBytes + 3) & ~int64_t{3};
  if (lineBytes <= 0 || rows <= 0) {
    FailBandData(source);
    return nullptr;
  }
  // The index's blocks count against the memory reserve: a refused block
  // comes back as an error of the band, never as an exception on the
  // thread that decodes it.
  try {
    auto index = std::make_shared<CMethod7BandIndex>();
    if (IndexBandMethod7(index->index, paddedLine * 8, rows, source, sourceSize, highFirst,
                         kIndexSpanBytes)) {
      index->starts.Reserve(rows);
      return index;
    }
  } catch (const std::bad_alloc&) {
    Fail(PageErrorCode::kMemory, "Memory exhaustion error", false);
    return nullptr;
  }
  FailBandData(source);
  return nullptr;
}

bool CRIPPageBuffer::DecompressBandColumns(uint8_t* destination, const CBandIndex& index,
                                           BandColumns columns, const uint8_t* source,
                                           int64_t sourceSize, bool highFirst, int32_t) {
  const auto* own = dynamic_cast<const CMethod7BandIndex*>(&index);
  const bool good =
      own && DecodeBandColumnsMethod7(destination, own->index, columns.firstByte, columns.endByte,
                                      source, sourceSize, highFirst, &own->starts);
  // Decoded from the zeros read past the end of a file cut short while it
  // was read (valid code): the rows' starts recorded from them are at other
  // operations than the file's.
  if (own && StoredBandInPlaceCut(source)) own->starts.firstByte = -1;
  if (!good) {
    FailBandData(source);
    return false;
  }
  // The halves of 8-byte units are exchanged as for a whole band: where
  // the row is whole units, which the columns then are too.
  const int64_t lineBytes = ComputeBytesInLine();
  const int64_t width = columns.endByte - columns.firstByte;
  if (rasterDepth == 1 && packingUnit == 64 && !highFirst && lineBytes % 8 == 0 &&
      columns.firstByte % 8 == 0 && width % 8 == 0)
    for (int64_t r = 0; r < own->index.rows; ++r) ExchangeHalves(destination + r * width, width);
  return true;
}

const uint8_t* CRIPPageBuffer::StoredBandInPlace(int32_t slot) {
  if (!offsets || slot < 0 || slot >= slotCount || !IsBandCompressed(slot)) return nullptr;
  const int64_t n = GetBandSize(slot);
  if (n <= 0) return nullptr;
  return file.BytesInPlace(static_cast<int64_t>(offsets[slot]), n);
}

bool CRIPPageBuffer::DecompressBand(uint8_t* destination, int64_t bitsPerLine, int64_t rows,
                                    const uint8_t* source, int64_t sourceSize, bool highFirst,
                                    int32_t) {
  const int64_t lineBytes = bitsPerLine / 8;
  // The codec works on rows of whole 32-bit words: rows of other lengths are
  // coded padded to 4 bytes and closed up after decoding.
  const int64_t paddedLine = (lineBytes + 3) & ~int64_t{3};
  const int64_t expected = Method7BandBytes(paddedLine * 8, rows);
  if (lineBytes <= 0 || rows <= 0 || expected <= 0) return false;
  const int produced =
      DecodeBandMethod7(destination, paddedLine * 8, rows, source, sourceSize, highFirst);
  // A code that leaves part of the band unwritten would show stale bytes of
  // an earlier band: only a complete band is good.
  if (produced != expected) {
    Fail(PageErrorCode::kCorrupt, "Corrupt Image (BandData error).");
    return false;
  }
  if (paddedLine != lineBytes)
    for (int64_t r = 1; r < rows; ++r)
      std::memmove(destination + r * lineBytes, destination + r * paddedLine,
                   static_cast<size_t>(lineBytes));
  if (rasterDepth == 1 && packingUnit == 64 && !highFirst) {
    const int64_t units = (bitsPerLine + 63) / 64;
    for (int64_t r = 0; r < rows; ++r) {
      if (units * 8 > lineBytes) break;
      ExchangeHalves(destination + r * lineBytes, units * 8);
    }
  }
  return true;
}
