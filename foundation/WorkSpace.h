#pragma once
// The workspace of down-sampled page copies, as the options record drives it.
// The down-sample workspace cache implements this interface; the options
// record only moves the workspace to another folder and empties it.

#include <cstdint>

class CWorkSpaceManagerBase {
 public:
  virtual ~CWorkSpaceManagerBase() = default;
  // Takes a folder (HFS path ending in ":") and a size limit in KiB. A new
  // folder empties the old one first and scans the new one for its cached
  // files. False after reporting a failure through the warning interface.
  virtual bool SetFolder(const char* folderPath, int64_t sizeLimitKiB) = 0;
  // Deletes the cached files of the workspace folder; true when the folder
  // does not exist. False after reporting a failure.
  virtual bool DeleteAll() = 0;
};
