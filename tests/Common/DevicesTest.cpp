// Output devices: the event list, the device list and its records, the
// device kinds' settings and status texts, and commands sent as request 29.

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SettingDevices.h"
#include "Common/Devices/StatusDevices.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Messages/DbPointers.h"
#include "tests/Common/LoopbackPeer.h"
#include "tests/support/ClientMessageLog.h"
#include "tools/everore-standin/Codec.h"

namespace {

// Builds a status record without an event number, so that the device gives it the next one, and
// with device id 0, which the device overwrites. Parameters beyond the fourth are dropped, as a
// record holds four.
std::unique_ptr<CDeviceEvent> Status(uint32_t kind, const char* text = "", uint32_t subtype = 0,
                                     std::vector<uint32_t> params = {}) {
  auto e = std::make_unique<CDeviceEvent>();
  e->SetStatus(0, kind, text, 0, 1000);
  e->subtype = subtype;
  for (size_t i = 0; i < params.size() && i < 4; ++i) e->params[i] = params[i];
  return e;
}

// A kind-8 record for a device kind, handled directly.
template <typename Device>
int Specific(Device& d, uint32_t subtype, const char* text, std::vector<uint32_t> params = {}) {
  // The record passes into the device's ownership, and the device's result code is returned; 0
  // means it was accepted, even for a subtype the device does not know.
  return d.AddEvent(Status(CDeviceEvent::kDeviceSpecific, text, subtype, std::move(params)));
}

// A device list with a session of its own (its channel takes no slot of the
// process's session).
struct DeviceList {
  // Must stay above db: members are initialised in the order of declaration, and db is built from
  // the session.
  std::shared_ptr<CSession> session = std::make_shared<CSession>();
  CSystemDeviceDB db{session};
};

}  // namespace

TEST(DeviceEvents, NumberingReplacementPruningAndTexts) {
  MessageLog messages;
  CSystemDevice d(7, 0);
  ASSERT_EQ(d.AddEvent(Status(1, "warming up")), 0);
  ASSERT_EQ(d.AddEvent(Status(1, "ready")), 0);
  // Numbers given by the device start at 100; lower ones are fixed numbers that a record brings
  // with it.
  EXPECT_EQ(d.GetEventAt(0)->eventNumber, 100u);
  EXPECT_EQ(d.GetEventAt(1)->eventNumber, 101u);
  EXPECT_EQ(d.GetEventAt(1)->deviceId, 7u);  // the device's id is written in
  EXPECT_EQ(d.GetStatusText(), "ready");

  // Fixed numbers replace their predecessor; a second online record still
  // posts message 17.
  for (int i = 0; i < 2; ++i) {
    // With number 4 already set, the second record takes the place of the first, so the count
    // below is 3 and not 4.
    auto online = Status(CDeviceEvent::kOnline);
    online->eventNumber = 4;
    ASSERT_EQ(d.AddEvent(std::move(online)), 0);
  }
  EXPECT_EQ(d.GetEventCount(), 3);
  EXPECT_TRUE(d.IsOnline());
  EXPECT_EQ(messages.ids, (std::vector<int32_t>{17, 17}));

  // A command is filed marked handled and changes nothing.
  auto command = std::make_unique<CDeviceEvent>();
  command->SetCommand(7, CDeviceEvent::kTakeOffline, "", 0, 0);
  // Taken before the move, because the device owns the record afterwards. It stays valid until
  // RemoveEvent deletes the record a few lines on.
  CDeviceEvent* filed = command.get();
  EXPECT_EQ(d.AddEvent(std::move(command)), 0);
  EXPECT_EQ(filed->handled, 1u);
  EXPECT_TRUE(d.IsOnline());
  EXPECT_EQ(d.RemoveEvent(filed->eventNumber), 0);
  EXPECT_EQ(d.RemoveEvent(999), qoerr::kInvalidArgument);

  // A 300-character text keeps 255.
  d.AddEvent(Status(1, std::string(300, 'x').c_str()));
  // The text field has 256 bytes, the last of them for the closing zero.
  EXPECT_EQ(std::strlen(d.NewestEvent()->text), 255u);

  // Words are searched upper-cased, every piece anywhere in the text.
  d.AddEvent(Status(6, "disk error"));
  d.AddEvent(Status(7, "Warning: Disk is Full"));
  CSystemDevice::Position at = d.End();
  // A call with words only sets the search up and returns null; calls with null then step through
  // the matches. "disk error" lacks FULL, so there is one match and the next step returns null.
  EXPECT_EQ(d.SearchEvents(at, "disk full"), nullptr);
  const CDeviceEvent* found = d.SearchEvents(at, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->text, "Warning: Disk is Full");
  EXPECT_EQ(d.SearchEvents(at, nullptr), nullptr);

  // Walking by kind in both directions.
  at = d.End();
  // End() is the starting point for both directions: the next event after it is the oldest, the
  // previous one the newest.
  EXPECT_STREQ(d.FindNextEventOfKind(at, 1)->text, "warming up");
  EXPECT_STREQ(d.FindNextEventOfKind(at, 1)->text, "ready");
  at = d.End();
  EXPECT_EQ(std::strlen(d.FindPrevEventOfKind(at, 1)->text), 255u);
  EXPECT_STREQ(d.FindPrevEventOfKind(at, 1)->text, "ready");

  // A type outside the table of names, above or below it, gives "Unknown" and is not used as an
  // index.
  EXPECT_STREQ(CSystemDevice::GetTypeName(6), "DiziDaze");
  EXPECT_STREQ(CSystemDevice::GetTypeName(8), "Unknown");
  EXPECT_STREQ(CSystemDevice::GetTypeName(-1), "Unknown");
}

