// Inputs of every kind: defaults, stored records and their older layouts,
// the checks and their messages, state folders and folder completion.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/RecordBytes.h"
#include "inputs/Connections.h"
#include "inputs/OldConnections.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"

namespace {

// Exercises input connections in two ways: as byte records and against real folders. The record
// tests turn an object into bytes with RecordOf, change or inspect bytes at fixed offsets, load
// them into another object and compare the fields or the verdict of IsValid. Older layouts are
// built by hand and passed to the converters. The folder tests share a fixture that makes a small
// folder tree and collects the message boxes, so that the wording and the number of warnings can
// be compared.
std::vector<uint8_t> RecordOf(const CConnection& input) {
  // The 0xAA fill makes a byte that ToRecord leaves alone show up as 170 instead of passing for a
  // zero. The size must not be negative: -1 would turn into the largest size_t.
  std::vector<uint8_t> bytes(static_cast<size_t>(input.GetRecordSize()), 0xAA);
  input.ToRecord(bytes);
  return bytes;
}

// Takes each kind from the factory, checks its record at fixed offsets, then loads that record
// into a second object and stores it again.
TEST(Connection, DefaultsOfEveryKindStoreAndReadBack) {
  struct Case {
    InputKind kind;
    const char* name;
    int32_t size;
    // The first four bytes of the record. The upper half holds two letters and the lower half a
    // version: 0x54430005 is 'T', 'C' and 5. RIP and RAS share the letters 'R' and 'C', so there
    // the low half alone tells them apart, 3 against 1.
    uint32_t tag;
    uint8_t scanSub;
  } cases[] = {
      {InputKind::kRIP, "VTPGB", 656, 0x52430003, 1},
      {InputKind::kTIFF, "VTTIFF", 896, 0x54430005, 0},
      {InputKind::kRAS, "VTRAS", 880, 0x52430001, 0},
      {InputKind::kLEN, "VTLEN", 884, 0x4C430001, 0},
      {InputKind::kPDI, "VTPDI", 884, 0x50430001, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto input = NewConnectionOfKind(c.kind);
    // The factory can answer null, as it does for kEmpty below, and the following lines
    // dereference the pointer.
    ASSERT_TRUE(input);
    EXPECT_EQ(input->GetKind(), c.kind);
    EXPECT_STREQ(input->GetKindName(), c.name);
    EXPECT_EQ(input->GetRecordSize(), c.size);
    EXPECT_TRUE(input->IsValid());
    const auto bytes = RecordOf(*input);
    const RecordReader r(bytes);
    EXPECT_EQ(r.U32(0), c.tag);
    EXPECT_EQ(r.I32(4), -1);
    EXPECT_EQ(r.I32(12), -1);
    EXPECT_EQ(ReadTextField(bytes, 48, 32), "Back");
    EXPECT_EQ(r.U8(592), c.scanSub);
    EXPECT_EQ(r.U8(598), 0);  // padding written as zero
    EXPECT_EQ(r.I32(612), 5);

    auto back = input->NewConnection();
    back->FromRecord(bytes);
    EXPECT_TRUE(back->IsValid());
    // Comparing whole records also covers the stored bytes that have no expectation of their own
    // above.
    EXPECT_EQ(RecordOf(*back), bytes);
    EXPECT_EQ(RecordOf(*input->Clone()), bytes);
  }
  // Kind-specific defaults at their offsets.
  const auto rip = RecordOf(CRIPConnection());
  EXPECT_EQ(RecordReader(rip).I32(616), 28008);
  const auto tiff = RecordOf(CTIFFConnection());
  EXPECT_EQ(RecordReader(tiff).I32(880), -2);
  EXPECT_EQ(ReadTextField(tiff, 888, 5), "TIFF");
  EXPECT_EQ(NewConnectionOfKind(InputKind::kEmpty), nullptr);
  // The factory gives null for the empty kind, yet the null class can be made directly. Its record
  // size of -1 means there is no record, so it must not be handed to RecordOf.
  CNULLConnection none;
  EXPECT_EQ(none.GetRecordSize(), -1);
  EXPECT_TRUE(none.IsValid());
  EXPECT_EQ(none.Clone(), nullptr);
}

// Stores and reloads a filled RIP input first. The table then damages copies of that valid record,
// so the verdict of IsValid depends on the one edit.
TEST(Connection, FieldsRoundTripAndBoundsOfIsValid) {
  CRIPConnection rip;
  rip.connectionId = 0x1A2B;
  rip.SetName("RIP One");
  rip.SetFolder("Disk:PGB:");
  rip.SetHost("192.168.1.20");
  rip.port = 65535;  // loads, though Validate refuses it
  rip.currentMark = 1;
  rip.pageUnit = 4;
  CRIPConnection back;
  back.FromRecord(RecordOf(rip));
  EXPECT_EQ(back.connectionId, 0x1A2B);
  EXPECT_EQ(back.name, "RIP One");
  EXPECT_EQ(back.host, "192.168.1.20");
  EXPECT_EQ(back.port, 65535);
  EXPECT_TRUE(back.IsValid());

  using Edit = std::function<void(std::vector<uint8_t>&)>;
  // Text fields need room for a closing zero: the name has bytes 16 to 47, so 31 characters load
  // and 32 do not. Numbers are stored low byte first, so changing one byte is enough: setting byte
  // 0 to 1 turns the tag 0x52430003 into 0x52430001, the one RAS uses.
  struct Case {
    const char* what;
    Edit edit;
    bool valid;
  } cases[] = {
      {"name fills its field without a NUL", [](auto& b) { std::fill_n(&b[16], 32, 'N'); }, false},
      {"31-character name", [](auto& b) { std::fill_n(&b[16], 31, 'N'), b[47] = 0; }, true},
      {"host fills its field", [](auto& b) { std::fill_n(&b[620], 32, 'h'); }, false},
      {"folder fills its field", [](auto& b) { std::fill_n(&b[80], 256, 'f'); }, false},
      {"resolution unit 2", [](auto& b) { b[604] = 2; }, false},
      {"screen unit 3", [](auto& b) { b[608] = 3; }, true},
      {"page unit 5", [](auto& b) { b[600] = 5; }, false},
      {"colour unit 4", [](auto& b) { b[612] = 4; }, false},
      {"colour unit 6", [](auto& b) { b[612] = 6; }, true},
      {"RAS tag", [](auto& b) { b[0] = 1; }, false},
  };
  for (const Case& c : cases) {
    // A fresh record for each row keeps the edits from adding up.
    auto bytes = RecordOf(rip);
    c.edit(bytes);
    CRIPConnection input;
    input.FromRecord(bytes);
    EXPECT_EQ(input.IsValid(), c.valid) << c.what;
  }

  // One object serves all rows, so the loop has to set all four fields each time or a bad value
  // would leak into the next row.
  CTIFFConnection tiff;
  struct TiffCase {
    int32_t filter, jobTag, stable;
    // The field has five bytes including the closing zero, so "TIFF" fits and "TIFFX" is one
    // character too long.
    const char* extension;
    bool valid;
  } tiffCases[] = {{-1, 0, 0, "TIFF", true},  {-2, 0, 0, "TIF", true},   {-3, 0, 0, "TIFF", false},
                   {0, -1, 0, "TIFF", false}, {0, 0, -1, "TIFF", false}, {0, 0, 0, "TIFFX", false}};
  for (const TiffCase& c : tiffCases) {
    tiff.filter = c.filter;
    tiff.jobNameTag = c.jobTag;
    tiff.stableTime = c.stable;
    tiff.extraExtension = c.extension;
    EXPECT_EQ(tiff.IsValid(), c.valid) << c.filter << " " << c.jobTag << " " << c.extension;
  }
  // An extension that fills its five bytes does not load as a valid input.
  tiff.extraExtension = "TIFF";
  // The last row left filter, tag and stable time at 0, all accepted values. With the extension
  // restored, the record is valid until the five bytes at 888 are overwritten.
  auto bytes = RecordOf(tiff);
  std::fill_n(&bytes[888], 5, 'X');
  CTIFFConnection read;
  read.FromRecord(bytes);
  EXPECT_FALSE(read.IsValid());
  // LEN and PDI records are told apart by their tags.
  CPDIConnection pdi;
  // Both kinds have records of 884 bytes, so the length cannot tell them apart. Loading brings in
  // the tag 0x4C430001, and IsValid refuses it where 0x50430001 belongs.
  pdi.FromRecord(RecordOf(CLENConnection()));
  EXPECT_FALSE(pdi.IsValid());
}

// Builds one record per older layout and converts it. The target objects are reused between
// layouts on purpose useful for the checks: a field that a layout lacks must return to its default
// rather than keep the value of the previous conversion.
TEST(Connection, OlderRecordsConvert) {
  // Writes the head that these older layouts share and leaves the rest zero. The folder starts at
  // 48 and takes 256 bytes, so the fields that differ by layout begin at 304. Callers then set
  // those bytes themselves.
  auto oldRecord = [](size_t size, uint32_t tag) {
    std::vector<uint8_t> b(size, 0);
    RecordWriter w(b);
    w.U32(0, tag);
    w.I32(4, 3);    // current job index
    w.I32(8, 7);    // popup font
    w.I32(12, 99);  // id, never taken
    w.Text(16, 32, "Old");
    w.Text(48, 256, "Disk:In:");
    return b;
  };
  // RIP 616 bytes: the port comes along.
  std::vector<uint8_t> b21 = oldRecord(616, 0x52430002);
  // The count includes the closing zero: 12 characters and one more byte. The other copies below
  // count the same way.
  std::memcpy(&b21[304], "Disk:Backup:", 13);
  b21[561] = 1;  // backup on
  b21[562] = 1;  // current mark
  b21[564] = 3;  // page unit mm
  // Resolution and screen unit get different values, 1 and 3, so that mixing up the two offsets
  // would show.
  b21[568] = 1;
  b21[572] = 3;
  // Low byte first: 0x30 * 256 + 0x39 = 12288 + 57 = 12345.
  b21[576] = 0x39, b21[577] = 0x30;  // port 12345
  std::memcpy(&b21[580], "rip.local", 10);
  CRIPConnection rip;
  // Set beforehand to see that converting clears it, since the expectation below is 0.
  rip.localRIP = 1;
  ASSERT_TRUE(ConvertOldRIPRecord(b21, rip));
  EXPECT_EQ(rip.port, 12345);
  EXPECT_EQ(rip.host, "rip.local");
  EXPECT_EQ(rip.name, "Old");
  EXPECT_EQ(rip.folder, "Disk:In:");
  EXPECT_EQ(rip.backupFolder, "Disk:Backup:");
  EXPECT_EQ(rip.currentJobIndex, 3);
  EXPECT_EQ(rip.jobPopupFont, 7);
  // The record holds 99 at offset 12, but the result keeps the default of -1.
  EXPECT_EQ(rip.connectionId, -1);
  EXPECT_EQ(rip.backupOn, 1);
  EXPECT_EQ(rip.currentMark, 1);
  EXPECT_EQ(rip.localRIP, 0);
  EXPECT_EQ(rip.pageUnit, 3);
  EXPECT_EQ(rip.resolutionUnit, 1);
  EXPECT_EQ(rip.screenUnit, 3);
  // The converted object carries the current tag, not the 0x52430002 it was read from; IsValid
  // depends on that.
  EXPECT_EQ(rip.recordTag, kRIPConnectionTag);
  EXPECT_TRUE(rip.IsValid());

  // 612 bytes: host at 576, the port keeps its default.
  auto b20 = oldRecord(612, 0);
  std::memcpy(&b20[576], "host20", 7);
  ASSERT_TRUE(ConvertOldRIPRecord(b20, rip));
  // The same object held 12345 after the conversion before, so this also shows that the port is
  // reset.
  EXPECT_EQ(rip.port, 28008);
  EXPECT_EQ(rip.host, "host20");
  EXPECT_EQ(rip.backupOn, 0);
  // 348 bytes: the units follow a page unit of 0, 1 or 3 only.
  for (auto [page, follows] : {std::pair{1, true}, std::pair{2, false}}) {
    // Page unit 1 gives units of 1. Page unit 2 must then give 0, which also proves that the 1
    // from the first round does not linger.
    auto b15 = oldRecord(348, 0);
    b15[308] = static_cast<uint8_t>(page);
    std::memcpy(&b15[312], "h15", 4);
    ASSERT_TRUE(ConvertOldRIPRecord(b15, rip));
    EXPECT_EQ(rip.host, "h15");
    EXPECT_EQ(rip.resolutionUnit, follows ? page : 0);
    EXPECT_EQ(rip.screenUnit, follows ? page : 0);
  }
  // The first layout: host at 304, mark at 337, page unit at 340.
  auto first = oldRecord(344, 0);
  std::memcpy(&first[304], "first", 6);
  first[337] = 1;
  first[340] = 1;
  ASSERT_TRUE(ConvertOldRIPRecord(first, rip));
  EXPECT_EQ(rip.host, "first");
  EXPECT_EQ(rip.currentMark, 1);
  EXPECT_EQ(rip.pageUnit, 1);
  // Unlike the 348-byte layout, a page unit of 1 is not passed on to the resolution unit here.
  EXPECT_EQ(rip.resolutionUnit, 0);
  // 656 bytes is the current RIP size, and the converter accepts older sizes only.
  EXPECT_FALSE(ConvertOldRIPRecord(std::vector<uint8_t>(656), rip));

  // TIFF 888 bytes: version 4 has the current places, version 3 has filter
  // and stable time swapped.
  for (uint16_t version : {4, 3}) {
    // The record is made from a current one by keeping its first 888 of 896 bytes. The extension,
    // which starts at 888, is thereby cut off and has to come back as the default "TIFF".
    std::vector<uint8_t> b(888, 0);
    CTIFFConnection current;
    current.SetName("T");
    current.SetFolder("Disk:Hot:");
    current.SetBackSideLabel("Verso");
    current.scanSubFolders = 1;
    current.outputOn = 1;
    current.SetOutputFolder("Disk:Out:");
    // A valid value other than the default 5. The conversion is expected to answer 5, so this
    // shows that the stored unit is not taken over.
    current.colourUnit = 6;
    std::vector<uint8_t> full(896);
    current.ToRecord(full);
    std::copy_n(full.begin(), 888, b.begin());
    // Offsets now count from 876. Version 4 has stable time at 876 and filter at 880, version 3
    // the reverse; the job-name tag is at 884 in both.
    RecordWriter w(std::span<uint8_t>(b).subspan(876));
    w.I32(version == 4 ? 4 : 0, 17);  // filter
    w.I32(version == 4 ? 0 : 4, 30);  // stable time
    w.I32(8, 270);                    // job-name tag
    // ToRecord wrote the current tag with version 5, so it must be replaced for the converter to
    // see version 4 or 3.
    RecordWriter(std::span<uint8_t>(b).first(4)).U32(0, MakeRecordTag('T', 'C', version));
    CTIFFConnection tiff;
    ASSERT_TRUE(ConvertOldTIFFRecord(b, tiff)) << version;
    EXPECT_EQ(tiff.filter, 17);
    EXPECT_EQ(tiff.stableTime, 30);
    EXPECT_EQ(tiff.jobNameTag, 270);
    EXPECT_EQ(tiff.backSideLabel, "Verso");
    EXPECT_EQ(tiff.folder, "Disk:Hot:");
    EXPECT_EQ(tiff.outputFolder, "Disk:Out:");
    EXPECT_EQ(tiff.outputOn, 1);
    EXPECT_EQ(tiff.scanSubFolders, 1);
    EXPECT_EQ(tiff.colourUnit, 5);
    EXPECT_EQ(tiff.extraExtension, "TIFF");
    EXPECT_EQ(tiff.recordTag, kTIFFConnectionTag);
    EXPECT_TRUE(tiff.IsValid());
  }
  // The length fits, but a tag of 0 is refused: for TIFF records the size alone does not settle
  // the layout.
  std::vector<uint8_t> otherTag(888, 0);
  CTIFFConnection tiff;
  EXPECT_FALSE(ConvertOldTIFFRecord(otherTag, tiff));

  // 848 bytes, version 2.
  auto t20 = oldRecord(848, MakeRecordTag('T', 'C', 2));
  t20[576] = 1;
  std::memcpy(&t20[577], "Disk:Out:", 10);
  // This layout stores filter, stable time and job-name tag in that order, from 836 on.
  t20[836] = 2, t20[840] = 5, t20[844] = 33;
  ASSERT_TRUE(ConvertOldTIFFRecord(t20, tiff));
  EXPECT_EQ(tiff.outputOn, 1);
  EXPECT_EQ(tiff.outputFolder, "Disk:Out:");
  EXPECT_EQ(tiff.filter, 2);
  EXPECT_EQ(tiff.stableTime, 5);
  EXPECT_EQ(tiff.jobNameTag, 33);
  EXPECT_EQ(tiff.backSideLabel, "Back");
  // 580 bytes, version 1: the output folder is kept, output stays off.
  auto t15 = oldRecord(580, MakeRecordTag('T', 'C', 1));
  std::memcpy(&t15[312], "Disk:Out:", 10);
  t15[308] = 3;
  t15[568] = 1, t15[572] = 9, t15[576] = 40;
  ASSERT_TRUE(ConvertOldTIFFRecord(t15, tiff));
  // The conversion before left output on in this same object, so a 0 here means it was actively
  // turned off.
  EXPECT_EQ(tiff.outputOn, 0);
  EXPECT_EQ(tiff.outputFolder, "Disk:Out:");
  EXPECT_EQ(tiff.resolutionUnit, 3);
  EXPECT_EQ(tiff.filter, 1);
  EXPECT_EQ(tiff.stableTime, 9);
  EXPECT_EQ(tiff.jobNameTag, 40);
}

// Gives each test a new volume called Disk with a prepared folder tree, and a recorder for the
// message boxes. Paths come in two forms: Posix for making files, Hfs with colons for the inputs.
class Folders : public ::testing::Test {
 protected:
  void SetUp() override {
    // "In" and "in" must be two folders, which needs a file system that tells capitals apart;
    // otherwise the case with other capitals would be refused as the same folder.
    for (const char* f : {"In", "in", "In/Nested", "Backup", "Out", "PGB", "PGB/TVDHold"})
      std::filesystem::create_directories(vol.Posix(f));
    std::filesystem::create_directory_symlink(vol.Posix("In"), vol.Posix("InLink"));
  }
  platform::ScratchVolume vol{"Disk"};
  CScriptedMessageBoxes boxes;
};

// Each row starts from an input that passes and spoils one thing, so the message can be traced to
// that edit. Rows with a null message must pass without any warning.
TEST_F(Folders, ValidateShowsTheFirstProblem) {
  // Makes a TIFF input that passes as it stands, filter chosen and folder present, then applies
  // the edit. It is returned as the base type so that both kinds fit into one table.
  auto hot = [&](std::function<void(CTIFFConnection&)> edit) {
    auto input = std::make_unique<CTIFFConnection>();
    input->SetName("Hot");
    input->SetFolder(vol.Hfs("In:").c_str());
    input->filter = 0;
    edit(*input);
    return std::unique_ptr<CConnection>(std::move(input));
  };
  auto rip = [&](std::function<void(CRIPConnection&)> edit) {
    auto input = std::make_unique<CRIPConnection>();
    input->SetName("RIP");
    input->SetFolder(vol.Hfs("PGB:").c_str());
    input->SetHost("localhost");
    edit(*input);
    return std::unique_ptr<CConnection>(std::move(input));
  };
  const std::string in = vol.Hfs("In:"), backup = vol.Hfs("Backup:"), out = vol.Hfs("Out:");
  struct Case {
    std::unique_ptr<CConnection> input;
    const char* message;  // none: passes
  };
  Case cases[] = {
      {hot([](auto&) {}), nullptr},
      {hot([](auto& i) { i.name.clear(); }), "Please enter an Input Name."},
      {hot([](auto& i) { i.folder.clear(); }), "Please supply an Input Folder."},
      {hot([&](auto& i) { i.folder = vol.Hfs("Gone:"); }), "The Input Folder does not exist."},
      {hot([&](auto& i) { i.backupOn = 1, i.backupFolder = vol.Hfs("Gone:"); }),
       "The Backup Folder does not exist."},
      {hot([&](auto& i) { i.backupOn = 1, i.backupFolder = in; }),
       "Invalid Input Folder:\r  Can't be the same as the Backup Folder."},
      // The same folder through a link is the same folder.
      {hot([&](auto& i) { i.backupOn = 1, i.backupFolder = vol.Hfs("InLink:"); }),
       "Invalid Input Folder:\r  Can't be the same as the Backup Folder."},
      // Other capitals name another folder here.
      {hot([&](auto& i) { i.backupOn = 1, i.backupFolder = vol.Hfs("in:"); }), nullptr},
      // A nested backup is refused only where sub-folders are scanned.
      {hot([&](auto& i) { i.backupOn = 1, i.backupFolder = vol.Hfs("In:Nested:"); }), nullptr},
      {hot([&](auto& i) {
         i.scanSubFolders = 1, i.backupOn = 1, i.backupFolder = vol.Hfs("In:Nested:");
       }),
       "Invalid Input Folder:\r  Can't contain the Backup Folder."},
      // Output off: the output folder is never looked at.
      {hot([&](auto& i) { i.outputFolder = vol.Hfs("Gone:"); }), nullptr},
      {hot([&](auto& i) { i.outputOn = 1; }), "Please supply an Output Folder."},
      {hot([&](auto& i) { i.outputOn = 1, i.outputFolder = vol.Hfs("Gone:"); }),
       "The Output Folder does not exist."},
      {hot([&](auto& i) { i.outputOn = 1, i.outputFolder = in; }),
       "The Output Folder cannot be the same as the Input Folder."},
      {hot([&](auto& i) {
         i.scanSubFolders = 1, i.outputOn = 1, i.outputFolder = vol.Hfs("In:Nested:");
       }),
       "The Output Folder cannot be inside the Input Folder."},
      {hot([&](auto& i) {
         // Out is neither the input folder nor inside it, so the comparison of output with backup
         // is the only one left to refuse it.
         i.outputOn = 1, i.outputFolder = out, i.backupOn = 1, i.backupFolder = out;
       }),
       "The Output Folder cannot be the same as the Backup Folder."},
      {hot([&](auto& i) {
         i.outputOn = 1, i.outputFolder = out, i.backupOn = 1, i.backupFolder = backup;
       }),
       nullptr},
      {hot([](auto& i) { i.stableTime = -1; }), "Stable Time must be non-negative."},
      {hot([](auto& i) { i.filter = kNoFilterChosen; }), "Please select a Filter."},
      {hot([](auto& i) { i.filter = kClientFilter; }), nullptr},
      {hot([](auto& i) { i.jobNameTag = -1; }), "Job Name Tag must be non-negative."},
      {rip([](auto&) {}), nullptr},
      {rip([](auto& i) { i.folder.clear(); }), "Please supply a Page Buffer Folder."},
      {rip([&](auto& i) { i.folder = vol.Hfs("Gone:"); }),
       "The Page Buffer Folder does not exist."},
      {rip([&](auto& i) { i.backupOn = 1, i.backupFolder = vol.Hfs("PGB:"); }),
       "Invalid Page Buffer Folder:\r  Can't be the same as the Backup Folder."},
      {rip([](auto& i) { i.host.clear(); }), "Please enter a Computer Name (or IP Address)."},
      {rip([](auto& i) { i.port = 65535; }), "The Port must be between 1 and 65534."},
      {rip([](auto& i) { i.port = 0; }), "The Port must be between 1 and 65534."},
      {rip([](auto& i) { i.SetHost("no-such-host.invalid"); }),
       "The Computer Name can't be found on the Network."},
  };
  for (Case& c : cases) {
    // One recorder serves the whole table, so old warnings must go before the count is checked.
    boxes.warnings.clear();
    const bool passed = c.input->Validate();
    if (c.message == nullptr) {
      EXPECT_TRUE(passed) << (boxes.warnings.empty() ? "" : boxes.warnings[0]);
      EXPECT_TRUE(boxes.warnings.empty());
      // A successful Validate also leaves the input marked as available.
      EXPECT_EQ(c.input->available, 1);
    } else {
      EXPECT_FALSE(passed) << c.message;
      // Exactly one warning shows that checking stops at the first problem. The assertion also
      // protects the access to element 0 below.
      ASSERT_EQ(boxes.warnings.size(), 1u) << c.message;
      EXPECT_EQ(boxes.warnings[0], c.message);
    }
  }
  // LEN and PDI ask for a filter too.
  CLENConnection len;
  // The filter is left at its default on purpose; name and folder are in order, so the filter is
  // what remains to complain about.
  len.SetName("L");
  len.SetFolder(in.c_str());
  boxes.warnings.clear();
  EXPECT_FALSE(len.Validate());
  EXPECT_EQ(boxes.warnings, std::vector<std::string>{"Please select a Filter."});
}

// IsAvailable answers silently, while a failing CheckUsable shows one warning. The list at the end
// holds just the four failures of CheckUsable, in call order.
TEST_F(Folders, AvailabilityAndUsability) {
  CTIFFConnection hot;
  EXPECT_FALSE(hot.IsAvailable());  // no folder at all
  hot.SetFolder(vol.Hfs("In:").c_str());
  // The missing output folder does no harm while output is off; turning it on below makes the same
  // input unusable.
  hot.SetOutputFolder(vol.Hfs("Gone:").c_str());
  EXPECT_TRUE(hot.IsAvailable());
  EXPECT_TRUE(hot.CheckUsable());
  hot.outputOn = 1;
  EXPECT_FALSE(hot.IsAvailable());
  EXPECT_FALSE(hot.CheckUsable());
  // Now input and output folder are both missing, and the input folder is the one reported.
  hot.SetFolder(vol.Hfs("Gone:").c_str());
  EXPECT_FALSE(hot.CheckUsable());
  hot.backupOn = 1;
  hot.SetFolder(vol.Hfs("In:").c_str());
  // Output goes off again so that the missing backup folder is the sole reason left.
  hot.outputOn = 0;
  EXPECT_FALSE(hot.IsAvailable());  // backup on, backup folder missing

  CRIPConnection rip;
  EXPECT_FALSE(rip.IsAvailable());
  rip.SetHost("localhost");
  rip.SetFolder(vol.Hfs("PGB:").c_str());
  EXPECT_TRUE(rip.IsAvailable());
  EXPECT_TRUE(rip.CheckUsable());
  rip.SetFolder(vol.Hfs("Gone:").c_str());
  EXPECT_FALSE(rip.CheckUsable());
  // The folder is still missing too, but the warning names the network: the host is checked before
  // the folder. Names ending in "invalid" are reserved and do not resolve.
  rip.SetHost("no-such-host.invalid");
  EXPECT_FALSE(rip.CheckUsable());
  EXPECT_FALSE(rip.IsAvailable());
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{
                                "Can't use Input - Output Folder doesn't exist.",
                                "Can't use Input - Input Folder doesn't exist.",
                                "Can't use RIP Input:\r  Page Buffer Folder doesn't exist.",
                                "Can't use RIP Input:\r  RIP can't be found on the network.",
                            }));
}

