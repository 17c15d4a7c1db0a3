// Ink data: thousandths, the entries and their numbering, locks, the wire
// block of requests 24 and 26 and messages 57 and 59, and the adjustment set
// list with its locks, against a loopback server.

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Ink/InkBlock.h"
#include "Common/Messages/DbPointers.h"
#include "tests/Common/LoopbackPeer.h"
#include "tests/support/ClientMessageLog.h"
#include "tools/everore-standin/Codec.h"

using rpc::Get32;

namespace {

InkSpec Spot(const std::string& name) {
  InkSpec s;
  s.name = name;
  s.inkColorType = 0;
  s.useProcessColor = 0;
  s.angle = "C";
  s.remapToId = 0;
  s.color3Type = 7;
  s.originalColorType = 2;
  s.color3[0] = 0.25f;
  s.originalColor[1] = 1.0f;
  s.adjusted = 1;
  s.adjustedColorType = 3;
  s.adjustedColor[3] = 0.5f;
  s.adjustedSpotColorMix = 0.75f;
  return s;
}

}  // namespace

TEST(InkData, ThousandthsRoundAndSaturate) {
  struct Case {
    float value;
    int32_t stored;
  } cases[] = {
      {0.0005f, 1},
      {-0.0015f, -1},
      {0.25f, 250},
      {1.0f, 1000},
      {0.0f, 0},
      {-1.0f, -999},  // -1000 + 0.5 truncated toward zero
      {1e30f, std::numeric_limits<int32_t>::max()},
      {-1e30f, std::numeric_limits<int32_t>::min()},
      {std::numeric_limits<float>::infinity(), std::numeric_limits<int32_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(ToThousandths(c.value), c.stored) << c.value;
  EXPECT_FLOAT_EQ(FromThousandths(ToThousandths(0.0005f)), 0.001f);
}

TEST(InkData, EntriesLocksAndAssignment) {
  CInkData ink(42);
  EXPECT_FALSE(ink.HasSpotInk());
  for (int type = 1; type <= 4; ++type) {
    InkSpec process;
    process.name = "P" + std::to_string(type);
    process.inkColorType = type;
    process.useProcessColor = 0;
    EXPECT_EQ(ink.AddInk(process)->useProcessColor, 1);  // whatever was passed
  }
  EXPECT_FALSE(ink.HasSpotInk());
  InkSpec spot = Spot(std::string(70, 'n'));
  spot.angle = "123456789";
  const CInkEntry* e = ink.AddInk(spot);
  EXPECT_TRUE(ink.HasSpotInk());
  EXPECT_EQ(e->inkId, 5);
  EXPECT_EQ(std::strlen(e->inkName), 63u);
  EXPECT_STREQ(e->inkAngle, "1234567");
  EXPECT_EQ(e->color3[0], 250);
  EXPECT_EQ(e->adjustedSpotColorMix, 750);
  InkSpec raw = Spot("raw");
  raw.raw = true;
  raw.color3[0] = 1234.9f;
  EXPECT_EQ(ink.AddInk(raw)->color3[0], 1234);

  // Locks: only the holder unlocks; a locked set stays with its holder.
  ink.SetLock(true, 3);
  ink.SetLock(true, 4);
  EXPECT_EQ(ink.GetLockOwner(), 3);
  ink.SetLock(false, 4);
  EXPECT_TRUE(ink.IsLocked());
  ink.SetSelectedSet(9);
  ink.Clear(false);
  EXPECT_TRUE(ink.IsLocked());
  EXPECT_EQ(ink.GetSelectedSet(), 9);
  ink.Clear(true);
  EXPECT_TRUE(ink.IsLocked());  // another client's lock is kept
  EXPECT_EQ(ink.GetSelectedSet(), -1);
  ink.SetLock(false, 3);
  ink.SetLock(true, -1);
  ink.Clear(true);
  EXPECT_FALSE(ink.IsLocked());

  CInkData source(7, "Set", "text");
  source.AddInk(Spot("a"));
  source.AddInk(Spot("b"));
  source.GetEntry(1)->inkId = 9;
  ink.Assign(source);
  ink.Assign(ink);
  EXPECT_EQ(ink.GetID(), 7);
  EXPECT_EQ(ink.GetName(), "Set");
  ASSERT_EQ(ink.GetCount(), 2);
  EXPECT_EQ(ink.GetEntry(1)->inkId, 9);  // copies keep their numbers
  EXPECT_STREQ(ink.GetEntry(1)->inkName, "b");
}

TEST(InkBlock, RequestBytesFollowTheTables) {
  CInkData empty(5001);
  const std::vector<uint8_t> job = ink::BuildJobInkData(empty);
  ASSERT_EQ(job.size(), 288u);
  EXPECT_EQ(Get32(job.data()), 288u);
  EXPECT_EQ(Get32(job.data() + 28), 5001u);
  EXPECT_EQ(Get32(job.data() + 40), static_cast<uint32_t>(-1));  // no set chosen
  EXPECT_EQ(Get32(job.data() + 60), 0u);
  CInkData emptySet(21, "Warm", "for coated stock");
  EXPECT_EQ(ink::BuildAdjustmentSet(emptySet).size(), 896u);

  CInkData two(5002);
  two.SetInkStepHandle(0x01020304);
  two.SetDisplayColor(1, 2, 3, 4);
  two.AddInk(Spot(std::string(64, 'A')));
  InkSpec second = Spot(std::string(64, 'B'));
  second.angle = "12345678";
  second.remapToId = 1;
  two.AddInk(second);
  const std::vector<uint8_t> m = ink::BuildJobInkData(two);
  ASSERT_EQ(m.size(), 288u + 2 * 224u);
  EXPECT_EQ(Get32(m.data() + 36), 0x01020304u);
  EXPECT_EQ(Get32(m.data() + 56), 4u);
  EXPECT_EQ(Get32(m.data() + 60), 2u);
  const uint8_t* entry = m.data() + 64 + 224;
  EXPECT_EQ(Get32(entry), 2u);       // inkId
  EXPECT_EQ(Get32(entry + 4), 1u);   // remapToId
  EXPECT_EQ(Get32(entry + 16), 7u);  // color3Type
  EXPECT_EQ(Get32(entry + 20), 250u);
  EXPECT_EQ(Get32(entry + 40), 1000u);  // original magenta
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 60)), "1234567");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(entry + 68)), std::string(63, 'B'));
  EXPECT_EQ(entry[131], 0);
  EXPECT_EQ(Get32(entry + 196), 1u);
  EXPECT_EQ(Get32(entry + 216), 500u);  // adjusted black
  EXPECT_EQ(Get32(entry + 220), 750u);
  for (size_t i = 288 + 224; i < m.size(); ++i) ASSERT_EQ(m[i], 0) << i;  // zero tail

  CInkData set(21, std::string(80, 'N'), std::string(600, 'D'));
  set.AddInk(Spot("x"));
  const std::vector<uint8_t> s = ink::BuildAdjustmentSet(set);
  ASSERT_EQ(s.size(), 896u + 224u);
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(s.data() + 28), 64), 63u);
  EXPECT_EQ(strnlen(reinterpret_cast<const char*>(s.data() + 92), 512), 511u);
  EXPECT_EQ(Get32(s.data() + 604), 21u);
  EXPECT_EQ(Get32(s.data() + 608 + 60), 1u);
  for (size_t i = 608; i < 640; ++i) ASSERT_EQ(s[i], 0) << i;
}

