#pragma once
// Names of the WorkSpace cache tree: the folder of each input kind below the
// WorkSpace folder, the "CID"/"JID"/"PID" folders named by five hexadecimal
// digits of an id, and the check that keeps every cache path within the
// 255 characters an HFS path may have.
//
// Only the low 20 bits of an id take part in a folder name, so two ids can
// share a folder; the copies therefore record their full identity in their
// header (see DownSampleManager.h), and a copy of another source is stale.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The kind folders below the WorkSpace folder, one per input kind that has
// reduced copies.
inline constexpr std::array<std::string_view, 5> kWorkSpaceKindFolders = {
    "VTPGB", "VTTIFF", "VTLEN", "VTPDI", "VTRAS"};

// The last five of the eight upper-case hexadecimal digits of the value.
std::string Hex5(int32_t value);

// True for one of kWorkSpaceKindFolders (exact spelling).
bool IsWorkSpaceKindFolder(std::string_view name);
// True for "CID" followed by exactly five hexadecimal digits.
bool IsConnectionFolderName(std::string_view name);

// Builds a path from components: each folder component gets a ":" after it,
// the last one is the file name (empty for a folder path). False when a
// component is empty or holds a ":" of its own, or when the path would exceed
// 255 characters.
class CachePathBuilder {
 public:
  explicit CachePathBuilder(std::string folder) : path_(std::move(folder)) {
    ok_ = !path_.empty() && path_.back() == ':';
  }
  CachePathBuilder& Folder(std::string_view name);
  CachePathBuilder& File(std::string_view name);
  // A file named by its path from an input's folder ("J17:p1.PGB"): its
  // folders, then its name.
  CachePathBuilder& FileWithFolders(std::string_view path);
  // The path, or empty when a component was refused or it got too long.
  std::string Take() const;
  // The path as built, whatever its length: what a message names when the
  // path is refused for its length.
  const std::string& Text() const { return path_; }
  bool Ok() const { return ok_; }

 private:
  std::string path_;
  bool ok_ = true;
};

// A text made fit to be one folder name: ":" becomes "-".
std::string FolderNameFromText(std::string_view text);
