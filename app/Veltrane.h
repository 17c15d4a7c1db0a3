#pragma once
// CVeltrane: the application core of the Viewer. One object creates and owns
// every manager of the program (settings database, inputs, job lists, colour
// data sets, thumbnails, down-sampling, the roam manager of the shown page,
// users and sites), holds the state that the menu and remote-control commands
// work on, and carries them out. It never touches a window: it reaches the
// user interface only through its call-backs (pure virtual operations, in
// the order below, implemented by the application object) and through the
// four message boxes that whoever builds it hands over.
//
// The core's other operations live in files of their own beside this one.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/BackgroundTask.h"
#include "app/CallbackRecords.h"
#include "app/CommandTable.h"
#include "app/RemoteRecords.h"
#include "colour/DotGainSets.h"
#include "colour/InkSpectra.h"
#include "colour/ToneCurves.h"
#include "foundation/Connection.h"
#include "foundation/Sites.h"
#include "foundation/TVDArray.h"
#include "platform/core/MessageBoxes.h"
#include "roam/InputJobList.h"
#include "views/RoamTypes.h"

class CAccessManager;
class CDataBase;
class CFilterList;
class COptionsRecord;
class CStatusRecord;
class CWindowSettings;
class ColorLibrary;
class CSpectralDataManager;
class CLightSourceManager;
class CSelectionList;
class CConnection;
class CWorkSpaceManager;
struct NamedColor;
struct InkLimitSettings;
struct SJobEntry;

// Records and objects of other subsystems that only pass through the core's
// call-backs.
class CJobManager;
class CJobScan;
class CDownSampleServer;
class CThumbnailManager;
class CMultiConnectionManager;
struct SConnectionContext;
class CRoamBase;
class CRoamManager;
struct BackgroundTaskRecord;
struct CommandState;
struct SCommandCall;
struct SCommandStateFacts;
struct SFileInfo;
struct SImageInfo;
struct SImageFacts;
struct SPageEntry;
struct SOperationDetails;

// One selection set's rectangle in pixels of a target page, as the crop of
// the operation dialog lists it: the set's name, then left, top, width and
// height.
struct SSelectionRectEntry {
  char name[512] = {};
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};
static_assert(sizeof(SSelectionRectEntry) == 528);

class IViewSelectionStore;
// The data-set editors' shared steps reach each editor's state through
// this (VeltraneDataSets.cpp).
template <typename Kind>
struct DataSetEditor;

// A step of the colour library window. Stage 0 runs the dialog modally,
// 1 opens the window, 2 applies the chosen colour and closes it, 3 closes
// it. The action says what a chosen colour is for: 1 the separation of the
// cell, 2 every separation with its colorant; anything else nothing.
struct SColorLibraryRequest {
  int32_t action = 0;
  int32_t stage = 0;
  float red = 1.0f;
  float green = 1.0f;
  float blue = 1.0f;
  int32_t job = -1;
  int32_t page = -1;
  int32_t separation = -1;
};

// What the application hands the core when it builds it.
struct SCoreSetup {
  // Installed by the constructor, put back by the destructor.
  SMessageBoxSet messageBoxes;
  // The language file (POSIX path) that Initialise loads; none when empty.
  std::string languageFile;
  // The system version (0x1000 and later: the modern system). An older
  // system must have 30 MiB free before the Viewer starts.
  int32_t systemVersion = kModernSystemVersion;

  static constexpr int32_t kModernSystemVersion = 0x1000;
};

class CVeltrane {
 public:
  explicit CVeltrane(const SCoreSetup& setup);
  virtual ~CVeltrane();
  CVeltrane(const CVeltrane&) = delete;
  CVeltrane& operator=(const CVeltrane&) = delete;

  // Loads translations and settings and builds the input sets; false stops
  // start-up. The application object's override calls this one first.
  virtual bool Initialise();

