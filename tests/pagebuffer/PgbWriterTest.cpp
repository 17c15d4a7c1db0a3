// The PGB writer: one-separation copies of fixture pages read back with the
// same rows, the header edits and the band table it writes, and in-place
// header rewrites.
#include <cstring>

#include "FormatTestSupport.h"
#include "pagebuffer/writer/PGBFileWriter.h"

namespace {

// Builds a page of one Cyan channel whose bands call for different codings: band 1 is all zeros,
// band 3 is noise and the others keep the mix from TestRaster. The height must cover at least two
// whole bands because band 1 is filled without regard to the raster's end; the tests pass 1000,
// 100 and 40 rows for bands of 64, 16 and 8.
PgbLayout OneChannel(int32_t width, int32_t height, int32_t bandHeight, int32_t version) {
  PgbLayout l;
  l.width = width;
  l.height = height;
  l.bandHeight = bandHeight;
  l.version = version;
  l.jobName = "Job 1 (Cyan)";
  PgbChannel c;
  c.name = "Cyan";
  c.areaCoverage = 12.5;
  c.raster = TestRaster((width + 7) / 8, height, 5);
  // A band of zeros and one of noise that does not code well.
  const int64_t rowBytes = (width + 7) / 8;
  std::fill(c.raster.begin() + rowBytes * bandHeight, c.raster.begin() + rowBytes * 2 * bandHeight,
            0);
  std::mt19937 random(9);
  // With rows of 125 bytes and bands of 64 rows the noise covers bytes 24000 to 31999. The second
  // half of the condition stops at the raster's end when band 3 is cut short or absent.
  for (int64_t i = rowBytes * 3 * bandHeight;
       i < rowBytes * 4 * bandHeight && i < int64_t(c.raster.size()); ++i)
    c.raster[i] = static_cast<uint8_t>(random());
  l.channels.push_back(c);
  return l;
}

// Reads four bytes with the lowest first; the caller must keep at + 3 inside the file. GetBig32 is
// its counterpart for files written with the high byte first.
uint32_t Word(const Bytes& f, size_t at) {
  return uint32_t{f[at]} | uint32_t{f[at + 1]} << 8 | uint32_t{f[at + 2]} << 16 |
         uint32_t{f[at + 3]} << 24;
}
uint32_t GetBig32(const Bytes& f, size_t at) {
  return uint32_t{f[at]} << 24 | uint32_t{f[at + 1]} << 16 | uint32_t{f[at + 2]} << 8 | f[at + 3];
}

// Copies an open page through its writer and returns the writer's header
// text length (the band table's offset).
bool CopyToPgb(CPageBuffer& page, const std::string& path, const char* name) {
  // The caller owns the object NewWriter returns, so each path after the null check ends in the
  // delete below.
  CPageBufferWriter* writer = page.NewWriter();
  if (!writer) return false;
  bool ok = writer->Open(0, path.c_str(), name, &page);
  // A failed load or write clears ok, and the loop condition then ends the copy before the next
  // band is touched.
  for (int32_t b = 0; ok && b < page.GetBandsPerChannel(); ++b) {
    ok = page.LoadBand(b, false, true);
    // Asked for only after a successful load, as the data belongs to the band loaded last.
    const uint8_t* data = ok ? page.GetBandData(0, false, true) : nullptr;
    ok = ok && data &&
         writer->WriteBand(b, data, page.imageWidth,
                           static_cast<int32_t>(page.BandGeometry(b).bandRows), 1, 32);
  }
  // Close stands on the left of && so that it also runs after a failed band. The result is true
  // only if the open, each band and the close all succeeded.
  ok = writer->Close() && ok;
  delete writer;
  return ok;
}

// The rows of a 1-bit page in the order its bands hold them, each cut to
// ceil(width / 8) bytes.
// Channel 0's rows in PBM byte order.
Bytes StoredRows(CPageBuffer& page) {
  Bytes rows;
  // A failure here is recorded but does not stop the test; the rows gathered so far are returned
  // and compared by the caller.
  EXPECT_TRUE(PageRowsAsPbm(page, rows));
  return rows;
}

std::string HeaderOf(const Bytes& file) {
  const std::string text(file.begin(), file.end());
  // The 9 is the length of "pgbimage\n", the last text before the band table, so the size of the
  // result is also the table's offset. Without that text npos + 9 wraps to 8 and only the first
  // eight bytes come back.
  return text.substr(0, text.find("pgbimage\n") + 9);
}

}  // namespace

