// Command dispatch: every command of the menus, tool bars, palettes and
// windows ends here. Simple commands run their core operation from the
// command table; the rest read their controls first or open a menu of
// their own. After each command the core refreshes its command state and
// tool bars.

#include <QGuiApplication>
#include <algorithm>
#include <cstring>

#include "app/CommandTable.h"
#include "app/ui/VeltraneUI.h"
#include "foundation/StatusRecords.h"
#include "ui/MainWindowLayout.h"
#include "ui/ToolBarDock.h"
#include "ui/kit/Controls.h"
#include "ui/kit/EditField.h"
#include "ui/kit/ToolBars.h"
#include "ui/kit/Windows.h"
#include "ui/logic/WindowPlaces.h"
#include "views/qt/NavgView.h"

namespace {

namespace mp = viewer::mainpane;
namespace vl = viewer::layout;
using Op = CoreOperation;

// HandleKeyPress sends this with a null parameter after each key. The switch in ObeyOwnCommand has
// no case for it.
constexpr kit::CommandT kRefreshOnly = 32514;
// ObeyCommand handles this before all else, so ObeyOwnCommand doesn't see it.
constexpr kit::CommandT kProgress = 32527;

// The parameter must point to an int32_t. Null reads as 0, which the commands that take a menu
// item treat as no choice or as the "other" case, so they need no null test of their own.
int32_t ValueOf(void* param) {
  return param ? *static_cast<const int32_t*>(param) : 0;
}

// The palettes that 11291 closes, with the command that toggles each.
struct PaletteClose {
  // CloseFrontPalette looks this layout up again at each call, so a palette that doesn't exist at
  // the moment simply fails to match.
  kit::PaneIDT layout;
  // Closing goes through the core operation rather than hiding the window directly. These
  // operations toggle, so they close only because the palette is known to be in front.
  Op operation;
};
// The floating tool bar windows aren't listed, as they have no operation here; CloseFrontPalette
// toggles them itself once this table has found no match.
constexpr PaletteClose kPaletteCloses[] = {
    {vl::kToolsPalette, Op::HideToolsPalette},
    {vl::kDuplexWindow, Op::ToggleDuplexView},
    {vl::kDotGainWindow, Op::ToggleDotGainPalette},
    {vl::kToneCurveWindow, Op::ToggleToneCurvePalette},
    {vl::kSpectralWindow, Op::ToggleSpectralPalette},
    {vl::kLightSourceWindow, Op::ToggleLightSourcePalette},
    {vl::kMagnifierWindow, Op::ToggleMagnifierWindow},
    {vl::kOverviewWindow, Op::ToggleInfoTabs},
    {vl::kSeparationsWindow, Op::ToggleSeparationsWindow},
    {vl::kSelectionSetWindow, Op::ToggleSelectionSetWindow},
};

// Editor panels: the window, the panel that toggles, and which of the
// panels 50, 60, 70 follow the window's bottom edge.
struct EditorPanel {
  kit::CommandT command;
  kit::PaneIDT window;
  // The number also gives the order from top to bottom: when this panel toggles, those of 50 to 80
  // with a greater number are moved.
  kit::PaneIDT panel;
};
// For example, 6051 toggles panel 60 of the dot gain window and shifts panels 70 and 80; 6030
// toggles panel 40 and shifts 50 to 80.
constexpr EditorPanel kEditorPanels[] = {
    {6030, vl::kDotGainWindow, 40},     {6051, vl::kDotGainWindow, 60},
    {6071, vl::kDotGainWindow, 80},     {6630, vl::kToneCurveWindow, 40},
    {6651, vl::kToneCurveWindow, 60},   {6671, vl::kToneCurveWindow, 80},
    {9030, vl::kSpectralWindow, 40},    {9051, vl::kSpectralWindow, 60},
    {9071, vl::kSpectralWindow, 80},    {9451, vl::kLightSourceWindow, 60},
    {9471, vl::kLightSourceWindow, 80},
};

}  // namespace

// For operations that need no more than one integer. The other members of the call keep the values
// SCommandCall starts with.
bool CVeltraneUI::RunOperation(CoreOperation operation, int32_t value) {
  SCommandCall call;
  call.operation = operation;
  call.value = value;
  return RunCommandOperation(call);
}