TEST(InkBlock, ReadingKeepsValuesRenumbersAndRefusesBadCounts) {
  CInkData sent(77);
  sent.SetSimpleInkInterface(1);
  sent.SetSelectedSet(3);
  sent.SetDisplayColor(10, 20, 30, 40);
  sent.AddInk(Spot("one"));
  InkSpec big = Spot("two");
  big.raw = true;
  big.originalColor[0] = 16777216.0f;
  sent.AddInk(big);
  std::vector<uint8_t> m = ink::BuildJobInkData(sent);
  rpc::Put32(m.data() + 64, 40);  // the wire numbers are not read
  rpc::Put32(m.data() + 64 + 224, 40);
  rpc::Put32(m.data() + 64 + 224 + 36, 16777217);  // beyond a float's integers

  CInkData got(77);
  got.SetLock(true, 5);
  got.SetApplyState(1);
  ASSERT_EQ(ink::ReadJobInkData(m.data(), m.size(), got), 0);
  EXPECT_EQ(got.GetSimpleInkInterface(), 1);
  EXPECT_EQ(got.GetSelectedSet(), 3);
  EXPECT_EQ(got.GetDisplayColor(3), 40);
  EXPECT_TRUE(got.IsLocked());
  EXPECT_EQ(got.GetApplyState(), 1);
  ASSERT_EQ(got.GetCount(), 2);
  EXPECT_EQ(got.GetEntry(0)->inkId, 1);
  EXPECT_EQ(got.GetEntry(1)->inkId, 2);
  EXPECT_STREQ(got.GetEntry(0)->inkName, "one");
  EXPECT_STREQ(got.GetEntry(0)->inkAngle, "C");
  EXPECT_EQ(got.GetEntry(0)->color3[0], 250);
  EXPECT_EQ(got.GetEntry(0)->adjusted, 1);
  EXPECT_EQ(got.GetEntry(0)->adjustedColor[3], 500);
  EXPECT_EQ(got.GetEntry(1)->originalColor[0], 16777217);  // exactly as it came

  // Counts that do not fit the message leave the ink data as it was.
  // Two entries and the zero tail leave room for three; four do not fit.
  for (uint32_t n : {4u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu}) {
    std::vector<uint8_t> bad = m;
    rpc::Put32(bad.data() + 60, n);
    EXPECT_EQ(ink::ReadJobInkData(bad.data(), bad.size(), got), qoerr::kInvalidArgument) << n;
    EXPECT_EQ(got.GetCount(), 2) << n;
  }
  EXPECT_EQ(ink::ReadJobInkData(m.data(), 63, got), qoerr::kInvalidArgument);

  CInkData set(21, "Warm", "coated");
  set.AddInk(Spot("s"));
  std::vector<uint8_t> s = ink::BuildAdjustmentSet(set);
  const std::unique_ptr<CInkData> back = ink::ReadAdjustmentSet(s.data(), s.size());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetID(), 21);
  EXPECT_EQ(back->GetName(), "Warm");
  EXPECT_EQ(back->GetDescription(), "coated");
  EXPECT_EQ(back->GetCount(), 1);
  rpc::Put32(s.data() + 608 + 60, 3);
  EXPECT_FALSE(ink::ReadAdjustmentSet(s.data(), s.size()));
}