  // ---- User-interface call-backs, in slot order ----
  virtual void OnInputAdded(int32_t input) = 0;
  virtual void SelectJobInPopup(int32_t job) = 0;
  virtual void ShowInputFolders(bool standardInput, const SInputFolders& folders,
                                CAccessManager* access) = 0;
  virtual void ShowPaperReading(const SPaperReading& reading) = 0;
  // The chosen file's full HFS path; false when cancelled.
  virtual bool ChooseFileToOpen(std::string& path) = 0;
  // `path` holds the default name on entry.
  virtual bool ChooseFileToSave(std::string& path) = 0;
  virtual void ShowTrafficLights(bool shown, bool flag) = 0;
  virtual void BeginBusy(bool lock, bool textOnly) = 0;
  virtual void EndBusy(bool unlock, bool textOnly) = 0;
  virtual void ShowProgress(bool indeterminate, int64_t value, int64_t maximum) = 0;
  virtual bool IsHidden() = 0;
  virtual void ShowApplication() = 0;
  virtual void HideApplication() = 0;
  virtual void SetNotification(bool on) = 0;
  virtual bool RunOperationDialog(SOperationDetails& operation) = 0;
  virtual CRoamBase* GetRoamView() = 0;
  virtual void ShowTimedDialog(int32_t milliseconds) = 0;
  // 0 log in, 1 quit.
  virtual void AskLoginChoice(int32_t& choice) = 0;
  // Null: nobody is logged in.
  virtual void ShowLoggedInUser(const char* userName) = 0;
  // The typed texts come back whether the answer is OK (true) or not.
  virtual bool AskUserAndPassword(std::string& user, std::string& password) = 0;
  virtual void ShowAboutBox(const SAboutTexts& texts) = 0;
  virtual void OnOptionsApplied() = 0;
  virtual void BeforeOptionsDialog() = 0;
  virtual void SetMainWindowTitle(const char* title) = 0;
  virtual void ShowRulers(bool on) = 0;
  virtual void ShowUnitsText(const char* unitName) = 0;
  virtual void ShowInputTitle(const char* title) = 0;
  virtual void FillInputMenu(CMultiConnectionManager* inputs, int32_t selected) = 0;
  virtual void FillJobPopup(const SJobPopupFill& fill) = 0;
  virtual void FillPageTables(CJobManager* jobs, bool thumbnails) = 0;
  virtual void ShowImageInfo(const SImageInfo& info) = 0;
  virtual void ShowFileInfo(const SFileInfo& info) = 0;
  virtual void EnableInfoTabs(bool secondLayout) = 0;
  virtual void ShowInfoNote(bool infoTab, const char* text) = 0;
  virtual void ShowInputAvailability(int32_t input, bool available) = 0;
  virtual void MarkJobInPopup(int32_t job, bool marked) = 0;
  virtual void SetJobIcon(int32_t job, int32_t kind, int32_t state) = 0;
  virtual void SetJobStyle(int32_t job, const SJobEntry& entry, bool firstHighlight,
                           bool secondHighlight) = 0;
  virtual void ShowJobState(const SJobStateValues& values) = 0;
  virtual void RefreshPageTables(bool separationsToo) = 0;
  virtual void EnableViewButton(std::span<const uint8_t, 8> availability) = 0;
  virtual void UpdateToolBars(const CommandState& state) = 0;
  virtual void SetCommandState(const CommandState& state) = 0;
  virtual void ShowStatusText(bool firstLine, const char* text) = 0;
  virtual void StartBackgroundTask(BackgroundTaskRecord& task) = 0;
  virtual void EndBackgroundTask() = 0;
  virtual void CollapseSidePanel(bool collapse) = 0;
  virtual void ShowInfoTabs(bool withOverviewTab) = 0;
  virtual void ShowLogWindow(CLogEventList* log, int32_t mode) = 0;
  // True for OK, with the dialog's values in the record.
  virtual bool RunConfigureDialog(COptionsRecord& options) = 0;
  virtual bool RunColorDialog(ColorLibrary* library, NamedColor* colour, int32_t mode) = 0;
  virtual bool AskTextAndOption(std::string& text, uint8_t& option) = 0;
  virtual bool RunMultiSelectionDialog(CJobManager* jobs) = 0;
  virtual void ShowSelectionSetWindow(bool shown) = 0;
  virtual void FillSelectionSetMenu(CSelectionList* sets, int32_t selected) = 0;
  virtual void SelectSelectionSet(int32_t index, bool deleteAllowed) = 0;
  virtual bool AskSelectionSetName(std::string& name) = 0;
  virtual void ShowPaperColor(const NamedColor& colour) = 0;
  virtual void FillPaperColorMenus() = 0;
  virtual void FillColorLibraryMenus() = 0;
  virtual void FillDotGainSetMenu(DotGainSetList* sets, int32_t selected) = 0;
  virtual void SelectDotGainSet(int32_t index) = 0;
  virtual void ShowDotGainEditor(const SEditorState& state, const DotGainSet& set) = 0;
  virtual bool AskDotGainSetName(std::string& name) = 0;
  virtual void SelectDotGainColor(int32_t index) = 0;
  virtual bool AskDotGainColorName(std::string& name) = 0;
  virtual void FillSpectralSetMenu(CSpectralDataManager* sets, int32_t selected) = 0;
  virtual void SelectSpectralSet(int32_t index) = 0;
  virtual void ShowSpectralEditor(const SSpectralEditorView& view) = 0;
  virtual bool AskSpectralSetName(std::string& name) = 0;
  virtual void SelectSpectralColor(int32_t index) = 0;
  virtual bool AskSpectralColorName(std::string& name) = 0;
  virtual void FillLightSourceMenu(CLightSourceManager* sets, int32_t selected) = 0;
  virtual void SelectLightSourceSet(int32_t index) = 0;
  virtual bool AskLightSourceSetName(std::string& name) = 0;
  virtual void ShowLightSourceEditor(const SLightSourceEditorView& view) = 0;
  virtual void FillToneCurveSetMenu(ToneCurveSetList* sets, int32_t selected) = 0;
  virtual void SelectToneCurveSet(int32_t index) = 0;
  virtual void ShowToneCurveEditor(const SEditorState& state, const ToneCurveSet& set) = 0;
  virtual bool AskToneCurveSetName(std::string& name) = 0;
  virtual void SelectToneCurveColor(int32_t index) = 0;
  virtual bool AskToneCurveColorName(std::string& name) = 0;
  virtual void ShowMagnifierWindow(bool shown) = 0;
  virtual void ShowListPageTable(bool list) = 0;
  virtual void ShowSeparationsWindow(bool shown) = 0;
  virtual void ShowToolsWindow(bool shown) = 0;
  virtual void ShowDuplexWindow(bool shown, int32_t paperFlip) = 0;
  // Between true and false the palettes shown are those the view of a page
  // shows again: none comes up over a window the user opened since.
  virtual void ShowPalettesAgain(bool again) = 0;
  virtual void UpdateDisplayControls() = 0;
  virtual void RestoreWindowPlacements() = 0;
  virtual void RemoveUnsupportedCommands() = 0;
  virtual void InstallDropToolBar() = 0;
  // The chosen folder's full HFS path (ending in ":"); false when none.
  virtual bool RunFilterDialog(CFilterList* filters, std::string& folderPath) = 0;
  virtual void AttachRoamView(CRoamManager* roam, const SRoamViewSettings& settings) = 0;
  virtual void DetachRoamView() = 0;
  virtual void FillZoomMenu(std::span<const SZoomEntry> entries, int32_t selected) = 0;
  // Prints the roam view at the display resolution x by y dots per inch.
  virtual void PrintRoamView(double xResolution, double yResolution) = 0;
  virtual void OpenPrintStatus() = 0;
  virtual void ClosePrintStatus() = 0;
  virtual void QuitApplication() = 0;
  virtual bool AskPassword(std::string& password) = 0;

  // ---- Small operations of the core ----

  // "Viewer".
  static const char* GetProgramName();
  // The about box keeps its second pane.
  static bool HasAboutPane() { return true; }

