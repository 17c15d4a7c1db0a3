#include "tests/app/AppHome.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace apptest {

namespace {

class AppHomeEnvironment : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(AppHome(), ignored);
  }
};

}  // namespace

std::filesystem::path AppHome() {
  static const std::filesystem::path home = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer-app-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("VIEWER_HOME", pattern.c_str(), 1);
    ::testing::AddGlobalTestEnvironment(new AppHomeEnvironment);
    return std::filesystem::path(pattern);
  }();
  return home;
}

void EmptyAppHome() {
  for (const auto& entry : std::filesystem::directory_iterator(AppHome()))
    std::filesystem::remove_all(entry.path());
}

std::vector<std::string> SettingsFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(AppHome()))
    if (entry.is_regular_file() && entry.path().extension() == ".data")
      files.push_back(std::filesystem::relative(entry.path(), AppHome()).string());
  std::sort(files.begin(), files.end());
  return files;
}

// Fixed before the first test runs, so that no library caches another folder.
const std::filesystem::path gHome = AppHome();

}  // namespace apptest
