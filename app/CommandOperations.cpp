// The operations behind the commands of the menus, tool bars and palettes,
// as the application object hands them over.

#include "app/CommandTable.h"
#include "app/Veltrane.h"

bool CVeltrane::RunCommandOperation(const SCommandCall& call) {
  switch (call.operation) {
    case CoreOperation::None:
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
