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
#include <fstream>
#include <sstream>

#include "RoamTestSupport.h"
#include "pagebuffer/len/LENPageBuffer.h"
#include "pagebuffer/pgb/RIPPageBuffer.h"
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

ChildResult RunInChild(const HostilePage& c, const Input& input) {
  int pipeEnds[2];
  ChildResult result;
  if (pipe(pipeEnds) != 0) return result;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    std::string failures;
    const ResidentPeak resident;
    const int64_t allocated = PeakAllocation([&] { failures = OpenAsTheViewerDoes(c, input); });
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

}  // namespace

TEST(RoamHostilePages, LyingHeadersAreRefusedWithTheirMessageInBoundedMemory) {
  Input input;
  const std::vector<HostilePage> cases = HostilePages();
  for (const HostilePage& c : cases) {
    std::ofstream(input.Posix(c.fileName), std::ios::binary)
        .write(reinterpret_cast<const char*>(c.file.data()),
               static_cast<std::streamsize>(c.file.size()));
    const ChildResult r = RunInChild(c, input);
    ASSERT_TRUE(r.exited) << c.label << ": the child did not end cleanly";
    EXPECT_EQ(r.failures, "") << c.label;
#if defined(__SANITIZE_ADDRESS__)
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
