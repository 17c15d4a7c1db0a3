#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "pagebuffer/pgb/Method7.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Hex(const std::string& text) {
  Bytes out;
  std::istringstream in(text);
  std::string tok;
  while (in >> tok) out.push_back(static_cast<uint8_t>(std::stoul(tok, nullptr, 16)));
  return out;
}

std::string ToHex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X ", v);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

struct Case {
  const char* name;
  Bytes band;
  int64_t bitsPerLine;
  int64_t rows;
  bool highFirst;
  const char* code;  // expected code, or "" for an all-zero band
};

Bytes Repeat(uint8_t v, size_t n) {
  return Bytes(n, v);
}
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Encodes with plenty of room and checks that decoding gives the band back.
TEST(Method7, CodesTheDocumentedExamplesByteForByte) {
  const std::vector<Case> cases = {
      {"zero run then byte", Hex("00 00 00 00 00 05 00 00"), 64, 1, false, "07 02 05 FB 02 FF"},
      {"all zero", Repeat(0, 8), 64, 1, false, ""},
      {"ff run then byte", Hex("FF FF FF FF FF 09 00 00"), 64, 1, false, "07 74 09 FB 02 FF"},
      {"ff run then zeros", Hex("FF FF FF FF 00 00 00 00"), 64, 1, false, "07 FD 04 FB 04 FF"},
      {"two ff then zeros", Hex("FF FF 00 00 00 00 00 00"), 64, 1, false, "07 FD 02 FB 06 FF"},
      {"literal run", Hex("01 02 03 04 05 06 07 08"), 64, 1, false,
       "07 D0 01 02 03 04 05 06 07 08 FF A3"},
      {"sparse group", Hex("00 07 00 00 09 00 00 01"), 64, 1, false, "07 9F 92 07 09 01 FF A3"},
      {"one byte then zeros", Hex("01 00 00 00 00 00 00 00"), 64, 1, false, "07 9F 01 01 FF A3"},
      {"repeated row", Repeat(0xAA, 16), 64, 2, false, "07 D0 AA AA AA AA AA AA AA AA FB 08 FF A3"},
      {"short zero run at end", Cat(Hex("05"), Repeat(0, 11)), 96, 1, false, "07 C9 05 FB 0B FF"},
      {"fifteen zeros then byte", Cat(Repeat(0, 15), Hex("11")), 128, 1, false, "07 0C 11 FF"},
      {"long zero run, low first", Cat(Repeat(0, 300), Hex("01 02 03 04")), 2432, 1, false,
       "07 FC 2C 01 CC 01 02 03 04 FF"},
      {"long zero run, high first", Cat(Repeat(0, 300), Hex("01 02 03 04")), 2432, 1, true,
       "07 FC 01 2C CC 01 02 03 04 FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes band = c.band;
    Bytes out(1024, 0xEE);
    const int n =
        EncodeBandMethod7(band.data(), c.bitsPerLine, c.rows, out.data(), 1 << 20, c.highFirst);
    EXPECT_EQ(band, c.band) << "band not restored";
    const Bytes expected = Hex(c.code);
    if (expected.empty()) {
      EXPECT_EQ(n, 0);
      EXPECT_EQ(out[0], 0xEE) << "nothing is written for an all-zero band";
      continue;
    }
    ASSERT_GT(n, 0);
    EXPECT_EQ(ToHex(Bytes(out.begin(), out.begin() + n)), ToHex(expected));

    Bytes back(c.band.size(), 0x55);
    EXPECT_EQ(DecodeBandMethod7(back.data(), c.bitsPerLine, c.rows, expected.data(),
                                static_cast<int64_t>(expected.size()), c.highFirst),
              static_cast<int>(c.band.size()));
    EXPECT_EQ(back, c.band);
  }
}

TEST(Method7, CapacityIsAStrictUpperBound) {
  const Bytes ones = Repeat(1, 8);
  Bytes band = ones, out(64);
  EXPECT_EQ(EncodeBandMethod7(band.data(), 64, 1, out.data(), 12, false), -1);
  EXPECT_EQ(band, ones);
  EXPECT_EQ(EncodeBandMethod7(band.data(), 64, 1, out.data(), 13, false), 12);
  EXPECT_EQ(EncodeBandMethod7(band.data(), 64, 1, out.data(), 1, false), -1);
}

TEST(Method7, DecoderRefusesInvalidCode) {
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"operand missing", Hex("07 02")},
      {"literal byte missing", Hex("07 C9")},
      {"opcode 152", Hex("07 98 00 FF")},
      {"other opcodes", Hex("07 99 FF A3")},
      {"first byte not 7", Hex("06 02 05 FB 02 FF")},
      {"output past the band", Hex("07 FB 09 FF")},
      {"long run past the band", Hex("07 FC FF FF FF A3")},
      {"mask bit past a short group", Hex("07 9A 08 01 FF A3")},
      {"sparse data missing", Hex("07 9F FF")},
  };
  for (const auto& [name, code] : bad) {
    SCOPED_TRACE(name);
    Bytes dest(8, 0);
    EXPECT_EQ(DecodeBandMethod7(dest.data(), 64, 1, code.data(), static_cast<int64_t>(code.size()),
                                false),
              -1);
  }
  // An end operation that is not among the last two bytes produces nothing.
  const Bytes code = Hex("07 FF 02 05 FB 02 FF");
  Bytes dest(8, 0x77);
  EXPECT_EQ(DecodeBandMethod7(dest.data(), 64, 1, code.data(), 7, false), 8);
  EXPECT_EQ(dest, Hex("00 00 00 00 00 05 00 00"));
}

