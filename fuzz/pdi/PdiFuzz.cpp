// The PDI reader on arbitrary files.
#include "../PageFuzz.h"
#include "pagebuffer/pdi/PDIPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPageFile<CPDIPageBuffer>(data, size);
}
