// The command records as the Client writes them, against hex written by hand
// from the protocol's tables and against viewer-remote, a writer of its own.

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "Client/viewer/ViewerRecords.h"
#include "RecordingPeer.h"

namespace vr = viewerrecords;

namespace {

// Hex with blanks for reading; "z<N>" stands for N zero bytes.
std::string Expand(const std::string& fixture) {
  // Splitting on blanks lets a fixture be grouped by field; the grouping leaves no trace in the
  // result.
  std::istringstream words(fixture);
  std::string out;
  for (std::string w; words >> w;) {
    // A count is in bytes and each byte is two digits, so "z7" becomes fourteen zeros. Hex has no
    // letter z, so a plain word cannot be mistaken for a count.
    if (w[0] == 'z')
      out += std::string(2 * std::stoul(w.substr(1)), '0');
    else
      out += w;
  }
  return out;
}

// The record viewer-remote writes for one command line (its frame less the
// eight header bytes).
std::string DumpOf(const std::string& line) {
  // The line goes through the shell unquoted, so its blanks separate the arguments.
  const std::string command = std::string(VIEWER_REMOTE_PATH) + " --dump " + line;
  FILE* out = popen(command.c_str(), "r");
  // This text is not hex, so the comparison in the test fails and prints the cause.
  if (!out) return "popen failed";
  std::string text;
  char buffer[4096];
  while (fgets(buffer, sizeof buffer, out)) text += buffer;
  pclose(out);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Eight header bytes are 16 digits: a DELT dump of 24 digits leaves the 8 of "deadbeef". Shorter
  // output comes back marked instead of making substr throw.
  return text.size() >= 16 ? text.substr(16) : "short: " + text;
}

// One record in three forms: as the Client builds it, in the notation Expand reads, and as the
// arguments DumpOf passes on.
struct RecordCase {
  const char* name;
  vr::Record record;
  const char* hex;
  const char* viewerRemote;
};

// Copies an option record into the general record type, so that options fit the same table as the
// other commands.
vr::Record Bytes(const vr::OptionRecord& r) {
  return vr::Record(r.begin(), r.end());
}

}  // namespace

TEST(ViewerRecords, EqualHandWrittenHexAndAnIndependentWriter) {
  // The folder has 15 characters, hence the z241 after it in the CREA case: 15 + 241 fills a field
  // of 256.
  const vr::CreateRequest create{.folder = "share:Jobs:J17:", .makePageBuffer = true};
  const RecordCase cases[] = {
      {"VERS", vr::VersionRecord(), "ff000000 06005756", "VERS"},
      {"SCRT",
       vr::HandshakeRecord({.protocolWord = 3,
                            .accessCode = 0x3c14d2a8,
                            .sessionWord = static_cast<int32_t>(0x51b7e094),
                            .clientRole = 3}),
       "ff000000 03000000 a8d2143c 00000000 94e0b751 03000000", "SCRT"},
      {"CREA", *vr::CreateRecord(create),
       "ff000000 01 01 00 00 00 00 z64 7368617265 3a 4a6f6273 3a 4a3137 3a z241 z256 z130",
       "CREA kinds=PGB folder=share:Jobs:J17: temporary=1"},
      {"OPTN text", Bytes(*vr::TextOption("workspace", "Root:tmp:w:")),
       "ff000000 776f726b7370616365 z7 04000000 526f6f74 3a 746d70 3a 77 3a z245",
       "OPTN workspace text Root:tmp:w:"},
      {"OPTN integer", Bytes(*vr::IntegerOption("downsample", 2)),
       "ff000000 646f776e73616d706c65 z6 02000000 02000000 z252", "OPTN downsample int 2"},
      {"UNIT", vr::UnitRecord({1, 3, 4, 6}), "ff000000 01030406", "UNIT 1 3 4 6"},
      {"ADD1", *vr::AddPageRecord("p1.pgb", true), "ff000000 01 70312e706762 z125",
       "ADD1 p1.pgb 1"},
      {"DELT", vr::Filler(), "deadbeef", "DELT"},
  };
  for (const RecordCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string hex = viewertest::Hex(c.record);
    EXPECT_EQ(hex, Expand(c.hex));
    EXPECT_EQ(hex, DumpOf(c.viewerRemote));
  }
  // The CREA fixture adds up to 4 + 6 + 64 + 256 + 256 + 130 = 716 bytes.
  EXPECT_EQ(vr::CreateRecord(create)->size(), vr::kCreateSize);
  // The size does not depend on the path's length: 4 + 1 + 131 = 136 bytes, for "p" as for
  // "p1.pgb".
  EXPECT_EQ(vr::AddPageRecord("p", false)->size(), vr::kAddPageSize);
}

TEST(ViewerRecords, TextsLongerThanTheirFieldsAreRefusedNotCut) {
  struct Field {
    const char* name;
    // Counted without the NUL, so it is one less than the field: 63 for the name's 64 bytes.
    size_t longest;
    bool (*fits)(const std::string&);
  };
  const Field fields[] = {
      {"name", 63, [](const std::string& t) { return vr::CreateRecord({.name = t}).has_value(); }},
      {"folder", 255,
       [](const std::string& t) { return vr::CreateRecord({.folder = t}).has_value(); }},
      {"second folder", 255,
       [](const std::string& t) { return vr::CreateRecord({.secondFolder = t}).has_value(); }},
      {"pattern", 129,
       [](const std::string& t) { return vr::CreateRecord({.pattern = t}).has_value(); }},
      {"page path", 130,
       [](const std::string& t) { return vr::AddPageRecord(t, false).has_value(); }},
      {"option text", 255,
       [](const std::string& t) { return vr::TextOption("workspace", t).has_value(); }},
      {"option name", 15, [](const std::string& t) { return vr::IntegerOption(t, 1).has_value(); }},
  };
  // Both sides of each limit are tried, so a limit off by one in either direction fails.
  for (const Field& f : fields) {
    SCOPED_TRACE(f.name);
    EXPECT_TRUE(f.fits(std::string(f.longest, 'a')));
    EXPECT_FALSE(f.fits(std::string(f.longest + 1, 'a')));
  }
  // The longest page path fills its field, the NUL last.
  const vr::Record full = *vr::AddPageRecord(std::string(130, 'a'), false);
  EXPECT_EQ(full.back(), 0);
  // The last character sits right before the NUL, which shows that nothing was cut.
  EXPECT_EQ(full[full.size() - 2], 'a');
}
