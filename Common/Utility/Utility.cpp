/*
 * Translates between server network paths, local POSIX paths, colon-separated paths and file URLs,
 * and finds the mounted volume behind a share. Network paths are split into host, share and rest;
 * the share is matched against the current volume list, and the rest is walked below that volume's
 * root. In the other direction a file URL is decoded to a path, the volume holding it is found,
 * and its host and name replace the root. No state is kept here: each look-up asks the platform
 * for the volumes afresh, so a volume number holds only for the list it was taken from.
 */
#include "Common/Utility/Utility.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

#include "platform/files/AppFolder.h"
#include "platform/files/FileIO.h"
#include "platform/files/ServerVolumes.h"
#include "platform/files/Volumes.h"

namespace {

constexpr int kNoSuchVolume = -35;
constexpr int kFileNotFound = -43;
// Compared with >=, so the longest text accepted is 1023 bytes; URLToPath applies the same limit
// to decoded POSIX and colon paths.
constexpr size_t kLongestUNCPath = 1024;

// Compares byte by byte, so the sizes must agree first. The casts matter because tolower is
// undefined for a negative char, which UTF-8 bytes above 127 can be.
bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool Exists(const std::string& path) {
  platform::FileInfo info;
  int err = 0;
  return platform::StatPath(path, info, err);
}

// The character after the root must be a slash, or /Volumes/Jobs2/a would count as inside
// /Volumes/Jobs. The root "/" is handled apart because it already ends in that slash.
bool IsInside(const std::string& path, const std::string& root) {
  if (root == "/") return !path.empty() && path[0] == '/';
  return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
                          path[root.size()] == '/');
}

// The volume that holds a path: the one with the longest root.
std::optional<platform::ServerVolume> VolumeOf(const std::string& path) {
  // Roots can nest: "/" holds /Volumes/Jobs/a as well, and the longer root /Volumes/Jobs has to
  // win. Between roots of equal length the first listed stays.
  std::optional<platform::ServerVolume> best;
  for (const platform::ServerVolume& v : platform::ServerVolumes()) {
    if (IsInside(path, v.root) && (!best || v.root.size() > best->root.size())) best = v;
  }
  return best;
}

std::string TrimChar(const std::string& text, char c) {
  const size_t first = text.find_first_not_of(c);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(c) - first + 1);
}

// Empty parts are kept, so "a\\b" with two backslashes gives "a", "" and "b", and an empty text
// gives one empty part. Callers that want no empty parts skip them themselves.
std::vector<std::string> Split(const std::string& text, char c) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(c, start);
    // Without a further separator, at is npos and the count is larger than what is left; substr
    // then takes the rest of the text.
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The slash passes unescaped so that a whole path can be encoded in one call and keep its
// separators.
bool Unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

// Works on bytes, not characters: a space (0x20) becomes %20, the high four bits choosing '2' and
// the low four '0'. A percent sign is escaped too, which lets Decode restore the text.
std::string Encode(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (Unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::optional<std::string> Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits are checked before stoi sees them, since stoi would throw on text that is no
    // number and would accept a single digit. A cut or malformed escape refuses the whole text.
    if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
      return std::nullopt;
    out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
    i += 2;
  }
  return out;
}

constexpr std::string_view kFileScheme = "file://";

}  // namespace

// ---- Texts ------------------------------------------------------------------------

std::string CUtility::CToPascal(const std::string& text) {
  // The count has to fit in one byte, so longer text is cut at 255 bytes.
  const size_t n = std::min<size_t>(text.size(), 255);
  std::string counted(1, static_cast<char>(n));
  counted.append(text, 0, n);
  return counted;
}

std::string CUtility::CountedToC(const std::string& counted) {
  if (counted.empty()) return {};
  // The length byte is read as unsigned, or counts above 127 would turn negative. It is also held
  // to the bytes present: a count of 10 before 4 characters gives those 4.
  const size_t n = std::min<size_t>(static_cast<unsigned char>(counted[0]), counted.size() - 1);
  return counted.substr(1, n);
}

bool CUtility::UNCToHFSPath(std::string& text) {
  if (text.compare(0, 2, "\\\\") != 0 || text.find(':') != std::string::npos) return false;
  std::string path = text.substr(2);
  std::replace(path.begin(), path.end(), '\\', ':');
  // The first colon now ends the host name; dropping everything up to it leaves the share in
  // front. Without one there is only a host, and the text is refused unchanged.
  const size_t colon = path.find(':');
  path = colon == std::string::npos ? std::string() : path.substr(colon + 1);
  if (path.empty()) return false;
  text = path + ":";
  return true;
}

