/*
 * Turns the core's call-backs into lines of text that a test can count and compare. An override
 * formats its arguments with the recording::Fmt overloads and hands them to Record; one that asks
 * something then takes its reply from queues the test filled beforehand. The yes/no questions
 * share one queue and the text dialogs another, so a script must follow the order in which the
 * core asks. The editor call-backs also keep what they were given, since Fmt reduces structures to
 * "{}". A derived class starts and ends the real background task as well.
 */
#pragma once
// A core whose user-interface call-backs only record what they were asked:
// each call as its name and arguments, in order. Questions take their
// answers from a script (false once it runs out), name and path dialogs
// their texts. The core's tests build on it.

#include <deque>
#include <string>
#include <vector>

#include "app/BackgroundTask.h"
#include "app/Veltrane.h"

namespace recording {

// The overload is chosen by the argument's exact type. A type without its own overload goes to the
// catch-all template, which beats a numeric conversion, so an unsigned 32-bit number would record
// as "{}".
inline std::string Fmt(bool v) {
  return v ? "true" : "false";
}
inline std::string Fmt(int32_t v) {
  return std::to_string(v);
}
inline std::string Fmt(int64_t v) {
  return std::to_string(v);
}
// Gives the number, not the character: 65 becomes "65", not "A".
inline std::string Fmt(uint8_t v) {
  return std::to_string(v);
}
// A null pointer becomes null without quotes, which keeps it apart from the empty text, recorded
// as "". The test must come first, as a std::string cannot be built from a null pointer.
inline std::string Fmt(const char* v) {
  return v ? "\"" + std::string(v) + "\"" : "null";
}
// Quotes inside the text are not escaped, so an expected line repeats the text exactly as it was
// passed.
inline std::string Fmt(const std::string& v) {
  return "\"" + v + "\"";
}
// Tells only null from non-null, as addresses differ from run to run and could not be compared.
// For const char* the plain overload above wins, so texts keep their content.
template <typename T>
std::string Fmt(T* p) {
  return p ? "ptr" : "null";
}
// Catch-all for structures and spans: their content is not recorded, only that an argument stood
// there. Two calls with different structures therefore give the same line.
template <typename T>
std::string Fmt(const T&) {
  return "{}";
}

}  // namespace recording

class CRecordingVeltrane : public CVeltrane {
 public:
  // The queues start empty, so until a test fills them the questions answer false and the text
  // dialogs leave their texts as they were.
  explicit CRecordingVeltrane(const SCoreSetup& setup) : CVeltrane(setup) {}
  using CVeltrane::ShowLogWindow;

  // Calls as "Name(arg, arg)".
  std::vector<std::string> calls;
  // Answers of the questions and dialogs, in order.
  std::deque<bool> answers;
  // Texts the name, password and file dialogs hand back, in order.
  std::deque<std::string> texts;
  // Answers of the log-in choice, in order; then loginChoice.
  std::deque<int32_t> loginChoices;
  // Not used up by answering: once loginChoices is empty, each further question gets this value.
  int32_t loginChoice = 1;
  // What IsHidden answers. ShowApplication and HideApplication do not change it; a test sets it
  // itself.
  bool hidden = false;
  // What the editors showed last.
  SEditorState dotGainState;
  // Assigned from the set passed to the call, so a test can look at it after the call has
  // returned. Each later call overwrites it.
  DotGainSet shownDotGainSet;
  SEditorState toneCurveState;
  ToneCurveSet shownToneCurveSet;
  // Its inks pointer is null after each call; the set it pointed to is in shownInkSet.
  SSpectralEditorView spectralView;
  // Keeps the set of an earlier call when a view comes without inks.
  SpectralDataSet shownInkSet;
  // Its lightSource pointer is null after each call, as with spectralView; read shownLightSource
  // instead.
  SLightSourceEditorView lightSourceView;
  SpectralDataSet shownLightSource;

  // How often a call-back was called.
  int Count(const std::string& name) const;
  // The last call of that call-back, "" when none.
  std::string Last(const std::string& name) const;

