#include "tools/everore-standin/HotFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

namespace standin {
namespace {

namespace fs = std::filesystem;

bool SameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The parts of a network path between its backslashes, empty ones dropped.
std::vector<std::string> PathParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += path[i];
    }
  }
  return parts;
}

// The entry of `dir` named `name`, or, where there is none, the one named
// so but for case: a share's names are compared without regard to case.
fs::path EntryOf(const fs::path& dir, const std::string& name) {
  const fs::path exact = dir / name;
  struct stat st;
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (SameNoCase(it->path().filename().string(), name)) return it->path();
  }
  return exact;
}

// Whether a file last written at `written` nanoseconds of the wall clock,
// by its stamp, and seen unchanged since `seen`, has stood for `settle`.
// A stamp ahead of the clock (a file server's clock running ahead, a copy
// that kept a stamp to come) tells nothing: the time it was seen so counts.
bool Settled(int64_t written, std::chrono::steady_clock::time_point seen,
             std::chrono::milliseconds settle) {
  const int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  const int64_t settleNs = std::chrono::duration_cast<std::chrono::nanoseconds>(settle).count();
  return nowNs - written >= settleNs || std::chrono::steady_clock::now() - seen >= settle;
}

// Whether some program has the file open for writing: the kernel refuses a
// read lease on such a file. Where a lease cannot be had for another
// reason (another owner's file, a file system without leases) the file's
// age has to do.
bool OpenForWriting(const std::string& path) {
  // A lease's break would signal this process; nothing here wants it.
  static std::once_flag quiet;
  std::call_once(quiet, [] { ::signal(SIGIO, SIG_IGN); });
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EWOULDBLOCK;
  bool writing = false;
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0)
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
  else
    writing = errno == EAGAIN;
  ::close(fd);
  return writing;
}

// Reads numbers of a TIFF file in its byte order, bounded by its size.
class TiffReader {
 public:
  TiffReader(std::ifstream& in, int64_t size, bool little)
      : in_(in), size_(size), little_(little) {}
  bool Number(uint64_t offset, size_t bytes, uint64_t& value) {
    if (offset > static_cast<uint64_t>(size_) || bytes > static_cast<uint64_t>(size_) - offset)
      return false;
    uint8_t b[8] = {};
    in_.seekg(static_cast<std::streamoff>(offset));
    if (!in_.read(reinterpret_cast<char*>(b), static_cast<std::streamsize>(bytes))) return false;
    value = 0;
    for (size_t i = 0; i < bytes; ++i) value |= uint64_t{b[little_ ? i : bytes - 1 - i]} << (8 * i);
    return true;
  }
  bool Inside(uint64_t offset, uint64_t bytes) const {
    return offset <= static_cast<uint64_t>(size_) && bytes <= static_cast<uint64_t>(size_) - offset;
  }

 private:
  std::ifstream& in_;
  int64_t size_;
  bool little_;
};

// The bytes of one value of a TIFF field type; 0 for an unknown type.
uint64_t TiffTypeBytes(uint64_t type) {
  switch (type) {
    case 1:
    case 2:
    case 6:
    case 7:
      return 1;
    case 3:
    case 8:
      return 2;
    case 4:
    case 9:
    case 11:
    case 13:
      return 4;
    case 5:
    case 10:
    case 12:
    case 16:
    case 17:
    case 18:
      return 8;
    default:
      return 0;
  }
}

// A TIFF (classic or big) is whole when each directory, each field's
// values and each strip or tile of image data lies inside the file.
bool TiffWhole(std::ifstream& in, int64_t size, bool little, bool big) {
  TiffReader r(in, size, little);
  const size_t word = big ? 8 : 4;        // offsets and counts
  const size_t entry = big ? 20 : 12;     // one directory entry
  const size_t countBytes = big ? 8 : 2;  // the entry count
  uint64_t ifd = 0;
  if (!r.Number(big ? 8 : 4, word, ifd) || ifd == 0) return false;
  std::set<uint64_t> visited;
  while (ifd != 0) {
    if (!visited.insert(ifd).second || visited.size() > 10000) return false;
    uint64_t n = 0;
    if (!r.Number(ifd, countBytes, n) || n > static_cast<uint64_t>(size) / entry ||
        !r.Inside(ifd + countBytes, n * entry + word))
      return false;
    std::vector<uint64_t> offsets, counts;
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t at = ifd + countBytes + i * entry;
      uint64_t tag = 0, type = 0, count = 0;
      if (!r.Number(at, 2, tag) || !r.Number(at + 2, 2, type) || !r.Number(at + 4, word, count))
        return false;
      const uint64_t each = TiffTypeBytes(type);
      if (each == 0) continue;
      if (count > static_cast<uint64_t>(size)) return false;
      uint64_t values = at + 4 + word;
      if (count * each > word && !r.Number(values, word, values)) return false;
      if (!r.Inside(values, count * each)) return false;
      // Strip and tile offsets (273, 324) and byte counts (279, 325).
      std::vector<uint64_t>* list = tag == 273 || tag == 324   ? &offsets
                                    : tag == 279 || tag == 325 ? &counts
                                                               : nullptr;
      for (uint64_t k = 0; list && k < count; ++k) {
        uint64_t v = 0;
        if (!r.Number(values + k * each, static_cast<size_t>(each), v)) return false;
        list->push_back(v);
      }
    }
    if (offsets.size() != counts.size()) return false;
    for (size_t i = 0; i < offsets.size(); ++i)
      if (!r.Inside(offsets[i], counts[i])) return false;
    if (!r.Number(ifd + countBytes + n * entry, word, ifd)) return false;
  }
  return true;
}