bool CUtility::POSIXToHFSPath(std::string& text) {
  if (text.empty() || text[0] != '/' || text.find(':') != std::string::npos) return false;
  std::string path = text.substr(1);
  std::replace(path.begin(), path.end(), '/', ':');
  text = path;
  return true;
}

bool CUtility::SplitUNCPath(const std::string& path, std::string& host, std::string& share,
                            std::string& rest) {
  if (path.size() >= kLongestUNCPath || path.compare(0, 2, "\\\\") != 0) return false;
  const std::vector<std::string> parts = Split(TrimChar(path, '\\'), '\\');
  if (parts.size() < 2) return false;
  host = parts[0];
  share = parts[1];
  std::string tail;
  for (size_t i = 2; i < parts.size(); ++i) tail += (i > 2 ? "\\" : "") + parts[i];
  rest = TrimChar(tail, '\\');
  return true;
}

bool CUtility::UNCToSMBURL(const std::string& path, std::string& url) {
  if (path.compare(0, 2, "\\\\") != 0) return false;
  const size_t hostEnd = path.find('\\', 2);
  if (hostEnd == std::string::npos || hostEnd == 2 || hostEnd + 1 >= path.size()) return false;
  const size_t shareEnd = path.find('\\', hostEnd + 1);
  // For \\srv\jobs there is no backslash after the share, so shareEnd is npos and substr runs to
  // the end of the path.
  const std::string share = path.substr(hostEnd + 1, shareEnd - (hostEnd + 1));
  if (share.empty()) return false;
  url = "smb://" + path.substr(2, hostEnd - 2) + "/" + share + "/";
  return true;
}

bool CUtility::URLToUNCPath(const std::string& url, std::string& unc) {
  std::string path;
  if (!URLToPath(url, path, PathStyle::kPosix) || !Exists(path)) return false;
  const std::optional<platform::ServerVolume> volume = VolumeOf(path);
  if (!volume || volume->host.empty()) return false;
  std::string inside = path.substr(std::min(path.size(), volume->root.size()));
  std::replace(inside.begin(), inside.end(), '/', '\\');
  std::string out = "\\\\" + volume->host + "\\" + volume->name + inside;
  // The whole path, never cut (a cut path names another folder): how long
  // a path the server can hold is counted in the client encoding's bytes,
  // which the caller knows.
  unc = out;
  return true;
}

// ---- Volumes --------------------------------------------------------------------------

int CUtility::FindVolumeByName(const std::string& name, int& volume, FSRef& root) {
  const std::vector<platform::ServerVolume> volumes = platform::ServerVolumes();
  for (size_t i = 0; i < volumes.size(); ++i) {
    // The first match wins; the number is the place in this list, counted from 1.
    if (SameNoCase(volumes[i].name, name)) {
      volume = static_cast<int>(i + 1);
      root.path = volumes[i].root;
      return 0;
    }
  }
  return kNoSuchVolume;
}

std::string CUtility::GetVolumeURL(const FSRef& ref) {
  const std::optional<platform::ServerVolume> v = VolumeOf(ref.path);
  return v ? PathToURL(v->root, PathStyle::kPosix, true) : std::string();
}

std::string CUtility::GetVolumeHost(const FSRef& ref) {
  const std::optional<platform::ServerVolume> v = VolumeOf(ref.path);
  return v ? v->host : std::string();
}

bool CUtility::VolumeHasHost(const std::string& host, const FSRef& ref) {
  const std::string own = GetVolumeHost(ref);
  // A path on no volume, or on one without a host, never matches, even when the host asked for is
  // empty too.
  return !own.empty() && SameNoCase(own, host);
}

bool CUtility::FindShareVolume(FSRef& ref, const std::string& host, const std::string& share,
                               bool checkHost) {
  for (const platform::ServerVolume& v : platform::ServerVolumes()) {
    if (!SameNoCase(v.name, share)) continue;
    // Without the host check, two servers that both offer a share of this name cannot be told
    // apart, and the first listed is taken.
    if (checkHost && !SameNoCase(v.host, host)) continue;
    ref.path = v.root;
    return true;
  }
  return false;
}

// The reference is set only once the complete path is known to exist; on -43 it keeps its old
// value.
int CUtility::ResolvePathOnVolume(const FSRef& volume, const std::string& rest, FSRef& ref) {
  std::string path = volume.path;
  for (const std::string& part : Split(rest, '\\')) {
    if (part.empty()) continue;
    // Parts "." and ".." would let the path climb out of the volume's folder, and a slash inside a
    // part would add levels that the backslash split never saw.
    if (part == "." || part == ".." || part.find('/') != std::string::npos) return kFileNotFound;
    path += (path.back() == '/' ? "" : "/") + part;
  }
  if (!Exists(path)) return kFileNotFound;
  ref.path = path;
  return 0;
}

