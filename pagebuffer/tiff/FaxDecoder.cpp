#include "pagebuffer/tiff/FaxDecoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

// The code tables are those of the group 3 and group 4 facsimile
// recommendations, spelled as their bits. They become look-up tables at
// compile time, indexed by the next 12 (white runs), 13 (black runs) or 7
// (two-dimensional modes) bits of the strip; a code that is a prefix of
// another, or two codes for one entry, stop the build.

namespace {

struct SCode {
  const char* bits;
  int16_t value;
};

// Run lengths 0 to 63 end a run; multiples of 64 precede an ending code.
constexpr SCode kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},
    {"1011", 4},         {"1100", 5},         {"1110", 6},         {"1111", 7},
    {"10011", 8},        {"10100", 9},        {"00111", 10},       {"01000", 11},
    {"001000", 12},      {"000011", 13},      {"110100", 14},      {"110101", 15},
    {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},
    {"0101000", 24},     {"0101011", 25},     {"0010011", 26},     {"0100100", 27},
    {"0011000", 28},     {"00000010", 29},    {"00000011", 30},    {"00011010", 31},
    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},    {"00010100", 35},
    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},
    {"00101101", 44},    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},
    {"00001011", 48},    {"01010010", 49},    {"01010011", 50},    {"01010100", 51},
    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},    {"01011000", 55},
    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},
    {"11011", 64},       {"10010", 128},      {"010111", 192},     {"0110111", 256},
    {"00110110", 320},   {"00110111", 384},   {"01100100", 448},   {"01100101", 512},
    {"01101000", 576},   {"01100111", 640},   {"011001100", 704},  {"011001101", 768},
    {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280},
    {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536},
    {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

constexpr SCode kBlackCodes[] = {
    {"0000110111", 0},
    {"010", 1},
    {"11", 2},
    {"10", 3},
    {"011", 4},
    {"0011", 5},
    {"0010", 6},
    {"00011", 7},
    {"000101", 8},
    {"000100", 9},
    {"0000100", 10},
    {"0000101", 11},
    {"0000111", 12},
    {"00000100", 13},
    {"00000111", 14},
    {"000011000", 15},
    {"0000010111", 16},
    {"0000011000", 17},
    {"0000001000", 18},
    {"00001100111", 19},
    {"00001101000", 20},
    {"00001101100", 21},
    {"00000110111", 22},
    {"00000101000", 23},
    {"00000010111", 24},
    {"00000011000", 25},
    {"000011001010", 26},
    {"000011001011", 27},
    {"000011001100", 28},
    {"000011001101", 29},
    {"000001101000", 30},
    {"000001101001", 31},
    {"000001101010", 32},
    {"000001101011", 33},
    {"000011010010", 34},
    {"000011010011", 35},
    {"000011010100", 36},
    {"000011010101", 37},
    {"000011010110", 38},
    {"000011010111", 39},
    {"000001101100", 40},
    {"000001101101", 41},
    {"000011011010", 42},
    {"000011011011", 43},
    {"000001010100", 44},
    {"000001010101", 45},
    {"000001010110", 46},
    {"000001010111", 47},
    {"000001100100", 48},
    {"000001100101", 49},
    {"000001010010", 50},
    {"000001010011", 51},
    {"000000100100", 52},
    {"000000110111", 53},
    {"000000111000", 54},
    {"000000100111", 55},
    {"000000101000", 56},
    {"000001011000", 57},
    {"000001011001", 58},
    {"000000101011", 59},
    {"000000101100", 60},
    {"000001011010", 61},
    {"000001100110", 62},
    {"000001100111", 63},
    {"0000001111", 64},
    {"000011001000", 128},
    {"000011001001", 192},
    {"000001011011", 256},
    {"000000110011", 320},
    {"000000110100", 384},
    {"000000110101", 448},
    {"0000001101100", 512},
    {"0000001101101", 576},
    {"0000001001010", 640},
    {"0000001001011", 704},
    {"0000001001100", 768},
    {"0000001001101", 832},
    {"0000001110010", 896},
    {"0000001110011", 960},
    {"0000001110100", 1024},
    {"0000001110101", 1088},
    {"0000001110110", 1152},
    {"0000001110111", 1216},
    {"0000001010010", 1280},
    {"0000001010011", 1344},
    {"0000001010100", 1408},
    {"0000001010101", 1472},
    {"0000001011010", 1536},
    {"0000001011011", 1600},
    {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up codes beyond 1728, the same for both colours.
constexpr SCode kLongMakeUpCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum class Mode : uint8_t { kInvalid, kPass, kHorizontal, kVertical, kExtension };

// Two-dimensional modes; a vertical mode's value is a1 - b1.
constexpr struct {
  const char* bits;
  Mode mode;
  int8_t delta;
} kModeCodes[] = {
    {"1", Mode::kVertical, 0},
    {"011", Mode::kVertical, 1},
    {"000011", Mode::kVertical, 2},
    {"0000011", Mode::kVertical, 3},
    {"010", Mode::kVertical, -1},
    {"000010", Mode::kVertical, -2},
    {"0000010", Mode::kVertical, -3},
    {"001", Mode::kHorizontal, 0},
    {"0001", Mode::kPass, 0},
    // Uncompressed mode and the other extensions, which are not read.
    {"0000001", Mode::kExtension, 0},
};

enum class RunKind : uint8_t { kInvalid, kEnd, kMakeUp };

struct SRunEntry {
  int16_t run;
  uint8_t length;
  RunKind kind;
};

struct SModeEntry {
  Mode mode;
  int8_t delta;
  uint8_t length;
  // Where b1 goes in the row above after a vertical code: the next change
  // (to the right) or the one before (to the left).
  int8_t step;
};

constexpr int32_t CodeLength(const char* bits) {
  int32_t n = 0;
  while (bits[n] != '\0') ++n;
  return n;
}

constexpr uint32_t CodeValue(const char* bits) {
  uint32_t v = 0;
  for (int32_t i = 0; bits[i] != '\0'; ++i) v = v << 1 | (bits[i] == '1' ? 1u : 0u);
  return v;
}

// Every entry whose index starts with the code's bits; a code that meets an
// entry already taken is not a prefix code and fails the build.
template <int32_t IndexBits, typename Entry, typename Table>
constexpr void Enter(Table& table, const char* bits, Entry entry) {
  const int32_t length = CodeLength(bits);
  if (length > IndexBits) throw "code longer than the table's index";
  const uint32_t first = CodeValue(bits) << (IndexBits - length);
  for (uint32_t i = 0; i < (1u << (IndexBits - length)); ++i) {
    if (table[first + i].length != 0) throw "codes overlap";
    table[first + i] = entry;
  }
}

template <int32_t IndexBits, size_t N>
constexpr std::array<SRunEntry, size_t{1} << IndexBits> RunTable(const SCode (&codes)[N]) {
  std::array<SRunEntry, size_t{1} << IndexBits> table{};
  for (const SCode& c : codes)
    Enter<IndexBits>(table, c.bits,
                     SRunEntry{c.value, static_cast<uint8_t>(CodeLength(c.bits)),
                               c.value < 64 ? RunKind::kEnd : RunKind::kMakeUp});
  for (const SCode& c : kLongMakeUpCodes)
    Enter<IndexBits>(
        table, c.bits,
        SRunEntry{c.value, static_cast<uint8_t>(CodeLength(c.bits)), RunKind::kMakeUp});
  return table;
}

constexpr std::array<SModeEntry, 128> ModeTable() {
  std::array<SModeEntry, 128> table{};
  for (const auto& c : kModeCodes)
    Enter<7>(table, c.bits,
             SModeEntry{c.mode, c.delta, static_cast<uint8_t>(CodeLength(c.bits)),
                        static_cast<int8_t>(c.delta < 0 ? -1 : 1)});
  return table;
}

constexpr uint64_t kMaxCodeBits = 13;
constexpr int32_t kWhiteIndexBits = 12;
constexpr int32_t kBlackIndexBits = 13;
constexpr auto kWhiteRuns = RunTable<kWhiteIndexBits>(kWhiteCodes);
constexpr auto kBlackRuns = RunTable<kBlackIndexBits>(kBlackCodes);
constexpr auto kModes = ModeTable();

// An end-of-line code is eleven 0 bits and a 1; no run or mode code starts
// with more than seven 0 bits.
constexpr int32_t kEndOfLineZeros = 11;

// A row's changes are at most one a pixel, but for runs of no pixels, which
// put two at one place: a row may hold twice as many as its width, and a
// few more. Its list holds three more (see SFaxRow).
constexpr size_t MaxRowChanges(int32_t width) {
  return 2 * static_cast<size_t>(width) + 64;
}

// The bits of each byte in the other order.
constexpr uint64_t ReverseBitsOfBytes(uint64_t v) {
  v = (v >> 1 & 0x5555555555555555u) | (v & 0x5555555555555555u) << 1;
  v = (v >> 2 & 0x3333333333333333u) | (v & 0x3333333333333333u) << 2;
  return (v >> 4 & 0x0F0F0F0F0F0F0F0Fu) | (v & 0x0F0F0F0F0F0F0F0Fu) << 4;
}

inline uint64_t BigEndian64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

inline void Use(SFaxState& s, int32_t n) {
  s.bits <<= n;
  s.count -= n;
}

inline int64_t BitPosition(const SFaxState& s) {
  return s.next * 8 - s.count;
}

inline void PutBigEndian64(uint8_t* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  std::memcpy(p, &v, 8);
}

// Writes a row of `bytes` bytes from its changes (`c`, closed by one at the
// width or past it at an even index), black from each change at an even
// index to the next, eight bytes at a time.
void DrawRow(uint8_t* row, int64_t bytes, const int32_t* c, int32_t width) {
  const int64_t words = bytes / 8;
  constexpr uint64_t kAll = ~uint64_t{0};
  uint64_t word = 0;  // the pixels of word `at`, the first one highest
  int64_t at = 0;
  for (size_t i = 0; c[i] < width; i += 2) {
    const int32_t from = c[i], to = c[i + 1];
    if (from >= to) continue;
    const int64_t first = from >> 6, last = (to - 1) >> 6;
    for (; at < first; ++at, word = 0) PutBigEndian64(row + 8 * at, word);
    const uint64_t head = kAll >> (from & 63);
    const uint64_t tail = kAll << (63 - ((to - 1) & 63));
    if (first == last) {
      word |= head & tail;
      continue;
    }
    PutBigEndian64(row + 8 * at++, word | head);
    for (; at < last; ++at) PutBigEndian64(row + 8 * at, kAll);
    word = tail;
  }
  for (; at < words; ++at, word = 0) PutBigEndian64(row + 8 * at, word);
  for (int64_t b = 8 * words; b < bytes; ++b, word <<= 8) row[b] = static_cast<uint8_t>(word >> 56);
}

// Numbers of a place in bytes of seven bits, the last byte of a number
// without its top bit.
void PutNumber(std::vector<uint8_t>& out, uint32_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<uint8_t>(n));
}

bool GetNumber(const std::vector<uint8_t>& in, size_t& at, int64_t& n) {
  n = 0;
  for (int32_t shift = 0;; shift += 7) {
    if (at >= in.size() || shift > 28) return false;
    const uint8_t b = in[at++];
    n |= int64_t{b & 0x7F} << shift;
    if ((b & 0x80) == 0) return true;
  }
}

// What a list holds past its row: the entries written and the runs of no
// pixels among them, from the last down.
void PutPast(std::vector<uint8_t>& out, const SFaxRow& row) {
  PutNumber(out, static_cast<uint32_t>(row.reach));
  PutNumber(out, static_cast<uint32_t>(row.empty.size()));
  for (const int32_t e : row.empty) PutNumber(out, static_cast<uint32_t>(e));
}

bool GetPast(const std::vector<uint8_t>& in, size_t& at, int64_t limit, SFaxRow& row) {
  int64_t reach = 0, count = 0;
  if (!GetNumber(in, at, reach) || reach > limit || !GetNumber(in, at, count) || count > reach)
    return false;
  row.reach = static_cast<int32_t>(reach);
  row.empty.clear();
  for (int64_t i = 0; i < count; ++i) {
    int64_t e = 0;
    if (!GetNumber(in, at, e) || e >= reach || (!row.empty.empty() && e >= row.empty.back()))
      return false;
    row.empty.push_back(static_cast<int32_t>(e));
  }
  return true;
}

}  // namespace

CFaxDecoder::CFaxDecoder(const SFaxFormat& format) : format_(format) {}

void CFaxDecoder::Load(SFaxState& s) const {
  if (s.size - s.next >= 8) {
    uint64_t v = BigEndian64(s.bytes + s.next);
    if (format_.leastSignificantFirst) v = ReverseBitsOfBytes(v);
    // Bits beyond the counted ones are the strip's next ones, loaded again
    // in the same places.
    s.bits |= v >> s.count;
    const int32_t bytes = (63 - s.count) >> 3;
    s.next += bytes;
    s.count += bytes * 8;
    return;
  }
  while (s.count < 56) {
    uint64_t b = s.next < s.size ? s.bytes[s.next] : 0;
    if (format_.leastSignificantFirst) b = ReverseBitsOfBytes(b) & 0xFF;
    s.bits |= b << (56 - s.count);
    ++s.next;
    s.count += 8;
  }
}

void CFaxDecoder::Start(SFaxState& s, const uint8_t* bytes, int64_t size) const {
  s.bytes = bytes;
  s.size = bytes ? std::max<int64_t>(size, 0) : 0;
  s.next = 0;
  s.bits = 0;
  s.count = 0;
  // The row above the first is white: one run to the width, then one of no
  // pixels, and nothing written past them yet (libtiff's arrays start
  // cleared).
  s.reference.changes.assign(4, format_.width);
  s.reference.runs = 1;
  s.reference.reach = 2;
  s.reference.empty.assign(1, 1);
  s.coding.changes.clear();
  s.coding.runs = 0;
  s.coding.reach = 0;
  s.coding.empty.clear();
}

bool CFaxDecoder::Resume(SFaxState& s, const uint8_t* bytes, int64_t size,
                         const SFaxPlace& place) const {
  Start(s, bytes, size);
  // A row's last code may end past the strip's end (0 bits there), by less
  // than the longest code.
  if (place.bit > static_cast<uint64_t>(s.size) * 8 + kMaxCodeBits) return false;
  if (format_.coding != FaxCoding::kGroup3OneD) {
    const int32_t width = format_.width;
    const auto limit = static_cast<int64_t>(MaxRowChanges(width));
    const std::vector<uint8_t>& in = place.reference;
    size_t at = 0;
    int64_t runs = 0, past = 0;
    if (!GetNumber(in, at, runs) || runs < 1 || runs > limit) return false;
    std::vector<int32_t> changes;
    changes.reserve(static_cast<size_t>(runs) + 3);
    int64_t end = 0;
    for (int64_t i = 0; i < runs; ++i) {
      int64_t d = 0;
      if (!GetNumber(in, at, d) || (end += d) > width) return false;
      changes.push_back(static_cast<int32_t>(end));
    }
    if (end != width || !GetNumber(in, at, past) || past > 1) return false;
    changes.push_back(width);
    changes.push_back(width + static_cast<int32_t>(past));
    changes.push_back(width);
    s.reference.changes = std::move(changes);
    s.reference.runs = static_cast<int32_t>(runs);
    if (!GetPast(in, at, limit + 2, s.reference) || s.reference.reach <= runs ||
        !GetPast(in, at, limit + 2, s.coding) || at != in.size())
      return false;
  }
  s.next = static_cast<int64_t>(place.bit / 8);
  Load(s);
  Use(s, static_cast<int32_t>(place.bit % 8));
  return true;
}

uint64_t CFaxDecoder::BitsUsed(const SFaxState& s) const {
  return static_cast<uint64_t>(std::max<int64_t>(BitPosition(s), 0));
}

SFaxPlace CFaxDecoder::Place(const SFaxState& s) const {
  SFaxPlace place;
  place.bit = BitsUsed(s);
  // Rows coded on their own need nothing of the row above.
  if (format_.coding != FaxCoding::kGroup3OneD) {
    const SFaxRow& r = s.reference;
    PutNumber(place.reference, static_cast<uint32_t>(r.runs));
    int32_t at = 0;
    for (int32_t i = 0; i < r.runs; ++i) {
      PutNumber(place.reference, static_cast<uint32_t>(r.changes[static_cast<size_t>(i)] - at));
      at = r.changes[static_cast<size_t>(i)];
    }
    place.reference.push_back(r.changes[static_cast<size_t>(r.runs) + 1] > format_.width ? 1 : 0);
    PutPast(place.reference, r);
    PutPast(place.reference, s.coding);
  }
  return place;
}

bool CFaxDecoder::FindEndOfLine(SFaxState& s) const {
  const int64_t end = s.size * 8;
  // Bits before the code that are not its fill (a row cut short, codes
  // that are no row's) are passed over up to the first eleven 0 bits: the
  // window's last 1 and everything before it cannot start the code.
  for (;;) {
    if (s.count < 16) Load(s);
    if (BitPosition(s) + kEndOfLineZeros > end) return false;
    const auto window = static_cast<uint32_t>(s.bits >> (64 - kEndOfLineZeros));
    if (window == 0) break;
    Use(s, kEndOfLineZeros - std::countr_zero(window));
  }
  // Fill bits may put any number of 0 bits before the code's 1.
  for (;;) {
    if (s.count < 16) Load(s);
    if (BitPosition(s) >= end) return false;
    if (s.bits >> 63 != 0) break;
    Use(s, std::min(std::countl_zero(s.bits), s.count));
  }
  Use(s, 1);
  return true;
}

bool CFaxDecoder::DecodeRow(SFaxState& s, uint8_t* row) const {
  const int32_t width = format_.width;
  if (width <= 0 || !s.bytes || s.reference.runs < 1 ||
      s.reference.changes.size() < static_cast<size_t>(s.reference.runs) + 3)
    return false;
  bool twoD = format_.coding == FaxCoding::kGroup4;
  if (format_.coding != FaxCoding::kGroup4) {
    if (!FindEndOfLine(s)) return false;
    if (format_.coding == FaxCoding::kGroup3TwoD) {
      // Each row's end-of-line code is followed by 1 for a row coded on its
      // own, 0 for one coded against the row above.
      if (s.count < 16) Load(s);
      twoD = s.bits >> 63 == 0;
      Use(s, 1);
    }
  }
  // Bits past the strip's end read as 0 bits: a code that starts within the
  // strip may end past it, as libtiff reads it; one that starts past it is
  // all 0 bits, which no code is.
  if (!(twoD ? DecodeTwoDRow(s) : DecodeOneDRow(s))) return false;
  if (format_.coding != FaxCoding::kGroup3OneD) KeepWhatLiesPast(s.coding, s.emptyRuns);
  std::swap(s.reference, s.coding);
  if (row) DrawRow(row, RowBytes(), s.reference.changes.data(), width);
  return true;
}

void CFaxDecoder::KeepWhatLiesPast(SFaxRow& r, const std::vector<int32_t>& emptyRuns) const {
  // The row wrote its runs and the closing one over entries 0 to n of its
  // array; of what earlier rows left, entry n + 1 decides.
  const int32_t n = r.runs;
  while (!r.empty.empty() && r.empty.back() <= n) r.empty.pop_back();
  r.reach = std::max(r.reach, n + 1);
  const bool nothingPast = n + 1 == r.reach || (!r.empty.empty() && r.empty.back() == n + 1);
  r.changes[static_cast<size_t>(n) + 1] = format_.width + (nothingPast ? 0 : 1);
  r.empty.push_back(n);
  r.empty.insert(r.empty.end(), emptyRuns.rbegin(), emptyRuns.rend());
}

namespace {

// The changes of a row being decoded, in order, in its list (SFaxRow), and
// the indices of its runs of no pixels. A row of more changes than
// MaxRowChanges (codes that stand still, one after the other) fails.
class CChanges {
 public:
  CChanges(SFaxRow& row, std::vector<int32_t>& emptyRuns, int32_t width)
      : row_(row), v_(row.changes), empty_(emptyRuns), limit_(MaxRowChanges(width)) {
    if (v_.size() < 64) v_.resize(64);
    data_ = v_.data();
    capacity_ = v_.size() - 3;
    empty_.clear();
  }
  size_t Count() const { return n_; }
  bool Add(int32_t at) {
    if (n_ == capacity_ && !Grow()) return false;
    data_[n_++] = at;
    return true;
  }
  // Adds a change that may end a run of no pixels.
  bool AddMaybeEmpty(int32_t at) {
    if (at == (n_ != 0 ? data_[n_ - 1] : 0)) empty_.push_back(static_cast<int32_t>(n_));
    return Add(at);
  }
  void DropLast(size_t count) {
    n_ -= count;
    while (!empty_.empty() && static_cast<size_t>(empty_.back()) >= n_) empty_.pop_back();
  }
  // Ends the row's last run at the width, where pass mode took the row
  // there, then closes the list with the width three times; the vector
  // keeps its size, so that the next row using it seldom has to grow it.
  bool Close(int32_t width) {
    if ((n_ == 0 || data_[n_ - 1] < width) && !Add(width)) return false;
    data_[n_] = data_[n_ + 1] = data_[n_ + 2] = width;
    row_.runs = static_cast<int32_t>(n_);
    return true;
  }

 private:
  bool Grow() {
    if (capacity_ >= limit_) return false;
    v_.resize(std::min(v_.size() * 2, limit_ + 3));
    data_ = v_.data();
    capacity_ = v_.size() - 3;
    return true;
  }
  SFaxRow& row_;
  std::vector<int32_t>& v_;
  std::vector<int32_t>& empty_;
  size_t limit_;
  int32_t* data_;
  size_t capacity_;
  size_t n_ = 0;
};

}  // namespace

template <bool kBlack>
bool CFaxDecoder::ReadRun(SFaxState& s, int32_t limit, int32_t& run) const {
  for (;;) {
    if (s.count < 16) Load(s);
    const SRunEntry e = kBlack ? kBlackRuns[s.bits >> (64 - kBlackIndexBits)]
                               : kWhiteRuns[s.bits >> (64 - kWhiteIndexBits)];
    if (e.kind == RunKind::kInvalid) return false;
    Use(s, e.length);
    run += e.run;
    if (run > limit) return false;
    if (e.kind == RunKind::kEnd) return true;
  }
}

bool CFaxDecoder::DecodeOneDRow(SFaxState& s) const {
  const int32_t width = format_.width;
  CChanges changes(s.coding, s.emptyRuns, width);
  int32_t at = 0;
  // Reads a run and adds its end; 1 where the run ends the row, -1 where it
  // does not decode. Make-up codes that bring the row to its width may end
  // it without their ending code where the next row's end-of-line code
  // follows, as libtiff reads them.
  auto next = [&](bool black, int32_t& run) {
    run = 0;
    if (!(black ? ReadRun<true>(s, width - at, run) : ReadRun<false>(s, width - at, run)))
      return at + run == width && s.bits >> (64 - kEndOfLineZeros) == 0 ? 1 : -1;
    at += run;
    if (!(run != 0 ? changes.Add(at) : changes.AddMaybeEmpty(at))) return -1;
    return at == width ? 1 : 0;
  };
  for (;;) {
    int32_t white = 0, black = 0;
    if (const int end = next(false, white); end != 0) {
      if (end < 0) return false;
      break;
    }
    if (const int end = next(true, black); end != 0) {
      if (end < 0) return false;
      break;
    }
    // A white and a black run of no pixels, one after the other, change
    // nothing: libtiff leaves both out of the row, and b1 of the next row
    // is sought without them.
    if (white == 0 && black == 0) changes.DropLast(2);
  }
  return changes.Close(width);
}

bool CFaxDecoder::DecodeTwoDRow(SFaxState& s) const {
  const int32_t width = format_.width;
  const int32_t* reference = s.reference.changes.data();
  CChanges changes(s.coding, s.emptyRuns, width);
  // a0: where the coding stands; j: b1's index in the row above, the first
  // change past a0 to the colour opposite a0's (at an even index to black).
  // b1 is sought past `past`, a0 once the row has coded a run: before that
  // b1 is the row above's first change, then the change after each pass
  // code's b2, even where it is b2's place (a run of no pixels in the row
  // above), as libtiff takes it, and the row's pixels follow.
  int32_t a0 = 0;
  int32_t past = -1;
  std::ptrdiff_t j = 0;
  do {
    if (s.count < 16) Load(s);
    while (reference[j] <= past) j += 2;
    // V0, the commonest code, on its own: b1 lies at or past a0, and at
    // most at the width.
    if (static_cast<int64_t>(s.bits) < 0) {
      Use(s, 1);
      const int32_t a1 = reference[j];
      if (!(a1 != a0 ? changes.Add(a1) : changes.AddMaybeEmpty(a1))) return false;
      a0 = past = a1;
      ++j;
      continue;
    }
    const SModeEntry m = kModes[s.bits >> 57];
    Use(s, m.length);
    switch (m.mode) {
      case Mode::kVertical: {
        const int32_t a1 = reference[j] + m.delta;
        if (a1 <= a0) {
          if (a1 < a0 || !changes.AddMaybeEmpty(a1)) return false;
        } else if (a1 > width || !changes.Add(a1)) {
          return false;
        }
        a0 = past = a1;
        // VL at the row above's first change leaves libtiff's b1 at 0, before
        // that change: the next code seeks b1 from the second.
        j += m.step;
        if (j < 0) j = 1;
        break;
      }
      case Mode::kPass:
        // Past the row above's last change it ends the row in a0's colour,
        // or runs past the width (SFaxRow).
        a0 = reference[j + 1];
        if (past >= 0) past = a0;
        j += 2;
        break;
      case Mode::kHorizontal: {
        int32_t first = 0, second = 0;
        const bool read = (changes.Count() & 1) != 0
                              ? ReadRun<true>(s, width - a0, first) &&
                                    ReadRun<false>(s, width - a0 - first, second)
                              : ReadRun<false>(s, width - a0, first) &&
                                    ReadRun<true>(s, width - a0 - first, second);
        if (!read) return false;
        if (first != 0 && second != 0
                ? !changes.Add(a0 + first) || !changes.Add(a0 + first + second)
                : !changes.AddMaybeEmpty(a0 + first) || !changes.AddMaybeEmpty(a0 + first + second))
          return false;
        a0 = past = a0 + first + second;
        break;
      }
      default:
        return false;
    }
  } while (a0 < width);
  return a0 == width && changes.Close(width);
}
