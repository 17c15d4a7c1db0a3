/*
 * Builds a family of step editor panels and moves values between their controls and the step's
 * stored parameters. A constructor hands the base class a builder that lays out tagged or named
 * controls, and awakeFromNib finds them again. configureTab looks the step up and fills the
 * controls, writing a replacement into the step when a stored choice is no longer offered.
 * processTab looks the step up afresh and stores the control that was used. Step lookups sit in
 * blocks of their own, so that they end before the base class runs, an action is asked for its
 * lists or a dialog opens.
 */
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/common/logic/PanelMenus.h"
#include "Client/panels/steps/PanelParts.h"
#include "Client/panels/steps/StepPanels.h"
#include "Client/panels/steps/logic/ListPanelRules.h"
// The model's headers name a member "slots".
#undef slots
#include "Common/Actions/WFAction.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Messages/DbPointers.h"
#include "Common/SystemLists/SystemUIElementState.h"
#include "Common/Workflows/WorkflowDB.h"

using namespace steppanel;

namespace {

// Every workflow but the edited one, tagged with its id.
panelmenu::MenuItems OtherWorkflows(const CWorkflow& edited) {
  // The edited workflow is left out by its name. Without a workflow catalogue the list is empty,
  // and the callers treat that like having no other workflow.
  const CWorkflowDB* workflows = CDbPointers::Instance().GetWorkflowDB();
  return workflows ? panelmenu::OtherWorkflowItems(*workflows, edited.name)
                   : panelmenu::MenuItems{};
}

// Null when the step has no action, so callers test the result. The pointer leads into the action
// and is used only while the step lookup that led to it is alive.
CActionParamList* ParamsOf(const CWorkflowStep& step) {
  CWFAction* action = step.GetAction();
  return action ? &action->Params() : nullptr;
}

// The step's action asked for its current lists, outside the model lock.
void AskFirst(uint32_t actionId) {
  // Takes an id and not an action, because no lookup is held meanwhile. Callers look the step up
  // again afterwards before they read the lists.
  if (CWFActionDB* catalogue = CDbPointers::Instance().GetWFActionDB())
    panelmenu::AskForCurrentParameters(*catalogue, actionId);
}

// ---- Copy -----------------------------------------------------------------------------------

constexpr int kCopyWorkflowTag = -750, kExpandTag = -751;

// Like the other builders, this lays out controls without values. The tags are the link to
// awakeFromNib and processTab, so both sides must use the same constants.
void BuildCopy(QWidget* owner) {
  auto* form = new QFormLayout(owner);
  form->addRow(QObject::tr("Copy to workflow:"), PopUp(owner, kCopyWorkflowTag));
  form->addRow(CheckBox(owner, QObject::tr("Expand group files"), kExpandTag));
}

// ---- Page filter ------------------------------------------------------------------------------

constexpr int kProofingTag = -530, kFilterWorkflowTag = -531, kFromRangeTag = -532,
              kToRangeTag = -533;

// The four tags run from -530 to -533 without a gap, and processTab accepts that whole span by
// comparison. A tag added inside the span would end up in its default case, which stores the last
// page.
void BuildPageFilter(QWidget* owner) {
  auto* form = new QFormLayout(owner);
  form->addRow(CheckBox(owner, QObject::tr("Send proof pages to another workflow"), kProofingTag));
  form->addRow(QObject::tr("Workflow:"), PopUp(owner, kFilterWorkflowTag));
  auto* range = new QHBoxLayout;
  auto* from = NumberField(owner, kFromRangeTag);
  auto* to = NumberField(owner, kToRangeTag);
  // Limits each field by itself to 0 to 999999. That the first page and the last page fit together
  // is left to the store functions called in processTab.
  from->setValidator(new QIntValidator(0, 999999, from));
  to->setValidator(new QIntValidator(0, 999999, to));
  range->addWidget(from);
  range->addWidget(new QLabel(QObject::tr("to"), owner));
  range->addWidget(to);
  range->addStretch(1);
  form->addRow(QObject::tr("Pages:"), range);
}

// ---- Smart export -------------------------------------------------------------------------

void BuildSmartExport(QWidget* owner) {
  // These controls carry object names in place of tags. awakeFromNib looks for "exportPath1" and
  // "exportPath2", which the loop makes from i + 1.
  auto* grid = new QGridLayout(owner);
  for (int i = 0; i < 2; ++i) {
    grid->addWidget(new QLabel(QObject::tr("Export path %1:").arg(i + 1), owner), i, 0);
    auto* path = new QLineEdit(owner);
    path->setObjectName(QStringLiteral("exportPath%1").arg(i + 1));
    path->setReadOnly(true);
    grid->addWidget(path, i, 1);
    auto* browse = new QPushButton(owner->style()->standardIcon(QStyle::SP_DirOpenIcon),
                                   QObject::tr("Browse..."), owner);
    browse->setObjectName(QStringLiteral("browseButton%1").arg(i + 1));
    // Choosing a path here has no step setting to go to.
    browse->setEnabled(false);
    grid->addWidget(browse, i, 2);
  }
  // The path column takes the spare width. Row 2 holds nothing and takes the spare height, which
  // keeps the two path rows at the top.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
}

// ---- Preflight ----------------------------------------------------------------------------

constexpr int kProfileTag = -600, kFirstListTag = -601, kCopyOnFailTag = -605,
              kCopyOnSuccessTag = -606, kFailWorkflowTag = -607, kSuccessWorkflowTag = -608,
              kReportTag = -609, kCertifyTag = -610;

// The action lists take their tags by counting down from the first: -601, -602, -603 and -604. The
// next tag, -605, belongs to the failure box, so a fifth list would need the tags after it moved.
void BuildPreflight(QWidget* owner) {
  auto* form = new QFormLayout(owner);
  form->addRow(QObject::tr("Profile:"), PopUp(owner, kProfileTag));
  for (int i = 0; i < 4; ++i)
    form->addRow(QObject::tr("Action list %1:").arg(i + 1), PopUp(owner, kFirstListTag - i));
  auto* fail = new QHBoxLayout;
  fail->addWidget(CheckBox(owner, QObject::tr("On failure copy to"), kCopyOnFailTag));
  fail->addWidget(PopUp(owner, kFailWorkflowTag));
  fail->addStretch(1);
  form->addRow(fail);
  auto* success = new QHBoxLayout;
  success->addWidget(CheckBox(owner, QObject::tr("On success copy to"), kCopyOnSuccessTag));
  success->addWidget(PopUp(owner, kSuccessWorkflowTag));
  success->addStretch(1);
  form->addRow(success);
  form->addRow(CheckBox(owner, QObject::tr("Generate report"), kReportTag));
  form->addRow(CheckBox(owner, QObject::tr("Certify output"), kCertifyTag));
}

// ---- Action lists -------------------------------------------------------------------------

using Kind = QVL_ActionListEditorPanelController::Kind;

// One menu of a list panel. A tag of 0 marks an unused place, which building, finding and storing
// all skip. The title is the untranslated text, put through tr() when the menu is built, and
// refreshesView says whether a new choice must redraw the workflow view.
struct ListMenu {
  int tag;
  const char* title;
  bool refreshesView;
};

// What differs between the kinds of list panel. With asksFirst set, configureTab asks the step's
// action for its current lists before it fills the menus. There are two places for menus, and
// several loops count on that number.
struct KindInfo {
  const char* layout;
  bool asksFirst;
  ListMenu menus[2];
};

// These two controls stand outside the menu table because BuildActionList makes each of them for
// one kind only.
constexpr int kStoreInkDuctTag = -621, kBookletTag = -641;

// The enumerator's value is the index, without a range check. The rows must stand in the order of
// Kind, and a new kind needs its row at the matching position.
const KindInfo& InfoOf(Kind kind) {
  static const KindInfo infos[] = {
      {"EditorPanelPDFChecker", false, {{-720, "Profile:", true}, {0, nullptr, false}}},
      {"EditorPanelStabilizer",
       false,
       {{-710, "Job options:", true}, {-711, "Output type:", false}}},
      {"EditorPanelZuzudiruv", true, {{-620, "Ink key layout:", true}, {0, nullptr, false}}},
      {"EditorPanelVevavuImpose", true, {{-640, "Imposition:", false}, {0, nullptr, false}}},
      {"EditorPanelQuillmark",
       true,
       {{-680, "Proofing configuration:", true}, {-681, "Color name recognition:", false}}},
      {"EditorPanelPrintJob", true, {{-660, "Printer:", true}, {-661, "Configuration:", true}}},
  };
  return infos[static_cast<int>(kind)];
}

// The kind comes as an argument and not from the panel, because the constructor hands this builder
// to the base class, which is initialised before kind_ is.
void BuildActionList(QWidget* owner, Kind kind) {
  auto* form = new QFormLayout(owner);
  for (const ListMenu& menu : InfoOf(kind).menus)
    if (menu.tag) form->addRow(QObject::tr(menu.title), PopUp(owner, menu.tag));
  if (kind == Kind::kInkKey)
    form->addRow(CheckBox(owner, QObject::tr("Store ink duct with job"), kStoreInkDuctTag));
  if (kind == Kind::kImposition)
    form->addRow(QObject::tr("Booklet workflow:"), PopUp(owner, kBookletTag));
}

// The field that keeps a list menu's choice.
stepparams::Text NameField(Kind kind, int menu) {
  // For kinds with one menu the `menu` argument makes no difference. The field goes to
  // SelectOrFirst together with the name from StoredName, so the two functions must agree on which
  // setting a menu stands for.
  switch (kind) {
    case Kind::kPDFChecker:
      return CPDFCheckerParams::kProfileName;
    case Kind::kStabilizer:
      return menu == 0 ? CStabilizerParams::kJobOptionsName : CStabilizerParams::kOutputType;
    case Kind::kInkKey:
      return CInkKeyParams::kLayoutName;
    case Kind::kImposition:
      return CImposeStepParams::kLayoutName;
    case Kind::kColorProof:
      return menu == 0 ? CColorProofParams::kConfigurationFile
                       : CColorProofParams::kColorNameRecognition;
    case Kind::kPrintJob:
      return menu == 0 ? CPrintJobParams::kPrinterName : CPrintJobParams::kPrinterConfiguration;
  }
  return CPDFCheckerParams::kProfileName;
}

// The stored name of a list menu, and its setter.
std::string StoredName(CWorkflowStep& step, Kind kind, int menu) {
  // Some names are read straight from the parameter area and others through the step's own
  // getters. StoreName makes the same split, so a change to how one kind is kept has to be made in
  // both.
  CStepParams view(step.Area());
  switch (kind) {
    case Kind::kPDFChecker:
      return view.Get(CPDFCheckerParams::kProfileName);
    case Kind::kStabilizer:
      return view.Get(menu == 0 ? CStabilizerParams::kJobOptionsName
                                : CStabilizerParams::kOutputType);
    case Kind::kInkKey:
      return view.Get(CInkKeyParams::kLayoutName);
    case Kind::kImposition:
      return step.GetImposeLayoutName();
    case Kind::kColorProof:
      return menu == 0 ? step.GetProofingConfig() : step.GetColorNameRecognition();
    case Kind::kPrintJob:
      return menu == 0 ? step.GetPrinterName() : step.GetPrinterConfig();
  }
  return {};
}

// Writes the name and nothing else. Marking the panel modified and asking for a redraw of the
// workflow view is left to the callers, since not every menu needs the redraw.
void StoreName(CWorkflowStep& step, Kind kind, int menu, const std::string& name) {
  CStepParams view(step.Area());
  switch (kind) {
    case Kind::kPDFChecker:
      view.Set(CPDFCheckerParams::kProfileName, name.c_str());
      break;
    case Kind::kStabilizer:
      view.Set(menu == 0 ? CStabilizerParams::kJobOptionsName : CStabilizerParams::kOutputType,
               name.c_str());
      break;
    case Kind::kInkKey:
      view.Set(CInkKeyParams::kLayoutName, name.c_str());
      break;
    case Kind::kImposition:
      step.SetImposeLayoutName(name.c_str());
      break;
    case Kind::kColorProof:
      if (menu == 0)
        step.SetProofingConfig(name);
      else
        step.SetColorNameRecognition(name);
      break;
    case Kind::kPrintJob:
      if (menu == 0)
        step.SetPrinterName(name.c_str());
      else
        step.SetPrinterConfig(name.c_str());
      break;
  }
}

// ---- Export and print job ticket ------------------------------------------------------------

constexpr int kBrowseTag = -740, kDefaultTag = -741, kFullPageProofTag = -730, kNotesTag = -731;

// The path field is read-only, so the operator changes the path through the two buttons alone.
// They are tagged for processTab, while the field is found by its object name.
void BuildExport(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  auto* line = new QHBoxLayout;
  line->addWidget(new QLabel(QObject::tr("Export to:"), owner));
  auto* path = new QLineEdit(owner);
  path->setObjectName("exportPath");
  path->setReadOnly(true);
  line->addWidget(path, 1);
  rows->addLayout(line);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button(owner, QObject::tr("Browse..."), kBrowseTag, QStyle::SP_DirOpenIcon));
  buttons->addWidget(
      Button(owner, QObject::tr("Default"), kDefaultTag, QStyle::SP_DialogResetButton));
  rows->addLayout(buttons);
  rows->addStretch(1);
}

