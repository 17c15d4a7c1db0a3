#pragma once
// Base of the linear decoders: finds the symbol among a row's elements,
// fits the module width and the bar width correction, lets the symbology
// check its guards and decode its data, and retries with stray elements
// skipped and in the reverse direction.

#include <cstdint>

#include "barcode/BarCodeInformation.h"
#include "barcode/BarCodeScanLines.h"

class CBarCode {
 public:
  explicit CBarCode(SBarCodeScanLines* scanLines);
  virtual ~CBarCode() = default;
  CBarCode(const CBarCode&) = delete;
  CBarCode& operator=(const CBarCode&) = delete;

  // Reads the group `groupIndex` of the scan lines; true when a symbol was
  // decoded into `result`, whose measurements are then filled in pixels.
  virtual bool Decode(double resolution, CBarCodeInformation& result);

  // Elements of the symbol without quiet zones; 0 for a variable length.
  virtual int GetElementCount() const { return 0; }
  // Modules of the symbol; 0 for a variable length.
  virtual int GetModuleCount() const { return 0; }
  // For a variable-length symbology: the module count that goes with that
  // many symbol elements, -1 when no symbol has that many.
  virtual int ModulesForElements(int elementCount);
  virtual bool CheckGuards() = 0;
  virtual bool DecodeData(CBarCodeInformation& result) = 0;

  // True for a decoder that locates its symbol among all the groups of the
  // strip, whatever group is selected.
  virtual bool SearchesGroups() const { return false; }

  // Chooses the row group that the next Decode reads.
  void SelectGroup(int32_t group) { groupIndex = group; }

 protected:
  // Width of element i, counted from the leading quiet zone at
  // `startOffset`, in the current direction; 0 outside the row.
  int32_t WidthOf(int i) const;
  // Modules of element i after the bar correction, rounded to the nearest.
  int ModulesOf(int i) const;
  int ModulesOf(int i, int32_t takeOff) const;
  bool CheckModules(int i, int modules) const;
  // Elements of the row after the symbol's trailing quiet zone, in the
  // current direction.
  int32_t ElementsAfterSymbol() const;
  // Where elements `first` to `last` (current direction) lie in the strip's
  // row: the widths before them and up to their end, in width units from
  // the row's left end.
  void ElementSpan(int first, int last, int64_t& begin, int64_t& end) const;
  // Whether the symbol's elements, with `quiet` width units of its quiet
  // zones, stand alone in the strip (GroupStandsAlone): the rows above and
  // below hold ink only within `slack` width units of the symbol row's ink
  // up to a white row. False without the strip's pixels.
  bool SymbolStandsAlone(int64_t quiet, int64_t slack) const;
  // Reads `count` elements at start, start + step, ...; each of 1 to
  // `maxModules` modules, `totalModules` in all. Answers the modules as bits,
  // the first element's as 1s, the next one's as 0s and so on; -1 on failure.
  int ReadPattern(int start, int step, int count, int maxModules, int totalModules) const;

  int32_t expectedElements = 0;
  int32_t startOffset = 0;
  int32_t moduleCount = 0;
  int32_t totalWidth = 0;
  int32_t moduleWidth = 0;
  int32_t barCorrection = 0;
  double resolution = 0;
  int32_t groupIndex = 0;
  SBarCodeScanLines* scanLines = nullptr;

 private:
  bool Attempt(int extra, CBarCodeInformation& result);
  bool Fit(CBarCodeInformation& result);
  bool DecodeEitherWay(CBarCodeInformation& result);
  const SBarCodeRowWidths* Row() const;
};
