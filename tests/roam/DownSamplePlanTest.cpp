// Planning of the reduced copies: the factor lists of the chains, what the
// level options let through, and the cache paths with their folder names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "roam/DownSampleKinds.h"
#include "roam/WorkSpaceManager.h"
#include "tests/roam/DownSampleTestSupport.h"

namespace {

std::vector<int32_t> Factors(const CDownSampleManager& m) {
  std::vector<int32_t> f;
  for (int32_t i = 0; i < m.GetFactorCount(); ++i) f.push_back(m.GetFactor(i));
  return f;
}

// The folder is fixed at Disk:Jobs:, while the workspace folder is the caller's. Fields not set
// here, such as option and linearZoomSteps, keep the request's defaults unless the caller changes
// them.
FileSourceRequest Request(const char* name, int32_t connection, int32_t job, const char* ws) {
  FileSourceRequest r;
  r.folder = "Disk:Jobs:";
  r.fileName = name;
  r.connectionId = connection;
  r.jobId = job;
  r.workSpaceFolder = ws;
  return r;
}

// Each test gets its own volume and workspace. Pages are written through POSIX paths, while the
// managers are given the colon paths of the same volume, so both must name the same folders.
class DownSamplePlanTest : public ::testing::Test {
 protected:
  // Writes a blank page of that size and plans it without writing copies.
  void Plan(CDownSampleManager& m, int32_t w, int32_t h, bool linear,
            DownSampleLevelOption option = DownSampleLevelOption::kNone) {
    std::string error;
    const PgbLayout page = OneBitPage(w, h, "Cyan", [](int32_t, int32_t) { return false; });
    // ASSERT_TRUE returns from Plan alone. The calling test goes on after a failure here, with a
    // manager that was never started.
    ASSERT_TRUE(WritePgbFile(page, volume.Posix("Jobs/Job_C.pgb"), &error)) << error;
    FileSourceRequest r = Request("Job_C.pgb", 1, 42, "Disk:Apps:WorkSpace:");
    r.option = option;
    r.linearZoomSteps = linear;
    ASSERT_TRUE(m.StartForFile(r));
  }

