// TIFF reader and writer against files made by Ghostscript, the libtiff
// tools and netpbm, compared with libtiff's own RGBA decoding, and against
// hand-built files for the header checks.
#include <tiffio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <numeric>
#include <random>

#include "AllocationPeak.h"
#include "FormatTestSupport.h"
#include "pagebuffer/tiff/FaxDecoder.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "platform/files/FileIO.h"
#include "platform/files/FileMapping.h"
#include "tests/support/FilesMadeOnce.h"
#include "tools/render-page/StripPlan.h"

namespace {

// The RGBA pixels tiff2rgba makes of a file, rows top first.
bool Rgba(const ScratchFolder& folder, const std::string& posix, int32_t& w, int32_t& h,
          Bytes& out) {
  const std::string rgba = folder.Posix("rgba.tif");
  bool ok = false;
  RunCommand("tiff2rgba -c none '" + posix + "' " + rgba + " 2>&1", &ok);
  if (!ok) return false;
  TIFF* t = TIFFOpen(rgba.c_str(), "r");
  if (!t) return false;
  uint32_t tw = 0, th = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &tw);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &th);
  w = static_cast<int32_t>(tw);
  h = static_cast<int32_t>(th);
  out.assign(static_cast<size_t>(tw) * th * 4, 0);
  for (uint32_t y = 0; y < th && ok; ++y)
    ok = TIFFReadScanline(t, &out[static_cast<size_t>(y) * tw * 4], y, 0) == 1;
  TIFFClose(t);
  return ok;
}

// The RGB the page shows for pixel (x, y), worked out from its channel
// samples the way libtiff's RGBA conversion does.
struct PagePixels {
  std::vector<Bytes> planes;  // per channel, rows of `stride` bytes
  std::vector<int64_t> strides;
};

bool ReadPlanes(CPageBuffer& page, PagePixels& p) {
  p.planes.assign(static_cast<size_t>(page.channelCount), Bytes());
  p.strides.assign(static_cast<size_t>(page.channelCount), 0);
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    if (!page.LoadBand(b, false, true)) return false;
    for (int32_t c = 0; c < page.channelCount; ++c) {
      const uint8_t* plane = page.GetBandData(c, false, true);
      if (!plane) return false;
      const int64_t stride = page.interleavingStyle == InterleavingStyle::kPixel
                                 ? (page.imageWidth + 3) & ~3
                                 : page.BandGeometry(b).bytesInLine;
      p.strides[static_cast<size_t>(c)] = stride;
      p.planes[static_cast<size_t>(c)].insert(p.planes[static_cast<size_t>(c)].end(), plane,
                                              plane + stride * page.BandGeometry(b).bandRows);
    }
  }
  return true;
}

int Sample(const PagePixels& p, const CPageBuffer& page, int c, int32_t x, int32_t y) {
  const uint8_t* row =
      &p.planes[static_cast<size_t>(c)][static_cast<size_t>(y * p.strides[static_cast<size_t>(c)])];
  if (page.rasterDepth == 1) return (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0;
  return row[x];
}

// Compares every pixel with tiff2rgba's, and the page read from the file's
// bytes in memory with the one read from its path; `label` names the case.
void ExpectMatchesRgba(const ScratchFolder& folder, const std::string& posix, const char* label) {
  CTIFFPageBuffer page;
  CScriptedMessageBoxes boxes;
  ASSERT_TRUE(page.Open({.path = platform::PosixToHfs(posix).value_or("").c_str()}))
      << label << ": " << (boxes.warnings.empty() ? "" : boxes.warnings.back());
  int32_t w = 0, h = 0;
  Bytes rgba;
  ASSERT_TRUE(Rgba(folder, posix, w, h, rgba)) << label;
  ASSERT_EQ(w, page.imageWidth) << label;
  ASSERT_EQ(h, page.imageHeight) << label;
  PagePixels p;
  ASSERT_TRUE(ReadPlanes(page, p)) << label;
  int mismatches = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      int r, g, b;
      if (page.colorantFamily == ColorantFamily::kCMYK) {
        const int k = 255 - (page.channelCount > 3 ? Sample(p, page, 3, x, y) : 0);
        r = k * (255 - Sample(p, page, 0, x, y)) / 255;
        g = k * (255 - Sample(p, page, 1, x, y)) / 255;
        b = k * (255 - Sample(p, page, 2, x, y)) / 255;
      } else if (page.colorantFamily == ColorantFamily::kRGB) {
        r = Sample(p, page, 0, x, y);
        g = Sample(p, page, 1, x, y);
        b = Sample(p, page, 2, x, y);
      } else {
        const int v = Sample(p, page, 0, x, y);
        r = g = b = page.imageNegate ? v : 255 - v;
      }
      const uint8_t* q = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      if (q[0] != r || q[1] != g || q[2] != b) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0) << label;
  // Nothing past the width of a row of bits is set, whatever the band's
  // buffer held before.
  const int64_t rowBits =
      int64_t{w} * page.rasterDepth *
      (page.interleavingStyle == InterleavingStyle::kPixel ? page.channelCount : 1);
  if (rowBits % 8 != 0) {
    int setPastTheWidth = 0;
    for (size_t c = 0; c < p.planes.size(); ++c)
      for (int32_t y = 0; y < h; ++y)
        setPastTheWidth += (p.planes[c][static_cast<size_t>(y * p.strides[c] + rowBits / 8)] &
                            (0xFF >> rowBits % 8)) != 0;
    EXPECT_EQ(setPastTheWidth, 0) << label;
  }
  // The same file's bytes in memory are the same page.
  const Bytes bytes = ReadWholeFile(posix);
  CTIFFPageBuffer inMemory;
  ASSERT_TRUE(inMemory.Open({.path = label,
                             .source = PageSource::kMemory,
                             .bytes = bytes.data(),
                             .byteCount = static_cast<int64_t>(bytes.size())}))
      << label;
  EXPECT_EQ(inMemory.bandHeight, page.bandHeight) << label;
  PagePixels q;
  ASSERT_TRUE(ReadPlanes(inMemory, q)) << label;
  EXPECT_TRUE(q.planes == p.planes) << label;
}

// A little-endian TIFF built entry by entry, for the header checks.
struct TiffEntry {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};

Bytes BuildTiff(std::vector<TiffEntry> entries, const Bytes& data) {
  std::sort(entries.begin(), entries.end(),
            [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  Bytes f = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const size_t ifdSize = 2 + 12 * entries.size() + 4;
  size_t extra = 8 + ifdSize;
  Bytes tail;
  auto put16 = [](Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v)), b.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto put32 = [&](Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); };
  put16(f, static_cast<uint32_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    put16(f, e.tag);
    put16(f, e.type);
    put32(f, static_cast<uint32_t>(e.values.size()));
    const size_t unit = e.type == 3 ? 2 : e.type == 2 || e.type == 1 ? 1 : 4;
    Bytes v;
    for (uint32_t x : e.values) {
      if (unit == 1)
        v.push_back(static_cast<uint8_t>(x));
      else if (unit == 2)
        put16(v, x);
      else
        put32(v, x);
    }
    if (v.size() <= 4) {
      v.resize(4, 0);
      f.insert(f.end(), v.begin(), v.end());
    } else {
      put32(f, static_cast<uint32_t>(extra + tail.size()));
      tail.insert(tail.end(), v.begin(), v.end());
      if (tail.size() % 2) tail.push_back(0);
    }
  }
  put32(f, 0);
  f.insert(f.end(), tail.begin(), tail.end());
  f.insert(f.end(), data.begin(), data.end());
  return f;
}

// Entries of a one-strip image whose data follows the directory.
std::vector<TiffEntry> Basic(uint32_t w, uint32_t h, uint32_t bits, uint32_t photometric,
                             uint32_t samples, uint32_t dataOffset, uint32_t dataBytes) {
  return {
      {256, 4, {w}},       {257, 4, {h}},           {258, 3, std::vector<uint32_t>(samples, bits)},
      {259, 3, {1}},       {262, 3, {photometric}}, {273, 4, {dataOffset}},
      {277, 3, {samples}}, {278, 4, {h}},           {279, 4, {dataBytes}}};
}

// Builds the file twice: the data offset is known once the directory is.
// Strips of 20 bytes follow each other.
Bytes TiffWithData(std::vector<TiffEntry> entries, const Bytes& data) {
  const Bytes first = BuildTiff(entries, data);
  const uint32_t offset = static_cast<uint32_t>(first.size() - data.size());
  for (TiffEntry& e : entries)
    if (e.tag == 273)
      for (size_t i = 0; i < e.values.size(); ++i)
        e.values[i] = offset + 20 * static_cast<uint32_t>(i);
  return BuildTiff(entries, data);
}

std::string HfsOf(const std::string& posix) {
  return *platform::PosixToHfs(posix);
}

}  // namespace

TEST(TiffFile, FilesFromTheProducersMatchLibtiffsDecoding) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  std::ofstream(folder.Posix("page.ps"))
      << "%!\n0 0 1 0 setcmykcolor 5 5 80 60 rectfill 1 0 0 0 setcmykcolor 40 30 90 70 rectfill\n"
         "0 0 0 1 setcmykcolor 20 50 moveto 150 90 lineto 6 setlinewidth stroke\n"
         "0.2 0.6 0 0.1 setcmykcolor 100 10 40 0 360 arc fill showpage\n";
  auto gs = [&](const std::string& device, const std::string& out) {
    bool ok = false;
    RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device +
                   " -r72 -g181x117 -sOutputFile=" + folder.Posix(out) + " " +
                   folder.Posix("page.ps") + " 2>&1",
               &ok);
    return ok;
  };
  ASSERT_TRUE(gs("tiffg4", "g4.tif"));
  ASSERT_TRUE(gs("tiffgray", "gray.tif"));
  ASSERT_TRUE(gs("tiff32nc", "cmyk.tif"));
  ASSERT_TRUE(gs("tiffsep", "sep.tif"));
  ASSERT_TRUE(gs("tiffsep1", "sep1.tif"));
  auto run = [&](const std::string& command) {
    bool ok = false;
    // Messages go aside: several commands write their file to standard output.
    RunCommand(command + " 2>" + folder.Posix("errors.txt"), &ok);
    {
      const Bytes errors = ReadWholeFile(folder.Posix("errors.txt"));
      EXPECT_TRUE(ok) << command << ": " << std::string(errors.begin(), errors.end());
    }
  };
  run("tiffcp -c none " + folder.Posix("g4.tif") + " " + folder.Posix("none1.tif"));
  run("tiffcp -c none -f lsb2msb " + folder.Posix("g4.tif") + " " + folder.Posix("lsb.tif"));
  run("tiffcp -c g4 " + folder.Posix("none1.tif") + " " + folder.Posix("cp-g4.tif"));
  run("tiffcp -c packbits -r 16 " + folder.Posix("none1.tif") + " " +
      folder.Posix("packbits1.tif"));
  for (const char* c : {"none", "lzw", "zip", "packbits"})
    run(std::string("tiffcp -c ") + c + " -r 20 " + folder.Posix("gray.tif") + " " +
        folder.Posix(std::string("gray-") + c + ".tif"));
  run("tiffcp -c lzw -p separate " + folder.Posix("cmyk.tif") + " " + folder.Posix("separate.tif"));
  run("tiffcp -t -w 32 -l 48 -c zip " + folder.Posix("gray.tif") + " " + folder.Posix("tiled.tif"));
  run("tiffcp -t -w 64 -l 16 -c none " + folder.Posix("none1.tif") + " " +
      folder.Posix("tiled1.tif"));
  run("tiffcp -t -w 48 -l 32 -c lzw -p separate " + folder.Posix("cmyk.tif") + " " +
      folder.Posix("tiled-sep.tif"));
  // netpbm: a palette image and a min-is-white grey one.
  run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -g181x117 -sOutputFile=" +
      folder.Posix("page.ppm") + " " + folder.Posix("page.ps"));
  run("pnmquant 6 " + folder.Posix("page.ppm") + " > " + folder.Posix("few.ppm"));
  run("pamtotiff " + folder.Posix("few.ppm") + " > " + folder.Posix("palette.tif"));
  run("ppmtopgm " + folder.Posix("page.ppm") + " | pamtotiff -miniswhite > " +
      folder.Posix("miniswhite.tif"));

  const char* files[] = {"g4.tif",         "gray.tif",          "cmyk.tif",      "sep.tif",
                         "sep1(Cyan).tif", "sep(Magenta).tif",  "none1.tif",     "lsb.tif",
                         "cp-g4.tif",      "packbits1.tif",     "gray-none.tif", "gray-lzw.tif",
                         "gray-zip.tif",   "gray-packbits.tif", "separate.tif",  "tiled.tif",
                         "tiled1.tif",     "tiled-sep.tif",     "palette.tif",   "miniswhite.tif"};
  for (const char* f : files) ExpectMatchesRgba(folder, folder.Posix(f), f);

  CTIFFPageBuffer palette;
  ASSERT_TRUE(palette.Open({.path = HfsOf(folder.Posix("palette.tif")).c_str()}));
  EXPECT_TRUE(palette.palette);
  EXPECT_EQ(palette.interleavingStyle, InterleavingStyle::kPixel);
  EXPECT_EQ(palette.rasterDepth, 8);
  CTIFFPageBuffer lsb;
  ASSERT_TRUE(lsb.Open({.path = HfsOf(folder.Posix("lsb.tif")).c_str()}));
  EXPECT_TRUE(lsb.reverseRawBits);
  CTIFFPageBuffer sep;
  ASSERT_TRUE(sep.Open({.path = HfsOf(folder.Posix("separate.tif")).c_str()}));
  EXPECT_EQ(sep.interleavingStyle, InterleavingStyle::kChannel);
  EXPECT_STREQ(sep.GetColorantName(3), "Black");
  EXPECT_EQ(sep.colorants[1].displayColor.green, 0);
}

