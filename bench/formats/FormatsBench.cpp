// Reading and writing a 1-bit separation of 28,000 x 40,000 pixels (about a
// B2 plate at 2400 dpi) in the LEN, RAS and TIFF G4 formats. The page is a
// halftone screen in four areas with text-like strokes and blank margins,
// made in memory; files go to a scratch folder in /tmp.

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstring>
#include <memory>
#include <vector>

#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "pagebuffer/writer/PageFileInput.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"

namespace {

// One page, built once in memory, feeds all the writers, which leave their files in a shared
// scratch volume. The read benchmarks open those files and compare each row with the same page, so
// the matching write must have run earlier in the same process. The comparison lies inside the
// timed loop and is part of the read figures.
constexpr int32_t kWidth = 28000;
constexpr int32_t kHeight = 40000;
// 28,000 pixels fill exactly 875 words, so rows have no padding bits. ReadAll and the writers rely
// on this row length of 3,500 bytes.
constexpr int32_t kWords = (kWidth + 31) / 32;
constexpr int32_t kBandHeight = 64;

// Rows as host-order words, pixel 0 in the most significant bit.
const std::vector<uint32_t>& Page() {
  // Built on first use and kept until exit: 875 x 40,000 words, or 140 MB. The write benchmarks
  // fetch it before their loops so that building it is not timed.
  static const std::vector<uint32_t> page = [] {
    std::vector<uint32_t> p(static_cast<size_t>(kWords) * kHeight, 0);
    for (int32_t y = 1000; y < kHeight - 1000; ++y) {
      uint32_t* row = &p[static_cast<size_t>(y) * kWords];
      const int32_t cell = y % 12;
      // Skipping 31 words leaves 992 blank pixels on each side, next to the 1,000 blank rows at
      // the top and bottom.
      for (int32_t w = 31; w < kWords - 31; ++w) {
        const int32_t x = w * 32;
        // Four columns by four rows of areas, numbered 0 to 15: x = 15,000 and y = 25,000 give 2 +
        // 4 * 2 = 10.
        const int32_t area = (x / 7000) + 4 * (y / 10000);
        // A dot that grows across the areas: pixels 0..d of each 12-pixel cell.
        const int32_t d = (area % 9) + (cell < 6 ? cell / 2 : (11 - cell) / 2);
        // Pixels 0 to d - 1 of each cell are set. In area 10, cell row 5, d is 1 + 2 = 3, so three
        // pixels in twelve are black. d never exceeds 8 + 2 = 10, so each cell row keeps some
        // white.
        uint32_t v = 0;
        for (int32_t b = 0; b < 32; ++b)
          if ((x + b) % 12 < d) v |= 0x80000000u >> b;
        // The rightmost column (areas 3, 7, 11 and 15) has its dots replaced by bars: the first 30
        // rows of every third 40-row block, six words on and three off. Row 1,200 (block 30) has
        // bars, row 1,230 is past the 30 rows, and row 1,240 (block 31) is blank.
        if (area % 4 == 3)
          v = (y / 40) % 3 == 0 ? ((y % 40 < 30 && w % 9 < 6) ? 0xFFFFFFFFu : 0) : 0;
        row[w] = v;
      }
    }
    return p;
  }();
  return page;
}

// Static so that files outlive the benchmark that wrote them and are still there for the reader.
platform::ScratchVolume& Volume() {
  static platform::ScratchVolume volume("FormatsBench");
  return volume;
}

void SetThroughput(benchmark::State& state) {
  // Counts the uncompressed 140 MB per pass whatever the file's size, so the formats can be
  // compared directly.
  state.SetBytesProcessed(state.iterations() * int64_t{kWords} * 4 * kHeight);
}

// Reads every band of a page through the band cache and checks that the
// rows are the ones written (held as host-order words, or as bytes in pixel
// order when the page is HighByteFirst).
bool ReadAll(CPageBuffer& page) {
  const std::vector<uint32_t>& expected = Page();
  // Runs on across the bands, as band rows are counted from the band's own top.
  int64_t y = 0;
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    if (!page.LoadBand(b, false, false)) return false;
    const uint8_t* data = page.GetBandData(0, false, false);
    const SBandGeometry g = page.BandGeometry(b);
    // Rows are compared at a stride of 3,500 bytes, so any other line length is a failure.
    if (!data || g.bytesInLine != int64_t{kWords} * 4) return false;
    for (int64_t r = 0; r < g.bandRows; ++r, ++y) {
      const uint32_t* want = &expected[static_cast<size_t>(y) * kWords];
      const uint8_t* row = data + r * g.bytesInLine;
      if (!page.highByteFirst) {
        if (std::memcmp(row, want, static_cast<size_t>(kWords) * 4) != 0) return false;
        continue;
      }
      // Builds each word from its bytes by shifting, which gives the same value on a host of
      // either byte order.
      for (int32_t w = 0; w < kWords; ++w)
        if ((uint32_t{row[4 * w]} << 24 | uint32_t{row[4 * w + 1]} << 16 |
             uint32_t{row[4 * w + 2]} << 8 | row[4 * w + 3]) != want[w])
          return false;
    }
  }
  // Catches a page whose bands all match but together hold too few rows.
  return y == kHeight;
}

