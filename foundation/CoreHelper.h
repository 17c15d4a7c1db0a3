#pragma once
// CCoreHelper: the call-back that a caller of a long operation passes along
// (or null) to hear about its progress, and through which a page operation
// asks the user for its settings.

#include <cstdint>

struct SOperationDetails;

class CCoreHelper {
 public:
  virtual ~CCoreHelper() = default;
  // Progress of the running operation: `current` of `total`; flag true means
  // the amount is not known.
  virtual void SetProgress(bool indeterminate, int64_t current, int64_t total) = 0;
  // Runs the operation dialog on the details, writing the edited values
  // back: true for OK or apply-to-all, false for Cancel. Without a dialog
  // the answer is Cancel.
  virtual bool RunOperationDialog(SOperationDetails& /*details*/) { return false; }
};
