// The remote-control socket: where it lives and who may reach it, frames
// reassembled however the bytes arrive, answers in request order, and what
// closes a connection.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "platform/log/Log.h"
#include "platform/remote/RemoteSocket.h"

namespace {

using platform::RemoteCommandCode;
using platform::RemoteFrame;
using platform::RemoteFrameReader;
using platform::RemoteListener;
using platform::RemoteOpenResult;

// Request bytes written by hand: command, little-endian length, record.
std::vector<uint8_t> Frame(const char (&command)[5], std::vector<uint8_t> record) {
  // The parameter type takes four-letter literals and nothing longer or shorter: the fifth char is
  // the terminating NUL, which is left out of the frame.
  std::vector<uint8_t> bytes(command, command + 4);
  const auto n = static_cast<uint32_t>(record.size());
  // Low byte first, so a record of 8 bytes gives the length bytes 08 00 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(n >> (8 * i)));
  bytes.insert(bytes.end(), record.begin(), record.end());
  return bytes;
}

// mkdtemp writes the final name over the X's, so it needs the string's own writable buffer. The
// folder it creates has mode 0700, which the tests depend on, as Open refuses a folder that others
// may enter.
std::string MakeTempFolder() {
  std::string pattern = ::testing::TempDir() + "remote-XXXXXX";
  EXPECT_NE(mkdtemp(pattern.data()), nullptr);
  return pattern;
}

// Gives a descriptor the caller must close, or -1. The kernel completes the connect once the
// connection is in the listener's queue, so a test may connect and write before anything calls
// Accept.
int ConnectTo(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address starts zeroed and at most one byte less than its size is copied, so the path stays
  // NUL-terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Serves a listener: accepts, reads and answers every frame with its
// sequence number plus 100, until `done` says so or two seconds pass.
struct Server {
  // Keeps a reference, so the listener must outlive the server. What was seen and opened is kept
  // between calls of Run, which lets a test serve in several steps.
  explicit Server(RemoteListener& l) : listener(l) {}
  RemoteListener& listener;
  std::vector<RemoteFrame> seen;
  // Ids stay here after their connection has closed. Run leaves them out of the poll once their
  // descriptor is negative, but still passes them to Receive.
  std::vector<uint64_t> open;

  // The condition is tested before each round, so one that already holds costs no wait. 200 rounds
  // of at most 10 ms make the two seconds. Running out of rounds is not reported, so the caller
  // has to check the outcome itself.
  template <class Done>
  void Run(Done done) {
    for (int round = 0; round < 200 && !done(); ++round) {
      // Built anew each round, because connections come and go between rounds.
      std::vector<pollfd> fds{{listener.ListenDescriptor(), POLLIN, 0}};
      for (uint64_t id : open)
        if (listener.Descriptor(id) >= 0) fds.push_back({listener.Descriptor(id), POLLIN, 0});
      // The result is not looked at: the poll just ends the pause early when something arrives.
      // Accept and Receive are called either way, so the loop relies on both returning when
      // nothing is waiting.
      poll(fds.data(), fds.size(), 10);
      // Accepting before receiving means bytes sent ahead of the accept are read in the same
      // round.
      for (uint64_t id : listener.Accept()) open.push_back(id);
      for (uint64_t id : open) {
        std::vector<RemoteFrame> frames;
        listener.Receive(id, frames);
        for (RemoteFrame& frame : frames) {
          // Sequence 0 is answered with 100 and sequence 1 with 101, so an answer tells which
          // request of its connection it belongs to.
          listener.Reply(id, frame.sequence, static_cast<int32_t>(100 + frame.sequence));
          seen.push_back(std::move(frame));
        }
      }
    }
  }
};

// The reads block, so call this once the answers have been sent or the peer has closed. When the
// stream ends or fails early, the answers complete so far are returned and a partial one is
// dropped.
std::vector<int32_t> ReadAnswers(int fd, size_t count) {
  std::vector<int32_t> answers;
  uint8_t bytes[4];
  while (answers.size() < count) {
    size_t got = 0;
    while (got < 4) {
      // A stream read may return fewer bytes than asked for, so the four bytes are gathered over
      // as many reads as it takes.
      const ssize_t n = read(fd, bytes + got, 4 - got);
      if (n <= 0) return answers;
      got += static_cast<size_t>(n);
    }
    // Low byte first: 64 00 00 00 in hex is 100. The top byte is made unsigned before the shift,
    // since a value of 0x80 or more moved up by 24 bits does not fit an int.
    answers.push_back(static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                           static_cast<uint32_t>(bytes[3]) << 24));
  }
  return answers;
}

}  // namespace

