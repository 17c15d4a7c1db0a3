#pragma once
// A stand-in for the workflow editor window that the RIP panels live in:
// it counts the panels' requests and shows one panel.

#include <QVBoxLayout>
#include <QWidget>

#include "Client/workflow/EditorPanel.h"

class FakeEditor : public QWidget, public EditorPanelHost {
 public:
  FakeEditor() { new QVBoxLayout(this); }

  int refreshes = 0;
  int reconfigures = 0;
  int viewRefreshes = 0;
  bool edited = false;
  QVL_EditorPanelController* panel = nullptr;

  void refreshEverything() override { ++refreshes; }
  void reconfigureAllTabs() override {
    ++reconfigures;
    if (panel) panel->configureTab();
  }
  void refreshWorkflowView() override { ++viewRefreshes; }
  void setDocumentEdited(bool on) override { edited = on; }
  QWidget* hostWindow() override { return this; }

  // Shows a new panel for the workflow's step; the window owns it. With
  // `jobWorkflow` the id is the number of a job whose own copy holds it.
  template <class Panel>
  Panel* Show(int32_t workflowId, uint32_t handle, bool jobWorkflow = false) {
    auto* made = new Panel();
    made->setTheWorkflowID(workflowId);
    made->setIsJobWorkflow(jobWorkflow);
    made->setTheStepID(handle);
    made->setEditorWindowController(this);
    panel = made;
    layout()->addWidget(made->view());
    show();
    return made;
  }
};
