#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "FileTestSupport.h"
#include "foundation/FileStream.h"
#include "platform/core/Scripted.h"
#include "tests/foundation/HeldElsewhere.h"

using platform::FileOp;
using platform::ScratchVolume;

TEST(FileStream, LongReadsGoInQuarterMegabyteChunksWithYieldsBetween) {
  ScratchVolume vol("StreamVol");
  const std::string data = Pattern(700000);
  WriteBytes(vol.Posix("big"), data);
  CFileStream s;
  ASSERT_TRUE(s.Open("StreamVol:big", CFileStream::kRead));
  CScriptedCoreHelper core;
  FileOpRecorder ops;
  std::string buffer(600000, '\0');
  EXPECT_EQ(s.Read(buffer.data(), 600000), 600000);
  EXPECT_EQ(ops.CountsOf(FileOp::Read), (std::vector<int64_t>{262144, 262144, 75712}));
  EXPECT_EQ(core.yields, 2);
  EXPECT_EQ(buffer, data.substr(0, 600000));
  EXPECT_EQ(s.GetPosition(), 600000);
}

TEST(FileStream, ShortReadsAtTheEndAndEmptyTransfers) {
  ScratchVolume vol("StreamVol");
  WriteBytes(vol.Posix("f"), Pattern(1000));
  CFileStream s;
  ASSERT_TRUE(s.Open("streamvol:F", CFileStream::kRead | CFileStream::kWrite));  // case ignored
  char buffer[100];
  EXPECT_TRUE(s.Seek(960));
  EXPECT_EQ(s.Read(buffer, 100), 40);
  EXPECT_EQ(s.GetPosition(), 1000);
  EXPECT_EQ(s.Read(buffer, 100), 0);
  EXPECT_EQ(s.Read(buffer, 0), 0);
  EXPECT_EQ(s.Write(buffer, 0), 0);
  EXPECT_EQ(s.Read(buffer, -1), -1);
  EXPECT_TRUE(s.Seek(5000));  // beyond the end
  EXPECT_EQ(s.Read(buffer, 10), 0);
  EXPECT_EQ(s.GetError(), 0);
}

// Positional reads leave the stream's position and error class alone, from
// a file or from memory alike, and stop short at the end.
TEST(FileStream, ReadsAtAPositionLeaveThePositionAlone) {
  ScratchVolume vol("StreamVol");
  const std::string data = Pattern(300000);
  WriteBytes(vol.Posix("f"), data);
  CFileStream file, memory;
  ASSERT_TRUE(file.Open("StreamVol:f", CFileStream::kRead));
  ASSERT_TRUE(memory.OpenMemory(data.data(), static_cast<int64_t>(data.size())));
  for (CFileStream* s : {&file, &memory}) {
    ASSERT_TRUE(s->Seek(7));
    std::string buffer(270000, '\0');
    EXPECT_EQ(s->ReadAt(buffer.data(), 270000, 20000), 270000);  // across a chunk
    EXPECT_EQ(buffer, data.substr(20000, 270000));
    EXPECT_EQ(s->ReadAt(buffer.data(), 100, 299950), 50);
    EXPECT_EQ(s->ReadAt(buffer.data(), 100, 400000), 0);
    EXPECT_EQ(s->ReadAt(buffer.data(), 10, -1), -1);
    EXPECT_EQ(s->ReadAt(buffer.data(), -1, 0), -1);
    EXPECT_EQ(s->GetPosition(), 7);
    char first[3] = {};
    EXPECT_EQ(s->Read(first, 3), 3);
    EXPECT_EQ(std::string(first, 3), data.substr(7, 3));
  }
  CFileStream closed;
  char byte = 0;
  EXPECT_EQ(closed.ReadAt(&byte, 1, 0), -1);
}

TEST(FileStream, PositionsAndSizesAreSixtyFourBit) {
  ScratchVolume vol("StreamVol");
  WriteBytes(vol.Posix("sparse"), "");
  CFileStream s;
  ASSERT_TRUE(s.Open("StreamVol:sparse", CFileStream::kReadWrite));
  const int64_t far = (int64_t{5} << 30) + 7;  // past 4 GiB, stored sparse
  s.Seek(far);
  EXPECT_EQ(s.Write("z", 1), 1);
  EXPECT_EQ(s.GetPosition(), far + 1);
  EXPECT_EQ(s.GetSize(), far + 1);
  s.Seek(far);
  char c = 0;
  EXPECT_EQ(s.Read(&c, 1), 1);
  EXPECT_EQ(c, 'z');
  s.Seek(10);
  EXPECT_TRUE(s.SetSizeToPosition());
  EXPECT_EQ(s.GetSize(), 10);
  EXPECT_FALSE(s.SetSize(-1));
  EXPECT_EQ(s.GetError(), CFileStream::kPositionError);
}