TEST(PgbWriter, CopiesReadBackWithTheirTableAndHeaderEdits) {
  struct Case {
    const char* label;
    int32_t version;
    bool highFirst, offsetsFirst;
    const char* name;
    int64_t tableEntry;  // bytes per slot in the table
  };
  // A slot takes 4 bytes for the size plus an offset of 8 bytes, or of 4 bytes for version 10,
  // which gives the 12 and 8 in the last column. The rows also swap byte order and table order,
  // and copy with and without a new separation name.
  const Case cases[] = {
      {"version 19", 19, false, false, nullptr, 12},
      {"version 19 big-endian offsets first", 19, true, true, nullptr, 12},
      {"version 12 with a separation name", 12, false, false, "Magenta", 12},
      {"version 10", 10, false, false, "Magenta", 8},
  };
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  for (const Case& c : cases) {
    // 1000 rows in bands of 64 make 15 full bands and one of 40 rows, hence the 16 slots used in
    // all the table arithmetic below.
    PgbLayout l = OneChannel(1000, 1000, 64, c.version);
    l.highByteFirst = c.highFirst;
    l.offsetsFirst = c.offsetsFirst;
    std::string error;
    const std::string in = folder.Write("in.pgb", BuildPgbFile(l, &error));
    ASSERT_TRUE(error.empty()) << error;
    CRIPPageBuffer page;
    ASSERT_TRUE(page.Open({.path = in.c_str()})) << c.label;
    ASSERT_TRUE(CopyToPgb(page, folder.Hfs("out.pgb"), c.name)) << c.label;
    const Bytes out = ReadWholeFile(folder.Posix("out.pgb"));
    const std::string header = HeaderOf(out);
    EXPECT_NE(header.find("/MaxBand 16\n"), std::string::npos) << c.label;
    EXPECT_NE(header.find("/Compressed 7\n"), std::string::npos) << c.label;
    EXPECT_NE(header.find("%%PGBEndHeader"), std::string::npos) << c.label;
    if (c.version > 14) {
      EXPECT_NE(header.find("/AreaCoverage -1.0\n"), std::string::npos) << c.label;
    }
    if (c.name) {
      EXPECT_NE(header.find("/ColorName (Magenta)"), std::string::npos) << c.label;
      EXPECT_NE(header.find("/JobName (Job 1 (M))"), std::string::npos) << c.label;
    }
    // The first band starts right after the table.
    const size_t table = header.size();
    // The table is two arrays, not interleaved pairs: 16 sizes and 16 offsets. With sizes first
    // the offsets begin 64 bytes in; with offsets first they begin at the table itself.
    const size_t offsetAt = table + (c.offsetsFirst ? 0 : 16 * 4);
    // Only the first four bytes of the offset are read. For 8-byte offsets these must hold the low
    // word, in the big-endian case too, or the comparison below would see 0.
    const uint32_t first = c.highFirst ? GetBig32(out, offsetAt) : Word(out, offsetAt);
    // For 12-byte slots the first band is expected at table + 192, for version 10 at table + 128.
    EXPECT_EQ(first, table + 16 * c.tableEntry) << c.label;
    // The band of zeros takes no space: it and the next band share an offset.
    const size_t sizeAt = table + (c.offsetsFirst ? 16 * (c.tableEntry - 4) : 0);
    auto size = [&](int s) {
      return c.highFirst ? GetBig32(out, sizeAt + 4 * s) : Word(out, sizeAt + 4 * s);
    };
    EXPECT_EQ(size(1), 0u) << c.label;
    EXPECT_EQ(size(3) & 1, 0u) << c.label;  // noise is stored raw
    // Rows of 125 bytes are padded to the 32-bit packing unit, so a raw band takes 64 x 128 = 8192
    // bytes. The low bit of a size is a flag: clear for this raw band, set for the coded band 0.
    EXPECT_EQ(size(3), 64u * 128u) << c.label;
    EXPECT_EQ(size(0) & 1, 1u) << c.label;

    CRIPPageBuffer back;
    ASSERT_TRUE(back.Open({.path = folder.Hfs("out.pgb").c_str(), .flags = OpenFlags::kThumbnail}))
        << c.label;
    EXPECT_EQ(StoredRows(back), l.channels[0].raster) << c.label;
  }
  // The message after << is evaluated only when the check fails, that is when there is a warning,
  // so front() is not called on an empty list.
  EXPECT_TRUE(boxes.warnings.empty()) << boxes.warnings.front();
}