// ---- The adjustment set list --------------------------------------------------------

namespace {

// A list with a session of its own, joined to a loopback server that answers
// each request with `status`.
class AdjustmentSets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(session->Rpc().JoinServer("127.0.0.1", peer.Port()), 0);
    ASSERT_TRUE(peer.Accept());
  }
  // Runs `operation`, reads its request of `length` bytes and answers it.
  int Answered(const std::function<int()>& operation, size_t length, int32_t status,
               std::vector<uint8_t>* request = nullptr) {
    auto result = std::async(std::launch::async, operation);
    const std::vector<uint8_t> r = peer.Read(length);
    if (r.size() == length) {
      const standin::Header h = standin::ReadHeader(r.data());
      peer.Write(standin::MakeMessage(h.type, h.clientSlot, h.sequence, status, 32));
    }
    if (request) *request = r;
    return result.get();
  }

  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  LoopbackPeer peer;
  CSpotColorAdjustmentDB db{session};
};

}  // namespace

TEST_F(AdjustmentSets, ServerChangesKeepNameOrderAndPostMessages) {
  EXPECT_EQ(CDbPointers::Instance().GetRegisteredSpotColorAdjustmentDB(), &db);
  MessageLog messages;
  for (auto [id, name] : std::vector<std::pair<int32_t, std::string>>{
           {1, "beta"}, {2, "Alpha"}, {3, "gamma"}, {4, "ALPHA2"}}) {
    EXPECT_EQ(db.UpdateSet(CInkData(id, name, "d"), true), 0);
  }
  ASSERT_EQ(db.GetCount(), 4);
  EXPECT_EQ(db.GetSetAt(0)->GetName(), "Alpha");
  EXPECT_EQ(db.GetSetAt(1)->GetName(), "ALPHA2");
  EXPECT_EQ(db.GetSetAt(2)->GetName(), "beta");
  EXPECT_EQ(db.GetSetAt(3)->GetName(), "gamma");
  EXPECT_EQ(messages.ids, (std::vector<int32_t>{30, 30, 30, 30}));
  EXPECT_EQ(messages.objects, (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_TRUE(peer.Quiet());  // nothing sent for a server change

  // A renamed set moves to its new place.
  db.UpdateSet(CInkData(3, "aardvark"), true);
  EXPECT_EQ(db.GetSetAt(0)->GetID(), 3);
  EXPECT_EQ(db.GetCount(), 4);

  // Locks from the server: another client (peer 2) locks, this client cannot
  // take it over; its unlock posts 28.
  messages.ids.clear();
  EXPECT_EQ(db.SetLock(1, true, 2, true), 0);
  EXPECT_EQ(db.SetLock(1, true, 5, true), qoerr::kEditOwnerMismatch);
  EXPECT_EQ(db.SetLock(99, true, 2, true), qoerr::kUnknownId);
  EXPECT_EQ(db.DeleteSet(1, false), qoerr::kEditOwnerMismatch);  // not this client's lock
  EXPECT_EQ(db.SetLock(1, false, 2, true), 0);
  EXPECT_FALSE(db.FindSet(1)->IsLocked());
  EXPECT_EQ(messages.ids, (std::vector<int32_t>{27, 28}));

  // A delete from the server posts nothing.
  messages.ids.clear();
  EXPECT_EQ(db.DeleteSet(4, true), 0);
  EXPECT_EQ(db.FindSet(4), nullptr);
  EXPECT_EQ(db.DeleteSet(4, true), qoerr::kUnknownId);
  EXPECT_TRUE(messages.ids.empty());
}

TEST_F(AdjustmentSets, LocalChangesAreSentAndTheirResultsReturned) {
  db.UpdateSet(CInkData(21, "Warm"), true);
  MessageLog messages;

  // Save: request 26 with the set; the server's refusal comes back and
  // the set stays as the server holds it; a confirmed save stores it.
  CInkData changed(21, "Warm", "changed");
  changed.AddInk(Spot("s"));
  std::vector<uint8_t> request;
  EXPECT_EQ(Answered([&] { return db.UpdateSet(changed, false); }, 896 + 224, -23099, &request),
            -23099);
  EXPECT_EQ(standin::ReadHeader(request.data()).type, 26);
  EXPECT_EQ(Get32(request.data() + 604), 21u);
  EXPECT_EQ(db.FindSet(21)->GetDescription(), "");
  EXPECT_EQ(db.FindSet(21)->GetCount(), 0);
  EXPECT_EQ(Answered([&] { return db.UpdateSet(changed, false); }, 896 + 224, 0), 0);
  EXPECT_EQ(db.FindSet(21)->GetDescription(), "changed");
  EXPECT_EQ(db.FindSet(21)->GetCount(), 1);

  // Lock: a refused lock is put back (a set left marked locked here could
  // never be chosen again); a granted one is kept.
  EXPECT_EQ(Answered([&] { return db.LockSet(21); }, 52, -23001, &request), -23001);
  EXPECT_EQ(standin::ReadHeader(request.data()).type, 27);
  EXPECT_EQ(Get32(request.data() + 36), 21u);
  EXPECT_EQ(Get32(request.data() + 40), 1u);
  EXPECT_FALSE(db.IsSetLocked(21));
  EXPECT_TRUE(messages.ids.empty());
  EXPECT_EQ(Answered([&] { return db.LockSet(21); }, 52, 0), 0);
  EXPECT_TRUE(db.IsSetLocked(21));
  // An unlock is applied first and stays whatever the server says.
  EXPECT_EQ(Answered([&] { return db.UnlockSet(21); }, 52, -23001), -23001);
  EXPECT_FALSE(db.IsSetLocked(21));
  EXPECT_EQ(Answered([&] { return db.LockSet(21); }, 52, 0), 0);

  // Delete: job command 16, the set removed only when it succeeds.
  EXPECT_EQ(Answered([&] { return db.DeleteSet(21, false); }, 56, -24003, &request), -24003);
  EXPECT_EQ(standin::ReadHeader(request.data()).type, 11);
  EXPECT_EQ(request[32], 16);
  EXPECT_NE(db.FindSet(21), nullptr);
  EXPECT_EQ(Answered([&] { return db.DeleteSet(21, false); }, 56, 0), 0);
  EXPECT_EQ(db.FindSet(21), nullptr);

  // With the server gone the send's error is returned.
  db.UpdateSet(CInkData(22, "Cold"), true);
  session->Rpc().Disconnect();
  EXPECT_EQ(db.UpdateSet(CInkData(22, "Cold", "unsent"), false), qoerr::kNotConnected);
  EXPECT_EQ(db.FindSet(22)->GetDescription(), "");
}

TEST_F(AdjustmentSets, CreatedSetsListInNameOrderAndNamesAreUniqueWithoutCase) {
  std::vector<uint8_t> request;
  int32_t id = 40;
  for (const char* name : {"beta", "Alpha", "alpha2"}) {
    EXPECT_EQ(Answered([&] { return db.CreateSet(name, "d"); }, 896, id, &request), id);
    EXPECT_EQ(standin::ReadHeader(request.data()).type, 25);
    EXPECT_STREQ(reinterpret_cast<const char*>(request.data() + 28), name);
    ++id;
  }
  // A name beginning with a byte of 128 or more sorts first.
  EXPECT_EQ(db.InsertSet(std::make_unique<CInkData>(50, "\xC3\xA9t\xC3\xA9")), 0);
  std::vector<std::string> names;
  for (const auto& set : db.GetSetList()) names.push_back(set->GetName());
  db.ReleaseSetList();
  EXPECT_EQ(names, (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "Alpha", "alpha2", "beta"}));
  EXPECT_FALSE(db.IsSetLocked(41));

  // A name in use, letter case ignored: -1 and nothing sent; the list
  // refuses a second set of the name.
  EXPECT_EQ(db.CreateSet("ALPHA", ""), -1);
  EXPECT_TRUE(peer.Quiet());
  EXPECT_EQ(db.IsNameFree("ALPHA"), 0);
  EXPECT_EQ(db.IsNameFree("ALPH"), 1);
  EXPECT_EQ(db.FindSetByName("BETA")->GetID(), 40);
  EXPECT_EQ(db.InsertSet(std::make_unique<CInkData>(60, "BETA")), -23006);
  // The server's refusal leaves the list as it was.
  EXPECT_EQ(Answered([&] { return db.CreateSet("gamma", ""); }, 896, -27002), -27002);
  EXPECT_EQ(db.GetCount(), 4);
  // Texts longer than their fields are cut to 63 and 511 bytes.
  const std::string longName(80, 'n');
  EXPECT_EQ(
      Answered([&] { return db.CreateSet(longName, std::string(600, 'd')); }, 896, 70, &request),
      70);
  EXPECT_EQ(db.FindSet(70)->GetName(), std::string(63, 'n'));
  EXPECT_EQ(db.FindSet(70)->GetDescription().size(), 511u);
  EXPECT_EQ(request[28 + 63], 0);

  // Deleting by name: unknown -23008, not locked here -23005, nothing sent;
  // locked here: job command 16, then gone.
  EXPECT_EQ(db.DeleteSetByName("delta", false), -23008);
  EXPECT_EQ(db.DeleteSetByName("ALPHA", false), -23005);
  EXPECT_EQ(db.RemoveSet(nullptr, false), -23012);
  EXPECT_TRUE(peer.Quiet());
  EXPECT_EQ(Answered([&] { return db.LockSet(41); }, 52, 0), 0);
  EXPECT_EQ(Answered([&] { return db.DeleteSetByName("ALPHA", false); }, 56, 0, &request), 0);
  EXPECT_EQ(request[32], 16);
  EXPECT_EQ(db.FindSet(41), nullptr);
}
