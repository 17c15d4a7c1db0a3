// The site dialog's logic over hot-folder inputs in a scratch data folder:
// the access grid's rows and their rules, the site's texts and flags, and a
// refused save that keeps the input and the edits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "platform/core/Scripted.h"
#include "platform/files/ScratchVolume.h"
#include "tests/ui_logic/LogicFixtures.h"
#include "ui/logic/SiteEditor.h"

namespace {

using viewer::CSiteEditor;
using viewer::InputChoice;

TEST(SiteEditor, TheAccessGridFollowsTheAllRowAndIsStoredWithTheSite) {
  HotFolders hot({"Proofs", "Plates"});
  CScriptedMessageBoxes boxes;
  SSiteRecord site;
  site.SetId(4);
  CSiteEditor editor;
  editor.SetSite(&site, &hot.inputs);
  EXPECT_EQ(editor.InputNames(), (std::vector<std::string>{"Studio", "Press"}));
  EXPECT_EQ(editor.ChosenInput(), 1);
  ASSERT_TRUE(editor.HasList());
  // The page setups come with the first refresh.
  EXPECT_EQ(Rows(editor.Grid()),
            (std::vector<std::string>{"[x] Allow Root Access", "[x] All Sub-Folders"}));
  ASSERT_TRUE(editor.Refresh());
  EXPECT_EQ(Rows(editor.Grid()),
            (std::vector<std::string>{"[x] Allow Root Access", "[x] All Sub-Folders",
                                      "  (x) Plates", "  (x) Proofs"}));
  EXPECT_EQ(site.accessChanged, 0);
  // Entry boxes cannot be clicked while the all row is on; turning it off
  // enables them with their checks kept.
  EXPECT_FALSE(editor.ToggleRow(3));
  EXPECT_TRUE(editor.ToggleRow(2));
  EXPECT_EQ(site.accessChanged, 1);
  EXPECT_EQ(Rows(editor.Grid()),
            (std::vector<std::string>{"[x] Allow Root Access", "[ ] All Sub-Folders",
                                      "  [x] Plates", "  [x] Proofs"}));
  EXPECT_TRUE(editor.ToggleRow(3));
  EXPECT_TRUE(editor.ToggleRow(1));
  EXPECT_FALSE(editor.ToggleRow(5));
  // Turning the all row on again checks every entry.
  EXPECT_TRUE(editor.ToggleRow(2));
  EXPECT_EQ(Rows(editor.Grid()),
            (std::vector<std::string>{"[ ] Allow Root Access", "[x] All Sub-Folders",
                                      "  (x) Plates", "  (x) Proofs"}));
  EXPECT_TRUE(editor.ToggleRow(2));
  EXPECT_TRUE(editor.ToggleRow(3));
  ASSERT_TRUE(editor.SaveSite("North", true, false));
  EXPECT_STREQ(site.name, "North");
  EXPECT_EQ(site.siteOption1, 1);
  EXPECT_EQ(site.siteOption2, 0);
  EXPECT_EQ(site.fullAccess, 0);
  EXPECT_TRUE(boxes.warnings.empty());

  // A second dialog on the site shows what was stored; the other input is
  // still fully open.
  CSiteEditor again;
  again.SetSite(&site, &hot.inputs);
  EXPECT_EQ(Rows(again.Grid()),
            (std::vector<std::string>{"[ ] Allow Root Access", "[ ] All Sub-Folders",
                                      "  [ ] Plates", "  [x] Proofs"}));
  EXPECT_EQ(again.ChooseInput(1), InputChoice::kUnchanged);
  EXPECT_EQ(again.ChooseInput(3), InputChoice::kUnchanged);
  EXPECT_EQ(again.ChooseInput(2), InputChoice::kBuilt);
  EXPECT_EQ(Rows(again.Grid()),
            (std::vector<std::string>{"[x] Allow Root Access", "[x] All Sub-Folders"}));
  // Restoring both list-wide rows of the first input makes the site "All".
  EXPECT_EQ(again.ChooseInput(1), InputChoice::kBuilt);
  EXPECT_TRUE(again.ToggleRow(1));
  EXPECT_TRUE(again.ToggleRow(2));
  ASSERT_TRUE(again.SaveSite("North", false, true));
  EXPECT_EQ(site.fullAccess, 1);
  EXPECT_EQ(site.siteOption2, 1);
}

TEST(SiteEditor, WithoutInputsTheGridStaysEmptyAndOKStillChecksTheName) {
  HotFolders none({});
  CScriptedMessageBoxes boxes;
  CMultiConnectionManager empty;
  empty.SetManagers(none.context, MakeStoredInputManagers(), false);
  SSiteRecord site;
  site.fullAccess = 0;
  CSiteEditor editor;
  editor.SetSite(&site, &empty);
  EXPECT_EQ(editor.InputCount(), 0);
  EXPECT_EQ(editor.ChosenInput(), -1);
  EXPECT_FALSE(editor.HasList());
  EXPECT_EQ(editor.Grid().RowCount(), 0);
  EXPECT_FALSE(editor.Refresh());
  EXPECT_FALSE(editor.SaveSite("", false, false));
  EXPECT_EQ(boxes.warnings, (std::vector<std::string>{"Please enter a Site Name."}));
  EXPECT_EQ(site.fullAccess, 0);
  EXPECT_TRUE(editor.SaveSite("Annex", false, false));
  EXPECT_EQ(site.fullAccess, 1);  // no inputs: nothing restricted
}

TEST(SiteEditor, AListThatCannotBeSavedKeepsTheInputAndTheEdits) {
  HotFolders hot({"Proofs"});
  CScriptedMessageBoxes boxes;
  SSiteRecord site;
  site.SetId(2);
  CSiteEditor editor;
  editor.SetSite(&site, &hot.inputs);
  ASSERT_TRUE(editor.Refresh());
  ASSERT_TRUE(editor.ToggleRow(2));
  ASSERT_TRUE(editor.ToggleRow(3));
  const std::vector<std::string> edited = Rows(editor.Grid());
  hot.store.failWrites = true;
  // Choosing another input, refreshing and OK each report the failure.
  EXPECT_EQ(editor.ChooseInput(2), InputChoice::kKept);
  EXPECT_EQ(editor.ChosenInput(), 1);
  EXPECT_EQ(Rows(editor.Grid()), edited);
  EXPECT_FALSE(editor.Refresh());
  EXPECT_EQ(Rows(editor.Grid()), edited);
  EXPECT_FALSE(editor.SaveSite("West", false, false));
  EXPECT_EQ(boxes.warnings,
            (std::vector<std::string>{"Error saving information", "Error saving information"}));
  hot.store.failWrites = false;
  EXPECT_EQ(editor.ChooseInput(2), InputChoice::kBuilt);
  EXPECT_EQ(editor.ChooseInput(1), InputChoice::kBuilt);
  EXPECT_EQ(Rows(editor.Grid()), edited);
}

TEST(SiteEditor, NamesAreCutToTheirFieldAtACharacterBoundary) {
  HotFolders none({});
  CScriptedMessageBoxes boxes;
  SSiteRecord site;
  CSiteEditor editor;
  editor.SetSite(&site, &none.inputs);
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xC3\xA9";  // 200 bytes of two-byte letters
  ASSERT_TRUE(editor.SaveSite(name, false, false));
  EXPECT_EQ(std::string(site.name), name.substr(0, 126));
}

}  // namespace
