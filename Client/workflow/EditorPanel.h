#pragma once
// The frame every step panel of the workflow editor shares.
//
// QVL_EditorPanelController is a panel widget built from its layout name
// (ckit::LayoutRegistry) with two boxes of its own below: pause after this
// step (tag -950) and synchronise sibling steps (tag -951). Every control of
// a panel that carries a negative tag sends the panel's processTab() with
// itself when used (buttons and check boxes when clicked, pop-ups and radio
// groups when chosen, steppers at each step, text fields at the end of
// editing). A
// concrete panel overrides configureTab() (fill from the step, then the
// base) and processTab() (store by the sender's tag, set the refresh
// requests, then the base, which ends with postProcessTab()).
//
// Panels look their step up again on every call (StepLookup) and keep no
// copy of it. The editor creates panels by panel type through the registry
// of panel classes below; a class nobody registered gives the generic panel
// for an unknown action.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Client/api/WorkflowRules.h"
#include "Client/workflow/logic/EditorPanels.h"

class QCheckBox;
class QLabel;
namespace ckit {
class PopUpButton;
}

// The editor window as its panels see it.
class EditorPanelHost {
 public:
  // The workflow view and every tab rebuilt.
  virtual void refreshEverything() = 0;
  // Every panel filled again from its step.
  virtual void reconfigureAllTabs() = 0;
  virtual void refreshWorkflowView() = 0;
  // The window's edited mark.
  virtual void setDocumentEdited(bool edited) = 0;
  // The editor's window (sheets are shown on it).
  virtual QWidget* hostWindow() = 0;
  // The workflow's copies changed: the general tab and every panel that
  // shows them read them again, whatever else their controls hold.
  virtual void showWorkflowCopies() {}
  // A stored choice of another workflow was replaced or renamed as its
  // menu was filled (another client renamed or deleted that workflow): the
  // sentence tells the operator, and the window is marked edited, so that
  // nothing is saved unasked.
  virtual void sayReplacedChoice(const std::string& sentence) { (void)sentence; }

 protected:
  ~EditorPanelHost() = default;
};

