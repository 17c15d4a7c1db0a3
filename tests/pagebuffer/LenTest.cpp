// LEN line code, reader and writer: the code's worked examples, files built
// here pixel by pixel (independently of the coder) in both byte orders and
// every coding, copies written through the page writer, and damaged files.
#include <zlib.h>

#include <cstring>

#include "AllocationPeak.h"
#include "FormatTestSupport.h"
#include "pagebuffer/len/LENCodec.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/writer/PageBufferWriter.h"

namespace {

// Codes a PBM row run by run, one pixel at a time.
Bytes NaiveCode(const uint8_t* row, int32_t width, int codeWidth) {
  // The result stays empty for a row without a black pixel; BuildLen relies on that to give such a
  // row no codes and a table entry of 0xFFFFFFFF.
  Bytes out;
  const int32_t maxRun = codeWidth == 8 ? 127 : 32767;
  auto put = [&](uint32_t v, int32_t length) {
    // The pixel value sits in the top bit and the run length in the bits below it. A run of 100
    // ones is 0x80 + 100 = 0xE4 in 8 bits. In 16 bits it is 0x8064, stored low byte first as 64 80
    // whatever the byte order of the file.
    const uint32_t code =
        (v ? (codeWidth == 8 ? 0x80u : 0x8000u) : 0u) + static_cast<uint32_t>(length);
    out.push_back(static_cast<uint8_t>(code));
    if (codeWidth == 16) out.push_back(static_cast<uint8_t>(code >> 8));
  };
  bool any = false;
  for (int32_t x = 0; x < width; ++x) any |= (row[x / 8] >> (7 - x % 8)) & 1;
  if (!any) return out;
  int32_t x = 0;
  while (x < width) {
    const uint32_t v = (row[x / 8] >> (7 - x % 8)) & 1;
    // A run longer than one code can hold is split into codes of the same value: 300 zeros become
    // 127, 127 and 46. The comparison with maxRun is strict, so 254 zeros give 127 and 127 with no
    // zero-length code after them, which would read as the end of the line.
    int32_t run = 0;
    while (x < width && ((row[x / 8] >> (7 - x % 8)) & 1) == v) ++x, ++run;
    while (run > maxRun) put(v, maxRun), run -= maxRun;
    put(v, run);
  }
  // The terminator is a zero code: one zero byte with 8-bit codes, two with 16-bit codes.
  put(0, 0);
  if (codeWidth == 16) {
    out.pop_back();
    out.back() = 0;
    out.push_back(0);
  }
  return out;
}

// Settings for BuildLen. The low two bits of coding choose the code width, 1 for 16-bit and 2 for
// 8-bit, and adding 64 deflates each line, so 66 means 8-bit codes in zlib lines. The default
// pitch and density are reciprocals and are read back as a resolution of 2400.
struct LenLayout {
  int32_t width = 0, height = 0;
  uint32_t coding = 2;
  bool bigEndian = false;
  bool secondary = false;
  bool md5 = false;
  bool otherAuthFirst = false;
  float pitch = 25.4f / 2400.0f;
  float density = 2400.0f / 25.4f;
};

// A LEN file in the documented layout.
Bytes BuildLen(const LenLayout& s, const Bytes& pbmRows) {
  const int32_t rowBytes = (s.width + 7) / 8;
  // The file grows in the order line codes, offset table, secondary block, authentication chain.
  // The 256 header bytes are only reserved here and filled in last, because the header holds
  // offsets that are known once the parts behind it are in place.
  Bytes file(256, 0);
  std::vector<uint32_t> offsets;
  for (int32_t y = 0; y < s.height; ++y) {
    Bytes codes = NaiveCode(&pbmRows[static_cast<size_t>(y) * rowBytes], s.width,
                            (s.coding & 3) == 1 ? 16 : 8);
    if (codes.empty()) {
      offsets.push_back(0xFFFFFFFFu);
      continue;
    }
    if (s.coding & 64) {
      // compress2 takes the room available in n and puts the compressed length there, so the
      // buffer is cut to n afterwards. Each line is a zlib stream of its own, which lets a reader
      // inflate one line without the others.
      uLongf n = compressBound(codes.size());
      Bytes packed(n);
      compress2(packed.data(), &n, codes.data(), codes.size(), 9);
      packed.resize(n);
      codes = packed;
    }
    offsets.push_back(static_cast<uint32_t>(file.size()));
    file.insert(file.end(), codes.begin(), codes.end());
  }
  auto put32 = [&](Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<uint8_t>(s.bigEndian ? v >> (24 - 8 * i) : v >> (8 * i)));
  };
  std::vector<uint32_t> words(64, 0);
  words[0] = static_cast<uint32_t>(s.height);
  // The float's bits are copied unchanged into a word, so that it goes through put32 and gets the
  // file's byte order like the integer fields.
  std::memcpy(&words[1], &s.pitch, 4);
  words[4] = s.coding;
  words[5] = static_cast<uint32_t>(s.width);
  std::memcpy(&words[13], &s.density, 4);
  words[14] = 0x12345678u;
  words[18] = static_cast<uint32_t>(file.size());
  words[40] = 0xCAFEF00Du;  // uninterpreted, carried through
  for (uint32_t o : offsets) put32(file, o);
  if (s.secondary) {
    // The block starts right behind the offset table, and a reader test expects any other position
    // to be refused. Each byte holds its own index, so a shifted or truncated copy shows up in a
    // check of byte 255.
    words[24] = static_cast<uint32_t>(file.size());
    for (int i = 0; i < 256; ++i) file.push_back(static_cast<uint8_t>(i));
  }
  if (s.md5 || s.otherAuthFirst) {
    // Word 27 is the offset of the chain and word 28 the number of blocks in it. Each block is
    // preceded by its length in a 32-bit word, which lets a reader step over a block it does not
    // know, such as the 8 bytes of 'x'.
    words[27] = static_cast<uint32_t>(file.size());
    words[28] = 0;
    if (s.otherAuthFirst) {
      put32(file, 8);
      for (int i = 0; i < 8; ++i) file.push_back('x');
      ++words[28];
    }
    if (s.md5) {
      put32(file, 216);
      Bytes body(216, 0);
      // Four bytes are copied so that the terminating zero belongs to the tag. The 0x5A at byte
      // 100 is a mark that the digest test looks for in the copy; the digest itself is at bytes
      // 200 to 215 and stays zero here.
      std::memcpy(body.data(), "MD5", 4);
      body[100] = 0x5A;
      file.insert(file.end(), body.begin(), body.end());
      ++words[28];
    }
  }
  Bytes head;
  for (int i = 0; i < 64; ++i) {
    if (i == 14) {
      put32(head, 0x12345678u);
    } else if (i == 63) {
      // These four bytes are written as they stand, not through put32, so they are the same in
      // both byte orders. The byte order of a file shows in word 14 instead.
      head.insert(head.end(), {0x42, 0x53, 0x4C, 0x00});
    } else {
      put32(head, words[i]);
    }
  }
  std::copy(head.begin(), head.end(), file.begin());
  return file;
}

