/*
 * Implements the text fields and labels of the layouts, with their key filters, hover help and
 * number formatting. Each filter asks a rule function for an answer and turns it into the kit's
 * key status. A number field can be paired with a label that stands in its place: hovering over
 * the label brings up the field, and the field puts the label back when the pointer leaves it
 * without the keyboard or when it loses the keyboard. Both halves move the enabled state along
 * with the visibility, and swappingBack_ keeps the label from undoing a swap in progress.
 */
#include "views/qt/TextFields.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionFrame>

#include "ui/kit/HelpTags.h"
#include "views/qt/PaneState.h"

namespace {

constexpr kit::CommandT kCmdCut = 12;
constexpr kit::CommandT kCmdPaste = 14;
constexpr kit::CommandT kCmdClear = 15;

kit::KeyStatus ToStatus(FieldKeyAnswer answer) {
  // The plain cast needs both enums to give the same answers the same values, so a change to one
  // must be made in the other.
  return static_cast<kit::KeyStatus>(answer);
}

// What the field's text would be either side of the typed key.
void SplitAtSelection(const QLineEdit& field, std::string& before, std::string& after) {
  // Selected text falls in neither half, because the typed key replaces it. With the 2 of "12.5"
  // selected the halves are "1" and ".5"; with no selection and the cursor after the 1 they are
  // "1" and "2.5".
  const QString text = field.text();
  int start = field.cursorPosition();
  int length = 0;
  if (field.hasSelectedText()) {
    start = field.selectionStart();
    length = static_cast<int>(field.selectedText().size());
  }
  before = text.left(start).toStdString();
  after = text.mid(start + length).toStdString();
}

bool ActiveAndEnabled(const QWidget* w) {
  return IsPaneActive(w);
}

}  // namespace

// ---- CNoEditText ----

CNoEditText::CNoEditText(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                         const std::string& text)
    : kit::EditField(parent, id, message, text) {
  SetEditable(false);
}

// Input methods are switched along with the filter, since composed text arrives in events of its
// own and not as filtered keys. In both states a key with Command held is passed up before the
// rule sees it, so a shortcut is never judged as typing.
void CNoEditText::SetEditable(bool editable) {
  editable_ = editable;
  setAttribute(Qt::WA_InputMethodEnabled, editable);
  if (editable) {
    SetKeyFilter([](const kit::KeyEvent& key) {
      if (kit::Has(key.modifiers, kit::Modifiers::Command)) return kit::KeyStatus::PassUp;
      return ToStatus(PrintingKeyAnswer(key.charCode, !key.text.empty()));
    });
  } else {
    SetKeyFilter([](const kit::KeyEvent& key) {
      if (kit::Has(key.modifiers, kit::Modifiers::Command)) return kit::KeyStatus::PassUp;
      return ToStatus(ReadOnlyKeyAnswer(key.charCode, !key.text.empty()));
    });
  }
}

// Copy needs only a selection, so it works in a read-only field too. Cut and Clear also need the
// field to be editable, while Paste does not look at the clipboard.
void CNoEditText::FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) {
  switch (command) {
    case kCmdCut:
    case kCmdClear:
      status.enabled = editable_ && hasSelectedText();
      return;
    case kCmdPaste:
      status.enabled = editable_;
      return;
    case kit::kCmdCopy:
      status.enabled = hasSelectedText();
      return;
    default:
      kit::Commander::FindCommandStatus(command, status);
  }
}

// The edit commands count as obeyed even when a read-only field does nothing with them, so they do
// not go on to the base.
bool CNoEditText::ObeyCommand(kit::CommandT command, void* param) {
  switch (command) {
    case kit::kCmdCopy:
      copy();
      return true;
    case kCmdCut:
      if (editable_) cut();
      return true;
    case kCmdPaste:
      if (editable_) paste();
      return true;
    case kCmdClear:
      // Without a selection del() would remove the character after the cursor; FindCommandStatus
      // offers Clear only when there is a selection.
      if (editable_) del();
      return true;
    default:
      return kit::Commander::ObeyCommand(command, param);
  }
}

void CNoEditText::inputMethodEvent(QInputMethodEvent* event) {
  if (editable_) return kit::EditField::inputMethodEvent(event);
  // Accepting the event without passing it on drops the composed text.
  event->accept();
}

// ---- CStyleEditText ----

CStyleEditText::CStyleEditText(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                               const std::string& text)
    : CNoEditText(parent, id, message) {
  // The style at the start of the text applies to the whole text, all of it
  // (not only its first 255 characters).
  QFont style = font();
  setFont(style);
  SetText(text);
}

// ---- CHelpEditText ----

int CHelpEditText::CharacterLeft(int index) const {
  // Rebuilds the line edit's own layout: the style's contents rectangle, the text margins, the
  // fixed inset, then the width of the characters before index. This holds for left-aligned text
  // that is not scrolled sideways.
  QStyleOptionFrame option;
  initStyleOption(&option);
  const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
  const QMargins margins = textMargins();
  constexpr int kHorizontalMargin = 2;  // the line edit's own inset of the text
  const QFontMetrics metrics(font());
  return contents.left() + margins.left() + kHorizontalMargin +
         metrics.horizontalAdvance(text().left(index));
}

