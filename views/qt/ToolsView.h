#pragma once
// The tools palette ('TOOL', pane 1 of the tools window): a multi-panel
// view (pane 10) of nine panels that show what CToolsBase hands it: lengths
// (1), sizes (2), rulings (3) with two rows each and a live-row radio pair,
// up to four screens (4) or the screen rows view (5), the colour (6), up to
// four values (7) or the value rows view (8), and the bar codes (9: popup
// 701 of entries over the fourteen result panels of pane 702). The palette
// builds its panels itself; SetupBarCodePanels binds the result views and
// registers the symbologies once after creation.

#include <memory>

#include "barcode/BarCodeView.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Layout.h"
#include "ui/kit/Panels.h"
#include "views/ToolsBase.h"
#include "views/qt/BarCodePanels.h"

class CToolsView : public kit::GuardedWidget<QWidget>,
                   public kit::Pane,
                   public CToolsBase,
                   public kit::Commander,
                   public kit::Listener {
 public:
  CToolsView(QWidget* parent, kit::PaneIDT id);
  ~CToolsView() override;

  void SetupBarCodePanels();
  // Brings panel n forward.
  void SelectPanel(int n);
  int CurrentPanel() const;
  void ListenToMessage(kit::MessageT message, void* param) override;

  // The unit popups' items: inch, point, centimetre, millimetre, pixel.
  static int32_t UnitOfItem(int item);
  static int ItemOfUnit(int32_t unit);

 protected:
  bool IsVisible() override;
  bool IsActive() override;
  void ShowDistance(const std::string& distance, const std::string& angle, const std::string& unit,
                    MeasureLineUpdate kind, int32_t unitIndex) override;
  void ShowSize(const std::string& width, const std::string& height, const std::string& unit,
                MeasureLineUpdate kind, int32_t unitIndex) override;
  void ShowRuling(const std::string& ruling, const std::string& angle, const std::string& unit,
                  MeasureLineUpdate kind) override;
  void ShowScreenAnalysis(const ScreenReadings& readings, const std::string& unit) override;
  void ShowColor(const ColorReading& values, const std::array<uint8_t, 3>& swatch,
                 const std::string& unit, bool byteMode) override;
  void ShowDensity(const DensityReadings& readings, const std::string& unit,
                   bool byteMode) override;
  void ShowBarCodes(bool clear) override;

 private:
  // Writes the texts of the rows chosen by the kind into first and second
  // row panes (the second row's ids are the first's + 10).
  void WriteRows(MeasureLineUpdate kind, bool ruling, const std::vector<kit::PaneIDT>& ids,
                 const std::vector<std::string>& texts);
  void ShowLiveRadio(kit::PaneIDT firstRadio);
  void SetUnitPopup(kit::PaneIDT popup, int32_t unit);
  void SetText(kit::PaneIDT id, const std::string& text);
  void ShowPane(kit::PaneIDT id, bool shown);
  void ShowBarCodeEntry();

  kit::MultiPanelView* panels_ = nullptr;
  std::vector<std::unique_ptr<kit::RadioGroup>> radios_;
  std::unique_ptr<CBarCodeKitMultiPanel> barCodePanels_;
  CBarCodeViews barCodeViews_;
  CBarCodeDisplay* barCodeShown_ = nullptr;
  bool keepSelection_ = true;
};

namespace toolsview {
inline constexpr kit::FourCharCode kToolsViewClass = kit::FourChar("TOOL");
inline constexpr kit::PaneIDT kPanels = 10;
inline constexpr kit::PaneIDT kBarCodePopup = 701;
inline constexpr kit::PaneIDT kBarCodePanels = 702;
inline constexpr kit::PaneIDT kScreenRows = 450;
inline constexpr kit::PaneIDT kColorSwatch = 501;
inline constexpr kit::PaneIDT kDensityRows = 650;
// Registers 'TOOL' with the classes its panels use (the help-tag bevel
// button, the colour pane and the two rows views).
void RegisterToolsViewClass();
}  // namespace toolsview
