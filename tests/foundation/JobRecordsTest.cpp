// Job, page and separation records: stored layouts at their exact offsets,
// list handling and the copy rules.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "foundation/JobRecords.h"
#include "foundation/RecordBytes.h"

namespace {

// One expected field of a stored record: offset, width in bytes, and the
// value read little-endian (reals compared through their bit patterns).
struct Field {
  size_t offset;
  size_t width;
  uint64_t value;
};

// Only widths 1, 4 and 8 are handled. Any other width fails the test and yields 0, so a table with
// a 16-bit field needs a new case here first.
uint64_t ReadField(std::span<const uint8_t> bytes, const Field& f) {
  RecordReader r(bytes);
  switch (f.width) {
    case 1:
      return r.U8(f.offset);
    case 4:
      return r.U32(f.offset);
    case 8:
      return r.U64(f.offset);
  }
  ADD_FAILURE() << "bad width";
  return 0;
}

// Lets a real share the integer Field table and makes the comparison exact to the last bit.
uint64_t Bits(double v) {
  return std::bit_cast<uint64_t>(v);
}
// Going through uint32_t keeps the upper half zero: -1 becomes 0xFFFFFFFF. Converted straight to
// uint64_t it would be sign-extended to 64 one bits and could never equal what U32 reads.
uint64_t U(int32_t v) {
  return static_cast<uint32_t>(v);
}

void ExpectFields(std::span<const uint8_t> bytes, std::initializer_list<Field> fields) {
  for (const Field& f : fields) EXPECT_EQ(ReadField(bytes, f), f.value) << "offset " << f.offset;
}

// Every byte that no field claims must be zero (padding, pointer slots).
void ExpectOnlyFieldsSet(std::span<const uint8_t> bytes, std::initializer_list<Field> fields,
                         std::initializer_list<std::pair<size_t, size_t>> texts) {
  // One flag per byte of the record. Fields and texts mark what they cover, and what stays
  // unmarked has to be zero.
  std::vector<bool> claimed(bytes.size(), false);
  for (const Field& f : fields)
    for (size_t i = 0; i < f.width; ++i) claimed[f.offset + i] = true;
  // A text claims its whole field, so the bytes after its terminator are not checked here.
  for (auto [offset, size] : texts)
    for (size_t i = 0; i < size; ++i) claimed[offset + i] = true;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (!claimed[i]) {
      EXPECT_EQ(bytes[i], 0) << "unclaimed byte " << i;
    }
  }
}

// The buffer is larger than the widest text field read here, 128 bytes, so the field's end does
// the cutting and not the buffer.
std::string TextAt(std::span<const uint8_t> bytes, size_t offset, size_t size) {
  char buf[256];
  RecordReader(bytes).Text(offset, size, buf, sizeof buf);
  return buf;
}

// strcpy checks no length, so the colorant passed in must fit colorantName together with its
// terminator.
SSeparationEntry MakeSeparation(double coverage, const char* colorant = "Cyan") {
  SSeparationEntry s;
  s.coverage = coverage;
  std::strcpy(s.colorantName, colorant);
  return s;
}

// The values differ from the defaults that DefaultJobRecord expects, so a field that is not stored
// or not read back shows up. The ids 11 to 15 are all different, which exposes two swapped
// offsets. Other tests count on the two pages inserted at the end.
SJobEntry MakeJob() {
  SJobEntry j;
  j.id = 7;
  j.status = kJobApproved;
  j.copiesSummary = kCopiesMixed;
  j.dotGainState = 1;
  j.dotGainSetId = 11;
  j.toneCurveState = 2;
  j.toneCurveSetId = 12;
  j.inkSetState = 99;
  j.inkSetId = 13;
  j.lightSourceId = 14;
  j.paperColorId = 15;
  j.polarity = 2;
  j.orientation = 5;
  j.newMark = 1;
  j.oldMark = 1;
  j.referenceGeometrySet = 1;
  j.referenceRotation = 270;
  j.referenceMirrored = 1;
  j.referenceWidth = 60000;
  j.referenceHeight = 80000;
  j.SetDeviceName("Platesetter 4");
  j.SetDisplayName("Brochure");
  j.jobNumber = 4711;
  j.open = 1;
  SPageEntry p;
  p.pageNumber = 1;
  j.InsertPage(0, p);
  j.InsertPage(1, p);
  return j;
}

}  // namespace