// Adds the job, page and separation held in the clicked members, so these must still describe the
// cell the menu was opened for when its choice arrives here.
bool CVeltraneUI::RunOperationOnCell(CoreOperation operation, int32_t value, int32_t kind) {
  SCommandCall call;
  call.operation = operation;
  call.value = value;
  call.kind = kind;
  call.job = clickedJob_;
  call.page = clickedPage_;
  call.separation = clickedSeparation_;
  return RunCommandOperation(call);
}

// Asks the platform for the keys down at this moment. QGuiApplication::keyboardModifiers would
// give the state as of the last event received, which can lag behind.
kit::Modifiers CVeltraneUI::CurrentModifiers() const {
  return kit::TranslateModifiers(QGuiApplication::queryKeyboardModifiers());
}

// Reads the keys when the command runs, not when the mouse was pressed, so a key let go in between
// doesn't count.
bool CVeltraneUI::ControlKeyHeld() const {
  return kit::Has(CurrentModifiers(), kit::Modifiers::Command | kit::Modifiers::Control);
}

// A tool bar can exist twice, in the main window and as a floating window with the same pane ids.
// The floating copy wins while visible; otherwise the main window's is used. The index isn't
// checked and must be valid for both toolBarWindows_ and kToolBars.
kit::Pane& CVeltraneUI::VisibleCopy(int bar, kit::PaneIDT id) {
  kit::FloatingWindow* floating = toolBarWindows_[bar];
  if (floating && floating->isVisible()) return floating->FindPane(id);
  return mainWindow_->FindPane(mp::kToolBars[bar]).FindPane(id);
}

// Finds the twin of the control that sent a command, so that both copies can show the same. The
// test compares bare addresses, so the sender must be the address of the pane's widget. The result
// is null when the bar has no floating window or the sender is in neither copy; callers must
// expect that.
kit::Pane* CVeltraneUI::OtherCopy(int bar, kit::PaneIDT id, const void* sender) {
  kit::Pane* inMain = mainWindow_->FindPane(mp::kToolBars[bar]).FindPaneOrNull(id);
  kit::Pane* inFloating = toolBarWindows_[bar] ? toolBarWindows_[bar]->FindPaneOrNull(id) : nullptr;
  const auto same = [sender](kit::Pane* pane) {
    return pane && static_cast<const void*>(pane->Widget()) == sender;
  };
  if (same(inMain)) return inFloating;
  if (same(inFloating)) return inMain;
  return nullptr;
}

// RefreshInfo runs even when the command wasn't handled. Progress reports return before it, so a
// long run of them doesn't refresh the core each time. An exception from ObeyOwnCommand, such as
// one from FindWindowOrThrow, skips the refresh.
bool CVeltraneUI::ObeyCommand(kit::CommandT command, void* param) {
  if (command == kProgress) {
    // The parameter holds the value and the maximum.
    const auto* progress = static_cast<const int32_t*>(param);
    if (progress) ShowProgress(false, progress[0], progress[1]);
    return true;
  }
  const bool handled = ObeyOwnCommand(command, param);
  RunOperation(Op::RefreshInfo);
  return handled;
}

