// Thumbnails: a large page from its factor-8 WorkSpace copies against netpbm
// and ImageMagick's reading of the TMB file, the size by physical aspect, the
// file names taken from the folder, TMB files that are not used, ids after a
// purge and at the end of the five-digit names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "colour/DotGainSets.h"
#include "foundation/DataBase.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "roam/DownSampleKinds.h"
#include "roam/InputJobList.h"
#include "roam/Thumbnails.h"
#include "roam/WorkSpaceManager.h"
#include "tests/roam/DownSampleTestSupport.h"
#include "tests/roam/RoamTestSupport.h"

namespace fs = std::filesystem;
using namespace roamtest;

namespace {

// std::system gives 0 only when the shell command succeeded. For a pipeline the shell answers with
// the status of its last command, so a failure in an earlier stage shows up only later, when the
// image is read.
bool RunShell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// The members are built in declaration order: the volume comes first because the later ones name
// paths on it, and the job list takes the WorkSpace manager and the input, so both must stand
// above it.
class ThumbnailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* f : {"In", "WS", "Data"}) fs::create_directories(volume.Posix(f));
    ASSERT_TRUE(workSpace.SetFolder("Thb:WS:", 1 << 22));
    store.SetUserFolder(3);
    thumbnails.Initialise(&store, nullptr, nullptr, nullptr);
    thumbnails.SetWorkSpacePath("Thb:WS:");
    // The thumbnail folder holds nothing yet. A test that writes TMB files by hand has to open the
    // connection again before the manager counts them.
    ASSERT_TRUE(thumbnails.OpenConnection(input));
  }

  void WritePage(const std::string& name, int32_t width, int32_t height, int32_t xdpi = 2400,
                 int32_t ydpi = 2400, const char* colorant = "Black") {
    PgbLayout l = Layout(width, height, {Channel({colorant, 0, 0, 0}, Shapes(width, height, 2))});
    l.xResolution = xdpi;
    l.yResolution = ydpi;
    std::string error;
    ASSERT_TRUE(WritePgbFile(l, volume.Posix("In/" + name), &error)) << error;
  }

  SPageEntry& AddPage(const std::string& file, int32_t width, int32_t height,
                      const char* colorant = "Black") {
    SJobEntry& job = jobs.AddJob();
    job.status = kJobInInputFolder;
    // The number is taken after the job was added, so the first job has 41, the second 42.
    job.jobNumber = 40 + jobs.GetJobCount();
    job.polarity = 1;
    SPageEntry page;
    page.width = width;
    page.height = height;
    page.rasterDepth = 1;
    page.channelsInFile = 1;
    page.InsertSeparation(0, Separation({.file = file, .index = 0, .ink = {colorant, 0, 0, 0}}));
    job.InsertPage(0, page);
    // This refers to the page inside the job list, not to the local one, so an id set by the
    // manager or by the test is seen by both. The purge test keeps such a reference while it adds
    // another job.
    return job.GetPage(0);
  }

  // Every copy of the file, as the copier writes them.
  void MakeCopies(const std::string& file, int32_t jobNumber) {
    auto m = NewDownSampleManager(DownSampleKind::kRIP, &workSpace);
    FileSourceRequest r;
    r.folder = "Thb:In:";
    r.fileName = file;
    r.option = DownSampleLevelOption::kAll;
    r.connectionId = input.connectionId;
    r.jobId = jobNumber;
    r.workSpaceFolder = "Thb:WS:";
    ASSERT_TRUE(m->StartForFile(r));
    // Copying may also end in kIdle, where there is nothing to finish; FinishProduction is called
    // from kComplete alone. A failed ASSERT in here leaves this helper but not the test that
    // called it.
    while (m->GetState() != DownSampleState::kComplete && m->GetState() != DownSampleState::kIdle)
      ASSERT_TRUE(m->ProcessSlice(true));
    if (m->GetState() == DownSampleState::kComplete) {
      ASSERT_TRUE(m->FinishProduction());
    }
  }

  std::string TmbPosix(int32_t id) const {
    char name[32];
    // Five upper-case hex digits: id 10 gives TID0000A.TMB, and 0xFFFFF is the last id that fits.
    std::snprintf(name, sizeof name, "TID%05X.TMB", id);
    // The path is spelt out rather than asked from the manager, so the tests also pin the folder
    // layout: 00000003 is the user folder set in SetUp, CID00006 the input's connection id 6.
    return volume.Posix("Data/VTUsers/00000003/VTPGB/VTThumbnails/CID00006/") + name;
  }
  // Writes a 32-byte header and then four bytes for each pixel whatever depth the header claims,
  // so a rejected file differs from a usable one in its header fields and not by being cut short.
  void WriteRaw(int32_t id, uint32_t tag, int32_t layout, int32_t w, int32_t h, int32_t depth) {
    fs::create_directories(fs::path(TmbPosix(id)).parent_path());
    std::ofstream out(TmbPosix(id), std::ios::binary);
    const int32_t header[8] = {static_cast<int32_t>(tag), layout, 0, 0, w, h, depth, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const std::vector<char> pixels(static_cast<size_t>(w) * h * 4, 0x11);
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  }

  platform::ScratchVolume volume{"Thb"};
  CScriptedMessageBoxes boxes;
  CWorkSpaceManager workSpace;
  CDataBase store{"Thb:Data:"};
  InputDescription input{6, "VTPGB", "Thb:In:", ""};
  CInputJobs jobs{DownSampleKind::kRIP, &workSpace, input};
  CThumbnailManager thumbnails;
};

