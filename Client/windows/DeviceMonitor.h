#pragma once
// The monitor windows of output devices. `QVLDeviceMonitor` ties a window to
// one `DeviceObj`: titled with the device's name, registered as
// "DeviceMonitor" under the device id, refreshed when an event of its device
// was applied (command 34) and closed when its device was removed (command
// 35). Client messages arrive on the synchronisation thread, which waits
// while the main thread handles them. Closing the window tells the device to
// forget it.
//
// `QVLDeviceMonitorDiziD` (layout "DeviceMonitorDiziD") shows and changes a
// cutter's media mode, cut mode with its sheet count and cutter offset, and
// sends only the changed values (the rules: logic/CutterMonitor.h). A
// change of the device keeps what the operator typed and has not applied.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Client/api/ModelObjects.h"
#include "Client/windows/logic/CutterMonitor.h"
#include "platform/notify/NotificationCenter.h"

class DIZEzuAPI;
class QCloseEvent;

class QVLDeviceMonitor : public QWidget {
 public:
  static constexpr const char* kWindowClass = "DeviceMonitor";
  static constexpr int32_t kRefreshCommand = 34;
  static constexpr int32_t kCloseCommand = 35;

  // Builds the named layout into the window and takes the shared facade.
  QVLDeviceMonitor(const std::string& layoutName, std::shared_ptr<DeviceObj> device);
  ~QVLDeviceMonitor() override;

  const std::shared_ptr<DeviceObj>& theDevice() const { return theDevice_; }
  void setWindowDataForDevice(std::shared_ptr<DeviceObj> device);
  void setWindowTitleFromDevice();
  // Subclasses fill their controls.
  virtual void refreshControls() {}
  // Handles a client message on the main thread: 34 refreshes and 35 closes
  // the window when the object is its device.
  void performClientMessageDispatch(int32_t messageId, int32_t objectId);

 protected:
  // The title; subclasses then show their device.
  virtual void windowDidLoad();
  void closeEvent(QCloseEvent* event) override;
  DIZEzuAPI& theDIZEzuAPI() { return theDIZEzuAPI_; }

 private:
  // The device's reference to this window.
  struct WindowRef : ClientWindowRef {
    QVLDeviceMonitor* window = nullptr;
    void closeWindow() override;
  };
  // Cleared when the window goes; tasks queued for the main thread look at
  // it there.
  struct Alive {
    QVLDeviceMonitor* window = nullptr;
  };

  DIZEzuAPI& theDIZEzuAPI_;
  std::shared_ptr<DeviceObj> theDevice_;
  WindowRef ref_;
  std::shared_ptr<Alive> alive_;
  platform::NotificationCenter::Token token_{};
};

class QLabel;
class QLineEdit;
class QPushButton;
namespace ckit {
class PopUpButton;
class RadioGroup;
}  // namespace ckit

class QVLDeviceMonitorDiziD : public QVLDeviceMonitor {
 public:
  static constexpr const char* kLayoutName = "DeviceMonitorDiziD";
  // Control tags of the layout.
  static constexpr int kMediaModeTag = -1401;
  static constexpr int kCuttingTag = -1402;
  static constexpr int kSheetsTag = -1403;
  static constexpr int kCutterOffsetTag = -1404;
  static constexpr int kMessageTag = -1405;
  static constexpr int kRevertTag = -1406;
  static constexpr int kApplyTag = -1407;

  // Opens on the device, shows its values and asks it for its settings.
  explicit QVLDeviceMonitorDiziD(std::shared_ptr<DeviceObj> device);

  // Shows the device's values (its events, another client's settings, the
  // answer to a settings request), keeping the values the operator changed
  // and has not applied.
  void refreshControls() override;
  // Asks the device for its current settings (a setting command, subtype 1).
  void refreshParametersFromDevice();
  void processRevert();
  void processApply();
  bool isModified() const { return isModified_; }

 protected:
  void windowDidLoad() override;

 private:
  // The device's values, or nothing when the device database lacks it.
  std::optional<cutter::DeviceValues> DeviceValues() const;
  cutter::Controls ControlValues() const;
  void adjustApplyAndRevert();
  void handleIsModified(bool modified);
  // `keepChanges` off (Revert): the device's values replace every control.
  void showDevice(bool keepChanges);

  ckit::PopUpButton* mediaModeMenu_ = nullptr;
  ckit::RadioGroup* cuttingRadios_ = nullptr;
  QLineEdit* sheetsEdit_ = nullptr;
  QLineEdit* cutterOffsetEdit_ = nullptr;
  QLabel* messageText_ = nullptr;
  QPushButton* revertButton_ = nullptr;
  QPushButton* applyButton_ = nullptr;
  bool isModified_ = false;
  // The device's values as the controls last showed them: a control that
  // differs holds the operator's change.
  std::optional<cutter::Controls> filled_;
};
