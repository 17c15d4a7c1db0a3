/*
 * Passes a dialog's reports on to the core unchanged, adding only the fixed busy flags.
 */
#include "app/UICoreHelper.h"

#include "app/Veltrane.h"

void CUICoreHelper::SetProgress(bool indeterminate, int64_t current, int64_t total) {
  core_.ShowProgress(indeterminate, current, total);
}

void CUICoreHelper::BeginBusy() {
  core_.BeginBusy(true, false);
}

void CUICoreHelper::EndBusy() {
  // The same flags as in BeginBusy, so that the unlock matches the lock.
  core_.EndBusy(true, false);
}

bool CUICoreHelper::RunOperationDialog(SOperationDetails& details) {
  return core_.RunOperationDialog(details);
}

void CUICoreHelper::SelectJob(int32_t index, bool add, bool refreshTables) {
  core_.SelectJob(index, add, refreshTables);
}
