/*
 * Chooses the editor panel for a step's panel type, and finds workflows and their steps for the
 * panels to work on. The choice reads a constant table indexed by type, whose order is checked at
 * build time. The search goes through the database registry to a stored workflow or to the one
 * inside a job's ticket, and yields pointers into shared data, so it runs under the model lock.
 * CopyWorkflow and StepHandlesInTreeOrder take that lock themselves and hand back results of their
 * own.
 */
#include "Client/workflow/logic/EditorPanels.h"

#include "Common/JobTicket/JobTicket.h"
#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Workflows/WorkflowDB.h"

namespace wfpanel {

namespace {

// The generic form is only a filler here, since it is read for the generic class alone.
constexpr PanelTypeRow Concrete(int32_t type, const char* cls, const char* layout) {
  return {type, cls, layout, nullptr, nullptr, GenericForm::kPauseAfter};
}
constexpr PanelTypeRow Generic(int32_t type, GenericForm form) {
  return {type, kGenericPanelClass, kGenericPanelLayout, nullptr, nullptr, form};
}
// For types with a second panel, which PanelForType picks in interface mode 2.
constexpr PanelTypeRow Twin(int32_t type, const char* cls, const char* layout,
                            const char* digitalCls, const char* digitalLayout) {
  return {type, cls, layout, digitalCls, digitalLayout, GenericForm::kPauseAfter};
}

constexpr auto kPause = GenericForm::kPauseAfter;
constexpr auto kUnknown = GenericForm::kUnknownAction;

// A row's position must equal its type, because PanelForType indexes with the type directly. A new
// type needs its row at the end and a higher kPanelTypeCount.
constexpr std::array<PanelTypeRow, kPanelTypeCount> kTable{{
    Generic(0, kPause),
    Concrete(1, "QVL_HotFolderEditorPanelController", "EditorPanelHotFolder"),
    Concrete(2, "QVL_RIPEditorPanelController", "EditorPanelRIP"),
    Generic(3, kPause),
    Concrete(4, "QVL_ZuzudiruvEditorPanelController", "EditorPanelZuzudiruv"),
    Concrete(5, "QVL_PrintJobEditorPanelController", "EditorPanelPrintJob"),
    Concrete(6, "QVL_ExportEditorPanelController", "EditorPanelExport"),
    Concrete(7, "QVL_SmartExportEditorPanelController", "EditorPanelSmartExport"),
    Concrete(8, "QVL_StabilizerEditorPanelController", "EditorPanelStabilizer"),
    Concrete(9, "QVL_PreflightEditorPanelController", "EditorPanelPreflight"),
    Generic(10, kPause),
    Concrete(11, "QVL_PDFCheckerEditorPanelController", "EditorPanelPDFChecker"),
    Concrete(12, "QVL_CopyEditorPanelController", "EditorPanelCopy"),
    Twin(13, "QVL_VARORIPEditorPanelController", "EditorPanelVARORIP",
         "QVL_VARORIPDigitalEditorPanelController", "EditorPanelVARORIPDigital"),
    Concrete(14, "QVL_VAROOutputEditorPanelController", "EditorPanelVAROOutput"),
    Concrete(15, "QVL_VAROOutputMSeriesEditorPanelController", "EditorPanelVAROOutputMSeries"),
    Concrete(16, "QVL_VAROOutputHammerheadEditorPanelController",
             "EditorPanelVAROOutputHammerhead"),
    Concrete(17, "QVL_VAROOutputGlunzEditorPanelController", "EditorPanelVAROOutputGlunz"),
    Generic(18, kPause),
    Concrete(19, "QVL_PJTicketEditorPanelController", "EditorPanelPJTicket"),
    Generic(20, kUnknown),
    Concrete(21, "QVL_RemapInkEditorPanelController", "EditorPanelRemapInk"),
    Generic(22, kPause),
    Concrete(23, "QVL_QuillmarkEditorPanelController", "EditorPanelQuillmark"),
    Twin(24, "QVL_DirectOutputEditorPanelController", "EditorPanelDirectOutput",
         "QVL_DirectOutputDigitalEditorPanelController", "EditorPanelDirectOutputDigital"),
    Concrete(25, "QVL_VevavuImposeEditorPanelController", "EditorPanelVevavuImpose"),
    Generic(26, kPause),
    Concrete(27, "QVL_PageFilterEditorPanelController", "EditorPanelPFA"),
    Concrete(28, "QVL_PressCoordinatorEditorPanelController", "EditorPanelPressCoordinator"),
    Concrete(29, "QVL_OverlayEditorPanelController", "EditorPanelOverlay"),
}};

// Also catches a forgotten last row: with 29 rows given, entry 29 would be filled with defaults
// and hold type 0.
constexpr bool RowsInOrder() {
  for (int32_t i = 0; i < kPanelTypeCount; ++i)
    if (kTable[static_cast<size_t>(i)].panelType != i) return false;
  return true;
}
static_assert(RowsInOrder(), "each row sits at its panel type");

}  // namespace

const std::array<PanelTypeRow, kPanelTypeCount>& PanelTypeTable() {
  return kTable;
}

PanelChoice PanelForType(int32_t panelType, uint32_t interfaceMode) {
  // Tested before the table is indexed, so -1 or 30 gives the generic panel with the
  // unknown-action text, as type 20 does from its own row.
  if (panelType < 0 || panelType >= kPanelTypeCount)
    return {kGenericPanelClass, kGenericPanelLayout, GenericForm::kUnknownAction};
  const PanelTypeRow& row = kTable[static_cast<size_t>(panelType)];
  // Type 13 in mode 2 gets its digital panel; type 2 in mode 2 has none and falls through to its
  // ordinary one.
  if (interfaceMode == 2 && row.digitalClassName)
    return {row.digitalClassName, row.digitalLayoutName, row.genericForm};
  return {row.className, row.layoutName, row.genericForm};
}

namespace {

// The caller holds the model lock.
CWorkflow* FindWorkflow(int32_t number, bool jobWorkflow) {
  CDbPointers& registry = CDbPointers::Instance();
  // The result points into the job's ticket and lives no longer than that ticket. A missing
  // database or job gives null.
  if (jobWorkflow) {
    CJobsDB_Batch* jobs = registry.GetJobsDB();
    CJobTicket* ticket = jobs ? jobs->FindJob(number) : nullptr;
    return ticket ? &ticket->workflow : nullptr;
  }
  CWorkflowDB* workflows = registry.GetWorkflowDB();
  return workflows ? workflows->GetWorkflow(number) : nullptr;
}

}  // namespace

// The search in the initialiser already needs the lock: lock_ is declared before workflow_ and is
// therefore taken first. Keep that order of members.
StepLookup::StepLookup(int32_t number, bool jobWorkflow, uint32_t stepHandle)
    : workflow_(FindWorkflow(number, jobWorkflow)) {
  step_ = workflow_ ? workflow_->StepFromHandle(stepHandle) : nullptr;
}

// Takes the model lock as well, though the workflow comes from the caller; a null workflow gives a
// null step.
StepLookup::StepLookup(CWorkflow* workflow, uint32_t stepHandle) : workflow_(workflow) {
  step_ = workflow_ ? workflow_->StepFromHandle(stepHandle) : nullptr;
}

bool CopyWorkflow(int32_t number, bool jobWorkflow, CWorkflow& into) {
  CModelLock lock;
  const CWorkflow* found = FindWorkflow(number, jobWorkflow);
  if (!found) return false;
  // The lock is still held during the assignment and is released on return.
  into = *found;
  return true;
}

namespace {

// Adds a parent before its children: a root 0 with children 5 and 7, where 5 has child 6, gives 0,
// 5, 6, 7.
void AppendSubtree(const CWorkflowStep& step, std::vector<uint32_t>& handles) {
  handles.push_back(step.GetHandle());
  for (const auto& child : step.GetSubSteps()) AppendSubtree(*child, handles);
}

}  // namespace

std::vector<uint32_t> StepHandlesInTreeOrder(int32_t number, bool jobWorkflow) {
  // Handle 0 only fills the argument, as the step is not used; the object keeps the lock for the
  // whole walk.
  const StepLookup found(number, jobWorkflow, 0);
  std::vector<uint32_t> handles;
  if (found.workflow() && found.workflow()->GetRoot())
    AppendSubtree(*found.workflow()->GetRoot(), handles);
  return handles;
}

}  // namespace wfpanel
