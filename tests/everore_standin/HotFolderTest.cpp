// The stand-in's hot folders as an operator feeds them: a file becomes one
// job only once it is whole (not empty, written to last a while ago, open
// for writing nowhere, holding a whole page where its form tells), a
// disabled workflow's files wait until it is enabled, and each workflow has
// a folder of its own: a new one gets one, and another's is refused, by
// its text or through a link. A path is accepted only where the server
// watches it, never in its own job folders. The settle interval is long
// and the files' times are set back, so that no test waits for a clock;
// where the stamp tells nothing (a time ahead) the interval is short.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/StandinPeerClient.h"
#include "tests/support/StandinProcess.h"
#include "tools/everore-standin/Codec.h"
#include "tools/everore-standin/WorkflowCodec.h"

namespace {

namespace fs = std::filesystem;

// Alias's folder is Old's through a link; Collector's was saved as a
// job's folder. "\\demo\hot" is a server path, on no share.
constexpr const char* kHotFolderFixture = R"json({
  "server": {"paths": ["\\\\demo\\hot"]},
  "users": [{"name": "demo", "password": "demo", "rights": 63}],
  "workflows": [{"id": 1, "name": "Proof", "hotFolder": "\\\\demo\\out\\Hot\\Proof", "steps": []},
                {"id": 2, "name": "Held", "enabled": 0,
                 "hotFolder": "\\\\demo\\out\\Hot\\Held", "steps": []},
                {"id": 3, "name": "Old", "hotFolder": "\\\\demo\\out\\Hot\\Gloss", "steps": []},
                {"id": 4, "name": "Alias", "hotFolder": "\\\\demo\\out\\Hot\\Alias", "steps": []},
                {"id": 5, "name": "Collector", "hotFolder": "\\\\demo\\out\\Jobs\\J7",
                 "steps": []}]})json";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const fs::path& path, const std::string& bytes, std::ios::openmode mode = {}) {
  std::ofstream(path, std::ios::binary | mode) << bytes;
}

