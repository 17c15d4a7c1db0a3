#include "pagebuffer/pgb/Method7.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PREPRESS_METHOD7_SHUFFLE 1
#endif

namespace {

constexpr uint8_t kMethod = 7;
constexpr uint8_t kEnd = 255;
constexpr uint8_t kPad = 0xA3;

// XORs n bytes of src into dst, eight bytes at a time where possible.
inline void XorInto(uint8_t* dst, const uint8_t* src, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t a, b;
    std::memcpy(&a, dst + i, 8);
    std::memcpy(&b, src + i, 8);
    a ^= b;
    std::memcpy(dst + i, &a, 8);
  }
  for (; i < n; ++i) dst[i] ^= src[i];
}

// Length of the run of bytes equal to value starting at p (p < end).
inline size_t RunLength(const uint8_t* d, size_t p, size_t end, uint8_t value) {
  const uint64_t pattern = value ? ~uint64_t{0} : 0;
  size_t q = p;
  while (q + 8 <= end) {
    uint64_t w;
    std::memcpy(&w, d + q, 8);
    const uint64_t diff = w ^ pattern;
    if (diff) return q - p + static_cast<size_t>(__builtin_ctzll(diff) >> 3);
    q += 8;
  }
  while (q < end && d[q] == value) ++q;
  return q - p;
}

// Sparse groups of eight: for every mask, where each output byte comes from
// among the group's data bytes (which follow the mask in bit order), 0x88 for
// a zero byte, and how many data bytes the group has.
struct GroupTable {
  alignas(16) uint8_t from[256][8];
  uint8_t count[256];
};

constexpr GroupTable MakeGroupTable() {
  GroupTable table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    uint8_t next = 0;
    for (unsigned j = 0; j < 8; ++j) table.from[mask][j] = (mask >> j) & 1u ? next++ : 0x88;
    table.count[mask] = next;
  }
  return table;
}

constexpr GroupTable kGroups = MakeGroupTable();

// Expands up to `groups` whole groups into out (eight bytes each), as long as
// nine code bytes remain from a group's mask: its data bytes are then inside
// the code whatever the mask. Returns the groups done; *used is the code
// bytes they took.
size_t ExpandGroupsByTable(uint8_t* out, const uint8_t* code, size_t codeLeft, size_t groups,
                           size_t* used) {
  size_t g = 0, i = 0;
  uint8_t data[16] = {};  // bytes 8 to 15 stay zero
  for (; g < groups && codeLeft - i >= 9; ++g) {
    const unsigned mask = code[i];
    std::memcpy(data, code + i + 1, 8);
    const uint8_t* from = kGroups.from[mask];
    for (size_t j = 0; j < 8; ++j) out[8 * g + j] = data[from[j] & 15u];
    i += 1u + kGroups.count[mask];
  }
  *used = i;
  return g;
}

#ifdef PREPRESS_METHOD7_SHUFFLE
// The same with the processor's byte shuffle: one instruction per group.
__attribute__((target("ssse3"))) size_t ExpandGroupsByShuffle(uint8_t* out, const uint8_t* code,
                                                              size_t codeLeft, size_t groups,
                                                              size_t* used) {
  size_t g = 0, i = 0;
  for (; g < groups && codeLeft - i >= 9; ++g) {
    const unsigned mask = code[i];
    const __m128i data = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(code + i + 1));
    const __m128i from = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGroups.from[mask]));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * g), _mm_shuffle_epi8(data, from));
    i += 1u + kGroups.count[mask];
  }
  *used = i;
  return g;
}

bool HasShuffle() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}
#endif

std::atomic<bool> gShuffleAllowed{true};

using ExpandGroups = size_t (*)(uint8_t*, const uint8_t*, size_t, size_t, size_t*);

ExpandGroups GroupExpander() {
#ifdef PREPRESS_METHOD7_SHUFFLE
  static const bool has = HasShuffle();
  if (has && gShuffleAllowed.load(std::memory_order_relaxed)) return ExpandGroupsByShuffle;
#endif
  return ExpandGroupsByTable;
}

