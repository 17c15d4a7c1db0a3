// Job files: the variable record against fixtures written independently
// (Python's struct, from the record's table), the fixed description record,
// display names, size texts, equality and list copies.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/JobFiles/FileObject.h"

namespace {

// Each byte takes two hex digits, so "dc05" gives 0xDC, 0x05. Testing i + 1 avoids the wrap that
// size() - 1 would have on an empty string, and leaves out an unpaired last digit.
std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// A file of type 4: name "a", path "b", empty texts.
const char* const kOtherFileHex =
    "07000000020301006100080706050403020104000000000000000000000062000000000002000000000000dc05"
    "0000";
// A page file: page 1200 x 2400 pixels at 600 x 300 per inch.
const char* const kPageFileHex =
    "090000000000000070312e746966002a000000000000001000000003000000020000002f782f70312e74696600"
    "310046726f6e7400416c7400580200002c0100000b0000000c0000000d0000000e000000b004000060090000"
    "08070000b80b00000200000074310074320074330006ffffff";

// Must stay in step with kOtherFileHex. Fields not set here rely on their defaults matching the
// zero bytes there.
CFileObject OtherFile() {
  CFileObject f;
  f.fileNumber = 7;
  f.outputCount = 2;
  f.byte2 = 3;
  f.listFlags = 1;
  f.name = "a";
  f.value64 = 0x0102030405060708ull;
  f.typeWord = 4;
  f.path = "b";
  f.flags = 2;
  f.thousandths = 1500;
  return f;
}

// Several tests below rely on these numbers. The two resolutions differ, so swapping them would
// change the size texts.
CFileObject PageFile() {
  CFileObject f;
  f.fileNumber = 9;
  f.name = "p1.tif";
  f.value64 = 42;
  f.typeWord = 16;
  f.pageNumber = 3;
  f.colour = 2;
  f.path = "/x/p1.tif";
  f.pageText = "1";
  f.pageTitle = "Front";
  f.alternateName = "Alt";
  f.horizontalResolution = 600;
  f.verticalResolution = 300;
  // Gives 11, 12, 13, 14, all different, so a wrong order would show in the bytes 0b, 0c, 0d, 0e.
  for (uint32_t i = 0; i < 4; ++i) f.values[i] = 11 + i;
  f.pageWidth = 1200;
  f.pageHeight = 2400;
  f.mediaWidth = 1800;
  f.mediaHeight = 3000;
  f.flags = 2;
  f.texts[0] = "t1";
  f.texts[1] = "t2";
  f.texts[2] = "t3";
  // A negative value checks the sign: -250 is stored as 06 ff ff ff, little-endian two's
  // complement.
  f.thousandths = -250;
  return f;
}

TEST(FileRecord, WritesAndReadsTheFixturesByteForByte) {
  struct Case {
    const char* what;
    CFileObject file;
    const char* hex;
  };
  const Case cases[] = {{"type 4", OtherFile(), kOtherFileHex},
                        {"page file", PageFile(), kPageFileHex}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> fixture = FromHex(c.hex);
    ASSERT_EQ(c.file.GetRecordSize(), fixture.size());
    // With eight bytes to spare, the returned length must be the record's own size and not the
    // capacity. The spare bytes are dropped before the comparison.
    std::vector<uint8_t> written(fixture.size() + 8, 0xAA);
    EXPECT_EQ(c.file.WriteRecord(written.data(), written.size()), int(fixture.size()));
    written.resize(fixture.size());
    EXPECT_EQ(written, fixture);
    // Only the stated capacity is one byte short; the buffer itself still holds the whole record.
    EXPECT_EQ(c.file.WriteRecord(written.data(), fixture.size() - 1), qoerr::kBufferTooSmall);

    CFileObject read;
    ASSERT_EQ(read.ReadRecord(fixture.data(), fixture.size()), 0);
    EXPECT_EQ(read, c.file);
    // Compared separately because operator== ignores listFlags.
    EXPECT_EQ(read.listFlags, c.file.listFlags);
  }
  // The 47-byte record: path ends at 31, unused 32..35, flags at 36, the
  // empty texts at 40, 41, 42, the value at 43.
  const std::vector<uint8_t> small = FromHex(kOtherFileHex);
  EXPECT_EQ(small.size(), 47u);
  EXPECT_EQ(small[36], 2);
  // Low byte first: 0xDC + 0x05 * 256 = 220 + 1280 = 1500.
  EXPECT_EQ(small[43] | small[44] << 8, 1500);
}

TEST(FileRecord, ARecordCutShortAnywhereIsRefusedAndChangesNothing) {
  for (const char* hex : {kOtherFileHex, kPageFileHex}) {
    const std::vector<uint8_t> fixture = FromHex(hex);
    for (size_t cut = 0; cut < fixture.size(); ++cut) {
      // Exactly `cut` bytes, so that the sanitizer sees any read beyond them.
      std::vector<uint8_t> part(fixture.begin(), fixture.begin() + static_cast<long>(cut));
      // The name lies near the start of the record, so a reader that stored fields as it went
      // would have replaced "kept" by the later cuts.
      CFileObject f = OtherFile();
      f.name = "kept";
      ASSERT_EQ(f.ReadRecord(part.data(), part.size()), qoerr::kInvalidArgument) << cut;
      EXPECT_EQ(f.name, "kept");
    }
  }
}

TEST(FileDescription, RoundTripsWithinItsFieldsAndRoundsTheValue) {
  CFileObject f = PageFile();
  f.typeWord = 16 | 0x80000000u;
  f.thousandths = 12345;
  f.texts[2] = std::string(200, 'x');
  // The 0xEE filling tells bytes left alone from bytes written as zero.
  std::vector<uint8_t> record(CFileObject::kDescriptionSize, 0xEE);
  f.ToFileDescription(record.data());
  EXPECT_EQ(record[792 + 3], 0);     // type without its flags
  EXPECT_EQ(record[520], 0xEE);      // not written
  EXPECT_EQ(record[1052 + 127], 0);  // third text cut and terminated
  CFileObject back;
  back.FromFileDescription(record.data());
  // The number set was 9, but reading a description gives 1, so it does not survive the round
  // trip.
  EXPECT_EQ(back.fileNumber, 1u);
  EXPECT_EQ(back.thousandths, 12000);
  EXPECT_EQ(back.texts[2], std::string(127, 'x'));
  // Puts back the three fields that come back changed, so that the comparison covers the others.
  // The type's high bit needs no such step, as equality ignores it.
  back.fileNumber = f.fileNumber;
  back.thousandths = f.thousandths;
  back.texts[2] = f.texts[2];
  EXPECT_EQ(back, f);
}

TEST(FileDisplay, NamesByStyle) {
  CFileObject page = PageFile();
  page.pageNumber = 7;
  // Copied after pageNumber is set, so style 3 falls back to the name for want of a title, not of
  // a number.
  CFileObject untitled = page;
  untitled.pageTitle = "";
  untitled.alternateName = "";
  CFileObject other = OtherFile();
  struct Case {
    CFileObject* file;
    int style;
    const char* text;
  };
  const Case cases[] = {
      {&page, 0, "Alt"},        {&untitled, 0, "p1.tif"},
      {&page, 1, "p1.tif"},     {&page, 2, "Front"},
      {&untitled, 2, "p1.tif"}, {&page, 3, "7. Front"},
      {&untitled, 3, "p1.tif"}, {&page, 4, "p1.tif (Front)"},
      {&page, 5, "Alt"},        {&untitled, 6, ""},
      {&other, 3, "a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(std::string(c.file->GetDisplayName(c.style)), c.text) << c.style;
}

TEST(FileDisplay, SizeTextsAreEmptyWithoutPixelsOrResolution) {
  CFileObject f = PageFile();  // 2 x 8 inches; media 3 x 10 inches
  // The first argument selects millimetres, the second adds the unit: 2 * 25.4 = 50.8 gives 51, 8
  // * 25.4 = 203.2 gives 203. The literal is split after \xD7 because the hex escape would
  // otherwise take in the digits that follow.
  EXPECT_EQ(std::string(f.GetPageSizeText(true, true)),
            "51\xD7"
            "203mm");
  EXPECT_EQ(std::string(f.GetPageSizeText(false, false)),
            "2.0\xD7"
            "8.0");
  EXPECT_EQ(std::string(f.GetMediaSizeText(false, true)),
            "3.0\xD7"
            "10.0in");
  // Unit 6 counts 72 to the inch: 3 * 72 = 216 and 10 * 72 = 720.
  EXPECT_EQ(std::string(f.GetMediaSizeTextAs(6, 0, false)),
            "216\xD7"
            "720");

  struct Case {
    uint32_t width, height, hres, vres;
  };
  // Each case has a single zero, so each of the four values is shown to empty the text by itself.
  for (const Case& c : {Case{0, 1000, 600, 600}, Case{1000, 0, 600, 600}, Case{1000, 1000, 0, 600},
                        Case{1000, 1000, 600, 0}}) {
    CFileObject z = PageFile();
    z.pageWidth = c.width;
    z.pageHeight = c.height;
    z.horizontalResolution = c.hres;
    z.verticalResolution = c.vres;
    EXPECT_TRUE(z.GetPageSizeText(true, true).empty());
    EXPECT_TRUE(z.GetPageSizeTextAs(2, 2, false).empty());
  }
}

TEST(FileEquality, IgnoresTextCaseTypeFlagsAndLocalFields) {
  const CFileObject base = PageFile();
  CFileObject same = base;
  same.name = "P1.TIF";
  same.typeWord |= 0x80000000u;
  same.listFlags = 1;
  same.localValues[0] = 5;
  EXPECT_EQ(same, base);
  CFileObject differs = base;
  differs.values[3] += 1;
  EXPECT_NE(differs, base);
  differs = base;
  // A trailing space counts as a difference, although letter case does not.
  differs.texts[1] = "t2 ";
  EXPECT_NE(differs, base);

  CFileObject marked = base;
  marked.MarkOutputComplete();
  EXPECT_TRUE(marked.IsFlagBit1Set());
  EXPECT_EQ(marked.outputCount, base.outputCount + 1);
}

TEST(FileList, CopiesAndAppendsOwnedFiles) {
  CFileList two;
  two.AddTail(std::make_unique<CFileObject>(OtherFile()));
  two.AddTail(std::make_unique<CFileObject>(PageFile()));
  CFileList one;
  one.AddTail(std::make_unique<CFileObject>(OtherFile()));
  // Assignment appends instead of replacing: one file plus two makes three.
  one = two;
  ASSERT_EQ(one.GetCount(), 3);
  EXPECT_EQ(*one.GetAt(2), PageFile());
  // The files are copied, not shared, so each list owns its own objects.
  EXPECT_NE(one.GetAt(1), two.GetAt(0));
  const CFileList& same = one;
  // Assigning a list to itself must leave it alone; appending here would give six files.
  one = same;
  EXPECT_EQ(one.GetCount(), 3);
  const CFileList copy(two);
  EXPECT_EQ(copy.GetCount(), 2);
  one.RemoveAll();
  EXPECT_TRUE(one.IsEmpty());
}

}  // namespace
