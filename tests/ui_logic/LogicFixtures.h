#pragma once
// Fixtures of the dialog logic tests: two TIFF hot-folder inputs in a
// scratch data folder whose store can be made to refuse writes, and the
// check-box grid written as text.

#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/Connections.h"
#include "platform/files/ScratchVolume.h"
#include "tests/ui_logic/FailingStore.h"
#include "ui/logic/CheckGrid.h"

// "Studio" (folder In1 with the given sub-folders) and "Press" (folder In2,
// none), both TIFF inputs.
struct HotFolders {
  platform::ScratchVolume vol{"DialogVol"};
  FailingStore store{"DialogVol:Data:"};
  SConnectionContext context;
  CMultiConnectionManager inputs;

  explicit HotFolders(std::initializer_list<const char*> subFolders) {
    context.database = &store;
    inputs.SetManagers(context, MakeStoredInputManagers(), false);
    EXPECT_TRUE(CreateFolder(vol.Hfs("In1:").c_str()));
    EXPECT_TRUE(CreateFolder(vol.Hfs("In2:").c_str()));
    for (const char* folder : subFolders)
      EXPECT_TRUE(CreateFolder(vol.Hfs("In1:" + std::string(folder) + ":").c_str()));
    Add("Studio", "In1:");
    Add("Press", "In2:");
  }
  void Add(const char* name, const char* folder) {
    CTIFFConnection input;
    input.SetName(name);
    input.SetFolder(vol.Hfs(folder).c_str());
    EXPECT_TRUE(inputs.Insert(inputs.GetCount(InputKind::kTIFF), input, InputKind::kTIFF));
  }
};

// Each row as "[x] text": brackets for an enabled box, parentheses for a
// disabled one, entries indented by two spaces.
inline std::vector<std::string> Rows(const viewer::CCheckGrid& grid) {
  std::vector<std::string> rows;
  for (int32_t row = 1; row <= grid.RowCount(); ++row) {
    const bool enabled = grid.RowEnabled(row);
    std::string text = grid.RowIndented(row) ? "  " : "";
    text += enabled ? "[" : "(";
    text += grid.RowValue(row) ? "x" : " ";
    text += enabled ? "] " : ") ";
    rows.push_back(text + grid.RowText(row));
  }
  return rows;
}
