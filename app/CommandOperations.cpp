// The operations behind the commands of the menus, tool bars and palettes,
// as the application object hands them over.

#include <algorithm>
#include <cmath>

#include "app/CommandTable.h"
#include "app/Veltrane.h"
#include "foundation/Connection.h"
#include "roam/RoamManager.h"

// Hands one call to the member function that carries it out, picking from the call just the fields
// which that function needs. The operation alone decides the case; value, number, colour and the
// job, page and separation triple mean different things from one case to the next. True says that
// the operation was known and taken, not that it changed anything: None returns true as well.
bool CVeltrane::RunCommandOperation(const SCommandCall& call) {
  switch (call.operation) {
    // Rows of the command table that accept a command without doing anything use None, such as
    // command 3. It needs its own case, because otherwise it would go on to RunDataSetOperation
    // and return whatever that answers.
    case CoreOperation::None:
      return true;
    case CoreOperation::RefreshInfo:
      RefreshInfo();
      return true;
    case CoreOperation::UpdateCommandState:
      UpdateCommandState();
      return true;
    // The job comes in value. The last argument is fixed to true for every selection that arrives
    // as a command.
    case CoreOperation::SelectJob:
      SelectJob(call.value, call.modifier, true);
      return true;
    case CoreOperation::OpenSelectedJobs:
      OpenSelectedJobs();
      return true;
    case CoreOperation::SetZoomLevel:
      SetZoomLevel(call.value);
      return true;
    case CoreOperation::ZoomBestFit:
      ZoomBestFit();
      return true;
    case CoreOperation::ZoomActualPixels:
      ZoomActualPixels();
      return true;
    case CoreOperation::ZoomIn:
      ZoomIn();
      return true;
    case CoreOperation::ZoomOut:
      ZoomOut();
      return true;
    case CoreOperation::Logout:
      Logout();
      return true;
    case CoreOperation::ToggleSelectionSetWindow:
      ToggleSelectionSetWindow();
      return true;
    case CoreOperation::SelectSelectionSetIndex:
      SelectSelectionSetIndex(call.value);
      return true;
    case CoreOperation::SelectSelectionRect:
      SelectSelectionRect(call.value);
      return true;
    case CoreOperation::UpdateTrafficLights:
      UpdateTrafficLights();
      return true;
    // The input kind is fixed to kEmpty here, so a command can't pass another one; it supplies
    // just the modifier.
    case CoreOperation::UpdateInputTitle:
      UpdateInputTitle(InputKind::kEmpty, call.modifier);
      return true;
    // The two sizes travel in different fields: the first is the integer value, the second the
    // floating-point number, which the cast cuts towards zero, so 480.9 becomes 480.
    case CoreOperation::SetViewSize:
      SetViewSize(call.value, static_cast<int32_t>(call.number));
      return true;
    case CoreOperation::RunMultiSelection:
      RunMultiSelection();
      return true;
    // The table sends value 1 for command 29600 and 2 for 29604, so one operation serves both.
    case CoreOperation::ShowLogWindow:
      ShowLogWindow(call.value);
      return true;
    case CoreOperation::SetRoamSpeed1:
      SetRoamSpeed1();
      return true;
    case CoreOperation::SetRoamSpeed2:
      SetRoamSpeed2();
      return true;
    case CoreOperation::SetRoamSpeed3:
      SetRoamSpeed3();
      return true;
    // Commands 231 to 233 carry the modes 1 to 3 as fixed arguments. The same numbers come back in
    // CommandState::mode, which ComputeMenuStatus compares to place the diamond.
    case CoreOperation::SetAspectMode:
      SetAspectMode(call.value);
      return true;
    case CoreOperation::SelectHandTool:
      SelectHandTool();
      return true;
    case CoreOperation::SelectSelectionTool:
      SelectSelectionTool();
      return true;
    case CoreOperation::SelectMeasuringTool:
      SelectMeasuringTool();
      return true;
    case CoreOperation::SelectZoomInTool:
      SelectZoomInTool();
      return true;
    case CoreOperation::SelectZoomOutTool:
      SelectZoomOutTool();
      return true;
    case CoreOperation::SelectZoomAreaTool:
      SelectZoomAreaTool();
      return true;
    case CoreOperation::Select1DTool:
      Select1DTool();
      return true;
    case CoreOperation::Select2DTool:
      Select2DTool();
      return true;
    case CoreOperation::SelectScreenTool:
      SelectScreenTool();
      return true;
    case CoreOperation::SelectAutoScreenTool:
      SelectAutoScreenTool();
      return true;
    case CoreOperation::SelectColorTool:
      SelectColorTool();
      return true;
    case CoreOperation::SelectDensityTool:
      SelectDensityTool();
      return true;
    case CoreOperation::SelectBarcodeTool:
      SelectBarcodeTool();
      return true;
    case CoreOperation::HideToolsPalette:
      HideToolsPalette();
      return true;
    case CoreOperation::ToggleViewSelection:
      ToggleViewSelection();
      return true;
    case CoreOperation::DownsampleAllRemaining:
      DownsampleAllRemaining();
      return true;
    case CoreOperation::OnPagesChanged:
      OnPagesChanged();
      return true;
    case CoreOperation::ToggleRulers:
      ToggleRulers();
      return true;
    case CoreOperation::ToggleGrid:
      ToggleGrid();
      return true;
    // The spacing keeps its fraction, unlike the ink limits below, which are cut to whole numbers.
    case CoreOperation::SetGridSpacing:
      SetGridSpacing(call.number);
      return true;
    case CoreOperation::RotateLeft:
      RotateLeft();
      return true;
    case CoreOperation::RotateRight:
      RotateRight();
      return true;
    case CoreOperation::MirrorFlip:
      MirrorFlip();
      return true;
    case CoreOperation::ToggleNegative:
      ToggleNegative();
      return true;
    case CoreOperation::ToggleTrapBlack:
      ToggleTrapBlack();
      return true;
    case CoreOperation::ToggleTrapColor:
      ToggleTrapColor();
      return true;
    case CoreOperation::ToggleViewBlack:
      ToggleViewBlack();
      return true;
    case CoreOperation::ToggleInkLimits:
      ToggleInkLimits();
      return true;
    // The number is clamped before the cast, since converting a double that int32_t can't hold is
    // undefined. So 1e12 becomes 1000, -5 becomes -1 and 312.9 is cut to 312.
    case CoreOperation::SetMaxInkLimit:
      SetMaxInkLimit(static_cast<int32_t>(std::clamp(call.number, -1.0, 1000.0)));
      return true;
    // The range has to stay the same as for the maximum, so that both limits accept -1 as their
    // lowest value.
    case CoreOperation::SetMinInkLimit:
      SetMinInkLimit(static_cast<int32_t>(std::clamp(call.number, -1.0, 1000.0)));
      return true;
    case CoreOperation::SetMaxInkLimitColor:
      SetMaxInkLimitColor(RGBNamedColor(call.colour[0], call.colour[1], call.colour[2]));
      return true;
    case CoreOperation::SetMinInkLimitColor:
      SetMinInkLimitColor(RGBNamedColor(call.colour[0], call.colour[1], call.colour[2]));
      return true;
    case CoreOperation::ToggleSidePanel:
      ToggleSidePanel();
      return true;
    case CoreOperation::ToggleMagnifierWindow:
      ToggleMagnifierWindow();
      return true;
    case CoreOperation::ToggleCompareSeparations:
      ToggleCompareSeparations();
      return true;
    case CoreOperation::ToggleDuplexView:
      ToggleDuplexView();
      return true;
    case CoreOperation::ToggleColorManage:
      ToggleColorManage();
      return true;
    case CoreOperation::ToggleGamutCheck:
      ToggleGamutCheck();
      return true;
    case CoreOperation::ToggleSquarePixels:
      ToggleSquarePixels();
      return true;
    // The job, page and separation in the call name the target, so it need not be the one that is
    // selected.
    case CoreOperation::ToggleSeparation:
      ToggleSeparation(call.job, call.page, call.separation);
      return true;
    // Here value holds the colour choice, while the triple again names the separation that gets
    // it.
    case CoreOperation::ChooseSeparationColor:
      SetSeparationColor(call.job, call.page, call.separation, call.value);
      return true;
    case CoreOperation::ToggleBackSide:
      ToggleBackSide(call.job, call.page);
      return true;
    // Unlike ToggleBackSide, which is given one job and page, this one gets just value and no
    // page.
    case CoreOperation::ToggleBackSideByParity:
      ToggleBackSideByParity(call.value);
      return true;
    case CoreOperation::TogglePageTableKind:
      TogglePageTableKind();
      return true;
    case CoreOperation::SwapDuplexSides:
      SwapDuplexSides();
      return true;
    // The number is narrowed from double to float, so digits beyond float precision are lost on
    // the way.
    case CoreOperation::SetDuplexValue:
      SetDuplexValue(static_cast<float>(call.number));
      return true;
    case CoreOperation::SetPaperFlip:
      SetPaperFlip(call.value);
      return true;
    // This light-source operation is handled here, whereas the others in the command table, such
    // as SelectLightSourceIndex and MeasureLightSource, have no case and reach the default branch.
    case CoreOperation::SelectLightSourceDevice:
      SelectLightSourceDevice(call.value);
      return true;
    case CoreOperation::ToggleInfoTabs:
      ToggleInfoTabs();
      return true;
    case CoreOperation::ToggleApertureTracking:
      ToggleApertureTracking();
      return true;
    case CoreOperation::TakeDensityReading:
      // Enter and Return: no reading is defined that the edited tone curve
      // could take, so the keys are accepted and change nothing.
      return true;
    // A number that fails the check leaves the aperture as it was; one that passes is cut towards
    // zero, so 12.7 arrives as 12.
    case CoreOperation::SetAperture:
      // A typed "nan" or "1e30" is a number too: only a value the cast can
      // hold reaches the range check.
      if (std::isfinite(call.number) && std::abs(call.number) <= 1e6)
        SetAperture(static_cast<int32_t>(call.number));
      // A refused number returns true as well: the command was recognised, and false would say
      // otherwise.
      return true;
    case CoreOperation::ToggleSeparationsWindow:
      ToggleSeparationsWindow();
      return true;
    case CoreOperation::ApplySeparationOrder:
      ApplySeparationOrder();
      return true;
    // The table row of command 4000 carries a fixed argument 0, which is not read here.
    case CoreOperation::ConfigureOptions:
      ConfigureOptions();
      return true;
    // The call's kind becomes the action and its value the stage. The table's rows give the stages
    // 1, 2 and 3 for commands 12000, -12004 and -12006. Designated initialisers must follow the
    // order in which the members are declared, so a new field has to be put in at its declared
    // place.
    case CoreOperation::RunColorLibrary:
      RunColorLibrary({.action = call.kind,
                       .stage = call.value,
                       .red = call.colour[0],
                       .green = call.colour[1],
                       .blue = call.colour[2],
                       .job = call.job,
                       .page = call.page,
                       .separation = call.separation});
      return true;
    case CoreOperation::ClearWorkSpace:
      ClearWorkSpace();
      return true;
    case CoreOperation::RemapPages:
      RemapPages();
      return true;
    // Clears the one colorant named by the triple; ClearSelectedColorants takes no target from the
    // call.
    case CoreOperation::ClearColorant:
      ClearColorant(call.job, call.page, call.separation);
      return true;
    case CoreOperation::ClearSelectedColorants:
      ClearSelectedColorants();
      return true;
    case CoreOperation::ShowFileInformation:
      ShowFileInformation();
      return true;
    // The default branch also keeps the compiler from warning about an operation without a case,
    // so a new one that is forgotten above ends up in RunDataSetOperation, whose answer is
    // returned unchanged.
    default:
      // The data-set editors' operations (VeltraneDataSets.cpp); the
      // others come with their own parts of the core.
      return RunDataSetOperation(call);
  }
}
