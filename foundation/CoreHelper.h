#pragma once
// CCoreHelper: the call-back that a caller of a long operation passes along
// (or null) to hear about its progress and busy state, and through which a
// page operation asks the user for its settings. The application's helper
// forwards each report to the user interface; the defaults do nothing.

#include <cstdint>

struct SOperationDetails;

class CCoreHelper {
 public:
  virtual ~CCoreHelper() = default;
  // Progress of the running operation: `current` of `total`; flag true means
  // the amount is not known.
  virtual void SetProgress(bool indeterminate, int64_t current, int64_t total) = 0;
  // A long operation starts and ends: the user interface shows it is busy.
  virtual void BeginBusy() {}
  virtual void EndBusy() {}
  // Runs the operation dialog on the details, writing the edited values
  // back: true for OK or apply-to-all, false for Cancel. Without a dialog
  // the answer is Cancel.
  virtual bool RunOperationDialog(SOperationDetails& /*details*/) { return false; }
  // Makes job `index` the current one (added to the chosen jobs when `add`),
  // refreshing the page tables when asked.
  virtual void SelectJob(int32_t /*index*/, bool /*add*/, bool /*refreshTables*/) {}
};
