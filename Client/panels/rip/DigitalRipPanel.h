#pragma once
// The panels of RIP and direct-output steps whose RIP action has the digital
// interface mode (printers).
//
// QVL_VARORIPDigitalEditorPanelController ("EditorPanelVARORIPDigital")
// edits a digital RIP step: page setup, device, TIFF, colour management,
// rotation, imposition, scaling, switches, colour adjustments (the mono form
// for print-head controllers), the printer settings of OKI C941 devices and
// the print quality of the M Series families; it also runs the Select RIPs
// sheet for its subclass. QVL_DirectOutputDigitalEditorPanelController
// ("EditorPanelDirectOutputDigital") adds the target RIP or the RIP
// platforms, the destination workflow, the output options, the print
// quality menu and the position of the image, shown by the target's family.

#include <memory>
#include <vector>

#include "Client/panels/rip/RipStepPanelBase.h"
#include "Client/panels/rip/logic/OkiSettings.h"
#include "Client/panels/rip/logic/RipPlatforms.h"

class QVL_VARORIPDigitalEditorPanelController : public RipStepPanelBase {
  Q_OBJECT

 public:
  QVL_VARORIPDigitalEditorPanelController();

  int configureTab() override;
  void processTab(QWidget* sender) override;
  void disableSynchronizedStepControls();

  // The printer settings sheet and the Select RIPs sheet.
  void performConfigureDevice() override;
  void performSelectRIPs();

  const std::shared_ptr<rippanel::OkiDictionary>& deviceSettingsDict() const {
    return deviceSettingsDict_;
  }
  const std::shared_ptr<std::vector<rippanel::RIP_Platforms>>& platformArray() const {
    return platformArray_;
  }

 protected:
  explicit QVL_VARORIPDigitalEditorPanelController(std::string layoutName);

 private:
  void configureDeviceDidEnd();
  void selectRIPsSheetDidEnd();
  // The step the Select RIPs sheet works on, in a stored workflow or a
  // job's own copy.
  rippanel::PlatformTarget platformTarget() const;

  std::shared_ptr<rippanel::OkiDictionary> deviceSettingsDict_;
  std::shared_ptr<std::vector<rippanel::RIP_Platforms>> platformArray_;
};

class QVL_DirectOutputDigitalEditorPanelController
    : public QVL_VARORIPDigitalEditorPanelController {
  Q_OBJECT

 public:
  QVL_DirectOutputDigitalEditorPanelController();

  int configureTab() override;
  void processTab(QWidget* sender) override;
  void disableSynchronizedStepControls();

  void refreshOffsetsFromStep(CWorkflowStep& step);
  void updateStepperFromStep(CWorkflowStep& step, bool withStepUpdate);

  int32_t horizontalMicrons() const { return horizontalMicrons_; }
  void setHorizontalMicrons(int32_t value) { horizontalMicrons_ = value; }
  int32_t verticalMicrons() const { return verticalMicrons_; }
  void setVerticalMicrons(int32_t value) { verticalMicrons_ = value; }
  bool isUnitInches() const { return isUnitInches_; }
  void setIsUnitInches(bool on) { isUnitInches_ = on; }

 protected:
  // The steppers send when their value changes by the user.
  void connectTaggedControl(QWidget* control) override;
  // The destination workflow's menu.
  void fillWorkflowMenus(CWorkflowStep& step, const CWorkflow& workflow) override;
  // Connects the Select RIPs button.
  void awakeFromNib() override;

 private:
  int32_t horizontalMicrons_ = 0;
  int32_t verticalMicrons_ = 0;
  bool isUnitInches_ = true;
  bool filling_ = false;
};