TEST(DeviceEvents, PruningKeepsFixedNumbersAndStopsAt1024) {
  CSystemDevice d(1, 0);
  // The limit is 1024, but the add that first exceeds it removes nothing, so 1025 records stand.
  for (int i = 0; i < 1025; ++i) d.AddEvent(Status(1));
  ASSERT_EQ(d.GetEventCount(), 1025);
  // This add finds the list over its limit and brings it to 1024: of 1026 records, 100 and 101 go.
  // The newest is the 1026th and has number 100 + 1025 = 1125.
  d.AddEvent(Status(1));
  EXPECT_EQ(d.GetEventCount(), 1024);
  EXPECT_EQ(d.GetEventAt(0)->eventNumber, 102u);  // the two oldest went
  EXPECT_EQ(d.NewestEvent()->eventNumber, 1125u);

  CSystemDevice small(2, 0);
  // With a limit of 3, two fixed records and five numbered 100 to 104 force pruning. The fixed
  // ones are the oldest and would go first if age alone decided.
  small.SetMaxEvents(3);
  for (uint32_t fixed : {2u, 4u}) {
    auto e = Status(fixed == 2 ? CDeviceEvent::kName : CDeviceEvent::kOnline);
    e->eventNumber = fixed;
    small.AddEvent(std::move(e));
  }
  for (int i = 0; i < 5; ++i) small.AddEvent(Status(1));
  // The fixed records stay oldest; only numbers from 100 on were pruned.
  EXPECT_EQ(small.GetEventAt(0)->eventNumber, 2u);
  EXPECT_EQ(small.GetEventAt(1)->eventNumber, 4u);
  EXPECT_EQ(small.NewestEvent()->eventNumber, 104u);
  EXPECT_LE(small.GetEventCount(), 4);
}

// The 304 bytes are twelve 32-bit words followed by a text field of 256 bytes, 12 * 4 + 256.
TEST(DeviceEvents, WireFormIsThe304BytesOfTheTables) {
  CDeviceEvent e;
  e.SetCommand(12, CDeviceEvent::kDeviceSetting, "cut", -3, 1700000000);
  e.subtype = 3;
  e.eventNumber = 105;
  e.params[0] = 40;
  e.params[3] = 0xFFFFFFFF;
  uint8_t wire[CDeviceEvent::kWireSize];
  e.Write(wire);
  // In order: device, event number, status value, kind, command, subtype, command flag, time and
  // the four parameters. A command leaves the kind at 0, as a status record would use that word
  // instead.
  const uint32_t want[12] = {
      12, 105, static_cast<uint32_t>(-3), 0, 6, 3, 1, 1700000000, 40, 0, 0, 0xFFFFFFFF};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(rpc::Get32(wire + 4 * i), want[i]) << "word " << i;
  EXPECT_STREQ(reinterpret_cast<const char*>(wire + 48), "cut");
  // Request 29 carries the same body behind the header.
  int32_t words[12];
  // Both ways of writing a record must agree, so the request is compared byte for byte behind its
  // 28-byte header.
  e.WireWords(words);
  const std::vector<uint8_t> request = CRpc::BuildDeviceEvent(words, e.text);
  ASSERT_EQ(request.size(), 28 + CDeviceEvent::kWireSize);
  EXPECT_EQ(std::memcmp(request.data() + 28, wire, CDeviceEvent::kWireSize), 0);

  // Read back: the command form from the command flag, the number not taken.
  const std::optional<CDeviceEvent> back = CDeviceEvent::Read(wire, sizeof wire);
  // The number 105 was written but reads back as 0, and the negative status value and the largest
  // parameter keep their bits.
  ASSERT_TRUE(back);
  EXPECT_EQ(back->eventNumber, 0u);
  EXPECT_EQ(back->isCommand, 1);
  EXPECT_EQ(back->command, 6u);
  EXPECT_EQ(back->kind, 0u);
  EXPECT_EQ(back->statusValue, -3);
  EXPECT_EQ(back->params[3], 0xFFFFFFFFu);
  // Fills the whole text field, so that no closing zero is left; Read must end the text itself, at
  // 255 characters.
  std::memset(wire + 48, 'z', 256);  // a text without its zero is cut
  EXPECT_EQ(std::strlen(CDeviceEvent::Read(wire, sizeof wire)->text), 255u);
  // One byte short of a full record gives an empty result and no partly filled one.
  EXPECT_FALSE(CDeviceEvent::Read(wire, 303));
}