  void OnInputAdded(int32_t input) override { Record("OnInputAdded", recording::Fmt(input)); }
  void SelectJobInPopup(int32_t job) override { Record("SelectJobInPopup", recording::Fmt(job)); }
  // With a non-null access manager this gives, for example, "ShowInputFolders(true, {}, ptr)".
  void ShowInputFolders(bool standardInput, const SInputFolders& folders,
                        CAccessManager* access) override {
    Record("ShowInputFolders", recording::Fmt(standardInput) + ", " + recording::Fmt(folders) +
                                   ", " + recording::Fmt(access));
  }
  void ShowPaperReading(const SPaperReading& reading) override {
    Record("ShowPaperReading", recording::Fmt(reading));
  }
  bool ChooseFileToOpen(std::string& path) override {
    // Recorded before the text is replaced, so the line shows the path the core proposed, not the
    // one handed back. The other text dialogs keep the same order.
    Record("ChooseFileToOpen", recording::Fmt(path));
    // The text is taken whatever the answer will be: a script with one text and no answer changes
    // the path and still returns false. A refused dialog thus uses up a text too.
    TakeText(path);
    return NextAnswer();
  }
  bool ChooseFileToSave(std::string& path) override {
    Record("ChooseFileToSave", recording::Fmt(path));
    TakeText(path);
    return NextAnswer();
  }
  void ShowTrafficLights(bool shown, bool flag) override {
    Record("ShowTrafficLights", recording::Fmt(shown) + ", " + recording::Fmt(flag));
  }
  void BeginBusy(bool lock, bool textOnly) override {
    Record("BeginBusy", recording::Fmt(lock) + ", " + recording::Fmt(textOnly));
  }
  void EndBusy(bool unlock, bool textOnly) override {
    Record("EndBusy", recording::Fmt(unlock) + ", " + recording::Fmt(textOnly));
  }
  void ShowProgress(bool indeterminate, int64_t value, int64_t maximum) override {
    Record("ShowProgress", recording::Fmt(indeterminate) + ", " + recording::Fmt(value) + ", " +
                               recording::Fmt(maximum));
  }
  // The query itself is recorded, so it appears when a test compares the whole list of calls.
  bool IsHidden() override {
    Record("IsHidden", "");
    return hidden;
  }
  void ShowApplication() override { Record("ShowApplication", ""); }
  void HideApplication() override { Record("HideApplication", ""); }
  void SetNotification(bool on) override { Record("SetNotification", recording::Fmt(on)); }
  // The operation is left as the core filled it; the script can only accept or refuse.
  bool RunOperationDialog(SOperationDetails& operation) override {
    Record("RunOperationDialog", recording::Fmt(operation));
    return NextAnswer();
  }
  // The core gets a null view each time, so no test here has a view object to draw in.
  CRoamBase* GetRoamView() override {
    Record("GetRoamView", "");
    return nullptr;
  }
  // Returns at once without waiting; the time is only recorded.
  void ShowTimedDialog(int32_t milliseconds) override {
    Record("ShowTimedDialog", recording::Fmt(milliseconds));
  }
  void AskLoginChoice(int32_t& choice) override {
    Record("AskLoginChoice", recording::Fmt(choice));
    // Set first as the fallback, then replaced when the queue still holds a choice. With
    // loginChoices {2, 0} and loginChoice 1, four questions get 2, 0, 1 and 1.
    choice = loginChoice;
    if (!loginChoices.empty()) {
      choice = loginChoices.front();
      loginChoices.pop_front();
    }
  }
  void ShowLoggedInUser(const char* userName) override {
    Record("ShowLoggedInUser", recording::Fmt(userName));
  }
  bool AskUserAndPassword(std::string& user, std::string& password) override {
    Record("AskUserAndPassword", recording::Fmt(user) + ", " + recording::Fmt(password));
    // Takes two texts, the user first. With a single text left, the user is replaced and the
    // password stays as the core passed it.
    TakeText(user);
    TakeText(password);
    return NextAnswer();
  }
  void ShowAboutBox(const SAboutTexts& texts) override {
    Record("ShowAboutBox", recording::Fmt(texts));
  }
  void OnOptionsApplied() override { Record("OnOptionsApplied", ""); }
  void BeforeOptionsDialog() override { Record("BeforeOptionsDialog", ""); }
  void SetMainWindowTitle(const char* title) override {
    Record("SetMainWindowTitle", recording::Fmt(title));
  }
  void ShowRulers(bool on) override { Record("ShowRulers", recording::Fmt(on)); }
  void ShowUnitsText(const char* unitName) override {
    Record("ShowUnitsText", recording::Fmt(unitName));
  }
  void ShowInputTitle(const char* title) override {
    Record("ShowInputTitle", recording::Fmt(title));
  }
  void FillInputMenu(CMultiConnectionManager* inputs, int32_t selected) override {
    Record("FillInputMenu", recording::Fmt(inputs) + ", " + recording::Fmt(selected));
  }
  void FillJobPopup(const SJobPopupFill& fill) override {
    Record("FillJobPopup", recording::Fmt(fill));
  }
  void FillPageTables(CJobManager* jobs, bool thumbnails) override {
    Record("FillPageTables", recording::Fmt(jobs) + ", " + recording::Fmt(thumbnails));
  }
  void ShowImageInfo(const SImageInfo& info) override {
    Record("ShowImageInfo", recording::Fmt(info));
  }
  void ShowFileInfo(const SFileInfo& info) override {
    Record("ShowFileInfo", recording::Fmt(info));
  }
  void EnableInfoTabs(bool secondLayout) override {
    Record("EnableInfoTabs", recording::Fmt(secondLayout));
  }
  void ShowInfoNote(bool infoTab, const char* text) override {
    Record("ShowInfoNote", recording::Fmt(infoTab) + ", " + recording::Fmt(text));
  }
  void ShowInputAvailability(int32_t input, bool available) override {
    Record("ShowInputAvailability", recording::Fmt(input) + ", " + recording::Fmt(available));
  }
  void MarkJobInPopup(int32_t job, bool marked) override {
    Record("MarkJobInPopup", recording::Fmt(job) + ", " + recording::Fmt(marked));
  }
  void SetJobIcon(int32_t job, int32_t kind, int32_t state) override {
    Record("SetJobIcon",
           recording::Fmt(job) + ", " + recording::Fmt(kind) + ", " + recording::Fmt(state));
  }
  void SetJobStyle(int32_t job, const SJobEntry& entry, bool firstHighlight,
                   bool secondHighlight) override {
    Record("SetJobStyle", recording::Fmt(job) + ", " + recording::Fmt(entry) + ", " +
                              recording::Fmt(firstHighlight) + ", " +
                              recording::Fmt(secondHighlight));
  }
  void ShowJobState(const SJobStateValues& values) override {
    Record("ShowJobState", recording::Fmt(values));
  }
  void RefreshPageTables(bool separationsToo) override {
    Record("RefreshPageTables", recording::Fmt(separationsToo));
  }
  // The span goes to the catch-all, so the line is "EnableViewButton({})" whatever the eight
  // values are.
  void EnableViewButton(std::span<const uint8_t, 8> availability) override {
    Record("EnableViewButton", recording::Fmt(availability));
  }
  void UpdateToolBars(const CommandState& state) override {
    Record("UpdateToolBars", recording::Fmt(state));
  }
  // The state is recorded as "{}"; Count can tell how often it was set, but not to what.
  void SetCommandState(const CommandState& state) override {
    Record("SetCommandState", recording::Fmt(state));
  }
  void ShowStatusText(bool firstLine, const char* text) override {
    Record("ShowStatusText", recording::Fmt(firstLine) + ", " + recording::Fmt(text));
  }
  // Only records: here the task does not run. A test that needs its work done uses
  // CTaskRunningVeltrane.
  void StartBackgroundTask(BackgroundTaskRecord& task) override {
    Record("StartBackgroundTask", recording::Fmt(task));
  }
  void EndBackgroundTask() override { Record("EndBackgroundTask", ""); }
  void CollapseSidePanel(bool collapse) override {
    Record("CollapseSidePanel", recording::Fmt(collapse));
  }
  void ShowInfoTabs(bool withOverviewTab) override {
    Record("ShowInfoTabs", recording::Fmt(withOverviewTab));
  }
  // An override hides the base's other functions of the same name; the using-declaration at the
  // top of the class keeps them callable.
  void ShowLogWindow(CLogEventList* log, int32_t mode) override {
    Record("ShowLogWindow", recording::Fmt(log) + ", " + recording::Fmt(mode));
  }
  bool RunConfigureDialog(COptionsRecord& options) override {
    Record("RunConfigureDialog", recording::Fmt(options));
    return NextAnswer();
  }
  // The colour is not touched, and both pointers are recorded only as "ptr" or "null".
  bool RunColorDialog(ColorLibrary* library, NamedColor* colour, int32_t mode) override {
    Record("RunColorDialog",
           recording::Fmt(library) + ", " + recording::Fmt(colour) + ", " + recording::Fmt(mode));
    return NextAnswer();
  }
  // The option is recorded but not changed, since the script has no queue for it; only the text
  // can be replaced.
  bool AskTextAndOption(std::string& text, uint8_t& option) override {
    Record("AskTextAndOption", recording::Fmt(text) + ", " + recording::Fmt(option));
    TakeText(text);
    return NextAnswer();
  }
  bool RunMultiSelectionDialog(CJobManager* jobs) override {
    Record("RunMultiSelectionDialog", recording::Fmt(jobs));
    return NextAnswer();
  }
  void ShowSelectionSetWindow(bool shown) override {
    Record("ShowSelectionSetWindow", recording::Fmt(shown));
  }
  void FillSelectionSetMenu(CSelectionList* sets, int32_t selected) override {
    Record("FillSelectionSetMenu", recording::Fmt(sets) + ", " + recording::Fmt(selected));
  }
  void SelectSelectionSet(int32_t index, bool deleteAllowed) override {
    Record("SelectSelectionSet", recording::Fmt(index) + ", " + recording::Fmt(deleteAllowed));
  }
  bool AskSelectionSetName(std::string& name) override {
    Record("AskSelectionSetName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void ShowPaperColor(const NamedColor& colour) override {
    Record("ShowPaperColor", recording::Fmt(colour));
  }
  void FillPaperColorMenus() override { Record("FillPaperColorMenus", ""); }
  void FillColorLibraryMenus() override { Record("FillColorLibraryMenus", ""); }
  void FillDotGainSetMenu(DotGainSetList* sets, int32_t selected) override {
    Record("FillDotGainSetMenu", recording::Fmt(sets) + ", " + recording::Fmt(selected));
  }
  void SelectDotGainSet(int32_t index) override {
    Record("SelectDotGainSet", recording::Fmt(index));
  }
  // The line reads "ShowDotGainEditor({}, {})", so the values to check are in dotGainState and
  // shownDotGainSet.
  void ShowDotGainEditor(const SEditorState& state, const DotGainSet& set) override {
    Record("ShowDotGainEditor", recording::Fmt(state) + ", " + recording::Fmt(set));
    dotGainState = state;
    shownDotGainSet = set;
  }
  bool AskDotGainSetName(std::string& name) override {
    Record("AskDotGainSetName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void SelectDotGainColor(int32_t index) override {
    Record("SelectDotGainColor", recording::Fmt(index));
  }
  bool AskDotGainColorName(std::string& name) override {
    Record("AskDotGainColorName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void FillSpectralSetMenu(CSpectralDataManager* sets, int32_t selected) override {
    Record("FillSpectralSetMenu", recording::Fmt(sets) + ", " + recording::Fmt(selected));
  }
  void SelectSpectralSet(int32_t index) override {
    Record("SelectSpectralSet", recording::Fmt(index));
  }
  void ShowSpectralEditor(const SSpectralEditorView& view) override {
    Record("ShowSpectralEditor", recording::Fmt(view));
    spectralView = view;
    // The set is assigned while the caller's object is certainly there; without inks the earlier
    // set stays.
    if (view.inks) shownInkSet = *view.inks;
    // The pointer refers to the caller's object, which may be gone when a test reads the view, so
    // it is cleared once the set has been taken.
    spectralView.inks = nullptr;
  }
  bool AskSpectralSetName(std::string& name) override {
    Record("AskSpectralSetName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void SelectSpectralColor(int32_t index) override {
    Record("SelectSpectralColor", recording::Fmt(index));
  }
  bool AskSpectralColorName(std::string& name) override {
    Record("AskSpectralColorName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void FillLightSourceMenu(CLightSourceManager* sets, int32_t selected) override {
    Record("FillLightSourceMenu", recording::Fmt(sets) + ", " + recording::Fmt(selected));
  }
  void SelectLightSourceSet(int32_t index) override {
    Record("SelectLightSourceSet", recording::Fmt(index));
  }
  bool AskLightSourceSetName(std::string& name) override {
    Record("AskLightSourceSetName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void ShowLightSourceEditor(const SLightSourceEditorView& view) override {
    Record("ShowLightSourceEditor", recording::Fmt(view));
    lightSourceView = view;
    // Same order as for the spectral view: take the light source through the pointer first, then
    // drop the pointer.
    if (view.lightSource) shownLightSource = *view.lightSource;
    lightSourceView.lightSource = nullptr;
  }
  void FillToneCurveSetMenu(ToneCurveSetList* sets, int32_t selected) override {
    Record("FillToneCurveSetMenu", recording::Fmt(sets) + ", " + recording::Fmt(selected));
  }
  void SelectToneCurveSet(int32_t index) override {
    Record("SelectToneCurveSet", recording::Fmt(index));
  }
  // Keeps state and set as ShowDotGainEditor does, in members of its own, so the two editors do
  // not overwrite each other.
  void ShowToneCurveEditor(const SEditorState& state, const ToneCurveSet& set) override {
    Record("ShowToneCurveEditor", recording::Fmt(state) + ", " + recording::Fmt(set));
    toneCurveState = state;
    shownToneCurveSet = set;
  }
  bool AskToneCurveSetName(std::string& name) override {
    Record("AskToneCurveSetName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void SelectToneCurveColor(int32_t index) override {
    Record("SelectToneCurveColor", recording::Fmt(index));
  }
  bool AskToneCurveColorName(std::string& name) override {
    Record("AskToneCurveColorName", recording::Fmt(name));
    TakeText(name);
    return NextAnswer();
  }
  void ShowMagnifierWindow(bool shown) override {
    Record("ShowMagnifierWindow", recording::Fmt(shown));
  }
  void ShowListPageTable(bool list) override { Record("ShowListPageTable", recording::Fmt(list)); }
  // Leaves no trace in calls, unlike the other call-backs, so Count gives 0 for it and a
  // comparison of the whole list does not see it.
  void ShowPalettesAgain(bool) override {}
  void ShowSeparationsWindow(bool shown) override {
    Record("ShowSeparationsWindow", recording::Fmt(shown));
  }
  void ShowToolsWindow(bool shown) override { Record("ShowToolsWindow", recording::Fmt(shown)); }
  void ShowDuplexWindow(bool shown, int32_t paperFlip) override {
    Record("ShowDuplexWindow", recording::Fmt(shown) + ", " + recording::Fmt(paperFlip));
  }
  void UpdateDisplayControls() override { Record("UpdateDisplayControls", ""); }
  void RestoreWindowPlacements() override { Record("RestoreWindowPlacements", ""); }
  void RemoveUnsupportedCommands() override { Record("RemoveUnsupportedCommands", ""); }
  void InstallDropToolBar() override { Record("InstallDropToolBar", ""); }
  // The folder path comes from the texts queue; the filter list is left alone.
  bool RunFilterDialog(CFilterList* filters, std::string& folderPath) override {
    Record("RunFilterDialog", recording::Fmt(filters) + ", " + recording::Fmt(folderPath));
    TakeText(folderPath);
    return NextAnswer();
  }
  void AttachRoamView(CRoamManager* roam, const SRoamViewSettings& settings) override {
    Record("AttachRoamView", recording::Fmt(roam) + ", " + recording::Fmt(settings));
  }
  void DetachRoamView() override { Record("DetachRoamView", ""); }
  void FillZoomMenu(std::span<const SZoomEntry> entries, int32_t selected) override {
    Record("FillZoomMenu", recording::Fmt(entries) + ", " + recording::Fmt(selected));
  }
  void PrintRoamView(double xResolution, double yResolution) override {
    // Uses std::to_string directly because Fmt has no overload for double and would give "{}". Six
    // decimals follow the point: 72 and 72 give "PrintRoamView(72.000000, 72.000000)".
    Record("PrintRoamView", std::to_string(xResolution) + ", " + std::to_string(yResolution));
  }
  void OpenPrintStatus() override { Record("OpenPrintStatus", ""); }
  void ClosePrintStatus() override { Record("ClosePrintStatus", ""); }
  // Nothing quits: the test goes on and can check that the request was made.
  void QuitApplication() override { Record("QuitApplication", ""); }
  bool AskPassword(std::string& password) override {
    Record("AskPassword", recording::Fmt(password));
    TakeText(password);
    return NextAnswer();
  }

 private:
  // The name must be the call-back's own, as Count and Last look for it followed by "(". Empty
  // arguments give "ShowApplication()", the form a test has to expect.
  void Record(const char* name, const std::string& args) {
    calls.push_back(std::string(name) + "(" + args + ")");
  }
  // Uses up one answer for each question, whichever dialog asks. With answers {true}, the first
  // question gets true and the next ones false.
  bool NextAnswer() {
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // With no text left, the caller's text stays as it was, so the core sees its own proposal
  // accepted unchanged. An empty string in the queue is a text like any other and does replace it.
  void TakeText(std::string& text) {
    if (texts.empty()) return;
    text = texts.front();
    texts.pop_front();
  }
};

// A recording core whose background task really runs, on the program's
// cooperative task (an ordinary input's scan).
class CTaskRunningVeltrane : public CRecordingVeltrane {
 public:
  using CRecordingVeltrane::CRecordingVeltrane;
  void StartBackgroundTask(BackgroundTaskRecord& task) override {
    // Recorded before the task starts, so this line precedes those of call-backs the task's work
    // brings about.
    CRecordingVeltrane::StartBackgroundTask(task);
    // The task is cooperative: a test lets it work by calling BackgroundTask().GiveTime(), along
    // with the core's IdleTask, until no jobs are pending.
    BackgroundTask().Start(task);
  }
  void EndBackgroundTask() override {
    CRecordingVeltrane::EndBackgroundTask();
    // Ends the same task that StartBackgroundTask started; recording alone would leave it in place
    // after the core asked for its end.
    BackgroundTask().End();
  }
};
