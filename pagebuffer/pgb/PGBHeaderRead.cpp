// Reading and parsing the PGB header text.
#include <cmath>
#include <cstring>
#include <string>

#include "foundation/Text.h"
#include "foundation/Tokens.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"

namespace {

// Reads the text header of a PGB page file and turns its keys into members of CRIPPageBuffer.
// ReadHeader has to succeed first: it leaves the text in headerText and the start of the band
// table in bandTableOffset, which ReadBandTable seeks to. ParseHeader then searches that text key
// by key, handing the channel dictionaries to ParseColorants and the older keys of versions up to
// 14 to ParseLegacyKeys. Members are written as the parsing goes, so after a false return the
// object may be partly filled.
constexpr int64_t kHeaderStep = 4096;
// Largest read tried. With full reads the sizes go 8192, 12288, 16384 and so on up to 32768, and a
// header whose end is not found by then is refused as corrupt.
constexpr int64_t kHeaderLimit = 32768;

// The end of one channel dictionary: the first ">>" after the cursor that is
// not inside a string literal. -1 when there is none.
int64_t FindDictionaryEnd(const char* text) {
  // Depth of open parentheses. PostScript strings may hold balanced parentheses unescaped, so a
  // single in-string flag would end "(a(b)c)" too early. In "(a>>b) >>" the pair inside the string
  // is passed over and the result is 7.
  int depth = 0;
  for (int64_t i = 0; text[i] != '\0'; ++i) {
    const char c = text[i];
    if (depth > 0) {
      // An escaped character is skipped, so "\)" does not close the string. The test for the
      // terminator keeps the loop from stepping past the end of the text after a final backslash.
      if (c == '\\' && text[i + 1] != '\0')
        ++i;
      else if (c == '(')
        ++depth;
      else if (c == ')')
        --depth;
    } else if (c == '(') {
      depth = 1;
    } else if (c == '>' && text[i + 1] == '>') {
      return i;
    }
  }
  // A string that is never closed also ends here, since every ">>" after its opening parenthesis
  // counts as string content.
  return -1;
}

// "[" somewhere after the cursor, n integers, then "]" somewhere after them.
// 0 on success, 1 when "[" is missing, 2 when an integer is, 3 when "]" is.
int ReadBracketedIntegers(const char* cursor, int32_t* values, int n) {
  // FindText gives the offset just past the match, so the cursor lands on the first character
  // after the bracket.
  const int64_t open = FindText(cursor, "[", false);
  if (open < 0) return 1;
  cursor += open;
  // Relies on ParsePSInteger moving the cursor past the number it read. When a later number fails,
  // the earlier entries of values have already been overwritten.
  for (int i = 0; i < n; ++i)
    if (!ParsePSInteger(cursor, values[i])) return 2;
  // Further numbers before the bracket are passed over: with n = 4, "[1 2 3 4 5]" succeeds and the
  // 5 is dropped.
  if (FindText(cursor, "]", false) < 0) return 3;
  return 0;
}

// Maps 0..1 to 0..255 with rounding to nearest: 0.5 gives trunc(128.0) = 128, and 1 gives
// trunc(255.5) = 255. The clamping has to come before the cast, because converting a double
// outside the range of uint8_t is undefined.
uint8_t UnitToByte(double v) {
  if (!(v > 0)) v = 0;  // NaN and negatives are 0
  if (v > 1) v = 1;
  return static_cast<uint8_t>(std::trunc(v * 255 + 0.5));
}

}  // namespace