void BM_LenWrite(benchmark::State& state) {
  const std::vector<uint32_t>& page = Page();
  for (auto _ : state) {
    CLENFileWriter writer;
    uint32_t header[64] = {};
    header[LENWord::kMarker] = kLENMarker;
    header[LENWord::kFormatTag] = 0x004C5342u;
    header[LENWord::kCoding] = static_cast<uint32_t>(state.range(0));
    const float pitch = 25.4f / 2400, density = 2400 / 25.4f;
    // Copies the bits of the floats into the integer header words; plain assignment would convert,
    // turning a density of 94.49 into 94.
    std::memcpy(&header[LENWord::kLinePitch], &pitch, 4);
    std::memcpy(&header[LENWord::kDensity], &density, 4);
    header[LENWord::kWidth] = kWidth;
    header[LENWord::kHeight] = kHeight;
    uint8_t secondary[256] = {}, auth[220] = {};
    bool ok = writer.Open(Volume().Hfs("page.len").c_str(), kWidth, kHeight) &&
              writer.SetHeader(header, secondary, auth);
    // The first failure stops the loop, and Finish is then not called.
    for (int32_t y = 0; ok && y < kHeight; ++y)
      ok = writer.WriteLine(y, &page[static_cast<size_t>(y) * kWords]);
    if (!(ok && writer.Finish())) state.SkipWithError("LEN write failed");
  }
  SetThroughput(state);
}

void BM_LenRead(benchmark::State& state) {
  CScriptedMessageBoxes boxes;
  for (auto _ : state) {
    // A new page object for each pass, so no band loaded in the pass before can be reused.
    CLENPageBuffer page;
    if (!page.Open(
            {.path = Volume().Hfs("page.len").c_str(), .flags = OpenFlags::kRoamViewUncached}) ||
        !ReadAll(page))
      state.SkipWithError("LEN read failed");
  }
  SetThroughput(state);
}