// A header without PageHeaderVersion is read with 32-bit offsets; its
// copies say version 11 and carry 64-bit offsets, and read back.
TEST(PgbWriter, HeadersWithoutVersionAreCopiedReadably) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = OneChannel(200, 100, 16, 10);
  std::string error;
  Bytes file = BuildPgbFile(l, &error);
  std::string text(file.begin(), file.end());
  const size_t key = text.find("/PageHeaderVersion 10");
  ASSERT_NE(key, std::string::npos);
  // The misspelt key has the same 18 characters as the real one, so the header keeps its length
  // and the offsets in the band table stay right, while the reader no longer finds a version and
  // reports 0.
  std::memcpy(&file[key], "/PageHeaderVarsion", 18);
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.pgb", file).c_str()}));
  ASSERT_EQ(page.headerVersion, 0);
  ASSERT_TRUE(CopyToPgb(page, folder.Hfs("out.pgb"), "Black"));
  CRIPPageBuffer back;
  ASSERT_TRUE(back.Open({.path = folder.Hfs("out.pgb").c_str()}));
  EXPECT_EQ(back.headerVersion, 11);
  EXPECT_EQ(StoredRows(back), l.channels[0].raster);
}

TEST(PgbWriter, HeaderEditsInsertsAndColorantsText) {
  const std::string source =
      "/PGB \n<<\n  /ImageWidth 10\n  /JobName (a (b) c)\n  /Flags [ 1 2 3 ]\n  /Colorants\n  [\n"
      "    <<\n      /Channel 0\n      /NeutralDensity 0.5\n      /Live true\n    >>\n"
      "    <<\n      /Channel 1\n      /NeutralDensity 0.7\n      /AreaCoverage 3.0\n    >>\n  ]\n"
      "  /PaperType (x)\n>>\n\n\n" +
      std::string(32, ' ') + "\n" + kPGBEndMarker + "\n\npgbimage\n";
  // The writer has no file open here: given an output string, WriteHeader puts the edited text
  // there.
  CPGBFileWriter writer;
  std::string out;
  SHeaderEditList main;
  main.Add(SHeaderEdit::kInteger, "/ImageWidth", "12345");
  main.Add(SHeaderEdit::kString, "/JobName", "(new)");
  main.Add(SHeaderEdit::kIntegerArray, "/Flags", "[ 9 ]", 3);
  main.Add(SHeaderEdit::kInteger | SHeaderEdit::kOptional, "/Missing", "1");
  // The array is indexed by the number after /Channel, so channels[0] edits the first entry and
  // channels[1] the second.
  SHeaderEditList channels[2];
  // The insert gives channel 0 the /AreaCoverage line it lacks, placed after /NeutralDensity with
  // three tabs as indent. Channel 1 has the key already and takes a plain edit.
  channels[0].AddInsert(SHeaderEdit::kReal, "/AreaCoverage", "-1.0", SHeaderEdit::kReal,
                        "/NeutralDensity", "\t\t\t");
  channels[0].Add(SHeaderEdit::kBoolean, "/Live", "false");
  channels[1].Add(SHeaderEdit::kReal, "/AreaCoverage", "4.5");
  ASSERT_TRUE(writer.WriteHeader(&main, source.c_str(), 0, &out, channels, 2, nullptr));
  // The expected text is the source with the first match of each old value replaced. The 32 blanks
  // before the end marker stay, although the edits change the length; only RewriteHeader, tested
  // below, draws on them.
  std::string expected = source;
  auto replace = [&expected](const std::string& from, const std::string& to) {
    const size_t at = expected.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at, from.size(), to);
  };
  replace("/ImageWidth 10", "/ImageWidth 12345");
  replace("(a (b) c)", "(new)");
  replace("[ 1 2 3 ]", "[ 9 ]");
  replace("/NeutralDensity 0.5\n", "/NeutralDensity 0.5\n\t\t\t/AreaCoverage -1.0\n");
  replace("/Live true", "/Live false");
  replace("/AreaCoverage 3.0", "/AreaCoverage 4.5");
  EXPECT_EQ(out, expected);

  // A key that is not optional and absent fails; so does a channel index
  // beyond the lists.
  SHeaderEditList required;
  required.Add(SHeaderEdit::kInteger, "/Missing", "1");
  EXPECT_FALSE(writer.WriteHeader(&required, source.c_str(), 0, &out, nullptr, 0, nullptr));
  std::string renumbered = source;
  renumbered.replace(renumbered.find("/Channel 0"), 10, "/Channel 5");
  SHeaderEditList one[1];
  EXPECT_FALSE(writer.WriteHeader(nullptr, renumbered.c_str(), 0, &out, one, 1, nullptr));

  // A colorants text replaces everything from "/Colorants" to "/PaperType".
  ASSERT_TRUE(
      writer.WriteHeader(nullptr, source.c_str(), 0, &out, nullptr, 0, "/Colorants [ ]\n  "));
  // The replaced stretch ends right at "/PaperType", so the new text has to bring its own line
  // break and the two blanks of indent.
  EXPECT_NE(out.find("  /Colorants [ ]\n  /PaperType (x)"), std::string::npos);
  EXPECT_EQ(out.find("/Channel"), std::string::npos);
}