// Random halftone-like and contone-like bands round-trip through the codec.
TEST(Method7, RandomBandsRoundTrip) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 200; ++trial) {
    const int64_t bits = 32 * (1 + static_cast<int64_t>(rng() % 40));
    const int64_t rows = 1 + rng() % 12;
    const size_t t = static_cast<size_t>(bits / 8 * rows);
    Bytes band(t);
    const int style = trial % 4;
    for (size_t i = 0; i < t; ++i) {
      const unsigned r = rng();
      switch (style) {
        case 0:
          band[i] = static_cast<uint8_t>(r);
          break;
        case 1:
          band[i] = (r % 5 == 0) ? static_cast<uint8_t>(r >> 8) : 0;
          break;
        case 2:
          band[i] = (r % 3 == 0) ? 0xFF : (r % 3 == 1 ? 0 : static_cast<uint8_t>(r >> 8));
          break;
        default:
          band[i] = (i / 37) % 2 ? 0xFF : static_cast<uint8_t>((i / 11) & 1 ? 0 : r);
          break;
      }
    }
    if (rows > 1 && trial % 3 == 0)  // repeated rows
      for (size_t i = static_cast<size_t>(bits / 8); i < t; ++i) band[i] = band[i % (bits / 8)];
    const Bytes original = band;
    Bytes code(t * 2 + 16);
    const int n = EncodeBandMethod7(band.data(), bits, rows, code.data(),
                                    static_cast<int64_t>(code.size()), trial & 1);
    ASSERT_EQ(band, original);
    if (n == 0) {
      EXPECT_EQ(original, Bytes(t, 0));
      continue;
    }
    ASSERT_GT(n, 0);
    EXPECT_EQ(n % 2, 0);
    Bytes back(t, 0x33);
    ASSERT_EQ(DecodeBandMethod7(back.data(), bits, rows, code.data(), n, trial & 1),
              static_cast<int>(t));
    ASSERT_EQ(back, original) << "trial " << trial;
  }
}

