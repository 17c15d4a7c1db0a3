// The cutter monitor's rules: what the controls show for the device's
// values, what of the operator's changes a refresh keeps, when they count as
// changed, and what Apply sends in which order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Client/windows/logic/CutterMonitor.h"

using namespace cutter;

TEST(CutterMonitor, ControlsShowTheDevice) {
  struct Case {
    DeviceValues device;
    int32_t mediaTag, cutTag;
    const char* sheets;
    const char* offset;
  };
  const Case cases[] = {
      {{.mediaMode = 2, .cutterOffset = -3, .cutValue = -1}, 2, 1, "1", "-3"},
      {{.mediaMode = 0, .cutterOffset = 0, .cutValue = 12}, 1, 2, "12", "0"},
      {{.mediaMode = 3, .cutterOffset = 40, .cutValue = 0}, 3, 2, "0", "40"},
  };
  for (const Case& c : cases) {
    const Controls shown = ShowDevice(c.device);
    EXPECT_EQ(shown.mediaModeTag, c.mediaTag);
    EXPECT_EQ(shown.cutModeTag, c.cutTag);
    EXPECT_EQ(shown.sheetsText, c.sheets);
    EXPECT_EQ(shown.cutterOffsetText, c.offset);
    EXPECT_EQ(SheetsEnabled(shown), c.cutTag == 2);
  }
}

TEST(CutterMonitor, FieldsReadTheirLeadingInteger) {
  const std::pair<const char*, int32_t> cases[] = {
      {"", 0},
      {"-", 0},
      {"-5", -5},
      {" 12", 12},
      {"7x", 7},
      {"+3", 3},
      {"x7", 0},
      {"--1", 0},
      {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(FieldInteger(text), value) << text;
  EXPECT_FALSE(TextChangeCounts("-"));
  EXPECT_TRUE(TextChangeCounts("-5"));
  EXPECT_TRUE(TextChangeCounts(""));
}

// The device changed while the window was open: what the operator changed
// since the window last showed the device stays, the rest follows.
TEST(CutterMonitor, ARefreshKeepsWhatTheOperatorChanged) {
  const Controls filled{2, 1, "1", "15"};
  const Controls now{3, 2, "6", "0"};
  struct Case {
    const char* what;
    Controls shown;
    Controls expected;
  };
  const Case cases[] = {
      {"nothing changed", filled, now},
      {"offset typed", {2, 1, "1", "77"}, {3, 2, "6", "77"}},
      {"media mode chosen", {1, 1, "1", "15"}, {1, 2, "6", "0"}},
      {"cut by count with its sheets", {2, 2, "4", "15"}, {3, 2, "4", "0"}},
      {"a count typed under the first cut mode", {2, 1, "9", "15"}, now},
      {"everything", {1, 2, "4", "-5"}, {1, 2, "4", "-5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Controls r = Refreshed(c.shown, filled, now);
    EXPECT_EQ(r.mediaModeTag, c.expected.mediaModeTag);
    EXPECT_EQ(r.cutModeTag, c.expected.cutModeTag);
    EXPECT_EQ(r.sheetsText, c.expected.sheetsText);
    EXPECT_EQ(r.cutterOffsetText, c.expected.cutterOffsetText);
  }
  // A sheet count changed under the second cut mode is kept with it.
  const Controls counting{2, 2, "6", "15"};
  EXPECT_EQ(Refreshed({2, 2, "8", "15"}, counting, {2, 1, "1", "15"}).sheetsText, "8");
}

TEST(CutterMonitor, ApplySendsOnlyChangedValuesInOrder) {
  const DeviceValues device{.mediaMode = 2, .cutterOffset = 15, .cutValue = -1};
  struct Case {
    const char* what;
    Controls controls;
    std::vector<std::pair<uint32_t, int32_t>> sent;
  };
  const Case cases[] = {
      {"nothing changed", ShowDevice(device), {}},
      {"offset typed as it was", {2, 1, "9", "15"}, {}},
      {"everything", {3, 2, "4", "-5"}, {{2, 3}, {4, -5}, {3, 4}}},
      {"cut mode by count only", {2, 2, "1", "15"}, {{3, 1}}},
      {"offset only", {2, 1, "1", "-5"}, {{4, -5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::pair<uint32_t, int32_t>> sent;
    for (const Change& change : ChangesToApply(c.controls, device))
      sent.emplace_back(change.subtype, change.value);
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(IsModified(c.controls, device), !c.sent.empty());
  }
  // Back to the first cut mode sends -1.
  const DeviceValues counting{.mediaMode = 2, .cutterOffset = 15, .cutValue = 6};
  const std::vector<Change> back = ChangesToApply({2, 1, "6", "15"}, counting);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].subtype, kCutValue);
  EXPECT_EQ(back[0].value, -1);
  // A device in media mode 0 shows tag 1 and counts as changed, so Apply
  // sends media mode 1.
  const DeviceValues unset{.mediaMode = 0, .cutterOffset = 0, .cutValue = -1};
  const std::vector<Change> media = ChangesToApply(ShowDevice(unset), unset);
  ASSERT_EQ(media.size(), 1u);
  EXPECT_EQ(media[0].subtype, kMediaMode);
  EXPECT_EQ(media[0].value, 1);
}