// The notes view is made directly and so gets its tag in a separate call. Without the tag,
// processTab would not recognise a change of the notes.
void BuildTicket(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  rows->addWidget(CheckBox(owner, QObject::tr("Full page proof"), kFullPageProofTag));
  auto* notes = new ckit::TextView(owner);
  ckit::SetTag(notes, kNotesTag);
  notes->setObjectName("notesField");
  notes->setPlaceholderText(QObject::tr("Notes for the job ticket"));
  rows->addWidget(notes, 1);
  // Takes the room of the notes while they are hidden, so that the box
  // stays where it was clicked (it was centred in the panel).
  rows->addStretch(0);
}

}  // namespace

// ---- Copy -----------------------------------------------------------------------------------

QVL_CopyEditorPanelController::QVL_CopyEditorPanelController()
    : QVL_StepPanel("EditorPanelCopy", BuildCopy) {}

// The members are set before the base class's part, so that anything it starts finds them ready.
void QVL_CopyEditorPanelController::awakeFromNib() {
  workflowMenu_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kCopyWorkflowTag);
  expandGroupFiles_ = ckit::FindByTagAs<QCheckBox>(this, kExpandTag);
  QVL_EditorPanelController::awakeFromNib();
}

// Opening the panel can change the step here. For example, with id 7 stored under the name "Proof"
// and workflow 7 now listed as "Proof A4", the step takes "Proof A4" and keeps 7.
void QVL_CopyEditorPanelController::fillWorkflowMenus(CWorkflowStep& step,
                                                      const CWorkflow& workflow) {
  const panelmenu::MenuItems items = OtherWorkflows(workflow);
  workflowMenu_->setEnabled(!items.empty());
  // By the target's id while the list has it, else by the stored name. A
  // target listed under another name than the stored one was renamed: the
  // step takes the new name (said, and the window marked), so that the
  // name it keeps never finds another workflow that takes the old one.
  const CWorkflowDB* workflows = CDbPointers::Instance().GetWorkflowDB();
  const int32_t id = step.GetCopyTargetWorkflowId();
  // An id of -1 means no target. An id whose workflow has left the catalogue is not passed on
  // either, so the stored name decides in its place.
  const bool listed = workflows && id != -1 && workflows->GetWorkflow(id);
  const wfrules::WorkflowChoice choice = fillWorkflowMenu(
      workflowMenu_, items, step.GetName(), "copy to workflow", step.GetCopyTargetWorkflowName(),
      listed ? std::optional<int32_t>(id) : std::nullopt, [](const std::string& title) {
        return stepparams::Kept(CCopyStepParams::kTargetWorkflowName, title);
      });
  // The index is used only behind this check, and it counts in the same items the menu was filled
  // from.
  if (!choice.Stores()) return;
  const panelmenu::MenuItem& item = items[static_cast<size_t>(choice.index)];
  step.SetCopyTargetWorkflowName(item.title);
  step.SetCopyTargetWorkflowId(item.tag);
  setIsModified(true);
  setNeedsRefreshWorkflowView(true);
}

