// RAS/EWF band code, reader and writer.
#include <cstring>

#include "FormatTestSupport.h"
#include "pagebuffer/ras/RASCodec.h"

namespace {

Bytes Encode(const std::vector<uint32_t>& rows, int64_t rowBits, int64_t rowCount) {
  const int64_t words = (rowBits + 31) / 32;
  std::vector<uint8_t> work(static_cast<size_t>(RASWorkListBytes(words)));
  Bytes out(static_cast<size_t>(rowCount * (words * 4 + 4) + 8192));
  const int64_t n = EncodeRASBand(rows.data(), rowBits, rowCount, out.data(), static_cast<int64_t>(out.size()),
                                  work.data());
  EXPECT_GE(n, 0);
  out.resize(static_cast<size_t>(n < 0 ? 0 : n));
  return out;
}

}  // namespace

TEST(RasCode, WorkedExamples) {
  // 64 zero rows: one repeat byte; 100: a full repeat and one of 36.
  EXPECT_EQ(Encode(std::vector<uint32_t>(64 * 4, 0), 128, 64), Bytes({0xFF}));
  EXPECT_EQ(Encode(std::vector<uint32_t>(100 * 4, 0), 128, 100), Bytes({0xFF, 0xC0 + 35}));
  // Word 3 holds 10 zeros, 5 ones and 17 zeros.
  std::vector<uint32_t> rows(8, 0);
  rows[3] = 0x003E0000u;
  EXPECT_EQ(Encode(rows, 256, 1), Bytes({0x03, 0x41, 0x28, 0x50}));
  // The same row again adds only a repeat.
  std::vector<uint32_t> twice(16, 0);
  twice[3] = twice[11] = 0x003E0000u;
  EXPECT_EQ(Encode(twice, 256, 2), Bytes({0x03, 0x41, 0x28, 0x50, 0xC0}));
  // Two runs after a skip of 31 words, then another span: the skip byte
  // and count byte, never the short form (0x80 + 62 would be the marker).
  std::vector<uint32_t> far(40, 0);
  far[31] = 0x0000FFFFu;
  far[39] = 0x0000FFFFu;
  const Bytes code = Encode(far, 40 * 32, 1);
  ASSERT_GE(code.size(), 2u);
  EXPECT_EQ(code[0], 31);
  EXPECT_EQ(code[1], 0x01);
  // Noise is coded as one literal row.
  std::vector<uint32_t> noise(4);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = 0x5A5A5A5Au * static_cast<uint32_t>(i + 1) ^ 0x12345;
  const Bytes literal = Encode(noise, 128, 1);
  ASSERT_EQ(literal.size(), 2u + 16u);
  EXPECT_EQ(literal[0], 0x00);
  EXPECT_EQ(literal[1], 0xC4);
  EXPECT_EQ(uint32_t{literal[2]} | uint32_t{literal[5]} << 24, (noise[0] & 0xFF) | (noise[0] & 0xFF000000u));
}

TEST(RasCode, RandomBandsRoundTrip) {
  std::mt19937 random(3);
  for (int64_t rowBits : {1, 31, 32, 100, 1000, 5000}) {
    const int64_t words = (rowBits + 31) / 32;
    for (int kind = 0; kind < 4; ++kind) {
      const int64_t rowCount = 70;
      std::vector<uint32_t> rows(static_cast<size_t>(words * rowCount), 0);
      for (int64_t r = 0; r < rowCount; ++r) {
        uint32_t* row = &rows[static_cast<size_t>(r * words)];
        if (r > 0 && random() % 3 == 0) {
          std::memcpy(row, row - words, static_cast<size_t>(words) * 4);
        } else {
          for (int64_t j = 0; j < words; ++j) {
            const uint32_t v = static_cast<uint32_t>(random());
            row[j] = kind == 0 ? v : kind == 1 ? (v & random() & random()) : kind == 2 ? (v % 7 == 0 ? v : 0)
                                                                                      : (j % 5 ? 0xFFFFFFFFu : 0);
          }
          if (rowBits % 32) row[words - 1] &= 0xFFFFFFFFu << (32 - rowBits % 32);
        }
      }
      const Bytes code = Encode(rows, rowBits, rowCount);
      std::vector<uint32_t> back(rows.size() + words, 0xDEADBEEF);
      ASSERT_TRUE(DecodeRASBand(back.data(), rowBits, rowCount, code.data(), static_cast<int64_t>(code.size())))
          << rowBits << " " << kind;
      back.resize(rows.size());
      EXPECT_EQ(back, rows) << rowBits << " " << kind;
    }
  }
}

TEST(RasCode, DecoderRefusesMalformedCodes) {
  struct Case {
    const char* label;
    Bytes code;
    int64_t rows;
  };
  const Case cases[] = {
      {"too few rows", {0xC0}, 2},
      {"repeat beyond the band", {0xC2}, 2},
      {"bytes left over", {0xC1, 0xC0}, 2},
      {"code ends inside a row", {0x03}, 1},
      {"literal past the row's end", {0x00, 0xC5, 1, 2, 3, 4}, 1},
      {"skip past the row's end", {0x3F, 0x41, 0x28, 0x50}, 1},
      {"run past the row's end", {0x00, 0x41, 0xFF, 0xFF, 0xFF}, 1},
      {"empty code", {}, 1},
  };
  uint32_t rows[16];
  for (const Case& c : cases)
    EXPECT_FALSE(DecodeRASBand(rows, 128, c.rows, c.code.data(), static_cast<int64_t>(c.code.size()))) << c.label;
  // The marker clears the row it is met in.
  const Bytes cleared = {0x00, 0xC1, 0xFF, 0xFF, 0xFF, 0xFF, 0xBE, 0xC0};
  ASSERT_TRUE(DecodeRASBand(rows, 32, 2, cleared.data(), 8));
  EXPECT_EQ(rows[0], 0xFFFFFFFFu);
  EXPECT_EQ(rows[1], 0u);
}