// A one-channel RAS source for the writer's header records.
void BM_RasWrite(benchmark::State& state) {
  const std::vector<uint32_t>& page = Page();
  for (auto _ : state) {
    CRASFileWriter writer;
    uint8_t rfh[EWF::kRFHBytes] = {}, nphi[EWF::kNPHIBytes] = {}, nrfp[EWF::kNRFPBytes] = {},
            cinfo[EWF::kCInfoBytes] = {};
    std::memcpy(rfh, "COMPOSE02", 9);
    rfh[14] = 4;
    rfh[340] = 6;
    rfh[378] = 3;
    rfh[412] = 2;
    Put32LE(rfh + 60, kWidth);
    Put32LE(rfh + 64, kHeight);
    nphi[0] = 1;
    nphi[2] = 1;
    nphi[4] = 1;
    std::memcpy(cinfo, "Black", 5);
    bool ok = writer.Open(Volume().Hfs("page.ras").c_str(), kWidth, kHeight, 1, 32, kBandHeight) &&
              writer.SetHeaders(rfh, nphi, nrfp, cinfo, 1, nullptr, 0, nullptr, 0);
    // 40,000 rows make exactly 625 bands of 64; the minimum matters only if the height stops being
    // a multiple of the band height.
    for (int32_t b = 0; ok && b * kBandHeight < kHeight; ++b) {
      const int32_t rows = std::min(kBandHeight, kHeight - b * kBandHeight);
      // The band is passed straight from the page without a copy. The stride is given in bits, 875
      // * 32 = 28,000, not in bytes.
      ok = writer.WriteBand(
          b, reinterpret_cast<const uint8_t*>(&page[static_cast<size_t>(b) * kBandHeight * kWords]),
          int64_t{kWords} * 32, rows);
    }
    std::vector<uint8_t> thumb(16 * 16, 0);
    if (!(ok && writer.WriteThumbnail(16, 16, thumb.data()) && writer.Finish()))
      state.SkipWithError("RAS write failed");
  }
  SetThroughput(state);
}

void BM_RasRead(benchmark::State& state) {
  CScriptedMessageBoxes boxes;
  for (auto _ : state) {
    CRASPageBuffer page;
    if (!page.Open(
            {.path = Volume().Hfs("page.ras").c_str(), .flags = OpenFlags::kRoamViewUncached}) ||
        !ReadAll(page))
      state.SkipWithError("RAS read failed");
  }
  SetThroughput(state);
}

void BM_TiffG4Write(benchmark::State& state) {
  const std::vector<uint32_t>& page = Page();
  std::vector<uint8_t> row(static_cast<size_t>(kWords) * 4);
  for (auto _ : state) {
    TIFF* t = TIFFOpen(Volume().Posix("page.tif").c_str(), "w");
    bool ok = t != nullptr;
    if (ok) {
      TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(kWidth));
      TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(kHeight));
      TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
      TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
      // Zero bits are white under this setting, which matches the page, where set bits are the
      // dots.
      TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
      TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
      TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(kBandHeight));
    }
    for (int32_t y = 0; ok && y < kHeight; ++y) {
      // Page rows are host-order words; TIFF rows are bytes in pixel order.
      const uint32_t* words = &page[static_cast<size_t>(y) * kWords];
      for (int32_t w = 0; w < kWords; ++w) {
        const uint32_t v = words[w];
        // Most significant byte first, so that pixel 0 lands in the top bit of the first byte;
        // copying the words directly would reverse each group of four bytes on a little-endian
        // host.
        row[4 * w] = static_cast<uint8_t>(v >> 24);
        row[4 * w + 1] = static_cast<uint8_t>(v >> 16);
        row[4 * w + 2] = static_cast<uint8_t>(v >> 8);
        row[4 * w + 3] = static_cast<uint8_t>(v);
      }
      ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // Closed after a failed write as well, so the handle is released before the error is reported.
    if (t) TIFFClose(t);
    if (!ok) state.SkipWithError("TIFF write failed");
  }
  SetThroughput(state);
}

void BM_TiffG4Read(benchmark::State& state) {
  CScriptedMessageBoxes boxes;
  for (auto _ : state) {
    CTIFFPageBuffer page;
    if (!page.Open(
            {.path = Volume().Hfs("page.tif").c_str(), .flags = OpenFlags::kRoamViewUncached}) ||
        !ReadAll(page))
      state.SkipWithError("TIFF read failed");
  }
  SetThroughput(state);
}

}  // namespace

// Registration order matters: each write comes before its read. Both LEN codings write to the same
// file name, so BM_LenRead reads the one written last, with coding 2.
BENCHMARK(BM_LenWrite)->Arg(66)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_LenRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RasWrite)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_RasRead)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TiffG4Write)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_TiffG4Read)->Unit(benchmark::kMillisecond)->Iterations(2);