// Offsets are in bytes, so header word n is read at 4 * n: 72 is word 18 (offset table), 108 and
// 112 are words 27 and 28 (chain offset and block count), and 160 is word 40.
uint32_t FileWord(const Bytes& file, size_t offset, bool bigEndian) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= uint32_t{file[offset + i]} << (bigEndian ? 24 - 8 * i : 8 * i);
  return v;
}

Bytes RowsOf(CPageBuffer& page) {
  // A band that fails to load is a non-fatal failure here: the rows read before it are still
  // returned, and the caller's comparison then fails as well.
  Bytes rows;
  EXPECT_TRUE(PageRowsAsPbm(page, rows));
  return rows;
}

// Copies an open page through its own writer.
bool CopyToLen(CPageBuffer& page, const std::string& path) {
  // The writer belongs to the caller, which is why it is deleted below on success and failure
  // alike once it exists.
  CPageBufferWriter* writer = page.NewWriter();
  if (!writer) return false;
  bool ok = writer->Open(0, path.c_str(), "Black", &page);
  for (int32_t b = 0; ok && b < page.GetBandsPerChannel(); ++b) {
    ok = page.LoadBand(b, false, true);
    const uint8_t* data = ok ? page.GetBandData(0, false, true) : nullptr;
    // WriteBand runs only when the band was loaded and its data is not null; the first failure
    // clears ok and ends the loop.
    ok = ok && data && writer->WriteBand(b, data, page.imageWidth, 1, 1, 32);
  }
  // Close stands on the left of the && so that it runs even after a failed Open or band, and its
  // own failure still counts.
  ok = writer->Close() && ok;
  delete writer;
  return ok;
}

}  // namespace