inline bool AllZero8(const uint8_t* d) {
  uint64_t w;
  std::memcpy(&w, d, 8);
  return w == 0;
}

// Writes operations into the caller's buffer while keeping the code shorter
// than the capacity; any write that would break that makes the whole code fail.
class CodeWriter {
 public:
  CodeWriter(uint8_t* out, int64_t capacity, bool highByteFirst)
      : out_(out), capacity_(capacity), highFirst_(highByteFirst) {}

  bool Fits(int64_t bytes) const { return length_ + bytes < capacity_; }
  int64_t Length() const { return length_; }

  bool Byte(uint8_t b) {
    if (!Fits(1)) return false;
    out_[length_++] = b;
    return true;
  }
  bool OpCount16(uint8_t op, uint32_t n) {
    if (!Fits(3)) return false;
    out_[length_++] = op;
    out_[length_++] = static_cast<uint8_t>(highFirst_ ? n >> 8 : n);
    out_[length_++] = static_cast<uint8_t>(highFirst_ ? n : n >> 8);
    return true;
  }
  bool OpBytes(uint8_t op, const uint8_t* bytes, size_t n) {
    if (!Fits(static_cast<int64_t>(n) + 1)) return false;
    out_[length_++] = op;
    std::memcpy(out_ + length_, bytes, n);
    length_ += static_cast<int64_t>(n);
    return true;
  }
  // A run of n equal bytes: 16-bit chunks while more than 255 remain, then
  // one short count for the rest.
  bool Run(uint8_t shortOp, uint8_t longOp, size_t n) {
    while (n > 255) {
      const uint32_t c = static_cast<uint32_t>(std::min<size_t>(n, 65535));
      if (!OpCount16(longOp, c)) return false;
      n -= c;
    }
    if (n > 0) {
      if (!Fits(2)) return false;
      out_[length_++] = shortOp;
      out_[length_++] = static_cast<uint8_t>(n);
    }
    return true;
  }

 private:
  uint8_t* out_;
  int64_t capacity_;
  int64_t length_ = 0;
  bool highFirst_;
};

// The sparse-or-literal step at p; returns the new position, or 0 with
// ok = false when the code does not fit.
size_t SparseOrLiteral(const uint8_t* d, size_t p, size_t t, CodeWriter& w, bool& ok) {
  uint8_t groups[6 * 9];  // up to 6 groups of a mask and 8 data bytes
  size_t groupLen = 0;    // bytes used in groups[] including the current group
  size_t maskAt = 0;      // index of the current group's mask in groups[]
  size_t k = 0, z = 0;
  size_t q = p;
  groups[0] = 0;
  groupLen = 1;
  while (q < t && k < 47) {
    const uint8_t b = d[q];
    if (b == 0 && q + 8 <= t && AllZero8(d + q)) break;
    if (b == 0xFF && q + 2 < t && d[q + 1] == 0xFF && d[q + 2] == 0xFF) break;
    if (b == 0) {
      ++z;
    } else {
      groups[maskAt] |= static_cast<uint8_t>(1u << (k & 7));
      groups[groupLen++] = b;
    }
    ++k;
    ++q;
    if ((k & 7) == 0) {
      if (groups[maskAt] == 0xFF) {
        // Eight non-zero bytes are cheaper as literals: give the group back.
        k -= 8;
        q -= 8;
        groupLen = maskAt;
        break;
      }
      maskAt = groupLen;
      groups[groupLen++] = 0;
    }
  }
  if (k > 2 && z > 1) {
    // Drop the trailing empty group that a completed group leaves open.
    if ((k & 7) == 0) groupLen = maskAt;
    if (!w.OpBytes(static_cast<uint8_t>(151 + k), groups, groupLen)) {
      ok = false;
      return 0;
    }
    return p + k;
  }
  // Literal run: stops before a zero that is not its first byte, before three
  // 0xFF bytes, or at the end; it always takes at least the first byte.
  size_t c = 1;
  while (p + c < t) {
    const uint8_t b = d[p + c];
    if (b == 0) break;
    if (b == 0xFF && p + c + 2 < t && d[p + c + 1] == 0xFF && d[p + c + 2] == 0xFF) break;
    ++c;
  }
  size_t done = 0;
  while (done < c) {
    const size_t chunk = std::min<size_t>(c - done, 47);
    if (!w.OpBytes(static_cast<uint8_t>(200 + chunk), d + p + done, chunk)) {
      ok = false;
      return 0;
    }
    done += chunk;
  }
  return p + c;
}

}  // namespace

