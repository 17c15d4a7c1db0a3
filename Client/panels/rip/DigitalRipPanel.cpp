// The digital RIP and digital direct-output panels.

#include "Client/panels/rip/DigitalRipPanel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/common/logic/PanelMenus.h"
#include "Client/panels/rip/OkiDeviceSettingsSheet.h"
#include "Client/panels/rip/RipLayouts.h"
#include "Client/panels/rip/SelectRipsSheet.h"
#include "Client/panels/rip/logic/DigitalOutput.h"

#undef slots
#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Workflows/MultiRIPActionManager.h"
#include "Common/Workflows/WorkflowDB.h"

using Setting = CWorkflowStep::RipText;
using HandBack = rippanel::PageSetupRefreshRun::HandBack;

// ---- The digital RIP step panel ---------------------------------------------------------------

QVL_VARORIPDigitalEditorPanelController::QVL_VARORIPDigitalEditorPanelController()
    : QVL_VARORIPDigitalEditorPanelController("EditorPanelVARORIPDigital") {}

QVL_VARORIPDigitalEditorPanelController::QVL_VARORIPDigitalEditorPanelController(
    std::string layoutName)
    : RipStepPanelBase(std::move(layoutName)) {
  rippanel::RegisterRipLayouts();
}

void QVL_VARORIPDigitalEditorPanelController::disableSynchronizedStepControls() {
  using namespace riptag;
  setDefaultEnabledStates(
      {kPageSetup, kRefreshPageSetups, kTiffMode, kColorManagement, kCalibration, kToneCurve,
       kImposition, kPageFeature, kNegative, kMirrorPrint, kRotation, kScalingY, kScalingX,
       kFontError, kFontEmulation, kBlackInk, kColorAdjustment},
      {"deviceName", "resolutionValue", "controlStripValue", "printQuality"});
}

// Fills the shared controls from the step, then lets the base class finish. The lookup sits in its
// own block so that it is gone before the base class runs.
int QVL_VARORIPDigitalEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      disableSynchronizedStepControls();
      // Both loads run before any control is filled from the step.
      step.LoadPageSetupParams();
      step.LoadDeviceParams();
      fillTiff(step);
      fillDeviceMenu(step);
      // The page setup menu is rebuilt only on a full refresh; the other menus are filled on every
      // call.
      if (doFullRefresh()) fillPageSetupMenu(step);
      fillSettingMenu(step, Setting::kColorManagement, riptag::kColorManagement);
      fillSettingMenu(step, Setting::kRotation, riptag::kRotation);
      fillSettingMenu(step, Setting::kImposition, riptag::kImposition);
      showHeldValue(step, Setting::kCalibrationSet, riptag::kCalibration);
      showHeldValue(step, Setting::kToneCurve, riptag::kToneCurve);
      showHeldValue(step, Setting::kPageFeature, riptag::kPageFeature);
      fillScalingAndSwitches(step);
      fillReadOnlyTexts(step, false);
      if (QWidget* configure = tagged(riptag::kConfigureDevice))
        configure->setVisible(step.IsOKIC941Device());
      if (auto* box = named<QGroupBox>("printQualityBox")) {
        // Hidden first and shown again only for a step that has a print quality with text, so a
        // box left visible by an earlier step does not stay.
        box->hide();
        const std::string quality = step.GetRipText(Setting::kPrintQuality);
        if (step.HasPrintQuality() && !quality.empty()) {
          if (auto* field = named<QLineEdit>("printQuality")) field->setText(fromModel(quality));
          box->show();
        }
      }
      fillColorAdjustments(step, true);
    }
  }
  return RipStepPanelBase::configureTab();
}

void QVL_VARORIPDigitalEditorPanelController::processTab(QWidget* sender) {
  // Set by storeSharedTag() through its reference and read after the lookup's block has ended; 0
  // means that no page setup refresh is wanted.
  uint32_t refreshAction = 0;
  {
    const wfpanel::StepLookup found = lookUpStep();
    // A panel already marked modified is passed over. The direct-output panel relies on this: it
    // stores its own control, sets the flag and then calls this method, which must not handle the
    // same control again.
    if (found && sender && !isModified()) {
      CWorkflowStep& step = *found.step();
      // The flag is set ahead of the store, and each branch that stores nothing takes it back.
      setIsModified(true);
      switch (ckit::TagOf(sender)) {
        case riptag::kConfigureDevice:
          // The dictionary exists only from the opening of the settings sheet until
          // configureDeviceDidEnd() drops it; without one there is nothing to store.
          if (!deviceSettingsDict_ || !rippanel::StoreOkiDictionary(step, *deviceSettingsDict_))
            setIsModified(false);
          break;
        case riptag::kSeparations:
        case riptag::kTrapping:
        case riptag::kIntendedPress:
        // These four controls change nothing in the step here, so the flag is cleared before the
        // base class gets the sender.
        case riptag::kActualPress:
          setIsModified(false);
          break;
        default:
          // The colour adjustments keep the mono flag in entry 5; the model
          // stores the first five.
          if (!storeSharedTag(step, sender, refreshAction)) setIsModified(false);
          break;
      }
    }
  }
  if (refreshAction != 0) refreshPageSetups(refreshAction, HandBack::kWithoutWaiting);
  RipStepPanelBase::processTab(sender);
}

