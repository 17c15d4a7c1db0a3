/*
 * These tests drive the code that talks to a RIP: its hold mode, its lock, the page setup query
 * and the program files kept for manual use. Each folder is made on a ScratchVolume, which gives
 * the same file a colon path for the code under test and a POSIX path for the checks. Message
 * boxes, the clock and reply sources are scripted objects; the boxes and the clock are made before
 * the call that needs them. Reply text passes through two steps, ReadPageSetupReply to check it
 * against its count and DecodePageSetupNames to turn it into names, and the query tests run both
 * behind a socket or a list file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileStream.h"
#include "foundation/FileUtils.h"
#include "inputs/RIPMode.h"
#include "inputs/RIPPrograms.h"
#include "platform/core/ProgramName.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tests/inputs/GhostscriptSupport.h"
#include "tests/inputs/InputFixtures.h"
#include "tools/rip-standin/Server.h"

namespace {

using platform::ScratchVolume;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadPosix(const std::string& posix) {
  std::ifstream in(posix, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RIPMode, HoldModeFollowsTheHoldFileAndAsksFirst) {
  ScratchVolume vol("HoldVol");
  const std::string folder = vol.Hfs("PGB:");
  ASSERT_TRUE(CreateFolder(folder.c_str()));
  EXPECT_EQ(CRIPMode::GetHoldMode(folder.c_str()), kNormalMode);
  {
    CScriptedMessageBoxes boxes;  // Cancel: nothing changes
    // The call returns the requested mode even though the question was declined, so only
    // GetHoldMode tells which mode the folder is really in.
    EXPECT_EQ(CRIPMode::SetHoldMode(folder.c_str(), kHoldMode), kHoldMode);
    EXPECT_EQ(CRIPMode::GetHoldMode(folder.c_str()), kNormalMode);
    EXPECT_EQ(
        boxes.questions,
        (std::vector<std::string>{"This is for Advanced Users only, do you wish to continue?"}));
  }
  CScriptedMessageBoxes boxes;
  // Enough for one answer at each of the four SetHoldMode calls below. A box without a queued
  // answer counts as declined, and the call would then change nothing.
  for (bool ok : {true, true, true, true}) boxes.QueueAnswer(ok);
  EXPECT_EQ(CRIPMode::SetHoldMode(folder.c_str(), kHoldMode), kHoldMode);
  EXPECT_TRUE(std::filesystem::exists(vol.Posix("PGB/TVDHold.txt")));
  EXPECT_EQ(CRIPMode::GetHoldMode(folder.c_str()), kHoldMode);
  // Asking for the mode already in force succeeds as well.
  EXPECT_EQ(CRIPMode::SetHoldMode(folder.c_str(), kHoldMode), kHoldMode);
  EXPECT_EQ(CRIPMode::SetHoldMode(folder.c_str(), kNormalMode), kNormalMode);
  EXPECT_EQ(CRIPMode::GetHoldMode(folder.c_str()), kNormalMode);
  // A folder where the file cannot be made: a file stands in its way.
  ASSERT_TRUE(CreateFile("HoldVol:Blocker"));
  // Here the user agrees but the file cannot be made, and that is reported as 0 rather than as the
  // requested mode.
  EXPECT_EQ(CRIPMode::SetHoldMode("HoldVol:Blocker:", kHoldMode), 0);
}

// A page buffer folder stored without its closing ":" is the folder: the
// hold file, the RIP's lock and the programs for manual use are made inside
// it, where "BareVol:PGB" and "TVDHold.txt" made "PGBTVDHold.txt" beside it.
TEST(RIPMode, TheRIPsFilesLieInsideAFolderStoredWithoutItsColon) {
  ScratchVolume vol("BareVol");
  ASSERT_TRUE(CreateFolder("BareVol:PGB:"));
  CScriptedMessageBoxes boxes;
  boxes.QueueAnswer(true);
  EXPECT_EQ(CRIPMode::SetHoldMode("BareVol:PGB", kHoldMode), kHoldMode);
  EXPECT_EQ(CRIPMode::GetHoldMode("BareVol:PGB"), kHoldMode);
  {
    // The lock ends with this block but its file does not: TVDHold.lck is still expected in the
    // folder at the end of the test.
    CFileStream lock;
    EXPECT_TRUE(CRIPMode::LockRIP("BareVol:PGB", lock));
  }
  EXPECT_TRUE(AppendProgramForManualUse("BareVol:PGB", kManualOutputFile, "p "));
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(vol.Posix("")))
    beside.push_back(e.path().filename());
  // The whole listing is compared, so a stray file of any name beside the folder fails the test.
  EXPECT_EQ(beside, std::vector<std::string>{"PGB"});
  for (const char* file : {"TVDHold.txt", "TVDHold.lck", "TVDOutput.ps"})
    EXPECT_TRUE(std::filesystem::exists(vol.Posix(std::string("PGB/") + file))) << file;
}

// The clock moves 50 ticks on every turn of the event loop.
class TickingBoxes : public CScriptedMessageBoxes {
 public:
  explicit TickingBoxes(CTickingCoreHelper& core) : core_(core) {}
  bool AskYesNo(const char* question) override {
    // The time is noted before the base class answers, so it is the moment the question came up.
    askedAt.push_back(core_.Now());
    return CScriptedMessageBoxes::AskYesNo(question);
  }
  std::vector<uint64_t> askedAt;

 private:
  // Held by reference, so the clock has to be declared before the boxes and outlive them.
  CTickingCoreHelper& core_;
};

TEST(RIPMode, AnotherViewerHoldingTheLockMakesItAskAfter600Ticks) {
  ScratchVolume vol("LockVol");
  ASSERT_TRUE(CreateFolder("LockVol:PGB:"));
  ASSERT_TRUE(CreateFile("LockVol:PGB:TVDHold.lck"));
  auto other = std::make_unique<HeldElsewhere>("LockVol:PGB:TVDHold.lck");
  ASSERT_TRUE(other->Held());
  {
    CTickingCoreHelper core(50);
    TickingBoxes boxes(core);
    // One yes for two questions: the first leads to another wait, the second finds the queue
    // empty, counts as no and makes LockRIP give up.
    boxes.QueueAnswer(true);
    CFileStream stream;
    const uint64_t start = core.Now();
    EXPECT_FALSE(CRIPMode::LockRIP("LockVol:PGB:", stream));
    EXPECT_FALSE(stream.IsOpen());
    // At 50 ticks a turn the clock reaches 600 after 12 turns, and the question comes on the next
    // one, at 650. The yes starts a full new wait, so the second question comes at 650 + 650 =
    // 1300.
    EXPECT_EQ(boxes.askedAt, (std::vector<uint64_t>{start + 650, start + 1300}));
    const std::string question = std::string("Another user of ") + GetProgramName() +
                                 " is currently using the RIP. Do you want to re-try?";
    EXPECT_EQ(boxes.questions, (std::vector<std::string>{question, question}));
  }
  other.reset();

  // No answer is queued: with the other holder gone, the lock must be had without a question.
  CScriptedMessageBoxes boxes;
  CFileStream stream;
  EXPECT_TRUE(CRIPMode::LockRIP("LockVol:PGB:", stream));
  EXPECT_TRUE(boxes.questions.empty());
}

// A source that hands out scripted pieces, then the end (0); a piece of
// "!" is a failed read.
struct ScriptedSource {
  std::vector<std::string> pieces;
  size_t next = 0;
  int reads = 0;
  int32_t operator()(char* buffer, int32_t n) {
    ++reads;
    if (next >= pieces.size()) return 0;
    // A reference, because the piece is shortened in place as it is handed out.
    std::string& piece = pieces[next];
    // The position does not move on, so each later read fails too.
    if (piece == "!") return -1;
    // One call never joins two pieces, which lets a case split a reply at a chosen byte. A piece
    // longer than n is spread over several calls.
    const auto take = std::min<size_t>(piece.size(), static_cast<size_t>(n));
    std::copy_n(piece.data(), take, buffer);
    piece.erase(0, take);
    // An empty piece returns 0 as well, which a reader takes for the end.
    if (piece.empty()) ++next;
    return static_cast<int32_t>(take);
  }
};

TEST(RIPMode, PageSetupRepliesAreReadUpToTheirCount) {
  const std::string twelve = [] {
    std::string names;
    // The digit wraps after ten names: <40> to <49> decode to "@" and "A" to "I", then <40> and
    // <41> give "@" and "A" again.
    for (int i = 0; i < 12; ++i) names += "<4" + std::to_string(i % 10) + ">";
    return names;
  }();
  // kNoReply is for a source that ends or fails before its first byte. Once something has arrived,
  // a malformed count or one that does not match the names is kBad: "2\n<41>" announces two names
  // and brings one.
  const struct {
    std::vector<std::string> pieces;
    PageSetupReply result;
    std::vector<std::string> names;
  } cases[] = {
      {{"0\n"}, PageSetupReply::kGood, {}},
      {{"0"}, PageSetupReply::kGood, {}},
      {{"2\n<41>", " <4243>"}, PageSetupReply::kGood, {"A", "BC"}},
      // The count arrives in pieces and is read to its delimiter.
      {{"1", "2\n", twelve},
       PageSetupReply::kGood,
       {"@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "@", "A"}},
      // A reply complete before the source ends is not read further (the
      // failed read after it is never made).
      {{"1\n<41>", "!"}, PageSetupReply::kGood, {"A"}},
      {{"2\n<41><42><43>"}, PageSetupReply::kBad, {}},
      {{"2\n<41>"}, PageSetupReply::kBad, {}},
      {{"2\n<41>", "!"}, PageSetupReply::kBad, {}},
      {{"2147483648\n"}, PageSetupReply::kBad, {}},
      {{"4097\n"}, PageSetupReply::kBad, {}},
      {{"-1\n"}, PageSetupReply::kBad, {}},
      {{"x\n"}, PageSetupReply::kBad, {}},
      {{"00000000000000000000000000000000001\n"}, PageSetupReply::kBad, {}},
      {{}, PageSetupReply::kNoReply, {}},
      {{"!"}, PageSetupReply::kNoReply, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pieces.empty() ? "(nothing)" : c.pieces[0]);
    ScriptedSource source{c.pieces};
    // A marker that shows the caller's text is replaced only by a good reply.
    std::string text = "unchanged";
    // std::ref passes this very object, whose pieces are used up as it is read.
    ASSERT_EQ(ReadPageSetupReply(std::ref(source), text), c.result);
    if (c.result == PageSetupReply::kGood)
      EXPECT_EQ(DecodePageSetupNames(text), c.names);
    else
      EXPECT_EQ(text, "unchanged");
  }
}

TEST(RIPMode, NamesOf128BytesOrMoreAreLeftOut) {
  const auto hex = [](size_t n) {
    std::string out = "<";
    for (size_t i = 0; i < n; ++i) out += "41";
    return out + ">";
  };
  // The name of 127 bytes is kept, those of 128 and 255 are dropped, and decoding goes on to the
  // "B" behind them.
  EXPECT_EQ(DecodePageSetupNames(hex(127) + hex(128) + hex(255) + "<42>"),
            (std::vector<std::string>{std::string(127, 'A'), "B"}));
  // A name of 255 bytes fits the reply's room.
  ScriptedSource source{{"1\n" + hex(255)}};
  std::string text;
  // The reply is good although decoding would drop its only name: the length limit belongs to
  // DecodePageSetupNames, not to the count check.
  EXPECT_EQ(ReadPageSetupReply(std::ref(source), text), PageSetupReply::kGood);
}

struct QueryResult {
  bool ok = false;
  std::vector<std::string> names;
  std::vector<std::string> warnings;
  int turns = 0;
};

// Waits that run out (a close the RIP never answers, a reply that never
// comes) are passed quickly with more ticks per turn.
QueryResult QueryStandIn(ripstandin::Options options, uint64_t ticksPerTurn = 1) {
  QueryResult out;
  CTickingCoreHelper core(ticksPerTurn);
  CScriptedMessageBoxes boxes;
  ripstandin::Server rip(std::move(options));
  if (!rip.Start()) return out;
  std::string text;
  out.ok = QueryPageSetups({.host = "127.0.0.2", .port = rip.Port(), .folder = ""}, false, text);
  if (out.ok) out.names = DecodePageSetupNames(text);
  out.warnings = boxes.warnings;
  out.turns = core.turns;
  return out;
}

TEST(RIPMode, QueryAgainstTheStandInRIP) {
  const std::string long128(128, 'L');
  ripstandin::Options normal;
  normal.pageSetups = {"Proof A4", long128, "Plate (2)"};
  QueryResult r = QueryStandIn(normal);
  EXPECT_TRUE(r.ok);
  // Three setups were sent and counted; the one of 128 bytes is lost only in decoding.
  EXPECT_EQ(r.names, (std::vector<std::string>{"Proof A4", "Plate (2)"}));

  ripstandin::Options empty;
  r = QueryStandIn(empty);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.names.empty());

  // A RIP that keeps the link open after a complete reply: the reply is
  // taken at once (the close then runs out of time, which does not matter).
  ripstandin::Options open = normal;
  open.behaviour = ripstandin::Behaviour::kNeverClose;
  r = QueryStandIn(open, 30);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.names.size(), 2u);

  ripstandin::Options bytewise = normal;
  bytewise.oneByteSegments = true;
  // Nine "S" are added to the three setups, so the count has two digits and its "1" and "2" arrive
  // in separate segments.
  bytewise.pageSetups.resize(12, "S");
  r = QueryStandIn(bytewise);
  EXPECT_TRUE(r.ok);
  // Twelve names less the one of 128 bytes.
  EXPECT_EQ(r.names.size(), 11u);

  ripstandin::Options tooMany = normal;
  // Three names follow a count of 2, and the surplus one spoils the whole reply.
  tooMany.announcedCount = 2;
  EXPECT_FALSE(QueryStandIn(tooMany).ok);

  ripstandin::Options huge = normal;
  // 2147483648, one more than a signed 32-bit integer can hold.
  huge.announcedCount = int64_t{1} << 31;
  EXPECT_FALSE(QueryStandIn(huge).ok);

  ripstandin::Options silent = normal;
  silent.behaviour = ripstandin::Behaviour::kSilent;
  r = QueryStandIn(silent, 30);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"Could not Refresh Page Setups; RIP not Idle"}));
}

TEST(RIPMode, ManualListWhenTheRIPCannotBeReached) {
  ScratchVolume vol("SetupVol");
  ASSERT_TRUE(CreateFolder("SetupVol:PGB:"));
  // Nothing is expected to listen on port 1, so the connection fails and the question about a
  // manual refresh comes up.
  const SPageSetupSource source{.host = "127.0.0.2", .port = 1, .folder = "SetupVol:PGB:"};
  CTickingCoreHelper core(1);
  {
    CScriptedMessageBoxes boxes;  // No: no manual list
    std::string text;
    EXPECT_FALSE(QueryPageSetups(source, true, text));
    ASSERT_EQ(boxes.questions.size(), 1u);
    EXPECT_EQ(boxes.questions[0],
              "Error in Refreshing Page Setups.\rRIP can't be found on the network:\r  "
              "'127.0.0.2'\rDo you want to Refresh the Page Setups manually?");
  }
  {
    CScriptedMessageBoxes boxes;
    boxes.QueueAnswer(true);
    std::string text;
    EXPECT_FALSE(QueryPageSetups(source, true, text));
    ASSERT_EQ(boxes.warnings.size(), 2u);
    // Agreeing leads on to the list file, which has not been written yet; the message names both
    // the file and its folder.
    EXPECT_EQ(boxes.warnings[1],
              "Error in Refreshing Page Setups.\r'TVDPageSetups.txt' can't be found in:\r  "
              "'SetupVol:PGB:'");
  }
  // The temporary stream closes at the end of the statement, so the list is complete on disk
  // before the query reads it. The hex spells "Proof" and "Plate".
  std::ofstream(vol.Posix("PGB/TVDPageSetups.txt")) << "2\n<50726f6f66>\n<506c617465>\n";
  CScriptedMessageBoxes boxes;
  boxes.QueueAnswer(true);
  std::string text;
  ASSERT_TRUE(QueryPageSetups(source, true, text));
  EXPECT_EQ(DecodePageSetupNames(text), (std::vector<std::string>{"Proof", "Plate"}));
  // A list that was taken over is deleted.
  EXPECT_FALSE(std::filesystem::exists(vol.Posix("PGB/TVDPageSetups.txt")));
  // A list that disagrees with its count stays for the operator to see.
  std::ofstream(vol.Posix("PGB/TVDPageSetups.txt")) << "3\n<41>";
  EXPECT_FALSE(ReadPageSetupsFile(source, false, text));
  EXPECT_TRUE(std::filesystem::exists(vol.Posix("PGB/TVDPageSetups.txt")));
}

TEST(RIPMode, GhostscriptRepliesDecodeToTheNamesItWasGiven) {
  // The real query after the stub prolog, with setups of awkward bytes.
  std::string program =
      "/StubSetups [ (Proof \\(A4\\)) (Tab\\there) (back\\\\slash) (caf\\351) ] def ";
  program += kPageSetupQuery;
  const std::string answer = RunInGhostscript(program);
  ScriptedSource source{{answer}};
  std::string text;
  ASSERT_EQ(ReadPageSetupReply(std::ref(source), text), PageSetupReply::kGood) << answer;
  // PostScript's octal \351 is 3*64 + 5*8 + 1 = 233, the byte 0xe9; the escaped parentheses, tab
  // and backslash must come back as single bytes too.
  EXPECT_EQ(DecodePageSetupNames(text),
            (std::vector<std::string>{"Proof (A4)", "Tab\there", "back\\slash", "caf\xe9"}));
}

TEST(RIPMode, ProgramsForManualUseAreAppendedWithTheTrailer) {
  ScratchVolume vol("ManualVol");
  ASSERT_TRUE(CreateFolder("ManualVol:PGB:"));
  ASSERT_TRUE(AppendProgramForManualUse("ManualVol:PGB:", kManualOutputFile, "first "));
  ASSERT_TRUE(AppendProgramForManualUse("ManualVol:PGB:", kManualOutputFile, "second "));
  const std::string trailer(kStoredProgramTrailer);
  // The trailer follows each program, not just the last, and the second call keeps what the first
  // one wrote.
  EXPECT_EQ(ReadPosix(vol.Posix("PGB/TVDOutput.ps")), "first " + trailer + "second " + trailer);
  ASSERT_TRUE(CreateFile("ManualVol:Blocker"));
  // Blocker is a file, so no program file can be made inside it, and the call returns false.
  EXPECT_FALSE(AppendProgramForManualUse("ManualVol:Blocker:", kManualDeleteFile, "p"));
}

}  // namespace
