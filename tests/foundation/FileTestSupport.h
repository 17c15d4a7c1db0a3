#pragma once
// Shared helpers of the file, stream and folder tests: a recorder on the
// platform's file hook, and small file makers.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "foundation/Folders.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"

// Installs a hook that records every file operation and fails those that
// `fail` picks (answering an errno); removes it on destruction.
class FileOpRecorder {
 public:
  explicit FileOpRecorder(std::function<int(const platform::FileEvent&)> fail = {})
      : fail_(std::move(fail)) {
    platform::SetFileHook([this](const platform::FileEvent& e) {
      events.push_back(e);
      return fail_ ? fail_(e) : 0;
    });
  }
  ~FileOpRecorder() { platform::SetFileHook({}); }
  FileOpRecorder(const FileOpRecorder&) = delete;
  FileOpRecorder& operator=(const FileOpRecorder&) = delete;

  std::vector<platform::FileEvent> Of(platform::FileOp op) const {
    std::vector<platform::FileEvent> out;
    for (const auto& e : events)
      if (e.op == op) out.push_back(e);
    return out;
  }
  std::vector<int64_t> CountsOf(platform::FileOp op) const {
    std::vector<int64_t> out;
    for (const auto& e : Of(op)) out.push_back(e.count);
    return out;
  }

  std::vector<platform::FileEvent> events;

 private:
  std::function<int(const platform::FileEvent&)> fail_;
};

// Moves the application folder (VIEWER_HOME) for as long as it lives, the
// folders computed before forgotten on the way in and on the way out: the
// next test finds the folders as this one found them.
class MovedApplicationFolder {
 public:
  explicit MovedApplicationFolder(const std::string& posix) {
    if (const char* old = std::getenv("VIEWER_HOME")) {
      hadOld_ = true;
      old_ = old;
    }
    setenv("VIEWER_HOME", posix.c_str(), 1);
    ForgetComputedFolders();
  }
  ~MovedApplicationFolder() {
    if (hadOld_)
      setenv("VIEWER_HOME", old_.c_str(), 1);
    else
      unsetenv("VIEWER_HOME");
    ForgetComputedFolders();
  }
  MovedApplicationFolder(const MovedApplicationFolder&) = delete;
  MovedApplicationFolder& operator=(const MovedApplicationFolder&) = delete;

 private:
  bool hadOld_ = false;
  std::string old_;
};

inline void WriteBytes(const std::string& posix, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(posix).parent_path());
  std::ofstream(posix, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Bytes that differ from block to block, so a misplaced block shows.
inline std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 65536) & 0xFF);
  return s;
}