TEST_F(ThumbnailTest, SizesAndFactors) {
  struct Case {
    int32_t w, h;
    double xr, yr;
    int32_t tw, th, factor;
  } cases[] = {
      {4000, 3000, 2400, 2400, 64, 48, 8},
      {4000, 2000, 2400, 1200, 64, 64, 8},  // physically square
      {1000, 700, 300, 300, 64, 45, 2},
      {700, 1000, 300, 300, 45, 64, 2},
      {2048, 100, 300, 300, 64, 3, 4},
      {10, 10000, 300, 300, 1, 64, 32},
  };
  // The longer physical side becomes 64 and the other is rounded: 700 of 1000 gives 44.8, so 45.
  // 10 of 10000 gives 0.064 and is held at 1. The factors expected here are the smallest powers of
  // two that bring the longer side in pixels to 512 or less: 4000 / 8 = 500, 2048 / 4 = 512.
  // Resolution plays no part in them.
  for (const Case& c : cases) {
    int32_t tw = 0, th = 0;
    CThumbnailManager::ThumbnailSize(c.w, c.h, c.xr, c.yr, tw, th);
    EXPECT_EQ(tw, c.tw) << c.w << "x" << c.h;
    EXPECT_EQ(th, c.th) << c.w << "x" << c.h;
    EXPECT_EQ(CThumbnailManager::ReductionFactor(c.w, c.h), c.factor) << c.w << "x" << c.h;
  }
}

TEST_F(ThumbnailTest, LargePageFromItsCopiesMatchesNetpbmAndImageMagick) {
  WritePage("big.pgb", 4000, 3000);
  SPageEntry& page = AddPage("big.pgb", 4000, 3000);
  SJobEntry& job = jobs.GetJob(0);
  // Without its copies a page that needs factor 8 has no thumbnail.
  EXPECT_EQ(thumbnails.GetThumbnail(jobs, job, page), nullptr);
  // A failed request leaves the id at 0, so the page does not point to a file that was not
  // written.
  EXPECT_EQ(page.thumbnailId, 0);

  MakeCopies("big.pgb", job.jobNumber);
  const CBitmap* picture = thumbnails.GetThumbnail(jobs, job, page);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 64);
  EXPECT_EQ(picture->Height(), 48);
  EXPECT_EQ(page.thumbnailId, 1);
  ASSERT_TRUE(fs::exists(TmbPosix(1)));
  EXPECT_EQ(fs::file_size(TmbPosix(1)), 32u + 64 * 48 * 4);

  const std::string tools = std::string(PREPRESS_BINARY_DIR) + "/tools/";
  const std::string render = volume.Posix("render.pam"), expect = volume.Posix("expect.ppm");
  const std::string magick = volume.Posix("magick.ppm");
  ASSERT_TRUE(
      RunShell(tools + "render-page/render-page -o " + render + " " + volume.Posix("In/big.pgb")));
  // The peer takes the same two steps: 4000 x 3000 is box-reduced by 8 to 500 x 375, then scaled
  // to 64 x 48.
  ASSERT_TRUE(RunShell("pamscale -reduce 8 -filter=box " + render +
                       " 2>/dev/null | pamscale -xsize 64 -ysize 48 -filter=box | pamtopnm > " +
                       expect));
  // The +32 skips the header, so ImageMagick reads the bare pixels as blue, green, red, alpha.
  ASSERT_TRUE(RunShell("convert -size 64x48+32 -depth 8 bgra:" + TmbPosix(1) +
                       " -alpha off ppm:" + magick));
  Image peer, read;
  ASSERT_TRUE(ReadImage(expect, peer));
  ASSERT_TRUE(ReadImage(magick, read));
  ASSERT_EQ(read.width, 64);
  ASSERT_EQ(peer.width, 64);
  int worst = 0;
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      const uint32_t ours = picture->Pixels()[y * 64 + x];
      // ImageMagick reads the very bytes the manager wrote, so the colours must match exactly.
      // Netpbm computes its own picture, and there each colour may differ by up to 3 of 255.
      EXPECT_EQ(read.At(x, y) & 0xFFFFFF, ours & 0xFFFFFF) << x << "," << y;
      for (int shift : {0, 8, 16})
        worst = std::max(
            worst, std::abs(int((ours >> shift) & 255) - int((peer.At(x, y) >> shift) & 255)));
    }
  EXPECT_LE(worst, 3);

  // Read back from its file by a manager opened afresh.
  CThumbnailManager again;
  // This manager gets no WorkSpace path. A next id of 2 shows that it found TID00001 in the
  // folder, and the page keeping id 1 shows that nothing was rendered anew.
  again.Initialise(&store, nullptr, nullptr, nullptr);
  ASSERT_TRUE(again.OpenConnection(input));
  EXPECT_EQ(again.GetNextId(), 2);
  const CBitmap* loaded = again.GetThumbnail(jobs, job, page);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(loaded->Pixels(), loaded->Pixels() + 64 * 48),
            std::vector<uint32_t>(picture->Pixels(), picture->Pixels() + 64 * 48));
  EXPECT_EQ(page.thumbnailId, 1);
}

