// Network paths, mounted volumes and file URLs.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Common/Utility/Utility.h"
#include "platform/files/ServerVolumes.h"

namespace fs = std::filesystem;

namespace {

// One table drives both conversions, because a path can be good for one form and bad for the
// other.
TEST(UtilityTexts, NetworkPathsAndCountedTexts) {
  struct Case {
    std::string unc;
    bool hfsOk;
    std::string hfs;
    bool urlOk;
    std::string url;
  };
  // Both forms need two leading backslashes, a host and a share that is not empty, so "\\srv\"
  // fails like "\\srv". The HFS form drops the host and ends in a colon. A colon inside the share
  // name would read as an HFS separator, so that form refuses "sh:are" while the URL keeps it.
  const std::vector<Case> cases = {
      {"\\\\srv\\share\\dir\\file", true, "share:dir:file:", true, "smb://srv/share/"},
      {"\\\\srv\\share\\a\\b", true, "share:a:b:", true, "smb://srv/share/"},
      {"\\\\srv\\share", true, "share:", true, "smb://srv/share/"},
      {"\\\\srv", false, "", false, ""},
      {"\\\\srv\\", false, "", false, ""},
      {"\\srv\\share", false, "", false, ""},
      {"\\\\srv\\sh:are", false, "", true, "smb://srv/sh:are/"},
  };
  for (const Case& c : cases) {
    // The conversion rewrites its argument, so it gets a copy and the table text stays intact for
    // the failure message.
    std::string hfs = c.unc;
    EXPECT_EQ(CUtility::UNCToHFSPath(hfs), c.hfsOk) << c.unc;
    // After a refusal the text is not compared, so callers cannot count on what it then holds.
    if (c.hfsOk) {
      EXPECT_EQ(hfs, c.hfs);
    }
    std::string url;
    EXPECT_EQ(CUtility::UNCToSMBURL(c.unc, url), c.urlOk) << c.unc;
    if (c.urlOk) {
      EXPECT_EQ(url, c.url);
    }
  }
  std::string host, share, rest;
  // The rest comes back without the backslash before it or the one after it: "dir\f.pdf". A path
  // that ends at the share gives an empty rest, not a failure.
  ASSERT_TRUE(CUtility::SplitUNCPath("\\\\srv\\share\\dir\\f.pdf\\", host, share, rest));
  EXPECT_EQ(host + "|" + share + "|" + rest, "srv|share|dir\\f.pdf");
  ASSERT_TRUE(CUtility::SplitUNCPath("\\\\srv\\share", host, share, rest));
  EXPECT_EQ(rest, "");
  EXPECT_FALSE(CUtility::SplitUNCPath("\\\\" + std::string(1030, 'x') + "\\s", host, share, rest));

  std::string posix = "/Volumes/x/y";
  // Also converted in place: the leading slash goes and the others become colons. A relative path
  // has no such slash and is refused.
  EXPECT_TRUE(CUtility::POSIXToHFSPath(posix));
  EXPECT_EQ(posix, "Volumes:x:y");
  posix = "Volumes/x";
  EXPECT_FALSE(CUtility::POSIXToHFSPath(posix));

  // A counted text keeps at most 255 characters: its length byte cannot say more.
  const std::string counted = CUtility::CToPascal(std::string(300, 'p'));
  // 300 characters are cut to 255, and the length byte in front makes 256.
  ASSERT_EQ(counted.size(), 256u);
  // Where char is signed, the length byte 255 would compare as -1 without the cast.
  EXPECT_EQ(static_cast<unsigned char>(counted[0]), 255);
  EXPECT_EQ(CUtility::CountedToC(counted), std::string(255, 'p'));
  EXPECT_EQ(CUtility::CountedToC(CUtility::CToPascal("abc")), "abc");
}

TEST(UtilityVolumes, MountInfoGivesHostsAndShares) {
  // The four lines give three entries, since the last one has too few fields. The kernel writes a
  // space in a mount point as the octal escape \040, which the parser must undo before the folder
  // can be opened.
  const std::string mountinfo =
      "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "90 22 0:50 / /mnt/print\\040jobs rw,relatime shared:60 - cifs //srv/jobs rw,vers=3.0\n"
      "91 22 0:51 / /run/user/1000/gvfs rw,nosuid shared:61 - fuse.gvfsd-fuse gvfsd-fuse rw\n"
      "garbage\n";
  const std::vector<platform::MountEntry> mounts = platform::ParseMountInfo(mountinfo);
  ASSERT_EQ(mounts.size(), 3u);
  EXPECT_EQ(mounts[1].mountPoint, "/mnt/print jobs");
  // The callback stands for listing a folder. Its own check fails if a mount other than the gvfs
  // one is listed. Of the two names it returns, the sftp one gives no volume, so the count is one
  // local, one cifs and one gvfs share.
  const std::vector<platform::ServerVolume> volumes =
      platform::VolumesOfMounts(mounts, [](const std::string& folder) {
        EXPECT_EQ(folder, "/run/user/1000/gvfs");
        return std::vector<std::string>{"smb-share:server=files,share=hot", "sftp:host=x"};
      });
  ASSERT_EQ(volumes.size(), 3u);
  // A local mount is named by its mount point and has no host, whereas the cifs mount takes both
  // name and host from its source, //srv/jobs.
  EXPECT_EQ(volumes[0].name, "/");
  EXPECT_EQ(volumes[0].host, "");
  EXPECT_EQ(volumes[1].name, "jobs");
  EXPECT_EQ(volumes[1].host, "srv");
  EXPECT_EQ(volumes[1].root, "/mnt/print jobs");
  EXPECT_EQ(volumes[2].name, "hot");
  EXPECT_EQ(volumes[2].host, "files");
  EXPECT_EQ(volumes[2].root, "/run/user/1000/gvfs/smb-share:server=files,share=hot");
}

TEST(UtilityVolumes, ClientSharesNameFoldersAsShares) {
  // Six entries split at semicolons, two of them usable. The others have a relative folder,
  // forward slashes, a second backslash level after the share, or no share at all.
  const std::vector<platform::ServerVolume> shares = platform::ParseClientShares(
      "\\\\demo\\out=/srv/out/;\\\\h\\s=relative;//h/s=/x;\\\\h\\a\\b=/x;\\\\h=/x;"
      "\\\\files\\hot=/srv/hot");
  ASSERT_EQ(shares.size(), 2u);
  EXPECT_EQ(shares[0].name, "out");
  EXPECT_EQ(shares[0].host, "demo");
  // The slash that ended the folder in the text is gone, so paths can be joined to the root
  // uniformly.
  EXPECT_EQ(shares[0].root, "/srv/out");
  EXPECT_EQ(shares[1].name, "hot");
  EXPECT_EQ(shares[1].root, "/srv/hot");
}

// Builds a real folder tree but keeps the volume list and the mounter in memory, so the tests
// decide what is mounted and can see what was asked for.
class UtilityShares : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's tree.
    root_ = fs::path(::testing::TempDir()) / ("utility-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "share" / "dir");
    fs::create_directories(root_ / "other-share");
    fs::create_directories(root_ / "local");
    std::ofstream(root_ / "share" / "dir" / "f.pdf") << "%PDF";
    std::ofstream(root_ / "local" / "g.pdf") << "%PDF";
    // The share is left out on purpose: a test starts with it unmounted, though its folder already
    // exists on disk.
    volumes_ = {{"/", "/", ""}, {"local", (root_ / "local").string(), ""}};
    // Each call returns the list as it stands, so a mount or a test's own edit shows at the next
    // call.
    platform::SetServerVolumeSource([this] { return volumes_; });
    // Whatever the URL, this mounts the same share. The recorded URL is what tells a test that the
    // right one was requested.
    platform::SetServerMounter([this](const std::string& url) {
      mounted_.push_back(url);
      volumes_.push_back({"share", (root_ / "share").string(), "srv"});
      return true;
    });
  }
  void TearDown() override {
    // Both callbacks capture this fixture, so they are taken out before it is destroyed.
    platform::SetServerVolumeSource({});
    platform::SetServerMounter({});
    fs::remove_all(root_);
  }