TEST(FileStream, OpenFlagsAndErrorClasses) {
  ScratchVolume vol("StreamVol");
  WriteBytes(vol.Posix("f"), "old contents");
  {
    CFileStream s;  // flags 6: write into an emptied file
    ASSERT_TRUE(s.Open("StreamVol:f", CFileStream::kWrite | CFileStream::kTruncate));
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_EQ(s.Write("new", 3), 3);
  }
  EXPECT_EQ(ReadBytes(vol.Posix("f")), "new");

  CFileStream s;
  EXPECT_FALSE(s.Open("StreamVol:missing", CFileStream::kRead));
  EXPECT_EQ(s.GetError(), 0);  // a path that names nothing does not resolve
  EXPECT_FALSE(s.Open("no colon", CFileStream::kRead));
  EXPECT_FALSE(s.Open("StreamVol:", CFileStream::kRead));  // a folder has no contents
  EXPECT_FALSE(s.IsOpen());

  struct {
    int err;
    int32_t cls;
  } cases[] = {{EROFS, CFileStream::kLocked},
               {EACCES, CFileStream::kLocked},
               {EIO, CFileStream::kIOError},
               {ENOSPC, CFileStream::kFull}};
  for (const auto& c : cases) {
    FileOpRecorder fail(
        [&](const platform::FileEvent& e) { return e.op == FileOp::Open ? c.err : 0; });
    EXPECT_FALSE(s.Open("StreamVol:f", CFileStream::kWrite));
    EXPECT_EQ(s.GetError(), c.cls) << c.err;
  }
  // Emptying fails: false with the class, the file left open for Close.
  {
    FileOpRecorder fail(
        [](const platform::FileEvent& e) { return e.op == FileOp::SetSize ? EROFS : 0; });
    EXPECT_FALSE(s.Open("StreamVol:f", CFileStream::kWrite | CFileStream::kTruncate));
    EXPECT_EQ(s.GetError(), CFileStream::kLocked);
    EXPECT_TRUE(s.IsOpen());
  }
  // A close that fails still closes.
  {
    FileOpRecorder fail(
        [](const platform::FileEvent& e) { return e.op == FileOp::Close ? EIO : 0; });
    EXPECT_FALSE(s.Close());
    EXPECT_EQ(s.GetError(), CFileStream::kIOError);
    EXPECT_FALSE(s.IsOpen());
  }
  // A read error answers -1 and leaves the class alone.
  ASSERT_TRUE(s.Open("StreamVol:f", CFileStream::kRead));
  FileOpRecorder fail([](const platform::FileEvent& e) { return e.op == FileOp::Read ? EIO : 0; });
  char buffer[8];
  EXPECT_EQ(s.Read(buffer, 8), -1);
  EXPECT_EQ(s.GetError(), 0);
}

TEST(FileStream, ExclusiveOpenHeldByAnotherProcessFailsAsLocked) {
  ScratchVolume vol("StreamVol");
  WriteBytes(vol.Posix("notes"), Pattern(10));
  HeldElsewhere holder("StreamVol:notes");
  ASSERT_TRUE(holder.Held());
  for (uint32_t flags : {CFileStream::kReadWrite, CFileStream::kReadWrite | CFileStream::kRead,
                         CFileStream::kReadWrite | CFileStream::kRead | CFileStream::kWrite}) {
    CFileStream s;
    EXPECT_FALSE(s.Open("StreamVol:notes", flags)) << flags;
    EXPECT_EQ(s.GetError(), CFileStream::kLocked);
  }
  // Plain reads and writes are not refused.
  CFileStream reader;
  EXPECT_TRUE(reader.Open("StreamVol:notes", CFileStream::kRead));
  ASSERT_TRUE(holder.Release());
  CFileStream s;
  EXPECT_TRUE(s.Open("StreamVol:notes", CFileStream::kReadWrite));
  // Within one process two exclusive opens exclude each other too.
  CFileStream second;
  EXPECT_FALSE(second.Open("StreamVol:notes", CFileStream::kReadWrite));
  EXPECT_EQ(second.GetError(), CFileStream::kLocked);
}

// A file that grows past its mapping (a page renumbered in place has its
// directory written again at its end) is mapped again, so that its new
// bytes are read in place too; bytes answered before stay readable where
// they are, and a cut under them is still seen. A file that keeps growing
// is mapped again a bounded number of times, then read.
TEST(FileStream, AFileThatGrewIsMappedAgainAndBytesAnsweredBeforeStay) {
  ScratchVolume vol("MapAgainVol");
  const std::string path = vol.Posix("grows");
  WriteBytes(path, std::string(10000, 'a'));
  CFileStream s;
  ASSERT_TRUE(s.OpenPosix(path.c_str(), CFileStream::kRead));
  const uint8_t* first = s.BytesInPlace(0, 10000);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(s.BytesInPlace(0, 10001), nullptr);
  {
    std::ofstream append(path, std::ios::binary | std::ios::app);
    append << std::string(5000, 'b');
  }
  const uint8_t* grown = s.BytesInPlace(9000, 6000);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(grown[0], 'a');
  EXPECT_EQ(grown[5999], 'b');
  EXPECT_EQ(first[9999], 'a');
  // Bytes within the latest mapping need no other.
  EXPECT_EQ(s.BytesInPlace(0, 100), grown - 9000);

  std::filesystem::resize_file(path, 2000);
  EXPECT_EQ(static_cast<const volatile uint8_t*>(first)[9999], 0);
  EXPECT_TRUE(s.InPlaceCut(first));
  EXPECT_FALSE(s.InPlaceCut(grown));
  EXPECT_EQ(s.BytesInPlace(0, 100), nullptr);

  CFileStream again;
  ASSERT_TRUE(again.OpenPosix(path.c_str(), CFileStream::kRead));
  for (size_t i = 0; i < CFileStream::kMaxMappings; ++i) {
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'c');
    const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
    EXPECT_NE(again.BytesInPlace(size - 1, 1), nullptr) << "mapping " << i;
  }
  std::ofstream(path, std::ios::binary | std::ios::app) << std::string(5000, 'c');
  const int64_t size = static_cast<int64_t>(std::filesystem::file_size(path));
  EXPECT_EQ(again.BytesInPlace(size - 1, 1), nullptr);
  EXPECT_NE(again.BytesInPlace(0, 1), nullptr);
  char byte = 0;
  EXPECT_EQ(again.ReadAt(&byte, 1, size - 1), 1);
  EXPECT_EQ(byte, 'c');
}
