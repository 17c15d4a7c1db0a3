#pragma once
// QVL_VARORIP_OKIC9DeviceSettings: the sheet in which the operator sets the
// device options of an OKI C9xx printer for a digital RIP step. The caller
// hands it the choices of each menu and the step's values in a settings
// dictionary; when the sheet closes the dictionary holds what the step is to
// change (empty after Cancel). The rules: Client/panels/rip/logic/OkiSettings.h.

#include <QDialog>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Client/panels/rip/logic/OkiSettings.h"

class QCheckBox;
namespace ckit {
class PopUpButton;
}

class QVL_VARORIP_OKIC9DeviceSettings : public QDialog {
  Q_OBJECT

 public:
  static constexpr const char* kLayoutName = "EditorRIPDeviceOKIC9";
  using Choices = std::vector<std::string>;

  explicit QVL_VARORIP_OKIC9DeviceSettings(QWidget* parent = nullptr);
  ~QVL_VARORIP_OKIC9DeviceSettings() override;

  void setDeviceName(const QString& name);
  void setSettingsDict(std::shared_ptr<rippanel::OkiDictionary> dictionary) {
    settingsDict_ = std::move(dictionary);
  }
  const std::shared_ptr<rippanel::OkiDictionary>& settingsDict() const { return settingsDict_; }
  void setMediaSizeArray(Choices c) { lists_[0] = std::move(c); }
  void setMediaTrayArray(Choices c) { lists_[1] = std::move(c); }
  void setMediaTypeArray(Choices c) { lists_[2] = std::move(c); }
  void setMediaWeightArray(Choices c) { lists_[3] = std::move(c); }
  void setSpotColorArray(Choices c) { lists_[4] = std::move(c); }
  void setUsageMethodsArray(Choices c) { lists_[5] = std::move(c); }
  void setSuperpositionOrderArray(Choices c) { lists_[6] = std::move(c); }
  void setFeedEdgeArray(Choices c) { lists_[7] = std::move(c); }
  void setOutputBinArray(Choices c) { lists_[8] = std::move(c); }
  void setConstraintsArray(Choices c) { lists_[9] = std::move(c); }
  void setDuplexEdgeArray(Choices c) { lists_[10] = std::move(c); }

  // Fills every control from the lists and the dictionary; run before
  // showing.
  void windowDidLoad();
  void performOK();
  void performCancel();

  ckit::PopUpButton* popUp(int menu) const { return popUps_[menu]; }
  QCheckBox* check(int index) const { return checks_[index]; }

 private:
  void setupControls();
  void adjustControls();

  std::shared_ptr<rippanel::OkiDictionary> settingsDict_;
  std::array<Choices, rippanel::kOkiMenuCount> lists_;
  std::unique_ptr<rippanel::OkiSheetState> state_;
  std::array<ckit::PopUpButton*, rippanel::kOkiMenuCount> popUps_{};
  std::array<QCheckBox*, rippanel::kOkiSwitchCount> checks_{};
  bool filling_ = false;
};
