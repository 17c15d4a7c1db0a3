// Decodes arbitrary method-7 code into bands of a size taken from the first
// bytes of the input; valid bands must survive an encode/decode round trip.
// The code is indexed as well: the index must take exactly the code that
// decodes to the whole band, and columns decoded from it must be those of
// the whole decode, also from the rows' starts recorded at a first decoding
// and after other columns were recorded over them.
// The columns' range is taken from a hash of the code (any span, any
// start), and a header bit chooses between the byte table and the
// processor's shuffle and bit count, so that both paths are fuzzed.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pagebuffer/pgb/Method7.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int64_t bits = 32 * (1 + data[0] % 64);
  const int64_t rows = 1 + data[1] % 16;
  const bool highFirst = data[2] & 1;
  const int64_t span = int64_t{8} << (data[2] >> 1 & 3);
  AllowMethod7Shuffle((data[2] >> 3 & 1) == 0);
  data += 3;
  size -= 3;
  const int64_t t = Method7BandBytes(bits, rows);
  std::vector<uint8_t> band(static_cast<size_t>(t), 0);
  const int n =
      DecodeBandMethod7(band.data(), bits, rows, data, static_cast<int64_t>(size), highFirst);
  if (n < 0 || n > t) {
    if (n > t) abort();
    return 0;
  }
  Method7Index index;
  const bool indexed =
      IndexBandMethod7(index, bits, rows, data, static_cast<int64_t>(size), highFirst, span);
  if (indexed != (n == t)) abort();
  if (indexed) {
    uint64_t hash = 14695981039346656037u;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211u;
    const int64_t line = t / rows;
    const int64_t first = static_cast<int64_t>(hash % static_cast<uint64_t>(line));
    const int64_t end =
        first + 1 + static_cast<int64_t>((hash >> 32) % static_cast<uint64_t>(line - first));
    std::vector<uint8_t> columns(static_cast<size_t>((end - first) * rows));
    // From the index, then recording the rows' starts, then from them;
    // then other columns over the recorded ones (they replace them), and
    // the first again (recorded once more, not taken from the others').
    Method7ColumnStarts starts;
    starts.Reserve(rows);
    struct Pass {
      int64_t first;
      Method7ColumnStarts* with;
    };
    std::vector<Pass> passes{{first, nullptr}, {first, &starts}, {first, &starts}};
    if (first + 8 < end) passes.insert(passes.end(), {{first + 8, &starts}, {first, &starts}});
    for (const Pass& pass : passes) {
      const size_t width = static_cast<size_t>(end - pass.first);
      std::memset(columns.data(), 0x5A, columns.size());
      if (!DecodeBandColumnsMethod7(columns.data(), index, pass.first, end, data,
                                    static_cast<int64_t>(size), highFirst, pass.with))
        abort();
      for (int64_t r = 0; r < rows; ++r)
        if (std::memcmp(columns.data() + r * static_cast<int64_t>(width),
                        band.data() + r * line + pass.first, width) != 0)
          abort();
    }
  }
  std::vector<uint8_t> original = band;
  std::vector<uint8_t> code(static_cast<size_t>(t) * 2 + 16);
  const int m = EncodeBandMethod7(band.data(), bits, rows, code.data(),
                                  static_cast<int64_t>(code.size()), highFirst);
  if (band != original) abort();
  if (m == 0) return 0;
  std::vector<uint8_t> back(static_cast<size_t>(t), 0x5A);
  if (DecodeBandMethod7(back.data(), bits, rows, code.data(), m, highFirst) != t) abort();
  if (back != original) abort();
  return 0;
}
