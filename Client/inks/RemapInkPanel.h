#pragma once
// The ink remap step's panel in the workflow editor: the spot colour
// adjustment set the step applies (a menu of the client's sets, chosen by
// name, with the set's description below) and the step's magic release
// box, which can be on only while the step pauses after itself. The panel
// writes the client's copy of the workflow only; the editor saves it.

#include "Client/workflow/EditorPanel.h"

class QCheckBox;
class QLabel;
namespace ckit {
class PopUpButton;
}

class QVL_RemapInkEditorPanelController : public QVL_EditorPanelController {
 public:
  static constexpr int kAdjustmentSetsTag = -570;
  static constexpr int kMagicReleaseTag = -574;

  QVL_RemapInkEditorPanelController();
  ~QVL_RemapInkEditorPanelController() override;

  int configureTab() override;
  void processTab(QWidget* sender) override;

  ckit::PopUpButton* adjustmentSets() const { return adjustmentSets_; }
  QLabel* descriptionField() const { return descriptionField_; }
  QCheckBox* magicReleaseCheck() const { return magicReleaseCheck_; }

 protected:
  void awakeFromNib() override;

 private:
  void showDescription(const std::string& clientText);
  void followPauseAfter();

  ckit::PopUpButton* adjustmentSets_ = nullptr;
  QLabel* descriptionField_ = nullptr;
  QCheckBox* magicReleaseCheck_ = nullptr;
};

// Registers the panel's class with the editor (once, at start-up).
void RegisterRemapInkPanel();