// When the step is not found, the controls keep what they show and the base class alone gives the
// answer.
int QVL_CopyEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      fillWorkflowMenus(step, *found.workflow());
      // The getter settles the switch on its first read (the step keeps it).
      expandGroupFiles_->setChecked(step.GetExpandGroupFile());
      expandGroupFiles_->setVisible(!CSystemUIElementState().IsExpandGroupFilesHidden());
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// A sender with another tag changes nothing in the step, but the base class still gets to handle
// it.
void QVL_CopyEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    if (found && (tag == kExpandTag || tag == kCopyWorkflowTag)) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      if (tag == kExpandTag) {
        step.SetExpandGroupFile(expandGroupFiles_->isChecked());
      } else {
        // A title the client encoding cannot hold is stored as an empty name. The id stored after
        // it still identifies the workflow.
        const std::optional<std::string> title = DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(
            workflowMenu_->SelectedTitle().toStdString());
        step.SetCopyTargetWorkflowName(title.value_or(std::string()));
        // Name and id are written together from the same selected item, because the fill goes by
        // the id first and falls back on the name once the id is no longer listed.
        step.SetCopyTargetWorkflowId(workflowMenu_->SelectedTag());
        setNeedsRefreshWorkflowView(true);
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Page filter ------------------------------------------------------------------------------

QVL_PageFilterEditorPanelController::QVL_PageFilterEditorPanelController()
    : QVL_StepPanel("EditorPanelPFA", BuildPageFilter) {}

void QVL_PageFilterEditorPanelController::awakeFromNib() {
  proofing_ = ckit::FindByTagAs<QCheckBox>(this, kProofingTag);
  workflowMenu_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kFilterWorkflowTag);
  fromRange_ = ckit::FindByTagAs<QLineEdit>(this, kFromRangeTag);
  toRange_ = ckit::FindByTagAs<QLineEdit>(this, kToRangeTag);
  QVL_EditorPanelController::awakeFromNib();
}

// The workflow menu follows the proofing box together with the page fields. The box itself is left
// out, or it could not be ticked again.
void QVL_PageFilterEditorPanelController::enableRange(bool on) {
  workflowMenu_->setEnabled(on);
  fromRange_->setEnabled(on);
  toRange_->setEnabled(on);
}

// The stored name is passed as empty, so that nothing but the id can match. A stored 12 is passed
// as 12, while 0 or a negative number is passed as no id. When the choice is to be stored, the
// item's tag is the workflow id the step takes.
void QVL_PageFilterEditorPanelController::fillWorkflowMenus(CWorkflowStep& step,
                                                            const CWorkflow& workflow) {
  const panelmenu::MenuItems items = OtherWorkflows(workflow);
  // Kept by its id alone; a new step holds none.
  const int32_t id = step.GetPageFilterWorkflow();
  const wfrules::WorkflowChoice choice =
      fillWorkflowMenu(workflowMenu_, items, step.GetName(), "send proof pages to workflow",
                       std::string(), id > 0 ? std::optional<int32_t>(id) : std::nullopt);
  if (!choice.Stores()) return;
  step.SetPageFilterWorkflow(items[static_cast<size_t>(choice.index)].tag);
  setIsModified(true);
  setNeedsRefreshWorkflowView(true);
}

