#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/AppFolder.h"
#include "platform/files/FileIO.h"
#include "platform/files/FileMapping.h"
#include "platform/files/ScratchVolume.h"
#include "platform/files/Volumes.h"
#include "platform/process/Process.h"

namespace fs = std::filesystem;
using platform::ScratchVolume;

namespace {

void Touch(const std::string& path) {
  std::ofstream(path) << "x";
}

}  // namespace

TEST(Volumes, RootIsTheDefaultAndFirstOfDuplicateNamesWins) {
  auto volumes = platform::MountedVolumes();
  ASSERT_FALSE(volumes.empty());
  EXPECT_EQ(volumes[0].name, "Root");
  EXPECT_EQ(volumes[0].directory, "/");
  EXPECT_EQ(platform::HfsToPosix("Root:etc:passwd"), "/etc/passwd");

  ScratchVolume a("Data"), b("DATA");
  EXPECT_EQ(platform::HfsToPosix("data:x"), a.Posix("x"));
  EXPECT_FALSE(platform::RegisterVolume("Bad:Name", "/tmp"));
  EXPECT_FALSE(platform::RegisterVolume("", "/tmp"));
  EXPECT_FALSE(platform::RegisterVolume("Rel", "tmp"));
}

TEST(Volumes, NamesCompareWithoutCaseButWithAccents) {
  EXPECT_TRUE(platform::SameHfsName("Data", "DATA"));
  EXPECT_TRUE(platform::SameHfsName("Ærø Ünïcode", "ærø üNÏCODE"));
  EXPECT_TRUE(platform::SameHfsName("ŁÓDŹ", "łódź"));
  EXPECT_FALSE(platform::SameHfsName("Data", "Dáta"));
  EXPECT_FALSE(platform::SameHfsName("Data", "Dat"));
  EXPECT_FALSE(platform::SameHfsName("a\xff", "a\xfe"));  // not UTF-8: bytes compare
}

TEST(Volumes, HfsPathRules) {
  ScratchVolume vol("TestVol");
  fs::create_directories(vol.Posix("Jobs/Input"));
  Touch(vol.Posix("Jobs/Input/Page.pgb"));
  const std::string dir = vol.Dir();
  struct Case {
    const char* hfs;
    const char* posix;  // nullptr: refused
    bool folder;
  } cases[] = {
      {"TestVol:", "", true},
      {"testvol:jobs:INPUT:page.PGB", "/Jobs/Input/Page.pgb",
       false},  // case ignored, disk spelling kept
      {"TestVol:Jobs:Input:", "/Jobs/Input", true},
      {"TestVol:Jobs:Input::Other:", "/Jobs/Other", true},  // "::" climbs
      {"TestVol:Jobs:Input:::x", "/x", false},
      {"TestVol:Jobs::", "", true},
      {"TestVol:New:Sub:file", "/New/Sub/file", false},  // need not exist
      {"TestVol:a/b", "/a:b", false},                    // "/" in a name is ":" on disk
      {"TestVol::x", nullptr, false},                    // above the volume
      {"TestVol::", nullptr, false},
      {"TestVol:..:etc", nullptr, false},
      {"NoSuchVolume:x", nullptr, false},
      {"no colon", nullptr, false},
      {":relative", nullptr, false},
      {"", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hfs);
    auto loc = platform::ResolveHfsPath(c.hfs);
    if (c.posix == nullptr) {
      EXPECT_FALSE(loc.has_value());
      continue;
    }
    ASSERT_TRUE(loc.has_value());
    EXPECT_EQ(loc->posix, dir + c.posix);
    EXPECT_EQ(loc->folderForm, c.folder);
  }

  // The 255-byte limit counts the whole path.
  const std::string prefix = vol.Hfs();
  EXPECT_TRUE(platform::ResolveHfsPath(prefix + std::string(255 - prefix.size(), 'n')));
  EXPECT_FALSE(platform::ResolveHfsPath(prefix + std::string(256 - prefix.size(), 'n')));
}