// A character owns its left edge but not its right one. If the edges lie at 5, 12 and 19, x = 12
// gives character 1 and x = 19 gives -1, as does any x left of 5 or an empty text.
int CHelpEditText::CharacterAt(int x) const {
  const int count = static_cast<int>(text().size());
  for (int i = 0; i < count; ++i)
    if (CharacterLeft(i) <= x && CharacterLeft(i + 1) > x) return i;
  return -1;
}

void CHelpEditText::MouseAt(int x) {
  if (!IsPaneActive(this) || !HelpTagsAvailable()) return;
  text_ = TemplateTagText(text().toStdString(), CharacterAt(x));
  if (text_.empty()) {
    if (IsTagShown()) HideShownTag();
    return;
  }
  // Shown again on every call, as the text under the pointer may change.
  DisplayTag(text_);
}

void CHelpEditText::MouseWithin() {
  // There is no event to take the position from, so the pointer itself is asked.
  MouseAt(mapFromGlobal(QCursor::pos()).x());
}

void CHelpEditText::MouseLeave() {
  text_.clear();
  HelpTagged::MouseLeave();
}

void CHelpEditText::enterEvent(QEnterEvent* event) {
  MouseAt(static_cast<int>(event->position().x()));
  CNoEditText::enterEvent(event);
}

void CHelpEditText::mouseMoveEvent(QMouseEvent* event) {
  MouseAt(static_cast<int>(event->position().x()));
  CNoEditText::mouseMoveEvent(event);
}

void CHelpEditText::leaveEvent(QEvent* event) {
  MouseLeave();
  CNoEditText::leaveEvent(event);
}

void CHelpEditText::mousePressEvent(QMouseEvent* event) {
  // A press is handled like the pointer leaving, before the line edit sees it; the next move runs
  // MouseAt again.
  MouseLeave();
  CNoEditText::mousePressEvent(event);
}

// ---- CEditText ----

CEditText::CEditText(QWidget* parent, kit::PaneIDT id, kit::MessageT message,
                     const std::string& text)
    : Tagged(parent, id, message, text) {
  // Without tracking Qt reports moves only while a button is held, and hovering would go
  // unnoticed.
  setMouseTracking(true);
}

// Zero or less sets no number filter here and also turns off the reformatting in DontBeTarget. Of
// the positive values 2 means two decimals and any other means one, so 3 gives one.
void CEditText::SetDecimalPlaces(int places) {
  places_ = places;
  if (places <= 0) return;
  const int decimals = places == 2 ? 2 : 1;
  SetKeyFilter([this, decimals](const kit::KeyEvent& key) {
    if (kit::Has(key.modifiers, kit::Modifiers::Command)) return kit::KeyStatus::PassUp;
    std::string before, after;
    SplitAtSelection(*this, before, after);
    return ToStatus(NumberKeyAnswer(before, key.charCode, after, decimals));
  });
}

float CEditText::GetTenths() const {
  return static_cast<float>(ReadFieldNumber(GetText(), 1));
}

float CEditText::GetHundredths() const {
  return static_cast<float>(ReadFieldNumber(GetText(), 2));
}

void CEditText::SetNumber(float value, int decimals) {
  const std::string text = NumberTextToWrite(GetText(), value, decimals);
  // An empty answer means there is nothing to write, and the field's text is left alone.
  if (!text.empty()) SetText(text);
}

void CEditText::SetTenths(float value) {
  SetNumber(value, 1);
}

void CEditText::SetHundredths(float value) {
  SetNumber(value, 2);
}

void CEditText::ReformatNumber() {
  const std::string current = GetText();
  const std::string text = ReformattedNumber(current, places_ == 2 ? 2 : 1);
  if (text != current) SetText(text);
}

std::string CEditText::TagText() const {
  return GetFeatureName(GetPaneID(), FeatureGroup::kPaneId);
}

// The help tag is for fields without a partner; taking the keyboard depends on targetOnHover_
// alone. The test of hasFocus() keeps later moves from saving the field itself as the target to
// return to.
void CEditText::MouseWithin() {
  if (!linked_) HelpTagged::MouseWithin();
  if (targetOnHover_ && ActiveAndEnabled(this) && !hasFocus()) {
    // Both are read before the window is activated and the focus set, as those calls change them.
    savedTarget_ = QApplication::focusWidget();
    savedWindow_ = QApplication::activeWindow();
    // The keys go to the active window: a field in a floating palette
    // brings its palette to the keyboard, or it would look like the target
    // while the typing went to the window behind the pointer.
    if (!isActiveWindow()) window()->activateWindow();
    setFocus(Qt::MouseFocusReason);
    selectAll();
  }
}

