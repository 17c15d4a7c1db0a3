/*
 * Works out a push button's role from its title, its command message or its place in a button box,
 * and turns that role into an icon. Titles are stripped of marks and looked up in one table; the
 * role then selects a row of a second table, whose theme and style icons are tried before the
 * program's own picture. GiveButtonPicture serves a single button, while an event filter runs
 * GivePushButtonsPictures over whole dialogs. Both leave a button that already has an icon alone,
 * so repeated passes do not replace a picture.
 */
#include "ui/kit/ButtonPictures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "ui/kit/Icons.h"
#include "ui/kit/Pane.h"

namespace kit {
namespace {

struct RoleSource {
  ButtonRole role;
  const char* themeName;  // nullptr: the theme has no fitting name
  int standard;           // a QStyle::StandardPixmap, or -1 for none
};

constexpr int kNoStandard = -1;

// Rows are found by their role, so their order is free. A row with neither a theme name nor a
// standard icon, such as LogIn, leads straight to the program's own picture.
constexpr std::array kSources{
    RoleSource{ButtonRole::OK, "dialog-ok", QStyle::SP_DialogOkButton},
    RoleSource{ButtonRole::Cancel, "dialog-cancel", QStyle::SP_DialogCancelButton},
    RoleSource{ButtonRole::Apply, "dialog-ok-apply", QStyle::SP_DialogApplyButton},
    RoleSource{ButtonRole::Open, "document-open", QStyle::SP_DialogOpenButton},
    RoleSource{ButtonRole::Save, "document-save", QStyle::SP_DialogSaveButton},
    RoleSource{ButtonRole::Close, "window-close", QStyle::SP_DialogCloseButton},
    RoleSource{ButtonRole::Discard, nullptr, QStyle::SP_DialogDiscardButton},
    RoleSource{ButtonRole::Delete, "edit-delete", QStyle::SP_TrashIcon},
    RoleSource{ButtonRole::Add, "list-add", kNoStandard},
    RoleSource{ButtonRole::Remove, "list-remove", kNoStandard},
    RoleSource{ButtonRole::Edit, "document-edit", kNoStandard},
    RoleSource{ButtonRole::Refresh, "view-refresh", QStyle::SP_BrowserReload},
    RoleSource{ButtonRole::Yes, nullptr, QStyle::SP_DialogYesButton},
    RoleSource{ButtonRole::No, nullptr, QStyle::SP_DialogNoButton},
    RoleSource{ButtonRole::Help, "help-contents", QStyle::SP_DialogHelpButton},
    RoleSource{ButtonRole::Reset, "document-revert", QStyle::SP_DialogResetButton},
    RoleSource{ButtonRole::Quit, "application-exit", kNoStandard},
    RoleSource{ButtonRole::LogIn, nullptr, kNoStandard},
    RoleSource{ButtonRole::Choose, "folder-open", QStyle::SP_DirOpenIcon},
    RoleSource{ButtonRole::Pick, "color-picker", kNoStandard},
    RoleSource{ButtonRole::Print, "document-print", kNoStandard},
    RoleSource{ButtonRole::More, nullptr, kNoStandard},
    RoleSource{ButtonRole::Properties, "document-properties", kNoStandard},
    RoleSource{ButtonRole::Turn, "object-rotate-right", kNoStandard},
    RoleSource{ButtonRole::ToAll, nullptr, kNoStandard},
    RoleSource{ButtonRole::Name, nullptr, kNoStandard},
    RoleSource{ButtonRole::Sites, nullptr, kNoStandard},
};
// The extra one stands for None, which has no row: 27 rows + 1 = 28, the value of Count. Only the
// number of rows is compared, so a new role needs its own row and not a second one for an old
// role.
static_assert(kSources.size() + 1 == size_t(ButtonRole::Count), "a source for every role");

struct TitleRole {
  const char* title;
  ButtonRole role;
};

// Titles as the layouts, the standard dialogs and Qt's own dialogs write
// them (compared without case, mnemonics, ellipsis and arrows).
constexpr TitleRole kTitles[] = {
    {"OK", ButtonRole::OK},
    {"Done", ButtonRole::OK},
    {"Use", ButtonRole::OK},
    {"Cancel", ButtonRole::Cancel},
    {"Apply", ButtonRole::Apply},
    {"Open", ButtonRole::Open},
    {"Import", ButtonRole::Open},
    {"Save", ButtonRole::Save},
    {"Close", ButtonRole::Close},
    {"Discard", ButtonRole::Discard},
    {"Don't Save", ButtonRole::Discard},
    {"Delete", ButtonRole::Delete},
    {"Add", ButtonRole::Add},
    {"Add to Custom Colors", ButtonRole::Add},
    {"Remove", ButtonRole::Remove},
    {"Edit", ButtonRole::Edit},
    {"Refresh", ButtonRole::Refresh},
    {"Yes", ButtonRole::Yes},
    {"No", ButtonRole::No},
    {"Help", ButtonRole::Help},
    {"Reset", ButtonRole::Reset},
    {"Quit", ButtonRole::Quit},
    {"Log In", ButtonRole::LogIn},
    {"Choose", ButtonRole::Choose},
    {"Pick", ButtonRole::Pick},
    {"Pick Screen Color", ButtonRole::Pick},
    {"Print", ButtonRole::Print},
    {"Options", ButtonRole::More},
    {"Properties", ButtonRole::Properties},
    {"Turn", ButtonRole::Turn},
    {"To All", ButtonRole::ToAll},
    {"Job Name", ButtonRole::Name},
    {"Sites", ButtonRole::Sites},
};

// The title without mnemonic marks ("&&" is a literal "&"), surrounding
// blanks, a trailing ellipsis or trailing arrows.
std::string_view TrimBlanks(std::string_view text) {
  // The cast matters because isspace is undefined for negative values, which the bytes of
  // non-ASCII UTF-8 letters have where char is signed.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  return text;
}

// Drops the marks first, then blanks, then the tails: "&Options >>" becomes "Options >>", loses
// ">>" and then the blank before it, and ends as "Options". Each tail is tried once in the listed
// order, so "Print >>..." loses both of its tails.
std::string PlainTitle(std::string_view title) {
  std::string unmarked;
  for (size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '&') {
      // The increment steps over the second mark, so "A && B" gives "A & B". A single mark, even
      // at the very end, is dropped.
      if (i + 1 < title.size() && title[i + 1] == '&') unmarked += title[++i];
      continue;
    }
    unmarked += title[i];
  }
  std::string_view plain = TrimBlanks(unmarked);
  for (std::string_view tail : {"...", "\u2026", ">>", "<<"})
    if (plain.ends_with(tail)) plain = TrimBlanks(plain.substr(0, plain.size() - tail.size()));
  // The view points into the local string, so the result has to be a copy.
  return std::string(plain);
}

bool SameWithoutCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal gets no end for b and would otherwise read
  // past a shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Whether an icon is drawn for 16 and for 32 pixels (1 and 2 device pixels
// per point at the buttons' size): an icon answers at most the size asked
// for, and a picture drawn only at 16 answers 16 when asked for 32.
bool Crisp(const QIcon& icon) {
  if (icon.isNull()) return false;
  for (const int side : {16, 32}) {
    const QSize size(side, side);
    const QSize actual = icon.actualSize(size);
    // Each side must reach three quarters of the size asked for: 12 pixels for 16, and 24 for 32.
    // A picture of 16 fails at 32, since 16 * 4 = 64 is less than 32 * 3 = 96, while one of 24
    // just passes.
    if (actual.width() * 4 < side * 3 || actual.height() * 4 < side * 3 ||
        icon.pixmap(size).isNull())
      return false;
  }
  return true;
}

ButtonRole RoleInBox(const QDialogButtonBox& box, QAbstractButton* button) {
  // The standard button is asked first because it tells more than the role: Qt gives Retry the
  // accept role, which alone would end as OK instead of Refresh. Buttons added with a text of
  // their own, and standard ones not listed here, go on to the second switch.
  switch (box.standardButton(button)) {
    case QDialogButtonBox::Ok:
      return ButtonRole::OK;
    case QDialogButtonBox::Open:
      return ButtonRole::Open;
    case QDialogButtonBox::Save:
    case QDialogButtonBox::SaveAll:
      return ButtonRole::Save;
    case QDialogButtonBox::Cancel:
    case QDialogButtonBox::Abort:
      return ButtonRole::Cancel;
    case QDialogButtonBox::Close:
      return ButtonRole::Close;
    case QDialogButtonBox::Discard:
      return ButtonRole::Discard;
    case QDialogButtonBox::Apply:
      return ButtonRole::Apply;
    case QDialogButtonBox::Reset:
    case QDialogButtonBox::RestoreDefaults:
      return ButtonRole::Reset;
    case QDialogButtonBox::Help:
      return ButtonRole::Help;
    case QDialogButtonBox::Yes:
    case QDialogButtonBox::YesToAll:
      return ButtonRole::Yes;
    case QDialogButtonBox::No:
    case QDialogButtonBox::NoToAll:
      return ButtonRole::No;
    case QDialogButtonBox::Retry:
      return ButtonRole::Refresh;
    default:
      break;
  }
  switch (box.buttonRole(button)) {
    case QDialogButtonBox::AcceptRole:
      return ButtonRole::OK;
    case QDialogButtonBox::RejectRole:
      return ButtonRole::Cancel;
    case QDialogButtonBox::DestructiveRole:
      return ButtonRole::Discard;
    case QDialogButtonBox::ApplyRole:
      return ButtonRole::Apply;
    case QDialogButtonBox::ResetRole:
      return ButtonRole::Reset;
    case QDialogButtonBox::HelpRole:
      return ButtonRole::Help;
    case QDialogButtonBox::YesRole:
      return ButtonRole::Yes;
    case QDialogButtonBox::NoRole:
      return ButtonRole::No;
    // Action buttons land here, as their role says nothing about what they do.
    default:
      return ButtonRole::None;
  }
}

// Installed on the application object, the filter sees events before the widgets they are meant
// for, so one instance serves the dialogs without their help. It answers false, which lets the
// event go on to its receiver. Handling Show as well as Polish also reaches buttons added after
// the dialog was polished.
class DialogButtonPictures : public QObject {
 public:
  explicit DialogButtonPictures(QObject* parent) : QObject(parent) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish || event->type() == QEvent::Show)
      if (auto* dialog = qobject_cast<QDialog*>(watched)) GivePushButtonsPictures(*dialog);
    return false;
  }
};

}  // namespace