// Below a folder the program names itself, names match as spelled and no
// link is followed; the folder itself (here reached through a link, spelled
// in another case) and what lies outside it resolve as before.
TEST(Volumes, BelowAnOwnFolderNamesMatchAsSpelledAndLinksAreNotFollowed) {
  ScratchVolume vol("OwnVol");
  fs::create_directories(vol.Posix("Real/Cache/J1"));
  fs::create_directories(vol.Posix("Outside"));
  fs::create_directories(vol.Posix("Pages/J1"));
  fs::create_symlink(vol.Posix("Real"), vol.Posix("Apps"));
  fs::create_symlink(vol.Posix("Outside"), vol.Posix("Real/Cache/Lnk"));
  fs::create_symlink(vol.Posix("Outside/x"), vol.Posix("Real/Cache/J1/File.PGB"));
  struct Case {
    const char* hfs;
    const char* posix;  // below the volume; nullptr: refused
    const char* link;   // what LinkBelowOwnFolder names
  } cases[] = {
      {"OwnVol:Apps:Cache:j1:p.PGB", "Apps/Cache/j1/p.PGB", nullptr},  // not J1's
      {"OwnVol:Apps:Cache:J1:p.PGB", "Apps/Cache/J1/p.PGB", nullptr},
      {"OwnVol:APPS:cache:J1:", "Apps/Cache/J1", nullptr},  // the folder itself folds
      {"OwnVol:Apps:Cache:Lnk:8:p.PGB", nullptr, "OwnVol:Apps:Cache:Lnk"},
      {"OwnVol:Apps:Cache:Lnk:", nullptr, "OwnVol:Apps:Cache:Lnk"},
      {"OwnVol:Apps:Cache:J1:File.PGB", nullptr, "OwnVol:Apps:Cache:J1:File.PGB"},
      {"OwnVol:pages:j1:", "Pages/J1", nullptr},  // outside: folded as ever
  };
  const auto check = [&](bool own) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.hfs) + (own ? " own" : " not own"));
      const auto posix = platform::HfsToPosix(c.hfs);
      const auto link = platform::LinkBelowOwnFolder(c.hfs);
      if (!own) {
        EXPECT_TRUE(posix.has_value());
        EXPECT_FALSE(link.has_value());
        continue;
      }
      if (c.posix == nullptr)
        EXPECT_FALSE(posix.has_value()) << *posix;
      else
        EXPECT_EQ(posix, vol.Posix(c.posix));
      EXPECT_EQ(link, c.link ? std::optional<std::string>(c.link) : std::nullopt);
    }
  };
  {
    platform::OwnFolder own("OwnVol:Apps:Cache:");
    platform::OwnFolder moved = std::move(own);
    check(true);
  }
  check(false);  // gone with the object
  EXPECT_EQ(platform::HfsToPosix("OwnVol:Apps:Cache:j1:p.PGB"), vol.Posix("Apps/Cache/J1/p.PGB"));
}

TEST(Volumes, PosixToHfsUsesTheInnermostVolume) {
  ScratchVolume vol("Inner");
  fs::create_directories(vol.Posix("Folder"));
  Touch(vol.Posix("Folder/a:b"));
  EXPECT_EQ(platform::PosixToHfs(vol.Posix("Folder/a:b")), "Inner:Folder:a/b");
  EXPECT_EQ(platform::PosixToHfs(vol.Posix("Folder")), "Inner:Folder:");
  EXPECT_EQ(platform::PosixToHfs(vol.Posix("Folder/../Folder/./missing/")),
            "Inner:Folder:missing:");
  EXPECT_EQ(platform::PosixToHfs(vol.Dir()), "Inner:");
  EXPECT_EQ(platform::PosixToHfs("/usr/lib"), "Root:usr:lib:");
  // Round trip through both forms.
  EXPECT_EQ(platform::HfsToPosix(*platform::PosixToHfs(vol.Posix("Folder/a:b"))),
            vol.Posix("Folder/a:b"));
  EXPECT_FALSE(platform::PosixToHfs(vol.Posix(std::string(300, 'x'))));
  // Whatever its length, for a message that says why it is refused.
  EXPECT_EQ(platform::PosixToHfsOfAnyLength(vol.Posix(std::string(300, 'x') + ":y")),
            "Inner:" + std::string(300, 'x') + "/y");
}

TEST(FileErrors, ErrnoMapsToErrorClasses) {
  struct {
    int err;
    int32_t cls;
  } cases[] = {{0, 0},      {EIO, 1},    {ENOENT, 2}, {ENOTDIR, 2}, {EACCES, 3},
               {EPERM, 3},  {EROFS, 3},  {ESPIPE, 4}, {ENOSPC, 5},  {EDQUOT, 5},
               {ENOMEM, 5}, {EINVAL, 6}, {EEXIST, 6}};
  for (const auto& c : cases) EXPECT_EQ(platform::ErrorClassFromErrno(c.err), c.cls) << c.err;
}