bool CUtility::UNCToFSRef(FSRef& ref, const std::string& path, bool checkHost) {
  std::string host, share, rest;
  if (!SplitUNCPath(path, host, share, rest)) return false;
  FSRef volume;
  if (!FindShareVolume(volume, host, share, checkHost)) return false;
  if (rest.empty()) {
    ref = volume;
    return true;
  }
  return ResolvePathOnVolume(volume, rest, ref) == 0;
}

// Without mounting, a share of the right name on any host will do. With mounting the host must
// match as well, or a share of the same name on another server would be taken and the wanted one
// never mounted.
bool CUtility::PathToFSRef(bool mount, const std::string& path, FSRef& ref) {
  if (!mount) return UNCToFSRef(ref, path, false);
  if (UNCToFSRef(ref, path, true)) return true;
  std::string url;
  if (!UNCToSMBURL(path, url) || MountServerVolume(url) == 0) return false;
  return UNCToFSRef(ref, path, true);
}

bool CUtility::UNCToFSRefChecked(const std::string& path, FSRef& ref, bool checkHost) {
  return UNCToFSRef(ref, path, checkHost);
}

int CUtility::MountServerVolume(const std::string& url) {
  // smb://host/share/
  const std::string prefix = "smb://";
  if (url.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::vector<std::string> parts = Split(TrimChar(url.substr(prefix.size()), '/'), '/');
  if (parts.size() < 2 || !platform::MountServer(url)) return 0;
  // The list is read after the mount so that it can show the new volume. If no entry has both the
  // host and the share name, the result is 0 even though the mount call succeeded.
  const std::vector<platform::ServerVolume> volumes = platform::ServerVolumes();
  for (size_t i = 0; i < volumes.size(); ++i) {
    if (SameNoCase(volumes[i].host, parts[0]) && SameNoCase(volumes[i].name, parts[1]))
      return static_cast<int>(i + 1);
  }
  return 0;
}

// ---- URLs -------------------------------------------------------------------------------

std::string CUtility::GetBundleURL() {
  return PathToURL(platform::ResourceDirectory(), PathStyle::kPosix, true);
}

std::string CUtility::GetResourcesURL() {
  return GetBundleURL();
}

std::string CUtility::AppendPathComponent(const std::string& url, const std::string& name,
                                          bool isFolder) {
  std::string base = url;
  if (base.empty() || base.back() != '/') base += '/';
  // Only the name is encoded, as the base is already a URL and a second pass would turn its %20
  // into %2520. A slash inside the name stays a separator.
  return base + Encode(name) + (isFolder ? "/" : "");
}

std::string CUtility::URLFromFSRef(const FSRef& ref) {
  platform::FileInfo info;
  int err = 0;
  // The file is looked up to learn whether it is a folder, which decides the closing slash; a
  // missing file gives an empty text.
  if (!platform::StatPath(ref.path, info, err)) return {};
  return PathToURL(ref.path, PathStyle::kPosix, info.isFolder);
}

bool CUtility::URLToPath(const std::string& url, std::string& path, PathStyle style) {
  if (url.compare(0, kFileScheme.size(), kFileScheme) != 0) return false;
  std::optional<std::string> posix = Decode(url.substr(kFileScheme.size()));
  if (!posix || posix->empty() || (*posix)[0] != '/') return false;
  // A folder URL ends in a slash, while paths are kept without one; the root "/" alone keeps its
  // own.
  if (posix->size() > 1 && posix->back() == '/') posix->pop_back();
  if (posix->size() >= kLongestUNCPath) return false;
  if (style == PathStyle::kPosix) {
    path = *posix;
    return true;
  }
  const std::optional<std::string> hfs = platform::PosixToHfs(*posix);
  if (!hfs || hfs->size() >= kLongestUNCPath) return false;
  path = *hfs;
  return true;
}

std::string CUtility::PathToURL(const std::string& path, PathStyle style, bool isFolder) {
  std::string posix = path;
  if (style == PathStyle::kHfs) {
    const std::optional<std::string> p = platform::HfsToPosix(path);
    if (!p) return {};
    posix = *p;
  }
  if (posix.empty() || posix[0] != '/') return {};
  // Added before encoding, which leaves slashes alone. URLToPath takes it off again.
  if (isFolder && posix.back() != '/') posix += '/';
  return std::string(kFileScheme) + Encode(posix);
}
