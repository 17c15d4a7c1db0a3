#pragma once
// The step panels of the workflow editor for the output steps (plain,
// Hammerhead, M Series, Glunz), the press coordinator, the overlay, the
// smart export, copy and page filter steps, preflight, the six action-list
// steps (PDF checker, stabiliser, ink-key presets, imposition, colour proof,
// print job), export and print job ticket. Each registers its class with the
// editor's panel registry (RegisterStepPanels) and its layout by name.

#include <array>
#include <cstdint>

#include "Client/kit/Layouts.h"
#include "Client/panels/steps/PanelParts.h"
#include "Client/workflow/EditorPanel.h"

class CActionParamList;
class CWorkflow;
class CWorkflowStep;
class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace ckit {
class PopUpButton;
class RadioGroup;
class Stepper;
class TextView;
}  // namespace ckit

// Registers every panel class of this library with the editor (once, at
// start-up).
void RegisterStepPanels();

// What every panel of this library shares: its layout, registered under its
// name when the first panel of the kind is made, and its controls quieted
// when it goes, before the frame's destructor runs, so that a field losing
// the focus then does not report an edit to a panel that is no longer whole.
class QVL_StepPanel : public QVL_EditorPanelController {
 public:
  ~QVL_StepPanel() override;

 protected:
  QVL_StepPanel(const char* layout, const ckit::LayoutBuilder& build);
};

// ---- Output steps ------------------------------------------------------------------------

class QVL_VAROOutputEditorPanelController : public QVL_StepPanel {
 public:
  QVL_VAROOutputEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;

 private:
  QLabel* deviceName_ = nullptr;
  QLabel* prismText_ = nullptr;
  QCheckBox* mediaSaving_ = nullptr;
  QWidget* mediaOptions_ = nullptr;
  QCheckBox* singleRows_ = nullptr;
  QCheckBox* rotateMedia_ = nullptr;
  ckit::PopUpButton* units_ = nullptr;
  std::array<QLineEdit*, 4> lengths_{};
};

// The Hammerhead panel, and with `mSeries` the M Series panel (collect and
// print quality in place of collate).
class QVL_VAROOutputHammerheadEditorPanelController : public QVL_StepPanel {
 public:
  QVL_VAROOutputHammerheadEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;
  void showWorkflowCopies() override;

  int32_t horizontalMicrons() const { return offsets_.HorizontalMicrons(); }
  int32_t verticalMicrons() const { return offsets_.VerticalMicrons(); }
  bool isUnitInches() const { return offsets_.IsInches(); }

 protected:
  QVL_VAROOutputHammerheadEditorPanelController(const char* layout, bool mSeries);
  void awakeFromNib() override;

 private:
  // The step's offsets shown in the fields (in the unit) and the steppers.
  void showOffsets(CWorkflowStep& step);
  // The typed copies to store: none for the number the workflow holds (as
  // shown, also beyond the range the tabs take), and none, after saying so,
  // for a text that is not a whole number the tabs take.
  std::optional<uint32_t> typedCopies();

  bool mSeries_ = false;
  QLabel* deviceName_ = nullptr;
  QLineEdit* copies_ = nullptr;
  ckit::RadioGroup* pageRange_ = nullptr;
  QLineEdit* fromPage_ = nullptr;
  QLineEdit* toPage_ = nullptr;
  QCheckBox* reverse_ = nullptr;
  QWidget* offsetGroup_ = nullptr;
  steppanel::OffsetControls offsets_;
  QCheckBox* collate_ = nullptr;
  QCheckBox* collect_ = nullptr;
  ckit::PopUpButton* printQuality_ = nullptr;
};

class QVL_VAROOutputMSeriesEditorPanelController
    : public QVL_VAROOutputHammerheadEditorPanelController {
 public:
  QVL_VAROOutputMSeriesEditorPanelController();
};

class QVL_VAROOutputGlunzEditorPanelController : public QVL_StepPanel {
 public:
  QVL_VAROOutputGlunzEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;

 private:
  void refreshMarginsFromStep(CWorkflowStep& step);