ButtonRole RoleForTitle(std::string_view title) {
  // The whole stripped title has to match an entry, not just a part of it: "Save" finds a role,
  // "Save All" does not.
  const std::string plain = PlainTitle(title);
  for (const TitleRole& entry : kTitles)
    if (SameWithoutCase(plain, entry.title)) return entry.role;
  return ButtonRole::None;
}

ButtonRole RoleForMessage(MessageT message) {
  if (message == kMsgOK) return ButtonRole::OK;
  if (message == kMsgCancel) return ButtonRole::Cancel;
  return ButtonRole::None;
}

QIcon ButtonPicture(ButtonRole role) {
  // None has no row, so it ends in the null icon below. For other roles, a theme or style icon
  // that fails Crisp is passed over and the next source is tried; the program's own picture comes
  // last and is not checked.
  const auto source = std::find_if(kSources.begin(), kSources.end(),
                                   [role](const RoleSource& s) { return s.role == role; });
  if (source == kSources.end()) return {};
  if (source->themeName != nullptr && QIcon::hasThemeIcon(QString::fromUtf8(source->themeName)))
    if (QIcon icon = QIcon::fromTheme(QString::fromUtf8(source->themeName)); Crisp(icon))
      return icon;
  if (source->standard != kNoStandard)
    if (QIcon icon = QApplication::style()->standardIcon(QStyle::StandardPixmap(source->standard));
        Crisp(icon))
      return icon;
  return IconForId(ButtonPictureId(role));
}

