#include "tools/everore-standin/HotFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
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

}  // namespace

HotFolders::HotFolders(std::string shareName, std::string shareDir)
    : shareName_(std::move(shareName)), shareDir_(std::move(shareDir)) {}

std::string HotFolders::LocalFolder(const std::string& networkPath) const {
  if (networkPath.compare(0, 2, "\\\\") != 0) return {};
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 2; i <= networkPath.size(); ++i) {
    if (i == networkPath.size() || networkPath[i] == '\\') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += networkPath[i];
    }
  }
  if (parts.size() < 2 || !SameNoCase(parts[0], "demo") || !SameNoCase(parts[1], shareName_))
    return {};
  fs::path folder = shareDir_;
  for (size_t i = 2; i < parts.size(); ++i) {
    if (parts[i] == "." || parts[i] == ".." || parts[i].find('/') != std::string::npos) return {};
    folder /= parts[i];
  }
  return folder.string();
}

std::vector<HotFolders::Arrival> HotFolders::Scan(const std::vector<Workflow>& workflows) {
  std::vector<Arrival> arrivals;
  std::set<std::string> present;
  std::set<std::string> scanned;
  for (const Workflow& w : workflows) {
    const std::string folder = LocalFolder(w.hotFolder);
    if (folder.empty() || !scanned.insert(folder).second) continue;
    std::error_code error;
    fs::create_directories(folder, error);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      struct stat st;
      if (name.empty() || name[0] == '.' || ::lstat(it->path().c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode))
        continue;
      const std::string path = it->path().string();
      const std::pair<int64_t, int64_t> now{
          static_cast<int64_t>(st.st_size),
          static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
      present.insert(path);
      auto seen = seen_.find(path);
      if (seen != seen_.end() && seen->second == now) {
        arrivals.push_back(Arrival{.workflow = w.id, .path = path, .name = name});
        seen_.erase(seen);
      } else {
        seen_[path] = now;
      }
    }
  }
  // Files that went (taken, or removed by someone else) are forgotten.
  for (auto it = seen_.begin(); it != seen_.end();)
    it = present.count(it->first) ? std::next(it) : seen_.erase(it);
  std::sort(arrivals.begin(), arrivals.end(),
            [](const Arrival& a, const Arrival& b) { return a.path < b.path; });
  return arrivals;
}

std::string HotFolders::MoveToJob(const Arrival& arrival, int32_t job) {
  const std::string folder = "J" + std::to_string(job);
  const fs::path dir = fs::path(shareDir_) / "Jobs" / folder;
  std::error_code error;
  fs::create_directories(dir, error);
  if (!error) fs::rename(arrival.path, dir / arrival.name, error);
  if (error) {
    std::fprintf(stderr, "everore-standin: %s: %s\n", arrival.path.c_str(),
                 error.message().c_str());
    return {};
  }
  return "\\\\demo\\" + shareName_ + "\\Jobs\\" + folder + "\\";
}

}  // namespace standin