TEST(RecordBytes, LittleEndianFieldsAndBoundedTexts) {
  std::array<uint8_t, 24> b{};
  RecordWriter w(b);
  w.I32(0, -2);
  w.U16(4, 0x1234);
  w.F64(8, 0.128);
  w.Text(16, 8, "ABCDEFGHIJ");  // longer than the field: cut to 7 and terminated
  // -2 is 0xFFFFFFFE, so the lowest byte, 0xFE, comes first and 0xFF fills the rest.
  EXPECT_EQ(b[0], 0xFE);
  EXPECT_EQ(b[3], 0xFF);
  EXPECT_EQ(b[4], 0x34);
  EXPECT_EQ(b[5], 0x12);
  // The text field covers bytes 16 to 23, and its last byte is kept for the terminator.
  EXPECT_EQ(b[23], 0);
  RecordReader r(b);
  EXPECT_EQ(r.I32(0), -2);
  EXPECT_EQ(r.F64(8), 0.128);
  EXPECT_EQ(TextAt(b, 16, 8), "ABCDEFG");

  // A field without a NUL is cut at the field's end.
  std::memset(b.data() + 16, 'x', 8);
  // All eight characters come back because TextAt's buffer has room for a terminator that the
  // field itself lacks.
  EXPECT_EQ(TextAt(b, 16, 8), "xxxxxxxx");
  char small[4];
  // Here the destination is the tighter limit: four bytes hold three characters and the
  // terminator.
  r.Text(16, 8, small, sizeof small);
  EXPECT_STREQ(small, "xxx");

  // Four bytes from offset 21 would end at 25, one past the 24-byte buffer.
  EXPECT_THROW(r.I32(21), std::out_of_range);
  // The whole field has to lie inside the record: 20 + 8 = 28 is refused although "x" alone would
  // fit.
  EXPECT_THROW(w.Text(20, 8, "x"), std::out_of_range);
}

TEST(JobRecords, JobRecordLayout) {
  SJobEntry j = MakeJob();
  std::array<uint8_t, kJobRecordSize> b;
  // The filler makes skipped bytes visible. ToRecord has to write the zeros in padding itself, or
  // 0xAA would remain and ExpectOnlyFieldsSet would fail.
  b.fill(0xAA);
  j.ToRecord(b);
  std::initializer_list<Field> fields = {
      {0, 4, 7},      {4, 4, 6},      {8, 4, 2},      {12, 4, 1},  {16, 4, 11},  {20, 4, 2},
      {24, 4, 12},    {28, 4, 99},    {32, 4, 13},    {36, 4, 14}, {40, 4, 15},  {44, 4, 2},
      {48, 4, 5},     {52, 1, 1},     {53, 1, 1},     {54, 1, 1},  {56, 4, 270}, {60, 1, 1},
      {64, 4, 60000}, {68, 4, 80000}, {328, 4, 4711}, {332, 4, 2}, {336, 4, 0},  {340, 1, 1},
  };
  ExpectFields(b, fields);
  EXPECT_EQ(TextAt(b, 72, 128), "Platesetter 4");
  EXPECT_EQ(TextAt(b, 200, 128), "Brochure");
  ExpectOnlyFieldsSet(b, fields, {{72, 128}, {200, 128}});

  SJobEntry back;
  // Reading into a job that already has a page shows that FromRecord empties the list.
  back.InsertPage(0, SPageEntry());
  // Starts at a value the record does not hold, so the 2 checked below must come from FromRecord.
  int32_t pages = -1;
  ASSERT_TRUE(back.FromRecord(b, pages));
  EXPECT_EQ(pages, 2);
  EXPECT_EQ(back.GetPageCount(), 0);  // the stored list reference means nothing
  std::array<uint8_t, kJobRecordSize> again;
  // The job read back has no pages, so the original is emptied too. Otherwise the counts at offset
  // 332 would be 2 and 0 and the whole-record comparison could not succeed.
  j.RemovePage(1);
  j.RemovePage(0);
  back.ToRecord(again);
  j.ToRecord(b);
  EXPECT_EQ(again, b);
}

