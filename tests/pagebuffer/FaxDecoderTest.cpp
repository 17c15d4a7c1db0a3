// The fax decoder against libtiff's decoding of the same strips: pages from
// Ghostscript's fax devices, their copies by tiffcp in the other codings and
// fill order, and a page of every run length coded by netpbm; places taken
// while decoding start the strip again at their rows; hand-made codes each
// show one fault that fails its row.
#include <tiffio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FormatTestSupport.h"
#include "pagebuffer/tiff/FaxDecoder.h"
#include "tests/support/FilesMadeOnce.h"

namespace {

// A page with what plates hold: a screened tint from the top to the foot, a
// darker and a lighter one, solids touching the left and right edges, text,
// hairlines and a slanted rule; its width is no multiple of 8.
const char kFaxPage[] =
    "%!PS\n<< /PageSize [595 842] >> setpagedevice\n"
    "150 45 {dup mul exch dup mul add 1 exch sub} setscreen\n"
    "0.6 setgray 0 0 300 842 rectfill 0.1 setgray 300 400 295 100 rectfill\n"
    "0.95 setgray 300 600 295 100 rectfill 0 setgray 320 10 275 30 rectfill\n"
    "0 820 595 22 rectfill /Times-Roman findfont 9 scalefont setfont\n"
    "320 300 moveto (The quick brown fox jumps over the lazy dog 0123456789) show\n"
    "/Helvetica findfont 40 scalefont setfont 320 200 moveto (Fax) show\n"
    "0.2 setlinewidth 300 100 moveto 595 180 lineto stroke\n"
    "0 1 50 { 5 mul 310 add 700 moveto 0 50 rlineto stroke } for showpage\n";

// Rows of every run length from 0 to 2,700 in both colours, beside runs
// of 1 to 7 pixels, and rows wholly white or black: each code of the
// tables, the make-up codes of long runs included.
std::string EveryRunLength() {
  constexpr int32_t kWidth = 5999, kRows = 2710;
  std::string pbm = "P4\n" + std::to_string(kWidth) + " " + std::to_string(kRows) + "\n";
  const size_t rowBytes = (kWidth + 7) / 8;
  for (int32_t y = 0; y < kRows; ++y) {
    std::string row(rowBytes, '\0');
    auto black = [&](int32_t from, int32_t to) {
      for (int32_t x = from; x < std::min(to, kWidth); ++x)
        row[static_cast<size_t>(x / 8)] =
            static_cast<char>(row[static_cast<size_t>(x / 8)] | (0x80 >> (x % 8)));
    };
    if (y == kRows - 1) {
      black(0, kWidth);
    } else if (y < kRows - 2) {
      // White y, black y + 1, then short runs to the end.
      black(y, 2 * y + 1);
      for (int32_t x = 2 * y + 1, k = 0; x < kWidth; ++k) {
        const int32_t white = 1 + k % 7, run = 1 + (k + y) % 5;
        black(x + white, x + white + run);
        x += white + run;
      }
    }
    pbm += row;
  }
  return pbm;
}

std::filesystem::path FaxPages() {
  const std::string commands =
      "gs -q -dNOPAUSE -dBATCH -dSAFER -r600 -g4961x7017 -sOutputFile=gs-g4.tif "
      "-sDEVICE=tiffg4 page.ps && "
      "gs -q -dNOPAUSE -dBATCH -dSAFER -r600 -g4961x7017 -sOutputFile=gs-g3.tif "
      "-sDEVICE=tiffg3 page.ps && "
      "gs -q -dNOPAUSE -dBATCH -dSAFER -r600 -g4961x7017 -sOutputFile=gs-g32d.tif "
      "-sDEVICE=tiffg32d page.ps && "
      "tiffcp -c g3:2d gs-g4.tif cp-g32d.tif && tiffcp -c g4 gs-g3.tif cp-g4.tif && "
      "tiffcp -f lsb2msb gs-g4.tif lsb-g4.tif && tiffcp -f lsb2msb -c g3:2d gs-g4.tif lsb-g32d.tif "
      "&& pnmtotiff -g4 -rowsperstrip 9999 runs.pbm > runs-g4.tif && "
      "pnmtotiff -g3 -rowsperstrip 9999 runs.pbm > runs-g3.tif && "
      "pnmtotiff -g3 -2d -fill -rowsperstrip 9999 runs.pbm > runs-g32d.tif && "
      "pnmtotiff -g4 -minisblack -rowsperstrip 9999 runs.pbm > runs-black.tif && "
      "pnmtotiff -g3 -2d -lsb2msb -rowsperstrip 9999 runs.pbm > runs-lsb.tif";
  const std::string runs = EveryRunLength();
  return testfiles::MadeOnce(std::string(kFaxPage) + '\0' + commands + '\0' + runs,
                             [&](const std::string& folder) {
                               std::ofstream(folder + "/page.ps") << kFaxPage;
                               std::ofstream(folder + "/runs.pbm", std::ios::binary) << runs;
                               bool ok = false;
                               RunCommand("cd '" + folder + "' && (" + commands + ") 2>&1", &ok);
                               return ok;
                             });
}

struct FaxStripFile {
  SFaxFormat format;
  int64_t height = 0;
  Bytes strip;
  std::vector<Bytes> rows;  // libtiff's, the bits past the width cleared
};

bool ReadFaxStripFile(const std::string& path, FaxStripFile& file) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  uint32_t width = 0, height = 0, options = 0;
  uint16_t compression = 0, fillOrder = FILLORDER_MSB2LSB;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(t, TIFFTAG_FILLORDER, &fillOrder);
  if (compression == COMPRESSION_CCITTFAX3) TIFFGetField(t, TIFFTAG_GROUP3OPTIONS, &options);
  file.format.width = static_cast<int32_t>(width);
  file.format.leastSignificantFirst = fillOrder == FILLORDER_LSB2MSB;
  file.format.coding = compression == COMPRESSION_CCITTFAX4 ? FaxCoding::kGroup4
                       : (options & GROUP3OPT_2DENCODING)   ? FaxCoding::kGroup3TwoD
                                                            : FaxCoding::kGroup3OneD;
  file.height = height;
  bool ok = TIFFNumberOfStrips(t) == 1;
  if (ok) {
    file.strip.resize(static_cast<size_t>(TIFFRawStripSize64(t, 0)));
    ok = TIFFReadRawStrip(t, 0, file.strip.data(), static_cast<tmsize_t>(file.strip.size())) ==
         static_cast<tmsize_t>(file.strip.size());
  }
  const size_t rowBytes = (width + 7) / 8;
  for (uint32_t y = 0; ok && y < height; ++y) {
    Bytes row(rowBytes);
    ok = TIFFReadScanline(t, row.data(), y, 0) == 1;
    if (width % 8 != 0) row.back() &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    file.rows.push_back(std::move(row));
  }
  TIFFClose(t);
  return ok;
}

