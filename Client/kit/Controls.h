#pragma once
// Controls the Client addresses by fixed negative tags, and the behaviours
// its panels rely on: a pop-up of tagged items (chosen by title, tag or
// index, none allowed), a radio group, a stepper that clamps exactly, a text
// field limited in length that beeps, a text view where Return and Tab are
// typed, and a CMYK colour well.

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QButtonGroup;
class QBoxLayout;

namespace ckit {

// The tag of a control (0 when it has none).
void SetTag(QWidget* control, int tag);
int TagOf(const QObject* control);
// The first control below `root` (or `root` itself) with the tag, or null.
QWidget* FindByTag(QWidget* root, int tag);
template <class W>
W* FindByTagAs(QWidget* root, int tag) {
  return qobject_cast<W*>(FindByTag(root, tag));
}

// A pop-up menu whose items carry tags. No item may be selected (index -1).
class PopUpButton : public QComboBox {
  Q_OBJECT
 public:
  explicit PopUpButton(QWidget* parent = nullptr);
  void AddItem(const QString& title, int itemTag = 0, const QIcon& icon = {});
  void RemoveAllItems();
  // Each answers whether an item was selected; otherwise the selection is
  // left unchanged.
  bool SelectItemWithTitle(const QString& title);
  bool SelectItemWithTag(int itemTag);
  bool SelectItemAtIndex(int index);  // -1 selects nothing
  int IndexOfItemWithTag(int itemTag) const;
  int SelectedTag() const;  // 0 when nothing is selected
  QString SelectedTitle() const;
  int ItemTag(int index) const;
  void showPopup() override;

 signals:
  // The user chose an item (not sent for selections made by the program).
  void Chosen(int index);
  // The list is about to open: the owner enables its items now.
  void WillOpen();
};

// Radio buttons of which one (or none) is on; each button carries a tag.
class RadioGroup : public QWidget {
  Q_OBJECT
 public:
  explicit RadioGroup(Qt::Orientation orientation = Qt::Vertical, QWidget* parent = nullptr);
  void AddButton(const QString& title, int buttonTag);
  int SelectedTag() const;  // 0 when none is on
  bool SelectTag(int buttonTag);
  QAbstractButton* ButtonWithTag(int buttonTag) const;

 signals:
  void Chosen(int buttonTag);

 private:
  QButtonGroup* group_;
  QBoxLayout* layout_;
};

// A number with arrows that never leaves its range: a value set or typed
// outside is clamped, and the clamped value is what Value() answers.
class Stepper : public QSpinBox {
  Q_OBJECT
 public:
  explicit Stepper(QWidget* parent = nullptr);
  void SetLimits(int minimum, int maximum, int increment = 1);
  // Sets the clamped value; answers it.
  int SetClampedValue(int value);
  int Value() const { return value(); }
  void stepBy(int steps) override;

 signals:
  // The user stepped the value (an arrow clicked, each repeat of an arrow
  // held down, a key or the wheel); never for a value the program sets.
  void Stepped();
};

// A one-line field that refuses typing beyond its length (in characters)
// and beeps instead.
class LimitedField : public QLineEdit {
  Q_OBJECT
 public:
  explicit LimitedField(int maximumLength, QWidget* parent = nullptr);
  int MaximumLength() const { return maximum_; }

 private:
  void Edited(const QString& text);

  int maximum_;
  QString accepted_;
};

// A text view in which Return starts a new line and Tab types a tab, never
// pressing the default button or moving the focus.
class TextView : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit TextView(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool) override { return false; }
};

// Device CMYK fractions 0 to 1.
using CMYK = std::array<double, 4>;

// A colour well showing a CMYK colour; a click opens the colour chooser.
class ColorWell : public QToolButton {
  Q_OBJECT
 public:
  explicit ColorWell(QWidget* parent = nullptr);
  void SetColor(const CMYK& color);  // fractions are clamped to 0..1
  CMYK Color() const { return color_; }
  QColor ShownColor() const;

 signals:
  void ColorChanged();

 private:
  void Choose();
  void Repaint();

  CMYK color_{0, 0, 0, 0};
};

}  // namespace ckit
