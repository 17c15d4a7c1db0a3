/*
 * Builds the tagged widgets of the step panels and moves values between them and the model. The
 * tag given to a control at creation is the key by which it is found again, so building and
 * finding need the same tags. Numbers are written and read in the C locale, whatever the user's
 * locale is. For an offset group, Build makes the controls, Find then binds an OffsetControls
 * object to them, Reset sets unit and limits, and SetMicrons and Show fill in values.
 */
#include "Client/panels/steps/PanelParts.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Prompter.h"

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
  // The width comes from a sample text in the field's own font, so it follows the font size; the
  // 12 extra pixels leave room around the digits.
  field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QStringLiteral("00000.000")) + 12);
  // A number keeps its width however wide the panel grows.
  field->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return field;
}

ckit::PopUpButton* PopUp(QWidget* owner, int tag) {
  auto* popUp = new ckit::PopUpButton(owner);
  ckit::SetTag(popUp, tag);
  popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  popUp->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return popUp;
}

ckit::Stepper* Stepper(QWidget* owner, int tag) {
  auto* stepper = new ckit::Stepper(owner);
  ckit::SetTag(stepper, tag);
  // Only its arrows show: the field beside it shows the value in the unit.
  QStyleOptionSpinBox option;
  // The style computes the arrow's rectangle from this option, so it must carry the stepper's
  // state first. The fixed width is the up arrow plus a frame on either side: 16 and 2 pixels
  // would give 16 + 2 * 2 = 20.
  option.initFrom(stepper);
  option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  const QRect up =
      stepper->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, stepper);
  const int frame = stepper->style()->pixelMetric(QStyle::PM_SpinBoxFrameWidth, &option, stepper);
  stepper->setFixedWidth(up.width() + 2 * frame);
  return stepper;
}

