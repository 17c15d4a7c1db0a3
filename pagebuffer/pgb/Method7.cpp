#include "pagebuffer/pgb/Method7.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cstring>

#include "foundation/Processor.h"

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

// Eight bytes of a sparse group: data byte by mask bit, zeros elsewhere.
// The data are read as eight bytes whatever the mask (the caller has them).
template <bool Shuffle>
inline void ExpandGroup(uint8_t* out, const uint8_t* data, unsigned mask);

template <>
inline void ExpandGroup<false>(uint8_t* out, const uint8_t* data, unsigned mask) {
  uint8_t bytes[16] = {};  // bytes 8 to 15 stay zero
  std::memcpy(bytes, data, 8);
  const uint8_t* from = kGroups.from[mask];
  for (size_t j = 0; j < 8; ++j) out[j] = bytes[from[j] & 15u];
}

// The data bytes of a group: the bits of its mask.
template <bool Shuffle>
inline unsigned MaskBits(unsigned mask);

template <>
inline unsigned MaskBits<false>(unsigned mask) {
  return kGroups.count[mask];
}

#ifdef PREPRESS_METHOD7_SHUFFLE
template <>
__attribute__((target("ssse3,popcnt"))) inline void ExpandGroup<true>(uint8_t* out,
                                                                      const uint8_t* data,
                                                                      unsigned mask) {
  const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(data));
  const __m128i from = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kGroups.from[mask]));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes, from));
}

template <>
__attribute__((target("ssse3,popcnt"))) inline unsigned MaskBits<true>(unsigned mask) {
  return static_cast<unsigned>(__builtin_popcount(mask));
}
#else
template <>
inline void ExpandGroup<true>(uint8_t* out, const uint8_t* data, unsigned mask) {
  ExpandGroup<false>(out, data, mask);
}

template <>
inline unsigned MaskBits<true>(unsigned mask) {
  return MaskBits<false>(mask);
}
#endif

inline uint64_t Load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Where a sparse operation's next mask lies depends on every mask before
// it: the walk along the groups is a chain through them, and the bound of a
// sparse operation's cost. The next mask is taken from the eight bytes after
// the current one, read beside the mask (and the data a group expands
// from), with a shift by the current mask's bits: no load of its own on the
// chain. A mask of eight bits (the encoder never writes one, but the code
// may hold it) has the next past those bytes: it is read from the code.
// `at` is the current mask's place and moves to the next's, `after` the
// eight bytes after the current mask; the caller has the next mask's byte.
template <bool Shuffle>
__attribute__((always_inline)) inline unsigned NextMask(const uint8_t*& at, unsigned mask,
                                                        uint64_t after) {
  const unsigned bits = MaskBits<Shuffle>(mask);
  at += 1u + bits;
  if constexpr (std::endian::native == std::endian::little) {
    if (__builtin_expect(bits < 8, 1)) return static_cast<uint8_t>(after >> (8 * bits));
  }
  return *at;
}

// Expands up to `groups` whole groups into out (eight bytes each), as long as
// nine code bytes remain from a group's mask: its data bytes are then inside
// the code whatever the mask. Returns the groups done; *used is the code
// bytes they took.
template <bool Shuffle>
__attribute__((always_inline)) inline size_t ExpandGroupsWith(uint8_t* out, const uint8_t* code,
                                                              size_t codeLeft, size_t groups,
                                                              size_t* used) {
  size_t g = 0;
  const uint8_t* at = code;
  const uint8_t* const end = code + codeLeft;
  if (groups > 0 && codeLeft >= 9) {
    unsigned mask = *at;
    for (;;) {
      const uint64_t after = Load64(at + 1);
      ExpandGroup<Shuffle>(out + 8 * g, at + 1, mask);
      if (++g == groups) {
        at += 1u + MaskBits<Shuffle>(mask);
        break;
      }
      // The next mask is read only when its group is expanded here.
      const unsigned bits = MaskBits<Shuffle>(mask);
      if (end - (at + 1 + bits) < 9) {
        at += 1u + bits;
        break;
      }
      mask = NextMask<Shuffle>(at, mask, after);
    }
  }
  *used = static_cast<size_t>(at - code);
  return g;
}