TEST(LenCode, WorkedExamplesOfTheLineCode) {
  struct Case {
    const char* label;
    int32_t width;
    std::vector<int32_t> ones;  // pixels of value 1
    int codeWidth;
    Bytes expected;
  };
  std::vector<int32_t> all100;
  for (int i = 0; i < 100; ++i) all100.push_back(i);
  const Case cases[] = {
      {"all ones, 8-bit", 100, all100, 8, {0xE4, 0x00}},
      {"all ones, 16-bit", 100, all100, 16, {0x64, 0x80, 0x00, 0x00}},
      {"128 zeros", 129, {128}, 8, {0x7F, 0x01, 0x81, 0x00}},
      {"254 zeros", 255, {254}, 8, {0x7F, 0x7F, 0x81, 0x00}},
      {"255 zeros", 256, {255}, 8, {0x7F, 0x7F, 0x01, 0x81, 0x00}},
      {"all zeros", 64, {}, 8, {}},
  };
  std::vector<int32_t> list(1000);
  for (const Case& c : cases) {
    std::vector<uint32_t> row(static_cast<size_t>((c.width + 31) / 32), 0);
    for (int32_t x : c.ones) row[x / 32] |= 0x80000000u >> (x % 32);
    uint8_t out[64];
    const int64_t n = EncodeLENRow(out, sizeof out, row.data(), c.width, list.data(), c.codeWidth);
    // EncodeLENRow returns the number of bytes written, 0 for a row of zeros and -1 when the room
    // is too small. Counts below 1 are taken as an empty result, so the pointer range cannot run
    // backwards.
    EXPECT_EQ(Bytes(out, out + (n > 0 ? n : 0)), c.expected) << c.label;
    if (n <= 0) continue;
    // Decoding gives the row back, padded to whole words with the last run.
    const int32_t lineWidth = (c.width + 31) / 32 * 32;
    std::vector<uint32_t> back(row.size() + 1, 0xDEADBEEF);
    ASSERT_TRUE(DecodeLENRow(out, n, back.data(), lineWidth, c.codeWidth)) << c.label;
    std::vector<uint32_t> expected = row;
    // With 100 ones the decoder is asked for 128 pixels, and the zero code makes the last run go
    // on to the end. Pixels 100 to 127 are therefore expected as ones, although the source row has
    // zeros there.
    const bool lastOne = !c.ones.empty() && c.ones.back() == c.width - 1;
    for (int32_t x = c.width; x < lineWidth && lastOne; ++x)
      expected[x / 32] |= 0x80000000u >> (x % 32);
    back.pop_back();
    EXPECT_EQ(back, expected) << c.label;
  }
  // The coder stops short of a capacity it cannot keep, terminator included.
  std::vector<uint32_t> ones(4, 0xFFFFFFFFu);
  // 100 ones need two bytes, E4 and the terminator 00. Room for one byte would hold the run but
  // not the terminator and must give -1; room for exactly two must succeed.
  uint8_t out[2];
  EXPECT_EQ(EncodeLENRow(out, 1, ones.data(), 100, list.data(), 8), -1);
  EXPECT_EQ(EncodeLENRow(out, 2, ones.data(), 100, list.data(), 8), 2);
}

