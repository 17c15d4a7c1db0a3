// The RIP panels in the editor's panel registry.

#include "Client/panels/rip/RipPanels.h"

#include "Client/panels/rip/DigitalRipPanel.h"
#include "Client/panels/rip/VaroRipPanel.h"

void RegisterRipPanels() {
  QVL_EditorPanelController::registerPanelClass("QVL_VARORIPEditorPanelController", [] {
    return std::make_unique<QVL_VARORIPEditorPanelController>();
  });
  QVL_EditorPanelController::registerPanelClass("QVL_DirectOutputEditorPanelController", [] {
    return std::make_unique<QVL_DirectOutputEditorPanelController>();
  });
  QVL_EditorPanelController::registerPanelClass("QVL_RIPEditorPanelController", [] {
    return std::make_unique<QVL_RIPEditorPanelController>();
  });
}