// The answers are built from the paths alone: no TVDApproved folder is made by the fixture, yet
// its path is returned.
TEST_F(Folders, StateFolders) {
  CRIPConnection rip;
  rip.SetFolder("Disk:PGB:");
  CTIFFConnection hot;
  hot.SetFolder("Disk:In:");
  hot.SetOutputFolder("Disk:Out:");
  struct Case {
    const CConnection* input;
    int32_t index;
    const char* path;
    bool sub;
  } cases[] = {
      {&rip, 0, "Disk:PGB:TVDHold:", true},
      {&rip, 1, "Disk:PGB:TVDApproved:", true},
      {&rip, 2, "Disk:PGB:TVDRejected:", true},
      {&rip, 3, "Disk:PGB:MediaSavingDir:", false},
      {&rip, 4, "Disk:PGB:", false},
      {&rip, 5, "unchanged", false},
      {&hot, 0, "Disk:In:", true},
      {&hot, 1, "Disk:In:TVDApproved:", true},
      {&hot, 2, "Disk:In:TVDRejected:", true},
      {&hot, 3, "Disk:Out:", true},
      {&hot, 4, "unchanged", true},
  };
  for (const Case& c : cases) {
    // A marker that shows whether the path was written. For index 4 the hot folder leaves it alone
    // but still sets the flag to true.
    std::string path = "unchanged";
    bool sub = false;
    c.input->GetStateFolder(c.index, path, sub);
    EXPECT_EQ(path, c.path) << c.index;
    EXPECT_EQ(sub, c.sub) << c.index;
  }
}