TEST(LenCode, DecoderRefusesMalformedLines) {
  struct Case {
    const char* label;
    Bytes codes;
    bool ok;
    uint32_t word0;  // expected first word when ok
  };
  // Each line is decoded to 32 pixels with 8-bit codes. 0x8A gives only 10 ones and then the input
  // ends, while 0xA0 gives all 32 and may stand without a terminator. In 04 82 00, four zeros and
  // two ones are followed by the zero code, which extends the ones through pixel 31: 0x0FFFFFFF.
  const Case cases[] = {
      {"ends before the line is complete", {0x8A}, false, 0},
      {"completing code followed by two more bytes", {0xA0, 0x00, 0x00}, false, 0},
      {"completing code followed by a non-zero code", {0xA0, 0x05}, false, 0},
      {"completing code alone", {0xA0}, true, 0xFFFFFFFFu},
      {"zero code fills the rest with the run in progress", {0x04, 0x82, 0x00}, true, 0x0FFFFFFFu},
      {"zero-length run of ones", {0x80, 0x01, 0x80, 0x01, 0x00}, false, 0},
      {"no input", {}, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t row = 0x12345678;
    EXPECT_EQ(DecodeLENRow(c.codes.data(), static_cast<int64_t>(c.codes.size()), &row, 32, 8), c.ok)
        << c.label;
    // The word is compared only for accepted lines; what a refused line leaves in the row is not
    // tested.
    if (c.ok) {
      EXPECT_EQ(row, c.word0) << c.label;
    }
  }
  // One-pixel runs alternate through the whole line; the pad bits after a
  // width of 40 take the last run's value.
  Bytes alternating;
  // Even pixels are 0 and odd ones 1, so each byte reads 0x55. Pixel 39 is a one, and the zero
  // code after it fills pixels 40 to 63 with ones, which gives 0x55FFFFFF in the second word.
  for (int i = 0; i < 40; ++i) alternating.push_back(i % 2 ? 0x81 : 0x01);
  alternating.push_back(0);
  uint32_t two[2];
  ASSERT_TRUE(
      DecodeLENRow(alternating.data(), static_cast<int64_t>(alternating.size()), two, 64, 8));
  EXPECT_EQ(two[0], 0x55555555u);
  EXPECT_EQ(two[1], 0x55FFFFFFu);
}

TEST(LenCode, RandomRowsRoundTripInBothCodeWidths) {
  // The fixed seed makes each run use the same rows. Width 40000 is there for the 16-bit codes: a
  // full row of ones exceeds 32767 and has to be split into 32767 and 7233.
  std::mt19937 random(7);
  for (int32_t width : {1, 31, 32, 33, 100, 1000, 40000}) {
    const int32_t words = (width + 31) / 32;
    std::vector<int32_t> list(static_cast<size_t>(ChangeListCapacity(words)));
    std::vector<uint8_t> out(static_cast<size_t>(8 * width + 8192));
    for (int trial = 0; trial < 4; ++trial) {
      std::vector<uint32_t> row(static_cast<size_t>(words));
      for (auto& w : row)
        w = trial == 0 ? 0xFFFFFFFFu : trial == 1 ? 0x55555555u : random() & random();
      // Bits past the width are cleared so that the comparison with the decoded row is exact. This
      // can empty a row: 0x55555555 at width 1 keeps only its top bit, a 0, and the coder must
      // then return no bytes.
      if (width % 32) row.back() &= 0xFFFFFFFFu << (32 - width % 32);
      for (int codeWidth : {8, 16}) {
        const int64_t n = EncodeLENRow(out.data(), static_cast<int64_t>(out.size()), row.data(),
                                       width, list.data(), codeWidth);
        bool any = false;
        for (uint32_t w : row) any |= w != 0;
        ASSERT_EQ(n > 0, any);
        if (!any) continue;
        std::vector<uint32_t> back(static_cast<size_t>(words));
        ASSERT_TRUE(DecodeLENRow(out.data(), n, back.data(), words * 32, codeWidth));
        // Bits past the width take the last run's value: compare within it.
        if (width % 32) back.back() &= 0xFFFFFFFFu << (32 - width % 32);
        EXPECT_EQ(back, row) << width << " " << codeWidth << " " << trial;
      }
    }
  }
}

TEST(LenCode, RunTablesSpellEveryValuesRuns) {
  BuildRunTables();
  // A byte's entry lists its run lengths in 4-bit fields, first run lowest: 0x80 is one 1 and
  // seven 0s, hence 0x71. The value of the first run is not stored, so 0x00 and 0xFF share the
  // entry 8, and a user takes it from the top bit.
  const auto& bytes = ByteRunTable();
  EXPECT_EQ(bytes[0x00], 8u);
  EXPECT_EQ(bytes[0xFF], 8u);
  EXPECT_EQ(bytes[0x80], 0x71u);
  EXPECT_EQ(bytes[0x0F], 0x44u);
  EXPECT_EQ(bytes[0x55], 0x11111111u);
  // Every word entry, expanded run by run, gives its value back; a value
  // without an entry has more than six runs.
  const auto& words = WordRunTable();
  for (uint32_t v = 0; v < 65536; ++v) {
    // A new run begins wherever a bit differs from the one above it. Word entries use 5 bits per
    // run, so six runs fill 30 bits of the entry; values with more runs, such as 0x5555 with 16,
    // have entry 0.
    int runs = 1;
    for (int b = 14; b >= 0; --b) runs += ((v >> b) & 1) != ((v >> (b + 1)) & 1);
    const uint32_t entry = words[v];
    if (runs > 6) {
      ASSERT_EQ(entry, 0u) << v;
      continue;
    }
    // The first run has the value of the top bit, and each later run flips it. For 0x8000 the
    // entry is 1 + (15 << 5) = 0x1E1, which expands to one 1 and fifteen 0s.
    uint32_t value = v >> 15, rebuilt = 0;
    int filled = 0;
    for (uint32_t e = entry; e != 0; e >>= 5, value ^= 1)
      for (uint32_t k = 0; k < (e & 31); ++k) rebuilt |= value << (15 - filled++);
    ASSERT_EQ(filled, 16) << v;
    ASSERT_EQ(rebuilt, v) << v;
    // The swapped table is indexed by the value with its two bytes exchanged and must give the
    // same entry.
    ASSERT_EQ(SwappedWordRunTable()[(v >> 8) | (v & 0xFF) << 8], entry) << v;
  }
}

// Every row order and table step gives the change list a pixel-by-pixel
// walk gives, and the list renders back into the row in either order.
TEST(LenCode, ChangeListsOfEveryOrderAndStep) {
  std::mt19937 random(11);
  for (int32_t width : {1, 31, 32, 33, 100, 257, 2000}) {
    const int32_t words = (width + 31) / 32;
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<uint32_t> row(static_cast<size_t>(words));
      for (auto& w : row) {
        switch (trial) {
          case 0:
            w = 0xFFFFFFFFu;
            break;
          case 1:
            w = 0x55555555u;
            break;
          case 2:
            w = 0x00FF00FFu;
            break;
          case 3:
            w = random() & random() & random();
            break;  // long runs
          case 4:
            // About a third of the words are all zeros, a third all ones and a third random, so
            // runs both cross and end at word borders.
            w = random() % 3 == 0 ? 0u : random() % 2 ? 0xFFFFFFFFu : random();
            break;
          default:
            w = random();
            break;
        }
      }
      // The list starts with 0 as the start of a run of zeros, and each further entry is the pixel
      // where the value flips. Pixels 0011 give 0, 2 and then three times the width, 4. A row that
      // begins with a one has a second 0, so runs of ones start at odd indexes.
      std::vector<int32_t> expected{0};
      uint32_t value = 0;
      for (int32_t x = 0; x < width; ++x) {
        const uint32_t bit = (row[x / 32] >> (31 - x % 32)) & 1;
        if (bit != value) expected.push_back(x), value = bit;
      }
      expected.insert(expected.end(), {width, width, width});
      // The same pixels with pixel 0 in bit 7 of the first byte.
      std::vector<uint32_t> inBytes(row.size());
      // Storing the top byte of each word first gives the byte-order row on a host of either byte
      // order.
      for (size_t i = 0; i < row.size(); ++i) {
        uint8_t b[4] = {static_cast<uint8_t>(row[i] >> 24), static_cast<uint8_t>(row[i] >> 16),
                        static_cast<uint8_t>(row[i] >> 8), static_cast<uint8_t>(row[i])};
        std::memcpy(&inBytes[i], b, 4);
      }
      for (RowOrder order : {RowOrder::HostWords, RowOrder::Bytes})
        for (RunStep step : {RunStep::Bits16, RunStep::Bits8}) {
          std::vector<int32_t> list(static_cast<size_t>(ChangeListCapacity(words)), -7);
          const std::vector<uint32_t>& in = order == RowOrder::Bytes ? inBytes : row;
          const int32_t n = RowToChanges(list.data(), in.data(), words, width, order, step);
          list.resize(static_cast<size_t>(n));
          ASSERT_EQ(list, expected)
              << width << " trial " << trial << " order " << static_cast<int>(order) << " step "
              << static_cast<int>(step);
          // The rows keep random bits past the width, which RowToChanges has to ignore. A row
          // rendered from the list could not reproduce those bits, so only widths of whole words
          // are compared.
          if (width % 32) continue;
          std::vector<uint32_t> back(row.size(), 0xA5A5A5A5u);
          ChangesToRow(list.data(), back.data(), width, order);
          EXPECT_EQ(back, in) << width << " trial " << trial;
        }
    }
  }
}