// Reads the beginning of the file into a buffer, looks for the end marker, and starts again with a
// larger buffer while it is not found whole. The first round reads from the current position, so
// the file must stand at its start on entry for the offsets found to be offsets in the file.
bool CRIPPageBuffer::ReadHeader() {
  int64_t n = kHeaderStep;
  int64_t previous = 0;
  std::string text;
  for (int round = 0;; ++round) {
    try {
      text.assign(static_cast<size_t>(n + kHeaderStep + 1), '\0');
    } catch (const std::bad_alloc&) {
      return Fail(PageErrorCode::kMemory, "Memory exhaustion error", false) && false;
    }
    if (round > 0 && !file.Seek(0))
      return Fail(PageErrorCode::kHeaderRead, "File seek error (header).") && false;
    const int32_t c =
        file.IsOpen() ? file.Read(text.data(), static_cast<int32_t>(n + kHeaderStep)) : -1;
    if (c <= 0) return Fail(PageErrorCode::kHeaderRead, "File read error (header).") && false;
    // The same count twice means the file has no more to give. A 5000-byte file without an end
    // marker returns 5000 bytes in the first round and again in the second, and stops here instead
    // of looping.
    if (c == previous)
      return Fail(PageErrorCode::kHeaderRead, "File read error (header loop).") && false;
    // Cut to what was really read, so that the searches below do not run into the zero padding.
    text.resize(static_cast<size_t>(c));
    const char* t = text.c_str();
    if (FindText(t, "/PGB", false) < 0 && FindText(t, "<<", false) < 0)
      return Fail(PageErrorCode::kUnsupported, "Unknown image type (header).") && false;
    int64_t start = -1;
    int64_t endLength = 0;
    // Two forms of header end are known. The first takes precedence, and the second is tried only
    // when the first does not occur.
    int64_t at = FindText(t, "%%PGBEndHeader:", false);
    if (at >= 0) {
      // FindText returned the offset past the match, and the marker text is 15 characters long, so
      // this is where the marker begins. The 9 taken off for " pgbimage" below does the same.
      start = at - 15;
      endLength = static_cast<int64_t>(std::strlen(kPGBEndMarker)) + 2 + 8 + 1;
    } else {
      at = FindText(t, " pgbimage", false);
      if (at >= 0) {
        start = at - 9;
        endLength = 10;
      }
    }
    // A marker whose last bytes lie beyond what was read is not accepted yet: the next round reads
    // more. A marker at offset 0 is refused too, as there would be no header before it.
    if (start > 0 && start + endLength <= c) {
      bandTableOffset = start + endLength;
      int64_t h = start;
      while (h > 0 && (t[h - 1] == '\n' || t[h - 1] == '\r')) --h;
      // headerLength leaves out the line breaks before the marker, while headerText keeps
      // everything up to the band table, the marker included.
      headerLength = h;
      text.resize(static_cast<size_t>(bandTableOffset));
      headerText = std::move(text);
      return true;
    }
    if (n + kHeaderStep >= kHeaderLimit)
      return Fail(PageErrorCode::kCorrupt, "Corrupt Image (header).") && false;
    previous = c;
    // The next round asks for 4096 bytes more than this one returned.
    n = c;
  }
}

