// RAS/EWF band code, reader and writer.
#include <algorithm>
#include <cstring>

#include "AllocationPeak.h"
#include "FormatTestSupport.h"
#include "pagebuffer/ras/RASCodec.h"
#include "pagebuffer/ras/RASPageBuffer.h"
#include "pagebuffer/writer/PageFileInput.h"

namespace {

// Codes whole rows of 32-bit words and returns just the bytes used. The output buffer has room for
// each row as literal words plus 4 bytes, and 8192 spare. A negative result from the encoder is
// recorded as a failure and gives an empty code.
Bytes Encode(const std::vector<uint32_t>& rows, int64_t rowBits, int64_t rowCount) {
  const int64_t words = (rowBits + 31) / 32;
  std::vector<uint8_t> work(static_cast<size_t>(RASWorkListBytes(words)));
  Bytes out(static_cast<size_t>(rowCount * (words * 4 + 4) + 8192));
  const int64_t n = EncodeRASBand(rows.data(), rowBits, rowCount, out.data(),
                                  static_cast<int64_t>(out.size()), work.data());
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return out;
}

}  // namespace

TEST(RasCode, WorkedExamples) {
  // 64 zero rows: one repeat byte; 100: a full repeat and one of 36.
  EXPECT_EQ(Encode(std::vector<uint32_t>(64 * 4, 0), 128, 64), Bytes({0xFF}));
  // A repeat byte is 0xC0 plus the number of rows less one, so 0xFF stands for 64 rows, the most
  // one byte can hold, and 0xC0 + 35 for 36. The row before the first counts as zeros, which is
  // why a blank band needs nothing but repeats.
  EXPECT_EQ(Encode(std::vector<uint32_t>(100 * 4, 0), 128, 100), Bytes({0xFF, 0xC0 + 35}));
  // Word 3 holds 10 zeros, 5 ones and 17 zeros.
  std::vector<uint32_t> rows(8, 0);
  rows[3] = 0x003E0000u;
  // The leading 0x03 skips the three zero words before the one that holds the run.
  EXPECT_EQ(Encode(rows, 256, 1), Bytes({0x03, 0x41, 0x28, 0x50}));
  // The same row again adds only a repeat.
  std::vector<uint32_t> twice(16, 0);
  // Rows of 256 bits are 8 words, so index 11 is word 3 of the second row. One repeated row costs
  // a single 0xC0.
  twice[3] = twice[11] = 0x003E0000u;
  EXPECT_EQ(Encode(twice, 256, 2), Bytes({0x03, 0x41, 0x28, 0x50, 0xC0}));
  // Two runs after a skip of 31 words, then another span: the skip byte
  // and count byte, never the short form (0x80 + 62 would be the marker).
  std::vector<uint32_t> far(40, 0);
  far[31] = 0x0000FFFFu;
  far[39] = 0x0000FFFFu;
  const Bytes code = Encode(far, 40 * 32, 1);
  ASSERT_GE(code.size(), 2u);
  EXPECT_EQ(code[0], 31);
  // 0x80 + 62 is 190, or 0xBE, the value that ends a band in BuildRas and clears a row in the
  // decoder test below. An encoder that emitted it here would make the decoder take a skip for the
  // marker.
  EXPECT_EQ(code[1], 0x01);
  // Noise is coded as one literal row.
  std::vector<uint32_t> noise(4);
  for (size_t i = 0; i < noise.size(); ++i)
    noise[i] = 0x5A5A5A5Au * static_cast<uint32_t>(i + 1) ^ 0x12345;
  const Bytes literal = Encode(noise, 128, 1);
  // Two bytes of prefix and 4 words of 4 bytes: 0x00 skips nothing, and 0xC4 is 0xC0 plus the
  // number of words, here not less one as it is for repeated rows.
  ASSERT_EQ(literal.size(), 2u + 16u);
  EXPECT_EQ(literal[0], 0x00);
  EXPECT_EQ(literal[1], 0xC4);
  // Bytes 2 and 5 of the code are the lowest and highest byte of the first word, which pins the
  // little-endian order of literals.
  EXPECT_EQ(uint32_t{literal[2]} | uint32_t{literal[5]} << 24,
            (noise[0] & 0xFF) | (noise[0] & 0xFF000000u));
}