TEST(LenFile, EveryCodingAndByteOrderReadsAndCopiesBack) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  Pbm pbm;
  ASSERT_TRUE(GhostscriptPbm(folder, 203, 150, pbm));
  for (uint32_t coding : {1u, 2u, 65u, 66u}) {
    for (bool bigEndian : {false, true}) {
      LenLayout s;
      s.width = pbm.width;
      s.height = pbm.height;
      s.coding = coding;
      s.bigEndian = bigEndian;
      s.secondary = true;
      s.md5 = true;
      // The big-endian files have a foreign block ahead of the MD5 block, so the reader has to
      // step over it. The copy is expected to hold one block in either case.
      s.otherAuthFirst = bigEndian;
      const std::string label =
          "coding " + std::to_string(coding) + (bigEndian ? " big-endian" : "");
      const std::string path = folder.Write("in.len", BuildLen(s, pbm.rows));
      CLENPageBuffer page;
      ASSERT_TRUE(page.Open({.path = path.c_str()})) << label;
      EXPECT_EQ(page.imageWidth, pbm.width);
      EXPECT_EQ(page.xResolution, 2400);
      EXPECT_EQ(page.yResolution, 2400);
      EXPECT_STREQ(page.GetColorantName(0), "Black");
      EXPECT_NE(page.headerText.find("/ImageWidth 203"), std::string::npos);
      ASSERT_EQ(RowsOf(page), pbm.rows) << label;

      ASSERT_TRUE(CopyToLen(page, folder.Hfs("copy.len"))) << label;
      const Bytes copy = ReadWholeFile(folder.Posix("copy.len"));
      // Byte 56 is the first byte of the marker word 0x12345678. It shows that the writer kept the
      // byte order of the source instead of using the host's.
      EXPECT_EQ(copy[56], bigEndian ? 0x12 : 0x78) << label;
      EXPECT_EQ(FileWord(copy, 160, bigEndian), 0xCAFEF00Du) << label;
      CLENPageBuffer back;
      ASSERT_TRUE(back.Open({.path = folder.Hfs("copy.len").c_str()})) << label;
      EXPECT_EQ(RowsOf(back), pbm.rows) << label;
      EXPECT_EQ(back.bandCodingIndicator, page.bandCodingIndicator);
      EXPECT_EQ(back.secondaryHeader[255], 255);
      EXPECT_EQ(FileWord(copy, 112, bigEndian), 1u);
    }
  }
  // The front of the list is read only when the expectation fails, and then the list is not empty.
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

