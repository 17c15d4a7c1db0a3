#pragma once
// A temporary directory registered as a volume for the life of the object;
// tests use it to work on HFS paths without touching real folders.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/files/Volumes.h"

namespace platform {

class ScratchVolume {
 public:
  explicit ScratchVolume(std::string name) : name_(std::move(name)) {
    std::string pattern = (std::filesystem::temp_directory_path() / "viewer-vol-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (!RegisterVolume(name_, dir_)) throw std::runtime_error("cannot register " + name_);
  }
  ~ScratchVolume() {
    UnregisterVolume(name_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  ScratchVolume(const ScratchVolume&) = delete;
  ScratchVolume& operator=(const ScratchVolume&) = delete;

  const std::string& Name() const { return name_; }
  const std::string& Dir() const { return dir_; }
  // "Name:" followed by `rest`.
  std::string Hfs(const std::string& rest = "") const { return name_ + ":" + rest; }
  // The directory followed by "/" and `rest`.
  std::string Posix(const std::string& rest) const { return dir_ + "/" + rest; }

 private:
  std::string name_;
  std::string dir_;
};

}  // namespace platform