void CEditText::MouseLeave() {
  if (!linked_) HelpTagged::MouseLeave();
  if (ActiveAndEnabled(this)) {
    // A field that has the keyboard stays up so that typing can go on; its focus-out does the swap
    // later.
    if (!hasFocus() && linked_) SwapBack();
    if (targetOnHover_) {
      // The window the keyboard came from takes it back (asked for even
      // where it still looks active: the field's own activation may not
      // have come through yet).
      if (savedWindow_ && savedWindow_ != window()) savedWindow_->activateWindow();
      // Moving the focus away reaches DontBeTarget through focusOutEvent, which swaps the pair
      // back and reformats the number.
      if (savedTarget_)
        savedTarget_->setFocus(Qt::OtherFocusReason);
      else if (hasFocus())
        clearFocus();
      savedTarget_.clear();
      savedWindow_.clear();
    }
  } else if (targetOnHover_) {
    // In an inactive pane the saved target is forgotten and the focus is not moved.
    savedTarget_.clear();
    savedWindow_.clear();
  }
}

// Runs on each loss of focus, also one caused by a popup or a change of window, so half-typed
// numbers may be reformatted then.
void CEditText::DontBeTarget() {
  if (linked_) SwapBack();
  if (places_ > 0) ReformatNumber();
}

void CEditText::SwapBack() {
  if (!linked_ || swappingBack_) return;
  // Showing the partner under the pointer enters it at once, and its hover
  // would bring this field back before it is hidden: both would end hidden.
  const QScopedValueRollback swapping(swappingBack_, true);
  linked_->show();
  // The enabled state goes to the partner when it was disabled or when this field is empty. With
  // "5" in the field and an enabled partner, the field is only hidden; an empty field is disabled
  // but stays visible.
  if (!linked_->isEnabled() || GetText().empty()) {
    setEnabled(false);
    linked_->setEnabled(true);
  }
  // A field holding text goes behind its partner even where the partner had
  // been disabled for it, or the two numbers would be drawn over each other.
  if (!GetText().empty()) hide();
}

void CEditText::focusOutEvent(QFocusEvent* event) {
  Tagged::focusOutEvent(event);
  DontBeTarget();
}

void CEditText::mousePressEvent(QMouseEvent* event) {
  if (!linked_) HideTagOnClick();
  Tagged::mousePressEvent(event);
}

// ---- CStaticText ----

CStaticText::CStaticText(QWidget* parent, kit::PaneIDT id, const std::string& text)
    : kit::StaticText(parent, id, text) {
  setWordWrap(true);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setMouseTracking(true);
}

void CStaticText::SetTenths(float value) {
  const std::string text = FormatFieldNumber(value, 1);
  // Compares the formatted text and not the float, so values that read the same do not make the
  // label hide and show again.
  if (text == GetText()) return;
  hide();
  SetText(text);
  show();
}

// The reverse of SwapBack. Nothing happens without a partner, in an inactive pane, or while the
// partner is swapping back.
void CStaticText::MouseWithin() {
  if (!linked_ || !IsPaneActive(this) || linked_->IsSwappingBack()) return;
  hide();
  linked_->show();
  if (!linked_->isEnabled()) {
    setEnabled(false);
    linked_->setEnabled(true);
  }
}

void CStaticText::enterEvent(QEnterEvent* event) {
  // The base handles the event first, since the swap may hide this label. Moves try the swap as
  // well, because no new enter event comes if the pane turns active under a resting pointer.
  kit::StaticText::enterEvent(event);
  MouseWithin();
}

void CStaticText::mouseMoveEvent(QMouseEvent* event) {
  kit::StaticText::mouseMoveEvent(event);
  MouseWithin();
}

void CStaticText::changeEvent(QEvent* event) {
  kit::StaticText::changeEvent(event);
  // Dims only when no window of the application is active, so going from one of its windows to
  // another leaves the label as it is.
  if (event->type() == QEvent::ActivationChange) SetDimmed(QApplication::activeWindow() == nullptr);
}

// ---- Registration ----

namespace textfield {

void RegisterTextFieldClasses() {
  using kit::PaneSpec;
  kit::Registrar::RegisterClass(kNoEditTextClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CNoEditText>(p, s.id, s.message, s.text);
  });
  kit::Registrar::RegisterClass(kStyleEditTextClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CStyleEditText>(p, s.id, s.message, s.text);
  });
  kit::Registrar::RegisterClass(kHelpEditTextClass, [](const PaneSpec& s, QWidget* p) {
    auto* field = kit::MakeChild<CHelpEditText>(p, s.id, s.message, s.text);
    // Tracking is set here and not in the class, so a field made without this creator has to turn
    // it on itself.
    field->setMouseTracking(true);
    return field;
  });
  kit::Registrar::RegisterClass(kEditTextClass, [](const PaneSpec& s, QWidget* p) {
    auto* field = kit::MakeChild<CEditText>(p, s.id, s.message, s.text);
    // The spec's value is the number of decimals. Partners are not linked here; that has to follow
    // once both panes exist.
    field->SetDecimalPlaces(s.value);
    return field;
  });
  kit::Registrar::RegisterClass(kStaticTextClass, [](const PaneSpec& s, QWidget* p) {
    return kit::MakeChild<CStaticText>(p, s.id, s.text);
  });
}

}  // namespace textfield