// A CNTL file or a held file ending in .pgb settles the matter without a question. An extension in
// the middle of the name, or a name that is nothing but the extension, does not count.
TEST_F(Folders, FillFromFolderConfirmsAPageBufferFolder) {
  struct Case {
    const char* file;  // made below the page buffer folder
    bool asks;
  } cases[] = {{"PGB/CNTL", false},
               {"PGB/TVDHold/job.pgb", false},
               {"PGB/TVDHold/a.PGB.txt", true},
               {"PGB/.PGB", true}};
  for (const Case& c : cases) {
    // Rebuilds the folder so that the file of the previous row cannot vouch for this one.
    std::filesystem::remove_all(vol.Posix("PGB"));
    std::filesystem::create_directories(vol.Posix("PGB/TVDHold"));
    // The file stays empty, so its name and place alone decide.
    std::FILE* f = std::fopen(vol.Posix(c.file).c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    boxes.questions.clear();
    boxes.QueueAnswer(true);
    CRIPConnection rip;
    rip.SetFolder(vol.Hfs("PGB:").c_str());
    bool changed = false, again = false;
    rip.FillFromFolder(changed, again);
    EXPECT_TRUE(changed);
    EXPECT_EQ(rip.name, "PGB");
    EXPECT_EQ(rip.host, "localhost");
    EXPECT_EQ(again, c.asks) << c.file;
    EXPECT_EQ(boxes.questions.size(), c.asks ? 1u : 0u) << c.file;
    // Where no question was asked the queued answer is still there, and it must not carry over to
    // the next row.
    boxes.answers.clear();
  }
  // A hot folder takes a name only, and keeps one it has.
  CTIFFConnection hot;
  hot.SetFolder(vol.Hfs("In:").c_str());
  bool changed = false, again = false;
  hot.FillFromFolder(changed, again);
  EXPECT_TRUE(changed);
  EXPECT_EQ(hot.name, "In");
  hot.SetName("Mine");
  // changed is still true from the first call, so the false expected below has to be written by
  // this one.
  hot.FillFromFolder(changed, again);
  EXPECT_FALSE(changed);
  EXPECT_EQ(hot.name, "Mine");
}

}  // namespace
