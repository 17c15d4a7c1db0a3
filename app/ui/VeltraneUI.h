#pragma once
// CVeltraneUI: the Viewer's one application object. It is the application
// core (CVeltrane) and the toolkit's application (event loop, end of the
// commander chain); it listens to the controls of its windows and gets idle
// time as a periodical. Construction chooses the language file, registers
// the pane classes and builds the main window; the start-up step
// (Initialize) builds the palette and tool-bar windows hidden, restores
// placements, shows the main window and starts idling. Quitting always
// takes one path (AttemptQuitSelf), whether it comes from the Quit command,
// the main window's close box, the desktop session or SIGTERM/SIGINT.
//
// Idle time: the core's idle task, then a deferred warning (command 0),
// then the busy cursor. The background task gets the baton on every pass of
// the event loop (see app/BackgroundTask.h). The core's sleep time (0 or 6
// ticks) is kept as it sets it; the loop waits 6 ticks between idle passes
// at 6, and at 0 none while there is work (a task, background work of the
// idle task, a busy display), else one tick, so an idle Viewer never spins.

#include <QPointer>
#include <QSocketNotifier>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/CommandTable.h"
#include "app/GarbageCollector.h"
#include "app/Veltrane.h"
#include "app/ui/Printing.h"
#include "app/ui/RemoteReceiver.h"
#include "app/ui/VTMacCoreHelper.h"
#include "ui/FrontOrder.h"
#include "ui/kit/Application.h"
#include "ui/kit/Broadcaster.h"
#include "ui/kit/Controls.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Panels.h"
#include "ui/kit/Periodical.h"
#include "ui/kit/Windows.h"
#include "views/qt/PageTableClick.h"

class CNavgView;
class CRoamView;
namespace viewer {
class AdminWindows;
class CDropToolBar;
class CFBarWindow;
struct PaletteIndex;
}  // namespace viewer

