#pragma once
// --share NAME=DIR: the hot folders of the workflows that lie on the share
// ("\\demo\NAME\Hot\Proof" is DIR/Hot/Proof). A file put into one becomes a
// job of its workflow once it is complete: a plain file, not hidden, whose
// size and modification time stayed the same over two scans (a writer that
// is still busy changes them; one that writes under a hidden name and
// renames it shows a complete file at once). The file is then moved into
// the job's folder on the share, DIR/Jobs/J<n>/.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/everore-standin/WorkflowCodec.h"

namespace standin {

class HotFolders {
 public:
  HotFolders(std::string shareName, std::string shareDir);

  // The folder of a network path on the share; empty for one elsewhere, or
  // one that climbs out of it.
  std::string LocalFolder(const std::string& networkPath) const;

  struct Arrival {
    int32_t workflow = 0;
    std::string path;  // where it lies now
    std::string name;
  };
  // The complete files of every workflow's hot folder (each hot folder is
  // made when missing), in the order of their paths.
  std::vector<Arrival> Scan(const std::vector<Workflow>& workflows);
  // Moves the file into DIR/Jobs/J<job>/; the folder's network path
  // ("\\demo\NAME\Jobs\J<job>\"), or empty when it could not be moved.
  std::string MoveToJob(const Arrival& arrival, int32_t job);

 private:
  std::string shareName_;
  std::string shareDir_;
  // Size and modification time of each file at the last scan.
  std::map<std::string, std::pair<int64_t, int64_t>> seen_;
};

}  // namespace standin