class QVL_EditorPanelController : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kPauseAfterTag = -950;
  static constexpr int kSynchronizeStepsTag = -951;

  explicit QVL_EditorPanelController(std::string layoutName, QWidget* parent = nullptr);
  ~QVL_EditorPanelController() override;

  const std::string& layoutName() const { return layoutName_; }

  // Loads the view on the first call (layout, the two boxes, the controls'
  // connections), then runs awakeFromNib(); answers the panel itself.
  QWidget* view();
  bool isViewLoaded() const { return viewLoaded_; }

  // Fills the controls from the step (the base: the two boxes), then, when
  // doFullRefresh is set, postProcessTab(). Answers 0.
  virtual int configureTab();
  // Stores the control's value in the step (the base: tags -950 and -951),
  // always ending with postProcessTab().
  virtual void processTab(QWidget* sender);
  // Carries out the refresh requests and reports a change to the editor.
  void postProcessTab();
  // Shows the workflow's copies again where the panel has them; the base
  // has none.
  virtual void showWorkflowCopies() {}
  // Fills the panel's menus of other workflows again (a workflow was
  // renamed, added or deleted), and nothing else: what the operator is
  // typing stays (fillWorkflowMenus, then the refresh requests).
  void refreshWorkflowMenus();
  // Enabled unless the step is synchronised and not the first sibling.
  void setDefaultEnabledState(QWidget* control);
  bool canBeSynchronized();

  QCheckBox* pauseAfter() const { return pauseAfter_; }
  QCheckBox* synchronizeSteps() const { return synchronizeSteps_; }

  bool isModified() const { return isModified_; }
  void setIsModified(bool on) { isModified_ = on; }
  bool isJobWorkflow() const { return isJobWorkflow_; }
  void setIsJobWorkflow(bool on) { isJobWorkflow_ = on; }
  bool doFullRefresh() const { return doFullRefresh_; }
  void setDoFullRefresh(bool on) { doFullRefresh_ = on; }
  bool needsRefreshWorkflowView() const { return needsRefreshWorkflowView_; }
  void setNeedsRefreshWorkflowView(bool on) { needsRefreshWorkflowView_ = on; }
  bool needsRefreshTab() const { return needsRefreshTab_; }
  void setNeedsRefreshTab(bool on) { needsRefreshTab_ = on; }
  bool needsReconfigureAllTabs() const { return needsReconfigureAllTabs_; }
  void setNeedsReconfigureAllTabs(bool on) { needsReconfigureAllTabs_ = on; }
  bool needsRefreshAllTabs() const { return needsRefreshAllTabs_; }
  void setNeedsRefreshAllTabs(bool on) { needsRefreshAllTabs_ = on; }
  int32_t theWorkflowID() const { return theWorkflowID_; }
  void setTheWorkflowID(int32_t id) { theWorkflowID_ = id; }
  uint32_t theStepID() const { return theStepID_; }
  void setTheStepID(uint32_t id) { theStepID_ = id; }
  EditorPanelHost* editorWindowController() const;
  void setEditorWindowController(EditorPanelHost* editor);

  // The editor took the panel out (its step went or the tabs were rebuilt):
  // its controls send nothing more; it is destroyed after the current event.
  void detachFromEditor() { detached_ = true; }
  // A read-only editor's panels fill from a copy of the workflow: what they
  // correct while filling (a stale menu choice replaced, a mode that does
  // not apply cleared) is shown but never reaches the local workflow.
  void setShownCopy(std::shared_ptr<CWorkflow> copy) { shownCopy_ = std::move(copy); }
  bool isDetached() const { return detached_; }

  // ---- The registry of panel classes ------------------------------------------
  using Factory = std::function<std::unique_ptr<QVL_EditorPanelController>()>;
  // Registers (or replaces) the maker of a class named in the panel-type
  // table. Main thread, at start-up.
  static void registerPanelClass(const std::string& className, Factory factory);
  static bool isPanelClassRegistered(const std::string& className);
  // The panel of that type and interface mode: the registered class, the
  // generic panel in the table's form, or the generic panel for an unknown
  // action when the class is not registered.
  static std::unique_ptr<QVL_EditorPanelController> panelForTabType(int32_t panelType,
                                                                    uint32_t interfaceMode);

 protected:
  // Once, when the view has loaded: clears the requests, sets
  // doFullRefresh, then fills every panel of the editor (a synchronisable
  // step) or this one.
  virtual void awakeFromNib();
  // Connects a tagged control to processTab(); a panel that wants other
  // moments (or none) for a control overrides it.
  virtual void connectTaggedControl(QWidget* control);
  // The step, found again (the model lock is held while it lives); in the
  // shown copy when the panel has one.
  wfpanel::StepLookup lookUpStep() const {
    if (shownCopy_) return wfpanel::StepLookup(shownCopy_.get(), theStepID_);
    return wfpanel::StepLookup(theWorkflowID_, isJobWorkflow_, theStepID_);
  }
  // The panel fills from the shown copy (a read-only editor): what it
  // would store while filling is never the workflow's.
  bool fillsFromShownCopy() const { return shownCopy_ != nullptr; }
  // A control was used: processTab() unless the panel was taken out.
  void sendAction(QWidget* control);
  // The panel's menus of other workflows filled from the step (see
  // fillWorkflowMenu); the base has none.
  virtual void fillWorkflowMenus(CWorkflowStep& step, const CWorkflow& workflow) {
    (void)step;
    (void)workflow;
  }
  // Fills `menu` with other workflows (`items`: titles in the client
  // encoding, tagged with their ids) and selects the stored choice (see
  // wfrules::ChooseWorkflow; a choice kept by its name alone also follows
  // the id the menu showed before). A choice renamed or lost is said to the
  // editor in words that name the step, the control (`what`) and the
  // workflow as the menu showed it (or as the step stored it). The caller
  // stores the selected item when the answer Stores().
  wfrules::WorkflowChoice fillWorkflowMenu(
      ckit::PopUpButton* menu, const std::vector<std::pair<std::string, int32_t>>& items,
      const std::string& stepName, const std::string& what, const std::string& storedName,
      std::optional<int32_t> storedId,
      const std::function<std::string(const std::string&)>& kept = {});
  // The same for menu items with a `title` and a `tag`.
  template <class Items>
  wfrules::WorkflowChoice fillWorkflowMenu(
      ckit::PopUpButton* menu, const Items& items, const std::string& stepName,
      const std::string& what, const std::string& storedName, std::optional<int32_t> storedId,
      const std::function<std::string(const std::string&)>& kept = {}) {
    std::vector<std::pair<std::string, int32_t>> pairs;
    for (const auto& item : items) pairs.emplace_back(item.title, item.tag);
    return fillWorkflowMenu(menu, pairs, stepName, what, storedName, storedId, kept);
  }

 private:
  void loadView();

  std::string layoutName_;
  QCheckBox* pauseAfter_ = nullptr;
  QCheckBox* synchronizeSteps_ = nullptr;
  bool viewLoaded_ = false;
  bool detached_ = false;
  bool isModified_ = false;
  bool isJobWorkflow_ = false;
  bool doFullRefresh_ = false;
  bool needsRefreshWorkflowView_ = false;
  bool needsRefreshTab_ = false;
  bool needsReconfigureAllTabs_ = false;
  bool needsRefreshAllTabs_ = false;
  int32_t theWorkflowID_ = 0;
  uint32_t theStepID_ = 0;
  EditorPanelHost* editor_ = nullptr;
  std::shared_ptr<CWorkflow> shownCopy_;
  QPointer<QWidget> editorWindow_;
};

// The panel of steps without an editor of their own: an information text
// and the pause-after box when it is offered.
class QVL_GenericEditorPanelController : public QVL_EditorPanelController {
  Q_OBJECT

 public:
  explicit QVL_GenericEditorPanelController(QWidget* parent = nullptr);

  int configureTab() override;
  void processTab(QWidget* sender) override;

  bool isUnknownAction() const { return isUnknownAction_; }
  void setIsUnknownAction(bool on) { isUnknownAction_ = on; }
  bool pauseAfterAvailable() const { return pauseAfterAvailable_; }
  void setPauseAfterAvailable(bool on) { pauseAfterAvailable_ = on; }
  QLabel* infoMessage() const;

 private:
  bool isUnknownAction_ = false;
  bool pauseAfterAvailable_ = true;
};
