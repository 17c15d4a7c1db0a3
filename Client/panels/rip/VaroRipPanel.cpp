// The standard RIP, standard direct-output and plain RIP panels.

#include "Client/panels/rip/VaroRipPanel.h"

#include <QCheckBox>
#include <QLineEdit>

#include "Client/api/DIZEzuAPI.h"
#include "Client/panels/rip/RipLayouts.h"

#undef slots
#include "Common/Actions/WFAction.h"
#include "Common/Convert/Convert.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"

using Setting = CWorkflowStep::RipText;
using HandBack = rippanel::PageSetupRefreshRun::HandBack;

namespace {

// These panels show a RIP step's choices and write the operator's changes back to it. Each fill
// and each change runs on a step lookup kept in its own block, so the lookup has ended before the
// base class runs or page setups are refreshed. The direct-output panel deals with the target RIP
// first and then hands over to the standard RIP panel. The plain RIP panel first asks for current
// parameters, then looks the step up again to fill its one menu.
CWFActionDB* ActionCatalogue() {
  return CDbPointers::Instance().GetWFActionDB();
}

// A length in a unit code with the unit's decimals and suffix.
QString LengthText(double value, int32_t unit) {
  // Unit 2 gets three decimals and every other unit one, so 20 becomes "20.000" in unit 2 and
  // "20.0" in unit 1, each followed by its suffix.
  return QString::number(value, 'f', unit == 2 ? 3 : 1) + QLatin1Char(' ') +
         QString::fromStdString(DIZEzuAPI::sharedDIZEzuAPI().textFromClient(UnitSuffix(unit)));
}

}  // namespace

// ---- The standard RIP step panel ------------------------------------------------------------

QVL_VARORIPEditorPanelController::QVL_VARORIPEditorPanelController()
    : QVL_VARORIPEditorPanelController("EditorPanelVARORIP") {}

QVL_VARORIPEditorPanelController::QVL_VARORIPEditorPanelController(std::string layoutName)
    : RipStepPanelBase(std::move(layoutName)) {
  // The direct-output panel comes through this constructor too, so it needs no registration of its
  // own.
  rippanel::RegisterRipLayouts();
}

void QVL_VARORIPEditorPanelController::disableSynchronizedStepControls() {
  using namespace riptag;
  // configureTab runs this before its fills, so a fill that switches a control off, as the one for
  // black ink does, has the last word.
  setDefaultEnabledStates(
      {kPageSetup,      kRefreshPageSetups, kTiffMode,  kSeparations,   kColorManagement,
       kTrapping,       kCalibration,       kToneCurve, kImposition,    kPageFeature,
       kIntendedPress,  kActualPress,       kRotation,  kNegative,      kMirrorPrint,
       kScalingY,       kScalingX,          kFontError, kFontEmulation, kBlackInk,
       kColorAdjustment},
      {"deviceName", "resolutionValue", "controlStripValue", "printQuality", "mediaSize",
       "mediaWidth", "mediaLength"});
}

int QVL_VARORIPEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      disableSynchronizedStepControls();
      // The setting menus below take their lists from the step's page setup, so its parameters are
      // loaded before any of them is filled.
      step.LoadPageSetupParams();
      fillTiff(step);
      fillDeviceMenu(step);
      // The page setup menu is rebuilt only on a full refresh. It comes before the setting menus
      // because their lists depend on the page setup.
      if (doFullRefresh()) fillPageSetupMenu(step);
      fillSettingMenu(step, Setting::kSeparations, riptag::kSeparations);
      fillSettingMenu(step, Setting::kColorManagement, riptag::kColorManagement);
      fillSettingMenu(step, Setting::kTrapping, riptag::kTrapping);
      // Imposition and intended press share one stored text, and so do tone curve and actual press
      // below. Each pair is filled in one call because the stored value decides which of the two
      // menus is on.
      fillSharedFieldMenus(step, Setting::kImposition, riptag::kImposition, Setting::kIntendedPress,
                           riptag::kIntendedPress);
      fillSharedFieldMenus(step, Setting::kToneCurve, riptag::kToneCurve, Setting::kActualPress,
                           riptag::kActualPress);
      fillSettingMenu(step, Setting::kCalibrationSet, riptag::kCalibration);
      fillSettingMenu(step, Setting::kRotation, riptag::kRotation);
      fillSettingMenu(step, Setting::kPageFeature, riptag::kPageFeature);
      fillScalingAndSwitches(step);
      // A standard RIP reads no black ink: its steps hold the trapping set's
      // ninth character in that byte.
      if (auto* black = tagged<QCheckBox>(riptag::kBlackInk)) {
        black->setChecked(false);
        black->setEnabled(false);
      }
      fillReadOnlyTexts(step);
      if (auto* size = named<QLineEdit>("mediaSize")) {
        size->setText(fromModel(step.GetMediaSizeName()));
        const int32_t units = step.GetOutputUnits();
        // Only units 1 and 2 are passed on. Any other code, such as 0, falls back to 2, so width
        // and length are then read in inches and shown with three decimals.
        const int32_t unit = units == 1 || units == 2 ? units : 2;
        if (auto* width = named<QLineEdit>("mediaWidth"))
          width->setText(LengthText(step.GetMediaWidth(unit, false), unit));
        if (auto* length = named<QLineEdit>("mediaLength"))
          length->setText(LengthText(step.GetMediaLength(unit, false), unit));
      }
      fillColorAdjustments(step, false);
    }
  }
  return RipStepPanelBase::configureTab();
}

