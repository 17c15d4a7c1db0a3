#pragma once
// Pieces the step panels' layouts and fillings use: tagged controls made and
// found, numbers shown and read, and a pop-up filled from menu items whose
// titles are in the client encoding.

#include <QString>
#include <string>

#include "Client/panels/common/logic/PanelMenus.h"

class QCheckBox;
class QFormLayout;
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
QLabel* Display(QWidget* owner, const char* name);
// A button with a picture of the style's standard set.
QPushButton* Button(QWidget* owner, const QString& title, int tag, int standardPixmap);

// A length with at most three decimals, trailing zeros dropped.
QString Number(double value);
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
bool SelectOrFirstByTag(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                        int32_t stored);

// Sounds the alert.
void Beep();

}  // namespace steppanel
