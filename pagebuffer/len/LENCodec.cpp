/*
 * Turns one-bit rows into run-length codes and back. Encoding goes through a change list:
 * RowToChanges looks up the run lengths of 16-bit or 8-bit pieces in shared tables, and
 * EncodeLENRow writes the distances between changes as codes. Decoding needs no list and sets the
 * runs of ones straight in the row, with the same bit-filling helper that ChangesToRow uses to
 * draw a list. The tables are built on first use and only read afterwards; apart from them the
 * calls share no state.
 */
#include "pagebuffer/len/LENCodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

// Sets the pixels from `from` up to but not including `to`, pixel 0 being the top bit of word 0.
// `head` drops the bits before `from` and `tail` those after `to - 1`: 4 to 12 gives 0x0FFFFFFF &
// 0xFFF00000 = 0x0FF00000. An empty range has to return first, as the masks assume at least one
// pixel.
void SetBits(uint32_t* row, int32_t from, int32_t to) {
  if (from >= to) return;
  int32_t w = from / 32;
  const int32_t last = (to - 1) / 32;
  const uint32_t head = 0xFFFFFFFFu >> (from % 32);
  const uint32_t tail = 0xFFFFFFFFu << (31 - (to - 1) % 32);
  if (w == last) {
    row[w] |= head & tail;
    return;
  }
  row[w++] |= head;
  for (; w < last; ++w) row[w] = 0xFFFFFFFFu;
  row[last] |= tail;
}

struct RunTables {
  std::array<uint32_t, 256> byteRuns{};
  std::array<uint32_t, 65536> wordRuns{};
  std::array<uint32_t, 65536> swappedWordRuns{};
};

// Run lengths of the `bits` low bits of v, from the top bit down, in fields
// of `fieldBits` bits, lowest field first; 0 when more than `maxRuns` runs.
uint32_t RunsOf(uint32_t v, int bits, int fieldBits, int maxRuns) {
  // An entry of 0 can stand for too many runs because a real one has a length of at least 1 in its
  // lowest field. 0x3C in eight bits has runs of 2, 4 and 2 and gives 0x242.
  uint32_t entry = 0;
  int runs = 0;
  int length = 0;
  uint32_t current = (v >> (bits - 1)) & 1;
  for (int b = bits - 1; b >= 0; --b) {
    const uint32_t bit = (v >> b) & 1;
    if (bit != current) {
      if (runs == maxRuns) return 0;
      entry |= static_cast<uint32_t>(length) << (fieldBits * runs++);
      length = 0;
      current = bit;
    }
    ++length;
  }
  if (runs == maxRuns) return 0;
  return entry | static_cast<uint32_t>(length) << (fieldBits * runs);
}

const RunTables& Tables() {
  // Built once, thread-safe, on first use; 513 KiB, so on the heap.
  static const std::unique_ptr<const RunTables> tables = [] {
    auto t = std::make_unique<RunTables>();
    for (uint32_t v = 0; v < 256; ++v) t->byteRuns[v] = RunsOf(v, 8, 4, 8);
    // Six 5-bit fields take 30 of the entry's 32 bits, so a seventh run would not fit.
    for (uint32_t v = 0; v < 65536; ++v) t->wordRuns[v] = RunsOf(v, 16, 5, 6);
    for (uint32_t v = 0; v < 65536; ++v)
      t->swappedWordRuns[v] = t->wordRuns[((v & 0xFF) << 8) | (v >> 8)];
    return std::unique_ptr<const RunTables>(std::move(t));
  }();
  return *tables;
}

// The change list as it is built: the value of the run in progress and the
// position reached.
struct ChangeWriter {
  int32_t* list;
  int32_t n = 0;
  uint32_t value = 0;
  int32_t position = 0;

