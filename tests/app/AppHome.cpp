/*
 * Hands the app tests one temporary folder, created on the first call of AppHome(), through which
 * the emptying, sample-writing and settings-listing functions all reach it.
 */
#include "tests/app/AppHome.h"

#include <unistd.h>

#include <algorithm>

#include "tests/support/SamplePages.h"

namespace apptest {

namespace {

// Made when a test first asks for it (listing the tests makes nothing) and
// removed when the process ends.
struct TemporaryHome {
  std::filesystem::path path;
  TemporaryHome() {
    // mkdtemp writes the real name over the six X characters, so the pattern must be a modifiable
    // string.
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer-app-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    setenv("VIEWER_HOME", pattern.c_str(), 1);
    path = pattern;
  }
  ~TemporaryHome() {
    // With an error_code, remove_all reports a failure instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

std::filesystem::path AppHome() {
  static const TemporaryHome home;
  return home.path;
}

void EmptyAppHome() {
  for (const auto& entry : std::filesystem::directory_iterator(AppHome()))
    std::filesystem::remove_all(entry.path());
}

bool WriteSamples() {
  EmptyAppHome();
  return testsamples::WriteSamplePages(AppHome().string());
}

std::vector<std::string> SettingsFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(AppHome()))
    if (entry.is_regular_file() && entry.path().extension() == ".data")
      files.push_back(std::filesystem::relative(entry.path(), AppHome()).string());
  // Directory iteration has no fixed order; sorting makes the list comparable.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace apptest