void AllowMethod7Shuffle(bool allowed) {
  gShuffleAllowed.store(allowed, std::memory_order_relaxed);
}

int64_t Method7BandBytes(int64_t bitsPerLine, int64_t rows) {
  if (bitsPerLine < 0 || rows < 0) return -1;
  const int64_t words = (bitsPerLine + 31) / 32;
  if (words != 0 && rows > (INT_MAX / 4) / words) return -1;
  return rows * words * 4;
}

void DeltaRows(uint8_t* band, int64_t words, int64_t rows) {
  const size_t rowBytes = static_cast<size_t>(words) * 4;
  for (int64_t i = rows - 1; i >= 1; --i)
    XorInto(band + static_cast<size_t>(i) * rowBytes, band + static_cast<size_t>(i - 1) * rowBytes,
            rowBytes);
}

void UndoRowDelta(uint8_t* band, int64_t words, int64_t rows) {
  const size_t rowBytes = static_cast<size_t>(words) * 4;
  for (int64_t i = 1; i < rows; ++i)
    XorInto(band + static_cast<size_t>(i) * rowBytes, band + static_cast<size_t>(i - 1) * rowBytes,
            rowBytes);
}

int EncodeBandMethod7(uint8_t* band, int64_t bitsPerLine, int64_t rows, uint8_t* output,
                      int64_t capacity, bool highByteFirst) {
  const int64_t total = Method7BandBytes(bitsPerLine, rows);
  if (total < 0) return -1;
  const int64_t words = (bitsPerLine + 31) / 32;
  const size_t t = static_cast<size_t>(total);
  DeltaRows(band, words, rows);
  struct Restore {
    uint8_t* band;
    int64_t words, rows;
    ~Restore() { UndoRowDelta(band, words, rows); }
  } restore{band, words, rows};

  if (capacity <= 1) return -1;
  // A band that is zero throughout writes nothing at all.
  if (t == 0 || RunLength(band, 0, t, 0) == t) return 0;
  CodeWriter w(output, capacity, highByteFirst);
  if (!w.Byte(kMethod)) return -1;

  const uint8_t* d = band;
  size_t p = 0;
  bool ok = true;
  while (p < t) {
    const uint8_t b = d[p];
    if (b == 0) {
      const size_t n = RunLength(d, p, t, 0);
      if (n > 40 || p + n == t) {
        if (!w.Run(251, 252, n)) return -1;
        p += n;
        continue;
      }
      if (n >= 3) {
        const size_t q = p + n;
        size_t lits = 1;
        if (q + 1 < t && d[q + 1] != 0) {
          lits = 2;
          if (q + 2 < t && d[q + 2] != 0) lits = 3;
        }
        const uint8_t op = static_cast<uint8_t>((lits - 1) * 38 + (n - 3));
        if (!w.OpBytes(op, d + q, lits)) return -1;
        p = q + lits;
        continue;
      }
    } else if (b == 0xFF) {
      const size_t n = RunLength(d, p, t, 0xFF);
      if (n > 40 || p + n == t || n == 2) {
        if (!w.Run(253, 254, n)) return -1;
        p += n;
        continue;
      }
      if (n >= 3) {
        const uint8_t next = d[p + n];
        if (next != 0) {
          if (!w.OpBytes(static_cast<uint8_t>(n + 111), d + p + n, 1)) return -1;
          p += n + 1;
        } else {
          if (!w.Run(253, 254, n)) return -1;
          p += n;
        }
        continue;
      }
    }
    p = SparseOrLiteral(d, p, t, w, ok);
    if (!ok) return -1;
  }
  if (!w.Byte(kEnd)) return -1;
  if ((w.Length() & 1) && !w.Byte(kPad)) return -1;
  return static_cast<int>(w.Length());
}