TEST(DeviceList, RecordsMakeNameNumberAndRemoveDevices) {
  DeviceList list;
  CSystemDeviceDB& db = list.db;
  MessageLog messages;
  // Building a device list registers it, so code that asks the registry during this test gets this
  // list.
  EXPECT_EQ(CDbPointers::Instance().GetRegisteredSystemDeviceDB(), &db);

  const CDeviceEvent* filed = nullptr;
  // A name record (code 2) for an id not listed creates the device; its subtype picks the class, 6
  // giving CSystemDeviceNxM, and its text becomes the name. The record is filed under the fixed
  // number 2.
  ASSERT_EQ(
      db.PostDeviceStatus({.deviceId = 12, .code = 2, .text = "Press 2", .subtype = 6}, &filed), 0);
  auto* nxm = dynamic_cast<CSystemDeviceNxM*>(db.FindDevice(12));
  ASSERT_NE(nxm, nullptr);
  EXPECT_EQ(nxm->GetName(), "Press 2");
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->eventNumber, 2u);

  // A type without a class of its own still gives a listed device; only its type name is
  // "Unknown".
  db.PostDeviceStatus({.deviceId = 13, .code = 2, .text = "Odd", .subtype = 9});
  EXPECT_STREQ(CSystemDevice::GetTypeName(db.FindDevice(13)->GetType()), "Unknown");
  EXPECT_EQ(db.FindDeviceOfType(6), nxm);

  // Records for devices that are not listed.
  EXPECT_EQ(db.PostDeviceStatus({.deviceId = 99, .code = 4, .text = ""}), qoerr::kNotFound);
  EXPECT_EQ(db.PostDeviceStatus({.deviceId = 99, .code = 8, .text = "", .subtype = 11}),
            qoerr::kNotFound);
  EXPECT_EQ(db.FindDevice(99), nullptr);
  EXPECT_EQ(db.ApplyEvent(nullptr, 12), qoerr::kInvalidArgument);

  // The Aspen heads record and the NxM settings record replace their
  // predecessors.
  db.PostDeviceStatus({.deviceId = 20, .code = 2, .text = "Engine", .subtype = 2});
  // Both records get the fixed number 19, so the second replaces the first: two events remain, the
  // name and the heads record, and the head count is the later value.
  for (uint32_t heads : {1u, 2u}) {
    db.PostDeviceStatus(
        {.deviceId = 20, .code = 8, .text = "", .subtype = 11, .params = {heads, 1, 1, 0}}, &filed);
    EXPECT_EQ(filed->eventNumber, 19u);
  }
  auto* aspen = dynamic_cast<CSystemDeviceAspen*>(db.FindDevice(20));
  ASSERT_NE(aspen, nullptr);
  EXPECT_EQ(aspen->GetEventCount(), 2);
  EXPECT_EQ(aspen->GetHeadCount(), 2);
  EXPECT_EQ(aspen->GetDuplex(), 1);
  db.PostDeviceStatus({.deviceId = 12, .code = 8, .text = "", .subtype = 2, .params = {4}}, &filed);
  EXPECT_EQ(filed->eventNumber, 10u);

  // Offline through the list: record 4, message 17, the flag false.
  messages.ids.clear();
  // The offline record (kind 5) uses the same number 4 as the online record, so a device holds one
  // or the other and never both.
  EXPECT_EQ(db.SetDeviceOnline(false, 12), 0);
  EXPECT_FALSE(nxm->IsOnline());
  EXPECT_EQ(nxm->FindEvent(4)->kind, 5u);
  EXPECT_EQ(messages.ids, std::vector<int32_t>{17});

  // Renaming posts only when the name changes.
  const int before = nxm->GetEventCount();
  EXPECT_EQ(db.ChangeDeviceName("Press 2", 12, 6), 0);
  EXPECT_EQ(nxm->GetEventCount(), before);
  EXPECT_EQ(db.ChangeDeviceName("Press two", 12, 6), 0);
  EXPECT_EQ(nxm->GetName(), "Press two");
  // An empty name for an unlisted id counts as no change: the call succeeds and creates nothing.
  EXPECT_EQ(db.ChangeDeviceName("", 77, 0), 0);
  EXPECT_EQ(db.FindDevice(77), nullptr);

  // Replacing keeps one device of the id, the new one, last.
  EXPECT_EQ(db.AddDevice(CSystemDeviceDB::CreateDevice(13, 1), false), qoerr::kInvalidArgument);
  EXPECT_EQ(db.AddDevice(CSystemDeviceDB::CreateDevice(13, 1), true), 0);
  EXPECT_EQ(db.GetDeviceAt(db.GetDeviceCount() - 1)->GetType(), 1);
  EXPECT_EQ(db.GetDeviceAt(db.GetDeviceCount() - 1), db.FindDevice(13));

  // Removal posts 35 before the device goes; a second removal is refused.
  messages.ids.clear();
  messages.objects.clear();
  EXPECT_EQ(db.RemoveDevice(13), 0);
  EXPECT_EQ(messages.ids, std::vector<int32_t>{35});
  // Message 35 carries the id of the removed device as its object.
  EXPECT_EQ(messages.objects, std::vector<int32_t>{13});
  EXPECT_EQ(db.RemoveDevice(13), qoerr::kInvalidArgument);
  EXPECT_EQ(messages.ids.size(), 1u);
}