TEST(RasCode, RandomBandsRoundTrip) {
  std::mt19937 random(3);
  // The widths cover a row shorter than a word, one bit short of a word, exactly one word, and
  // several words with a part-filled last one.
  for (int64_t rowBits : {1, 31, 32, 100, 1000, 5000}) {
    const int64_t words = (rowBits + 31) / 32;
    for (int kind = 0; kind < 4; ++kind) {
      // More than the 64 rows one repeat byte can hold, so a band of equal rows needs two: 70
      // blank rows take 0xFF and 0xC5.
      const int64_t rowCount = 70;
      std::vector<uint32_t> rows(static_cast<size_t>(words * rowCount), 0);
      for (int64_t r = 0; r < rowCount; ++r) {
        uint32_t* row = &rows[static_cast<size_t>(r * words)];
        if (r > 0 && random() % 3 == 0) {
          std::memcpy(row, row - words, static_cast<size_t>(words) * 4);
        } else {
          for (int64_t j = 0; j < words; ++j) {
            const uint32_t v = static_cast<uint32_t>(random());
            // The four kinds are plain noise, sparse bits with about one in eight set, mostly
            // blank words, and long runs of ones broken by a zero word at each fifth place. Kind 3
            // does not depend on v, so all its rows are equal.
            row[j] = kind == 0   ? v
                     : kind == 1 ? (v & random() & random())
                     : kind == 2 ? (v % 7 == 0 ? v : 0)
                                 : (j % 5 ? 0xFFFFFFFFu : 0);
          }
          // Keeps only the pixels of the last word that belong to the row: 100 bits leave 4 and
          // the mask is 0xF0000000. The condition is needed because a full last word would ask for
          // a shift by 32, which C++ does not define.
          if (rowBits % 32) row[words - 1] &= 0xFFFFFFFFu << (32 - rowBits % 32);
        }
      }
      const Bytes code = Encode(rows, rowBits, rowCount);
      // The fill value shows up in the comparison wherever the decoder fails to write. The extra
      // row at the end is cut off again before comparing, so its contents do not matter.
      std::vector<uint32_t> back(rows.size() + words, 0xDEADBEEF);
      ASSERT_TRUE(DecodeRASBand(back.data(), rowBits, rowCount, code.data(),
                                static_cast<int64_t>(code.size())))
          << rowBits << " " << kind;
      back.resize(rows.size());
      EXPECT_EQ(back, rows) << rowBits << " " << kind;
    }
  }
}

TEST(RasCode, RunsBeyondTheLongestLengthFieldRoundTrip) {
  // A run length field holds at most 20 bits: runs of 2^20 pixels or more
  // (here a whole row of ones, and then of zeros under a row of ones) must
  // still decode to the same rows, not to a length cut to its low bits.
  const int64_t rowBits = (int64_t{1} << 20) + 5000;
  const int64_t words = (rowBits + 31) / 32;
  std::vector<uint32_t> rows(static_cast<size_t>(words * 3), 0xFFFFFFFFu);
  std::fill(rows.begin() + words, rows.begin() + 2 * words, 0u);
  // Row 2 starts with ones, has 16 zeros in word 7 and then ones from pixel 240 to the end. That
  // last run is still 1053336 pixels long, so a long run is also tested behind shorter ones in the
  // same row.
  rows[static_cast<size_t>(2 * words) + 7] = 0x0000FFFFu;
  const Bytes code = Encode(rows, rowBits, 3);
  std::vector<uint32_t> back(rows.size(), 0xDEADBEEF);
  ASSERT_TRUE(
      DecodeRASBand(back.data(), rowBits, 3, code.data(), static_cast<int64_t>(code.size())));
  // Whole words are compared, so the bits past the row's width, which are ones in rows 0 and 2,
  // must come back as well.
  EXPECT_TRUE(back == rows);
}

TEST(RasCode, DecoderRefusesMalformedCodes) {
  struct Case {
    const char* label;
    Bytes code;
    int64_t rows;
  };
  // Rows are 128 bits, or 4 words. 0xC0 fills one row where two are due, 0xC2 fills three, and
  // 0xC1 fills both and leaves a byte unread. 0xC5 announces 5 literal words and 0x3F skips 63,
  // both more than a row has.
  const Case cases[] = {
      {"too few rows", {0xC0}, 2},
      {"repeat beyond the band", {0xC2}, 2},
      {"bytes left over", {0xC1, 0xC0}, 2},
      {"code ends inside a row", {0x03}, 1},
      {"literal past the row's end", {0x00, 0xC5, 1, 2, 3, 4}, 1},
      {"skip past the row's end", {0x3F, 0x41, 0x28, 0x50}, 1},
      {"run past the row's end", {0x00, 0x41, 0xFF, 0xFF, 0xFF}, 1},
      {"empty code", {}, 1},
  };
  // Holds 4 rows of 4 words, more than the one or two rows the cases ask for.
  uint32_t rows[16];
  for (const Case& c : cases)
    EXPECT_FALSE(
        DecodeRASBand(rows, 128, c.rows, c.code.data(), static_cast<int64_t>(c.code.size())))
        << c.label;
  // The marker clears the row it is met in.
  const Bytes cleared = {0x00, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xBE, 0xC0};
  ASSERT_TRUE(DecodeRASBand(rows, 32, 2, cleared.data(), 8));
  EXPECT_EQ(rows[0], 0xFFFFFFFFu);
  EXPECT_EQ(rows[1], 0u);
}