// Opens the device settings sheet. Panel and sheet share one dictionary, and the panel looks at it
// again when the sheet has ended.
void QVL_VARORIPDigitalEditorPanelController::performConfigureDevice() {
  QWidget* host = sheetWindow();
  auto* sheet = new QVL_VARORIP_OKIC9DeviceSettings(host);
  if (auto* device = named<QLineEdit>("deviceName")) sheet->setDeviceName(device->text());
  deviceSettingsDict_ = std::make_shared<rippanel::OkiDictionary>();
  sheet->setSettingsDict(deviceSettingsDict_);
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      // The contents are moved into the existing dictionary instead of replacing the pointer,
      // because the sheet already holds that same object.
      rippanel::OkiSheetInput input = rippanel::OkiSheetInputFromStep(*found.step());
      *deviceSettingsDict_ = std::move(input.dictionary);
      // The lists are told apart by position alone, so these indexes must keep the order in which
      // OkiSheetInputFromStep() fills them.
      sheet->setMediaSizeArray(input.lists[0]);
      sheet->setMediaTrayArray(input.lists[1]);
      sheet->setMediaTypeArray(input.lists[2]);
      sheet->setMediaWeightArray(input.lists[3]);
      sheet->setSpotColorArray(input.lists[4]);
      sheet->setUsageMethodsArray(input.lists[5]);
      sheet->setSuperpositionOrderArray(input.lists[6]);
      sheet->setFeedEdgeArray(input.lists[7]);
      sheet->setOutputBinArray(input.lists[8]);
      sheet->setConstraintsArray(input.lists[9]);
      sheet->setDuplexEdgeArray(input.lists[10]);
    }
  }
  // Runs after the dictionary and the lists have been handed over and before the sheet is shown.
  sheet->windowDidLoad();
  // Panel and sheet are held by QPointer because either may be gone when the sheet ends. The
  // result code is ignored: configureDeviceDidEnd() goes by the dictionary. deleteLater() keeps
  // the sheet alive until control is back in the event loop.
  ckit::CurrentPrompter().BeginSheet(
      host, sheet,
      [panel = QPointer<QVL_VARORIPDigitalEditorPanelController>(this),
       sheet = QPointer<QDialog>(sheet)](int, int64_t) {
        if (sheet) sheet->deleteLater();
        if (panel) panel->configureDeviceDidEnd();
      });
}

void QVL_VARORIPDigitalEditorPanelController::configureDeviceDidEnd() {
  // The action is sent in the name of the configure button, so processTab() stores the dictionary
  // under that tag. It must still be set at this point and is released only afterwards; an empty
  // one sends nothing.
  if (deviceSettingsDict_ && !deviceSettingsDict_->empty())
    sendAction(tagged(riptag::kConfigureDevice));
  deviceSettingsDict_.reset();
}

void QVL_VARORIPDigitalEditorPanelController::performSelectRIPs() {
  QWidget* host = sheetWindow();
  auto* sheet = new QVL_VARORIP_SelectRIPs(host);
  // The platform list is built anew for each opening and kept in the panel, so that
  // selectRIPsSheetDidEnd() can apply the same list the sheet worked on.
  platformArray_ = std::make_shared<std::vector<rippanel::RIP_Platforms>>(
      rippanel::BuildPlatformList(platformTarget()));
  sheet->setPlatformArray(platformArray_);
  sheet->windowDidLoad();
  ckit::CurrentPrompter().BeginSheet(
      host, sheet,
      [panel = QPointer<QVL_VARORIPDigitalEditorPanelController>(this),
       sheet = QPointer<QDialog>(sheet)](int, int64_t) {
        if (sheet) sheet->deleteLater();
        if (panel) panel->selectRIPsSheetDidEnd();
      });
}

