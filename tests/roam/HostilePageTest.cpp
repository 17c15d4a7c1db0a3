// Page files whose headers claim far more than the file holds, opened
// through the roam engine as the Viewer opens them: the job list carries the
// size the header claims (as a folder scan records it), the engine is
// configured for it, synced, asked for the tiles of the view and for the
// overview. Each page is refused with its reader's message, nothing aborts,
// and the memory taken stays far below what the claim would cost.
//
// Each case runs in a child process. Its peak resident size is checked in
// builds without the address sanitizer (whose shadow and quarantine would
// drown the figure); sanitized builds check the peak of the allocations
// instead, through the allocator's hooks.
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "RoamTestSupport.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"
#include "roam/WorkSpaceManager.h"
#include "tests/pagebuffer/AllocationPeak.h"
#include "tests/support/HostilePages.h"
#include "tools/pgb-make/PgbWriter.h"

using namespace roamtest;
using namespace hostile;

namespace {

constexpr int64_t kMemoryBound = 64LL << 20;

std::unique_ptr<CRoamManager> ManagerFor(const std::string& name) {
  if (name.ends_with(".pgb")) return std::make_unique<CRIPRoamManager>();
  if (name.ends_with(".len")) return std::make_unique<CLENRoamManager>();
  if (name.ends_with(".pdi")) return std::make_unique<CPDIRoamManager>();
  if (name.ends_with(".ras")) return std::make_unique<CRASRoamManager>();
  return std::make_unique<CTIFFRoamManager>();
}

// What the view does with a page: configure, sync, the tiles of the pane and
// the overview. Returns the failures found, empty when the page was refused
// as it should be.
std::string OpenAsTheViewerDoes(const HostilePage& c, const Input& input) {
  CScriptedMessageBoxes boxes;
  CRoamJobs jobs;
  AddJob(jobs, {{c.fileName}}, static_cast<int32_t>(std::min<int64_t>(c.width, INT_MAX)),
         static_cast<int32_t>(std::min<int64_t>(c.height, INT_MAX)));
  std::unique_ptr<CRoamManager> roam = ManagerFor(c.fileName);
  std::string failures;
  if (!roam->Configure(Config(jobs, input))) failures += "configure failed; ";
  if (roam->SyncWithJobList()) failures += "the page was accepted; ";
  if (roam->GetTileRequestState() != 2) failures += "tile requests left blocked; ";
  CBitmap* tiles[kMaxTilesPerCall + 1] = {};
  int32_t skip = 0;
  const TileResult r = roam->GetTiles({0, 0, 799, 599}, tiles, nullptr, skip);
  if (r != TileResult::kNothingShown && r != TileResult::kFailed)
    failures += "tiles were delivered; ";
  CBitmap overview;
  if (roam->RenderOverview(overview)) failures += "an overview was drawn; ";
  if (roam->GetCachedTileCount() != 0) failures += "tiles are kept; ";
  if (boxes.warnings.empty()) {
    failures += "no message; ";
  } else {
    const std::string& last = boxes.warnings.back();
    if (last.rfind(c.message, 0) != 0) failures += "message \"" + last + "\"; ";
    if (!last.ends_with(input.Folder() + c.fileName)) failures += "no path in \"" + last + "\"; ";
  }
  return failures;
}

// A line of this process's status ("VmRSS", "VmHWM"), in bytes.
int64_t StatusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  return -1;
}

// The peak resident size of this process from now on, above its size now.
class ResidentPeak {
 public:
  ResidentPeak() {
    // Resets the peak to the present size.
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = StatusBytes("VmRSS");
  }
  int64_t Above() const { return StatusBytes("VmHWM") - start_; }

 private:
  int64_t start_ = 0;
};

struct ChildResult {
  bool exited = false;
  std::string failures;
  int64_t peakResident = -1;   // above the child's size when it started
  int64_t peakAllocated = -1;  // sanitized builds
};

#if defined(PREPRESS_ADDRESS_SANITIZER)
extern "C" int __lsan_do_recoverable_leak_check();
#endif

// Whether blocks are left that nothing points to; reported on standard
// error. The child ends with _exit, which skips the sanitizer's leak check
// at exit.
bool Leaked() {
#if defined(PREPRESS_ADDRESS_SANITIZER)
  return __lsan_do_recoverable_leak_check() != 0;
#else
  return false;
#endif
}

