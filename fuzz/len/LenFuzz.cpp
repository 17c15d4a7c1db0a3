// The LEN reader on arbitrary files, and the line decoder on arbitrary
// codes: decoded rows must code back to a line that decodes to them.
#include <vector>

#include "../PageFuzz.h"
#include "pagebuffer/len/LENCodec.h"
#include "pagebuffer/len/LENPageBuffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == 'L') {
    if (size < 3) return 0;
    const int32_t width = 32 * (1 + data[1] % 64);
    const int32_t codeWidth = data[2] & 1 ? 16 : 8;
    std::vector<int32_t> list(static_cast<size_t>(ChangeListCapacity(width / 32)));
    std::vector<uint32_t> row(static_cast<size_t>(width / 32));
    if (!DecodeLENRow(data + 3, static_cast<int64_t>(size - 3), row.data(), width, codeWidth))
      return 0;
    std::vector<uint8_t> code(static_cast<size_t>(8 * width + 8192));
    const int64_t n = EncodeLENRow(code.data(), static_cast<int64_t>(code.size()), row.data(),
                                   width, list.data(), codeWidth);
    if (n < 0) __builtin_trap();
    std::vector<uint32_t> back(row.size(), 0);
    if (n > 0 && (!DecodeLENRow(code.data(), n, back.data(), width, codeWidth) || back != row))
      __builtin_trap();
    return 0;
  }
  return FuzzPageFile<CLENPageBuffer>(data, size);
}