// The first match wins: framework commands, number fields, admin commands, the command table,
// editor panels, floating tool bars, then the switch. A command added to the table therefore never
// reaches a case of the same number below.
bool CVeltraneUI::ObeyOwnCommand(kit::CommandT command, void* param) {
  // The base class gets the idle command first; a warning that was put off is shown only after
  // that, and the menus are updated only if there was one.
  if (command == kit::kCmdNothing) {
    const bool handled = kit::Application::ObeyCommand(command, param);
    if (CMacCoreHelper::HasDeferredWarning()) {
      ShowDeferredWarning();
      menuBar_->UpdateMenus();
    }
    return handled;
  }
  if (command == kit::kCmdQuit) {
    AttemptQuitSelf();
    return true;
  }
  if (command == kit::kCmdAbout) {
    ShowAbout();
    return true;
  }
  if (const FieldRange* range = FindFieldRange(command)) {
    double number = 0;
    // Text that isn't a number runs nothing, yet the command counts as handled so that it isn't
    // passed on.
    if (!static_cast<kit::EditField*>(param)->GetNumber(number)) return true;
    SCommandCall call;
    call.operation = range->operation;
    // The core gets the field's position in its range: were the first command 2000, 2003 would
    // give 3.
    call.value = command - range->first;
    call.number = number;
    RunCommandOperation(call);
    return true;
  }
  if (ObeyAdminCommand(command, param)) return true;
  if (const CommandAction* action = FindCommandAction(command)) {
    // The row's fixed argument holds unless its source says that the control supplies the value.
    int32_t value = action->argument;
    if (action->source == ArgumentSource::Value) value = ValueOf(param);
    // Menu items count from 1, the core's values from 0: item 1 gives 0. A null parameter gives
    // -1.
    if (action->source == ArgumentSource::ValueMinusOne) value = ValueOf(param) - 1;
    if (action->operation == Op::RunColorLibrary) {
      // Opened from the menu or the tool bar, the window edits the library.
      if (value == 1) colorDialogKind_ = 0;
      // The kind is 3 for -12006 and 0 for other commands. The clicked cell goes along in both
      // cases.
      RunOperationOnCell(Op::RunColorLibrary, value, command == -12006 ? 3 : 0);
    } else if (action->operation != Op::None) {
      RunOperation(action->operation, value);
    }
    // A row with Op::None runs nothing but still counts as handled, and may be there just for this
    // menu update.
    if (action->menuUpdate) menuBar_->UpdateMenus();
    return true;
  }
  for (const EditorPanel& panel : kEditorPanels)
    if (panel.command == command) {
      ToggleEditorPanel(panel.window, panel.panel);
      return true;
    }
  // 191 to 196 map to tool bar windows 0 to 5. A bar without a floating window is left alone, but
  // the command is still consumed.
  if (command >= 191 && command <= 196) {
    if (viewer::CFBarWindow* bar = toolBarWindows_[command - 191]) bar->ToggleVisible();
    return true;
  }
  switch (command) {
    case kit::kCmdCopy:
      // With no overview to copy from, the command does nothing. FindCommandStatus uses the same
      // lookup to disable the menu item.
      if (CNavgView* overview = CopyableOverview()) overview->CopyPictureToClipboard();
      return true;
    case kit::kCmdPageSetup:
      DoPageSetup();
      return true;
    case kit::kCmdPrint:
      Print();
      return true;
    case kit::kCmdPrintOne:
      PrintOne();
      return true;
    case 11295:
      PrintFittedToPage();
      return true;
    case 1106: {
      const int32_t item = ValueOf(param);
      if (item == 0) return true;
      // With the key held the command zooms at once instead of choosing a tool for later clicks.
      if (ControlKeyHeld())
        RunOperation(item == 1 ? Op::ZoomIn : Op::ZoomOut);
      else
        RunOperation(item == 1   ? Op::SelectZoomInTool
                     : item == 2 ? Op::SelectZoomOutTool
                                 : Op::SelectZoomAreaTool);
      return true;
    }
    case 1111: {
      // The item is read from the copy of the tool bar on show, not from the parameter.
      const int32_t item =
          VisibleCopy(2, mp::kZoomPopup).Widget() != nullptr
              ? dynamic_cast<kit::Control&>(VisibleCopy(2, mp::kZoomPopup)).GetValue()
              : 0;
      // Item 1 is zoom level 0. An item of 0 means nothing is chosen and leaves the zoom as it is.
      if (item > 0) RunOperation(Op::SetZoomLevel, item - 1);
      return true;
    }
    case 1116: {
      auto* field = static_cast<kit::EditField*>(param);
      SCommandCall call;
      call.operation = Op::SetGridSpacing;
      // Text that isn't a number leaves the stored spacing alone.
      if (field->GetNumber(call.number)) {
        RunCommandOperation(call);
        // The field shows the spacing as it was stored (rounded, clamped).
        if (GetGridSpacing() != static_cast<float>(call.number)) field->SetNumber(GetGridSpacing());
      }
      // This comes after the field has been corrected, so the other copy of the tool bar receives
      // the final text and not what was first typed.
      if (auto* other = dynamic_cast<kit::EditField*>(OtherCopy(3, mp::kGridField, field)))
        other->SetText(field->GetText());
      return true;
    }
    case 1126:
    case 1136: {
      auto* field = static_cast<kit::EditField*>(param);
      SCommandCall call;
      call.operation = command == 1126 ? Op::SetMaxInkLimit : Op::SetMinInkLimit;
      if (field->GetNumber(call.number)) RunCommandOperation(call);
      // The pane's id is the command less 1000: 1126 belongs to field 126 and 1136 to field 136,
      // in both copies of the tool bar.
      if (auto* other = dynamic_cast<kit::EditField*>(OtherCopy(5, command - 1000, field)))
        other->SetText(field->GetText());
      return true;
    }
    case 1128:
    case 1138: {
      const auto* colour = static_cast<const kit::RGBColor*>(param);
      SCommandCall call;
      call.operation = command == 1128 ? Op::SetMaxInkLimitColor : Op::SetMinInkLimitColor;
      // The toolkit's components run from 0 to 65535, the core's from 0 to 1: 65535 becomes 1.0
      // and 13107 becomes 0.2.
      call.colour[0] = colour->red / 65535.0f;
      call.colour[1] = colour->green / 65535.0f;
      call.colour[2] = colour->blue / 65535.0f;
      RunCommandOperation(call);
      const kit::PaneIDT swatch = command - 1000;
      // The parameter carries the colour but not its sender, so both copies are set. The floating
      // one may not exist; the main window's must.
      if (toolBarWindows_[5])
        toolBarWindows_[5]->FindPaneAs<kit::ColorSwatch>(swatch).SetColor(*colour);
      mainWindow_->FindPane(mp::kToolBars[5])
          .FindPaneAs<kit::ColorSwatch>(swatch)
          .SetColor(*colour);
      return true;
    }
    case 1130:
    case 1131:
      ChoosePaperColor(ValueOf(param));
      return true;
    case 1140: {
      const int32_t mode = ValueOf(param);
      // Other values, including the 0 of a null parameter, are ignored rather than passed to the
      // core.
      if (mode >= 1 && mode <= 3) RunOperation(Op::SetAspectMode, mode);
      return true;
    }
    case 1314: {
      const int32_t item = ValueOf(param);
      if (item > 0) {
        SCommandCall call;
        call.operation = Op::SelectJob;
        // Item 1 is job 0. The held key travels as the modifier, leaving its meaning to the core.
        call.value = item - 1;
        call.modifier = ControlKeyHeld();
        RunCommandOperation(call);
      }
      return true;
    }
    case 1322: {
      const int32_t item = ValueOf(param);
      switch (item) {
        case 1:
        case 2:
          // The item is kept because -12007 later opens the library again and needs the same kind.
          colorDialogKind_ = item;
          RunOperationOnCell(Op::RunColorLibrary, 1, item);
          break;
        case 3:
          RunOperationOnCell(Op::ToggleSeparation, 0);
          break;
        case 4:
          RunOperationOnCell(Op::ClearColorant, 0);
          break;
        case 5:
          RunOperation(Op::ClearSelectedColorants);
          break;
        default: {
          // Library colours start at item 7; item 6 asks for the default.
          const int32_t index = item - 7;
          // Item 7 gives the first entry of separationMenuColours_, item 8 the second. An index
          // outside the list is passed on unchanged, which is how item 6 reaches the core as -1.
          // The list must still be the one the open menu was built from.
          RunOperationOnCell(
              Op::ChooseSeparationColor,
              index >= 0 && index < static_cast<int32_t>(separationMenuColours_.size())
                  ? separationMenuColours_[index]
                  : index);
          break;
        }
      }
      return true;
    }
    case 1326: {
      const int32_t item = ValueOf(param);
      if (item == 1) RunOperationOnCell(Op::ToggleBackSide, 0);
      // Item 3 passes 1 and item 4 passes 0; items other than 1, 3 and 4 do nothing.
      if (item == 3 || item == 4) RunOperation(Op::ToggleBackSideByParity, item == 3 ? 1 : 0);
      return true;
    }
    case -12007:
      // Uses the kind last stored: 1 or 2 from the separation menu, or 0 when the library was
      // opened through the command table with value 1.
      RunOperationOnCell(Op::RunColorLibrary, 2, colorDialogKind_);
      return true;
    case 6061:
    case 6062: {
      // These commands come from controls inside this window, so its absence is an error and
      // throws.
      kit::WindowBase& window = FindWindowOrThrow(vl::kDotGainWindow);
      const auto& slider = window.FindPaneAs<kit::Slider>(command - 6000);
      const auto& sense = window.FindPaneAs<kit::PopupMenu>(64);
      SCommandCall call;
      call.operation = command == 6061 ? Op::SetDotGainLaserDot : Op::SetDotGainExposure;
      // The laser dot slider spans 0 to 4, the exposure slider 0 to 1. Halfway along, 6061 gives
      // 2.0 and 6062 gives 0.5.
      const double scale = command == 6061 ? 4.0 : 1.0;
      // A slider whose maximum is 0 yields 0 instead of a division by zero.
      call.number = slider.GetMaxValue() ? slider.GetValue() * scale / slider.GetMaxValue() : 0;
      call.modifier = sense.GetValue() == 1;
      RunCommandOperation(call);
      return true;
    }
    case 6063:
      // The value is inverted: a control that is on selects mode 0, one that is off mode 1. 6663,
      // 9069 and 9463 do the same.
      RunOperation(Op::SetDotGainEditMode, ValueOf(param) ? 0 : 1);
      return true;
    case 6064:
      RunOperation(Op::SetDotGainDotSense, ValueOf(param) == 1 ? 1 : 0);
      return true;
    case 6302: {
      const auto& slider = FindWindowOrThrow(vl::kDuplexWindow).FindPaneAs<kit::Slider>(2);
      SCommandCall call;
      call.operation = Op::SetDuplexValue;
      // The conversion to double must come before the division. A slider at 30 of 120 gives 0.25,
      // where whole numbers would give 0.
      call.number = slider.GetMaxValue() ? double(slider.GetValue()) / slider.GetMaxValue() : 0;
      RunCommandOperation(call);
      return true;
    }
    case 6303:
      RunOperation(Op::SetPaperFlip, ValueOf(param) == 1 ? 1 : 5);
      return true;
    case 6661:
      RunOperation(Op::SetToneCurveRange, ValueOf(param) == 1 ? 100 : 255);
      return true;
    case 6663:
      RunOperation(Op::SetToneCurveEditMode, ValueOf(param) ? 0 : 1);
      return true;
    case 6664:
      // Item 1 means not inverse, so the test runs opposite to that of 6064, where item 1 gives 1.
      RunOperation(Op::SetToneCurveInverse, ValueOf(param) != 1 ? 1 : 0);
      return true;
    case 9062: {
      SCommandCall call;
      call.operation = Op::MeasureInk;
      const kit::Modifiers held = CurrentModifiers();
      // Shift alone isn't enough; it must be held together with the key that ControlKeyHeld tests.
      call.modifier = kit::Has(held, kit::Modifiers::Shift) && ControlKeyHeld();
      RunCommandOperation(call);
      return true;
    }
    case 9069:
      RunOperation(Op::SetSpectralEditMode, ValueOf(param) ? 0 : 1);
      return true;
    case 9463:
      RunOperation(Op::SetLightSourceEditMode, ValueOf(param) ? 0 : 1);
      return true;
    case 11291:
      CloseFrontPalette();
      menuBar_->UpdateMenus();
      return true;
    case 18009: {
      SCommandCall call;
      call.operation = Op::SetAperture;
      auto* field = static_cast<kit::EditField*>(param);
      // A number goes to the core, which may still refuse it; the aperture is therefore read back
      // below rather than taken from the field.
      if (field->GetNumber(call.number)) RunCommandOperation(call);
      // What was refused gives way to the aperture in use; an emptied field
      // is being typed into.
      const std::string inUse = std::to_string(GetAperture());
      if (!field->GetText().empty() && field->GetText() != inUse) field->SetText(inUse);
      return true;
    }
    case 32501:
    case 32502: {
      SCommandCall call;
      call.operation = Op::UpdateInputTitle;
      // Both commands run the same operation, and this flag alone tells them apart.
      call.modifier = command == 32501;
      RunCommandOperation(call);
      return true;
    }
    case 32503: {
      const QWidget* roam = mainWindow_->FindPane(mp::kRoamView).Widget();
      viewWidth_ = roam->width();
      viewHeight_ = roam->height();
      SCommandCall call;
      call.operation = Op::SetViewSize;
      // The width travels in value and the height in number. The core learns the new size before
      // the tool bars are arranged.
      call.value = viewWidth_;
      call.number = viewHeight_;
      RunCommandOperation(call);
      Dock().ArrangeBars();
      menuBar_->UpdateMenus();
      return true;
    }
    case 32504:
      ShowSeparationColorMenu(static_cast<const viewer::SPageTableClick*>(param));
      return true;
    case 32518:
      ShowPageTableMenu(static_cast<const viewer::SPageTableClick*>(param));
      return true;
    case 32509: {
      const auto* drop = static_cast<const QPoint*>(param);
      // The window is placed before the toggle, 16 pixels below the drop point, and the placement
      // recorded, so the operation finds it already there. Without a drop point the toggle runs
      // alone.
      if (kit::WindowBase* overview = FindWindow(vl::kOverviewWindow); overview && drop) {
        overview->Widget()->move(drop->x(), drop->y() + 16);
        overview->RecordPlacement();
      }
      RunOperation(Op::ToggleInfoTabs);
      return true;
    }
    case 32520:
      menuBar_->UpdateMenus();
      ShowSelectionSetWindow(false);
      return true;
    case 32522: {
      // A page's double click shows the separations window, or brings the
      // one shown to the front.
      kit::WindowBase* separations = FindWindow(vl::kSeparationsWindow);
      if (!separations || !separations->Widget()->isVisible())
        RunOperation(Op::ToggleSeparationsWindow);
      else
        separations->Widget()->raise();
      return true;
    }
    case 32524: {
      // The parameter must point to three integers: job, page and separation. They name the cell
      // directly, so the clicked members are neither used nor changed.
      const auto* cell = static_cast<const int32_t*>(param);
      SCommandCall call;
      call.operation = Op::ToggleSeparation;
      call.job = cell[0];
      call.page = cell[1];
      call.separation = cell[2];
      RunCommandOperation(call);
      return true;
    }
    case 32526:
      BeginBusy(false, false);
      return true;
    case 32528:
      EndBusy(false, false);
      return true;
    case 113113:
      ToggleToolBarArea();
      return true;
    case 113114:
      ToggleStatusArea();
      return true;
    case 113115:
      ToggleFullScreen();
      return true;
    default:
      return kit::Application::ObeyCommand(command, param);
  }
}

