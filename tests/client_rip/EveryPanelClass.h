#pragma once
// Every panel class of the workflow editor registered, as the program does
// at start-up, for the tests that open the real editor on any workflow.

#include "Client/inks/RemapInkPanel.h"
#include "Client/panels/hotfolder/HotFolderPanel.h"
#include "Client/panels/rip/RipPanels.h"
#include "Client/panels/steps/StepPanels.h"

inline void RegisterEveryPanelClass() {
  RegisterHotFolderPanel();
  RegisterStepPanels();
  RegisterRipPanels();
  RegisterRemapInkPanel();
}
