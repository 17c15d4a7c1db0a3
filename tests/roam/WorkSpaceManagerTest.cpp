// The WorkSpace list: eviction order and in-use marks, sizes in KiB, the
// folder walk that touches only the cache's own tree, and the list that
// follows the folder when it changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "platform/core/Scripted.h"
#include "platform/files/FileIO.h"
#include "platform/files/ScratchVolume.h"
#include "platform/files/Volumes.h"
#include "platform/log/Log.h"
#include "roam/WorkSpaceManager.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const std::string& posix, size_t n) {
  fs::create_directories(fs::path(posix).parent_path());
  std::ofstream(posix, std::ios::binary) << std::string(n, 'x');
}

class WorkSpaceTest : public ::testing::Test {
 protected:
  platform::ScratchVolume volume{"WSVol"};
  CScriptedMessageBoxes boxes;
};

TEST_F(WorkSpaceTest, TrimEvictsOldestFirstAndNeverFilesInUse) {
  ASSERT_TRUE(fs::create_directory(volume.Posix("WS")));
  CWorkSpaceManager ws;
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 4));
  const char* names[] = {"a.PGB", "b.PGB", "c.PGB", "d.PGB"};
  const size_t sizes[] = {1, 1024, 1025, 3000};  // 1, 1, 2 and 3 KiB
  for (int i = 0; i < 4; ++i) {
    WriteBytes(volume.Posix(std::string("WS/VTPGB/CID00001/JID00001/8/") + names[i]), sizes[i]);
    const std::string hfs = volume.Hfs(std::string("WS:VTPGB:CID00001:JID00001:8:") + names[i]);
    ASSERT_TRUE(ws.AddFile(hfs.c_str(), 1000 + 10 * (4 - i)));  // d is the oldest
  }
  EXPECT_EQ(ws.GetTotalKiB(), 7);
  EXPECT_EQ(ws.Files().front().path, volume.Hfs("WS:VTPGB:CID00001:JID00001:8:d.PGB"));

  ws.MarkInUse(volume.Hfs("WS:VTPGB:CID00001:JID00001:8:d.PGB").c_str());
  ASSERT_TRUE(ws.Trim());  // c (2 KiB) and b go; d is in use
  EXPECT_EQ(ws.GetTotalKiB(), 4);
  EXPECT_TRUE(fs::exists(volume.Posix("WS/VTPGB/CID00001/JID00001/8/d.PGB")));
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB/CID00001/JID00001/8/c.PGB")));
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB/CID00001/JID00001/8/b.PGB")));
  EXPECT_TRUE(fs::exists(volume.Posix("WS/VTPGB/CID00001/JID00001/8/a.PGB")));

  // Everything left in use: nothing can go and Trim says so, and the
  // operator is told once why the WorkSpace is past its limit, until it is
  // within it again.
  EXPECT_TRUE(boxes.deferred.empty());
  ws.MarkInUse(volume.Hfs("WS:VTPGB:CID00001:JID00001:8:a.PGB").c_str());
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 1));  // same folder: limit only
  EXPECT_EQ(ws.Files().size(), 2u);
  EXPECT_FALSE(ws.Trim());
  EXPECT_FALSE(ws.Trim());
  EXPECT_EQ(ws.Files().size(), 2u);
  ASSERT_EQ(boxes.deferred.size(), 1u);
  EXPECT_EQ(boxes.deferred[0],
            "The WorkSpace is too small for the page shown.\r  Its reduced copies take 4 KB; "
            "the WorkSpace size is 1 KB. They are kept while the page is shown.");
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 4));
  EXPECT_TRUE(ws.Trim());
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 1));
  EXPECT_FALSE(ws.Trim());
  EXPECT_EQ(boxes.deferred.size(), 2u);

  // A copy finished again moves to the end with the current time as its date.
  const std::string d = volume.Hfs("WS:VTPGB:CID00001:JID00001:8:d.PGB");
  ASSERT_TRUE(ws.AddFile(d.c_str()));
  EXPECT_EQ(ws.Files().back().path, d);
  EXPECT_GE(GetFileModDate(d.c_str()) + 5, GetUTCSeconds());
}

