// The workflow rules without a server: state pictures, panel types and
// action pictures, duplicate names and the general tab.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/WorkflowRules.h"

using namespace wfrules;

TEST(WorkflowRules, StatePictures) {
  const struct {
    bool enabled, offline, locked, disabled;
    int32_t image;
  } cases[] = {
      {true, true, true, false, 1004},  {true, true, true, true, 1004},
      {true, true, false, true, 1003},  {true, false, true, true, 1001},
      {true, false, false, true, 1002}, {true, false, false, false, 1000},
      {false, true, true, false, 1006}, {false, false, true, true, 1006},
      {false, true, false, true, 1005}, {false, false, false, false, 1005},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkflowStateImage(c.enabled, c.offline, c.locked, c.disabled), c.image)
        << c.enabled << c.offline << c.locked << c.disabled;
  }
}

TEST(WorkflowRules, PanelTypesAndPicturesOfActionTypes) {
  const struct {
    uint32_t type;
    uint32_t family;
    int32_t panel;
    int32_t image;
  } cases[] = {
      {1, 0, 1, 3000},      {2, 0, 2, 3006},    {3, 0, 3, 3008},    {4, 0, 4, 3020},
      {5, 0, 0, 3002},      {6, 0, 0, 3050},    {7, 0, 5, 3013},    {8, 0, 4, 3020},
      {9, 0, 0, 3050},      {10, 0, 0, 3050},   {11, 0, 29, 3029},  {12, 0, 28, 3027},
      {13, 0, 6, 3010},     {14, 0, 27, 3026},  {15, 0, 8, 3015},   {16, 0, 9, 3014},
      {17, 0, 10, 3016},    {18, 0, 11, 3017},  {19, 0, 12, 3012},  {20, 0, 13, 3006},
      {21, 0, 14, 3008},    {21, 48, 15, 3008}, {21, 51, 15, 3008}, {21, 53, 15, 3008},
      {21, 49, 17, 3008},   {21, 50, 16, 3008}, {21, 52, 16, 3008}, {21, 55, 14, 3008},
      {22, 0, 0, 3050},     {23, 0, 19, 3018},  {24, 0, 20, 3019},  {25, 0, 4, 3020},
      {26, 0, 21, 3021},    {27, 0, 22, 3022},  {28, 0, 23, 3023},  {29, 0, 24, 3009},
      {30, 0, 25, 3024},    {31, 0, 26, 3025},  {0, 0, 0, 3050},    {32, 49, 0, 3050},
      {0xFFFF, 0, 0, 3050},
  };
  for (const auto& c : cases) {
    const uint32_t id = c.type << 16 | 7;
    EXPECT_EQ(PanelTypeForActionID(id, c.family), c.panel) << c.type << " " << c.family;
    EXPECT_EQ(ImageForActionID(id), c.image) << c.type;
  }
}