namespace {

// Writes a copy of the page through its own writer, band by band.
bool WriteCopy(CTIFFPageBuffer& from, const std::string& out, const char* name) {
  CPageBufferWriter* writer = from.NewWriter();
  bool ok = writer->Open(0, HfsOf(out).c_str(), name, &from);
  for (int32_t s = 0; ok && s < static_cast<int32_t>(from.GetSlotCount()); ++s) {
    const int32_t band = s % from.GetBandsPerChannel();
    ok = from.LoadBand(band, false, true);
    const int32_t channel = s / from.GetBandsPerChannel();
    const uint8_t* data = ok ? from.GetBandData(channel, false, true) : nullptr;
    ok = ok && data &&
         writer->WriteBand(s, data, from.imageWidth,
                           static_cast<int32_t>(from.BandGeometry(band).bandRows), from.rasterDepth,
                           from.packingUnit);
  }
  ok = writer->Close() && ok;
  delete writer;
  return ok;
}

}  // namespace

// TIFF numbers a document's pages from 0 (Ghostscript writes 0 for the first
// page of each file); the page lists count from 1, as for a file without the
// tag.
TEST(TiffFile, PageNumbersCountFromOne) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  std::ofstream(folder.Posix("pages.ps")) << "%!\nshowpage\nshowpage\nshowpage\n";
  bool ok = false;
  RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff32nc -r72 -g20x20 -sOutputFile=" +
                 folder.Posix("p%d.tif") + " " + folder.Posix("pages.ps") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  RunCommand("tiffcp " + folder.Posix("p1.tif") + " " + folder.Posix("untagged.tif") +
                 " && tiffset -u 297 " + folder.Posix("untagged.tif") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  const std::pair<const char*, int32_t> cases[] = {
      {"p1.tif", 1}, {"p2.tif", 2}, {"p3.tif", 3}, {"untagged.tif", 1}};
  for (const auto& [file, number] : cases) {
    CTIFFPageBuffer page;
    ASSERT_TRUE(page.Open({.path = HfsOf(folder.Posix(file)).c_str()})) << file;
    EXPECT_EQ(page.pageNumber, number) << file;
  }
}

TEST(TiffFile, WrittenCopiesKeepTagsAndData) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  InstallTIFFTagExtender(0);
  // A source with the private tags, made through libtiff.
  const std::string source = folder.Posix("source.tif");
  {
    TIFF* t = TIFFOpen(source.c_str(), "w");
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 100u);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, 40u);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16u);
    TIFFSetField(t, TIFFTAG_XRESOLUTION, 2400.0);
    TIFFSetField(t, TIFFTAG_YRESOLUTION, 2400.0);
    TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    TIFFSetField(t, TIFFTAG_SOFTWARE, "separator 2.0");
    TIFFSetField(t, kTIFFTagJobName, "Job 3 (Magenta)");
    const uint8_t opaque[5] = {1, 2, 3, 4, 5};
    TIFFSetField(t, kTIFFTagPrivateData, uint16_t{5}, opaque);
    TIFFSetField(t, TIFFTAG_IMAGEDESCRIPTION, "Magenta");
    std::mt19937 random(1);
    uint8_t row[13];
    for (uint32_t y = 0; y < 40; ++y) {
      for (uint8_t& b : row) b = static_cast<uint8_t>(y % 5 ? random() & random() : 0);
      ASSERT_EQ(TIFFWriteScanline(t, row, y, 0), 1);
    }
    TIFFClose(t);
  }
  CTIFFPageBuffer page;
  ASSERT_TRUE(page.Open({.path = HfsOf(source).c_str()}));
  EXPECT_EQ(page.jobName, "Job 3 (Magenta)");
  EXPECT_STREQ(page.GetColorantName(0),
               "Magenta");  // the description, as the file has a private tag
  EXPECT_EQ(page.GetBandSize(0) > 0, true);

  const auto copy = WriteCopy;
  const std::string out = folder.Posix("copy.tif");
  ASSERT_TRUE(copy(page, out, "Cyan"));
  // tiffcmp stops at the first differing tag, here the description and the
  // job name: the pixels are compared as tifftopnm decodes them.
  const auto pixels = [](const std::string& path) {
    bool ok = false;
    const std::string image = RunCommand("tifftopnm '" + path + "' 2>/dev/null", &ok);
    EXPECT_TRUE(ok) << path;
    return image;
  };
  EXPECT_TRUE(pixels(source) == pixels(out));
  const std::string dump = RunCommand("tiffdump " + out);
  EXPECT_NE(dump.find("32781 (0x800d) ASCII (2) 10<Job 3 (C)\\0>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("34756 (0x87c4) BYTE (1) 5<0x1 0x2 0x3 0x4 0x5>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("ImageDescription (270) ASCII (2) 5<Cyan\\0>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Software (305) ASCII (2) 14<separator 2.0\\0>"), std::string::npos) << dump;

  // Tiled and separate-plane sources are written the same way.
  bool ok = false;
  RunCommand("tiffcp -t -w 32 -l 16 -c lzw " + source + " " + folder.Posix("tiled.tif") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  CTIFFPageBuffer tiled;
  ASSERT_TRUE(tiled.Open({.path = HfsOf(folder.Posix("tiled.tif")).c_str()}));
  ASSERT_TRUE(copy(tiled, folder.Posix("tiled-copy.tif"), "Cyan"));
  EXPECT_TRUE(pixels(folder.Posix("tiled.tif")) == pixels(folder.Posix("tiled-copy.tif")));
  RunCommand(
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff32nc -r72 -g70x50 -sOutputFile=" +
          folder.Posix("c.tif") +
          " -c '0 0.5 1 0 setcmykcolor 0 0 40 40 rectfill showpage' && tiffcp -p separate -c zip " +
          folder.Posix("c.tif") + " " + folder.Posix("sep.tif") + " 2>&1",
      &ok);
  ASSERT_TRUE(ok);
  CTIFFPageBuffer separate;
  ASSERT_TRUE(separate.Open({.path = HfsOf(folder.Posix("sep.tif")).c_str()}));
  ASSERT_TRUE(copy(separate, folder.Posix("sep-copy.tif"), nullptr));
  RunCommand("tiffcmp " + folder.Posix("sep.tif") + " " + folder.Posix("sep-copy.tif") + " 2>&1",
             &ok);
  EXPECT_TRUE(ok);

  // A palette page cannot be written.
  RunCommand(
      "printf 'P3 2 1 255 255 0 0 0 0 255\\n' | pamtotiff 2>/dev/null > " + folder.Posix("p.tif"),
      &ok);
  CTIFFPageBuffer palette;
  ASSERT_TRUE(palette.Open({.path = HfsOf(folder.Posix("p.tif")).c_str()}));
  ASSERT_TRUE(palette.palette);
  CTIFFPageBufferWriter refused;
  EXPECT_FALSE(refused.Open(0, HfsOf(folder.Posix("no.tif")).c_str(), "Cyan", &palette));
}

// A page stored as one uncompressed strip is read in chopped bands, but its
// copies keep the one strip (and a striped page its strips), as libtiff's
// own tools see them.
TEST(TiffFile, CopiesKeepTheSourcesStrips) {
  ScratchFolder folder;
  CScriptedMessageBoxes boxes;
  bool ok = false;
  RunCommand("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r72 -g800x300 -sOutputFile=" +
                 folder.Posix("g4.tif") +
                 " -c '10 10 moveto 700 250 lineto 20 setlinewidth stroke showpage' 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  const struct {
    const char* options;
    const char* stripsLine;  // as tiffinfo prints the copy's strips
  } cases[] = {{"-c none -r 300", "Rows/Strip: 300"},
               {"-c none -r 1000", "Rows/Strip: 1000"},
               {"-c none -r 64", "Rows/Strip: 64"},
               {"-c packbits -r 300", "Rows/Strip: 300"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string source = folder.Posix("source.tif");
    const std::string out = folder.Posix("copy.tif");
    RunCommand(
        std::string("tiffcp ") + c.options + " " + folder.Posix("g4.tif") + " " + source + " 2>&1",
        &ok);
    ASSERT_TRUE(ok);
    CTIFFPageBuffer page;
    ASSERT_TRUE(page.Open({.path = HfsOf(source).c_str()}));
    EXPECT_LE(page.bandHeight, 300);
    ASSERT_TRUE(WriteCopy(page, out, "Black"));
    const std::string info = RunCommand("tiffinfo " + out + " 2>&1");
    EXPECT_NE(info.find(c.stripsLine), std::string::npos) << info;
    const std::string strips = "StripOffsets (273) LONG (4) ";
    const std::string sourceDump = RunCommand("tiffdump " + source);
    const std::string copyDump = RunCommand("tiffdump " + out);
    const size_t a = sourceDump.find(strips), b = copyDump.find(strips);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(sourceDump.substr(a, sourceDump.find('<', a) - a),
              copyDump.substr(b, copyDump.find('<', b) - b));
    const std::string differences = RunCommand("tiffcmp " + source + " " + out + " 2>&1", &ok);
    EXPECT_TRUE(ok) << differences;
  }
}

TEST(TiffFile, HeaderCasesAndDamagedFiles) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  struct Case {
    const char* label;
    Bytes file;
    const char* message;  // null: opens
  };
  std::vector<Case> cases;
  const Bytes row125(125 * 2, 0xA5);
  cases.push_back({"1-bit, 125-byte scanlines",
                   TiffWithData(Basic(1000, 2, 1, 0, 1, 0, 250), row125), nullptr});
  {
    auto e = Basic(10, 2, 4, 3, 1, 0, 10);
    std::vector<uint32_t> map(3 * 16);
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<uint32_t>(i * 1000);
    e.push_back({320, 3, map});
    cases.push_back({"4-bit palette", TiffWithData(e, Bytes(10, 0x1F)), nullptr});
    auto bad = Basic(10, 2, 3, 3, 1, 0, 8);
    std::vector<uint32_t> map3(3 * 8, 100);
    bad.push_back({320, 3, map3});
    cases.push_back(
        {"3-bit palette", TiffWithData(bad, Bytes(8, 0)), "Corrupt Image (BitsPerSample error)."});
  }
  {
    auto e = Basic(10, 2, 8, 5, 6, 0, 120);
    e.push_back({332, 3, {2}});
    e.push_back({334, 3, {6}});
    cases.push_back({"six inks", TiffWithData(e, Bytes(120, 0)), nullptr});
    const char names[] = "Cyan\0Magenta\0Yellow\0Black\0Orange\0Green";
    e.push_back({333, 2, std::vector<uint32_t>(names, names + sizeof names)});
    cases.push_back({"six named inks", TiffWithData(e, Bytes(120, 0)), nullptr});
  }
  {
    auto e = Basic(10, 2, 8, 2, 4, 0, 80);
    e.push_back({284, 3, {1}});
    e.push_back({338, 3, {2}});
    cases.push_back({"RGB with an extra sample", TiffWithData(e, Bytes(80, 0)), nullptr});
  }
  {
    auto e = Basic(10, 2, 8, 1, 1, 0, 20);
    e.push_back({270, 2, {'C', 'y', 'a', 'n', 0}});
    e.push_back({34756, 1, {9, 9}});
    cases.push_back({"grey with private data", TiffWithData(e, Bytes(20, 0)), nullptr});
    auto plain = Basic(10, 2, 8, 1, 1, 0, 20);
    plain.push_back({270, 2, {'C', 'y', 'a', 'n', 0}});
    cases.push_back({"grey without", TiffWithData(plain, Bytes(20, 0)), nullptr});
  }
  {
    auto e = Basic(10, 4, 8, 1, 1, 0, 20);
    for (TiffEntry& x : e) {
      if (x.tag == 278) x.values = {2};
      if (x.tag == 279) x.values = {20, 600000000};
      if (x.tag == 273) x.values = {0, 0};
    }
    Bytes f = TiffWithData(e, Bytes(40, 0));
    cases.push_back({"strip longer than the file", f, "Corrupt Image (BandSize error)."});
  }
  cases.push_back({"YCbCr", TiffWithData(Basic(10, 2, 8, 6, 3, 0, 60), Bytes(60, 0)),
                   "YCBCR Images not supported."});
  cases.push_back({"transparency mask", TiffWithData(Basic(10, 2, 1, 4, 1, 0, 4), Bytes(4, 0)),
                   "Transparency Mask Images not supported."});
  cases.push_back({"2-bit grey", TiffWithData(Basic(10, 2, 2, 1, 1, 0, 6), Bytes(6, 0)),
                   "Bit Depth 2, 4 and 16 Images not supported."});
  {
    auto e = Basic(1000, 16, 8, 1, 1, 0, 1600);
    e.erase(std::remove_if(
                e.begin(), e.end(),
                [](const TiffEntry& x) { return x.tag == 273 || x.tag == 278 || x.tag == 279; }),
            e.end());
    e.push_back({322, 4, {100}});
    e.push_back({323, 4, {16}});
    std::vector<uint32_t> offsets(10, 8), counts(10, 1600);
    e.push_back({324, 4, offsets});
    e.push_back({325, 4, counts});
    cases.push_back(
        {"tile width 100", BuildTiff(e, Bytes(1600, 0)), "Corrupt Image (TileWidth error)."});
  }
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    CTIFFPageBuffer page;
    const bool opened = page.Open({.path = folder.Write("case.tif", c.file).c_str()});
    if (c.message) {
      EXPECT_FALSE(opened) << c.label;
      ASSERT_FALSE(boxes.warnings.empty()) << c.label;
      EXPECT_EQ(boxes.warnings.back().substr(0, std::strlen(c.message)), c.message) << c.label;
      continue;
    }
    ASSERT_TRUE(opened) << c.label << ": " << (boxes.warnings.empty() ? "" : boxes.warnings.back());
    const std::string label = c.label;
    if (label == "1-bit, 125-byte scanlines") {
      EXPECT_EQ(page.rowFill, 3);
      EXPECT_FALSE(page.imageNegate);
      ASSERT_TRUE(page.LoadBand(0, false, true));
      const uint8_t* rows = page.GetBandData(0, false, true);
      EXPECT_EQ(rows[124], 0xA5);
      EXPECT_EQ(rows[125] | rows[126] | rows[127], 0);
      EXPECT_EQ(rows[128], 0xA5);
    } else if (label == "4-bit palette") {
      EXPECT_EQ(page.interleavingStyle, InterleavingStyle::kPixel);
      EXPECT_EQ(page.channelCount, 3);
      ASSERT_TRUE(page.LoadBand(0, false, true));
      // Pixel 0 has index 1, pixel 1 index 15; entries are shifted by 8.
      EXPECT_EQ(page.GetBandData(0, false, true)[0], (1 * 1000) >> 8);
      EXPECT_EQ(page.GetBandData(2, false, true)[1], ((32 + 15) * 1000) >> 8);
    } else if (label == "six inks") {
      // libtiff takes samples beyond the four process inks as extra samples
      // even when the file counts six inks: they are named as extra channels.
      const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Channel 1", "Channel 2"};
      for (int i = 0; i < 6; ++i) EXPECT_STREQ(page.GetColorantName(i), names[i]);
    } else if (label == "six named inks") {
      // Named, they keep their names, which the colour methods look their
      // data up by; extra samples as libtiff reads them, they stay black.
      const char* names[] = {"Cyan", "Magenta", "Yellow", "Black", "Orange", "Green"};
      for (int i = 0; i < 6; ++i) EXPECT_STREQ(page.GetColorantName(i), names[i]);
      for (int i = 4; i < 6; ++i) {
        const SSeparationColor& c = page.colorants[i].displayColor;
        EXPECT_EQ(c.red + c.green + c.blue, 0) << i;
      }
    } else if (label == "RGB with an extra sample") {
      EXPECT_STREQ(page.GetColorantName(3), "Channel 1");
    } else if (label == "grey with private data") {
      EXPECT_STREQ(page.GetColorantName(0), "Cyan");
      EXPECT_TRUE(page.imageNegate);
    } else if (label == "grey without") {
      EXPECT_STREQ(page.GetColorantName(0), "Black");
    }
  }
}

