/*
 * Registers a layout under its name only once, and silences a panel's child controls before its
 * base is destroyed.
 */
#include "Client/panels/steps/StepPanels.h"

QVL_StepPanel::QVL_StepPanel(const char* layout, const ckit::LayoutBuilder& build)
    : QVL_EditorPanelController(layout) {
  if (!ckit::LayoutRegistry::Has(layout)) ckit::LayoutRegistry::Register(layout, build);
}

QVL_StepPanel::~QVL_StepPanel() {
  for (QWidget* control : findChildren<QWidget*>()) control->blockSignals(true);
}