  // Declared before workSpace, so it is destroyed after it: the workspace's folder lies on this
  // volume.
  platform::ScratchVolume volume{"Disk"};
  CScriptedMessageBoxes boxes;
  CWorkSpaceManager workSpace;
  void SetUp() override {
    std::filesystem::create_directories(volume.Posix("Jobs"));
    std::filesystem::create_directories(volume.Posix("Apps/WorkSpace"));
    ASSERT_TRUE(workSpace.SetFolder("Disk:Apps:WorkSpace:", 1 << 20));
  }
};

// The longer side decides, its reduced size rounded up. 8000 gives 1000 at factor 8 and 500 at 16,
// which ends the list; 1023 gives 512 at 2, so 4 follows. A page of 200 x 100 is below 512 from
// the start and still lists factor 2.
TEST_F(DownSamplePlanTest, FactorListsEndAtTheFirstLevelBelow512) {
  struct Case {
    int32_t width, height;
    bool linear;
    std::vector<int32_t> factors;
  } cases[] = {
      {8000, 6000, false, {1, 2, 4, 8, 16}},
      {8000, 6000, true, {1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16}},
      {1000, 800, false, {1, 2}},
      {1023, 600, false, {1, 2, 4}},  // 512 is not below 512
      {300, 5000, false, {1, 2, 4, 8, 16}},
      {200, 100, false, {1, 2}},
  };
  for (const Case& c : cases) {
    // A new manager for each case, as every pass writes Job_C.pgb again with another size.
    CRIPDownSampleManager m(&workSpace);
    Plan(m, c.width, c.height, c.linear);
    EXPECT_EQ(Factors(m), c.factors) << c.width << "x" << c.height << " linear " << c.linear;
    // Option 1 writes nothing; the factors drawn directly are ready.
    EXPECT_EQ(m.GetState(), DownSampleState::kIdle);
    // No copy exists at this point, so only factors up to 4 may be ready: of 1, 2, 4, 8, 16 the
    // first three.
    for (int32_t i = 0; i < m.GetFactorCount(); ++i)
      EXPECT_EQ(m.IsLevelReady(i), m.GetFactor(i) <= 4) << m.GetFactor(i);
  }
}

TEST_F(DownSamplePlanTest, CachePathsOfTheExamples) {
  CRIPDownSampleManager m(&workSpace);
  Plan(m, 64, 64, false);
  // Connection 1 and job 42 appear as five hexadecimal digits, 42 being 2A. The 8 is the factor
  // asked for; a path is built for it though a page this small needs no such level.
  const std::string plain = "Disk:Apps:WorkSpace:VTPGB:CID00001:JID0002A:8:Job_C.PGB";
  EXPECT_EQ(m.GetFactorCopyPath(8), plain);
  EXPECT_EQ(*platform::HfsToPosix(plain),
            volume.Dir() + "/Apps/WorkSpace/VTPGB/CID00001/JID0002A/8/Job_C.PGB");

  // The laser dot and the exposure go into the folder name with two decimals, 25.00 and 1.50, so
  // copies made with other values lie apart from these and from the plain ones.
  DotGainSet set;
  DotGainEntry cyan;
  cyan.SetName("Cyan");
  cyan.SetEnabled(true);
  cyan.laserDot = 25;
  cyan.exposure = 1.5f;
  cyan.dotSense = 1;
  ASSERT_TRUE(set.InsertEntry(1, cyan));
  m.SetDotGain(true, set);
  ASSERT_TRUE(m.Restart());
  EXPECT_EQ(m.GetFactorCopyPath(8),
            "Disk:Apps:WorkSpace:VTPGB:CID00001:JID0002A:8:DG-25.00-1.50:IM1:Job_C.PGB");

  // The request lists no separations and still starts: the path comes from the ids and settings
  // alone. Ink set 3, light source 5 and page 7 each have a folder, and the file name is the same
  // for every page, so the page's folder is what keeps pages apart.
  CRIPDownSampleManager composite(&workSpace);
  composite.SetInkSetId(3);
  composite.SetLightSourceId(5);
  composite.SetProfileName("Proof");
  CompositeSourceRequest spectralRequest;
  spectralRequest.mode = CompositeMode::kSpectral;
  spectralRequest.connectionId = 1;
  spectralRequest.jobId = 42;
  spectralRequest.workSpaceFolder = "Disk:Apps:WorkSpace:";
  ASSERT_TRUE(composite.StartForComposite(spectralRequest));
  composite.SetPageSelection(7, 0);
  const std::string spectral =
      "Disk:Apps:WorkSpace:VTPGB:CID00001:JID0002A:Spectral:SID00003:LID00005:SO1931:Proof:RIRel:"
      "16:PID00007:Pos:CMM.PGB";
  EXPECT_EQ(composite.GetFactorCopyPath(16), spectral);
  // A page marked stale by negating its id keeps its folder.
  composite.SetPageSelection(-7, 0);
  EXPECT_EQ(composite.GetFactorCopyPath(16), spectral);
  // A colon in the profile name cannot make another folder level.
  composite.SetProfileName("Pro:of");
  // The colons around the searched text make it match whole folder names, so the profile must fill
  // exactly one level.
  EXPECT_NE(composite.GetFactorCopyPath(16).find(":Pro-of:RIRel:"), std::string::npos);
  // None named: the built-in sRGB the display then uses.
  composite.SetProfileName("");
  EXPECT_NE(composite.GetFactorCopyPath(16).find(":SO1931:sRGB built-in:RIRel:"),
            std::string::npos);
}

TEST_F(DownSamplePlanTest, NamesOfTheKindsAndLimits) {
  CPDIDownSampleManager pdi(&workSpace);
  CTIFFDownSampleManager tiff(&workSpace);
  // No such file exists, so both starts fail, yet the managers keep the request's ids and
  // workspace folder and can still name paths.
  const FileSourceRequest missing = Request("none", 1, 0x12345, "Disk:WS:");
  EXPECT_FALSE(pdi.StartForFile(missing));
  EXPECT_EQ(pdi.GetState(), DownSampleState::kFailed);
  // The extension stays in the name without its dot, so files that differ only in their extension
  // get different copies. The TIFF kind below drops .tif instead.
  EXPECT_EQ(pdi.GetFactorCopyPath(8, "Page1.yel"),
            "Disk:WS:VTPDI:CID00001:JID12345:8:Page1yel.PGB");
  EXPECT_FALSE(tiff.StartForFile(missing));
  EXPECT_EQ(tiff.GetFactorCopyPath(8, "Page1.tif"), "Disk:WS:VTTIFF:CID00001:JID12345:8:Page1.PGB");
  // A copy made to a size has width x height where the factor would stand. In the check after this
  // one, 35 characters of folders, 240 letters and .PGB make 279, past the limit.
  EXPECT_EQ(tiff.GetSizeCopyPath(640, 480, "Page1"),
            "Disk:WS:VTTIFF:CID00001:JID12345:640x480:Page1.PGB");
  // A path past 255 characters is refused, not cut.
  EXPECT_EQ(tiff.GetFactorCopyPath(8, (std::string(240, 'n') + ".tif").c_str()), "");
}

// Five hexadecimal digits hold 20 bits: 0x10002A becomes 0002A, the folder of job 42, and
// connection 0x7FFFFFFF becomes FFFFF. Jobs 0x100000 apart therefore share a folder, and the path
// alone cannot tell their copies apart.
TEST_F(DownSamplePlanTest, JobIdsKeepTheirLow20BitsInFolderNames) {
  CRIPDownSampleManager m(&workSpace);
  ASSERT_FALSE(m.StartForFile(Request("x.pgb", 0x7FFFFFFF, 0x10002A, "Disk:WS:")));
  EXPECT_EQ(m.GetFactorCopyPath(8), "Disk:WS:VTPGB:CIDFFFFF:JID0002A:8:x.PGB");
}

}  // namespace
