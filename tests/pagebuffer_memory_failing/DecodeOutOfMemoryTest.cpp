// Band decodes that run out of memory in any allocation with operator new,
// alone in a binary whose operator new fails on request
// (tests/support/FailingNew.h).
#include "tests/pagebuffer/DecodeFailureTestSupport.h"
#include "tests/support/FailingNew.h"

using namespace decodefailure;

TEST(DecodeFailure, ABandWhoseOperatorNewFailsFailsAloneAndDecodesWhenMemoryIsBack) {
  struct After {
    ~After() { roamtest::StopFailingNew(); }
  } after;
  const Injection inOperatorNew = {"in operator new",
                                   [](CThrowingPage&, int64_t n) { roamtest::FailNewAfter(n); },
                                   [](CThrowingPage&, int64_t n) {
                                     const bool failed = roamtest::NewCalls() > n;
                                     roamtest::StopFailingNew();
                                     return failed;
                                   }};
  // The whole band is decoded with no operator new.
  ExpectEachFailureAloneAndDecodesAfter(inOperatorNew,
                                        {{"whole band", {}, false}, {"columns", {8, 24}, true}});
}
