#pragma once
// The panels of RIP steps with the standard interface mode and of standard
// direct-output steps, and the panel of plain RIP steps (action type 2).
//
// QVL_VARORIPEditorPanelController ("EditorPanelVARORIP") edits a RIP step:
// page setup (with the refresh), output device, TIFF output, the setting
// menus, scaling, switches and the colour adjustments.
// QVL_DirectOutputEditorPanelController ("EditorPanelDirectOutput") adds the
// target RIP of a direct-output step. QVL_RIPEditorPanelController
// ("EditorPanelRIP") offers only the page setup of a plain RIP step.

#include "Client/panels/rip/RipStepPanelBase.h"

class QVL_VARORIPEditorPanelController : public RipStepPanelBase {
  Q_OBJECT

 public:
  QVL_VARORIPEditorPanelController();

  int configureTab() override;
  void processTab(QWidget* sender) override;
  void disableSynchronizedStepControls();

 protected:
  explicit QVL_VARORIPEditorPanelController(std::string layoutName);
};

class QVL_DirectOutputEditorPanelController : public QVL_VARORIPEditorPanelController {
  Q_OBJECT

 public:
  QVL_DirectOutputEditorPanelController();

  int configureTab() override;
  void processTab(QWidget* sender) override;
};

class QVL_RIPEditorPanelController : public RipStepPanelBase {
  Q_OBJECT

 public:
  QVL_RIPEditorPanelController();

  int configureTab() override;
  void processTab(QWidget* sender) override;

  // Request-14 round trips made by fills, for the benchmark.
  int parameterRequests() const { return parameterRequests_; }

 private:
  int parameterRequests_ = 0;
};