// Strips or tiles that hold no bytes: the page has no image there, and is
// refused in words that name the file, whatever its depth, compression and
// photometric, also by the folder scan's header check. Read as zeros, such
// a page was shown as a whole page of solid ink without a word.
TEST(TiffFile, StripsAndTilesThatHoldNoBytesAreRefusedInWords) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  // Four strips of two rows, 10 pixels wide; the counts given.
  auto strips = [](uint32_t bits, uint32_t photometric, uint32_t compression,
                   std::vector<uint32_t> counts) {
    auto e = Basic(10, 8, bits, photometric, 1, 0, 0);
    for (TiffEntry& x : e) {
      if (x.tag == 259) x.values = {compression};
      if (x.tag == 278) x.values = {2};
      if (x.tag == 273) x.values = std::vector<uint32_t>(4, 0);
      if (x.tag == 279) x.values = std::move(counts);
    }
    return TiffWithData(e, Bytes(80, 0x55));
  };
  const std::vector<uint32_t> none(4, 0);
  std::vector<TiffEntry> tiles = {{256, 4, {32}},         {257, 4, {32}},
                                  {258, 3, {8}},          {259, 3, {1}},
                                  {262, 3, {1}},          {277, 3, {1}},
                                  {322, 4, {16}},         {323, 4, {16}},
                                  {324, 4, {8, 8, 8, 8}}, {325, 4, {256, 256, 0, 256}}};
  const char* const kStrip = "Corrupt Image (a strip holds no image data).";
  const struct {
    const char* label;
    Bytes file;
    const char* message;  // null: opens
  } cases[] = {
      {"1-bit min-is-black, uncompressed", strips(1, 1, 1, none), kStrip},
      {"1-bit min-is-white, PackBits", strips(1, 0, 32773, none), kStrip},
      {"8-bit min-is-black, uncompressed", strips(8, 1, 1, none), kStrip},
      {"8-bit min-is-black, PackBits", strips(8, 1, 32773, none), kStrip},
      {"8-bit min-is-black, LZW", strips(8, 1, 5, none), kStrip},
      {"one strip of four empty", strips(8, 1, 1, {20, 20, 0, 20}), kStrip},
      {"every strip holds its rows", strips(8, 1, 1, {20, 20, 20, 20}), nullptr},
      {"a tile of four empty", BuildTiff(tiles, Bytes(256, 0)),
       "Corrupt Image (a tile holds no image data)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = folder.Write("case.tif", c.file);
    for (const bool scan : {false, true}) {
      CScriptedMessageBoxes boxes;
      CTIFFPageBuffer page;
      const bool opened = scan ? page.Open({.path = path.c_str(), .flags = OpenFlags::kHeaderScan})
                               : page.Open({.path = path.c_str()});
      if (!c.message) {
        EXPECT_TRUE(opened) << (boxes.warnings.empty() ? "" : boxes.warnings.back());
        continue;
      }
      EXPECT_FALSE(opened);
      ASSERT_EQ(boxes.warnings.size(), 1u);
      EXPECT_EQ(boxes.warnings[0], std::string(c.message) + "\r  " + path);
    }
  }
}

// Headers that claim far more than the file holds: sizes, strip and tile
// counts and offsets. Each is refused before memory is taken for what it
// claims.
TEST(TiffFile, LyingHeadersAreRefusedWithoutTakingMemory) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  auto with = [](std::vector<TiffEntry> e, uint16_t tag, std::vector<uint32_t> values) {
    for (TiffEntry& x : e)
      if (x.tag == tag) x.values = std::move(values);
    return e;
  };
  auto tiled = [](uint32_t w, uint32_t h, uint32_t bits, uint32_t samples, uint32_t tileW,
                  uint32_t tileL, uint32_t count, uint32_t offset) {
    std::vector<TiffEntry> e = {{256, 4, {w}},
                                {257, 4, {h}},
                                {258, 3, std::vector<uint32_t>(samples, bits)},
                                {259, 3, {1}},
                                {262, 3, {samples == 1 ? 1u : 5u}},
                                {277, 3, {samples}},
                                {322, 4, {tileW}},
                                {323, 4, {tileL}},
                                {324, 4, std::vector<uint32_t>(count, offset)},
                                {325, 4, std::vector<uint32_t>(count, 16)}};
    return BuildTiff(e, Bytes(64, 0));
  };
  std::vector<uint32_t> map(3 * 16, 0);
  auto palette = [&](uint32_t w, uint32_t h, uint32_t compression) {
    auto e = with(Basic(w, h, 4, 3, 1, 0, 16), 259, {compression});
    e.push_back({320, 3, map});
    return TiffWithData(e, Bytes(16, 0));
  };
  struct Case {
    const char* label;
    Bytes file;
    const char* message;
    int64_t limit = 1 << 20;  // the most it may allocate
  };
  const Case cases[] = {
      {"1-bit width 2^31-1", TiffWithData(Basic(0x7FFFFFFF, 2, 1, 0, 1, 0, 8), Bytes(8, 0)),
       "A band of"},
      {"8-bit width 2^28", TiffWithData(Basic(1u << 28, 2, 8, 1, 1, 0, 8), Bytes(8, 0)),
       "A band of"},
      // Served in parts of the band budget, its strip would have to hold
      // every row as stored.
      {"height 2^31-1 in one strip",
       TiffWithData(Basic(10, 0x7FFFFFFF, 8, 1, 1, 0, 20), Bytes(20, 0)),
       "Corrupt Image (BandSize error)."},
      {"height 2^31-1 in strips of one row",
       TiffWithData(with(Basic(10, 0x7FFFFFFF, 8, 1, 1, 0, 20), 278, {1}), Bytes(20, 0)),
       "Corrupt Image (2147483647 strips cannot fit a file of"},
      {"ten million strips beyond the file",
       TiffWithData(with(with(Basic(8, 10000000, 8, 1, 1, 0, 8), 278, {1}), 279, {8, 8}),
                    Bytes(20, 0)),
       "Corrupt Image (10000000 strips cannot fit a file of"},
      {"a thousand strips with tables of two",
       TiffWithData(with(with(Basic(8, 1000, 8, 1, 1, 0, 8), 278, {1}), 279, {8, 8}), Bytes(20, 0)),
       "Corrupt Image (1000 strips cannot fit a file of"},
      // Few enough strips for the file: libtiff pads the short tables with
      // empty strips and only warns; the page is refused all the same.
      {"forty strips with tables of two",
       TiffWithData(with(with(Basic(8, 40, 8, 1, 1, 0, 8), 278, {1}), 279, {8, 8}), Bytes(200, 0)),
       "Corrupt Image (Incorrect count for \"StripOffsets\")."},
      {"strip offset beyond the file",
       BuildTiff(with(Basic(10, 2, 8, 1, 1, 0, 20), 273, {0x7FFFFFF0}), Bytes(20, 0)),
       "Corrupt Image (BandSize error)."},
      {"one tile for a page of 2^20 x 2^20", tiled(1u << 20, 1u << 20, 8, 1, 16, 16, 1, 8),
       "Corrupt Image (Integer overflow in TIFFNumberOfTiles)."},
      {"tile offset beyond the file", tiled(16, 16, 8, 1, 16, 16, 1, 0x7FFFFFF0),
       "Corrupt Image (BandSize error)."},
      {"tiles of 8192 x 8192 on a 16 x 16 page", tiled(16, 16, 8, 1, 8192, 8192, 1, 8),
       "Failed to allocate Tiled expansion buffer."},
      {"tiles of 2^16 x 2^14 on a page of one row", tiled(16, 1, 8, 1, 1u << 16, 1u << 14, 1, 8),
       "Failed to allocate Tiled expansion buffer."},
      {"4-bit palette width 2^30", palette(1u << 30, 2, 1), "Corrupt Image (BandSize error)."},
      // A page of 1024 channels takes its colorant records and header text
      // (a few KB per channel) and no more: dot-gain tables are made only
      // for channels drawn with a table of their own.
      {"1024 samples per pixel", TiffWithData(Basic(8, 2, 8, 5, 1024, 0, 16), Bytes(16, 0)),
       "Corrupt Image (BandSize error).", 8 << 20},
      {"1024 planes", TiffWithData(with(Basic(8, 2, 8, 5, 1024, 0, 16), 284, {2}), Bytes(16, 0)),
       "Corrupt Image (BandSize error).", 8 << 20},
      {"no TIFF header", Bytes(64, 'x'), "Corrupt Image (Not a TIFF or MDI file"},
  };
  for (const Case& c : cases) {
    CScriptedMessageBoxes boxes;
    CTIFFPageBuffer page;
    const std::string path = folder.Write("lie.tif", c.file);
    bool opened = true;
    const int64_t peak = PeakAllocation([&] { opened = page.Open({.path = path.c_str()}); });
    EXPECT_FALSE(opened) << c.label;
    EXPECT_LT(peak, c.limit) << c.label;
    ASSERT_FALSE(boxes.warnings.empty()) << c.label;
    EXPECT_EQ(boxes.warnings.back().substr(0, std::strlen(c.message)), c.message)
        << c.label << ": " << boxes.warnings.back();
  }
}

