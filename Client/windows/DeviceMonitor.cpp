/*
 * Keeps one window per output device in step with the device's values, and gives cutters a window
 * in which those values can be edited. A notification is reduced to two numbers on the posting
 * thread, carried to the main thread, and there either refreshes or closes the window if it
 * concerns this device. The cutter window compares three sets of values: what the controls show,
 * what the device holds now, and `filled_`, the device's values at the last fill. From these it
 * tells operator changes from device changes. The base constructor builds the layout, so the
 * layout must be registered before it runs, and the controls are filled only after the derived
 * constructor has looked them up.
 */
#include "Client/windows/DeviceMonitor.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <QVBoxLayout>

#include "Client/api/DIZEzuAPI.h"
#include "Client/kit/Controls.h"
#include "Client/kit/Icons.h"
#include "Client/kit/Layouts.h"
#include "Client/kit/WindowRegistry.h"
#include "Common/Messages/MsgDispatch.h"
#include "platform/mainqueue/MainQueue.h"

// ---- The base window ---------------------------------------------------------------------

void QVLDeviceMonitor::WindowRef::closeWindow() {
  // close() runs closeEvent, so the device drops its reference to this window while this call is
  // still under way.
  if (window) window->close();
}

// The observer is added last, when `alive_` already points to the window. windowDidLoad is left to
// the derived constructor, because a virtual call made here would reach only the base version.
QVLDeviceMonitor::QVLDeviceMonitor(const std::string& layoutName, std::shared_ptr<DeviceObj> device)
    : theDIZEzuAPI_(DIZEzuAPI::sharedDIZEzuAPI()),
      theDevice_(std::move(device)),
      alive_(std::make_shared<Alive>()) {
  setWindowFlag(Qt::Window);
  ckit::LayoutRegistry::Build(layoutName, this);
  ref_.window = this;
  alive_->window = this;
  if (theDevice_) theDevice_->setDeviceMonitorWindow(&ref_);
  ckit::WindowRegistry::Register(this, kWindowClass, theDevice_ ? theDevice_->deviceID : 0);
  // Messages come on the synchronisation thread, which waits until the main
  // thread has handled them.
  token_ = platform::NotificationCenter::Local().AddObserver(
      kClientMessageName, [alive = alive_](const platform::Notification& n) {
        // A missing key reads as 0.
        const auto value = [&n](const char* key) {
          const auto found = n.userInfo.find(key);
          return found == n.userInfo.end() ? 0 : found->second;
        };
        const int32_t id = value(kClientMessageIdKey);
        const int32_t object = value(kClientMessageObjectKey);
        // The task shares ownership of `alive`, so it can still look at it after the window is
        // gone. The pointer is tested inside the task, on the main thread, and not when the
        // message arrives.
        platform::RunOnMain(
            [alive, id, object] {
              if (alive->window) alive->window->performClientMessageDispatch(id, object);
            },
            true);
      });
}

// Removing the observer stops new messages, and clearing `alive_` turns tasks already queued into
// no-ops. The device forgets its window only if it still refers to this one, so a reference to
// another window stays.
QVLDeviceMonitor::~QVLDeviceMonitor() {
  platform::NotificationCenter::Local().RemoveObserver(token_);
  alive_->window = nullptr;
  ref_.window = nullptr;
  if (theDevice_ && theDevice_->deviceMonitorWindow() == &ref_) theDevice_->removeDeviceWindow();
}

void QVLDeviceMonitor::setWindowDataForDevice(std::shared_ptr<DeviceObj> device) {
  theDevice_ = std::move(device);
}

void QVLDeviceMonitor::setWindowTitleFromDevice() {
  setWindowTitle(theDevice_ ? QString::fromStdString(theDevice_->deviceName) : QString());
}

void QVLDeviceMonitor::windowDidLoad() {
  setWindowTitleFromDevice();
}

void QVLDeviceMonitor::performClientMessageDispatch(int32_t messageId, int32_t objectId) {
  const int32_t command = DIZEzuAPI::cmdMessageFromMsgID(messageId);
  if (command != kRefreshCommand && command != kCloseCommand) return;
  // Device ids are unsigned: an object of -1 is compared as 4294967295.
  if (!theDevice_ || static_cast<uint32_t>(objectId) != theDevice_->deviceID) return;
  if (command == kRefreshCommand)
    refreshControls();
  else
    close();
}

void QVLDeviceMonitor::closeEvent(QCloseEvent* event) {
  // Closing a QWidget merely hides it unless it is set to delete itself, so the device lets go
  // here and does not wait for the destructor.
  if (theDevice_ && theDevice_->deviceMonitorWindow() == &ref_) theDevice_->removeDeviceWindow();
  QWidget::closeEvent(event);
}

// ---- The cutter's window -----------------------------------------------------------------