// A removal record deletes its device only once the record has been filed:
// every way of posting one runs clean under the address sanitizer and hands
// back no record.
TEST(DeviceList, ARemovalRecordThroughEveryPostingForm) {
  DeviceList list;
  CSystemDeviceDB& db = list.db;
  // The forms are a posted status, the list's own removal call, a record handed over directly, and
  // a record posted on the device itself. Forms 1 and 3 hand out no record pointer, so the check
  // on filed leaves them out.
  const std::vector<std::function<int(CSystemDeviceDB&, uint32_t, const CDeviceEvent**)>> forms = {
      [](CSystemDeviceDB& d, uint32_t id, const CDeviceEvent** f) {
        return d.PostDeviceStatus({.deviceId = id, .code = 3, .text = "gone"}, f);
      },
      [](CSystemDeviceDB& d, uint32_t id, const CDeviceEvent**) { return d.PostDeviceRemoved(id); },
      [](CSystemDeviceDB& d, uint32_t id, const CDeviceEvent** f) {
        auto e = std::make_unique<CDeviceEvent>();
        e->SetStatus(id, 3, "gone", 0, 0);
        return d.ApplyEvent(std::move(e), 0, f);
      },
      [](CSystemDeviceDB& d, uint32_t id, const CDeviceEvent**) {
        // Here the device is deleted during a call on itself, so nothing of it may be read after
        // the record has been applied, and the pointer from FindDevice is dead when the call
        // returns.
        return d.FindDevice(id)->PostStatus({.code = 3, .text = "gone"});
      },
  };
  for (int type : {0, 2, 3, 7}) {
    for (size_t form = 0; form < forms.size(); ++form) {
      const uint32_t id = 300 + static_cast<uint32_t>(form);
      // The round before with this id has removed its device, so each round makes it anew, now
      // with the next type.
      db.PostDeviceStatus(
          {.deviceId = id, .code = 2, .text = "x", .subtype = static_cast<uint32_t>(type)});
      // Gives the device records of its own, which go with it, so that a use of one after the
      // removal would show.
      for (int i = 0; i < 5; ++i) db.PostDeviceStatus({.deviceId = id, .code = 1, .text = "busy"});
      // Created after the set-up, so that it holds only the messages of the removal itself.
      MessageLog messages;
      // Starts as a non-null value that is never followed, so that null afterwards proves the call
      // has written it.
      const CDeviceEvent* filed = reinterpret_cast<const CDeviceEvent*>(1);
      EXPECT_EQ(forms[form](db, id, &filed), 0) << "form " << form;
      EXPECT_EQ(db.FindDevice(id), nullptr) << "form " << form;
      if (form == 0 || form == 2) {
        EXPECT_EQ(filed, nullptr) << "form " << form;
      }
      EXPECT_EQ(messages.ids, std::vector<int32_t>{35}) << "form " << form;
    }
  }
}

TEST(DeviceList, TheRegistryBuildsTheListsOnFirstUse) {
  CDbPointers& registry = CDbPointers::Instance();
  // Holds only if the lists of the tests before have taken themselves out of the registry when
  // they were destroyed. GetRegistered... only looks, whereas Get... builds the list when there is
  // none.
  ASSERT_EQ(registry.GetRegisteredSystemDeviceDB(), nullptr);
  CSystemDeviceDB* built = registry.GetSystemDeviceDB();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(registry.GetSystemDeviceDB(), built);
  // Release must clear the registered pointer too, or the next look-up would return a deleted
  // list.
  registry.ReleaseSystemDeviceDB();
  EXPECT_EQ(registry.GetRegisteredSystemDeviceDB(), nullptr);

  ASSERT_EQ(registry.GetRegisteredSpotColorAdjustmentDB(), nullptr);
  CSpotColorAdjustmentDB* sets = registry.GetSpotColorAdjustmentDB();
  ASSERT_NE(sets, nullptr);
  EXPECT_EQ(registry.GetSpotColorAdjustmentDB(), sets);
  registry.ReleaseSpotColorAdjustmentDB();
  EXPECT_EQ(registry.GetRegisteredSpotColorAdjustmentDB(), nullptr);
}

// ---- Device kinds --------------------------------------------------------------