// Works from the flags and mode last stored by SetCommandFlags and doesn't ask the core, so the
// answer is as fresh as that call. The computed status comes first; the tests after it adjust
// commands that depend on windows.
void CVeltraneUI::FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) {
  MenuItemStatus item;
  // False means the command isn't one the flags describe; it is then settled here or by the base
  // class.
  if (!ComputeMenuStatus(command, commandFlags_, commandMode_, true, item)) {
    switch (command) {
      case kit::kCmdAbout:
      case kit::kCmdQuit:
        status.enabled = true;
        return;
      case 1325:  // View Page, as its button
        status.enabled = mainWindow_->FindPane(mp::kViewPageButton).Widget()->isEnabled();
        return;
      case 29604:  // the second log, as the first
        status.enabled = commandFlags_[50] != 0;
        return;
      default:
        kit::Application::FindCommandStatus(command, status);
        return;
    }
  }
  status.enabled = item.enabled;
  status.usesMark = item.usesMark;
  status.mark = item.mark == StatusMark::Check     ? kit::MenuMark::Check
                : item.mark == StatusMark::Diamond ? kit::MenuMark::Diamond
                                                   : kit::MenuMark::None;
  // The mark comes from the saved placement, not from the window, so it is also right for a bar
  // that has no floating window. Without settings there is no mark.
  if (command >= 191 && command <= 196) {
    status.mark = kit::MenuMark::None;
    ToolBarPlacement entry;
    if (gWindowSettings && gWindowSettings->GetToolBarPlacement(command - 191, &entry) &&
        !entry.hidden)
      status.mark = kit::MenuMark::Check;
  }
  if (command == 113113 || command == 113114) {
    const kit::PaneIDT area = command == 113113 ? mp::kToolBarArea : mp::kStatusArea;
    // isHidden tells whether the area itself was hidden. isVisible would also be false while the
    // main window isn't shown, and the mark would be lost.
    status.mark = mainWindow_->FindPane(area).Widget()->isHidden() ? kit::MenuMark::None
                                                                   : kit::MenuMark::Check;
  }
  // This can only enable the command: a front palette, tool bars included, can be closed even when
  // the flags say no.
  if (command == 11291 && !status.enabled) status.enabled = FrontPalette() != nullptr;
  // The flags alone don't suffice for Copy: there must be an overview on show with its thumbnail
  // ready.
  if (command == kit::kCmdCopy && status.enabled) {
    const CNavgView* overview = CopyableOverview();
    status.enabled = overview && overview->IsThumbnailReady();
  }
}