namespace {

// The directory entries of a classic little-endian TIFF: tag to (type,
// count, position of the entry).
struct IfdEntry {
  uint16_t type;
  uint32_t count;
  size_t at;
};
std::map<uint16_t, IfdEntry> Entries(const Bytes& f) {
  auto u16 = [&](size_t i) { return static_cast<uint16_t>(f[i] | f[i + 1] << 8); };
  auto u32 = [&](size_t i) { return static_cast<uint32_t>(u16(i) | u16(i + 2) << 16); };
  std::map<uint16_t, IfdEntry> out;
  const size_t ifd = u32(4);
  for (size_t i = 0, n = u16(ifd); i < n; ++i) {
    const size_t at = ifd + 2 + 12 * i;
    out[u16(at)] = {u16(at + 2), u32(at + 4), at};
  }
  return out;
}

uint32_t EntryValue(const Bytes& f, const IfdEntry& e, uint32_t index) {
  const size_t unit = e.type == 3 ? 2 : 4;
  size_t at = e.at + 8;
  if (unit * e.count > 4) at = f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t{f[at + 3]} << 24;
  at += unit * index;
  uint32_t v = f[at] | f[at + 1] << 8;
  if (unit == 4) v |= static_cast<uint32_t>(f[at + 2] << 16 | f[at + 3] << 24);
  return v;
}

// The file with one more entry in its directory (written anew at the end):
// tag 65000, unknown to every reader, holding "ab".
Bytes WithUnknownTag(Bytes f) {
  const size_t ifd = f[4] | f[5] << 8 | f[6] << 16 | size_t{f[7]} << 24;
  const size_t n = f[ifd] | f[ifd + 1] << 8;
  if (f.size() % 2) f.push_back(0);
  const size_t moved = f.size();
  const Bytes old(f.begin() + static_cast<long>(ifd) + 2,
                  f.begin() + static_cast<long>(ifd + 2 + 12 * n));
  f.push_back(static_cast<uint8_t>(n + 1));
  f.push_back(0);
  f.insert(f.end(), old.begin(), old.end());
  const uint8_t unknown[12] = {0xE8, 0xFD, 2, 0, 3, 0, 0, 0, 'a', 'b', 0, 0};
  f.insert(f.end(), unknown, unknown + 12);
  f.insert(f.end(), 4, 0);
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<uint8_t>(moved >> (8 * i));
  return f;
}

}  // namespace

// JPEG data that libjpeg finds corrupt (garbage in the entropy data) or
// that does not fill the strip (a JPEG stream narrower than the page) is
// refused with the library's words, never shown as a mostly empty page: in
// the first strip at the open, in a later one when its band is read. A
// warning about the file's tags (an unknown tag) leaves the page readable.
TEST(TiffFile, CorruptJpegDataFailsWithTheLibrarysWords) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  bool ok = false;
  RunCommand("pgmnoise -randomseed=7 128 64 2>/dev/null | pamtotiff 2>/dev/null > " +
                 folder.Posix("noise.tif") + " && tiffcp -c jpeg -r 32 " +
                 folder.Posix("noise.tif") + " " + folder.Posix("jpeg.tif") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  const Bytes valid = ReadWholeFile(folder.Posix("jpeg.tif"));
  const std::map<uint16_t, IfdEntry> entries = Entries(valid);
  ASSERT_TRUE(entries.count(273) && entries.count(279) && entries.count(256));
  auto garbageIn = [&](uint32_t strip) {
    Bytes damaged = valid;
    const uint32_t offset = EntryValue(valid, entries.at(273), strip);
    const uint32_t count = EntryValue(valid, entries.at(279), strip);
    uint32_t seed = 7;
    for (uint32_t i = offset + count / 2; i < offset + count - 2; ++i)
      damaged[i] = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 16);
    return damaged;
  };
  Bytes wide = valid;
  {
    const IfdEntry& width = entries.at(256);
    wide[width.at + 8] = 160;  // the JPEG streams stay 128 pixels wide
    wide[width.at + 9] = 0;
  }
  const struct {
    const char* label;
    Bytes file;
    const char* words;  // null: every band reads
    bool atOpen;
  } cases[] = {
      {"valid", valid, nullptr, false},
      {"valid with an unknown tag", WithUnknownTag(valid), nullptr, false},
      {"garbage entropy data in the first strip", garbageIn(0), "Corrupt Image (JPEGLib: ", true},
      {"garbage entropy data in the second strip", garbageIn(1), "Corrupt Image (JPEGLib: ", false},
      {"strips narrower than the page", wide,
       "Corrupt Image (JPEGPreDecode: Improper JPEG strip/tile size", true},
  };
  for (const auto& c : cases) {
    CTIFFPageBuffer page;
    const std::string path = folder.Write("case.tif", c.file);
    const PageError opened = page.TryOpen({.path = path.c_str()});
    PageError error = opened;
    if (c.words && c.atOpen) {
      EXPECT_TRUE(opened) << c.label;
    } else {
      ASSERT_FALSE(opened) << c.label << ": " << opened.message;
      bool all = true;
      for (int32_t band = 0; band < page.GetBandsPerChannel() && all; ++band)
        all = page.LoadBand(band, false, true);
      EXPECT_EQ(all, c.words == nullptr) << c.label;
      if (!page.Errors().empty()) error = page.Errors().front();
    }
    if (!c.words) {
      EXPECT_FALSE(error) << c.label << ": " << error.message;
      continue;
    }
    EXPECT_EQ(error.message.substr(0, std::strlen(c.words)), c.words)
        << c.label << ": " << error.message;
    EXPECT_EQ(error.path, path) << c.label;
  }
}

// LZW names the file as the module of its errors: a strip with garbage
// in it fails with libtiff's words alone, the page's path beside them once,
// not inside the message as well.
TEST(TiffFile, CorruptLzwDataNamesThePathOnce) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  bool ok = false;
  RunCommand("pgmnoise -randomseed=7 128 64 2>/dev/null | pamtotiff 2>/dev/null > " +
                 folder.Posix("noise.tif") + " && tiffcp -c lzw -r 8 " + folder.Posix("noise.tif") +
                 " " + folder.Posix("lzw.tif") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  Bytes damaged = ReadWholeFile(folder.Posix("lzw.tif"));
  const std::map<uint16_t, IfdEntry> entries = Entries(damaged);
  ASSERT_TRUE(entries.count(273) && entries.count(279));
  const uint32_t offset = EntryValue(damaged, entries.at(273), 1);
  const uint32_t count = EntryValue(damaged, entries.at(279), 1);
  for (uint32_t i = offset; i < offset + count; ++i) damaged[i] = 0xFF;
  const std::string path = folder.Write("case.tif", damaged);
  CTIFFPageBuffer page;
  ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
  bool all = true;
  for (int32_t band = 0; band < page.GetBandsPerChannel() && all; ++band)
    all = page.LoadBand(band, false, true);
  EXPECT_FALSE(all);
  ASSERT_FALSE(page.Errors().empty());
  const PageError error = page.Errors().front();
  EXPECT_TRUE(error.message.starts_with("Corrupt Image (")) << error.message;
  EXPECT_EQ(error.message.find("case.tif"), std::string::npos) << error.message;
  EXPECT_EQ(error.path, path);
}

// A page replaced by a shorter file while it is shown (a copy over it, a RIP
// writing it again): a strip or tile past the new end fails with the page's
// path and says that the file was cut short, stored or compressed alike,
// where a stored one was drawn as zeros and a compressed one said "File read
// error." alone. The bands read before keep what they showed.
TEST(TiffFile, AStripPastTheEndOfAFileCutShortSaysSo) {
  struct Case {
    const char* label;
    const char* tiffcp;
  };
  const Case cases[] = {
      {"LZW strips", "-c lzw -r 16"},
      {"stored strips", "-c none -r 16"},
      {"stored tiles", "-c none -t -w 16 -l 16"},
      {"LZW tiles", "-c lzw -t -w 16 -l 16"},
  };
  ScratchFolder folder;
  bool ok = false;
  RunCommand("pgmnoise -randomseed=7 128 64 2>/dev/null | pamtotiff 2>/dev/null > " +
                 folder.Posix("noise.tif"),
             &ok);
  ASSERT_TRUE(ok);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    RunCommand(std::string("tiffcp ") + c.tiffcp + " " + folder.Posix("noise.tif") + " " +
                   folder.Posix("made.tif") + " 2>&1",
               &ok);
    ASSERT_TRUE(ok);
    const Bytes whole = ReadWholeFile(folder.Posix("made.tif"));
    const std::string path = folder.Write("page.tif", whole);
    CTIFFPageBuffer page;
    ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
    ASSERT_EQ(page.GetBandsPerChannel(), 4);
    ASSERT_TRUE(page.LoadBand(0, false, true));
    const SBandGeometry g = page.BandGeometry(0);
    const uint8_t* first = page.GetBandData(0, false, true);
    ASSERT_NE(first, nullptr);
    const Bytes shown(first, first + g.bytesInLine * g.bandRows);
    std::filesystem::resize_file(folder.Posix("page.tif"), whole.size() / 2);
    bool all = true;
    for (int32_t band = 1; band < page.GetBandsPerChannel() && all; ++band)
      all = page.LoadBand(band, false, true);
    EXPECT_FALSE(all);
    ASSERT_FALSE(page.Errors().empty());
    const PageError error = page.Errors().back();
    EXPECT_EQ(error.message, "File read error (the file was cut short while it was read).");
    EXPECT_EQ(error.path, path);
    ASSERT_TRUE(page.LoadBand(0, false, true));
    const uint8_t* again = page.GetBandData(0, false, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Bytes(again, again + shown.size()), shown);
  }
}