// A page copied over by a shorter file while it is shown: a line past the
// new end says so, in every coding, where it said "File read error." alone.
TEST(LenFile, ALinePastTheEndOfAFileCutShortSaysSo) {
  ScratchFolder folder;
  Pbm pbm;
  ASSERT_TRUE(GhostscriptPbm(folder, 203, 150, pbm));
  for (uint32_t coding : {1u, 2u, 65u, 66u}) {
    SCOPED_TRACE("coding " + std::to_string(coding));
    LenLayout s;
    s.width = pbm.width;
    s.height = pbm.height;
    s.coding = coding;
    const std::string path = folder.Write("in.len", BuildLen(s, pbm.rows));
    CLENPageBuffer page;
    // The test goes on to use the page when this result is false, so false means that it opened,
    // the reverse of Open.
    ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
    ExpectBandsPastACutSaySo(page, folder.Posix("in.len"), path);
  }
}

// The stored digest is the MD5 of the rows packed as bytes with their bits
// inverted (bits past the width cleared); zlib lines inflate with any zlib.
TEST(LenFile, DigestAndZlibLinesAgreeWithOutsideTools) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  Pbm pbm;
  ASSERT_TRUE(GhostscriptPbm(folder, 125, 90, pbm));
  LenLayout s;
  s.width = pbm.width;
  s.height = pbm.height;
  s.coding = 66;
  s.md5 = true;
  CLENPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.len", BuildLen(s, pbm.rows)).c_str()}));
  ASSERT_TRUE(CopyToLen(page, folder.Hfs("copy.len")));
  const Bytes copy = ReadWholeFile(folder.Posix("copy.len"));
  // The chain offset leads to the length word, and the block starts 4 bytes after it. Its digest
  // takes bytes 200 to 215, the last 16 of the 216.
  const uint32_t auth = FileWord(copy, 108, false);
  ASSERT_NE(auth, 0u);
  ASSERT_EQ(FileWord(copy, auth, false), 216u);
  EXPECT_EQ(copy[auth + 4 + 100], 0x5A);  // carried through
  std::string stored;
  char hex[3];
  for (int i = 0; i < 16; ++i) {
    std::snprintf(hex, sizeof hex, "%02x", copy[auth + 4 + 200 + i]);
    stored += hex;
  }
  // The digest input is rebuilt from the PBM rows alone. At width 125 the last of the 16 row bytes
  // holds 5 pixels, and the mask 0xFF00 >> 5, cut to a byte, is 0xF8. It is applied after the
  // inversion, which would otherwise turn the padding into ones.
  Bytes packed = pbm.rows;
  const int32_t rowBytes = (pbm.width + 7) / 8;
  for (size_t i = 0; i < packed.size(); ++i) {
    packed[i] = static_cast<uint8_t>(~packed[i]);
    if (static_cast<int32_t>(i % rowBytes) == rowBytes - 1 && pbm.width % 8)
      packed[i] &= static_cast<uint8_t>(0xFF00u >> (pbm.width % 8));
  }
  folder.Write("packed.bin", packed);
  EXPECT_EQ(RunCommand("md5sum " + folder.Posix("packed.bin")).substr(0, 32), stored);

  // The script reads the little-endian copy and skips table entries of rows without codes. Each
  // line ends where the next one starts, so the table's own offset is appended as the end of the
  // last line. Every line must inflate to codes ending in a zero byte.
  const std::string script =
      "import struct,sys,zlib\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "h=struct.unpack('<64I',d[:256])\n"
      "t=struct.unpack('<%dI'%h[0],d[h[18]:h[18]+4*h[0]])\n"
      "offs=[o for o in t if o!=0xFFFFFFFF]+[h[18]]\n"
      "n=0\n"
      "for a,b in zip(offs,offs[1:]):\n"
      "  c=zlib.decompress(d[a:b]); assert c[-1]==0; n+=1\n"
      "print(n)\n";
  std::ofstream(folder.Posix("inflate.py")) << script;
  bool ok = false;
  const std::string lines = RunCommand(
      "/usr/bin/python3 -S " + folder.Posix("inflate.py") + " " + folder.Posix("copy.len"), &ok);
  EXPECT_TRUE(ok);
  // The count shows that the script's loop really checked lines; an empty list would pass its
  // assertions without testing anything.
  EXPECT_GT(std::atoi(lines.c_str()), 10);
}

