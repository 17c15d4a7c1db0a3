// Log-in, the user's site and the start of a session: every Viewer user
// belongs to a site, the site decides which stored inputs may be used, and
// each user has settings files of their own.

#include "app/StatusNames.h"
#include "app/Veltrane.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "foundation/DataBase.h"
#include "foundation/Options.h"
#include "foundation/SelectionSets.h"
#include "foundation/StatusRecords.h"
#include "foundation/Text.h"
#include "foundation/Translate.h"
#include "roam/WorkSpaceManager.h"

namespace {

constexpr int kAttemptsPerChoice = 3;

bool SameIgnoringCase(const char* a, const std::string& b) {
  return CompareText(a, b.c_str(), true) == 0;
}

// The stored index of a data set when it names a set the user can choose
// (the last entry is "<New...>"); otherwise 0, written back. Light sources
// and selection sets keep an index of 0 as it is.
int32_t CheckedSetIndex(CStatusRecord& status, StatusField field, int32_t count, bool zeroIsValid) {
  const int32_t index = status.GetValue(field);
  const bool out = (zeroIsValid ? index < 0 : index <= 0) || index >= count - 1;
  if (!out) return index;
  if (index != 0) status.SetValue(field, 0);
  return 0;
}

}  // namespace

bool CVeltrane::LoginAtStartUp() {
  RemoveUnsupportedCommands();
  StartSession(true);
  if (users_->GetCount() > 0) LogUserIn(users_->GetUser(0), 0, true);
  StartSession(false);
  return true;
}

bool CVeltrane::Login() {
  for (;;) {
    int32_t choice = 0;
    AskLoginChoice(choice);
    if (choice != 0) {
      QuitApplication();
      return false;
    }
    for (int attempt = 1; attempt <= kAttemptsPerChoice; ++attempt) {
      std::string name;
      std::string password;
      if (!AskUserAndPassword(name, password)) break;

      if (name.empty() && users_->GetCount() > 0 && users_->GetUser(0).password[0] == '\0' &&
          LogUserIn(users_->GetUser(0), 0, true))
        return true;

      bool matched = false;
      for (int32_t i = 0; i < users_->GetCount(); ++i) {
        const SUserRecord& user = users_->GetUser(i);
        if (!SameIgnoringCase(user.userName, name) || !SameIgnoringCase(user.password, password))
          continue;
        matched = true;
        if (LogUserIn(user, i, false)) return true;
      }
      // A user that matched but could not log in was told why already.
      if (!matched)
        ShowWarningText(TranslateText(attempt < kAttemptsPerChoice
                                          ? "User not found, or password is incorrect.\nPlease "
                                            "try again"
                                          : "User not found, or password is incorrect."));
    }
  }
}

bool CVeltrane::LogUserIn(const SUserRecord& user, int32_t index, bool anySite) {
  // The record may be one of the list's: copy it before the list changes.
  const SUserRecord chosen = user;
  sites_->SetCurrent(0);
  int32_t site = -1;
  for (int32_t i = 0; i < sites_->GetCount(); ++i)
    if (CompareText(sites_->GetSite(i).name, chosen.siteName, false) == 0) {
      site = i;
      break;
    }
  if (site < 0) {
    if (!anySite || sites_->GetCount() == 0)
      return ShowWarningText(TranslateText(
          "User's site not found; not logging in.\rPlease login as Administrator to fix."));
    site = 0;
  }
  currentSite_ = sites_->GetSite(site);
  sites_->SetCurrent(site);
  currentUser_ = chosen;
  users_->SetCurrent(index);
  database_->SetUserFolder(chosen.id);
  return true;
}

void CVeltrane::StartSession(bool first) {
  CDataBase* db = database_.get();
  CStatusRecord& status = *status_;

  // The user's colour library and view state; a paper colour that is not a
  // library colour takes the library colour of the same components.
  colorLibrary_->Load(db);
  status.Load();
  NamedColor paper;
  paper.Restore(status.GetColor(kStatusPaperColor).bytes);
  if (paper.id < 0) {
    const int32_t found = colorLibrary_->FindByRGB(paper);
    if (found > 0 && colorLibrary_->GetColor(found).id >= 0) {
      paper = colorLibrary_->GetColor(found);
      SStatusColor stored;
      paper.Store(stored.bytes);
      status.SetColor(kStatusPaperColor, stored);
      colorLibrary_->AddRecent(paper);
    }
  }
  FillPaperColorMenus();
  FillColorLibraryMenus();

  options_->Load();
  options_->infoTabsDisabled = 1;
  EnableInfoTabs(false);
  workSpace_->SetFolder(options_->workSpaceFolder, options_->ReservedSpaceKiB());
  windowSettings_->Load();

  dotGainSets_->Open(db);
  selectedDotGainSet_ = CheckedSetIndex(status, kStatusDotGainSet, dotGainSets_->GetCount(), true);
  FillDotGainSetMenu(dotGainSets_.get(), selectedDotGainSet_);
  toneCurveSets_->Load(db);
  selectedToneCurveSet_ =
      CheckedSetIndex(status, kStatusToneCurveSet, toneCurveSets_->GetCount(), true);
  FillToneCurveSetMenu(toneCurveSets_.get(), selectedToneCurveSet_);
  inkSets_->Load(db);
  selectedInkSet_ = CheckedSetIndex(status, kStatusSpectralSet, inkSets_->GetCount(), true);
  FillSpectralSetMenu(inkSets_.get(), selectedInkSet_);
  lightSources_->Load(db);
  selectedLightSource_ =
      CheckedSetIndex(status, kStatusLightSourceSet, lightSources_->GetCount(), false);
  FillLightSourceMenu(lightSources_.get(), selectedLightSource_);
  selectionSets_->Init(db);
  selectedSelectionSet_ =
      CheckedSetIndex(status, kStatusSelectionSet, selectionSets_->GetCount(), false);
  FillSelectionSetMenu(selectionSets_.get(), selectedSelectionSet_);
  SelectSelectionSet(selectedSelectionSet_, selectedSelectionSet_ > 0);

  ConfigureBackgroundImaging();

  ShowRulers(status.GetValue(kStatusRulers) != 1);
  CollapseSidePanel(!IsSidePanelShown(status));
  ShowInfoTabs(status.GetValue(kStatusInfoTabs) != 2);
  if (status.GetValue(kStatusLightSourceWindow) == 1) ShowLightSourceEditorState();
  if (status.GetValue(kStatusSpectralWindow) == 1) ShowSpectralEditorState();

  if (first) {
    DeselectInput();
  } else {
    BuildSiteInputSet();
    SelectRememberedInput();
  }

  const int32_t pageList = status.GetValue(kStatusPageList);
  ShowListPageTable(pageList == 1);
  ShowSeparationsWindow(pageList == 2 && status.GetValue(kStatusSeparationsWindow) == 1);
  UpdateDisplayControls();
  RestoreWindowPlacements();

  options_->ready = 1;
  ShowStatusText(true, TranslateText("Ready..."));
  if (options_->autoRefresh) OnOptionsApplied();
}

void CVeltrane::Logout() {
  // A scan still running owns the pending list: it ends first.
  WaitForScan();
  if (pageShown_) {
    ClosePage();
    RefreshAfterClose();
  }
  DeselectInput();
  if (Login()) StartSession(false);
}