// A strip or tile of a file that still holds it, whose read fails for
// another reason (an I/O error of the disk or the server): the band fails
// with "File read error." and the page's path, not with the words of a file
// cut short, which would send the operator looking for a writer that is not
// there.
TEST(TiffFile, AStripThatFailsToReadInAWholeFileIsAReadError) {
  struct FailedReads {
    explicit FailedReads(std::string posix) {
      platform::SetFileHook([posix](const platform::FileEvent& e) {
        return e.op == platform::FileOp::Read && e.path == posix ? EIO : 0;
      });
    }
    ~FailedReads() { platform::SetFileHook({}); }
  };
  ScratchFolder folder;
  bool ok = false;
  RunCommand("pgmnoise -randomseed=9 128 64 2>/dev/null | pamtotiff 2>/dev/null > " +
                 folder.Posix("noise.tif"),
             &ok);
  ASSERT_TRUE(ok);
  for (const char* tiffcp : {"-c lzw -r 16", "-c none -r 16", "-c none -t -w 16 -l 16"}) {
    SCOPED_TRACE(tiffcp);
    RunCommand(std::string("tiffcp ") + tiffcp + " " + folder.Posix("noise.tif") + " " +
                   folder.Posix("page.tif") + " 2>&1",
               &ok);
    ASSERT_TRUE(ok);
    const std::string path = folder.Hfs("page.tif");
    CTIFFPageBuffer page;
    ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
    ASSERT_TRUE(page.LoadBand(0, false, true));
    {
      const FailedReads failing(folder.Posix("page.tif"));
      EXPECT_FALSE(page.LoadBand(1, false, true));
    }
    ASSERT_FALSE(page.Errors().empty());
    EXPECT_EQ(page.Errors().back().message, "File read error.");
    EXPECT_EQ(page.Errors().back().path, path);
  }
}

// Strip tables cost memory in proportion to the file, never to the count a
// header claims: pages of one-row strips (libtiff's own files) open within
// twice the file's size and 32 MiB of tables, and beyond that, or with
// more strips than the file could hold entries for, are refused before the
// tables are read.
TEST(TiffFile, StripTablesFollowTheFilesSize) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  struct Case {
    const char* label;
    uint32_t width, height;
    const char* message;  // null: opens
  };
  const Case cases[] = {
      {"4,096 one-row strips", 64, 4096, nullptr},
      {"a million one-row strips of 8 pixels", 8, 1000000,
       "Corrupt Image (1000000 strips in a file of"},
      {"300,000 one-row strips of 512 pixels", 512, 300000, nullptr},
  };
  for (const Case& c : cases) {
    bool ok = false;
    RunCommand("pbmmake -gray " + std::to_string(c.width) + " " + std::to_string(c.height) +
                   " | pamtotiff 2>/dev/null > " + folder.Posix("plain.tif") + " && tiffcp -r 1 " +
                   folder.Posix("plain.tif") + " " + folder.Posix("rows.tif") + " 2>&1",
               &ok);
    ASSERT_TRUE(ok) << c.label;
    const int64_t fileSize = static_cast<int64_t>(ReadWholeFile(folder.Posix("rows.tif")).size());
    CTIFFPageBuffer page;
    PageError error;
    const int64_t peak = PeakAllocation([&] {
      error = page.TryOpen(
          {.path = folder.Posix("rows.tif").c_str(), .source = PageSource::kPosixPath});
    });
    if (c.message) {
      EXPECT_EQ(error.message.substr(0, std::strlen(c.message)), c.message)
          << c.label << ": " << error.message;
      EXPECT_LT(peak, 4 << 20) << c.label;
      continue;
    }
    ASSERT_FALSE(error) << c.label << ": " << error.message;
    EXPECT_LT(peak, 2 * fileSize + (32 << 20)) << c.label;
    EXPECT_EQ(page.GetBandsPerChannel(), static_cast<int32_t>(c.height)) << c.label;
    EXPECT_TRUE(page.LoadBand(static_cast<int32_t>(c.height) - 1, false, true)) << c.label;
  }
}

namespace {

// A plate as a RIP or Ghostscript's fax device writes it: an A4 page at
// 2,400 dpi (19,833 x 28,067 pixels, 69.6 MB of rows) in one strip, half of
// it a 40 % tint through a 150 lpi screen, with a bar at its foot; the same
// rows in one strip of the other fax codings and fill order, and of each
// other compression libtiff writes, and in strips of 64 rows. Made once per
// build folder.
const char kOneStripPlate[] =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "150 45 {dup mul exch dup mul add 1 exch sub} setscreen\n"
    "0.6 setgray 0 0 300 842 rectfill 0 setgray 320 10 200 30 rectfill showpage\n";

// The folder of the files `commands` make, run once per build folder in a
// folder that holds `program` as `name`; empty when they fail.
std::filesystem::path MadeFromPostScript(const char* program, const char* name,
                                         const std::string& commands) {
  return testfiles::MadeOnce(std::string(program) + '\0' + commands,
                             [&](const std::string& folder) {
                               std::ofstream(folder + "/" + name) << program;
                               bool ok = false;
                               RunCommand("cd '" + folder + "' && " + commands + " 2>&1", &ok);
                               return ok;
                             });
}

std::filesystem::path OneStripPlates() {
  return MadeFromPostScript(
      kOneStripPlate, "plate.ps",
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffg4 -r2400 -sOutputFile=g4.tif plate.ps && "
      "for c in g3 g3:2d lzw zip packbits none; do tiffcp -c $c -r 28067 g4.tif $c.tif || exit 1; "
      "done && tiffcp -f lsb2msb -r 28067 g4.tif lsb.tif && tiffcp -c lzw -r 64 g4.tif strips.tif");
}

uint64_t RowHash(const BandView& view, int64_t row, size_t bytes) {
  return std::hash<std::string_view>{}(
      {reinterpret_cast<const char*>(view.At(row * view.bytesInLine)), bytes});
}

// A hash of each row's pixels, bands read in order and each view let go
// before the next is taken; empty when a band cannot be read.
std::vector<uint64_t> RowHashes(CPageBuffer& page) {
  std::vector<uint64_t> hashes;
  const size_t bytes = static_cast<size_t>(page.imageWidth + 7) / 8;
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b) {
    const BandView view = page.ViewBand(b, 0);
    if (!view) return {};
    for (int64_t r = 0; r < view.bandRows; ++r) hashes.push_back(RowHash(view, r, bytes));
  }
  return hashes;
}

}  // namespace

// A plate in one strip, which no band could hold, is served in bands of the
// band budget's height, each decoded from the strip as it is asked for: in
// order, each row once, and in the memory of one band (the compressed strip
// is read where the file lies). Bands asked out of order read as in order.
// A band above the decoder's place costs one band's rows in fax codes,
// which keep their place at each band's first row they pass; the other
// codes start the strip again from its first row. An uncompressed strip is
// chopped by libtiff into strips of a few rows.
TEST(TiffFile, OneStripPlatesAreReadInBandsOfTheBudget) {
  const std::filesystem::path plates = OneStripPlates();
  if (plates.empty()) GTEST_SKIP() << "Ghostscript or libtiff's tools missing";
  CTIFFPageBuffer striped;
  ASSERT_FALSE(
      striped.TryOpen({.path = (plates / "strips.tif").c_str(), .source = PageSource::kPosixPath}));
  const std::vector<uint64_t> expected = RowHashes(striped);
  ASSERT_EQ(expected.size(), 28067u);

  // Out of order: the bands of a group 4 and of a two-dimensional group 3
  // strip, and of an LZW one for the codes that start again.
  const struct {
    const char* file;
    bool parts;
    bool fax;
    bool outOfOrder;
  } cases[] = {{"g4.tif", true, true, true},         {"g3.tif", true, true, false},
               {"g3:2d.tif", true, true, true},      {"lsb.tif", true, true, false},
               {"lzw.tif", true, false, true},       {"zip.tif", true, false, false},
               {"packbits.tif", true, false, false}, {"none.tif", false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = (plates / c.file).string();
    CTIFFPageBuffer page;
    const PageError error = page.TryOpen({.path = path.c_str(), .source = PageSource::kPosixPath});
    ASSERT_FALSE(error) << error.message;
    EXPECT_EQ(page.stripParts, c.parts);
    // No band is kept beyond the one being read.
    page.SetBandBudget(1);
    std::vector<uint64_t> hashes;
    const int64_t peak = PeakAllocation([&] { hashes = RowHashes(page); });
    EXPECT_TRUE(hashes == expected);
    if (peak >= 0) EXPECT_LT(peak, CPageBuffer::kMaxBandMemory + (4 << 20));
    if (!c.parts) continue;
    // The most rows of 2,480 bytes the budget holds, in whole 256s.
    const int64_t band = CPageBuffer::kMaxBandMemory / 2480 / 256 * 256;
    EXPECT_EQ(page.bandHeight, band);
    EXPECT_EQ(page.GetBandsPerChannel(), 3);
    EXPECT_EQ(page.GetStripRowsDecoded(), 28067);
    if (!c.outOfOrder) continue;

    // The foot, the top, the middle, the foot and the middle again, on a
    // page just opened (the band cache keeps the last band read): the rows
    // each band decoded.
    CTIFFPageBuffer again;
    ASSERT_FALSE(again.TryOpen({.path = path.c_str(), .source = PageSource::kPosixPath}));
    again.SetBandBudget(1);
    const struct {
      int32_t band;
      int64_t faxRows, otherRows;
    } steps[] = {{2, 28067, 28067},
                 {0, band, band},
                 {1, band, band},
                 {2, 28067 - 2 * band, 28067 - 2 * band},
                 {1, band, 2 * band}};
    for (const auto& step : steps) {
      const int64_t before = again.GetStripRowsDecoded();
      const BandView view = again.ViewBand(step.band, 0);
      ASSERT_TRUE(view);
      EXPECT_EQ(again.GetStripRowsDecoded() - before, c.fax ? step.faxRows : step.otherRows)
          << "band " << step.band;
      int64_t differing = 0;
      for (int64_t r = 0; r < view.bandRows; ++r)
        differing += RowHash(view, r, 2480) != expected[static_cast<size_t>(step.band * band + r)];
      EXPECT_EQ(differing, 0) << "band " << step.band;
    }
  }
}

// A plate in fax codes whose strip is damaged in its middle band reads its
// top band, fails the middle one with the row that does not decode and the
// page's path, and reads its top again: bytes flipped, the strip ending
// there, and a run past the width coded where row 20,000 starts. The
// failure is kept: the middle band's views from several threads at once,
// and after, fail without decoding a row of it again.
TEST(TiffFile, DamagedOneStripFaxPlatesFailTheBandOfTheirDamage) {
  const std::filesystem::path plates = OneStripPlates();
  if (plates.empty()) GTEST_SKIP() << "Ghostscript or libtiff's tools missing";
  Bytes strip;
  {
    TIFF* t = TIFFOpen((plates / "g4.tif").c_str(), "r");
    ASSERT_TRUE(t);
    strip.resize(static_cast<size_t>(TIFFRawStripSize64(t, 0)));
    EXPECT_EQ(TIFFReadRawStrip(t, 0, strip.data(), static_cast<tmsize_t>(strip.size())),
              static_cast<tmsize_t>(strip.size()));
    TIFFClose(t);
  }
  constexpr int32_t kRow = 20000;
  const CFaxDecoder decoder({.coding = FaxCoding::kGroup4, .width = 19833});
  SFaxState state;
  decoder.Start(state, strip.data(), static_cast<int64_t>(strip.size()));
  for (int32_t y = 0; y < kRow; ++y) ASSERT_TRUE(decoder.DecodeRow(state, nullptr));
  const uint64_t bit = decoder.Place(state).bit;
  const size_t at = bit / 8 + 1;

  Bytes flipped = strip;
  for (size_t i = at; i < at + 64; ++i) flipped[i] ^= 0xFF;
  const Bytes cut(strip.begin(), strip.begin() + static_cast<std::ptrdiff_t>(at));
  // Horizontal mode, white make-up codes of 2,560 past the width, written
  // over the row's first bits.
  Bytes overrun = strip;
  const std::string code = "001" + [] {
    std::string runs;
    for (int i = 0; i < 8; ++i) runs += "000000011111";
    return runs;
  }();
  for (size_t i = 0; i < code.size(); ++i) {
    const uint64_t b = bit + i;
    const auto mask = static_cast<uint8_t>(0x80 >> (b % 8));
    overrun[b / 8] = code[i] == '1' ? overrun[b / 8] | mask : overrun[b / 8] & ~mask;
  }
  const struct {
    const char* label;
    const Bytes& strip;
    bool exactRow;
  } cases[] = {{"bytes flipped", flipped, false},
               {"the strip ending early", cut, false},
               {"a run past the width", overrun, true}};
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<TiffEntry> entries =
        Basic(19833, 28067, 1, 0, 1, 0, static_cast<uint32_t>(c.strip.size()));
    for (TiffEntry& e : entries)
      if (e.tag == 259) e.values = {4};
    const std::string path = folder.Write("damaged.tif", TiffWithData(entries, c.strip));
    CTIFFPageBuffer page;
    ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
    ASSERT_TRUE(page.stripParts);
    page.SetBandBudget(1);
    EXPECT_TRUE(page.ViewBand(0, 0));
    EXPECT_FALSE(page.ViewBand(1, 0));
    const std::vector<PageError> errors = page.Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].path, path);
    int64_t row = -1;
    EXPECT_EQ(
        std::sscanf(errors[0].message.c_str(), "Corrupt Image (row %ld does not decode).", &row), 1)
        << errors[0].message;
    if (c.exactRow)
      EXPECT_EQ(row, kRow);
    else
      EXPECT_TRUE(row >= kRow && row < 2 * page.bandHeight) << row;
    const int64_t decoded = page.GetStripRowsDecoded();
    std::vector<std::future<bool>> views;
    for (int i = 0; i < 8; ++i)
      views.push_back(std::async(std::launch::async, [&] { return !page.ViewBand(1, 0); }));
    for (std::future<bool>& failed : views) EXPECT_TRUE(failed.get());
    EXPECT_FALSE(page.ViewBand(1, 0));
    EXPECT_EQ(page.GetStripRowsDecoded(), decoded);
    EXPECT_TRUE(page.ViewBand(0, 0));
  }
}