// Each key takes the first branch that fits, then the menus and the core are refreshed whichever
// it was. Escape is taken only in full screen; otherwise it goes to the base class.
bool CVeltraneUI::HandleKeyPress(const kit::KeyEvent& key) {
  bool handled = true;
  if (fullScreen_ && key.charCode == kit::keys::kEscape) {
    ToggleFullScreen();
  } else if (key.charCode == kit::keys::kEnter || key.charCode == kit::keys::kReturn) {
    RunOperation(Op::TakeDensityReading);
  } else if (key.charCode == kit::keys::kFunctionKey && key.FunctionKeyNumber() > 0) {
    int32_t number = key.FunctionKeyNumber();
    // Shift adds 15 and Command 30, so the ranges don't overlap for F1 to F15: F3 selects 3, with
    // Shift 18, with Command 33, with both 48.
    if (kit::Has(key.modifiers, kit::Modifiers::Shift)) number += 15;
    if (kit::Has(key.modifiers, kit::Modifiers::Command)) number += 30;
    RunOperation(Op::SelectSelectionRect, number);
  } else if (key.charCode == kit::keys::kLeftArrow || key.charCode == kit::keys::kRightArrow) {
    kit::WindowBase* window = FindWindow(vl::kDotGainWindow);
    auto* slider = window ? dynamic_cast<kit::Slider*>(window->FindPaneOrNull(61)) : nullptr;
    // The arrows move the slider by one step, and only while it can be seen and used. Otherwise
    // the key has no effect but still counts as handled.
    if (slider && slider->isVisible() && slider->isEnabled())
      slider->SetValue(slider->GetValue() + (key.charCode == kit::keys::kLeftArrow ? -1 : 1));
  } else if (key.charCode == kit::keys::kSpace) {
    RunOperation(Op::SelectHandTool);
  } else {
    handled = kit::Application::HandleKeyPress(key);
  }
  menuBar_->UpdateMenus();
  ProcessCommand(kRefreshOnly, nullptr);
  return handled;
}