  // Shows the name of a length unit code (0 "in", 1 "cm", 2 "px", 3 "mm",
  // 4 "pt", translated) through ShowUnitsText; any other code an empty text.
  void ShowUnits(int32_t code);
  // Replaces the access manager by a new one of the current input, loaded
  // with the current site's list. Warns "Memory exhaustion error" when the
  // input gives none.
  void RefreshAccessManager();
  // The names of recent colour i and of library colour i; false (and the
  // text untouched) without a library or for i out of range.
  bool GetRecentColorName(int32_t i, std::string& name) const;
  bool GetLibraryColorName(int32_t i, std::string& name) const;
  // Library colour i as the colour menus list it; false as above.
  bool GetLibraryMenuColour(int32_t i, MenuColour& colour) const;
  // The multi-selection dialog on the current job list.
  void RunMultiSelection();
  // The about box without texts.
  void ShowAbout();
  // The activity log in the log window, mode 1 or 2.
  void ShowLogWindow(int32_t mode);

  // Runs the operation of a menu, tool-bar or palette command
  // (CommandOperations.cpp); false when the core has no such operation.
  virtual bool RunCommandOperation(const SCommandCall& call);
  // The data-set editors' share of them; false for any other operation.
  bool RunDataSetOperation(const SCommandCall& call);

  // ---- Log-in, users and sites, session (VeltraneLogin.cpp) ----

  // Called once at start-up: sets up the session without an input, logs
  // user 0 in without asking, builds the site's inputs and opens the one
  // the site used last. True.
  bool LoginAtStartUp();
  // The log-in loop: the log-in choice, then up to three attempts at a user
  // name and password per choice. False when the user chose to quit (the
  // application was told to quit).
  bool Login();
  // Makes the user and the user's site current (any site: the first site
  // when the user's is missing); false, with the site message shown, when
  // the site is missing and must not be replaced.
  bool LogUserIn(const SUserRecord& user, int32_t index, bool anySite);
  // Loads the logged-in user's settings and data sets; `first` leaves no
  // input current, otherwise the site inputs are built and the remembered
  // input opens.
  void StartSession(bool first);
  // The Logout command: closes the page, leaves the input, asks for a new
  // log-in and starts its session.
  void Logout();
  // Rebuilds the inputs the current site may use from the stored inputs.
  void BuildSiteInputSet();

  // ---- Inputs, job lists and refresh (VeltraneInputs.cpp) ----

  // Makes the site input at a position of the input menu current (the
  // temporary input, when there is one, comes first).
  void SelectInput(int32_t position);
  // Selects the input the site used last.
  void SelectRememberedInput();
  // Leaves the current input: no input is current, the job list is empty.
  void DeselectInput();
  // Gives the current input a pending job list and loads or scans it.
  void OpenInput();
  // Rebuilds the current input's job list by a scan in the background task;
  // `keep` carries the previous list's settings over.
  // A `quietScan` fails without a box when the input cannot be used.
  void RefreshInput(bool keep, bool quietScan = false);
  // The body of the scan task.
  static void ScanTask(BackgroundTaskRecord& record);
  // Idle-time poll of the pending job list's scan.
  void PollScan();
  // Ends a refresh whose scan reached `scanState` (5 done, 6 failed).
  void FinishRefresh(int32_t scanState, bool newJobs);
  // Makes the pending job list current (`keep`: the current list stays and
  // only its presentation is refreshed).
  void AdoptJobList(bool keep);
  // The refresh timer: from idle time, a scan that keeps the list's
  // settings once the interval has passed since the last refresh.
  void RefreshOnTimer();
  // Selects a job of the job popup; `add` (a control key held) adds it to
  // the open jobs when its pages are of one format with the current job's.
  void SelectJob(int32_t index, bool add, bool refreshTables);
  // Marks the jobs that became old and warns once when any did.
  void CheckOldJobs();
  // Titles the input (kind kEmpty: the current input's kind); a provisional
  // title leaves the core not ready for commands.
  void UpdateInputTitle(InputKind kind, bool provisional);
  // The core's share of the application's idle time. True while background
  // work keeps the busy display on.
  bool IdleTask();

  // ---- Viewing and closing a page (VeltraneView.cpp) ----

  // "View Page": shows the selected separations of the open jobs.
  void OpenSelectedJobs();
  // Closes the shown page; the result of the traffic-light call-back.
  bool ClosePage();
  // Brings the view in line with the job list's selection after it changed.
  void RefreshAfterClose();
  // Ready to quit: lets a running scan end, closes the page, removes a
  // temporary input, saves the inputs and the job list. True.
  virtual bool PrepareQuit();
  void SetZoomLevel(int32_t level);
  void ZoomBestFit();
  void ZoomActualPixels();
  void ZoomIn();
  void ZoomOut();
  // The first level of the run of levels up to the last one at which the
  // whole page fits the view (the last level when none fits); -1 without a
  // page.
  int32_t BestFitZoomLevel();
  // Logs what the shown page's view is drawn from (VWST).
  void LogViewState();
  // The digit keys: selects selection rectangle `number` of the view.
  void SelectSelectionRect(int32_t number);

  // ---- Selection sets (VeltraneSelectionSets.cpp) ----

  // With a set of the operator's current and a page shown: the roam pane's
  // rectangles and resolution go into the set and the list is saved.
  void StoreSelectionSet();
  // The roam pane changed its rectangles: stored, and the popup refilled.
  void StoreViewSelection();
  // Chooses a set of the popup; the last position ("<New...>") asks for a
  // name and inserts a new empty set after the current one.
  void SelectSelectionSetIndex(int32_t index);
  void ToggleSelectionSetWindow();
  // One entry per set with rectangles: its current rectangle (the last
  // when none is current) scaled from the set's resolution to x by y.
  void CollectSelectionRects(CTVDArray<SSelectionRectEntry>& list, double xResolution,
                             double yResolution);
  int32_t GetSelectedSelectionSet() const { return selectedSelectionSet_; }
  CSelectionList* GetSelectionSets() const { return selectionSets_.get(); }
  void UpdateTrafficLights();

