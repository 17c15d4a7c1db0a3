/*
 * Exercises tone curves from one curve's arithmetic up to a file of sets. Evaluate maps an 8-bit
 * input through points given in the curve's own range, 100 for percent or 255; a set adds an
 * active curve, a table of 256 results and a fixed-size record; a list keeps sets and their ids in
 * a database. The list tests write raw records to a scratch volume and load them, so damaged and
 * version 1 data take the same path as data from Save.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "colour/ToneCurves.h"
#include "foundation/DataBase.h"
#include "foundation/RecordBytes.h"
#include "platform/files/ScratchVolume.h"

namespace {

// Points are appended in the order given, not sorted, so a caller lists them by rising input. At
// range 100 the point (50, 80) stands for input 127.5 and output 204 of 255.
ToneCurve Curve(std::initializer_list<std::pair<float, float>> points, int32_t range = 100,
                int32_t inverse = 0) {
  ToneCurve c;
  c.SetEnabled(true);
  c.SetRange(range);
  c.SetInverse(inverse);
  for (auto [in, out] : points) c.InsertPoint(c.GetPointCount(), in, out);
  return c;
}

TEST(ToneCurve, EvaluatesInFloat32AndLimitsTheResult) {
  struct Case {
    const char* what;
    ToneCurve curve;
    int32_t in, out;
  };
  const ToneCurve identity = Curve({{0, 0}, {100, 100}});
  const ToneCurve negative = Curve({{0, 100}, {100, 0}});
  const ToneCurve wrapping = Curve({{10, 0}, {90, 100}});
  // Runs off the range at both ends: input 255 reaches 90 x 1.25 = 112.5 percent, or 286.9, and
  // input 0 reaches -12.5 percent, or -31.9. Neither may wrap round in a byte.
  const ToneCurve half = Curve({{0, 0}, {100, 50}});
  const ToneCurve levels = Curve({{0, 0}, {50, 80}, {100, 100}, {255, 255}}, 255);
  // Results get 0.5 added and are then truncated. The half curve turns 255 into 50 percent, 127.5,
  // and so 128; its inverse takes 127 as 49.8 percent of output, doubles it to 99.6 and gives 254.
  // Two points with the same input have no slope, and the result there is 0 instead of a division
  // by zero.
  const Case cases[] = {
      {"identity 0", identity, 0, 0},
      {"identity 255", identity, 255, 255},  // 255 x 2.55 / 2.55 + 0.5 truncates to 255
      {"negative 0", negative, 0, 255},
      {"negative 1", negative, 1, 254},
      {"negative 128", negative, 128, 127},
      {"negative 255", negative, 255, 0},
      {"middle key", levels, 50, 80},
      {"between keys", levels, 75, 90},
      {"above the keys is clamped", wrapping, 255, 255},  // would be 287
      {"below the keys is clamped", wrapping, 0, 0},      // would be -31
      {"half forward", half, 255, 128},
      {"half inverse", Curve({{0, 0}, {100, 50}}, 100, 1), 127, 254},
      {"negative inverse", Curve({{0, 100}, {100, 0}}, 100, 1), 0, 255},
      {"equal keys around the input", Curve({{100, 10}, {100, 90}}, 255), 50, 0},
      {"no points: identity", Curve({}), 77, 77},
      // One point: its output at its key, 0 elsewhere; the key of (50, 80)
      // in percent is 127.5, which no input meets.
      {"one point at its key", Curve({{100, 80}}, 255), 100, 80},
      {"one point off its key", Curve({{100, 80}}, 255), 101, 0},
      {"one point between inputs", Curve({{50, 80}}), 128, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.curve.Evaluate(c.in), c.out) << c.what;
  for (int v = 0; v < 256; ++v) ASSERT_EQ(identity.Evaluate(v), v);
}

// An inverse curve's keys are its outputs, which the editor keeps falling:
// every segment of a curve of three or more points maps outputs back to
// their inputs.
TEST(ToneCurve, InverseCurvesOfManyPointsMapOutputsBackToInputs) {
  // (0, 0) (127.5, 204) (255, 255) with "Mirror": the outputs become 255 - out.
  const ToneCurve mirrored = Curve({{0, 255}, {127.5f, 51}, {255, 0}}, 255, 1);
  // Falling outputs entered by hand, in percent.
  const ToneCurve five = Curve({{0, 100}, {20, 90}, {40, 60}, {70, 20}, {100, 0}}, 100, 1);
  // Holds a reference, not a copy, because the failure text below tells the two curves apart by
  // address.
  struct Case {
    const ToneCurve& curve;
    int32_t in, out;
  };
  // The segment is the one whose two outputs enclose the input. For five at 102, which is 40
  // percent, that is 60 to 20: halfway between them, so halfway from 40 to 70, 55 percent or
  // 140.25, giving 140.
  const Case cases[] = {
      {mirrored, 255, 0},  {mirrored, 153, 64},  // 127.5 x (153 - 255) / (51 - 255)
      {mirrored, 51, 128}, {mirrored, 20, 205},  // 127.5 + 127.5 x 31 / 51
      {mirrored, 0, 255},  {five, 255, 0},      {five, 230, 50},  // 20 % x 25 / 25.5
      {five, 153, 102},                                           // output 60 % is input 40 %
      {five, 102, 140},                                           // 40 %: 55 %
      {five, 51, 179},                                            // 20 %: 70 %
      {five, 0, 255},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.curve.Evaluate(c.in), c.out)
        << (&c.curve == &mirrored ? "mirrored" : "five points") << " at " << c.in;
  for (const ToneCurve* curve : {&mirrored, &five})
    for (int v = 1; v < 256; ++v)
      ASSERT_LE(curve->Evaluate(v), curve->Evaluate(v - 1)) << "falls smoothly at " << v;
}

TEST(ToneCurve, PointEditsAndEquality) {
  ToneCurve c = Curve({{0, 0}, {100, 100}});
  EXPECT_TRUE(c.InsertPoint(1, 50, 60));
  float in = 0, out = 0;
  ASSERT_TRUE(c.GetPoint(1, in, out));
  EXPECT_EQ(in, 50);
  EXPECT_EQ(out, 60);
  EXPECT_FALSE(c.GetPoint(3, in, out));
  EXPECT_FALSE(c.InsertPoint(5, 1, 1));
  ToneCurve d = c;
  d.SetName("another name");
  d.SetRange(255);
  EXPECT_TRUE(c.Equals(d));  // names and ranges are not compared
  d.SetPoint(1, 50, 61);
  EXPECT_TRUE(c.Differs(d));
  EXPECT_TRUE(c.RemovePoint(1));
  EXPECT_EQ(c.GetPointCount(), 2);
  ASSERT_TRUE(c.GetPoint(1, in, out));
  EXPECT_EQ(in, 100);
  // Two points are left, so 22 more make 24. Points with equal input are accepted, as Evaluate
  // copes with them.
  for (int i = 0; i < 22; ++i) ASSERT_TRUE(c.InsertPoint(1, 50, 50));
  EXPECT_FALSE(c.InsertPoint(1, 50, 50));  // 24 points at most
}

TEST(ToneCurveSet, NewSetSelectionAndApply) {
  ToneCurveSet set;
  EXPECT_EQ(set.GetCurveCount(), 2);
  EXPECT_STREQ(set.GetCurve(0).name, "Default");
  EXPECT_STREQ(set.GetCurve(1).name, "<New...>");
  EXPECT_EQ(set.activeCurve, 0);

  ToneCurve cyan = Curve({{0, 100}, {100, 0}});
  cyan.SetName("Cyan");
  ToneCurve disabledMagenta = Curve({{0, 100}, {100, 0}});
  disabledMagenta.SetName("Magenta");
  disabledMagenta.SetEnabled(false);
  ASSERT_TRUE(set.InsertCurve(1, cyan));
  ASSERT_TRUE(set.InsertCurve(2, disabledMagenta));

  set.SelectCurveByName("cyan");
  EXPECT_EQ(set.activeCurve, 1);
  EXPECT_EQ(set.Apply(0), 255);
  // A disabled curve is passed over for "Default"; with that disabled too nothing is active, -1,
  // and Apply hands values through unchanged.
  set.SelectCurveByName("Magenta");  // disabled; "Default" is disabled too
  EXPECT_EQ(set.activeCurve, -1);
  EXPECT_EQ(set.Apply(40), 40);
  set.GetCurve(0).SetEnabled(true);
  set.SelectCurveByName("Magenta");
  EXPECT_EQ(set.activeCurve, 0);
  uint8_t table[256];
  set.BuildTable(table);
  for (int v = 0; v < 256; ++v) ASSERT_EQ(table[v], v);

  ToneCurveSet other = set;
  other.SetName("other");
  other.activeCurve = 3;
  // Name and active curve are left out of the comparison; the curves themselves count, so removing
  // one makes a difference.
  EXPECT_TRUE(set.Equals(other));
  other.RemoveCurve(1);
  EXPECT_TRUE(set.Differs(other));
}

TEST(ToneCurveSet, StoredLayoutAndChecks) {
  ToneCurveSet set;
  set.id = 9;
  set.SetName("Press A");
  set.activeCurve = 1;
  set.GetCurve(0).SetEnabled(true);
  std::vector<uint8_t> bytes(ToneCurveSet::kRecordSize);
  auto record = std::span<uint8_t, ToneCurveSet::kRecordSize>(bytes.data(), bytes.size());
  // The record starts with the signature at 0, id at 4, a 32-byte name at 8, active curve at 40
  // and curve count at 44. Curves follow from 48, 240 bytes each. Within a curve the 24 inputs
  // start at 48 and take 96 bytes, so the outputs start at 144 and end at 240.
  set.Store(record);
  RecordReader r(bytes);
  EXPECT_EQ(r.U32(0), 0x54430002u);
  EXPECT_EQ(r.I32(4), 9);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[8]), "Press A");
  EXPECT_EQ(r.I32(40), 1);
  EXPECT_EQ(r.I32(44), 2);
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[48]), "Default");
  EXPECT_EQ(r.U8(48 + 32), 1);             // enabled
  EXPECT_EQ(r.I32(48 + 36), 100);          // range
  EXPECT_EQ(r.I32(48 + 44), 2);            // points
  EXPECT_EQ(r.F32(48 + 48 + 4), 100.0f);   // input of point 1
  EXPECT_EQ(r.F32(48 + 144 + 4), 100.0f);  // output of point 1
  EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[48 + 240]), "<New...>");

  ToneCurveSet back;
  ASSERT_TRUE(back.Restore(record));
  EXPECT_TRUE(back.Equals(set));
  EXPECT_EQ(back.id, 9);
  EXPECT_STREQ(back.name, "Press A");

  auto refused = [&](size_t offset, uint32_t value) {
    std::vector<uint8_t> bad = bytes;
    RecordWriter w(std::span<uint8_t>(bad.data() + offset, 4));
    w.U32(0, value);
    ToneCurveSet target;
    target.SetName("kept");
    bool ok =
        target.Restore(std::span<const uint8_t, ToneCurveSet::kRecordSize>(bad.data(), bad.size()));
    EXPECT_STREQ(target.name, "kept");  // a refused record changes nothing
    return !ok;
  };
  EXPECT_TRUE(refused(0, 0x54430003));  // signature
  EXPECT_TRUE(refused(44, 33));         // curve count
  // Read as a signed number this is -1, which a test against the upper limit of 32 alone would let
  // through.
  EXPECT_TRUE(refused(44, 0xFFFFFFFF));
  EXPECT_TRUE(refused(48 + 44, 25));  // point count of a curve in use
  std::vector<uint8_t> longName = bytes;
  std::memset(&longName[8], 'A', 32);  // 32 characters: no room for the terminator
  ToneCurveSet target;
  EXPECT_FALSE(target.Restore(
      std::span<const uint8_t, ToneCurveSet::kRecordSize>(longName.data(), longName.size())));
  // An active curve outside the curves is brought back to curve 0.
  std::vector<uint8_t> active = bytes;
  // The set holds two curves, so 7 is out of range; unlike a bad count this is mended, not
  // refused.
  RecordWriter(std::span<uint8_t>(active.data() + 40, 4)).I32(0, 7);
  ASSERT_TRUE(target.Restore(
      std::span<const uint8_t, ToneCurveSet::kRecordSize>(active.data(), active.size())));
  EXPECT_EQ(target.activeCurve, 0);
}

// Gives each test a database on a scratch volume of its own. vol comes before db because the
// database path lies on it, and members are destroyed in reverse order.
class ToneCurveListTest : public ::testing::Test {
 protected:
  platform::ScratchVolume vol{"ToneVol"};
  CDataBase db{"ToneVol:Data:"};
  static constexpr RecordType kType = MakeRecordType("VTTC");

  // A version-1 record with `count` curves named "c0", "c1" ...
  std::vector<uint8_t> V1Record(const char* name, int32_t count, uint32_t signature = 0x54430001) {
    // Version 1 has neither id nor active curve: signature at 0, a 36-byte name at 4, the count at
    // 40 and 32 curve slots of 240 bytes from 44.
    std::vector<uint8_t> bytes(ToneCurveSet::kRecordSizeV1);
    RecordWriter w(bytes);
    w.U32(0, signature);
    w.Text(4, 36, name);
    w.I32(40, count);
    // Fills all 32 slots whatever count says, so curves taken beyond the count would show by name.
    for (int32_t i = 0; i < 32; ++i) {
      ToneCurve c = Curve({{0, 0}, {100, float(i)}});
      std::string n = "c" + std::to_string(i);
      c.SetName(n.c_str());
      c.Store(std::span<uint8_t, ToneCurve::kRecordSize>(bytes.data() + 44 + 240 * i, 240));
    }
    return bytes;
  }
};

TEST_F(ToneCurveListTest, EmptyFileGivesTheTwoFixedSets) {
  ToneCurveSetList list;
  ASSERT_TRUE(list.Load(&db));
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetSet(0).name, "Default");
  EXPECT_STREQ(list.GetSet(1).name, "<New...>");
  EXPECT_EQ(list.GetSet(0).id, 0);
  EXPECT_EQ(list.GetSet(1).id, 1);
  EXPECT_STREQ(list.GetSet(-1).name, "Default");
  EXPECT_STREQ(list.GetSet(2).name, "Default");
}

TEST_F(ToneCurveListTest, SaveLoadAndIds) {
  ToneCurveSetList list;
  ASSERT_TRUE(list.Load(&db));
  ToneCurveSet press;
  press.SetName("Press & <Proof>");
  press.id = 7;
  ASSERT_TRUE(list.InsertSet(1, press));
  EXPECT_EQ(list.GetNextId(), 8);
  ToneCurveSet fresh;
  ASSERT_TRUE(list.InsertSet(2, fresh));
  EXPECT_EQ(list.GetSet(2).id, 8);
  EXPECT_FALSE(list.InsertSet(9, fresh));
  ASSERT_TRUE(list.Save());

  ToneCurveSetList again;
  ASSERT_TRUE(again.Load(&db));
  ASSERT_EQ(again.GetCount(), 4);
  EXPECT_STREQ(again.GetSet(1).name, "Press & <Proof>");
  EXPECT_EQ(again.FindSetById(7), 1);
  EXPECT_EQ(again.FindSetPtrById(8)->id, 8);
  EXPECT_EQ(again.FindSetPtrById(99), nullptr);
  EXPECT_EQ(again.GetNextId(), 9);
  EXPECT_TRUE(again.GetSet(3).Equals(list.GetSet(3)));

  ASSERT_TRUE(again.RemoveSet(1));
  EXPECT_FALSE(again.RemoveSet(3));
  ASSERT_TRUE(again.DeleteFile());
}

TEST(ToneCurveSetList, LargestIdIsRenumberedNotWrapped) {
  ToneCurveSetList list;
  ToneCurveSet damaged;
  // One more than this id would overflow, so the set gets the next id instead, 0 in an empty list.
  damaged.id = INT32_MAX;
  ASSERT_TRUE(list.InsertSet(0, damaged));
  EXPECT_EQ(list.GetSet(0).id, 0);
  EXPECT_EQ(list.GetNextId(), 1);
  damaged.id = INT32_MAX - 1;
  // The largest id a set may bring. The next would be INT32_MAX itself, which is not handed out,
  // so the insertion after it fails.
  ASSERT_TRUE(list.InsertSet(1, damaged));
  EXPECT_FALSE(list.InsertSet(2, ToneCurveSet()));  // no id left
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(ToneCurveListTest, DamagedRecordsAreSkipped) {
  ToneCurveSet good;
  good.SetName("good");
  std::vector<uint8_t> bytes(ToneCurveSet::kRecordSize);
  auto record = std::span<uint8_t, ToneCurveSet::kRecordSize>(bytes.data(), bytes.size());
  good.Store(record);
  ASSERT_TRUE(
      db.WriteUserRecord("VTToneCurve.data", bytes.data(), int32_t(bytes.size()), kType, 0));
  // The first curve starts at 48 and its point count lies 44 further on. The rest of the record
  // stays good, so this count alone gets it skipped.
  RecordWriter(std::span<uint8_t>(bytes.data() + 48 + 44, 4)).I32(0, 1000);  // 1000 points
  ASSERT_TRUE(
      db.WriteUserRecord("VTToneCurve.data", bytes.data(), int32_t(bytes.size()), kType, 1));
  ToneCurveSetList list;
  ASSERT_TRUE(list.Load(&db));
  // Load succeeds despite the bad record, and a file that holds a good set is not given the two
  // fixed ones.
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(list.GetSet(0).name, "good");
}

TEST_F(ToneCurveListTest, VersionOneFilesConvert) {
  auto a = V1Record("old A", 2);
  auto b = V1Record("old B", 31, 0);  // later records' signatures are not tested; 31 curves
  // 34 characters fit version 1's 36 bytes but not the 32 of a set's name now, so this record is
  // dropped.
  auto longName = V1Record("0123456789012345678901234567890123", 1);
  ASSERT_TRUE(db.WriteUserRecord("VTToneCurve.data", a.data(), int32_t(a.size()), kType, 0));
  ASSERT_TRUE(db.WriteUserRecord("VTToneCurve.data", b.data(), int32_t(b.size()), kType, 1));
  ASSERT_TRUE(
      db.WriteUserRecord("VTToneCurve.data", longName.data(), int32_t(longName.size()), kType, 2));
  ToneCurveSetList list;
  ASSERT_TRUE(list.Load(&db));
  ASSERT_EQ(list.GetCount(), 2);
  const ToneCurveSet& first = list.GetSet(0);
  EXPECT_STREQ(first.name, "old A");
  ASSERT_EQ(first.GetCurveCount(), 4);
  EXPECT_STREQ(first.GetCurve(0).name, "c0");
  EXPECT_STREQ(first.GetCurve(1).name, "c1");
  EXPECT_STREQ(first.GetCurve(2).name, "Default");
  EXPECT_STREQ(first.GetCurve(3).name, "<New...>");
  EXPECT_EQ(first.activeCurve, 0);
  // 31 curves do not fit beside the two of a set: the first 30 are kept.
  const ToneCurveSet& second = list.GetSet(1);
  ASSERT_EQ(second.GetCurveCount(), 32);
  EXPECT_STREQ(second.GetCurve(29).name, "c29");
  EXPECT_STREQ(second.GetCurve(31).name, "<New...>");

  // The next save writes version 2.
  ASSERT_TRUE(list.Save());
  // Save replaced the record by a version 2 one of another size, so reading with the old size
  // fails.
  EXPECT_EQ(db.ReadUserRecord("VTToneCurve.data", a.data(), int32_t(a.size()), kType, 0), false);
  std::vector<uint8_t> current(ToneCurveSet::kRecordSize);
  ASSERT_TRUE(
      db.ReadUserRecord("VTToneCurve.data", current.data(), int32_t(current.size()), kType, 0));
  EXPECT_EQ(RecordReader(current).U32(0), 0x54430002u);
}

}  // namespace
