#include "pagebuffer/writer/PageFileInput.h"

#include <cmath>

namespace {

// Reads n bytes at position whole (in reads of at most 1 GiB).
bool ReadWhole(CFileStream& file, int64_t position, void* destination, int64_t n) {
  bool ok = file.IsOpen() && position >= 0 && n >= 0 && file.Seek(position);
  uint8_t* out = static_cast<uint8_t*>(destination);
  while (ok && n > 0) {
    const int32_t chunk = n > (1 << 30) ? (1 << 30) : static_cast<int32_t>(n);
    if (file.Read(out, chunk) != chunk) ok = false;
    out += chunk;
    n -= chunk;
  }
  return ok;
}

}  // namespace

bool ReadPageBytes(CPageBuffer& page, CFileStream& file, int64_t position, void* destination,
                   int64_t n, const char* stepMessage) {
  if (ReadWhole(file, position, destination, n)) return true;
  page.Fail(PageErrorCode::kRead, "File read error.");
  if (stepMessage) page.Fail(PageErrorCode::kCorrupt, stepMessage);
  return false;
}

bool ReadPageBand(CPageBuffer& page, CFileStream& file, int64_t position, void* destination,
                  int64_t n) {
  if (ReadWhole(file, position, destination, n)) return true;
  FailBandRead(page, file, position, n);
  return false;
}

void FailBandRead(CPageBuffer& page, CFileStream& file, uint64_t position, int64_t n) {
  // Bands were checked to lie inside the file when it was opened: one that
  // now reaches past its end was cut short since (a page copied over by a
  // shorter file, or written again, while it is shown). A file that still
  // holds it failed for another reason (an I/O error, a file no longer
  // readable), which the words of a cut must not hide.
  if (n >= 0 && position <= UINT64_MAX - static_cast<uint64_t>(n) &&
      FileEndsBefore(file, position + static_cast<uint64_t>(n)))
    page.FailCutWhileRead();
  else
    page.Fail(PageErrorCode::kRead, "File read error.");
}

bool FileEndsBefore(CFileStream& file, uint64_t end) {
  const int64_t size = file.GetSize();
  return size >= 0 && static_cast<uint64_t>(size) < end;
}

bool SplitResolution(double tenths, int32_t& whole, double& fraction) {
  if (!std::isfinite(tenths) || tenths < 0 || tenths > 2147483647.0) return false;
  const int64_t r = std::llround(tenths);
  whole = static_cast<int32_t>(r / 10);
  fraction = static_cast<double>(r - 10 * int64_t{whole}) * 0.1;
  return true;
}
