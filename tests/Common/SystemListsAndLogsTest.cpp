// The server's numbered text lists and the system logs.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Search/WordSearch.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLogs/SystemLogs.h"

namespace {

using MaybeText = std::optional<std::string>;

// Runs tables of small cases, each on an object built fresh for it, so no case sees what another
// left behind. The list cases act first and check afterwards through separate functions, while the
// log cases do both in one. Two helpers serve the log cases: one builds entries to post, the other
// reads a log back as its sequence of entry numbers. The process-wide lists and the registry's
// database outlive a single test, so the tests that touch them release them at the end.
TEST(SystemLists, NumberingReadingAndJoining) {
  struct Case {
    const char* what;
    std::function<void(CSystemLists&)> act;
    std::function<void(CSystemLists&)> check;
  };
  const std::vector<Case> cases = {
      {"a fresh object has seven empty lists", [](CSystemLists&) {},
       [](CSystemLists& l) {
         EXPECT_EQ(l.ListCount(), 7u);
         EXPECT_EQ(l.GetString(1, 1), std::nullopt);
         // Lists count from 1, so with seven lists both 8 and 0 are out of range. They give no
         // value, as a missing text in list 1 does, not an empty string.
         EXPECT_EQ(l.GetString(8, 1), std::nullopt);
         EXPECT_EQ(l.GetString(0, 1), std::nullopt);
         EXPECT_EQ(l.GetJoinedText(8), std::nullopt);
         EXPECT_EQ(l.GetJoinedText(0), std::nullopt);
       }},
      {"list 0 makes list 8, which then takes more",
       [](CSystemLists& l) {
         // The return value is the number of the list that took the text: 0 asks for a new one,
         // and after seven lists that is 8.
         EXPECT_EQ(l.AddString("x", 0), 8u);
         EXPECT_EQ(l.AddString("y", 8), 8u);
       },
       [](CSystemLists& l) {
         EXPECT_EQ(l.GetString(8, 1), MaybeText("x"));
         EXPECT_EQ(l.GetString(8, 2), MaybeText("y"));
         EXPECT_EQ(l.GetString(8, 3), std::nullopt);
       }},
      {"a number beyond the next list number makes the next list each time",
       [](CSystemLists& l) {
         // The 12 is not kept as a number. The first call makes list 8; 12 is still beyond the
         // next number, 9, so the second call makes list 9 and not a second text in list 8.
         EXPECT_EQ(l.AddString("x", 12), 8u);
         EXPECT_EQ(l.AddString("y", 12), 9u);
       },
       [](CSystemLists& l) {
         EXPECT_EQ(l.GetString(8, 1), MaybeText("x"));
         EXPECT_EQ(l.GetString(9, 1), MaybeText("y"));
         EXPECT_EQ(l.ListCount(), 9u);
       }},
      {"clearing and refilling the tool bar link",
       [](CSystemLists& l) {
         l.AddString("Old", 4);
         // Without the clear, "Old" would stay as text 1 and "Help" would become text 2.
         l.ClearList(4);
         l.AddString("Help", 4);
         l.AddString("web/help.html", 4);
       },
       [](CSystemLists& l) {
         EXPECT_EQ(l.GetString(4, 1), MaybeText("Help"));
         EXPECT_EQ(l.GetString(4, 2), MaybeText("web/help.html"));
       }},
      {"clearing a list that does not exist changes nothing",
       [](CSystemLists& l) { l.ClearList(9); },
       [](CSystemLists& l) { EXPECT_EQ(l.ListCount(), 7u); }},
      {"joined texts", [](CSystemLists& l) { l.AddString("A", 2), l.AddString("BC", 2); },
       [](CSystemLists& l) {
         // A NUL follows each text and two more close the whole: 2 + 3 + 2 = 7 bytes, and an empty
         // list gives just the closing two. The lengths are passed because a string built from the
         // bare literal would stop at its first NUL.
         EXPECT_EQ(l.GetJoinedText(2), MaybeText(std::string("A\0BC\0\0\0", 7)));
         EXPECT_EQ(l.GetJoinedText(3), MaybeText(std::string("\0\0", 2)));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSystemLists lists;
    c.act(lists);
    c.check(lists);
  }
  // The process's lists are made once and can be released.
  EXPECT_EQ(&CSystemLists::Instance(), &CSystemLists::Instance());
  CSystemLists::Instance().AddString("kept", 1);
  EXPECT_EQ(CSystemLists::Instance().GetString(1, 1), MaybeText("kept"));
  CSystemLists::Release();
  // The released lists are gone with their texts, and this call builds new ones, which the last
  // line releases again.
  EXPECT_EQ(CSystemLists::Instance().GetString(1, 1), std::nullopt);
  CSystemLists::Release();
}

// Number 0 leaves the numbering to the log that receives the entry; any other number is one the
// server has given.
std::unique_ptr<CSystemLogEntry> Entry(const char* text, uint32_t log, uint32_t number = 0,
                                       uint32_t type = 1) {
  auto e = std::make_unique<CSystemLogEntry>();
  e->Set(text, 1000, log, 0, type);
  e->SetEntryNumber(number);
  return e;
}

// Reads by position, so comparing the result checks the order of the entries as well as their
// numbers.
std::vector<uint32_t> Numbers(const CSystemLog& log) {
  std::vector<uint32_t> out;
  for (int i = 0; i < log.Count(); ++i) out.push_back(log.GetLogEntryAt(i)->EntryNumber());
  return out;
}

TEST(SystemLogs, FilingNumberingPruningAndRemoving) {
  struct Case {
    const char* what;
    std::function<void(CSystemLogsDB&)> run;
  };
  const std::vector<Case> cases = {
      {"a fresh database holds log 0; an entry for log 7 makes log 7 with entry 1",
       [](CSystemLogsDB& db) {
         ASSERT_EQ(db.GetLogList().size(), 1u);
         EXPECT_NE(db.FindLog(0), nullptr);
         EXPECT_EQ(db.PostLogEntry(Entry("Started", 7), 0), 0);
         // A failed ASSERT leaves only this lambda, which protects the dereferences below while
         // the remaining cases still run.
         ASSERT_NE(db.FindLog(7), nullptr);
         EXPECT_EQ(Numbers(*db.FindLog(7)), (std::vector<uint32_t>{1}));
         EXPECT_EQ(db.FindLog(7)->GetLogEntryAt(0)->LogId(), 7u);
       }},
      {"numbered by the log, and a server number replaces its entry",
       [](CSystemLogsDB& db) {
         db.PostLogEntry(Entry("one", 3), 0);
         db.PostLogEntry(Entry("two", 3), 0);
         // Number 2 is already held by "two", so this entry takes its place and the count stays at
         // two.
         db.PostLogEntry(Entry("second again", 3, 2), 0);
         const CSystemLog& log = *db.FindLog(3);
         EXPECT_EQ(Numbers(log), (std::vector<uint32_t>{1, 2}));
         EXPECT_STREQ(log.FindLogEntry(2)->Text(), "second again");
       }},
      {"a status message is no entry",
       [](CSystemLogsDB& db) {
         db.SetLogStatusMessage("Idle", 0);
         // Type 2 replaces the status "Idle" and gives back null, since no entry is made.
         EXPECT_EQ(db.CreateLogEntry("Busy", 0, 0, 0, 2), nullptr);
         EXPECT_EQ(db.GetDefaultLog().Count(), 0);
         EXPECT_EQ(db.GetDefaultLog().StatusMessage(), "Busy");
       }},
      {"the 1025th entry drops the oldest",
       [](CSystemLogsDB& db) {
         for (int i = 0; i < 1025; ++i) db.CreateLogEntry("line", 0, 0, 0, 1);
         const CSystemLog& log = db.GetDefaultLog();
         EXPECT_EQ(log.Count(), 1024);
         // Numbers 1 to 1025 were given out and 1 was dropped. The others keep their numbers, so
         // position and number now differ by two.
         EXPECT_EQ(log.GetLogEntryAt(0)->EntryNumber(), 2u);
         EXPECT_EQ(log.GetLogEntryAt(1023)->EntryNumber(), 1025u);
       }},
      {"missing logs and entries",
       [](CSystemLogsDB& db) {
         EXPECT_EQ(db.RemoveLog(5), qoerr::kInvalidArgument);
         EXPECT_EQ(db.GetLogList().size(), 1u);
         EXPECT_EQ(db.PostLogEntry(nullptr, 0), qoerr::kInvalidArgument);
         EXPECT_EQ(db.AddLog(nullptr, false), qoerr::kInvalidArgument);
         // Log 0 already exists: with false a second one is refused, with true it is accepted and
         // the list still holds one log.
         EXPECT_EQ(db.AddLog(std::make_unique<CSystemLog>(0), false), qoerr::kInvalidArgument);
         EXPECT_EQ(db.AddLog(std::make_unique<CSystemLog>(0), true), 0);
         EXPECT_EQ(db.GetLogList().size(), 1u);
         EXPECT_EQ(db.GetDefaultLog().RemoveLogEntry(9), qoerr::kInvalidArgument);
       }},
      {"texts keep 255 bytes",
       [](CSystemLogsDB& db) {
         const std::string longText(300, 'w');
         const CSystemLogEntry* e = db.CreateLogEntry(longText.c_str(), 0, 0, 0, 1);
         ASSERT_NE(e, nullptr);
         EXPECT_EQ(std::string(e->Text()), longText.substr(0, 255));
         EXPECT_NE(e->Time(), 0u);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSystemLogsDB db;
    c.run(db);
  }
}

TEST(SystemLogs, WordSearch) {
  CSystemLogsDB db;
  for (const char* text : {"Warning: Disk is Full", "disk error", "Queue full on disk 2"})
    db.CreateLogEntry(text, 0, 0, 0, 1);
  CSystemLog& log = db.GetDefaultLog();
  auto all = [&](const char* words) {
    std::vector<std::string> found;
    CSystemLog::Position at = log.End();
    // This call hands over the words and finds nothing from the end position. The calls with null
    // then go on with the same words, from the first entry onwards.
    EXPECT_EQ(log.SearchLogEntries(at, words), nullptr);
    while (const CSystemLogEntry* e = log.SearchLogEntries(at, nullptr)) found.push_back(e->Text());
    return found;
  };
  using Found = std::vector<std::string>;
  // Every word must occur, in any order and any case; "disk error" lacks "full".
  EXPECT_EQ(all("disk full"), (Found{"Warning: Disk is Full", "Queue full on disk 2"}));
  EXPECT_EQ(all("DISK  error"), (Found{"disk error"}));  // an empty piece is always found
  EXPECT_EQ(all("").size(), 3u);
  EXPECT_TRUE(all("paper").empty());
  EXPECT_TRUE(ContainsWords("anything", SearchWords(" ")));
}

TEST(SystemLogs, TheRegistryBuildsAndOwnsTheProcessDatabase) {
  CDbPointers& registry = CDbPointers::Instance();
  CSystemLogsDB* db = registry.GetSystemLogsDB();
  ASSERT_NE(db, nullptr);
  EXPECT_EQ(registry.GetSystemLogsDB(), db);
  EXPECT_NE(db->FindLog(0), nullptr);
  // The registry owns the database, so the test never deletes db and must not use it after this
  // call.
  registry.ReleaseSystemLogsDB();
}

}  // namespace