TEST(JobRecords, DefaultJobRecord) {
  SJobEntry j;
  std::array<uint8_t, kJobRecordSize> b;
  j.ToRecord(b);
  // Ids without a value are stored as -1, not 0. Status 4 and copies summary 3 are defaults other
  // than zero as well, so a zero-filled record is not the same as a default one.
  ExpectFields(b, {{0, 4, U(-1)},
                   {4, 4, 4},
                   {8, 4, 3},
                   {12, 4, 0},
                   {16, 4, U(-1)},
                   {20, 4, 0},
                   {24, 4, U(-1)},
                   {28, 4, 0},
                   {32, 4, U(-1)},
                   {36, 4, U(-1)},
                   {40, 4, U(-1)},
                   {44, 4, 0},
                   {48, 4, U(-1)},
                   {328, 4, U(-1)},
                   {332, 4, 0}});
}

TEST(JobRecords, PageRecordLayout) {
  SPageEntry p;
  p.id = 3;
  // Negative ids must survive storage. -9 is the form MarkStale gives a thumbnail id, and ~5 below
  // is -6.
  p.thumbnailId = -9;
  p.thumbnailSeparationCount = 4;
  p.compositeId = ~5;
  p.compositeSeparationCount = 4;
  p.copiesSummary = kCopiesAll;
  p.pageNumber = 12;
  p.SetSideLabel("Back");
  p.backSide = 1;
  p.horizontalResolution = 2400.0;
  p.verticalResolution = 1200.5;
  p.width = 60000;
  p.height = 80000;
  p.bandHeight = 64;
  p.derived = 1;
  p.rotation = 90;
  p.mirrored = 1;
  p.rasterDepth = 8;
  p.interleaving = 4;
  p.channelsInFile = 1;
  p.separationsInHeader = 4;
  p.derivationKind = 1;
  // This value has to come back bit for bit. It lies just past the end of the 116-byte older
  // record, which therefore has no such field.
  p.reserved116 = 0xDEADBEEF;
  p.listMark = 1;
  p.shown = 1;
  p.InsertSeparation(0, MakeSeparation(10));
  p.InsertSeparation(1, MakeSeparation(20));
  p.InsertSeparation(2, MakeSeparation(30));

  std::array<uint8_t, kPageRecordSize> b;
  // As for jobs, the filler shows up any padding byte that ToRecord fails to clear.
  b.fill(0xAA);
  p.ToRecord(b);
  std::initializer_list<Field> fields = {
      {0, 4, 3},
      {4, 4, U(-9)},
      {8, 4, 4},
      {12, 4, U(~5)},
      {16, 4, 4},
      {20, 4, 1},
      {24, 4, 12},
      {44, 1, 1},
      {48, 8, Bits(2400.0)},
      {56, 8, Bits(1200.5)},
      {64, 4, 60000},
      {68, 4, 80000},
      {72, 4, 64},
      {76, 1, 1},
      {80, 4, 90},
      {84, 1, 1},
      {88, 4, 8},
      {92, 4, 4},
      {96, 4, 1},
      {100, 4, 4},
      {104, 4, 3},
      {108, 4, 0},
      {112, 4, 1},
      {116, 4, 0xDEADBEEF},
      {120, 1, 1},
      {121, 1, 1},
  };
  ExpectFields(b, fields);
  EXPECT_EQ(TextAt(b, 28, 16), "Back");
  ExpectOnlyFieldsSet(b, fields, {{28, 16}});

  SPageEntry back;
  int32_t count = -1;
  ASSERT_TRUE(back.FromRecord(b, count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(back.GetSeparationCount(), 0);
  EXPECT_EQ(back.DisplayWidth(), 80000);  // kind 1 turned by 90 degrees
  EXPECT_EQ(back.DisplayHeight(), 60000);
  while (p.GetSeparationCount() > 0) p.RemoveSeparation(0);
  // With its separations removed, p stores a count of 0 just as back does, so the two records can
  // be compared byte by byte.
  std::array<uint8_t, kPageRecordSize> again;
  back.ToRecord(again);
  p.ToRecord(b);
  EXPECT_EQ(again, b);
}

TEST(JobRecords, OldPageRecordConverts) {
  // A 116-byte record of the older layout, made by hand.
  std::array<uint8_t, kOldPageRecordSize> old{};
  // The fields written up to offset 104 sit where the current page layout has them. The two marks
  // differ: they are at 112 and 113 here but at 120 and 121 in the current record.
  RecordWriter w(old);
  w.I32(0, 5);
  w.I32(4, 17);
  w.I32(12, 3);
  w.I32(20, 0);
  w.I32(24, 2);
  w.Text(28, 16, "Front");
  w.F64(48, 1270.0);
  w.F64(56, 1270.0);
  w.I32(64, 1000);
  w.I32(68, 2000);
  w.I32(72, 32);
  w.I32(88, 1);
  w.I32(92, 1);
  w.I32(96, 1);
  w.I32(104, 4);
  w.U32(108, 0x12345678);  // an old pointer: ignored
  w.U8(112, 1);            // list mark
  w.U8(113, 1);            // shown

  SPageEntry p;
  // Preset so that the conversion has to clear it. In the current layout this field is at offset
  // 112, where the old record keeps its list mark, so copying that position across would give a
  // wrong kind.
  p.derivationKind = 2;
  int32_t count = -1;
  ASSERT_TRUE(p.ConvertOldRecord(old, count));
  EXPECT_EQ(count, 4);
  EXPECT_EQ(p.id, 5);
  EXPECT_EQ(p.thumbnailId, 17);
  EXPECT_EQ(p.compositeId, 3);
  EXPECT_EQ(p.copiesSummary, 0);
  EXPECT_EQ(p.pageNumber, 2);
  EXPECT_STREQ(p.sideLabel, "Front");
  EXPECT_EQ(p.horizontalResolution, 1270.0);
  EXPECT_EQ(p.width, 1000);
  EXPECT_EQ(p.height, 2000);
  EXPECT_EQ(p.bandHeight, 32);
  EXPECT_EQ(p.rasterDepth, 1);
  EXPECT_EQ(p.listMark, 1);
  EXPECT_EQ(p.shown, 1);
  EXPECT_EQ(p.derivationKind, 0);
  // The stored 4 is reported only through count. Conversion creates no separations.
  EXPECT_EQ(p.GetSeparationCount(), 0);
}

TEST(JobRecords, StoredCountsAreRangeChecked) {
  std::array<uint8_t, kJobRecordSize> job{};
  std::array<uint8_t, kPageRecordSize> page{};
  std::array<uint8_t, kOldPageRecordSize> old{};
  // The bad counts are the first value below the range, the first above it and the most negative
  // integer.
  for (int32_t bad : {-1, kMaxStoredChildCount + 1, INT32_MIN}) {
    // The child count is at offset 332 in a job and at 104 in both page layouts.
    RecordWriter(job).I32(332, bad);
    RecordWriter(page).I32(104, bad);
    RecordWriter(old).I32(104, bad);
    // The job's two pages, the page number 9 and the count 77 are there to be left alone. A reader
    // must therefore check the stored count before it changes the record or the output argument.
    SJobEntry j = MakeJob();
    SPageEntry p;
    p.pageNumber = 9;
    int32_t count = 77;
    EXPECT_FALSE(j.FromRecord(job, count));
    EXPECT_FALSE(p.FromRecord(page, count));
    EXPECT_FALSE(p.ConvertOldRecord(old, count));
    EXPECT_EQ(count, 77);
    EXPECT_EQ(j.GetPageCount(), 2);  // unchanged
    EXPECT_EQ(p.pageNumber, 9);
  }
}

TEST(JobRecords, UnterminatedStoredTextsAreBounded) {
  std::array<uint8_t, kJobRecordSize> job{};
  // 72 + 256 = 328, so both 128-byte names are filled with no terminator between them. A reader
  // that looked only for a NUL would run from the first name into the second and beyond.
  std::memset(job.data() + 72, 'D', 256);  // both names fill their fields
  SJobEntry j;
  int32_t count;
  ASSERT_TRUE(j.FromRecord(job, count));
  // One of the 128 bytes goes to the terminator that the stored text lacks.
  EXPECT_EQ(std::strlen(j.deviceName), 127u);
  EXPECT_EQ(std::strlen(j.displayName), 127u);

  std::array<uint8_t, kSeparationRecordSize> sep{};
  // Both texts are filled right up to the next field: 20 + 128 = 148 and 161 + 64 = 225.
  std::memset(sep.data() + 20, 'P', 128);
  std::memset(sep.data() + 161, 'C', 64);
  SSeparationEntry s;
  s.FromRecord(sep);
  EXPECT_EQ(std::strlen(s.path), 127u);
  EXPECT_EQ(std::strlen(s.colorantName), 63u);
}

TEST(JobRecords, SeparationRecordLayout) {
  SSeparationEntry s;
  s.id = 21;
  // Date and size both need more than 32 bits, so losing the upper half would be noticed. They are
  // stored at offsets 4 and 12, which are not multiples of eight.
  s.fileDate = 0x0000000123456789ULL;
  s.fileSize = 0x0000000200000001LL;
  std::strcpy(s.path, "Setup A:job_0001.pgb");
  s.compression = 3;
  s.indexInFile = 2;
  s.copiesFlag = 1;
  s.separationMark = 1;
  std::strcpy(s.colorantName, "PANTONE 185 C");
  s.displayColor[0] = 200;
  s.displayColor[1] = 16;
  s.displayColor[2] = 46;
  // Stored as 1 at offset 229, like loaded at 242. The clearing of both happens in FromRecord, not
  // when the record is written.
  s.colorChanged = 1;
  s.operationMark = 1;
  s.coverage = 37.5;
  s.selected = 1;
  s.reducedCopies = 1;
  s.loaded = 1;

  std::array<uint8_t, kSeparationRecordSize> b;
  b.fill(0xAA);
  s.ToRecord(b);
  std::initializer_list<Field> fields = {
      {0, 4, 21},
      {4, 8, 0x0000000123456789ULL},
      {12, 8, 0x0000000200000001ULL},
      {148, 4, 3},
      {152, 4, 2},
      {156, 4, 1},
      {160, 1, 1},
      {225, 1, 200},
      {226, 1, 16},
      {227, 1, 46},
      {228, 1, 0},
      {229, 1, 1},
      {230, 1, 1},
      {232, 8, Bits(37.5)},
      {240, 1, 1},
      {241, 1, 1},
      {242, 1, 1},
  };
  ExpectFields(b, fields);
  EXPECT_EQ(TextAt(b, 20, 128), "Setup A:job_0001.pgb");
  EXPECT_EQ(TextAt(b, 161, 64), "PANTONE 185 C");
  ExpectOnlyFieldsSet(b, fields, {{20, 128}, {161, 64}});

  SSeparationEntry back;
  back.FromRecord(b);
  EXPECT_EQ(back.fileDate, s.fileDate);
  EXPECT_EQ(back.fileSize, s.fileSize);
  EXPECT_STREQ(back.path, s.path);
  EXPECT_STREQ(back.colorantName, s.colorantName);
  EXPECT_EQ(back.coverage, 37.5);
  EXPECT_EQ(back.colorChanged, 0);  // session state, cleared on reading
  EXPECT_EQ(back.loaded, 0);
  EXPECT_EQ(back.operationMark, 1);

  SSeparationEntry fresh;
  EXPECT_EQ(fresh.id, -1);
  EXPECT_EQ(fresh.fileSize, -1);
  EXPECT_EQ(fresh.copiesFlag, 3);
  // A coverage of -1 stands apart from a real 0: in PolarityDetection a page with a -1 gives
  // polarity 0, while a page with a single 0 gives 1.
  EXPECT_EQ(fresh.coverage, -1.0);
}

TEST(JobRecords, OutOfRangeLookupsGiveTheEmptyRecord) {
  SJobEntry empty;
  SJobEntry j = MakeJob();
  // Covers an empty list, an index below zero and the first index past MakeJob's two pages.
  for (const SPageEntry* p : {&empty.GetPage(0), &j.GetPage(-1), &j.GetPage(2)}) {
    EXPECT_EQ(p->id, -1);
    EXPECT_EQ(p->pageNumber, -1);
    EXPECT_EQ(p->GetSeparationCount(), 0);
    // The empty page answers lookups in the same way, so a chained GetPage(i).GetSeparation(k)
    // still ends at an empty record.
    EXPECT_EQ(p->GetSeparation(0).id, -1);
  }
}

TEST(JobRecords, InsertAndRemoveKeepOrder) {
  SJobEntry j;
  SPageEntry p;
  // The same p is reused with a new number each time, which works because the list keeps its own
  // copy.
  for (int32_t n : {1, 2, 3}) {
    p.pageNumber = n;
    EXPECT_TRUE(j.InsertPage(j.GetPageCount(), p));  // index = count appends
  }
  p.pageNumber = 99;
  EXPECT_FALSE(j.InsertPage(4, p));  // count + 1
  EXPECT_FALSE(j.InsertPage(-1, p));
  EXPECT_FALSE(j.RemovePage(3));
  EXPECT_TRUE(j.InsertPage(0, p));
  EXPECT_EQ(j.GetPage(0).pageNumber, 99);
  EXPECT_TRUE(j.RemovePage(0));
  // Later pages move down after a removal. The list 99, 1, 2, 3 becomes 1, 2, 3, so index 1 is now
  // page 2, and removing it leaves 1 and 3.
  EXPECT_TRUE(j.RemovePage(1));
  ASSERT_EQ(j.GetPageCount(), 2);
  EXPECT_EQ(j.GetPage(0).pageNumber, 1);
  EXPECT_EQ(j.GetPage(1).pageNumber, 3);
  EXPECT_TRUE(j.RemovePage(0));
  EXPECT_TRUE(j.RemovePage(0));
  EXPECT_EQ(j.GetPageCount(), 0);
  EXPECT_FALSE(j.RemovePage(0));

  SPageEntry page;
  EXPECT_TRUE(page.InsertSeparation(0, MakeSeparation(1, "Black")));
  // Inserting at 0 moves Black to index 1.
  EXPECT_TRUE(page.InsertSeparation(0, MakeSeparation(2, "Cyan")));
  // With two separations the highest index accepted is 2, which appends.
  EXPECT_FALSE(page.InsertSeparation(3, MakeSeparation(3)));
  EXPECT_STREQ(page.GetSeparation(0).colorantName, "Cyan");
  EXPECT_STREQ(page.GetSeparation(1).colorantName, "Black");
  EXPECT_TRUE(page.RemoveSeparation(1));
  // Only index 0 is left, so the same call now fails.
  EXPECT_FALSE(page.RemoveSeparation(1));
  EXPECT_EQ(page.GetSeparationCount(), 1);
}

TEST(JobRecords, NameLimits) {
  SJobEntry j;
  // The setters take at most 126 characters, one fewer than the 127 that can come out of a stored
  // 128-byte field. A refused name leaves the earlier one in place.
  std::string n126(126, 'n'), n127(127, 'n');
  EXPECT_TRUE(j.SetDisplayName(n126.c_str()));
  EXPECT_EQ(std::string(j.displayName), n126);
  EXPECT_FALSE(j.SetDisplayName(n127.c_str()));
  EXPECT_EQ(std::string(j.displayName), n126);
  EXPECT_TRUE(j.SetDeviceName(n126.c_str()));
  EXPECT_FALSE(j.SetDeviceName(n127.c_str()));

  SPageEntry p;
  // The side label follows the same pattern: its stored field has 16 bytes, 14 characters are
  // accepted and 15 are refused.
  EXPECT_TRUE(p.SetSideLabel("12345678901234"));
  EXPECT_FALSE(p.SetSideLabel("123456789012345"));
  EXPECT_STREQ(p.sideLabel, "12345678901234");
}

TEST(JobRecords, DeepCopyAndOverlongNames) {
  SJobEntry source = MakeJob();
  SPageEntry& page = source.GetPage(0);
  page.InsertSeparation(0, MakeSeparation(42, "Yellow"));
  // Made too long behind the setter's back, as a damaged record could be.
  std::memset(source.displayName, 'x', 127);
  // Properly terminated, but at 127 characters one more than the setter accepts.
  source.displayName[127] = '\0';

  SJobEntry target;
  target.SetDisplayName("Keep me");
  target.CopyFrom(source);
  // Only the over-long name is skipped. The device name, the numbers and the pages are still
  // copied.
  EXPECT_STREQ(target.displayName, "Keep me");
  EXPECT_STREQ(target.deviceName, "Platesetter 4");
  EXPECT_EQ(target.jobNumber, 4711);
  EXPECT_EQ(target.orientation, 5);
  EXPECT_EQ(target.referenceHeight, 80000);
  ASSERT_EQ(target.GetPageCount(), 2);
  ASSERT_EQ(target.GetPage(0).GetSeparationCount(), 1);
  // A deep copy: changing the source leaves the copy alone.
  source.GetPage(0).GetSeparation(0).coverage = 1;
  EXPECT_EQ(target.GetPage(0).GetSeparation(0).coverage, 42);

  SJobEntry constructed(source);
  // The copy constructor applies the same limit, but a new job has no earlier name to keep, so the
  // name stays empty.
  EXPECT_STREQ(constructed.displayName, "");
  EXPECT_EQ(constructed.GetPageCount(), 2);

  // Without care for this case, emptying the target's list before copying would also empty the
  // source.
  target.CopyFrom(target);  // self-assignment changes nothing
  EXPECT_EQ(target.GetPageCount(), 2);

  // Page assignment leaves the rebuild scratch alone.
  SPageEntry a, b;
  a.thumbnailSeparationCount = 5;
  a.pageNumber = 8;
  b.thumbnailSeparationCount = 6;
  b = a;
  EXPECT_EQ(b.pageNumber, 8);
  // Assignment is not a full copy: b keeps its own 6 while pageNumber is taken from a.
  EXPECT_EQ(b.thumbnailSeparationCount, 6);

  // A separation keeps its own path when the source's is over-long.
  SSeparationEntry s1, s2;
  std::strcpy(s2.path, "mine");
  std::memset(s1.path, 'p', 127);
  s1.indexInFile = 4;
  s2.Assign(s1);
  // Like the names of a job, a path of 127 characters is refused while the other fields still come
  // across.
  EXPECT_STREQ(s2.path, "mine");
  EXPECT_EQ(s2.indexInFile, 4);
}

TEST(JobRecords, PolarityDetection) {
  struct Case {
    std::vector<double> coverages;
    int32_t polarity;
  };
  // Both coverages above 50 give 2. The pair 60 and 40, whose average is exactly 50, gives 1, and
  // so does a lone 50. A single -1 makes the result 0, whatever the other value, and a page
  // without separations gives 2.
  for (const Case& c : std::initializer_list<Case>{
           {{60, 60}, 2}, {{60, 40}, 1}, {{60, -1}, 0}, {{}, 2}, {{50}, 1}, {{0}, 1}}) {
    SPageEntry p;
    for (double v : c.coverages) p.InsertSeparation(p.GetSeparationCount(), MakeSeparation(v));
    EXPECT_EQ(SJobEntry::DetectPolarity(p), c.polarity) << c.coverages.size();
  }
}

TEST(JobRecords, StaleMarksAndCopiesSummary) {
  SPageEntry p;
  p.thumbnailId = 4;
  p.compositeId = 9;
  p.MarkStale();
  // The thumbnail id is negated and so keeps its number, while the composite id is dropped to 0.
  EXPECT_EQ(p.thumbnailId, -4);
  EXPECT_EQ(p.compositeId, 0);
  p.MarkStale();
  // Marking twice must not turn -4 back into 4.
  EXPECT_EQ(p.thumbnailId, -4);

  // Unknown is the neutral start of a fold and takes on the next value. Equal values stay as they
  // are, and differing ones become mixed.
  EXPECT_EQ(FoldCopiesSummary(kCopiesUnknown, kCopiesAll), kCopiesAll);
  EXPECT_EQ(FoldCopiesSummary(kCopiesAll, kCopiesAll), kCopiesAll);
  EXPECT_EQ(FoldCopiesSummary(kCopiesAll, kCopiesNone), kCopiesMixed);
}

TEST(JobRecords, JobFolderForEachStatus) {
  const struct {
    int32_t status;
    const char* folder;  // null: none
  } cases[] = {{kJobActiveInRIP, "Vol:In:"},
               {kJobInInputFolder, "Vol:In:"},
               {kJobMediaSaving, "Vol:In:MediaSavingDir:"},
               {kJobHeld, "Vol:In:TVDHold:"},
               {kJobNoStatus, nullptr},
               {kJobOutput, "Vol:In:"},
               {kJobApproved, "Vol:In:TVDApproved:"},
               {kJobRejected, "Vol:In:TVDRejected:"},
               {8, nullptr},
               {-1, nullptr}};
  // A base folder stored without its ":" is the same folder: its jobs'
  // folders lie inside it, not beside it ("Vol:InTVDHold:").
  for (const char* base : {"Vol:In:", "Vol:In"}) {
    for (const auto& c : cases) {
      // Set before each call to show that a status without a folder leaves the output string
      // untouched.
      std::string folder = "unchanged";
      EXPECT_EQ(JobFolderForKind(c.status, base, folder), c.folder != nullptr) << c.status;
      EXPECT_EQ(folder, c.folder ? c.folder : "unchanged") << base << " " << c.status;
    }
  }
  std::string folder = "unchanged";
  // An empty base is refused even for a status that has a folder.
  EXPECT_FALSE(JobFolderForKind(kJobHeld, "", folder));
  EXPECT_EQ(folder, "unchanged");
}
