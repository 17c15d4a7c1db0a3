/*
 * Registers pane layouts with the kit's Registrar under their layout ids, so that a dialog can be
 * built from its id. RegisterDialogLayouts first calls the registration functions of other
 * dialogs, then adds five small dialogs of its own. Each of those five is a lambda that assembles
 * a new Layout when called, from the small helpers for buttons, labels and fields. Field ids and
 * button messages come from ViewerDialogs.h, so code that reads a field or handles a button must
 * use the same constants.
 */
#include "ui/ViewerDialogs.h"

#include "ui/AboutBox.h"
#include "ui/AdminLayouts.h"
#include "ui/FolderChooser.h"
#include "ui/MultiSelectionDialog.h"
#include "ui/OperationDialog.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"

namespace viewer {
namespace {

using kit::PaneSpec;
namespace cls = kit::classid;

// The message is what ties the button to its handler; the id only names the pane within its
// layout.
PaneSpec Button(kit::PaneIDT id, QRect frame, const char* title, kit::MessageT message) {
  return {.classId = cls::kPushButton, .id = id, .frame = frame, .text = title, .message = message};
}

// Id and message keep their defaults, so a label cannot be told from another by id.
PaneSpec Label(QRect frame, const char* text) {
  return {.classId = cls::kStaticText, .frame = frame, .text = text};
}

PaneSpec Field(kit::PaneIDT id, QRect frame) {
  return {.classId = cls::kEditField, .id = id, .frame = frame};
}

// Takes the panes by value and moves them in, which spares a second copy of the list.
kit::Layout Dialog(kit::PaneIDT id, const char* title, QSize size, std::vector<PaneSpec> panes) {
  kit::Layout layout;
  layout.layoutId = id;
  layout.title = title;
  layout.size = size;
  layout.panes = std::move(panes);
  return layout;
}

}  // namespace

void RegisterDialogLayouts() {
  using kit::Registrar;
  RegisterAdminLayouts();
  RegisterOperationLayouts();
  RegisterMultiSelectionLayout();
  RegisterFilterAreaLayout();
  RegisterAboutBoxLayout();
  Registrar::RegisterLayout(layout::kLoginChoiceDialog, [] {
    return Dialog(layout::kLoginChoiceDialog, "Log In", QSize(320, 110),
                  {Label(QRect(16, 16, 288, 40), "Log in to use the Viewer, or quit."),
                   Button(3, QRect(112, 70, 90, 26), "Quit", dialog::kQuit),
                   Button(2, QRect(214, 70, 90, 26), "Log In", dialog::kLogIn)});
  });
  Registrar::RegisterLayout(layout::kLoginDialog, [] {
    return Dialog(
        layout::kLoginDialog, "Log In", QSize(320, 140),
        {Label(QRect(16, 18, 80, 20), "User:"), Field(dialog::kUserField, QRect(100, 16, 204, 24)),
         Label(QRect(16, 52, 80, 20), "Password:"),
         Field(dialog::kPasswordField, QRect(100, 50, 204, 24)),
         Button(4, QRect(112, 100, 90, 26), "Cancel", dialog::kLoginCancel),
         Button(3, QRect(214, 100, 90, 26), "OK", dialog::kLoginOK)});
  });
  // Shares the password field's id and the OK and Cancel messages with the user and password
  // dialog, but has no user field.
  Registrar::RegisterLayout(layout::kPasswordDialog, [] {
    return Dialog(layout::kPasswordDialog, "Password", QSize(320, 106),
                  {Label(QRect(16, 18, 80, 20), "Password:"),
                   Field(dialog::kPasswordField, QRect(100, 16, 204, 24)),
                   Button(4, QRect(112, 66, 90, 26), "Cancel", dialog::kLoginCancel),
                   Button(3, QRect(214, 66, 90, 26), "OK", dialog::kLoginOK)});
  });
  // The box has id 4 because the buttons already use 2 and 3.
  Registrar::RegisterLayout(layout::kTextAndOptionDialog, [] {
    return Dialog(layout::kTextAndOptionDialog, "Name", QSize(320, 120),
                  {Field(dialog::kTextField, QRect(16, 16, 288, 24)),
                   {.classId = cls::kCheckBox,
                    .id = dialog::kOptionBox,
                    .frame = QRect(16, 48, 288, 22),
                    .text = "Option"},
                   Button(3, QRect(112, 84, 90, 26), "Cancel", kit::kMsgCancel),
                   Button(2, QRect(214, 84, 90, 26), "OK", kit::kMsgOK)});
  });
  // Has no button, so nothing in the layout itself can dismiss it.
  Registrar::RegisterLayout(layout::kTimedDialog, [] {
    return Dialog(layout::kTimedDialog, "", QSize(280, 80),
                  {Label(QRect(16, 16, 248, 48), "Please wait.")});
  });
}

}  // namespace viewer
