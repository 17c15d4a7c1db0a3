/*
 * Small Qt controls that share one habit: items and buttons are known by integer tags, and a
 * control's own signals report what happened to it. Widget tags live in a dynamic property, pop-up
 * tags in an item data role, and radio tags also serve as button group ids. The pop-up and the
 * radio group signal a user's choice but stay silent when code selects, while the colour well
 * signals every real change. The text controls decide for themselves which input they take.
 */
#include "Client/kit/Controls.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QColorDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <algorithm>
#include <memory>

#include "Client/kit/Prompter.h"

namespace ckit {
namespace {

constexpr const char* kTagProperty = "ckitTag";
constexpr int kTagRole = Qt::UserRole + 1;

}  // namespace

void SetTag(QWidget* control, int tag) {
  if (control) control->setProperty(kTagProperty, tag);
}

int TagOf(const QObject* control) {
  // A control without a tag reads as 0, so tag 0 cannot be told from no tag.
  return control ? control->property(kTagProperty).toInt() : 0;
}

QWidget* FindByTag(QWidget* root, int tag) {
  if (root == nullptr) return nullptr;
  // The root itself is tested before its descendants, and the first match is returned.
  if (TagOf(root) == tag) return root;
  for (QWidget* child : root->findChildren<QWidget*>())
    if (TagOf(child) == tag) return child;
  return nullptr;
}

// --------------------------------------------------------------- PopUpButton

PopUpButton::PopUpButton(QWidget* parent) : QComboBox(parent) {
  setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // activated comes only from the user's choice; setCurrentIndex in the Select methods does not
  // raise it.
  connect(this, &QComboBox::activated, this, &PopUpButton::Chosen);
}

void PopUpButton::AddItem(const QString& title, int itemTag, const QIcon& icon) {
  addItem(icon, title);
  setItemData(count() - 1, itemTag, kTagRole);
}

void PopUpButton::showPopup() {
  // Emitted before the list is shown, so a handler can still change the items.
  emit WillOpen();
  QComboBox::showPopup();
}

void PopUpButton::RemoveAllItems() {
  clear();
}

bool PopUpButton::SelectItemWithTitle(const QString& title) {
  const int index = findText(title, Qt::MatchExactly);
  return index >= 0 && SelectItemAtIndex(index);
}

bool PopUpButton::SelectItemWithTag(int itemTag) {
  const int index = IndexOfItemWithTag(itemTag);
  return index >= 0 && SelectItemAtIndex(index);
}

bool PopUpButton::SelectItemAtIndex(int index) {
  // Index -1 is accepted and clears the selection.
  if (index < -1 || index >= count()) return false;
  setCurrentIndex(index);
  return true;
}

int PopUpButton::IndexOfItemWithTag(int itemTag) const {
  for (int i = 0; i < count(); ++i)
    if (ItemTag(i) == itemTag) return i;
  return -1;
}

int PopUpButton::SelectedTag() const {
  // No selection also gives 0, the same answer as an item tagged 0.
  return currentIndex() < 0 ? 0 : ItemTag(currentIndex());
}

QString PopUpButton::SelectedTitle() const {
  return currentIndex() < 0 ? QString() : currentText();
}

int PopUpButton::ItemTag(int index) const {
  return itemData(index, kTagRole).toInt();
}

// ---------------------------------------------------------------- RadioGroup

RadioGroup::RadioGroup(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent),
      group_(new QButtonGroup(this)),
      layout_(new QBoxLayout(
          orientation == Qt::Vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight, this)) {
  layout_->setContentsMargins(0, 0, 0, 0);
  group_->setExclusive(true);
  // idClicked follows a click, not setChecked, so SelectTag does not emit Chosen.
  connect(group_, &QButtonGroup::idClicked, this, &RadioGroup::Chosen);
}

void RadioGroup::AddButton(const QString& title, int buttonTag) {
  auto* button = new QRadioButton(title, this);
  SetTag(button, buttonTag);
  // The tag is the id that SelectTag and SelectedTag work with. It must not be -1, which
  // QButtonGroup takes as a request to assign an id of its own.
  group_->addButton(button, buttonTag);
  layout_->addWidget(button);
}

int RadioGroup::SelectedTag() const {
  QAbstractButton* on = group_->checkedButton();
  return on ? group_->id(on) : 0;
}

bool RadioGroup::SelectTag(int buttonTag) {
  QAbstractButton* button = group_->button(buttonTag);
  if (button == nullptr) return false;
  button->setChecked(true);
  return true;
}

QAbstractButton* RadioGroup::ButtonWithTag(int buttonTag) const {
  return group_->button(buttonTag);
}

// ------------------------------------------------------------------- Stepper

Stepper::Stepper(QWidget* parent) : QSpinBox(parent) {
  // While a number is being typed no value change is signalled; it comes when the entry is
  // finished.
  setKeyboardTracking(false);
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
}

void Stepper::SetLimits(int minimum, int maximum, int increment) {
  // Limits given in the wrong order are swapped and the step is at least 1: (10, 1, 0) gives 1 to
  // 10 in steps of 1.
  setRange(std::min(minimum, maximum), std::max(minimum, maximum));
  setSingleStep(std::max(1, increment));
}

int Stepper::SetClampedValue(int value) {
  setValue(std::clamp(value, minimum(), maximum()));
  return this->value();
}

void Stepper::stepBy(int steps) {
  const int before = value();
  QSpinBox::stepBy(steps);
  // At a limit the value stays put and nothing is emitted.
  if (value() != before) emit Stepped();
}

// -------------------------------------------------------------- LimitedField

LimitedField::LimitedField(int maximumLength, QWidget* parent)
    : QLineEdit(parent), maximum_(std::max(0, maximumLength)) {
  connect(this, &QLineEdit::textEdited, this, &LimitedField::Edited);
  // textEdited covers only the user's edits; this also records text set by code, so a later
  // refusal goes back to that. Text set by code beyond the limit stays in the field but is not
  // recorded.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (text.size() <= maximum_) accepted_ = text;
  });
}

