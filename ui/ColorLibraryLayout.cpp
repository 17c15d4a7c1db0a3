// Layouts of the colour library window (12000) and of its name (13000) and
// alias (16000) dialogs, and the table class 'COLT'. The column headers'
// widths are the columns' widths.

#include "ui/ColorLibrary.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;
namespace cp = colorpane;

// The window's layout names the table by this code and RegisterColorLibraryLayouts registers its
// maker under it, so both must use the same constant.
inline constexpr kit::FourCharCode kColorTableClass = kit::FourChar("COLT");

PaneSpec LibraryButton(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message) {
  return {.classId = cls::kPushButton, .id = id, .frame = frame, .text = title, .message = message};
}

// The headers have ids, though they send no message, because the dialog looks them up to read
// their widths.
PaneSpec Header(kit::PaneIDT id, QRect frame, const char* text) {
  return {.classId = cls::kStaticText, .id = id, .frame = frame, .text = text};
}

// The header frames join without gaps, from 16 to 450, and start at the table's left edge, so
// columns of the same widths line up below them. Several buttons share space on the bottom row,
// such as Add with Pick and Done with Use; UpdateButtons has to hide those that the mode does not
// use.
kit::Layout ColorLibraryWindow() {
  kit::Layout layout;
  layout.layoutId = layout::kColorLibrary;
  layout.title = "Color Library";
  layout.size = QSize(500, 380);
  layout.panes = {Header(cp::kColumnHeader1, QRect(16, 12, 170, 18), "Name"),
                  Header(cp::kColumnHeader1 + 1, QRect(186, 12, 80, 18), "Alias"),
                  Header(cp::kColumnHeader1 + 2, QRect(266, 12, 40, 18), "R"),
                  Header(cp::kColumnHeader1 + 3, QRect(306, 12, 40, 18), "G"),
                  Header(cp::kColumnHeader1 + 4, QRect(346, 12, 40, 18), "B"),
                  Header(cp::kColumnHeader1 + 5, QRect(386, 12, 64, 18), "Color"),
                  {.classId = kColorTableClass, .id = cp::kTable, .frame = QRect(16, 32, 468, 250)},
                  {.classId = cls::kCheckBox,
                   .id = cp::kUseLibraryColors,
                   .frame = QRect(16, 290, 220, 22),
                   .text = "Use library colors"},
                  {.classId = cls::kCheckBox,
                   .id = cp::kAddNewColors,
                   .frame = QRect(250, 290, 220, 22),
                   .text = "Add new colors"},
                  LibraryButton(1, QRect(16, 336, 70, 26), "Add", cp::kAdd),
                  LibraryButton(2, QRect(92, 336, 70, 26), "Edit", cp::kEdit),
                  LibraryButton(3, QRect(168, 336, 70, 26), "Delete", cp::kDelete),
                  LibraryButton(12, QRect(244, 336, 88, 26), "Import...", cp::kImport),
                  LibraryButton(4, QRect(404, 336, 80, 26), "Done", cp::kDone),
                  LibraryButton(5, QRect(16, 336, 90, 26), "Pick...", cp::kPick),
                  LibraryButton(6, QRect(316, 336, 80, 26), "Cancel", cp::kClose),
                  LibraryButton(7, QRect(404, 336, 80, 26), "Use", cp::kUse)};
  // The dialog becomes a listener of just these panes, so a new button has to be listed here to
  // have any effect. The check boxes are left out because SaveOptions reads their values when the
  // window closes.
  layout.listenTo = {cp::kTable, 1, 2, 3, 4, 5, 6, 7, 12};
  return layout;
}

// Ids 2 and 3 must stay with OK and Cancel, as AskOneString names them its default and cancel
// buttons. The prompt needs no id, since nothing looks it up.
kit::Layout OneString(kit::PaneIDT id, const char* title, const char* prompt) {
  kit::Layout layout;
  layout.layoutId = id;
  layout.title = title;
  layout.size = QSize(320, 110);
  layout.panes = {
      {.classId = cls::kStaticText, .frame = QRect(16, 12, 288, 20), .text = prompt},
      {.classId = cls::kEditField, .id = cp::kStringField, .frame = QRect(16, 36, 288, 24)},
      LibraryButton(3, QRect(112, 72, 90, 26), "Cancel", kit::kMsgCancel),
      LibraryButton(2, QRect(214, 72, 90, 26), "OK", kit::kMsgOK)};
  layout.listenTo = {2, 3};
  return layout;
}

}  // namespace

// Has to run before the first window opens: the dialog's constructor builds layout 12000, which
// needs the table class, and AskOneString builds the other two.
void RegisterColorLibraryLayouts() {
  using kit::Registrar;
  Registrar::RegisterClass(kColorTableClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<ColorTable>(p, s.id);
  });
  Registrar::RegisterLayout(layout::kColorLibrary, ColorLibraryWindow);
  Registrar::RegisterLayout(layout::kColorName,
                            [] { return OneString(layout::kColorName, "Color Name", "Name:"); });
  Registrar::RegisterLayout(layout::kColorAlias,
                            [] { return OneString(layout::kColorAlias, "Color Alias", "Alias:"); });
}

}  // namespace viewer
