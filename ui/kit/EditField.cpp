/*
 * A one-line text field that decides for each key who gets it. keyPressEvent translates the Qt
 * event, leaves Return, Enter and Escape to the window unless the filter keeps them, and gives the
 * rest to Filter, which lets the line edit, swallows the key or hands it to a commander above. The
 * user's edits are copied to the static partner and broadcast, while SetText copies without a
 * message. TypeKey and TypeText build Qt events from key records and send them down the same path.
 */
#include "ui/kit/EditField.h"

#include <QKeyEvent>
#include <QLocale>
#include <cstdlib>

#include "ui/kit/StandardDialogs.h"
#include "ui/kit/Windows.h"

namespace kit {

namespace {

// Refuses an edit that makes the text longer than its record holds.
class ByteLimit : public QValidator {
 public:
  ByteLimit(QObject* parent, size_t bytes) : QValidator(parent), bytes_(bytes) {}
  State validate(QString& input, int&) const override {
    // Counts UTF-8 bytes, not characters: under a limit of 4, "äöü" takes 6 and is refused.
    if (static_cast<size_t>(input.toUtf8().size()) <= bytes_) return Acceptable;
    GetStandardDialogs().Beep();
    return Invalid;
  }

 private:
  size_t bytes_;
};

// The length of the UTF-8 character that starts with `lead`; 1 for a byte
// that starts none.
size_t CharacterLength(unsigned char lead) {
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  // What is left of 0xF8 and above after the first test gives 1 here, while 0xE2 gives 3; 0xC3
  // gives 2 in the next test.
  if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

EditField::EditField(QWidget* parent, PaneIDT id, MessageT message, const std::string& text)
    : GuardedWidget<QLineEdit>(QString::fromStdString(text), parent), Control(id, message) {
  // textEdited follows the user's edits but not setText, which is why SetText has to copy to the
  // partner itself.
  QObject::connect(this, &QLineEdit::textEdited, [this] {
    if (partner_) partner_->setText(this->text());
    if (IsBroadcasting() && GetValueMessage() != 0) BroadcastMessage(GetValueMessage(), this);
  });
}

void EditField::SetText(const std::string& text) {
  setText(QString::fromStdString(text));
  if (partner_) partner_->SetText(text);
}

void EditField::SetMaxBytes(size_t bytes) {
  // The line does not own its validator, so it is taken off before byteLimit_ destroys the old
  // one. 0 bytes lifts the limit.
  setValidator(nullptr);
  byteLimit_ = bytes > 0 ? std::make_unique<ByteLimit>(nullptr, bytes) : nullptr;
  setValidator(byteLimit_.get());
}

void EditField::SetNumber(double value) {
  SetText(QString::number(value, 'f', decimals_).toStdString());
}

bool EditField::GetNumber(double& value) const {
  bool ok = false;
  const double parsed = text().trimmed().toDouble(&ok);
  if (ok) value = parsed;
  return ok;
}

void EditField::SetStaticPartner(StaticText* partner) {
  partner_ = partner;
  if (partner_) partner_->setText(text());
}

void EditField::ShowAsStatic(bool asStatic) {
  if (!partner_) return;
  partner_->setVisible(asStatic);
  setVisible(!asStatic);
}

bool EditField::Filter(const KeyEvent& key, QKeyEvent* event) {
  const KeyStatus status = filter_ ? filter_(key) : KeyStatus::Input;
  switch (status) {
    case KeyStatus::Input:
    case KeyStatus::Delete:
    case KeyStatus::Cursor:
    case KeyStatus::ExtraEdit:
      QLineEdit::keyPressEvent(event);
      // The line ignores an event it has no use for. Filter still answers true, so keyPressEvent
      // accepts the event and it does not climb to the parents.
      if (!event->isAccepted()) PassUnusedKey(*event);
      return true;
    case KeyStatus::Ignore:
      return true;
    case KeyStatus::Reject:
      GetStandardDialogs().Beep();
      return true;
    case KeyStatus::PassUp:
      break;
  }
  for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    // Only the nearest commander is asked, and its answer stands.
    if (auto* commander = dynamic_cast<Commander*>(w)) return commander->HandleKeyPress(key);
  }
  return false;
}

void EditField::PassUnusedKey(QKeyEvent& event) {
  // A key the line leaves unused (up and down, the page keys) belongs to the
  // page under a floating palette or tool bar, which leave the main window
  // the keyboard. Anywhere else the field keeps it: a dialog's manager
  // behind it, or the scroll area around it, would take it for its own.
  QWidget* floater = window();
  auto* palette = dynamic_cast<PaletteWindow*>(floater);
  const bool floats =
      palette ? palette->isFloating() : dynamic_cast<FloatingWindow*>(floater) != nullptr;
  if (floats) PassKeyToOwner(*floater, event);
}

void EditField::keyPressEvent(QKeyEvent* event) {
  KeyEvent key;
  if (!TranslateKey(*event, key)) {
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Return, Enter and Escape belong to the window (default and cancel
  // buttons) unless the filter keeps them.
  if (key.charCode == keys::kReturn || key.charCode == keys::kEnter ||
      key.charCode == keys::kEscape) {
    // Without a filter these keys pass up, where Filter would assume Input. Only Ignore and Reject
    // keep them; any other answer leaves the event ignored, so Qt offers it to the parent.
    const KeyStatus status = filter_ ? filter_(key) : KeyStatus::PassUp;
    if (status == KeyStatus::Ignore) return event->accept();
    if (status == KeyStatus::Reject) {
      GetStandardDialogs().Beep();
      return event->accept();
    }
    return event->ignore();
  }
  if (Filter(key, event))
    event->accept();
  else
    event->ignore();
}

void EditField::enterEvent(QEnterEvent* event) {
  if (targetOnHover_ && isEnabled()) setFocus(Qt::MouseFocusReason);
  QLineEdit::enterEvent(event);
}

void EditField::TypeKey(const KeyEvent& key) {
  std::unique_ptr<QKeyEvent> event = MakeQtKeyEvent(key);
  QApplication::sendEvent(this, event.get());
}

void EditField::TypeText(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      TypeKey(MakeKey(c));
      ++i;
      continue;
    }
    // A character beyond ASCII has no character code of its own.
    KeyEvent key;
    key.text = text.substr(i, CharacterLength(c));
    // "é" is the bytes C3 A9, which go out as one key. The step is the length of the piece cut
    // out, which is shorter where the text ends inside a character.
    i += key.text.size();
    TypeKey(key);
  }
}

std::unique_ptr<QKeyEvent> MakeQtKeyEvent(const KeyEvent& key) {
  Qt::KeyboardModifiers modifiers;
  if (Has(key.modifiers, Modifiers::Command)) modifiers |= Qt::ControlModifier;
  if (Has(key.modifiers, Modifiers::Shift | Modifiers::RightShift)) modifiers |= Qt::ShiftModifier;
  if (Has(key.modifiers, Modifiers::Option | Modifiers::RightOption)) modifiers |= Qt::AltModifier;
  if (Has(key.modifiers, Modifiers::Control | Modifiers::RightControl))
    modifiers |= Qt::MetaModifier;
  int qtKey = 0;
  QString text = QString::fromStdString(key.text);
  switch (key.charCode) {
    case keys::kLeftArrow:
      qtKey = Qt::Key_Left;
      break;
    case keys::kRightArrow:
      qtKey = Qt::Key_Right;
      break;
    case keys::kUpArrow:
      qtKey = Qt::Key_Up;
      break;
    case keys::kDownArrow:
      qtKey = Qt::Key_Down;
      break;
    case keys::kBackspace:
      qtKey = Qt::Key_Backspace;
      break;
    case keys::kDelete:
      qtKey = Qt::Key_Delete;
      break;
    case keys::kEnter:
      qtKey = Qt::Key_Enter;
      break;
    case keys::kReturn:
      qtKey = Qt::Key_Return;
      break;
    case keys::kEscape:
      qtKey = Qt::Key_Escape;
      break;
    case keys::kTab:
      qtKey = Qt::Key_Tab;
      break;
    case keys::kHome:
      qtKey = Qt::Key_Home;
      break;
    case keys::kEnd:
      qtKey = Qt::Key_End;
      break;
    case keys::kPageUp:
      qtKey = Qt::Key_PageUp;
      break;
    case keys::kPageDown:
      qtKey = Qt::Key_PageDown;
      break;
    case keys::kFunctionKey:
      // Number 5 gives Key_F1 + 4, which is Key_F5; 0 leaves the key code at 0.
      if (int n = key.FunctionKeyNumber()) qtKey = Qt::Key_F1 + n - 1;
      break;
    default:
      // Qt has one key code per letter, so "a" and "A" both give Key_A and only the text can carry
      // the case. A character beyond ASCII keeps code 0 and goes by its text.
      if (key.charCode >= 'a' && key.charCode <= 'z')
        qtKey = Qt::Key_A + (key.charCode - 'a');
      else if (key.charCode >= 0x20 && key.charCode < 0x7F)
        qtKey = QChar(key.charCode).toUpper().unicode();
      break;
  }
  return std::make_unique<QKeyEvent>(QEvent::KeyPress, qtKey, modifiers, text);
}

}  // namespace kit