// A thumbnail drawn from a page's copies weighs a copy's narrow last column
// and row by the page pixels they hold: a blank page of 4001 x 3001 pixels
// inked in its last column and row (one page pixel of the eight a column of
// the factor-8 copy holds) is white to its edges but for a trace, where the
// copy's inked column counted as a whole one darkened them (222 in the last
// column, about 62 page pixels of which one holds ink).
TEST_F(ThumbnailTest, NarrowLastColumnOfTheCopiesWeighsAsItsPagePixels) {
  // 4001 = 8 * 500 + 1 and 3001 = 8 * 375 + 1, so the last column and row of the factor-8 copy
  // each hold a single page pixel.
  const int32_t w = 4001, h = 3001;
  std::string error;
  ASSERT_TRUE(WritePgbFile(
      OneBitPage(w, h, "Black", [&](int32_t x, int32_t y) { return x == w - 1 || y == h - 1; }),
      volume.Posix("In/edge.pgb"), &error))
      << error;
  SPageEntry& page = AddPage("edge.pgb", w, h);
  MakeCopies("edge.pgb", jobs.GetJob(0).jobNumber);
  const CBitmap* picture = thumbnails.GetThumbnail(jobs, jobs.GetJob(0), page);
  ASSERT_NE(picture, nullptr);
  ASSERT_EQ(picture->Width(), 64);
  ASSERT_EQ(picture->Height(), 48);
  const auto grey = [&](int32_t x, int32_t y) {
    return static_cast<int>(picture->Pixels()[y * 64 + x] & 0xFF);
  };
  // One inked column of about 62.5 gives 255 * (1 - 1 / 62.5), about 251. In the corner the inked
  // row and column add up to about 247, still above the limit of 245.
  for (int32_t y = 0; y < 48; ++y) EXPECT_GE(grey(63, y), 245) << "last column, row " << y;
  for (int32_t x = 0; x < 64; ++x) EXPECT_GE(grey(x, 47), 245) << "last row, column " << x;
  EXPECT_EQ(grey(30, 20), 255);
}

TEST_F(ThumbnailTest, FolderNamesAndFilesThatAreNotUsed) {
  // At 400 x 300 the page is small enough to be drawn from its own file, so this test makes no
  // copies.
  WritePage("a.pgb", 400, 300);
  WriteRaw(2, CBitmap::kTag, 0, 65, 10, 4);  // too wide
  WriteRaw(3, 0x424D0002, 0, 8, 8, 4);       // another tag
  WriteRaw(4, CBitmap::kTag, 0, 8, 8, 3);    // another depth
  WriteRaw(5, CBitmap::kTag, 1, 8, 8, 4);    // planes
  fs::copy_file(TmbPosix(2), fs::path(TmbPosix(2)).parent_path() / "TIDZZZZZ.TMB");
  fs::copy_file(TmbPosix(2), fs::path(TmbPosix(2)).parent_path() / "TID0000A.TM");
  ASSERT_TRUE(thumbnails.OpenConnection(input));
  // Entries are counted by file name, before the contents are judged: the four unusable files
  // count, ZZZZZ is not hex and .TM is another extension. Had TID0000A.TM counted, the next id
  // would be 11, not 6.
  EXPECT_EQ(thumbnails.GetEntryCount(), 4);
  EXPECT_EQ(thumbnails.GetNextId(), 6);
  for (int32_t id : {2, 3, 4, 5}) {
    SPageEntry& page = AddPage("a.pgb", 400, 300);
    page.thumbnailId = id;
    const CBitmap* picture =
        thumbnails.GetThumbnail(jobs, jobs.GetJob(jobs.GetJobCount() - 1), page);
    ASSERT_NE(picture, nullptr) << id;
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_EQ(picture->Height(), 48);
    EXPECT_GE(page.thumbnailId, 6) << id << " is rendered again under a new id";
    EXPECT_TRUE(fs::exists(TmbPosix(id))) << "the file stays";
  }
  // A missing colorant draws nothing.
  SPageEntry& missing = AddPage("a.pgb", 400, 300, "(missing colorant)");
  EXPECT_EQ(thumbnails.GetThumbnail(jobs, jobs.GetJob(jobs.GetJobCount() - 1), missing), nullptr);
}