rippanel::PlatformTarget QVL_VARORIPDigitalEditorPanelController::platformTarget() const {
  return {.workflowId = theWorkflowID(), .stepHandle = theStepID(), .jobWorkflow = isJobWorkflow()};
}

// Applies the platform list when the sheet has ended. Without a list or without an answer the
// panel is left unmarked.
void QVL_VARORIPDigitalEditorPanelController::selectRIPsSheetDidEnd() {
  if (!platformArray_) return;
  const std::optional<int> answer = rippanel::ApplyPlatformList(platformTarget(), *platformArray_);
  if (!answer) return;
  // Any answer but 0 is reported, yet only kCannotApply stops here; after other errors the panel
  // is still marked modified and refreshed.
  if (*answer != 0) DIZEzuAPI::sharedDIZEzuAPI().handleError(*answer, 0);
  // A refusal left the workflow as it was: nothing to mark or rebuild.
  if (*answer == CMultiRIPActionManager::kCannotApply) return;
  setIsModified(true);
  // Two passes follow each other: the first with the refresh of all tabs requested, the second
  // with that of the workflow view.
  setNeedsRefreshAllTabs(true);
  postProcessTab();
  setNeedsRefreshWorkflowView(true);
  postProcessTab();
}

// ---- The digital direct-output panel ------------------------------------------------------------

QVL_DirectOutputDigitalEditorPanelController::QVL_DirectOutputDigitalEditorPanelController()
    : QVL_VARORIPDigitalEditorPanelController("EditorPanelDirectOutputDigital") {}

void QVL_DirectOutputDigitalEditorPanelController::connectTaggedControl(QWidget* control) {
  if (auto* stepper = qobject_cast<ckit::Stepper*>(control)) {
    // A spin box also emits valueChanged when code sets its value, so filling_ tells a fill from
    // the operator's change. The early return keeps the base class from connecting the stepper as
    // well.
    connect(stepper, &QSpinBox::valueChanged, this, [this, stepper] {
      if (!filling_) sendAction(stepper);
    });
    return;
  }
  RipStepPanelBase::connectTaggedControl(control);
}

void QVL_DirectOutputDigitalEditorPanelController::awakeFromNib() {
  // This button is found by name and opens the sheet directly, without going through processTab().
  if (auto* select = named<QAbstractButton>("selectRIPs")) {
    connect(select, &QAbstractButton::clicked, this, [this] {
      if (!isDetached()) performSelectRIPs();
    });
  }
  QVL_VARORIPDigitalEditorPanelController::awakeFromNib();
}

void QVL_DirectOutputDigitalEditorPanelController::disableSynchronizedStepControls() {
  using namespace digitaltag;
  setDefaultEnabledStates({kPrintQualityMenu, kHorizontalOffset, kVerticalOffset, kUnits,
                           kHorizontalStepper, kVerticalStepper, kDestinationWorkflow},
                          {});
  QVL_VARORIPDigitalEditorPanelController::disableSynchronizedStepControls();
}

// Writes the step's offsets into the two text fields in the unit now chosen. Format 'g' with 8
// digits drops trailing zeros: a half shows as 0.5 and a third as 0.33333333.
void QVL_DirectOutputDigitalEditorPanelController::refreshOffsetsFromStep(CWorkflowStep& step) {
  const int32_t unit = rippanel::UnitCode(isUnitInches_);
  if (auto* field = tagged<QLineEdit>(digitaltag::kVerticalOffset))
    field->setText(QString::number(step.GetVerticalOffsetIn(unit), 'g', 8));
  if (auto* field = tagged<QLineEdit>(digitaltag::kHorizontalOffset))
    field->setText(QString::number(step.GetHorizontalOffsetIn(unit), 'g', 8));
}

// Brings the steppers in line with the step. With limits of -1000 to 1000 and an offset of 1500
// the stepper takes 1000; withStepUpdate then writes 1000 back to the step and redraws the fields,
// while without it the step keeps 1500.
void QVL_DirectOutputDigitalEditorPanelController::updateStepperFromStep(CWorkflowStep& step,
                                                                         bool withStepUpdate) {
  horizontalMicrons_ = step.GetHorizontalOffset();
  verticalMicrons_ = step.GetVerticalOffset();
  auto* h = tagged<ckit::Stepper>(digitaltag::kHorizontalStepper);
  auto* v = tagged<ckit::Stepper>(digitaltag::kVerticalStepper);
  // Without this flag, setting the steppers would send their actions, and processTab() would store
  // the offsets and mark the panel modified.
  filling_ = true;
  if (h) horizontalMicrons_ = h->SetClampedValue(horizontalMicrons_);
  if (v) verticalMicrons_ = v->SetClampedValue(verticalMicrons_);
  filling_ = false;
  if (!withStepUpdate) return;
  if (h) step.SetHorizontalOffset(h->Value());
  if (v) step.SetVerticalOffset(v->Value());
  refreshOffsetsFromStep(step);
}

