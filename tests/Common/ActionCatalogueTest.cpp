// The action catalogue without a server: the linking rule, look-ups and the
// shared name enumeration, the action record, and the pushed changes with
// the client messages they post.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Common/Actions/WFAction.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/QoRPC/Rpc.h"
#include "tests/support/ClientMessageLog.h"

using rpc::Put16;
using rpc::Put32;

namespace {

// The type fills the upper 16 bits and the instance the lower 16, so type 20 with instance 4 gives
// 0x00140004. Widening to uint32_t before the shift keeps the whole id unsigned; a bare uint16_t
// would be promoted to a signed int.
uint32_t ActionIdOf(uint16_t type, uint16_t instance) {
  return uint32_t{type} << 16 | instance;
}

// The default kind 3 can stand on either side of a link in the cases below. The name is the step
// name after "name ", which lets FindByNames be asked for two different texts.
std::unique_ptr<CWFAction> Action(const std::string& step, uint16_t type, uint16_t instance,
                                  int32_t kind = 3) {
  return std::make_unique<CWFAction>("name " + step, step, kind, ActionIdOf(type, instance));
}

// A message of `type` and `length` bytes, zero apart from its header.
std::vector<uint8_t> Message(uint16_t type, size_t length) {
  std::vector<uint8_t> m(length, 0);
  Put32(m.data(), static_cast<uint32_t>(length));
  Put16(m.data() + rpc::kTypeOffset, type);
  return m;
}

// A blob with one record of the given strings.
std::vector<uint8_t> OneRecordBlob(const std::vector<std::string>& strings) {
  // Every string gets its NUL and one more NUL ends the record: "Page setups" and "Proof" make 12
  // + 6 + 1 = 19 bytes of text, and a blob of 35 with the 16-byte header.
  std::string text;
  for (const std::string& s : strings) text += s + '\0';
  text += '\0';
  std::vector<uint8_t> blob(16, 0);
  blob[2] = 20;
  Put32(blob.data() + 8, static_cast<uint32_t>(text.size()));
  Put32(blob.data() + 12, 1);
  blob.insert(blob.end(), text.begin(), text.end());
  return blob;
}

// Message 37 for a RIP action of instance 4 whose interface mode is 0.
std::vector<uint8_t> AddedMessage(const std::vector<uint8_t>& blob) {
  // The fixed record takes 200 bytes and the blob follows it, so the 35-byte blob used below makes
  // a message of 235 bytes.
  std::vector<uint8_t> m = Message(37, 200 + blob.size());
  std::memcpy(m.data() + 32, "RIP four", 8);
  // All 64 bytes are taken and there is no NUL, so the reader has to stop where the field ends, at
  // offset 160; running on would add bytes of the next fields to the name.
  std::memset(m.data() + 96, 'S', 64);  // a step name filling its field
  Put32(m.data() + 160, 3);
  Put16(m.data() + 164, 4);
  Put16(m.data() + 166, 20);
  Put32(m.data() + 168, 0x6);
  Put32(m.data() + 172, 0x9);
  Put32(m.data() + 180, 2);
  Put32(m.data() + 184, 17);
  Put32(m.data() + 192, CWFAction::kOpensGroup);
  Put32(m.data() + 196, 5);
  std::copy(blob.begin(), blob.end(), m.begin() + 200);
  return m;
}

// Expects a link only where the upstream kind produces (1 or 3), the downstream kind consumes (2
// or 3) and the output and input masks share a bit. A downstream action in a group also needs an
// upstream one that opens the group of the same number, while one without the in-group flag links
// even if the numbers differ.
TEST(ActionCatalogue, LinkingRule) {
  struct Case {
    int32_t upKind, downKind;
    uint32_t upOutput, downInput;
    uint32_t upFlags, downFlags;
    int32_t upGroup, downGroup;
    bool links;
  };
  const uint32_t opens = CWFAction::kOpensGroup, in = CWFAction::kInGroup;
  const Case cases[] = {
      {1, 2, 0x1, 0x3, 0, 0, 0, 0, true},      {3, 3, 0x4, 0x4, 0, 0, 0, 0, true},
      {2, 2, 0x1, 0x1, 0, 0, 0, 0, false},  // upstream consumes only
      {1, 1, 0x1, 0x1, 0, 0, 0, 0, false},  // downstream produces only
      {1, 2, 0x1, 0x2, 0, 0, 0, 0, false},  // masks do not meet
      {1, 2, 0x1, 0x1, opens, in, 5, 5, true}, {1, 2, 0x1, 0x1, opens, in, 4, 5, false},
      {1, 2, 0x1, 0x1, 0, in, 5, 5, false},    {1, 2, 0x1, 0x1, opens, 0, 4, 5, true},
  };
  for (const Case& c : cases) {
    CWFAction up("u", "u", c.upKind, ActionIdOf(21, 1)),
        down("d", "d", c.downKind, ActionIdOf(21, 2));
    up.outputMask = c.upOutput;
    down.inputMask = c.downInput;
    up.flags = c.upFlags;
    down.flags = c.downFlags;
    up.groupId = c.upGroup;
    down.groupId = c.downGroup;
    EXPECT_EQ(up.CanLinkTo(down), c.links) << c.upKind << c.downKind << c.upGroup << c.downGroup;
  }
}

TEST(ActionCatalogue, LookUpsAndTheSharedNameEnumeration) {
  CWFActionDB db(std::make_shared<CSession>());
  EXPECT_EQ(CDbPointers::Instance().GetWFActionDB(), &db);
  EXPECT_EQ(db.GetAction(CWFActionDB::kHotFolderId), nullptr);
  // The adding order matters: the enumeration below returns "RIP A" before "RIP B", with an action
  // of another type between them to be skipped.
  db.AddAction(Action("RIP A", 20, 1));
  db.AddAction(Action("Proof", 21, 1));
  db.AddAction(Action("RIP B", 20, 2));
  db.AddAction(Action("Hot", 1, 1));  // the hot folder's id: never found
  EXPECT_EQ(db.GetAction(CWFActionDB::kHotFolderId), nullptr);
  EXPECT_EQ(db.GetAction(ActionIdOf(20, 2))->GetStepName(), "RIP B");
  EXPECT_EQ(db.GetAction(ActionIdOf(20, 2))->GetInterfaceMode(), 1);
  EXPECT_EQ(db.GetAction(ActionIdOf(21, 1))->GetInterfaceMode(), 0);
  EXPECT_EQ(db.FindByNames("name Proof", "Proof"), db.GetAction(ActionIdOf(21, 1)));
  EXPECT_EQ(db.FindByNames("name Proof", "proof"), nullptr);
  EXPECT_EQ(db.FindActionId(20, "RIP B"), ActionIdOf(20, 2));
  EXPECT_EQ(db.FindActionId(20, "Proof"), 0u);
  EXPECT_EQ(db.FindActionId(1, "Hot"), 0u);

  // True starts from the first action of the type, false goes on from the last position, and an
  // empty name marks the end.
  EXPECT_EQ(db.GetNextActionName(20, true), "RIP A");
  EXPECT_EQ(db.GetNextActionName(20, false), "RIP B");
  EXPECT_EQ(db.GetNextActionName(20, false), "");
  EXPECT_EQ(db.GetNextActionName(21, false), "Proof");  // another type restarts
  EXPECT_EQ(db.GetNextActionName(20, false), "RIP A");
  EXPECT_EQ(db.GetNextActionName(1, true), "");
  // The position is shared by every catalogue of the process.
  CWFActionDB other(std::make_shared<CSession>());
  other.AddAction(Action("X", 20, 1));
  other.AddAction(Action("Y", 20, 2));
  // db moves the shared position to its first RIP, so other goes on with its second, "Y", although
  // it was never asked for its first. Two enumerations must therefore not be interleaved.
  EXPECT_EQ(db.GetNextActionName(20, true), "RIP A");
  EXPECT_EQ(other.GetNextActionName(20, false), "Y");

  CWFAction stranger("s", "s", 3, ActionIdOf(22, 1));
  EXPECT_EQ(db.RemoveAction(&stranger), CWFActionDB::kNotInList);
  EXPECT_EQ(db.RemoveAction(nullptr), CWFActionDB::kNotInList);
  EXPECT_EQ(db.RemoveActionById(ActionIdOf(22, 9)), 0);
  EXPECT_EQ(db.RemoveActionById(ActionIdOf(20, 1)), 0);
  // Four were added and one removed; the hot folder's entry is counted although no look-up finds
  // it.
  EXPECT_EQ(db.GetCount(), 3);
  EXPECT_EQ(db.SetActionState(ActionIdOf(22, 9), 2), 0);
  EXPECT_EQ(db.SetActionIcon(ActionIdOf(22, 9), 3, true), CWFActionDB::kUnknownAction);
  EXPECT_EQ(db.SetActionIcon(CWFActionDB::kHotFolderId, 3, true), CWFActionDB::kUnknownAction);
  // Not connected: the icon is changed first and the send's error returned.
  EXPECT_EQ(db.SetActionIcon(ActionIdOf(21, 1), 8, false), qoerr::kNotConnected);
  EXPECT_EQ(db.GetAction(ActionIdOf(21, 1))->GetIcon(), 8);
  EXPECT_EQ(stranger.RequestParameters(0), qoerr::kNotFound);
}

TEST(ActionCatalogue, TheAddedActionsRecordAndItsBlob) {
  const std::vector<uint8_t> blob = OneRecordBlob({"Page setups", "Proof"});
  const std::vector<uint8_t> m = AddedMessage(blob);
  std::unique_ptr<CWFAction> a = actions::ReadActionRecord(m.data(), m.size(), true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetName(), "RIP four");
  EXPECT_EQ(a->GetStepName(), std::string(64, 'S'));
  EXPECT_EQ(a->GetActionId(), ActionIdOf(20, 4));
  EXPECT_EQ(a->inputMask, 0x6u);
  EXPECT_EQ(a->outputMask, 0x9u);
  EXPECT_EQ(a->GetState(), 2);
  EXPECT_EQ(a->GetIcon(), 17);
  EXPECT_EQ(a->GetInterfaceMode(), 1);  // 0 for a RIP reads as 1
  EXPECT_EQ(a->flags, CWFAction::kOpensGroup);
  EXPECT_EQ(a->groupId, 5);
  EXPECT_EQ(*a->Params().GetFirstString(1), "Page setups");

  // The catalogue reply's form reads neither state nor blob.
  std::unique_ptr<CWFAction> entry = actions::ReadActionRecord(m.data(), 220, false);
  // The 220 bytes cut the blob short, which does not matter when the last argument is false: the
  // 200 bytes of the fixed record are enough.
  EXPECT_EQ(entry->GetState(), 0);
  EXPECT_FALSE(entry->Params().HasBlob());
  // A blob that runs past the message, and a message too short for the
  // record, are refused.
  EXPECT_EQ(actions::ReadActionRecord(m.data(), m.size() - 1, true), nullptr);
  EXPECT_EQ(actions::ReadActionRecord(m.data(), 199, false), nullptr);
}

TEST(ActionCatalogue, PushedChangesAndTheirMessages) {
  MessageLog log;
  CWFActionDB db(std::make_shared<CSession>());
  const std::vector<uint8_t> blob = OneRecordBlob({"Page setups", "Proof"});
  std::vector<uint8_t> added = AddedMessage(blob);
  // A failed status is returned unchanged and adds nothing: the count is 1 after both calls.
  Put32(added.data() + rpc::kStatusOffset, static_cast<uint32_t>(-21002));
  EXPECT_EQ(db.ApplyActionAdded(added.data(), added.size()), -21002);
  Put32(added.data() + rpc::kStatusOffset, 0);
  EXPECT_EQ(db.ApplyActionAdded(added.data(), added.size()), 0);
  ASSERT_EQ(db.GetCount(), 1);

  // 49: new parameters for a known action; none for an unknown one.
  const std::vector<uint8_t> newer = OneRecordBlob({"Page setups", "Proof", "Plate"});
  std::vector<uint8_t> params = Message(49, 36 + newer.size());
  Put16(params.data() + 28, 4);
  Put16(params.data() + 30, 20);
  std::copy(newer.begin(), newer.end(), params.begin() + 36);
  EXPECT_EQ(db.ApplyActionParams(params.data(), params.size()), 0);
  CWFAction* a = db.GetAction(ActionIdOf(20, 4));
  // These two calls only move the iteration on to the third string, which the first blob did not
  // have.
  a->Params().GetFirstString(1);
  a->Params().GetNextString(1);
  EXPECT_EQ(*a->Params().GetNextString(1), "Plate");
  EXPECT_EQ(db.ApplyActionParams(params.data(), params.size() - 1), qoerr::kInvalidArgument);
  Put16(params.data() + 28, 5);
  EXPECT_EQ(db.ApplyActionParams(params.data(), params.size()), 0);

  // 51: states above 3 (unsigned) are ignored.
  std::vector<uint8_t> state = Message(51, 36);
  Put32(state.data() + 28, ActionIdOf(20, 4));
  // -1 is 0xFFFFFFFF when read unsigned, thus above 3, and the state stays the 2 that came with
  // the added record.
  for (int32_t s : {4, -1}) {
    Put32(state.data() + 32, static_cast<uint32_t>(s));
    EXPECT_EQ(db.ApplyActionState(state.data(), state.size()), 0);
  }
  EXPECT_EQ(a->GetState(), 2);
  Put32(state.data() + 32, 3);
  EXPECT_EQ(db.ApplyActionState(state.data(), state.size()), 0);
  EXPECT_EQ(a->GetState(), 3);

  // 45 with sub-command 14: another client's icon.
  std::vector<uint8_t> icon = Message(45, 56);
  Put32(icon.data() + 28, 33);
  icon[32] = 14;
  Put16(icon.data() + 44, 4);
  Put16(icon.data() + 46, 20);
  EXPECT_EQ(db.ApplyIconCommand(icon.data(), icon.size()), 0);
  EXPECT_EQ(a->GetIcon(), 33);
  // Instance 9 is not in the catalogue; unlike new parameters, an icon for an unknown action is
  // reported as an error.
  Put16(icon.data() + 44, 9);
  EXPECT_EQ(db.ApplyIconCommand(icon.data(), icon.size()), CWFActionDB::kUnknownAction);

  // 44: removed; the hot folder's id counts as success.
  std::vector<uint8_t> removed = Message(44, 32);
  Put32(removed.data() + 28, CWFActionDB::kHotFolderId);
  EXPECT_EQ(db.ApplyActionRemoved(removed.data(), removed.size()), 0);
  Put32(removed.data() + 28, ActionIdOf(20, 4));
  // The pointer a refers to the object the catalogue holds, so it must not be used after this
  // removal.
  EXPECT_EQ(db.ApplyActionRemoved(removed.data(), removed.size()), 0);
  EXPECT_EQ(db.GetCount(), 0);

  // The two add calls leave one message 10, the parameter and state changes together one 17, and
  // the two icon commands one 25. Both removals post 9, the hot folder's too. The object is the
  // action's id except for the icon, where it is the icon's number, 33.
  EXPECT_EQ(log.Seen(), (std::vector<int32_t>{10, 17, 25, 9, 9}));
  EXPECT_EQ(log.objects,
            (std::vector<int32_t>{int32_t(ActionIdOf(20, 4)), int32_t(ActionIdOf(20, 4)), 33,
                                  int32_t(CWFActionDB::kHotFolderId), int32_t(ActionIdOf(20, 4))}));
}

}  // namespace
