#pragma once
// Asking for a folder with a pane of our own controls in the folder
// chooser: the toolkit's chooser shows the pane under its file view, sized
// to the pane and centred, and gives it back to its owner afterwards.

#include <QWidget>
#include <string>

#include "ui/kit/Pane.h"

namespace viewer {

// The custom area with which the application asks for a folder to scan:
// a popup of the file-name filters.
namespace filterarea {
inline constexpr kit::PaneIDT kLayout = 1200;
inline constexpr kit::PaneIDT kFilterPopup = 1;
}  // namespace filterarea

void RegisterFilterAreaLayout();

struct FolderChooser {
  std::string prompt;
  // Where the chooser opens (a POSIX folder); none when empty. With
  // selectDefault that folder itself is the proposed choice.
  std::string defaultLocation;
  bool selectDefault = false;
  // The custom area (owned by the caller; may be null).
  QWidget* customArea = nullptr;
};

// True when a folder was chosen, with its POSIX path; cancelling answers
// false and is no error.
bool ChooseFolderWithCustomArea(const FolderChooser& chooser, std::string& folder);

}  // namespace viewer
