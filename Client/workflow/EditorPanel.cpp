/*
 * Builds step panels from named layouts and moves values between their controls and the workflow
 * step. The first view() call creates and fills the controls; from then on a tagged control leads
 * to processTab(), which stores its value and sets request flags, and postProcessTab() turns those
 * flags into calls on the editor. The step is looked up afresh each time, and the lookup ends
 * before the requests are carried out, because it holds the model lock. A registry of factories
 * supplies panels by class name, with the generic panel as the fallback.
 */
#include "Client/workflow/EditorPanel.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <map>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"

// The model's headers name a member "slots".
#undef slots
#include "Common/JobTicket/WorkflowStep.h"

namespace {

// Being local to the function, the map exists from the first call on, so registering during static
// initialisation does not depend on the order of source files.
std::map<std::string, QVL_EditorPanelController::Factory>& Registry() {
  static std::map<std::string, QVL_EditorPanelController::Factory> registry;
  return registry;
}

void BuildGenericLayout(QWidget* owner) {
  auto* info = new QLabel(QObject::tr("This step has no settings of its own."), owner);
  // infoMessage() finds the label by this name, so the two must change together.
  info->setObjectName("infoMessage");
  info->setWordWrap(true);
  info->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* rows = new QVBoxLayout(owner);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(info);
  rows->addStretch(1);
}

}  // namespace

// No controls exist yet: pauseAfter() and synchronizeSteps() answer null until view() has run.
QVL_EditorPanelController::QVL_EditorPanelController(std::string layoutName, QWidget* parent)
    : QWidget(parent), layoutName_(std::move(layoutName)) {
  setObjectName(QString::fromStdString(layoutName_));
}

QVL_EditorPanelController::~QVL_EditorPanelController() {
  // Destroying the widget takes the focus from a field, which then reports
  // the end of its editing; by that time this panel is only a QWidget. Its
  // controls no longer reach it from here on.
  detached_ = true;
  // The search is recursive, so controls nested inside the layout's content are cut off too.
  for (QObject* child : findChildren<QObject*>())
    QObject::disconnect(child, nullptr, this, nullptr);
}

// The window pointer clears itself when the window is destroyed, and this then answers null
// instead of a stale editor. The editor must therefore live at least as long as its window.
EditorPanelHost* QVL_EditorPanelController::editorWindowController() const {
  return editorWindow_ ? editor_ : nullptr;
}

void QVL_EditorPanelController::setEditorWindowController(EditorPanelHost* editor) {
  editor_ = editor;
  editorWindow_ = editor ? editor->hostWindow() : nullptr;
}

QWidget* QVL_EditorPanelController::view() {
  if (!viewLoaded_) {
    // Set before loading, so that a call coming back here while the panel fills does not build the
    // controls twice.
    viewLoaded_ = true;
    loadView();
    awakeFromNib();
  }
  return this;
}

void QVL_EditorPanelController::loadView() {
  auto* content = new QWidget(this);
  content->setObjectName("panelContent");
  ckit::LayoutRegistry::Build(layoutName_, content);
  // A layout may place the two boxes itself; otherwise they go below it.
  pauseAfter_ = ckit::FindByTagAs<QCheckBox>(content, kPauseAfterTag);
  synchronizeSteps_ = ckit::FindByTagAs<QCheckBox>(content, kSynchronizeStepsTag);
  auto* boxes = new QHBoxLayout;
  if (!pauseAfter_) {
    pauseAfter_ = new QCheckBox(tr("Pause after this step"), this);
    ckit::SetTag(pauseAfter_, kPauseAfterTag);
    boxes->addWidget(pauseAfter_);
  }
  if (!synchronizeSteps_) {
    synchronizeSteps_ = new QCheckBox(tr("Synchronize sibling steps"), this);
    ckit::SetTag(synchronizeSteps_, kSynchronizeStepsTag);
    boxes->addWidget(synchronizeSteps_);
  }
  boxes->addStretch(1);
  auto* rows = new QVBoxLayout(this);
  rows->addWidget(content, 1);
  rows->addLayout(boxes);

  // Connecting comes last, so that the boxes created above are included along with the layout's
  // own controls.
  for (QWidget* control : findChildren<QWidget*>())
    if (ckit::TagOf(control) < 0) connectTaggedControl(control);
}

void QVL_EditorPanelController::connectTaggedControl(QWidget* control) {
  if (auto* popUp = qobject_cast<ckit::PopUpButton*>(control)) {
    connect(popUp, &ckit::PopUpButton::Chosen, this, [this, popUp] { sendAction(popUp); });
  } else if (auto* radio = qobject_cast<ckit::RadioGroup*>(control)) {
    connect(radio, &ckit::RadioGroup::Chosen, this, [this, radio] { sendAction(radio); });
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    // clicked comes from the user and not from setChecked(), so configureTab() can fill the boxes
    // without causing a store.
    connect(button, &QAbstractButton::clicked, this, [this, button] { sendAction(button); });
  } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
    connect(field, &QLineEdit::editingFinished, this, [this, field] { sendAction(field); });
  } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(control)) {
    // A stepper sends each step at once, so that the field beside it and
    // the window's edited mark follow every click.
    if (auto* stepper = qobject_cast<ckit::Stepper*>(spin))
      connect(stepper, &ckit::Stepper::Stepped, this, [this, stepper] { sendAction(stepper); });
    // A stepper has this connection as well as the one above, so processTab() may see the same
    // value twice.
    connect(spin, &QAbstractSpinBox::editingFinished, this, [this, spin] { sendAction(spin); });
  }
}

