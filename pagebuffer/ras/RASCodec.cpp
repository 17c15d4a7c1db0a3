/*
 * Codes bands of rows into bytes and decodes them again, working from the words that differ
 * between neighbouring rows. EncodeRASBand gathers the changed words of a row into spans, counts
 * the runs in them, and emits run lengths or literal words through a ByteWriter. DecodeRASBand
 * walks the same bytes in order, leaves skipped words as copied from the row above, and hands the
 * bit streams to a BitReader. Both sides must agree on escape values, byte order and padding, so a
 * change to one needs its mirror in the other.
 */
#include "pagebuffer/ras/RASCodec.h"

#include <cstring>

namespace {

// Reads run lengths MSB first from a byte stream.
class BitReader {
 public:
  BitReader(const uint8_t* code, int64_t length, int64_t position)
      : code_(code), length_(length), byte_(position) {}
  // Fails as soon as a bit would come from beyond length_, so value may then hold only some of the
  // bits.
  bool Read(int32_t bits, uint32_t& value) {
    value = 0;
    for (int32_t i = 0; i < bits; ++i) {
      if (byte_ >= length_) return false;
      value = value << 1 | ((code_[byte_] >> (7 - bit_)) & 1);
      if (++bit_ == 8) {
        bit_ = 0;
        ++byte_;
      }
    }
    return true;
  }
  // Six bits hold a length up to 62; 63 is the escape, followed by a two-bit class s and a field
  // of 8 + 4 * s bits. A run of 300 comes as 63, s = 1 and a 12-bit 300, 20 bits in all.
  bool ReadLength(uint32_t& length) {
    if (!Read(6, length)) return false;
    if (length < 63) return true;
    uint32_t s;
    if (!Read(2, s)) return false;
    return Read(static_cast<int32_t>(8 + 4 * s), length);
  }
  // The byte after the stream, padded to a byte boundary.
  int64_t End() const { return bit_ == 0 ? byte_ : byte_ + 1; }

 private:
  const uint8_t* code_;
  int64_t length_;
  int64_t byte_;
  int32_t bit_ = 0;
};

// Sets pixels [from, to) of a row to `value`.
void FillPixels(uint32_t* row, int64_t from, int64_t to, bool value) {
  while (from < to) {
    const int64_t w = from / 32;
    const int32_t first = static_cast<int32_t>(from % 32);
    const int64_t span = to - from < 32 - first ? to - from : 32 - first;
    // A full word gets its own mask because shifting a 32-bit value by 32 is undefined. For pixels
    // 5 to 8, first is 5 and span is 4, so 0xF moves left by 23.
    const uint32_t mask = (span == 32 ? 0xFFFFFFFFu : ((1u << span) - 1) << (32 - first - span));
    if (value) {
      row[w] |= mask;
    } else {
      row[w] &= ~mask;
    }
    from += span;
  }
}

}  // namespace

uint8_t EWFCheckValue(const uint8_t* viewHeader) {
  uint8_t x = 0;
  // Byte 31 holds the stored check value and is left out.
  for (int i = 0; i < 31; ++i) x ^= viewHeader[i];
  return x;
}