// The file's last write an hour back: it has stood long enough.
void SetBack(const fs::path& path) {
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

void PutLe32(std::string& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A grey TIFF page of 64 x 64 pixels: its directory first, its one strip
// of image data at the end.
std::string TiffPage() {
  constexpr uint32_t kSide = 64;
  constexpr uint16_t kEntries = 8;
  const size_t strip = 8 + 2 + 12 * kEntries + 4;
  std::string b(strip + kSide * kSide, '\0');
  b.replace(0, 4, "II*\0", 4);
  PutLe32(b, 4, 8);
  b[8] = static_cast<char>(kEntries);
  const uint32_t fields[kEntries][3] = {
      {256, 4, kSide}, {257, 4, kSide}, {258, 3, 8},     {259, 3, 1},
      {262, 3, 1},     {273, 4, strip}, {278, 4, kSide}, {279, 4, kSide * kSide}};
  for (size_t i = 0; i < kEntries; ++i) {
    const size_t at = 10 + 12 * i;
    b[at] = static_cast<char>(fields[i][0]);
    b[at + 1] = static_cast<char>(fields[i][0] >> 8);
    b[at + 2] = static_cast<char>(fields[i][1]);
    PutLe32(b, at + 4, 1);
    PutLe32(b, at + 8, fields[i][2]);
  }
  for (size_t i = strip; i < b.size(); ++i) b[i] = static_cast<char>(i * 7);
  return b;
}

// A small PDF up to its end-of-file mark: a catalogue, its cross-reference
// table and the table's offset.
const std::string kPdfBody = [] {
  const std::string objects = "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n";
  return objects +
         "xref\n0 2\n0000000000 65535 f \n0000000009 00000 n \ntrailer << /Size 2 /Root 1 0 R "
         ">>\nstartxref\n" +
         std::to_string(objects.size()) + "\n";
}();

// One page written with fast web view by Ghostscript: its first page's
// trailer, with an end-of-file mark, comes before the page's data.
std::string LinearizedPdf() {
  return ReadAll(LINEARIZED_PDF);
}

class StandinHotFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("standin-hot-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "share");
    // Links an operator made: to Old's and Held's folders, to the job
    // store, and out of the share.
    fs::create_directories(Hot("Gloss"));
    fs::create_directories(Hot("Held"));
    fs::create_directories(root_ / "share" / "Jobs" / "J7");
    fs::create_directories(root_ / "elsewhere");
    fs::create_directory_symlink("Gloss", Hot("Alias"));
    fs::create_directory_symlink("Held", Hot("Held-alias"));
    fs::create_directory_symlink("../Jobs", Hot("ToJobs"));
    fs::create_directory_symlink(root_ / "elsewhere", Hot("Outside"));
    WriteFile(root_ / "fixture.json", kHotFolderFixture);
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", (root_ / "fixture.json").string(), "--port", "0", "--timeout", "60", "--share",
        "out=" + (root_ / "share").string(), "--hot-settle-ms", SettleMs()});
    port_ = server_->Port();
    ASSERT_FALSE(port_.empty());
    ASSERT_TRUE(Made(Hot("Proof")) && Made(Hot("Held")));
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(root_);
  }

  // How long a file must stand unchanged, by its stamp or as seen.
  virtual const char* SettleMs() const { return "3600000"; }

  fs::path Hot(const std::string& folder) const { return root_ / "share" / "Hot" / folder; }
  // Whether the folder is there within five seconds: the server makes a
  // workflow's hot folder at its next scan.
  static bool Made(const fs::path& folder) {
    for (int i = 0; i < 500 && !fs::is_directory(folder); ++i) usleep(10000);
    return fs::is_directory(folder);
  }

  // Put into place whole, under its name, as a writer that renames does;
  // stamped `age` back (an hour: it has stood long enough).
  void Place(const fs::path& path, const std::string& bytes,
             std::chrono::seconds age = std::chrono::hours(1)) {
    const fs::path staged = path.parent_path() / ("." + path.filename().string());
    WriteFile(staged, bytes);
    fs::last_write_time(staged, fs::file_time_type::clock::now() - age);
    fs::rename(staged, path);
  }

  // The server's hot-folder lines up to the one of `last` (its job number
  // left off); the others in a set.
  std::set<std::string> LinesUntilTaken(const std::string& last) {
    std::set<std::string> lines;
    for (;;) {
      const std::string line = server_->Line(10000);
      if (line.empty()) {
        ADD_FAILURE() << "no line for " << last;
        return lines;
      }
      if (line.rfind("HOTFOLDER ", 0) == 0) {
        const std::string taken = line.substr(0, line.rfind(' '));
        if (taken == last) return lines;
        lines.insert(taken);
      } else if (line.rfind("INCOMPLETE ", 0) == 0) {
        lines.insert(line);
      }
    }
  }

  // Logs a bare client in; false when the server did not answer.
  bool LogIn() {
    client_ = std::make_unique<StandinPeerClient>(port_, "demo", "demo");
    return client_->LoggedIn();
  }
  int32_t Validate(int32_t workflow, const std::string& path) {
    return client_->Request(21, 1340, [&](std::vector<uint8_t>& m) {
      standin::PutU32(m, 28, 1);
      standin::PutU32(m, 32, static_cast<uint32_t>(workflow));
      standin::PutText(m, 48, 259, path);
    });
  }
  int32_t Enable(int32_t workflow, bool on) {
    return client_->Request(9, 36, [&](std::vector<uint8_t>& m) {
      standin::PutU32(m, 28, static_cast<uint32_t>(workflow));
      standin::PutU32(m, 32, on ? 1 : 0);
    });
  }
  // The workflow of that name as the server sends it; false when none came.
  bool Fetch(const std::string& name, standin::Workflow& w) {
    std::vector<uint8_t> reply;
    const int32_t status = client_->Request(
        6, 92, [&](std::vector<uint8_t>& m) { standin::PutText(m, 28, 63, name); }, &reply);
    return status == 0 && standin::ReadWorkflowRecord(reply.data() + 28, reply.size() - 28, w);
  }
  // Creates the workflow and fetches it; its record, or an empty one.
  standin::Workflow Create(const std::string& name) {
    EXPECT_EQ(client_->Request(4, 92,
                               [&](std::vector<uint8_t>& m) { standin::PutText(m, 28, 64, name); }),
              0)
        << name;
    standin::Workflow w;
    if (!Fetch(name, w)) ADD_FAILURE() << "no workflow " << name;
    return w;
  }

  // Saves the workflow of that name with the hot folder given (request 7).
  int32_t SaveWithFolder(const std::string& name, const std::string& folder) {
    standin::Workflow w;
    if (!Fetch(name, w)) return 1;
    w.hotFolder = folder;
    const std::vector<uint8_t> record = standin::WriteWorkflowRecord(w);
    return client_->Request(7, 28 + record.size(), [&](std::vector<uint8_t>& m) {
      std::copy(record.begin(), record.end(), m.begin() + 28);
    });
  }

  fs::path root_;
  std::unique_ptr<StandinProcess> server_;
  std::string port_;
  std::unique_ptr<StandinPeerClient> client_;
};

