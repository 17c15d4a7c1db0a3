// The operations behind the commands of the menus, tool bars and palettes,
// as the application object hands them over.

#include "app/CommandTable.h"
#include "app/Veltrane.h"
#include "foundation/Connection.h"

bool CVeltrane::RunCommandOperation(const SCommandCall& call) {
  switch (call.operation) {
    case CoreOperation::None:
      return true;
    case CoreOperation::RefreshInfo:
      RefreshInfo();
      return true;
    case CoreOperation::UpdateCommandState:
      UpdateCommandState();
      return true;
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
    case CoreOperation::SelectSelectionRect:
      SelectSelectionRect(call.value);
      return true;
    case CoreOperation::UpdateTrafficLights:
      UpdateTrafficLights();
      return true;
    case CoreOperation::UpdateInputTitle:
      UpdateInputTitle(InputKind::kEmpty, call.modifier);
      return true;
    case CoreOperation::SetViewSize:
      SetViewSize(call.value, static_cast<int32_t>(call.number));
      return true;
    case CoreOperation::RunMultiSelection:
      RunMultiSelection();
      return true;
    case CoreOperation::ShowLogWindow:
      ShowLogWindow(call.value);
      return true;
    default:
      // The operations of the view, data-set and page commands come with
      // their own parts of the core.
      return false;
  }
}
