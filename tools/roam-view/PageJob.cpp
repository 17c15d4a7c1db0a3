// The shared set-up of the roam engine's command-line drivers.
#include "tools/roam-view/PageJob.h"

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "foundation/Translate.h"
#include "pagebuffer/PageBuffer.h"
#include "platform/files/Volumes.h"
#include "tools/render-page/ImageWriter.h"

// An unlisted extension gets the RIP manager. The endings tested here must stay in step with
// KindOf, or a file would be paired with the copier kind of another format.
std::unique_ptr<CRoamManager> NewRoamManager(const std::string& path, CWorkSpaceManager* ws) {
  if (EndsWith(path, ".tif") || EndsWith(path, ".tiff"))
    return std::make_unique<CTIFFRoamManager>(ws);
  if (EndsWith(path, ".len")) return std::make_unique<CLENRoamManager>(ws);
  if (EndsWith(path, ".pdi")) return std::make_unique<CPDIRoamManager>(ws);
  if (EndsWith(path, ".ras")) return std::make_unique<CRASRoamManager>(ws);
  return std::make_unique<CRIPRoamManager>(ws);
}

DownSampleKind KindOf(const std::string& path) {
  if (EndsWith(path, ".tif") || EndsWith(path, ".tiff")) return DownSampleKind::kTIFF;
  if (EndsWith(path, ".len")) return DownSampleKind::kLEN;
  if (EndsWith(path, ".pdi")) return DownSampleKind::kPDI;
  if (EndsWith(path, ".ras")) return DownSampleKind::kRAS;
  return DownSampleKind::kRIP;
}

// A carriage return and two spaces separate a message from the HFS path it concerns.
// "Cannot\rread.\r  Disk:a.tif" prints the path, in POSIX form if it converts, then "Cannot
// read."; text without that separator is printed under the tool's name.
bool StderrWarnings::Show(const char* text) {
  const std::string whole = text ? text : "";
  const size_t split = whole.find("\r  ");
  if (split == std::string::npos) {
    std::fprintf(stderr, "%s: %s\n", tool_, whole.c_str());
    return false;
  }
  std::string message = whole.substr(0, split);
  for (char& c : message)
    if (c == '\r') c = ' ';
  const std::string hfs = whole.substr(split + 3);
  const auto posix = platform::HfsToPosix(hfs);
  std::fprintf(stderr, "%s: %s\n", posix ? posix->c_str() : hfs.c_str(), message.c_str());
  return false;
}

// Gathers the separations of all files in one page and inserts it into the job only at the end.
// The first file refused returns false, leaving the job's header fields set but no page added.
bool BuildJob(CRoamManager& roam, const std::string& folder, const std::vector<std::string>& names,
              SJobEntry& job, const char* tool) {
  job.open = 1;
  job.status = kJobInInputFolder;
  job.jobNumber = 1;
  SPageEntry page;
  page.shown = 1;
  page.pageNumber = 1;
  std::string firstName;
  for (const std::string& posixName : names) {
    // A ':' in the name is a '/' in the HFS path.
    const std::string name = platform::PosixNameToHfs(posixName);
    // The two are joined directly, so `folder` must already end with its separator.
    const std::string path = folder + name;
    const auto refuse = [&](const std::string& why) {
      if (tool) {
        const auto posixFolder = platform::HfsToPosix(folder);
        std::fprintf(stderr, "%s/%s: %s\n", posixFolder ? posixFolder->c_str() : folder.c_str(),
                     posixName.c_str(), why.c_str());
      }
      return false;
    };
    // Checked before the name is copied below, where snprintf would silently cut one that is too
    // long.
    if (name.size() > SSeparationEntry::kMaxPath)
      return refuse("the name has " + std::to_string(name.size()) + " bytes, more than the " +
                    std::to_string(SSeparationEntry::kMaxPath) + " a job list keeps");
    if (path.size() > platform::kMaxHfsPath)
      return refuse("the path has " + std::to_string(path.size()) + " bytes as a volume path, " +
                    "more than the " + std::to_string(platform::kMaxHfsPath) + " it may have");
    std::unique_ptr<CPageBuffer> reader = roam.CreatePageBuffer();
    if (!reader->Open({.path = path.c_str(),
                       .flags = OpenFlags::kHeaderScan,
                       .depth = OpenDepth::kParsed,
                       .showErrors = false})) {
      if (tool) {
        // Each error the open met, as the Viewer says them: a failed read
        // says "File read error." and then what was being read.
        const auto posix = platform::HfsToPosix(path);
        for (const PageError& error : reader->Errors())
          std::fprintf(stderr, "%s: %s\n", posix ? posix->c_str() : path.c_str(),
                       TranslateText(error.message.c_str()));
      }
      return false;
    }
    // The files of a page have one size: the engine refuses the page
    // without a word where one differs.
    const int32_t width = reader->GetWidth(false), height = reader->GetHeight(false);
    // An empty firstName means no file has been taken yet. The first one sets the page's size,
    // resolution and depth, and later ones are only compared in width and height.
    if (!firstName.empty() && (width != page.width || height != page.height))
      return refuse(std::to_string(width) + " x " + std::to_string(height) +
                    " pixels, where the page's first file, " + firstName + ", has " +
                    std::to_string(page.width) + " x " + std::to_string(page.height));
    if (firstName.empty()) {
      firstName = posixName;
      page.width = width;
      page.height = height;
      page.horizontalResolution = reader->GetXResolution(false);
      page.verticalResolution = reader->GetYResolution(false);
      page.rasterDepth = reader->rasterDepth;
      page.channelsInFile = reader->channelCount;
    }
    // A file of three channels adds three entries with the same path and indexes 0, 1 and 2.
    for (int32_t c = 0; c < reader->channelCount; ++c) {
      SSeparationEntry sep;
      std::snprintf(sep.path, sizeof sep.path, "%s", name.c_str());
      sep.indexInFile = c;
      const char* colorant = reader->GetColorantName(c);
      std::string colorantName = colorant ? colorant : "";
      // A separation file of one channel names its colorant in brackets,
      // as "page(Cyan).tif".
      const size_t open = name.rfind('('), close = name.rfind(')');
      // In "page(Cyan).tif" the brackets are at 4 and 9, so the four characters from 5 are taken.
      // Empty brackets fail the last test and leave the reader's own name.
      if (reader->channelCount == 1 && open != std::string::npos && close != std::string::npos &&
          open + 1 < close)
        colorantName = name.substr(open + 1, close - open - 1);
      std::snprintf(sep.colorantName, sizeof sep.colorantName, "%s", colorantName.c_str());
      if (const uint8_t* rgb = reader->GetSeparationColor(c, false))
        for (int k = 0; k < 3; ++k) sep.displayColor[k] = rgb[k];
      sep.selected = 1;
      // Inserting at the current count appends, so separations follow the order of the files, then
      // of their channels.
      page.InsertSeparation(page.GetSeparationCount(), sep);
    }
  }
  return job.InsertPage(0, page);
}