namespace {

struct RasChannel {
  std::string name;
  // Red is in the low byte and blue in the third: 0x0000FF reads back as red, 0xFFFF00 as cyan.
  uint32_t rgb;
  Bytes raster;  // PBM order: rows of ceil(width / 8) bytes
};

// What BuildRas writes. The defaults make a file the reader accepts once a channel is added; the
// tests change single fields to get variants or files to be refused. 70 rows in bands of 32 give
// two full bands and one of 6 rows.
struct RasLayout {
  int32_t width = 100, height = 70, bandHeight = 32;
  int32_t rasterType = 6;
  uint16_t compression = 3;
  uint16_t bits = 1;
  std::string job = "Job 7 (Yellow)";
  std::string space = "DeviceCMYK";
  std::vector<RasChannel> channels;
  // Number of 84-byte records written behind the colorant records; with 0 there is no such table
  // and its offset stays 0.
  int32_t rfcCount = 0;
  // Number of filler bytes between the 484-byte header and the first description record, which
  // shifts all that follows.
  int32_t extension = 0;
  // Flips the lowest bit of the check byte in each view header and leaves the rest of the file
  // valid.
  bool badCheck = false;
};

// Like Le16 and Text, this overwrites bytes in place, so the buffer must already reach past the
// field.
void Le32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void Le16(Bytes& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Text(Bytes& b, size_t at, const std::string& s) {
  // Copies no terminator; the fields end in zeros because their records start out zeroed.
  std::memcpy(&b[at], s.data(), s.size());
}

// A RAS file in the documented layout. Every row is coded as one literal
// span of its words (pixel 0 in the most significant bit, words stored
// little-endian); a row equal to the one before is a repeat byte.
Bytes BuildRas(const RasLayout& s) {
  // A width of 100 gives 4 words per coded row but only 13 bytes per raster row, so the two row
  // lengths must be kept apart.
  const int32_t words = (s.width + 31) / 32;
  const int32_t pbmRow = (s.width + 7) / 8;
  const int32_t n = static_cast<int32_t>(s.channels.size());
  // These records hold offsets of parts that come later in the file. They are filled here as the
  // file grows, and rfh and nphi are copied into the space left for them at the end.
  Bytes rfh(484, 0), nphi(116, 0), nrfp(128, 0);
  Text(rfh, 0, "COMPOSE02");
  Le16(rfh, 14, 4);
  Le32(rfh, 24, 2400);
  Le32(rfh, 28, 1200);
  Le32(rfh, 60, static_cast<uint32_t>(s.width));
  Le32(rfh, 64, static_cast<uint32_t>(s.height));
  Le32(rfh, 76, 77);
  Le32(rfh, 80, 3);
  Text(rfh, 84, s.job);
  Le32(rfh, 340, static_cast<uint32_t>(s.rasterType));
  Text(rfh, 344, n ? s.channels[0].name : "");
  Le16(rfh, 378, s.compression);
  Text(rfh, 380, "Generator");
  Le32(rfh, 412, 2);
  Le16(nphi, 0, s.bits);
  Le16(nphi, 2, static_cast<uint32_t>(n));
  Le32(nphi, 4, static_cast<uint32_t>(n));
  Text(nphi, 44, s.space);
  Le32(nrfp, 44, static_cast<uint32_t>(s.rfcCount));
  Bytes file;
  auto append = [&file](const Bytes& b) { file.insert(file.end(), b.begin(), b.end()); };
  file.reserve(1 << 16);
  file.resize(484);
  Le16(rfh, 448, 484);
  Le16(rfh, 450, static_cast<uint32_t>(s.extension));
  file.resize(file.size() + static_cast<size_t>(s.extension), 0xEE);
  // Points at the nphi record, behind the header and its extension. The damage tests start from
  // this field to find the other parts.
  Le32(rfh, 460, static_cast<uint32_t>(file.size()));
  const size_t nphiAt = file.size();
  file.resize(file.size() + 116);
  Le32(nphi, 108, static_cast<uint32_t>(file.size()));
  append(nrfp);
  Le32(nphi, 8, static_cast<uint32_t>(file.size()));
  for (int32_t c = 0; c < n; ++c) {
    Bytes rec(72, 0);
    Text(rec, 0, s.channels[c].name);
    // With two channels the first record describes channel 1 and the second channel 0, so a reader
    // must go by the stored number and not by the position.
    Le32(rec, 64, static_cast<uint32_t>(n - 1 - c));  // records in reverse channel order
    Le32(rec, 68, s.channels[n - 1 - c].rgb);
    // Clears the name field so that a shorter name does not keep the tail of the one written
    // above.
    Text(rec, 0, std::string(64, '\0'));
    Text(rec, 0, s.channels[n - 1 - c].name);
    append(rec);
  }
  if (s.rfcCount) {
    Bytes table(static_cast<size_t>(s.rfcCount) * 84, 0x11);
    Le32(nrfp, 124, static_cast<uint32_t>(file.size()));
    // nrfp is already in the file at this point, so it is copied over again, now with the offset
    // of its table.
    std::memcpy(&file[nphiAt + 116], nrfp.data(), 128);
    append(table);
  }
  Le32(nphi, 112, static_cast<uint32_t>(file.size()));
  const size_t cimageAt = file.size();
  // Two 32-bit values per channel, the length and then the offset of its view, set once the view
  // is complete.
  file.resize(file.size() + 8 * static_cast<size_t>(n));
  // Only full bands get a table entry: 70 rows in bands of 32 give 2 entries but 3 bands. With 256
  // rows in bands of 64 both counts are 4.
  const int32_t entries = s.height / s.bandHeight;
  const int32_t bands = (s.height + s.bandHeight - 1) / s.bandHeight;
  for (int32_t c = 0; c < n; ++c) {
    const size_t view = file.size();
    Bytes header(32, 0);
    header[0] = 21;
    header[1] = 130;
    header[3] = static_cast<uint8_t>(s.bits);
    Le32(header, 4, static_cast<uint32_t>(words * 4));
    Le16(header, 12, static_cast<uint32_t>(entries));
    Le16(header, 14, static_cast<uint32_t>(s.bandHeight));
    Le32(header, 16, static_cast<uint32_t>(s.height));
    // The last byte of a view header is the exclusive or of the 31 before it. It must be computed
    // after all the other fields are set.
    uint8_t x = 0;
    for (int i = 0; i < 31; ++i) x ^= header[i];
    header[31] = static_cast<uint8_t>(x ^ (s.badCheck ? 1 : 0));
    append(header);
    const size_t tableAt = file.size();
    file.resize(file.size() + 4 * static_cast<size_t>(entries));
    for (int32_t b = 0; b < bands; ++b) {
      const int32_t rows = std::min(s.bandHeight, s.height - b * s.bandHeight);
      // Each band starts from a blank previous row, matching the decoder, so a band can be decoded
      // without the one before it. A blank first row therefore becomes a repeat.
      std::vector<uint32_t> previous(static_cast<size_t>(words), 0);
      // One less than the number of repeated rows pending, so -1 means none and 0 is written as
      // 0xC0.
      int repeats = -1;
      for (int32_t r = 0; r < rows; ++r) {
        const int32_t y = b * s.bandHeight + r;
        std::vector<uint32_t> row(static_cast<size_t>(words), 0);
        for (int32_t i = 0; i < pbmRow; ++i)
          row[i / 4] |= uint32_t{s.channels[c].raster[static_cast<size_t>(y) * pbmRow + i]}
                        << (24 - 8 * (i % 4));
        if (row == previous) {
          ++repeats;
          continue;
        }
        // The pending repeats refer to the row before this one, so they must be written before the
        // new literal.
        if (repeats >= 0) file.push_back(static_cast<uint8_t>(0xC0 + repeats));
        repeats = -1;
        file.push_back(0x00);
        file.push_back(static_cast<uint8_t>(0xC0 + words));
        for (uint32_t w : row)
          for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(w >> (8 * i)));
        previous = row;
      }
      // Repeats that run to the last row of the band have no literal after them to flush them.
      if (repeats >= 0) file.push_back(static_cast<uint8_t>(0xC0 + repeats));
      // Only bands with a table entry end in the marker. The entry is the marker's own position,
      // counted from the start of the view header and not from the start of the file.
      if (b < entries) {
        file.push_back(190);
        Le32(file, tableAt + 4 * static_cast<size_t>(b),
             static_cast<uint32_t>(file.size() - 1 - view));
      }
    }
    Le32(file, cimageAt + 8 * static_cast<size_t>(c), static_cast<uint32_t>(file.size() - view));
    Le32(file, cimageAt + 8 * static_cast<size_t>(c) + 4, static_cast<uint32_t>(view));
  }
  Le32(rfh, 452, static_cast<uint32_t>(file.size()));
  Le16(rfh, 456, 4);
  Le16(rfh, 458, 2);
  // The 24 bytes are the thumbnail of 4 x 2 pixels at 3 bytes each, whose sides were set just
  // above.
  file.resize(file.size() + 24, 0x80);
  std::memcpy(&file[0], rfh.data(), 484);
  std::memcpy(&file[nphiAt], nphi.data(), 116);
  return file;
}

RasChannel Channel(const std::string& name, uint32_t rgb, int32_t width, int32_t height,
                   uint32_t seed) {
  // With a width of 100 the last of the 13 bytes holds 4 pixels, and the mask below is 0xFF00 >> 4
  // cut to a byte, 0xF0.
  RasChannel c{name, rgb, TestRaster((width + 7) / 8, height, seed)};
  // Clear the bits past the width so that rows compare as the page holds them.
  if (width % 8)
    for (int32_t y = 0; y < height; ++y)
      c.raster[static_cast<size_t>(y) * ((width + 7) / 8) + (width + 7) / 8 - 1] &=
          static_cast<uint8_t>(0xFF00u >> (width % 8));
  return c;
}

// Reads one channel band by band and returns it in the byte order of RasChannel::raster, so the
// two can be compared directly. If a band has no data the rows so far are returned and the
// caller's comparison shows the gap.
Bytes ChannelRows(CPageBuffer& page, int32_t channel) {
  Bytes out;
  const int64_t rowBytes = (page.imageWidth + 7) / 8;
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    EXPECT_TRUE(page.LoadBand(b, false, true));
    const uint8_t* plane = page.GetBandData(channel, false, true);
    if (!plane) return out;
    const SBandGeometry g = page.BandGeometry(b);
    for (int64_t r = 0; r < g.bandRows; ++r) {
      // Rows in memory are bytesInLine apart, which may be more than the rowBytes copied out.
      const uint8_t* row = plane + r * g.bytesInLine;
      for (int64_t x = 0; x < rowBytes; ++x) {
        // The words are little-endian with pixel 0 in the top bit, so bytes are taken in reverse
        // within each group of four: 0, 1, 2, 3 come from 3, 2, 1, 0, and 4 from 7.
        uint8_t v = row[(x & ~int64_t{3}) + 3 - (x & 3)];
        if (x == rowBytes - 1 && page.imageWidth % 8)
          v &= static_cast<uint8_t>(0xFF00u >> (page.imageWidth % 8));
        out.push_back(v);
      }
    }
  }
  return out;
}

}  // namespace