int QVL_PageFilterEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      fillWorkflowMenus(step, *found.workflow());
      proofing_->setChecked(step.GetPageFilterProofing());
      // Must follow the line that sets the box, since it reads the box's state. It also comes
      // after the menu is filled, so the proofing state has the last word on whether the menu is
      // enabled.
      enableRange(proofing_->isChecked());
      // The range is shown even when proofing is off and the fields are disabled, so the stored
      // pages stay visible.
      fromRange_->setText(QString::number(step.GetPageFilterRangeStart()));
      toRange_->setText(QString::number(step.GetPageFilterRangeEnd()));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

void QVL_PageFilterEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    // The tags are negative, so the first one is the upper bound: -530 down to -533. Three of the
    // four have a case below, which leaves the last-page field for the default.
    if (found && tag <= kProofingTag && tag >= kToRangeTag) {
      CWorkflowStep& step = *found.step();
      setIsModified(true);
      switch (tag) {
        case kProofingTag:
          step.SetPageFilterProofing(proofing_->isChecked());
          enableRange(proofing_->isChecked());
          break;
        case kFilterWorkflowTag:
          step.SetPageFilterWorkflow(workflowMenu_->SelectedTag());
          break;
        case kFromRangeTag:
          // The answer goes into the last-page field, because storing a first page can change the
          // last page too. The field then shows what the store function answered.
          toRange_->setText(
              QString::number(pagefilter::StoreFirstPage(step, IntegerOf(fromRange_))));
          break;
        default:
          // Needs both fields to store the last page, and the answer replaces what was typed.
          toRange_->setText(QString::number(
              pagefilter::StoreLastPage(step, IntegerOf(fromRange_), IntegerOf(toRange_))));
          break;
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Smart export -------------------------------------------------------------------------

QVL_SmartExportEditorPanelController::QVL_SmartExportEditorPanelController()
    : QVL_StepPanel("EditorPanelSmartExport", BuildSmartExport) {}

// Found by object name, as the builder gives these fields no tags.
void QVL_SmartExportEditorPanelController::awakeFromNib() {
  path1_ = findChild<QLineEdit*>("exportPath1");
  path2_ = findChild<QLineEdit*>("exportPath2");
  QVL_EditorPanelController::awakeFromNib();
}

// The paths are shown and not edited here. A path the step does not have leaves its field as it
// was.
int QVL_SmartExportEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      CWorkflowStep& step = *found.step();
      if (const auto first = step.GetFirstActionString(1)) path1_->setText(FromModel(*first));
      // Continues from the First call above, so the two calls must stay in this order and use the
      // same argument.
      if (const auto second = step.GetNextActionString(1)) path2_->setText(FromModel(*second));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// ---- Preflight ----------------------------------------------------------------------------

QVL_PreflightEditorPanelController::QVL_PreflightEditorPanelController()
    : QVL_StepPanel("EditorPanelPreflight", BuildPreflight) {}

void QVL_PreflightEditorPanelController::awakeFromNib() {
  profile_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kProfileTag);
  // Uses the same countdown as the builder: element 0 is tag -601 and element 3 is tag -604.
  for (int i = 0; i < 4; ++i)
    actionLists_[static_cast<size_t>(i)] =
        ckit::FindByTagAs<ckit::PopUpButton>(this, kFirstListTag - i);
  copyOnFail_ = ckit::FindByTagAs<QCheckBox>(this, kCopyOnFailTag);
  copyOnSuccess_ = ckit::FindByTagAs<QCheckBox>(this, kCopyOnSuccessTag);
  failWorkflow_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kFailWorkflowTag);
  successWorkflow_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kSuccessWorkflowTag);
  generateReport_ = ckit::FindByTagAs<QCheckBox>(this, kReportTag);
  certifyOutput_ = ckit::FindByTagAs<QCheckBox>(this, kCertifyTag);
  QVL_EditorPanelController::awakeFromNib();
}