  // ---- Data-set editors (VeltraneDataSets.cpp) ----
  //
  // Four editors of one family: dot-gain sets, tone-curve sets, ink sets
  // and light sources. While not editing an editor shows the selected set
  // of its list; a change begins an edit on a copy, which the end of the
  // edit stores into the list (saved) and applies. The last entry of every
  // list, and of every set's entries, is "<New...>": choosing it asks a
  // name and creates one.

  void ShowDotGainEditorState();
  // Begins (false) or ends and stores (true) an edit; false when the store
  // was refused (only an invalid tone curve refuses).
  bool SetDotGainEditMode(bool store);
  void SelectDotGainSetIndex(int32_t index);
  void DeleteDotGainSet();
  void SelectDotGainColorIndex(int32_t index);
  void DeleteDotGainColor();
  void SetDotGainColorEnabled(bool on);
  // Laser dot 0 to 4, exposure 0 to 1; dot sense 1 or 0.
  void SetDotGainLaserDot(float laserDot, int32_t dotSense);
  void SetDotGainExposure(float exposure, int32_t dotSense);
  void SetDotGainDotSense(int32_t dotSense);
  void ToggleDotGainDisplay();
  void ToggleDotGainPalette();

  void ShowToneCurveEditorState();
  bool SetToneCurveEditMode(bool store);
  void SelectToneCurveSetIndex(int32_t index);
  void DeleteToneCurveSet();
  void SelectToneCurveColorIndex(int32_t index);
  void DeleteToneCurveColor();
  void SetToneCurveEnabled(bool on);
  // 100 or 255: the set points are rescaled to the new range.
  void SetToneCurveRange(int32_t range);
  // Output values mirrored within the range.
  void SetToneCurveMirrored(bool on);
  void SetToneCurveInverse(bool on);
  // Row `point` of the selected curve takes a label (input) or a value
  // (output); negative means unset. The row after the last point adds one.
  void SetToneCurvePoint(int32_t point, bool output, double value);
  // Checks the selected curve of the edited set; the first fault is warned
  // about and false returned.
  bool ValidateToneCurve();
  void ToggleToneCurveDisplay();
  void ToggleToneCurvePalette();

  void ShowSpectralEditorState();
  bool SetSpectralEditMode(bool store);
  void SelectInkSetIndex(int32_t index);
  void DeleteInkSet();
  void SelectInkIndex(int32_t index);
  void DeleteInk();
  void SetInkSampleEnabled(bool on);
  // The measuring device of the ink-set editor: the new one becomes current
  // only when it connects.
  void SelectInkDevice(int32_t index);
  int32_t GetInkDevice() const { return inkSetDevice_; }
  // The selected sample measured as a reflectance or an emission.
  void MeasureInk(bool emission);
  // A tint of the selected ink: its percentage from the paper, the ink and
  // the tint's spectra becomes the sample's gain value.
  void MeasureInkTint();
  // One of the 36 values of the selected sample (-1 unset).
  void SetInkSpectralValue(int32_t band, double value);
  void SetInkGainLabel(double label);
  void ToggleSpectralPalette();

  void ShowLightSourceEditorState();
  bool SetLightSourceEditMode(bool store);
  void SelectLightSourceIndex(int32_t index);
  void DeleteLightSource();
  void MeasureLightSource();
  void SetLightSourceSpectralValue(int32_t band, double value);
  void ToggleLightSourcePalette();

  // XML exchange of the data sets through the file dialogs.
  void ImportSpectralData();
  void ExportSpectralData();
  void ImportDotGainData();
  void ExportDotGainData();
  void ImportColorData();
  void ExportColorData();

  // The paper colour: a colour without id takes the library colour of the
  // same red, green and blue; a new one is stored, a library colour becomes
  // the most recent; then it is applied.
  void SelectPaperColor(const NamedColor& colour);
  void SelectRecentPaperColor(int32_t slot);
  void SelectLibraryPaperColor(int32_t index);
  // Asks, then deletes the selected selection set (not "Default" or
  // "<New...>").
  void DeleteSelectionSet();

  int32_t GetSelectedDotGainSet() const { return selectedDotGainSet_; }
  int32_t GetSelectedToneCurveSet() const { return selectedToneCurveSet_; }
  int32_t GetSelectedInkSet() const { return selectedInkSet_; }
  int32_t GetSelectedLightSource() const { return selectedLightSource_; }
  bool IsDotGainEditing() const { return !dotGainSaved_; }
  bool IsToneCurveEditing() const { return !toneCurveSaved_; }
  bool IsInkSetEditing() const { return !inkSetSaved_; }
  bool IsLightSourceEditing() const { return !lightSourceSaved_; }
  DotGainSetList* GetDotGainSets() const { return dotGainSets_.get(); }
  ToneCurveSetList* GetToneCurveSets() const { return toneCurveSets_.get(); }
  CSpectralDataManager* GetInkSets() const { return inkSets_.get(); }
  CLightSourceManager* GetLightSources() const { return lightSources_.get(); }
  ScannerList* GetMeasuringDevices() const { return measuringDevices_.get(); }

  // The one way the roam pane learns of a change. The orientation steps
  // (kRotateRight +90 degrees, kRotateLeft -90, kMirror) turn the shown page,
  // keep the orientation in the status record and in every open job and
  // make their thumbnails stale; every change then goes to the roam pane.
  void Rotate(GeometryChange changes, int32_t dx = 0, int32_t dy = 0);
  // The selected data set of a kind (the edited copy while an edit is open)
  // goes to the shown page; a stored set is also remembered by every open
  // job, whose thumbnails drawn with the old set become stale.
  void ApplyInkSet();
  void ApplyLightSourceSet();
  void ApplyDotGainSet();
  void ApplyToneCurveSet();
  // The status record's paper colour (a library colour of the same red,
  // green and blue, other than the first, replaces one without id) goes to
  // the open jobs and the shown page.
  void ApplyPaperColor();
  // The status record's paper colour.
  NamedColor GetPaperColor() const;
  // The job popup's icon of a job (null: no job chosen) of an input.
  void UpdateJobIcon(const CConnection* input, int32_t jobIndex, const SJobEntry* job);
  // Over the selected separations of the open jobs: every one of raster
  // depth `depth` (0: any), and exactly `count` of them (0: any number).
  bool CheckSelectedSeparations(int32_t depth, int32_t count) const;