TEST_F(WorkSpaceTest, WalksOnlyTheCachesOwnTree) {
  // A folder full of real page buffers, with the cache's tree beside them.
  const char* foreign[] = {"Job1.PGB", "Spool/Job2.PGB", "VTPGB/Job3.PGB", "VTPGB/Other/Job4.PGB",
                           "VTPGB/CID00001/notes.txt"};
  for (const char* f : foreign) WriteBytes(volume.Posix(std::string("RIP/") + f), 10);
  WriteBytes(volume.Posix("RIP/VTPGB/CID00001/JID0002A/8/Job_C.PGB"), 2048);
  WriteBytes(volume.Posix("RIP/VTTIFF/CID00003/JID00001/16/Page.pgb"), 100);
  WriteBytes(volume.Posix("Elsewhere/Deep/Job5.PGB"), 10);
  fs::create_directory_symlink(volume.Posix("Elsewhere"), volume.Posix("RIP/VTPGB/CID00002"));

  CWorkSpaceManager ws;
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("RIP:").c_str(), 1 << 20));
  ASSERT_EQ(ws.Files().size(), 2u);
  EXPECT_EQ(ws.GetTotalKiB(), 3);

  // Moving the workspace empties the old one of its copies, and of them only.
  WriteBytes(volume.Posix("New/VTRAS/CID00009/JID00001/8/x.PGB"), 10);
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("New:").c_str(), 1 << 20));
  for (const char* f : foreign) EXPECT_TRUE(fs::exists(volume.Posix(std::string("RIP/") + f))) << f;
  EXPECT_TRUE(fs::exists(volume.Posix("Elsewhere/Deep/Job5.PGB")));
  EXPECT_FALSE(fs::exists(volume.Posix("RIP/VTPGB/CID00001/JID0002A")));
  EXPECT_FALSE(fs::exists(volume.Posix("RIP/VTTIFF")));
  EXPECT_TRUE(fs::exists(volume.Posix("RIP/VTPGB/CID00001/notes.txt")));
  // The old entries went with the old folder: the total is the new folder's.
  ASSERT_EQ(ws.Files().size(), 1u);
  EXPECT_EQ(ws.GetTotalKiB(), 1);
  EXPECT_TRUE(boxes.alerts.empty());

  ASSERT_TRUE(ws.DeleteAll());
  EXPECT_FALSE(fs::exists(volume.Posix("New/VTRAS")));
  EXPECT_TRUE(ws.Files().empty());
  EXPECT_EQ(ws.GetTotalKiB(), 0);
}

TEST_F(WorkSpaceTest, DeletesTheFoldersOfAnInputAndOfAJob) {
  WriteBytes(volume.Posix("WS/VTPGB/CID00001/JID00001/8/a.PGB"), 10);
  WriteBytes(volume.Posix("WS/VTPGB/CID00001/JID00002/8/b.PGB"), 10);
  WriteBytes(volume.Posix("WS/VTPGB/CID00002/JID00001/8/c.PGB"), 10);
  CWorkSpaceManager ws;
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 1 << 20));
  ASSERT_EQ(ws.Files().size(), 3u);

  EXPECT_TRUE(ws.DeleteJobFolder("VTPGB", 1, 2));
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB/CID00001/JID00002")));
  EXPECT_TRUE(fs::exists(volume.Posix("WS/VTPGB/CID00001/JID00001/8/a.PGB")));
  // Ids name their folders by the low 20 bits.
  EXPECT_TRUE(ws.DeleteConnectionFolder("VTPGB", 0x100001));
  EXPECT_FALSE(fs::exists(volume.Posix("WS/VTPGB/CID00001")));
  EXPECT_TRUE(fs::exists(volume.Posix("WS/VTPGB/CID00002/JID00001/8/c.PGB")));
  ASSERT_EQ(ws.Files().size(), 1u);
  // An input without a folder is deleted without a message.
  EXPECT_TRUE(ws.DeleteConnectionFolder("VTLEN", 7));
  EXPECT_TRUE(boxes.alerts.empty());
  EXPECT_TRUE(boxes.warnings.empty());

  // A folder that cannot be deleted is said in the alert box, with its
  // path and why, its answer (false) the result.
  const std::string job = volume.Posix("WS/VTPGB/CID00002/JID00001");
  platform::SetFileHook([&](const platform::FileEvent& e) {
    return e.op == platform::FileOp::RemoveFolder && e.path.rfind(job, 0) == 0 ? EACCES : 0;
  });
  const bool deleted = ws.DeleteJobFolder("VTPGB", 2, 1);
  platform::SetFileHook({});
  EXPECT_FALSE(deleted);
  EXPECT_EQ(boxes.alerts,
            std::vector<std::string>{"Error in deleting WorkSpace\rNo permission.\r  '" +
                                     volume.Hfs("WS:VTPGB:CID00002:JID00001:8:") + "'"});
  EXPECT_TRUE(boxes.warnings.empty());
}

