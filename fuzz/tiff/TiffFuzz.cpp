// The TIFF reader on arbitrary files, its bands read in order and then
// out of order (a one-strip plate's decoders resume from the places they
// kept).
#include "../PageFuzz.h"
#include "pagebuffer/tiff/TIFFPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzPageFile<CTIFFPageBuffer>(data, size, {.outOfOrder = true});
}