TEST(DeviceKinds, CutterPlateManagerAndNxMSettings) {
  CSystemDeviceDiziD cutter(1);
  EXPECT_EQ(cutter.GetType(), 1);
  // Before any record has come the sheet count is -1, which tells it from a count of 0.
  EXPECT_EQ(cutter.GetSheetCount(), -1);
  Specific(cutter, 1, "", {3, 25, 40});
  EXPECT_EQ(cutter.GetMediaMode(), 3);
  EXPECT_EQ(cutter.GetCutterOffset(), 25);
  EXPECT_EQ(cutter.GetSheetCount(), 40);
  // Subtype 3 carries the sheet count alone, and 0xFFFFFFFF is read as kFirstCutMode. The media
  // mode from the record before stays at 3.
  Specific(cutter, 3, "", {0xFFFFFFFF});
  EXPECT_EQ(cutter.GetSheetCount(), CSystemDeviceDiziD::kFirstCutMode);
  EXPECT_EQ(Specific(cutter, 9, "", {5}), 0);  // unknown: nothing changes
  EXPECT_EQ(cutter.GetMediaMode(), 3);

  CSystemDevicePlateManager plates(5);
  // A subtype 1 record sets the first flag but leaves the first setting at 0.
  EXPECT_EQ(Specific(plates, 1, "", {1, 2}), 0);
  EXPECT_TRUE(plates.GetFlag(0));
  EXPECT_EQ(plates.GetSetting(0), 0);

  CSystemDeviceNxM press(6);
  // While split, valueC is stored halved and read doubled, so an odd number loses one: 801 is
  // stored as 400 and read as 800. ValueF takes valueE's number, 12.
  Specific(press, 2, "", {801, 7, 1, 12});
  EXPECT_EQ(press.GetStoredValueC(), 400);
  EXPECT_EQ(press.GetValueC(), 800);
  EXPECT_EQ(press.GetValueD(), 7);
  EXPECT_TRUE(press.IsSplit());
  EXPECT_EQ(press.GetValueE(), 12);
  EXPECT_EQ(press.GetValueF(), 12);
  // Not split, 801 is kept whole, and valueF holds the 12 of the earlier split record although
  // this one brings 5.
  Specific(press, 2, "", {801, 7, 0, 5});
  EXPECT_EQ(press.GetValueC(), 801);
  EXPECT_EQ(press.GetValueF(), 12);  // unchanged when not split
  Specific(press, 1, "", {4, 5, 1});
  EXPECT_EQ(press.GetValueA(), 4);
  EXPECT_TRUE(press.GetFlagA());
}

TEST(DeviceKinds, AspenTexts) {
  // All rows below run on this one device, so their order counts: a row that does not reach the
  // active job shows what an earlier row left.
  CSystemDeviceAspen a(2);
  a.SetActiveJob("kept");
  struct StatusCase {
    const char* text;
    const char* f1;
    const char* f2;
    const char* f3;
    const char* active;
  } statusCases[] = {
      {"A", "A", "", "", "kept"},
      {"A,B", "A", "B", "", "kept"},
      {"A,B,C", "A", "B", "C", "kept"},
      {"A,B,C,", "A", "B", "C", "<No Active Job>"},
      {" A ,B,C,job 4,x", " A ", "B", "C", "job 4,x"},  // not trimmed; the rest keeps commas
      {"", "", "", "", "job 4,x"},
  };
  for (const StatusCase& c : statusCases) {
    Specific(a, 1, c.text, {7, 8});
    EXPECT_EQ(a.GetStatusField1(), c.f1) << c.text;
    EXPECT_EQ(a.GetStatusField2(), c.f2) << c.text;
    EXPECT_EQ(a.GetStatusField3(), c.f3) << c.text;
    EXPECT_EQ(a.GetActiveJob(), c.active) << c.text;
  }
  EXPECT_EQ(a.GetStatusNumber2(), 8);

  // The second field is mapped, Continuous to "2" and Batch to "1". The seventh takes the rest of
  // the text, its commas included.
  Specific(a, 3, "x,Continuous,y,z,On,w,rest,more");
  EXPECT_EQ(a.GetPrintMode(), "2");
  EXPECT_EQ(a.GetSwitchValue(), "n");
  EXPECT_EQ(a.GetModeField7(), "rest,more");
  EXPECT_EQ(a.GetModeField6(), "w");
  Specific(a, 3, "m,Batch,p,q,Off");
  EXPECT_EQ(a.GetPrintMode(), "1");
  EXPECT_EQ(a.GetSwitchValue(), "0");
  EXPECT_EQ(a.GetModeField4(), "q");
  EXPECT_EQ(a.GetModeField6(), "w");  // not reached: kept
  // The comma after the fifth field makes the sixth present but empty, so "w" is now cleared,
  // whereas the record before ended earlier and kept it.
  Specific(a, 3, "m,Continuous,p,q,1,");
  EXPECT_EQ(a.GetSwitchValue(), "1");
  EXPECT_EQ(a.GetModeField6(), "");

  // The text is the job's key, its status text and five labelled numbers, stored in order without
  // their labels. F:99 is the last field and needs no comma after it.
  Specific(a, 2, "J1,Printing,P:12.5,C:3,D:0,E:1,F:99");
  CAspenJobStatus* job = a.FindJobStatus("J1", false);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(job->text, "Printing");
  const double want[5] = {12.5, 3, 0, 1, 99};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(job->values[i], want[i]);
  // The record is updated in place, so the job pointer stays good. P:1 has no comma behind it and
  // is not taken, which leaves 12.5.
  Specific(a, 2, "j1,Done,P:1");  // the same record, case ignored; fields not reached kept
  EXPECT_EQ(a.GetJobStatusCount(), 1);
  EXPECT_EQ(job->text, "Done");
  EXPECT_DOUBLE_EQ(job->values[0], 12.5);
  // A text without a comma adds no job. An empty one deletes them all, after which the job pointer
  // must not be used.
  Specific(a, 2, "nokey");
  EXPECT_EQ(a.GetJobStatusCount(), 1);
  Specific(a, 2, "");
  EXPECT_EQ(a.GetJobStatusCount(), 0);

  // Named entries, and the look-up past the 24-character prefix.
  const std::string prefix(24, 'p');
  // The key is a name with its 24-character prefix, followed by a number, a text and two more
  // numbers. The same colour under another prefix makes an entry of its own.
  Specific(a, 10, (prefix + "Cyan,1,first,9,3").c_str());
  Specific(a, 10, ("other prefix of 24 chars" + std::string("CYAN,2,second,4,1")).c_str());
  Specific(a, 10, (prefix + "Black,1,k,2,0").c_str());
  EXPECT_EQ(a.GetNamedEntryCount(), 3);
  // The look-up ignores case and the first 24 characters, so both Cyan entries qualify; the 4
  // comes from the second one. A name that is not there gives 1.
  EXPECT_EQ(a.LookupNamedValue((prefix + "cyan").c_str()), 4u);
  EXPECT_EQ(a.LookupNamedValue((prefix + "Magenta").c_str()), 1u);
  // This search takes the full name with its prefix and the entry's first number, so it finds the
  // first Cyan entry, whose last field is 3.
  EXPECT_EQ(a.FindNamedEntry((prefix + "Cyan").c_str(), 1, false)->number2, 3);
  Specific(a, 10, "");
  EXPECT_EQ(a.GetNamedEntryCount(), 0);

  Specific(a, 11, "", {2, 1, 1});
  EXPECT_EQ(a.GetHeadCountText(), "2");
  EXPECT_EQ(a.GetDuplex(), 1);
}

