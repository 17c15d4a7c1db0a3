#pragma once
// What the command-line drivers of the roam engine share: the roam manager
// and copier kind of a page file by its extension, a one-page job list of
// every channel of the files, the reduced copies of a level made at once, and
// a temporary folder removed with the object.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/JobRecords.h"
#include "platform/core/MessageBoxes.h"
#include "roam/DownSampleKinds.h"
#include "roam/RoamManager.h"

class CWorkSpaceManager;

std::unique_ptr<CRoamManager> NewRoamManager(const std::string& path, CWorkSpaceManager* ws);
DownSampleKind KindOf(const std::string& path);

// One separation per channel of every file (names as the folder holds
// them, in the HFS folder), with the names and colours the files give them.
// A file that cannot be opened is named with its reader's message ("path:
// message") on the standard error, unless `tool` is null; so is one whose
// name a job list cannot keep (more than SSeparationEntry::kMaxPath bytes,
// or an HFS path beyond 255), and one whose pixel size is not the first
// file's, with both sizes.
bool BuildJob(CRoamManager& roam, const std::string& folder, const std::vector<std::string>& names,
              SJobEntry& job, const char* tool);

// The HFS folder of the page file at the POSIX path `file`; none, said on
// the standard error with the file named, when no volume holds it or its
// path is longer than an HFS path may be.
std::optional<std::string> PageFolder(const std::filesystem::path& file);

// Writes the copies of the level for every file that lacks them.
bool ProduceLevel(CRoamManager& roam, int32_t level);

// Selects the zoom level of that percentage, making its copies first when
// it needs them; false when no level has it.
bool SelectZoomPercent(CRoamManager& roam, double percent);

// The warnings and alerts of a driver on the standard error: a message
// about a file as "path: message" (the POSIX path), any other as
// "tool: message".
class StderrWarnings : public CWarningDialogImp, public CAlertDialogImp {
 public:
  explicit StderrWarnings(const char* tool) : tool_(tool) {}
  bool Show(const char* text) override;
  bool Defer(const char* text) override { return Show(text); }

 private:
  const char* tool_;
};

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