TEST_F(StandinHotFolders, AFileBecomesOneJobOnlyOnceItIsWhole) {
  const fs::path proof = Hot("Proof");
  const std::string tiff = TiffPage();
  const size_t cut = tiff.size() / 2;
  // Files that are not ready, each for its own reason.
  Place(proof / "half.tif", tiff.substr(0, cut));           // a copy cut short
  Place(proof / "cut.pdf", kPdfBody);                       // no end-of-file mark
  Place(proof / "empty.ps", "");                            // made, not yet written
  WriteFile(proof / "fresh.ps", "%!PS\nshowpage\n");        // written to a moment ago
  std::ofstream open(proof / "open.ps", std::ios::binary);  // its writer still has it
  open << "%!PS\n" << std::flush;
  SetBack(proof / "open.ps");
  // Whole files, the last one placed last: taken in the scan that would
  // have taken any file above.
  Place(proof / "whole.tif", tiff);
  Place(proof / "whole.pdf", kPdfBody + "%%EOF\n");
  Place(proof / "zz last.pdf", kPdfBody + "%%EOF\r\n\r\n");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 zz last.pdf"),
            (std::set<std::string>{"HOTFOLDER 1 whole.pdf", "HOTFOLDER 1 whole.tif",
                                   "INCOMPLETE 1 cut.pdf: no whole page; left where it is",
                                   "INCOMPLETE 1 half.tif: no whole page; left where it is"}));
  for (const char* waiting : {"half.tif", "cut.pdf", "empty.ps", "fresh.ps", "open.ps"})
    EXPECT_TRUE(fs::exists(proof / waiting)) << waiting;
  // The writer of a cancelled copy removes what it left.
  EXPECT_TRUE(fs::remove(proof / "cut.pdf"));

  // Each becomes one job once it is ready, whole.
  open.close();
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 open.ps"), std::set<std::string>{});
  WriteFile(proof / "half.tif", tiff.substr(cut), std::ios::app);
  SetBack(proof / "half.tif");
  const std::string line = server_->LineStartingWith("HOTFOLDER", 10000);
  ASSERT_EQ(line.substr(0, line.rfind(' ')), "HOTFOLDER 1 half.tif");
  EXPECT_TRUE(ReadAll(root_ / "share" / "Jobs" / ("J" + line.substr(line.rfind(' ') + 1)) /
                      "half.tif") == tiff);
  WriteFile(proof / "empty.ps", "%!PS\nshowpage\n");
  SetBack(proof / "empty.ps");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 empty.ps"), std::set<std::string>{});
  SetBack(proof / "fresh.ps");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 fresh.ps"), std::set<std::string>{});
  EXPECT_TRUE(fs::is_empty(proof));
}

