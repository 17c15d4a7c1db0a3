// The TIFF reader on arbitrary files.
#include "../PageFuzz.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPageFile<CTIFFPageBuffer>(data, size);
}