void QVL_EditorPanelController::sendAction(QWidget* control) {
  if (detached_) return;
  processTab(control);
}

void QVL_EditorPanelController::refreshWorkflowMenus() {
  {
    // The block ends the lookup, and with it the model lock, before postProcessTab() calls the
    // editor. When the step is gone the menus stay as they are, but pending requests are still
    // carried out.
    const wfpanel::StepLookup found = lookUpStep();
    if (found) fillWorkflowMenus(*found.step(), *found.workflow());
  }
  postProcessTab();
}

// Remembers what the menu shows, refills it, selects the choice and reports a choice that was
// renamed or lost. The old id and title must be read before the items are removed, since nothing
// else keeps them.
wfrules::WorkflowChoice QVL_EditorPanelController::fillWorkflowMenu(
    ckit::PopUpButton* menu, const std::vector<std::pair<std::string, int32_t>>& items,
    const std::string& stepName, const std::string& what, const std::string& storedName,
    std::optional<int32_t> storedId, const std::function<std::string(const std::string&)>& kept) {
  DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  // What the menu showed before this filling: the choice's workflow, when
  // it had it.
  std::optional<int32_t> shownId;
  std::string shownTitle;
  if (menu->currentIndex() >= 0) {
    shownId = menu->SelectedTag();
    shownTitle = menu->SelectedTitle().toStdString();
  }
  menu->RemoveAllItems();
  // Only the displayed titles are converted; ChooseWorkflow() below compares in the client
  // encoding.
  for (const auto& [title, id] : items)
    menu->AddItem(QString::fromStdString(api.FromClient(title)), id);
  // The id shown before counts only when the step stores none: with 12 shown and 7 stored, 12 is
  // not passed on.
  const wfrules::WorkflowChoice choice =
      wfrules::ChooseWorkflow(items, storedName, storedId, storedId ? std::nullopt : shownId, kept);
  menu->SelectItemAtIndex(choice.index);
  if (choice.fate == wfrules::ChoiceFate::kKept || choice.fate == wfrules::ChoiceFate::kUnset)
    return choice;
  // The workflow as the operator knew it: the title the menu showed (the
  // choice, as the menu always shows it), else its stored name.
  const std::string known = !shownTitle.empty() ? shownTitle : api.FromClient(storedName);
  const std::string now = choice.index >= 0 ? menu->SelectedTitle().toStdString() : std::string();
  const std::string sentence =
      wfrules::ChoiceSentence("Step \"" + api.FromClient(stepName) + "\", " + what, choice.fate,
                              known, now, std::string(), storedId);
  // During refreshWorkflowMenus() the lookup is still alive here, so the editor receives the
  // sentence while the model lock is held.
  if (EditorPanelHost* editor = editorWindowController()) editor->sayReplacedChoice(sentence);
  return choice;
}

// Requests set before the view loaded are dropped, since the panel is about to be filled anyway.
// Without an editor the panel fills itself, even for a synchronisable step.
void QVL_EditorPanelController::awakeFromNib() {
  isModified_ = false;
  needsRefreshWorkflowView_ = false;
  needsRefreshTab_ = false;
  needsReconfigureAllTabs_ = false;
  needsRefreshAllTabs_ = false;
  doFullRefresh_ = true;
  if (canBeSynchronized() && editorWindowController())
    editorWindowController()->reconfigureAllTabs();
  else
    configureTab();
}

int QVL_EditorPanelController::configureTab() {
  // Both boxes are missing until loadView() has run, and then only the requests are handled.
  if (pauseAfter_ && synchronizeSteps_) {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      pauseAfter_->setChecked(step.pauseAfter);
      const bool canSync = step.CanBeSynchronized();
      synchronizeSteps_->setVisible(canSync);
      if (canSync) synchronizeSteps_->setEnabled(step.CanShareWithSiblings());
      synchronizeSteps_->setChecked(step.IsSynchronized());
    }
  }
  // With doFullRefresh_ off, requests stay pending until something else calls postProcessTab().
  if (doFullRefresh_) postProcessTab();
  return 0;
}