TEST(RasFile, GeneratedFilesOpenWithTheirChannels) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  RasLayout s;
  // A header extension and a second table together move the later parts of the file, so the reader
  // has to follow the stored offsets.
  s.extension = 10;
  s.rfcCount = 2;
  s.channels = {Channel("Cyan", 0xFFFF00, s.width, s.height, 1),
                Channel("Spot Red", 0x0000FF, s.width, s.height, 2)};
  CRASPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.ras", BuildRas(s)).c_str()}))
      << (boxes.warnings.empty() ? "" : boxes.warnings.back());
  EXPECT_EQ(page.interleavingStyle, InterleavingStyle::kChannel);
  // 70 rows in bands of 32: the last band of 6 rows counts although the file's table has no entry
  // for it.
  EXPECT_EQ(page.GetBandsPerChannel(), 3);
  EXPECT_STREQ(page.GetColorantName(0), "Cyan");
  EXPECT_STREQ(page.GetColorantName(1), "Spot Red");
  EXPECT_EQ(page.colorants[1].displayColor.red, 0xFF);
  EXPECT_EQ(page.colorants[0].displayColor.blue, 0xFF);
  EXPECT_EQ(page.colorants[0].displayColor.red, 0);
  EXPECT_EQ(page.xResolution, 2400);
  EXPECT_EQ(page.yResolution, 1200);
  EXPECT_EQ(page.jobNumber, 77);
  EXPECT_EQ(page.jobName, "Job 7 (Yellow)");
  EXPECT_EQ(page.deviceName, "Generator");
  EXPECT_EQ(page.extension.size(), 10u);
  EXPECT_EQ(page.rfc.size(), 2u * 84u);
  EXPECT_EQ(ChannelRows(page, 0), s.channels[0].raster);
  EXPECT_EQ(ChannelRows(page, 1), s.channels[1].raster);

  // The file's own records, for writing a copy; only with the counts the
  // file holds.
  const Bytes file = BuildRas(s);
  RASNativeHeader native;
  // The file has 2 channels and 2 records of 84 bytes. The first call is wrong in one count, the
  // second in the other, and neither may fill the output.
  EXPECT_FALSE(page.GetNativeHeader(1, 2, native));
  EXPECT_FALSE(page.GetNativeHeader(2, 0, native));
  EXPECT_TRUE(native.views.empty());
  ASSERT_TRUE(page.GetNativeHeader(2, 2, native));
  EXPECT_TRUE(std::equal(native.rfh.begin(), native.rfh.end(), file.begin()));
  EXPECT_EQ(native.ViewCount(), 2);
  // Counts the entries of the band table, 2, and not the 3 bands of the page.
  EXPECT_EQ(native.BandCount(), 2);
  EXPECT_EQ(native.extension.size(), 10u);
  // Colorant records follow the header (484), its extension, and the two
  // channel-description records (116 + 128).
  EXPECT_TRUE(std::equal(native.views.begin(), native.views.end(), file.begin() + 738));
  EXPECT_FALSE(CRASPageBuffer().GetNativeHeader(0, 0, native));  // not open
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