  QLabel* deviceName_ = nullptr;
  ckit::PopUpButton* mediaSize_ = nullptr;
  std::array<QLineEdit*, 4> edits_{};  // width, length, top, left
  QCheckBox* centreLength_ = nullptr;
  QCheckBox* centreWidth_ = nullptr;
  ckit::PopUpButton* units_ = nullptr;
  std::array<QLabel*, 4> margins_{};  // top, bottom, left, right
  QLabel* jobWidth_ = nullptr;
  QLabel* jobLength_ = nullptr;
  QLabel* layoutImage_ = nullptr;
};

// ---- Press coordinator and overlay --------------------------------------------------------

class QVL_PressCoordinatorEditorPanelController : public QVL_StepPanel {
 public:
  QVL_PressCoordinatorEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

  int headCount() const { return headCount_; }
  const std::array<int32_t, 6>& buttonState() const { return buttonState_; }
  const std::array<int32_t, 6>& menuPlatform() const { return menuPlatform_; }

 protected:
  void awakeFromNib() override;

 private:
  void setupHeads();
  void setupPaperRoll(int layoutCode);

  int headCount_ = 0;
  int layoutCode_ = 0;
  bool duplex_ = false;
  std::array<int32_t, 6> buttonState_{};
  std::array<int32_t, 6> menuPlatform_{};
  std::array<ckit::PopUpButton*, 6> platformMenus_{};
  std::array<QWidget*, 6> headButtons_{};
  std::array<QLabel*, 6> marks_{};
  QLabel* paperLeft_ = nullptr;
  QLabel* paperCenter_ = nullptr;
  QLabel* paperRight_ = nullptr;
  QLabel* noDevice_ = nullptr;
  QLabel* noDeviceMessage_ = nullptr;
};

class QVL_OverlayEditorPanelController : public QVL_StepPanel {
 public:
  QVL_OverlayEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

  int32_t horizontalMicrons() const { return offsets_.HorizontalMicrons(); }
  int32_t verticalMicrons() const { return offsets_.VerticalMicrons(); }
  bool isUnitInches() const { return offsets_.IsInches(); }

 protected:
  void awakeFromNib() override;

 private:
  void adjustUserInterface(int32_t position);
  // The step's offsets shown in the fields (in the unit) and the steppers.
  void showOffsets(CWorkflowStep& step);

  steppanel::OffsetControls offsets_;
  ckit::PopUpButton* position_ = nullptr;
  std::array<QWidget*, 5> edgeButtons_{};  // by position code
  std::array<QLabel*, 5> edgePictures_{};
};

// ---- Copy, page filter, smart export ------------------------------------------------------

class QVL_CopyEditorPanelController : public QVL_StepPanel {
 public:
  QVL_CopyEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;

 private:
  void fillWorkflowMenus(CWorkflowStep& step, const CWorkflow& workflow) override;

  ckit::PopUpButton* workflowMenu_ = nullptr;
  QCheckBox* expandGroupFiles_ = nullptr;
};

class QVL_PageFilterEditorPanelController : public QVL_StepPanel {
 public:
  QVL_PageFilterEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;

 private:
  void enableRange(bool on);
  void fillWorkflowMenus(CWorkflowStep& step, const CWorkflow& workflow) override;

  QCheckBox* proofing_ = nullptr;
  ckit::PopUpButton* workflowMenu_ = nullptr;
  QLineEdit* fromRange_ = nullptr;
  QLineEdit* toRange_ = nullptr;
};

class QVL_SmartExportEditorPanelController : public QVL_StepPanel {
 public:
  QVL_SmartExportEditorPanelController();
  int configureTab() override;

 protected:
  void awakeFromNib() override;

 private:
  QLineEdit* path1_ = nullptr;
  QLineEdit* path2_ = nullptr;
};

// ---- Preflight and the action-list panels -------------------------------------------------

class QVL_PreflightEditorPanelController : public QVL_StepPanel {
 public:
  QVL_PreflightEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;