// A tag the base does not know stores nothing here, but the requests a derived panel set
// beforehand are still carried out below. The same holds for a null sender or a missing step.
void QVL_EditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found && sender) {
      CWorkflowStep& step = *found.step();
      switch (ckit::TagOf(sender)) {
        case kPauseAfterTag:
          step.pauseAfter = pauseAfter_->isChecked();
          isModified_ = true;
          needsRefreshWorkflowView_ = true;
          break;
        case kSynchronizeStepsTag:
          step.SetSynchronized(synchronizeSteps_->isChecked(), true);
          isModified_ = true;
          needsRefreshAllTabs_ = true;
          // postProcessTab() drops this request when it rebuilds everything, as the rebuild
          // includes the workflow view.
          needsRefreshWorkflowView_ = true;
          break;
        default:
          break;
      }
    }
  }
  postProcessTab();
}

// Carries out at most one of the three tab requests, the widest first; a narrower one set at the
// same time stays pending. After a click on the synchronise box it calls refreshEverything() once,
// skips refreshWorkflowView() and then marks the window edited.
void QVL_EditorPanelController::postProcessTab() {
  EditorPanelHost* editor = editorWindowController();
  if (needsRefreshAllTabs_) {
    // Each tab request is cleared before it is acted on, because the call can lead back here and
    // would otherwise repeat without end.
    needsRefreshAllTabs_ = false;
    needsRefreshWorkflowView_ = false;
    // Members are used after this call, so a panel the rebuild takes out must not be destroyed
    // until the current event is over.
    if (editor) editor->refreshEverything();
  } else if (needsReconfigureAllTabs_) {
    needsReconfigureAllTabs_ = false;
    if (editor) editor->reconfigureAllTabs();
    // Later configureTab() calls then only fill the controls, until the flag is set again.
    doFullRefresh_ = false;
  } else if (needsRefreshTab_) {
    needsRefreshTab_ = false;
    configureTab();
  }
  // The editor may have gone with the rebuild's events; ask again.
  editor = editorWindowController();
  if (needsRefreshWorkflowView_) {
    if (editor) editor->refreshWorkflowView();
    needsRefreshWorkflowView_ = false;
  }
  // Without an editor the report is lost, as the flag is cleared either way.
  if (isModified_) {
    if (editor) editor->setDocumentEdited(true);
    isModified_ = false;
  }
}

// When the step is gone the control keeps its present state.
void QVL_EditorPanelController::setDefaultEnabledState(QWidget* control) {
  if (!control) return;
  const wfpanel::StepLookup found = lookUpStep();
  if (found) control->setEnabled(found.step()->IsDefaultEnabled());
}

bool QVL_EditorPanelController::canBeSynchronized() {
  const wfpanel::StepLookup found = lookUpStep();
  return found && found.step()->CanBeSynchronized();
}

void QVL_EditorPanelController::registerPanelClass(const std::string& className, Factory factory) {
  Registry()[className] = std::move(factory);
}

bool QVL_EditorPanelController::isPanelClassRegistered(const std::string& className) {
  if (className == wfpanel::kGenericPanelClass) return true;
  const auto it = Registry().find(className);
  // A name registered with an empty factory counts as not registered, which matches
  // panelForTabType().
  return it != Registry().end() && it->second;
}

std::unique_ptr<QVL_EditorPanelController> QVL_EditorPanelController::panelForTabType(
    int32_t panelType, uint32_t interfaceMode) {
  const wfpanel::PanelChoice choice = wfpanel::PanelForType(panelType, interfaceMode);
  if (!choice.IsGeneric()) {
    const auto it = Registry().find(choice.className);
    if (it != Registry().end() && it->second) {
      if (std::unique_ptr<QVL_EditorPanelController> panel = it->second()) return panel;
    }
  }
  auto generic = std::make_unique<QVL_GenericEditorPanelController>();
  // A choice that names a class gets here only when its factory is absent, empty or returned null,
  // so the step counts as unknown and its pause box is hidden.
  const bool unknown =
      !choice.IsGeneric() || choice.genericForm == wfpanel::GenericForm::kUnknownAction;
  generic->setIsUnknownAction(unknown);
  generic->setPauseAfterAvailable(!unknown);
  return generic;
}

// ---- The generic panel ------------------------------------------------------------

QVL_GenericEditorPanelController::QVL_GenericEditorPanelController(QWidget* parent)
    : QVL_EditorPanelController(wfpanel::kGenericPanelLayout, parent) {
  // The layout must be registered before view() builds it. The check keeps one already registered
  // under this name.
  if (!ckit::LayoutRegistry::Has(wfpanel::kGenericPanelLayout))
    ckit::LayoutRegistry::Register(wfpanel::kGenericPanelLayout, BuildGenericLayout);
}

// Null until view() has built the layout.
QLabel* QVL_GenericEditorPanelController::infoMessage() const {
  return findChild<QLabel*>("infoMessage");
}

// Sets the box's visibility and the text first, then lets the base fill the boxes. The inner block
// ends this lookup before the base makes its own.
int QVL_GenericEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      if (pauseAfter()) pauseAfter()->setVisible(pauseAfterAvailable_);
      if (isUnknownAction_ && infoMessage())
        infoMessage()->setText(QString::fromUtf8(wfpanel::kUnknownActionText));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

void QVL_GenericEditorPanelController::processTab(QWidget* sender) {
  QVL_EditorPanelController::processTab(sender);
}