// A page copied over by a shorter file while it is shown: a band past the
// new end says so, where it said "File read error." alone.
TEST(RasFile, ABandPastTheEndOfAFileCutShortSaysSo) {
  ScratchFolder folder;
  RasLayout s;
  // 300 rows in bands of 32 make 10 bands, so there are bands on both sides of a cut.
  s.height = 300;
  s.channels = {Channel("Cyan", 0xFFFF00, s.width, s.height, 1),
                Channel("Black", 0x000000, s.width, s.height, 2)};
  const std::string path = folder.Write("in.ras", BuildRas(s));
  CRASPageBuffer page;
  ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
  ExpectBandsPastACutSaySo(page, folder.Posix("in.ras"), path);
}

TEST(RasFile, WrittenCopiesReadBackWithAThumbnail) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  Pbm pbm;
  ASSERT_TRUE(GhostscriptPbm(folder, 300, 256, pbm));
  // For 256 rows a band height of 64 gives only full bands, while 100 leaves a last one of 56
  // rows, which has no table entry in the source.
  for (int32_t bandHeight : {64, 100}) {
    RasLayout s;
    s.width = pbm.width;
    s.height = pbm.height;
    s.bandHeight = bandHeight;
    // The source's colorant is Black, so the Magenta found in the copy can only come from the name
    // given to the writer.
    s.channels = {RasChannel{"Black", 0, pbm.rows}};
    CRASPageBuffer page;
    ASSERT_TRUE(page.Open({.path = folder.Write("in.ras", BuildRas(s)).c_str()}));
    CPageBufferWriter* writer = page.NewWriter();
    ASSERT_TRUE(writer->Open(0, folder.Hfs("out.ras").c_str(), "Magenta", &page));
    for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
      ASSERT_TRUE(page.LoadBand(b, false, true));
      ASSERT_TRUE(writer->WriteBand(b, page.GetBandData(0, false, true), page.imageWidth,
                                    static_cast<int32_t>(page.BandGeometry(b).bandRows), 1, 32));
    }
    // The copy is complete only after Close, so it must come before the file is opened again.
    ASSERT_TRUE(writer->Close());
    delete writer;
    CRASPageBuffer back;
    ASSERT_TRUE(back.Open({.path = folder.Hfs("out.ras").c_str()}))
        << bandHeight << ": " << (boxes.warnings.empty() ? "" : boxes.warnings.back());
    EXPECT_EQ(ChannelRows(back, 0), pbm.rows) << bandHeight;
    EXPECT_STREQ(back.GetColorantName(0), "Magenta");
    // The name in brackets at the end of the job name follows the new separation, shortened to its
    // letter.
    EXPECT_EQ(back.jobName, "Job 7 (M)");
    EXPECT_EQ(back.jobNumber, 77);
    EXPECT_EQ(back.xResolution, 2400);
    const int32_t tw = Get16LE(back.rfh + 456), th = Get16LE(back.rfh + 458);
    // With a width that is a multiple of 4, rows of 3 bytes per pixel are a multiple of 4 bytes
    // too. BMP demands this, so the thumbnail can follow the header without padding.
    EXPECT_EQ(tw % 4, 0);
    EXPECT_LE(tw, 256);
    EXPECT_LE(th, 256);
    ASSERT_EQ(back.thumbnail.size(), static_cast<size_t>(tw) * th * 3);

    // The thumbnail with a BMP header in front is a picture netpbm reads.
    Bytes bmp(54, 0);
    Text(bmp, 0, "BM");
    Le32(bmp, 2, static_cast<uint32_t>(54 + back.thumbnail.size()));
    Le32(bmp, 10, 54);
    Le32(bmp, 14, 40);
    Le32(bmp, 18, static_cast<uint32_t>(tw));
    Le32(bmp, 22, static_cast<uint32_t>(th));
    Le16(bmp, 26, 1);
    Le16(bmp, 28, 24);
    bmp.insert(bmp.end(), back.thumbnail.begin(), back.thumbnail.end());
    folder.Write("thumb.bmp", bmp);
    bool ok = false;
    const std::string ppm =
        RunCommand("bmptopnm " + folder.Posix("thumb.bmp") + " 2>/dev/null", &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ppm.substr(0, 2), "P6");
    // Magenta: green carries the ink, red and blue stay full.
    bool inked = false;
    // The length of the PPM text header varies, so the pixels are located from the end: both
    // pictures use 3 bytes per pixel.
    const size_t body = ppm.size() - back.thumbnail.size();
    for (size_t i = body; i + 2 < ppm.size(); i += 3) {
      EXPECT_EQ(static_cast<uint8_t>(ppm[i]), 255);
      EXPECT_EQ(static_cast<uint8_t>(ppm[i + 2]), 255);
      inked |= static_cast<uint8_t>(ppm[i + 1]) < 200;
    }
    EXPECT_TRUE(inked);
  }
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