TEST(LenFile, AllZeroRowsAndChainsWithoutDigest) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  LenLayout s;
  s.width = 70;
  s.height = 3;
  s.otherAuthFirst = true;  // a chain without an MD5 block
  // A row of 70 pixels takes 9 bytes, so 27 bytes are three rows and byte 9 is the first of row 1.
  Bytes rows(27, 0);
  rows[9] = 0x80;  // row 1 has one black pixel
  CLENPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.len", BuildLen(s, rows)).c_str()}));
  EXPECT_EQ(page.GetBandSize(0), 0);
  EXPECT_EQ(page.GetBandSize(2), 0);
  // The file has a chain, but without an MD5 block the reader sets the offset to 0, and the copy
  // then has neither offset nor block count.
  EXPECT_EQ(page.header[LENWord::kAuthOffset], 0u);
  EXPECT_EQ(RowsOf(page), rows);
  ASSERT_TRUE(CopyToLen(page, folder.Hfs("copy.len")));
  const Bytes copy = ReadWholeFile(folder.Posix("copy.len"));
  EXPECT_EQ(FileWord(copy, 108, false), 0u);
  EXPECT_EQ(FileWord(copy, 112, false), 0u);
  const uint32_t table = FileWord(copy, 72, false);
  EXPECT_EQ(FileWord(copy, table, false), 0xFFFFFFFFu);
  // Row 0 has no codes, so the codes of row 1 follow the header directly at 256. The three table
  // entries, 12 bytes, then end the file.
  EXPECT_EQ(FileWord(copy, table + 4, false), 256u);
  EXPECT_EQ(FileWord(copy, table + 8, false), 0xFFFFFFFFu);
  EXPECT_EQ(copy.size(), table + 12u);
}

