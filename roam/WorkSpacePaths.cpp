/*
 * Turns ids, connection names and path components into the names of the cache tree. The builder's
 * calls are chained: each one appends to the path or marks it refused, and Take gives the result
 * only if nothing was refused and the length fits.
 */
#include "roam/WorkSpacePaths.h"

#include <algorithm>

#include "foundation/Text.h"
#include "platform/files/Volumes.h"

std::string Hex5(int32_t value) {
  char digits[16];
  HexToText(digits, static_cast<uint32_t>(value));
  return std::string(digits + 3, 5);
}

bool IsWorkSpaceKindFolder(std::string_view name) {
  return std::find(kWorkSpaceKindFolders.begin(), kWorkSpaceKindFolders.end(), name) !=
         kWorkSpaceKindFolders.end();
}

bool IsConnectionFolderName(std::string_view name) {
  if (name.size() != 8 || name.substr(0, 3) != "CID") return false;
  return std::all_of(name.begin() + 3, name.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
  });
}

CachePathBuilder& CachePathBuilder::Folder(std::string_view name) {
  // One refused component stops the later appends too, since no call sets ok_ back to true.
  if (name.empty() || name.find(':') != std::string_view::npos) ok_ = false;
  if (ok_) {
    path_.append(name);
    path_ += ':';
  }
  return *this;
}

CachePathBuilder& CachePathBuilder::File(std::string_view name) {
  if (name.empty() || name.find(':') != std::string_view::npos) ok_ = false;
  if (ok_) path_.append(name);
  return *this;
}

CachePathBuilder& CachePathBuilder::FileWithFolders(std::string_view path) {
  size_t start = 0;
  // For "J17:p1.PGB" the loop adds the folder "J17" and leaves "p1.PGB" to File; a path ending in
  // ":" is refused there, its last name being empty.
  for (size_t colon; (colon = path.find(':', start)) != std::string_view::npos; start = colon + 1)
    Folder(path.substr(start, colon - start));
  return File(path.substr(start));
}

std::string CachePathBuilder::Take() const {
  if (!ok_ || path_.size() > platform::kMaxHfsPath) return {};
  return path_;
}

std::string FolderNameFromText(std::string_view text) {
  std::string out(text);
  std::replace(out.begin(), out.end(), ':', '-');
  return out;
}
