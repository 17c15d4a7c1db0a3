#pragma once
// CCoreHelper: the call-back that a caller of a long operation passes along
// (or null) to hear about its progress.

#include <cstdint>

class CCoreHelper {
 public:
  virtual ~CCoreHelper() = default;
  // Progress of the running operation: `current` of `total`; flag true means
  // the amount is not known.
  virtual void SetProgress(bool indeterminate, int64_t current, int64_t total) = 0;
};
