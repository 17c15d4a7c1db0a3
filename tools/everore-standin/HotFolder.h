#pragma once
// --share NAME=DIR: the hot folders of the workflows that lie on the share
// ("\\demo\NAME\Hot\Proof" is DIR/Hot/Proof). A file put into the folder of
// an enabled workflow becomes a job of that workflow once it is complete: a
// plain file, not hidden, not empty, that
//   - stood unchanged (its size and modification time the same over two
//     scans, its last write at least the settle interval ago by its stamp,
//     or, whatever the stamp says, seen so for the settle interval: longer
//     than a writer pauses between two pieces),
//   - is open for writing nowhere (a writer that keeps its file open while
//     it waits between pieces), and
//   - holds a whole page where its form tells: a TIFF whose directories and
//     image data lie inside the file, a PDF that ends in its end-of-file
//     mark after an offset of its cross-reference inside it (a copy cut
//     short stays where it is, for its writer to remove).
// A writer that writes under a hidden name and renames it shows a complete
// file at once. The file is then moved into the job's folder on the share,
// DIR/Jobs/J<n>/, so it is taken once. The files of a disabled workflow
// wait until it is enabled. A folder is the folder itself, not its path's
// text: one reached through a link is the folder linked to, and the job
// store (DIR/Jobs and below) is nobody's hot folder.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/everore-standin/WorkflowCodec.h"

namespace standin {

class HotFolders {
 public:
  // How long a file's last write must lie back before it is taken.
  static constexpr std::chrono::milliseconds kDefaultSettle{2000};

  HotFolders(std::string shareName, std::string shareDir,
             std::chrono::milliseconds settle = kDefaultSettle);

  // Where a network path leads: the folder on the share the stand-in
  // watches for it (its links resolved), or the words why it serves no
  // hot folder there (another host or share, a part holding "/", ".", ".."
  // or a link out of the share, the job store).
  struct Place {
    std::string folder;
    std::string refusal;
  };
  Place Resolve(const std::string& networkPath) const;
  // The folder of a network path the stand-in serves; empty otherwise.
  std::string LocalFolder(const std::string& networkPath) const;
  // Whether two network paths name the same folder: the same text (parts
  // compared without regard to case, empty parts passed over) or the same
  // folder on the share, reached through a link.
  bool SameFolder(const std::string& a, const std::string& b) const;
  // The same text, as SameFolder compares it.
  static bool SamePath(const std::string& a, const std::string& b);
  // Whether no part of a network path is "." or "..": a server resolves
  // such a part, so that the path names another folder than it reads as
  // (one workflow's folder through another's: Hot\Plates\..\Proof).
  static bool PlainPath(const std::string& networkPath);
  // Why a path that is not plain is refused, in words.
  static constexpr const char* kThroughDots = "a part of it is \".\" or \"..\"";

  struct Arrival {
    int32_t workflow = 0;
    std::string path;  // where it lies now
    std::string name;
    // Why a file that stood unchanged is not taken, in words.
    std::string reason{};
  };
  struct ScanResult {
    // The complete files, in the order of their paths.
    std::vector<Arrival> complete;
    // Files that stood unchanged but hold no whole page, each told once
    // while it stays as it is.
    std::vector<Arrival> incomplete;
  };
  // Every workflow's hot folder is made when missing; the files of the
  // enabled workflows' folders are looked at.
  ScanResult Scan(const std::vector<Workflow>& workflows);
  // Moves the file into DIR/Jobs/J<job>/; the folder's network path
  // ("\\demo\NAME\Jobs\J<job>\"), or empty when it could not be moved.
  std::string MoveToJob(const Arrival& arrival, int32_t job);

  // Empty when the file at `path`, `size` bytes long, holds a whole page as
  // far as its form tells (files of other forms count as whole); otherwise
  // what it lacks, in words.
  static std::string WholePageMissing(const std::string& path, int64_t size);

 private:
  using Stamp = std::pair<int64_t, int64_t>;  // size, modification time (ns)

  std::string shareName_;
  std::string shareDir_;
  std::chrono::milliseconds settle_;
  // Size and modification time of each file at the last scan, and since
  // when it has been seen so.
  struct Seen {
    Stamp stamp;
    std::chrono::steady_clock::time_point since;
  };
  std::map<std::string, Seen> seen_;
  // The stamp of each file found not whole (told once, read again only
  // when it changes).
  std::map<std::string, Stamp> notWhole_;
};

}  // namespace standin