// A page in fax codes, 20,000 wide and one strip, whose row 2,122 runs to
// 20,009 by pass mode past the row above's end (where libtiff finds a run
// of row 2,119): its band fails with the row and the page's path, as the
// same band fails with libtiff's words when libtiff reads the strip. Rows
// 0 to 2,118 are white (V0); row 2,119 is white 5, black 5, white 9, black
// to the width; row 2,120 white 20,000 and black 0; row 2,121 white (V0);
// row 2,122 VL1, then pass mode; white rows follow.
TEST(TiffFile, AOneStripFaxRowPastItsWidthFailsItsBand) {
  constexpr uint32_t kWidth = 20000, kHeight = 14000;
  std::string makeUp;  // 17,920 of either colour
  for (int i = 0; i < 7; ++i) makeUp += "000000011111";
  std::vector<std::string> rows(kHeight, "1");
  rows[2119] =
      "001" + std::string("1100") + "0011" + "001" + "10100" + makeUp + "000000010011" + "00000100";
  rows[2120] = "001" + makeUp + "000000010011" + "00011011" + "0000110111";
  rows[2122] = "010" + std::string("0001");
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  for (const bool group4 : {true, false}) {
    SCOPED_TRACE(group4 ? "group 4" : "two-dimensional group 3");
    std::string bits;
    for (const std::string& row : rows) bits += (group4 ? "" : "0000000000010") + row;
    const Bytes strip = FaxBits(bits);
    std::vector<TiffEntry> entries =
        Basic(kWidth, kHeight, 1, 0, 1, 0, static_cast<uint32_t>(strip.size()));
    for (TiffEntry& e : entries)
      if (e.tag == 259) e.values = {group4 ? 4u : 3u};
    if (!group4) entries.push_back({292, 4, {1}});
    const std::string path = folder.Write("overrun.tif", TiffWithData(entries, strip));
    for (const bool libtiff : {false, true}) {
      CTIFFPageBuffer page;
      page.libtiffFaxStrips = libtiff;
      ASSERT_FALSE(page.TryOpen({.path = path.c_str()}));
      ASSERT_TRUE(page.stripParts);
      EXPECT_FALSE(page.ViewBand(0, 0));
      const std::vector<PageError> errors = page.Errors();
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_EQ(errors[0].path, path);
      const std::string expected =
          libtiff ? std::string(
                        "Line length mismatch at line 2122 of strip 0 (got 20009, "
                        "expected 20000)")
                  : std::string("Corrupt Image (row 2122 does not decode).");
      EXPECT_NE(errors[0].message.find(expected), std::string::npos) << errors[0].message;
    }
  }
}

namespace {

// A grey page from Ghostscript in one LZW strip, its directory first and
// its rows below the first band striped in greys. Made once per build
// folder.
const char kStripedFoot[] =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "0 1 594 { dup 37 mul 101 mod 100 div setgray 0 1 40 rectfill } for showpage\n";

std::filesystem::path StripedFoot() {
  return MadeFromPostScript(kStripedFoot, "foot.ps",
                            "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiffgray -sCompression=lzw "
                            "-dMaxStripSize=0 -r600 -sOutputFile=lzw.tif foot.ps");
}

}  // namespace

// A one-strip plate cut short in the middle of its strip while it is shown
// (a RIP writing it again) fails its second band, each time it is asked
// for, with the page's path and says so, whether its decoder had started
// or not: decoded by the page's own fax decoder, which reads the rows the
// file still holds as before, or by libtiff, which cannot read the strip
// once it is cut, through the handle that read it before the cut and
// through one opened since. Written whole again, the band reads: a failure
// of the file's read is not kept as one of its data is.
TEST(TiffFile, AOneStripPlateCutShortWhileShownSaysSo) {
  const std::filesystem::path plates = OneStripPlates(), grey = StripedFoot();
  if (plates.empty() || grey.empty()) GTEST_SKIP() << "Ghostscript or libtiff's tools missing";
  const struct {
    const char* label;
    std::filesystem::path file;
    bool libtiff;
  } cases[] = {{"G4", plates / "g4.tif", false},
               {"G4 through libtiff", plates / "g4.tif", true},
               {"LZW", grey / "lzw.tif", true}};
  ScratchFolder folder;
  const std::string posix = folder.Posix("plate.tif"), path = folder.Hfs("plate.tif");
  auto copy = [&](const std::filesystem::path& from) {
    std::filesystem::copy_file(from, posix, std::filesystem::copy_options::overwrite_existing);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    copy(c.file);
    CTIFFPageBuffer shown, fresh;
    for (CTIFFPageBuffer* page : {&shown, &fresh}) {
      page->libtiffFaxStrips = c.libtiff;
      ASSERT_FALSE(page->TryOpen({.path = path.c_str()}));
      ASSERT_TRUE(page->stripParts);
      page->SetBandBudget(1);
    }
    ASSERT_TRUE(shown.ViewBand(0, 0));
    // Half the strip holds the first band's rows and some of the second's
    // (the grey page's first band is white), and the directory before it.
    TIFF* t = TIFFOpen(c.file.c_str(), "r");
    ASSERT_TRUE(t);
    const uint64_t strip = TIFFGetStrileOffset(t, 0), count = TIFFGetStrileByteCount(t, 0);
    TIFFClose(t);
    ASSERT_EQ(strip + count, std::filesystem::file_size(c.file));
    std::filesystem::resize_file(posix, strip + count / 2);

    EXPECT_EQ(static_cast<bool>(fresh.ViewBand(0, 0)), !c.libtiff);
    for (CTIFFPageBuffer* page : {&shown, &fresh}) {
      EXPECT_FALSE(page->ViewBand(1, 0));
      EXPECT_FALSE(page->ViewBand(1, 0));
      EXPECT_GE(page->Errors().size(), 2u);
      for (const PageError& error : page->Errors()) {
        EXPECT_EQ(error.message, "File read error (the file was cut short while it was read).");
        EXPECT_EQ(error.path, path);
      }
    }
    copy(c.file);
    for (CTIFFPageBuffer* page : {&shown, &fresh}) EXPECT_TRUE(page->ViewBand(1, 0));
  }
}

