#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "FileTestSupport.h"
#include "foundation/Xml.h"

namespace {

// The document of one Root element holding a Color element.
void BuildExample(CXMLTagList& doc, const char* name = "a") {
  CXMLTag* root = doc.AddTag("Root", 0);
  ASSERT_NE(root, nullptr);
  CXMLTag* color = root->Children().AddTag("Color", 1);
  ASSERT_NE(color, nullptr);
  ASSERT_NE(color->Attributes().AddText("Name", name), nullptr);
  ASSERT_NE(color->Attributes().AddBool("Enable", 1), nullptr);
}

// True when xmllint accepts the text as a well-formed document.
bool XmllintAccepts(const std::string& text) {
  // CTest runs the tests of this file as parallel processes: one file each.
  static int count = 0;
  const std::string path = testing::TempDir() + "xml_check_" + std::to_string(::getpid()) + "_" +
                           std::to_string(++count) + ".xml";
  std::ofstream(path, std::ios::binary) << text;
  const bool ok = std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
  std::remove(path.c_str());
  return ok;
}

bool HaveXmllint() {
  return std::system("command -v xmllint >/dev/null 2>&1") == 0;
}

// The names in a folder.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A document of one Root element whose file text is exactly `size` bytes.
void BuildOfSize(CXMLTagList& doc, size_t size, char fill = 'x') {
  CXMLTag* root = doc.AddTag("Root", 0);
  ASSERT_NE(root, nullptr);
  CParamValuePair* pad = root->Attributes().AddText("Pad", "");
  ASSERT_NE(pad, nullptr);
  std::string text;
  ASSERT_TRUE(doc.WriteText(text));
  ASSERT_GE(size, text.size());
  ASSERT_TRUE(pad->SetValue(std::string(size - text.size(), fill).c_str()));
  ASSERT_TRUE(doc.WriteText(text));
  ASSERT_EQ(text.size(), size);
}

TEST(Xml, WritesTheExampleByteForByte) {
  CXMLTagList doc;
  BuildExample(doc);
  std::string text;
  ASSERT_TRUE(doc.WriteText(text));
  EXPECT_EQ(text,
            "<?xml version='1.0' encoding='UTF-8'?>"
            "\r\n<Root>"
            "\r\n\t<Color Name=\"a\" Enable=\"true\"/>"
            "\r\n</Root>");
  if (HaveXmllint()) {
    EXPECT_TRUE(XmllintAccepts(text));
  }

  CXMLTagList back;
  ASSERT_TRUE(back.ParseText(text.c_str()));
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_STREQ(back[0]->GetName(), "Root");
  EXPECT_EQ(back[0]->GetDepth(), 0);
  ASSERT_EQ(back[0]->Children().GetCount(), 1);
  CXMLTag* after = nullptr;
  CXMLTag* color = back.FindTag(after, "Color");
  ASSERT_EQ(color, back[0]->Children()[0]);
  EXPECT_EQ(color->GetDepth(), 1);
  EXPECT_EQ(color->Attributes().GetCount(), 2);
  CParamValuePair* pairAfter = nullptr;
  CParamValuePair* enable = back[0]->FindAttribute(pairAfter, "Enable");
  ASSERT_NE(enable, nullptr);
  EXPECT_TRUE(enable->GetBool());
}

// Every value reads back as it was: markup, tabs and line ends through
// references, which keep the file one that any XML reader takes; bytes that
// are not UTF-8 (names kept in Latin-1 or Mac Roman, a control character, a
// UTF-8 sequence cut short) written as held, with no character set
// conversion.
TEST(Xml, ValuesRoundTrip) {
  struct Case {
    const char* name;
    bool utf8;
  };
  const Case cases[] = {
      {"Cyan \"&<> 'x'", true},
      {"a&amp;b", true},
      {"tab\there\nline\r", true},
      {"Gr\xC3\xBCn \xE2\x82\xAC", true},
      {"&#60;", true},
      {"]]>", true},
      {"Gr\xFCn", false},
      {"Caf\x8E", false},
      {"bad\x01"
       "byte\xFF"
       "end",
       false},
      {"cut \xE2\x82", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CXMLTagList doc;
    BuildExample(doc, c.name);
    std::string text;
    ASSERT_TRUE(doc.WriteText(text));
    if (!c.utf8) {
      EXPECT_NE(text.find(std::string("Name=\"") + c.name + "\""), std::string::npos);
    } else if (HaveXmllint()) {
      EXPECT_TRUE(XmllintAccepts(text));
    }
    CXMLTagList back;
    ASSERT_TRUE(back.ParseText(text.c_str()));
    CParamValuePair* after = nullptr;
    CParamValuePair* pair = back[0]->FindAttribute(after, "Name");
    ASSERT_NE(pair, nullptr);
    EXPECT_STREQ(pair->GetValue(), c.name);
  }
  CXMLTagList doc;
  BuildExample(doc, "\"&<>");
  std::string text;
  ASSERT_TRUE(doc.WriteText(text));
  EXPECT_NE(text.find("Name=\"&quot;&amp;&lt;&gt;\""), std::string::npos);
}

TEST(Xml, RefusesToWriteWhatWouldNotBeWellFormed) {
  CXMLTagList empty;
  std::string text;
  EXPECT_FALSE(empty.WriteText(text));

  CXMLTagList twoRoots;
  twoRoots.AddTag("A", 0);
  twoRoots.AddTag("B", 0);
  EXPECT_FALSE(twoRoots.WriteText(text));

  for (const char* name : {"", "1abc", "a b", "a<b", "a\"b"}) {
    CXMLTagList doc;
    doc.AddTag(name, 0);
    EXPECT_FALSE(doc.WriteText(text)) << "'" << name << "'";
  }

  CXMLTagList duplicate;
  CXMLTag* root = duplicate.AddTag("Root", 0);
  root->Attributes().AddText("Name", "a");
  root->Attributes().AddText("Name", "b");
  EXPECT_FALSE(duplicate.WriteText(text));
}

TEST(Xml, ChildlessElementWithoutAttributesReadsBack) {
  CXMLTagList doc;
  CXMLTag* root = doc.AddTag("Root", 0);
  root->Children().AddTag("Empty", 1);
  std::string text;
  ASSERT_TRUE(doc.WriteText(text));
  CXMLTagList back;
  ASSERT_TRUE(back.ParseText(text.c_str()));
  ASSERT_EQ(back[0]->Children().GetCount(), 1);
  EXPECT_STREQ(back[0]->Children()[0]->GetName(), "Empty");
}

// The value read as a number; NaN, with a failure, when it does not read.
double RealOf(const CParamValuePair& pair) {
  double value = std::nan("");
  EXPECT_TRUE(pair.ReadReal(value)) << pair.GetValue();
  return value;
}

TEST(Xml, RealsReadBackExactlyAndTwoDecimalFilesStillRead) {
  const double values[] = {0.128, 0.1, 1.0 / 3.0, -2.5e-8, 1e20, 1e300, 123456.789, 3.0, -0.0};
  for (double v : values) {
    CParamValuePair pair;
    ASSERT_TRUE(pair.SetReal(v));
    EXPECT_EQ(RealOf(pair), v) << pair.GetValue();
  }
  CParamValuePair pair;
  pair.SetReal(0.128);
  EXPECT_STREQ(pair.GetValue(), "0.128");
  pair.SetReal(3.0);
  EXPECT_STREQ(pair.GetValue(), "3");
  pair.SetReal(1e20);
  EXPECT_STREQ(pair.GetValue(), "1e20");
  // A value that is not a finite number is refused and leaves the output alone.
  for (const char* text : {"abc", "1e999", "-1e400", "nan", "inf", "", "1.5x"}) {
    ASSERT_TRUE(pair.SetValue(text));
    double kept = 7.0;
    EXPECT_FALSE(pair.ReadReal(kept)) << text;
    EXPECT_EQ(kept, 7.0) << text;
  }

  CXMLTagList doc;
  ASSERT_TRUE(doc.ParseText("<?xml version='1.0'?><Set Gain=\"0.13\" Count=\"12\" On=\"True\"/>"));
  double gain = 0;
  int32_t count = 0;
  uint8_t on = 9;
  CParamValuePair* after = nullptr;
  EXPECT_NE(doc[0]->FindReal(after, "Gain", gain), nullptr);
  EXPECT_DOUBLE_EQ(gain, 0.13);
  EXPECT_NE(doc[0]->FindInteger(after, "Count", count), nullptr);
  EXPECT_EQ(count, 12);
  EXPECT_NE(doc[0]->FindBool(after, "On", on), nullptr);
  EXPECT_EQ(on, 0);  // "True" is not "true"
  // A value that does not parse leaves the output alone.
  EXPECT_NE(doc[0]->FindReal(after, "On", gain), nullptr);
  EXPECT_DOUBLE_EQ(gain, 0.13);
  EXPECT_EQ(doc[0]->FindInteger(after, "Missing", count), nullptr);
}

// Floats are written as the shortest text that reads back as the same
// float, without "+" exponents; a value that is not finite is not written.
TEST(Xml, FloatsReadBackExactly) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {{0.002f, "0.002"}, {0.12837917f, "0.12837917"},
                        {1.0f, "1"},       {4.0f, "4"},
                        {3e-39f, "3e-39"}, {1e30f, "1e30"},
                        {-0.5f, "-0.5"},   {0.1f, "0.1"}};
  for (const Case& c : cases) {
    CParamValuePair pair;
    ASSERT_TRUE(pair.SetFloat(c.value));
    EXPECT_STREQ(pair.GetValue(), c.text);
    EXPECT_EQ(static_cast<float>(RealOf(pair)), c.value) << pair.GetValue();
  }
  // Floats of every magnitude read back, whatever their bits.
  uint32_t bits = 12345;
  for (int i = 0; i < 100000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    const float v = std::bit_cast<float>(bits);
    if (!std::isfinite(v)) continue;
    CParamValuePair pair;
    ASSERT_TRUE(pair.SetFloat(v));
    ASSERT_EQ(static_cast<float>(RealOf(pair)), v) << pair.GetValue();
    ASSERT_EQ(std::strchr(pair.GetValue(), '+'), nullptr) << pair.GetValue();
  }
  CParamValuePair pair;
  ASSERT_TRUE(pair.SetFloat(1.0f));
  for (float bad : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                    std::numeric_limits<float>::quiet_NaN()}) {
    EXPECT_FALSE(pair.SetFloat(bad));
    EXPECT_STREQ(pair.GetValue(), "1");
  }
  CParamValuePairList list;
  EXPECT_EQ(list.AddFloat("Gain", std::numeric_limits<float>::infinity()), nullptr);
  EXPECT_EQ(list.GetCount(), 0);
}

