// DataMatrix reading on arbitrary input. The first byte chooses what the
// rest is: data codewords to decode, a Reed-Solomon block to correct (its
// check codeword count in the second byte; a corrected block must check
// clean), or a strip of pixels (width in the second byte) for the whole
// reader, whose first decoder locates DataMatrix symbols among the rows.
#include <cstdlib>
#include <vector>

#include "barcode/BarCodeDataMatrix.h"
#include "barcode/BarCodeReader.h"
#include "barcode/BarCodeReedSolomon.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t mode = data[0] % 3;
  const uint8_t parameter = data[1];
  data += 2;
  size -= 2;
  if (mode == 0) {
    CBarCodeInformation result;
    if (DecodeDataMatrixCodewords(data, static_cast<int>(size), result) &&
        (result.symbolCount < 0 || result.symbolCount > CBarCodeInformation::kSymbolCapacity))
      abort();
  } else if (mode == 1) {
    std::vector<uint8_t> block(data, data + std::min<size_t>(size, 255));
    const int ecc = 1 + parameter % 68;
    const std::vector<uint8_t> original = block;
    const int fixed = CorrectReedSolomonBlock(block.data(), static_cast<int>(block.size()), ecc);
    if (fixed < 0 && block != original) abort();
    if (fixed >= 0 &&
        CorrectReedSolomonBlock(block.data(), static_cast<int>(block.size()), ecc) != 0)
      abort();
  } else {
    const int width = 1 + parameter;
    const int height = static_cast<int>(size) / width;
    if (height < 1) return 0;
    CBarCodeReader reader;
    reader.ReadStrip(data, width, height, height / 2, 300);
    reader.PublishResults(false);
  }
  return 0;
}