void QVL_DirectOutputDigitalEditorPanelController::fillWorkflowMenus(CWorkflowStep& step,
                                                                     const CWorkflow& workflow) {
  auto* menu = tagged<ckit::PopUpButton>(digitaltag::kDestinationWorkflow);
  if (!menu) return;
  CWorkflowDB* workflows = CDbPointers::Instance().GetWorkflowDB();
  // The step's own workflow is left out by name. Without a database the list is empty and the menu
  // is disabled.
  const panelmenu::MenuItems items =
      workflows ? panelmenu::OtherWorkflowItems(*workflows, workflow.name) : panelmenu::MenuItems{};
  menu->setEnabled(!items.empty());
  // Kept by its id alone; a new step holds none.
  const int32_t current = step.GetDestinationWorkflow();
  const wfrules::WorkflowChoice choice =
      fillWorkflowMenu(menu, items, step.GetName(), "destination workflow", std::string(),
                       current > 0 ? std::optional<int32_t>(current) : std::nullopt);
  if (!choice.Stores()) return;
  // The choice is an index into the items, but the step keeps the item's tag, which is the
  // workflow's id and does not depend on the menu's order.
  step.SetDestinationWorkflow(items[static_cast<size_t>(choice.index)].tag);
  setIsModified(true);
}

// Fills this panel's own controls around the parent's fill. The step is looked up once before and
// once after that call, so the first reference is never used beyond its block.
int QVL_DirectOutputDigitalEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (!found) return 0;
    CWorkflowStep& step = *found.step();
    disableSynchronizedStepControls();
    fillTargetRipMenu(step);
    const bool synchronized = step.IsSynchronized();
    // A synchronized step shows the button for selecting RIPs and any other step the target RIP
    // menu, never both.
    if (QWidget* target = tagged(riptag::kTargetRip)) target->setVisible(!synchronized);
    if (QWidget* select = named("selectRIPs")) select->setVisible(synchronized);

    fillWorkflowMenus(step, *found.workflow());
  }
  QVL_VARORIPDigitalEditorPanelController::configureTab();

  const wfpanel::StepLookup found = lookUpStep();
  if (!found) return 0;
  CWorkflowStep& step = *found.step();
  step.LoadDeviceParams();
  if (auto* box = tagged<QCheckBox>(digitaltag::kReverse))
    box->setChecked(step.GetReversePageOrder() > 0);
  if (auto* box = tagged<QCheckBox>(digitaltag::kCollate))
    box->setChecked(step.GetCollate(false) > 0);
  if (auto* menu = tagged<ckit::PopUpButton>(digitaltag::kPrintQualityMenu)) {
    const std::string quality = step.GetRipText(Setting::kPrintQuality);
    if (!quality.empty()) {
      menu->SelectItemWithTitle(fromModel(quality));
    } else {
      // A step without a print quality takes the one the menu has selected, so merely filling the
      // tab can change the step and mark it modified.
      step.SetRipText(Setting::kPrintQuality, toModel(menu->SelectedTitle()));
      setIsModified(true);
    }
  }
  // Each fill returns to inches, whatever unit was chosen before. This has to come before
  // refreshOffsetsFromStep(), which reads the flag.
  isUnitInches_ = true;
  if (auto* units = tagged<ckit::PopUpButton>(digitaltag::kUnits))
    units->SelectItemWithTag(rippanel::kInchesTag);
  const rippanel::OffsetLimits limits = rippanel::LimitsOfStep(step);
  // New limits can push a stepper's value into range and so emit a change, which must not reach
  // the step as if the operator had made it.
  filling_ = true;
  if (auto* h = tagged<ckit::Stepper>(digitaltag::kHorizontalStepper))
    h->SetLimits(limits.minHorizontal, limits.maxHorizontal);
  if (auto* v = tagged<ckit::Stepper>(digitaltag::kVerticalStepper))
    v->SetLimits(limits.minVertical, limits.maxVertical);
  filling_ = false;
  refreshOffsetsFromStep(step);
  // The limits are in place by now, and false keeps the fill from altering the step's offsets.
  updateStepperFromStep(step, false);
  const rippanel::DigitalOutputGroups groups =
      rippanel::GroupsForFamily(step.GetDeviceFamily(), limits.AllZero());
  const std::pair<const char*, std::optional<bool>> boxes[] = {
      {"outputOptionsBox", groups.outputOptions},
      {"positionAdjustmentBox", groups.positionAdjustment},
      {"printQualityBox", groups.printQuality},
      {"destinationWorkflowBox", groups.destinationWorkflow},
  };
  // A group without a value keeps the visibility it has, such as the one the parent's
  // configureTab() gave the print quality box; this loop therefore has to follow that call.
  for (const auto& [name, shown] : boxes)
    if (QWidget* box = named(name); box && shown) box->setVisible(*shown);
  return 0;
}

