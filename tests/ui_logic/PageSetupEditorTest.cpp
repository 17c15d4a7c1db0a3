// The page setups dialog's logic over the stand-in RIP: only RIP inputs are
// offered, a RIP without page setups shows the list-wide row alone, and the
// held flags are written and read back.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/Scripted.h"
#include "tests/inputs/ChannelTestSupport.h"
#include "tests/ui_logic/LogicFixtures.h"
#include "tools/rip-standin/Server.h"
#include "ui/logic/PageSetupEditor.h"

namespace {

using viewer::CPageSetupEditor;
using viewer::InputChoice;

// The base adds its two TIFF inputs to the same manager, so the editor has something to filter
// out. One server has no page setups to offer, the other has two.
struct RipInputs : HotFolders {
  CTickingCoreHelper core{1};
  ripstandin::Server bare{ripstandin::Options{}};
  ripstandin::Server full{ripstandin::Options{.pageSetups = {"Proof", "Plate"}}};

  // The base is built first, so the volume and the manager exist here. Both servers are started
  // before their ports are read.
  RipInputs() : HotFolders({}) {
    EXPECT_TRUE(bare.Start());
    EXPECT_TRUE(full.Start());
    AddRip("Bare", "PGB1:", bare.Port());
    AddRip("Full", "PGB2:", full.Port());
  }
  void AddRip(const char* name, const char* folder, int32_t port) {
    EXPECT_TRUE(CreateFolder(vol.Hfs(folder).c_str()));
    CRIPConnection input;
    input.SetName(name);
    input.SetFolder(vol.Hfs(folder).c_str());
    input.SetHost("127.0.0.2");
    input.port = port;
    // Inserting at the current count appends, which makes Bare item 1 and Full item 2 in the
    // popup.
    EXPECT_TRUE(inputs.Insert(inputs.GetCount(InputKind::kRIP), input, InputKind::kRIP));
  }
};

TEST(PageSetupEditor, HeldFlagsOfEachRIPInputSurviveReopening) {
  RipInputs rips;
  CScriptedMessageBoxes boxes;
  CPageSetupEditor editor;
  editor.SetInputs(&rips.inputs);
  // The hot folders are not offered.
  EXPECT_EQ(editor.InputNames(), (std::vector<std::string>{"Bare", "Full"}));
  EXPECT_EQ(editor.ChosenInput(), 1);
  ASSERT_TRUE(editor.Refresh());
  EXPECT_EQ(Rows(editor.Grid()), (std::vector<std::string>{"[x] All Page Setups"}));
  // Choosing the input that is already chosen rebuilds nothing.
  EXPECT_EQ(editor.ChooseInput(1), InputChoice::kUnchanged);
  EXPECT_EQ(editor.ChooseInput(2), InputChoice::kBuilt);
  ASSERT_TRUE(editor.Refresh());
  EXPECT_EQ(Rows(editor.Grid()),
            (std::vector<std::string>{"[x] All Page Setups", "  (x) Proof", "  (x) Plate"}));
  // Row 3 is disabled while the list-wide row is on, so that row has to be switched off first.
  EXPECT_TRUE(editor.Grid().Toggle(1));
  EXPECT_TRUE(editor.Grid().Toggle(3));
  // Choosing the other input saves the list (and the RIP's hold list).
  EXPECT_EQ(editor.ChooseInput(1), InputChoice::kBuilt);
  // Bare is the chosen input by now; Full's flags were saved when the choice changed.
  EXPECT_TRUE(editor.SaveList());
  EXPECT_TRUE(boxes.warnings.empty());

  // A second editor shares nothing with the first but the manager, and Refresh is not called on
  // it, so the flags must have survived the save.
  CPageSetupEditor again;
  again.SetInputs(&rips.inputs);
  EXPECT_EQ(Rows(again.Grid()), (std::vector<std::string>{"[x] All Page Setups"}));
  EXPECT_EQ(again.ChooseInput(2), InputChoice::kBuilt);
  EXPECT_EQ(Rows(again.Grid()),
            (std::vector<std::string>{"[ ] All Page Setups", "  [x] Proof", "  [ ] Plate"}));
}

TEST(PageSetupEditor, WithoutRIPInputsThePopupAndGridStayEmpty) {
  HotFolders hot({"Proofs"});
  CPageSetupEditor editor;
  editor.SetInputs(&hot.inputs);
  EXPECT_TRUE(editor.InputNames().empty());
  EXPECT_EQ(editor.ChosenInput(), -1);
  EXPECT_FALSE(editor.HasList());
  EXPECT_EQ(editor.Grid().RowCount(), 0);
  EXPECT_EQ(editor.ChooseInput(1), InputChoice::kUnchanged);
  // With no list there is nothing to save, and that counts as success.
  EXPECT_TRUE(editor.SaveList());
}

}  // namespace
