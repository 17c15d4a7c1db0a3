#include "barcode/BarCodeReader.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "barcode/BarCode128.h"
#include "barcode/BarCode25.h"
#include "barcode/BarCode39.h"
#include "barcode/BarCode39FullASCII.h"
#include "barcode/BarCodeCodabar.h"
#include "barcode/BarCodeDataMatrix.h"
#include "barcode/BarCodeEAN.h"
#include "barcode/BarCodeGS1.h"
#include "barcode/BarCodeHIBC.h"
#include "barcode/BarCodeScanLines.h"
#include "barcode/BarCodeWindows.h"
#include "foundation/Text.h"

namespace {

using DecoderFactory = std::unique_ptr<CBarCode> (*)(SBarCodeScanLines*);

// The decoders run over a strip, or over a window of it that holds a
// DataMatrix or a linear candidate.
enum class DecoderChoice { kAll, kMatrix, kLinear };

template <class Decoder>
std::unique_ptr<CBarCode> Make(SBarCodeScanLines* lines) {
  return std::unique_ptr<CBarCode>(new (std::nothrow) Decoder(lines));
}

// The decoders in the order in which they run over a strip; the order of
// the results follows it. A symbol can give several results of different
// kinds (a UPC-A symbol is also an EAN-13 symbol).
// The HIBC decoders run before Code 39 and Code 128; the full ASCII reading
// of Code 39 follows its plain reading.
const DecoderFactory kDecoders[] = {
    Make<CBarCodeDataMatrix>,    Make<CBarCodeUPCA>,    Make<CBarCodeJAN>,
    Make<CBarCodeISBN>,          Make<CBarCodeEAN13>,   Make<CBarCodeCD32>,
    Make<CBarCodeHIBC39>,        Make<CBarCodePZN>,     Make<CBarCodeCD39>,
    Make<CBarCodeCD39FullASCII>, Make<CBarCodeITF16>,   Make<CBarCodeITF14>,
    Make<CBarCodeInt25>,         Make<CBarCodeHIBC128>, Make<CBarCodeCD128>,
    Make<CBarCodeStd25>,         Make<CBarCodeCodabar>, Make<CBarCodeMSI>,
    Make<CBarCodeUPCE6>,         Make<CBarCodeEAN08>,   Make<CBarCodePharmacode>,
};

void CopyName(char (&to)[512], const char* name) {
  CopyTextBounded(to, sizeof to, name ? name : "");
}

// Empties a list without deleting its elements (they have been handed on).
void Release(CTVDList<CBarCodeInformation*>& list) {
  list.CTVDArray<CBarCodeInformation*>::Clear();
}

}  // namespace

void CBarCodeReader::SetUnits(const char* unit, double pixelsPerUnitOfLength) {
  unitName = unit;
  pixelsPerUnit = pixelsPerUnitOfLength;
}

int CBarCodeReader::EntryIndexOfKind(int32_t kind) const {
  for (int32_t i = 0; i < entries.GetCount(); ++i)
    if (entries[i]->kind == kind) return i;
  return -1;
}

bool CBarCodeReader::RegisterSymbology(CBarCodeDisplay* panel, int32_t kind, const char* name) {
  const int existing = EntryIndexOfKind(kind);
  if (existing >= 0) {
    entries[existing]->panel = panel;
    CopyName(entries[existing]->name, name);
    return true;
  }
  auto* entry = new (std::nothrow) CUIBarCode;
  if (entry == nullptr) return false;
  entry->panel = panel;
  entry->kind = kind;
  CopyName(entry->name, name);
  int32_t at = 0;
  while (at < entries.GetCount() && CompareText(entries[at]->name, entry->name, false) < 0) ++at;
  if (!entries.Insert(entry, at)) {
    delete entry;
    return false;
  }
  return true;
}

int CBarCodeReader::GetEntryCount() const {
  return bindings.GetCount() > 0 ? bindings.GetCount() : entries.GetCount();
}

const char* CBarCodeReader::GetEntryName(int index) const {
  if (bindings.GetCount() > 0) {
    if (index < 0 || index >= bindings.GetCount()) return nullptr;
    return bindings[index].entry->name;
  }
  if (index < 0 || index >= entries.GetCount()) return nullptr;
  return entries[index]->name;
}

CBarCodeDisplay* CBarCodeReader::ShowEntry(int index, bool select) {
  if (bindings.GetCount() > 0) {
    if (index < 0 || index >= bindings.GetCount()) return nullptr;
    const CBarCodeDisplayInformation& binding = bindings[index];
    if (select) selectedKind = binding.result->kind;
    CBarCodeDisplay* panel = binding.entry->panel;
    if (panel) panel->Show(binding.result, unitName);
    return panel;
  }
  if (index < 0 || index >= entries.GetCount()) return nullptr;
  CBarCodeDisplay* panel = entries[index]->panel;
  if (panel) panel->Clear();
  if (select) selectedKind = entries[index]->kind;
  return panel;
}

