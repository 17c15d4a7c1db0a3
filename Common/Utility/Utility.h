#pragma once
// CUtility: the translations between the server's network paths
// (\\host\share\dir\file), the client's files and the colon-separated paths
// of the Viewer, and the look-up of the mounted volume of a share (mounting
// it when asked). A file reference is an existing POSIX path and a URL a
// file URL ("file:///dir/f%20g.pdf"); volumes come from platform/files.
// Texts are UTF-8, as the file system names them: a server's path is
// decoded from the client's encoding before it comes here.

#include <cstdint>
#include <string>

struct FSRef {
  std::string path;  // absolute POSIX path of an existing file or folder
};

enum class PathStyle { kPosix, kHfs };

class CUtility {
 public:
  virtual ~CUtility() = default;

  // A length-prefixed copy: the length byte, then at most 255 characters.
  static std::string CToPascal(const std::string& text);
  static std::string CountedToC(const std::string& counted);
  // \\srv\share\dir\file becomes share:dir:file: in place; false for text
  // that does not begin with two backslashes, holds a colon or ends empty.
  static bool UNCToHFSPath(std::string& text);
  // /Volumes/x/y becomes Volumes:x:y in place.
  static bool POSIXToHFSPath(std::string& text);
  static bool SplitUNCPath(const std::string& path, std::string& host, std::string& share,
                           std::string& rest);
  // smb://host/share/ of a network path.
  static bool UNCToSMBURL(const std::string& path, std::string& url);
  // The network path of a file on a volume mounted from a server, whole
  // (UTF-8): the caller checks its length in the client encoding.
  static bool URLToUNCPath(const std::string& url, std::string& unc);

  // 0 with the volume's number (from 1) and root; -35 when none matches.
  static int FindVolumeByName(const std::string& name, int& volume, FSRef& root);
  static std::string GetVolumeURL(const FSRef& ref);
  static std::string GetVolumeHost(const FSRef& ref);
  static bool VolumeHasHost(const std::string& host, const FSRef& ref);
  static bool FindShareVolume(FSRef& ref, const std::string& host, const std::string& share,
                              bool checkHost);
  // -43 when a component does not exist.
  static int ResolvePathOnVolume(const FSRef& volume, const std::string& rest, FSRef& ref);
  static bool UNCToFSRef(FSRef& ref, const std::string& path, bool checkHost);
  // With `mount`, a share that is not mounted is mounted and looked up again.
  static bool PathToFSRef(bool mount, const std::string& path, FSRef& ref);
  static bool UNCToFSRefChecked(const std::string& path, FSRef& ref, bool checkHost);
  // The new volume's number, 0 on failure.
  static int MountServerVolume(const std::string& url);

  static std::string GetBundleURL();
  static std::string GetResourcesURL();
  static std::string AppendPathComponent(const std::string& url, const std::string& name,
                                         bool isFolder);
  static std::string URLFromFSRef(const FSRef& ref);
  static bool URLToPath(const std::string& url, std::string& path, PathStyle style);
  static std::string PathToURL(const std::string& path, PathStyle style, bool isFolder);
  static bool IsSystem10OrLater() { return true; }
  static bool IsSystem103OrLater() { return true; }
};
