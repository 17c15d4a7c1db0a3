#pragma once
// The bar code reading context of the tools palette: the symbology entries
// of its popup, the decoders run over each rendered strip, and the results
// read, deduplicated and published for display.

#include <cstdint>

#include "barcode/BarCodeDisplay.h"
#include "barcode/BarCodeInformation.h"
#include "foundation/TVDArray.h"

// One entry of the palette's popup.
struct CUIBarCode {
  CBarCodeDisplay* panel = nullptr;  // not owned
  int32_t kind = kBarCodeNone;
  char name[512] = {};
};

// A published result bound to the entry that shows it; neither owned.
struct CBarCodeDisplayInformation {
  CUIBarCode* entry = nullptr;
  CBarCodeInformation* result = nullptr;
};

class CBarCodeReader {
 public:
  CBarCodeReader() = default;
  CBarCodeReader(const CBarCodeReader&) = delete;
  CBarCodeReader& operator=(const CBarCodeReader&) = delete;

  // The user's length unit (name not owned; it must outlive the reads) and
  // the strip's pixels per unit.
  void SetUnits(const char* unit, double pixelsPerUnitOfLength);
  // Adds the popup entry of a kind, in name order, or replaces the panel and
  // name of the existing entry of that kind in place. False when memory ran
  // out.
  bool RegisterSymbology(CBarCodeDisplay* panel, int32_t kind, const char* name);

  int GetEntryCount() const;
  const char* GetEntryName(int index) const;
  CBarCodeDisplay* ShowEntry(int index, bool select);

  // Reads one strip of `height` rows of `width` bytes, top row first, at
  // `resolution` pixels per inch. Results gather until PublishResults.
  void ReadStrip(const uint8_t* pixels, int width, int height, int middleRow, double resolution);
  // Ends a read; true when the shown results changed.
  bool PublishResults(bool keepSelection);
  void ClearResults();

  int32_t SelectedKind() const { return selectedKind; }
  int32_t SelectedIndex() const { return selectedIndex; }
  bool ResultsChanged() const { return resultsChanged; }
  // The results shown now, and those of the read in progress.
  const CTVDList<CBarCodeInformation*>& Published() const { return published; }
  const CTVDList<CBarCodeInformation*>& Pending() const { return pending; }

 private:
  int EntryIndexOfKind(int32_t kind) const;
  void Bind(CBarCodeInformation* result);

  const char* unitName = nullptr;
  double pixelsPerUnit = 0;
  int32_t selectedKind = 0;
  int32_t selectedIndex = 0;
  bool resultsChanged = false;
  CTVDList<CUIBarCode*> entries;  // sorted by name
  CTVDArray<CBarCodeDisplayInformation> bindings;
  CTVDList<CBarCodeInformation*> published;
  CTVDList<CBarCodeInformation*> pending;
};