// The order of the steps matters: NumChannels comes before the dictionaries that are counted and
// indexed by it, and the values derived from several keys come last, after ParseLegacyKeys has had
// its chance to replace them.
bool CRIPPageBuffer::ParseHeader() {
  const char* text = headerText.c_str();
  const char* cursor = nullptr;
  // On success the cursor stands just past the key, ready for a ParsePS call. On failure it keeps
  // its old place, so it may be used only after a true result.
  auto find = [&](const char* key) {
    const int64_t at = FindText(text, key, false);
    if (at < 0) return false;
    cursor = text + at;
    return true;
  };
  auto fail = [&](const char* message) {
    Fail(PageErrorCode::kCorrupt, message);
    return false;
  };
  // One row for each integer key. A row with a minimum needs a checkMessage as well, because that
  // is the text reported when the value is too small.
  struct IntKey {
    const char* key;
    int32_t* field;
    int minimum;  // INT32_MIN: no check
    const char* parseMessage;
    const char* checkMessage;
  };
  // These two only receive numbers from the table below. What lasts are the members compressed and
  // offsetsFirst, which the loop sets from them when the key is present.
  int32_t compressedValue = 0, ffff = 10000;
  uint8_t flag = 0;

  if (find("/HighByteFirst")) {
    if (!ParsePSBoolean(cursor, flag)) return fail("Corrupt Image (parse error: HighByteFirst).");
    highByteFirst = flag != 0;
  }
  const IntKey first[] = {
      {"/BytesInLine", &headerBytesInLine, INT32_MIN, "Corrupt Image (parse error: BytesInLine).",
       nullptr},
      {"/BytesInBand", &headerBytesInBand, INT32_MIN, "Corrupt Image (parse error: BytesInBand).",
       nullptr},
      {"/PageNumber", &pageNumber, 0, "Corrupt Image (parse error: PageNumber).",
       "Corrupt Image (PageNumber error)."},
      {"/XResolution", &xResolution, 0, "Corrupt Image (parse error: XResolution).",
       "Corrupt Image (XResolution error)."},
      {"/YResolution", &yResolution, 0, "Corrupt Image (parse error: YResolution).",
       "Corrupt Image (YResolution error)."},
      {"/ImageHeight", &imageHeight, 1, "Corrupt Image (parse error: ImageHeight).",
       "Corrupt Image (ImageHeight error)."},
      {"/ImageWidth", &imageWidth, 1, "Corrupt Image (parse error: ImageWidth).",
       "Corrupt Image (ImageWidth error)."},
      {"/DataWidth", &dataWidth, INT32_MIN, "Corrupt Image (parse error: DataWidth).", nullptr},
      {"/MediaWidth", &mediaWidth, INT32_MIN, "Corrupt Image (parse error: MediaWidth).", nullptr},
      {"/MediaHeight", &mediaHeight, INT32_MIN, "Corrupt Image (parse error: MediaHeight).",
       nullptr},
      {"/TrimStart", &trimStart, INT32_MIN, "Corrupt Image (parse error: TrimStart).", nullptr},
      {"/TrimEnd", &trimEnd, INT32_MIN, "Corrupt Image (parse error: TrimEnd).", nullptr},
      {"/MaxBand", &headerBandCount, INT32_MIN, "Corrupt Image (parse error: BandCount).", nullptr},
      {"/RasterDepth", &rasterDepth, INT32_MIN, "Corrupt Image (parse error: RasterDepth).",
       nullptr},
      {"/RasterFormat", &rasterFormat, INT32_MIN, "Corrupt Image (parse error: RasterFormat).",
       nullptr},
      {"/JobNumber", &jobNumber, 0, "Corrupt Image (parse error: JobNumber).",
       "Corrupt Image (JobNumber error)."},
      {"/NumSeparations", &separationCount, INT32_MIN,
       "Corrupt Image (parse error: SeparationCount).", nullptr},
      {"/Compressed", &compressedValue, INT32_MIN, "Corrupt Image (parse error: Compressed).",
       nullptr},
      {"/BandHeight", &bandHeight, 1, "Corrupt Image (parse error: BandHeight).",
       "Corrupt Image (BandHeight error)."},
      {"/FFFF", &ffff, INT32_MIN, "Corrupt Image (parse error: FFFF).", nullptr},
  };
  for (const IntKey& k : first) {
    if (!find(k.key)) continue;
    int32_t v = 0;
    // Read into a local first, so that a value that fails its parse or its check never reaches the
    // member.
    if (!ParsePSInteger(cursor, v)) return fail(k.parseMessage);
    if (k.minimum != INT32_MIN && v < k.minimum) return fail(k.checkMessage);
    // RasterDepth allows two separate values, which a minimum cannot express, so its row is
    // recognised by the address of its field.
    if (k.field == &rasterDepth && v != 1 && v != 8)
      return fail("Corrupt Image (RasterDepth error).");
    *k.field = v;
    // Every value but -1 counts as compressed, 0 included.
    if (k.field == &compressedValue) compressed = v != -1;
    // offsetsFirst tells ReadBandTable which of its two arrays comes first in the file: 10000
    // means sizes, then offsets, and any other number the reverse.
    if (k.field == &ffff) offsetsFirst = v != 10000;
  }

  // String values are copied before the next one is read: the reader hands
  // out one shared buffer.
  auto readString = [&](const char* key, std::string& field, const char* message) {
    // A missing key is not an error: the field stays as it is and parsing goes on.
    if (!find(key)) return true;
    const char* value = nullptr;
    if (!ParsePSString(cursor, value)) return fail(message);
    field = value;
    return true;
  };
  if (!readString("/JobName", jobName, "Corrupt Image (parse error: JobName).")) return false;

  int32_t v = 0;
  if (find("/InterleavingStyle")) {
    if (!ParsePSInteger(cursor, v)) return fail("Corrupt Image (parse error: InterleavingStyle).");
    // Checked before the cast, so that no number outside 1 to 4 becomes a style.
    if (v < 1 || v > 4) return fail("Corrupt Image (InterleavingStyle error).");
    interleavingStyle = static_cast<InterleavingStyle>(v);
  }
  if (find("/NumChannels")) {
    if (!ParsePSInteger(cursor, v)) return fail("Corrupt Image (parse error: ChannelCount).");
    // The upper bound matters as much as the lower one: the count comes from the file and decides
    // how many channel records are handled.
    if (v <= 0 || v > kMaxChannels) return fail("Corrupt Image (ChannelCount error).");
    channelCount = v;
  }
  if (find("/Colorants") && !ParseColorants(cursor)) return false;
  if (find("/CtCopies")) {
    if (!ParsePSInteger(cursor, v)) return fail("Corrupt Image (parse error: CtCopies).");
    if (v < 0) return fail("Corrupt Image (CtCopies error).");
    copies = v;
  }
  if (find("/PageHeaderVersion")) {
    if (!ParsePSInteger(cursor, v)) return fail("Corrupt Image (parse error: Version).");
    if (v <= 0) return fail("Corrupt Image (Version error).");
    // Decides more than the legacy branch below: ReadBandTable takes offsets as 8 bytes wide above
    // version 10 and as 4 bytes up to it.
    headerVersion = v;
  }
  if (find("/ColorType")) {
    if (!ParsePSInteger(cursor, v)) return fail("Corrupt Image (parse error: ColorType).");
    if (v < 0 || v > 6) return fail("Corrupt Image (ColorType error).");
    colorType = v;
  }
  if (find("/RunLength")) {
    if (!ParsePSBoolean(cursor, flag)) return fail("Corrupt Image (parse error: RunLength).");
    // Only a true value is refused; a header that states RunLength as false is read on.
    if (flag) return fail("Image format (RLE) not supported.");
  }
  if (find("/ColorantFamily")) {
    const char* value = nullptr;
    if (!ParsePSString(cursor, value)) return fail("Corrupt Image (parse error: ColorantFamily).");
    static const char* const kFamilies[] = {"DeviceGray", "DeviceRGB", "DeviceCMYK", "DeviceLab",
                                            "DeviceXYZ"};
    // A name that matches none of the list exactly leaves the family unknown and is not an error.
    // The position in the list is cast to the enum, so the two must keep the same order.
    colorantFamily = ColorantFamily::kUnknown;
    for (int i = 0; i < 5; ++i)
      if (std::strcmp(value, kFamilies[i]) == 0) colorantFamily = static_cast<ColorantFamily>(i);
  }
  if (!readString("/DeviceName", deviceName, "Corrupt Image (parse error: DevName).")) return false;
  if (find("/XResFrac")) {
    double r = 0;
    if (!ParsePSReal(cursor, r)) return fail("Corrupt Image (parse error: XResFrac).");
    // Written as a negation so that NaN is refused along with negative numbers.
    if (!(r >= 0)) return fail("Corrupt Image (XResFrac error).");
    xResolutionFraction = r;
  }
  if (find("/YResFrac")) {
    double r = 0;
    if (!ParsePSReal(cursor, r)) return fail("Corrupt Image (parse error: YResFrac).");
    if (!(r >= 0)) return fail("Corrupt Image (YResFrac error).");
    yResolutionFraction = r;
  }
  if (find("/ImageNegate")) {
    if (!ParsePSBoolean(cursor, flag)) return fail("Corrupt Image (parse error: ImageNegate).");
    imageNegate = flag != 0;
  }
  if (!readString("/PageSide", pageSide, "Corrupt Image (parse error: PageSide).")) return false;
  if (!readString("/PageSetup", pageSetup, "Corrupt Image (parse error: PageSetup).")) return false;
  if (find("/JobNameUTF8")) {
    const char* value = nullptr;
    if (!ParsePSString(cursor, value)) return fail("Corrupt Image (parse error: JobNameUTF8).");
    jobNameUTF8 = value;
  }
  if (find("/PackingUnit")) {
    if (!ParsePSInteger(cursor, v)) return fail("Corrupt Image (parse error: PackingUnit).");
    if (v != 4 && v != 8 && v != 32 && v != 64) return fail("Corrupt Image (PackingUnit error).");
    packingUnit = v;
  }
  std::string plugin;
  // The space belongs to the search text, so a longer key that merely begins with /Plugin does not
  // match.
  if (find("/Plugin ")) {
    const char* value = nullptr;
    if (!ParsePSString(cursor, value)) return fail("Corrupt Image (parse error: Plugin).");
    plugin = value;
  }

  // Must follow the keys above: it works from colorType and replaces rasterDepth,
  // interleavingStyle, colorantFamily and channelCount.
  if (headerVersion <= 14 && !ParseLegacyKeys()) return false;
  // With channel interleaving the count in the header covers all channels, and the member is to
  // hold the bands of one: 40 bands in 4 channels become 10. The check before it prevents a
  // division by zero.
  if (interleavingStyle == InterleavingStyle::kChannel) {
    if (channelCount <= 0) return fail("Corrupt Image (ChannelCount error).");
    headerBandCount /= channelCount;
  }
  // A header without channel dictionaries still gets its channel records.
  if (channelCount > 0 && ColorantCount() != channelCount && !CreateColorants()) return false;
  // The size test keeps the subtraction from wrapping on short names and wants at least one
  // character before the suffix. The unit is changed only from 8 to 4, and only at depth 8.
  if (rasterDepth == 8 && packingUnit == 8 && plugin.size() > 4 &&
      plugin.compare(plugin.size() - 4, 4, ".i32") == 0)
    packingUnit = 4;
  bandCodingIndicator = compressed ? BandCoding::kPGB : BandCoding::kUncompressed;
  return true;
}

