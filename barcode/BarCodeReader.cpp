#include "barcode/BarCodeReader.h"

#include <cstring>
#include <new>

#include "barcode/BarCodeEAN.h"
#include "barcode/BarCodeScanLines.h"
#include "foundation/Text.h"

namespace {

using DecoderFactory = std::unique_ptr<CBarCode> (*)(SBarCodeScanLines*);

template <class Decoder>
std::unique_ptr<CBarCode> Make(SBarCodeScanLines* lines) {
  return std::make_unique<Decoder>(lines);
}

// The decoders in the order in which they run over a strip; the order of
// the results follows it. A symbol can give several results of different
// kinds (a UPC-A symbol is also an EAN-13 symbol).
const DecoderFactory kDecoders[] = {
    Make<CBarCodeUPCA>,
    Make<CBarCodeJAN>,
    Make<CBarCodeISBN>,
    Make<CBarCodeEAN13>,
    Make<CBarCodeUPCE6>,
    Make<CBarCodeEAN08>,
};

void CopyName(char (&to)[512], const char* name) {
  CopyTextBounded(to, sizeof to, name ? name : "");
}

}  // namespace

void CBarCodeReader::SetUnits(const char* unit, double pixelsPerUnitOfLength) {
  unitName = unit;
  pixelsPerUnit = pixelsPerUnitOfLength;
}

int CBarCodeReader::EntryIndexOfKind(int32_t kind) const {
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i]->kind == kind) return static_cast<int>(i);
  return -1;
}

bool CBarCodeReader::RegisterSymbology(CBarCodeDisplay* panel, int32_t kind, const char* name) {
  const int existing = EntryIndexOfKind(kind);
  if (existing >= 0) {
    entries[existing]->panel = panel;
    CopyName(entries[existing]->name, name);
    return true;
  }
  try {
    auto entry = std::make_unique<CUIBarCode>();
    entry->panel = panel;
    entry->kind = kind;
    CopyName(entry->name, name);
    auto at = entries.begin();
    while (at != entries.end() && CompareText((*at)->name, entry->name, false) < 0) ++at;
    entries.insert(at, std::move(entry));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

int CBarCodeReader::GetEntryCount() const {
  return static_cast<int>(bindings.empty() ? entries.size() : bindings.size());
}

const char* CBarCodeReader::GetEntryName(int index) const {
  if (!bindings.empty()) {
    if (index < 0 || static_cast<size_t>(index) >= bindings.size()) return nullptr;
    return bindings[index].entry->name;
  }
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
  return entries[index]->name;
}

CBarCodeDisplay* CBarCodeReader::ShowEntry(int index, bool select) {
  if (!bindings.empty()) {
    if (index < 0 || static_cast<size_t>(index) >= bindings.size()) return nullptr;
    const CBarCodeDisplayInformation& binding = bindings[index];
    if (select) selectedKind = binding.result->kind;
    CBarCodeDisplay* panel = binding.entry->panel;
    if (panel) panel->Show(binding.result, unitName);
    return panel;
  }
  if (index < 0 || static_cast<size_t>(index) >= entries.size()) return nullptr;
  CBarCodeDisplay* panel = entries[index]->panel;
  if (panel) panel->Clear();
  if (select) selectedKind = entries[index]->kind;
  return panel;
}

void CBarCodeReader::ReadStrip(const uint8_t* pixels, int width, int height, int middleRow,
                               double resolution) {
  SBarCodeScanLines lines;
  if (!ExtractScanLines(lines, pixels, width, height, middleRow)) return;

  std::vector<std::unique_ptr<CBarCodeInformation>> read;
  for (DecoderFactory make : kDecoders) {
    std::unique_ptr<CBarCode> decoder;
    try {
      decoder = make(&lines);
    } catch (const std::bad_alloc&) {
      continue;
    }
    // The groups are tried from the top until one reads: a rule line or a
    // margin above the bars forms a group of its own.
    for (int32_t group = 0; group < lines.groupCount; ++group) {
      CBarCodeInformation result;
      decoder->SelectGroup(group);
      if (!decoder->Decode(resolution, result)) continue;
      if (pixelsPerUnit != 0) {
        result.gain /= pixelsPerUnit;
        result.minModuleWidth /= pixelsPerUnit;
        result.maxModuleWidth /= pixelsPerUnit;
        result.averageModuleWidth /= pixelsPerUnit;
      }
      try {
        auto stored = std::make_unique<CBarCodeInformation>();
        stored->CopyForStorage(result);
        read.push_back(std::move(stored));
      } catch (const std::bad_alloc&) {
        // The result is dropped.
      }
      break;
    }
  }

  // The same symbol read again (from another separation of the same
  // rectangle) is kept once.
  for (auto& result : read) {
    bool duplicate = false;
    for (const auto& held : pending) {
      if (result->SameAs(*held)) {
        duplicate = true;
        break;
      }
    }
    if (duplicate) continue;
    try {
      pending.push_back(std::move(result));
    } catch (const std::bad_alloc&) {
    }
  }
}

void CBarCodeReader::Bind(CBarCodeInformation* result) {
  // Only the first result of each kind can be shown.
  for (const auto& binding : bindings)
    if (binding.result->kind == result->kind) return;
  for (const auto& entry : entries) {
    if (entry->kind != result->kind) continue;
    try {
      bindings.push_back({entry.get(), result});
    } catch (const std::bad_alloc&) {
    }
  }
}

bool CBarCodeReader::PublishResults(bool keepSelection) {
  bool unchanged = pending.size() == published.size();
  for (size_t i = 0; unchanged && i < pending.size(); ++i) {
    bool found = false;
    for (const auto& shown : published) {
      if (pending[i]->SameAs(*shown)) {
        found = true;
        break;
      }
    }
    unchanged = found;
  }
  if (unchanged) {
    if (!keepSelection && !bindings.empty()) {
      selectedKind = bindings.front().result->kind;
      selectedIndex = 0;
    }
    pending.clear();
    resultsChanged = false;
    return false;
  }

  selectedIndex = 0;
  bindings.clear();
  published = std::move(pending);
  pending.clear();
  for (const auto& result : published) Bind(result.get());
  if (bindings.empty()) {
    const int index = EntryIndexOfKind(selectedKind);
    selectedIndex = index >= 0 ? index : 0;
  } else if (!keepSelection) {
    selectedKind = bindings.front().result->kind;
    selectedIndex = 0;
  }
  resultsChanged = true;
  return true;
}

void CBarCodeReader::ClearResults() {
  bindings.clear();
  published.clear();
  pending.clear();
  const int index = EntryIndexOfKind(selectedKind);
  if (index >= 0) selectedIndex = index;
  resultsChanged = true;
}