bool PdfSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// A PDF is whole when its last end-of-file mark ends it (white space may
// follow) and the cross-reference offset before the mark ("startxref")
// points inside it, ahead of that keyword. A linearized file cut short
// after its first page's trailer holds a mark, with its first page's data
// after it and an offset of 0 before it. Empty when whole, else what it
// lacks.
std::string PdfMissing(std::ifstream& in, int64_t size) {
  const int64_t tail = std::min<int64_t>(size, 1024);
  std::string bytes(static_cast<size_t>(tail), '\0');
  in.seekg(static_cast<std::streamoff>(size - tail));
  if (!in.read(bytes.data(), static_cast<std::streamsize>(tail))) return "no whole page";
  size_t end = bytes.size();
  while (end > 0 && PdfSpace(bytes[end - 1])) --end;
  const std::string mark = "%%EOF";
  if (end < mark.size() || bytes.compare(end - mark.size(), mark.size(), mark) != 0) {
    return bytes.rfind(mark) == std::string::npos
               ? "no whole page"
               : "no whole page: bytes follow its last end-of-file mark";
  }
  const size_t keyword = bytes.rfind("startxref", end - mark.size());
  if (keyword != std::string::npos) {
    size_t at = keyword + 9;
    while (at < end && PdfSpace(bytes[at])) ++at;
    int64_t offset = 0;
    size_t digits = 0;
    for (; at < end && std::isdigit(static_cast<unsigned char>(bytes[at])) && digits < 18;
         ++at, ++digits)
      offset = offset * 10 + (bytes[at] - '0');
    const int64_t keywordAt = size - tail + static_cast<int64_t>(keyword);
    if (digits > 0 && offset > 0 && offset < keywordAt) return {};
  }
  return "no whole page: no cross-reference inside it before its end-of-file mark";
}

}  // namespace

std::string HotFolders::WholePageMissing(const std::string& path, int64_t size) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  if (!in || !in.read(head, std::min<std::streamsize>(sizeof head, size))) return "no whole page";
  const bool little = std::memcmp(head, "II", 2) == 0;
  if (size >= 8 && (little || std::memcmp(head, "MM", 2) == 0)) {
    const auto* b = reinterpret_cast<const unsigned char*>(head);
    const int version = little ? b[2] | b[3] << 8 : b[2] << 8 | b[3];
    if (version == 42 || version == 43)
      return TiffWhole(in, size, little, version == 43) ? std::string() : "no whole page";
  }
  if (size >= 5 && std::memcmp(head, "%PDF-", 5) == 0) return PdfMissing(in, size);
  return {};
}

bool HotFolders::SamePath(const std::string& a, const std::string& b) {
  const std::vector<std::string> x = PathParts(a), y = PathParts(b);
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), SameNoCase);
}

bool HotFolders::SameFolder(const std::string& a, const std::string& b) const {
  if (SamePath(a, b)) return true;
  const Place x = Resolve(a), y = Resolve(b);
  if (x.folder.empty() || y.folder.empty()) return false;
  struct stat sx, sy;
  if (::stat(x.folder.c_str(), &sx) == 0 && ::stat(y.folder.c_str(), &sy) == 0)
    return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
  return x.folder == y.folder;
}

bool HotFolders::PlainPath(const std::string& networkPath) {
  const std::vector<std::string> parts = PathParts(networkPath);
  return std::none_of(parts.begin(), parts.end(),
                      [](const std::string& part) { return part == "." || part == ".."; });
}

HotFolders::HotFolders(std::string shareName, std::string shareDir,
                       std::chrono::milliseconds settle)
    : shareName_(std::move(shareName)), shareDir_(std::move(shareDir)), settle_(settle) {}