Bytes FaxHex(const std::string& hex) {
  Bytes out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// libtiff's rows of `strip` stored as a page of `height` rows in one strip,
// the bits past the width cleared, up to the first row it cannot decode or
// reports a fault in.
std::vector<Bytes> LibtiffFaxRows(const SFaxFormat& format, uint32_t height, const Bytes& strip,
                                  const std::string& path) {
  TIFF* out = TIFFOpen(path.c_str(), "w");
  if (!out) return {};
  const auto width = static_cast<uint32_t>(format.width);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(out, TIFFTAG_ROWSPERSTRIP, height);
  TIFFSetField(out, TIFFTAG_COMPRESSION,
               format.coding == FaxCoding::kGroup4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
  if (format.coding == FaxCoding::kGroup3TwoD)
    TIFFSetField(out, TIFFTAG_GROUP3OPTIONS, GROUP3OPT_2DENCODING);
  TIFFWriteRawStrip(out, 0, const_cast<uint8_t*>(strip.data()),
                    static_cast<tmsize_t>(strip.size()));
  TIFFClose(out);
  int faults = 0;
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  auto count = [](TIFF*, void* user, const char*, const char*, va_list) {
    ++*static_cast<int*>(user);
    return 1;
  };
  TIFFOpenOptionsSetErrorHandlerExtR(options, count, &faults);
  TIFFOpenOptionsSetWarningHandlerExtR(options, count, &faults);
  TIFF* in = TIFFOpenExt(path.c_str(), "r", options);
  TIFFOpenOptionsFree(options);
  std::vector<Bytes> rows;
  for (uint32_t y = 0; in && faults == 0 && y < height; ++y) {
    Bytes row((width + 7) / 8);
    if (TIFFReadScanline(in, row.data(), y, 0) != 1 || faults != 0) break;
    if (width % 8 != 0) row.back() &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    rows.push_back(std::move(row));
  }
  if (in) TIFFClose(in);
  return rows;
}

}  // namespace

// Every row of every page decodes as libtiff decodes it; and a place taken
// before any row, resumed later from a fresh state, decodes the rows that
// follow it as they decoded in order.
TEST(FaxDecoder, DecodesEveryRowAsLibtiffDoesAndResumesAtItsPlaces) {
  const std::filesystem::path pages = FaxPages();
  if (pages.empty()) GTEST_SKIP() << "Ghostscript, libtiff's tools or netpbm missing";
  for (const char* name : {"gs-g4.tif", "gs-g3.tif", "gs-g32d.tif", "cp-g32d.tif", "cp-g4.tif",
                           "lsb-g4.tif", "lsb-g32d.tif", "runs-g4.tif", "runs-g3.tif",
                           "runs-g32d.tif", "runs-black.tif", "runs-lsb.tif"}) {
    SCOPED_TRACE(name);
    FaxStripFile file;
    ASSERT_TRUE(ReadFaxStripFile((pages / name).string(), file));
    const CFaxDecoder decoder(file.format);
    SFaxState state;
    decoder.Start(state, file.strip.data(), static_cast<int64_t>(file.strip.size()));
    std::vector<std::pair<int64_t, SFaxPlace>> places;
    Bytes row(static_cast<size_t>(decoder.RowBytes()));
    int64_t differing = 0;
    for (int64_t y = 0; y < file.height; ++y) {
      if (y % 997 == 1 || y == file.height - 1) places.emplace_back(y, decoder.Place(state));
      ASSERT_TRUE(decoder.DecodeRow(state, row.data())) << "row " << y;
      if (row != file.rows[static_cast<size_t>(y)] && differing++ == 0)
        ADD_FAILURE() << "row " << y;
    }
    EXPECT_EQ(differing, 0);
    for (const auto& [y, place] : places) {
      SFaxState resumed;
      ASSERT_TRUE(decoder.Resume(resumed, file.strip.data(),
                                 static_cast<int64_t>(file.strip.size()), place));
      for (int64_t r = y; r < std::min(y + 3, file.height); ++r) {
        ASSERT_TRUE(decoder.DecodeRow(resumed, row.data())) << "row " << r;
        EXPECT_TRUE(row == file.rows[static_cast<size_t>(r)]) << "row " << r << " resumed";
      }
    }
  }
}

// A real strip cut short, or with bytes flipped, fails at or after the row
// its damage lies in, every row before it decoding as in the whole strip.
TEST(FaxDecoder, DamagedStripsFailAtTheirDamage) {
  const std::filesystem::path pages = FaxPages();
  if (pages.empty()) GTEST_SKIP() << "Ghostscript, libtiff's tools or netpbm missing";
  for (const char* name : {"gs-g4.tif", "gs-g3.tif", "gs-g32d.tif"}) {
    FaxStripFile file;
    ASSERT_TRUE(ReadFaxStripFile((pages / name).string(), file));
    const CFaxDecoder decoder(file.format);
    // The bit each row starts at.
    std::vector<uint64_t> starts;
    {
      SFaxState state;
      decoder.Start(state, file.strip.data(), static_cast<int64_t>(file.strip.size()));
      for (int64_t y = 0; y < file.height; ++y) {
        starts.push_back(decoder.Place(state).bit);
        ASSERT_TRUE(decoder.DecodeRow(state, nullptr));
      }
    }
    const size_t at = file.strip.size() * 3 / 5;
    const int64_t damagedRow =
        std::upper_bound(starts.begin(), starts.end(), uint64_t{at} * 8) - starts.begin() - 1;
    const struct {
      const char* label;
      size_t keep;  // bytes of the strip kept
      uint8_t flip;
    } cases[] = {{"cut short", at, 0},
                 {"64 bytes flipped", file.strip.size(), 0xFF},
                 {"64 bytes cleared", file.strip.size(), 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + ", " + c.label);
      Bytes strip(file.strip.begin(), file.strip.begin() + static_cast<std::ptrdiff_t>(c.keep));
      if (c.keep == file.strip.size())
        for (size_t i = at; i < at + 64; ++i) strip[i] = c.flip ? strip[i] ^ c.flip : 0;
      SFaxState state;
      decoder.Start(state, strip.data(), static_cast<int64_t>(strip.size()));
      Bytes row(static_cast<size_t>(decoder.RowBytes()));
      int64_t y = 0;
      while (y < file.height && decoder.DecodeRow(state, row.data())) {
        if (y < damagedRow) ASSERT_TRUE(row == file.rows[static_cast<size_t>(y)]) << "row " << y;
        ++y;
      }
      EXPECT_GE(y, damagedRow);
      EXPECT_LT(y, file.height);
    }
  }
}

// Hand-made codes: rows that decode, and one fault each that fails its row.
TEST(FaxDecoder, EachFaultFailsItsRow) {
  const std::string eol = "000000000001";
  const struct {
    const char* label;
    FaxCoding coding;
    int32_t width;
    Bytes strip;
    std::vector<std::string> rows;  // the rows that decode, as pixels
    bool fails;                     // the row after them fails
  } cases[] = {
      // Group 4 against the white row above: H(white 5, black 4) and V0;
      // then V0 three times (the same row); then VL1, V0, V0 (the black run
      // starts one pixel early).
      {"group 4 rows",
       FaxCoding::kGroup4,
       12,
       FaxBits("001"
               "1100"
               "011"
               "1"
               "111"
               "010"
               "1"
               "1"),
       {"000001111000", "000001111000", "000011111000"},
       false},
      {"a run to the row's end",
       FaxCoding::kGroup4,
       10,
       FaxBits("001"
               "0111"
               "000101"
               "1"
               "1"),
       {"0011111111", "0011111111"},
       false},
      {"a row starting black",
       FaxCoding::kGroup4,
       9,
       FaxBits("001"
               "00110101"
               "10"
               "1"),
       {"111000000"},
       false},
      {"pass mode",
       FaxCoding::kGroup4,
       8,
       FaxBits("001"
               "0111"
               "11"
               "1"
               "0001"
               "001"
               "00110101"
               "011"),
       {"00110000", "00001111"},
       false},
      {"white rows, the bits past the width cleared",
       FaxCoding::kGroup4,
       3,
       FaxBits("1"
               "1"),
       {"000", "000"},
       false},
      {"horizontal runs past the width",
       FaxCoding::kGroup4,
       16,
       FaxBits("001"
               "00111"
               "0000100"),
       {},
       true},
      {"a vertical code past the width", FaxCoding::kGroup4, 16, FaxBits("0000011"), {}, true},
      {"a vertical code before the coding's place",
       FaxCoding::kGroup4,
       16,
       FaxBits("001"
               "0111"
               "11"
               "001"
               "1011"
               "11"
               "1"
               "001"
               "1000"
               "10"
               "0000010"),
       {"0011000011000000"},
       true},
      {"no mode code",
       FaxCoding::kGroup4,
       16,
       FaxBits("0000000"
               "1"),
       {},
       true},
      {"uncompressed mode",
       FaxCoding::kGroup4,
       16,
       FaxBits("0000001111"
               "1"),
       {},
       true},
      {"the strip ends within a row",
       FaxCoding::kGroup4,
       16,
       FaxBits("1"
               "001"
               "0111"),
       {"0000000000000000"},
       true},
      {"one-dimensional rows",
       FaxCoding::kGroup3OneD,
       6,
       FaxBits(eol +
               "0111"
               "011" +
               "0000" + eol +
               "00110101"
               "0010" +
               eol +
               "000111"
               "0011"),
       {"001111", "111111", "011111"},
       false},
      // White 18, then black 3 ("10"), whose 0 lies in the strip's next
      // byte.
      {"a run ending in the strip's next byte",
       FaxCoding::kGroup3OneD,
       21,
       FaxBits("0000"
               "000000000001"
               "0100111"
               "10"),
       {"000000000000000000111"},
       false},
      {"a code starting at the strip's end",
       FaxCoding::kGroup3OneD,
       21,
       FaxBits("00000" + eol + "0100111"),
       {},
       true},
      {"a white run past the width", FaxCoding::kGroup3OneD, 4, FaxBits(eol + "1100"), {}, true},
      {"make-up codes past the width",
       FaxCoding::kGroup3OneD,
       100,
       FaxBits(eol + "11011"
                     "11011"
                     "0111"),
       {},
       true},
      {"an end-of-line code within a row",
       FaxCoding::kGroup3OneD,
       8,
       FaxBits(eol + "0111" + eol + "0111"),
       {},
       true},
      {"two-dimensional rows, each with its bit",
       FaxCoding::kGroup3TwoD,
       8,
       FaxBits(eol +
               "1"
               "0111"
               "10"
               "1000" +
               eol +
               "0"
               "011"
               "1"
               "1"),
       {"00111000", "00011000"},
       false},
      {"a group 3 strip without an end-of-line code",
       FaxCoding::kGroup3TwoD,
       8,
       FaxBits("0"
               "1"
               "0111"
               "10"
               "1000"),
       {},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const CFaxDecoder decoder({.coding = c.coding, .width = c.width});
    SFaxState state;
    decoder.Start(state, c.strip.data(), static_cast<int64_t>(c.strip.size()));
    for (const std::string& pixels : c.rows) {
      Bytes row(static_cast<size_t>(decoder.RowBytes()), 0xAA);
      ASSERT_TRUE(decoder.DecodeRow(state, row.data()));
      std::string got;
      for (int32_t x = 0; x < c.width; ++x) got += (row[x / 8] >> (7 - x % 8) & 1) ? '1' : '0';
      EXPECT_EQ(got, pixels);
      if (c.width % 8 != 0) EXPECT_EQ(row.back() & (0xFF >> (c.width % 8)), 0);
    }
    if (c.fails) {
      Bytes row(static_cast<size_t>(decoder.RowBytes()));
      EXPECT_FALSE(decoder.DecodeRow(state, row.data()));
    }
  }
}

// Codes a careful writer would not write, read as libtiff reads them (the
// reference reader of these pages, which the reader falls back to where a
// file cannot be mapped): each decodes the rows libtiff decodes, the same,
// and fails the row libtiff fails. Found by running both on the same
// strips, and made by hand.
TEST(FaxDecoder, OddCodesDecodeAsLibtiffDecodesThem) {
  const std::string eol = "000000000001";
  const struct {
    const char* label;
    FaxCoding coding;
    int32_t width;
    uint32_t height;
    Bytes strip;
    size_t rows;  // libtiff decodes
  } cases[] = {
      // A vertical code gives a1 = a0 mid-row: the run of no pixels stays in
      // the row above of the next, and changes where its b1 lies.
      {"a run of no pixels mid-row", FaxCoding::kGroup4, 100, 3, FaxHex("26a9287fc0040040"), 3},
      // Row 0 starts without an end-of-line code: its bits are passed over
      // up to the code before row 1.
      {"a group 3 row without its end-of-line code", FaxCoding::kGroup3OneD, 1, 2,
       FaxHex("3540011c000100013540011c"), 1},
      {"bits before an end-of-line code", FaxCoding::kGroup3OneD, 6, 3,
       FaxBits(eol + "0111" + "011" + "1010" + eol + "00110101" + "0010" + "0011" + eol + "000111" +
               "0011"),
       3},
      // Row 0 is white 1, black 1, white 0, black 2 (changes 1, 2, 2); row 1
      // opens with pass mode to 2, where the change after b2 is: V0 there
      // starts black at 2.
      {"pass mode opening a row over a run of no pixels", FaxCoding::kGroup4, 4, 2,
       FaxBits("001"
               "000111"
               "010"
               "001"
               "00110101"
               "11"
               "0001"
               "1"
               "1"),
       2},
      {"pass mode past the row above's last change ends the row", FaxCoding::kGroup4, 8, 2,
       FaxBits("0001"
               "1"),
       2},
      // Make-up 64 brings row 0 to its width, the end-of-line code of row 1
      // in place of its ending code.
      {"make-up codes to the width without their ending code", FaxCoding::kGroup3OneD, 64, 3,
       FaxBits(eol + "11011" + eol + "11011" + "00110101" + eol + "00110101" + "0000001111" +
               "0000110111"),
       3},
      // White 18, then black "1", the strip's last bit: a 0 bit past it
      // makes it black 3.
      {"a code running past the strip's end", FaxCoding::kGroup3OneD, 21, 1,
       FaxBits("000000000000" + eol + "0100111" + "1"), 1},
      // Row 0 holds a run of no pixels at 1; VL1 codes in row 1 then stand
      // at 0, each adding a change, until the row holds too many.
      {"codes standing still", FaxCoding::kGroup4, 4, 2,
       FaxBits("001"
               "000111"
               "0000110111"
               "1" +
               [] {
                 std::string codes;
                 for (int i = 0; i < 80; ++i) codes += "010";
                 return codes;
               }()),
       1},
      // Row 0 is one-dimensional: white 0, black 0, white 2, black 98.
      // libtiff leaves the first two runs out of the row above of row 1, so
      // V0 there finds b1 at 2, not at 0 (the whole row black).
      {"a white and a black run of no pixels opening a row", FaxCoding::kGroup3TwoD, 100, 3,
       FaxBits(eol + "1" + "00110101" + "0000110111" + "0111" + "0000001111000011010010" + eol +
               "0" + "1" + "1" + eol + "0" + "1" + "1"),
       3},
      // White 3, black 2, white 0, black 0, white 5, black 90: after pass
      // mode to 5, row 1 finds b1 at 10.
      {"a white and a black run of no pixels mid-row", FaxCoding::kGroup3TwoD, 100, 2,
       FaxBits(eol + "1" + "1000" + "11" + "00110101" + "0000110111" + "1100" +
               "0000001111000011001010" + eol + "0" + "0001" + "1" + "1"),
       2},
      // White 3, black 0, white 0, black 2, white 95: a black run of no
      // pixels before a white one stays, so row 1's two pass codes reach 5
      // and VL1 makes its last pixel black.
      {"a black and a white run of no pixels stay", FaxCoding::kGroup3TwoD, 100, 2,
       FaxBits(eol + "1" + "1000" + "0000110111" + "00110101" + "11" + "1101100011010" + eol + "0" +
               "0001" + "0001" + "010" + "1"),
       2},
      // Row 0: white 1, black 1, white 1, black 5; row 1: white 8, black 0;
      // row 2: white (V0), written where row 0 was. Row 3 codes VL1, then
      // pass mode past row 2's last change, where libtiff's array still
      // holds row 0's third run (1): the row runs to 9 and fails there.
      {"pass mode past the row above's end, over an earlier row's run", FaxCoding::kGroup4, 8, 4,
       FaxBits("001" + std::string("000111") + "010" + "001" + "000111" + "0011" + "001" + "10011" +
               "0000110111" + "1" + "010" + "0001"),
       3},
      {"the same in two-dimensional group 3 rows", FaxCoding::kGroup3TwoD, 8, 4,
       FaxBits(eol + "0" + "001" + "000111" + "010" + "001" + "000111" + "0011" + eol + "0" +
               "001" + "10011" + "0000110111" + eol + "0" + "1" + eol + "0" + "010" + "0001"),
       3},
      // Row 0 white, its array holding nothing past its end: the same row 3
      // ends at the width, its last pixel black.
      {"pass mode past the row above's end, over nothing", FaxCoding::kGroup4, 8, 4,
       FaxBits("1" + std::string("001") + "10011" + "0000110111" + "1" + "010" + "0001"), 4},
  };
  ScratchFolder folder;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SFaxFormat format{.coding = c.coding, .width = c.width};
    const std::vector<Bytes> expected =
        LibtiffFaxRows(format, c.height, c.strip, folder.Posix("odd.tif"));
    EXPECT_EQ(expected.size(), c.rows);
    const CFaxDecoder decoder(format);
    SFaxState state;
    decoder.Start(state, c.strip.data(), static_cast<int64_t>(c.strip.size()));
    Bytes row(static_cast<size_t>(decoder.RowBytes()));
    std::vector<SFaxPlace> places;
    size_t decoded = 0;
    for (;;) {
      places.push_back(decoder.Place(state));
      if (decoded == c.height || !decoder.DecodeRow(state, row.data())) break;
      if (decoded < expected.size()) EXPECT_TRUE(row == expected[decoded]) << "row " << decoded;
      ++decoded;
    }
    EXPECT_EQ(decoded, expected.size());
    // Started again at the place before any row, the strip decodes the same
    // rows and fails the same one.
    for (size_t first = 0; first < places.size(); ++first) {
      SFaxState resumed;
      ASSERT_TRUE(decoder.Resume(resumed, c.strip.data(), static_cast<int64_t>(c.strip.size()),
                                 places[first]));
      size_t r = first;
      while (r < c.height && decoder.DecodeRow(resumed, row.data())) {
        if (r < expected.size())
          EXPECT_TRUE(row == expected[r]) << "row " << r << " from " << first;
        ++r;
      }
      EXPECT_EQ(r, decoded) << "from " << first;
    }
  }
}
