#pragma once
// GS1 interpretation: the symbol values of a Code 128 or DataMatrix result
// (characters, -1 for FNC1) split into application identifiers and their
// values, each a named pair of a separate GS1 result.

#include "barcode/BarCodeInformation.h"

// Turns the decoded data of one result into a result of its own.
class CBarCodeInterpreter {
 public:
  virtual ~CBarCodeInterpreter() = default;
  // Fills `target` from `source`; false when the data are not of the
  // interpreter's kind (the target is then to be dropped).
  virtual bool Interpret(const CBarCodeInformation& source, CBarCodeInformation& target) const = 0;
};

class CBarCodeGS1Interpreter : public CBarCodeInterpreter {
 public:
  // The target becomes a GS1 result (kind 3, success set) with one pair per
  // application identifier, named as the identifier table names it, and the
  // measurements of the symbol it was read from (gain, magnification, module
  // widths) in the source's unit.
  bool Interpret(const CBarCodeInformation& source, CBarCodeInformation& target) const override;
};
