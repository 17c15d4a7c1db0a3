#pragma once
// Palettes docked into the main window's side areas are remembered by a
// record of their own beside the placement records of the window settings
// file ("VTWindows.data", type 'PDCK', id = the palette's layout index):
// palette index, dock area and order in the area. The placement records
// keep their meaning, a file without these records loads as before, and a
// record is read only when present and sound.

#include <cstdint>
#include <optional>

#include "foundation/DataBase.h"

namespace viewer::places {

enum class DockArea : int32_t { None = 0, Left = 1, Right = 2 };

struct DockedPalette {
  int32_t index = 0;  // layout index 1 to 10
  DockArea area = DockArea::None;
  int32_t order = 0;  // 0 first (top) in its area
};

inline constexpr RecordType kDockedPaletteType = MakeRecordType("PDCK");
inline constexpr size_t kDockedPaletteSize = 12;
inline constexpr const char* kWindowSettingsFile = "VTWindows.data";

// The record of palette `index`; nothing when absent or unsound.
std::optional<DockedPalette> ReadDockedPalette(CDataBase& store, int32_t index);
// False when the palette is no palette or the store refused.
bool WriteDockedPalette(CDataBase& store, const DockedPalette& palette);

}  // namespace viewer::places