TEST_F(StandinHotFolders, ADisabledWorkflowsFilesWaitUntilItIsEnabled) {
  ASSERT_TRUE(LogIn());
  Place(Hot("Held") / "waits.ps", "%!PS\nshowpage\n");
  Place(Hot("Proof") / "zz last.ps", "%!PS\nshowpage\n");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 zz last.ps"), std::set<std::string>{});
  EXPECT_TRUE(fs::exists(Hot("Held") / "waits.ps"));
  ASSERT_EQ(Enable(2, true), 0);
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 2 waits.ps"), std::set<std::string>{});
  // Disabled again: the next file waits.
  ASSERT_EQ(Enable(2, false), 0);
  Place(Hot("Held") / "next.ps", "%!PS\nshowpage\n");
  Place(Hot("Proof") / "zz again.ps", "%!PS\nshowpage\n");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 zz again.ps"), std::set<std::string>{});
  EXPECT_TRUE(fs::exists(Hot("Held") / "next.ps"));
}

TEST_F(StandinHotFolders, EachWorkflowHasAHotFolderOfItsOwn) {
  ASSERT_TRUE(LogIn());
  // A new workflow's folder is named as it is, unless another uses that
  // name (Old's folder is "Gloss") or the name would leave the folder.
  const standin::Workflow matt = Create("Matt");
  EXPECT_EQ(matt.hotFolder, "\\\\demo\\out\\Hot\\Matt");
  EXPECT_EQ(Create("Gloss").hotFolder, "\\\\demo\\out\\Hot\\Gloss 2");
  EXPECT_EQ(Create("..").hotFolder, "\\\\demo\\out\\Hot\\.. 2");
  // A name with separators is one folder in Hot, not a path through "..".
  EXPECT_EQ(Create("a\\..\\b").hotFolder, "\\\\demo\\out\\Hot\\a_.._b");
  EXPECT_EQ(Create("..\\x").hotFolder, "\\\\demo\\out\\Hot\\.._x");
  EXPECT_EQ(Create("../y").hotFolder, "\\\\demo\\out\\Hot\\.._y");
  EXPECT_TRUE(Made(Hot("a_.._b")));
  ASSERT_TRUE(Made(Hot("Matt")));
  Place(Hot("Matt") / "cover.pdf", kPdfBody + "%%EOF\n");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER " + std::to_string(matt.id) + " cover.pdf"),
            std::set<std::string>{});

  struct Case {
    int32_t workflow;
    const char* path;
    int32_t status;
  };
  for (const Case& c : {
           Case{1, "\\\\demo\\out\\Hot\\Proof", 0},                 // its own
           Case{1, "\\\\demo\\out\\Hot\\Cover", 0},                 // nobody's
           Case{1, "\\\\demo\\out\\Hot\\Held", -23024},             // another's
           Case{1, "\\\\DEMO\\out\\hot\\held\\", -23024},           // the same, written otherwise
           Case{1, "\\\\demo\\out\\Hot\\Matt", -23024},             // a new workflow's
           Case{matt.id, "\\\\demo\\out\\Hot\\Proof", -23024},      //
           Case{1, "\\\\elsewhere\\Hot\\Proof", -23016},            // not served
           Case{1, "\\\\demo\\out\\Hot\\Proof\\..\\Held", -23016},  // Held's, through ".."
           Case{1, "\\\\demo\\out\\Hot\\.\\Cover", -23016},         // through "."
       })
    EXPECT_EQ(Validate(c.workflow, c.path), c.status) << c.workflow << " " << c.path;
  // A check cut short, before its sub-command or its workflow, is refused.
  for (const size_t length : {28, 32}) {
    EXPECT_EQ(client_->Request(21, length,
                               [&](std::vector<uint8_t>& m) {
                                 if (length > 28) standin::PutU32(m, 28, 1);
                               }),
              -21002)
        << length;
  }

  // A save is held to the same rule: a folder moved onto another's is
  // refused and the workflow keeps its own.
  struct Saved {
    const char* name;
    const char* path;
    int32_t status;
  };
  for (const Saved& c : {
           Saved{"Proof", "\\\\demo\\out\\Hot\\Held", -23024},             // another's
           Saved{"Proof", "\\\\DEMO\\out\\hot\\matt\\", -23024},           // written otherwise
           Saved{"Proof", "\\\\demo\\out\\Hot\\Proof\\", 0},               // its own
           Saved{"Proof", "\\\\demo\\out\\Hot\\Proof\\..\\Held", -23016},  // Held's, through ".."
           Saved{"Old", "\\\\demo\\out\\Hot\\Varnish", 0},                 // nobody's
       })
    EXPECT_EQ(SaveWithFolder(c.name, c.path), c.status) << c.name << " " << c.path;
}