TEST(PgbWriter, InPlaceRewritesKeepTheTableAndParseInGhostscript) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = OneChannel(64, 40, 8, 19);
  std::string error;
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.pgb", BuildPgbFile(l, &error)).c_str()}));
  ASSERT_TRUE(CopyToPgb(page, folder.Hfs("out.pgb"), nullptr));
  const Bytes before = ReadWholeFile(folder.Posix("out.pgb"));

  CPGBFileWriter writer;
  // The page has 40 rows in bands of 8, hence 5 slots. The calls must follow this order: open,
  // header, band table, bands, close.
  ASSERT_TRUE(writer.Open(folder.Hfs("w.pgb").c_str(), 5, 19, false, false, 1, 32, 64));
  ASSERT_TRUE(
      writer.WriteHeader(nullptr, page.headerText.c_str(), 0, nullptr, nullptr, 0, nullptr));
  ASSERT_TRUE(writer.WriteBandTable(true));
  std::vector<uint8_t> band(64, 0xF0);
  ASSERT_TRUE(writer.WriteBand(0, band.data(), 64, 8));
  EXPECT_FALSE(writer.WriteBand(0, band.data(), 64, 8));  // a slot given twice
  ASSERT_TRUE(writer.WriteBand(2, band.data(), 64, 8));   // slot 1 left out
  ASSERT_TRUE(writer.Close());
  const Bytes written = ReadWholeFile(folder.Posix("w.pgb"));
  const size_t table = static_cast<size_t>(writer.GetHeaderLength());
  // A size of 1 marks a slot without a band, unlike the 0 of a band of zeros in the first test.
  EXPECT_EQ(Word(written, table + 4), 1u);  // never written
  // Sizes take 5 x 4 = 20 bytes and offsets 8 bytes each, so slot 2's offset is at 20 + 16. It
  // must equal slot 0's offset plus its size without the flag bit: the slot left out takes no
  // space.
  EXPECT_EQ(Word(written, table + 20 + 16),
            Word(written, table + 20) + (Word(written, table) & ~1u));

  ASSERT_TRUE(writer.Reopen());
  SHeaderEditList grow;
  grow.Add(SHeaderEdit::kInteger, "/NumSeparations", "12");
  ASSERT_TRUE(writer.RewriteHeader(&grow, nullptr, 0));
  SHeaderEditList tooMuch;
  // This value has 62 characters where "(Job 1 (Cyan))" has 14. The 48 more do not fit into the 31
  // blanks left, so the rewrite must fail and leave the file as it was.
  tooMuch.Add(SHeaderEdit::kString, "/JobName", ("(" + std::string(60, 'x') + ")").c_str());
  EXPECT_FALSE(writer.RewriteHeader(&tooMuch, nullptr, 0));
  ASSERT_TRUE(writer.Close());
  const Bytes rewritten = ReadWholeFile(folder.Posix("w.pgb"));
  ASSERT_EQ(rewritten.size(), written.size());
  const std::string header = HeaderOf(rewritten);
  EXPECT_EQ(header.size(), table);
  EXPECT_NE(header.find("/NumSeparations 12\n"), std::string::npos);
  // "12" is one character longer than the old value and uses up one of the 32 blanks, so the table
  // and bands after the header need not move.
  EXPECT_NE(header.find("\n" + std::string(31, ' ') + "\n%%PGBEndHeader"), std::string::npos);
  EXPECT_TRUE(std::equal(rewritten.begin() + static_cast<std::ptrdiff_t>(table), rewritten.end(),
                         written.begin() + static_cast<std::ptrdiff_t>(table)));

  // The header is a PostScript dictionary up to the end marker.
  const std::string ps =
      header.substr(0, header.find("%%PGBEndHeader")) + "\ndef PGB /ImageWidth get =\n";
  std::ofstream(folder.Posix("h.ps")) << ps;
  bool ok = false;
  // The error output is merged in, so a complaint from Ghostscript also makes the comparison with
  // "64\n" fail.
  const std::string printed = RunCommand(
      "gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dSAFER " + folder.Posix("h.ps") + " 2>&1", &ok);
  EXPECT_TRUE(ok) << printed;
  EXPECT_EQ(printed, "64\n");
  (void)before;
}

