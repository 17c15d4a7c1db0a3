// The RAS reader on arbitrary files, and the band decoder on arbitrary
// codes: decoded bands must code back to a band that decodes to them.
#include <vector>

#include "../PageFuzz.h"
#include "pagebuffer/ras/RASCodec.h"
#include "pagebuffer/ras/RASPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 'B') {
    if (size < 3) return 0;
    const int64_t bits = 1 + data[1] * 7;
    const int64_t rows = 1 + data[2] % 80;
    const int64_t words = (bits + 31) / 32;
    std::vector<uint32_t> band(static_cast<size_t>(words * rows));
    if (!DecodeRASBand(band.data(), bits, rows, data + 3, static_cast<int64_t>(size - 3))) return 0;
    std::vector<uint8_t> work(static_cast<size_t>(RASWorkListBytes(words)));
    std::vector<uint8_t> code(static_cast<size_t>(rows * (words * 4 + 4) + 8192));
    const int64_t n = EncodeRASBand(band.data(), words * 32, rows, code.data(),
                                    static_cast<int64_t>(code.size()), work.data());
    std::vector<uint32_t> back(band.size());
    if (n <= 0 || !DecodeRASBand(back.data(), words * 32, rows, code.data(), n) || back != band)
      __builtin_trap();
    return 0;
  }
  return FuzzPageFile<CRASPageBuffer>(data, size);
}