TEST(RemoteFrames, SplitAndJoinedWritesGiveTheSameFrames) {
  // With 8 bytes of header each, the frames take 16, 8 and 10 bytes, 34 in all.
  std::vector<uint8_t> stream = Frame("VERS", {255, 0, 0, 0, 6, 0, 0x57, 0x56});
  const std::vector<uint8_t> second = Frame("ALIV", {});
  const std::vector<uint8_t> third = Frame("quit", {0xDE, 0xAD});
  stream.insert(stream.end(), second.begin(), second.end());
  stream.insert(stream.end(), third.begin(), third.end());

  // One byte at a time splits every field. Three falls inside headers and across frame borders.
  // Eight delivers the first header without its record. The whole stream puts three frames into a
  // single Take.
  for (size_t piece : {size_t{1}, size_t{3}, size_t{8}, stream.size()}) {
    RemoteFrameReader reader;
    std::vector<RemoteFrame> frames;
    for (size_t at = 0; at < stream.size(); at += piece) {
      // The last piece may be shorter: 34 bytes in threes leave one byte over.
      const size_t n = std::min(piece, stream.size() - at);
      ASSERT_EQ(reader.Take(std::span(stream).subspan(at, n), frames),
                RemoteFrameReader::Status::kOk);
    }
    ASSERT_EQ(frames.size(), 3u) << piece;
    EXPECT_EQ(frames[0].command, RemoteCommandCode("VERS"));
    EXPECT_EQ(frames[0].record, (std::vector<uint8_t>{255, 0, 0, 0, 6, 0, 0x57, 0x56}));
    EXPECT_EQ(frames[1].command, RemoteCommandCode("ALIV"));
    EXPECT_TRUE(frames[1].record.empty());
    EXPECT_EQ(frames[2].command, RemoteCommandCode("quit"));
    // Numbering starts at 0 in each reader, so the third frame has sequence 2.
    EXPECT_EQ(frames[2].sequence, 2u);
  }
}

TEST(RemoteFrames, LengthAboveTheLimitIsRefusedFromItsHeader) {
  RemoteFrameReader reader;
  std::vector<RemoteFrame> frames;
  // The limit itself passes; one byte more fails as soon as the header is in.
  std::vector<uint8_t> header = {'O', 'P', 'T', 'N', 0x00, 0x00, 0x01, 0x00};
  // The length bytes 00 00 01 00 are 65536. The header is accepted, but no frame comes out while
  // its record is outstanding.
  EXPECT_EQ(reader.Take(header, frames), RemoteFrameReader::Status::kOk);
  RemoteFrameReader second;
  header = {'O', 'P', 'T', 'N', 0x01, 0x00, 0x01, 0x00};
  EXPECT_EQ(second.Take(header, frames), RemoteFrameReader::Status::kTooLong);
  // Read as a signed number this length would be -1 and pass a plain upper bound check; it has to
  // count as 4294967295. Each case uses its own reader, so an earlier header cannot influence it.
  header = {'O', 'P', 'T', 'N', 0xFF, 0xFF, 0xFF, 0xFF};
  RemoteFrameReader third;
  EXPECT_EQ(third.Take(header, frames), RemoteFrameReader::Status::kTooLong);
  EXPECT_TRUE(frames.empty());
}