size_t ExpandGroupsByTable(uint8_t* out, const uint8_t* code, size_t codeLeft, size_t groups,
                           size_t* used) {
  return ExpandGroupsWith<false>(out, code, codeLeft, groups, used);
}

#ifdef PREPRESS_METHOD7_SHUFFLE
__attribute__((target("ssse3,popcnt"))) size_t ExpandGroupsByShuffle(uint8_t* out,
                                                                     const uint8_t* code,
                                                                     size_t codeLeft, size_t groups,
                                                                     size_t* used) {
  return ExpandGroupsWith<true>(out, code, codeLeft, groups, used);
}

bool HasShuffle() {
  return processor::HasByteShuffle() && processor::HasPopulationCount();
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

// What each opcode produces, for passing over operations with one look-up
// and for decoding them without a branch per byte. Fixed operations give
// their bytes (a run of `run` bytes of `value`, then the literal bytes up to
// `out`) and their code bytes; a sparse operation its `out` bytes, its code
// bytes following from its masks; runs with counts read them.
enum class OpKind : uint8_t {
  kRunThenLiterals,
  kLiterals,
  kSparse,
  kShortRun,
  kLongRun,
  kEnd,
  kBad
};

struct OpInfo {
  OpKind kind = OpKind::kBad;
  uint8_t value = 0;  // of the run
  uint8_t run = 0;
  uint8_t out = 0;   // bytes produced (fixed and sparse operations)
  uint8_t code = 0;  // code bytes with the opcode (fixed operations)
};

struct OpTable {
  OpInfo op[256];
};

constexpr OpTable MakeOpTable() {
  OpTable t{};
  for (unsigned op = 0; op < 256; ++op) {
    OpInfo& f = t.op[op];
    if (op <= 113) {
      f = {OpKind::kRunThenLiterals, 0, static_cast<uint8_t>(op % 38 + 3),
           static_cast<uint8_t>(op % 38 + 3 + op / 38 + 1), static_cast<uint8_t>(op / 38 + 2)};
    } else if (op <= 151) {
      f = {OpKind::kRunThenLiterals, 0xFF, static_cast<uint8_t>(op - 111),
           static_cast<uint8_t>(op - 110), 2};
    } else if (op >= 154 && op <= 198) {
      f = {OpKind::kSparse, 0, 0, static_cast<uint8_t>(op - 151), 0};
    } else if (op >= 201 && op <= 247) {
      f = {OpKind::kLiterals, 0, 0, static_cast<uint8_t>(op - 200), static_cast<uint8_t>(op - 199)};
    } else if (op == 251 || op == 253) {
      f = {OpKind::kShortRun, static_cast<uint8_t>(op == 251 ? 0 : 0xFF), 0, 0, 2};
    } else if (op == 252 || op == 254) {
      f = {OpKind::kLongRun, static_cast<uint8_t>(op == 252 ? 0 : 0xFF), 0, 0, 3};
    } else if (op == kEnd) {
      f = {OpKind::kEnd, 0, 0, 0, 1};
    }
  }
  return t;
}

constexpr OpTable kOps = MakeOpTable();

// What a decoded operation may write past its bytes, and read of the code
// past its own, in the loops without bounds: a run with its literals writes
// at most 88 bytes (its literals copied 48 bytes at a time after up to 40
// of the run), a sparse operation 48; they read at most 56 (a sparse
// operation's last mask lies at most 46 bytes after its opcode, and the
// eight bytes after it are read); runs are written 32 bytes at a time.
constexpr size_t kOpReach = 96;
constexpr size_t kRunStore = 32;

// The code bytes of the sparse operation at i producing k bytes, 0 when its
// masks or data lie beyond the code or a mask has bits for bytes past its
// group (the whole decoder refuses both). With kOpReach bytes of code from
// i, the masks are walked without a bound per group.
template <bool Shuffle>
__attribute__((always_inline)) inline size_t SparseCodeBytes(const uint8_t* code, size_t len,
                                                             size_t i, size_t k) {
  if (len - i >= kOpReach) {
    const uint8_t* at = code + i + 1;
    unsigned mask = *at;
    for (; k > 8; k -= 8) mask = NextMask<Shuffle>(at, mask, Load64(at + 1));
    if (mask >> k) return 0;
    return static_cast<size_t>(at - (code + i)) + 1u + MaskBits<Shuffle>(mask);
  }
  size_t at = i + 1;
  for (; k > 8; k -= 8) {
    if (at >= len) return 0;
    at += 1u + kGroups.count[code[at]];
  }
  if (at >= len || code[at] >> k) return 0;
  at += 1u + kGroups.count[code[at]];
  return at <= len ? at - i : 0;
}

// The bytes the operation at i produces (*n) and its code bytes (*c);
// false for code the whole decoder refuses there: an invalid opcode,
// operands beyond the code, and the end operation among the last two
// bytes (the band would end short). An end operation elsewhere produces
// nothing.
template <bool Shuffle>
__attribute__((always_inline)) inline bool OpExtent(const uint8_t* code, size_t len, size_t i,
                                                    bool highByteFirst, size_t* n, size_t* c) {
  const OpInfo& f = kOps.op[code[i]];
  switch (f.kind) {
    case OpKind::kRunThenLiterals:
    case OpKind::kLiterals:
      *n = f.out;
      *c = f.code;
      return f.code <= len - i;
    case OpKind::kSparse:
      *n = f.out;
      *c = SparseCodeBytes<Shuffle>(code, len, i, f.out);
      return *c != 0;
    case OpKind::kShortRun:
      if (len - i < 2) return false;
      *n = code[i + 1];
      *c = 2;
      return true;
    case OpKind::kLongRun:
      if (len - i < 3) return false;
      *n = highByteFirst ? (size_t{code[i + 1]} << 8 | code[i + 2])
                         : (size_t{code[i + 2]} << 8 | code[i + 1]);
      *c = 3;
      return true;
    case OpKind::kEnd:
      *n = 0;
      *c = 1;
      return i + 2 < len;
    case OpKind::kBad:
      break;
  }
  return false;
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

// Writes the bytes of the operation at i (already measured: n bytes, c
// code bytes) that fall inside the row's [0, width), the operation's first
// byte at o (o < width, below 0 for the operation a row starts inside).
// For the first and last operation of each row only; the code is read
// within its c bytes.
void ClippedOp(const uint8_t* code, size_t i, size_t n, uint8_t* out, int64_t o, int64_t width) {
  const int64_t from = std::max<int64_t>(o, 0);
  const int64_t to = std::min<int64_t>(o + static_cast<int64_t>(n), width);
  auto put = [&](int64_t at, const uint8_t* bytes, int64_t count) {  // count bytes at o + at
    const int64_t a = std::max(from, o + at), b = std::min(to, o + at + count);
    if (a < b) std::memcpy(out + a, bytes + (a - o - at), static_cast<size_t>(b - a));
  };
  auto fill = [&](int64_t at, uint8_t value, int64_t count) {
    const int64_t a = std::max(from, o + at), b = std::min(to, o + at + count);
    if (a < b) std::memset(out + a, value, static_cast<size_t>(b - a));
  };
  const OpInfo& f = kOps.op[code[i]];
  switch (f.kind) {
    case OpKind::kRunThenLiterals:
      fill(0, f.value, f.run);
      put(f.run, code + i + 1, f.out - f.run);
      return;
    case OpKind::kLiterals:
      put(0, code + i + 1, f.out);
      return;
    case OpKind::kShortRun:
    case OpKind::kLongRun:
      fill(0, f.value, static_cast<int64_t>(n));
      return;
    case OpKind::kSparse: {
      size_t at = i + 1;
      for (size_t g = 0; g < n; g += 8) {
        const size_t groupBytes = std::min<size_t>(8, n - g);
        unsigned mask = code[at++];
        uint8_t bytes[8];
        for (size_t j = 0; j < groupBytes; ++j, mask >>= 1) bytes[j] = mask & 1u ? code[at++] : 0;
        put(static_cast<int64_t>(g), bytes, static_cast<int64_t>(groupBytes));
      }
      return;
    }
    case OpKind::kEnd:
    case OpKind::kBad:
      return;
  }
}

// How far ahead the code of the rows to come is asked for, in rows, and
// at most how much of each row's code (the columns of a wide screen and
// what is passed over before them, in code that compresses little).
constexpr int64_t kRowsAhead = 2;
constexpr size_t kMostBytesAhead = 4096;

alignas(64) constexpr uint8_t kFill[2][64] = {
    {}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

// Decodes the operation at i into out whole (a run: its bytes up to
// `most`), with stores of fixed size that may write up to kOpReach bytes
// past the operation's start or `most`, whichever is further, and read
// kOpReach bytes of code: the caller has that room.
// Sets *n to the bytes it produces; answers its code bytes, 0 for invalid
// code.
template <bool Shuffle>
__attribute__((always_inline)) inline size_t WholeOp(uint8_t* out, const uint8_t* code, size_t len,
                                                     size_t i, bool highByteFirst, size_t most,
                                                     size_t* n) {
  const OpInfo& f = kOps.op[code[i]];
  if (f.kind <= OpKind::kLiterals) {
    // A run then literals, or literals alone (a run of none): one way for
    // both, where the kind of the next operation is hard to foretell.
    std::memcpy(out, kFill[f.value & 1u], 48);
    std::memcpy(out + f.run, code + i + 1, 48);
    *n = f.out;
    return f.code;
  }
  switch (f.kind) {
    case OpKind::kRunThenLiterals:
    case OpKind::kLiterals:
      break;
    case OpKind::kSparse: {
      const size_t k = f.out;
      const uint8_t* at = code + i + 1;
      unsigned mask = *at;
      for (size_t g = 0;; g += 8) {
        const uint64_t after = Load64(at + 1);
        ExpandGroup<Shuffle>(out + g, at + 1, mask);
        if (g + 8 >= k) {
          if (mask >> (k - g)) return 0;  // bits past the last group's bytes
          at += 1u + MaskBits<Shuffle>(mask);
          break;
        }
        mask = NextMask<Shuffle>(at, mask, after);
      }
      *n = k;
      return static_cast<size_t>(at - (code + i));
    }
    case OpKind::kShortRun:
    case OpKind::kLongRun: {
      size_t c = 0;
      if (!OpExtent<Shuffle>(code, len, i, highByteFirst, n, &c)) return 0;
      const size_t m = std::min(*n, most);
      const uint8_t* fill = kFill[f.value & 1u];
      if (m < kRunStore) {
        std::memcpy(out, fill, kRunStore);
      } else {
        for (size_t k = 0; k + kRunStore <= m; k += kRunStore)
          std::memcpy(out + k, fill, kRunStore);
        std::memcpy(out + m - kRunStore, fill, kRunStore);
      }
      return c;
    }
    case OpKind::kEnd:
      *n = 0;
      return 1;  // not among the last two bytes: the caller has more
    case OpKind::kBad:
      break;
  }
  return 0;
}

// Decodes bytes `first`..`first` + width of every row into rows of width
// bytes at destination, each row from its index point: the operations
// before the columns passed over by their sizes, the one the columns start
// inside cut to them, the rest decoded whole with stores of fixed size
// (what they write past the row is the next row's, decoded after it), and
// the row transform undone on the columns as each row ends. Near the end of
// the destination and of the code, operations are cut to the row exactly.
template <bool Shuffle>
__attribute__((always_inline)) inline bool DecodeColumnRows(
    uint8_t* destination, const Method7Index& index, int64_t firstByte, int64_t width,
    const uint8_t* code, size_t len, bool highByteFirst, Method7ColumnStarts* starts) {
  // The rows' starts recorded for these columns are taken, or these are
  // recorded (and valid only once every row is decoded).
  const bool recorded = starts && starts->firstByte == firstByte;
  Method7ColumnStarts* const record = starts && !recorded ? starts : nullptr;
  if (record) record->firstByte = -1;
  const int64_t span = firstByte / index.spanBytes;
  const size_t into = static_cast<size_t>(firstByte - span * index.spanBytes);
  const size_t w = static_cast<size_t>(width);
  const uint8_t* end = destination + static_cast<size_t>(index.rows) * w;
  // Where the code of row r's columns ends at the latest: the index point
  // after the span of their last byte, or the next row's first.
  const int64_t after = (firstByte + width - 1) / index.spanBytes + 1;
  const auto aheadEnd = [&](int64_t r) -> size_t {
    if (after < index.spans) return index.operation[static_cast<size_t>(after * index.rows + r)];
    return r + 1 < index.rows ? index.operation[static_cast<size_t>(r + 1)] : len;
  };
  // Each row's code lies in another part of the code: the part a row
  // ahead reads, from its index point to the point after its columns, is
  // asked for a cache line at each operation decoded (all at once, the
  // requests waited for each other, a fifth of the decoder's time), so
  // that rows do not wait for memory.
  size_t askAt = 0, askEnd = 0;
  const auto askNext = [&] {
    if (askAt < askEnd) {
      __builtin_prefetch(code + askAt);
      askAt += 64;
    }
  };
  uint8_t* row = destination;
  for (int64_t r = 0; r < index.rows; ++r, row += w) {
    const size_t point = static_cast<size_t>(span * index.rows + r);
    for (; askAt < askEnd; askAt += 64) __builtin_prefetch(code + askAt);
    if (r == 0) {
      for (int64_t k = 1; k < kRowsAhead && k < index.rows; ++k) {
        const size_t from = index.operation[point + static_cast<size_t>(k)];
        const size_t to = std::min(from + kMostBytesAhead, aheadEnd(k));
        for (size_t at = from & ~size_t{63}; at < to; at += 64) __builtin_prefetch(code + at);
      }
    }
    if (r + kRowsAhead < index.rows) {
      const size_t from = recorded ? starts->operation[static_cast<size_t>(r + kRowsAhead)]
                                   : index.operation[point + static_cast<size_t>(kRowsAhead)];
      askAt = from & ~size_t{63};
      askEnd = std::min(from + kMostBytesAhead, aheadEnd(r + kRowsAhead));
    }
    size_t i = recorded ? starts->operation[static_cast<size_t>(r)] : index.operation[point];
    size_t skip = recorded ? starts->before[static_cast<size_t>(r)] : index.before[point] + into;
    size_t n = 0, c = 0;
    // Whole operations before the columns: their sizes alone.
    for (;;) {
      askNext();
      if (i >= len || !OpExtent<Shuffle>(code, len, i, highByteFirst, &n, &c)) return false;
      if (n > skip) break;
      skip -= n;
      i += c;
    }
    if (record) {
      record->operation[static_cast<size_t>(r)] = static_cast<uint32_t>(i);
      record->before[static_cast<size_t>(r)] = static_cast<uint16_t>(skip);
    }
    size_t o = 0;
    if (skip > 0) {
      // The columns start inside this operation: its bytes from there (a
      // short one decoded whole beside the row, then copied).
      const OpKind kind = kOps.op[code[i]].kind;
      if (kind != OpKind::kShortRun && kind != OpKind::kLongRun && len - i >= kOpReach) {
        alignas(16) uint8_t whole[kOpReach];
        size_t m = 0;
        if (WholeOp<Shuffle>(whole, code, len, i, highByteFirst, n, &m) == 0) return false;
        std::memcpy(row, whole + skip, std::min(n - skip, w));
      } else {
        ClippedOp(code, i, n, row, -static_cast<int64_t>(skip), width);
      }
      o = n - skip;
      i += c;
    }
    // Whole operations while they and their stores stay inside the
    // destination and the code.
    const size_t room = static_cast<size_t>(end - row);
    const size_t fastEnd = room >= kOpReach + w ? w : room > kOpReach ? room - kOpReach : 0;
    while (o < fastEnd && len - i >= kOpReach) {
      askNext();
      c = WholeOp<Shuffle>(row + o, code, len, i, highByteFirst, w - o, &n);
      if (c == 0) return false;
      o += n;
      i += c;
    }
    while (o < w) {
      if (i >= len || !OpExtent<Shuffle>(code, len, i, highByteFirst, &n, &c)) return false;
      ClippedOp(code, i, n, row, static_cast<int64_t>(o), width);
      o += n;
      i += c;
    }
    if (r > 0) XorInto(row, row - w, w);
  }
  if (record) record->firstByte = firstByte;
  return true;
}

#ifdef PREPRESS_METHOD7_SHUFFLE
__attribute__((target("ssse3,popcnt"))) bool DecodeColumnRowsByShuffle(
    uint8_t* destination, const Method7Index& index, int64_t firstByte, int64_t width,
    const uint8_t* code, size_t len, bool highByteFirst, Method7ColumnStarts* starts) {
  return DecodeColumnRows<true>(destination, index, firstByte, width, code, len, highByteFirst,
                                starts);
}
#endif

// The index's points, operation by operation (the index sized and its
// geometry set): false for a code the whole decoder would not decode to
// exactly the band's bytes.
template <bool Shuffle>
__attribute__((always_inline)) inline bool IndexPoints(Method7Index& index, const uint8_t* code,
                                                       size_t len, size_t t, bool highByteFirst) {
  const size_t points = index.operation.size();
  const size_t rowBytes = static_cast<size_t>(index.rowBytes);
  const size_t spanBytes = static_cast<size_t>(index.spanBytes);
  // Every operation by its size; the points it holds take its position.
  size_t i = 1, pos = 0, k = 0;
  size_t next = 0;  // output position of point k
  // Points are met row by row and stored span by span: the rows of one
  // span, which a decoding of some columns reads, lie side by side.
  const size_t spans = static_cast<size_t>(index.spans), rowCount = static_cast<size_t>(index.rows);
  size_t r = 0, s = 0;
  auto advancePoint = [&] {
    ++k;
    if (++s == spans) {
      s = 0;
      ++r;
    }
    next = k < points ? r * rowBytes + s * spanBytes : t;
  };
  while (pos < t) {
    size_t n = 0, c = 0;
    if (i >= len || !OpExtent<Shuffle>(code, len, i, highByteFirst, &n, &c) || n > t - pos)
      return false;
    while (next < pos + n) {
      index.operation[s * rowCount + r] = static_cast<uint32_t>(i);
      index.before[s * rowCount + r] = static_cast<uint16_t>(next - pos);
      advancePoint();
    }
    pos += n;
    i += c;
  }
  // The band ends with an operation, as the whole decoder requires.
  return OnlyEmptyOperationsFrom(code, len, i);
}

#ifdef PREPRESS_METHOD7_SHUFFLE
__attribute__((target("ssse3,popcnt"))) bool IndexPointsByShuffle(Method7Index& index,
                                                                  const uint8_t* code, size_t len,
                                                                  size_t t, bool highByteFirst) {
  return IndexPoints<true>(index, code, len, t, highByteFirst);
}
#endif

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
  const size_t points = static_cast<size_t>(rows * index.spans);
  index.operation.assign(points, 0);
  index.before.assign(points, 0);
  const size_t len = static_cast<size_t>(codeLength);
  const size_t t = static_cast<size_t>(total);
#ifdef PREPRESS_METHOD7_SHUFFLE
  if (GroupExpander() == ExpandGroupsByShuffle)
    return IndexPointsByShuffle(index, code, len, t, highByteFirst);
#endif
  return IndexPoints<false>(index, code, len, t, highByteFirst);
}

bool DecodeBandColumnsMethod7(uint8_t* destination, const Method7Index& index, int64_t firstByte,
                              int64_t endByte, const uint8_t* code, int64_t codeLength,
                              bool highByteFirst, Method7ColumnStarts* starts) {
  if (starts && (starts->operation.size() != static_cast<size_t>(index.rows) ||
                 starts->before.size() != starts->operation.size()))
    starts = nullptr;
  if (firstByte < 0 || endByte <= firstByte || endByte > index.rowBytes ||
      codeLength != index.codeLength || index.spanBytes <= 0 ||
      static_cast<int64_t>(index.operation.size()) != index.rows * index.spans ||
      index.before.size() != index.operation.size())
    return false;
  const size_t len = static_cast<size_t>(codeLength);
  const int64_t width = endByte - firstByte;
#ifdef PREPRESS_METHOD7_SHUFFLE
  if (GroupExpander() == ExpandGroupsByShuffle)
    return DecodeColumnRowsByShuffle(destination, index, firstByte, width, code, len, highByteFirst,
                                     starts);
#endif
  return DecodeColumnRows<false>(destination, index, firstByte, width, code, len, highByteFirst,
                                 starts);
}
