#pragma once
// The swatch sheet ("SwatchSheet"), run window-modal on the Adjust Spot
// Colors window: a 5 x 5 grid of variations of one spot ink's replacement
// colour along a vertical and a horizontal axis (a third, z axis stepped by
// hand in spot mode), any cell chosen as the new centre, the variations
// printed as a swatch-sheet job, and OK handing the centre back with its
// spot share in the alpha. The axes, the steps and the page layout come from
// the preferences when it opens and go back to them however it closes.

#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Client/inks/logic/SwatchGrid.h"
#include "Client/kit/Timer.h"

class QAbstractButton;
class QCheckBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVLInkSwatch;

// A colour legend: a gradient from its colour fully transparent to the same
// colour at `alpha`, top to bottom when vertical, else left to right.
class QVLSwatchLegend : public QWidget {
 public:
  explicit QVLSwatchLegend(QWidget* parent = nullptr);
  void setIsVertical(bool vertical) { isVertical_ = vertical; }
  void renderGradienFrom(const QColor& first, const QColor& last, double alpha);
  QColor startColor() const { return startColor_; }
  QColor endColor() const { return endColor_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor startColor_;
  QColor endColor_;
  bool isVertical_ = false;
};

class QVLSwatchSheetController : public QDialog {
 public:
  static constexpr const char* kClassName = "SwatchSheet";
  // The sheet's end: the colour OK handed back, or none.
  using ReturnSlot = std::function<void(const std::optional<inkrules::CMYKA>&)>;

  explicit QVLSwatchSheetController(QWidget* parent);
  ~QVLSwatchSheetController() override;
  QSize sizeHint() const override;

  void setJobNumber(int32_t job) { jobNumber_ = job; }
  void setColorName(const std::string& name, const inkrules::CMYKA& original,
                    const inkrules::CMYKA& adjusted);
  void setSpotValue(double value) { spotValue_ = value; }
  void setSpotColor(const inkrules::CMYKA& color) { spotColor_ = color; }
  void setIsSpotMode(bool on) { isSpotMode_ = on; }
  // Loads the window and runs it as a sheet on its parent; `end` gets the
  // result when it closes.
  void beginSheet(ReturnSlot end);

  void windowDidLoad();
  void updateControlsFromPrefs();
  void adjustInterface();
  void updateAxesColors();
  void updateLegends();
  void updateSpotColorBox();
  void updatePageLayoutControls();
  void refreshSwatchItemsFromColor(const inkrules::CMYKA& color);
  void performChangeAxis(int tag);
  void performChangeColorStep();
  void performSelectOriginal();
  void performSelectAdjusted();
  void performSelectSwatch(int tag);
  void performZAxisCheckBox();
  void performZAxisArrows(int tag);
  void performPageLayout(int tag);
  void performPrintSwatchSheet();
  void hideSwatchHUD();
  void performOK();
  void performCancel();
  void savePreferences();

  const std::vector<inkrules::SwatchItem>& swatchItems() const { return grid_.items; }
  inkrules::CMYKA selectedColor() const { return selectedColor_; }
  double selectedSpotValue() const { return selectedSpotValue_; }
  int verticalAxisType() const { return verticalAxisType_; }
  int horizontalAxisType() const { return horizontalAxisType_; }
  int zAxisType() const { return zAxisType_; }
  int pageLayout() const { return pageLayout_; }
  void setSteps(double vertical, double horizontal, double spot);
  QAbstractButton* axisButton(int tag) const;
  QCheckBox* zAxisCheckbox() const { return zAxisCheckbox_; }
  QToolButton* swatchButton(int index) const;
  QWidget* swatchHUD() const { return swatchHUD_; }
  QPushButton* okButton() const { return okButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* printButton() const { return printSwatchSheetButton_; }
  QVLSwatchLegend* verticalLegend() const { return verticalLegend_; }
  QVLSwatchLegend* horizontalLegend() const { return horizontalLegend_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override { performCancel(); }

 private:
  void Build();
  void DrawGrid();
  // Lays out every layout, the innermost first, so that the size hints
  // count what the controls now show.
  void settleLayouts();
  // A shown sheet grows to what its content now needs (the z axis row and a
  // third line in each cell), as far as the screen has room; it never
  // shrinks under the operator's hand.
  void growToContent();
  void Finish(std::optional<inkrules::CMYKA> result);

  int32_t jobNumber_ = 0;
  std::string colorName_;
  inkrules::CMYKA originalColor_{}, adjustedColor_{}, selectedColor_{}, spotColor_{};
  double spotValue_ = 0;
  double selectedSpotValue_ = 0;
  bool isSpotMode_ = false;
  int verticalAxisType_ = inkrules::kAxisCyan;
  int horizontalAxisType_ = inkrules::kAxisMagenta;
  int zAxisType_ = inkrules::kAxisSpot;
  int pageLayout_ = 1;
  inkrules::SwatchGrid grid_;
  ReturnSlot end_;
  bool finished_ = false;
  ckit::Timer hudTimer_;

  std::array<QAbstractButton*, 15> axisButtons_{};
  QCheckBox* zAxisCheckbox_ = nullptr;
  QToolButton* zAxisIncrease_ = nullptr;
  QToolButton* zAxisDecrease_ = nullptr;
  QLabel* zAxisValue_ = nullptr;
  QWidget* zAxisBox_ = nullptr;
  QGroupBox* spotColorBox_ = nullptr;
  QVLInkSwatch* originalInkSwatch_ = nullptr;
  QVLInkSwatch* adjustedInkSwatch_ = nullptr;
  std::array<QLabel*, 5> originalPercent_{};
  std::array<QLabel*, 5> adjustedPercent_{};
  QVLSwatchLegend* verticalLegend_ = nullptr;
  QVLSwatchLegend* horizontalLegend_ = nullptr;
  QWidget* colorSpotStepsBox_ = nullptr;
  QDoubleSpinBox* verticalStep_ = nullptr;
  QDoubleSpinBox* horizontalStep_ = nullptr;
  QDoubleSpinBox* spotStep_ = nullptr;
  std::array<QAbstractButton*, 3> layoutButtons_{};
  QPushButton* printSwatchSheetButton_ = nullptr;
  QPushButton* okButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QGridLayout* grid_layout_ = nullptr;
  QWidget* content_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  std::vector<QToolButton*> cells_;
  std::vector<QLabel*> cellLabels_;
  QPointer<QWidget> swatchHUD_;
};
