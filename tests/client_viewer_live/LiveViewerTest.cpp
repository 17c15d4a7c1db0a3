// "View PGBs" against the Viewer itself: started by the launcher from a test
// "TWViewers" link, driven over its remote-control socket, offscreen. A job's
// pages are shown (VWST 0), every option is taken, a second view straight
// after the first works, and two jobs are shown through one input, pages
// with reduced copies among them; pages the Viewer cannot list are said to
// be refused. Several jobs viewed together show the first job's page alone,
// and so does a job with two files of its wanted page (the first file),
// a wanted page that vanished or was refused hands the view to the next
// page, and the stand-in server's pages of two jobs are two jobs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Client/api/PreferenceController.h"
#include "Client/api/PreferenceStore.h"
#include "Client/viewer/JobFileViewer.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "platform/alert/Alert.h"
#include "platform/clock/Ticks.h"
#include "platform/log/Log.h"
#include "platform/process/Process.h"
#include "tests/support/StandinProcess.h"

namespace fs = std::filesystem;

namespace {

bool RunCommand(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// How a job's page buffers are made: by default as pgb-make heads them (the
// job name "Job 12", page 1), one separation of 72 x 72 pixels. With a job
// name, each page has its own number (1, 2, ...) under that name; four
// separations are Cyan, Magenta, Yellow and Black; at 2400 dpi the page (an
// inch square) is large enough for the Viewer to make reduced copies of it.
struct PageMaking {
  std::string jobName;
  int separations = 1;
  int dpi = 72;
};

class LiveViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::path(::testing::TempDir()) / ("live-viewer-" + std::to_string(getpid()));
    fs::remove_all(root_);
    for (const char* d : {"home/TWViewers", "vhome", "tmp", "config", "share/Jobs"})
      fs::create_directories(root_ / d);
    // The Viewer's program, its diagnostic log kept: what VWST says the view
    // is drawn from, and the pages chosen for it.
    {
      const fs::path launcher = root_ / "home" / "TWViewers" / "viewer";
      std::ofstream(launcher) << "#!/bin/sh\nexec '" << VIEWER_PATH << "' \"$@\" 2>>'"
                              << (root_ / "viewer.log").string() << "'\n";
      fs::permissions(launcher, fs::perms::owner_all);
    }
    // A workspace reserve this machine's disk can hold: with the default
    // (10,000 MiB) beyond its free space the Viewer refuses the Client's
    // first UNIT with a message box that nobody closes offscreen.
    std::ofstream(root_ / "vhome" / "Confp.ini") << "[workspace]\nallocated = 100\n";
    const std::string share = (root_ / "share").string();
    setenv("CLIENT_HOME", (root_ / "home").c_str(), 1);
    setenv("VIEWER_HOME", (root_ / "vhome").c_str(), 1);
    setenv("VIEWER_RC_SOCKET", (root_ / "rc" / "remote.sock").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // One list for both programs: the share as the Client reaches it and
    // as a volume of the Viewer.
    setenv("CLIENT_SHARES", ("\\\\srv\\share=" + share).c_str(), 1);
    setenv("VIEWER_VOLUMES", ("share=" + share).c_str(), 1);
    client::PreferenceStore::ResetForTesting();
    QVLPreferenceController::RegisterStartupDefaults();
    QVLJobFileViewer::ResetSharedJobViewerForTesting();
    platform::SetLogHandler([this](const std::string& line) { log_.push_back(line); });
    db_.SetServerPaths("D:\\Everore", "\\\\srv\\share");
  }
  void TearDown() override {
    ticks_.reset();
    if (QVLJobFileViewer::HasSharedJobViewer()) {
      CJobViewer& v = QVLJobFileViewer::SharedJobViewer();
      v.SetTickWait({});
      const int pid = v.ChildProcess();
      v.QuitIfLaunched();
      for (int i = 0; i < 200 && platform::ChildRunning(pid); ++i) usleep(50000);
      if (platform::ChildRunning(pid)) platform::TerminateChild(pid);
      QVLJobFileViewer::ResetSharedJobViewerForTesting();
    }
    platform::SetLogHandler({});
    fs::remove_all(root_);
  }

  // A job whose RIP step holds one Ghostscript page stored as a PGB, in
  // "<share>/Jobs/J<n>/", under each of `names` (pages 1, 2, ...).
  void AddJob(int32_t number, const std::vector<std::string>& names = {"p1.pgb"},
              const PageMaking& making = {}) {
    MakePages(number, names, making);
    AddTicket(number, names);
  }
  void MakePages(int32_t number, const std::vector<std::string>& names, const PageMaking& making) {
    const fs::path folder = root_ / "share" / "Jobs" / ("J" + std::to_string(number));
    fs::create_directories(folder);
    const fs::path ps = root_ / "page.ps";
    std::ofstream(ps) << "%!PS\n<< /PageSize [72 72] >> setpagedevice\n"
                         "0 0 0 1 setcmykcolor 10 10 40 40 rectfill showpage\n";
    const fs::path pbm = root_ / "page.pbm";
    const std::string dpi = std::to_string(making.dpi);
    ASSERT_TRUE(RunCommand("gs -q -dBATCH -dNOPAUSE -dSAFER -sDEVICE=pbmraw -r" + dpi +
                           " -sOutputFile=" + pbm.string() + " " + ps.string()));
    std::string channels;
    for (int i = 0; i < making.separations; ++i) channels += " " + pbm.string();
    for (size_t i = 0; i < names.size(); ++i) {
      std::string options = " --resolution " + dpi;
      if (!making.jobName.empty())
        options +=
            " --page-number " + std::to_string(i + 1) + " --job-name '" + making.jobName + "'";
      ASSERT_TRUE(RunCommand(std::string(PGB_MAKE_PATH) + options + " -o " +
                             (folder / names[i]).string() + channels));
    }
  }
  // The job's ticket: its RIP step lists `names` as pages 1, 2, ... (or as
  // `pages`). As the server's messages list them (`asAnnounced`), each file
  // comes in page order and takes its place in the step, every one with the
  // file number that the stand-in server gives all its files.
  void AddTicket(int32_t number, const std::vector<std::string>& names, bool asAnnounced = false,
                 const std::vector<uint32_t>& pages = {}) {
    auto ticket = std::make_unique<CJobTicket>(number, "Job", "", false);
    ticket->workflow.SetRoot(std::make_unique<CWorkflowStep>(
        "Hot folder", 0, 1, CWorkflowStep::kHotFolderId, &ticket->workflow));
    ASSERT_EQ(ticket->workflow.InsertReceivedStep(
                  {.handle = 1, .name = "RIP", .kind = 3, .stepId = 20u << 16 | 1}),
              0);
    CFileList list;
    for (size_t i = 0; i < names.size(); ++i) {
      auto file = std::make_unique<CFileObject>();
      file->name = names[i].c_str();
      file->path = ("D:\\Everore\\Jobs\\J" + std::to_string(number) + "\\").c_str();
      file->typeWord = 16;
      file->pageNumber = pages.empty() ? static_cast<uint32_t>(i + 1) : pages[i];
      if (asAnnounced) {
        file->fileNumber = 1;
        ASSERT_EQ(ticket->workflow.AddFileToStep(1, std::move(file)), 0);
      } else {
        list.AddTail(std::move(file));
      }
    }
    ASSERT_EQ(ticket->workflow.AppendFilesToStep(1, list), 0);
    db_.AddJob(std::move(ticket));
  }
  // The job, or with `page` the page's file of its RIP step.
  const Job* Item(int32_t number, uint32_t page = 0) {
    items_.push_back(std::make_unique<Job>());
    items_.back()->setJobNumber(number);
    items_.back()->setJobItemType(page == 0 ? Job::kJob : Job::kFile);
    items_.back()->setJobOutputFilePageNo(page);
    items_.back()->setJobStepID(page == 0 ? 0 : 1);
    return items_.back().get();
  }
  int OpenPGBs(std::vector<const Job*> selection) {
    QVLJobFileViewer viewer(&db_, std::move(selection));
    viewer.torvendaleProductType = 3;
    return viewer.openPGBs();
  }
  int32_t ViewState() {
    CViewerRPC probe;
    probe.ViewState();
    return probe.LastResult();
  }
  // The pages the Viewer chose for its view, as VWST logs them: for each
  // '"job name" number page n:' and its separations (path and colorant,
  // "*" before those shown); empty when no page is shown.
  std::string Chosen() {
    if (ViewState() != 0) return "(VWST refused)";
    std::ifstream in(root_ / "viewer.log");
    std::string line, last;
    while (std::getline(in, line))
      if (line.rfind("view state: ", 0) == 0) last = line;
    const size_t at = last.find("; ");
    return at == std::string::npos ? std::string() : last.substr(at + 2);
  }
  std::string ViewerLog() {
    std::ifstream in(root_ / "viewer.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The Viewer may take a while to come up under the sanitizers: each of
  // the launcher's 300 polls waits a little longer than a tick, on a clock
  // of the test's own until the test ends.
  void GiveTheViewerTimeToStart() {
    ticks_.emplace();
    QVLJobFileViewer::SharedJobViewer().SetTickWait([this] {
      ticks_->Advance(1);
      usleep(100000);
    });
  }

  fs::path root_;
  CJobsDB_Batch db_{std::make_shared<CSession>()};
  std::vector<std::unique_ptr<Job>> items_;
  std::vector<std::string> log_;
  std::optional<platform::ManualTicks> ticks_;
};

}  // namespace

TEST_F(LiveViewerTest, ViewPGBsShowsJobsOneAfterAnotherAndTogether) {
  AddJob(17);
  AddJob(18);
  GiveTheViewerTimeToStart();

  EXPECT_EQ(OpenPGBs({Item(17)}), 0);
  EXPECT_TRUE(QVLJobFileViewer::SharedJobViewer().IsLaunched());
  EXPECT_EQ(ViewState(), 0);
  for (const std::string& line : log_) EXPECT_EQ(line.find("answered"), std::string::npos) << line;

  // Straight after: the Viewer rescans its own input after DELT.
  EXPECT_EQ(OpenPGBs({Item(18)}), 0);
  EXPECT_EQ(ViewState(), 0);

  // Two jobs, one input on the folder they share.
  EXPECT_EQ(OpenPGBs({Item(17), Item(18)}), 0);
  EXPECT_EQ(ViewState(), 0);
  EXPECT_EQ(QVLJobFileViewer::SharedJobViewer().InputFolder(), "share:Jobs:");
  for (const std::string& line : log_) ADD_FAILURE() << line;
}

// Pages whose names are longer than the Viewer's job list keeps (126 bytes)
// but fit the record they are sent in (130): the Viewer refuses each, so
// that a short page followed by one of 128 bytes shows the short page and
// says -25000, the Viewer refused a page, where it said nothing; one page
// of 127 bytes alone beeps for the refused page and ends with the refused
// show, -25001. A refused page that carried the first-page flag hands it
// on, so that the page the Viewer took is shown and the request says
// -25000, where VIEW found no page to show (-25001): a page of 128 bytes
// followed by a short one, and page 2 of the 128 bytes wanted after page 1
// (sent last, it has the page taken before it named again).
TEST_F(LiveViewerTest, PagesTheViewerCannotListAreSaidToBeRefused) {
  const auto named = [](size_t bytes) { return std::string(bytes - 4, 'n') + ".pgb"; };
  AddJob(19, {named(127)});
  AddJob(20, {"p1.pgb", named(128)});
  AddJob(21, {named(128), "p2.pgb"});
  GiveTheViewerTimeToStart();
  int beeps = 0;
  platform::SetBeepHandler([&] { ++beeps; });

  EXPECT_EQ(OpenPGBs({Item(20)}), CJobViewer::kPageRefused);
  EXPECT_EQ(beeps, 1);
  EXPECT_EQ(ViewState(), 0);

  beeps = 0;
  EXPECT_EQ(OpenPGBs({Item(19)}), CJobViewer::kViewRefused);
  EXPECT_EQ(beeps, 1);

  platform::SetBeepHandler({});
  for (const Job* wanted : {Item(21), Item(20, 2)}) {
    SCOPED_TRACE(wanted->jobNumber());
    EXPECT_EQ(OpenPGBs({wanted}), CJobViewer::kPageRefused);
    EXPECT_EQ(ViewState(), 0);
  }
}

// Two jobs viewed together, their pages large enough for reduced copies:
// each page is added by its path from the folder the jobs share
// ("J1001:page1.pgb"), and the Viewer named the page's copies in its
// workspace by that path, whose colon is no name there. No copy could be
// made, no page was opened, and the view was refused (-25001), where each
// job alone, sent by bare names, was shown. Whether the jobs' page buffers
// carry one header name (the Viewer lists them as one job, each page
// holding both jobs' separations) or each its own, the view is shown.
TEST_F(LiveViewerTest, TwoJobsWhosePagesHaveReducedCopiesAreShownTogether) {
  const std::vector<std::string> pages = {"page1.pgb", "page2.pgb", "page3.pgb", "page4.pgb"};
  AddJob(1001, pages, {.jobName = "Demo page", .separations = 4, .dpi = 2400});
  AddJob(1004, pages, {.jobName = "Demo page", .separations = 4, .dpi = 2400});
  AddJob(1005, pages, {.jobName = "Other page", .separations = 4, .dpi = 2400});
  GiveTheViewerTimeToStart();

  EXPECT_EQ(OpenPGBs({Item(1001)}), 0);
  for (const int32_t other : {1004, 1005}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(OpenPGBs({Item(1001), Item(other)}), 0);
    EXPECT_EQ(QVLJobFileViewer::SharedJobViewer().InputFolder(), "share:Jobs:");
  }
  for (const std::string& line : log_) ADD_FAILURE() << line;
}

// Two jobs viewed together: job 22's only page is refused by the Viewer (128
// bytes with its folder, more than its job list keeps), and job 23's wanted
// page is left out by the Client (a path longer than the record). The first
// page job 23 sends stands in with the first-page flag, before or after job
// 22's, so that the view shows it and the request says that a path was at
// fault (-25003), where no page carried the flag and the view was refused
// (-25001).
TEST_F(LiveViewerTest, AJobWithoutItsWantedPageIsShownBesideAJobWhoseFlagWasRefused) {
  AddJob(22, {std::string(124 - 4, 'n') + ".pgb"});
  AddJob(23, {std::string(140, 'w') + ".pgb", "p2.pgb", "p3.pgb"});
  GiveTheViewerTimeToStart();
  int beeps = 0;
  platform::SetBeepHandler([&] { ++beeps; });

  EXPECT_EQ(OpenPGBs({Item(22), Item(23)}), CJobViewer::kPathUnusable);
  EXPECT_EQ(OpenPGBs({Item(23), Item(22)}), CJobViewer::kPathUnusable);
  // Each view beeps for the page left out and for the page refused.
  EXPECT_EQ(beeps, 4);
  platform::SetBeepHandler({});
}

// Jobs viewed together: the Viewer showed every page that came with the
// first-page flag as one picture, so two jobs of one size were drawn one
// over the other ("1" over "4"), and jobs of two sizes not at all (-25001).
// One page of a view is flagged now, the first job's wanted page (or its
// stand-in); the other jobs' pages are listed unflagged, for the operator to
// choose. Each page draws its own number and carries its job's name.
TEST_F(LiveViewerTest, JobsViewedTogetherShowTheFirstJobsWantedPageAlone) {
  const std::vector<std::string> pages = {"p1.pgb", "p2.pgb", "p3.pgb"};
  AddJob(31, pages, {.jobName = "Alpha"});
  AddJob(32, pages, {.jobName = "Beta"});
  AddJob(33, pages, {.jobName = "Gamma", .dpi = 144});  // twice the size
  AddJob(34, pages, {.jobName = "Delta", .dpi = 36});   // half the size
  GiveTheViewerTimeToStart();
  struct Case {
    const char* what;
    std::vector<const Job*> selection;
    std::string chosen;
  };
  const Case cases[] = {
      {"two jobs of one size", {Item(31), Item(32)}, "\"Alpha\" 12 page 1: *J31:p1.pgb Black"},
      {"pages chosen as files",
       {Item(31, 2), Item(32, 3)},
       "\"Alpha\" 12 page 2: *J31:p2.pgb Black"},
      {"two sizes", {Item(31), Item(33)}, "\"Alpha\" 12 page 1: *J31:p1.pgb Black"},
      {"three sizes", {Item(33), Item(31), Item(34)}, "\"Gamma\" 12 page 1: *J33:p1.pgb Black"},
      {"three jobs, one size",
       {Item(32, 3), Item(31), Item(32)},
       "\"Beta\" 12 page 3: *J32:p3.pgb Black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenPGBs(c.selection), 0);
    EXPECT_EQ(Chosen(), c.chosen);
  }
  for (const std::string& line : log_) ADD_FAILURE() << line;
}

// A restarted job: its RIP step still lists the pages of its first run
// (p1.pgb to p3.pgb) beside those ripped again (page1.pgb to page4.pgb), two
// files of each of pages 1 to 3. Both files of the wanted page carried the
// first-page flag: of one size they were drawn one over the other, of two
// sizes not at all (-25001). The first file of the wanted page is shown
// alone; the other is listed for the operator to choose: as a separation
// of the same page where it has that page's size, as a page of its own
// where it has not.
TEST_F(LiveViewerTest, TwoFilesOfTheWantedPageShowTheFirstAlone) {
  const std::vector<std::string> before = {"p1.pgb", "p2.pgb", "p3.pgb"};
  const std::vector<std::string> again = {"page1.pgb", "page2.pgb", "page3.pgb", "page4.pgb"};
  std::vector<std::string> names = before;
  names.insert(names.end(), again.begin(), again.end());
  const std::vector<uint32_t> pages = {1, 2, 3, 1, 2, 3, 4};
  MakePages(61, before, {.jobName = "Restarted"});
  MakePages(61, again, {.jobName = "Restarted"});
  AddTicket(61, names, true, pages);
  MakePages(62, before, {.jobName = "Resized"});
  MakePages(62, again, {.jobName = "Resized", .dpi = 144});  // twice the size
  AddTicket(62, names, true, pages);
  GiveTheViewerTimeToStart();
  struct Case {
    const char* what;
    const Job* item;
    std::string chosen;
  };
  const Case cases[] = {
      {"one size", Item(61), "\"Restarted\" 12 page 1: *p1.pgb Black page1.pgb Black"},
      {"two sizes", Item(62), "\"Resized\" 12 page 1: *p1.pgb Black"},
      {"page 2 chosen as a file", Item(62, 2), "\"Resized\" 12 page 2: *p2.pgb Black"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(OpenPGBs({c.item}), 0);
    EXPECT_EQ(Chosen(), c.chosen);
  }
  for (const std::string& line : log_) ADD_FAILURE() << line;
}

// A wanted page whose file is gone when the Viewer reads it: the commit
// dropped it with "Image doesn't exist!", and no page was chosen, so the
// pane stayed empty and the view said -25001. The next page of the job is
// shown. (The Viewer's alert, which nobody closes offscreen, keeps it busy
// for any later view.)
TEST_F(LiveViewerTest, AWantedPageThatVanishedHandsTheViewOn) {
  AddJob(41, {"p1.pgb", "p2.pgb", "p3.pgb"}, {.jobName = "Vanishing"});
  GiveTheViewerTimeToStart();
  fs::remove(root_ / "share" / "Jobs" / "J41" / "p1.pgb");
  EXPECT_EQ(OpenPGBs({Item(41)}), 0);
  EXPECT_EQ(Chosen(), "\"Vanishing\" 12 page 2: *p2.pgb Black");
  EXPECT_NE(ViewerLog().find("CMMT: message deferred: Image doesn't exist!"), std::string::npos);
}

// A ten-page job whose pages 1, 3 and 7 have names the Viewer's job list
// cannot keep (128 bytes), listed as the server announces them (every file
// with the one file number): the step kept them in the order of their names,
// so the refused page 1 handed the view to page 10 ("p10.pgb" before
// "p2.pgb"). A step keeps its files in page order: page 2 is shown.
TEST_F(LiveViewerTest, ARefusedWantedPageHandsTheViewToTheNextPage) {
  std::vector<std::string> names;
  for (int page = 1; page <= 10; ++page) {
    const std::string number = std::to_string(page);
    names.push_back(page == 1 || page == 3 || page == 7
                        ? std::string(124 - number.size(), 'n') + number + ".pgb"
                        : "p" + number + ".pgb");
  }
  MakePages(51, names, {.jobName = "Ten"});
  AddTicket(51, names, true);
  GiveTheViewerTimeToStart();
  EXPECT_EQ(OpenPGBs({Item(51)}), CJobViewer::kPageRefused);
  EXPECT_EQ(Chosen(), "\"Ten\" 12 page 2: *p2.pgb Black");
}

// The stand-in server's demonstration pages are copies of one set of page
// templates, made with the job name "Demo page": placed for the jobs
// Brochure and Catalogue cover they were one job to the Viewer, whose page 1
// listed Cyan to Black twice and drew every ink twice. Each job's copies
// carry its own name and number, as a RIP writes them: each is a job of its
// own in the Viewer, its page of four inks.
TEST_F(LiveViewerTest, TheStandInsPagesOfTwoJobsAreTwoJobs) {
  std::ofstream(root_ / "fixture.json") << R"({
    "users": [{"name": "demo", "password": "demo"}],
    "workflows": [{"id": 1, "name": "Plates", "steps": [{"name": "RIP", "handle": 1, "type": 20}]}],
    "jobs": [{"number": 1001, "name": "Brochure", "state": 6, "workflow": "Plates",
              "files": [{"step": 1, "name": "page1.pgb", "page": 1}]},
             {"number": 1004, "name": "Catalogue cover", "state": 6, "workflow": "Plates",
              "files": [{"step": 1, "name": "page1.pgb", "page": 1}]}]
  })";
  {
    StandinProcess server({"--fixture", (root_ / "fixture.json").string(), "--port", "0",
                           "--timeout", "30", "--share", "out=" + (root_ / "share").string(),
                           "--page", STANDIN_PAGE_TEMPLATE});
    ASSERT_TRUE(server.Started());
    // The pages are placed before the server listens.
    ASSERT_FALSE(server.Port().empty());
  }
  AddTicket(1001, {"page1.pgb"});
  AddTicket(1004, {"page1.pgb"});
  GiveTheViewerTimeToStart();
  const auto inks = [](const std::string& job) {
    std::string listed;
    for (const char* ink : {"Cyan", "Magenta", "Yellow", "Black"})
      listed += " *" + job + ":page1.pgb " + ink;
    return listed;
  };
  EXPECT_EQ(OpenPGBs({Item(1001), Item(1004)}), 0);
  EXPECT_EQ(Chosen(), "\"Brochure\" 1001 page 1:" + inks("J1001"));
  EXPECT_EQ(OpenPGBs({Item(1004), Item(1001)}), 0);
  EXPECT_EQ(Chosen(), "\"Catalogue cover\" 1004 page 1:" + inks("J1004"));
}