// A one-strip page served in parts and written again in place while it is
// open (a RIP or a hot-folder tool writing over the shown file) with wider
// or narrower rows, another compression or other rows per strip: each band
// asked for fails with the page's path as a file cut short under the
// reader, on a page whose decoder had not started and on one that had read
// its first band (its next band, then its first again), and nothing is
// written past a band's rows (the sanitised build checks). Written again
// with the same bytes, it reads as before. LZW is decoded through libtiff,
// fax codes by the page's own decoder.
TEST(TiffFile, AOneStripPageRewrittenInPlaceFailsItsBands) {
  auto grey = [](const char* name, int width, const char* coding, int rowsPerStrip) {
    return "pgmmake 0.5 " + std::to_string(width) + " 5000 | pnmtotiff " + coding +
           " -rowsperstrip " + std::to_string(rowsPerStrip) + " > " + name + " && ";
  };
  auto plate = [](const char* name, int width, const char* coding, int rowsPerStrip) {
    return "pbmmake -black " + std::to_string(width) + " 40000 | pnmtotiff " + coding +
           " -rowsperstrip " + std::to_string(rowsPerStrip) + " > " + name + " && ";
  };
  ScratchFolder folder;
  bool ok = false;
  RunCommand(
      "cd " + folder.Posix("") + " && " + grey("lzw.tif", 8192, "-lzw", 5000) +
          grey("lzw-wider.tif", 16384, "-lzw", 5000) +
          grey("lzw-narrower.tif", 4096, "-lzw", 5000) + grey("deflate.tif", 8192, "-flate", 5000) +
          grey("lzw-strips.tif", 8192, "-lzw", 2500) + plate("g4.tif", 8192, "-g4", 40000) +
          plate("g4-wider.tif", 16384, "-g4", 40000) +
          plate("g4-narrower.tif", 4096, "-g4", 40000) + plate("g3.tif", 8192, "-g3 -2d", 40000) +
          plate("g4-strips.tif", 8192, "-g4", 20000) + "true 2>&1",
      &ok);
  ASSERT_TRUE(ok);
  const struct {
    const char* label;
    const char* page;
    const char* rewrite;
  } cases[] = {
      {"LZW, wider", "lzw.tif", "lzw-wider.tif"},
      {"LZW, narrower", "lzw.tif", "lzw-narrower.tif"},
      {"LZW, as Deflate", "lzw.tif", "deflate.tif"},
      {"LZW, in two strips", "lzw.tif", "lzw-strips.tif"},
      {"LZW, the same bytes", "lzw.tif", "lzw.tif"},
      {"G4, wider", "g4.tif", "g4-wider.tif"},
      {"G4, narrower", "g4.tif", "g4-narrower.tif"},
      {"G4, as group 3", "g4.tif", "g3.tif"},
      {"G4, in two strips", "g4.tif", "g4-strips.tif"},
      {"G4, the same bytes", "g4.tif", "g4.tif"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const bool same = std::strcmp(c.page, c.rewrite) == 0;
    std::filesystem::copy_file(folder.Posix(c.page), folder.Posix("page.tif"),
                               std::filesystem::copy_options::overwrite_existing);
    const std::string path = folder.Hfs("page.tif");
    CTIFFPageBuffer fresh, shown;
    for (CTIFFPageBuffer* page : {&fresh, &shown}) {
      ASSERT_FALSE(page->TryOpen({.path = path.c_str()}));
      ASSERT_TRUE(page->stripParts);
      ASSERT_EQ(page->GetBandsPerChannel(), 2);
      page->SetBandBudget(1);
    }
    const size_t rowBytes = static_cast<size_t>(shown.scanlineSize);
    std::vector<uint64_t> before;
    {
      const BandView view = shown.ViewBand(0, 0);
      ASSERT_TRUE(view);
      for (int64_t r = 0; r < view.bandRows; ++r) before.push_back(RowHash(view, r, rowBytes));
    }
    RunCommand("cat " + folder.Posix(c.rewrite) + " > " + folder.Posix("page.tif"), &ok);
    ASSERT_TRUE(ok);

    if (same) {
      EXPECT_TRUE(fresh.ViewBand(0, 0));
      EXPECT_TRUE(shown.ViewBand(1, 0));
      const BandView view = shown.ViewBand(0, 0);
      ASSERT_TRUE(view);
      std::vector<uint64_t> after;
      for (int64_t r = 0; r < view.bandRows; ++r) after.push_back(RowHash(view, r, rowBytes));
      EXPECT_TRUE(after == before);
      EXPECT_TRUE(fresh.Errors().empty() && shown.Errors().empty());
      continue;
    }
    EXPECT_FALSE(fresh.ViewBand(0, 0));
    EXPECT_FALSE(shown.ViewBand(1, 0));
    EXPECT_FALSE(shown.ViewBand(0, 0));
    EXPECT_EQ(fresh.Errors().size(), 1u);
    EXPECT_EQ(shown.Errors().size(), 2u);
    for (CTIFFPageBuffer* page : {&fresh, &shown})
      for (const PageError& error : page->Errors()) {
        EXPECT_EQ(error.message, "File read error (the file was cut short while it was read).");
        EXPECT_EQ(error.path, path);
      }
  }
}

namespace {

// Numbers the page anew in place, as the job manager does: libtiff writes
// the changed directory at the end of the file, which grows.
void RenumberInPlace(const std::string& posix) {
  TIFF* t = TIFFOpen(posix.c_str(), "r+");
  ASSERT_TRUE(t);
  EXPECT_EQ(TIFFSetField(t, TIFFTAG_PAGENUMBER, 4, 0), 1);
  EXPECT_EQ(TIFFRewriteDirectory(t), 1);
  TIFFClose(t);
}

}  // namespace

// A plate in fax codes whose file grew while it is shown (its page renumbered
// in place) is still decoded by the page's own decoder where the file lies:
// a band above the decoder's place starts from the place kept at its first
// row, where libtiff, taking the grown file, decoded the strip again from its
// top and held all of it.
TEST(TiffFile, AOneStripFaxPlateThatGrewWhileShownKeepsItsPlaces) {
  ScratchFolder folder;
  bool ok = false;
  RunCommand("pbmmake -black 8192 70000 | pnmtotiff -g4 -rowsperstrip 70000 > " +
                 folder.Posix("plate.tif") + " 2>&1",
             &ok);
  ASSERT_TRUE(ok);
  CTIFFPageBuffer page;
  ASSERT_FALSE(page.TryOpen({.path = folder.Hfs("plate.tif").c_str()}));
  ASSERT_TRUE(page.stripParts);
  ASSERT_EQ(page.GetBandsPerChannel(), 3);
  page.SetBandBudget(1);
  ASSERT_TRUE(page.ViewBand(2, 0));
  const uint64_t before = std::filesystem::file_size(folder.Posix("plate.tif"));
  RenumberInPlace(folder.Posix("plate.tif"));
  ASSERT_GT(std::filesystem::file_size(folder.Posix("plate.tif")), before);
  const int64_t decoded = page.GetStripRowsDecoded();
  EXPECT_TRUE(page.ViewBand(1, 0));
  EXPECT_EQ(page.GetStripRowsDecoded() - decoded, page.bandHeight);
  EXPECT_TRUE(page.Errors().empty());
}

// A group 4 page 16,000 wide in one strip whose first row codes 15,000
// horizontal pairs of white 0 and black 0 before its white run, which leave
// 30,000 runs of no pixels in the decoder's lists of changes; the rows
// after it are white, each one bit (V0), and keep them. The places kept at
// the bands' first rows, read in order, take no more than twice the file's
// bytes, though each place would hold those runs again (some 75 KB a band,
// whatever the file's size); a band read again from an earlier place holds
// libtiff's rows.
TEST(TiffFile, TheFaxPlacesOfAOneStripPlateFollowItsFileNotItsWidth) {
  constexpr uint32_t kWidth = 16000, kHeight = 133000;
  // White 16,000: six make-up codes of 2,560, one of 640, then 0.
  const std::string white = [] {
    std::string run;
    for (int i = 0; i < 6; ++i) run += "000000011111";
    return run + "01100111" + "00110101";
  }();
  const std::string blackNone = "0000110111";
  std::string bits;
  for (int i = 0; i < 15000; ++i) bits += "001" + std::string("00110101") + blackNone;
  bits += "001" + white + blackNone;
  bits += "001" + white + blackNone;
  bits += std::string(kHeight - 2, '1') + "000000000001000000000001";
  const Bytes strip = FaxBits(bits);
  std::vector<TiffEntry> entries =
      Basic(kWidth, kHeight, 1, 0, 1, 0, static_cast<uint32_t>(strip.size()));
  for (TiffEntry& e : entries)
    if (e.tag == 259) e.values = {4};
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  const Bytes file = TiffWithData(entries, strip);
  const std::string path = folder.Write("runs.tif", file);
  CTIFFPageBuffer page, libtiff;
  libtiff.libtiffFaxStrips = true;
  for (CTIFFPageBuffer* p : {&page, &libtiff}) {
    ASSERT_FALSE(p->TryOpen({.path = path.c_str()}));
    ASSERT_TRUE(p->stripParts);
    p->SetBandBudget(1);
  }
  const int32_t bands = page.GetBandsPerChannel();
  ASSERT_EQ(bands, 8);
  for (int32_t b = 0; b < bands; ++b) ASSERT_TRUE(page.ViewBand(b, 0)) << b;
  EXPECT_LE(page.GetFaxPlaceBytes(), 2 * static_cast<int64_t>(file.size()) + 4096);
  const int32_t middle = bands / 2;
  const BandView ours = page.ViewBand(middle, 0), theirs = libtiff.ViewBand(middle, 0);
  ASSERT_TRUE(ours && theirs);
  ASSERT_EQ(ours.bandRows, theirs.bandRows);
  int64_t differing = 0;
  for (int64_t r = 0; r < ours.bandRows; ++r)
    differing += std::memcmp(ours.At(r * ours.bytesInLine), theirs.At(r * theirs.bytesInLine),
                             kWidth / 8) != 0;
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(page.Errors().empty() && libtiff.Errors().empty());
}

namespace {

// A page of `planes` separate 8-bit planes in one LZW strip each.
void WritePlanes(const std::string& posix, uint32_t width, uint32_t height, uint16_t planes,
                 bool noise) {
  TIFF* t = TIFFOpen(posix.c_str(), "w");
  ASSERT_TRUE(t);
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, planes);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_SEPARATED);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
  // With noise, an eighth of each row, so that a strip holds megabytes.
  std::mt19937 random(3);
  Bytes row(width, 0);
  for (uint16_t s = 0; s < planes; ++s)
    for (uint32_t y = 0; y < height; ++y) {
      if (noise)
        for (uint32_t x = 0; x < width / 8; ++x) row[x] = static_cast<uint8_t>(random());
      else
        row[y % width] = static_cast<uint8_t>(y);
      ASSERT_EQ(TIFFWriteScanline(t, row.data(), y, s), 1);
    }
  TIFFClose(t);
}

// Rows decoded for one pass over the page's bands as the Viewer draws
// planes side by side: band b of every plane, then band b + 1.
int64_t InterleavedPassRows(CTIFFPageBuffer& page) {
  const int64_t before = page.GetStripRowsDecoded();
  for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b)
    for (int32_t c = 0; c < page.channelCount; ++c) EXPECT_TRUE(page.ViewBand(b, c));
  return page.GetStripRowsDecoded() - before;
}

// Takes every guarded range of memory the process has left, so that no
// file can be mapped while it lives.
class CNoMappingsLeft {
 public:
  explicit CNoMappingsLeft(const std::string& posix) {
    int err = 0;
    fd_ = platform::OpenFile(posix, true, false, err);
    for (;;) {
      platform::FileMapping m;
      if (fd_ < 0 || !m.Map(fd_)) break;
      taken_.push_back(std::move(m));
    }
  }
  ~CNoMappingsLeft() {
    taken_.clear();
    int err = 0;
    if (fd_ >= 0) platform::CloseFile(fd_, err);
  }
  bool Holds() const { return !taken_.empty(); }

 private:
  int fd_ = -1;
  std::vector<platform::FileMapping> taken_;
};

}  // namespace

// Separate planes in one strip each, drawn side by side, cost one pass over
// their strips when the page was renumbered in place while shown: the file
// grew past its mapping, which follows it, so that each plane's decoder
// reads its strip in place again and keeps its place from band to band (a
// decoder that started its strip again at each of a plane's 20 bands would
// decode ten times the rows).
TEST(TiffFile, PlanesDrawnSideBySideAfterARenumberingCostOnePass) {
  ScratchFolder folder;
  const std::string posix = folder.Posix("planes.tif");
  constexpr uint32_t kHeight = 20000;
  WritePlanes(posix, 8192, kHeight, 4, false);
  CTIFFPageBuffer page;
  ASSERT_FALSE(page.TryOpen({.path = posix.c_str(), .source = PageSource::kPosixPath}));
  ASSERT_TRUE(page.stripParts);
  // Bands of 1,024 rows: those of the 4 planes fill the band budget.
  ASSERT_EQ(page.GetBandsPerChannel(), 20);
  page.SetBandBudget(1);
  ASSERT_TRUE(page.ViewBand(0, 0));
  const uint64_t before = std::filesystem::file_size(posix);
  RenumberInPlace(posix);
  ASSERT_GT(std::filesystem::file_size(posix), before);
  // The first band of the first plane is the one the band cache kept.
  EXPECT_EQ(InterleavedPassRows(page), 4 * kHeight - page.bandHeight);
  EXPECT_TRUE(page.Errors().empty());
}