TEST(WorkflowRules, DuplicateNames) {
  const std::string sixty(60, 'a');
  const struct {
    std::string name;
    std::string expected;
  } cases[] = {
      {"Proofs", "Proofs copy 1"},
      {"Proofs copy", "Proofs copy 1"},
      {"Proofs copy 7", "Proofs copy 1"},
      // The word alone, or inside another word, is part of the name.
      {"copy", "copy copy 1"},
      {"Photocopy jobs", "Photocopy jobs copy 1"},
      {"Proofs copy jobs", "Proofs copy jobs copy 1"},
      {"Proofs Copy 2", "Proofs Copy 2 copy 1"},
      {"Proofs 2", "Proofs 2 copy 1"},
      {sixty, std::string(48, 'a') + " copy 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DuplicateName(c.name, "copy", [](const std::string&) { return true; }), c.expected)
        << c.name;
  }
  // The own name is never the answer; taken names are passed over.
  EXPECT_EQ(DuplicateName("Proofs copy 1", "copy", [](const std::string&) { return true; }),
            "Proofs copy 2");
  EXPECT_EQ(
      DuplicateName("Proofs", "copy", [](const std::string& n) { return n != "Proofs copy 1"; }),
      "Proofs copy 2");
  // A cut never ends inside a character; the result fits 63 characters.
  const std::string accented = std::string(47, 'a') + "\xC3\xA9" + std::string(11, 'b');
  const std::string cut = DuplicateStem(accented, "copy");
  EXPECT_EQ(cut, std::string(47, 'a') + " copy ");
  // Measured in the server's field: with two bytes a character (as Shift
  // JIS takes for kana), 31 characters and " copy 1" take 69 bytes; the base
  // keeps 28 whole characters, 63 bytes, and loses one more for " copy 10".
  const auto twoBytesEach = [](const std::string& text) {
    size_t bytes = 0;
    for (unsigned char c : text) bytes += c < 0x80 ? 1 : (c & 0xC0) == 0xC0 ? 2 : 0;
    return bytes;
  };
  std::string kana;
  for (int i = 0; i < 31; ++i) kana += "\u3042";
  const auto kanaOf = [&](size_t n) { return kana.substr(0, 3 * n); };
  EXPECT_EQ(DuplicateName(
                kana, "copy", [](const std::string&) { return true; }, twoBytesEach),
            kanaOf(28) + " copy 1");
  const std::string tenth = DuplicateName(
      kana, "copy", [](const std::string& n) { return n.ends_with(" 10"); }, twoBytesEach);
  EXPECT_EQ(tenth, kanaOf(27) + " copy 10");
  EXPECT_LE(twoBytesEach(tenth), 63u);
}

namespace {

GeneralTabControls AllControls() {
  GeneralTabControls c;
  c.workflowName = "";
  c.priority = PopUp{{{"Low", 1}, {"Normal", 5}, {"High", 9}}};
  c.getAhead = "";
  c.sendToWorkflow = CheckBox{};
  c.workflowList = PopUp{};
  c.archive = CheckBox{};
  c.deleteWF = RadioMatrix{{0, 1, 2}};
  c.copyCount = "";
  c.disableOnError = CheckBox{};
  return c;
}

}  // namespace

TEST(WorkflowRules, ConfiguringTheGeneralTab) {
  const std::vector<WorkflowEntry> three{{"Plates", 1}, {"Proofs", 2}, {"Archive", 3}};
  GeneralSettings s{.name = "Proofs",
                    .priority = 9,
                    .getAhead = 3,
                    .sendTo = true,
                    .sendToName = "Archive",
                    .archive = true,
                    .deleteMode = 0,
                    .copies = 2,
                    .disableOnError = 1};
  GeneralTabControls c = AllControls();
  ConfigureGeneralTab(s, three, c);
  EXPECT_EQ(*c.workflowName, "Proofs");
  EXPECT_EQ(c.priority->SelectedTag(), 9);
  EXPECT_EQ(*c.getAhead, "3");
  EXPECT_TRUE(c.sendToWorkflow->on && c.sendToWorkflow->enabled);
  // Every other workflow, with its id; the send-to one selected.
  ASSERT_EQ(c.workflowList->items.size(), 2u);
  EXPECT_EQ(c.workflowList->items[1], (std::pair<std::string, int32_t>{"Archive", 3}));
  EXPECT_EQ(c.workflowList->SelectedTitle(), "Archive");
  EXPECT_TRUE(c.workflowList->enabled);
  // Sending on: no archive, delete mode 2, both disabled.
  EXPECT_FALSE(s.archive);
  EXPECT_FALSE(c.archive->on || c.archive->enabled);
  EXPECT_EQ(s.deleteMode, 2);
  EXPECT_EQ(c.deleteWF->selectedTag, 2);
  EXPECT_FALSE(c.deleteWF->enabled);
  EXPECT_EQ(*c.copyCount, "2");
  EXPECT_TRUE(c.disableOnError->on);

  // A send-to workflow that went: the first entry, sending off.
  s = {.name = "Proofs", .sendTo = true, .sendToName = "Gone", .archive = true, .deleteMode = 1};
  c = AllControls();
  ConfigureGeneralTab(s, three, c);
  EXPECT_EQ(s.sendToName, "Plates");
  // The list shows the name it now holds, not nothing.
  EXPECT_EQ(c.workflowList->SelectedTitle(), "Plates");
  EXPECT_FALSE(s.sendTo);
  EXPECT_FALSE(c.sendToWorkflow->on);
  EXPECT_FALSE(c.workflowList->enabled);
  EXPECT_TRUE(c.archive->on && c.archive->enabled);
  EXPECT_EQ(c.deleteWF->selectedTag, 1);

  // One workflow alone cannot send anywhere.
  s = {.name = "Proofs", .sendTo = true, .sendToName = "Proofs"};
  c = AllControls();
  ConfigureGeneralTab(s, {{"Proofs", 2}}, c);
  EXPECT_FALSE(s.sendTo);
  EXPECT_FALSE(c.sendToWorkflow->on || c.sendToWorkflow->enabled);
  EXPECT_FALSE(c.workflowList->enabled);
  EXPECT_TRUE(c.workflowList->items.empty());
  EXPECT_EQ(s.sendToName, "Proofs");
}

// The list's choice is kept by the workflow's id: renamed since, it is found
// under its new name and stays on; an id no longer listed is a workflow
// that went. Choosing an item takes its title and id.
TEST(WorkflowRules, TheSendToChoiceFollowsItsWorkflowsId) {
  const std::vector<WorkflowEntry> renamed{{"Plates Z", 1}, {"Proofs", 2}, {"Archive", 3}};
  GeneralSettings s{.name = "Proofs", .sendTo = true, .sendToName = "Plates", .sendToId = 1};
  GeneralTabControls c = AllControls();
  ConfigureGeneralTab(s, renamed, c);
  EXPECT_TRUE(s.sendTo && c.sendToWorkflow->on);
  EXPECT_EQ(s.sendToName, "Plates Z");
  EXPECT_EQ(c.workflowList->SelectedTitle(), "Plates Z");
  // Found by its name while no id is known; the id is learnt.
  s = {.name = "Proofs", .sendTo = true, .sendToName = "Archive"};
  c = AllControls();
  ConfigureGeneralTab(s, renamed, c);
  EXPECT_EQ(s.sendToId, 3);
  // An id that is not listed: gone, even when a workflow has the old name.
  s = {.name = "Proofs", .sendTo = true, .sendToName = "Archive", .sendToId = 9};
  c = AllControls();
  ConfigureGeneralTab(s, renamed, c);
  EXPECT_FALSE(s.sendTo);
  EXPECT_EQ(s.sendToName, "Plates Z");
  EXPECT_EQ(s.sendToId, 1);
  GeneralTabControls list;
  list.workflowList = c.workflowList;
  list.workflowList->SelectTag(3);
  EXPECT_EQ(ProcessGeneralTab(s, list), 1);
  EXPECT_EQ(s.sendToName, "Archive");
  EXPECT_EQ(s.sendToId, 3);
}

// A stored choice of another workflow as a menu filled again finds it: by
// its id while it keeps one (renamed when the name it keeps differs, gone
// when the id is not offered, even under a name another workflow took), else
// by its name (whole or as its field cut it), then by the id the menu showed.
TEST(WorkflowRules, AWorkflowChoiceFoundAgain) {
  const std::vector<std::pair<std::string, int32_t>> menu{
      {"Archive", 20}, {"Proof X", 2}, {"A very long workflow name", 7}};
  const auto cut = [](const std::string& title) { return title.substr(0, 11); };
  struct Case {
    const char* what;
    std::string name;
    std::optional<int32_t> id, shown;
    int index;
    ChoiceFate fate;
  };
  const Case cases[] = {
      {"by id, same name", "Proof X", 2, {}, 1, ChoiceFate::kKept},
      {"by id alone", "", 2, {}, 1, ChoiceFate::kKept},
      {"by id, renamed", "Proof", 2, {}, 1, ChoiceFate::kRenamed},
      {"id gone, name taken", "Archive", 9, {}, 0, ChoiceFate::kLost},
      {"by name", "Archive", {}, {}, 0, ChoiceFate::kKept},
      {"by the name its field cut", "A very long", {}, {}, 2, ChoiceFate::kKept},
      {"name gone, the menu showed its id", "Proof", {}, 2, 1, ChoiceFate::kRenamed},
      {"name gone", "Proof", {}, 5, 0, ChoiceFate::kLost},
      {"nothing stored", "", {}, {}, 0, ChoiceFate::kUnset},
  };
  for (const Case& c : cases) {
    const WorkflowChoice choice = ChooseWorkflow(menu, c.name, c.id, c.shown, cut);
    EXPECT_EQ(choice.index, c.index) << c.what;
    EXPECT_EQ(choice.fate, c.fate) << c.what;
    EXPECT_EQ(choice.Stores(), c.fate != ChoiceFate::kKept) << c.what;
  }
  EXPECT_EQ(ChooseWorkflow({}, "Proof", {}).fate, ChoiceFate::kLost);
  EXPECT_FALSE(ChooseWorkflow({}, "Proof", {}).Stores());
  EXPECT_EQ(ChooseWorkflow({}, "", {}).fate, ChoiceFate::kUnset);
}

// A priority the pop-up has no item for (a workflow made without one holds
// 0) shows as an item of its own, and storing another control keeps it.
TEST(WorkflowRules, APriorityWithoutAnItemShowsAsItsNumber) {
  const std::vector<WorkflowEntry> two{{"Plates", 1}, {"Proofs", 2}};
  for (const int32_t stored : {0, 2, -7}) {
    GeneralSettings s{.name = "Proofs", .priority = stored, .copies = 1};
    GeneralTabControls c = AllControls();
    ConfigureGeneralTab(s, two, c);
    ASSERT_EQ(c.priority->items.size(), 4u);
    EXPECT_EQ(c.priority->items[3],
              (std::pair<std::string, int32_t>{std::to_string(stored), stored}));
    EXPECT_EQ(c.priority->SelectedTag(), stored);
    GeneralTabControls copies;
    copies.copyCount = "3";
    copies.disableOnError = CheckBox{};
    EXPECT_EQ(ProcessGeneralTab(s, copies), 1);
    // The editor's choice of the shown item stores the same value.
    GeneralTabControls chosen;
    chosen.priority = c.priority;
    EXPECT_EQ(ProcessGeneralTab(s, chosen), 1);
    EXPECT_EQ(s.priority, stored);
    EXPECT_EQ(s.copies, 3);
  }
}

TEST(WorkflowRules, StoringOneGeneralTabControl) {
  const GeneralSettings start{.name = "Proofs", .priority = 5, .getAhead = 3, .copies = 2};
  // The editor passes the copy count and disable-on-error with every call.
  auto with = [](auto set) {
    GeneralTabControls c;
    c.copyCount = "2";
    c.disableOnError = CheckBox{.on = true};
    set(c);
    return c;
  };
  struct Case {
    const char* what;
    GeneralTabControls controls;
    int answer;
    GeneralSettings expected;
  };
  GeneralSettings renamed = start, unchangedName = start, ahead = start, sent = start,
                  counted = start, prioritised = start;
  renamed.name = "Plates";
  unchangedName.disableOnError = 1;
  ahead.getAhead = 4;
  sent.sendTo = true;
  counted.copies = 5;
  prioritised.priority = 9;
  PopUp priority{{{"Low", 1}, {"High", 9}}, 1};
  const Case cases[] = {
      {"name", with([](auto& c) { c.workflowName = "Plates"; }), 1, renamed},
      {"same name", with([](auto& c) { c.workflowName = "Proofs"; }), 1, unchangedName},
      {"get ahead", with([](auto& c) { c.getAhead = "4"; }), 1, ahead},
      {"send to", with([](auto& c) { c.sendToWorkflow = CheckBox{.on = true}; }), 1, sent},
      {"priority", with([&](auto& c) { c.priority = priority; }), 1, prioritised},
      {"copies", {.copyCount = "5"}, 1, counted},
      {"unchanged copies", {.copyCount = "2"}, 0, start},
      {"nothing", {}, 0, start},
  };
  for (const Case& c : cases) {
    GeneralSettings s = start;
    EXPECT_EQ(ProcessGeneralTab(s, c.controls), c.answer) << c.what;
    EXPECT_EQ(s.name, c.expected.name) << c.what;
    EXPECT_EQ(s.priority, c.expected.priority) << c.what;
    EXPECT_EQ(s.getAhead, c.expected.getAhead) << c.what;
    EXPECT_EQ(s.sendTo, c.expected.sendTo) << c.what;
    EXPECT_EQ(s.copies, c.expected.copies) << c.what;
    EXPECT_EQ(s.disableOnError, c.expected.disableOnError) << c.what;
  }
}