// Builds the page layout and channel records from the keys of older headers. All its inputs have
// defaults, zeros and the name "Black", so each key may be missing.
bool CRIPPageBuffer::ParseLegacyKeys() {
  const char* text = headerText.c_str();
  int32_t colorBits[4] = {}, colorValues[4] = {}, deviceSpecifier[8] = {};
  std::string colorName = "Black";
  struct ArrayKey {
    const char* key;
    int32_t* values;
    int n;
    const char* messages[3];
  };
  const ArrayKey arrays[] = {
      {"/ColorBits",
       colorBits,
       4,
       {"Corrupt Image (parse error: ColorBits 0 Find).",
        "Corrupt Image (parse error: ColorBits 0 Scan).",
        "Corrupt Image (parse error: ColorBits 0 End)."}},
      {"/ColorValues",
       colorValues,
       4,
       {"Corrupt Image (parse error: ColorBits 1 Find).",
        "Corrupt Image (parse error: ColorBits 1 Scan).",
        "Corrupt Image (parse error: ColorBits 1 End)."}},
  };
  for (const ArrayKey& a : arrays) {
    const int64_t at = FindText(text, a.key, false);
    if (at < 0) continue;
    const int r = ReadBracketedIntegers(text + at, a.values, a.n);
    // The result codes 1 to 3 select the message for the missing bracket, number or closing
    // bracket.
    if (r != 0) return Fail(PageErrorCode::kCorrupt, a.messages[r - 1]), false;
  }
  int64_t at = FindText(text, "/ColorName", false);
  if (at >= 0) {
    const char* cursor = text + at;
    const char* value = nullptr;
    if (!ParsePSString(cursor, value))
      return Fail(PageErrorCode::kCorrupt, "Corrupt Image (parse error: ColorBits 2 Scan)."), false;
    colorName = value;
  }
  at = FindText(text, "/DeviceSpecifier", false);
  if (at >= 0) {
    static const char* const kMessages[] = {"Corrupt Image (parse error: ColorBits 3 Find).",
                                            "Corrupt Image (parse error: ColorBits 3 Scan).",
                                            "Corrupt Image (parse error: ColorBits 3 End)."};
    const int r = ReadBracketedIntegers(text + at, deviceSpecifier, 8);
    if (r != 0) return Fail(PageErrorCode::kCorrupt, kMessages[r - 1]), false;
  }

  int32_t depth = 0;
  for (int32_t bits : colorBits) {
    // Zero entries are ignored and the others must agree: 8 8 8 0 gives depth 8, while 8 1 0 0 is
    // an error.
    if (bits == 0) continue;
    if (depth != 0 && bits != depth)
      return Fail(PageErrorCode::kCorrupt,
                  "Raster depth (ColorBits) anomaly exists in this Image."),
             false;
    depth = bits;
  }
  rasterDepth = depth;
  switch (colorType) {
    case 3:
      interleavingStyle = InterleavingStyle::kPixel;
      colorantFamily = ColorantFamily::kRGB;
      break;
    case 4:
      interleavingStyle = InterleavingStyle::kPixel;
      colorantFamily = ColorantFamily::kCMYK;
      break;
    case 5:
      interleavingStyle = InterleavingStyle::kBand;
      colorantFamily = ColorantFamily::kRGB;
      break;
    case 6:
      interleavingStyle = InterleavingStyle::kBand;
      colorantFamily = ColorantFamily::kCMYK;
      break;
    default:
      interleavingStyle = InterleavingStyle::kSingle;
      colorantFamily = ColorantFamily::kCMYK;
      break;
  }
  const bool cmyk = colorantFamily == ColorantFamily::kCMYK;
  // Must be set before CreateColorants, since the loop below indexes the records by positions up
  // to this count.
  channelCount = interleavingStyle == InterleavingStyle::kSingle ? 1 : (cmyk ? 4 : 3);
  if (!CreateColorants()) return false;
  static const char* const kCMYK[] = {"Cyan", "Magenta", "Yellow", "Black"};
  static const char* const kRGB[] = {"Red", "Green", "Blue"};
  for (int32_t l = 0; l < channelCount; ++l) {
    int32_t position = 0;
    int32_t colourSlot = l;
    if (interleavingStyle == InterleavingStyle::kSingle) {
      position = 1;
      const char* n = colorName.c_str();
      colourSlot = 3;
      if (!std::strcmp(n, "Cyan") || !std::strcmp(n, "Red"))
        colourSlot = 0;
      else if (!std::strcmp(n, "Magenta") || !std::strcmp(n, "Green"))
        colourSlot = 1;
      else if (!std::strcmp(n, "Yellow") || !std::strcmp(n, "Blue"))
        colourSlot = 2;
    } else {
      // ColorValues gives, for each colour in the fixed order of the name tables, its 1-based
      // channel, with 0 for a colour that is not there. With 4 1 2 3 on a CMYK page, Cyan goes to
      // record 3 and Magenta to record 0.
      position = colorValues[l];
    }
    if (position == 0) continue;
    if (position < 0 || position > channelCount)
      return Fail(PageErrorCode::kCorrupt,
                  "Raster position (ColorValues) anomaly exists in this Image."),
             false;
    SColorantInfo& record = colorants[static_cast<size_t>(position - 1)];
    const char* name = interleavingStyle == InterleavingStyle::kSingle
                           ? colorName.c_str()
                           : (cmyk ? kCMYK[l] : kRGB[l]);
    if (!record.SetName(name)) return false;
    uint8_t rgb[3] = {0, 0, 0};
    // Slot 3 stays at 0, 0, 0, which is black. For CMYK the primary is inverted into its ink: Cyan
    // starts as 255, 0, 0 and becomes 0, 255, 255.
    if (colourSlot < 3) {
      rgb[colourSlot] = 255;
      if (cmyk)
        for (uint8_t& b : rgb) b = static_cast<uint8_t>(255 - b);
    }
    record.displayColor.red = rgb[0];
    record.displayColor.green = rgb[1];
    record.displayColor.blue = rgb[2];
    record.alternateColor = record.displayColor;
    // The first number must equal the channel count for the rest to be used; a missing key leaves
    // it 0, which never matches. The numbers follow the colour order, not the channel positions,
    // and l + 1 is at most 4, inside the array of 8.
    if (deviceSpecifier[0] == channelCount) record.areaCoverage = deviceSpecifier[l + 1];
  }
  return true;
}

