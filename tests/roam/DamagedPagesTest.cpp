// LEN and RAS pages written by the Viewer's own writers, then damaged (cut
// short, a table entry or a band's code changed, a wrong check byte): each
// refusal names its fault and the file, whether it is met at the open or
// while the bands are read, by the page buffer, roam-view and render-page
// alike.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "RoamTestSupport.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/ras/RASPageBuffer.h"

using namespace roamtest;

namespace {

constexpr int32_t kWidth = 320, kHeight = 200;

// Row y of the shapes as the page model holds it: 32-bit words, pixel 0 in
// the most significant bit.
std::vector<uint32_t> Row(const Bytes& shapes, int32_t y) {
  const int32_t rowBytes = (kWidth + 7) / 8;
  std::vector<uint32_t> row((kWidth + 31) / 32, 0);
  for (int32_t i = 0; i < rowBytes; ++i)
    row[static_cast<size_t>(i / 4)] |= uint32_t{shapes[static_cast<size_t>(y * rowBytes + i)]}
                                       << (24 - 8 * (i % 4));
  return row;
}

// A LEN page of the shapes in the line coding given, with a secondary
// header block and an MD5 block.
bool WriteLen(const std::string& hfs, uint32_t coding) {
  const Bytes shapes = Shapes(kWidth, kHeight, 1);
  CLENFileWriter file;
  if (!file.Open(hfs.c_str(), kWidth, kHeight)) return false;
  uint32_t header[64] = {};
  const float pitch = 25.4f / 2400.0f, density = 2400.0f / 25.4f;
  header[LENWord::kHeight] = kHeight;
  std::memcpy(&header[LENWord::kLinePitch], &pitch, 4);
  header[LENWord::kCoding] = coding;
  header[LENWord::kWidth] = kWidth;
  std::memcpy(&header[LENWord::kDensity], &density, 4);
  header[LENWord::kMarker] = kLENMarker;
  header[LENWord::kSecondary] = 1;
  header[LENWord::kAuthOffset] = 1;
  header[LENWord::kAuthCount] = 1;
  header[LENWord::kFormatTag] = 0x004C5342u;
  uint8_t secondary[256] = {}, auth[kLENAuthRecordBytes] = {216};
  std::memcpy(auth + 4, "MD5", 4);
  if (!file.SetHeader(header, secondary, auth)) return false;
  for (int32_t y = 0; y < kHeight; ++y)
    if (!file.WriteLine(y, Row(shapes, y).data())) return false;
  return file.Finish();
}

// A RAS page of the shapes in bands of 64 rows, with a thumbnail.
bool WriteRas(const std::string& hfs) {
  const Bytes shapes = Shapes(kWidth, kHeight, 2);
  constexpr int32_t kBand = 64;
  CRASFileWriter writer;
  if (!writer.Open(hfs.c_str(), kWidth, kHeight, 1, 32, kBand)) return false;
  Bytes rfh(484, 0), nphi(116, 0), nrfp(128, 0), cinfo(72, 0);
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  std::memcpy(&rfh[0], "COMPOSE02", 9);
  rfh[14] = 4;
  put32(rfh, 24, 2400);
  put32(rfh, 28, 2400);
  put32(rfh, 60, kWidth);
  put32(rfh, 64, kHeight);
  std::memcpy(&rfh[84], "Job", 3);
  put32(rfh, 340, 6);
  rfh[378] = 3;
  put32(rfh, 412, 2);
  nphi[0] = 1;
  nphi[2] = 1;
  nphi[4] = 1;
  std::memcpy(&nphi[44], "DeviceGray", 10);
  std::memcpy(&cinfo[0], "Black", 5);
  if (!writer.SetHeaders(rfh.data(), nphi.data(), nrfp.data(), cinfo.data(), 1, nullptr, 0, nullptr,
                         0))
    return false;
  for (int32_t b = 0; b * kBand < kHeight; ++b) {
    const int32_t rows = std::min(kBand, kHeight - b * kBand);
    std::vector<uint32_t> band;
    for (int32_t r = 0; r < rows; ++r) {
      const std::vector<uint32_t> row = Row(shapes, b * kBand + r);
      band.insert(band.end(), row.begin(), row.end());
    }
    if (!writer.WriteBand(b, reinterpret_cast<const uint8_t*>(band.data()), (kWidth + 31) / 32 * 32,
                          rows))
      return false;
  }
  const uint8_t thumbnail[8] = {};
  return writer.WriteThumbnail(4, 2, thumbnail) && writer.Finish();
}

Bytes Read(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

uint32_t LittleWord(const Bytes& f, size_t at) {
  return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t{f[at + 3]} << 24;
}

void SetLittleWord(Bytes& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// What the page buffer says of the file: the errors of its open, or of its
// bands read in order up to the first that fails.
std::vector<PageError> PageErrors(CPageBuffer& page, const std::string& hfs) {
  if (page.TryOpen({.path = hfs.c_str(), .flags = OpenFlags::kPageOperation})) return page.Errors();
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b)
    if (!page.LoadBand(b, false, false)) break;
  return page.Errors();
}

}  // namespace

TEST(DamagedPages, EachRefusalNamesItsFaultAndTheFile) {
  Input input;
  CScriptedMessageBoxes boxes;
  ASSERT_TRUE(WriteLen(input.Folder() + "good.len", 2));
  ASSERT_TRUE(WriteLen(input.Folder() + "zlib.len", 66));
  ASSERT_TRUE(WriteRas(input.Folder() + "good.ras"));
  const Bytes len = Read(input.Posix("good.len")), zlib = Read(input.Posix("zlib.len")),
              ras = Read(input.Posix("good.ras"));

  // The LEN file's parts: its line table, the blocks after it, and the
  // first line with data (its code ends with the terminator).
  const uint32_t table = LittleWord(len, 72), secondary = LittleWord(len, 96),
                 auth = LittleWord(len, 108);
  auto firstLine = [](const Bytes& f, uint32_t& start, uint32_t& end, int32_t& line) {
    const uint32_t t = LittleWord(f, 72);
    for (line = 0; LittleWord(f, t + 4 * line) == 0xFFFFFFFFu; ++line) {
    }
    start = LittleWord(f, t + 4 * line);
    end = t;
    for (int32_t next = line + 1; next < kHeight; ++next)
      if (LittleWord(f, t + 4 * next) != 0xFFFFFFFFu) {
        end = LittleWord(f, t + 4 * next);
        break;
      }
  };
  uint32_t lineStart = 0, lineEnd = 0, zlibStart = 0, zlibEnd = 0;
  int32_t line = 0, zlibLine = 0;
  firstLine(len, lineStart, lineEnd, line);
  firstLine(zlib, zlibStart, zlibEnd, zlibLine);
  // The RAS file's view (its header, band table and bands) and thumbnail.
  const uint32_t cimage = LittleWord(ras, LittleWord(ras, 460) + 112);
  const uint32_t view = LittleWord(ras, cimage + 4), thumbnail = LittleWord(ras, 452);

  struct Case {
    const char* label;
    const char* file;
    Bytes bytes;
    std::string message;
  };
  std::vector<Case> cases;
  auto damaged = [&](const char* label, const char* file, const Bytes& good, auto change,
                     std::string message) {
    Bytes bytes = good;
    change(bytes);
    cases.push_back({label, file, std::move(bytes), std::move(message)});
  };
  damaged(
      "LEN cut in its secondary block", "cut.len", len,
      [&](Bytes& f) { f.resize(secondary + 100); }, "Corrupt Image (LFH Offset Read error).");
  damaged(
      "LEN cut in its MD5 block", "cut.len", len, [&](Bytes& f) { f.resize(auth + 100); },
      "Corrupt Image (Auth Block Read error).");
  damaged(
      "LEN secondary block not after the line table", "tables.len", len,
      [&](Bytes& f) { SetLittleWord(f, 96, secondary + 4); }, "Corrupt LEN file (tables).");
  damaged(
      "LEN line offsets out of order", "tables.len", len,
      [&](Bytes& f) { SetLittleWord(f, table + 4 * (line + 1), lineStart - 1); },
      "Corrupt LEN file (tables).");
  damaged(
      "LEN line code without its terminator", "code.len", len,
      [&](Bytes& f) { f[lineEnd - 1] = 0x05; },
      "Corrupt Image (line " + std::to_string(line) + " does not decode).");
  damaged(
      "LEN zlib line changed", "code.len", zlib,
      [&](Bytes& f) { f[(zlibStart + zlibEnd) / 2] ^= 0xFF; },
      "Corrupt Image (line " + std::to_string(zlibLine) + " does not inflate).");
  damaged(
      "RAS view header with a wrong check byte", "check.ras", ras,
      [&](Bytes& f) { f[view + 31] ^= 1; }, "Invalid checksum in EWF file.");
  damaged(
      "RAS band table running backwards", "tables.ras", ras,
      [&](Bytes& f) { SetLittleWord(f, view + 32 + 4, LittleWord(f, view + 32) - 1); },
      "Invalid View Tables in EWF file.");
  // A repeat of 64 rows where band 1's code starts: its other bytes are
  // left over.
  damaged(
      "RAS band code changed", "code.ras", ras,
      [&](Bytes& f) { f[view + LittleWord(f, view + 32) + 1] = 0xFF; },
      "Corrupt Image (band 1 does not decode).");
  damaged(
      "RAS cut in its thumbnail", "cut.ras", ras, [&](Bytes& f) { f.resize(thumbnail + 4); },
      "Corrupt Image (Thumbnail Read error).");

  const std::string tools = std::string(PREPRESS_BINARY_DIR) + "/tools/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string posix = input.Posix(c.file), hfs = input.Folder() + c.file;
    std::ofstream(posix, std::ios::binary)
        .write(reinterpret_cast<const char*>(c.bytes.data()),
               static_cast<std::streamsize>(c.bytes.size()));
    CLENPageBuffer lenPage;
    CRASPageBuffer rasPage;
    CPageBuffer& page =
        std::string(c.file).ends_with(".len") ? static_cast<CPageBuffer&>(lenPage) : rasPage;
    const std::vector<PageError> errors = PageErrors(page, hfs);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.back().message, c.message);
    EXPECT_EQ(errors.back().path, hfs);

    for (const char* tool : {"roam-view/roam-view", "render-page/render-page"}) {
      const std::string said = input.Posix("said.txt");
      const std::string command =
          tools + tool + " -o " + input.Posix("out.pam") + " " + posix + " 2>" + said;
      EXPECT_NE(std::system(command.c_str()), 0) << tool;
      const Bytes bytes = Read(said);
      const std::string text(bytes.begin(), bytes.end());
      EXPECT_NE(text.find(posix + ": " + c.message), std::string::npos) << tool << ": " << text;
    }
  }
  EXPECT_TRUE(boxes.warnings.empty());
}