  // A piece whose first pixel has the value `first` and whose runs an
  // entry of `fieldBits`-bit fields gives.
  void Runs(uint32_t entry, int fieldBits, uint32_t first) {
    // When the piece starts with the value in progress, its first run just lengthens that run and
    // no change is recorded at the seam.
    if (first != value) {
      list[n++] = position;
      value = first;
    }
    const uint32_t mask = (1u << fieldBits) - 1;
    position += static_cast<int32_t>(entry & mask);
    // No stored length is 0, so an entry shifted down to 0 has no runs left.
    for (entry >>= fieldBits; entry != 0; entry >>= fieldBits) {
      list[n++] = position;
      value ^= 1;
      position += static_cast<int32_t>(entry & mask);
    }
  }
  void Byte(uint32_t b, const RunTables& t) {
    if (b == (value ? 0xFFu : 0u))
      position += 8;
    else
      Runs(t.byteRuns[b], 4, b >> 7);
  }
  // A 16-bit piece: `pixels` in pixel order (bit 15 first), `index` its
  // entry in `words` (the value itself, or its load in memory order).
  void Half(uint32_t pixels, uint32_t index, const std::array<uint32_t, 65536>& words,
            const RunTables& t) {
    if (pixels == (value ? 0xFFFFu : 0u)) {
      position += 16;
    } else if (const uint32_t entry = words[index]; entry != 0) {
      Runs(entry, 5, pixels >> 15);
    } else {
      Byte(pixels >> 8, t);
      Byte(pixels & 0xFF, t);
    }
  }
};

}  // namespace

void BuildRunTables() {
  Tables();
}

const std::array<uint32_t, 256>& ByteRunTable() {
  return Tables().byteRuns;
}

const std::array<uint32_t, 65536>& WordRunTable() {
  return Tables().wordRuns;
}

const std::array<uint32_t, 65536>& SwappedWordRunTable() {
  return Tables().swappedWordRuns;
}

int32_t RowToChanges(int32_t* list, const uint32_t* row, int32_t wordCount, int32_t width,
                     RowOrder order, RunStep step) {
  const RunTables& t = Tables();
  ChangeWriter out{list};
  // The row counts as starting with value 0, so a first pixel of 1 adds a second 0 to the list and
  // runs of ones always begin at an odd index.
  list[out.n++] = 0;
  const int32_t words = width <= 0 ? 0 : std::min(wordCount, (width + 31) / 32);
  const auto* bytes = reinterpret_cast<const uint8_t*>(row);
  for (int32_t w = 0; w < words; ++w) {
    const uint32_t word = row[w];
    if (word == (out.value ? 0xFFFFFFFFu : 0u)) {
      out.position += 32;
      continue;
    }
    const uint8_t* b = bytes + 4 * static_cast<size_t>(w);
    if (order == RowOrder::HostWords && step == RunStep::Bits16) {
      out.Half(word >> 16, word >> 16, t.wordRuns, t);
      out.Half(word & 0xFFFF, word & 0xFFFF, t.wordRuns, t);
    } else if (order == RowOrder::HostWords) {
      for (int shift = 24; shift >= 0; shift -= 8) out.Byte((word >> shift) & 0xFF, t);
    } else if (step == RunStep::Bits16) {
      // 16-bit loads in memory order: on a little-endian host their bytes
      // are exchanged, which the swapped table undoes.
      for (int h = 0; h < 2; ++h) {
        uint16_t load;
        std::memcpy(&load, b + 2 * h, 2);
        const uint32_t pixels = uint32_t{b[2 * h]} << 8 | b[2 * h + 1];
        if constexpr (std::endian::native == std::endian::little)
          out.Half(pixels, load, t.swappedWordRuns, t);
        else
          out.Half(pixels, load, t.wordRuns, t);
      }
    } else {
      for (int i = 0; i < 4; ++i) out.Byte(b[i], t);
    }
  }
  // Bits after the width in the last word can have added changes there. They are dropped, but the
  // leading 0 stays even for a width of 0.
  int32_t n = out.n;
  while (n > 1 && list[n - 1] >= width) --n;
  list[n++] = width;
  list[n++] = width;
  list[n++] = width;
  return n;
}

void ChangesToRow(const int32_t* list, uint32_t* row, int32_t width, RowOrder order) {
  std::memset(row, 0, static_cast<size_t>(width / 32) * 4);
  // Ones run from each odd entry to the even entry after it, hence the step of 2.
  for (int32_t i = 1; list[i] < width; i += 2) {
    const int32_t end = list[i + 1] < width ? list[i + 1] : width;
    SetBits(row, list[i], end);
    if (list[i + 1] >= width) break;
  }
  if (order == RowOrder::Bytes && std::endian::native == std::endian::little)
    for (int32_t w = 0; w < width / 32; ++w) row[w] = __builtin_bswap32(row[w]);
}