HotFolders::Place HotFolders::Resolve(const std::string& networkPath) const {
  const std::vector<std::string> parts = PathParts(networkPath);
  if (networkPath.compare(0, 2, "\\\\") != 0 || parts.size() < 2 || !SameNoCase(parts[0], "demo") ||
      !SameNoCase(parts[1], shareName_))
    return {.refusal = "not on the share \\\\demo\\" + shareName_};
  if (!PlainPath(networkPath)) return {.refusal = kThroughDots};
  fs::path folder = shareDir_;
  for (size_t i = 2; i < parts.size(); ++i) {
    if (parts[i].find('/') != std::string::npos)
      return {.refusal = "a part of it holds \"/\", which no folder name holds"};
    folder = EntryOf(folder, parts[i]);
  }
  constexpr const char* kJobStore = "the server's own job folders";
  if (parts.size() > 2 && SameNoCase(parts[2], "Jobs")) return {.refusal = kJobStore};
  // Where its links lead: inside the share, outside the job store.
  std::error_code error;
  const fs::path share = fs::weakly_canonical(shareDir_, error);
  const fs::path jobs = error ? fs::path() : fs::weakly_canonical(share / "Jobs", error);
  const fs::path real = error ? fs::path() : fs::weakly_canonical(folder, error);
  if (error) return {.refusal = "its folder cannot be reached: " + error.message()};
  const auto within = [&real](const fs::path& root) {
    return std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
  };
  if (!within(share)) return {.refusal = "a link in it leads out of the share"};
  if (within(jobs)) return {.refusal = kJobStore};
  return {.folder = real.string()};
}

std::string HotFolders::LocalFolder(const std::string& networkPath) const {
  return Resolve(networkPath).folder;
}

HotFolders::ScanResult HotFolders::Scan(const std::vector<Workflow>& workflows) {
  ScanResult result;
  std::set<std::string> present;
  // The folders looked at, their links resolved: a folder two workflows
  // reach is looked at once, for the first of them that is enabled.
  std::set<std::string> scanned;
  const auto now = std::chrono::steady_clock::now();
  for (const Workflow& w : workflows) {
    const std::string folder = LocalFolder(w.hotFolder);
    if (folder.empty()) continue;
    std::error_code error;
    fs::create_directories(folder, error);
    // A disabled workflow takes no new job: its files wait until it is
    // enabled (another workflow of the same folder may take them).
    if (w.enabled == 0 || !scanned.insert(folder).second) continue;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      struct stat st;
      // An empty file is passed over: its writer has made it and not yet
      // written to it.
      if (name.empty() || name[0] == '.' || ::lstat(it->path().c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode) || st.st_size <= 0)
        continue;
      const std::string path = it->path().string();
      const int64_t written =
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
      const Stamp stamp{static_cast<int64_t>(st.st_size), written};
      present.insert(path);
      const auto seen = seen_.find(path);
      if (seen == seen_.end() || seen->second.stamp != stamp) {
        seen_[path] = Seen{.stamp = stamp, .since = now};
        continue;
      }
      if (!Settled(written, seen->second.since, settle_)) continue;
      // A file cut short and told of is not opened again until it changes.
      const auto told = notWhole_.find(path);
      if (told != notWhole_.end() && told->second == stamp) continue;
      if (OpenForWriting(path)) continue;
      Arrival arrival{.workflow = w.id, .path = path, .name = name};
      arrival.reason = WholePageMissing(path, stamp.first);
      if (!arrival.reason.empty()) {
        notWhole_[path] = stamp;
        result.incomplete.push_back(arrival);
        continue;
      }
      result.complete.push_back(arrival);
      seen_.erase(path);
      notWhole_.erase(path);
    }
  }
  // Files that went (taken, or removed by someone else) are forgotten.
  const auto forget = [&present](auto& known) {
    for (auto it = known.begin(); it != known.end();)
      it = present.count(it->first) ? std::next(it) : known.erase(it);
  };
  forget(seen_);
  forget(notWhole_);
  std::sort(result.complete.begin(), result.complete.end(),
            [](const Arrival& a, const Arrival& b) { return a.path < b.path; });
  return result;
}

std::string HotFolders::MoveToJob(const Arrival& arrival, int32_t job) {
  const std::string folder = "J" + std::to_string(job);
  const fs::path dir = fs::path(shareDir_) / "Jobs" / folder;
  std::error_code error;
  fs::create_directories(dir, error);
  if (!error) fs::rename(arrival.path, dir / arrival.name, error);
  if (error) {
    // The job's folder made for it is not left behind empty.
    std::error_code left;
    fs::remove(dir, left);
    std::fprintf(stderr, "everore-standin: %s: %s\n", arrival.path.c_str(),
                 error.message().c_str());
    return {};
  }
  return "\\\\demo\\" + shareName_ + "\\Jobs\\" + folder + "\\";
}

}  // namespace standin
