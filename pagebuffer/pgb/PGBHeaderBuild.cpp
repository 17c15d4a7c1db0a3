// The synthesised PGB header: every foreign reader describes its page with it
// and the writers copy it into the PGB files they make. The text is built in
// a string sized by its content, so any number of channels and any name
// lengths fit.
#include <cstring>
#include <new>
#include <string>

#include "foundation/Text.h"
#include "pagebuffer/PageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"

namespace {

// Ink amounts, 0 to 1 for display components of 0 to 255. ProcessValues fills it by position, so
// the field order c, m, y, k matters.
struct CMYK {
  float c, m, y, k;
};

// The channel's display colour as the process values the RIP expects, all in
// single precision.
CMYK ProcessValues(const SSeparationColor& colour) {
  // In single precision 255 * unit rounds to exactly 1, so a full component leaves exactly 0 ink.
  // The equality tests in NeutralDensity depend on that.
  const float unit = 1.0f / 255.0f;
  const float r = colour.red * unit, g = colour.green * unit, b = colour.blue * unit;
  const float c = 1.0f - r, m = 1.0f - g;
  float y = 1.0f - b;
  // k becomes the smallest of the three inks and is taken out of each. Components 51, 102, 153
  // give c 0.8, m 0.6, y 0.4; k starts at 0.6, drops to 0.4 because y is smaller, and the result
  // is 0.4, 0.2, 0, 0.4.
  float k = c < m ? c : m;
  float yPrime;
  if (k > y) {
    k = y;
    yPrime = 0.0f;
  } else {
    yPrime = y - k;
  }
  return {c - k, m - k, yPrime, k};
}

// Only a single full ink with the other three at zero has a density here; mixtures, tints and
// white give -1. Display black (0, 0, 0) comes out of ProcessValues as k = 1 alone and so gets
// 1.72.
double NeutralDensity(const CMYK& v) {
  if (v.c == 1 && v.m == 0 && v.y == 0 && v.k == 0) return 0.54;
  if (v.c == 0 && v.m == 1 && v.y == 0 && v.k == 0) return 0.65;
  if (v.c == 0 && v.m == 0 && v.y == 1 && v.k == 0) return 0.12;
  if (v.c == 0 && v.m == 0 && v.y == 0 && v.k == 1) return 1.72;
  return -1.0;
}

// Maps 0..1 to 0..65535, cutting the fraction off rather than rounding: 0.5 gives 32767.
int32_t Scaled(float v) {
  return static_cast<int32_t>(v * 65535.0f);
}

}  // namespace

