/*
 * Finds and repairs wrong codewords by arithmetic in GF(256), where addition is XOR and products
 * go through logarithm tables. Syndromes are computed first, and a block whose syndromes are all
 * zero is done. Otherwise they yield an error locator, whose roots give the wrong positions, and
 * then the values to XOR in. A second syndrome pass confirms the result or has the block restored.
 */
#include "barcode/BarCodeReedSolomon.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <vector>

namespace {

struct GaloisField {
  // Powers repeat after 255, so the doubled table takes a sum of two logarithms, at most 508,
  // without a modulo. Zero has no logarithm, so it is tested for before a lookup.
  std::array<uint8_t, 512> exp{};
  std::array<int, 256> log{};

  GaloisField() {
    int x = 1;
    for (int i = 0; i < 255; ++i) {
      exp[i] = static_cast<uint8_t>(x);
      log[x] = i;
      x <<= 1;
      // Doubling 128 gives 256, which the XOR with 0x12D brings back to 45.
      if (x & 0x100) x ^= 0x12D;
    }
    for (int i = 255; i < 512; ++i) exp[i] = exp[i - 255];
  }
  uint8_t Multiply(uint8_t a, uint8_t b) const {
    return a == 0 || b == 0 ? 0 : exp[log[a] + log[b]];
  }
  uint8_t Divide(uint8_t a, uint8_t b) const {  // b is never 0 here
    // Adding 255 keeps the index positive when b has the larger logarithm.
    return a == 0 ? 0 : exp[log[a] + 255 - log[b]];
  }
  // Negative exponents give inverses: -3 becomes 252, and 3 + 252 = 255 is the exponent of 1.
  uint8_t Power(int e) const { return exp[((e % 255) + 255) % 255]; }
};

const GaloisField& Field() {
  static const GaloisField field;
  return field;
}

// Value of a polynomial with coefficients from the lowest power up.
uint8_t Evaluate(const std::vector<uint8_t>& poly, uint8_t x) {
  const GaloisField& gf = Field();
  uint8_t value = 0;
  for (size_t i = poly.size(); i-- > 0;) value = gf.Multiply(value, x) ^ poly[i];
  return value;
}

// S_j = r(alpha^j) for j = 1 .. eccCount; true when all are 0.
bool Syndromes(const uint8_t* codewords, int count, int eccCount, std::vector<uint8_t>& s) {
  const GaloisField& gf = Field();
  s.assign(eccCount, 0);
  bool clean = true;
  for (int j = 0; j < eccCount; ++j) {
    const uint8_t root = gf.Power(j + 1);
    uint8_t value = 0;
    for (int k = 0; k < count; ++k) value = gf.Multiply(value, root) ^ codewords[k];
    s[j] = value;
    clean = clean && value == 0;
  }
  return clean;
}

}  // namespace

int CorrectReedSolomonBlock(uint8_t* codewords, int count, int eccCount) {
  // Beyond 255 codewords, two positions would share a power of alpha and could not be told apart.
  if (codewords == nullptr || eccCount < 1 || count <= eccCount || count > 255) return -1;
  std::vector<uint8_t> s;
  if (Syndromes(codewords, count, eccCount, s)) return 0;
  const GaloisField& gf = Field();

  // Berlekamp-Massey: the shortest error locator that generates the
  // syndromes.
  std::vector<uint8_t> locator{1}, previous{1};
  // `length` is the number of errors assumed so far, `shift` the offset at which `previous` is
  // added in.
  int length = 0, shift = 1;
  uint8_t previousDiscrepancy = 1;
  for (int i = 0; i < eccCount; ++i) {
    uint8_t d = s[i];
    for (int j = 1; j <= length && j < static_cast<int>(locator.size()); ++j)
      d ^= gf.Multiply(locator[j], s[i - j]);
    if (d == 0) {
      ++shift;
      continue;
    }
    const uint8_t factor = gf.Divide(d, previousDiscrepancy);
    std::vector<uint8_t> next = locator;
    if (next.size() < previous.size() + shift) next.resize(previous.size() + shift, 0);
    for (size_t j = 0; j < previous.size(); ++j)
      next[j + shift] ^= gf.Multiply(factor, previous[j]);
    // The locator is too short for syndrome i and must grow; at i = 0 its length goes from 0 to 1.
    if (2 * length <= i) {
      previous = locator;
      length = i + 1 - length;
      previousDiscrepancy = d;
      shift = 1;
    } else {
      ++shift;
    }
    locator = std::move(next);
  }
  // Each error uses up two syndromes: with 5 of them, 2 errors pass and 3 are refused.
  if (2 * length > eccCount) return -1;
  locator.resize(length + 1);

  // Chien search over the block's positions; codeword k stands at the power
  // count - 1 - k.
  std::vector<int> positions;
  for (int k = 0; k < count; ++k) {
    const uint8_t inverse = gf.Power(-(count - 1 - k));
    if (Evaluate(locator, inverse) == 0) positions.push_back(k);
  }
  // A missing root means that some assumed error has no position in this block.
  if (static_cast<int>(positions.size()) != length) return -1;

  // Forney: the error values from the evaluator and the locator's
  // derivative (first root alpha^1).
  std::vector<uint8_t> evaluator(eccCount, 0);
  for (int i = 0; i < eccCount; ++i)
    for (int j = 0; j <= length && j <= i; ++j) evaluator[i] ^= gf.Multiply(s[i - j], locator[j]);
  std::vector<uint8_t> derivative(length, 0);
  // Even powers vanish when differentiated in this field, so only odd terms move down by one.
  for (int j = 1; j <= length; j += 2) derivative[j - 1] = locator[j];

  std::vector<uint8_t> original(codewords, codewords + count);
  for (int k : positions) {
    const uint8_t inverse = gf.Power(-(count - 1 - k));
    const uint8_t denominator = Evaluate(derivative, inverse);
    if (denominator == 0) return -1;
    codewords[k] ^= gf.Divide(Evaluate(evaluator, inverse), denominator);
  }
  // Too many errors can still lead to a plausible locator, so the corrected block must prove
  // consistent.
  if (!Syndromes(codewords, count, eccCount, s)) {
    std::copy(original.begin(), original.end(), codewords);
    return -1;
  }
  return length;
}
