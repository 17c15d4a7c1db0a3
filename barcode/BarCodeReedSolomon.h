#pragma once
// Reed-Solomon check and correction of ECC 200 codeword blocks: GF(256)
// with the field polynomial x^8 + x^5 + x^3 + x^2 + 1 (0x12D) and the
// generator roots alpha^1 .. alpha^n, first codeword the highest power.

#include <cstdint>

// Checks one block of `count` codewords whose last `eccCount` are the
// error correction codewords and corrects up to eccCount / 2 wrong
// codewords in place. Answers the number of codewords corrected (0 for an
// intact block), or -1 when the block cannot be made consistent; the block
// is then left as it was.
int CorrectReedSolomonBlock(uint8_t* codewords, int count, int eccCount);