TEST(FileIO, HookSeesOperationsAndInjectsFailures) {
  ScratchVolume vol("HookVol");
  const std::string file = vol.Posix("f");
  Touch(file);
  std::vector<platform::FileEvent> seen;
  platform::SetFileHook([&](const platform::FileEvent& e) {
    seen.push_back(e);
    return e.op == platform::FileOp::Write ? ENOSPC : 0;
  });
  int err = 0;
  const int fd = platform::OpenFile(file, true, true, err);
  ASSERT_GE(fd, 0);
  char buffer[4];
  EXPECT_EQ(platform::ReadAt(fd, buffer, 4, 0, err), 1);
  EXPECT_EQ(platform::WriteAt(fd, "abc", 3, 0, err), -1);
  EXPECT_EQ(err, ENOSPC);
  platform::CloseFile(fd, err);
  platform::SetFileHook({});
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[1].op, platform::FileOp::Read);
  EXPECT_EQ(seen[1].count, 4);
  EXPECT_EQ(seen[1].path, file);
  // Folders have no contents to open.
  EXPECT_EQ(platform::OpenFile(vol.Dir(), true, false, err), -1);
  EXPECT_EQ(err, EISDIR);
}

// A reader is never handed a pipe or a device, and never waits to learn
// that it was one: a FIFO without a writer, links to endless devices and a
// folder named like a page are refused at once, while a link to a regular
// file opens. Each open runs on its own thread so that a blocking one
// fails the test instead of hanging it.
TEST(FileIO, ReadersOpenOnlyRegularFiles) {
  ScratchVolume vol("SpecialVol");
  std::ofstream(vol.Posix("page.tif"), std::ios::binary) << "II*";
  ASSERT_EQ(mkfifo(vol.Posix("fifo.tif").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", vol.Posix("zero.tif"));
  fs::create_symlink("/dev/urandom", vol.Posix("urandom.tif"));
  fs::create_directory(vol.Posix("x.tif"));
  fs::create_symlink(vol.Posix("page.tif"), vol.Posix("link.tif"));
  const struct {
    const char* name;
    bool write;
    int err;
  } cases[] = {
      {"page.tif", false, 0},
      {"link.tif", false, 0},
      {"fifo.tif", false, platform::kNotRegularFile},
      {"fifo.tif", true, platform::kNotRegularFile},
      {"zero.tif", false, platform::kNotRegularFile},
      {"urandom.tif", false, platform::kNotRegularFile},
      {"x.tif", false, EISDIR},
  };
  for (const auto& c : cases) {
    auto opened = std::async(std::launch::async, [&] {
      int e = 0;
      const int fd = platform::OpenFile(vol.Posix(c.name), true, c.write, e);
      if (fd >= 0) {
        // Blocking again once open: a read of a regular file is a read.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << c.name;
        int ignored = 0;
        platform::CloseFile(fd, ignored);
      }
      return fd >= 0 ? 0 : e;
    });
    ASSERT_EQ(opened.wait_for(std::chrono::seconds(1)), std::future_status::ready) << c.name;
    EXPECT_EQ(opened.get(), c.err) << c.name;
  }
  EXPECT_EQ(platform::FileErrorText(platform::kNotRegularFile), "not a regular file");
  // Output written in place into a device stays possible.
  int err = 0;
  const int out = platform::OpenFile("/dev/null", false, true, err);
  EXPECT_GE(out, 0);
  if (out >= 0) platform::CloseFile(out, err);
}

// A program writing a file into a hot folder takes no lock: the file is seen
// as being written while any descriptor holds it open for writing, and no
// longer once the writer has closed it. Readers do not count. Where the
// lease cannot tell (another owner's file: EACCES; a network volume:
// EINVAL; a pipe, a missing file) the probe says so rather than "nobody":
// the caller then judges by the file's age. A pipe is never waited for.
TEST(FileIO, AFileOpenForWritingIsSeenUntilTheWriterClosesIt) {
  using platform::Writers;
  ScratchVolume vol("WritingVol");
  const std::string page = vol.Posix("page.tif");
  std::ofstream(page, std::ios::binary) << "II*";
  ASSERT_EQ(mkfifo(vol.Posix("fifo.tif").c_str(), 0600), 0);
  EXPECT_EQ(platform::ProbeWriters(page), Writers::kNone);
  const int reader = open(page.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(platform::ProbeWriters(page), Writers::kNone);
  {
    std::ofstream writer(page, std::ios::binary | std::ios::app);
    writer << "more";
    writer.flush();
    EXPECT_EQ(platform::ProbeWriters(page), Writers::kWriting);
  }
  EXPECT_EQ(platform::ProbeWriters(page), Writers::kNone);
  close(reader);
  for (const int refused : {EACCES, EINVAL}) {
    platform::SetFileHook([&](const platform::FileEvent& e) {
      return e.op == platform::FileOp::Lease && e.path == page ? refused : 0;
    });
    EXPECT_EQ(platform::ProbeWriters(page), Writers::kUnknown) << refused;
  }
  platform::SetFileHook({});
  auto fifo =
      std::async(std::launch::async, [&] { return platform::ProbeWriters(vol.Posix("fifo.tif")); });
  ASSERT_EQ(fifo.wait_for(std::chrono::seconds(1)), std::future_status::ready);
  EXPECT_EQ(fifo.get(), Writers::kUnknown);
  EXPECT_EQ(platform::ProbeWriters(vol.Posix("missing.tif")), Writers::kUnknown);
}

// The probe holds a read lease for an instant, and a writer opening the
// file in that instant makes the kernel signal the lease's holder (SIGIO,
// which would end the process). A writer opening and closing the file over
// and over while the probe looks must leave the probing process alive. The
// probe runs in a child process so that a fault fails the test alone. A file
// another program holds a write lease on (it has it open alone, a file
// server) cannot even be opened without waiting: it counts as being written.
TEST(FileIO, ProbingAFileAWriterKeepsOpeningIsHarmless) {
  ScratchVolume vol("LeaseVol");
  const std::string page = vol.Posix("page.tif");
  std::ofstream(page, std::ios::binary) << "II*";
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end) {
      const int fd = open(page.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
    _exit(0);
  }
  const pid_t prober = fork();
  ASSERT_GE(prober, 0);
  if (prober == 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end) (void)platform::ProbeWriters(page);
    _exit(0);
  }
  int proberStatus = 0, writerStatus = 0;
  ASSERT_EQ(waitpid(prober, &proberStatus, 0), prober);
  ASSERT_EQ(waitpid(writer, &writerStatus, 0), writer);
  EXPECT_TRUE(WIFEXITED(proberStatus)) << "the probe was ended by signal "
                                       << (WIFSIGNALED(proberStatus) ? WTERMSIG(proberStatus) : 0);
  EXPECT_TRUE(WIFEXITED(writerStatus));

  const int held = open(page.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  if (fcntl(held, F_SETLEASE, F_WRLCK) == 0) {
    EXPECT_EQ(platform::ProbeWriters(page), platform::Writers::kWriting);
    fcntl(held, F_SETLEASE, F_UNLCK);
  }
  close(held);
  EXPECT_EQ(platform::ProbeWriters(page), platform::Writers::kNone);
}

TEST(FileIO, WholeFilesLinksAndListings) {
  ScratchVolume vol("WholeVol");
  std::ofstream(vol.Posix("f"), std::ios::binary) << std::string(5000, 'a') << "end";
  fs::create_directory(vol.Posix("d"));
  fs::create_symlink(vol.Posix("f"), vol.Posix("link"));
  fs::create_directory_symlink(vol.Posix("d"), vol.Posix("dlink"));
  ASSERT_EQ(mkfifo(vol.Posix("fifo").c_str(), 0600), 0);

  std::string bytes;
  int err = 0;
  ASSERT_TRUE(platform::ReadWholeFile(vol.Posix("link"), 5003, bytes, err));
  EXPECT_EQ(bytes.size(), 5003u);
  EXPECT_EQ(bytes.substr(5000), "end");
  EXPECT_FALSE(platform::ReadWholeFile(vol.Posix("f"), 5002, bytes, err));
  EXPECT_EQ(err, EFBIG);
  EXPECT_TRUE(bytes.empty());
  const struct {
    const char* name;
    int err;
  } refused[] = {{"d", EISDIR}, {"fifo", platform::kNotRegularFile}, {"missing", ENOENT}};
  for (const auto& r : refused) {
    EXPECT_FALSE(platform::ReadWholeFile(vol.Posix(r.name), 1 << 20, bytes, err)) << r.name;
    EXPECT_EQ(err, r.err) << r.name;
  }
  // A failing read fails the whole.
  platform::SetFileHook(
      [](const platform::FileEvent& e) { return e.op == platform::FileOp::Read ? EIO : 0; });
  EXPECT_FALSE(platform::ReadWholeFile(vol.Posix("f"), 1 << 20, bytes, err));
  platform::SetFileHook({});
  EXPECT_EQ(err, EIO);

  EXPECT_TRUE(platform::IsSymbolicLink(vol.Posix("link")));
  EXPECT_TRUE(platform::IsSymbolicLink(vol.Posix("dlink")));
  EXPECT_FALSE(platform::IsSymbolicLink(vol.Posix("f")));
  EXPECT_FALSE(platform::IsSymbolicLink(vol.Posix("missing")));
  platform::FolderReader reader;
  ASSERT_TRUE(reader.Open(vol.Dir(), err));
  std::vector<platform::FolderEntry> entries;
  while (reader.ReadBatch(entries, 2, err) > 0) {
  }
  std::map<std::string, std::pair<bool, bool>> kinds;  // name -> folder, link
  for (const auto& e : entries) kinds[e.name] = {e.isFolder, e.isLink};
  EXPECT_EQ(kinds["f"], std::make_pair(false, false));
  EXPECT_EQ(kinds["d"], std::make_pair(true, false));
  EXPECT_EQ(kinds["link"], std::make_pair(false, true));
  EXPECT_EQ(kinds["dlink"], std::make_pair(true, true));
}

// One rule for the user's folders: absolute values from the environment,
// else the home folder's defaults.
TEST(AppFolder, UserFoldersFollowTheXdgRules) {
  const char* names[] = {"HOME", "XDG_DATA_HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* n : names) {
    const char* v = std::getenv(n);
    saved.push_back(v ? std::optional<std::string>(v) : std::nullopt);
  }
  const struct {
    const char* home;
    const char* xdg;
    const char* wantHome;  // null: the password database's
    const char* wantData;
  } cases[] = {{"/h/u", nullptr, "/h/u", "/h/u/.local/share"},
               {"/h/u/", "/x/data/", "/h/u", "/x/data"},
               {"/h/u", "relative", "/h/u", "/h/u/.local/share"},
               {"/", nullptr, "/", "/.local/share"}};
  for (const auto& c : cases) {
    setenv("HOME", c.home, 1);
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(platform::HomeDirectory(), c.wantHome) << c.home;
    EXPECT_EQ(platform::UserDataDirectory(), c.wantData) << c.home;
  }
  unsetenv("HOME");
  unsetenv("XDG_DATA_HOME");
  const std::string home = platform::HomeDirectory();
  EXPECT_EQ(home.front(), '/');
  EXPECT_EQ(platform::UserDataDirectory(), (home == "/" ? "" : home) + "/.local/share");
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i])
      setenv(names[i], saved[i]->c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

TEST(AppFolder, EnvironmentMovesTheWholeApplicationFolder) {
  ScratchVolume vol("AppVol");
  const std::string home = vol.Posix("moved");
  const char* saved = std::getenv("VIEWER_HOME");
  const std::string savedValue = saved ? saved : "";
  setenv("VIEWER_HOME", home.c_str(), 1);
  EXPECT_EQ(platform::ApplicationDirectory(), home);
  EXPECT_TRUE(fs::is_directory(home));  // created on first use
  EXPECT_EQ(platform::ResourceDirectory(), home);

  unsetenv("VIEWER_HOME");
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const std::string savedXdg = xdg ? xdg : "";
  setenv("XDG_DATA_HOME", vol.Posix("xdg").c_str(), 1);
  EXPECT_EQ(platform::ApplicationDirectory(), vol.Posix("xdg/viewer"));
  // Without the override, resources sit beside the executable (a build tree).
  EXPECT_EQ(platform::ResourceDirectory(), platform::ExecutableDirectory());
  if (xdg)
    setenv("XDG_DATA_HOME", savedXdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
  if (saved) setenv("VIEWER_HOME", savedValue.c_str(), 1);
}

TEST(Volumes, MoreVolumesComeFromTheEnvironment) {
  ScratchVolume scratch("Scratch");
  const std::string list =
      "Jobs=" + scratch.Dir() + ";Broken;Rel=relative;Bad:Name=/tmp;Hot=" + scratch.Dir() + "/hot";
  setenv("VIEWER_VOLUMES", list.c_str(), 1);
  platform::ResetVolumes();
  std::vector<std::string> names;
  for (const auto& v : platform::MountedVolumes()) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Root", "Jobs", "Hot"}));
  EXPECT_EQ(platform::HfsToPosix("jobs:x"), scratch.Posix("x"));
  unsetenv("VIEWER_VOLUMES");
  platform::ResetVolumes();
  EXPECT_EQ(platform::MountedVolumes().size(), 1u);
}

namespace {

// A file of `pages` pages, each filled with its number plus one.
std::string WritePages(const ScratchVolume& scratch, const char* name, int pages) {
  const std::string path = scratch.Posix(name);
  std::ofstream out(path, std::ios::binary);
  const auto page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (int p = 0; p < pages; ++p) out << std::string(page, static_cast<char>(p + 1));
  return path;
}

}  // namespace

// A file cut short under its mapping: the pages past the new end read as
// zeros and the mapping says it was cut, where the read would have killed
// the process; the pages still in the file read as before. A fault in a
// mapping nobody guards still kills.
TEST(FileMapping, AReadPastTheEndOfAFileCutShortReadsZerosAndMarksTheMapping) {
  ScratchVolume scratch("MapVol");
  const std::string path = WritePages(scratch, "cut", 4);
  const int64_t page = sysconf(_SC_PAGESIZE);
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  platform::FileMapping mapping, other;
  ASSERT_TRUE(mapping.Map(fd));
  ASSERT_TRUE(other.Map(fd));
  ASSERT_EQ(mapping.Size(), 4 * page);
  EXPECT_EQ(mapping.Data()[3 * page], 4);
  ASSERT_EQ(ftruncate(fd, 2 * page), 0);
  volatile const uint8_t* bytes = mapping.Data();
  EXPECT_EQ(bytes[page + 5], 2);
  EXPECT_FALSE(mapping.WasCut());
  EXPECT_EQ(bytes[3 * page + 7], 0);
  EXPECT_EQ(bytes[2 * page], 0);
  EXPECT_TRUE(mapping.WasCut());
  EXPECT_FALSE(other.WasCut());
  EXPECT_EQ(bytes[page], 2);
  // Moved, the mark goes with the mapping; a new mapping starts clear.
  platform::FileMapping moved = std::move(mapping);
  EXPECT_TRUE(moved.WasCut());
  EXPECT_FALSE(mapping.WasCut());
  ASSERT_TRUE(mapping.Map(fd));
  EXPECT_FALSE(mapping.WasCut());
  EXPECT_EQ(mapping.Size(), 2 * page);

  EXPECT_DEATH(
      {
        void* raw = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ, MAP_SHARED, fd, 0);
        if (raw == MAP_FAILED) std::abort();
        if (ftruncate(fd, 0) != 0) std::abort();
        volatile const uint8_t* unguarded = static_cast<const uint8_t*>(raw);
        std::printf("%d\n", unguarded[page]);
      },
      "");
  ::close(fd);
}

// Under a file-size limit (`ulimit -f`) a write past it fails with EFBIG,
// which the callers word, instead of SIGXFSZ ending the program; a program
// started through SpawnDetached gets the signal back at its default. The
// Viewer died of it at its first start under `ulimit -f 20` (status 153).
TEST(FileSizeLimit, AWritePastTheLimitFailsAndStartedProgramsGetTheSignalBack) {
  ScratchVolume vol("Limit");
  const std::string path = vol.Posix("big");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    platform::RefuseWritesPastTheSizeLimit();
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    const std::string bytes(8192, 'x');
    int err = 0;
    const int64_t first = platform::WriteAt(fd, bytes.data(), 4096, 0, err);
    const int64_t past = platform::WriteAt(fd, bytes.data(), 4096, 4096, err);
    _exit(first == 4096 && past < 0 && err == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "");
  EXPECT_EQ(WEXITSTATUS(status), 0);

  // This process ignores the signal now; a program it starts does not.
  platform::RefuseWritesPastTheSizeLimit();
  const std::string out = vol.Posix("ignored");
  std::string error;
  const std::optional<int> pid = platform::SpawnDetached(
      {.program = "/bin/sh",
       .arguments = {"-c", "grep SigIgn /proc/self/status > '" + out + ".tmp' && mv '" + out +
                               ".tmp' '" + out + "'"}},
      error);
  ASSERT_TRUE(pid.has_value()) << error;
  for (int i = 0; i < 6000 && platform::ChildRunning(*pid); ++i) platform::SleepTicks(1);
  std::ifstream in(out);
  std::string label, mask;
  ASSERT_TRUE(in >> label >> mask);
  const unsigned long long ignored = std::stoull(mask, nullptr, 16);
  EXPECT_EQ(ignored >> (SIGXFSZ - 1) & 1, 0u) << mask;
}