int64_t EncodeLENRow(uint8_t* out, int64_t capacity, const uint32_t* row, int32_t width,
                     int32_t* changeList, int32_t codeWidth) {
  if ((codeWidth != 8 && codeWidth != 16) || width <= 0) return 0;
  RowToChanges(changeList, row, (width + 31) / 32, width);
  if (changeList[1] >= width) return 0;
  const int32_t maxRun = codeWidth == 8 ? 127 : 32767;
  const uint32_t valueBit = codeWidth == 8 ? 0x80 : 0x8000;
  int64_t used = 0;
  auto put = [&](uint32_t code) {
    if (codeWidth == 8) {
      if (used + 1 > capacity) return false;
      out[used++] = static_cast<uint8_t>(code);
    } else {
      if (used + 2 > capacity) return false;
      out[used++] = static_cast<uint8_t>(code);
      out[used++] = static_cast<uint8_t>(code >> 8);
    }
    return true;
  };
  // Entry 0 is the row start. A second 0 means that the row starts with ones, and skipping it
  // avoids a run of length 0, whose code would be read as the end of the line.
  int32_t i = 1;
  uint32_t value = 0;
  if (changeList[1] == 0) {
    value = 1;
    i = 2;
  }
  int32_t previous = 0;
  for (;; ++i) {
    const int32_t next = changeList[i] < width ? changeList[i] : width;
    int64_t run = next - previous;
    const uint32_t top = value ? valueBit : 0;
    if (run > maxRun) {
      // The k full codes leave a rest of 1 to maxRun, never 0, since a length of 0 is no valid
      // run. With 8-bit codes a run of 300 gives k = (300 - 128) / 127 + 1 = 2 and a rest of 46,
      // while 254 gives k = 1 and a rest of 127.
      const int64_t k = (run - (maxRun + 1)) / maxRun + 1;
      for (int64_t j = 0; j < k; ++j)
        if (!put(top + static_cast<uint32_t>(maxRun))) return -1;
      run -= int64_t{maxRun} * k;
    }
    if (!put(top + static_cast<uint32_t>(run))) return -1;
    previous = next;
    value ^= 1;
    if (next >= width) break;
  }
  if (!put(0)) return -1;
  return used;
}

bool DecodeLENRow(const uint8_t* in, int64_t n, uint32_t* row, int32_t lineWidth,
                  int32_t codeWidth) {
  if ((codeWidth != 8 && codeWidth != 16) || lineWidth <= 0 || lineWidth % 32 != 0) return false;
  const int64_t step = codeWidth / 8;
  const uint32_t valueBit = codeWidth == 8 ? 0x80 : 0x8000;
  auto codeAt = [&](int64_t at) {
    return codeWidth == 8 ? in[at] : uint32_t{in[at]} | uint32_t{in[at + 1]} << 8;
  };
  // The runs go straight into the row: each run of value 1 is set when the
  // value changes back (or the line ends), so no list of changes is kept.
  std::memset(row, 0, static_cast<size_t>(lineWidth / 32) * 4);
  uint32_t value = 0;
  int64_t sum = 0;
  int64_t onesFrom = 0;
  int64_t at = 0;
  while (sum < lineWidth) {
    if (at + step > n) return false;
    const uint32_t code = codeAt(at);
    at += step;
    if (code == 0) {
      sum = lineWidth;
      break;
    }
    const uint32_t codeValue = (code & valueBit) ? 1 : 0;
    const uint32_t length = code & (valueBit - 1);
    if (length == 0) return false;
    // Neighbouring codes of the same value are parts of one split run, so ones are drawn only once
    // the value changes.
    if (codeValue != value) {
      if (value == 1) SetBits(row, static_cast<int32_t>(onesFrom), static_cast<int32_t>(sum));
      onesFrom = sum;
      value = codeValue;
    }
    sum += length;
  }
  // The last code may reach past the line; ending at lineWidth and not at sum keeps the drawing
  // inside the row.
  if (value == 1) SetBits(row, static_cast<int32_t>(onesFrom), lineWidth);
  const int64_t left = n - at;
  if (left == 0) return true;
  return left == step && codeAt(at) == 0;
}
