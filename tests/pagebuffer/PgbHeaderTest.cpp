// Parsing PGB header keys and channel dictionaries, the legacy keys, and the
// synthesised header (checked against our parser and against Ghostscript's
// own reading of the dictionary).
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "PgbTestSupport.h"
#include "foundation/Text.h"

namespace {

// The outcome of one parse. Warnings are kept without the path that follows the message, so that a
// test can compare the bare text.
struct Parsed {
  bool ok = false;
  std::vector<std::string> warnings;
};

// Opens a file made of the header with these keys (which win over the simple
// page's keys placed after them), parsing it but not reading the table.
Parsed ParseKeys(CRIPPageBuffer& page, const std::string& keys, const ScratchFolder& folder) {
  CScriptedMessageBoxes boxes;
  const std::string p = folder.Write("k.pgb", Header(keys + SimpleKeys()));
  Parsed result;
  result.ok = page.Open({.path = p.c_str(), .depth = OpenDepth::kParsed});
  // A warning reads message, carriage return, path. Where there is no carriage return, find gives
  // npos and substr keeps the whole text.
  for (const std::string& w : boxes.warnings) result.warnings.push_back(w.substr(0, w.find('\r')));
  return result;
}

// Builds one entry of the /Colorants array. The name goes in unescaped, so the caller must escape
// parentheses that need it, and extra must consist of whole lines with their line feeds.
std::string Dictionary(int channel, const std::string& name, const std::string& rgb,
                       const std::string& extra = "") {
  return "    <<\n      /Channel " + std::to_string(channel) + "\n      /ColorantName (" + name +
         ")\n      /sRGBOriginal\n      [\n        " + rgb + "\n      ]\n" + extra + "    >>\n";
}

TEST(PgbHeaderParse, KeyValuesChecksAndMessages) {
  ScratchFolder folder;
  struct Case {
    const char* keys;
    const char* message;  // null: the parse succeeds
  };
  // Two kinds of failure are told apart: a number that was read but refused, as BandHeight 0, and
  // a value that could not be read, as JobNumber 2147483648, one more than a signed 32-bit int
  // holds. The RunLength false row shows that the key's presence alone is no reason to refuse a
  // page.
  const Case cases[] = {
      {"  /RunLength true\n", "Image format (RLE) not supported."},
      {"  /RunLength false\n", nullptr},
      {"  /JobNameUTF8 (a)\n  /JobName (b)\n", "Corrupt Image (parse error: JobName)."},
      {"  /PageNumber -1\n", "Corrupt Image (PageNumber error)."},
      {"  /BandHeight 0\n", "Corrupt Image (BandHeight error)."},
      {"  /RasterDepth 4\n", "Corrupt Image (RasterDepth error)."},
      {"  /InterleavingStyle 5\n", "Corrupt Image (InterleavingStyle error)."},
      {"  /PackingUnit 16\n", "Corrupt Image (PackingUnit error)."},
      {"  /ColorType 7\n", "Corrupt Image (ColorType error)."},
      {"  /XResFrac -0.5\n", "Corrupt Image (XResFrac error)."},
      {"  /HighByteFirst maybe\n", "Corrupt Image (parse error: HighByteFirst)."},
      {"  /JobNumber 2147483648\n", "Corrupt Image (parse error: JobNumber)."},
      {"  /Plugin 12\n", "Corrupt Image (parse error: Plugin)."},
  };
  for (const Case& c : cases) {
    // A new page for each row, so that fields set by one parse cannot reach the next.
    CRIPPageBuffer page;
    const Parsed r = ParseKeys(page, c.keys, folder);
    EXPECT_EQ(r.ok, c.message == nullptr) << c.keys;
    if (c.message) {
      // Comparing whole vectors also demands that a refused header gives exactly one warning.
      EXPECT_EQ(r.warnings, std::vector<std::string>{c.message}) << c.keys;
    }
  }
}

TEST(PgbHeaderParse, DerivedFields) {
  ScratchFolder folder;
  {
    CRIPPageBuffer page;
    ASSERT_TRUE(
        ParseKeys(page, "  /Compressed -1\n  /FFFF 0\n  /PluginDecompression -1\n", folder).ok);
    // /Compressed -1 means raw bands, while 7 in the next block gives kPGB. Likewise /FFFF 0 sets
    // offsetsFirst and 10000 clears it.
    EXPECT_EQ(page.bandCodingIndicator, BandCoding::kUncompressed);
    EXPECT_TRUE(page.offsetsFirst);
    EXPECT_EQ(page.packingUnit, 32);  // none given, 1-bit
    EXPECT_EQ(page.pageSide, "");
    EXPECT_EQ(page.pageSetup, "");
  }
  {
    CRIPPageBuffer page;
    ASSERT_TRUE(ParseKeys(page,
                          "  /FFFF 10000\n  /Compressed 7\n  /InterleavingStyle 4\n  /NumChannels "
                          "4\n  /MaxBand 12\n",
                          folder)
                    .ok);
    EXPECT_EQ(page.bandCodingIndicator, BandCoding::kPGB);
    EXPECT_FALSE(page.offsetsFirst);
    // /MaxBand counts the bands of the four channels together, so 12 / 4 gives 3 for each channel.
    EXPECT_EQ(page.headerBandCount, 3);
    EXPECT_EQ(page.ColorantCount(), 4);  // records exist without dictionaries
    EXPECT_STREQ(page.GetColorantName(3), "(missing colorant)");
  }
  // The plugin's name can override /PackingUnit 8: "abc.i32" turns it into 4, but the bare suffix,
  // another suffix and capitals leave it at 8. Only the first element spells out std::pair,
  // because the list's type is deduced from it.
  for (const auto& [plugin, unit] :
       {std::pair{"abc.i32", 4}, {".i32", 8}, {"abc.i64", 8}, {"abc.I32", 8}}) {
    CRIPPageBuffer page;
    const std::string keys =
        std::string("  /RasterDepth 8\n  /PackingUnit 8\n  /Plugin (") + plugin + ")\n";
    ASSERT_TRUE(ParseKeys(page, keys, folder).ok) << plugin;
    EXPECT_EQ(page.packingUnit, unit) << plugin;
  }
  {
    CRIPPageBuffer page;
    ASSERT_TRUE(ParseKeys(page,
                          "  /ColorantFamily (DeviceRGB)\n  /XResFrac 0.5\n  /ImageNegate true\n",
                          folder)
                    .ok);
    EXPECT_EQ(page.colorantFamily, ColorantFamily::kRGB);
    EXPECT_DOUBLE_EQ(page.GetXResolution(false), 0.5);
    EXPECT_TRUE(page.imageNegate);
  }
}

TEST(PgbHeaderParse, ChannelDictionaries) {
  ScratchFolder folder;
  {
    // Channel 0 has no AreaCoverage: it must not take channel 1's value.
    // Colour components outside 0..1 are clamped, not wrapped.
    CRIPPageBuffer page;
    // Channel 1 is written ahead of channel 0, so the records must be filled by /Channel and not
    // by position. The file holds \( and \), which the parser turns back into plain parentheses.
    const std::string keys =
        "  /NumChannels 2\n  /InterleavingStyle 4\n  /Colorants\n  [\n" +
        Dictionary(1, "Spot \\(1\\)", "1 0.5 0", "      /AreaCoverage 12.5\n") +
        Dictionary(0, "Cyan", "1.7 -0.2 0.5") + "  ]\n";
    ASSERT_TRUE(ParseKeys(page, keys, folder).ok);
    EXPECT_STREQ(page.GetColorantName(1), "Spot (1)");
    EXPECT_EQ(page.GetAreaCoverage(1), 12.5);
    // -1 is the value of a channel whose dictionary gives no coverage.
    EXPECT_EQ(page.GetAreaCoverage(0), -1.0);
    const SSeparationColor& c1 = page.colorants[1].displayColor;
    // Components are scaled by 255 and rounded: 0.5 gives 127.5 and so 128.
    EXPECT_EQ((std::vector<int>{c1.red, c1.green, c1.blue}), (std::vector<int>{255, 128, 0}));
    const SSeparationColor& c0 = page.colorants[0].displayColor;
    EXPECT_EQ((std::vector<int>{c0.red, c0.green, c0.blue}), (std::vector<int>{255, 0, 128}));
  }
  {
    CRIPPageBuffer page;
    // Only channel 1 of two is described. The page still parses, and channel 0 gets the
    // placeholder name; a list without any dictionary is an error, as the failures below show.
    const std::string keys = "  /NumChannels 2\n  /InterleavingStyle 4\n  /Colorants\n  [\n" +
                             Dictionary(1, "Black", "0 0 0") + "  ]\n";
    ASSERT_TRUE(ParseKeys(page, keys, folder).ok);
    EXPECT_STREQ(page.GetColorantName(0), "(missing colorant)");
    EXPECT_STREQ(page.GetColorantName(1), "Black");
  }
  // With four channels the valid indices are 0 to 3, so 4 and -1 lie just outside. In the fourth
  // row the first dictionary has no /ColorantName, and the parser must not run on and take "Black"
  // from the next one.
  const struct {
    std::string dictionaries;
    const char* message;
  } failures[] = {
      {Dictionary(4, "X", "0 0 0"), "Corrupt Image (parse error: Channel Index)."},
      {Dictionary(-1, "X", "0 0 0"), "Corrupt Image (parse error: Channel Index)."},
      {"", "Corrupt Image (parse error: Channel Find)."},
      {"    << /Channel 0 /sRGBOriginal [ 0 0 0 ] >>\n" + Dictionary(1, "Black", "0 0 0"),
       "Corrupt Image (parse error: Colorant)."},
      {Dictionary(0, "X", "0 0"), "Corrupt Image (parse error: sRGBOriginal Scan 3)."},
  };
  for (const auto& f : failures) {
    CRIPPageBuffer page;
    const std::string keys =
        "  /NumChannels 4\n  /InterleavingStyle 4\n  /Colorants\n  [\n" + f.dictionaries + "  ]\n";
    const Parsed r = ParseKeys(page, keys, folder);
    EXPECT_FALSE(r.ok) << f.dictionaries;
    EXPECT_EQ(r.warnings, std::vector<std::string>{f.message}) << f.dictionaries;
  }
}

TEST(PgbHeaderParse, LegacyColourKeys) {
  ScratchFolder folder;
  {
    CRIPPageBuffer page;
    // /ColorValues gives the position, counted from 1, of red, green and blue: 3 1 2 puts Red at
    // index 2, Green at 0 and Blue at 1. The coverages 10 20 30 are also in the order red, green,
    // blue, and must move to the same indices. The fourth entry of /ColorBits is 0, which leaves
    // three channels.
    const std::string keys =
        "  /PageHeaderVersion 12\n  /ColorType 5\n  /ColorBits [ 8 8 8 0 ]\n  /ColorValues [ 3 1 2 "
        "0 ]\n"
        "  /DeviceSpecifier [ 3 10 20 30 0 0 0 0 ]\n";
    ASSERT_TRUE(ParseKeys(page, keys, folder).ok);
    EXPECT_EQ(page.interleavingStyle, InterleavingStyle::kBand);
    EXPECT_EQ(page.colorantFamily, ColorantFamily::kRGB);
    EXPECT_EQ(page.rasterDepth, 8);
    // Fatal, because the checks below index the records of three channels.
    ASSERT_EQ(page.channelCount, 3);
    EXPECT_STREQ(page.GetColorantName(2), "Red");
    EXPECT_STREQ(page.GetColorantName(0), "Green");
    EXPECT_STREQ(page.GetColorantName(1), "Blue");
    EXPECT_EQ(page.colorants[2].displayColor.red, 255);
    EXPECT_EQ(page.colorants[2].displayColor.green, 0);
    EXPECT_EQ(page.GetAreaCoverage(2), 10);
    EXPECT_EQ(page.GetAreaCoverage(0), 20);
    EXPECT_EQ(page.GetAreaCoverage(1), 30);
  }
  {
    CRIPPageBuffer page;
    ASSERT_TRUE(
        ParseKeys(page,
                  "  /PageHeaderVersion 12\n  /ColorBits [ 1 0 0 0 ]\n  /ColorName (Magenta)\n",
                  folder)
            .ok);
    ASSERT_EQ(page.channelCount, 1);
    EXPECT_STREQ(page.GetColorantName(0), "Magenta");
    const SSeparationColor& c = page.colorants[0].displayColor;
    // No colour is given in the header, so magenta's 255 0 255 has to follow from the name.
    EXPECT_EQ((std::vector<int>{c.red, c.green, c.blue}), (std::vector<int>{255, 0, 255}));
    EXPECT_EQ(page.colorants[0].alternateColor.blue, 255);
  }
  // The first row mixes depths 1 and 8 in one page; the second gives position 5 where there are
  // only four channels; the third has a second entry that is not a number.
  const struct {
    const char* keys;
    const char* message;
  } failures[] = {
      {"  /PageHeaderVersion 12\n  /ColorBits [ 1 8 0 0 ]\n",
       "Raster depth (ColorBits) anomaly exists in this Image."},
      {"  /PageHeaderVersion 12\n  /ColorType 6\n  /ColorBits [ 8 8 8 8 ]\n  /ColorValues [ 1 2 3 "
       "5 ]\n",
       "Raster position (ColorValues) anomaly exists in this Image."},
      {"  /PageHeaderVersion 12\n  /ColorBits [ 1 x ]\n",
       "Corrupt Image (parse error: ColorBits 0 Scan)."},
      {"  /PageHeaderVersion 12\n  /ColorBits [ 1 0 0 0 ]\n  /DeviceSpecifier\n",
       "Corrupt Image (parse error: ColorBits 3 Find)."},
  };
  for (const auto& f : failures) {
    CRIPPageBuffer page;
    const Parsed r = ParseKeys(page, f.keys, folder);
    EXPECT_FALSE(r.ok) << f.keys;
    EXPECT_EQ(r.warnings, std::vector<std::string>{f.message}) << f.keys;
  }
}

// ---- The synthesised header ----

// A page described by hand, as a foreign reader would fill it.
void Describe(CRIPPageBuffer& page, int channels, const std::string& nameStem) {
  // The size is chosen so that nothing comes out even: 1001 pixels need 126 bytes, or 128 in units
  // of 32 bits, and 1000 rows in bands of 64 make 16 bands, the last one short.
  page.imageWidth = 1001;
  page.imageHeight = 1000;
  page.bandHeight = 64;
  page.rasterDepth = 1;
  page.packingUnit = 32;
  page.interleavingStyle = channels == 1 ? InterleavingStyle::kSingle : InterleavingStyle::kChannel;
  page.colorantFamily = ColorantFamily::kCMYK;
  page.channelCount = channels;
  page.separationCount = channels;
  page.xResolution = 2400;
  page.yResolution = 1200;
  page.xResolutionFraction = 0.25;
  page.jobNumber = 77;
  page.pageNumber = 3;
  // Balanced parentheses and a backslash, to exercise the escaping of strings.
  page.jobName = "Job (A) \\ 77";
  page.pageSide = "Front";
  page.pageSetup = "";
  // The count must be set before the records are made, and the records must exist before they are
  // named. A failed ASSERT ends only this helper, not the test that called it.
  ASSERT_TRUE(page.CreateColorants());
  for (int i = 0; i < channels; ++i) {
    page.SetColorantName(i, channels == 1 ? "Black" : (nameStem + " " + std::to_string(i)).c_str());
    // Channel 0 has no known coverage; the others get 2.5, 5, 7.5 and so on, which decimal text
    // carries without loss.
    page.SetAreaCoverage(i, i == 0 ? -1.0 : 2.5 * i);
  }
}

// Splits at line feeds. Empty lines in between are kept as empty strings, but a line feed at the
// very end adds none.
std::vector<std::string> Lines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool HasLines(const std::vector<std::string>& lines, const std::vector<std::string>& run) {
  // Adding run.size() to i, rather than subtracting it from the unsigned size, keeps a run longer
  // than the text from wrapping round; the result is then false.
  for (size_t i = 0; i + run.size() <= lines.size(); ++i)
    if (std::equal(run.begin(), run.end(), lines.begin() + static_cast<long>(i))) return true;
  return false;
}

TEST(PgbHeaderBuild, SynthesisedLinesForABlackOneBitPage) {
  CRIPPageBuffer page;
  Describe(page, 1, "");
  ASSERT_TRUE(page.BuildPGBHeader());
  std::vector<std::string> lines = Lines(page.headerText.c_str());
  EXPECT_EQ(lines[0], "/PGB ");
  // The byte counts are 0 because no band geometry has been set yet. The band figures come from
  // the page size alone: 16 bands, numbered 0 to 15.
  EXPECT_TRUE(HasLines(lines, {"  /BandHeight 64", "  /BytesInLine 0", "  /BytesInBand 0",
                               "  /TrimStart 0", "  /TrimEnd 15", "  /MaxBand 16"}));
  EXPECT_TRUE(
      HasLines(lines, {"  /ColorValues", "  [", "    0", "    0", "    0", "    65535", "  ]"}));
  EXPECT_TRUE(HasLines(lines, {"      /CMYKEquivalent", "      [", "        0.000000",
                               "        0.000000", "        0.000000", "        1", "      ]"}));
  EXPECT_TRUE(HasLines(lines, {"      /NeutralDensity 1.72", "      /AreaCoverage -1", "    >>"}));
  // The balanced parentheses stay as they are; only the backslash is doubled.
  EXPECT_TRUE(HasLines(lines, {"  /PageSide (Front)", "  /JobName (Job (A) \\\\ 77)"}));
  EXPECT_TRUE(HasLines(lines, {"  /ColorName (Black)"}));
  EXPECT_TRUE(
      HasLines(lines, {">>", "", "", "", std::string(32, ' '), kPGBEndMarker, "", "pgbimage"}));
  // headerLength points at the line feed in front of the two percent signs, not at the signs
  // themselves.
  EXPECT_EQ(page.headerText.substr(static_cast<size_t>(page.headerLength), 3), "\n%%");

  // With the band geometry set, the byte counts follow it.
  page.SetBandGeometry(0, 0);
  // The text is not updated by SetBandGeometry, so it is built again: 1001 bits fill 126 bytes,
  // rounded up to 128, and 64 such rows make 8192.
  ASSERT_TRUE(page.BuildPGBHeader());
  lines = Lines(page.headerText.c_str());
  EXPECT_TRUE(HasLines(lines, {"  /BytesInLine 128", "  /BytesInBand 8192"}));
  EXPECT_TRUE(HasLines(lines, {"  /DataWidth 128"}));
}

// Many channels with long names used to overflow a fixed buffer; the header
// now grows with its content and parses back to the same page.
TEST(PgbHeaderBuild, ManyLongChannelsParseBackToTheSamePage) {
  CRIPPageBuffer page;
  Describe(page, 40, std::string(200, 'N'));
  ASSERT_TRUE(page.BuildPGBHeader());
  EXPECT_GT(page.headerText.size(), 8192u);
  CRIPPageBuffer back;
  // Only the text is handed over, so whatever is found in the second page has come through the
  // parser.
  back.headerText = page.headerText;
  ASSERT_TRUE(back.ParseHeader());
  EXPECT_EQ(back.imageWidth, 1001);
  EXPECT_EQ(back.imageHeight, 1000);
  EXPECT_EQ(back.headerVersion, 19);
  EXPECT_EQ(back.channelCount, 40);
  EXPECT_EQ(back.interleavingStyle, InterleavingStyle::kChannel);
  // The header gives 16 bands, and the parser divides by the channel count in whole numbers, which
  // leaves 0 here.
  EXPECT_EQ(back.headerBandCount, 16 / 40);
  EXPECT_DOUBLE_EQ(back.xResolutionFraction, 0.25);
  EXPECT_EQ(back.jobName, "Job (A) \\ 77");
  EXPECT_EQ(back.jobNameUTF8.value_or(""), "Job (A) \\ 77");
  EXPECT_EQ(back.pageSide, "Front");
  // The page had 32, but ParseHeader alone leaves 0. The default of 32 for 1-bit pages was seen
  // above after Open.
  EXPECT_EQ(back.packingUnit, 0);
  for (int i = 0; i < 40; ++i) {
    EXPECT_STREQ(back.GetColorantName(i), page.GetColorantName(i));
    EXPECT_EQ(back.GetAreaCoverage(i), page.GetAreaCoverage(i));
  }
}

// Ghostscript reads the synthesised header as a PostScript dictionary: with
// /pgbimage defined to print it, its keys and values agree with our parser.
TEST(PgbHeaderBuild, GhostscriptReadsTheSynthesisedDictionary) {
  ScratchFolder folder;
  CRIPPageBuffer page;
  Describe(page, 3, "Spot (x)");
  page.SetBandGeometry(0, 0);
  ASSERT_TRUE(page.BuildPGBHeader());
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // Ghostscript starts. The added line feed ends the word pgbimage.
  std::ofstream(folder.Posix("h.ps"), std::ios::binary) << page.headerText << "\n";
  // The first forall prints one "key value" line for each entry. The second prints "channel
  // coverage name" for each dictionary in /Colorants. The last pop removes the name /PGB, which
  // the header leaves under the dictionary.
  std::ofstream(folder.Posix("pre.ps"))
      << "/pgbimage { dup { exch =only ( ) print =only (\\n) print } forall\n"
         "  /Colorants get { dup /Channel get =only ( ) print dup /AreaCoverage get =only ( ) "
         "print\n"
         "  /ColorantName get =only (\\n) print } forall pop } def\n";
  const std::string out = folder.Posix("gs.txt");
  // pre.ps must come first, since h.ps runs pgbimage as soon as it is read. Error output goes into
  // the same file as the keys.
  ASSERT_EQ(0,
            std::system(("gs -q -dNODISPLAY -dNOPAUSE -dBATCH -dSAFER " + folder.Posix("pre.ps") +
                         " " + folder.Posix("h.ps") + " > " + out + " 2>&1")
                            .c_str()));
  std::map<std::string, std::string> keys;
  std::vector<std::string> channels;
  std::ifstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const size_t blank = line.find(' ');
    const std::string first = line.substr(0, blank);
    // Channel lines start with their number and key lines with a letter. The cast is needed
    // because isdigit is undefined for negative char values.
    if (!first.empty() && std::isdigit(static_cast<unsigned char>(first[0])))
      channels.push_back(line);
    else
      keys[first] = blank == std::string::npos ? "" : line.substr(blank + 1);
  }
  CRIPPageBuffer back;
  back.headerText = page.headerText;
  ASSERT_TRUE(back.ParseHeader());
  // Looking up a key that was not printed gives an empty string, which then fails the comparison.
  EXPECT_EQ(keys["ImageWidth"], std::to_string(back.imageWidth));
  EXPECT_EQ(keys["ImageHeight"], std::to_string(back.imageHeight));
  EXPECT_EQ(keys["BandHeight"], std::to_string(back.bandHeight));
  EXPECT_EQ(keys["BytesInLine"], std::to_string(back.headerBytesInLine));
  EXPECT_EQ(keys["MaxBand"], "16");
  EXPECT_EQ(keys["XResolution"], std::to_string(back.xResolution));
  EXPECT_EQ(keys["XResFrac"], "0.25");
  // Ghostscript prints the string with its escapes resolved, so it must equal the parsed name and
  // not the text in the header.
  EXPECT_EQ(keys["JobName"], back.jobName);
  EXPECT_EQ(keys["PageSide"], back.pageSide);
  EXPECT_EQ(keys["NumChannels"], std::to_string(back.channelCount));
  EXPECT_EQ(keys["InterleavingStyle"], std::to_string(static_cast<int>(back.interleavingStyle)));
  EXPECT_EQ(keys["ColorantFamily"], "DeviceCMYK");
  EXPECT_EQ(keys["Compressed"], "7");
  ASSERT_EQ(channels.size(), 3u);
  EXPECT_EQ(channels[0], "0 -1 " + std::string(back.GetColorantName(0)));
  // Channel 2 has a coverage of 2.5 * 2, which is printed as 5.
  EXPECT_EQ(channels[2], "2 5 " + std::string(back.GetColorantName(2)));
  EXPECT_EQ(back.GetAreaCoverage(2), 5.0);
}

}  // namespace
