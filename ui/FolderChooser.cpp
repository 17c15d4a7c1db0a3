/*
 * Registers the small area with the file filter popup, and asks for a folder through the toolkit's
 * chooser with a widget of the caller's shown in it.
 */
#include "ui/FolderChooser.h"

#include "ui/kit/Layout.h"
#include "ui/kit/StandardDialogs.h"

namespace viewer {

void RegisterFilterAreaLayout() {
  kit::Registrar::RegisterLayout(filterarea::kLayout, [] {
    kit::Layout layout;
    layout.layoutId = filterarea::kLayout;
    layout.size = QSize(320, 40);
    layout.panes = {{.classId = kit::classid::kStaticText,
                     .frame = QRect(8, 11, 90, 20),
                     .text = "File Filter:"},
                    {.classId = kit::classid::kPopup,
                     .id = filterarea::kFilterPopup,
                     .frame = QRect(100, 7, 212, 26)}};
    return layout;
  });
}

bool ChooseFolderWithCustomArea(const FolderChooser& chooser, std::string& folder) {
  std::string chosen;
  const kit::FolderRequest request{.prompt = chooser.prompt,
                                   .defaultLocation = chooser.defaultLocation,
                                   .selectDefault = chooser.selectDefault,
                                   .customArea = chooser.customArea};
  if (!kit::GetStandardDialogs().ChooseFolderWithArea(request, chosen)) return false;
  // The chooser fills a local string and `folder` is set only on success, so a cancelled choice
  // leaves the caller's path untouched.
  folder = chosen;
  return true;
}

}  // namespace viewer