TEST(RemoteSocket, PlaceIsPrivateAndASecondListenerFindsTheFirst) {
  const std::string folder = MakeTempFolder() + "/rc";  // made by the listener
  const std::string path = folder + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  struct stat info {};
  // lstat does not follow links, so this describes the entry itself and not something it points
  // to.
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(lstat(path.c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  RemoteListener second;
  // The path is held by a live listener, which must be reported apart from a plain failure.
  EXPECT_EQ(second.Open(path, error), RemoteOpenResult::kViewerRunning);
  listener.Close();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(RemoteSocket, StaleSocketIsReplacedButNothingElse) {
  const std::string folder = MakeTempFolder();
  const std::string path = folder + "/remote.sock";
  {
    // A socket nobody listens on: what a Viewer that died leaves behind.
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file, and closing the descriptor does not remove it, so the name
    // stays with nobody behind it.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  RemoteListener listener;
  std::string error;
  EXPECT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  // Closing takes the socket file away, which frees the name for the regular file written next.
  listener.Close();

  // The temporary stream is destroyed at the end of the statement, so the file is written and
  // closed before Open looks at it.
  std::ofstream(path) << "not a socket";
  EXPECT_EQ(listener.Open(path, error), RemoteOpenResult::kFailed);
  EXPECT_TRUE(std::filesystem::is_regular_file(path));

  // A folder others may enter, and a link to a private one, are refused.
  const std::string open = MakeTempFolder();
  chmod(open.c_str(), 0755);
  EXPECT_EQ(listener.Open(open + "/remote.sock", error), RemoteOpenResult::kFailed);
  const std::string link = folder + "/link";
  // The target is a fresh 0700 folder that would pass by itself, so the refusal must come from the
  // link.
  std::filesystem::create_directory_symlink(MakeTempFolder(), link);
  EXPECT_EQ(listener.Open(link + "/remote.sock", error), RemoteOpenResult::kFailed);
}

TEST(RemoteSocket, AnswersFollowRequestOrderOnEveryConnection) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;

  // One connection writes two frames at once, another one byte at a time.
  const int first = ConnectTo(path);
  // Connected after the first one, and so accepted after it; the fixed id further down depends on
  // this order.
  const int second = ConnectTo(path);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  std::vector<uint8_t> both = Frame("ALIV", {0xDE, 0xAD, 0xBE, 0xEF});
  const std::vector<uint8_t> vers = Frame("VERS", {255, 0, 0, 0, 6, 0, 0x57, 0x56});
  both.insert(both.end(), vers.begin(), vers.end());
  ASSERT_EQ(write(first, both.data(), both.size()), static_cast<ssize_t>(both.size()));
  Server server(listener);
  for (uint8_t byte : vers) {
    ASSERT_EQ(write(second, &byte, 1), 1);
    // Two frames seen means both from the first connection, as this one is still incomplete. Once
    // they are in, the remaining calls return at once, and the Run after the loop collects the
    // bytes written meanwhile.
    server.Run([&] { return server.seen.size() >= 2; });
  }
  server.Run([&] { return server.seen.size() == 3; });
  ASSERT_EQ(server.seen.size(), 3u);
  // Sequences are counted per connection: the first gets 100 and 101, and the second starts again
  // at 100.
  EXPECT_EQ(ReadAnswers(first, 2), (std::vector<int32_t>{100, 101}));
  EXPECT_EQ(ReadAnswers(second, 1), (std::vector<int32_t>{100}));

  // A later answer waits for the earlier one.
  const std::vector<uint8_t> two = [&] {
    std::vector<uint8_t> b = Frame("INIT", {});
    const std::vector<uint8_t> c = Frame("CMMT", {});
    b.insert(b.end(), c.begin(), c.end());
    return b;
  }();
  ASSERT_EQ(write(second, two.data(), two.size()), static_cast<ssize_t>(two.size()));
  // Relies on ids being handed out from 1 in the order of acceptance.
  const uint64_t id = 2;  // the second connection accepted
  std::vector<RemoteFrame> frames;
  // Receive is called directly and not through Server, so that nothing is answered yet. Frames add
  // up over the calls, for at most 100 pauses of 5 ms.
  for (int i = 0; i < 100 && frames.size() < 2; ++i) {
    // A poll without descriptors is simply a 5 ms sleep.
    poll(nullptr, 0, 5);
    listener.Receive(id, frames);
  }
  ASSERT_EQ(frames.size(), 2u);
  // Reply reports success although the answer cannot go out yet: the listener holds it until the
  // earlier request is answered.
  EXPECT_TRUE(listener.Reply(id, frames[1].sequence, 8));
  pollfd waiting{second, POLLIN, 0};
  EXPECT_EQ(poll(&waiting, 1, 50), 0);  // nothing yet
  EXPECT_TRUE(listener.Reply(id, frames[0].sequence, 0));
  // The 0 was given last but arrives first, followed by the held 8.
  EXPECT_EQ(ReadAnswers(second, 2), (std::vector<int32_t>{0, 8}));
  close(first);
  close(second);
}

TEST(RemoteSocket, SenderThatStopsWritingStillGetsItsAnswers) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  const int fd = ConnectTo(path);
  const std::vector<uint8_t> bytes = Frame("VWST", {0xDE, 0xAD, 0xBE, 0xEF});
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // Ends the sending direction alone: the listener reads end of stream after the request, while
  // this side can still receive.
  shutdown(fd, SHUT_WR);
  Server server(listener);
  // The count is also 0 before anything is accepted, so the seen frame is needed to keep Run from
  // stopping before it has begun.
  server.Run([&] { return !server.seen.empty() && listener.ConnectionCount() == 0; });
  EXPECT_EQ(server.seen.size(), 1u);
  // The answer stays readable in the socket after the listener has closed its end.
  EXPECT_EQ(ReadAnswers(fd, 1), (std::vector<int32_t>{100}));
  EXPECT_EQ(listener.ConnectionCount(), 0u);  // closed once answered
  close(fd);
}

TEST(RemoteSocket, OversizedFrameClosesOnlyItsConnection) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  const int bad = ConnectTo(path);
  // Announces 65537 bytes, one above the limit, and sends none of them.
  const uint8_t header[] = {'A', 'L', 'R', 'T', 0x01, 0x00, 0x01, 0x00};
  ASSERT_EQ(write(bad, header, sizeof header), 8);
  Server server(listener);
  // No frame will ever come out of this connection, so the log line serves as the sign that it was
  // handled.
  server.Run([&] { return !logged.empty(); });
  uint8_t byte = 0;
  EXPECT_EQ(read(bad, &byte, 1), 0);  // closed, nothing answered
  close(bad);

  const int good = ConnectTo(path);
  const std::vector<uint8_t> bytes = Frame("ALIV", {});
  ASSERT_EQ(write(good, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  // The same server carries on, with the closed id still in its list.
  server.Run([&] { return !server.seen.empty(); });
  EXPECT_EQ(ReadAnswers(good, 1), (std::vector<int32_t>{100}));
  close(good);
  // The handler refers to a local vector, so it is taken off before the vector goes out of scope.
  platform::SetLogHandler({});
  EXPECT_EQ(logged.size(), 1u);
}

TEST(RemoteSocket, PeerOfAnotherUserIsRefused) {
  // Changing to another user id takes root.
  if (geteuid() != 0) GTEST_SKIP() << "needs to run a peer as another user";
  const std::string folder = MakeTempFolder();
  const std::string path = folder + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  // Open the way on purpose, so that only the peer check stands between.
  chmod(folder.c_str(), 0711);
  chmod(path.c_str(), 0666);
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });

  // Forked once the listener is open, so the child can connect straight away. It leaves through
  // _exit in all its branches, so the destructors and exit handlers of the test program do not run
  // a second time there.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it. The exit
    // codes 3, 4 and 6 tell which step went wrong; 0 means the peer was turned away.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    const int fd = ConnectTo(path);
    if (fd < 0) _exit(4);
    const std::vector<uint8_t> bytes = Frame("ALIV", {});
    // The listener may have closed the connection before this write.
    if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) _exit(0);
    uint8_t answer[4];
    _exit(read(fd, answer, 4) <= 0 ? 0 : 6);  // closed without an answer
  }
  Server server(listener);
  server.Run([&] { return !logged.empty(); });
  int status = 0;
  // Reaps the child and makes its exit code available for the checks below.
  waitpid(child, &status, 0);
  platform::SetLogHandler({});
  EXPECT_TRUE(server.seen.empty());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(logged.size(), 1u);
}