namespace {

using Self = QVLDeviceMonitorDiziD;

// Media modes by the tags the device uses.
constexpr std::pair<int, const char*> kMediaModes[] = {
    {1, "Single sheets"},
    {2, "Roll"},
    {3, "Roll with marks"},
};

void BuildCutterLayout(QWidget* owner) {
  auto* media = new ckit::PopUpButton;
  for (const auto& [tag, title] : kMediaModes) media->AddItem(QObject::tr(title), tag);
  ckit::SetTag(media, Self::kMediaModeTag);

  // The buttons carry the cut mode constants as tags, so SelectedTag gives the cut mode without a
  // translation.
  auto* cutting = new ckit::RadioGroup(Qt::Vertical);
  cutting->AddButton(QObject::tr("Cut every sheet"), cutter::kCutWithoutCount);
  cutting->AddButton(QObject::tr("Cut after a number of sheets:"), cutter::kCutBySheetCount);
  ckit::SetTag(cutting, Self::kCuttingTag);

  auto* sheets = new QLineEdit;
  // Typing is held to 0 to 99999, but the field can still be left empty.
  sheets->setValidator(new QIntValidator(0, 99999, sheets));
  ckit::SetTag(sheets, Self::kSheetsTag);
  auto* offset = new QLineEdit;
  // A sign and digits; "-" alone while a negative number is typed.
  offset->setValidator(new QRegularExpressionValidator(QRegularExpression("-?[0-9]{0,6}"), offset));
  ckit::SetTag(offset, Self::kCutterOffsetTag);

  auto* message = new QLabel;
  message->setWordWrap(true);
  ckit::SetTag(message, Self::kMessageTag);

  // The theme's pictures where it has them, else the style's: a theme
  // without these names left both buttons bare.
  auto* revert = new QPushButton(ckit::ThemedIcon("document-revert", QStyle::SP_DialogResetButton),
                                 QObject::tr("Revert"));
  ckit::SetTag(revert, Self::kRevertTag);
  auto* apply = new QPushButton(ckit::ThemedIcon("document-send", QStyle::SP_DialogApplyButton),
                                QObject::tr("Apply"));
  apply->setDefault(true);
  ckit::SetTag(apply, Self::kApplyTag);

  auto* sheetsRow = new QHBoxLayout;
  sheetsRow->addWidget(cutting, 1);
  // Bottom alignment puts the field beside the second button, whose text it completes.
  sheetsRow->addWidget(sheets, 0, Qt::AlignBottom);

  auto* form = new QFormLayout;
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  form->addRow(QObject::tr("Media mode:"), media);
  form->addRow(QObject::tr("Cut mode:"), sheetsRow);
  form->addRow(QObject::tr("Cutter offset:"), offset);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(revert);
  buttons->addWidget(apply);

  // Installing the layout on `owner` makes it the parent of the widgets created above, which then
  // go with the window.
  auto* column = new QVBoxLayout(owner);
  column->addLayout(form);
  column->addWidget(message);
  column->addStretch(1);
  column->addLayout(buttons);
}

// The cutter's layout name, its builder registered on first use.
const char* CutterLayout() {
  static const bool registered = [] {
    ckit::LayoutRegistry::Register(Self::kLayoutName, BuildCutterLayout);
    return true;
  }();
  (void)registered;
  return Self::kLayoutName;
}

}  // namespace

// CutterLayout() is evaluated as an argument, so the layout is registered before the base
// constructor builds it by name.
QVLDeviceMonitorDiziD::QVLDeviceMonitorDiziD(std::shared_ptr<DeviceObj> device)
    : QVLDeviceMonitor(CutterLayout(), std::move(device)) {
  mediaModeMenu_ = ckit::FindByTagAs<ckit::PopUpButton>(this, kMediaModeTag);
  cuttingRadios_ = ckit::FindByTagAs<ckit::RadioGroup>(this, kCuttingTag);
  sheetsEdit_ = ckit::FindByTagAs<QLineEdit>(this, kSheetsTag);
  cutterOffsetEdit_ = ckit::FindByTagAs<QLineEdit>(this, kCutterOffsetTag);
  messageText_ = ckit::FindByTagAs<QLabel>(this, kMessageTag);
  revertButton_ = ckit::FindByTagAs<QPushButton>(this, kRevertTag);
  applyButton_ = ckit::FindByTagAs<QPushButton>(this, kApplyTag);

  // `activated` and `textEdited` fire for the operator's actions, not when code sets a value.
  // Filling these controls in showDevice therefore doesn't clear the device's message through
  // adjustApplyAndRevert.
  connect(mediaModeMenu_, &QComboBox::activated, this, [this] { adjustApplyAndRevert(); });
  connect(cuttingRadios_, &ckit::RadioGroup::Chosen, this, [this] { adjustApplyAndRevert(); });
  connect(sheetsEdit_, &QLineEdit::textEdited, this, [this] { adjustApplyAndRevert(); });
  connect(cutterOffsetEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (cutter::TextChangeCounts(text.toStdString())) adjustApplyAndRevert();
  });
  connect(revertButton_, &QPushButton::clicked, this, [this] { processRevert(); });
  connect(applyButton_, &QPushButton::clicked, this, [this] { processApply(); });
  windowDidLoad();
}

