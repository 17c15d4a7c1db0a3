#pragma once
// Allocations with operator new that fail on request: the test binary's
// operator new throws std::bad_alloc at the n-th allocation after
// FailNewAfter(n), on any thread, as the C++ library does when the machine
// has no memory left. Nothing fails until asked; NewCalls counts the
// allocations since the last FailNewAfter or StopFailingNew.
#include <cstdint>

namespace roamtest {

void FailNewAfter(int64_t allocations);
void StopFailingNew();
int64_t NewCalls();

}  // namespace roamtest