TEST(RemoteSocket, ClientSendsAndSkipsTheAnswersOfPostedRequests) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  platform::RemoteClient client;
  ASSERT_TRUE(client.Connect(path, error)) << error;
  // Post does not wait for the answer, which will still arrive on this connection ahead of the
  // next one.
  ASSERT_TRUE(client.Post(RemoteCommandCode("QUIT"), std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));
  Server server(listener);
  std::optional<int32_t> answer;
  // Send blocks until its answer comes, and this thread has to run the server that gives it, so
  // the two need separate threads.
  std::thread sender(
      [&] { answer = client.Send(RemoteCommandCode("ALIV"), std::span<const uint8_t>{}); });
  server.Run([&] { return server.seen.size() == 2; });
  // The join also makes the sender's write to the answer visible here.
  sender.join();
  ASSERT_EQ(server.seen.size(), 2u);
  EXPECT_EQ(server.seen[0].command, RemoteCommandCode("QUIT"));
  EXPECT_EQ(server.seen[0].record.size(), 4u);
  // The posted request had sequence 0 and was answered 100. Getting 100 here would mean the client
  // had taken that answer for its own.
  EXPECT_EQ(answer, std::optional<int32_t>(101));
}

TEST(RemoteSocket, ClientGivesUpAtTheReplyDeadlineAndStartsAfresh) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  platform::RemoteClient client;
  ASSERT_TRUE(client.Connect(path, error)) << error;
  // Short, because the test waits it out in full.
  client.SetReplyDeadline(std::chrono::milliseconds(50));
  // Nobody serves the listener: the request is queued, never answered.
  EXPECT_EQ(client.Send(RemoteCommandCode("ALIV"), std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}),
            std::nullopt);
  EXPECT_EQ(client.LastFault(), platform::RemoteSendFault::kTimedOut);
  // A late answer must not be read as the next request's: the connection is gone.
  EXPECT_FALSE(client.IsConnected());
  // Posting without a connection fails, and the fault changes from the timeout to not sent.
  EXPECT_FALSE(client.Post(RemoteCommandCode("ALIV"), std::span<const uint8_t>{}));
  EXPECT_EQ(client.LastFault(), platform::RemoteSendFault::kNotSent);

  // A peer that closes is seen before the connection is reused.
  ASSERT_TRUE(client.Connect(path, error)) << error;
  // Closes whatever is waiting, which can include the connection given up above if it is still
  // queued.
  for (uint64_t id : listener.Accept()) listener.CloseConnection(id);
  EXPECT_TRUE(client.PeerClosed());
  EXPECT_FALSE(client.IsConnected());
}