TEST_F(ThumbnailTest, IdsAfterPurgeStaleAndAtTheEndOfTheNames) {
  WritePage("a.pgb", 400, 300);
  for (int32_t id = 1; id <= 5; ++id) WriteRaw(id, CBitmap::kTag, 0, 8, 8, 4);
  ASSERT_TRUE(thumbnails.OpenConnection(input));
  SPageEntry& two = AddPage("a.pgb", 400, 300);
  two.thumbnailId = 2;
  SPageEntry& five = AddPage("a.pgb", 400, 300);
  five.thumbnailId = 5;
  // Only ids 2 and 5 are held by pages, so files 1, 3 and 4 go. The next id stays 6 because 5, the
  // highest, survives.
  EXPECT_TRUE(thumbnails.PurgeUnused(jobs));
  EXPECT_EQ(thumbnails.GetEntryCount(), 2);
  EXPECT_EQ(thumbnails.GetNextId(), 6);
  for (int32_t id : {1, 3, 4}) EXPECT_FALSE(fs::exists(TmbPosix(id)));

  // Stale: the last id given out is kept, any other is replaced.
  five.thumbnailId = -5;
  // A negative id marks the thumbnail as stale. The next id is 6, so 5 was the last given out and
  // is drawn again under the same number.
  ASSERT_NE(thumbnails.GetThumbnail(jobs, jobs.GetJob(1), five), nullptr);
  EXPECT_EQ(five.thumbnailId, 5);
  two.thumbnailId = -2;
  ASSERT_NE(thumbnails.GetThumbnail(jobs, jobs.GetJob(0), two), nullptr);
  // Id 2 is not the last one, so the page moves on to 6 and the old file is deleted.
  EXPECT_EQ(two.thumbnailId, 6);
  EXPECT_FALSE(fs::exists(TmbPosix(2)));

  // At the last five-digit id the lowest free one is taken.
  WriteRaw(0xFFFFF, CBitmap::kTag, 0, 8, 8, 4);
  ASSERT_TRUE(thumbnails.OpenConnection(input));
  // 0x100000 needs six digits and cannot become a file name. Files 5, 6 and 0xFFFFF exist at this
  // point, so the search for a free id ends at 1 and the file at 0xFFFFF is left alone.
  EXPECT_EQ(thumbnails.GetNextId(), 0x100000);
  SPageEntry& fresh = AddPage("a.pgb", 400, 300);
  ASSERT_NE(thumbnails.GetThumbnail(jobs, jobs.GetJob(2), fresh), nullptr);
  EXPECT_EQ(fresh.thumbnailId, 1);
  ASSERT_TRUE(fs::exists(TmbPosix(0xFFFFF)));

  // The input's thumbnails deleted with their folder.
  EXPECT_TRUE(thumbnails.DeleteConnectionThumbnails(input));
  EXPECT_FALSE(fs::exists(fs::path(TmbPosix(1)).parent_path()));
  EXPECT_EQ(thumbnails.GetEntryCount(), 0);
}

TEST_F(ThumbnailTest, FolderDeletionByPathKeepsOtherFiles) {
  WriteRaw(1, CBitmap::kTag, 0, 8, 8, 4);
  const std::string folder = CThumbnailManager::ThumbnailFolderPath(
      std::string(store.GetUserFolder()), "VTPGB", input.connectionId);
  std::ofstream(fs::path(TmbPosix(1)).parent_path() / "notes.txt") << "x";
  // The answer is false because notes.txt keeps the folder from being removed, yet the TMB file is
  // already gone by then.
  EXPECT_FALSE(CThumbnailManager::DeleteThumbnailFolder(folder));
  EXPECT_FALSE(fs::exists(TmbPosix(1)));
  fs::remove(fs::path(TmbPosix(1)).parent_path() / "notes.txt");
  // The first call deleted the thumbnail, so it is written again to give the second call both a
  // file and a folder to remove.
  WriteRaw(1, CBitmap::kTag, 0, 8, 8, 4);
  EXPECT_TRUE(CThumbnailManager::DeleteThumbnailFolder(folder));
  EXPECT_FALSE(fs::exists(fs::path(TmbPosix(1)).parent_path()));
}

}  // namespace
