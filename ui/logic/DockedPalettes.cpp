/*
 * Keeps a docked palette's place as one 12-byte user record, with the index at offset 0, the area
 * at 4 and the order at 8. Reader and writer must agree on these offsets. The index serves as the
 * record id and is also stored inside.
 */
#include "ui/logic/DockedPalettes.h"

#include <array>

#include "foundation/RecordBytes.h"
#include "foundation/StatusRecords.h"

namespace viewer::places {
namespace {

// Index 0 is a window but not a palette.
bool IsPalette(int32_t index) {
  return index >= 1 && index < kWindowCount;
}

}  // namespace

std::optional<DockedPalette> ReadDockedPalette(CDataBase& store, int32_t index) {
  if (!IsPalette(index)) return std::nullopt;
  std::array<uint8_t, kDockedPaletteSize> bytes{};
  if (!store.ReadUserRecord(kWindowSettingsFile, bytes.data(), kDockedPaletteSize,
                            kDockedPaletteType, index))
    return std::nullopt;
  const RecordReader reader(bytes);
  DockedPalette palette;
  palette.index = reader.I32(0);
  const int32_t area = reader.I32(4);
  palette.order = reader.I32(8);
  // The stored index must match the id asked for. The area is checked before the cast, so only
  // named DockArea values come out.
  if (palette.index != index || area < 0 || area > 2 || palette.order < 0 ||
      palette.order >= kWindowCount)
    return std::nullopt;
  palette.area = static_cast<DockArea>(area);
  return palette;
}

bool WriteDockedPalette(CDataBase& store, const DockedPalette& palette) {
  if (!IsPalette(palette.index)) return false;
  std::array<uint8_t, kDockedPaletteSize> bytes{};
  RecordWriter writer(bytes);
  writer.I32(0, palette.index);
  writer.I32(4, static_cast<int32_t>(palette.area));
  writer.I32(8, palette.order);
  return store.WriteUserRecord(kWindowSettingsFile, bytes.data(), kDockedPaletteSize,
                               kDockedPaletteType, palette.index);
}

}  // namespace viewer::places
