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
#include "tools/pgb-make/PgbWriter.h"

using namespace roamtest;

namespace {

constexpr int64_t kMemoryBound = 64LL << 20;

void Put32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A PGB header for one 1-bit channel of width x height in bands of 64 rows,
// and nothing after it: no band table, no bands.
Bytes PgbWithoutTable(int64_t width, int64_t height) {
  const std::string text = "/PGB \n<<\n  /PageHeaderVersion 19\n  /ImageWidth " +
                           std::to_string(width) + "\n  /ImageHeight " + std::to_string(height) +
                           "\n  /BandHeight 64\n  /RasterDepth 1\n  /NumChannels 1\n"
                           "  /InterleavingStyle 1\n  /Compressed 7\n>>\n\n\n\n" +
                           std::string(32, ' ') + "\n" + kPGBEndMarker + "\n\npgbimage\n";
  return Bytes(text.begin(), text.end());
}

// A LEN header of `height` lines of 1024 pixels whose line table lies past
// the end of the file.
Bytes LenTablePastTheEnd(uint32_t height) {
  std::vector<uint32_t> words(64, 0);
  const float pitch = 25.4f / 2400.0f, density = 2400.0f / 25.4f;
  words[0] = height;
  std::memcpy(&words[1], &pitch, 4);
  words[4] = 2;
  words[5] = 1024;
  std::memcpy(&words[13], &density, 4);
  words[14] = kLENMarker;
  words[18] = 4096;  // the line table
  words[63] = 0x004C5342u;
  Bytes file;
  for (const uint32_t w : words) Put32(file, w);
  file.resize(1024, 0);
  return file;
}

// A PDI header of 100,000 lines of 1,000 bytes with three lines after it.
Bytes TruncatedPdi() {
  Bytes h(2048, 0);
  auto put = [&h](size_t at, const std::string& text) {
    std::memcpy(&h[at], text.data(), text.size());
  };
  put(0, "PRESSTEK, INC.                 ");
  put(32, "2048");
  put(39, "001000");
  put(46, "100000");
  put(59, "3.00");
  put(74, "94");
  put(79, "100");
  h.resize(2048 + 3 * 1000, 0x55);
  return h;
}

// A little-endian TIFF of one 8-bit grey channel of side x side pixels in
// strips of one row, whose strip tables claim one entry per row but lie past
// the end of the file.
Bytes TiffSquare(uint32_t side) {
  struct Entry {
    uint16_t tag, type;
    uint32_t count, value;
  };
  const Entry entries[] = {{256, 4, 1, side}, {257, 4, 1, side}, {258, 3, 1, 8},
                           {259, 3, 1, 1},    {262, 3, 1, 1},    {273, 4, side, 4096},
                           {277, 3, 1, 1},    {278, 4, 1, 1},    {279, 4, side, 8192}};
  Bytes file = {'I', 'I', 42, 0};
  Put32(file, 8);
  Put16(file, static_cast<uint16_t>(std::size(entries)));
  for (const Entry& e : entries) {
    Put16(file, e.tag);
    Put16(file, e.type);
    Put32(file, e.count);
    if (e.type == 3 && e.count == 1) {
      Put16(file, static_cast<uint16_t>(e.value));
      Put16(file, 0);
    } else {
      Put32(file, e.value);
    }
  }
  Put32(file, 0);
  file.resize(16384, 0);
  return file;
}

struct Case {
  const char* label;
  const char* fileName;
  Bytes file;
  int64_t width, height;  // as claimed
  const char* message;    // the start of the last warning
};

std::unique_ptr<CRoamManager> ManagerFor(const std::string& name) {
  if (name.ends_with(".pgb")) return std::make_unique<CRIPRoamManager>();
  if (name.ends_with(".len")) return std::make_unique<CLENRoamManager>();
  if (name.ends_with(".pdi")) return std::make_unique<CPDIRoamManager>();
  return std::make_unique<CTIFFRoamManager>();
}

// What the view does with a page: configure, sync, the tiles of the pane and
// the overview. Returns the failures found, empty when the page was refused
// as it should be.
std::string OpenAsTheViewerDoes(const Case& c, const Input& input) {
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

ChildResult RunInChild(const Case& c, const Input& input) {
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
  const Case cases[] = {
      {"PGB of 2M x 2M without band table", "square2m.pgb", PgbWithoutTable(1 << 21, 1 << 21),
       1 << 21, 1 << 21, "Corrupt Image (BandSizes error)."},
      {"PGB of 16M x 16M without band table", "square16m.pgb", PgbWithoutTable(1 << 24, 1 << 24),
       1 << 24, 1 << 24, "A band of 134217728 bytes exceeds"},
      {"PGB of INT_MAX x INT_MAX", "intmax.pgb", PgbWithoutTable(INT_MAX, INT_MAX), INT_MAX,
       INT_MAX, "Corrupt Image (BandSize error)."},
      {"LEN of 100M lines, table past the end", "tall.len", LenTablePastTheEnd(100000000), 1024,
       100000000, "Corrupt Image (LFH Read error)."},
      {"truncated PDI", "short.pdi", TruncatedPdi(), 8000, 100000,
       "Corrupt PDI file (width/height)."},
      {"TIFF of 16M x 16M", "square16m.tif", TiffSquare(1 << 24), 1 << 24, 1 << 24,
       "Corrupt Image"},
  };
  for (const Case& c : cases) {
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