void CVeltraneUI::UpdateMenus() {
  // The core hands the new state to SetCommandState, which updates the
  // menus.
  RunOperation(Op::UpdateCommandState);
}

void CVeltraneUI::SetCommandFlags(std::span<const uint8_t, 128> flags, int32_t mode,
                                  int32_t setting) {
  // The flags are copied, so the caller's array need not outlive the call. The menus aren't
  // updated here.
  std::copy(flags.begin(), flags.end(), commandFlags_.begin());
  commandMode_ = mode;
  commandSetting_ = setting;
}

// For commands that can't go on without their window. Where a missing window is normal, use
// FindWindow and test for null.
kit::WindowBase& CVeltraneUI::FindWindowOrThrow(kit::PaneIDT layoutId) const {
  kit::WindowBase* window = FindWindow(layoutId);
  if (!window) throw kit::KitError(kit::kErrNilPointer, "no window " + std::to_string(layoutId));
  return *window;
}

kit::WindowBase* CVeltraneUI::FrontPalette() const {
  // Not the active window: the press that opens the menu bar's menu has
  // made the main window active.
  QWidget* front = mainWindow_->FrontWindow();
  // The main window in front means that no palette is.
  if (!front || front == mainWindow_.get()) return nullptr;
  for (const auto& [id, palette] : palettes_)
    if (palette->Widget() == front) return palette;
  // Floating tool bars aren't in palettes_ and need a search of their own.
  for (kit::FloatingWindow* bar : toolBarWindows_)
    if (bar && bar == front) return bar;
  return nullptr;
}