  // ---- Command state (VeltraneCommandState.cpp) ----

  void ComputeCommandState(CommandState& state);
  // Compute, then SetCommandState (for the menus).
  void UpdateCommandState();
  // Compute, then UpdateToolBars; after every menu command.
  void RefreshInfo();
  // The roam pane's size; the tool bars follow when the best-fit level
  // changes with it.
  void SetViewSize(int32_t width, int32_t height);

  // ---- Remote control (RemoteCommands.cpp, RemoteClientInput.cpp) ----

  // Runs one remote command: `command` is its four bytes, the first one
  // highest ("VERS" = 0x56455253); `record` is the sender's record as sent.
  // A message box the command meets never waits for the operator, so that
  // the sender is always answered: a warning or alert is deferred (shown
  // from idle time) and logged, a question is logged and answered No or
  // Cancel. ALRT, whose whole purpose is its alert, shows it as usual.
  ViewerResultCode HandleRemoteCommand(uint32_t command, std::span<const uint8_t> record);
  // Whether a remote command may run now: 0, or 7 (client input gone), 8
  // (busy, or the client input is not current) or 11 (a client input of
  // another kind exists).
  ViewerResultCode CheckRemoteState(bool requireIdle, bool requireClientInput, bool requireKind,
                                    InputKind kind);
  // HandleRemoteCommand with the message boxes as they are.
  ViewerResultCode InterpretRemoteCommand(uint32_t command, std::span<const uint8_t> record);
  // A client committed its pages and its VIEW is still to come (at most
  // kViewAwaitTicks): the warnings the commit deferred wait, since a box
  // up before VIEW would keep the Viewer busy and the view unshown.
  bool HoldsDeferredWarnings() const;
  static constexpr uint64_t kViewAwaitTicks = 2 * 60;
  // One change of the options (see SOptionChanges); 6 when the options
  // refuse it.
  ViewerResultCode ApplyOptions(const SOptionChanges& changes);
  // The remote unit codes (0 keeps a unit); 13 for a code outside its table.
  ViewerResultCode SetUnits(const SUnitRecord& units);
  // A client input of one kind over the request's folders.
  ViewerResultCode CreateRIPClientInput(const SClientInputRequest& request);
  ViewerResultCode CreateTIFFClientInput(const SClientInputRequest& request);
  ViewerResultCode CreateRASClientInput(const SClientInputRequest& request);
  ViewerResultCode CreateLENClientInput(const SClientInputRequest& request);
  ViewerResultCode CreatePDIClientInput(const SClientInputRequest& request);
  // Stores the input in both input sets and makes it current; 3 when a set
  // refuses it (the client input state is then left as it was).
  ViewerResultCode ConnectClientInput(CConnection& connection, bool temporary);
  ViewerResultCode RemoveClientInput();
  // A new empty job list of the client input, made current and saved.
  ViewerResultCode CommitClientJobList();

  // Kind of the client input (kEmpty: none), whether it is the temporary
  // input, and its connection id (-1 for the temporary input).
  InputKind GetClientInputKind() const;
  bool IsClientInputTemporary() const { return clientInputTemporary_; }
  int32_t GetClientInputId() const { return clientInputId_; }
  int32_t GetProtocolVersion() const { return protocolVersion_; }
  bool IsHandshakeAccepted() const { return handshakeAccepted_; }
  uint32_t GetSessionWord() const { return sessionWord_; }

  // ---- View, display and tool commands (VeltraneViewCommands.cpp) ----

  void MirrorFlip();
  void RotateRight();
  void RotateLeft();
  // Display switches: each flips its stored setting (saved at once), gives
  // it to the roam manager of the shown page and refreshes.
  void ToggleNegative();
  void ToggleTrapBlack();
  void ToggleTrapColor();
  void ToggleViewBlack();
  void ToggleInkLimits();
  void ToggleCompareSeparations();
  void ToggleGamutCheck();
  void ToggleDuplexView();
  void ToggleSquarePixels();
  void ToggleColorManage();
  // Ink limits in percent (0 to 999 and 0 to 99) and their colours; the
  // same value again sends nothing.
  void SetMaxInkLimit(int32_t percent);
  void SetMinInkLimit(int32_t percent);
  void SetMaxInkLimitColor(const NamedColor& colour);
  void SetMinInkLimitColor(const NamedColor& colour);
  // The popup's value: 1 horizontal, anything else vertical (5).
  void SetPaperFlip(int32_t value);
  void SwapDuplexSides();
  // The back side's show-through, 0 to 1.
  void SetDuplexValue(float value);
  // 1 as stored, 2 double width, 3 double height.
  void SetAspectMode(int32_t mode);
  void SetRoamSpeed1();
  void SetRoamSpeed2();
  void SetRoamSpeed3();
  // Rounds the typed spacing by its magnitude and stores it (0 to 999);
  // answers the stored spacing, which the field shows when it differs from
  // what was typed.
  float SetGridSpacing(double typed);
  void ToggleGrid();
  void ToggleRulers();
  void ToggleSidePanel();
  void ToggleInfoTabs();
  void ToggleMagnifierWindow();
  void TogglePageTableKind();
  void ToggleSeparationsWindow();
  void SetAperture(int32_t pixels);
  // The Tools palette's button: the roam pane's measuring square follows
  // the pointer, or stops following it.
  void ToggleApertureTracking();
  // The measuring device of the light-source editor: the new one becomes
  // current only when it connects.
  void SelectLightSourceDevice(int32_t index);
  int32_t GetLightSourceDevice() const { return lightSourceDevice_; }