namespace {

// Sets or clears environment variables for one scope.
class ScopedEnvironment {
 public:
  void Set(const char* name, const std::optional<std::string>& value) {
    const char* old = std::getenv(name);
    // The old value is copied, since setenv may invalidate the pointer from getenv. An unset
    // variable is saved as no value, which keeps it apart from an empty one.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnvironment() {
    // Newest first, so a variable set twice ends at its original value: with x saved first and
    // then 1, going backwards restores 1 and then x.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace

TEST(RemoteSocket, PlaceIsUnderTheRuntimeFolderElseTheViewersOwnNeverASharedName) {
  const std::string base = MakeTempFolder();
  const std::string runtime = base + "/run";
  const std::string openRuntime = base + "/open-run";
  const std::string home = base + "/home";
  // Longer than a socket address holds.
  const std::string deepHome = base + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
  const std::string temporary = base + "/tmp";
  // The home folders are left out on purpose: the listener has to create them itself.
  for (const std::string& folder : {runtime, openRuntime, temporary})
    std::filesystem::create_directories(folder);
  chmod(runtime.c_str(), 0700);
  chmod(openRuntime.c_str(), 0777);
  // Another user's folder, first, under the name a shared place would use.
  const std::string squatted = temporary + "/viewer-" + std::to_string(geteuid());
  mkdir(squatted.c_str(), 0777);
  // The umask can remove bits from the mode given to mkdir, so chmod sets it exactly.
  chmod(squatted.c_str(), 0777);
  // Giving a folder away takes root. For other users it stays their own, merely open to everybody.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(squatted.c_str(), 65534, 65534), 0);
  }

  struct Case {
    const char* what;
    // No value stands for the variable being unset.
    std::optional<std::string> runtime;
    std::string home;
    std::string expected;
  };
  const Case cases[] = {
      {"runtime folder", runtime, home, runtime + "/viewer/remote.sock"},
      {"runtime folder open to others", openRuntime, home, home + "/remote-control/remote.sock"},
      {"runtime folder missing", base + "/none", home, home + "/remote-control/remote.sock"},
      {"no runtime folder", std::nullopt, home, home + "/remote-control/remote.sock"},
      {"no runtime folder, deep home", std::nullopt, deepHome,
       deepHome + "/remote-control/remote.sock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared first in the loop body, so it is destroyed last: the old environment returns after
    // the client and listener are gone, and before the next case.
    ScopedEnvironment environment;
    // Cleared so that a value from the shell running the tests cannot decide the path.
    environment.Set("VIEWER_RC_SOCKET", std::nullopt);
    environment.Set("XDG_RUNTIME_DIR", c.runtime);
    environment.Set("VIEWER_HOME", c.home);
    // Points at the folder holding the squatted name, so falling back to the temporary folder
    // would show up in the checks.
    environment.Set("TMPDIR", temporary);
    const std::string path = platform::RemoteSocketPath();
    EXPECT_EQ(path, c.expected);
    // The Viewer listens there and a sender finds it by the same function.
    RemoteListener listener;
    std::string error;
    // The deep home adds 122 characters to the base before the socket's own name, while the
    // address holds 108 bytes on Linux. Listener and client must both reach the full path, not one
    // cut short.
    ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
    platform::RemoteClient client;
    ASSERT_TRUE(client.Connect(platform::RemoteSocketPath(), error)) << error;
    std::optional<int32_t> answer;
    std::thread sender(
        [&] { answer = client.Send(RemoteCommandCode("ALIV"), std::span<const uint8_t>{}); });
    Server server(listener);
    server.Run([&] { return !server.seen.empty(); });
    sender.join();
    EXPECT_EQ(answer, std::optional<int32_t>(100));
    struct stat info {};
    // Cutting at the last slash gives the folder that holds the socket.
    ASSERT_EQ(lstat(path.substr(0, path.rfind('/')).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    listener.Close();
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  // The squatted name was left alone.
  EXPECT_TRUE(std::filesystem::is_empty(squatted));
}

TEST(RemoteSocket, ConnectionsBeyondTheLimitAreClosedAtOnce) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  std::vector<std::string> logged;
  platform::SetLogHandler([&](const std::string& line) { logged.push_back(line); });
  std::vector<int> fds;
  size_t kept = 0;
  for (size_t i = 0; i < platform::kRemoteConnectionLimit + 5; ++i) {
    fds.push_back(ConnectTo(path));  // the backlog is short: taken one by one
    // Refused connections are not among the ids returned, so this counts the ones kept.
    kept += listener.Accept().size();
  }
  EXPECT_EQ(kept, platform::kRemoteConnectionLimit);
  EXPECT_EQ(listener.ConnectionCount(), platform::kRemoteConnectionLimit);
  for (size_t i = platform::kRemoteConnectionLimit; i < fds.size(); ++i) {
    uint8_t byte = 0;
    EXPECT_EQ(read(fds[i], &byte, 1), 0) << i;  // closed unanswered
  }
  EXPECT_EQ(logged.size(), 1u);  // one line for the run of refusals
  platform::SetLogHandler({});
  for (int fd : fds) close(fd);
}

TEST(RemoteSocket, AcceptStopsWhenNoDescriptorIsLeft) {
  const std::string path = MakeTempFolder() + "/remote.sock";
  RemoteListener listener;
  std::string error;
  ASSERT_EQ(listener.Open(path, error), RemoteOpenResult::kListening) << error;
  platform::SetLogHandler([](const std::string&) {});
  std::vector<int> peers;
  // Created while descriptors are still to be had; connecting them later needs no new ones.
  for (int i = 0; i < 4; ++i) peers.push_back(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  // The limit is one above the highest number allowed: with peers at 5 to 8 it becomes 9, and 8 is
  // the last usable descriptor.
  rlimit lowered = saved;
  // No descriptor free beyond those in use.
  lowered.rlim_cur = static_cast<rlim_t>(*std::max_element(peers.begin(), peers.end())) + 1;
  // open returns the lowest free number, so repeating it fills the holes under the limit. In the
  // same example a free 4 is taken and kept, and the next open gives 9, which is closed and ends
  // the loop.
  for (int fd = open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0;
       fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) {
    if (static_cast<rlim_t>(fd) >= lowered.rlim_cur) {
      close(fd);
      break;
    }
    peers.push_back(fd);  // fills the gaps below
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(connect(peers[static_cast<size_t>(i)], reinterpret_cast<sockaddr*>(&address),
                      sizeof address),
              0);
  // Connections are waiting, but accepting one needs a descriptor. Accept has to return
  // empty-handed instead of retrying forever.
  EXPECT_TRUE(listener.Accept().empty());
  EXPECT_TRUE(listener.AcceptStalled());
  setrlimit(RLIMIT_NOFILE, &saved);
  // The four connections stayed in the queue during the shortage, so none is lost once the limit
  // is back, and the stalled state clears.
  EXPECT_EQ(listener.Accept().size(), 4u);
  EXPECT_FALSE(listener.AcceptStalled());
  platform::SetLogHandler({});
  for (int fd : peers) close(fd);
}
