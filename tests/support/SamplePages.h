#pragma once
// The Viewer's sample input for the tests, as scripts/samples/make-samples.sh
// writes it (Ghostscript's pages of the bundled page), made once per build
// folder and copied.

#include <filesystem>
#include <string>

#include "tests/support/FilesMadeOnce.h"

namespace testsamples {

// Writes <folder>/Samples as make-samples.sh does; false when the script
// fails.
inline bool WriteSamplePages(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string source = PREPRESS_SOURCE_DIR;
  const std::string script = source + "/scripts/samples/make-samples.sh";
  const std::string page = source + "/scripts/samples/sample-page.ps";
  const fs::path made = testfiles::MadeOnce(
      "sample pages\n" + testfiles::FileText(script) + '\0' + testfiles::FileText(page),
      [&](const std::string& into) {
        return std::system(("bash '" + script + "' '" + page + "' '" + into + "'").c_str()) == 0;
      });
  if (made.empty()) return false;
  const fs::path samples = fs::path(folder) / "Samples";
  // The script replaces an input folder that is there already.
  std::error_code error;
  fs::remove_all(samples / "TIFF" / "Input", error);
  return testfiles::CopyFiles(made / "Samples", samples);
}

}  // namespace testsamples
