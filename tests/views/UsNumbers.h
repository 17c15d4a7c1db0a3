#pragma once
// Number formats of the United States conventions for the life of the
// object, so that tests read and write "1,234.5" whatever the machine's
// locale; the process locale's come back afterwards.

#include "foundation/LocalNumbers.h"
#include "platform/intl/Intl.h"

namespace viewstest {

class UsNumbers {
 public:
  UsNumbers() {
    platform::SetIntlConventions(platform::IntlConventions{});
    PrepareNumberFormats();
  }
  ~UsNumbers() {
    platform::SetIntlConventions(std::nullopt);
    PrepareNumberFormats();
  }
  UsNumbers(const UsNumbers&) = delete;
  UsNumbers& operator=(const UsNumbers&) = delete;
};

}  // namespace viewstest