// Composes the whole text in a local string and sets headerText and headerLength only at the end,
// so both always come from the same build. The band layout, colorants and job fields must already
// hold their final values, as they are copied into the text here.
bool CPageBuffer::BuildPGBHeader() {
  std::string h;
  // The first argument is always the format, even for the fixed texts passed alone in the loops
  // below, so a percent sign in one of those would be taken as a conversion.
  auto line = [&h](const char* format, auto... values) {
    FormatTextAppend(h, format, values...);
    h += '\n';
  };
  const int32_t bands = GetBandsPerChannel();
  const int32_t bytesInLine = static_cast<int32_t>(band.bytesInLine);
  const int32_t bytesInBand = static_cast<int32_t>(band.bytesInBand);
  const char* jobNameText = jobName.c_str();

  line("/PGB ");
  line("<<");
  line("  /PageHeaderVersion 19");
  line("  /HighByteFirst %s", "false");
  line("  /BandHeight %d", bandHeight);
  line("  /BytesInLine %d", bytesInLine);
  line("  /BytesInBand %d", bytesInBand);
  line("  /TrimStart 0");
  // TrimEnd is the index of the last band while MaxBand is the count: 10 bands give 9 and 10.
  line("  /TrimEnd %d", bands - 1);
  line("  /MaxBand %d", bands);
  line("  /Compressed 7");
  line("  /DeviceName (None)");
  line("  /DeviceSpecifier");
  line("  [");
  for (int i = 0; i < 8; ++i) line("    0");
  line("  ]");
  line("");
  line("  /XResolution %d", xResolution);
  line("  /YResolution %d", yResolution);
  line("  /PrintQuality 0");
  line("  /ImageNegate %s", imageNegate ? "true" : "false");
  for (const char* text : {"  /MarginNegate false", "  /Exposure -1", "  /XNegEnhance 0",
                           "  /YNegEnhance 0", "  /MediaSelect 1", "  /MediaOffset 0"})
    line(text);
  line("  /MediaWidth %d", imageWidth);
  for (const char* text : {"  /FFFF 10000", "  /LeftMargin 0", "  /RightMargin 0", "  /TopMargin 0",
                           "  /BottomMargin 0"})
    line(text);
  line("  /ImageWidth %d", imageWidth);
  line("  /ImageHeight %d", imageHeight);
  // The data width is in bytes, unlike ImageWidth and MediaWidth, which both carry imageWidth.
  line("  /DataWidth %d", bytesInLine);
  for (const char* text : {"  /CutAfterPage false", "  /PrePageFeed 0", "  /PostPageFeed 0",
                           "  /NoCopies 1", "  /CtCopies 0", "  /QueueType true"})
    line(text);
  line("  /JobNumber %d", jobNumber);
  line("  /PageNumber %d", pageNumber);
  // An empty side or setup leaves its key out altogether instead of writing an empty value.
  if (!pageSide.empty()) line("  /PageSide %p", pageSide.c_str());
  if (!pageSetup.empty()) line("  /PageSetup %p", pageSetup.c_str());
  line("  /JobName %p", jobNameText);
  line("  /Locked false");
  line("  /MediaCenterPageWidth false");
  line("  /ColorType 0");
  line("  /ColorBits");
  line("  [");
  for (int i = 0; i < 4; ++i) line("    %d", rasterDepth);
  line("  ]");
  line("");
  line("  /ColorValues");
  line("  [");
  // Four entries are written in every case: the scaled inks of the first colorant for single, the
  // plain numbers 0 to 3 for pixel and band, zeros for other styles.
  if (interleavingStyle == InterleavingStyle::kSingle) {
    const CMYK v =
        ColorantCount() > 0 ? ProcessValues(colorants[0].displayColor) : ProcessValues({});
    for (float value : {v.c, v.m, v.y, v.k}) line("    %d", Scaled(value));
  } else if (interleavingStyle == InterleavingStyle::kPixel ||
             interleavingStyle == InterleavingStyle::kBand) {
    for (int i = 0; i < 4; ++i) line("    %d", i);
  } else {
    for (int i = 0; i < 4; ++i) line("    0");
    line("");
  }
  line("  ]");
  line("");
  if (interleavingStyle == InterleavingStyle::kSingle)
    line("  /ColorName %p", GetColorantName(0));
  else
    line("  /ColorName (%s)", "Composite");
  line("  /TrimThePage false");
  line("  /XResFrac %f", xResolutionFraction);
  line("  /YResFrac %f", yResolutionFraction);
  for (const char* text :
       {"  /RunLength false", "  /ScreenDataCount 0", "  /PluginDecompression -1",
        "  /InsertSheet false", "  /PaintNo 1", "  /MediaCenterPageLength false"})
    line(text);
  line("  /MediaHeight %d", imageHeight);
  for (const char* text : {"  /RleScreenControl ()", "  /RleScreenGenNum 0", "  /Accelerator ()",
                           "  /CollateCopies false", "  /RunOverlap true", "  /OutputAttributes 0"})
    line(text);
  line("  /NumSeparations %d", separationCount);
  line("  /NumChannels %d", channelCount);
  line("  /InterleavingStyle %d", static_cast<int32_t>(interleavingStyle));
  line("  /RasterDepth %d", rasterDepth);
  line("  /RasterFormat %d", 0);
  // Indexed by the numeric value of colorantFamily, so the order must match the enumeration;
  // kUnknown is tested first and never reaches the table.
  static const char* const kFamilies[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "DeviceLab",
                                          "DeviceXYZ"};
  line("  /ColorantFamily (%s)", colorantFamily != ColorantFamily::kUnknown
                                     ? kFamilies[static_cast<int32_t>(colorantFamily)]
                                     : "Unknown");
  for (const char* text : {"  /DeviceType (None)", "  /Plugin (testnone.i32)",
                           "  /DeviceAddress ()", "  /OutputQuality ()"})
    line(text);
  line("  /JobNameUTF8 %p", jobNameUTF8 ? jobNameUTF8->c_str() : jobNameText);
  for (const char* text : {"  /MediaSize ()", "  /RleScreens", "  [", "  ]", "",
                           "  /OutputDeviceParameters", "  <<", "  >>", "", "  /Colorants", "  ["})
    line(text);
  for (int32_t i = 0; i < ColorantCount(); ++i) {
    const SColorantInfo& c = colorants[static_cast<size_t>(i)];
    const float unit = 1.0f / 255.0f;
    const float rgb[3] = {c.displayColor.red * unit, c.displayColor.green * unit,
                          c.displayColor.blue * unit};
    const CMYK v = ProcessValues(c.displayColor);
    line("    <<");
    line("      /Channel %d", i);
    line("      /ColorantName %p", c.GetName());
    // Both keys receive the same three values, the display colour divided by 255.
    for (const char* key : {"      /sRGBOriginal", "      /sRGBEquivalent"}) {
      line(key);
      line("      [");
      for (float value : rgb) line("        %f", static_cast<double>(value));
      line("      ]");
      line("");
    }
    line("      /SpecialHandling 0");
    line("      /CMYKEquivalent");
    line("      [");
    for (float value : {v.c, v.m, v.y, v.k}) line("        %f", static_cast<double>(value));
    line("      ]");
    line("");
    line("      /NeutralDensity %f", NeutralDensity(v));
    line("      /AreaCoverage %f", c.areaCoverage);
    line("    >>");
    line("");
  }
  for (const char* text :
       {"  ]", "", "  /PaperType", "  [", "    (Any)", "  ]", "", ">>", "", "", ""})
    line(text);
  line("                                ");
  // Appended directly, so the marker's text is not read as a format.
  h += kPGBEndMarker;
  h += '\n';
  line("");
  line("pgbimage");

  // Measured before h is moved from. The length stops ahead of the marker and the line breaks
  // before it, but still counts the line of spaces; headerText keeps everything, including the
  // marker and the pgbimage line.
  headerLength = static_cast<int64_t>(h.find(kPGBEndMarker));
  while (headerLength > 0 && (h[headerLength - 1] == '\n' || h[headerLength - 1] == '\r'))
    --headerLength;
  headerText = std::move(h);
  return true;
}
