#pragma once
// Pictures of push buttons by what they do (OK, Cancel, Apply, Open, Save,
// Delete, ...). A role's picture is the icon theme's when the theme has one
// drawn as pixels at 16 and 32 pixels, else the style's standard icon when it
// has those sizes, else the program's own picture of the role
// (IconForId(ButtonPictureId(role))); so each stays crisp at device pixel
// ratios 1 and 2.
//
// The layouts' push buttons take theirs from their command or untranslated
// title when they are made; the application gives every push button of a
// dialog that is shown without a picture one from its title or its role in
// a button box (the toolkit's standard dialogs and Qt's own).

#include <QIcon>
#include <cstdint>
#include <string_view>

#include "ui/kit/Control.h"

class QAbstractButton;
class QObject;
class QWidget;

namespace kit {

enum class ButtonRole : uint8_t {
  None,
  OK,
  Cancel,
  Apply,
  Open,
  Save,
  Close,
  Discard,
  Delete,
  Add,
  Remove,
  Edit,
  Refresh,
  Yes,
  No,
  Help,
  Reset,
  Quit,
  LogIn,
  Choose,
  Pick,
  Print,
  More,
  Properties,
  Turn,
  ToAll,
  Name,
  Sites,
  Count
};

// The graphic id of the program's own picture of a role (31000 + role).
inline constexpr int kButtonPictureBase = 31000;
constexpr int ButtonPictureId(ButtonRole role) {
  return kButtonPictureBase + int(role);
}

// The role a button title names ("OK", "Import...", "&Options >>"; the
// mnemonic marks and a trailing ellipsis or arrows are ignored); None when
// no role fits.
ButtonRole RoleForTitle(std::string_view title);
// The role of the toolkit's end messages (900 OK, 901 Cancel); None else.
ButtonRole RoleForMessage(MessageT message);

// The role's picture; null for None.
QIcon ButtonPicture(ButtonRole role);

// Gives a button without a picture the one of its untranslated title, else
// of its command message. Answers whether the button has a picture.
bool GiveButtonPicture(QAbstractButton& button, MessageT message, std::string_view title);

// Gives every push button below root that has no picture one from its
// title, else from its standard button or role in a button box.
void GivePushButtonsPictures(QWidget& root);

// Makes an object (the application) give the push buttons of every dialog
// their pictures whenever the dialog is shown.
void InstallDialogButtonPictures(QObject& application);

}  // namespace kit
