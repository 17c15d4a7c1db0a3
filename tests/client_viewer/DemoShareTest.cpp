// The stand-in server's demonstration share: the page files of the fixture's
// jobs are written into "<share>/Jobs/J<n>/" when it starts (page buffers a
// copy of the page template, TIFF pages of the TIFF template), and so is each
// page a simulated job produces.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/StandinProcess.h"

namespace fs = std::filesystem;

TEST(DemoShare, PagesOfTheFixtureAndOfSimulatedJobsLieOnTheShare) {
  const fs::path root = fs::path(::testing::TempDir()) / ("demo-share-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "out");
  std::ofstream(root / "template.pgb") << "page template";
  std::ofstream(root / "template.tif") << "tiff template";
  std::ofstream(root / "fixture.json") << R"({
    "users": [{"name": "demo", "password": "demo"}],
    "workflows": [{"id": 1, "name": "Plates", "steps": [{"name": "RIP", "handle": 1, "type": 20}]}],
    "jobs": [{"number": 7, "name": "Done", "state": 6, "workflow": "Plates",
              "files": [{"step": 1, "name": "page1.pgb", "page": 1},
                        {"step": 1, "name": "1. Done(Black).tif", "page": 1, "type": 4}]},
             {"number": 8, "name": "Waiting", "state": 1, "workflow": "Plates"}]
  })";
  StandinProcess server({"--fixture", (root / "fixture.json").string(), "--port", "0", "--timeout",
                         "30", "--simulate", "20", "--share", "out=" + (root / "out").string(),
                         "--page", (root / "template.pgb").string(), "--tiff",
                         (root / "template.tif").string()});
  ASSERT_TRUE(server.Started());
  ASSERT_FALSE(server.Port().empty());
  const auto firstLine = [](const fs::path& file) {
    std::ifstream in(file);
    std::string text;
    std::getline(in, text);
    return text;
  };
  const fs::path fixturePage = root / "out" / "Jobs" / "J7" / "page1.pgb";
  ASSERT_TRUE(fs::exists(fixturePage));
  EXPECT_EQ(firstLine(fixturePage), "page template");
  const fs::path fixtureTIFF = root / "out" / "Jobs" / "J7" / "1. Done(Black).tif";
  ASSERT_TRUE(fs::exists(fixtureTIFF));
  EXPECT_EQ(firstLine(fixtureTIFF), "tiff template");
  const fs::path simulated = root / "out" / "Jobs" / "J8" / "page4.pgb";
  for (int i = 0; i < 500 && !fs::exists(simulated); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(fs::exists(simulated));
  fs::remove_all(root);
}

// One job waiting in a workflow of one RIP step: the simulation rips its
// pages into the share.
constexpr const char* kWaitingJob = R"({
    "users": [{"name": "demo", "password": "demo"}],
    "workflows": [{"id": 1, "name": "Plates", "steps": [{"name": "RIP", "handle": 1, "type": 20}]}],
    "jobs": [{"number": 8, "name": "Waiting", "state": 1, "workflow": "Plates"}]
  })";

// A template named with "%d" gives each page the file of its number, and a
// page without one the first page's.
TEST(DemoShare, ANumberedTemplateGivesEachPageItsOwnFile) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("demo-share-pages-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "out");
  for (int n = 1; n <= 3; ++n)
    std::ofstream(root / ("template" + std::to_string(n) + ".pgb")) << "page " << n;
  std::ofstream(root / "fixture.json") << kWaitingJob;
  StandinProcess server({"--fixture", (root / "fixture.json").string(), "--port", "0", "--timeout",
                         "30", "--simulate", "20", "--share", "out=" + (root / "out").string(),
                         "--page", (root / "template%d.pgb").string()});
  ASSERT_TRUE(server.Started());
  ASSERT_FALSE(server.Port().empty());
  const fs::path job = root / "out" / "Jobs" / "J8";
  for (int i = 0; i < 500 && !fs::exists(job / "page4.pgb"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto text = [](const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
  };
  EXPECT_EQ(text(job / "page1.pgb"), "page 1");
  EXPECT_EQ(text(job / "page3.pgb"), "page 3");
  EXPECT_EQ(text(job / "page4.pgb"), "page 1");
  fs::remove_all(root);
}

// A restarted job rips its pages again under their names while a Viewer may
// be reading them: each is written beside its name and renamed into place
// (a new file, never the old one cut short and refilled), and nothing
// written beside is left.
TEST(DemoShare, APageRippedAgainReplacesItsFileWhole) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("demo-share-again-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "out");
  std::ofstream(root / "template.pgb") << "page template";
  std::ofstream(root / "fixture.json") << kWaitingJob;
  StandinProcess server({"--fixture", (root / "fixture.json").string(), "--port", "0", "--timeout",
                         "30", "--simulate", "20", "--share", "out=" + (root / "out").string(),
                         "--page", (root / "template.pgb").string()});
  ASSERT_TRUE(server.Started());
  const fs::path job = root / "out" / "Jobs" / "J8";
  const auto inode = [](const fs::path& file) {
    struct stat info {};
    return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
  };
  for (int i = 0; i < 500 && !fs::exists(job / "page4.pgb"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const ino_t first = inode(job / "page1.pgb");
  ASSERT_NE(first, 0u);
  const ino_t fourth = inode(job / "page4.pgb");
  {
    // Held open, as a Viewer holds a page it shows: its inode stays taken.
    std::ifstream shown(job / "page1.pgb");
    server.Control("job state 8 1");
    for (int i = 0; i < 500 && inode(job / "page4.pgb") == fourth; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string line;
    std::getline(shown, line);
    EXPECT_EQ(line, "page template");
  }
  EXPECT_NE(inode(job / "page1.pgb"), first);
  std::ifstream again(job / "page1.pgb");
  std::string line;
  std::getline(again, line);
  EXPECT_EQ(line, "page template");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(job)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"page1.pgb", "page2.pgb", "page3.pgb", "page4.pgb"}));
  fs::remove_all(root);
}