// libtiff reads a strip whole into a handle that cannot read the file in
// place (here no file can be mapped): the page keeps such decoders while
// their strips fit the band budget, closing the least recently used
// beyond it, so that planes drawn side by side cost one pass where they
// fit and memory stays within the budget where they do not.
TEST(TiffFile, DecodersThatCannotReadInPlaceHoldStripsWithinTheBandBudget) {
  ScratchFolder folder;
  const std::string posix = folder.Posix("planes.tif");
  constexpr uint32_t kHeight = 4300;
  // Bands of 1,280 rows: those of the 3 planes fit the band budget.
  constexpr int64_t kBand = 1280;
  WritePlanes(posix, 8192, kHeight, 3, true);
  const int64_t strip = static_cast<int64_t>(std::filesystem::file_size(posix)) / 3;
  const CNoMappingsLeft noMappings(posix);
  ASSERT_TRUE(noMappings.Holds());
  // The first band of each plane, then the second of each: strips held
  // more after the second and after the third plane's first band, and the
  // rows the second bands cost.
  const struct {
    const char* label;
    int64_t budget;
    int64_t moreHeld[2];
    int64_t secondBandRows;
  } cases[] = {
      // Each second band restarts its plane's strip.
      {"one strip", 1, {0, 0}, 3 * 2 * kBand},
      {"two strips", 5 * strip / 2, {1, 0}, 3 * 2 * kBand},
      {"every strip", 7 * strip / 2, {1, 1}, 3 * kBand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    CTIFFPageBuffer page;
    ASSERT_FALSE(page.TryOpen({.path = posix.c_str(), .source = PageSource::kPosixPath}));
    ASSERT_TRUE(page.stripParts);
    ASSERT_EQ(page.bandHeight, kBand);
    page.SetBandBudget(c.budget);
    ASSERT_TRUE(page.ViewBand(0, 0));
    // Bytes taken beside the band cache's blocks, which the budget may let
    // grow by a band.
    const int64_t cached = page.GetCachedBandBytes();
    auto besideCache = [&] {
      return allocationpeak::current.load() - (page.GetCachedBandBytes() - cached);
    };
    int64_t held[2] = {};
    const int64_t peak = PeakAllocation([&] {
      EXPECT_TRUE(page.ViewBand(0, 1));
      held[0] = besideCache();
      EXPECT_TRUE(page.ViewBand(0, 2));
      held[1] = besideCache() - held[0];
    });
    for (int i = 0; peak >= 0 && i < 2; ++i)
      EXPECT_LT(std::abs(held[i] - c.moreHeld[i] * strip), strip / 2)
          << "step " << i << ": " << held[i] << " bytes, strips of " << strip;
    const int64_t before = page.GetStripRowsDecoded();
    for (int32_t plane = 0; plane < 3; ++plane) EXPECT_TRUE(page.ViewBand(1, plane));
    EXPECT_EQ(page.GetStripRowsDecoded() - before, c.secondBandRows);
    EXPECT_TRUE(page.Errors().empty());
  }
}

namespace {

// A white A4 page at 2,400 dpi (19,833 x 28,067 pixels) of `planes`
// separate planes in group 4 codes, every plane's one strip the same
// bytes: each row V0 against the white row above, then the end of the
// page. 4 KB for 36 planes.
Bytes WhitePlanes(uint32_t planes) {
  constexpr uint32_t kWidth = 19833, kHeight = 28067;
  std::string bits(kHeight, '1');
  bits += "000000000001000000000001";
  const Bytes strip = FaxBits(bits);
  const auto count = static_cast<uint32_t>(strip.size());
  std::vector<TiffEntry> entries = Basic(kWidth, kHeight, 1, 5, planes, 0, count);
  for (TiffEntry& e : entries) {
    if (e.tag == 259) e.values = {4};
    if (e.tag == 273) e.values.assign(planes, 0);
    if (e.tag == 279) e.values.assign(planes, count);
  }
  entries.push_back({284, 3, {2}});
  if (planes > 4) entries.push_back({338, 3, std::vector<uint32_t>(planes - 4, 0)});
  const auto at = static_cast<uint32_t>(BuildTiff(entries, strip).size() - strip.size());
  for (TiffEntry& e : entries)
    if (e.tag == 273) e.values.assign(planes, at);
  return BuildTiff(entries, strip);
}

// A 4-colour proof as Ghostscript writes it (8-bit CMYK at 360 dpi, 12.5 MB
// of rows a colour), made separate planes in one LZW strip each by tiffcp.
// Made once per build folder.
const char kFourColourProof[] =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "0.2 0.6 0 0.1 setcmykcolor 0 0 300 842 rectfill\n"
    "0 0 0.8 0 setcmykcolor 300 400 295 442 rectfill\n"
    "0 0 0 1 setcmykcolor 320 10 200 30 rectfill showpage\n";

std::filesystem::path FourColourProof() {
  return MadeFromPostScript(
      kFourColourProof, "proof.ps",
      "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=tiff32nc -r360 -sOutputFile=cmyk.tif proof.ps && "
      "tiffcp -p separate -c lzw -r 5000 cmyk.tif planes.tif && rm cmyk.tif");
}

}  // namespace

// Separate planes stored in one strip each are served in bands whose rows
// of every plane together fit the band budget, as one plane's bands do
// alone: a band of each plane read at once, as a page is drawn, takes the
// memory of one band of the budget, not a band's memory for each plane (36
// times the budget for the 4 KB file of 36 white planes; the proof's
// planes each fit a band, and would each be read whole). The top, middle
// and foot bands hold libtiff's rows.
TEST(TiffFile, OneStripPlanesAreReadInBandsOfTheBudgetTogether) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  folder.Write("white.tif", WhitePlanes(36));
  const std::filesystem::path proof = FourColourProof();
  const struct {
    const char* label;
    std::string path;
    int32_t planes;
  } cases[] = {{"36 white planes", folder.Posix("white.tif"), 36},
               {"a 4-colour proof", proof.empty() ? "" : (proof / "planes.tif").string(), 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.path.empty()) GTEST_SKIP() << "Ghostscript or libtiff's tools missing";
    CTIFFPageBuffer page;
    const PageError error =
        page.TryOpen({.path = c.path.c_str(), .source = PageSource::kPosixPath});
    ASSERT_FALSE(error) << error.message;
    ASSERT_EQ(page.channelCount, c.planes);
    ASSERT_TRUE(page.stripParts);
    page.SetBandBudget(1);
    // A libtiff handle a plane, each reading every row in order (libtiff
    // skips no rows of fax codes), and the next row it reads.
    std::vector<TIFF*> handles;
    for (int32_t p = 0; p < c.planes; ++p) handles.push_back(TIFFOpen(c.path.c_str(), "r"));
    std::vector<uint32_t> next(static_cast<size_t>(c.planes), 0);
    Bytes row(static_cast<size_t>(page.scanlineSize));
    const int32_t bands = page.GetBandsPerChannel();
    for (const int32_t b : {0, bands / 2, bands - 1}) {
      SCOPED_TRACE("band " + std::to_string(b));
      std::vector<BandView> views;
      const int64_t peak = PeakAllocation([&] {
        for (int32_t p = 0; p < c.planes; ++p) views.push_back(page.ViewBand(b, p));
      });
      if (peak >= 0) EXPECT_LT(peak, CPageBuffer::kMaxBandMemory + (4 << 20));
      EXPECT_LE(views[0].decodedSize * c.planes, CPageBuffer::kMaxBandMemory);
      int64_t differing = 0;
      for (int32_t p = 0; p < c.planes; ++p) {
        ASSERT_TRUE(views[static_cast<size_t>(p)]);
        ASSERT_TRUE(handles[static_cast<size_t>(p)]);
        const BandView& v = views[static_cast<size_t>(p)];
        const auto first = static_cast<uint32_t>(int64_t{b} * page.bandHeight);
        for (uint32_t& y = next[static_cast<size_t>(p)]; y < first + v.bandRows; ++y) {
          // Bits past the width are left as the row held them.
          std::memset(row.data(), 0, row.size());
          ASSERT_EQ(TIFFReadScanline(handles[static_cast<size_t>(p)], row.data(), y,
                                     static_cast<uint16_t>(p)),
                    1);
          if (y >= first)
            differing +=
                std::memcmp(v.At((y - first) * v.bytesInLine), row.data(), row.size()) != 0;
        }
      }
      EXPECT_EQ(differing, 0);
    }
    for (TIFF* t : handles)
      if (t) TIFFClose(t);
    EXPECT_TRUE(page.Errors().empty());
  }
}

// A file claiming many wide planes is served in parts no more numerous
// than a strip table the file's size allows, larger than the band budget's
// where need be, while a band of every plane and the parts' slots fit four
// times the file's size and 64 MiB: 600 planes in 16 MiB are served in
// parts of 33 rows (the budget's are 22), and a band of every plane (49 MB)
// is read within that. 1,024 planes in 16 KB would need parts of 110 rows
// (279 MB a band of every plane) and are refused before anything of a
// band's size is taken.
TEST(TiffFile, ManyOneStripPlanesTakeNoMoreBandsOrMemoryThanTheFileAllows) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  const struct {
    uint32_t planes;
    int64_t padding;  // bytes after the strip
    int32_t rows;     // of a part; 0: refused
  } cases[] = {{600, 16 << 20, 33}, {1024, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.planes) + " planes");
    Bytes file = WhitePlanes(c.planes);
    file.resize(file.size() + static_cast<size_t>(c.padding), 0);
    const auto size = static_cast<int64_t>(file.size());
    const int64_t entries = (2 * size + (32 << 20)) / 128;
    const std::string path = folder.Write("planes.tif", file);
    CTIFFPageBuffer page;
    PageError error;
    std::vector<BandView> views;
    const int64_t peak = PeakAllocation([&] {
      error = page.TryOpen({.path = path.c_str()});
      for (int32_t p = 0; !error && p < page.channelCount; ++p)
        views.push_back(page.ViewBand(0, p));
    });
    if (c.rows == 0) {
      // The bands of parts of the budget's 13 rows.
      EXPECT_EQ(error.message, "Corrupt Image (" + std::to_string(2159 * c.planes) +
                                   " bands in a file of " + std::to_string(size) +
                                   " bytes: at most " + std::to_string(entries) + " are read).");
      if (peak >= 0) EXPECT_LT(peak, 4 << 20);
      continue;
    }
    ASSERT_FALSE(error) << error.message;
    EXPECT_EQ(page.bandHeight, c.rows);
    EXPECT_LE(page.GetSlotCount(), entries);
    int64_t held = 0;
    for (const BandView& v : views) held += v ? v.decodedSize : 0;
    EXPECT_EQ(held, int64_t{c.rows} * 2480 * c.planes);
    if (peak >= 0) EXPECT_LT(peak, 4 * size + (64 << 20));
    EXPECT_TRUE(page.Errors().empty());
  }
}

// render-page on several threads decodes the bands of the next strip while
// it draws one: the two strips lie in at most two bands of every plane
// read, as a one-plane page's strips of whole bands do, also where a band
// of every plane holds fewer than 256 rows (100 white A4 planes are served
// in bands of 135 rows, 355 in bands of 38), where strips of 256 page rows
// would hold up to five bands of every plane (503 MB for the 355 planes).
TEST(TiffFile, RenderPageStripsOfOneStripPlanesHoldTwoBandsOfEveryPlane) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  const std::filesystem::path proof = FourColourProof();
  folder.Write("100.tif", WhitePlanes(100));
  folder.Write("355.tif", WhitePlanes(355));
  const struct {
    std::string path;
    int32_t bandHeight;
    int32_t reduce;
  } cases[] = {{folder.Posix("100.tif"), 135, 16},
               {folder.Posix("100.tif"), 135, 1},
               {folder.Posix("355.tif"), 38, 16},
               {proof.empty() ? "" : (proof / "planes.tif").string(), 2816, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " reduced by " + std::to_string(c.reduce));
    if (c.path.empty()) GTEST_SKIP() << "Ghostscript or libtiff's tools missing";
    CTIFFPageBuffer page;
    const PageError error =
        page.TryOpen({.path = c.path.c_str(), .source = PageSource::kPosixPath});
    ASSERT_FALSE(error) << error.message;
    ASSERT_EQ(page.bandHeight, c.bandHeight);
    std::vector<int32_t> planes(static_cast<size_t>(page.channelCount));
    std::iota(planes.begin(), planes.end(), 0);
    const int32_t width = (page.imageWidth + c.reduce - 1) / c.reduce;
    const int32_t height = (page.imageHeight + c.reduce - 1) / c.reduce;
    const StripPlan plan(page, width, height, c.reduce, true, planes);
    // What the band cache charges for a decoded band of each row of bands.
    std::vector<int64_t> charge;
    for (int32_t b = 0; b < page.GetBandsPerChannel(); ++b)
      charge.push_back(page.cacheTable.Charge(page.BandGeometry(b).decodedSize));
    const int64_t bandOfEveryPlane = charge[0] * page.channelCount;
    int64_t most = 0;
    int32_t covered = 0;
    // The strip whose bytes last counted each band of each plane.
    std::vector<int32_t> counted(charge.size() * planes.size(), -1);
    for (int32_t i = 0; i < plan.Count(); ++i) {
      ASSERT_EQ(plan.FirstRow(i), covered);
      covered += plan.RowsOf(i);
      int64_t bytes = 0;
      for (const int32_t strip : {i, std::min(i + 1, plan.Count() - 1)})
        for (const auto& [band, plane] : plan.BandsOf(strip)) {
          int32_t& last =
              counted[static_cast<size_t>(band) * planes.size() + static_cast<size_t>(plane)];
          if (last == i) continue;
          last = i;
          bytes += charge[static_cast<size_t>(band)];
        }
      most = std::max(most, bytes);
    }
    EXPECT_EQ(covered, height);
    EXPECT_LE(most, 2 * bandOfEveryPlane);
  }
}

// A compressed strip whose header claims far more rows than its bytes hold
// opens in bands of the budget, without taking their memory, and each band
// fails with the library's words and the page's path when it is read.
TEST(TiffFile, AOneStripPageWhoseCodeEndsEarlyFailsItsBands) {
  ScratchFolder folder;
  InstallTIFFTagExtender(0);
  std::vector<uint32_t> map(3 * 16, 0);
  std::vector<TiffEntry> entries = Basic(4096, 1 << 16, 4, 3, 1, 0, 16);
  for (TiffEntry& e : entries)
    if (e.tag == 259) e.values = {8};
  entries.push_back({320, 3, map});
  const std::string path = folder.Write("lie.tif", TiffWithData(entries, Bytes(16, 0)));
  CTIFFPageBuffer page;
  PageError error;
  const int64_t peak = PeakAllocation([&] { error = page.TryOpen({.path = path.c_str()}); });
  ASSERT_FALSE(error) << error.message;
  if (peak >= 0) EXPECT_LT(peak, 8 << 20);
  EXPECT_TRUE(page.stripParts);
  EXPECT_FALSE(page.ViewBand(0, 0));
  EXPECT_FALSE(page.ViewBand(5, 0));
  const std::vector<PageError> errors = page.Errors();
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].message.substr(0, 15), "Corrupt Image (") << errors[0].message;
  EXPECT_EQ(errors[0].path, path);
}
