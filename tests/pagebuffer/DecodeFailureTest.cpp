// Band decodes whose reader runs out of memory. The ThreadSanitizer build
// runs this file with the concurrent-render tests (test_render_threads).
#include "DecodeFailureTestSupport.h"

using namespace decodefailure;

TEST(DecodeFailure, ABandWhoseReaderRunsOutOfMemoryFailsAloneAndDecodesWhenMemoryIsBack) {
  const Injection inTheReader = {"in the reader",
                                 [](CThrowingPage& page, int64_t n) {
                                   page.calls = 0;
                                   page.throwAt = n;
                                 },
                                 [](CThrowingPage& page, int64_t n) {
                                   page.throwAt = -1;
                                   return page.calls.load() > n;
                                 }};
  ExpectEachFailureAloneAndDecodesAfter(inTheReader,
                                        {{"whole band", {}, true}, {"columns", {8, 24}, true}});
}