// A document whose declaration names another character set is read as
// UTF-8 converted from it; one that names UTF-8 or none keeps its bytes; a
// wide, unknown or misspelt one is refused, as are bytes its character set
// does not have.
TEST(Xml, DeclaredCharacterSetsAreReadAsUtf8) {
  struct Case {
    const char* what;
    std::string declaration;
    std::string value;     // as the file holds it
    const char* expected;  // as read, or null: refused
  };
  const Case cases[] = {
      {"Latin-1", "<?xml version='1.0' encoding='ISO-8859-1'?>", "Caf\xE9", "Caf\xC3\xA9"},
      {"Latin-1 in double quotes, any case", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>",
       "Caf\xE9", "Caf\xC3\xA9"},
      {"Windows Latin", "<?xml version='1.0' encoding='windows-1252'?>", "\x80 5",
       "\xE2\x82\xAC 5"},
      {"Mac Roman", "<?xml version='1.0' encoding='macintosh'?>", "Caf\x8E", "Caf\xC3\xA9"},
      {"UTF-8 kept byte for byte", "<?xml version='1.0' encoding='UTF-8'?>", "Caf\xE9", "Caf\xE9"},
      {"none named: byte for byte", "<?xml version='1.0'?>", "Caf\xE9", "Caf\xE9"},
      {"UTF-16 refused", "<?xml version='1.0' encoding='UTF-16'?>", "Cafe", nullptr},
      {"UTF-16LE refused", "<?xml version='1.0' encoding='utf-16le'?>", "Cafe", nullptr},
      {"unknown", "<?xml version='1.0' encoding='ISO-9999-9'?>", "Cafe", nullptr},
      {"not a name", "<?xml version='1.0' encoding='ASCII//IGNORE'?>", "Cafe", nullptr},
      {"a byte ASCII lacks", "<?xml version='1.0' encoding='US-ASCII'?>", "Caf\xE9", nullptr},
      // Shift JIS as code page 932: a circled digit is known and a backslash
      // stays one (the plain table has no circled digits and reads 0x5C as
      // a yen sign).
      {"Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?>",
       "\x87\x40 C:\x5C"
       "a",
       "\xE2\x91\xA0 C:\\a"},
      {"Shift JIS by another name", "<?xml version='1.0' encoding='sjis'?>", "\x83\x4A\x5C",
       "\xE3\x82\xAB\\"},
      // A byte-order mark says UTF-8 once, before the declaration.
      {"marked UTF-8", "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8'?>", "Caf\xC3\xA9",
       "Caf\xC3\xA9"},
      {"marked, no set named", "\xEF\xBB\xBF<?xml version='1.0'?>", "Caf\xC3\xA9", "Caf\xC3\xA9"},
      {"marked UTF-8 but declared Latin-1",
       "\xEF\xBB\xBF<?xml version='1.0' encoding='ISO-8859-1'?>", "Caf\xE9", nullptr},
      {"marked twice", "\xEF\xBB\xBF\xEF\xBB\xBF<?xml version='1.0'?>", "Cafe", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CXMLTagList doc;
    const std::string text = c.declaration + "<Set Name=\"" + c.value + "\"/>";
    ASSERT_EQ(doc.ParseText(text.c_str()), c.expected != nullptr);
    if (!c.expected) continue;
    CParamValuePair* after = nullptr;
    EXPECT_STREQ(doc[0]->FindAttribute(after, "Name")->GetValue(), c.expected);
  }

  // The same from a file.
  platform::ScratchVolume volume("XmlVol");
  std::ofstream(volume.Posix("Latin.xml"), std::ios::binary)
      << "<?xml version='1.0' encoding='ISO-8859-1'?>\r\n<Root>\r\n\t<DotGain Name=\"Caf\xE9\"/>"
         "\r\n</Root>";
  CXMLTagList file;
  ASSERT_TRUE(file.ReadFile(volume.Hfs("Latin.xml").c_str()));
  CXMLTag* after = nullptr;
  CParamValuePair* name = nullptr;
  EXPECT_STREQ(file.FindTag(after, "DotGain")->FindAttribute(name, "Name")->GetValue(),
               "Caf\xC3\xA9");
}

TEST(Xml, ParseCases) {
  const std::string h = "<?xml version='1.0' encoding='UTF-8'?>";
  struct Case {
    std::string text;
    bool ok;
    int topLevel;  // elements in the list afterwards
  };
  const Case cases[] = {
      {h + "\r\n<Root>\r\n\t<Color Name=\"a\"/>\r\n</Root>", true, 1},
      {"<Root/>", false, 0},
      {"<?XML version='1.0'?><Root/>", false, 0},
      {"", false, 0},
      {h + "<Root><Color Name='a'/></Root>", false, 0},
      {h + "<Root><!-- note --></Root>", false, 0},
      {h + "<Root>text<Color/></Root>", false, 0},
      {h + "<Root><Color/>text</Root>", false, 0},
      {h + "junk<A/>more junk<B/>tail", true, 2},
      {h + "<A/><B><C></B>", false, 1},  // B never closes: A stays
      {h + "<Root Name=\"a\"", false, 0},
      {h + "<Root Name=\"a", false, 0},
      {h + "<Root Name=\"a\">", false, 0},
      {h + "<Root Name=\"a\"/><", false, 1},
      {h + "< Root  Name = \"a\" / >", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CXMLTagList doc;
    EXPECT_EQ(doc.ParseText(c.text.c_str()), c.ok);
    EXPECT_EQ(doc.GetCount(), c.topLevel);
  }

  // A closing tag for another element becomes a child marked as an end tag.
  CXMLTagList doc;
  ASSERT_TRUE(doc.ParseText((h + "<a></b></a>").c_str()));
  ASSERT_EQ(doc[0]->Children().GetCount(), 1);
  CXMLTag* b = doc[0]->Children()[0];
  EXPECT_STREQ(b->GetName(), "b");
  EXPECT_TRUE(b->IsEndTag());
  CXMLTag named;
  named.SetName("b");
  EXPECT_TRUE(b->IsEndOf(named));
  EXPECT_FALSE(doc[0]->IsEndOf(named));

  // Values written by older versions hold markup unescaped; "&" that starts
  // no reference stays as written. Blanks before "=" are not part of the name.
  CXMLTagList old;
  ASSERT_TRUE(old.ParseText(
      (h + "<Set Name=\"a<b>c\" Other=\"Black & White &bogus; &#65;&#x42;\"/>").c_str()));
  CParamValuePair* after = nullptr;
  EXPECT_STREQ(old[0]->FindAttribute(after, "Name")->GetValue(), "a<b>c");
  EXPECT_STREQ(old[0]->FindAttribute(after, "Other")->GetValue(), "Black & White &bogus; AB");
  CXMLTagList spaced;
  ASSERT_TRUE(spaced.ParseText((h + "<Set Name =\"x\"/>").c_str()));
  EXPECT_STREQ(spaced[0]->Attributes()[0]->GetName(), "Name");
}

TEST(Xml, DeepNestingIsRefusedNotRecursedInto) {
  std::string text = "<?xml version='1.0'?>";
  for (int i = 0; i < 100000; ++i) text += "<a>";
  CXMLTagList doc;
  EXPECT_FALSE(doc.ParseText(text.c_str()));

  std::string fine = "<?xml version='1.0'?>";
  for (int i = 0; i < 200; ++i) fine += "<a>";
  for (int i = 0; i < 200; ++i) fine += "</a>";
  CXMLTagList ok;
  EXPECT_TRUE(ok.ParseText(fine.c_str()));
}

TEST(Xml, SearchesVisitEveryMatchOnce) {
  CXMLTagList doc;
  ASSERT_TRUE(
      doc.ParseText("<?xml version='1.0'?>"
                    "<Root Name=\"r\"><Color Name=\"c1\" Kind=\"spot\"><Color Name=\"c2\"/></Color>"
                    "<Ink Name=\"i\" Kind=\"spot\"/><Color Name=\"c3\" Kind=\"process\"/></Root>"
                    "<Color Name=\"c4\"/>"));
  std::string order;
  CXMLTag* tag = nullptr;
  int guard = 0;
  while ((tag = doc.FindTag(tag, "Color")) != nullptr && ++guard < 10) {
    CParamValuePair* after = nullptr;
    order += tag->FindAttribute(after, "Name")->GetValue();
    order += ' ';
  }
  EXPECT_EQ(order, "c1 c2 c3 c4 ");

  // Attributes by value only, by name and value, and all of them.
  CXMLTag* root = doc[0];
  std::string spots;
  CParamValuePair* pair = nullptr;
  while ((pair = root->FindAttribute(pair, nullptr, "spot")) != nullptr) spots += "x";
  EXPECT_EQ(spots, "xx");
  pair = nullptr;
  EXPECT_EQ(root->FindAttribute(pair, "Kind", "process")->GetValue(), std::string("process"));
  int all = 0;
  pair = nullptr;
  while ((pair = root->FindAttribute(pair, nullptr, nullptr)) != nullptr) ++all;
  EXPECT_EQ(all, 8);

  // FindText copies what fits and reports the full length.
  char buffer[8] = "zzzzzzz";
  int32_t size = 3;
  pair = nullptr;
  ASSERT_NE(root->FindText(pair, "Kind", buffer, size), nullptr);
  EXPECT_STREQ(buffer, "sp");
  EXPECT_EQ(size, 4);
  size = 5;
  pair = nullptr;
  CParamValuePair* first = root->FindText(pair, "Kind", buffer, size);
  EXPECT_STREQ(buffer, "spot");
  pair = first;
  size = -1;
  CParamValuePair* next = root->FindText(pair, "Kind", buffer, size);  // after the first
  EXPECT_STREQ(buffer, "spot");
  EXPECT_EQ(next, root->Children()[1]->Attributes()[1]);
}

TEST(XmlFile, WrittenFilesReadBackAndPassXmllint) {
  platform::ScratchVolume volume("XmlVol");
  const std::string path = volume.Hfs("Sets:Colors.xml");  // the folder is created
  CXMLTagList doc;
  BuildExample(doc, "Black & \"White\" <1>");
  ASSERT_TRUE(doc.WriteFile(path.c_str()));
  const std::string bytes = ReadBytes(volume.Posix("Sets/Colors.xml"));
  std::string expected;
  ASSERT_TRUE(doc.WriteText(expected));
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(NamesIn(volume.Posix("Sets")), std::vector<std::string>{"Colors.xml"});
  if (HaveXmllint()) {
    EXPECT_EQ(std::system(("xmllint --noout '" + volume.Posix("Sets/Colors.xml") + "'").c_str()),
              0);
  }
  CXMLTagList back;
  ASSERT_TRUE(back.ReadFile(path.c_str()));
  CParamValuePair* after = nullptr;
  EXPECT_STREQ(back[0]->FindAttribute(after, "Name")->GetValue(), "Black & \"White\" <1>");
}

TEST(XmlFile, AFailedWriteKeepsTheOldFile) {
  platform::ScratchVolume volume("XmlVol");
  const std::string path = volume.Hfs("Colors.xml");
  CXMLTagList doc;
  BuildExample(doc);
  // A full disk, or a flush the disk refuses: the old file stays, and no
  // temporary file is left beside it.
  for (const platform::FileOp failing : {platform::FileOp::Write, platform::FileOp::Sync}) {
    WriteBytes(volume.Posix("Colors.xml"), "old content");
    {
      FileOpRecorder fail([failing](const platform::FileEvent& e) {
        return e.op == failing ? (failing == platform::FileOp::Write ? ENOSPC : EIO) : 0;
      });
      EXPECT_FALSE(doc.WriteFile(path.c_str()));
    }
    EXPECT_EQ(ReadBytes(volume.Posix("Colors.xml")), "old content");
    EXPECT_EQ(NamesIn(volume.Posix("")), std::vector<std::string>{"Colors.xml"});
  }
  // Nothing is written for a document that would not be well formed.
  CXMLTagList empty;
  EXPECT_FALSE(empty.WriteFile(path.c_str()));
  EXPECT_EQ(ReadBytes(volume.Posix("Colors.xml")), "old content");
  EXPECT_FALSE(doc.WriteFile("no colon"));
}

// The new file is flushed, then its folder, before the rename; the folder
// again after it.
TEST(XmlFile, TheFileAndItsFolderAreFlushedAroundTheRename) {
  platform::ScratchVolume volume("XmlVol");
  CXMLTagList doc;
  BuildExample(doc);
  FileOpRecorder record;
  ASSERT_TRUE(doc.WriteFile(volume.Hfs("Colors.xml").c_str()));
  std::vector<std::string> steps;
  for (const platform::FileEvent& e : record.events) {
    const std::string name = std::filesystem::path(e.path).filename().string();
    if (e.op == platform::FileOp::Sync)
      steps.push_back(name.rfind(".Colors.xml.", 0) == 0 ? "sync file" : "sync folder");
    if (e.op == platform::FileOp::Rename) steps.push_back("rename");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"sync file", "sync folder", "rename", "sync folder"}));
}