int DecodeBandMethod7(uint8_t* destination, int64_t bitsPerLine, int64_t rows, const uint8_t* code,
                      int64_t codeLength, bool highByteFirst) {
  const int64_t total = Method7BandBytes(bitsPerLine, rows);
  if (total < 0 || codeLength < 1 || code[0] != kMethod) return -1;
  const size_t t = static_cast<size_t>(total);
  const size_t len = static_cast<size_t>(codeLength);
  uint8_t* out = destination;
  size_t o = 0;  // output position
  size_t i = 1;  // code position

  auto zeros = [&](size_t n) {
    if (n > t - o) return false;
    std::memset(out + o, 0, n);
    o += n;
    return true;
  };
  auto ones = [&](size_t n) {
    if (n > t - o) return false;
    std::memset(out + o, 0xFF, n);
    o += n;
    return true;
  };
  auto literal = [&](size_t n) {
    if (n > len - i || n > t - o) return false;
    std::memcpy(out + o, code + i, n);
    o += n;
    i += n;
    return true;
  };
  const ExpandGroups expand = GroupExpander();
  auto count16 = [&](size_t& n) {
    if (len - i < 2) return false;
    n = highByteFirst ? (size_t{code[i]} << 8 | code[i + 1]) : (size_t{code[i + 1]} << 8 | code[i]);
    i += 2;
    return true;
  };

  while (i < len) {
    const uint8_t op = code[i++];
    bool good = true;
    if (op <= 113) {
      good = zeros(op % 38 + 3u) && literal(op / 38 + 1u);
    } else if (op <= 151) {
      good = ones(op - 111u) && literal(1);
    } else if (op >= 154 && op <= 198) {
      const size_t k = op - 151u;
      size_t g = 0;
      // Whole groups without a branch per byte; the rest, and anything
      // near the end of the code or of the band, byte by byte.
      if (k >= 8 && t - o >= 8) {
        size_t used = 0;
        const size_t done = expand(out + o, code + i, len - i, std::min(k, t - o) / 8, &used);
        o += 8 * done;
        i += used;
        g = 8 * done;
      }
      for (; good && g < k; g += 8) {
        const size_t groupBytes = std::min<size_t>(8, k - g);
        if (i >= len || groupBytes > t - o) {
          good = false;
          break;
        }
        const unsigned mask = code[i++];
        if (mask >> groupBytes) {  // bits for bytes past the group
          good = false;
          break;
        }
        for (size_t j = 0; j < groupBytes; ++j) {
          if (mask & (1u << j)) {
            if (i >= len) {
              good = false;
              break;
            }
            out[o++] = code[i++];
          } else {
            out[o++] = 0;
          }
        }
      }
    } else if (op >= 201 && op <= 247) {
      good = literal(op - 200u);
    } else if (op == 251 || op == 253) {
      if (i >= len) return -1;
      const size_t n = code[i++];
      good = op == 251 ? zeros(n) : ones(n);
    } else if (op == 252 || op == 254) {
      size_t n = 0;
      good = count16(n) && (op == 252 ? zeros(n) : ones(n));
    } else if (op == kEnd) {
      if (i + 1 >= len) break;  // the end operation in one of the last two bytes
    } else {
      return -1;  // 152, 153, 199, 200, 248 to 250
    }
    if (!good) return -1;
  }
  UndoRowDelta(destination, (bitsPerLine + 31) / 32, rows);
  return static_cast<int>(o);
}