bool DecodeRASBand(uint32_t* rows, int64_t rowBits, int64_t rowCount, const uint8_t* code,
                   int64_t codeLength) {
  if (rowBits <= 0 || rowCount <= 0 || codeLength < 0) return false;
  const int64_t words = (rowBits + 31) / 32;
  const int64_t pixels = words * 32;
  int64_t complete = 0;
  int64_t at = 0;
  uint32_t* row = rows;
  std::memset(row, 0, static_cast<size_t>(words) * 4);
  // Completes the current row and starts the next one as its copy.
  auto next = [&] {
    ++complete;
    // No copy is made after the last row, where it would land beyond the output.
    if (complete < rowCount) {
      std::memcpy(row + words, row, static_cast<size_t>(words) * 4);
      row += words;
    }
  };
  while (complete < rowCount) {
    if (at >= codeLength) return false;
    const uint8_t b = code[at];
    // This test must come before the sub-operations: 190 is 0xBE, which would otherwise read as a
    // short skip of 31 words with one pair of runs.
    if (b == kRASBandMarker) {
      std::memset(row, 0, static_cast<size_t>(words) * 4);
      ++at;
      continue;
    }
    if (b >= 0xC0) {
      const int64_t k = b - 0xC0;
      // Checked before any row is completed, because next() does not refuse surplus rows. 0xC2 has
      // k = 2 and needs three rows still open.
      if (complete + k >= rowCount) return false;
      ++at;
      for (int64_t j = 0; j <= k; ++j) next();
      continue;
    }
    // The row's sub-operations.
    int64_t word = 0;
    bool last = false;
    while (!last) {
      if (at >= codeLength) return false;
      const uint8_t h = code[at++];
      int64_t pairs = 0;
      bool literal = false;
      // The short form packs a skip and one or two pairs of runs into one byte and cannot end the
      // row, so another sub-operation has to follow. 0x87 skips 3 words and has 2 pairs.
      if ((h & 0xC0) == 0x80) {
        word += (h >> 1) & 31;
        pairs = (h & 1) ? 2 : 1;
      } else if ((h & 0xC0) == 0xC0) {
        return false;
      } else {
        if (h & 0x40) {
          if (at >= codeLength) return false;
          word += int64_t{h & 63} * 256 + code[at++];
        } else {
          word += h & 63;
        }
        if (at >= codeLength) return false;
        const uint8_t c = code[at++];
        literal = (c & 0x80) != 0;
        last = (c & 0x40) != 0;
        int64_t count = c & 63;
        // 63 is the escape for a 16-bit count, high byte first, of words in a literal and of pairs
        // otherwise.
        if (count == 63) {
          if (at + 2 > codeLength) return false;
          count = int64_t{code[at]} << 8 | code[at + 1];
          at += 2;
        }
        if (literal) {
          if (word + count > words || at + 4 * count > codeLength) return false;
          for (int64_t j = 0; j < count; ++j, at += 4)
            row[word + j] = uint32_t{code[at]} | uint32_t{code[at + 1]} << 8 |
                            uint32_t{code[at + 2]} << 16 | uint32_t{code[at + 3]} << 24;
          word += count;
          continue;
        }
        pairs = count;
      }
      if (word > words) return false;
      BitReader bits(code, codeLength, at);
      int64_t pixel = word * 32;
      // Even runs are zeros and odd runs are ones, so a span that begins with a one has a first
      // run of 0. Runs of 5 and 3 at word 0 set pixels 5 to 7.
      for (int64_t r = 0; r < 2 * pairs; ++r) {
        uint32_t length;
        if (!bits.ReadLength(length) || pixel + length > pixels) return false;
        FillPixels(row, pixel, pixel + length, (r & 1) != 0);
        pixel += length;
      }
      // The word holding the end of the last run is completed with zeros.
      const int64_t end = (pixel + 31) / 32;
      FillPixels(row, pixel, end * 32, false);
      if (end > word) word = end;
      at = bits.End();
    }
    next();
  }
  return at == codeLength;
}

namespace {

class ByteWriter {
 public:
  ByteWriter(uint8_t* out, int64_t capacity) : out_(out), capacity_(capacity) {}
  bool Put(uint32_t byte) {
    if (used_ >= capacity_) return false;
    out_[used_++] = static_cast<uint8_t>(byte);
    return true;
  }
  bool PutBits(uint32_t value, int32_t bits) {
    for (int32_t i = bits - 1; i >= 0; --i) {
      // A new zero byte is put only when its first bit is needed, so a stream ending on a byte
      // boundary adds no empty byte.
      if (bit_ == 0 && !Put(0)) return false;
      if ((value >> i) & 1) out_[used_ - 1] |= static_cast<uint8_t>(0x80u >> bit_);
      bit_ = (bit_ + 1) % 8;
    }
    return true;
  }
  // The longest length field is 20 bits: a longer run cannot be coded as
  // transitions, and the row is then sent as a literal instead.
  bool PutLength(uint32_t length) {
    if (length <= 62) return PutBits(length, 6);
    if (length >= (1u << 20)) return false;
    const int32_t s = length < 256 ? 0 : length < 4096 ? 1 : length < 65536 ? 2 : 3;
    return PutBits(63, 6) && PutBits(static_cast<uint32_t>(s), 2) && PutBits(length, 8 + 4 * s);
  }
  void EndBits() { bit_ = 0; }
  int64_t Used() const { return used_; }
  void Rewind(int64_t to) {
    used_ = to;
    bit_ = 0;
  }