namespace {
// A row of a table of a device's setting fields: its getter and setter.
template <typename Device, typename Read, typename Written>
struct SettingField {
  // Names the field in a failure message. Read and Written are separate types because a text
  // getter returns a const reference while its setter takes the text by value.
  const char* name;
  Read (Device::*get)() const;
  void (Device::*set)(Written);
};
}  // namespace

// Every setting field of the print engine and the NxM press has a setter
// that its getter reads back: each field takes a value of its own, and all
// are read after all were set, so a setter that writes another field shows.
// A mode text is stored as given (only a mode record maps it); valueC is
// stored as given and read doubled while split.
TEST(DeviceKinds, EverySettingFieldIsSetAndReadBack) {
  using A = CSystemDeviceAspen;
  const SettingField<A, const CStdStr&, CStdStr> aspenTexts[] = {
      {"statusField1", &A::GetStatusField1, &A::SetStatusField1},
      {"statusField2", &A::GetStatusField2, &A::SetStatusField2},
      {"statusField3", &A::GetStatusField3, &A::SetStatusField3},
      {"modeField1", &A::GetModeField1, &A::SetModeField1},
      {"printMode", &A::GetPrintMode, &A::SetPrintMode},
      {"switchValue", &A::GetSwitchValue, &A::SetSwitchValue},
      {"modeField3", &A::GetModeField3, &A::SetModeField3},
      {"modeField4", &A::GetModeField4, &A::SetModeField4},
      {"modeField6", &A::GetModeField6, &A::SetModeField6},
      {"modeField7", &A::GetModeField7, &A::SetModeField7},
      {"activeJob", &A::GetActiveJob, &A::SetActiveJob},
  };
  const SettingField<A, int32_t, int32_t> aspenNumbers[] = {
      {"headCount", &A::GetHeadCount, &A::SetHeadCount},
      {"setupValue", &A::GetSetupValue, &A::SetSetupValue},
      {"duplex", &A::GetDuplex, &A::SetDuplex},
      {"statusNumber1", &A::GetStatusNumber1, &A::SetStatusNumber1},
      {"statusNumber2", &A::GetStatusNumber2, &A::SetStatusNumber2},
      {"extraNumber1", &A::GetExtraNumber1, &A::SetExtraNumber1},
      {"extraNumber2", &A::GetExtraNumber2, &A::SetExtraNumber2},
  };
  A aspen(2);
  // Each number field gets the next value, so no two hold the same one; the reading loop restarts
  // at 100 and walks the table in the same order.
  int32_t value = 100;
  // The texts begin with "Continuous", a word that a mode record would map to "2", so a setter
  // that mapped it would be caught.
  for (const auto& f : aspenTexts) (aspen.*f.set)(CStdStr("Continuous ") + f.name);
  for (const auto& f : aspenNumbers) (aspen.*f.set)(value++);
  for (const auto& f : aspenTexts) EXPECT_EQ((aspen.*f.get)(), CStdStr("Continuous ") + f.name);
  value = 100;
  for (const auto& f : aspenNumbers) EXPECT_EQ((aspen.*f.get)(), value++) << f.name;

  using N = CSystemDeviceNxM;
  const SettingField<N, int32_t, int32_t> nxmNumbers[] = {
      {"valueA", &N::GetValueA, &N::SetValueA}, {"valueB", &N::GetValueB, &N::SetValueB},
      {"valueC", &N::GetValueC, &N::SetValueC}, {"valueD", &N::GetValueD, &N::SetValueD},
      {"valueE", &N::GetValueE, &N::SetValueE}, {"valueF", &N::GetValueF, &N::SetValueF},
      {"valueG", &N::GetValueG, &N::SetValueG}, {"valueH", &N::GetValueH, &N::SetValueH},
  };
  for (const bool split : {false, true}) {
    SCOPED_TRACE(split ? "split" : "not split");
    N press(6);
    value = 200;
    for (const auto& f : nxmNumbers) (press.*f.set)(value++);
    // The flag is always the opposite of the split state, so a setter that wrote the wrong one of
    // the two would show.
    press.SetFlagA(!split);
    press.SetSplit(split);
    value = 200;
    for (const auto& f : nxmNumbers) {
      const int32_t stored = value++;
      // ValueC is third in the table and is stored as 202; split, it reads as 404, while the
      // stored value stays 202.
      EXPECT_EQ((press.*f.get)(), f.get == &N::GetValueC && split ? 2 * stored : stored) << f.name;
    }
    EXPECT_EQ(press.GetStoredValueC(), 202);
    EXPECT_EQ(press.GetFlagA(), !split);
    EXPECT_EQ(press.IsSplit(), split);
  }
}

