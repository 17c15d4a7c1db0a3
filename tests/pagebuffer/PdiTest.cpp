// PDI reader and writer: a hand-written header over a Ghostscript raster,
// written copies with and without new geometry, and the header checks.
#include <cmath>
#include <cstring>

#include "AllocationPeak.h"
#include "FormatTestSupport.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"

namespace {

// Header fields as text, so a case can spoil a single one. The defaults describe a valid page of
// three lines of 125 bytes, 1000 pixels wide at one bit each.
struct PdiFields {
  std::string signature = "PRESSTEK, INC.                 ";
  std::string headerLength = "2048";
  std::string lineLength = "000125";
  std::string lastMark = "3";
  std::string version = "3.00";
  std::string xdpmm = "94";
  std::string ydpmm = "100";
};

// Starts from 2048 zero bytes and lays each text at its fixed offset. No terminator is written:
// the zeros left behind a text end it, so a text that fills its field runs straight into the next
// one.
Bytes PdiHeader(const PdiFields& f) {
  Bytes h(2048, 0);
  auto put = [&h](size_t at, const std::string& text) {
    std::memcpy(&h[at], text.data(), text.size());
  };
  put(0, f.signature);
  put(32, f.headerLength);
  put(39, f.lineLength);
  put(46, f.lastMark);
  put(59, f.version);
  put(74, f.xdpmm);
  put(79, f.ydpmm);
  // A varied pattern instead of zeros, so that a writer that drops or shifts any of these bytes
  // shows up in the comparisons of whole files and headers.
  for (size_t i = 84; i < 2048; ++i) h[i] = static_cast<uint8_t>(i * 7);  // carried through
  return h;
}

// Pads with zeros on the left, so 25 at width 6 becomes "000025". The value must not need more
// than width characters, as the pad length is computed unsigned.
std::string Digits(int64_t v, int width) {
  std::string s = std::to_string(v);
  return std::string(static_cast<size_t>(width) - s.size(), '0') + s;
}

}  // namespace

TEST(PdiFile, GhostscriptRasterOpensAndCopiesByteForByte) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  Pbm pbm;
  ASSERT_TRUE(GhostscriptPbm(folder, 200, 120, pbm));
  PdiFields f;
  // The header holds bytes per line, not pixels: 200 pixels give 25 bytes, and the page's width
  // comes back as 25 * 8.
  f.lineLength = Digits((pbm.width + 7) / 8, 6);
  f.lastMark = std::to_string(pbm.height);
  Bytes file = PdiHeader(f);
  file.insert(file.end(), pbm.rows.begin(), pbm.rows.end());
  CPDIPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.pdi", file).c_str()}));
  EXPECT_EQ(page.imageWidth, 200);
  EXPECT_EQ(page.imageHeight, pbm.height);
  // 94 dots per mm * 25.4 = 2387.6 dpi, split into a whole part and a fraction. 100 per mm gives
  // exactly 2540, hence a zero fraction below.
  EXPECT_EQ(page.xResolution, 2387);
  EXPECT_NEAR(page.xResolutionFraction, 0.6, 1e-9);
  EXPECT_EQ(page.yResolution, 2540);
  EXPECT_EQ(page.yResolutionFraction, 0.0);
  EXPECT_EQ(page.bandCodingIndicator, BandCoding::kPDI);
  EXPECT_TRUE(page.GetKindFlag());
  Bytes rows;
  ASSERT_TRUE(PageRowsAsPbm(page, rows));
  EXPECT_EQ(rows, pbm.rows);

  CPageBufferWriter* writer = page.NewWriter();
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Open(0, folder.Hfs("copy.pdi").c_str(), "Black", &page));
  // Each line is a band of its own here, so the band index runs over the image height and one row
  // is written per call.
  for (int32_t b = 0; b < page.imageHeight; ++b) {
    ASSERT_TRUE(page.LoadBand(b, false, true));
    ASSERT_TRUE(writer->WriteBand(b, page.GetBandData(0, false, true), page.imageWidth, 1, 1, 32));
  }
  ASSERT_TRUE(writer->Close());
  delete writer;
  // Compared only after Close. Equality covers the header too, including the patterned bytes from
  // 84 on, which the writer can only get from the source page.
  EXPECT_EQ(ReadWholeFile(folder.Posix("copy.pdi")), file);
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