TEST(PgbWriter, SourcesWithoutColorNameOrWithLongNames) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  PgbLayout l = OneChannel(64, 40, 8, 19);  // version 19 headers have no /ColorName
  std::string error;
  CRIPPageBuffer page;
  ASSERT_TRUE(page.Open({.path = folder.Write("in.pgb", BuildPgbFile(l, &error)).c_str()}));
  // The name goes into the colorant's entry.
  CRIPPageBufferWriter named;
  ASSERT_TRUE(named.Open(0, folder.Hfs("a.pgb").c_str(), "Black", &page));
  // No band is written: the header is in place after Open, and that is all these checks read.
  ASSERT_TRUE(named.Close());
  const std::string renamed = HeaderOf(ReadWholeFile(folder.Posix("a.pgb")));
  EXPECT_NE(renamed.find("/ColorantName (Black)"), std::string::npos);
  EXPECT_EQ(renamed.find("/ColorName"), std::string::npos);
  CRIPPageBufferWriter longName;
  // A name of 130 characters is too long to be taken over: Open still succeeds and the colorant
  // keeps the name of the source.
  const std::string name(130, 'n');
  ASSERT_TRUE(longName.Open(0, folder.Hfs("b.pgb").c_str(), name.c_str(), &page));
  ASSERT_TRUE(longName.Close());
  const std::string header = HeaderOf(ReadWholeFile(folder.Posix("b.pgb")));
  EXPECT_NE(header.find("/ColorantName (Cyan)"), std::string::npos);
}
