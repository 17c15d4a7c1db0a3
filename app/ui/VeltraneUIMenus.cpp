// The menus that commands open at the click point (page tables, separation
// colours), the paper-colour menu and full screen.

#include <QToolTip>
#include <string>
#include <vector>

#include "app/CommandTable.h"
#include "app/ui/Placement.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "ui/MainWindowLayout.h"
#include "ui/kit/Controls.h"
#include "ui/kit/StandardDialogs.h"
#include "views/qt/SmallControls.h"

namespace {

namespace mp = viewer::mainpane;
namespace vl = viewer::layout;

constexpr int kFixedSeparationItems = 6;

}  // namespace

int CVeltraneUI::PopUpMenuSelect(kit::PopupMenu& popup, QPoint where) {
  return popup.PopUpAt(where);
}

kit::PopupMenu& CVeltraneUI::PageTablePopup(const viewer::SPageTableClick& click, kit::PaneIDT id) {
  if (!click.mainWindow) {
    // The separations window's page list carries its own popups once it
    // exists; until then the main window's serve.
    if (kit::WindowBase* separations = FindWindow(vl::kSeparationsWindow))
      if (auto* own = dynamic_cast<kit::PopupMenu*>(separations->FindPaneOrNull(id))) return *own;
  }
  return mainWindow_->FindPaneAs<kit::PopupMenu>(id);
}

void CVeltraneUI::ShowPageTableMenu(const viewer::SPageTableClick* click) {
  if (!click) return;
  clickedJob_ = click->job;
  clickedPage_ = click->page;
  clickedSeparation_ = click->separation;
  QToolTip::hideText();
  kit::PopupMenu& popup = PageTablePopup(*click, mp::kPageTablePopup);
  popup.SetValueSilently(0);
  popup.SetMaxValue(4);
  popup.AddListener(this);
  popup.setFont(mainWindow_->FindPane(mp::kPageTablePopup).Widget()->font());
  if (const int item = PopUpMenuSelect(popup, click->where); item > 0) popup.ChooseItem(item);
  RefreshPageTables(false);
}

void CVeltraneUI::ShowSeparationColorMenu(const viewer::SPageTableClick* click) {
  if (!click) return;
  clickedJob_ = click->job;
  clickedPage_ = click->page;
  clickedSeparation_ = click->separation;
  if (click->outline && click->mainWindow) QToolTip::hideText();
  kit::PopupMenu& popup = PageTablePopup(*click, mp::kSeparationPopup);
  std::vector<std::string> items;
  for (int item = 1; item <= kFixedSeparationItems; ++item)
    items.push_back(popup.GetItemText(item));
  separationMenuColours_ = AppendColorMenuNames(
      items, kSeparationMenuLimits,
      [this](int32_t i, MenuColour& colour) { return GetLibraryMenuColour(i, colour); });
  // The menu's own items, then the library's colour names as they are.
  popup.SetItems({items.begin(), items.begin() + kFixedSeparationItems});
  for (size_t i = kFixedSeparationItems; i < items.size(); ++i) popup.AppendName(items[i]);
  popup.SetMaxValue(static_cast<int32_t>(items.size()));
  popup.SetValueSilently(0);
  popup.AddListener(this);
  if (const int item = PopUpMenuSelect(popup, click->where); item > 0) popup.ChooseItem(item);
  RefreshPageTables(false);
}

void CVeltraneUI::ChoosePaperColor(int32_t item) {
  kit::Pane& pane = VisibleCopy(4, mp::kPaperColorButton);
  auto& button = dynamic_cast<kit::Control&>(pane);
  auto* paper = dynamic_cast<CPageBevelButton*>(&pane);
  const auto setMarks = [paper](int mode) {
    if (paper) paper->SetMenuMarks(mode);
  };
  SCommandCall call;
  call.operation = CoreOperation::SelectPaperColor;
  if (paper && paper->IsPresetChoice(item)) {
    // A recent colour, from the submenu of item 2.
    call.kind = 1;
    call.value = item - 1;
    RunCommandOperation(call);
    setMarks(1);
  } else if (item == 1) {
    kit::RGBColor chosen;
    if (kit::GetStandardDialogs().PickColor(TranslateText("Choose the Paper Color:"), paperColor_,
                                            chosen)) {
      call.value = -1;  // not a library colour
      call.colour[0] = chosen.red / 65535.0f;
      call.colour[1] = chosen.green / 65535.0f;
      call.colour[2] = chosen.blue / 65535.0f;
      RunCommandOperation(call);
      setMarks(-1);
    } else {
      setMarks(0);
    }
  } else if (item > 1) {
    // Library colours start at item 4.
    const int32_t index = item - 4;
    call.value = index >= 0 && index < static_cast<int32_t>(paperMenuColours_.size())
                     ? paperMenuColours_[index]
                     : index;
    call.modifier = true;  // a library colour
    RunCommandOperation(call);
    setMarks(1);
  }
  button.SetValueSilently(1);
}

void CVeltraneUI::ToggleFullScreen() {
  QWidget* window = mainWindow_.get();
  if (!fullScreen_) {
    // Leaving puts the window back where it is now unless it has a
    // placement already.
    WindowPlacement placement;
    if (gWindowSettings && gWindowSettings->GetPlacement(kMainWindow, &placement) &&
        placement.storedParts == 0) {
      const QRect frame = window->geometry();
      placement.storedParts = kPlacedPosition | kPlacedSize;
      placement.left = frame.left();
      placement.top = frame.top();
      placement.width = frame.width();
      placement.height = frame.height();
      gWindowSettings->SetPlacement(kMainWindow, placement);
    }
    fullScreen_ = true;
    const viewer::NothingRecorded quiet(gWindowSettings);
    // The window system takes the shown window to full screen and back.
    // Hidden on the way, the window would lose the front (and with it every
    // tool) and the window system would no longer keep the palettes above
    // it.
    window->showFullScreen();
    return;
  }
  fullScreen_ = false;
  window->showNormal();
  RestorePlacement(*mainWindow_, kMainWindow);
}