  fs::path root_;
  // The order counts: a lookup without the host check takes the first volume whose name matches.
  std::vector<platform::ServerVolume> volumes_;
  std::vector<std::string> mounted_;
};

TEST_F(UtilityShares, PathsResolveOnMountedShares) {
  const std::string unc = "\\\\srv\\share\\dir\\f.pdf";
  FSRef ref;
  // Not mounted: without mounting nothing is found; with it the mounter is
  // asked for the share and the path resolves inside it.
  EXPECT_FALSE(CUtility::PathToFSRef(false, unc, ref));
  ASSERT_TRUE(CUtility::PathToFSRef(true, unc, ref));
  EXPECT_EQ(mounted_, std::vector<std::string>{"smb://srv/share/"});
  EXPECT_EQ(ref.path, (root_ / "share" / "dir" / "f.pdf").string());
  // Mounted now: found again without mounting, and the way back.
  mounted_.clear();
  ASSERT_TRUE(CUtility::PathToFSRef(true, unc, ref));
  // Mounting was allowed in this call, so the empty list shows that a mounted volume is tried
  // before the mounter.
  EXPECT_TRUE(mounted_.empty());
  std::string back;
  ASSERT_TRUE(CUtility::URLToUNCPath(CUtility::URLFromFSRef(ref), back));
  EXPECT_EQ(back, unc);
  // Host names match without regard to case.
  EXPECT_TRUE(CUtility::VolumeHasHost("SRV", ref));
  EXPECT_TRUE(CUtility::PathToFSRef(false, "\\\\srv\\share", ref));
  EXPECT_EQ(ref.path, (root_ / "share").string());
  EXPECT_FALSE(CUtility::PathToFSRef(false, "\\\\srv\\share\\dir\\missing.pdf", ref));
  // The file g.pdf does exist at that place, so the refusal comes from the path climbing out of
  // the share.
  EXPECT_FALSE(CUtility::PathToFSRef(false, "\\\\srv\\share\\..\\local\\g.pdf", ref));

  // Two volumes named like the share: without the host check the first wins.
  volumes_.insert(volumes_.begin() + 1, {"SHARE", (root_ / "other-share").string(), "elsewhere"});
  ASSERT_TRUE(CUtility::UNCToFSRefChecked("\\\\srv\\share", ref, false));
  EXPECT_EQ(ref.path, (root_ / "other-share").string());
  ASSERT_TRUE(CUtility::UNCToFSRefChecked("\\\\srv\\share", ref, true));
  EXPECT_EQ(ref.path, (root_ / "share").string());
  int number = 0;
  // The list is now "/", "SHARE", "local", "share". The name matches without regard to case, and
  // the number counts from 1, so the first match is 2.
  EXPECT_EQ(CUtility::FindVolumeByName("Share", number, ref), 0);
  EXPECT_EQ(number, 2);
  EXPECT_EQ(CUtility::FindVolumeByName("nowhere", number, ref), -35);

  // The whole path comes back at any length, never cut (the cut path named
  // another folder; a long one was refused as on no server volume): how
  // many bytes the server holds is counted in the client encoding, which
  // the caller knows.
  const std::filesystem::path deep = root_ / "share" / std::string(200, 'd');
  std::string accents;  // 100 characters: 200 bytes in UTF-8
  for (int i = 0; i < 100; ++i) accents += "\u00e9";
  // The second name is two nested folders of 200 bytes each, because file systems commonly limit a
  // single name to 255 bytes.
  for (const std::string& name : {std::string(100, 'e'), accents + "/" + accents}) {
    std::filesystem::create_directories(deep / name);
    ASSERT_TRUE(
        CUtility::URLToUNCPath(CUtility::URLFromFSRef(FSRef{(deep / name).string()}), back));
    std::string inside = name;
    std::replace(inside.begin(), inside.end(), '/', '\\');
    EXPECT_EQ(back, "\\\\srv\\share\\" + std::string(200, 'd') + "\\" + inside);
  }

  // A local file has no network path.
  const FSRef local{(root_ / "local" / "g.pdf").string()};
  EXPECT_FALSE(CUtility::URLToUNCPath(CUtility::URLFromFSRef(local), back));
  EXPECT_EQ(CUtility::GetVolumeHost(local), "");
}

