#pragma once
// QVLTemporaryDirectory: the Viewer's workspace folder when no folder of the
// user's choice is set, "com.quarvel.XXXXXX" in the temporary folder. One per
// process. A folder left by an earlier run of this user (the newest one that
// is still the user's own, closed to others and not a link) is taken again
// before a new one is made, so that runs do not pile up workspaces of up to
// the workspace size each. The Client never deletes it.

#include <mutex>
#include <string>

class QVLTemporaryDirectory {
 public:
  static constexpr const char* kPrefix = "com.quarvel.";

  static QVLTemporaryDirectory& sharedQVLTemporaryDirectory();

  // The workspace folder (POSIX path); empty when none could be made.
  std::string temporaryPathForViewer();
  // True when the path exists and is a folder; false for no path.
  static bool directoryExists(const std::string& path);

  // Tests: forget the folder this process holds.
  void ForgetForTesting();

 private:
  QVLTemporaryDirectory() = default;

  std::mutex mutex_;
  std::string temporaryViewerPathString_;
};