// Sparse groups decode to the same bytes with the byte shuffle and with the
// table, for whole codes and for codes cut short anywhere near their end
// (each cut copied to a block of its own size, so that a read past it is
// caught), and nothing is written past the band.
TEST(Method7, SparseGroupsDecodeAlikeEitherWayAndWhenCut) {
  std::mt19937 rng(71);
  for (int trial = 0; trial < 12; ++trial) {
    const int64_t bits = 32 * (4 + static_cast<int64_t>(rng() % 30));
    const int64_t rows = 1 + rng() % 6;
    const size_t t = static_cast<size_t>(bits / 8 * rows);
    Bytes band(t);
    for (uint8_t& b : band) {
      const unsigned r = rng();
      b = r % (2 + trial % 3) == 0 ? static_cast<uint8_t>(1 + (r >> 8) % 254) : 0;
    }
    Bytes code(t * 2 + 16);
    const int n = EncodeBandMethod7(band.data(), bits, rows, code.data(),
                                    static_cast<int64_t>(code.size()), false);
    ASSERT_GT(n, 0);
    for (int cut = std::max(2, n - 40); cut <= n; ++cut) {
      SCOPED_TRACE("trial " + std::to_string(trial) + ", code cut to " + std::to_string(cut));
      const std::unique_ptr<uint8_t[]> part(new uint8_t[static_cast<size_t>(cut)]);
      std::copy(code.begin(), code.begin() + cut, part.get());
      Bytes got[2];
      int answer[2];
      for (int shuffle = 0; shuffle < 2; ++shuffle) {
        AllowMethod7Shuffle(shuffle == 1);
        got[shuffle].assign(t + 64, 0x5A);
        answer[shuffle] =
            DecodeBandMethod7(got[shuffle].data(), bits, rows, part.get(), cut, false);
        EXPECT_EQ(Bytes(got[shuffle].begin() + static_cast<std::ptrdiff_t>(t), got[shuffle].end()),
                  Bytes(64, 0x5A));
      }
      AllowMethod7Shuffle(true);
      EXPECT_EQ(answer[0], answer[1]);
      EXPECT_EQ(got[0], got[1]);
      if (cut == n) {
        EXPECT_EQ(answer[1], static_cast<int>(t));
        EXPECT_EQ(Bytes(got[1].begin(), got[1].begin() + static_cast<std::ptrdiff_t>(t)), band);
      }
    }
  }
}

// Sparse groups of eight data bytes (which the encoder never writes: eight
// non-zero bytes go as literals, but the code may hold them) decode whole
// and by columns, the next group's mask found after all eight: in an
// operation followed by a long code and in one near the code's end. A last
// mask with a bit past its group's bytes is refused either way.
TEST(Method7, SparseGroupsOfEightBytesDecodeEveryWay) {
  Bytes code = {7}, produced;
  uint8_t next = 1;
  auto sparse = [&](std::initializer_list<unsigned> masks, size_t k) {
    code.push_back(static_cast<uint8_t>(151 + k));
    size_t g = 0;
    for (const unsigned mask : masks) {
      code.push_back(static_cast<uint8_t>(mask));
      for (size_t j = 0; j < std::min<size_t>(8, k - 8 * g); ++j) {
        if (mask >> j & 1) code.push_back(next);
        produced.push_back(mask >> j & 1 ? next++ : 0);
      }
      ++g;
    }
  };
  sparse({0xFF, 0xFF, 0x01, 0xFF, 0x80, 0x7F}, 47);
  code.push_back(247);
  for (uint8_t b = 0; b < 47; ++b) {
    code.push_back(0xC0 + b);
    produced.push_back(0xC0 + b);
  }
  sparse({0xFF, 0xFF}, 16);
  for (const uint8_t b : {0xFB, 0x02, 0xFF, 0xA3}) code.push_back(b);
  produced.resize(produced.size() + 2);
  ASSERT_EQ(produced.size(), 112u);
  const int64_t bits = 56 * 8, rows = 2, line = 56;
  Bytes band = produced;
  for (size_t i = line; i < band.size(); ++i) band[i] ^= band[i - line];
  const int64_t n = static_cast<int64_t>(code.size());
  Method7Index index;
  ASSERT_TRUE(IndexBandMethod7(index, bits, rows, code.data(), n, false, 8));
  for (const bool shuffle : {true, false}) {
    SCOPED_TRACE(shuffle ? "shuffle" : "table");
    AllowMethod7Shuffle(shuffle);
    Bytes whole(band.size());
    EXPECT_EQ(DecodeBandMethod7(whole.data(), bits, rows, code.data(), n, false), 112);
    EXPECT_EQ(whole, band);
    for (int64_t first = 0; first < line; ++first)
      for (int64_t end = first + 1; end <= line; ++end) {
        const size_t width = static_cast<size_t>(end - first);
        Bytes got(width * rows);
        ASSERT_TRUE(DecodeBandColumnsMethod7(got.data(), index, first, end, code.data(), n, false));
        for (int64_t r = 0; r < rows; ++r)
          ASSERT_TRUE(std::equal(got.begin() + static_cast<std::ptrdiff_t>(r * width),
                                 got.begin() + static_cast<std::ptrdiff_t>((r + 1) * width),
                                 band.begin() + static_cast<std::ptrdiff_t>(r * line + first)))
              << "bytes " << first << " to " << end << ", row " << r;
      }
    Bytes bad = code;
    // The first operation's last mask (after the method, the opcode and five
    // groups): eight bits for its seven bytes.
    bad[2 + 9 + 9 + 2 + 9 + 2] = 0xFF;
    Bytes out(band.size());
    EXPECT_EQ(DecodeBandMethod7(out.data(), bits, rows, bad.data(), n, false), -1);
    Method7Index refused;
    EXPECT_FALSE(IndexBandMethod7(refused, bits, rows, bad.data(), n, false, 8));
  }
  AllowMethod7Shuffle(true);
}

