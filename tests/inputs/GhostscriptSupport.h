#pragma once
// Runs PostScript offline in Ghostscript after the prolog that stands in for
// the RIP's resources (tests/inputs/data/rip-stub.ps), as the RIP would run
// what the Viewer sends or leaves for it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline const std::string kRIPStub =
    std::string(PREPRESS_SOURCE_DIR) + "/tests/inputs/data/rip-stub.ps";

// A new folder of its own under the temporary folder, so that tests run side
// by side never share one.
inline std::filesystem::path NewGhostscriptScratch() {
  std::string pattern = (std::filesystem::temp_directory_path() / "rip-gs-XXXXXX").string();
  if (!mkdtemp(pattern.data())) ADD_FAILURE() << "no scratch folder under " << pattern;
  return pattern;
}

// Ghostscript's output for the prolog followed by the program, run in
// `workDir` when one is given. gs buffers its output on pipes, so it writes
// to a file and is read when it has ended.
inline std::string RunInGhostscript(const std::string& program, const std::string& workDir = "") {
  const auto dir = NewGhostscriptScratch();
  const auto programFile = dir / "program.ps", logFile = dir / "log.txt";
  std::ofstream(programFile, std::ios::binary) << program;
  // Files of the work folder are read by name, which safe mode refuses.
  const std::string cd = workDir.empty() ? "" : "cd '" + workDir + "' && ";
  const std::string safety = workDir.empty() ? "" : "-dNOSAFER ";
  const std::string command = cd + "gs -q -dNODISPLAY -dBATCH -dNOPAUSE " + safety + kRIPStub +
                              " " + programFile.string() + " > " + logFile.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream log;
  log << std::ifstream(logFile).rdbuf();
  std::filesystem::remove_all(dir);
  return status == 0 ? log.str() : "gs failed: " + log.str();
}

// Ghostscript's output for the prolog followed by the program file `name` of
// `posixDir`, run by name in that folder as the operator prints a stored
// program at the RIP (the file may delete itself).
inline std::string RunFileInGhostscript(const std::string& posixDir, const std::string& name) {
  const auto dir = NewGhostscriptScratch();
  const auto log = dir / "log.txt";
  const std::string command =
      "cd '" + posixDir + "' && gs -q -dNODISPLAY -dBATCH -dNOPAUSE -dNOSAFER -sStubFileName='" +
      name + "' " + kRIPStub + " '" + name + "' > " + log.string() + " 2>&1";
  const int status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(log).rdbuf();
  std::filesystem::remove_all(dir);
  return status == 0 ? text.str() : "gs failed: " + text.str();
}