bool GiveButtonPicture(QAbstractButton& button, MessageT message, std::string_view title) {
  if (!button.icon().isNull()) return true;
  // The title goes before the message because it is more specific: a button titled "Save" that
  // sends 900 gets the Save picture, not the OK one.
  ButtonRole role = RoleForTitle(title);
  if (role == ButtonRole::None) role = RoleForMessage(message);
  if (role == ButtonRole::None) return false;
  button.setIcon(ButtonPicture(role));
  // Asks the button again instead of assuming success, because the last source may have answered a
  // null icon.
  return !button.icon().isNull();
}

void GivePushButtonsPictures(QWidget& root) {
  // The search covers all levels below root, not just its direct children.
  for (QPushButton* button : root.findChildren<QPushButton*>()) {
    if (!button->icon().isNull()) continue;
    ButtonRole role = RoleForTitle(button->text().toStdString());
    // The table holds English titles, so a translated "Cancel" finds nothing there but is still
    // known by its standard button. This works only when the box is the button's direct parent.
    if (role == ButtonRole::None)
      if (auto* box = qobject_cast<QDialogButtonBox*>(button->parentWidget()))
        role = RoleInBox(*box, button);
    if (role != ButtonRole::None) button->setIcon(ButtonPicture(role));
  }
}

void InstallDialogButtonPictures(QObject& application) {
  application.installEventFilter(MakeChild<DialogButtonPictures>(&application));
}

}  // namespace kit