// Columns decoded from a band's index are the bytes of those columns of
// the whole decode: bands of every code (noise, sparse bytes, runs of 0xFF,
// long zero runs across rows, repeated rows, runs of hundreds of bytes
// across the ranges' edges), both byte orders, rows of 4 to 2,400 bytes,
// spans of 8 to 512 bytes, ranges touching either edge, starting and ending
// at index points, one byte wide, the last byte of a row and crossing
// spans, and the byte shuffle on and off.
TEST(Method7, ColumnsDecodeAsTheWholeBand) {
  std::mt19937 rng(85);
  for (int trial = 0; trial < 72; ++trial) {
    const int64_t words = trial % 3 == 2 ? 150 + rng() % 450 : 1 + rng() % 90;
    const int64_t bits = 32 * words;
    const int64_t rows = 1 + rng() % 20;
    const int64_t line = bits / 8;
    const size_t t = static_cast<size_t>(line * rows);
    Bytes band(t, 0);
    const int style = trial % 6;
    for (size_t i = 0; i < t; ++i) {
      const unsigned r = rng();
      if (style == 0) band[i] = static_cast<uint8_t>(r);
      if (style == 1) band[i] = r % 4 == 0 ? static_cast<uint8_t>(1 + (r >> 8) % 255) : 0;
      if (style == 2) band[i] = r % 3 == 0 ? 0xFF : r % 3 == 1 ? 0 : static_cast<uint8_t>(r >> 8);
      if (style == 3) band[i] = i % 301 < 3 ? static_cast<uint8_t>(r | 1) : 0;
    }
    if (style == 5)  // runs of zeros and of 0xFF, some hundreds of bytes long, between noise
      for (size_t i = 0; i < t;) {
        const size_t n = std::min<size_t>(t - i, 1 + rng() % 700);
        const unsigned kind = rng() % 3;
        for (size_t j = i; j < i + n; ++j)
          band[j] = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<uint8_t>(rng());
        i += n;
      }
    if (style == 4)  // one row repeated: zero rows after the transform
      for (size_t i = 0; i < t; ++i) band[i] = static_cast<uint8_t>((i % line) * 37);
    const bool highFirst = trial % 2 == 1;
    Bytes code(t * 2 + 16);
    const int n = EncodeBandMethod7(band.data(), bits, rows, code.data(),
                                    static_cast<int64_t>(code.size()), highFirst);
    if (n == 0) continue;  // a blank band has no code
    ASSERT_GT(n, 0);
    const int64_t span = int64_t{8} << (trial % 7);
    Method7Index index;
    ASSERT_TRUE(IndexBandMethod7(index, bits, rows, code.data(), n, highFirst, span));
    // The rows' starts, kept from range to range: recorded at a range's
    // first decoding with them, taken at the second (and by a range that
    // starts where the one before did).
    Method7ColumnStarts starts;
    starts.Reserve(rows);
    const int64_t ranges[][2] = {{0, line},
                                 {0, 1},
                                 {line - 1, line},
                                 {span - 1, span + 1},
                                 {span, 2 * span},
                                 {span, span + 1},
                                 {2 * span - 1, line},
                                 {line / 3, 2 * line / 3 + 1},
                                 {line / 2, line / 2 + 5},
                                 {line / 2 - 70, line / 2 + 70}};
    for (const auto& [first, end] : ranges) {
      if (first < 0 || end <= first || end > line) continue;
      SCOPED_TRACE("trial " + std::to_string(trial) + ", bytes " + std::to_string(first) + " to " +
                   std::to_string(end));
      for (const bool shuffle : {true, false})
        for (Method7ColumnStarts* with :
             {static_cast<Method7ColumnStarts*>(nullptr), &starts, &starts}) {
          SCOPED_TRACE(with ? (starts.firstByte == first ? "from the starts" : "starts recorded")
                            : "from the index");
          AllowMethod7Shuffle(shuffle);
          const size_t width = static_cast<size_t>(end - first);
          Bytes got(width * static_cast<size_t>(rows) + 8, 0x5A);
          ASSERT_TRUE(DecodeBandColumnsMethod7(got.data(), index, first, end, code.data(), n,
                                               highFirst, with));
          for (int64_t r = 0; r < rows; ++r)
            ASSERT_TRUE(std::equal(got.begin() + static_cast<std::ptrdiff_t>(r * width),
                                   got.begin() + static_cast<std::ptrdiff_t>((r + 1) * width),
                                   band.begin() + static_cast<std::ptrdiff_t>(r * line + first)))
                << "row " << r;
          EXPECT_EQ(Bytes(got.end() - 8, got.end()), Bytes(8, 0x5A));  // nothing past the rows
          if (with) {
            EXPECT_EQ(starts.firstByte, first);
          }
        }
      AllowMethod7Shuffle(true);
    }
    // Starts not made for the band's rows are not used.
    Method7ColumnStarts other;
    other.Reserve(rows + 1);
    Bytes out(t + 8);
    ASSERT_TRUE(
        DecodeBandColumnsMethod7(out.data(), index, 0, line, code.data(), n, highFirst, &other));
    EXPECT_EQ(other.firstByte, -1);
    // A code other than the one indexed, and ranges outside the rows.
    EXPECT_FALSE(DecodeBandColumnsMethod7(out.data(), index, 0, line, code.data(), n - 2, false));
    EXPECT_FALSE(DecodeBandColumnsMethod7(out.data(), index, 0, line + 1, code.data(), n, false));
    EXPECT_FALSE(DecodeBandColumnsMethod7(out.data(), index, 4, 4, code.data(), n, false));
  }
}

