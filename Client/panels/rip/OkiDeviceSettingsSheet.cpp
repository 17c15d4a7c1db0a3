// The printer device settings sheet.

#include "Client/panels/rip/OkiDeviceSettingsSheet.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Layouts.h"
#include "Client/panels/rip/SheetButtons.h"

namespace {

// Builds the printer settings sheet and keeps its menus and check boxes in step with an
// OkiSheetState. The caller first hands over the choice lists and the dictionary, then
// windowDidLoad creates the state from both and fills the controls. From then on a user's choice
// goes into the state by its index, and adjustControls reads selections and enabling back from it.
// One index ties together a menu's object name, its title, its list and its place in the state, so
// these orders must change together.
const char* const kPopUpNames[rippanel::kOkiMenuCount] = {
    "mediaSizePopup", "mediaTrayPopup",    "mediaTypePopup",          "mediaWeightPopup",
    "spotColorPopup", "usageMethodsPopup", "superpositionOrderPopup", "feedEdgePopup",
    "outputBinPopup", "constraintsPopup",  "duplexEdgePopup"};
const char* const kCheckNames[rippanel::kOkiSwitchCount] = {"duplexCheck", "collateCheck",
                                                            "mediaCheckCheck"};

void BuildOkiLayout(QWidget* owner) {
  auto* rows = new QVBoxLayout(owner);
  auto* device = new QLabel(owner);
  device->setObjectName("deviceName");
  rows->addWidget(device);
  const QString titles[rippanel::kOkiMenuCount] = {QObject::tr("Media size:"),
                                                   QObject::tr("Media tray:"),
                                                   QObject::tr("Media type:"),
                                                   QObject::tr("Media weight:"),
                                                   QObject::tr("Spot color:"),
                                                   QObject::tr("Usage method:"),
                                                   QObject::tr("Order of superposition:"),
                                                   QObject::tr("Feed edge:"),
                                                   QObject::tr("Output bin:"),
                                                   QObject::tr("Constraints:"),
                                                   QObject::tr("Duplex edge:")};
  auto* media = new QGroupBox(QObject::tr("Media"), owner);
  auto* mediaForm = new QFormLayout(media);
  auto* spot = new QGroupBox(QObject::tr("Spot color"), owner);
  auto* spotForm = new QFormLayout(spot);
  auto* output = new QGroupBox(QObject::tr("Output"), owner);
  auto* outputForm = new QFormLayout(output);
  for (int i = 0; i < rippanel::kOkiMenuCount; ++i) {
    // Indices 0 to 3 go to Media, 4 to 6 to Spot color and the rest to Output. For example, 6
    // (superposition order) is still a spot colour row, while 7 (feed edge) opens the output
    // group.
    QFormLayout* form = i < 4 ? mediaForm : i < 7 ? spotForm : outputForm;
    auto* popUp = new ckit::PopUpButton(form->parentWidget());
    // The object name is the only link to the constructor, which finds the menu again with
    // findChild.
    popUp->setObjectName(kPopUpNames[i]);
    popUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(titles[i], popUp);
  }
  auto* checks = new QHBoxLayout;
  const QString checkTitles[rippanel::kOkiSwitchCount] = {
      QObject::tr("Duplex"), QObject::tr("Collate"), QObject::tr("Check media")};
  for (int i = 0; i < rippanel::kOkiSwitchCount; ++i) {
    auto* box = new QCheckBox(checkTitles[i], output);
    box->setObjectName(kCheckNames[i]);
    checks->addWidget(box);
  }
  checks->addStretch(1);
  outputForm->addRow(checks);
  rows->addWidget(media);
  rows->addWidget(spot);
  rows->addWidget(output);
  rows->addStretch(1);
}

}  // namespace

QVL_VARORIP_OKIC9DeviceSettings::QVL_VARORIP_OKIC9DeviceSettings(QWidget* parent)
    : QDialog(parent) {
  QWidget* content = rippanel::BuildSheet(this, tr("Printer Settings"), BuildOkiLayout);
  for (int i = 0; i < rippanel::kOkiMenuCount; ++i) {
    popUps_[i] = content->findChild<ckit::PopUpButton*>(kPopUpNames[i]);
    // The lambda copies i, so each connection keeps its own menu number after the loop has moved
    // on.
    connect(popUps_[i], &ckit::PopUpButton::Chosen, this, [this, i](int index) {
      // Filling the menus from code must not count as a choice, and before setupControls has run
      // there is no state to change.
      if (filling_ || !state_) return;
      state_->Choose(i, index);
      // One choice can change what other menus select or allow, so all menus are read again from
      // the state.
      adjustControls();
    });
  }
  for (int i = 0; i < rippanel::kOkiSwitchCount; ++i) {
    checks_[i] = content->findChild<QCheckBox*>(kCheckNames[i]);
    // Qt sends clicked for the user's clicks but not for setChecked, so the initial fill does not
    // arrive here.
    connect(checks_[i], &QCheckBox::clicked, this, [this, i](bool on) {
      if (filling_ || !state_) return;
      state_->SetSwitch(i, on);
      adjustControls();
    });
  }
}

QVL_VARORIP_OKIC9DeviceSettings::~QVL_VARORIP_OKIC9DeviceSettings() = default;

void QVL_VARORIP_OKIC9DeviceSettings::setDeviceName(const QString& name) {
  if (auto* label = findChild<QLabel*>("deviceName")) label->setText(name);
}

void QVL_VARORIP_OKIC9DeviceSettings::windowDidLoad() {
  setupControls();
}

void QVL_VARORIP_OKIC9DeviceSettings::setupControls() {
  // Without a dictionary from the caller the sheet makes an empty one, because the state below is
  // built from the object itself.
  if (!settingsDict_) settingsDict_ = std::make_shared<rippanel::OkiDictionary>();
  // The dictionary's texts are in the client encoding, as the lists are.
  state_ = std::make_unique<rippanel::OkiSheetState>(lists_, *settingsDict_);
  const DIZEzuAPI& api = DIZEzuAPI::sharedDIZEzuAPI();
  filling_ = true;
  for (int i = 0; i < rippanel::kOkiMenuCount; ++i) {
    // Emptying first lets the sheet be loaded again without doubling the entries.
    popUps_[i]->RemoveAllItems();
    for (const std::string& title : lists_[i])
      popUps_[i]->AddItem(QString::fromStdString(api.FromClient(title)));
  }
  for (int i = 0; i < rippanel::kOkiSwitchCount; ++i) checks_[i]->setChecked(state_->Switch(i));
  // Ends the fill before adjustControls, which sets the flag itself and leaves it false on return.
  // Calling it in the middle of a longer fill would lift the guard too early.
  filling_ = false;
  adjustControls();
}

void QVL_VARORIP_OKIC9DeviceSettings::adjustControls() {
  filling_ = true;
  for (int i = 0; i < rippanel::kOkiMenuCount; ++i) {
    popUps_[i]->SelectItemAtIndex(state_->Selected(i));
    popUps_[i]->setEnabled(state_->MenuEnabled(i));
  }
  filling_ = false;
}

void QVL_VARORIP_OKIC9DeviceSettings::performOK() {
  accept();
}

// The shared dictionary is emptied in place, so the caller's pointer sees it too. This comes
// before reject, which notifies listeners at once: they must already find nothing to change.
void QVL_VARORIP_OKIC9DeviceSettings::performCancel() {
  if (state_) state_->Cancel();
  if (settingsDict_) settingsDict_->clear();
  reject();
}