void CBarCodeReader::ReadStrip(const uint8_t* pixels, int width, int height, int middleRow,
                               double resolution) {
  SBarCodeScanLines lines;
  if (!ExtractScanLines(lines, pixels, width, height, middleRow)) return;

  CTVDList<CBarCodeInformation*> read;
  // Stores a result in the list of this read, its widths in the user's
  // unit; a copy that cannot be made is dropped.
  auto store = [&](CBarCodeInformation& result) {
    if (pixelsPerUnit != 0) {
      result.gain /= pixelsPerUnit;
      result.minModuleWidth /= pixelsPerUnit;
      result.maxModuleWidth /= pixelsPerUnit;
      result.averageModuleWidth /= pixelsPerUnit;
    }
    auto* stored = new (std::nothrow) CBarCodeInformation;
    if (stored && (!stored->CopyForStorage(result) || !read.Add(stored))) delete stored;
  };
  const CBarCodeGS1Interpreter gs1;
  // Data that carry application identifiers also give a GS1 result, listed
  // first, with the measurements of the symbol it was read from: interpreted
  // while the symbol's are still in pixels, as each result's are converted
  // once, when it is stored.
  auto keep = [&](CBarCodeInformation& result) {
    if (result.symbolCount != 0) {
      CBarCodeInformation interpreted;
      if (gs1.Interpret(result, interpreted)) store(interpreted);
    }
    store(result);
  };
  // Runs the decoders of one kind of symbol (or all) over scan lines.
  auto decode = [&](SBarCodeScanLines& on, DecoderChoice choice) {
    for (DecoderFactory make : kDecoders) {
      const bool matrix = make == &Make<CBarCodeDataMatrix>;
      // Pharmacodes are read from whole rows only: pieces of other symbols
      // (the guard bars of UPC-A beside its digits) have their form.
      const bool pharmacode = make == &Make<CBarCodePharmacode>;
      if ((choice == DecoderChoice::kMatrix && !matrix) ||
          (choice == DecoderChoice::kLinear && (matrix || pharmacode)))
        continue;
      std::unique_ptr<CBarCode> decoder = make(&on);
      if (!decoder) continue;
      // The groups are tried from the top until one reads: a rule line or a
      // margin above the bars forms a group of its own. A decoder that finds
      // its rows among the groups itself reads once.
      const int32_t groups = decoder->SearchesGroups() ? 1 : on.groupCount;
      bool read = false;
      for (int32_t group = 0; group < groups && !read; ++group) {
        CBarCodeInformation result;
        decoder->SelectGroup(group);
        read = decoder->Decode(resolution, result);
        if (read) keep(result);
      }
      // A DataMatrix symbol turned by 180 degrees: its rows from the bottom,
      // each read from the right.
      SBarCodeScanLines turned;
      if (!read && matrix && TurnScanLines(on, turned)) {
        CBarCodeInformation result;
        decoder = make(&turned);
        if (decoder && decoder->Decode(resolution, result)) keep(result);
      }
    }
  };
  decode(lines, DecoderChoice::kAll);

  // Symbols that share rows with others: each read again from the columns
  // that hold it alone.
  std::vector<uint8_t> part;
  for (const SBarCodeWindow& window : FindWindows(lines, width, height)) {
    try {
      part.resize(static_cast<size_t>(window.width) * window.height);
    } catch (const std::bad_alloc&) {
      continue;
    }
    for (int32_t y = 0; y < window.height; ++y)
      std::memcpy(part.data() + static_cast<size_t>(y) * window.width,
                  pixels + static_cast<size_t>(window.y + y) * width + window.x,
                  static_cast<size_t>(window.width));
    SBarCodeScanLines partLines;
    if (!ExtractScanLines(partLines, part.data(), window.width, window.height, window.height / 2))
      continue;
    // The rows around the window are the strip's.
    partLines.pixels = pixels;
    partLines.width = width;
    partLines.height = height;
    partLines.originX = window.x;
    partLines.originY = window.y;
    decode(partLines, window.matrix ? DecoderChoice::kMatrix : DecoderChoice::kLinear);
  }

  // The same symbol read again (from another separation of the same
  // rectangle) is kept once.
  for (int32_t i = 0; i < read.GetCount(); ++i) {
    CBarCodeInformation* result = read[i];
    bool duplicate = false;
    for (const CBarCodeInformation* held : pending) {
      if (result->SameAs(*held)) {
        duplicate = true;
        break;
      }
    }
    if (duplicate || !pending.Add(result)) delete result;
  }
  Release(read);
}

void CBarCodeReader::Bind(CBarCodeInformation* result) {
  // Only the first result of each kind can be shown.
  for (const CBarCodeDisplayInformation& binding : bindings)
    if (binding.result->kind == result->kind) return;
  for (CUIBarCode* entry : entries)
    if (entry->kind == result->kind) bindings.Add({entry, result});
}

bool CBarCodeReader::PublishResults(bool keepSelection) {
  bool unchanged = pending.GetCount() == published.GetCount();
  for (int32_t i = 0; unchanged && i < pending.GetCount(); ++i) {
    bool found = false;
    for (const CBarCodeInformation* shown : published) {
      if (pending[i]->SameAs(*shown)) {
        found = true;
        break;
      }
    }
    unchanged = found;
  }
  if (unchanged) {
    if (!keepSelection && bindings.GetCount() > 0) {
      selectedKind = bindings[0].result->kind;
      selectedIndex = 0;
    }
    pending.Clear();
    resultsChanged = false;
    return false;
  }

  selectedIndex = 0;
  bindings.Clear();
  published.Clear();
  // The pending results move to the published list in their order; one
  // that cannot be moved for want of memory is dropped.
  for (int32_t i = 0; i < pending.GetCount(); ++i)
    if (!published.Add(pending[i])) delete pending[i];
  Release(pending);
  for (CBarCodeInformation* result : published) Bind(result);
  if (bindings.GetCount() == 0) {
    const int index = EntryIndexOfKind(selectedKind);
    selectedIndex = index >= 0 ? index : 0;
  } else if (!keepSelection) {
    selectedKind = bindings[0].result->kind;
    selectedIndex = 0;
  }
  resultsChanged = true;
  return true;
}

void CBarCodeReader::ClearResults() {
  bindings.Clear();
  published.Clear();
  pending.Clear();
  const int index = EntryIndexOfKind(selectedKind);
  if (index >= 0) selectedIndex = index;
  resultsChanged = true;
}