 private:
  uint8_t* out_;
  int64_t capacity_;
  int64_t used_ = 0;
  int32_t bit_ = 0;
};

// A stretch of words coded by one sub-operation; runs is one more than the value changes along it,
// counted from a starting value of 0.
struct Span {
  int32_t first;
  int32_t count;
  int32_t runs;
};

// Number of value changes along a word's pixels, given the pixel before it.
int32_t Transitions(uint32_t word, uint32_t previousBit) {
  // Each pixel is compared with the one before it, the first with previousBit. 0x70000000 after a
  // 0 gives 0x70000000 ^ 0x38000000 = 0x48000000, two changes.
  return __builtin_popcount(word ^ ((word >> 1) | (previousBit << 31)));
}

// Skips from 64 up take two bytes, the first marked by 0x40: 300 becomes 0x41, 0x2C.
bool PutSkip(ByteWriter& out, int64_t skip) {
  if (skip < 64) return out.Put(static_cast<uint32_t>(skip));
  if (skip >= 64 * 256) return false;
  return out.Put(0x40 + static_cast<uint32_t>(skip / 256)) &&
         out.Put(static_cast<uint32_t>(skip % 256));
}

bool PutLiteral(ByteWriter& out, const uint32_t* row, int64_t skip, int64_t first, int64_t count,
                uint32_t flag) {
  if (!PutSkip(out, skip)) return false;
  if (count >= 63) {
    if (count > 0xFFFF || !out.Put(0xBF + flag) || !out.Put(static_cast<uint32_t>(count >> 8)) ||
        !out.Put(static_cast<uint32_t>(count & 0xFF)))
      return false;
  } else if (!out.Put(0x80 + flag + static_cast<uint32_t>(count))) {
    return false;
  }
  for (int64_t j = 0; j < count; ++j) {
    const uint32_t w = row[first + j];
    if (!out.Put(w) || !out.Put(w >> 8) || !out.Put(w >> 16) || !out.Put(w >> 24)) return false;
  }
  return true;
}

}  // namespace

