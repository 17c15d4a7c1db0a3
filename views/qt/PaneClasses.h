#pragma once
// Registers the pane classes of this folder that the Viewer's layouts name
// by class id: help-tag controls, text fields, small controls, swatches,
// readout rows, the status lamp, the off-screen view, the tools palette,
// the data-set editors' plots and the magnifier. The roam view registers
// itself (RegisterRoamPaneClasses).

void RegisterPaneClasses();
