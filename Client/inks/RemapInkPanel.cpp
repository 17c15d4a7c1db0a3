/*
 * Shows and edits two settings of a workflow step: the spot colour adjustment set, kept by name,
 * and the magic release switch. configureTab reads the step into the controls and processTab
 * writes the changed control back; both look the step up afresh and then hand over to the base
 * class. The controls come from a builder registered under the layout's name, and awakeFromNib
 * finds them again by tag or object name, so the two must agree. Texts pass through DIZEzuAPI
 * between the client's encoding and the UTF-8 used on screen.
 */
#include "Client/inks/RemapInkPanel.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <vector>

#include "Client/api/DIZEzuAPI.h"
#include "Client/inks/logic/RemapInkPanel.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"

// The model's headers name a member "slots".
#undef slots
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Ink/InkData.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"

using Panel = QVL_RemapInkEditorPanelController;

namespace {

constexpr const char* kLayoutName = "EditorPanelRemapInk";

// The controls become children of the owner and are not returned, so awakeFromNib has to find
// them: the menu and the box by tag, the description by its object name.
void BuildRemapInkLayout(QWidget* owner) {
  auto* sets = new ckit::PopUpButton(owner);
  sets->setObjectName("adjustmentSets");
  ckit::SetTag(sets, Panel::kAdjustmentSetsTag);
  sets->setToolTip(
      QObject::tr("The spot colour adjustment set this step applies to the job's "
                  "inks, or (none)"));
  auto* description = new QLabel(owner);
  description->setObjectName("descriptionField");
  description->setWordWrap(true);
  description->setTextInteractionFlags(Qt::TextSelectableByMouse);
  description->setFrameShape(QFrame::StyledPanel);
  description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  description->setToolTip(QObject::tr("The description of the chosen adjustment set"));
  auto* release = new QCheckBox(QObject::tr("Magic release"), owner);
  release->setObjectName("magicReleaseCheck");
  ckit::SetTag(release, Panel::kMagicReleaseTag);
  release->setToolTip(
      QObject::tr("Release the job again by itself after this step has paused it; "
                  "offered only while the step pauses after itself"));

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow(QObject::tr("Adjustment set:"), sets);
  // The empty label puts the description in the field column, directly below the menu.
  form->addRow(QString(), description);
  auto* rows = new QVBoxLayout(owner);
  rows->addLayout(form);
  rows->addWidget(release);
  rows->addStretch(1);
}

// The client's sets in the database's name order, their texts in UTF-8.
std::vector<inkrules::AdjustmentSetEntry> SetsInNameOrder() {
  std::vector<inkrules::AdjustmentSetEntry> entries;
  CSpotColorAdjustmentDB* sets = CDbPointers::Instance().GetRegisteredSpotColorAdjustmentDB();
  // Without a registered database the list is empty, and the panel is then configured with no sets
  // to offer.
  if (!sets) return entries;
  const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  for (const auto& set : sets->GetSetList())
    entries.push_back({set->GetID(), api.textFromClient(set->GetName()),
                       api.textFromClient(set->GetDescription())});
  // Pairs with GetSetList. Each entry already holds its own id and texts, so no set of the list is
  // touched after this.
  sets->ReleaseSetList();
  return entries;
}

QString Text(const std::string& utf8) {
  // The length is passed along, so the text does not depend on a terminating zero.
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

QVL_RemapInkEditorPanelController::QVL_RemapInkEditorPanelController()
    : QVL_EditorPanelController(kLayoutName) {
  // The registry outlives one panel: the first panel constructed registers the builder, later ones
  // find it there.
  if (!ckit::LayoutRegistry::Has(kLayoutName))
    ckit::LayoutRegistry::Register(kLayoutName, BuildRemapInkLayout);
}

// The child controls are deleted by the base class after this body, when the members of this class
// are already gone; a signal sent then would arrive at a half destroyed panel.
QVL_RemapInkEditorPanelController::~QVL_RemapInkEditorPanelController() {
  // Nothing reaches a panel that is going.
  for (QWidget* control : findChildren<QWidget*>()) control->blockSignals(true);
}

void QVL_RemapInkEditorPanelController::awakeFromNib() {
  // The three pointers are set before the base class does its part, so they are usable in whatever
  // it starts. The other methods use them without a null check.
  adjustmentSets_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kAdjustmentSetsTag);
  descriptionField_ = findChild<QLabel*>("descriptionField");
  magicReleaseCheck_ = ckit::FindByTagAs<QCheckBox>(this, kMagicReleaseTag);
  QVL_EditorPanelController::awakeFromNib();
}

// Makes the label visible as well, since choosing (none) hides it.
void QVL_RemapInkEditorPanelController::showDescription(const std::string& utf8) {
  descriptionField_->setText(Text(utf8));
  descriptionField_->setVisible(true);
}

// The magic release box after the pause-after box changed (or after its own
// change); the step's switch is left as it is.
void QVL_RemapInkEditorPanelController::followPauseAfter() {
  // A panel without a pause-after box counts as one whose step does not pause.
  const inkrules::MagicReleaseBox box = inkrules::MagicReleaseAfterPauseChange(
      pauseAfter() && pauseAfter()->isChecked(), magicReleaseCheck_->isChecked());
  magicReleaseCheck_->setChecked(box.checked);
  magicReleaseCheck_->setEnabled(box.enabled);
}

// Fills the controls from the step. The decisions (menu, selection, description, box) come from
// ConfigureRemapInkPanel as one state, and the code here only carries them out. If the step is not
// found, the controls stay as they were and only the base class runs.
int QVL_RemapInkEditorPanelController::configureTab() {
  {
    // The lookup lives in its own block so that it has ended before the base class runs its
    // configureTab; step refers into it and must not be used after the block.
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
      const inkrules::RemapInkPanelState state = inkrules::ConfigureRemapInkPanel(
          api.textFromClient(step.GetAdjustmentSetName()), SetsInNameOrder(),
          step.pauseAfter ? 1 : 0, step.GetMagicRelease());
      // Emptied first, because the panel can be configured again and the old items would stay in
      // front of the new ones. The selected index counts in the new menu, so the selection comes
      // after the filling.
      adjustmentSets_->RemoveAllItems();
      for (const inkrules::SetMenuItem& item : state.menu)
        adjustmentSets_->AddItem(Text(item.title), item.tag);
      adjustmentSets_->SelectItemAtIndex(state.selectedIndex);
      // Merely showing the panel can change the workflow: when the state asks for it, the step's
      // set is put back to (none), and the editor is told of a modification the user did not make
      // by hand.
      if (state.resetStepToNone) {
        step.SetAdjustmentSetName(inkrules::kNoSetTitle);
        setIsModified(true);
        setNeedsRefreshWorkflowView(true);
      }
      if (state.descriptionShown)
        showDescription(state.description);
      else
        descriptionField_->setVisible(false);
      magicReleaseCheck_->setEnabled(state.magicReleaseEnabled);
      magicReleaseCheck_->setChecked(state.magicReleaseChecked);
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// Writes back only the control that sent the change, told apart by its tag. Without a step or a
// sender nothing is written here, yet the base class is still called.
void QVL_RemapInkEditorPanelController::processTab(QWidget* sender) {
  {
    // As in configureTab, the block ends the lookup before the base class is called.
    const wfpanel::StepLookup found = lookUpStep();
    if (found && sender) {
      CWorkflowStep& step = *found.step();
      switch (ckit::TagOf(sender)) {
        case kAdjustmentSetsTag: {
          // The tag of a menu item is the set's database id, except for kNoSetTag, which stands
          // for no set.
          const int tag = adjustmentSets_->SelectedTag();
          if (tag == inkrules::kNoSetTag) {
            step.SetAdjustmentSetName(inkrules::kNoSetTitle);
            descriptionField_->setVisible(false);
          } else {
            CSpotColorAdjustmentDB* sets =
                CDbPointers::Instance().GetRegisteredSpotColorAdjustmentDB();
            // A set gone since the menu was filled leaves the step's name.
            if (const CInkData* set = sets ? sets->FindSet(tag) : nullptr) {
              const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
              // The step keeps the set's name and not its id, so the chosen title is converted
              // back to the client's encoding before it is stored.
              step.SetAdjustmentSetName(
                  api.ToClient(adjustmentSets_->SelectedTitle().toStdString()).c_str());
              showDescription(api.textFromClient(set->GetDescription()));
            }
          }
          setIsModified(true);
          setNeedsRefreshWorkflowView(true);
          break;
        }
        case kMagicReleaseTag:
          // The step is written first; followPauseAfter then brings only the box in line with the
          // pause-after box and does not touch the step.
          step.SetMagicRelease(magicReleaseCheck_->isChecked() ? 1 : 0);
          setIsModified(true);
          followPauseAfter();
          break;
        // Only the dependent magic release box is updated here; the pause-after control itself
        // goes on to the base class below.
        case kPauseAfterTag:
          followPauseAfter();
          break;
        default:
          break;
      }
    }
  }
  // Receives every sender, including the two controls already dealt with above.
  QVL_EditorPanelController::processTab(sender);
}

void RegisterRemapInkPanel() {
  // The editor makes the panel from this class name, so the string must stay equal to the name it
  // asks for.
  QVL_EditorPanelController::registerPanelClass("QVL_RemapInkEditorPanelController", [] {
    return std::make_unique<QVL_RemapInkEditorPanelController>();
  });
}
