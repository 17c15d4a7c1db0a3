// The RIP panels in the editor's panel registry, each under the class name
// the editor's panel-type table gives for its step kind and interface mode.

#include "Client/panels/rip/RipPanels.h"

#include "Client/panels/rip/DigitalRipPanel.h"
#include "Client/panels/rip/VaroRipPanel.h"

namespace {

template <class Panel>
void Register(const char* className) {
  QVL_EditorPanelController::registerPanelClass(className,
                                                [] { return std::make_unique<Panel>(); });
}

}  // namespace

void RegisterRipPanels() {
  Register<QVL_VARORIPEditorPanelController>("QVL_VARORIPEditorPanelController");
  Register<QVL_DirectOutputEditorPanelController>("QVL_DirectOutputEditorPanelController");
  Register<QVL_RIPEditorPanelController>("QVL_RIPEditorPanelController");
  Register<QVL_VARORIPDigitalEditorPanelController>("QVL_VARORIPDigitalEditorPanelController");
  Register<QVL_DirectOutputDigitalEditorPanelController>(
      "QVL_DirectOutputDigitalEditorPanelController");
}