TEST_F(StandinHotFolders, AFolderIsTakenFromOnceAndAJobsFolderNever) {
  // Job 7's page lies in its folder, which Collector was saved with as its
  // hot folder: it stays the job's.
  const fs::path job = root_ / "share" / "Jobs" / "J7";
  Place(job / "page1.pgb", "a page of job 7");
  // Old's folder is Alias's too, through a link: a file becomes one job,
  // of the first of them.
  Place(Hot("Gloss") / "a.ps", "%!PS\nshowpage\n");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 3 a.ps"), std::set<std::string>{});
  // A scan later nothing more was taken.
  Place(Hot("Proof") / "zz last.ps", "%!PS\nshowpage\n");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 zz last.ps"), std::set<std::string>{});
  EXPECT_EQ(ReadAll(job / "page1.pgb"), "a page of job 7");
  // No job's folder was made for a file another workflow had taken.
  for (const fs::directory_entry& folder : fs::directory_iterator(root_ / "share" / "Jobs"))
    EXPECT_FALSE(fs::is_empty(folder.path())) << folder.path();
}

TEST_F(StandinHotFolders, APathIsAcceptedOnlyWhereTheServerWatchesIt) {
  ASSERT_TRUE(LogIn());
  const std::string jobStore = "the server's own job folders";
  const std::string notOnShare = "not on the share \\\\demo\\out";
  const std::string outside = "a link in it leads out of the share";
  const std::string slash = "a part of it holds \"/\", which no folder name holds";
  struct Case {
    int32_t workflow;
    const char* path;
    int32_t status;
    std::string refused;  // the words of its refusal
  };
  for (const Case& c : {
           Case{1, "\\\\demo\\out\\Jobs\\J7", -23016, jobStore},           // a job's folder
           Case{1, "\\\\demo\\out\\jobs", -23016, jobStore},               // the store
           Case{1, "\\\\demo\\out\\Hot\\ToJobs\\J7", -23016, jobStore},    // through a link
           Case{1, "\\\\demo\\out\\Hot\\Outside", -23016, outside},        //
           Case{1, "\\\\localhost\\out\\Hot\\Fresh", -23016, notOnShare},  // another host
           Case{3, "\\\\localhost\\out\\Hot\\Proof", -23016, notOnShare},  // Proof's
           Case{1, "\\\\demo\\hot\\Fresh", -23016, notOnShare},            // a server path
           Case{1, "\\\\demo\\out\\Hot/Slash", -23016, slash},             //
           Case{3, "\\\\demo\\out\\Hot\\Held-alias", -23024, ""},          // Held's, linked
           Case{3, "\\\\DEMO\\out\\hot\\Held-alias\\", -23024, ""},        // written otherwise
           Case{3, "\\\\demo\\out\\Hot\\Fresh", 0, ""},                    // nobody's
       }) {
    EXPECT_EQ(Validate(c.workflow, c.path), c.status) << c.path;
    if (!c.refused.empty())
      EXPECT_EQ(server_->LineStartingWith("REFUSED folder "),
                "REFUSED folder " + std::string(c.path) + ": " + c.refused);
  }
  // A save is held to the same rule.
  struct Saved {
    const char* path;
    int32_t status;
  };
  for (const Saved& c : {
           Saved{"\\\\demo\\out\\Jobs\\J7", -23016},
           Saved{"\\\\localhost\\out\\Hot\\Fresh", -23016},
           Saved{"\\\\demo\\out\\Hot/Slash", -23016},
           Saved{"\\\\demo\\out\\Hot\\Held-alias", -23024},
           Saved{"\\\\demo\\out\\Hot\\Fresh", 0},
       })
    EXPECT_EQ(SaveWithFolder("Old", c.path), c.status) << c.path;
}

