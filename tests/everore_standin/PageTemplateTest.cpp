// The stand-in's page templates: one that is not there stops it before it
// starts, naming the file it wants and the build target that makes it,
// instead of failing at each page with the job's folder to blame.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/StandinProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(StandinPageTemplates, AMissingTemplateStopsTheStartNamingItAndItsTarget) {
  const fs::path root =
      fs::path(::testing::TempDir()) / ("standin-templates-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "out");
  std::ofstream(root / "page1.pgb") << "page template";
  std::ofstream(root / "page.tif") << "tiff template";
  const std::string page = (root / "page.pgb").string();
  const std::string pages = (root / "page%d.pgb").string();
  const std::string tiff = (root / "page.tif").string();
  const std::string missing = (root / "built" / "page.tif").string();
  struct Case {
    std::vector<std::string> templates;
    std::string wanted;  // the file it names, empty when it starts
    const char* target;
  };
  for (const Case& c : {
           Case{{"--page", pages, "--tiff", missing}, missing, "everore_standin_tiff"},
           Case{{"--page", page, "--tiff", tiff}, page, "everore_standin_page"},
           Case{{"--page", (root / "other%d.pgb").string()},
                (root / "other1.pgb").string(),
                "everore_standin_page"},
           Case{{"--page", pages, "--tiff", tiff}, "", ""},
       }) {
    std::vector<std::string> arguments = {"--port", "0",       "--timeout",
                                          "20",     "--share", "out=" + (root / "out").string()};
    arguments.insert(arguments.end(), c.templates.begin(), c.templates.end());
    StandinProcess server(arguments, true);
    const std::string line = server.Line(10000);
    if (c.wanted.empty()) {
      EXPECT_EQ(line.rfind("PORT ", 0), 0u) << line;
      continue;
    }
    EXPECT_EQ(server.Wait(), 2) << c.wanted;
    EXPECT_NE(line.find("no page template " + c.wanted), std::string::npos) << line;
    EXPECT_NE(line.find(std::string("--target ") + c.target), std::string::npos) << line;
  }
  fs::remove_all(root);
}

}  // namespace