class CVeltraneUI : public CVeltrane,
                    public kit::Application,
                    public kit::Listener,
                    public kit::Periodical {
 public:
  CVeltraneUI(int& argc, char** argv);
  ~CVeltraneUI() override;

  // Installs the Viewer's core helper, initialises the core and restores
  // the main window's placement; the core's answer.
  bool Initialise() override;

  // ---- Language file ----
  // The language file of the locale among the program's resources when it
  // can be read (its path in `path`).
  static bool OpenLanguageFile(std::string_view locale, std::string* path);
  // The region's search order (see LanguageFile.h); the first that opens.
  static bool OpenLanguageFileForRegion(int region, std::string* path);
  // The language file for the process's locale, else "loc"; empty when
  // neither exists.
  static std::string ChooseLanguageFile();

  // ---- Windows ----
  kit::MainWindow& GetMainWindow() const { return *mainWindow_; }
  // The main window's roam view (pane 241).
  CRoamView& RoamView() const;
  // The main, palette or tool-bar window of a layout; null before start-up.
  kit::WindowBase* FindWindow(kit::PaneIDT layoutId) const;
  // Applies the stored placement of a layout index to the window.
  void RestorePlacement(kit::WindowBase& window, int32_t index);
  kit::MenuBar& GetMenuBar() const { return *menuBar_; }
  // The flag bytes of the last command state the menus and tool bars took.
  std::span<const uint8_t, 128> CommandFlags() const { return commandFlags_; }
  // The main window's dock strip (pane 190) with the docked tool bars.
  viewer::CDropToolBar& Dock() const;
  // The palettes that can dock, with their layout indexes.
  std::vector<viewer::PaletteIndex> DockablePalettes() const;
  // Floating tool-bar window `bar` (0 to 5); null before start-up.
  viewer::CFBarWindow* ToolBarWindow(int bar) const { return toolBarWindows_[bar]; }
  // Hides the visible panes of that id in the main window and the tool-bar
  // windows and closes the gap each leaves in its tool bar.
  void HideToolBarButton(kit::PaneIDT id);
  // Hide or show the tool-bar area (100) or the status area (400); the
  // roam area and the side panel take or give back the room.
  void ToggleToolBarArea();
  void ToggleStatusArea();
  // Screens that placements may be restored onto (tests inject their own).
  void SetScreenList(std::unique_ptr<kit::ScreenList> screens) { screens_ = std::move(screens); }

  // ---- Commands, quit and idle time ----
  // Carries out a command and has the core refresh its command state.
  bool ObeyCommand(kit::CommandT command, void* param) override;
  // Menu items from the last command state.
  void FindCommandStatus(kit::CommandT command, kit::CommandStatus& status) override;
  // Escape (full screen), Enter and Return, F1 to F15, the arrows for the
  // dot-gain slider, Space.
  bool HandleKeyPress(const kit::KeyEvent& key) override;
  // Recomputes the command state, then the menus' items.
  void UpdateMenus();
  // The command state's flag bytes, mode and setting that menus and tool
  // bars show.
  void SetCommandFlags(std::span<const uint8_t, 128> flags, int32_t mode, int32_t setting);
  void ListenToMessage(kit::MessageT message, void* param) override;
  // The tool-bar buttons from the command state's bytes, mode and setting:
  // enabling, values (set silently) and graphics.
  void ApplyToolBarState(std::span<const uint8_t, 128> flags, int32_t mode, int32_t setting);
  // The graphic a tool-bar button shows; 0 before the first state.
  int32_t ButtonGraphic(kit::PaneIDT pane) const;
  void ToggleFullScreen();
  bool IsFullScreen() const { return fullScreen_; }
  // The menus of the page tables (32518) and of the separation colours
  // (32504) at the click point.
  void ShowPageTableMenu(const viewer::SPageTableClick* click);
  void ShowSeparationColorMenu(const viewer::SPageTableClick* click);
  void SpendTime() override;
  // The quit request of every source. False when the core refused.
  bool AttemptQuitSelf();
  bool IsQuitting() const { return quitting_; }
  // True once the start's last step has run, a moment after the main window
  // showed: the window fitted again with its frame, and the palettes the
  // log-in showed raised over it (hidden and shown again).
  bool IsStartSettled() const { return startSettled_; }
  // The sleep time as the core set it (0 or 6), and every value it was set to.
  uint32_t GetSleepTime() const { return sleepTime_; }
  const std::vector<uint32_t>& SleepTimeTrace() const { return sleepTrace_; }
  bool IsBusy() const { return busy_; }
  bool IsBusyCursorShown() const { return busyCursorShown_; }
  // How often the timed dialog ran its events.
  int TimedDialogPasses() const { return timedDialogPasses_; }

  // ---- Remote control (VeltraneRemote.cpp) ----
  // One remote command: the record, copied into a buffer of exactly its
  // size, to the core; the core's answer.
  int32_t SetAEProperty(uint32_t command, std::span<const uint8_t> value);
  // Serves the listener's connections from now on (none: no remote control).
  void StartRemoteControl(std::unique_ptr<platform::RemoteListener> listener);

  // The start-up step: palettes, placements, log-in, title, idling. Run by
  // the event loop before the first event; tests call it directly.
  void Initialize();

  // ---- User-interface call-backs ----
  void OnInputAdded(int32_t input) override;
  void SelectJobInPopup(int32_t job) override;
  void ShowInputFolders(bool standardInput, const SInputFolders& folders,
                        CAccessManager* access) override;
  void ShowPaperReading(const SPaperReading& reading) override;
  bool ChooseFileToOpen(std::string& path) override;
  bool ChooseFileToSave(std::string& path) override;
  void ShowTrafficLights(bool shown, bool flag) override;
  void BeginBusy(bool lock, bool textOnly) override;
  void EndBusy(bool unlock, bool textOnly) override;
  void ShowProgress(bool indeterminate, int64_t value, int64_t maximum) override;
  bool IsHidden() override;
  void ShowApplication() override;
  void HideApplication() override;
  void SetNotification(bool on) override;
  bool RunOperationDialog(SOperationDetails& operation) override;
  CRoamBase* GetRoamView() override;
  void ShowTimedDialog(int32_t milliseconds) override;
  void AskLoginChoice(int32_t& choice) override;
  void ShowLoggedInUser(const char* userName) override;
  bool AskUserAndPassword(std::string& user, std::string& password) override;
  void ShowAboutBox(const SAboutTexts& texts) override;
  void OnOptionsApplied() override;
  void BeforeOptionsDialog() override;
  void SetMainWindowTitle(const char* title) override;
  void ShowRulers(bool on) override;
  void ShowUnitsText(const char* unitName) override;
  void ShowInputTitle(const char* title) override;
  void FillInputMenu(CMultiConnectionManager* inputs, int32_t selected) override;
  void FillJobPopup(const SJobPopupFill& fill) override;
  void FillPageTables(CJobManager* jobs, bool thumbnails) override;
  void ShowImageInfo(const SImageInfo& info) override;
  void ShowFileInfo(const SFileInfo& info) override;
  void EnableInfoTabs(bool secondLayout) override;
  void ShowInfoNote(bool infoTab, const char* text) override;
  void ShowInputAvailability(int32_t input, bool available) override;
  void MarkJobInPopup(int32_t job, bool marked) override;
  void SetJobIcon(int32_t job, int32_t kind, int32_t state) override;
  void SetJobStyle(int32_t job, const SJobEntry& entry, bool firstHighlight,
                   bool secondHighlight) override;
  void ShowJobState(const SJobStateValues& values) override;
  void RefreshPageTables(bool separationsToo) override;
  void EnableViewButton(std::span<const uint8_t, 8> availability) override;
  void UpdateToolBars(const CommandState& state) override;
  void SetCommandState(const CommandState& state) override;
  void ShowStatusText(bool firstLine, const char* text) override;
  void StartBackgroundTask(BackgroundTaskRecord& task) override;
  void EndBackgroundTask() override;
  void CollapseSidePanel(bool collapse) override;
  void ShowInfoTabs(bool withOverviewTab) override;
  void ShowLogWindow(CLogEventList* log, int32_t mode) override;
  bool RunConfigureDialog(COptionsRecord& options) override;
  bool RunColorDialog(ColorLibrary* library, NamedColor* colour, int32_t mode) override;
  bool AskTextAndOption(std::string& text, uint8_t& option) override;
  bool RunMultiSelectionDialog(CJobManager* jobs) override;
  void ShowSelectionSetWindow(bool shown) override;
  void FillSelectionSetMenu(CSelectionList* sets, int32_t selected) override;
  void SelectSelectionSet(int32_t index, bool deleteAllowed) override;
  bool AskSelectionSetName(std::string& name) override;
  void ShowPaperColor(const NamedColor& colour) override;
  void FillPaperColorMenus() override;
  void FillColorLibraryMenus() override;
  void FillDotGainSetMenu(DotGainSetList* sets, int32_t selected) override;
  void SelectDotGainSet(int32_t index) override;
  void ShowDotGainEditor(const SEditorState& state, const DotGainSet& set) override;
  bool AskDotGainSetName(std::string& name) override;
  void SelectDotGainColor(int32_t index) override;
  bool AskDotGainColorName(std::string& name) override;
  void FillSpectralSetMenu(CSpectralDataManager* sets, int32_t selected) override;
  void SelectSpectralSet(int32_t index) override;
  void ShowSpectralEditor(const SSpectralEditorView& view) override;
  bool AskSpectralSetName(std::string& name) override;
  void SelectSpectralColor(int32_t index) override;
  bool AskSpectralColorName(std::string& name) override;
  void FillLightSourceMenu(CLightSourceManager* sets, int32_t selected) override;
  void SelectLightSourceSet(int32_t index) override;
  bool AskLightSourceSetName(std::string& name) override;
  void ShowLightSourceEditor(const SLightSourceEditorView& view) override;
  void FillToneCurveSetMenu(ToneCurveSetList* sets, int32_t selected) override;
  void SelectToneCurveSet(int32_t index) override;
  void ShowToneCurveEditor(const SEditorState& state, const ToneCurveSet& set) override;
  bool AskToneCurveSetName(std::string& name) override;
  void SelectToneCurveColor(int32_t index) override;
  bool AskToneCurveColorName(std::string& name) override;
  void ShowMagnifierWindow(bool shown) override;
  void ShowListPageTable(bool list) override;
  void ShowSeparationsWindow(bool shown) override;
  void ShowToolsWindow(bool shown) override;
  void ShowDuplexWindow(bool shown, int32_t paperFlip) override;
  void ShowPalettesAgain(bool again) override { palettesShownAgain_ = again; }
  void UpdateDisplayControls() override;
  void RestoreWindowPlacements() override;
  void RemoveUnsupportedCommands() override;
  void InstallDropToolBar() override;
  bool RunFilterDialog(CFilterList* filters, std::string& folderPath) override;
  void AttachRoamView(CRoamManager* roam, const SRoamViewSettings& settings) override;
  void DetachRoamView() override;
  void FillZoomMenu(std::span<const SZoomEntry> entries, int32_t selected) override;
  void PrintRoamView(double xResolution, double yResolution) override;
  void OpenPrintStatus() override;
  void ClosePrintStatus() override;
  void QuitApplication() override;
  bool AskPassword(std::string& password) override;

  // ---- Printing (VeltraneUIPrinting.cpp) ----
  // Makes the printer of each set of print settings (tests give a scripted
  // one); the system's printer when none is set.
  using PrinterFactory = std::function<std::unique_ptr<viewer::PrinterModel>()>;
  void SetPrinterFactory(PrinterFactory factory);
  // Commands 8, 9, 17 and 11295.
  void DoPageSetup();
  void Print();
  void PrintOne();
  void PrintFittedToPage();
  // The print settings the page setup works on, and those the last print
  // was started with (null before).
  viewer::PrinterModel& PageSetupSpecification();
  viewer::PrinterModel* PrintSpecification() const { return printSpecification_.get(); }
  bool IsPrintStatusShown() const { return printStatus_ != nullptr; }

 protected:
  void StartUp() override { Initialize(); }
  // The keyboard's modifiers now (tests script them).
  virtual kit::Modifiers CurrentModifiers() const;
  // Pops the menu up at the point: the chosen item, 0 for none (tests
  // choose without a menu).
  virtual int PopUpMenuSelect(kit::PopupMenu& popup, QPoint where);

 private:
  // The collector's turns as a periodical (repeating while a page is shown).
  class CollectorTurns : public kit::Periodical {
   public:
    explicit CollectorTurns(VTGarbageCollector& collector) : collector_(collector) {}
    void SpendTime() override { collector_.SpendTime(); }

   private:
    VTGarbageCollector& collector_;
  };

  static SCoreSetup MakeSetup();
  void CreateToolBarWindows();
  kit::PaletteWindow& CreatePalette(kit::PaneIDT layoutId, const char* title,
                                    kit::CommandT toggleCommand, int32_t placementIndex);
  void ShowPalette(kit::PaneIDT layoutId, bool shown);
  // Shows an editor's palette (a shown one keeps its place among the others).
  void ShowEditorWindow(kit::WindowBase& window, bool shown);
  void PlaceNewPalette(kit::PaneIDT layoutId, kit::PaletteWindow& palette);
  // Brings the floating palettes and tool bars that show in front of the
  // main window.
  void RaiseShownPalettes();
  // The tools palette's and the duplex window's buttons from the command
  // state; the tools palette's options panel while a tool is active.
  void ApplyPaletteButtons(std::span<const uint8_t, 128> flags);
  void ShowToolOptions(kit::PaletteWindow& tools, bool shown);
  void WatchQuitSignals();
  void SetSleepTime(uint32_t ticks);
  // The wait of the event loop for the current sleep time and work.
  void UpdateLoopWait();
  void ShowDeferredWarning();

  // Command dispatch (VeltraneUICommands.cpp, VeltraneUIMenus.cpp).
  bool ObeyOwnCommand(kit::CommandT command, void* param);
  // The sites, users and page setups windows: opening and closing
  // (VeltraneUIAdmin.cpp).
  bool ObeyAdminCommand(kit::CommandT command, void* param);
  bool RunOperation(CoreOperation operation, int32_t value = 0);
  // The operation on the clicked cell of the page tables.
  bool RunOperationOnCell(CoreOperation operation, int32_t value, int32_t kind = 0);
  bool ControlKeyHeld() const;
  // A tool-bar control: the floating window's copy while that window is
  // shown, else the docked bar's.
  kit::Pane& VisibleCopy(int bar, kit::PaneIDT id);
  // The copy of a tool-bar control that did not send; null when unknown.
  kit::Pane* OtherCopy(int bar, kit::PaneIDT id, const void* sender);
  kit::WindowBase& FindWindowOrThrow(kit::PaneIDT layoutId) const;
  // The palette or floating tool bar in front; null for any other window.
  kit::WindowBase* FrontPalette() const;
  void CloseFrontPalette();
  void ToggleEditorPanel(kit::PaneIDT window, kit::PaneIDT panel);
  kit::PopupMenu& PageTablePopup(const viewer::SPageTableClick& click, kit::PaneIDT id);
  void ChoosePaperColor(int32_t item);
  // Main window call-backs (VeltraneUIWindows.cpp).
  void FitRoamView();
  kit::TabsControl* VisibleInfoTabs(int* index);
  // The information panel's first panel: the image and file rows.
  QWidget* InfoTextPanel() const;
  // The overview pane that Copy copies: the main window's while its side
  // panel has the overview tab, else the overview window's while shown.
  CNavgView* CopyableOverview();
  void SwitchInfoTabs(kit::TabsControl& from, kit::TabsControl& to, int32_t panel);
  kit::PopupMenu& JobPopup();
  void SetButtonGraphic(kit::Pane& pane, int32_t graphic);

  // A copy of the page setup with the printer resolution set; null after
  // a failure (a warning was shown).
  std::unique_ptr<viewer::PrinterModel> PreparePrint(viewer::PrinterResolution& resolution);

  PrinterFactory printerFactory_;
  std::unique_ptr<viewer::PrinterModel> pageSetup_;
  std::unique_ptr<viewer::PrinterModel> printSpecification_;
  std::unique_ptr<kit::Dialog> printStatus_;
  CVTMacCoreHelper coreHelper_;
  CMacCoreHelperImp* previousHelper_ = nullptr;
  bool helperInstalled_ = false;
  // Declared before the windows it follows, so that it outlives them.
  viewer::FrontOrder frontOrder_;
  // Set while the view of a page shows the palettes its settings show:
  // each comes up under the windows brought forward since it was in front.
  bool palettesShownAgain_ = false;
  std::unique_ptr<kit::MainWindow> mainWindow_;
  std::unique_ptr<kit::MenuBar> menuBar_;
  std::unique_ptr<viewer::AdminWindows> adminWindows_;
  viewer::CFBarWindow* toolBarWindows_[6] = {};
  std::map<kit::PaneIDT, kit::WindowBase*> palettes_;
  // Palettes shown at least once (their first place is chosen then).
  std::set<kit::PaneIDT> placedPalettes_;
  bool toolOptionsFitted_ = false;
  std::unique_ptr<kit::ScreenList> screens_;
  std::unique_ptr<QSocketNotifier> quitSignals_;
  std::unique_ptr<CRemoteReceiver> remote_;
  VTGarbageCollector collector_;
  CollectorTurns collectorTurns_{collector_};
  kit::PassHookId taskTurns_ = 0;
  uint32_t sleepTime_ = 0;
  std::vector<uint32_t> sleepTrace_;
  bool idleWork_ = false;
  bool busy_ = false;
  // The status area's busy displays, found once: searching the window's
  // widget tree for them on every idle pass took most of the main thread.
  QPointer<kit::ChasingArrows> busyArrows_;
  QPointer<kit::ProgressBar> progressBar_;
  QPointer<QWidget> statusLine2_;
  QPointer<QWidget> switchPanel_;
  uint64_t busySince_ = 0;
  bool busyCursorShown_ = false;
  bool quitting_ = false;
  bool startSettled_ = false;
  int timedDialogPasses_ = 0;
  std::array<uint8_t, 128> commandFlags_{};
  int32_t commandMode_ = 0;
  int32_t commandSetting_ = -1;
  int32_t clickedJob_ = -1;
  int32_t clickedPage_ = -1;
  int32_t clickedSeparation_ = -1;
  // The library index of each colour item of the separation colour menu
  // (from item 7) and of the paper-colour menus (from item 4).
  std::vector<int32_t> separationMenuColours_;
  std::vector<int32_t> paperMenuColours_;
  // The kind the colour library dialog was opened with.
  int32_t colorDialogKind_ = 0;
  kit::RGBColor paperColor_{65535, 65535, 65535};
  bool fullScreen_ = false;
  // The panels of the overview and of the other tab of the information
  // panel.
  int32_t overviewPanel_ = 3;
  int32_t otherPanel_ = 2;
  CJobManager* jobPopupJobs_ = nullptr;
  std::map<int32_t, int32_t> jobIcons_;
  std::map<kit::PaneIDT, int32_t> buttonGraphics_;
  bool quitAsked_ = false;
  bool started_ = false;
};
