#pragma once
// The Viewer's main window and palettes keep their places: every move and
// resize a user makes is written into the window settings under the
// window's layout index (through the settings pointer, which the program
// clears while it moves windows itself), maximising stands for the main
// window's zoom, and the main window reports coming to the front and
// leaving it. The overview palette's title strip, Ctrl-dragged, carries the
// palette to the main window's information area.

#include <QMimeData>
#include <memory>
#include <vector>

#include "foundation/StatusRecords.h"
#include "ui/kit/Windows.h"

class CDataBase;

namespace viewer {

// Clears the settings pointer for its lifetime and sets it back afterwards,
// so that the panes' own handlers record nothing: the docked tool bars the
// dock takes in when the main window narrows keep the places the user gave
// them, for a wider window. Windows are not told anything: the main window's
// resize that narrowed the dock is the user's, and is recorded.
class SettingsCleared {
 public:
  explicit SettingsCleared(CWindowSettings** settings)
      : settings_(settings), kept_(settings ? *settings : nullptr) {
    if (settings_) *settings_ = nullptr;
  }
  ~SettingsCleared() {
    if (settings_) *settings_ = kept_;
  }
  SettingsCleared(const SettingsCleared&) = delete;
  SettingsCleared& operator=(const SettingsCleared&) = delete;

 private:
  CWindowSettings** settings_;
  CWindowSettings* kept_;
};

// Clears the settings pointer for its lifetime and sets it back afterwards:
// the windows' own move and resize handlers record nothing while the
// program moves them itself (restoring a place, keeping one on a screen,
// arranging the tool bars). The windows take these moves for the
// program's as well, so that a window manager's report of them, which comes
// after the pointer is back, is not recorded either.
class NothingRecorded {
 public:
  explicit NothingRecorded(CWindowSettings*& settings) : NothingRecorded(&settings) {}
  // Without a pointer (null) only the windows hold their records.
  explicit NothingRecorded(CWindowSettings** settings) : cleared_(settings) {}

 private:
  // Declared first, so that the pointer is back before the windows note
  // where the program left them.
  kit::ProgramPlacing placing_;
  SettingsCleared cleared_;
};

// A palette and its layout index.
struct PaletteIndex {
  kit::PaletteWindow* palette;
  int32_t index;
};

// MIME type of the overview palette dragged by its strip (no data).
inline constexpr const char* kOverviewWindowMime = "application/x-viewer-dnav";

// Records the main window's moves, resizes and zoom through `settings`
// (read at each change) and sends 32502 and 32501 on activation.
void KeepMainWindowPlace(kit::MainWindow& window, CWindowSettings* const& settings);
// Records a palette's moves (and resizes, where its index keeps the size)
// under layout index `index`.
void KeepPalettePlace(kit::WindowBase& window, int32_t index, CWindowSettings* const& settings);
// A Ctrl-drag of the overview palette's strip starts the drag of the whole
// window: its frame moved up by 15 pixels as the outline.
void LetOverviewWindowBeDragged(kit::PaletteWindow& overview);

// Writes each palette's docking record (area and order top to bottom; area
// none for a floating one) into the store.
void RecordDocking(kit::MainWindow& main, const std::vector<PaletteIndex>& palettes,
                   CDataBase& store);
// Docks the palettes whose record says so, in their order; the others
// keep their places.
void RestoreDocking(kit::MainWindow& main, const std::vector<PaletteIndex>& palettes,
                    CDataBase& store);

}  // namespace viewer