  // Tools of the roam pane.
  void SelectHandTool();
  void SelectSelectionTool();
  void SelectZoomInTool();
  void SelectZoomOutTool();
  void SelectZoomAreaTool();
  void SelectMeasuringTool();
  void Select1DTool();
  void Select2DTool();
  void SelectScreenTool();
  void SelectAutoScreenTool();
  void SelectColorTool();
  void SelectDensityTool();
  void SelectBarcodeTool();
  void HideToolsPalette();
  void ToggleViewSelection();

  // Edits from the page tables and the separations table (job, page and
  // separation as last clicked).
  void ToggleBackSide(int32_t job, int32_t page);
  void ToggleBackSideByParity(int32_t parity);
  void ToggleSeparation(int32_t job, int32_t page, int32_t separation);
  void ApplySeparationOrder();
  void SetSeparationColor(int32_t job, int32_t page, int32_t separation, int32_t entry);
  void SetColorantColor(int32_t job, int32_t page, int32_t separation, int32_t entry);

  // The stored values the tool-bar fields show.
  int32_t GetMaxInkLimit() const;
  int32_t GetMinInkLimit() const;
  NamedColor GetMaxInkLimitColor() const;
  NamedColor GetMinInkLimitColor() const;
  float GetGridSpacing() const;
  float GetDuplexValue() const;
  int32_t GetAperture() const;
  bool IsColorManaged() const { return colorManage_ != 0; }
  // The options' colour method as the shown page's engine took it: 0 when
  // the method needs a display profile that could not be used.
  int32_t ColourMethodInUse() const;

  // The position of the input of that kind named exactly so; the count of
  // the set's inputs when there is none.
  static int32_t FindInputIndex(CMultiConnectionManager& inputs, const char* name, InputKind kind);
  // The two stored paper readings (XYZ, in paperReading_) as CIELab under
  // D50 and their difference, to the paper-reading call-back.
  void ComputePaperReading();

  // ---- Zoom menu, printing and page texts (VeltranePrinting.cpp) ----

  // Asks for every missing reduced copy of the shown page.
  void DownsampleAllRemaining();
  // The overview pane changed the shown pages.
  void OnPagesChanged();
  // Prints the shown page at a display resolution (dots per inch), at once
  // when the page is ready at it, else from the next zoom-menu refresh.
  void PrintAtResolution(double xResolution, double yResolution);
  // Prints the shown page scaled to fit width by height printer pixels.
  void PrintFitted(double width, double height);
  void PrintPage();
  // The main window's title from the chosen page; nothing when skip.
  void UpdatePrintTitle(bool skip);
  // The information panel's image rows of the chosen job's first page.
  void ShowImageInformation();
  // The facts of the page's file as the shown page opened it, where they
  // differ from the list's.
  void TakeShownFileFacts(const SPageEntry& page, SImageFacts& facts) const;
  // Bytes of the chosen separations (-1: none chosen) and their common
  // compression (2 mixed, 0 none).
  int64_t GetSelectedFileSize(int32_t& compression) const;
  // The file date shared by the chosen separations; 0 when they differ.
  uint64_t GetCommonFileDate() const;
  bool IsPrintPending() const { return printPreparing_; }
  bool IsPrinting() const { return printing_; }
  bool AreAllZoomLevelsAvailable() const { return zoomLevelsAvailable_; }

  // ---- Options, colour library, workspace and file information
  //      (VeltraneOptions.cpp) ----

  // The Configure command: the options dialog on a copy of the options,
  // then whatever the accepted changes need refreshed.
  void ConfigureOptions();
  // The colour library window's steps (see SColorLibraryRequest). The modal
  // flag stays set while the window of stage 1 is open.
  void RunColorLibrary(const SColorLibraryRequest& request);
  // Asks, then empties the down-sample workspace.
  void ClearWorkSpace();
  // Regroups the current job's pages by their colour pattern.
  void RemapPages();
  // One separation's colorant, or every selected one's, becomes the
  // missing-colorant entry.
  void ClearColorant(int32_t job, int32_t page, int32_t separation);
  void ClearSelectedColorants();
  // The file rows of the information panel for the chosen separations.
  void ShowFileInformation();

  // ---- Owned objects, for the core's other operations and tests ----
  CDataBase* GetDataBase() const { return database_.get(); }
  COptionsRecord* GetOptions() const { return options_.get(); }
  CStatusRecord* GetStatus() const { return status_.get(); }
  ColorLibrary* GetColorLibrary() const { return colorLibrary_.get(); }
  CUserList* GetUsers() const { return users_.get(); }
  CSiteList* GetSites() const { return sites_.get(); }
  CLogEventList* GetActivityLog() const { return activityLog_.get(); }
  CAccessManager* GetAccessManager() const { return accessManager_.get(); }
  CWorkSpaceManager* GetWorkSpace() const { return workSpace_.get(); }
  CJobManager* GetCurrentJobs() const { return currentJobs_.get(); }
  CRoamManager* GetRoamManager() const { return roamManager_.get(); }
  CThumbnailManager* GetThumbnails() const { return thumbnails_.get(); }
  CDownSampleServer* GetDownSampleServer() const { return downSampleServer_.get(); }
  CMultiConnectionManager* GetStoredInputs() const { return storedInputs_.get(); }
  CMultiConnectionManager* GetSiteInputs() const { return siteInputs_.get(); }
  // The current job list as the engines below the core read it.
  IInputJobList* GetJobListView() const { return jobListView_.get(); }
  CJobManager* GetPendingJobs() const { return pendingJobs_.get(); }
  // The scan that fills the pending job list (made on first use).
  CJobScan& PendingScan();
  int32_t GetCurrentInputIndex() const { return currentInput_; }
  int32_t GetZoomLevel() const { return zoomLevel_; }
  bool IsPageShown() const { return pageShown_; }
  bool IsReady() const { return ready_; }
  // The current input is the remote-control client's input.
  bool IsClientInput() const;
  // A stored input other than the client's is current.
  bool IsOrdinaryInput() const;
  // The job the current input remembers as current, while it lies inside
  // the job list.
  const SJobEntry* CurrentJob() const;
  // The input whose access list RefreshAccessManager loads; null for none.
  CConnection* GetCurrentConnection() const { return currentConnection_; }
  void SetCurrentConnection(CConnection* input) { currentConnection_ = input; }