namespace {

// Produces n bytes of the code from state s into out, or passes over them
// when Write is false; false for invalid code (an operation the decoder
// refuses, or code that ends first). With Track, where each operation began
// and what it has produced are kept too.
template <bool Write, bool Track = false>
bool Advance(Method7Resume& state, const uint8_t* code, size_t len, bool highByteFirst,
             uint8_t* out, size_t n, ExpandGroups expand) {
  // The state in locals: the bytes written could alias it.
  size_t i = state.code, run = state.run, literal = state.literal, sparse = state.sparse;
  size_t group = state.group;
  unsigned mask = state.mask;
  uint8_t runValue = state.runValue;
  size_t opStart = state.opStart, intoOp = state.intoOp;
  const size_t asked = n;
  size_t opFrom = n;  // n when the operation under way began
  bool good = true;
  while (n > 0) {
    if (run > 0) {
      const size_t m = std::min(run, n);
      if constexpr (Write) {
        std::memset(out, runValue, m);
        out += m;
      }
      run -= m;
      n -= m;
      if (n == 0) break;
    }
    if (literal > 0) {
      const size_t m = std::min(literal, n);
      if (m > len - i) {
        good = false;
        break;
      }
      if constexpr (Write) {
        std::memcpy(out, code + i, m);
        out += m;
      }
      i += m;
      literal -= m;
      n -= m;
      continue;
    }
    if (sparse > 0) {
      if (group == 0) {
        // Whole groups: expanded, or passed over by their masks' bits.
        const size_t whole = std::min(sparse, n) / 8;
        if (whole > 0) {
          size_t done = 0;
          if constexpr (Write) {
            size_t used = 0;
            done = expand(out, code + i, len - i, whole, &used);
            out += 8 * done;
            i += used;
          } else {
            for (; done < whole && i < len; ++done) i += 1u + kGroups.count[code[i]];
            if (i > len) {
              good = false;
              break;
            }
          }
          sparse -= 8 * done;
          n -= 8 * done;
          if (done > 0) continue;
        }
        if (i >= len) {
          good = false;
          break;
        }
        group = std::min<size_t>(8, sparse);
        mask = code[i++];
        if (mask >> group) {  // bits for bytes past the group
          good = false;
          break;
        }
      }
      for (; group > 0 && n > 0; --group, --sparse, --n, mask >>= 1) {
        uint8_t b = 0;
        if (mask & 1u) {
          if (i >= len) return false;
          b = code[i++];
        }
        if constexpr (Write) *out++ = b;
      }
      continue;
    }
    if (i >= len) {
      good = false;
      break;
    }
    if constexpr (Track) {
      opStart = i;
      intoOp = 0;
      opFrom = n;
    }
    const uint8_t op = code[i++];
    if (op <= 113) {
      run = op % 38 + 3u;
      runValue = 0;
      literal = op / 38 + 1u;
    } else if (op <= 151) {
      run = op - 111u;
      runValue = 0xFF;
      literal = 1;
    } else if (op >= 154 && op <= 198) {
      sparse = op - 151u;
      group = 0;
    } else if (op >= 201 && op <= 247) {
      literal = op - 200u;
    } else if (op == 251 || op == 253) {
      if (i >= len) {
        good = false;
        break;
      }
      run = code[i++];
      runValue = op == 251 ? 0 : 0xFF;
    } else if (op == 252 || op == 254) {
      if (len - i < 2) {
        good = false;
        break;
      }
      run = highByteFirst ? (size_t{code[i]} << 8 | code[i + 1])
                          : (size_t{code[i + 1]} << 8 | code[i]);
      i += 2;
      runValue = op == 252 ? 0 : 0xFF;
    } else if (op != kEnd || i + 1 >= len) {
      // 152, 153, 199, 200, 248 to 250; or the end before the band's end.
      good = false;
      break;
    }
  }
  if constexpr (Track) {
    // Bytes produced since the operation began: in this call, and before
    // it when it began earlier.
    intoOp = opFrom == asked ? intoOp + (asked - n) : opFrom - n;
    state.opStart = static_cast<uint32_t>(opStart);
    state.intoOp = static_cast<uint32_t>(intoOp);
  }
  state.code = static_cast<uint32_t>(i);
  state.run = static_cast<uint16_t>(run);
  state.runValue = runValue;
  state.literal = static_cast<uint8_t>(literal);
  state.sparse = static_cast<uint8_t>(sparse);
  state.group = static_cast<uint8_t>(group);
  state.mask = static_cast<uint8_t>(mask);
  return good;
}

// What may follow the band's last byte for DecodeBandMethod7 to accept the
// code: runs of no bytes and end operations.
bool OnlyEmptyOperationsFrom(const uint8_t* code, size_t len, size_t i) {
  while (i < len) {
    const uint8_t op = code[i++];
    if (op == kEnd) {
      if (i + 1 >= len) return true;
    } else if (op == 251 || op == 253) {
      if (i >= len || code[i] != 0) return false;
      ++i;
    } else if (op == 252 || op == 254) {
      if (len - i < 2 || code[i] != 0 || code[i + 1] != 0) return false;
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IndexBandMethod7(Method7Index& index, int64_t bitsPerLine, int64_t rows, const uint8_t* code,
                      int64_t codeLength, bool highByteFirst, int64_t spanBytes) {
  const int64_t total = Method7BandBytes(bitsPerLine, rows);
  if (total <= 0 || spanBytes <= 0 || spanBytes % 8 != 0 || codeLength < 1 || code[0] != kMethod ||
      codeLength > INT_MAX)
    return false;
  const int64_t rowBytes = (bitsPerLine + 31) / 32 * 4;
  index.rowBytes = rowBytes;
  index.rows = rows;
  index.spanBytes = spanBytes;
  index.spans = (rowBytes + spanBytes - 1) / spanBytes;
  index.codeLength = codeLength;
  index.operation.clear();
  index.before.clear();
  index.operation.reserve(static_cast<size_t>(rows * index.spans));
  index.before.reserve(static_cast<size_t>(rows * index.spans));
  const size_t len = static_cast<size_t>(codeLength);
  const ExpandGroups expand = GroupExpander();
  Method7Resume s;
  for (int64_t r = 0; r < rows; ++r)
    for (int64_t span = 0; span < index.spans; ++span) {
      const bool between = s.run == 0 && s.literal == 0 && s.sparse == 0;
      if (!between && s.intoOp > UINT16_MAX) return false;
      index.operation.push_back(between ? s.code : s.opStart);
      index.before.push_back(static_cast<uint16_t>(between ? 0 : s.intoOp));
      const int64_t n = std::min(spanBytes, rowBytes - span * spanBytes);
      if (!Advance<false, true>(s, code, len, highByteFirst, nullptr, static_cast<size_t>(n),
                                expand))
        return false;
    }
  // The band ends with an operation, as the whole decoder requires.
  return s.run == 0 && s.literal == 0 && s.sparse == 0 &&
         OnlyEmptyOperationsFrom(code, len, s.code);
}

bool DecodeBandColumnsMethod7(uint8_t* destination, const Method7Index& index, int64_t firstByte,
                              int64_t endByte, const uint8_t* code, int64_t codeLength,
                              bool highByteFirst) {
  if (firstByte < 0 || endByte <= firstByte || endByte > index.rowBytes ||
      codeLength != index.codeLength || index.spanBytes <= 0 ||
      static_cast<int64_t>(index.operation.size()) != index.rows * index.spans ||
      index.before.size() != index.operation.size())
    return false;
  const size_t len = static_cast<size_t>(codeLength);
  const size_t width = static_cast<size_t>(endByte - firstByte);
  const int64_t span = firstByte / index.spanBytes;
  const size_t before = static_cast<size_t>(firstByte - span * index.spanBytes);
  const ExpandGroups expand = GroupExpander();
  uint8_t* out = destination;
  for (int64_t r = 0; r < index.rows; ++r, out += width) {
    const size_t point = static_cast<size_t>(r * index.spans + span);
    Method7Resume s;
    s.code = index.operation[point];
    if (!Advance<false>(s, code, len, highByteFirst, nullptr, index.before[point] + before,
                        expand) ||
        !Advance<true>(s, code, len, highByteFirst, out, width, expand))
      return false;
  }
  // The row transform runs down each column: the columns' own rows undo it.
  for (int64_t r = 1; r < index.rows; ++r)
    XorInto(destination + static_cast<size_t>(r) * width,
            destination + static_cast<size_t>(r - 1) * width, width);
  return true;
}