void QVL_VARORIPEditorPanelController::processTab(QWidget* sender) {
  // The action id is kept outside the block so that the refresh can start once the lookup is gone;
  // 0 means that no refresh was asked for.
  uint32_t refreshAction = 0;
  {
    const wfpanel::StepLookup found = lookUpStep();
    // A sender is stored only while the modified flag is down. The flag is raised before the store
    // and lowered again when storeSharedTag reports that it stored nothing.
    if (found && sender && !isModified()) {
      setIsModified(true);
      if (!storeSharedTag(*found.step(), sender, refreshAction)) setIsModified(false);
    }
  }
  if (refreshAction != 0) refreshPageSetups(refreshAction, HandBack::kWithoutWaiting);
  RipStepPanelBase::processTab(sender);
}

// ---- The standard direct-output panel -----------------------------------------------------

QVL_DirectOutputEditorPanelController::QVL_DirectOutputEditorPanelController()
    : QVL_VARORIPEditorPanelController("EditorPanelDirectOutput") {}

int QVL_DirectOutputEditorPanelController::configureTab() {
  {
    // This lookup ends with its block, before the standard fill below makes its own.
    const wfpanel::StepLookup found = lookUpStep();
    if (found) fillTargetRipMenu(*found.step());
  }
  return QVL_VARORIPEditorPanelController::configureTab();
}

void QVL_DirectOutputEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    // For any tag but the target RIP the flag is lowered, because the standard processTab called
    // below ignores a sender while the flag is up.
    if (found && ckit::TagOf(sender) == riptag::kTargetRip)
      storeTargetRip(*found.step(), sender);
    else if (found)
      setIsModified(false);
  }
  QVL_VARORIPEditorPanelController::processTab(sender);
}

// ---- The plain RIP step panel ----------------------------------------------------------------

QVL_RIPEditorPanelController::QVL_RIPEditorPanelController() : RipStepPanelBase("EditorPanelRIP") {
  rippanel::RegisterRipLayouts();
}

int QVL_RIPEditorPanelController::configureTab() {
  // The id is copied out so that nothing from this lookup is needed during the request; it stays 0
  // without a step or an action, and the menu is then not filled.
  uint32_t actionId = 0;
  {
    const wfpanel::StepLookup found = lookUpStep();
    const CWFAction* action = found ? found.step()->GetAction() : nullptr;
    actionId = action ? action->GetActionId() : 0;
  }
  if (actionId != 0) {
    // The current lists, asked without holding the model lock.
    if (CWFActionDB* catalogue = ActionCatalogue()) catalogue->RequestActionParameters(actionId, 0);
    ++parameterRequests_;
    // The step is looked up again because it or its action may have changed while no lookup was
    // held.
    const wfpanel::StepLookup found = lookUpStep();
    if (found && found.step()->GetAction()) {
      const rippanel::MenuFill fill = rippanel::FillPlainRipPageSetupMenu(*found.step());
      showMenu(tagged<ckit::PopUpButton>(riptag::kPageSetup), fill);
      // The workflow view is refreshed only when the fill replaced the name: with "A" and "B" on
      // offer, a step holding "C" now holds "A".
      if (fill.Modified()) setNeedsRefreshWorkflowView(true);
    }
  }
  return RipStepPanelBase::configureTab();
}

void QVL_RIPEditorPanelController::processTab(QWidget* sender) {
  uint32_t refreshAction = 0;
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found && sender) {
      CWorkflowStep& step = *found.step();
      // The flag is raised for every sender and lowered again in the default case, so only the two
      // tags handled here leave it up.
      setIsModified(true);
      switch (ckit::TagOf(sender)) {
        case riptag::kRefreshPageSetups:
          if (const CWFAction* action = step.GetAction()) refreshAction = action->GetActionId();
          break;
        case riptag::kPageSetup:
          CRIPStepParams(step.Area())
              .SetPageSetupName(toModel(qobject_cast<ckit::PopUpButton*>(sender)->SelectedTitle()));
          setNeedsRefreshWorkflowView(true);
          break;
        default:
          setIsModified(false);
          break;
      }
    }
  }
  // This runs after the block has released the step, and before the base class processes the
  // sender.
  if (refreshAction != 0) refreshPageSetups(refreshAction, HandBack::kWaiting);
  RipStepPanelBase::processTab(sender);
}