TEST(RasFile, DamagedAndUnsupportedFilesGiveTheirMessages) {
  ScratchFolder folder;
  RasLayout base;
  base.channels = {Channel("Black", 0, base.width, base.height, 4)};
  const Bytes good = BuildRas(base);
  struct Case {
    const char* label;
    Bytes file;
    const char* message;
  };
  std::vector<Case> cases;
  // For faults that can be expressed as a layout: the file is built afresh, so its offsets and
  // check bytes agree with the change.
  auto edit = [&](const char* label, auto change, const char* message) {
    RasLayout s = base;
    change(s);
    cases.push_back({label, BuildRas(s), message});
  };
  // For faults in a single field: overwrites 4, 2 or 1 bytes of a valid file and leaves the rest
  // alone, including check bytes.
  auto patch = [&](const char* label, size_t at, uint32_t v, int width, const char* message) {
    Bytes f = good;
    if (width == 4)
      Le32(f, at, v);
    else if (width == 2)
      Le16(f, at, v);
    else
      f[at] = static_cast<uint8_t>(v);
    cases.push_back({label, f, message});
  };
  edit(
      "checksum", [](RasLayout& s) { s.badCheck = true; }, "Invalid checksum in EWF file.");
  edit(
      "raster type 3", [](RasLayout& s) { s.rasterType = 3; }, "Incompatible EWF raster.");
  edit(
      "uncompressed", [](RasLayout& s) { s.compression = 0; },
      "Can't read uncompressed EWF files.");
  edit(
      "2-bit samples", [](RasLayout& s) { s.bits = 2; },
      "Only 1 & 8 Bit Depth Images are supported.");
  patch("format", 0, 'X', 1, "Unknown image type.");
  patch("version", 14, 5, 2, "Incompatible EWF version.");
  patch("platform", 412, 1, 4, "Incompatible EWF platform.");
  // The nphi record holds the channel count twice, at 2 and at 4. Only the second is changed to 2,
  // so the two disagree.
  patch("channel counts differ", Get32LE(&good[460]) + 4, 2, 4,
        "Incompatible NumChannels/NumOfColorantInfo.");
  // 65535 x 2 pixels of 3 bytes are 393210 bytes, where the file has 24.
  patch("huge thumbnail", 456, 0xFFFF, 2, "Corrupt Image (Thumbnail Read error).");
  {
    Bytes f = good;
    // Both counts are changed alike to get past the check that they agree. 60000 records of 72
    // bytes would then need 4320000 bytes.
    Le16(f, Get32LE(&good[460]) + 2, 60000);
    Le32(f, Get32LE(&good[460]) + 4, 60000);
    cases.push_back({"huge colorant table", f, "Corrupt Image (CInfo Read error)."});
  }
  // Follows the offsets as a reader does: header to nphi, nphi to the list of views, and from
  // there to the first view's offset.
  const uint32_t view = Get32LE(&good[Get32LE(&good[Get32LE(&good[460]) + 112]) + 4]);
  const uint32_t cimage = Get32LE(&good[Get32LE(&good[460]) + 112]);
  patch("view beyond the file", cimage, 1u << 30, 4, "Corrupt Image (View Size error).");
  // At 32 rows per band this height would need 1000000 entries, more than the 16-bit count in the
  // view header can express.
  patch("page height beyond any band table", 64, 32000000, 4, "Invalid View Tables in EWF file.");
  // Band table entries that run backwards.
  {
    Bytes f = good;
    // The second entry, behind the 32-byte view header and the first entry. Entries count from the
    // start of the view, so the first is already above 10 and the order is broken.
    Le32(f, view + 32 + 4, 10);
    cases.push_back({"table entries backwards", f, "Invalid View Tables in EWF file."});
  }
  // A band height of 0 in a consistent view header.
  {
    Bytes f = good;
    Le16(f, view + 14, 0);
    // The check byte is computed again, or the file would be refused for its checksum before the
    // band height is looked at.
    uint8_t x = 0;
    for (int i = 0; i < 31; ++i) x ^= f[view + i];
    f[view + 31] = x;
    cases.push_back({"band height 0", f, "Invalid View Tables in EWF file."});
  }
  for (const Case& c : cases) {
    // A new recorder for each case, so that the last warning belongs to this file.
    CScriptedMessageBoxes boxes;
    CRASPageBuffer page;
    EXPECT_FALSE(page.Open({.path = folder.Write("bad.ras", c.file).c_str()})) << c.label;
    ASSERT_FALSE(boxes.warnings.empty()) << c.label;
    // Only the beginning is compared, as a message may go on with details.
    EXPECT_EQ(boxes.warnings.back().substr(0, std::strlen(c.message)), c.message) << c.label;
  }
}