 protected:
  // Remote-control state.
  int32_t protocolVersion_ = 0;
  bool handshakeAccepted_ = false;
  uint32_t sessionWord_ = 0;
  int32_t clientInputKind_ = 0;
  bool clientInputTemporary_ = true;
  int32_t clientInputId_ = -1;
  // A DELT or QUIT refused as busy: the ended session's input goes as soon
  // as nothing keeps it (FinishDeferredClientRemoval).
  bool clientRemovalDeferred_ = false;
  // When the last CMMT that a VIEW is to follow was taken, in ticks (0:
  // none since the last other command).
  uint64_t viewAwaitedSince_ = 0;

  // Owned managers. The destructor deletes them in a fixed order: whatever
  // keeps a manager goes before it (the roam manager, then the job lists,
  // then the WorkSpace manager), and the database goes last, since every
  // other manager was handed it and may use it until it goes.
  std::unique_ptr<CDataBase> database_;
  std::unique_ptr<CFilterList> filters_;
  std::unique_ptr<COptionsRecord> options_;
  std::unique_ptr<CWorkSpaceManager> workSpace_;
  // The job list of the current input, and the one being loaded or scanned
  // that becomes current when its refresh ends.
  std::unique_ptr<CJobManager> currentJobs_;
  std::unique_ptr<CJobManager> pendingJobs_;
  // The roam engine of the shown page; null while no page is shown.
  std::unique_ptr<CRoamManager> roamManager_;
  std::unique_ptr<ColorLibrary> colorLibrary_;
  std::unique_ptr<CStatusRecord> status_;
  std::unique_ptr<DotGainSetList> dotGainSets_;
  std::unique_ptr<ToneCurveSetList> toneCurveSets_;
  std::unique_ptr<CSpectralDataManager> inkSets_;
  std::unique_ptr<CLightSourceManager> lightSources_;
  std::unique_ptr<ScannerList> measuringDevices_;
  std::unique_ptr<CLogEventList> activityLog_;
  std::unique_ptr<CAccessManager> accessManager_;
  std::unique_ptr<CUserList> users_;
  std::unique_ptr<CSiteList> sites_;
  std::unique_ptr<CSelectionList> selectionSets_;
  std::unique_ptr<CWindowSettings> windowSettings_;

  // Not owned: the current input (null for none), whose access list
  // RefreshAccessManager loads.
  CConnection* currentConnection_ = nullptr;

  // The scan of the pending job list and the background task record that
  // runs it.
  struct SScanTaskRecord : BackgroundTaskRecord {
    CJobScan* scan = nullptr;
    CJobManager* previous = nullptr;
    bool shortScan = false;
    bool quiet = false;
  };
  std::unique_ptr<CJobScan> pendingScan_;
  SScanTaskRecord scanTask_;
  // The pending list is rebuilt from the current one (a refresh that keeps
  // it): the shown page stays when the list is adopted.
  bool keptScan_ = false;
  // The current job list as the roam engine, the thumbnails and the
  // idle-time copier read it; made with each adopted list.
  std::unique_ptr<IInputJobList> jobListView_;
  std::unique_ptr<CThumbnailManager> thumbnails_;
  // Every stored input, and the inputs of the current site (copies) with
  // the remote client's input; the current input is one of the site's.
  std::unique_ptr<CMultiConnectionManager> storedInputs_;
  std::unique_ptr<CMultiConnectionManager> siteInputs_;
  std::unique_ptr<CDownSampleServer> downSampleServer_;

  // Site inputs: the count of stored ones, whether a temporary input
  // exists, and the input at an index (-1 the temporary one; null outside).
  int32_t SiteInputCount() const;
  // Copies the program's sample pages into the application folder once, for
  // the sample inputs.
  void InstallSamples();
  SConnectionContext InputContext() const;
  CMultiConnectionManager* SiteInputs() const;
  bool HasTemporaryInput() const;
  CConnection* SiteInputAt(int32_t index) const;
  // The input menu's position of a site input index.
  int32_t PositionOf(int32_t index) const { return HasTemporaryInput() ? index + 1 : index; }
  // Sets or clears the selected mark on the site input and on the stored
  // inputs of the same kind and id.
  void SetSelectedMarks(CConnection& input, bool on);
  // A stored temporary input goes (quitting); the stored inputs are saved.
  void RemoveTemporaryInput();
  void SaveStoredInputs();
  // A new job list of the current input's kind with its context.
  std::unique_ptr<CJobManager> NewJobList();
  void DropPendingJobs();
  // Lets a running background task end, finishing its refresh.
  void WaitForScan();
  void TellInputFolders();
  void RefreshZoomMenu();
  // The input's description for the thumbnails (none without an input).
  InputDescription CurrentInputDescription() const;
  // Thumbnails and the idle-time copier take the options and data sets.
  void ConfigureBackgroundImaging();
  // The snapshot the command state is computed from.
  void ReadCommandStateFacts(SCommandStateFacts& facts);
  // The roam view's part of the command state (tool, selection, aperture).
  void ReadRoamViewFacts(SCommandStateFacts& facts);
  // The ink set and light source a job remembers become the selected ones;
  // a job without them (or whose sets are gone) takes the selected ones.
  void TakeJobSpectralSets(const SJobEntry& job);
  // The ink set the engine mixes with: the chosen one, with a sample added
  // for every colorant of the open jobs that has none but a colour in the
  // colour library (a smooth reflectance of that colour); the colorants
  // left without spectral data are listed in `unmatched`.
  SpectralDataSet EngineInkSet(const SpectralDataSet& chosen,
                               std::vector<std::string>& unmatched) const;
  // The light the engine mixes under: the chosen set when it gives light,
  // else the built-in D50 in its place.
  SpectralDataSet EngineLightSource(const SpectralDataSet& chosen) const;
  // Hand the sets to the engine as above; with a spectral colour method, a
  // notice names the inks without spectral data and a light that gives no
  // light (each notice once for as long as it stays the same).
  void SendInkSet(CRoamManager& roam, const SpectralDataSet& chosen);
  void SendLightSourceSet(CRoamManager& roam, const SpectralDataSet& chosen);
  // The idle copier ends its work and forgets the job list (the options
  // are about to change); the thumbnails and the idle copier take the
  // options' WorkSpace folder (they changed).
  void StopIdleCopies();
  void TakeWorkSpaceFolder();
  // Stores a paper colour in the status record.
  void StorePaperColor(const NamedColor& colour);
  // A set the operator made: neither "Default" nor "<New...>".
  bool IsStoredSelectionSet(int32_t index) const;
  // The current set's rectangles into the shown page's pane (none for
  // "Default").
  void LoadViewSelection();

