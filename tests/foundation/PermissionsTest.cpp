// The Viewer's own folder (settings, the users' passwords, the WorkSpace)
// is the user's alone whatever the creation mask; what it writes elsewhere
// follows the mask. A save of a file removes the temporary files that a
// killed save of it left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/RecordBytes.h"
#include "platform/files/ScratchVolume.h"

namespace fs = std::filesystem;
using platform::ScratchVolume;

namespace {

mode_t ModeOf(const std::string& posix) {
  struct stat st {};
  return stat(posix.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Runs with the creation mask given, the Viewer's folder in a scratch volume.
class ViewerFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previousMask_ = umask(0);
    setenv("VIEWER_HOME", vol.Posix("Apps/Viewer").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("VIEWER_HOME");
    umask(previousMask_);
  }
  ScratchVolume vol{"Private"};

 private:
  mode_t previousMask_ = 022;
};

}  // namespace

TEST_F(ViewerFolderTest, SettingsAndWorkSpaceAreTheUsersAloneUnderAnEmptyMask) {
  // (The folders are named here: the application's folders are computed
  // once a process, and another test may have asked first.)
  CDataBase db("Private:Apps:Viewer:Data:");
  db.SetUserFolder(7);
  std::array<uint8_t, kUserRecordSize> user{};
  RecordWriter(user).Text(8, 32, "operator");
  ASSERT_TRUE(db.WriteUserEntry(user, 0));
  ASSERT_TRUE(db.WriteUserRecord("Prefs.data", user.data(), 16, MakeRecordType("TEST"), 0));
  ASSERT_TRUE(CreateFolder("Private:Apps:Viewer:WorkSpace:VTTIFF:CID00001:"));
  ASSERT_TRUE(WriteFileReplacing("Private:Apps:Viewer:Data:Export.xml", "<Root/>", 7));

  for (const char* folder : {"Apps/Viewer", "Apps/Viewer/Data", "Apps/Viewer/Data/VTUsers",
                             "Apps/Viewer/Data/VTUsers/00000007", "Apps/Viewer/WorkSpace",
                             "Apps/Viewer/WorkSpace/VTTIFF/CID00001"}) {
    ASSERT_TRUE(fs::is_directory(vol.Posix(folder))) << folder;
    EXPECT_EQ(ModeOf(vol.Posix(folder)), 0700u) << folder;
  }
  int files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(vol.Posix("Apps/Viewer/Data")))
    if (entry.is_regular_file()) {
      ++files;
      EXPECT_EQ(ModeOf(entry.path().string()), 0600u) << entry.path();
    }
  EXPECT_GE(files, 3);  // the user list, the user's file and the export

  // Elsewhere (an input's folders, an export chosen by the user) new items
  // have what the mask leaves: everything, under an empty mask.
  ASSERT_TRUE(CreateFile("Private:Jobs:Hold:notes"));
  EXPECT_EQ(ModeOf(vol.Posix("Jobs/Hold")), 0777u);
  EXPECT_EQ(ModeOf(vol.Posix("Jobs/Hold/notes")), 0666u);
  umask(027);
  ASSERT_TRUE(WriteFileReplacing("Private:Jobs:Out:Export.xml", "<Root/>", 7));
  EXPECT_EQ(ModeOf(vol.Posix("Jobs/Out")), 0750u);
  EXPECT_EQ(ModeOf(vol.Posix("Jobs/Out/Export.xml")), 0640u);
}

TEST_F(ViewerFolderTest, ASaveRemovesTheTemporaryFilesOfAKilledSave) {
  ASSERT_TRUE(WriteFileReplacing("Private:Sets:DotGain.xml", "<Root/>", 7));
  // What a save killed between writing and renaming leaves, from an earlier
  // run; one of this run (another save under way) and one of another file.
  const std::string stale = vol.Posix("Sets/.DotGain.xml.Ab12Cd");
  const std::string fresh = vol.Posix("Sets/.DotGain.xml.Ef34Gh");
  const std::string other = vol.Posix("Sets/.Spectral.xml.Ij56Kl");
  for (const std::string& p : {stale, fresh, other}) std::ofstream(p) << "half";
  const utimbuf hourAgo{time(nullptr) - 3600, time(nullptr) - 3600};
  utime(stale.c_str(), &hourAgo);
  utime(other.c_str(), &hourAgo);

  ASSERT_TRUE(WriteFileReplacing("Private:Sets:DotGain.xml", "<Root></Root>", 13));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(other));
  int left = 0;
  for (const auto& entry : fs::directory_iterator(vol.Posix("Sets")))
    left += entry.path().filename().string().starts_with(".DotGain.xml.") ? 1 : 0;
  EXPECT_EQ(left, 1);  // only the fresh one
}