void CVeltraneUI::CloseFrontPalette() {
  kit::WindowBase* front = FrontPalette();
  if (!front) return;
  for (const PaletteClose& close : kPaletteCloses)
    if (front == FindWindow(close.layout)) {
      RunOperation(close.operation);
      return;
    }
  for (viewer::CFBarWindow* bar : toolBarWindows_)
    if (bar == front) bar->ToggleVisible();
}

// Shows or hides one section of an editor window, moves the sections below it and changes the
// window's height by the same amount. The steps belong together: leaving one out would leave a gap
// or cut off the last section.
void CVeltraneUI::ToggleEditorPanel(kit::PaneIDT windowId, kit::PaneIDT panelId) {
  kit::WindowBase* window = FindWindow(windowId);
  kit::Pane* panel = window ? window->FindPaneOrNull(panelId) : nullptr;
  if (!panel) return;  // the editor's panels come with its window
  QWidget* widget = panel->Widget();
  const int height = widget->height();
  const bool spectral = windowId == vl::kSpectralWindow || windowId == vl::kLightSourceWindow;
  // A hidden panel is to be shown, a shown one hidden. The exception is a hidden panel of the
  // spectral or light source window while the main window isn't visible: it stays hidden.
  const bool showing = widget->isHidden() && !(spectral && !mainWindow_->isVisible());
  // True only for that exception. Going on would shift the sections below although nothing had
  // changed.
  if (!widget->isHidden() == showing) return;
  widget->setVisible(showing);
  // The panels below move with the window's bottom edge.
  const int shift = showing ? height : -height;
  // If panel 60 is 90 high and is shown, 70 and 80 move down by 90; hiding it moves them back up.
  // Panels the window lacks are skipped.
  for (kit::PaneIDT below : {50, 60, 70, 80}) {
    if (below <= panelId) continue;
    if (kit::Pane* next = window->FindPaneOrNull(below))
      next->Widget()->move(next->Widget()->x(), next->Widget()->y() + shift);
  }
  if (auto* palette = dynamic_cast<kit::PaletteWindow*>(window)) {
    // The palette takes the height of the sections shown: its content's
    // limits follow, else they would hold it at its whole layout's height.
    const QSize content = palette->Content()->minimumSize();
    const viewer::places::WindowKind* kind = viewer::places::KindOfLayout(windowId);
    // Only the height changes. The last argument is false when the window has no known kind.
    palette->FitToContent(QSize(content.width(), content.height() + shift),
                          kind && kind->recordsSize);
    return;
  }
  // Windows that aren't palettes have no content limits to adjust here, so the frame is resized
  // directly.
  QWidget* frame = window->Widget();
  frame->resize(frame->width(), frame->height() + shift);
}

// Prefers the main window's overview while one of the first two info tabs is showing, then the
// overview window if visible, else null. The view belongs to its window, so the pointer shouldn't
// be kept.
CNavgView* CVeltraneUI::CopyableOverview() {
  int index = 0;
  if (VisibleInfoTabs(&index) && index < 2)
    return &mainWindow_->FindPaneAs<CNavgView>(viewer::mainpane::kMainOverview);
  kit::WindowBase* window = FindWindow(viewer::layout::kOverviewWindow);
  if (!window || !window->Widget()->isVisible()) return nullptr;
  return &window->FindPaneAs<CNavgView>(1);
}
