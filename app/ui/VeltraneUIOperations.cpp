// The call-backs that run the operation, multi-selection, folder and about
// dialogs of ui/ on the core's records.

#include <cstring>
#include <string>
#include <vector>

#include "app/ui/VeltraneUI.h"
#include "foundation/TVDArray.h"
#include "inputs/PageOperation.h"
#include "ui/OperationDialog.h"

bool CVeltraneUI::RunOperationDialog(SOperationDetails& operation) {
  if (viewer::OperationLayout(operation.kind) == 0) return false;
  std::vector<viewer::SCropEntry> entries;
  if (operation.kind == OperationKind::kCrop) {
    CTVDArray<SSelectionRectEntry> rects;
    CollectSelectionRects(rects, operation.xResolution, operation.yResolution);
    for (int32_t i = 0; i < rects.GetCount(); ++i) {
      SSelectionRectEntry rect;
      if (!rects.Get(i, rect)) continue;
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
