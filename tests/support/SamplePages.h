#pragma once
// The Viewer's sample input for the tests, as scripts/samples/make-samples.sh
// writes it (Ghostscript's pages of the bundled page). Ghostscript runs once
// per build folder for a given script, page and Ghostscript version; every
// later test copies the files it made.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace testsamples {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string CommandOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Writes <folder>/Samples as make-samples.sh does; false when the script
// fails. The pages are made under <build folder>/tests/sample-pages/<key>:
// a test that finds none makes them in a folder of its own and renames it
// into place, so that tests running side by side never copy half a set (the
// rename of a later one fails, and its folder goes).
inline bool WriteSamplePages(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string source = PREPRESS_SOURCE_DIR;
  const std::string script = source + "/scripts/samples/make-samples.sh";
  const std::string page = source + "/scripts/samples/sample-page.ps";
  const size_t key = std::hash<std::string>{}(FileText(script) + '\0' + FileText(page) + '\0' +
                                              CommandOutput("gs --version 2>&1"));
  const fs::path cache = fs::path(PREPRESS_BINARY_DIR) / "tests" / "sample-pages";
  const fs::path made = cache / std::to_string(key);
  std::error_code error;
  if (!fs::is_directory(made / "Samples")) {
    fs::create_directories(cache, error);
    std::string fresh = (cache / "new-XXXXXX").string();
    if (mkdtemp(fresh.data()) == nullptr) return false;
    const std::string command = "bash '" + script + "' '" + page + "' '" + fresh + "'";
    if (std::system(command.c_str()) != 0) {
      fs::remove_all(fresh, error);
      return false;
    }
    fs::rename(fresh, made, error);
    if (error) fs::remove_all(fresh, error);
  }
  if (!fs::is_directory(made / "Samples")) return false;
  const fs::path samples = fs::path(folder) / "Samples";
  // The script replaces an input folder that is there already.
  fs::remove_all(samples / "TIFF" / "Input", error);
  error.clear();
  fs::copy(made / "Samples", samples,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace testsamples