int64_t EncodeRASBand(const uint32_t* rows, int64_t rowBits, int64_t rowCount, uint8_t* output,
                      int64_t capacity, uint8_t* workList) {
  if (rowBits <= 0 || rowCount <= 0) return -1;
  const int64_t words = (rowBits + 31) / 32;
  const int64_t rowBytes = (rowBits + 7) / 8;
  // The spans live in the caller's work list. They are at least two unchanged words apart, so a
  // row of n words has at most (n + 2) / 3 of them.
  Span* spans = reinterpret_cast<Span*>(workList);
  ByteWriter out(output, capacity);
  // One less than the number of unchanged rows not yet sent, or -1 for none. Ten such rows leave 9
  // here and become 0xC9.
  int64_t pending = -1;
  for (int64_t r = 0; r < rowCount; ++r) {
    const uint32_t* row = rows + r * words;
    const uint32_t* before = r > 0 ? row - words : nullptr;
    auto changed = [&](int64_t j) { return row[j] != (before ? before[j] : 0u); };
    int64_t spanCount = 0;
    for (int64_t j = 0; j < words;) {
      if (!changed(j)) {
        ++j;
        continue;
      }
      Span s{static_cast<int32_t>(j), 0, 1};
      int64_t k = j;
      while (k < words) {
        if (changed(k)) {
          ++k;
        } else if (k + 1 < words && changed(k + 1)) {
          k += 2;  // an unchanged word between two changed ones joins the span
        } else {
          break;
        }
      }
      s.count = static_cast<int32_t>(k - j);
      uint32_t previousBit = 0;
      int64_t runs = 1;
      for (int64_t w = j; w < k; ++w) {
        runs += Transitions(row[w], previousBit);
        previousBit = row[w] & 1;
      }
      s.runs = runs > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(runs);
      spans[spanCount++] = s;
      j = k;
    }
    if (spanCount == 0) {
      if (++pending == 63) {
        if (!out.Put(0xFF)) return -1;
        pending = -1;
      }
      continue;
    }
    if (pending >= 0) {
      if (!out.Put(0xC0 + static_cast<uint32_t>(pending))) return -1;
      pending = -1;
    }
    const int64_t rowStart = out.Used();
    bool ok = true;
    int64_t end = 0;
    for (int64_t i = 0; i < spanCount && ok; ++i) {
      const Span& s = spans[i];
      const bool lastSpan = i == spanCount - 1;
      const uint32_t flag = lastSpan ? 0x40 : 0;
      const int64_t skip = s.first - end;
      end = s.first + s.count;
      int64_t m = s.runs;
      // The single word 0x07000000 has runs of 5, 3 and 24; leaving out the last gives m = 2.
      const uint32_t lastWord = row[end - 1];
      // An odd run count ends in zeros: either code a last run of 0 or,
      // when those zeros lie inside the last word, leave them to the
      // decoder, which completes that word with zeros.
      if (m % 2) m += (lastWord == 0 || (lastWord & 1)) ? 1 : -1;
      // A short run costs 6 bits, so five per word come to 30 bits against the 32 of a literal
      // word.
      if (m > 5 * int64_t{s.count} || m > 8191) {
        ok = PutLiteral(out, row, skip, s.first, s.count, flag);
        continue;
      }
      // The skip stops at 30 because 31 with one pair would give 0xBE, the band marker. The last
      // span is kept out because this form has no end flag.
      if ((m == 2 || m == 4) && skip <= 30 && !lastSpan) {
        ok = out.Put(0x80 + 2 * static_cast<uint32_t>(skip) + static_cast<uint32_t>(m / 2 - 1));
      } else {
        ok = PutSkip(out, skip);
        if (ok && m / 2 >= 63) {
          ok = out.Put(0x3F + flag) && out.Put(static_cast<uint32_t>((m / 2) >> 8)) &&
               out.Put(static_cast<uint32_t>((m / 2) & 0xFF));
        } else if (ok) {
          ok = out.Put(flag + static_cast<uint32_t>(m / 2));
        }
      }
      // The run lengths along the span's pixels, starting with value 0.
      int64_t written = 0;
      int64_t pixel = int64_t{s.first} * 32;
      const int64_t spanEnd = end * 32;
      uint32_t value = 0;
      while (ok && written < m) {
        // Stays 0 once the span is used up, which codes the empty run of ones that closes an odd
        // count.
        int64_t run = 0;
        while (pixel < spanEnd) {
          const int64_t w = pixel / 32;
          const int32_t bit = static_cast<int32_t>(pixel % 32);
          // Inverting the word for value 1 lets one count of leading zeros measure both kinds of
          // run. The shift brings in zeros at the bottom, so the count is capped at the pixels
          // left in the word.
          uint32_t bits = (value ? ~row[w] : row[w]) << bit;
          // Leading pixels equal to `value` in the rest of this word.
          const int32_t same = bits == 0 ? 32 - bit : __builtin_clz(bits);
          const int32_t take = same < 32 - bit ? same : 32 - bit;
          run += take;
          pixel += take;
          if (take < 32 - bit) break;
        }
        ok = out.PutLength(static_cast<uint32_t>(run));
        ++written;
        value ^= 1;
      }
      out.EndBits();
    }
    // A row whose code is longer than the row itself is sent as one literal.
    if (ok && out.Used() - rowStart <= rowBytes + 10) continue;
    // This also takes back a row left half written by a skip or run too long to code.
    out.Rewind(rowStart);
    if (!PutLiteral(out, row, 0, 0, words, 0x40)) return -1;
  }
  // Unchanged rows at the end of the band are still pending here; without this byte the decoder
  // would run out of code before its last row.
  if (pending >= 0 && !out.Put(0xC0 + static_cast<uint32_t>(pending))) return -1;
  return out.Used();
}
