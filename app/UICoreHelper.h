#pragma once
// CUICoreHelper: the progress and busy call-back that the core hands to a
// dialog running a job operation (the multi-selection dialog); it forwards
// each report to the core's user-interface call-backs. The core is not owned.

#include "foundation/CoreHelper.h"

class CVeltrane;

class CUICoreHelper : public CCoreHelper {
 public:
  explicit CUICoreHelper(CVeltrane& core) : core_(core) {}

  void SetProgress(bool indeterminate, int64_t current, int64_t total) override;
  // The view is disabled and the status text hidden while busy.
  void BeginBusy() override;
  void EndBusy() override;
  bool RunOperationDialog(SOperationDetails& details) override;
  // The multi-selection dialog reports each chosen job here.
  void SelectJob(int32_t index, bool add, bool refreshTables) override;

 private:
  CVeltrane& core_;
};
