// The stand-in server's hot folders on its share: demo.json's workflows get
// their folders on the share; a complete file put into one becomes a job of
// that workflow and moves, unchanged, into the job's folder; hidden files
// (a writer's temporary names) are left alone.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/StandinProcess.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class StandinHotFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    share_ = fs::path(::testing::TempDir()) / ("standin-share-" + std::to_string(::getpid()));
    fs::remove_all(share_);
    fs::create_directories(share_);
    server_ = std::make_unique<StandinProcess>(std::vector<std::string>{
        "--fixture", std::string(PREPRESS_SOURCE_DIR) + "/tools/everore-standin/demo.json",
        "--port", "0", "--timeout", "60", "--share", "out=" + share_.string()});
    ASSERT_TRUE(server_->Started());
    ASSERT_FALSE(server_->Port().empty());
  }
  void TearDown() override {
    server_.reset();
    fs::remove_all(share_);
  }

  fs::path share_;
  std::unique_ptr<StandinProcess> server_;
};

TEST_F(StandinHotFolder, ACompleteFileBecomesAJobOfItsWorkflow) {
  const fs::path plates = share_ / "Hot" / "Plates";
  const fs::path proof = share_ / "Hot" / "Proof";
  // The folders are made at the first scan.
  for (int i = 0; i < 400 && !(fs::is_directory(plates) && fs::is_directory(proof)); ++i)
    usleep(10000);
  ASSERT_TRUE(fs::is_directory(plates));
  ASSERT_TRUE(fs::is_directory(proof));

  std::string bytes(70000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 % 253);
  std::ofstream(proof / ".cover.pdf.AbC123") << "still being written";
  std::ofstream(proof / "cover page.pdf", std::ios::binary) << bytes;

  // demo.json's last job is 1005; Proof is workflow 2.
  EXPECT_EQ(server_->LineStartingWith("HOTFOLDER", 10000), "HOTFOLDER 2 cover page.pdf 1006");
  EXPECT_FALSE(fs::exists(proof / "cover page.pdf"));
  EXPECT_EQ(Read(share_ / "Jobs" / "J1006" / "cover page.pdf"), bytes);
  EXPECT_TRUE(fs::exists(proof / ".cover.pdf.AbC123"));

  // The next file takes the next number, in its own workflow.
  std::ofstream(plates / "b.pdf") << "b";
  EXPECT_EQ(server_->LineStartingWith("HOTFOLDER", 10000), "HOTFOLDER 1 b.pdf 1007");
  EXPECT_EQ(Read(share_ / "Jobs" / "J1007" / "b.pdf"), "b");
}

}  // namespace