TEST(UtilityURLs, FileURLsRoundTrip) {
  // The percent sign is escaped as well as the space. Otherwise the "%d" in the name would be
  // taken for an escape on the way back.
  const std::string url = CUtility::PathToURL("/tmp/a b/c%d.pdf", PathStyle::kPosix, false);
  EXPECT_EQ(url, "file:///tmp/a%20b/c%25d.pdf");
  std::string path;
  ASSERT_TRUE(CUtility::URLToPath(url, path, PathStyle::kPosix));
  EXPECT_EQ(path, "/tmp/a b/c%d.pdf");
  EXPECT_FALSE(CUtility::URLToPath("smb://srv/share/", path, PathStyle::kPosix));
  // An escape needs two hexadecimal digits, and a bad one fails the whole URL.
  EXPECT_FALSE(CUtility::URLToPath("file:///bad%zz", path, PathStyle::kPosix));
  // The component is escaped while being added, and the last argument asks for the closing slash
  // of a folder.
  EXPECT_EQ(CUtility::AppendPathComponent("file:///tmp/", "Viewer app", true),
            "file:///tmp/Viewer%20app/");
  // Searching backwards from position 0 can match at the start alone, which makes this a prefix
  // test.
  EXPECT_EQ(CUtility::GetResourcesURL().rfind("file:///", 0), 0u);
  EXPECT_TRUE(CUtility::IsSystem10OrLater());
  EXPECT_TRUE(CUtility::IsSystem103OrLater());
}

}  // namespace