// Headers that claim far more than the file holds are refused before any
// memory is taken for what they claim.
TEST(RasFile, LyingHeadersAreRefusedWithoutTakingMemory) {
  ScratchFolder folder;
  RasLayout base;
  base.channels = {Channel("Black", 0, base.width, base.height, 4)};
  const Bytes good = BuildRas(base);
  const uint32_t nphi = Get32LE(&good[460]);
  const uint32_t view = Get32LE(&good[Get32LE(&good[nphi + 112]) + 4]);
  // Takes the file by value and returns the edited copy, so calls can be nested and good stays
  // intact for the next case.
  auto set32 = [](Bytes f, size_t at, uint32_t v) {
    Le32(f, at, v);
    return f;
  };
  auto set16 = [](Bytes f, size_t at, uint32_t v) {
    Le16(f, at, v);
    return f;
  };
  // A view header edited with its check byte kept right.
  auto viewField = [&](Bytes f, size_t at, uint32_t v) {
    // The row count at 16 is the only 32-bit field edited this way; the entry count at 12 and the
    // band height at 14 have 16 bits.
    if (at == 16)
      Le32(f, view + at, v);
    else
      Le16(f, view + at, v);
    uint8_t x = 0;
    for (int i = 0; i < 31; ++i) x ^= f[view + i];
    f[view + 31] = x;
    return f;
  };
  struct Case {
    const char* label;
    Bytes file;
    const char* message;
  };
  // The 65535-row case keeps all its fields consistent, so that only the size limit can refuse it:
  // 8192 pixels are 1024 bytes a row, and 1024 x 65535 = 67107840. A height of 70 + 32 = 102 needs
  // 3 table entries where the file has 2.
  const Case cases[] = {
      {"1-bit width 2^31-1", set32(good, 60, 0x7FFFFFFFu), "Corrupt Image (BandSize error)."},
      {"8-bit width 2^28", set16(set32(good, 60, 1u << 28), nphi, 8),
       "Corrupt Image (BandSize error)."},
      {"negative width", set32(good, 60, 0x80000000u), "Corrupt Image (ImageWidth error)."},
      {"height 2^31-1", set32(good, 64, 0x7FFFFFFFu), "Invalid View Tables in EWF file."},
      {"height one band beyond the table", set32(good, 64, 70 + 32),
       "Invalid View Tables in EWF file."},
      {"bands of 65535 rows",
       set32(set32(viewField(viewField(viewField(good, 14, 0xFFFF), 12, 1), 16, 0xFFFF), 60, 8192),
             64, 0xFFFF),
       "A band of 67107840 bytes exceeds"},
      {"65535 table entries", viewField(good, 12, 0xFFFF), "Corrupt Image (View Size error)."},
      {"65535 channels", set32(set16(good, nphi + 2, 0xFFFF), nphi + 4, 0xFFFF),
       "Corrupt Image (CInfo Read error)."},
      {"2^31 retained colours", set32(good, nphi + 116 + 44, 0x80000000u),
       "Corrupt Image (RFC Read error)."},
      {"view 4 GiB long", set32(good, Get32LE(&good[nphi + 112]), 0xFFFFFFFFu),
       "Corrupt Image (View Size error)."},
  };
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    CRASPageBuffer page;
    const std::string path = folder.Write("lie.ras", c.file);
    // Starts as true so that the check below also fails if the measured call were not to run.
    bool opened = true;
    // The file is written and its path built beforehand, so only the memory taken by Open is
    // measured, against a limit of 1 MiB.
    const int64_t peak = PeakAllocation([&] { opened = page.Open({.path = path.c_str()}); });
    EXPECT_FALSE(opened) << c.label;
    EXPECT_LT(peak, 1 << 20) << c.label;
    ASSERT_FALSE(boxes.warnings.empty()) << c.label;
    EXPECT_EQ(boxes.warnings.back().substr(0, std::strlen(c.message)), c.message)
        << c.label << ": " << boxes.warnings.back();
  }
}

