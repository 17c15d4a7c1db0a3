/*
 * Exercises the library of named colours: parsing and importing text, XML in both directions, ids,
 * look-ups, the recent list, and storage as records in one user file. The plain tests use a
 * library without a store, where saving succeeds and writes nothing. The fixture tests get a
 * scratch volume with a database on it; Load ties a library to that database, and later saves go
 * there. Results are mostly read back through a second, fresh library, so that they show what
 * reached the file and not what the first one still held in memory.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "platform/files/ScratchVolume.h"

namespace {

// Colours and options share one file and are told apart by record type, so record 0 of each can
// exist side by side.
constexpr RecordType kColour = MakeRecordType("VTCL");
constexpr RecordType kOptions = MakeRecordType("VTCO");
constexpr const char* kFile = "VTColor.data";

// Values written as integers are divided by 255, but one decimal point makes the whole line real:
// "1 0 0" gives red 1/255 and "1.0 0 0" gives 1. A missing fourth value starts as -1 and is scaled
// with the others, so any negative k means that none was given.
TEST(ColorLibrary, ParsesColourValues) {
  struct Case {
    const char* text;
    bool ok;
    double r, g, b, k;
  };
  const Case cases[] = {
      {"255 0 0", true, 1, 0, 0, -1 / 255.0},
      {"1 0 0", true, 1 / 255.0, 0, 0, -1 / 255.0},  // integers, not reals
      {"1.0 0 0", true, 1, 0, 0, -1},
      {"0 72 78 0", true, 0, 72 / 255.0, 78 / 255.0, 0},
      {"0.5 0.5 0.5 0.1", true, 0.5, 0.5, 0.5, 0.1},
      {"0.5 0.5 0.5 ", false, 0, 0, 0, 0},  // trailing blank
      {"1 2", false, 0, 0, 0, 0},
      {"1 2 3 4 5", false, 0, 0, 0, 0},
      {"red", false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The start value -9 occurs in no expected result, so an output the parser leaves untouched is
    // noticed.
    double r = -9, g = -9, b = -9, k = -9;
    ASSERT_EQ(ColorLibrary::ParseColourValues(c.text, r, g, b, k), c.ok) << c.text;
    // After a refusal the outputs carry no promise, so they are not looked at.
    if (!c.ok) continue;
    EXPECT_DOUBLE_EQ(r, c.r) << c.text;
    EXPECT_DOUBLE_EQ(g, c.g) << c.text;
    EXPECT_DOUBLE_EQ(b, c.b) << c.text;
    EXPECT_DOUBLE_EQ(k, c.k) << c.text;
  }
}

TEST(ColorLibrary, ImportsText) {
  ColorLibrary lib;
  ASSERT_TRUE(
      lib.ImportText("Pantone 185 C\n0 72 78 0\n"
                     "\n  PANTONE 123\r\n255 200 0\n"
                     "Pantone Blue 072\n0 0 255\n"
                     "Spot 1\tsp1\t0.5 0.5 0.5\n"
                     "Tabbed\t1.0 0 0\n"
                     "Own alias\nOA\n0 0 0\n"));
  ASSERT_EQ(lib.GetCount(), 6);
  const NamedColor& pantone = lib.GetColor(0);
  EXPECT_STREQ(pantone.name, "Pantone 185 C");
  // Without an alias in the text, one is built from a Pantone name: P and what follows when that
  // begins with a number. "Pantone 185 C" gives P185C, and "Pantone Blue 072" gives none.
  EXPECT_STREQ(pantone.alias, "P185C");
  EXPECT_FLOAT_EQ(pantone.red, 1.0f);
  // Four values are inks, so each component is 1 minus its ink: 72 of 255 leaves green at 1 -
  // 72/255, about 0.718.
  EXPECT_FLOAT_EQ(pantone.green, float(1 - 72 / 255.0));
  EXPECT_FLOAT_EQ(pantone.blue, float(1 - 78 / 255.0));
  EXPECT_STREQ(lib.GetColor(1).alias, "P123");
  EXPECT_STREQ(lib.GetColor(2).alias, "");
  EXPECT_STREQ(lib.GetColor(3).name, "Spot 1");
  EXPECT_STREQ(lib.GetColor(3).alias, "sp1");
  EXPECT_FLOAT_EQ(lib.GetColor(3).green, 0.5f);
  EXPECT_STREQ(lib.GetColor(4).name, "Tabbed");
  EXPECT_FLOAT_EQ(lib.GetColor(4).red, 1.0f);
  EXPECT_STREQ(lib.GetColor(5).alias, "OA");
  // Ids are handed out in the order of import, starting at 0 in an empty library.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(lib.GetColor(i).id, i);

  struct Bad {
    const char* what;
    const char* text;
  };
  // The length cases sit right at the limits. The alias field holds 16 bytes and the name field
  // 64, terminator included, so 16 and 64 characters are each one too many. In the last case the
  // ink -10 gives red 1 + 10/255, which is above 1.
  const Bad bad[] = {
      {"nothing", ""},
      {"name without values", "Lonely\n"},
      {"alias too long", "Name\nalias-of-sixteen\n0 0 0\n"},
      {"alias without values", "Name\nalias\nnot values\n"},
      {"second tab too far", "Name\tan alias far too long\t0 0 0\n"},
      {"trailing blanks", "Name\n0 0 0   \n"},
      {"line of 64", "0123456789012345678901234567890123456789012345678901234567890123\n0 0 0\n"},
      // Colours that loading would drop are refused, not kept until the next start.
      {"level above 255", "Name\n300 0 0\n"},
      {"real above 1", "Name\t1.5 0 0\n"},
      {"negative real", "Name\t0 -0.25 0\n"},
      {"negative ink makes a component above 1", "Name\n-10 0 0 0\n"},
  };
  for (const auto& b : bad) {
    ColorLibrary other;
    EXPECT_FALSE(other.ImportText(b.text)) << b.what;
  }
  // Colours before a failure stay.
  ColorLibrary partial;
  // A false result therefore does not mean that nothing changed; callers have to look at the count
  // as well.
  EXPECT_FALSE(partial.ImportText("Good\n0 0 0\nBad\n"));
  EXPECT_EQ(partial.GetCount(), 1);
}

TEST(ColorLibrary, RecentColoursAndLookUps) {
  ColorLibrary lib;  // no store: saving succeeds without writing
  for (int i = 0; i < 10; ++i) {
    NamedColor c;
    std::string name = "Colour " + std::to_string(i);
    c.SetName(name.c_str());
    c.SetAlias(("c" + std::to_string(i)).c_str());
    // A different red for each colour lets the look-up by RGB further down find exactly one.
    c.red = i / 10.0f;
    ASSERT_TRUE(lib.InsertColor(lib.GetCount(), c));
  }
  // Nine colours go into a list of eight, newest first: id 0 drops off the end, slot 0 holds 8 and
  // slot 7 holds 1.
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(lib.AddRecent(lib.GetColor(i)));
  ASSERT_EQ(lib.GetRecentCount(), 8);
  for (int slot = 0; slot < 8; ++slot) EXPECT_EQ(lib.GetRecentId(slot), 8 - slot);
  lib.AddRecent(lib.GetColor(4));  // already listed: moves to the front
  // The list is now 4 8 7 6 5 3 2 1: the colours that stood before 4 moved down one slot, those
  // after it stayed.
  EXPECT_EQ(lib.GetRecentId(0), 4);
  EXPECT_EQ(lib.GetRecentId(1), 8);
  EXPECT_EQ(lib.GetRecentId(4), 5);
  EXPECT_EQ(lib.GetRecentId(5), 3);
  EXPECT_EQ(lib.GetRecentCount(), 8);
  lib.AddRecent(lib.GetColor(4));
  EXPECT_EQ(lib.GetRecentId(0), 4);
  EXPECT_STREQ(lib.GetRecent(0).name, "Colour 4");
  EXPECT_EQ(lib.GetRecent(8).id, -1);  // none colour
  // Removing a colour also takes it out of the recent list. Ids stay as they are while later
  // indexes shift, so id 7 is now at index 6.
  ASSERT_TRUE(lib.RemoveColor(4));
  EXPECT_EQ(lib.GetRecentCount(), 7);
  EXPECT_EQ(lib.GetRecentId(0), 8);

  EXPECT_EQ(lib.GetColor(-1).id, -1);
  // An index outside the library gives the none colour, with id -1 and red 1, instead of an error.
  EXPECT_EQ(lib.GetColor(99).red, 1.0f);
  NamedColor found;
  // The name look-up also matches aliases and ignores case, so "C7" finds the colour whose alias
  // is c7.
  EXPECT_TRUE(lib.FindByName("C7", found));
  EXPECT_EQ(found.id, 7);
  EXPECT_TRUE(lib.FindByName("colour 2", found));
  EXPECT_EQ(found.id, 2);
  // Both texts must belong to the same colour; here the name is that of colour 2 and the alias
  // that of colour 3.
  EXPECT_FALSE(lib.FindByNameAndAlias("colour 2", "c3", found));
  EXPECT_TRUE(lib.FindByNameAndAlias("COLOUR 3", "C3", found));
  // The result is an index, not an id, hence the detour through the id look-up.
  EXPECT_EQ(lib.FindByRGB(found), lib.FindIndexById(3));
  EXPECT_EQ(lib.FindById(4), nullptr);

  NamedColor z, a;
  z.SetName("zz");
  a.SetName("Aa");
  lib.InsertColor(0, z);
  lib.InsertColor(0, a);
  lib.SortByName();
  EXPECT_STREQ(lib.GetColor(0).name, "Aa");
  EXPECT_STREQ(lib.GetColor(lib.GetCount() - 1).name, "zz");
}

// Arbitrary text never reads outside its bounds: every colour the import
// accepts has terminated texts that fit their fields.
TEST(ColorLibrary, LargestIdIsRenumberedNotWrapped) {
  ColorLibrary lib;
  NamedColor damaged;
  damaged.id = INT32_MAX;
  // No id could follow INT32_MAX, so the colour gets a fresh one, 0 in an empty library. INT32_MAX
  // - 1 is accepted next, and then no usable id is left for a third colour.
  ASSERT_TRUE(lib.InsertColor(0, damaged));
  EXPECT_EQ(lib.GetColor(0).id, 0);
  damaged.id = INT32_MAX - 1;
  ASSERT_TRUE(lib.InsertColor(1, damaged));
  EXPECT_FALSE(lib.InsertColor(2, NamedColor()));  // no id left
  EXPECT_EQ(lib.GetCount(), 2);
}

TEST(ColorLibrary, ImportTextSurvivesArbitraryInput) {
  // The fixed seed produces the same 2000 texts on each run, so a failure can be repeated.
  std::mt19937 rng(5);
  const char alphabet[] = "0123456789 .-\t\r\nPantoe CMYK(/[]";
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    const int n = static_cast<int>(rng() % 200);
    // The alphabet leans towards digits, separators and the letters of "Pantone CMYK" so that some
    // texts get past the first checks. Subtracting 1 keeps the terminator out.
    for (int i = 0; i < n; ++i) text += alphabet[rng() % (sizeof alphabet - 1)];
    ColorLibrary lib;
    // Success or refusal are both fine here; only the colours that were kept are examined.
    lib.ImportText(text.c_str());
    for (int i = 0; i < lib.GetCount(); ++i) {
      const NamedColor& c = lib.GetColor(i);
      // The search stops at the size of the field, so it proves the terminator lies inside without
      // relying on it.
      ASSERT_NE(std::memchr(c.name, 0, sizeof c.name), nullptr);
      ASSERT_NE(std::memchr(c.alias, 0, sizeof c.alias), nullptr);
    }
  }
}

// The volume is declared before the database because members are built in that order and the
// database's folder lies on the volume. Files are written through the Posix path and handed to the
// library through the Hfs path; both name the same file.
class ColorStoreTest : public ::testing::Test {
 protected:
  platform::ScratchVolume vol{"ColVol"};
  CDataBase db{"ColVol:Data:"};

  // Writes an options record of 8 bytes, with the use flag at byte 4 and the add flag at byte 5. A
  // failed ASSERT leaves only this helper, not the test that called it.
  void WriteOptions(uint8_t use, uint8_t add) {
    uint8_t bytes[8] = {};
    RecordWriter w(bytes);
    w.U32(0, 0x434F0001);
    w.U8(4, use);
    w.U8(5, add);
    ASSERT_TRUE(db.WriteUserRecord(kFile, bytes, 8, kOptions, 0));
  }
  bool FileThere() { return FileExists(db.MakeUserPath(kFile)); }
};

TEST_F(ColorStoreTest, MissingFileGivesTheDefaultColours) {
  ColorLibrary lib;
  // The result tells whether an options record was found, not whether there are colours; the 13
  // defaults are in place all the same.
  EXPECT_FALSE(lib.Load(&db));  // no options record
  ASSERT_EQ(lib.GetCount(), 13);
  EXPECT_STREQ(lib.GetColor(0).name, "Cyan");
  EXPECT_STREQ(lib.GetColor(1).alias, "cyn");
  EXPECT_STREQ(lib.GetColor(12).name, "Gray");
  EXPECT_EQ(lib.GetColor(12).red, 0.0f);  // "Gray" is stored black
  EXPECT_TRUE(lib.GetUseLibraryColors());
  EXPECT_FALSE(lib.GetAddNewColors());
}

TEST_F(ColorStoreTest, SaveAndLoad) {
  ColorLibrary lib;
  lib.Load(&db);
  // Both options are set against their defaults, so reading them back proves that they were
  // stored.
  lib.SetAddNewColors(true);
  lib.SetUseLibraryColors(false);
  ASSERT_TRUE(lib.AddRecent(lib.GetColor(3)));  // saves
  ColorLibrary again;
  ASSERT_TRUE(again.Load(&db));
  EXPECT_EQ(again.GetCount(), 13);
  EXPECT_TRUE(again.GetAddNewColors());
  EXPECT_FALSE(again.GetUseLibraryColors());
  ASSERT_EQ(again.GetRecentCount(), 1);
  // The recent list is part of what is saved. It comes back as the colour itself, here the one at
  // index 3 with the alias mag.
  EXPECT_STREQ(again.GetRecent(0).alias, "mag");
  ASSERT_TRUE(again.DeleteFile());
  EXPECT_FALSE(FileThere());
}

TEST_F(ColorStoreTest, OlderRecordsConvertWithNewIds) {
  for (int i = 0; i < 2; ++i) {
    // The 96-byte record has a name of 64 bytes at 4, an alias of 16 at 68 and three floats from
    // 84 on. It holds no id, so ids are given by position while loading.
    uint8_t bytes[96] = {};
    RecordWriter w(bytes);
    w.U32(0, 0xDEAD0000);  // not read
    w.I32(4 + 0, 0);
    w.Text(4, 64, i == 0 ? "Old one" : "Old two");
    w.Text(68, 16, "o");
    w.F32(84, 0.25f);
    w.F32(88, 0.5f);
    w.F32(92, 0.75f);
    ASSERT_TRUE(db.WriteUserRecord(kFile, bytes, 96, kColour, i));
  }
  ColorLibrary lib;
  lib.Load(&db);
  ASSERT_EQ(lib.GetCount(), 2);
  EXPECT_EQ(lib.GetColor(0).id, 0);
  EXPECT_EQ(lib.GetColor(1).id, 1);
  EXPECT_STREQ(lib.GetColor(1).name, "Old two");
  EXPECT_EQ(lib.GetColor(1).blue, 0.75f);
  ASSERT_TRUE(lib.Save());
  // Reading 100 bytes of record 1 shows that Save rewrote the old records in the present size. The
  // temporary vector lives until the end of the full expression, so its buffer is valid during the
  // call.
  EXPECT_EQ(db.ReadUserRecord(kFile, std::vector<uint8_t>(100).data(), 100, kColour, 1), true);

  // 48-byte records: no alias.
  ASSERT_TRUE(lib.DeleteFile());
  uint8_t small[48] = {};
  RecordWriter w(small);
  // In this size the name takes 32 bytes at 4 and the floats follow directly at 36, 40 and 44.
  // Green is never written and loads as the zero of the buffer.
  w.Text(4, 32, "Tiny");
  w.F32(36, 1.0f);
  ASSERT_TRUE(db.WriteUserRecord(kFile, small, 48, kColour, 0));
  ColorLibrary tiny;
  tiny.Load(&db);
  ASSERT_EQ(tiny.GetCount(), 1);
  EXPECT_STREQ(tiny.GetColor(0).name, "Tiny");
  EXPECT_EQ(tiny.GetColor(0).green, 0.0f);
}

// Loading only reads: a file whose colours cannot be used keeps its records,
// options included.
TEST_F(ColorStoreTest, UnusableFileIsNotDeletedWhileLoading) {
  // These flags are the opposite of the defaults, so the checks after loading can tell stored
  // options from default ones.
  WriteOptions(0, 1);
  uint8_t future[120] = {};  // a colour record of a size this version does not know
  ASSERT_TRUE(db.WriteUserRecord(kFile, future, sizeof future, kColour, 0));
  NamedColor invalid;
  invalid.SetName("Too bright");
  invalid.red = 2.0f;
  ColorLibrary lib;
  // True this time because an options record exists, although no colour could be used.
  EXPECT_TRUE(lib.Load(&db));
  EXPECT_EQ(lib.GetCount(), 13);  // the defaults
  EXPECT_TRUE(FileThere());
  EXPECT_FALSE(lib.GetUseLibraryColors());  // the stored options were kept
  EXPECT_TRUE(lib.GetAddNewColors());
  std::vector<uint8_t> back(sizeof future);
  // Reading the record back in its full 120 bytes shows that loading neither removed nor rewrote
  // it.
  EXPECT_TRUE(db.ReadUserRecord(kFile, back.data(), int32_t(back.size()), kColour, 0));

  // Invalid records are skipped when valid ones exist.
  ASSERT_TRUE(lib.DeleteFile());
  uint8_t bytes[100];
  // Store fills the present 100-byte record. The span has a fixed extent, so a buffer of another
  // size does not compile.
  invalid.Store(std::span<uint8_t, 100>(bytes));
  ASSERT_TRUE(db.WriteUserRecord(kFile, bytes, 100, kColour, 0));
  NamedColor good;
  good.SetName("Good");
  good.id = 5;
  good.Store(std::span<uint8_t, 100>(bytes));
  ASSERT_TRUE(db.WriteUserRecord(kFile, bytes, 100, kColour, 1));
  // The name starts at byte 8 here, four bytes later than in the 96-byte record. Filling all 64
  // bytes leaves no terminator inside the field, and such a record is dropped.
  std::memset(bytes + 8, 'n', 64);  // a name without terminator
  ASSERT_TRUE(db.WriteUserRecord(kFile, bytes, 100, kColour, 2));
  ColorLibrary mixed;
  mixed.Load(&db);
  ASSERT_EQ(mixed.GetCount(), 1);
  // A record of the present size keeps its stored id, 5, even though it is now the first colour.
  EXPECT_EQ(mixed.GetColor(0).id, 5);
}

// A store whose file cannot be opened for writing.
class LockedStore : public CDataBase {
 public:
  using CDataBase::CDataBase;

 protected:
  // Refusing at this step makes a save fail before anything in the existing file is touched.
  bool OpenForReplace(const char*) override { return false; }
};

TEST_F(ColorStoreTest, FailedSaveIsReportedAndKeepsTheOldLibrary) {
  ColorLibrary lib;
  lib.Load(&db);
  ASSERT_TRUE(lib.Save());
  // This store works on the same folder as db, so the file saved above is the one the failing save
  // could damage.
  LockedStore locked("ColVol:Data:");
  ColorLibrary other;
  other.Load(&locked);
  // The removal succeeds in memory although this store cannot write it; only Save reports that.
  ASSERT_TRUE(other.RemoveColor(0));
  EXPECT_FALSE(other.Save());
  ColorLibrary check;
  // Loading through the ordinary database shows the file itself: still 13 colours, not 12.
  check.Load(&db);
  EXPECT_EQ(check.GetCount(), 13);
}

// A store that counts the saves replacing a whole file.
class CountingStore : public CDataBase {
 public:
  using CDataBase::CDataBase;
  int32_t saves = 0;

 protected:
  bool OpenForReplace(const char* path) override {
    // The count goes up before the base class tries to open the file, so attempts that fail are
    // counted too.
    ++saves;
    return CDataBase::OpenForReplace(path);
  }
};

// An import writes the library once, not once per colour (a file of 10,000
// colours took minutes); one that stops at a fault keeps the colours before
// it, saved, and one that stops at its first colour writes nothing.
TEST_F(ColorStoreTest, XmlImportSavesOnceAndKeepsWhatCameBeforeAFault) {
  struct Case {
    int fault;  // the colour that lacks its alias; -1 none
    bool ok;
    int32_t imported, saves;
  };
  // With the fault at colour 200, colours 0 to 199 come in and are written by one save. With the
  // fault at colour 0 nothing came before it, so there is nothing to save.
  const Case cases[] = {{-1, true, 300, 1}, {200, false, 200, 1}, {0, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    // Each case starts without a file and so from the defaults. The first round has no file to
    // delete, and the call must report success then as well.
    ASSERT_TRUE(db.DeleteUserFolderFile(kFile));
    CountingStore store("ColVol:Data:");
    ColorLibrary lib;
    lib.Load(&store);
    std::ofstream file(vol.Posix("many.xml"), std::ios::trunc);
    file << "<?xml version='1.0'?>\n<Root>\n";
    for (int i = 0; i < 300; ++i) {
      file << "<Color Name=\"Spot " << i << '"';
      if (i != c.fault) file << " Alias=\"s" << i << '"';
      file << "><Value Red=\"0.5\" Green=\"" << i / 300.0 << "\" Blue=\"1\"/></Color>\n";
    }
    file << "</Root>\n";
    // Closing flushes the stream; the import opens the file by its path and would otherwise see
    // only part of it.
    file.close();
    EXPECT_EQ(lib.ImportXML(vol.Hfs("many.xml").c_str()), c.ok);
    EXPECT_EQ(store.saves, c.saves);
    // A plain database reads the file back, so the result does not depend on what the importing
    // library still holds.
    ColorLibrary stored;
    stored.Load(&db);
    // The 13 default colours and the imported ones; no file, the defaults.
    ASSERT_EQ(stored.GetCount(), 13 + c.imported);
    // The last imported colour follows the 13 defaults: with 200 imported it is at index 212 and
    // is called "Spot 199".
    if (c.imported > 0)
      EXPECT_EQ(stored.GetColor(12 + c.imported).name, "Spot " + std::to_string(c.imported - 1));
  }
}

TEST_F(ColorStoreTest, XmlRoundTrip) {
  ColorLibrary lib;
  lib.Load(&db);
  NamedColor special;
  // Name and alias hold quotes, an ampersand and angle brackets, which the export has to escape to
  // stay well formed.
  special.SetName("Spot \"A\" & <B>");
  special.SetAlias("<&>");
  special.red = 0.1f;
  special.green = 0.2f;
  special.blue = 0.3f;
  ASSERT_TRUE(lib.InsertColor(lib.GetCount(), special));
  const std::string path = vol.Hfs("colours.xml");
  ASSERT_TRUE(lib.ExportXML(path.c_str()));
  const std::string lint = "xmllint --noout '" + vol.Posix("colours.xml") + "'";
  // This runs the xmllint program, which must be installed on the machine; exit status 0 means
  // that the file parses. The single quotes keep a path with blanks in one piece.
  EXPECT_EQ(std::system(lint.c_str()), 0);

  // Into the same library: every colour replaces itself, ids kept.
  ASSERT_TRUE(lib.ImportXML(path.c_str()));
  // Still 14 and not 28, because each imported colour found itself by name and alias.
  ASSERT_EQ(lib.GetCount(), 14);
  EXPECT_STREQ(lib.GetColor(13).name, "Spot \"A\" & <B>");
  EXPECT_EQ(lib.GetColor(13).id, 13);

  // Into an empty one: equal colours, new ids, saved.
  ASSERT_TRUE(lib.DeleteFile());
  ColorLibrary fresh;
  // With the file gone, Load brings the 13 defaults back. They are removed one by one so that the
  // import adds all its colours instead of replacing most of them.
  fresh.Load(&db);
  while (fresh.GetCount() > 0) fresh.RemoveColor(0);
  ASSERT_TRUE(fresh.ImportXML(path.c_str()));
  ASSERT_EQ(fresh.GetCount(), 14);
  for (int i = 0; i < 14; ++i) {
    EXPECT_STREQ(fresh.GetColor(i).name, lib.GetColor(i).name);
    EXPECT_STREQ(fresh.GetColor(i).alias, lib.GetColor(i).alias);
    // Exact equality requires the export to write enough digits for values such as 0.1f to come
    // back as the same float.
    EXPECT_EQ(fresh.GetColor(i).red, lib.GetColor(i).red);
    EXPECT_EQ(fresh.GetColor(i).green, lib.GetColor(i).green);
    EXPECT_EQ(fresh.GetColor(i).blue, lib.GetColor(i).blue);
  }
  ColorLibrary stored;
  stored.Load(&db);
  EXPECT_EQ(stored.GetCount(), 14);

  std::ofstream(vol.Posix("broken.xml"))
      << "<?xml version='1.0'?>\n<Root><Color Name=\"x\" Alias=\"y\"/></Root>";
  // The colour has a name and an alias but no Value element, which fails the import; so does a
  // root element with another name, just below.
  EXPECT_FALSE(fresh.ImportXML(vol.Hfs("broken.xml").c_str()));
  std::ofstream(vol.Posix("noroot.xml")) << "<?xml version='1.0'?>\n<Other/>";
  EXPECT_FALSE(fresh.ImportXML(vol.Hfs("noroot.xml").c_str()));
  // A colour that loading would drop is refused; the ones before it stay.
  std::ofstream(vol.Posix("range.xml"))
      << "<?xml version='1.0'?>\n<Root>"
         "<Color Name=\"In\" Alias=\"i\"><Value Red=\"0.5\" Green=\"0\" Blue=\"1\"/></Color>"
         "<Color Name=\"Out\" Alias=\"o\"><Value Red=\"1.5\" Green=\"0\" Blue=\"0\"/></Color>"
         "</Root>";
  EXPECT_FALSE(fresh.ImportXML(vol.Hfs("range.xml").c_str()));
  NamedColor found;
  // False was returned, yet the colour before the fault is in the library: the XML import keeps
  // what it had, as the text import does.
  EXPECT_TRUE(fresh.FindByName("In", found));
  EXPECT_FALSE(fresh.FindByName("Out", found));
}

// A component that is not a finite number fails the import as one outside
// 0..1 does: the colour is not stored.
TEST_F(ColorStoreTest, XmlComponentsThatAreNotNumbersAreRefused) {
  struct Case {
    const char* red;
    const char* green;
    const char* blue;
    bool ok;
  };
  // Refused are an empty text, text that is no number, a number with something after it, nan and
  // inf, and values such as 1e999 that overflow to infinity. Each of the three components takes a
  // turn at being the bad one.
  const Case cases[] = {
      {"0.5", "0", "1", true},   {"abc", "0", "0", false}, {"0", "1e999", "0", false},
      {"0", "0", "nan", false},  {"", "0", "0", false},    {"0", "-1e400", "0", false},
      {"0.5x", "0", "0", false}, {"0", "0", "inf", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.red) + " " + c.green + " " + c.blue);
    // A library that was never loaded has no store and no default colours, so the count is just
    // what this import added.
    ColorLibrary lib;
    std::ofstream(vol.Posix("values.xml"))
        << "<?xml version='1.0'?>\n<Root><Color Name=\"Spot\" Alias=\"s\"><Value Red=\"" << c.red
        << "\" Green=\"" << c.green << "\" Blue=\"" << c.blue << "\"/></Color></Root>";
    EXPECT_EQ(lib.ImportXML(vol.Hfs("values.xml").c_str()), c.ok);
    EXPECT_EQ(lib.GetCount(), c.ok ? 1 : 0);
  }
}

// Names kept in Latin-1 and Mac Roman come back from an export byte for
// byte, so that importing the file replaces each colour by itself instead
// of adding a second one under a changed name.
TEST_F(ColorStoreTest, XmlRoundTripKeepsNamesThatAreNotUtf8) {
  ColorLibrary lib;
  // Neither \xFC before n nor \x8E before a blank is valid UTF-8. A hex escape takes in every hex
  // digit after it, so a new name with a letter from a to f there needs its literal split.
  const char* names[][2] = {{"Gr\xFCn", "Latin-1"}, {"Caf\x8E Noir", "Mac \xA5"}};
  for (const auto& [name, alias] : names) {
    NamedColor colour;
    colour.SetName(name);
    colour.SetAlias(alias);
    colour.green = 0.5f;
    ASSERT_TRUE(lib.InsertColor(lib.GetCount(), colour));
  }
  const std::string path = vol.Hfs("colours.xml");
  ASSERT_TRUE(lib.ExportXML(path.c_str()));
  ASSERT_TRUE(lib.ImportXML(path.c_str()));
  // A name changed on its way through the file would match nothing and show up as a third or
  // fourth colour.
  ASSERT_EQ(lib.GetCount(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(lib.GetColor(i).name, names[i][0]);
    EXPECT_STREQ(lib.GetColor(i).alias, names[i][1]);
  }
}

TEST_F(ColorStoreTest, XmlImportReplacesTheColourOfThatNameEvenWhenIdsRepeat) {
  ColorLibrary lib;
  NamedColor first, second;
  first.SetName("First");
  first.SetAlias("a");
  second.SetName("Second");
  second.SetAlias("b");
  ASSERT_TRUE(lib.InsertColor(0, first));
  ASSERT_TRUE(lib.InsertColor(1, second));
  second.id = lib.GetColor(0).id;  // a replaced colour carries the id it is given
  // Both colours now have id 0, so an id no longer tells them apart. The import has to replace at
  // the index where name and alias matched; going by id it would hit "First".
  lib.ReplaceColor(1, second);

  std::ofstream(vol.Posix("second.xml"))
      << "<?xml version='1.0'?>\n<Root>"
         "<Color Name=\"SECOND\" Alias=\"B\"><Value Red=\"0\" Green=\"0.5\" Blue=\"0\"/></Color>"
         "</Root>";
  ASSERT_TRUE(lib.ImportXML(vol.Hfs("second.xml").c_str()));
  ASSERT_EQ(lib.GetCount(), 2);
  EXPECT_STREQ(lib.GetColor(0).name, "First");
  // Green of "First" is still 1, the value a new colour starts with, so the import left it alone.
  EXPECT_FLOAT_EQ(lib.GetColor(0).green, 1.0f);
  // The match ignores case, and the replacement takes over the spelling from the file.
  EXPECT_STREQ(lib.GetColor(1).name, "SECOND");
  EXPECT_FLOAT_EQ(lib.GetColor(1).green, 0.5f);
}

// Colours of one name and alias are matched one to one, in order: the
// library's own export of two such colours comes back as it was, where the
// second's values went over the first.
TEST_F(ColorStoreTest, XmlColoursOfOneNameAndAliasMatchOneToOne) {
  ColorLibrary lib;
  // The two colours differ only in green, so name and alias alone cannot say which is which; their
  // order has to.
  for (float green : {0.25f, 0.75f}) {
    NamedColor colour;
    colour.SetName("Gold");
    colour.SetAlias("g");
    colour.green = green;
    ASSERT_TRUE(lib.InsertColor(lib.GetCount(), colour));
  }
  const std::string path = vol.Hfs("twins.xml");
  ASSERT_TRUE(lib.ExportXML(path.c_str()));
  std::ifstream first(vol.Posix("twins.xml"), std::ios::binary);
  // The whole file is read now because the second export overwrites it. The extra parentheses keep
  // the line from being parsed as a function declaration.
  const std::string text((std::istreambuf_iterator<char>(first)), {});
  ASSERT_TRUE(lib.ImportXML(path.c_str()));
  ASSERT_EQ(lib.GetCount(), 2);
  EXPECT_EQ(lib.GetColor(0).green, 0.25f);
  EXPECT_EQ(lib.GetColor(1).green, 0.75f);
  ASSERT_TRUE(lib.ExportXML(path.c_str()));
  std::ifstream second(vol.Posix("twins.xml"), std::ios::binary);
  // Comparing the complete text also covers order, ids and number format, should the file hold
  // them, not only the values checked above.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(second)), {}), text);
}

TEST_F(ColorStoreTest, ImportTextFile) {
  std::ofstream(vol.Posix("list.txt")) << "Spot 1\tsp1\t0.5 0.5 0.5\n";
  // The temporary stream creates the file and closes it at the semicolon, leaving it with zero
  // bytes.
  std::ofstream(vol.Posix("empty.txt"));
  ColorLibrary lib;
  EXPECT_TRUE(lib.ImportTextFile(vol.Hfs("list.txt").c_str()));
  EXPECT_EQ(lib.GetCount(), 1);
  EXPECT_FALSE(lib.ImportTextFile(vol.Hfs("empty.txt").c_str()));
  // A missing file gives the same false as an empty one, so the caller cannot tell them apart by
  // the result.
  EXPECT_FALSE(lib.ImportTextFile(vol.Hfs("absent.txt").c_str()));
  {
    std::ofstream big(vol.Posix("big.txt"));
    // That is 1,048,576 blanks. The inner block closes the stream, so the file has its full size
    // before the import is tried.
    big << std::string(0x100000, ' ');
  }
  EXPECT_FALSE(lib.ImportTextFile(vol.Hfs("big.txt").c_str()));
}

}  // namespace
