/*
 * Decides which names, page ranges, record numbers and paths the list panels show or store. The
 * page functions write to the step and return the value to display; the others only compute a
 * result.
 */
#include "Client/panels/steps/logic/ListPanelRules.h"

#include "Common/JobTicket/Workflow.h"
#include "Common/JobTicket/WorkflowStep.h"
#include "Common/Utility/Utility.h"
#include "Common/Workflows/WorkflowDB.h"

namespace copystep {

std::string TargetTitle(const CWorkflowStep& step, const CWorkflowDB& workflows) {
  const int32_t id = step.GetCopyTargetWorkflowId();
  // An id that no longer matches a workflow falls through to the stored name, as -1 does.
  if (id != -1)
    if (const CWorkflow* target = workflows.GetWorkflow(id)) return target->name;
  return step.GetCopyTargetWorkflowName();
}

}  // namespace copystep

namespace pagefilter {

int32_t StoreFirstPage(CWorkflowStep& step, int32_t first) {
  step.SetPageFilterRangeStart(first);
  const int32_t last = step.GetPageFilterRangeEnd();
  // With pages 3 to 5 stored, a typed first page of 8 makes the range 8 to 8.
  if (last >= first) return last;
  step.SetPageFilterRangeEnd(first);
  return first;
}

int32_t StoreLastPage(CWorkflowStep& step, int32_t first, int32_t last) {
  if (last < first) last = first;
  step.SetPageFilterRangeEnd(last);
  return last;
}

}  // namespace pagefilter

namespace pdfchecker {

int ProfileRecord(int recordCount) {
  return recordCount;
}

}  // namespace pdfchecker

namespace inkkey {

bool ShowsStoreInkDuct(uint32_t actionFlags) {
  return (actionFlags & (1u << 18 | 1u << 19)) != 0;
}

}  // namespace inkkey

namespace printjob {

int ConfigRecord(int printerIndex, int recordCount) {
  // With 2 records, printer 0 gives record 2, but printer 1 would need record 3 and gets the
  // missing code.
  const int record = printerIndex < 0 ? recordCount : printerIndex + 2;
  return recordCount < record ? kMissingConfigRecord : record;
}

}  // namespace printjob

namespace exportstep {

std::optional<std::string> ServerPathOfFolder(const std::string& folderPath) {
  std::string unc;
  if (!CUtility::URLToUNCPath(CUtility::PathToURL(folderPath, PathStyle::kPosix, true), unc))
    return std::nullopt;
  return unc;
}

bool DefaultRecordsAreSound(int recordCount) {
  return recordCount == 1;
}

}  // namespace exportstep