  // View commands' helpers (VeltraneViewCommands.cpp).
  // The shown page cropped to the view's current rectangle, or no longer,
  // with the pane's geometry moved by the rectangle's corner.
  void ShowViewSelection(CRoamBase& view, bool on);
  InkLimitSettings StoredInkLimits() const;
  // Sends the stored ink limits again while they are shown.
  void ResendInkLimits();
  void SetRoamSpeed(int32_t speed);
  void SetViewTool(int32_t tool);
  // A measuring tool of the tools palette, which is shown.
  void SelectPaletteTool(int32_t tool);
  void ApplySeparationColours();
  const SpectralDataSet& CurrentLightSourceSet() const;
  // A print that waits for the page ends with it (VeltranePrinting.cpp).
  void CancelPendingPrint();

  SUserRecord currentUser_;
  SSiteRecord currentSite_;

  SPaperReading paperReading_;
  int32_t lightSourceDevice_ = 0;
  // The Color Manage switch: the colour method applies to the shown page.
  uint8_t colorManage_ = 1;

  int32_t inkSetDevice_ = 0;
  int32_t currentInput_ = -2;  // -1 the temporary input, -2 none
  int64_t lastRefreshTime_ = 0;
  int64_t nextOldJobCheck_ = 0;
  bool remapping_ = false;
  bool pageShown_ = false;
  bool printing_ = false;
  bool printPreparing_ = false;
  int32_t zoomLevel_ = 0;
  int32_t viewWidth_ = 0;
  int32_t viewHeight_ = 0;
  bool zoomLevelsAvailable_ = false;
  bool dotGainSaved_ = true;
  int32_t selectedDotGainSet_ = 0;
  DotGainSet editedDotGainSet_;
  bool toneCurveSaved_ = true;
  int32_t selectedToneCurveSet_ = 0;
  ToneCurveSet editedToneCurveSet_;
  bool inkSetSaved_ = true;
  int32_t selectedInkSet_ = 0;
  SpectralDataSet editedInkSet_;
  bool lightSourceSaved_ = true;
  int32_t selectedLightSource_ = 0;
  SpectralDataSet editedLightSource_;
  int32_t selectedSelectionSet_ = -1;
  int32_t lastMeasuringTool_ = 15;
  bool colourDisplay_ = true;
  std::string inkNotice_;    // the last notice of inks without spectral data
  std::string lightNotice_;  // the last notice of a light that gives none
  bool ready_ = false;
  bool active_ = false;

 private:
  // Each editor's state and lists, as the family's shared steps reach them.
  template <typename Kind>
  friend struct DataSetEditor;

  // ---- Remote control helpers (RemoteClientInput.cpp) ----
  ViewerResultCode CreateClientInput(InputKind kind, const SClientInputRequest& request);
  // Closes the shown page, when there is one, and refreshes after it.
  void CloseShownPage();
  // Makes the pending list, rebuilt by a refresh that kept the current one
  // and carrying its marks, current under the shown page, which stays; the
  // list it replaced is handed back to live until the tables show the new.
  std::unique_ptr<CJobManager> AdoptBesideShownPage();
  // Drops the pending job list of a client input whose client went away
  // before committing it.
  void DropVanishedClientJobList();
  // Removes the client input of a session whose DELT or QUIT came while the
  // Viewer was busy, once it no longer is; idle time and every remote
  // command call it first.
  void FinishDeferredClientRemoval();
  // DELT and QUIT: RemoveClientInput, remembered when refused as busy.
  ViewerResultCode RemoveEndedSessionInput();
  // The client input in the stored inputs and the site inputs
  // (RemoteInputSets.cpp).
  bool StoredInputsHaveTemporary();
  bool StoredClientInputExists();
  // The site inputs' index of the input with that kind and connection id;
  // -2 when there is none.
  int32_t FindSiteInputIndex(InputKind kind, int32_t id);
  // Puts the input into both sets; `id` becomes the stored entry's
  // connection id. 3 when a set refuses it.
  ViewerResultCode StoreClientInput(const CConnection& connection, bool temporary, int32_t& id);
  // The input menu's position of the client input.
  int32_t ClientInputPosition();
  ViewerResultCode DeleteClientInputFromSets();
  // Leaves the site input at `index` when it is the current input: it is
  // about to be replaced or deleted, and a replaced entry is a new object.
  void LeaveSiteInput(int32_t index);

  SCoreSetup setup_;
  SMessageBoxSet previousBoxes_;
  // The roam pane reaches StoreViewSelection through this hook.
  std::unique_ptr<IViewSelectionStore> selectionHook_;
  IViewSelectionStore* previousSelectionStore_ = nullptr;
  bool initialised_ = false;
};

// The one core, set by its constructor; null before and after.
extern CVeltrane* gVeltrane;
// The window settings store that the windows read and write; null means
// nothing is read or recorded (code that moves windows itself clears it
// meanwhile).
extern CWindowSettings* gWindowSettings;