// The index refuses every code the whole decoder does not decode to
// exactly the band, and takes every code it does: the documented invalid
// codes, end operations and empty runs after the band, and valid codes cut
// short anywhere near their end or with a byte added before their end.
TEST(Method7, IndexRefusesWhatTheDecoderRefuses) {
  struct Code {
    Bytes bytes;
    int64_t bits, rows;
  };
  std::vector<Code> codes;
  for (const char* hex : {"07 02", "07 C9", "07 98 00 FF", "07 99 FF A3", "06 02 05 FB 02 FF",
                          "07 FB 09 FF", "07 FC FF FF FF A3", "07 9A 08 01 FF A3", "07 9F FF",
                          "07 FF 02 05 FB 02 FF", "07 02 05 FB 00 FF 00 FF", "07 02 05 FB 01 FF"})
    codes.push_back({Hex(hex), 64, 1});
  std::mt19937 rng(58);
  for (int trial = 0; trial < 8; ++trial) {
    const int64_t bits = 32 * (2 + static_cast<int64_t>(rng() % 8));
    const int64_t rows = 1 + rng() % 4;
    Bytes band(static_cast<size_t>(bits / 8 * rows));
    for (uint8_t& b : band) b = rng() % 3 == 0 ? static_cast<uint8_t>(rng()) : 0;
    Bytes code(band.size() * 2 + 16);
    const int n = EncodeBandMethod7(band.data(), bits, rows, code.data(),
                                    static_cast<int64_t>(code.size()), false);
    ASSERT_GT(n, 0);
    for (int cut = std::max(2, n - 12); cut <= n; ++cut)
      codes.push_back({Bytes(code.begin(), code.begin() + cut), bits, rows});
    Bytes longer(code.begin(), code.begin() + n);
    longer.insert(longer.end() - 2, 0xC9);
    codes.push_back({longer, bits, rows});
  }
  int accepted = 0;
  for (const Code& c : codes) {
    SCOPED_TRACE(ToHex(c.bytes));
    const int64_t size = static_cast<int64_t>(c.bytes.size());
    Bytes whole(static_cast<size_t>(c.bits / 8 * c.rows) + 8);
    const bool decodes = DecodeBandMethod7(whole.data(), c.bits, c.rows, c.bytes.data(), size,
                                           false) == static_cast<int>(c.bits / 8 * c.rows);
    Method7Index index;
    EXPECT_EQ(IndexBandMethod7(index, c.bits, c.rows, c.bytes.data(), size, false, 8), decodes);
    accepted += decodes;
  }
  EXPECT_GT(accepted, 8);  // the whole codes at least
}

}  // namespace