 private:
  void fillWorkflowMenus(CWorkflowStep& step, const CWorkflow& workflow) override;

  ckit::PopUpButton* profile_ = nullptr;
  std::array<ckit::PopUpButton*, 4> actionLists_{};
  QCheckBox* copyOnFail_ = nullptr;
  QCheckBox* copyOnSuccess_ = nullptr;
  ckit::PopUpButton* failWorkflow_ = nullptr;
  ckit::PopUpButton* successWorkflow_ = nullptr;
  QCheckBox* generateReport_ = nullptr;
  QCheckBox* certifyOutput_ = nullptr;
};

// The panels that choose names from the string records of their action.
class QVL_ActionListEditorPanelController : public QVL_StepPanel {
 public:
  enum class Kind { kPDFChecker, kStabilizer, kInkKey, kImposition, kColorProof, kPrintJob };
  explicit QVL_ActionListEditorPanelController(Kind kind);
  int configureTab() override;
  void processTab(QWidget* sender) override;

  Kind kind() const { return kind_; }

 protected:
  void awakeFromNib() override;

 private:
  // The imposition's booklet workflow.
  void fillWorkflowMenus(CWorkflowStep& step, const CWorkflow& workflow) override;
  // Fills list menu `menu` from string record `record`; a stored name the
  // record does not offer gives way to the first, stored at once.
  void fillListMenu(CWorkflowStep& step, CActionParamList& params, size_t menu, int record);
  // The print job's configuration menu: the chosen printer's record, or,
  // when the action has none for it (-20012) or one that names none (0), an
  // empty menu, off, and no configuration kept.
  int fillConfigurations(CWorkflowStep& step, CActionParamList& params);

  Kind kind_;
  std::array<ckit::PopUpButton*, 2> menus_{};
  QCheckBox* storeInkDuct_ = nullptr;
  ckit::PopUpButton* bookletWorkflow_ = nullptr;
};

class QVL_PDFCheckerEditorPanelController : public QVL_ActionListEditorPanelController {
 public:
  QVL_PDFCheckerEditorPanelController() : QVL_ActionListEditorPanelController(Kind::kPDFChecker) {}
};
class QVL_StabilizerEditorPanelController : public QVL_ActionListEditorPanelController {
 public:
  QVL_StabilizerEditorPanelController() : QVL_ActionListEditorPanelController(Kind::kStabilizer) {}
};
class QVL_ZuzudiruvEditorPanelController : public QVL_ActionListEditorPanelController {
 public:
  QVL_ZuzudiruvEditorPanelController() : QVL_ActionListEditorPanelController(Kind::kInkKey) {}
};
class QVL_VevavuImposeEditorPanelController : public QVL_ActionListEditorPanelController {
 public:
  QVL_VevavuImposeEditorPanelController()
      : QVL_ActionListEditorPanelController(Kind::kImposition) {}
};
class QVL_QuillmarkEditorPanelController : public QVL_ActionListEditorPanelController {
 public:
  QVL_QuillmarkEditorPanelController() : QVL_ActionListEditorPanelController(Kind::kColorProof) {}
};
class QVL_PrintJobEditorPanelController : public QVL_ActionListEditorPanelController {
 public:
  QVL_PrintJobEditorPanelController() : QVL_ActionListEditorPanelController(Kind::kPrintJob) {}
};

// ---- Export and print job ticket ----------------------------------------------------------

class QVL_ExportEditorPanelController : public QVL_StepPanel {
 public:
  QVL_ExportEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;

 private:
  QLineEdit* exportPath_ = nullptr;
  QWidget* defaultButton_ = nullptr;
};

class QVL_PJTicketEditorPanelController : public QVL_StepPanel {
 public:
  QVL_PJTicketEditorPanelController();
  int configureTab() override;
  void processTab(QWidget* sender) override;

 protected:
  void awakeFromNib() override;
  void connectTaggedControl(QWidget* control) override;

 private:
  void showStoredNotes();

  QCheckBox* fullPageProof_ = nullptr;
  ckit::TextView* notes_ = nullptr;
};