void LimitedField::Edited(const QString& text) {
  if (text.size() <= maximum_) {
    accepted_ = text;
    return;
  }
  // Typed or pasted beyond the limit: refused whole, as a key the field
  // cannot take.
  const int cursor =
      std::min(cursorPosition() - int(text.size() - accepted_.size()), int(accepted_.size()));
  // The caret was worked out before setText moves it. With limit 5, "abcd" and "xyz" pasted after
  // "ab", the text has 7 characters and the caret is at 5; 5 - (7 - 4) = 2 puts it back after
  // "ab". The blocker keeps the restoring setText from signalling another change.
  const QSignalBlocker block(this);
  setText(accepted_);
  setCursorPosition(std::max(0, cursor));
  CurrentPrompter().Beep();
}

// ------------------------------------------------------------------ TextView

TextView::TextView(QWidget* parent) : QPlainTextEdit(parent) {
  setTabChangesFocus(false);
}

void TextView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // Handled here whatever the modifiers, so Shift+Return also gives an ordinary line break
    // instead of Qt's line separator.
    insertPlainText("\n");
    event->accept();
    return;
  }
  // Tab with a modifier is left to the base class.
  if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::NoModifier) {
    insertPlainText("\t");
    event->accept();
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

// ----------------------------------------------------------------- ColorWell

ColorWell::ColorWell(QWidget* parent) : QToolButton(parent) {
  setMinimumSize(44, 24);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(this, &QToolButton::clicked, this, &ColorWell::Choose);
  Repaint();
}

void ColorWell::SetColor(const CMYK& color) {
  CMYK clamped;
  for (size_t i = 0; i < 4; ++i) clamped[i] = std::clamp(color[i], 0.0, 1.0);
  // Compared after clamping, so 1.2 on a component already at 1 changes nothing and emits nothing.
  if (clamped == color_) return;
  color_ = clamped;
  Repaint();
  emit ColorChanged();
}

QColor ColorWell::ShownColor() const {
  return QColor::fromCmykF(float(color_[0]), float(color_[1]), float(color_[2]), float(color_[3]))
      .toRgb();
}

void ColorWell::Choose() {
  // The dialog is the well's child: the well's window may go in the
  // dialog's loop (the session ends) and take the dialog and the well.
  const QPointer<QColorDialog> dialog = new QColorDialog(ShownColor(), this);
  const int code = dialog->exec();
  // A null pointer here means the well may be gone too, so no member may be touched.
  if (!dialog) return;
  // Deletes the dialog on every way out from here, instead of leaving one child behind for each
  // click.
  const std::unique_ptr<QColorDialog> owned(dialog.data());
  const QColor chosen = dialog->selectedColor();
  if (code != QDialog::Accepted || !chosen.isValid()) return;
  const QColor cmyk = chosen.toCmyk();
  SetColor({cmyk.cyanF(), cmyk.magentaF(), cmyk.yellowF(), cmyk.blackF()});
}

void ColorWell::Repaint() {
  const qreal ratio = devicePixelRatioF();
  // The pixmap is sized in device pixels but painted in logical units, so the swatch stays sharp
  // on scaled screens.
  QPixmap swatch(QSize(32, 14) * ratio);
  swatch.setDevicePixelRatio(ratio);
  swatch.fill(ShownColor());
  QPainter p(&swatch);
  p.setPen(palette().color(QPalette::Dark));
  // The outline is drawn one device pixel short, since its right and bottom lines would otherwise
  // fall outside: at ratio 2 the width is 31.5.
  p.drawRect(QRectF(0, 0, 32 - 1.0 / ratio, 14 - 1.0 / ratio));
  // Painting must end before the pixmap is handed to the icon.
  p.end();
  setIcon(QIcon(swatch));
  setIconSize(QSize(32, 14));
}

}  // namespace ckit