TEST(LenFile, DamagedFilesAreRefusedWithTheirMessage) {
  ScratchFolder folder;
  LenLayout s;
  s.width = 64;
  s.height = 4;
  s.secondary = true;
  // Setting every third byte puts black pixels in each of the four 8-byte rows, so all of them
  // have codes and real offsets that the cases below can damage.
  Bytes rows(32, 0);
  for (size_t i = 0; i < rows.size(); i += 3) rows[i] = 0xF0;
  const Bytes good = BuildLen(s, rows);
  const uint32_t table = FileWord(good, 72, false);
  // The file is taken by value, so each case changes its own copy and good stays intact; calls can
  // also be nested to change two words.
  auto set32 = [](Bytes f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    return f;
  };
  struct Case {
    const char* label;
    Bytes file;
    const char* message;
  };
  // Most cases damage one word. The table case also clears the secondary offset, which would no
  // longer match a table of 1000000 entries. Width 0x7FFFFFE0 is 2147483616 pixels, or 268435452
  // bytes per row, and is refused for its size rather than as a negative number.
  const Case cases[] = {
      {"short header", Bytes(good.begin(), good.begin() + 100), "Corrupt Image (LFH error)."},
      {"format tag", set32(good, 252, 0x11223344), "Unknown image type (lsb)."},
      {"marker", set32(good, 56, 0x01020304), "Unknown image type (s123)."},
      {"secondary block not after the table", set32(good, 96, table + 8),
       "Corrupt LEN file (tables)."},
      {"line pitch 0", set32(good, 4, 0), "Corrupt LEN file (resolution)."},
      {"negative width", set32(good, 20, 0xFFFFFFF0u), "Corrupt LEN file (width/height)."},
      {"width 2^31-32", set32(good, 20, 0x7FFFFFE0u), "A band of 268435452 bytes exceeds"},
      {"unknown coding", set32(good, 16, 3), "Unknown LEN compression format."},
      {"table beyond the file", set32(set32(good, 0, 1000000), 96, 0),
       "Corrupt Image (LFH Read error)."},
      {"offsets descending", set32(good, table + 4, table - 1), "Corrupt LEN file (tables)."},
      {"offset inside the header", set32(good, table, 8), "Corrupt LEN file (tables)."},
  };
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    CLENPageBuffer page;
    const std::string path = folder.Write("bad.len", c.file);
    bool opened = true;
    // The peak must stay below 1 MiB, so sizes taken from the header have to be checked before
    // memory is reserved for them.
    const int64_t peak = PeakAllocation([&] { opened = page.Open({.path = path.c_str()}); });
    EXPECT_FALSE(opened) << c.label;
    EXPECT_LT(peak, 1 << 20) << c.label;
    ASSERT_FALSE(boxes.warnings.empty()) << c.label;
    // Only the beginning is compared, because the listed text may be just the start of the
    // message, as for the oversized band.
    EXPECT_EQ(boxes.warnings.back().substr(0, std::strlen(c.message)), c.message) << c.label;
  }
  // A line whose code is damaged fails that band only.
  Bytes bad = good;
  bad[256] = 0x80;
  CScriptedMessageBoxes boxes;
  CLENPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("bad.len", bad).c_str()}));
  EXPECT_FALSE(page.LoadBand(0, false, true));
  EXPECT_TRUE(page.LoadBand(1, false, true));

  // A zlib line that inflates past what its width can hold fails with a
  // message of its own (recorded, not shown: bands fail one by one).
  LenLayout z;
  z.width = 64;
  z.height = 1;
  z.coding = 2 | 64;
  // Only the 256 header bytes of this page are kept. Its line is replaced by a valid zlib stream
  // of 20000 zeros, while NaiveCode needs at most 65 bytes for 64 pixels, so inflating succeeds as
  // zlib but exceeds the line's limit.
  const Bytes zlibPage = BuildLen(z, Bytes(8, 0xF0));
  const Bytes zeros(20000, 0);
  uLongf n = compressBound(zeros.size());
  Bytes blob(n);
  ASSERT_EQ(compress2(blob.data(), &n, zeros.data(), zeros.size(), 9), Z_OK);
  blob.resize(n);
  Bytes inflating(zlibPage.begin(), zlibPage.begin() + 256);
  inflating.insert(inflating.end(), blob.begin(), blob.end());
  for (int i = 0; i < 4; ++i) inflating.push_back(i == 1 ? 1 : 0);  // line 0 at 256
  // The table now follows the longer stream, so word 18 has to be moved to its new place.
  inflating = set32(inflating, 72, static_cast<uint32_t>(256 + blob.size()));
  CLENPageBuffer inflated;
  ASSERT_TRUE(inflated.Open({.path = folder.Write("inflating.len", inflating).c_str()}));
  const size_t shown = boxes.warnings.size();
  EXPECT_FALSE(inflated.LoadBand(0, false, true));
  EXPECT_EQ(boxes.warnings.size(), shown);
  ASSERT_FALSE(inflated.Errors().empty());
  EXPECT_EQ(inflated.Errors().back().message,
            "Corrupt Image (line 0 inflates to more than its width holds).");
}

TEST(LenFile, WriterRefusesOtherSourcesAndLinesOutOfOrder) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  // This source is not a LEN page; the writer refuses it by its return value alone, without a
  // message box.
  CRIPPageBuffer pgb;
  CLENPageBufferWriter writer;
  EXPECT_FALSE(writer.Open(0, folder.Hfs("x.len").c_str(), "Black", &pgb));
  EXPECT_TRUE(boxes.warnings.empty());

  CLENFileWriter file;
  ASSERT_TRUE(file.Open(folder.Hfs("y.len").c_str(), 32, 3));
  uint32_t header[64] = {};
  header[LENWord::kMarker] = kLENMarker;
  header[LENWord::kCoding] = 2;
  // The 220 bytes match a 216-byte MD5 block with its length word in front.
  uint8_t secondary[256] = {}, auth[220] = {};
  ASSERT_TRUE(file.SetHeader(header, secondary, auth));
  const uint32_t row = 0xF0F0F0F0u;
  EXPECT_FALSE(file.WriteLine(1, &row));
  EXPECT_TRUE(file.WriteLine(0, &row));
  EXPECT_FALSE(file.WriteLine(0, &row));
  EXPECT_TRUE(file.WriteLine(1, &row));
  EXPECT_TRUE(file.Finish());
}
