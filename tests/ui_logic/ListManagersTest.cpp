// The site and user managers' logic and the user dialog's checks, over
// lists in a scratch data folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Scripted.h"
#include "tests/ui_logic/LogicFixtures.h"
#include "ui/logic/ListManagers.h"
#include "ui/logic/SiteEditor.h"

namespace {

using viewer::CSiteManagerModel;
using viewer::CUserEditor;
using viewer::CUserManagerModel;
using viewer::SUserFields;

// Selected rows count from 1, the current entry from 0. With current 2, the selection of rows 2
// and 3 is refused because row 3 is the current one. Rows 3 and 1 are refused for the first row
// alone, and an empty selection has nothing to delete.
TEST(ListManagers, DeleteNeedsARowBelowTheFirstAndNotTheCurrentOne) {
  struct Case {
    std::vector<int32_t> rows;
    int32_t current;
    bool enabled;
  } cases[] = {
      {{}, 0, false},     {{1}, 0, false},    {{2}, 0, true}, {{2, 3}, 0, true},
      {{2, 3}, 2, false}, {{3, 1}, 1, false}, {{3}, 1, true}, {{2}, 1, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(viewer::CanDeleteRows(c.rows, c.current), c.enabled)
        << c.rows.size() << " rows, current " << c.current;
}

// BeginAdd and BeginEdit hand out a working record that the caller fills in. Commit then puts it
// into the list, while Cancel discards it.
TEST(ListManagers, SitesAreAddedEditedAndDeletedThroughTheWorkingCopy) {
  HotFolders hot({"Proofs"});
  CScriptedMessageBoxes boxes;
  CUserList users;
  CSiteList sites;
  users.Init(&hot.store);
  sites.Init(&hot.store);
  CSiteManagerModel model;
  model.Set(&users, &sites, &hot.inputs);
  // A site list opened on a new store already has one entry, the local installation, which is also
  // the current one.
  ASSERT_EQ(model.RowCount(), 1);
  EXPECT_EQ(model.CellText(1, 1), "Local Installation");
  EXPECT_EQ(model.CellText(1, 2), "All");
  EXPECT_TRUE(model.IsCurrentRow(1));

  // An added site has its id before its dialog saves access lists, so the
  // lists are found under it afterwards.
  SSiteRecord* added = model.BeginAdd();
  ASSERT_NE(added, nullptr);
  // The id is copied now because the record belongs to the working copy, which is gone after the
  // commit.
  const int32_t id = added->id;
  EXPECT_GE(id, 0);
  viewer::CSiteEditor editor;
  editor.SetSite(added, &hot.inputs);
  // The editor is refreshed before rows are toggled, and SaveSite then stores the access lists
  // while the site is not yet in the list.
  ASSERT_TRUE(editor.Refresh());
  ASSERT_TRUE(editor.ToggleRow(2));
  ASSERT_TRUE(editor.ToggleRow(3));
  ASSERT_TRUE(editor.SaveSite("Restricted One", false, false));
  // Commit answers with the row of an added site, counted from 1, so row 2 here is index 1 in the
  // list itself.
  EXPECT_EQ(model.Commit(), 2);
  EXPECT_EQ(model.Working(), nullptr);
  EXPECT_EQ(sites.GetSite(1).id, id);
  EXPECT_EQ(model.CellText(2, 2), "Restricted");
  // The lists were saved under the id before the commit. Finding restricted access under the same
  // id shows that the commit did not assign a new one.
  EXPECT_EQ(viewer::ComputeFullAccess(id, hot.inputs), 0);

  // A cancelled add leaves no access lists behind for the next site.
  SSiteRecord* cancelled = model.BeginAdd();
  viewer::CSiteEditor other;
  other.SetSite(cancelled, &hot.inputs);
  ASSERT_TRUE(other.Refresh());
  ASSERT_TRUE(other.ToggleRow(1));
  ASSERT_TRUE(other.SaveSite("Gone", false, false));
  char hex[9];
  // The folder is named by the id as eight hexadecimal digits, which with the closing null fills
  // the nine bytes. The name must be built before Cancel, while the record can still be read.
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(cancelled->id));
  const std::string folder = hot.vol.Posix("Data/VTTIFF/VTSites/" + std::string(hex));
  // Without this check, the folder's absence after Cancel could also mean that it had never been
  // made.
  EXPECT_TRUE(std::filesystem::exists(folder)) << folder;
  model.Cancel();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_EQ(model.RowCount(), 2);

  // Editing keeps the position; the first site cannot be deleted.
  SSiteRecord* edited = model.BeginEdit(2);
  ASSERT_NE(edited, nullptr);
  edited->SetName("Renamed");
  // An edit adds no row, so there is no row number to return, unlike the commit of an added site.
  EXPECT_EQ(model.Commit(), std::nullopt);
  EXPECT_EQ(model.CellText(2, 1), "Renamed");
  // Only two rows exist, so editing row 3 yields a null pointer and starts nothing.
  EXPECT_EQ(model.BeginEdit(3), nullptr);
  EXPECT_FALSE(model.DeleteRow(1));
  EXPECT_TRUE(model.DeleteRow(2));
  EXPECT_EQ(model.RowCount(), 1);
  EXPECT_TRUE(model.Save());
}

// The user list starts with the Administrator in row 1, and the loop appends four more. The model
// is set up only once and still shows each user inserted later, so it reads the list itself and
// not a copy.
TEST(ListManagers, UserRowsShowTheirRightsAndTheCurrentUser) {
  HotFolders hot({});
  CUserList users;
  CSiteList sites;
  users.Init(&hot.store);
  sites.Init(&hot.store);
  CUserManagerModel model;
  model.Set(&users, &sites, &hot.inputs);
  struct Case {
    uint8_t del, out, admin;
    const char* shown;
  } cases[] = {
      {0, 0, 0, ""},
      {1, 0, 1, "Delete / Admin"},
      {1, 1, 1, "Delete / Output / Admin"},
      {0, 1, 0, "Output"},
  };
  for (const Case& c : cases) {
    SUserRecord user;
    user.SetUserName("ann");
    user.SetSiteName("Local Installation");
    user.canDelete = c.del;
    user.canOutput = c.out;
    user.isAdmin = c.admin;
    // Inserting at the current count appends. Afterwards the same count is the new user's row,
    // since rows start at 1.
    ASSERT_TRUE(users.InsertUser(users.GetCount(), user));
    EXPECT_EQ(model.CellText(users.GetCount(), 3), c.shown);
  }
  EXPECT_EQ(model.CellText(1, 1), "Administrator");
  EXPECT_EQ(model.CellText(1, 2), "Local Installation");
  // Index 2 is row 3, so a selection containing row 3 can no longer be deleted while row 2 alone
  // can.
  users.SetCurrent(2);
  EXPECT_TRUE(model.IsCurrentRow(3));
  EXPECT_FALSE(model.CanDelete({2, 3}));
  EXPECT_TRUE(model.CanDelete({2}));
  EXPECT_FALSE(model.DeleteRow(1));
  SUserRecord* added = model.BeginAdd();
  added->SetUserName("bob");
  // The Administrator, the four users of the loop and this one make six.
  EXPECT_EQ(model.Commit(), 6);
  EXPECT_TRUE(model.Save());
}

// One attempt to accept the user dialog. The fields hold the name, the password typed twice, three
// rights and the site's item number, which counts from 1, with 0 for no site.
struct UserCase {
  const char* name;     // the stored user
  const char* site;     // the stored user's site
  SUserFields fields;   // what the operator leaves in the dialog
  const char* warning;  // nullptr: accepted
};

TEST(UserEditor, ValidationInOrder) {
  HotFolders hot({});
  CSiteList sites;
  sites.Init(&hot.store);
  SSiteRecord annex;
  annex.SetName("Annex");
  // Inserted at index 1, Annex becomes item 2 of the site menu, as the cases expect.
  ASSERT_TRUE(sites.InsertSite(1, annex));
  const UserCase cases[] = {
      // The Administrator may keep a blank password.
      {"Administrator",
       "Local Installation",
       {"Administrator", "", "", true, true, true, 1},
       nullptr},
      {"ann", "Annex", {"ann", "", "", false, false, false, 2}, "Blank passwords are not allowed."},
      {"ann", "Annex", {"", "pw", "pw", false, false, false, 2}, "Please enter a User Name."},
      // Only a to z compare without case.
      {"ann", "Annex", {"ann", "Secret", "sECRET", false, false, false, 2}, nullptr},
      {"ann",
       "Annex",
       {"ann", "\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false, false, false, 2},
       "Passwords do not match."},
      {"ann", "Annex", {"ann", "pw", "pw2", false, false, false, 2}, "Passwords do not match."},
      {"ann", "Gone", {"ann", "pw", "pw", false, false, false, 0}, "Please select a Site."},
  };
  for (const UserCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.fields.password);
    // A fresh recorder and a fresh record for each case keep warnings and accepted values from one
    // case out of the next.
    CScriptedMessageBoxes boxes;
    SUserRecord user;
    user.SetUserName(c.name);
    user.SetSiteName(c.site);
    CUserEditor editor;
    editor.SetUser(&user, &sites);
    // The editor finds the menu item from the stored site name: Annex gives 2, and Gone, which is
    // not in the list, gives 0. The same number then goes back in as the operator's choice.
    EXPECT_EQ(editor.Fields().siteItem, c.fields.siteItem);
    EXPECT_EQ(editor.Validate(c.fields), c.warning == nullptr);
    if (c.warning == nullptr) {
      EXPECT_TRUE(boxes.warnings.empty());
      // Acceptance writes the fields into the record. The password is kept as first typed, so
      // Secret is stored although it was repeated as sECRET.
      EXPECT_STREQ(user.password, c.fields.password.c_str());
      EXPECT_STREQ(user.siteName, sites.GetSite(c.fields.siteItem - 1).name);
    } else {
      // The whole list is compared, so a refused dialog must give exactly one warning, that of the
      // first check to fail.
      EXPECT_EQ(boxes.warnings, (std::vector<std::string>{c.warning}));
    }
  }
}

TEST(UserEditor, TheAdministratorAndLongTexts) {
  HotFolders hot({});
  CScriptedMessageBoxes boxes;
  CSiteList sites;
  sites.Init(&hot.store);
  SUserRecord admin;
  admin.SetUserName("Administrator");
  CUserEditor editor;
  editor.SetUser(&admin, &sites);
  EXPECT_TRUE(editor.IsAdministrator());
  // The record is changed after SetUser and the editor notices, so it works on the caller's
  // record. The name must match exactly, including its capital.
  admin.SetUserName("administrator");
  EXPECT_FALSE(editor.IsAdministrator());
  EXPECT_EQ(editor.SiteNames(), (std::vector<std::string>{"Local Installation"}));

  // Names and passwords are cut to 127 bytes at a character boundary.
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += "\xE2\x82\xAC";  // 300 bytes
  SUserRecord user;
  editor.SetUser(&user, &sites);
  ASSERT_TRUE(editor.Validate({longText, longText, longText, true, false, false, 1}));
  // Each character takes three bytes: 42 of them make 126, and a 43rd would end at 129, past the
  // limit of 127.
  EXPECT_EQ(std::string(user.userName), longText.substr(0, 126));
  EXPECT_EQ(std::string(user.password), longText.substr(0, 126));
  EXPECT_EQ(user.canDelete, 1);
  EXPECT_EQ(user.isAdmin, 0);
}

}  // namespace