TEST_F(StandinHotFolders, APdfIsWholeOnlyWhereItsLastEndOfFileMarkEndsIt) {
  const std::string whole = LinearizedPdf();
  const size_t firstEnd = whole.find("%%EOF");
  // The first page's trailer ends before the first cut, the file after the
  // second.
  ASSERT_LT(firstEnd, 1200u);
  ASSERT_GT(whole.size(), 3000u);
  const std::string bytesAfter = "no whole page: bytes follow its last end-of-file mark";
  const std::string noTable =
      "no whole page: no cross-reference inside it before its end-of-file mark";
  struct Case {
    const char* name;
    std::string bytes;
    std::string refused;  // empty: taken
  };
  const Case cases[] = {
      {"cut 1200.pdf", whole.substr(0, 1200), bytesAfter},  // the first page's data after
      {"cut 3000.pdf", whole.substr(0, 3000), "no whole page"},
      {"first trailer.pdf", whole.substr(0, whole.find('\n', firstEnd) + 1), noTable},  // offset 0
      {"junk after.pdf", whole + "junk after its end\n", bytesAfter},
      {"offset beyond.pdf", "%PDF-1.4\n1 0 obj << >> endobj\nstartxref\n99999\n%%EOF\n", noTable},
      {"no offset.pdf", "%PDF-1.4\n1 0 obj << >> endobj\ntrailer << >>\n%%EOF\n", noTable},
      {"space after.pdf", whole + " \r\n\t\n", ""},
      {"whole.pdf", whole, ""},
  };
  std::set<std::string> told;
  for (const Case& c : cases) {
    Place(Hot("Proof") / c.name, c.bytes);
    told.insert(c.refused.empty() ? "HOTFOLDER 1 " + std::string(c.name)
                                  : "INCOMPLETE 1 " + std::string(c.name) + ": " + c.refused +
                                        "; left where it is");
  }
  Place(Hot("Proof") / "zz last.pdf", whole);
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 zz last.pdf"), told);
  // Written whole, the file cut short becomes a job.
  WriteFile(Hot("Proof") / "cut 1200.pdf", whole.substr(1200), std::ios::app);
  SetBack(Hot("Proof") / "cut 1200.pdf");
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 cut 1200.pdf"), std::set<std::string>{});
}

// A short settle interval, for files whose stamp tells nothing of when
// they were written.
class StandinHotFoldersAsSeen : public StandinHotFolders {
 protected:
  const char* SettleMs() const override { return "300"; }
};

TEST_F(StandinHotFoldersAsSeen, AFileStampedAheadIsTakenOnceItStoodUnchanged) {
  Place(Hot("Proof") / "an hour ahead.ps", "%!PS\nshowpage\n", -std::chrono::hours(1));
  Place(Hot("Proof") / "twenty seconds ahead.ps", "%!PS\nshowpage\n", -std::chrono::seconds(20));
  EXPECT_EQ(LinesUntilTaken("HOTFOLDER 1 twenty seconds ahead.ps"),
            std::set<std::string>{"HOTFOLDER 1 an hour ahead.ps"});
}

}  // namespace