QLabel* ReadoutLabel(QWidget* owner, const char* name) {
  auto* label = new QLabel(owner);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// `standardPixmap` must be a QStyle::StandardPixmap value; as a plain int it spares the header the
// QStyle include.
QPushButton* Button(QWidget* owner, const QString& title, int tag, int standardPixmap) {
  auto* button = new QPushButton(
      owner->style()->standardIcon(static_cast<QStyle::StandardPixmap>(standardPixmap)), title,
      owner);
  ckit::SetTag(button, tag);
  return button;
}

QString Number(double value) {
  // Rounds to three decimals before trimming: 2.54 becomes "2.540", then "2.54".
  QString text = QLocale::c().toString(value, 'f', 3);
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    // The point stops the zero trimming, so 10 goes from "10.000" to "10." to "10" and keeps its
    // own zero.
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  // A tiny negative such as -0.0004 rounds to "-0.000" and is trimmed to "-0".
  if (text == QLatin1String("-0")) text = QStringLiteral("0");
  return text;
}

std::optional<double> CheckedNumberOf(const QLineEdit* field) {
  if (!field) return std::nullopt;
  bool number = false;
  // "1,5" reads as 1.5, but "1,234.5" turns into "1.234.5" and gives nothing, as does an empty
  // field.
  const double value = QLocale::c().toDouble(
      field->text().trimmed().replace(QLatin1Char(','), QLatin1Char('.')), &number);
  return number ? std::optional<double>(value) : std::nullopt;
}

// A typed 0 and an unreadable text look the same here; call CheckedNumberOf where the difference
// matters.
double NumberOf(const QLineEdit* field) {
  return CheckedNumberOf(field).value_or(0.0);
}

// The whole text must be an integer: "12" gives 12, while "1.5" gives 0.
int IntegerOf(const QLineEdit* field) {
  return field ? field->text().trimmed().toInt() : 0;
}

// fromStdString expects UTF-8, so the client text is converted before the QString is made; ToModel
// runs the same steps backwards.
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

namespace {

// The index is a position in the item list, so the pop-up must have been filled from that same
// list in the same order.
bool SelectChoice(ckit::PopUpButton* popUp, const panelmenu::StoredChoice& choice) {
  popUp->SelectItemAtIndex(choice.index);
  return choice.storeFirst;
}

}  // namespace

bool SelectOrFirst(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                   const std::string& stored) {
  return SelectChoice(popUp, panelmenu::ChooseByTitle(items, stored));
}

bool SelectOrFirst(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                   const std::string& stored, const stepparams::Text& field) {
  return SelectChoice(popUp, panelmenu::ChooseByTitle(items, stored, field));
}

bool SelectOrFirstByTag(ckit::PopUpButton* popUp, const panelmenu::MenuItems& items,
                        int32_t stored) {
  return SelectChoice(popUp, panelmenu::ChooseByTag(items, stored));
}

void Beep() {
  ckit::CurrentPrompter().Beep();
}

QGroupBox* OffsetControls::Build(QWidget* owner, const QString& title, const OffsetTags& tags) {
  auto* group = new QGroupBox(title, owner);
  group->setObjectName("offsetGroup");
  auto* grid = new QGridLayout(group);
  grid->addWidget(new QLabel(QObject::tr("Horizontal:"), group), 0, 0);
  grid->addWidget(NumberField(group, tags.horizontal), 0, 1);
  grid->addWidget(Stepper(group, tags.horizontalStepper), 0, 2);
  grid->addWidget(new QLabel(QObject::tr("Vertical:"), group), 1, 0);
  grid->addWidget(NumberField(group, tags.vertical), 1, 1);
  grid->addWidget(Stepper(group, tags.verticalStepper), 1, 2);
  auto* units = PopUp(group, tags.units);
  units->AddItem(QObject::tr("Inches"), kInchItem);
  units->AddItem(QObject::tr("Millimeters"), kMillimetreItem);
  grid->addWidget(new QLabel(QObject::tr("Units:"), group), 2, 0);
  grid->addWidget(units, 2, 1);
  // The empty fourth column takes the spare width and keeps the controls together on the left.
  grid->setColumnStretch(3, 1);
  return group;
}

// Must run before the other non-static methods that touch the controls, since most of them use
// these pointers unchecked. The saved tags also drive IsField, IsStepper and IsHorizontal.
void OffsetControls::Find(QWidget* panel, const OffsetTags& tags) {
  tags_ = tags;
  horizontal_ = ckit::FindByTagAs<QLineEdit>(panel, tags.horizontal);
  vertical_ = ckit::FindByTagAs<QLineEdit>(panel, tags.vertical);
  horizontalStepper_ = ckit::FindByTagAs<ckit::Stepper>(panel, tags.horizontalStepper);
  verticalStepper_ = ckit::FindByTagAs<ckit::Stepper>(panel, tags.verticalStepper);
  units_ = ckit::FindByTagAs<ckit::PopUpButton>(panel, tags.units);
}

void OffsetControls::Reset(int horizontalLow, int horizontalHigh, int verticalLow,
                           int verticalHigh) {
  // Flag and menu are set together so that they agree. The stored micrometres and the field texts
  // stay as they were until SetMicrons and Show.
  inches_ = true;
  units_->SelectItemWithTag(kInchItem);
  horizontalStepper_->SetLimits(horizontalLow, horizontalHigh, kStepperIncrement);
  verticalStepper_->SetLimits(verticalLow, verticalHigh, kStepperIncrement);
}

void OffsetControls::TakeUnit() {
  // Any selection other than millimetres counts as inches. The fields are not converted here; the
  // caller passes new values to Show.
  inches_ = units_->SelectedTag() != kMillimetreItem;
}

void OffsetControls::Show(double horizontal, double vertical) {
  horizontal_->setText(Number(horizontal));
  vertical_->setText(Number(vertical));
}

void OffsetControls::SetMicrons(int32_t horizontal, int32_t vertical) {
  // The exact values are kept, and only the steppers clamp: with a limit of 1000, an offset of
  // 1500 still reads back as 1500. Set the limits through Reset first.
  horizontalMicrons_ = horizontal;
  verticalMicrons_ = vertical;
  horizontalStepper_->SetClampedValue(horizontal);
  verticalStepper_->SetClampedValue(vertical);
}

// Accepts a direction's field tag or its stepper tag. Any other tag falls through to vertical, so
// check with IsField or IsStepper beforehand.
double OffsetControls::Typed(int tag) const {
  return NumberOf(IsHorizontal(tag) ? horizontal_ : vertical_);
}

// Picks the direction as Typed does, but the result is in micrometres whatever unit the menu
// shows.
int OffsetControls::StepperValue(int tag) const {
  return (IsHorizontal(tag) ? horizontalStepper_ : verticalStepper_)->Value();
}

}  // namespace steppanel