// Fills nothing unless the step has an action, because the profiles and the action lists both come
// from the action's parameters.
int QVL_PreflightEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    CActionParamList* params = found ? ParamsOf(*found.step()) : nullptr;
    if (found && params) {
      CWorkflowStep& step = *found.step();
      CStepParams view(step.Area());
      // Record 1 of the action's parameters holds the profiles, and record 2, read below, the
      // action lists.
      const panelmenu::MenuItems profiles = panelmenu::ItemsFromStringRecord(*params, 1);
      Fill(profile_, profiles);
      profile_->setEnabled(!profiles.empty());
      // A true answer means the step must take the first title. With "Web" and "Proof" offered and
      // an unknown "Press" stored, the menu shows "Web" and the step is given "Web" as well, so
      // menu and step agree.
      if (SelectOrFirst(profile_, profiles, view.Get(CPreflightParams::kProfileName),
                        CPreflightParams::kProfileName)) {
        view.Set(CPreflightParams::kProfileName, profiles.front().title.c_str());
        setIsModified(true);
        setNeedsRefreshWorkflowView(true);
      }
      const panelmenu::MenuItems lists = panelmenu::ItemsFromStringRecord(*params, 2);
      // The four menus offer the same titles, but each has its own stored name and falls back on
      // its own.
      for (int i = 0; i < 4; ++i) {
        ckit::PopUpButton* menu = actionLists_[static_cast<size_t>(i)];
        Fill(menu, lists);
        menu->setEnabled(!lists.empty());
        if (SelectOrFirst(menu, lists, step.GetActionList(i),
                          CPreflightParams::kActionLists[static_cast<size_t>(i)])) {
          // Unlike the profile, an action list marks the panel modified without asking for a
          // redraw of the workflow view.
          step.SetActionList(i, lists.front().title);
          setIsModified(true);
        }
      }
      // Must run before the two copy boxes are read. With no other workflow it switches both copy
      // settings off in the step, and the lines below then read the cleared values.
      fillWorkflowMenus(step, *found.workflow());
      copyOnFail_->setChecked(step.GetPreflightCopyOnFail());
      copyOnSuccess_->setChecked(step.GetPreflightCopyOnSuccess());
      generateReport_->setChecked(view.Get(CPreflightParams::kGenerateReport) != 0);
      certifyOutput_->setChecked(view.Get(CPreflightParams::kCertifyOutput) != 0);
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// Fills the two target menus and enables the copy boxes along with them, since a copy needs a
// workflow to go to.
void QVL_PreflightEditorPanelController::fillWorkflowMenus(CWorkflowStep& step,
                                                           const CWorkflow& workflow) {
  const panelmenu::MenuItems workflows = OtherWorkflows(workflow);
  const bool any = !workflows.empty();
  for (QWidget* control :
       {static_cast<QWidget*>(failWorkflow_), static_cast<QWidget*>(successWorkflow_),
        static_cast<QWidget*>(copyOnFail_), static_cast<QWidget*>(copyOnSuccess_)})
    control->setEnabled(any);
  // Copying is switched off in the step and not just in the boxes, because there is no workflow
  // left to copy to. The menus are filled with the empty list so that they show no old titles.
  if (!any) {
    Fill(failWorkflow_, workflows);
    Fill(successWorkflow_, workflows);
    step.SetPreflightCopyOnFail(false);
    step.SetPreflightCopyOnSuccess(false);
    copyOnFail_->setChecked(false);
    copyOnSuccess_->setChecked(false);
    return;
  }
  // Kept by their ids (0: none chosen yet).
  CStepParams view(step.Area());
  // Turns a stored number into the optional id the fill expects: 12 stays 12, while 0 and negative
  // numbers become no id. It refers to `view`, so it is used only within this function.
  const auto id = [&view](const stepparams::Int32& field) {
    const int32_t stored = view.Get(field);
    return stored > 0 ? std::optional<int32_t>(stored) : std::nullopt;
  };
  const wfrules::WorkflowChoice fail =
      fillWorkflowMenu(failWorkflow_, workflows, step.GetName(), "on failure copy to",
                       std::string(), id(CPreflightParams::kFailWorkflow));
  if (fail.Stores()) {
    // The setter takes the workflow's title, although the fill above reads the stored target as an
    // id.
    step.SetPreflightFailWorkflow(workflows[static_cast<size_t>(fail.index)].title.c_str());
    setIsModified(true);
  }
  // The two targets are settled independently, so one may keep its stored workflow while the other
  // takes a new one.
  const wfrules::WorkflowChoice success =
      fillWorkflowMenu(successWorkflow_, workflows, step.GetName(), "on success copy to",
                       std::string(), id(CPreflightParams::kSuccessWorkflow));
  if (success.Stores()) {
    step.SetPreflightSuccessWorkflow(workflows[static_cast<size_t>(success.index)].title.c_str());
    setIsModified(true);
  }
}

void QVL_PreflightEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    // The panel's tags run from -600 down to -610 without a gap, so this one comparison covers all
    // its controls. The switch names seven of them and leaves the four action lists to the
    // default.
    if (found && tag <= kProfileTag && tag >= kCertifyTag) {
      CWorkflowStep& step = *found.step();
      CStepParams view(step.Area());
      setIsModified(true);
      switch (tag) {
        case kProfileTag:
          view.Set(CPreflightParams::kProfileName, ToModel(profile_->SelectedTitle()).c_str());
          setNeedsRefreshWorkflowView(true);
          break;
        case kCopyOnFailTag:
          step.SetPreflightCopyOnFail(copyOnFail_->isChecked());
          break;
        case kCopyOnSuccessTag:
          step.SetPreflightCopyOnSuccess(copyOnSuccess_->isChecked());
          break;
        case kFailWorkflowTag:
          step.SetPreflightFailWorkflow(ToModel(failWorkflow_->SelectedTitle()).c_str());
          break;
        case kSuccessWorkflowTag:
          step.SetPreflightSuccessWorkflow(ToModel(successWorkflow_->SelectedTitle()).c_str());
          break;
        case kReportTag:
          // The two output switches are kept as numbers, 1 or 0. configureTab reads any number but
          // 0 as on.
          view.Set(CPreflightParams::kGenerateReport, generateReport_->isChecked() ? 1 : 0);
          break;
        case kCertifyTag:
          view.Set(CPreflightParams::kCertifyOutput, certifyOutput_->isChecked() ? 1 : 0);
          break;
        default: {
          // Undoes the countdown of the tags: tag -603 gives -601 + 603 = 2, the third list. The
          // range check and the cases above leave -601 to -604, so the index stays within 0 to 3.
          const int index = kFirstListTag - tag;
          step.SetActionList(index,
                             ToModel(actionLists_[static_cast<size_t>(index)]->SelectedTitle()));
          break;
        }
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Action lists -------------------------------------------------------------------------

QVL_ActionListEditorPanelController::QVL_ActionListEditorPanelController(Kind kind)
    : QVL_StepPanel(InfoOf(kind).layout, [kind](QWidget* owner) { BuildActionList(owner, kind); }),
      kind_(kind) {}

// Kinds with one menu leave the second place of menus_ unset. The code that uses that place runs
// only for kinds with two menus, or after a check of the table's tag.
void QVL_ActionListEditorPanelController::awakeFromNib() {
  const KindInfo& info = InfoOf(kind_);
  for (size_t i = 0; i < 2; ++i)
    if (info.menus[i].tag)
      menus_[i] = ckit::FindByTagAs<ckit::PopUpButton>(this, info.menus[i].tag);
  storeInkDuct_ = ckit::FindByTagAs<QCheckBox>(this, kStoreInkDuctTag);
  bookletWorkflow_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kBookletTag);
  QVL_EditorPanelController::awakeFromNib();
}

// The record is an argument because it is not fixed for each menu: the configurations of a print
// step come from a record that depends on the printer.
void QVL_ActionListEditorPanelController::fillListMenu(CWorkflowStep& step,
                                                       CActionParamList& params, size_t menu,
                                                       int record) {
  const panelmenu::MenuItems items = panelmenu::ItemsFromStringRecord(params, record);
  ckit::PopUpButton* popUp = menus_[menu];
  Fill(popUp, items);
  popUp->setEnabled(!items.empty());
  // With nothing offered the stored name is kept, so an action that lists nothing at the moment
  // does not cost the step its setting.
  if (items.empty()) return;
  const int index = static_cast<int>(menu);
  // The list is known to hold an item here, so there is a first title to fall back on. It is
  // written to the step so that the step matches what the menu shows.
  if (SelectOrFirst(popUp, items, StoredName(step, kind_, index), NameField(kind_, index))) {
    StoreName(step, kind_, index, items.front().title);
    setIsModified(true);
    if (InfoOf(kind_).menus[menu].refreshesView) setNeedsRefreshWorkflowView(true);
  }
}

// Fills the configuration menu for the printer now selected, so the printer menu must be filled
// and set before the call. Answers the missing-record code when the action has no record for the
// printer, else 0.
int QVL_ActionListEditorPanelController::fillConfigurations(CWorkflowStep& step,
                                                            CActionParamList& params) {
  // An empty printer menu is passed on as -1, no printer, whatever index the menu reports.
  const int printer = menus_[0]->count() > 0 ? menus_[0]->currentIndex() : -1;
  const int record = printjob::ConfigRecord(printer, params.GetRecordCount());
  const bool missing = record == printjob::kMissingConfigRecord;
  // The record is read only after the missing case is ruled out. It is read once here to see
  // whether it names anything, and again by fillListMenu.
  if (!missing && !panelmenu::ItemsFromStringRecord(params, record).empty()) {
    fillListMenu(step, params, 1, record);
    return 0;
  }
  // A printer the action lists no configurations for (no record, or one
  // that names none) keeps none: one kept from another printer would go
  // with every save.
  menus_[1]->RemoveAllItems();
  menus_[1]->setEnabled(false);
  // Clears the name only when there is one, so that opening a step without a configuration does
  // not mark the panel modified.
  if (!StoredName(step, kind_, 1).empty()) {
    StoreName(step, kind_, 1, std::string());
    setIsModified(true);
    setNeedsRefreshWorkflowView(true);
  }
  // A record that exists but names nothing is no error and answers 0.
  return missing ? record : 0;
}

// Works in two lookups when the kind asks first: one that fetches just the id, then the asking
// with no lookup held, then a new one for the filling. The step or its action may have changed in
// between, so nothing but the id is carried over.
int QVL_ActionListEditorPanelController::configureTab() {
  const KindInfo& info = InfoOf(kind_);
  int missing = 0;
  // Emptied ahead of the lookup, so the menu shows no old profiles when no step or action is
  // found.
  if (kind_ == Kind::kPDFChecker) menus_[0]->RemoveAllItems();
  if (info.asksFirst) {
    uint32_t actionId = 0;
    {
      const wfpanel::StepLookup found = lookUpStep();
      // The id to ask for is the step's own id, taken only when the step has an action. It stays 0
      // otherwise, and nothing is asked.
      if (found && found.step()->GetAction()) actionId = found.step()->GetStepId();
    }
    if (actionId) AskFirst(actionId);
  }
  {
    const wfpanel::StepLookup found = lookUpStep();
    CWFAction* action = found ? found.step()->GetAction() : nullptr;
    if (action) {
      CWorkflowStep& step = *found.step();
      CActionParamList& params = action->Params();
      const auto fillMenu = [&](size_t i, int record) { fillListMenu(step, params, i, record); };
      switch (kind_) {
        case Kind::kPDFChecker:
          // The profile record is worked out from the number of records the action has, unlike the
          // fixed numbers used for the other kinds.
          fillMenu(0, pdfchecker::ProfileRecord(params.GetRecordCount()));
          break;
        case Kind::kStabilizer:
        case Kind::kColorProof:
          fillMenu(0, 1);
          fillMenu(1, 2);
          break;
        case Kind::kInkKey: {
          fillMenu(0, 1);
          // The action's flags decide whether the box is offered. When it is not, the box is
          // hidden and the stored switch is left unread and unchanged.
          const bool offered = inkkey::ShowsStoreInkDuct(action->flags);
          storeInkDuct_->setVisible(offered);
          if (offered)
            storeInkDuct_->setChecked(CStepParams(step.Area()).Get(CInkKeyParams::kStoreInkDuct) !=
                                      0);
          break;
        }
        case Kind::kImposition: {
          fillMenu(0, 1);
          fillWorkflowMenus(step, *found.workflow());
          break;
        }
        case Kind::kPrintJob:
          fillMenu(0, 1);
          // Comes after the printer menu is filled, because it reads the printer selected there.
          missing = fillConfigurations(step, params);
          break;
      }
    }
  }
  // The base class runs in any case, but a missing configuration record takes precedence over its
  // answer.
  const int filled = QVL_EditorPanelController::configureTab();
  return missing != 0 ? missing : filled;
}

// Does nothing for the other kinds, which have no booklet menu. For an imposition step, a stored
// id of 0 or less counts as no choice.
void QVL_ActionListEditorPanelController::fillWorkflowMenus(CWorkflowStep& step,
                                                            const CWorkflow& workflow) {
  if (kind_ != Kind::kImposition || !bookletWorkflow_) return;
  const panelmenu::MenuItems workflows = OtherWorkflows(workflow);
  bookletWorkflow_->setEnabled(!workflows.empty());
  // Kept by its id (0: none chosen yet).
  const int32_t id = CStepParams(step.Area()).Get(CImposeStepParams::kBookletWorkflow);
  const wfrules::WorkflowChoice choice =
      fillWorkflowMenu(bookletWorkflow_, workflows, step.GetName(), "booklet workflow",
                       std::string(), id > 0 ? std::optional<int32_t>(id) : std::nullopt);
  // The setter can fail. The panel is marked modified only when it answers 0, so a refused title
  // leaves no sign of a change.
  if (choice.Stores() &&
      step.SetBookletWorkflow(workflows[static_cast<size_t>(choice.index)].title.c_str()) == 0) {
    setIsModified(true);
    setNeedsRefreshWorkflowView(true);
  }
}

void QVL_ActionListEditorPanelController::processTab(QWidget* sender) {
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    const KindInfo& info = InfoOf(kind_);
    if (found) {
      CWorkflowStep& step = *found.step();
      for (size_t i = 0; i < 2; ++i) {
        // The test for tag 0 comes first, so that a sender with tag 0 does not match the unused
        // place in the table.
        if (!info.menus[i].tag || tag != info.menus[i].tag) continue;
        // The new printer name is stored before the configurations are filled again below.
        StoreName(step, kind_, static_cast<int>(i), ToModel(menus_[i]->SelectedTitle()));
        setIsModified(true);
        if (info.menus[i].refreshesView) setNeedsRefreshWorkflowView(true);
        // The configurations follow the printer at once, so that the step
        // never keeps one the printer does not offer; a printer the action
        // lists none for keeps none.
        CWFAction* action = i == 0 && kind_ == Kind::kPrintJob ? step.GetAction() : nullptr;
        // The answer is not used here: a missing record is reported by configureTab alone. By this
        // time the printer menu already shows the new choice, whose index the function reads.
        if (action) fillConfigurations(step, action->Params());
      }
      // The box exists for the ink key kind only, hence the test of the pointer. The booklet menu
      // below is guarded in the same way.
      if (tag == kStoreInkDuctTag && storeInkDuct_) {
        CStepParams(step.Area())
            .Set(CInkKeyParams::kStoreInkDuct, storeInkDuct_->isChecked() ? 1 : 0);
        setIsModified(true);
      }
      if (tag == kBookletTag && bookletWorkflow_) {
        step.SetBookletWorkflow(ToModel(bookletWorkflow_->SelectedTitle()).c_str());
        setIsModified(true);
        setNeedsRefreshWorkflowView(true);
      }
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Export ---------------------------------------------------------------------------------

QVL_ExportEditorPanelController::QVL_ExportEditorPanelController()
    : QVL_StepPanel("EditorPanelExport", BuildExport) {}

// The default button is kept as a plain widget, since the panel does no more than enable and
// disable it.
void QVL_ExportEditorPanelController::awakeFromNib() {
  exportPath_ = findChild<QLineEdit*>("exportPath");
  defaultButton_ = ckit::FindByTag(this, kDefaultTag);
  QVL_EditorPanelController::awakeFromNib();
}

// Shows the step's own path, or else the default named by its action. The default is only
// displayed and not stored, so the step goes on following the action. The Default button is
// enabled only when there is a path of the step's own to drop.
int QVL_ExportEditorPanelController::configureTab() {
  uint32_t askFor = 0;
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      const CExportPathParam path(found.step()->Area());
      if (!path.GetText(true).empty()) {
        exportPath_->setText(FromModel(path.GetText(true)));
        defaultButton_->setEnabled(true);
      } else {
        // Just noted here, because the asking must wait until this lookup has ended. A step
        // without an action leaves it 0, and the field then stays empty.
        if (found.step()->GetAction()) askFor = found.step()->GetStepId();
        exportPath_->clear();
        defaultButton_->setEnabled(false);
      }
    }
  }
  if (askFor) {
    AskFirst(askFor);
    // A new lookup, since the step may be gone or its action's lists replaced after the asking.
    const wfpanel::StepLookup found = lookUpStep();
    CActionParamList* params = found ? ParamsOf(*found.step()) : nullptr;
    if (params) {
      // An unexpected number of records is signalled with a beep but does not stop the fill, which
      // takes the first title of record 1, or an empty text when there is none.
      if (!exportstep::DefaultRecordsAreSound(params->GetRecordCount())) Beep();
      const panelmenu::MenuItems names = panelmenu::ItemsFromStringRecord(*params, 1);
      exportPath_->setText(names.empty() ? QString() : FromModel(names.front().title));
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// Browse is dealt with apart from the other senders because it opens a dialog. The base part runs
// for it once before the dialog and again after a folder is stored, but not again after a cancel
// or a refusal.
void QVL_ExportEditorPanelController::processTab(QWidget* sender) {
  const int tag = ckit::TagOf(sender);
  if (tag == kBrowseTag) {
    // The chooser is a sheet of the editor; the base part runs at once.
    QVL_EditorPanelController::processTab(sender);
    // The chooser belongs to the editor's host window. A panel without an editor controller uses
    // the window it sits in.
    QWidget* sheetWindow =
        editorWindowController() ? editorWindowController()->hostWindow() : this->window();
    ckit::ChooseRequest request;
    request.title =
        ckit::Localized("CLIENT_DIALOG_EXPORT_SelectDestination", "Select Export Destination")
            .toStdString();
    request.chooseFolders = true;
    const std::vector<std::string> chosen = ckit::CurrentPrompter().Choose(sheetWindow, request);
    // A cancelled chooser leaves the step and the panel as they were.
    if (chosen.empty()) return;
    // A folder the step cannot hold as it is (on no server volume, in
    // characters the client encoding cannot hold, or longer than the step
    // or the server's path field keeps) is refused in words: stored, it
    // would name another folder. Lengths are the client encoding's bytes.
    DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
    const std::optional<std::string> server = exportstep::ServerPathOfFolder(chosen.front());
    const std::optional<std::string> path = server ? api.ToClientChecked(*server) : std::nullopt;
    // The order of these tests matters: the path's length is read only once the folder has a
    // server path and that path could be converted. A path of exactly kPathSize bytes is already
    // refused, while one of exactly kLongest passes the second limit.
    const int32_t refused =
        !server ? DIZEzuAPI::kInvalidPathname
        : !path ? DIZEzuAPI::kTextNotInClientEncoding
        : path->size() >= CWorkflow::kPathSize || path->size() > CExportPathParam::kLongest
            ? DIZEzuAPI::kTextTooLongForField
            : 0;
    if (refused != 0) {
      api.handleError(refused, 0, "The export folder was not changed.");
      return;
    }
    {
      // The step is looked up only now, because it may have gone while the chooser was open. In
      // that case nothing is stored.
      const wfpanel::StepLookup found = lookUpStep();
      if (!found) return;
      CExportPathParam(found.step()->Area()).SetPath(*path, false);
      setIsModified(true);
      setNeedsRefreshWorkflowView(true);
      // The path field is not written here; the tab is asked to refresh, so that it is filled from
      // the step again.
      setNeedsRefreshTab(true);
    }
    QVL_EditorPanelController::processTab(sender);
    return;
  }
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found && tag == kDefaultTag) {
      // An empty path stands for the default: configureTab finds no text in the step and shows the
      // folder named by the action.
      CExportPathParam(found.step()->Area()).SetPath(std::string(), false);
      setIsModified(true);
      setNeedsRefreshWorkflowView(true);
      setNeedsRefreshTab(true);
    }
  }
  QVL_EditorPanelController::processTab(sender);
}

// ---- Print job ticket -----------------------------------------------------------------------

QVL_PJTicketEditorPanelController::QVL_PJTicketEditorPanelController()
    : QVL_StepPanel("EditorPanelPJTicket", BuildTicket) {}

void QVL_PJTicketEditorPanelController::awakeFromNib() {
  fullPageProof_ = ckit::FindByTagAs<QCheckBox>(this, kFullPageProofTag);
  notes_ = ckit::FindByTagAs<ckit::TextView>(this, kNotesTag);
  QVL_EditorPanelController::awakeFromNib();
}

// The notes send an action with each change of their text. Setting the text from code counts as a
// change too, so the places that do so block the signals first.
void QVL_PJTicketEditorPanelController::connectTaggedControl(QWidget* control) {
  if (auto* notes = qobject_cast<ckit::TextView*>(control)) {
    // Return and Tab are typed into the notes; every change is stored.
    connect(notes, &QPlainTextEdit::textChanged, this, [this, notes] { sendAction(notes); });
    return;
  }
  QVL_EditorPanelController::connectTaggedControl(control);
}

// Ticking the full page proof hides the notes but does not clear them, so they are still there
// when the box is unticked.
int QVL_PJTicketEditorPanelController::configureTab() {
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (found) {
      const CTicketNotesParam notes(found.step()->Area());
      fullPageProof_->setChecked(notes.IsFullPageProof());
      notes_->setVisible(!notes.IsFullPageProof());
      const QString text = FromModel(notes.GetText(false));
      // Setting the text moves the cursor to the start and clears the undo history, so an
      // unchanged text is left alone. Without this test, a refresh during typing would throw the
      // operator out of place.
      if (notes_->toPlainText() != text) {
        // Keeps the new text from being sent back to processTab as if the operator had typed it.
        const QSignalBlocker quiet(notes_);
        notes_->setPlainText(text);
      }
    }
  }
  return QVL_EditorPanelController::configureTab();
}

// A refusal is only noted while the step is looked up and dealt with after that block, because
// putting the text back needs a lookup of its own and the alert runs an event loop.
void QVL_PJTicketEditorPanelController::processTab(QWidget* sender) {
  // A change of the notes that the step cannot keep (characters the client
  // encoding cannot hold, or more than the step holds) is taken back: the
  // notes show the stored text again.
  enum class Refused { kNothing, kEncoding, kLength } refused = Refused::kNothing;
  {
    const wfpanel::StepLookup found = lookUpStep();
    const int tag = ckit::TagOf(sender);
    if (found && (tag == kFullPageProofTag || tag == kNotesTag)) {
      CTicketNotesParam notes(found.step()->Area());
      if (tag == kFullPageProofTag) {
        notes.SetFullPageProof(fullPageProof_->isChecked());
        notes_->setVisible(!fullPageProof_->isChecked());
        setIsModified(true);
      } else {
        const std::optional<std::string> text =
            DIZEzuAPI::sharedDIZEzuAPI().ToClientChecked(notes_->toPlainText().toStdString());
        if (!text) {
          refused = Refused::kEncoding;
        } else if (text->size() > CTicketNotesParam::kLongest) {
          refused = Refused::kLength;
        } else {
          notes.SetText(*text, false);
          setIsModified(true);
        }
      }
    }
  }
  // A refused change ends here without the base part and without marking the panel modified, as
  // the step was not changed.
  if (refused != Refused::kNothing) {
    showStoredNotes();
    if (refused == Refused::kLength) {
      Beep();
    } else {
      // The alert's event loop may end the session and delete the panel.
      QPointer<QVL_PJTicketEditorPanelController> self(this);
      DIZEzuAPI::sharedDIZEzuAPI().handleError(DIZEzuAPI::kTextNotInClientEncoding, 0);
      if (!self) return;
    }
    return;
  }
  QVL_EditorPanelController::processTab(sender);
}

// Copies the stored text out during the lookup and touches the notes view only after the lookup
// has ended. Without a step the view keeps what it shows.
void QVL_PJTicketEditorPanelController::showStoredNotes() {
  std::string stored;
  {
    const wfpanel::StepLookup found = lookUpStep();
    if (!found) return;
    stored = CTicketNotesParam(found.step()->Area()).GetText(false);
  }
  // The cursor stays where the operator typed: before what was taken back.
  const QString shown = FromModel(stored);
  // The growth in length tells how much was typed. With 10 characters stored and 2 typed after the
  // fourth, the view holds 12 with the cursor at 6, so the cursor goes back to 6 - 2 = 4. A change
  // that shortened the text counts as 0.
  const qsizetype added = std::max<qsizetype>(0, notes_->toPlainText().size() - shown.size());
  // Keeps the position within the stored text, since setPosition needs a place that exists in it.
  const qsizetype at =
      std::clamp<qsizetype>(notes_->textCursor().position() - added, 0, shown.size());
  // Without this, putting the text back would send another action and run processTab again from
  // within itself.
  const QSignalBlocker quiet(notes_);
  notes_->setPlainText(shown);
  QTextCursor cursor = notes_->textCursor();
  cursor.setPosition(static_cast<int>(at));
  notes_->setTextCursor(cursor);
}

// ---- Registration ---------------------------------------------------------------------------

void RegisterStepPanels() {
  // Ties each class name to a function that makes a new panel. The name is the key a panel is
  // registered under, so a renamed class keeps working only if its string stays what is asked for.
  auto reg = [](const char* name, QVL_EditorPanelController::Factory factory) {
    QVL_EditorPanelController::registerPanelClass(name, std::move(factory));
  };
  reg("QVL_VAROOutputEditorPanelController",
      [] { return std::make_unique<QVL_VAROOutputEditorPanelController>(); });
  reg("QVL_VAROOutputHammerheadEditorPanelController",
      [] { return std::make_unique<QVL_VAROOutputHammerheadEditorPanelController>(); });
  reg("QVL_VAROOutputMSeriesEditorPanelController",
      [] { return std::make_unique<QVL_VAROOutputMSeriesEditorPanelController>(); });
  reg("QVL_VAROOutputGlunzEditorPanelController",
      [] { return std::make_unique<QVL_VAROOutputGlunzEditorPanelController>(); });
  reg("QVL_PressCoordinatorEditorPanelController",
      [] { return std::make_unique<QVL_PressCoordinatorEditorPanelController>(); });
  reg("QVL_OverlayEditorPanelController",
      [] { return std::make_unique<QVL_OverlayEditorPanelController>(); });
  reg("QVL_SmartExportEditorPanelController",
      [] { return std::make_unique<QVL_SmartExportEditorPanelController>(); });
  reg("QVL_CopyEditorPanelController",
      [] { return std::make_unique<QVL_CopyEditorPanelController>(); });
  reg("QVL_PageFilterEditorPanelController",
      [] { return std::make_unique<QVL_PageFilterEditorPanelController>(); });
  reg("QVL_PreflightEditorPanelController",
      [] { return std::make_unique<QVL_PreflightEditorPanelController>(); });
  // The factories take no arguments, so they cannot pass on a kind. A panel that depends on one
  // needs a type and an entry of its own here.
  reg("QVL_PDFCheckerEditorPanelController",
      [] { return std::make_unique<QVL_PDFCheckerEditorPanelController>(); });
  reg("QVL_StabilizerEditorPanelController",
      [] { return std::make_unique<QVL_StabilizerEditorPanelController>(); });
  reg("QVL_ZuzudiruvEditorPanelController",
      [] { return std::make_unique<QVL_ZuzudiruvEditorPanelController>(); });
  reg("QVL_VevavuImposeEditorPanelController",
      [] { return std::make_unique<QVL_VevavuImposeEditorPanelController>(); });
  reg("QVL_QuillmarkEditorPanelController",
      [] { return std::make_unique<QVL_QuillmarkEditorPanelController>(); });
  reg("QVL_PrintJobEditorPanelController",
      [] { return std::make_unique<QVL_PrintJobEditorPanelController>(); });
  reg("QVL_ExportEditorPanelController",
      [] { return std::make_unique<QVL_ExportEditorPanelController>(); });
  reg("QVL_PJTicketEditorPanelController",
      [] { return std::make_unique<QVL_PJTicketEditorPanelController>(); });
}