// The folder of an input, or of a job, that holds nothing to delete is
// deleted without a word, also where its path would pass 255 characters (a
// temporary input's folder in a WorkSpace of 240 characters, where no copy
// can be made): that brought "Error in deleting WorkSpace" at every new
// temporary input, naming nothing, and held the remote commands (8) until
// it was answered. What cannot be deleted is named with why: a link planted
// in the folder (never followed), a file that is not a copy.
TEST_F(WorkSpaceTest, DeletionsNameWhatStaysAndSayNothingWhenNothingIsThere) {
  const std::string deep = std::string(240 - volume.Hfs("").size() - 1, 'w');
  ASSERT_EQ((volume.Hfs(deep) + ":").size(), 240u);
  WriteBytes(volume.Posix("Victim/a.PGB"), 10);
  const struct {
    const char* label;
    std::string workSpace;  // below the volume
    std::function<void()> plant;
    std::string alert;  // empty: deleted without a word
    std::string left;   // below the volume: what stays
  } cases[] = {
      {"a 240-character WorkSpace", deep, [] {}, "", ""},
      {"a link in the temporary input's folder", "WS",
       [&] {
         fs::create_directories(volume.Posix("WS/VTTIFF/CIDFFFFF/JID00001"));
         fs::create_directory_symlink(volume.Posix("Victim"),
                                      volume.Posix("WS/VTTIFF/CIDFFFFF/JID00001/8"));
       },
       "Error in deleting WorkSpace\rA link inside the WorkSpace is never followed.\r  '" +
           volume.Hfs("WS:VTTIFF:CIDFFFFF:JID00001:8") + "'",
       "WS/VTTIFF/CIDFFFFF/JID00001/8"},
      {"a file that is not a copy", "WS",
       [&] { WriteBytes(volume.Posix("WS/VTTIFF/CIDFFFFF/JID00001/notes.txt"), 10); },
       "Error in deleting WorkSpace\rNot a reduced copy: the WorkSpace deletes only its "
       "copies.\r  '" +
           volume.Hfs("WS:VTTIFF:CIDFFFFF:JID00001:notes.txt") + "'",
       "WS/VTTIFF/CIDFFFFF/JID00001/notes.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(volume.Posix("WS"));
    fs::create_directories(volume.Posix(c.workSpace));
    c.plant();
    CWorkSpaceManager ws;
    ASSERT_TRUE(ws.SetFolder((volume.Hfs(c.workSpace) + ":").c_str(), 1 << 20));
    boxes.alerts.clear();
    EXPECT_EQ(ws.DeleteJobFolder("VTTIFF", -1, 1), c.alert.empty());
    EXPECT_EQ(ws.DeleteConnectionFolder("VTTIFF", -1), c.alert.empty());
    if (c.alert.empty()) {
      EXPECT_TRUE(boxes.alerts.empty()) << boxes.alerts[0];
    } else {
      EXPECT_EQ(boxes.alerts, std::vector<std::string>(2, c.alert));
      EXPECT_TRUE(fs::exists(fs::symlink_status(volume.Posix(c.left))));
    }
    EXPECT_TRUE(fs::exists(volume.Posix("Victim/a.PGB")));
  }
}

// Only the folders the cache makes in the WorkSpace folder (the kind
// folders) are the program's own: an input the user keeps there, reached
// through a link and named in another case, resolves as anywhere else,
// while in the kind folders names match as spelled and no link is followed,
// a kind folder that is a link included; the deletions follow no link. A
// page reached through such a link was "Image doesn't exist!" with that
// WorkSpace.
TEST_F(WorkSpaceTest, OnlyTheCachesOwnFoldersFollowItsRules) {
  WriteBytes(volume.Posix("Real/Job1/Page(Cyan).tif"), 10);
  WriteBytes(volume.Posix("Victim/CID00001/JID00001/8/a.PGB"), 10);
  WriteBytes(volume.Posix("WS/VTPGB/CID00001/JID00001/8/b.PGB"), 10);
  fs::create_directory_symlink(volume.Posix("Real"), volume.Posix("WS/jobs"));
  fs::create_directory_symlink(volume.Posix("Victim"), volume.Posix("WS/VTTIFF"));
  fs::create_directory_symlink(volume.Posix("Victim"), volume.Posix("WS/VTPGB/CID00002"));
  CWorkSpaceManager ws;
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 1 << 20));
  const struct {
    const char* hfs;    // below the volume
    const char* posix;  // below the volume; nullptr: does not resolve
    const char* link;   // what LinkBelowOwnFolder names, below the volume
  } cases[] = {
      {"WS:jobs:Job1:Page(Cyan).tif", "WS/jobs/Job1/Page(Cyan).tif", nullptr},
      {"WS:JOBS:job1:page(cyan).TIF", "WS/jobs/Job1/Page(Cyan).tif", nullptr},
      {"WS:VTPGB:CID00001:", "WS/VTPGB/CID00001", nullptr},
      {"WS:VTPGB:cid00001:", "WS/VTPGB/cid00001", nullptr},  // as spelled: not CID00001
      {"WS:VTPGB:CID00002:JID00001:", nullptr, "WS:VTPGB:CID00002"},
      {"WS:VTTIFF:CID00001:", nullptr, "WS:VTTIFF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hfs);
    const std::string hfs = volume.Hfs(c.hfs);
    const std::optional<std::string> posix = platform::HfsToPosix(hfs);
    if (c.posix) {
      EXPECT_EQ(posix, volume.Posix(c.posix));
    } else {
      EXPECT_FALSE(posix.has_value()) << *posix;
    }
    const std::optional<std::string> link = platform::LinkBelowOwnFolder(hfs);
    EXPECT_EQ(link, c.link ? std::optional<std::string>(volume.Hfs(c.link)) : std::nullopt);
  }
  EXPECT_TRUE(FileExists(volume.Hfs("WS:JOBS:job1:page(cyan).TIF").c_str()));
  // Emptied, the WorkSpace keeps the user's folder and what the links lead
  // to.
  ASSERT_EQ(ws.Files().size(), 1u);
  EXPECT_TRUE(ws.DeleteAll());
  EXPECT_TRUE(ws.Files().empty());
  EXPECT_TRUE(fs::exists(volume.Posix("Real/Job1/Page(Cyan).tif")));
  EXPECT_TRUE(fs::exists(volume.Posix("Victim/CID00001/JID00001/8/a.PGB")));
  EXPECT_TRUE(fs::is_symlink(volume.Posix("WS/jobs")));
  EXPECT_TRUE(boxes.alerts.empty());
}

