#pragma once
// Tables shared by every resampler: population counts and the conversion of
// 1-bit block counts to grey.

#include <array>
#include <cstdint>

namespace resampler {

// Number of set bits of each byte.
inline constexpr std::array<uint8_t, 256> kBytePopulation = [] {
  std::array<uint8_t, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<uint8_t>((i & 1) + t[i >> 1]);
  return t;
}();

// Number of set bits of each 16-bit value, built once on first use.
const uint8_t* Population16();

// For each run of 12 pixels (leftmost highest), the 5-pixel neighbourhoods
// of its eight middle pixels, one byte each in memory order (the first byte
// for the leftmost); built once on first use.
const uint64_t* FieldsOfByte();

// Count of set bits of a k x k block to grey: floor(255 c / k^2 + 1/2), for
// the fixed factors k = 2, 3, 4, 5, 7, 8 (index by k; other entries empty).
template <int K>
inline constexpr std::array<uint8_t, K * K + 1> kBlockCountToGrey = [] {
  std::array<uint8_t, K * K + 1> t{};
  for (int c = 0; c <= K * K; ++c) t[c] = static_cast<uint8_t>((510 * c + K * K) / (2 * K * K));
  return t;
}();

// Count of 256 samples to grey: floor(255 c / 256 + 1/2).
inline constexpr std::array<uint8_t, 257> kCountToGrey256 = [] {
  std::array<uint8_t, 257> t{};
  for (int c = 0; c <= 256; ++c) t[c] = static_cast<uint8_t>((510 * c + 256) / 512);
  return t;
}();

}  // namespace resampler
