/*
 * Finds or makes the Viewer's workspace folder and remembers its path for the process.
 * temporaryPathForViewer tries the remembered folder, then the newest one left in the temporary
 * folder, then a new one, holding the mutex throughout so that two threads cannot each make a
 * folder.
 */
#include "Client/viewer/TemporaryDirectory.h"

#include "platform/files/FileIO.h"
#include "platform/files/PrivateFolders.h"

QVLTemporaryDirectory& QVLTemporaryDirectory::sharedQVLTemporaryDirectory() {
  static QVLTemporaryDirectory shared;
  return shared;
}

bool QVLTemporaryDirectory::directoryExists(const std::string& path) {
  if (path.empty()) return false;
  platform::FileInfo info;
  int err = 0;
  return platform::StatPath(path, info, err) && info.isFolder;
}

std::string QVLTemporaryDirectory::temporaryPathForViewer() {
  std::lock_guard lock(mutex_);
  // Checked again on each call, since the folder can be removed or changed while the Client runs.
  if (platform::IsPrivateFolder(temporaryViewerPathString_)) return temporaryViewerPathString_;
  temporaryViewerPathString_.clear();
  const std::string parent = platform::TemporaryFolder();
  std::string folder = platform::NewestPrivateFolder(parent, kPrefix);
  if (folder.empty()) folder = platform::MakePrivateFolder(parent, kPrefix);
  temporaryViewerPathString_ = folder;
  return folder;
}

void QVLTemporaryDirectory::ForgetForTesting() {
  std::lock_guard lock(mutex_);
  temporaryViewerPathString_.clear();
}