void QVL_DirectOutputDigitalEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    // The panel's own controls are recognised by two ranges of tag numbers, so a new control needs
    // a tag inside one of them as well as a case below.
    const bool own = (tag >= digitaltag::kReverse && tag <= riptag::kTargetRip) ||
                     (tag >= digitaltag::kNudgeCentre && tag <= digitaltag::kPrintQualityMenu);
    if (found && own) {
      CWorkflowStep& step = *found.step();
      auto checked = [&] {
        auto* box = qobject_cast<QAbstractButton*>(sender);
        return box && box->isChecked();
      };
      auto number = [&] {
        auto* field = qobject_cast<QLineEdit*>(sender);
        // Text that is not a number, an empty field included, reads as 0.
        return field ? field->text().toDouble() : 0.0;
      };
      const int32_t unit = rippanel::UnitCode(isUnitInches_);
      switch (tag) {
        case digitaltag::kReverse:
          step.SetReversePageOrder(checked() ? 1 : 0);
          setIsModified(true);
          break;
        case digitaltag::kCollate:
          step.SetCollate(checked());
          setIsModified(true);
          break;
        case digitaltag::kDestinationWorkflow:
          step.SetDestinationWorkflow(qobject_cast<ckit::PopUpButton*>(sender)->SelectedTag());
          setIsModified(true);
          break;
        case riptag::kTargetRip:
          storeTargetRip(step, sender);
          break;
        case digitaltag::kNudgeCentre:
          // The centre has no direction to move in, so it only beeps and leaves the step and the
          // modified flag alone.
          ckit::CurrentPrompter().Beep();
          break;
        case digitaltag::kNudge4:
        case digitaltag::kNudge3:
        case digitaltag::kNudge2:
        case digitaltag::kNudge1:
          // The distance comes from the tag: kNudge1 gives 1 and the tag one below it gives 2, so
          // the nudge tags have to stay consecutive.
          step.NudgeOffset(digitaltag::kNudge1 - tag + 1, 0);
          refreshOffsetsFromStep(step);
          updateStepperFromStep(step, false);
          setIsModified(true);
          break;
        case digitaltag::kVerticalStepper:
          step.SetVerticalOffset(qobject_cast<ckit::Stepper*>(sender)->Value());
          refreshOffsetsFromStep(step);
          setIsModified(true);
          break;
        case digitaltag::kHorizontalStepper:
          step.SetHorizontalOffset(qobject_cast<ckit::Stepper*>(sender)->Value());
          refreshOffsetsFromStep(step);
          setIsModified(true);
          break;
        case digitaltag::kUnits:
          // A change of unit only rewrites the two fields from the stored offsets; the step stays
          // as it is, hence the cleared flag.
          isUnitInches_ = qobject_cast<ckit::PopUpButton*>(sender)->SelectedTag() != 0;
          refreshOffsetsFromStep(step);
          setIsModified(false);
          break;
        case digitaltag::kVerticalOffset:
          step.SetVerticalOffsetIn(number(), unit);
          // A typed offset may lie outside the limits, so the value the stepper accepted is
          // written back to the step and shown in the field.
          updateStepperFromStep(step, true);
          setIsModified(true);
          break;
        case digitaltag::kHorizontalOffset:
          step.SetHorizontalOffsetIn(number(), unit);
          updateStepperFromStep(step, true);
          setIsModified(true);
          break;
        case digitaltag::kPrintQualityMenu:
          step.SetRipText(Setting::kPrintQuality,
                          toModel(qobject_cast<ckit::PopUpButton*>(sender)->SelectedTitle()));
          setIsModified(true);
          break;
        default:
          break;
      }
    } else if (found) {
      // For a control that is not this panel's own the flag is cleared, because the parent's
      // processTab() handles a sender only while the panel is unmodified.
      setIsModified(false);
    }
  }
  QVL_VARORIPDigitalEditorPanelController::processTab(sender);
}