// Runs `work` (which answers the failures it found) in a child process and
// reports its peaks.
ChildResult RunInChild(const std::function<std::string()>& work) {
  int pipeEnds[2];
  ChildResult result;
  if (pipe(pipeEnds) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string failures;
    const ResidentPeak resident;
    const int64_t allocated = PeakAllocation([&] { failures = work(); });
    if (Leaked()) failures += "memory leaked; ";
    const std::string report =
        std::to_string(allocated) + " " + std::to_string(resident.Above()) + "\n" + failures;
    const ssize_t written = write(pipeEnds[1], report.data(), report.size());
    _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(pipeEnds[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return result;
  result.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::istringstream in(report);
  in >> result.peakAllocated >> result.peakResident;
  in.get();
  std::getline(in, result.failures, '\0');
  return result;
}

// What render-page does with a page at a reduction: strips of 256 display
// rows drawn one after another through the band cache. Answers the failures.
std::string RenderReduced(const std::string& path, int32_t reduce) {
  CTIFFPageBuffer page;
  if (const PageError error =
          page.TryOpen({.path = path.c_str(), .source = PageSource::kPosixPath}))
    return "refused: " + error.message + "; ";
  for (int32_t i = 0; i < page.channelCount; ++i) page.ShowSeparation(i);
  page.ComputeStretch(false);
  page.downSampleFactor = reduce;
  const int32_t width = (page.imageWidth + reduce - 1) / reduce;
  const int32_t height = (page.imageHeight + reduce - 1) / reduce;
  for (int32_t y0 = 0; y0 < height; y0 += 256) {
    CBitmap preview;
    SCompositeState state;
    if (!page.Render({.x0 = 0,
                      .y0 = y0,
                      .x1 = width - 1,
                      .y1 = std::min(height, y0 + 256) - 1,
                      .preview = &preview,
                      .state = &state}))
      return "rows from " + std::to_string(y0) + " not drawn; ";
  }
  return "";
}

// What the overview pane does with a page: its smallest copy made, then
// the overview drawn from it.
std::string DrawOverview(const Input& input, const std::string& name, int32_t height) {
  CScriptedMessageBoxes boxes;
  if (!std::filesystem::create_directories(input.Posix("WorkSpace"))) return "no work space; ";
  CWorkSpaceManager workSpace;
  if (!workSpace.SetFolder((input.Folder() + "WorkSpace:").c_str(), int64_t{1} << 30))
    return "no work space; ";
  CRoamJobs jobs;
  AddJob(jobs, {{name}}, 8, height);
  CTIFFRoamManager roam(&workSpace);
  RoamConfiguration configuration = Config(jobs, input);
  configuration.workSpaceFolder = input.Folder() + "WorkSpace:";
  if (!roam.Configure(configuration) || !roam.SyncWithJobList()) return "refused; ";
  IReducedCopies& copies = *roam.GetDownSampleManager(0);
  const int32_t k = roam.GetZoomLevelCount() - 1 - roam.GetActualPixelsLevel();
  if (k <= 0 || !copies.StartLevel(k)) return "no copy to make; ";
  while (copies.ProcessSlice()) {
  }
  if (!copies.IsLevelCached(k)) return "the copy was not made; ";
  CBitmap overview;
  if (!roam.RenderOverview(overview)) return "no overview; ";
  return "";
}

}  // namespace

TEST(RoamHostilePages, LyingHeadersAreRefusedWithTheirMessageInBoundedMemory) {
  Input input;
  const std::vector<HostilePage> cases = HostilePages();
  for (const HostilePage& c : cases) {
    std::ofstream(input.Posix(c.fileName), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()),
               static_cast<std::streamsize>(c.file.size()));
    const ChildResult r = RunInChild([&] { return OpenAsTheViewerDoes(c, input); });
    ASSERT_TRUE(r.exited) << c.label << ": the child did not end cleanly";
    EXPECT_EQ(r.failures, "") << c.label;
#if defined(PREPRESS_ADDRESS_SANITIZER)
    std::printf("%-40s allocated at most %.1f MiB\n", c.label,
                static_cast<double>(r.peakAllocated) / (1 << 20));
    EXPECT_LE(r.peakAllocated, kMemoryBound) << c.label;
#else
    std::printf("%-40s peak resident %.1f MiB above the start\n", c.label,
                static_cast<double>(r.peakResident) / (1 << 20));
    EXPECT_LE(r.peakResident, kMemoryBound) << c.label;
#endif
  }
}

// TIFF pages of one-row strips as libtiff's own tools write them, opened
// through the roam engine as the Viewer opens them: their strip tables cost
// memory in proportion to the file, never to the strip count alone. A page
// whose tables would cost more than its file allows is refused with its
// message; one within it opens, shows its tiles and stays within four times
// the file's size and 64 MiB, as do render-page's drawing of it at a
// sixteenth and the overview's copy of it. A 16 MB file of four million
// such strips took the Viewer from 162 to 715 MB; render-page --reduce 16
// of 250,000 one-row strips (1.75 MB) took 160 MB, every band's block kept
// within a band budget that counted only the band's few bytes.
TEST(RoamHostilePages, OneRowStripsCostMemoryInProportionToTheFile) {
  Input input;
  const struct {
    const char* name;
    int32_t rows;
    const char* message;  // null: opens
  } cases[] = {
      {"rows250k.tif", 250000, nullptr},
      {"rows400k.tif", 400000, "Corrupt Image (400000 strips in a file of "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string plain = input.Posix("plain.tif");
    ASSERT_EQ(
        std::system(("pbmmake -gray 8 " + std::to_string(c.rows) + " | pamtotiff > '" + plain +
                     "' 2>/dev/null && tiffcp -r 1 '" + plain + "' '" + input.Posix(c.name) + "'")
                        .c_str()),
        0);
    const int64_t fileSize = static_cast<int64_t>(std::filesystem::file_size(input.Posix(c.name)));
    const int64_t bound = 4 * fileSize + (64LL << 20);
    const std::string page = input.Posix(c.name);
    const struct {
      const char* label;
      std::function<std::string()> work;
    } paths[] = {
        {"roam engine",
         [&] {
           CScriptedMessageBoxes boxes;
           CRoamJobs jobs;
           AddJob(jobs, {{c.name}}, 8, c.rows);
           CTIFFRoamManager roam;
           std::string failures;
           if (!roam.Configure(Config(jobs, input))) failures += "configure failed; ";
           const bool synced = roam.SyncWithJobList();
           if (!c.message) {
             if (!synced) failures += "refused; ";
             CBitmap* tiles[kMaxTilesPerCall + 1] = {};
             int32_t skip = 0;
             const TileResult got = roam.GetTiles({0, 0, 7, 599}, tiles, nullptr, skip);
             if (got != TileResult::kComplete && got != TileResult::kMore) failures += "no tiles; ";
           } else if (synced) {
             failures += "the page was accepted; ";
           } else if (boxes.warnings.empty() || !boxes.warnings.back().starts_with(c.message)) {
             failures +=
                 "message \"" + (boxes.warnings.empty() ? "" : boxes.warnings.back()) + "\"; ";
           }
           return failures;
         }},
        {"render-page --reduce 16",
         [&] {
           const std::string failures = RenderReduced(page, 16);
           if (!c.message) return failures;
           return failures.starts_with(std::string("refused: ") + c.message)
                      ? std::string()
                      : "not refused with its message: " + failures;
         }},
        {"overview",
         [&] { return c.message ? std::string() : DrawOverview(input, c.name, c.rows); }},
    };
    for (const auto& path : paths) {
      SCOPED_TRACE(path.label);
      const ChildResult r = RunInChild(path.work);
      ASSERT_TRUE(r.exited);
      EXPECT_EQ(r.failures, "");
#if defined(PREPRESS_ADDRESS_SANITIZER)
      std::printf("%-14s %-24s %lld bytes, allocated at most %.1f MiB\n", c.name, path.label,
                  static_cast<long long>(fileSize),
                  static_cast<double>(r.peakAllocated) / (1 << 20));
      EXPECT_LE(r.peakAllocated, bound);
#else
      std::printf("%-14s %-24s %lld bytes, peak resident %.1f MiB above the start\n", c.name,
                  path.label, static_cast<long long>(fileSize),
                  static_cast<double>(r.peakResident) / (1 << 20));
      EXPECT_LE(r.peakResident, bound);
#endif
    }
  }
}
