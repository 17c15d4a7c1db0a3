#pragma once
// Files that a test makes with outside programs (Ghostscript above all),
// made once per build folder and copied by every later test that needs the
// same ones. A set is known by a key text (whatever decides the files: the
// inputs, the commands) together with Ghostscript's version.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/support/CommandOutput.h"

namespace testfiles {

inline std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder holding what `make` wrote into the folder it was given for
// `key`, under <build folder>/tests/made-once; empty when `make` fails. A
// test that finds no such folder makes one of its own and renames it into
// place, so that tests running side by side never see half a set (the
// rename of a later one fails, and its folder goes).
inline std::filesystem::path MadeOnce(const std::string& key,
                                      const std::function<bool(const std::string&)>& make) {
  namespace fs = std::filesystem;
  const size_t hash = std::hash<std::string>{}(key + '\0' + RunCommand("gs --version 2>&1"));
  const fs::path cache = fs::path(PREPRESS_BINARY_DIR) / "tests" / "made-once";
  const fs::path made = cache / std::to_string(hash);
  std::error_code error;
  if (fs::is_directory(made)) return made;
  fs::create_directories(cache, error);
  std::string fresh = (cache / "new-XXXXXX").string();
  if (mkdtemp(fresh.data()) == nullptr) return {};
  if (!make(fresh)) {
    fs::remove_all(fresh, error);
    return {};
  }
  fs::rename(fresh, made, error);
  if (error) fs::remove_all(fresh, error);
  return fs::is_directory(made) ? made : fs::path();
}

// Copies the files below `from` into `to`, replacing those of the same name.
inline bool CopyFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::create_directories(to, error);
  error.clear();
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  return !error;
}

}  // namespace testfiles
