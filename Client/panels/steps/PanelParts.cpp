#include "Client/panels/steps/PanelParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"
#include "Client/panels/steps/StepPanels.h"

namespace steppanel {

QCheckBox* CheckBox(QWidget* owner, const QString& title, int tag) {
  auto* box = new QCheckBox(title, owner);
  ckit::SetTag(box, tag);
  return box;
}

QLineEdit* NumberField(QWidget* owner, int tag) {
  auto* field = new QLineEdit(owner);
  ckit::SetTag(field, tag);
  field->setAlignment(Qt::AlignRight);
  field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
  return field;
}

ckit::PopUpButton* PopUp(QWidget* owner, int tag) {
  auto* popUp = new ckit::PopUpButton(owner);
  ckit::SetTag(popUp, tag);
  popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return popUp;
}

ckit::Stepper* Stepper(QWidget* owner, int tag) {
  auto* stepper = new ckit::Stepper(owner);
  ckit::SetTag(stepper, tag);
  return stepper;
}

QLabel* Display(QWidget* owner, const char* name) {
  auto* label = new QLabel(owner);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

QPushButton* Button(QWidget* owner, const QString& title, int tag, int standardPixmap) {
  auto* button = new QPushButton(
      owner->style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardPixmap)), title,
      owner);
  ckit::SetTag(button, tag);
  return button;
}

QString Number(double value) {
  QString text = QLocale::c().toString(value, 'f', 3);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

double NumberOf(const QLineEdit* field) {
  return field ? QLocale::c().toDouble(field->text().trimmed()) : 0.0;
}

int IntegerOf(const QLineEdit* field) {
  return field ? field->text().trimmed().toInt() : 0;
}

QString FromModel(const std::string& text) {
  return QString::fromStdString(DIZEzuAPI::sharedDIZEzuAPI().FromClient(text));
}

std::string ToModel(const QString& text) {
  return DIZEzuAPI::sharedDIZEzuAPI().ToClient(text.toStdString());
}

void Fill(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items) {
  popUp->RemoveAllItems();
  for (const panelmenu::MenuItem& item : items) popUp->AddItem(FromModel(item.title), item.tag);
}

bool SelectOrFirst(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                   const std::string& stored) {
  const panelmenu::StoredChoice choice = panelmenu::ChooseByTitle(items, stored);
  popUp->SelectItemAtIndex(choice.index);
  return choice.storeFirst;
}

bool SelectOrFirstByTag(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                        int32_t stored) {
  const panelmenu::StoredChoice choice = panelmenu::ChooseByTag(items, stored);
  popUp->SelectItemAtIndex(choice.index);
  return choice.storeFirst;
}

void Beep() {
  ckit::CurrentPrompter().Beep();
}

}  // namespace steppanel

PanelControlsQuieter::~PanelControlsQuieter() {
  for (QWidget* control : panel_->findChildren<QWidget*>()) control->blockSignals(true);
}
