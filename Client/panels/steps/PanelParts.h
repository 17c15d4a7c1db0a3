#pragma once
// Pieces the step panels' layouts and fillings use: tagged controls made and
// found, numbers shown and read, and a pop-up filled from menu items whose
// titles are in the client encoding.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "Client/panels/common/logic/PanelMenus.h"

class QCheckBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace ckit {
class PopUpButton;
class Stepper;
}  // namespace ckit

namespace steppanel {

QCheckBox* CheckBox(QWidget* owner, const QString& title, int tag);
QLineEdit* NumberField(QWidget* owner, int tag);
ckit::PopUpButton* PopUp(QWidget* owner, int tag);
ckit::Stepper* Stepper(QWidget* owner, int tag);
QLabel* ReadoutLabel(QWidget* owner, const char* name);
// A button with a picture of the style's standard set.
QPushButton* Button(QWidget* owner, const QString& title, int tag, int standardPixmap);

// A length with at most three decimals, trailing zeros dropped.
QString Number(double value);
// The number a field holds, a comma read as the decimal point; nothing for
// a text that is no number (0 for NumberOf).
std::optional<double> CheckedNumberOf(const QLineEdit* field);
double NumberOf(const QLineEdit* field);
int IntegerOf(const QLineEdit* field);

// Texts of the model (client encoding) and back.
QString FromModel(const std::string& text);
std::string ToModel(const QString& text);

// Empties the pop-up and adds the items.
void Fill(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items);
// A stored choice selected in a filled pop-up: the item with that title
// (or tag), else the first item, which the caller stores (answers true).
bool SelectOrFirst(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                   const std::string& stored);
// A choice read back from the step's text `field` (see
// panelmenu::ChooseByTitle).
bool SelectOrFirst(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                   const std::string& stored, const stepparams::Text& field);
bool SelectOrFirstByTag(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                        int32_t stored);

// Sounds the alert.
void Beep();

// The offset group of the overlay, Hammerhead and M Series panels: a field
// and a stepper (in micrometres) for each direction and a unit menu
// (inches, millimetres). The unit rules stay with each panel; this group only
// shows what they answer.
struct OffsetTags {
  int horizontal;
  int vertical;
  int horizontalStepper;
  int verticalStepper;
  int units;
};

class OffsetControls {
 public:
  static constexpr int kInchItem = 1, kMillimetreItem = 0;
  static constexpr int kStepperIncrement = 254;  // a hundredth of an inch

  // The group box with its controls, tagged.
  static QGroupBox* Build(QWidget* owner, const QString& title, const OffsetTags& tags);
  // Finds the controls once the panel's view has loaded.
  void Find(QWidget* panel, const OffsetTags& tags);

  // Each filling starts in inches, with the steppers' limits.
  void Reset(int horizontalLow, int horizontalHigh, int verticalLow, int verticalHigh);
  // The unit menu's choice taken (nothing is stored).
  void TakeUnit();
  bool IsInches() const { return inches_; }
  // The offsets shown in the fields (in the unit) and the steppers set to the
  // stored micrometres (clamped to their limits).
  void Show(double horizontal, double vertical);
  void SetMicrons(int32_t horizontal, int32_t vertical);
  int32_t HorizontalMicrons() const { return horizontalMicrons_; }
  int32_t VerticalMicrons() const { return verticalMicrons_; }

  // Which control a tag names: a field, a stepper, the unit menu, or none.
  bool IsField(int tag) const { return tag == tags_.horizontal || tag == tags_.vertical; }
  bool IsStepper(int tag) const {
    return tag == tags_.horizontalStepper || tag == tags_.verticalStepper;
  }
  bool IsHorizontal(int tag) const {
    return tag == tags_.horizontal || tag == tags_.horizontalStepper;
  }
  // The number typed in the tag's field, the value of the tag's stepper.
  double Typed(int tag) const;
  int StepperValue(int tag) const;

 private:
  OffsetTags tags_{};
  QLineEdit* horizontal_ = nullptr;
  QLineEdit* vertical_ = nullptr;
  ckit::Stepper* horizontalStepper_ = nullptr;
  ckit::Stepper* verticalStepper_ = nullptr;
  ckit::PopUpButton* units_ = nullptr;
  bool inches_ = true;
  int32_t horizontalMicrons_ = 0;
  int32_t verticalMicrons_ = 0;
};

}  // namespace steppanel
