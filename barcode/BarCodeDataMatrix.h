#pragma once
// ECC 200 DataMatrix symbols printed axis-aligned in the strip. Every module
// row of the symbol is one group of identical pixel rows (the alternating
// right edge keeps neighbouring rows apart), so the symbol is located from
// the groups: the solid bottom edge, the blank row above the symbol and the
// top timing row. The timing row gives the module width through the linear
// decoder base; each row then becomes module values, the modules become
// codewords through the standard's placement, the Reed-Solomon codewords
// check (and, within their capacity, correct) the data codewords, and the
// data codewords are decoded in the six encodation modes.
//
// Only symbols with a single data region give module rows of the mapping
// width; larger symbols are not read.

#include <cstdint>
#include <string>
#include <vector>

#include "barcode/BarCode.h"

// The data codewords of a symbol decoded into `result`: `symbols` holds
// every value (character codes, -1 for FNC1), `detail` the text length
// (32-bit) followed by the characters, and `kind` becomes DataMatrix. False
// when the codewords are not valid data or give more values than a result
// holds.
bool DecodeDataMatrixCodewords(const uint8_t* codewords, int count, CBarCodeInformation& result);

class CBarCodeDataMatrix : public CBarCode {
 public:
  explicit CBarCodeDataMatrix(SBarCodeScanLines* scanLines);

  // Locates the symbol in the strip's groups (the selected group does not
  // matter) and reads it.
  bool Decode(double resolution, CBarCodeInformation& result) override;
  bool SearchesGroups() const override { return true; }
  int ModulesForElements(int elementCount) override { return elementCount; }
  // Builds the module matrix from the rows below the timing row.
  bool CheckGuards() override;
  // Places, checks and decodes the codewords.
  bool DecodeData(CBarCodeInformation& result) override;

  // Size of the mapping matrix found by the last Decode (tests).
  int MappingRows() const { return rows; }
  int MappingColumns() const { return columns; }
  // Codewords corrected by the error correction of the last read, and the
  // data codewords it decoded.
  int CorrectedCodewords() const { return corrected; }
  const std::vector<uint8_t>& DataCodewords() const { return dataWords; }

 private:
  bool Locate();
  bool BuildRow(int32_t group, bool darkRightEdge);

  int32_t firstRow = 0;
  int32_t lastRow = 0;
  int32_t rows = 0;
  int32_t columns = 0;
  int32_t dataCodewords = 0;
  int32_t eccCodewords = 0;
  int32_t blocks = 0;
  int32_t timingRightWidth = 0;  // the timing row's last element
  int corrected = 0;
  std::vector<uint8_t> modules;  // rows x columns, 1 for a dark module
  std::vector<uint8_t> dataWords;
};