TEST(RasFile, WriterRefusesOtherSourcesAndEmptyPages) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  RasLayout s;
  s.channels = {Channel("Cyan", 0, s.width, s.height, 1),
                Channel("Magenta", 0, s.width, s.height, 2)};
  CRASPageBuffer two;
  ASSERT_TRUE(two.Open({.path = folder.Write("two.ras", BuildRas(s)).c_str()}));
  CRASPageBufferWriter a;
  // A source with two channels is refused even though one of them has the name asked for.
  EXPECT_FALSE(a.Open(0, folder.Hfs("a.ras").c_str(), "Cyan", &two));
  CRIPPageBuffer pgb;
  CRASPageBufferWriter b;
  EXPECT_FALSE(b.Open(0, folder.Hfs("b.ras").c_str(), "Cyan", &pgb));
  s.channels.pop_back();
  CRASPageBuffer one;
  ASSERT_TRUE(one.Open({.path = folder.Write("one.ras", BuildRas(s)).c_str()}));
  CRASPageBufferWriter empty;
  // The source is acceptable this time, so the height of 0, set before Open, is the reason for the
  // refusal.
  empty.height = 0;
  EXPECT_FALSE(empty.Open(0, folder.Hfs("c.ras").c_str(), "Cyan", &one));
  // The writer reports these refusals by its return value alone.
  EXPECT_TRUE(boxes.warnings.empty());
  int32_t tw, th;
  CRASPageBufferWriter::ThumbnailSize(28000, 40000, tw, th);
  EXPECT_EQ(tw % 4, 0);
  EXPECT_LE(tw, 256);
  EXPECT_LE(th, 256);
  // The divisor grows until the width is a multiple of 4; once both sides
  // are below 128 the first divisor's width is rounded up instead.
  const struct {
    int32_t w, h, tw, th;
  } previews[] = {
      {10000, 7000, 244, 171}, {1000, 1000, 200, 200}, {250, 100, 252, 100},
      {256, 200, 256, 200},    {1, 1, 4, 1},
  };
  for (const auto& c : previews) {
    CRASPageBufferWriter::ThumbnailSize(c.w, c.h, tw, th);
    EXPECT_EQ(tw, c.tw) << c.w << " x " << c.h;
    EXPECT_EQ(th, c.th) << c.w << " x " << c.h;
  }
}

TEST(RasFile, TallBandsOfNoiseFitTheBandBuffer) {
  // Rows of 13 bytes (100 pixels, packing unit 8) coded as literals take
  // 4 words and 2 header bytes each: more than the row's own bytes + 4, so
  // a tall band of noise must still fit the writer's band buffer.
  ScratchFolder folder;
  // All rows are in one band. Coded as literals they take 16384 x 18 = 294912 bytes, where 17 per
  // row would allow only 278528.
  const int32_t rows = 16384;
  CRASFileWriter writer;
  ASSERT_TRUE(writer.Open(folder.Hfs("tall.ras").c_str(), 100, rows, 1, 8, rows));
  // Blank records are enough here: the test needs headers set before the band, not a file that can
  // be opened.
  const Bytes rfh(484, 0), nphi(116, 0), nrfp(128, 0), cinfo(72, 0);
  ASSERT_TRUE(writer.SetHeaders(rfh.data(), nphi.data(), nrfp.data(), cinfo.data(), 1, nullptr, 0,
                                nullptr, 0));
  Bytes noise(13 * static_cast<size_t>(rows));
  std::mt19937 random(9);
  for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
  // The width is given as 104 pixels, the full 13 bytes of each row, so the last 4 bits carry
  // noise as well.
  EXPECT_TRUE(writer.WriteBand(0, noise.data(), 13 * 8, rows));
  EXPECT_TRUE(writer.Finish());
}
