// Arbitrary bytes as a PDI page shown through the roam engine.
#include "fuzz/RoamFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzRoamPage(data, size, "page.pdi");
}