void QVLDeviceMonitorDiziD::windowDidLoad() {
  QVLDeviceMonitor::windowDidLoad();
  refreshControls();
  refreshParametersFromDevice();
}

// Reads afresh on each call, so processApply sees the values as they are after sending.
std::optional<cutter::DeviceValues> QVLDeviceMonitorDiziD::DeviceValues() const {
  if (!theDevice()) return std::nullopt;
  return cutter::CutterDevice(theDevice()->deviceID).Read();
}

cutter::Controls QVLDeviceMonitorDiziD::ControlValues() const {
  return {.mediaModeTag = mediaModeMenu_->SelectedTag(),
          .cutModeTag = cuttingRadios_->SelectedTag(),
          .sheetsText = sheetsEdit_->text().toStdString(),
          .cutterOffsetText = cutterOffsetEdit_->text().toStdString()};
}

void QVLDeviceMonitorDiziD::refreshControls() {
  showDevice(true);
}

// Suppose the sheet count was filled as 10, the operator typed 25 and the device now reports 12.
// With `keepChanges` the field stays at 25, since it differs from `filled_`; without it, 12 is
// shown. The first fill has no `filled_` and takes everything from the device.
void QVLDeviceMonitorDiziD::showDevice(bool keepChanges) {
  const std::optional<cutter::DeviceValues> device = DeviceValues();
  if (!device) return;
  const cutter::Controls now = cutter::ShowDevice(*device);
  const cutter::Controls shown =
      keepChanges && filled_ ? cutter::Refreshed(ControlValues(), *filled_, now) : now;
  // Must follow the merge above: set earlier, an untouched 10 would differ from the new 12 and
  // pass for an operator's change. It stores `now` and not `shown`, or a kept 25 would count as
  // the device's value and be lost at the next refresh.
  filled_ = now;
  mediaModeMenu_->SelectItemWithTag(shown.mediaModeTag);
  // A field keeps its text, and its cursor, when the text stays.
  const auto show = [](QLineEdit* field, const std::string& text) {
    if (field->text().toStdString() != text) field->setText(QString::fromStdString(text));
  };
  show(cutterOffsetEdit_, shown.cutterOffsetText);
  cuttingRadios_->SelectTag(shown.cutModeTag);
  sheetsEdit_->setEnabled(cutter::SheetsEnabled(shown));
  show(sheetsEdit_, shown.sheetsText);
  messageText_->setText(QString::fromStdString(theDIZEzuAPI().FromClient(device->message)));
  messageText_->setVisible(!device->message.empty());
  handleIsModified(cutter::IsModified(shown, *device));
}

void QVLDeviceMonitorDiziD::refreshParametersFromDevice() {
  if (theDevice()) cutter::CutterDevice(theDevice()->deviceID).AskSettings();
}

void QVLDeviceMonitorDiziD::adjustApplyAndRevert() {
  const cutter::Controls controls = ControlValues();
  sheetsEdit_->setEnabled(cutter::SheetsEnabled(controls));
  bool modified = false;
  if (const std::optional<cutter::DeviceValues> device = DeviceValues()) {
    modified = cutter::IsModified(controls, *device);
    // The message is cleared at the device too; hiding just the label would let the next
    // showDevice bring it back.
    cutter::CutterDevice(theDevice()->deviceID).ClearMessage();
  }
  messageText_->clear();
  messageText_->hide();
  handleIsModified(modified);
}

void QVLDeviceMonitorDiziD::processRevert() {
  // The values already known are shown at once; the device's answer comes later as a refresh.
  showDevice(false);
  refreshParametersFromDevice();
}

void QVLDeviceMonitorDiziD::processApply() {
  int result = 0;
  if (const std::optional<cutter::DeviceValues> device = DeviceValues())
    result = cutter::CutterDevice(theDevice()->deviceID)
                 .Apply(cutter::ChangesToApply(ControlValues(), *device));
  // What was applied is the device's now; a value not sent stays the
  // operator's change.
  if (const std::optional<cutter::DeviceValues> device = DeviceValues())
    filled_ = cutter::ShowDevice(*device);
  handleIsModified(false);
  // Compares the controls with the device again, so Apply and Revert come back on if a value was
  // not taken over.
  adjustApplyAndRevert();
  // A setting not sent is said, and stays shown with Apply to send it again
  // (before, the window showed it as applied).
  if (result != 0)
    theDIZEzuAPI().handleError(
        result, 0, "The cutter's settings were not all applied; Apply sends the rest again.");
}

void QVLDeviceMonitorDiziD::handleIsModified(bool modified) {
  revertButton_->setEnabled(modified);
  applyButton_->setEnabled(modified);
  isModified_ = modified;
}
