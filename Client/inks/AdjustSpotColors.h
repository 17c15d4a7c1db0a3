#pragma once
// The Adjust Spot Colors window ("AdjustSpotColors") of one job: for each
// spot ink the CMYK colour that replaces it and the share of the display
// spot colour mixed in; and the server's adjustment sets: choose one (it is
// locked while chosen and its adjustments are taken by ink name), create,
// delete, describe, and store the job's adjustments into it on OK.
//
// Opened from the main window it owns its ink table (locking the job) and
// OK applies it. Opened from the remap window it shares that window's
// table, hides that window while open, and leaves applying to it.
//
// A job that cannot be locked opens read only, saying why, with its inks
// as this client knows them: nothing can be changed or applied.
//
// A delete the server refuses keeps the set's item and is shown; a set
// saved with its description or the job's adjustments that the server
// refuses is shown too.

#include <QDialog>
#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Client/inks/InkSwatch.h"
#include "Client/inks/logic/InkRules.h"
#include "platform/notify/NotificationCenter.h"

class Job;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTableWidget;
namespace ckit {
class ColorWell;
class LimitedField;
class PopUpButton;
class TextView;
}  // namespace ckit

class QVLAdjustSpotColorsController : public QWidget {
 public:
  static constexpr const char* kClassName = "AdjustSpotColors";
  static constexpr int kNoSet = -1;
  static constexpr int kCreateTag = 1;
  static constexpr int kNameFieldTag = 2;
  // Window commands of the set messages.
  static constexpr int32_t kSetDeletedCommand = 31;
  static constexpr int32_t kSetChangedCommand = 32;

  // The job's window (a table of its own) brought forward or made.
  static QVLAdjustSpotColorsController* OpenForJob(Job& job, QWidget* parent = nullptr);
  // A window on the remap window's table; the remap window hides.
  static QVLAdjustSpotColorsController* OpenFromRemapWindow(const SharedInkTable& remap);

  explicit QVLAdjustSpotColorsController(QWidget* parent = nullptr);
  ~QVLAdjustSpotColorsController() override;

  void setIro(InkRemapperHolder holder);
  void setWindowDataForJob(Job& job);
  void windowDidLoad();

  void loadInkData();
  void updateColorControlsFromSelectedInk();
  void storeSelectedAdjustedColor(const inkrules::CMYKA& color, float mix);
  void setWellColorToAdjustedWithMix();
  void adjustSelectedInk();
  void performSlider();
  void performPercentEdit();
  void performColorWellEdit();
  void performRevert();
  void performSwatchSheet();
  // The colour the swatch sheet handed back (its alpha the spot mix), or
  // none.
  void swatchSheetDidEnd(const std::optional<inkrules::CMYKA>& color);
  void refreshAdjustmentSetMenu();
  void refreshAdjustmentSetDescription();
  void performSelectAdjustmentSet();
  void performNewAdjustmentSet();
  void controlTextDidChange();
  void createNewAdjustmentSet(int senderTag);
  void performRemoveAdjustmentSet();
  void deleteSelectedAdjustmentSet(int code);
  void performAdjustmentSetDescriptionEdit();
  void enableAdjustmentSetButtons(bool removable);
  // Items of sets another client holds are disabled.
  void validateMenuItems();
  void performClientMessageDispatch(int32_t messageId, int32_t objectId);
  void performOK();
  void performCancel();

  // The selected spot ink, or null.
  const inkrules::InkObj* selectedInk() const;
  bool selectInk(int row);
  int chosenSet() const;
  bool ownsTable() const { return cleanUpIRO_; }
  bool readOnly() const { return readOnly_; }
  CInkRemapper* table() const { return iro_ ? iro_->remapper.get() : nullptr; }
  const std::vector<inkrules::InkObj>& inks() const { return inkArray_; }
  inkrules::CMYKA selectedAdjustedColor() const { return theSelectedAdjustedColor_; }
  float selectedSpotColorAdjustment() const { return theSelectedSpotColorAdjustment_; }