// A page copied over by a shorter file while it is shown: a line past the
// new end says so, where it said "File read error." alone.
TEST(PdiFile, ALinePastTheEndOfAFileCutShortSaysSo) {
  ScratchFolder folder;
  Pbm pbm;
  ASSERT_TRUE(GhostscriptPbm(folder, 200, 120, pbm));
  PdiFields f;
  f.lineLength = Digits((pbm.width + 7) / 8, 6);
  f.lastMark = std::to_string(pbm.height);
  Bytes file = PdiHeader(f);
  file.insert(file.end(), pbm.rows.begin(), pbm.rows.end());
  const std::string path = folder.Write("in.pdi", file);
  CPDIPageBuffer page;
  // The result is tested the other way round from Open: a false value means the page opened, and
  // the check below reads its bands.
  ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
  ExpectBandsPastACutSaySo(page, folder.Posix("in.pdi"), path);
}

TEST(PdiFile, LinesArePaddedToWordsAndNewGeometryGoesIntoTheHeader) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PdiFields f;  // line length 125, three lines
  Bytes file = PdiHeader(f);
  for (int i = 0; i < 3 * 125; ++i) file.push_back(static_cast<uint8_t>(i * 13 + 1));
  CPDIPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.pdi", file).c_str()}));
  EXPECT_EQ(page.imageWidth, 1000);
  // 125 bytes in the file become 128 in memory, the next multiple of four.
  EXPECT_EQ(page.GetBandSize(0), 128);
  uint8_t line[128 + 8];
  // Filled with a nonzero byte first, so the three zero bytes after the line's 125 must have been
  // put there by ReadBand.
  std::memset(line, 0xAA, sizeof line);
  ASSERT_TRUE(page.ReadBand(2, line, 128));
  EXPECT_EQ(0, std::memcmp(line, &file[2048 + 250], 125));
  EXPECT_EQ(line[125] | line[126] | line[127], 0);

  // A 1000 x 3 page from rows of a wider stride, width and height given.
  CPDIPageBufferWriter writer;
  // The geometry is set before Open and replaces the source page's line length and last mark in
  // the header.
  writer.width = 1000;
  writer.height = 3;
  ASSERT_TRUE(writer.Open(0, folder.Hfs("out.pdi").c_str(), "Black", &page));
  Bytes rows(3 * 128, 0x3C);
  ASSERT_TRUE(writer.WriteBand(0, rows.data(), 1000, 3, 1, 32));
  ASSERT_TRUE(writer.Close());
  const Bytes out = ReadWholeFile(folder.Posix("out.pdi"));
  // 2048 + 3 * 125: the three padding bytes of each 128-byte row are not written.
  ASSERT_EQ(out.size(), 2423u);
  EXPECT_EQ(std::string(out.begin() + 39, out.begin() + 46), std::string("000125\0", 7));
  // The last mark's field is 13 bytes, and whatever follows the digit must be zero, with nothing
  // left over from the source header.
  EXPECT_EQ(std::string(out.begin() + 46, out.begin() + 59),
            std::string("3") + std::string(12, '\0'));
  Bytes expectedHeader = file;
  expectedHeader.resize(2048);
  EXPECT_TRUE(std::equal(out.begin() + 59, out.begin() + 2048, expectedHeader.begin() + 59));

  // A source page of another class is refused by the return value alone, with no message box.
  CRIPPageBuffer other;
  CPDIPageBufferWriter refused;
  EXPECT_FALSE(refused.Open(0, folder.Hfs("x.pdi").c_str(), "Black", &other));
  EXPECT_TRUE(boxes.warnings.empty());
}