std::optional<std::string> PageFolder(const std::filesystem::path& file) {
  // The conversion accepts any length so that a path that is too long gets its own message below,
  // apart from a folder on no volume.
  const auto folder = platform::PosixToHfsOfAnyLength(file.parent_path().string() + "/");
  if (!folder) {
    std::fprintf(stderr, "%s: no volume holds its folder\n", file.c_str());
    return std::nullopt;
  }
  if (folder->size() > platform::kMaxHfsPath) {
    std::fprintf(
        stderr,
        "%s: the folder's path has %zu bytes as a volume path, more than the %zu it may have\n",
        file.c_str(), folder->size(), platform::kMaxHfsPath);
    return std::nullopt;
  }
  return folder;
}

bool ProduceLevel(CRoamManager& roam, int32_t level) {
  // Copies are numbered from the level of actual pixels: if that is 3, level 5 needs copy 2. At k
  // of 0 or below, or past the last factor, there is nothing to make and that counts as success.
  const int32_t k = level - roam.GetActualPixelsLevel();
  const auto produce = [k](IReducedCopies& copies) {
    if (k <= 0 || k >= copies.GetFactorCount() || copies.IsLevelReady(k)) return true;
    // A copier that is already busy is not started again; the loop below carries its current run
    // to the end.
    if (copies.IsIdle() && !copies.StartLevel(k)) return false;
    while (copies.ProcessSlice()) {
    }
    // The loop ends when no slice is left to process, which does not say that this level was made,
    // so the cache is asked.
    return copies.IsLevelCached(k);
  };
  // The separations come first, and one failure ends the work before the composite is tried.
  for (int32_t i = 0; i < roam.GetFileCount(); ++i)
    if (!produce(*roam.GetDownSampleManager(i))) return false;
  // In the colour modes a cached level shows the composite copy: without it
  // the separations' copies would be drawn unmixed, on white.
  IReducedCopies* composite = roam.GetCompositeManager();
  if (composite && roam.GetColorMode() != ColorMode::kAsStored && roam.GetCompositeCacheId() != 0)
    return produce(*composite);
  return true;
}

bool SelectZoomPercent(CRoamManager& roam, double percent) {
  int32_t level = -1;
  // The tolerance absorbs rounding: 33.333 finds a level of 33.3333, while 33.3 does not. If
  // several levels match, the last one wins.
  for (int32_t l = 0; l < roam.GetZoomLevelCount(); ++l)
    if (std::abs(roam.GetZoomPercent(l) - percent) < 0.001) level = l;
  if (level < 0) return false;
  // A refused selection is taken to mean missing copies, so they are made and the selection tried
  // again, unless the level has become current in the meantime.
  if (roam.SelectZoomLevel(level)) return true;
  return ProduceLevel(roam, level) &&
         (roam.GetCurrentLevel() == level || roam.SelectZoomLevel(level));
}

TemporaryFolder::TemporaryFolder() {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array. On failure
  // path_ stays empty, which callers can test.
  char pattern[] = "/tmp/roam-view-XXXXXX";
  if (mkdtemp(pattern)) path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code error;
  // The empty path of a failed creation is skipped. Passing an error code keeps a failed removal
  // from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, error);
}