// Listed copies whose folder, or whose own place, a peer replaced by a link
// to files of the same names outside: eviction, removal and the deletion of
// a job's or an input's folder delete nothing through the link, and the
// copies are forgotten. The WorkSpace folder itself may be a link.
TEST_F(WorkSpaceTest, CopiesBehindAPlantedLinkAreForgottenNotDeletedThroughIt) {
  WriteBytes(volume.Posix("Real/VTPGB/CID00001/JID00001/8/a.PGB"), 2048);
  WriteBytes(volume.Posix("Real/VTPGB/CID00001/JID00002/8/b.PGB"), 2048);
  WriteBytes(volume.Posix("Real/VTPGB/CID00002/JID00001/8/c.PGB"), 2048);
  fs::create_directory_symlink(volume.Posix("Real"), volume.Posix("WS"));
  CWorkSpaceManager ws;
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 1 << 20));
  ASSERT_EQ(ws.Files().size(), 3u);
  const char* victims[] = {"Victim/JID00001/8/a.PGB", "Victim/8/b.PGB", "Victim/c.PGB"};
  for (const char* victim : victims) WriteBytes(volume.Posix(victim), 100);
  fs::remove_all(volume.Posix("Real/VTPGB/CID00001"));
  fs::create_directory_symlink(volume.Posix("Victim"), volume.Posix("Real/VTPGB/CID00001"));
  fs::create_directory_symlink(volume.Posix("Victim"),
                               volume.Posix("Real/VTPGB/CID00001x"));  // not a CID name
  fs::remove(volume.Posix("Real/VTPGB/CID00002/JID00001/8/c.PGB"));
  fs::create_symlink(volume.Posix("Victim/c.PGB"),
                     volume.Posix("Real/VTPGB/CID00002/JID00001/8/c.PGB"));
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });

  EXPECT_TRUE(ws.RemoveFile(volume.Hfs("WS:VTPGB:CID00002:JID00001:8:c.PGB").c_str()));
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 0));  // the limit only
  EXPECT_TRUE(ws.Trim());
  EXPECT_TRUE(ws.Files().empty());
  EXPECT_EQ(ws.GetTotalKiB(), 0);
  EXPECT_TRUE(ws.DeleteJobFolder("VTPGB", 1, 1));
  EXPECT_TRUE(ws.DeleteConnectionFolder("VTPGB", 1));
  platform::SetLogHandler({});
  for (const char* victim : victims) EXPECT_TRUE(fs::exists(volume.Posix(victim))) << victim;
  EXPECT_TRUE(fs::is_symlink(volume.Posix("Real/VTPGB/CID00001")));
  ASSERT_EQ(logged.size(), 3u);
  EXPECT_EQ(logged[0], volume.Hfs("WS:VTPGB:CID00002:JID00001:8:c.PGB") +
                           ": not deleted: " + volume.Hfs("WS:VTPGB:CID00002:JID00001:8:c.PGB") +
                           " is a link, never followed out of the WorkSpace");
  EXPECT_TRUE(boxes.alerts.empty());
}