TEST(DeviceKinds, MeteorAndPostmarkStatusRecords) {
  CSystemDeviceTTPMeteor m(4);
  // Twelve fields come first, texts and numbers mixed, then the count of values and the values
  // themselves: here a count of 2, then 7 and 8. The space before the 3 is skipped.
  Specific(m, 2, "Head A, 3,x,y,4,z,5,6,9,10,11,12,2,7,8,");
  // A reference to the device's own status, so each record posted below is seen through it without
  // asking again.
  const MeteorStatus& s = m.GetStatus();
  EXPECT_STREQ(s.text1, "Head A");
  EXPECT_EQ(s.number2, 3);
  EXPECT_STREQ(s.text3, "x");
  EXPECT_STREQ(s.text6, "z");
  EXPECT_EQ(s.number7, 5);
  EXPECT_EQ(s.number12, 12);
  EXPECT_EQ(s.valueCount, 2);
  EXPECT_EQ(s.values[0], 7);
  EXPECT_EQ(s.values[1], 8);
  // Without its closing comma the last value is not taken: the count announces two, but the second
  // reads 0.
  Specific(m, 2, "Head A, 3,x,y,4,z,5,6,9,10,11,12,2,7,8");
  EXPECT_EQ(s.values[0], 7);
  EXPECT_EQ(s.values[1], 0);
  // Announces and brings forty values, to try a count larger than the records above; the value at
  // index 31 must still be the thirty-second, 32.
  std::string forty = "a,1,b,c,2,d,3,4,5,6,7,8,40,";
  for (int i = 0; i < 40; ++i) forty += std::to_string(i + 1) + ",";
  Specific(m, 2, forty.c_str());
  EXPECT_EQ(s.values[31], 32);
  Specific(m, 2, "");  // kept
  EXPECT_EQ(s.values[31], 32);
  // Unlike the empty text, a text without a comma clears the status before it finds no complete
  // field to store.
  Specific(m, 2, "abc");  // cleared, nothing stored
  EXPECT_STREQ(s.text1, "");
  EXPECT_EQ(s.valueCount, 0);
  // The text field holds 63 characters and its closing zero, so a hundred are cut.
  Specific(m, 2, (std::string(100, 'L') + ",").c_str());  // cut to its field
  EXPECT_EQ(std::strlen(s.text1), 63u);
  Specific(m, 3, "", {9});
  Specific(m, 4, "");
  EXPECT_EQ(m.GetValue3(), 9u);
  EXPECT_TRUE(m.GetFlag4());

  CSystemDevicePostmark p(7);
  std::string text;
  // Each field holds its own position, so that a shifted field shows. Field 3 is too long for its
  // place, and 300 in field 36 does not fit a byte.
  for (int field = 1; field <= 47; ++field)
    text += (field == 36  ? std::string("300")
             : field == 3 ? std::string(80, 'P')
                          : std::to_string(field)) +
            ",";
  // A record's text is cut at 255 characters; staying under 250 leaves room for the three added
  // next, so that the last field arrives whole.
  ASSERT_LT(text.size(), 250u);
  Specific(p, 2, (text + "123").c_str());
  const PostmarkStatus& ps = p.GetStatus();
  EXPECT_STREQ(ps.text1, "1");
  EXPECT_STREQ(ps.printerName, "2");
  EXPECT_EQ(std::strlen(ps.portName), 71u);  // cut to its field
  EXPECT_STREQ(ps.listA[0], "6");
  EXPECT_STREQ(ps.listC[9], "35");
  // Only the low byte of 300 is kept: 300 - 256 = 44.
  EXPECT_EQ(ps.bytes36to40[0], 44);
  EXPECT_EQ(ps.number43, 43);
  EXPECT_EQ(ps.number44, 44);
  EXPECT_EQ(ps.numbers45to48[2], 47);
  // The last field, 123, has no comma after it and loses its final character, which leaves 12.
  EXPECT_EQ(ps.numbers45to48[3], 12);
  // Subtypes 5 and 8 must leave flag 6 alone; it rises only with the subtype 6 record that
  // follows.
  Specific(p, 5, "x,");
  Specific(p, 8, "x,");
  EXPECT_FALSE(p.GetFlag6());
  Specific(p, 6, "");
  Specific(p, 7, "", {3});
  EXPECT_TRUE(p.GetFlag6());
  EXPECT_EQ(p.GetValue7(), 3u);
}