TEST(PdiFile, HeaderChecksGiveTheirMessages) {
  ScratchFolder folder;
  struct Case {
    const char* label;
    PdiFields fields;
    const char* message;
    int zeroAt31 = 0;
  };
  std::vector<Case> cases;
  // Each case starts from the valid defaults and changes one field, so the expected message can
  // only come from that field.
  auto add = [&cases](const char* label, auto edit, const char* message) {
    Case c{label, PdiFields{}, message};
    edit(c.fields);
    cases.push_back(c);
  };
  add(
      "16 blanks", [](PdiFields& f) { f.signature = "PRESSTEK, INC.                "; },
      "Unknown image type (signature).");
  add(
      "lower case", [](PdiFields& f) { f.signature = "Presstek, Inc.                 "; },
      "Unknown image type (signature).");
  add(
      "header length 2047", [](PdiFields& f) { f.headerLength = "2047"; },
      "Corrupt Image (header length error).");
  // Seven digits fill bytes 32 to 38, and the line length begins at 39, so no zero ends the
  // number.
  add(
      "seven digits", [](PdiFields& f) { f.headerLength = "0002048"; },
      "Corrupt Image (scan error: header length).");
  add(
      "not a number", [](PdiFields& f) { f.headerLength = "20x8"; },
      "Corrupt Image (parse error: header length).");
  add(
      "version 3.01", [](PdiFields& f) { f.version = "3.01"; }, "Unknown image type (ver).");
  add(
      "xdpmm 0", [](PdiFields& f) { f.xdpmm = "0"; }, "Corrupt Image (xdpmm error).");
  add(
      "ydpmm negative", [](PdiFields& f) { f.ydpmm = "-5"; }, "Corrupt Image (ydpmm error).");
  add(
      "line length 0", [](PdiFields& f) { f.lineLength = "000000"; },
      "Corrupt Image (line length error).");
  add(
      "last mark text", [](PdiFields& f) { f.lastMark = "abc"; },
      "Corrupt Image (parse error: last mark).");
  // More lines than the file holds, up to the largest mark.
  add(
      "100 million lines", [](PdiFields& f) { f.lastMark = "100000000"; },
      "Corrupt PDI file (width/height).");
  // At 125 bytes a line this is about 268 billion bytes, far beyond 32 bits, so the size check
  // must not wrap around.
  add(
      "last mark 2^31-1", [](PdiFields& f) { f.lastMark = "2147483647"; },
      "Corrupt PDI file (width/height).");
  // Four lines need 2548 bytes and the file has 2423.
  add(
      "one line too many", [](PdiFields& f) { f.lastMark = "4"; },
      "Corrupt PDI file (width/height).");
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    Bytes file = PdiHeader(c.fields);
    file.resize(2048 + 3 * 125, 0);
    CPDIPageBuffer page;
    const std::string path = folder.Write("bad.pdi", file);
    bool opened = true;
    // The peak stays under 1 MiB even for the huge last marks, which shows that the refusal comes
    // before memory is taken for the lines.
    const int64_t peak = PeakAllocation([&] { opened = page.Open({.path = path.c_str()}); });
    EXPECT_FALSE(opened) << c.label;
    EXPECT_LT(peak, 1 << 20) << c.label;
    ASSERT_FALSE(boxes.warnings.empty()) << c.label;
    // Only the start is compared, as a message may go on after this text.
    EXPECT_EQ(boxes.warnings.back().substr(0, std::strlen(c.message)), c.message) << c.label;
  }
  CScriptedMessageBoxes boxes;
  Bytes file = PdiHeader(PdiFields{});
  // Byte 31 lies between the 31 signature characters and the header length. It must be zero, and a
  // wrong value counts as a bad signature.
  file[31] = 'x';
  CPDIPageBuffer page;
  EXPECT_FALSE(page.Open({.path = folder.Write("bad.pdi", file).c_str()}));
  EXPECT_EQ(boxes.warnings.back().substr(0, 31), "Unknown image type (signature).");
  // A file that ends before its last line is refused at the open: its
  // lines are counted against the file before the page takes memory for
  // them.
  file = PdiHeader(PdiFields{});
  // Room for one whole line and 75 bytes of the second, where the header promises three.
  file.resize(2048 + 200);
  CPDIPageBuffer shortPage;
  EXPECT_FALSE(shortPage.Open({.path = folder.Write("short.pdi", file).c_str()}));
  EXPECT_EQ(boxes.warnings.back().substr(0, 32), "Corrupt PDI file (width/height).");
}