// One limit for reader and writer: a document the reader would refuse is
// refused before anything on disk is touched.
TEST(XmlFile, ADocumentOverTheLimitIsRefusedBeforeAnythingIsReplaced) {
  platform::ScratchVolume volume("XmlVol");
  const std::string path = volume.Hfs("Big.xml");
  CXMLTagList atLimit;
  BuildOfSize(atLimit, static_cast<size_t>(kMaxXMLFileSize));
  ASSERT_TRUE(atLimit.WriteFile(path.c_str()));
  CXMLTagList back;
  EXPECT_TRUE(back.ReadFile(path.c_str()));

  CXMLTagList over;
  BuildOfSize(over, static_cast<size_t>(kMaxXMLFileSize) + 1, 'y');
  {
    FileOpRecorder record;
    EXPECT_FALSE(over.WriteFile(path.c_str()));
    EXPECT_TRUE(record.events.empty());
  }
  EXPECT_EQ(std::filesystem::file_size(volume.Posix("Big.xml")),
            static_cast<uintmax_t>(kMaxXMLFileSize));
  CXMLTagList still;
  EXPECT_TRUE(still.ReadFile(path.c_str()));
}

// Killed at any moment while saving, the writer leaves a file that loads:
// the old document or the new one, never a part.
TEST(XmlFile, AKilledSaveAlwaysLeavesAFileThatLoads) {
  platform::ScratchVolume volume("XmlVol");
  const std::string path = volume.Hfs("Colors.xml");
  CXMLTagList first, second;
  BuildOfSize(first, 300000, 'a');
  BuildOfSize(second, 700000, 'b');
  ASSERT_TRUE(first.WriteFile(path.c_str()));
  std::string firstText, secondText;
  ASSERT_TRUE(first.WriteText(firstText));
  ASSERT_TRUE(second.WriteText(secondText));
  unsigned seed = 39;
  for (int round = 0; round < 30; ++round) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0; i < 100000; ++i) (i % 2 ? first : second).WriteFile(path.c_str());
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(1000 + rand_r(&seed) % 150000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string bytes = ReadBytes(volume.Posix("Colors.xml"));
    EXPECT_TRUE(bytes == firstText || bytes == secondText) << "round " << round;
    CXMLTagList back;
    EXPECT_TRUE(back.ReadFile(path.c_str())) << "round " << round;
  }
}

TEST(XmlFile, SizeLimits) {
  platform::ScratchVolume volume("XmlVol");
  const std::string head = "<?xml version='1.0'?><Root/>";
  struct Case {
    size_t size;
    bool ok;
  };
  for (const Case c : {Case{0, false}, Case{1048577, false}, Case{1048576, true}}) {
    SCOPED_TRACE(c.size);
    std::string bytes = c.size ? head : "";
    bytes.resize(c.size, ' ');
    WriteBytes(volume.Posix("f.xml"), bytes);
    CXMLTagList doc;
    EXPECT_EQ(doc.ReadFile(volume.Hfs("f.xml").c_str()), c.ok);
    EXPECT_EQ(doc.GetCount(), c.ok ? 1 : 0);
  }
  CXMLTagList doc;
  EXPECT_FALSE(doc.ReadFile(volume.Hfs("missing.xml").c_str()));
}

}  // namespace