// Fills one record for each channel dictionary found after the cursor. The number after /Channel
// chooses the record, so the dictionaries may come in any order, and a repeated number overwrites
// the earlier entry.
bool CRIPPageBuffer::ParseColorants(const char* cursor) {
  if (!CreateColorants()) return false;
  auto fail = [&](const char* message) {
    Fail(PageErrorCode::kCorrupt, message);
    return false;
  };
  for (int32_t i = 0; i < channelCount; ++i) {
    const int64_t at = FindText(cursor, "/Channel", false);
    if (at < 0) {
      // Fewer dictionaries than channels are accepted as long as there is one; the other records
      // stay as CreateColorants left them.
      if (i > 0) return true;
      return fail("Corrupt Image (parse error: Channel Find).");
    }
    // Each dictionary's keys are looked up inside that dictionary only, so
    // that a key missing from one channel is never taken from the next.
    const char* start = cursor + at;
    const int64_t end = FindDictionaryEnd(start);
    if (end < 0) return fail("Corrupt Image (parse error: Channel End).");
    const std::string dictionary(start, static_cast<size_t>(end));
    const char* d = dictionary.c_str();
    const char* p = d;
    int32_t index = 0;
    if (!ParsePSInteger(p, index)) return fail("Corrupt Image (parse error: Channel Scan).");
    // The index comes from the file and is used on colorants directly, so it must be checked
    // before the first access.
    if (index < 0 || index >= channelCount)
      return fail("Corrupt Image (parse error: Channel Index).");
    // From here p only moves forward, so ColorantName has to stand before sRGBOriginal in the
    // dictionary.
    int64_t k = FindText(p, "/ColorantName", false);
    if (k < 0) return fail("Corrupt Image (parse error: Colorant).");
    p += k;
    const char* name = nullptr;
    if (!ParsePSString(p, name)) return fail("Corrupt Image (parse error: Colorant Scan).");
    if (!colorants[index].SetName(name)) return false;
    k = FindText(p, "/sRGBOriginal", false);
    if (k < 0) return fail("Corrupt Image (parse error: sRGBOriginal Find).");
    p += k;
    k = FindText(p, "[", false);
    if (k < 0) return fail("Corrupt Image (parse error: sRGBOriginal Open).");
    p += k;
    static const char* const kScan[] = {"Corrupt Image (parse error: sRGBOriginal Scan 1).",
                                        "Corrupt Image (parse error: sRGBOriginal Scan 2).",
                                        "Corrupt Image (parse error: sRGBOriginal Scan 3)."};
    double rgb[3] = {};
    for (int c = 0; c < 3; ++c)
      if (!ParsePSReal(p, rgb[c])) return fail(kScan[c]);
    SSeparationColor& colour = colorants[index].displayColor;
    colour.red = UnitToByte(rgb[0]);
    colour.green = UnitToByte(rgb[1]);
    colour.blue = UnitToByte(rgb[2]);
    // Searched from the start of the dictionary copy, not from p, so this optional key may stand
    // before or after the colour.
    k = FindText(d, "/AreaCoverage", false);
    if (k >= 0) {
      const char* q = d + k;
      double coverage = 0;
      if (!ParsePSReal(q, coverage)) return fail("Corrupt Image (parse error: AreaCoverage).");
      colorants[index].areaCoverage = coverage;
    }
    // end counts from start, and the 2 steps over the ">>", so the next search begins behind this
    // dictionary.
    cursor = start + end + 2;
  }
  return true;
}