  // Outlets.
  QTableWidget* inkTable() const { return inkTable_; }
  QLabel* adjustedLabel() const { return adjustedLabel_; }
  QPushButton* revertButton() const { return revertButton_; }
  QSlider* slider(int component) const { return sliders_[static_cast<size_t>(component)]; }
  QLineEdit* percentField(int component) const { return percents_[static_cast<size_t>(component)]; }
  ckit::ColorWell* colorWell() const { return colorWell_; }
  ckit::ColorWell* displaySpotWell() const { return displaySpotWell_; }
  ckit::PopUpButton* adjustmentSetMenu() const { return adjustmentSetMenu_; }
  ckit::TextView* adjustmentSetDescription() const { return adjustmentSetDescription_; }
  QPushButton* addAdjustmentSet() const { return addAdjustmentSet_; }
  QPushButton* removeAdjustmentSet() const { return removeAdjustmentSet_; }
  QDialog* newAdjustmentSetPanel() const { return newAdjustmentSetPanel_; }
  ckit::LimitedField* newSetName() const { return newSetName_; }
  QLabel* nameWarning() const { return nameWarning_; }
  QPushButton* createButton() const { return createButton_; }
  QPushButton* applyOKButton() const { return applyOKButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QPushButton* swatchSheetButton() const { return swatchSheetButton_; }
  QLabel* lockNote() const { return lockNote_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // The description is stored when its editing ends.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct WindowRef;
  struct Alive {
    QVLAdjustSpotColorsController* window = nullptr;
  };

  void BuildNewSetSheet();
  void adjustInterface();
  void setTheWindowTitle();
  void refreshInkObject(inkrules::InkObj& ink, int32_t id);
  void FillInkRow(int row);
  void unlockSelectedInkSet();
  void saveSelectedInkSetChanges();
  bool validateSetName() const;
  inkrules::CMYKA DisplaySpot() const;
  void EndEditing();
  std::string JobText() const;

  Job* theJob_ = nullptr;
  int32_t jobNumber_ = 0;
  std::string jobName_;
  std::string jobNumberString_;
  InkRemapperHolder iro_;
  // The table's rows as the window took it: what a log-out would drop.
  std::vector<CInkRemapRow> openedRows_;
  bool cleanUpIRO_ = true;
  SharedInkTable parentWindowController_;
  std::vector<inkrules::InkObj> inkArray_;
  inkrules::CMYKA theSelectedAdjustedColor_{};
  float theSelectedSpotColorAdjustment_ = 0;
  std::unique_ptr<WindowRef> windowRef_;
  std::shared_ptr<Alive> alive_;
  platform::NotificationCenter::Token token_{};
  bool closed_ = false;
  bool updating_ = false;
  // The job's table holds no lock: shown, never changed.
  bool readOnly_ = false;

  QTableWidget* inkTable_ = nullptr;
  QLabel* adjustedLabel_ = nullptr;
  QPushButton* revertButton_ = nullptr;
  std::array<QSlider*, 5> sliders_{};
  std::array<QLineEdit*, 5> percents_{};
  QLabel* spotLabel_ = nullptr;
  QLabel* spotPercentLabel_ = nullptr;
  ckit::ColorWell* colorWell_ = nullptr;
  ckit::ColorWell* displaySpotWell_ = nullptr;
  ckit::PopUpButton* adjustmentSetMenu_ = nullptr;
  ckit::TextView* adjustmentSetDescription_ = nullptr;
  QPushButton* addAdjustmentSet_ = nullptr;
  QPushButton* removeAdjustmentSet_ = nullptr;
  QDialog* newAdjustmentSetPanel_ = nullptr;
  ckit::LimitedField* newSetName_ = nullptr;
  QLabel* nameWarning_ = nullptr;
  QPushButton* createButton_ = nullptr;
  QPushButton* applyOKButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QPushButton* swatchSheetButton_ = nullptr;
  QLabel* lockNote_ = nullptr;
};
