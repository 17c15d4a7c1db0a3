// The call-backs that run the operation, multi-selection, folder and about
// dialogs of ui/ on the core's records.

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "app/UICoreHelper.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/SelectionSets.h"
#include "foundation/TVDArray.h"
#include "foundation/Translate.h"
#include "inputs/PageOperation.h"
#include "platform/files/Volumes.h"
#include "ui/AboutBox.h"
#include "ui/FolderChooser.h"
#include "ui/MultiSelectionDialog.h"
#include "ui/OperationDialog.h"
#include "ui/ViewerPanes.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Modal.h"

// Runs modal dialogs and carries what the user chose back to the caller or the core. For a crop,
// the operation dialog also gets the current selection rectangles, collected at the operation's
// own resolution; a kind without a layout returns false before any dialog is built. Popup values
// count from 1 while job and filter indices count from 0, so the code shifts by one in each
// direction.
bool CVeltraneUI::RunOperationDialog(SOperationDetails& operation) {
  if (viewer::OperationLayout(operation.kind) == 0) return false;
  std::vector<viewer::SCropEntry> entries;
  if (operation.kind == OperationKind::kCrop) {
    CTVDArray<SSelectionRectEntry> rects;
    CollectSelectionRects(rects, operation.xResolution, operation.yResolution);
    for (int32_t i = 0; i < rects.GetCount(); ++i) {
      SSelectionRectEntry rect;
      if (!rects.Get(i, rect)) continue;
      // The name may fill its array with no terminating zero, so its length is capped at the array
      // size.
      entries.push_back({.name = std::string(rect.name, strnlen(rect.name, sizeof rect.name)),
                         .left = rect.left,
                         .top = rect.top,
                         .width = rect.width,
                         .height = rect.height});
    }
  }
  viewer::OperationDialog dialog(operation.kind, std::move(entries), mainWindow_.get());
  return RunOperateDialog(dialog, operation);
}

bool CVeltraneUI::RunMultiSelectionDialog(CJobManager* jobs) {
  viewer::MultiSelectionDialog dialog(mainWindow_.get());
  const auto& popup = mainWindow_->FindPaneAs<kit::PopupMenu>(viewer::mainpane::kJobPopup);
  // Popup value 3 means job index 2; a value of 0 is passed on as -1.
  dialog.SetJobManager(jobs, popup.GetValue() - 1);
  dialog.SetJobList();
  if (kit::RunModal(dialog) != viewer::multiselection::kOK) return false;
  CUICoreHelper helper(*this);
  dialog.ReportSelection(helper);
  return true;
}

bool CVeltraneUI::RunFilterDialog(CFilterList* filters, std::string& folderPath) {
  namespace fa = viewer::filterarea;
  // Must outlive the chooser: filterPopup refers to a pane inside it and is read again after the
  // dialog has closed.
  QWidget area;
  kit::BuildLayout(fa::kLayout, &area, nullptr);
  auto& popup = kit::FindPaneIn(&area, fa::kFilterPopup, kit::kErrAssert);
  auto& filterPopup = dynamic_cast<kit::PopupMenu&>(popup);
  std::vector<std::string> names;
  // Without a filter list the popup stays empty, but a folder can still be chosen.
  for (int32_t i = 0; filters != nullptr && i < filters->GetCount(); ++i) {
    const SFilterRecord& filter = filters->GetFilter(i);
    names.push_back(std::string(filter.name, strnlen(filter.name, sizeof filter.name)));
  }
  filterPopup.SetNames(names);
  if (filters != nullptr) filterPopup.SetValueSilently(filters->GetLastChosen() + 1);
  std::string folder;
  viewer::FolderChooser chooser;
  chooser.prompt = TranslateText("Choose a folder to scan");
  chooser.customArea = &area;
  if (!viewer::ChooseFolderWithCustomArea(chooser, folder)) return false;
  // Both results are written only after this conversion succeeds, so a cancel or a failed
  // conversion leaves folderPath and the last chosen filter as they were.
  const std::optional<std::string> hfs = platform::PosixToHfs(folder + "/");
  if (!hfs) return false;
  folderPath = *hfs;
  if (filters != nullptr) filters->SetLastChosen(filterPopup.GetValue() - 1);
  return true;
}

void CVeltraneUI::ShowAboutBox(const SAboutTexts& texts) {
  viewer::CAboutVeltraneDialog box(mainWindow_.get());
  box.SetTexts(texts.title, texts.texts);
  // No idle work while the box is up.
  const bool idling = IsIdling();
  StopIdling();
  kit::RunModal(box);
  // Restarted only if it was running before, so idling that was already stopped stays stopped.
  if (idling) StartIdling();
}