// The inputs that have copies, read from the folder of their kind. A
// listing that fails part way (a server's folder lost, an I/O error) is an
// error the caller hears of, never a shorter list whose missing inputs would
// be taken for gone.
TEST_F(WorkSpaceTest, ConnectionIdsAreTheListedFoldersOrAnError) {
  WriteBytes(volume.Posix("WS/VTPGB/CID00001/JID00001/8/a.PGB"), 10);
  WriteBytes(volume.Posix("WS/VTPGB/CID0002A/JID00001/8/b.PGB"), 10);
  WriteBytes(volume.Posix("WS/VTPGB/Other/c.PGB"), 10);
  CWorkSpaceManager ws;
  ASSERT_TRUE(ws.SetFolder(volume.Hfs("WS:").c_str(), 1 << 20));
  std::vector<int32_t> ids{99};
  ASSERT_TRUE(ws.ConnectionIds("VTPGB", ids));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int32_t>{1, 0x2A}));
  // A kind without copies has no folder: no inputs, no message.
  EXPECT_TRUE(ws.ConnectionIds("VTLEN", ids));
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(boxes.alerts.empty());

  const std::string kind = volume.Posix("WS/VTPGB");
  for (const platform::FileOp failing :
       {platform::FileOp::OpenFolder, platform::FileOp::ListFolder}) {
    platform::SetFileHook(
        [&](const platform::FileEvent& e) { return e.op == failing && e.path == kind ? EIO : 0; });
    ids = {99};
    const bool listed = ws.ConnectionIds("VTPGB", ids);
    platform::SetFileHook({});
    EXPECT_FALSE(listed);
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(boxes.alerts, std::vector<std::string>{"Error in scanning WorkSpace"});
    boxes.alerts.clear();
  }
}

}  // namespace
