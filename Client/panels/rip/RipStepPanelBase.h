#pragma once
// What the RIP step panels share: the standard and the digital RIP step
// panels (and the direct-output panels built on them) fill their page setup,
// output device, TIFF, setting menus, scaling, switches and read-only texts
// alike, store the same tags alike, open the colour adjustment sheet and run
// the page-setup refresh. Each concrete panel decides which of these it has
// and in which order they are filled.

#include <QPointer>
#include <memory>
#include <string>

#include "Client/kit/Controls.h"
#include "Client/panels/rip/PageSetupRefreshRun.h"
#include "Client/panels/rip/logic/ColorAdjustments.h"
#include "Client/panels/rip/logic/MenuRules.h"
#include "Client/workflow/EditorPanel.h"

class CWorkflowStep;

// The tags of the RIP panels' controls.
namespace riptag {
inline constexpr int kTargetRip = -580;
inline constexpr int kPageSetup = -700;
inline constexpr int kRefreshPageSetups = -701;
inline constexpr int kTiffMode = -702;
inline constexpr int kSeparations = -704;
inline constexpr int kColorManagement = -705;
inline constexpr int kTrapping = -706;
inline constexpr int kCalibration = -707;
inline constexpr int kToneCurve = -708;
inline constexpr int kImposition = -709;
inline constexpr int kPageFeature = -710;
inline constexpr int kNegative = -712;
inline constexpr int kMirrorPrint = -713;
inline constexpr int kRotation = -715;
inline constexpr int kScalingY = -716;
inline constexpr int kScalingX = -717;
inline constexpr int kFontError = -718;
inline constexpr int kFontEmulation = -719;
inline constexpr int kBlackInk = -721;
inline constexpr int kColorAdjustment = -722;
inline constexpr int kIntendedPress = -723;
inline constexpr int kActualPress = -724;
inline constexpr int kConfigureDevice = -726;
inline constexpr int kSystemDevice = -727;
}  // namespace riptag

// The digital direct-output panel's own tags.
namespace digitaltag {
inline constexpr int kReverse = -583;
inline constexpr int kCollate = -582;
inline constexpr int kDestinationWorkflow = -581;
inline constexpr int kNudgeCentre = -436;
inline constexpr int kNudge4 = -435;
inline constexpr int kNudge3 = -434;
inline constexpr int kNudge2 = -433;
inline constexpr int kNudge1 = -432;
inline constexpr int kVerticalStepper = -431;
inline constexpr int kHorizontalStepper = -430;
inline constexpr int kUnits = -429;
inline constexpr int kVerticalOffset = -428;
inline constexpr int kHorizontalOffset = -427;
inline constexpr int kPrintQualityMenu = -426;
}  // namespace digitaltag

class RipStepPanelBase : public QVL_EditorPanelController {
  Q_OBJECT

 public:
  // The shared colour adjustment list (see the colour adjustment sheet).
  const std::shared_ptr<rippanel::ColorArray>& colorAdjustments() const {
    return colorAdjustments_;
  }
  void setColorAdjustments(std::shared_ptr<rippanel::ColorArray> array) {
    colorAdjustments_ = std::move(array);
  }
  bool isRefreshingPageSetups() const { return refresh_ && refresh_->IsRunning(); }

  // The action of the colour adjustment button (the name is spelled so).
  void performColorAdjustmet();

 protected:
  explicit RipStepPanelBase(std::string layoutName);
  ~RipStepPanelBase() override;

  void awakeFromNib() override;
  // The colour adjustment and device buttons open their sheets; text fields
  // send only when typed into.
  void connectTaggedControl(QWidget* control) override;
  // The device settings button (the digital panels).
  virtual void performConfigureDevice() {}

  template <class W = QWidget>
  W* tagged(int tag) const {
    return ckit::FindByTagAs<W>(const_cast<RipStepPanelBase*>(this), tag);
  }
  // A control without a tag, by its property name.
  template <class W = QWidget>
  W* named(const char* name) const {
    return findChild<W*>(QString::fromLatin1(name));
  }

  // ---- Filling (the caller holds the step look-up) ------------------------------
  void showMenu(ckit::PopUpButton* popUp, const rippanel::MenuFill& fill);
  void fillTiff(CWorkflowStep& step);
  void fillDeviceMenu(CWorkflowStep& step);
  void fillPageSetupMenu(CWorkflowStep& step);
  // Only when the layout holds the menu.
  void fillSettingMenu(CWorkflowStep& step, CWorkflowStep::RipText setting, int tag);
  // A setting menu whose items the layout gives shows the step's value (see
  // rippanel::ShowHeldValue); only when the layout holds the menu.
  void showHeldValue(CWorkflowStep& step, CWorkflowStep::RipText setting, int tag);
  // Two settings of one stored field (see rippanel::FillSharedFieldMenus):
  // the menu that is off is disabled and shows the other's value. A layout
  // with only one of the two fills it as any setting menu.
  void fillSharedFieldMenus(CWorkflowStep& step, CWorkflowStep::RipText first, int firstTag,
                            CWorkflowStep::RipText second, int secondTag);
  void fillScalingAndSwitches(CWorkflowStep& step);
  void fillReadOnlyTexts(CWorkflowStep& step, bool withPrintQuality = true);
  void fillColorAdjustments(CWorkflowStep& step, bool withMonoFlag);
  // The direct-output panels' target RIP: the catalogue's RIP actions; a
  // step without a target, or whose target left the catalogue, gets the
  // first (its page setup reset). Answers the target's step name.
  void fillTargetRipMenu(CWorkflowStep& step);
  // Stores the chosen target unless the current one is gone or is chosen
  // again; true when stored.
  bool storeTargetRip(CWorkflowStep& step, QWidget* sender);
  // Enables by the frame's rule each control of the list that the layout holds.
  void setDefaultEnabledStates(std::initializer_list<int> tags,
                               std::initializer_list<const char*> names);

  // A choice in one menu of a stored field shared by two shows in the other.
  void showInSharedFieldPartner(int tag, const QString& title);

  // Stores the control's value for the tags the RIP panels share; false
  // for another tag. Sets `refreshAction` for the refresh button.
  bool storeSharedTag(CWorkflowStep& step, QWidget* sender, uint32_t& refreshAction);

  // ---- The page-setup refresh -------------------------------------------------------
  void refreshPageSetups(uint32_t actionId, rippanel::PageSetupRefreshRun::HandBack handBack);
  // The refresh ended (main thread).
  virtual void refreshPageSetupsEnded();

  // The model's text (client encoding) for the window and back.
  static QString fromModel(const std::string& text);
  static std::string toModel(const QString& text);
  QWidget* sheetWindow();

 private:
  void swatchSheetDidEnd();

  std::shared_ptr<rippanel::ColorArray> colorAdjustments_;
  std::unique_ptr<rippanel::PageSetupRefreshRun> refresh_;
};