TEST(DeviceKinds, VDPStatusAndTables) {
  CSystemDeviceVDP v(3);
  // The b has no comma after it, so it is not taken and the second field stays empty.
  Specific(v, 1, "a,b");
  EXPECT_EQ(v.GetStatus(0), "a");
  EXPECT_EQ(v.GetStatus(1), "");
  // Fields are trimmed here, unlike in the Aspen status, and the fourth takes the rest of the text
  // with its comma.
  Specific(v, 1, " a , b ,c, rest, more ");
  EXPECT_EQ(v.GetStatus(1), "b");
  EXPECT_EQ(v.GetStatus(3), "rest, more");

  // Square brackets around an item are removed, the doubled closing one included.
  Specific(v, 2, "1,2,3,4,5,6,7,8,[9],[10]]");
  EXPECT_EQ(v.GetItem(8), "9");
  EXPECT_EQ(v.GetItem(9), "10");
  // The unfinished y empties the second item, and the items after it keep what the earlier record
  // gave them.
  Specific(v, 2, "x,y");
  EXPECT_EQ(v.GetItem(0), "x");
  EXPECT_EQ(v.GetItem(1), "");
  EXPECT_EQ(v.GetItem(6), "7");  // not reached: kept

  Specific(v, 3, "Speed,[fast],note");
  // The name is matched without case, so the entry is updated and keeps its first spelling. The
  // extra text that is missing here is cleared, and "alone", having no comma, adds nothing.
  Specific(v, 3, "SPEED,slow");
  Specific(v, 3, "alone");
  ASSERT_EQ(v.GetNamedValues().size(), 1u);
  EXPECT_EQ(v.GetNamedValues().front().name, "Speed");
  EXPECT_EQ(v.GetNamedValues().front().value, "slow");
  EXPECT_EQ(v.GetNamedValues().front().extra, "");

  Specific(v, 5, "p,q,r,s,t,u");
  // The second and fourth fields identify an entry, compared without case: Q and S match q and s,
  // so no entry is added. Those two keep their old spelling and the other four are replaced.
  Specific(v, 5, "P2,Q,R2,S,T2,[u2]");
  ASSERT_EQ(v.GetEntries().size(), 1u);
  const CVDPEntry& e = v.GetEntries().front();
  const char* want[6] = {"P2", "q", "R2", "s", "T2", "u2"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(e.entries[i], want[i]) << i;
}

// ---- Commands to the server ----------------------------------------------------------

TEST(DeviceCommands, ACommandIsFiledSentAndItsSendErrorReported) {
  DeviceList list;
  CSystemDeviceDB& db = list.db;
  db.PostDeviceStatus({.deviceId = 5, .code = 2, .text = "Cutter", .subtype = 1});
  LoopbackPeer peer;
  ASSERT_EQ(list.session->Rpc().JoinServer("127.0.0.1", peer.Port()), 0);
  ASSERT_TRUE(peer.Accept());

  const CDeviceEvent* filed = nullptr;
  // The post waits for the server's answer, and this thread plays the server, so it has to run on
  // another thread.
  auto sent = std::async(std::launch::async, [&] {
    return db.PostDeviceCommand({.deviceId = 5, .code = 4, .text = ""}, &filed);
  });
  const std::vector<uint8_t> request = peer.Read(28 + 304);
  ASSERT_EQ(request.size(), 332u);
  const standin::Header h = standin::ReadHeader(request.data());
  EXPECT_EQ(h.type, 29);
  EXPECT_EQ(h.clientSlot, db.Channel().ClientSlot());
  EXPECT_EQ(rpc::Get32(request.data() + 28), 5u);    // device
  // The name record has the fixed number 2, so the command is the first record the device numbers
  // itself. The number must be given before sending, as it goes into the request.
  EXPECT_EQ(rpc::Get32(request.data() + 32), 100u);  // the number the device gave it
  EXPECT_EQ(rpc::Get32(request.data() + 44), 4u);    // command
  EXPECT_EQ(rpc::Get32(request.data() + 52), 1u);    // command flag
  // The answer repeats the request's slot and sequence, which tie it to the waiting call.
  peer.Write(standin::MakeMessage(29, h.clientSlot, h.sequence, 0, 32));
  // get() waits for the post to end, so filed, which the other thread writes, may be read only
  // after it.
  EXPECT_EQ(sent.get(), 0);
  ASSERT_NE(filed, nullptr);
  EXPECT_EQ(filed->handled, 1u);
  // The flag follows only the server's status record.
  EXPECT_TRUE(db.FindDevice(5)->IsOnline());

  // The server gone: the command stays filed and handled, the send's error
  // comes back.
  list.session->Rpc().Disconnect();
  // Counted after the disconnect, so that the one added record can only be the command that fails
  // to be sent.
  const int before = db.FindDevice(5)->GetEventCount();
  EXPECT_EQ(db.PostDeviceCommand({.deviceId = 5, .code = 3, .text = ""}, &filed),
            qoerr::kNotConnected);
  EXPECT_EQ(db.FindDevice(5)->GetEventCount(), before + 1);
  EXPECT_EQ(db.FindDevice(5)->NewestEvent()->handled, 1u);
}
