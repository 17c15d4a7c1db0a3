#include "app/Veltrane.h"

#include "app/BackgroundTask.h"
#include "colour/ColorLibrary.h"
#include "colour/InkSpectraManager.h"
#include "colour/Scanner.h"
#include "foundation/AccessManager.h"
#include "foundation/Connection.h"
#include "foundation/DataBase.h"
#include "foundation/FileUtils.h"
#include "foundation/Memory.h"
#include "foundation/Options.h"
#include "foundation/SelectionSets.h"
#include "foundation/StatusRecords.h"
#include "foundation/Translate.h"
#include "inputs/AccessManagers.h"
#include "inputs/ConnectionManagers.h"
#include "inputs/JobManager.h"
#include "inputs/JobScan.h"
#include "platform/core/CoreHelper.h"
#include "platform/core/ProgramName.h"
#include "roam/DownSampleServer.h"
#include "roam/RoamManager.h"
#include "roam/Thumbnails.h"
#include "roam/WorkSpaceManager.h"
#include "views/ViewSelectionStore.h"

CVeltrane* gVeltrane = nullptr;
CWindowSettings* gWindowSettings = nullptr;

namespace {

// Free memory an older system must have for the Viewer to start.
constexpr int64_t kLeastFreeHeapBytes = 0x1DFFFFF;

}  // namespace

namespace {

// The roam pane tells the core through the installed store.
class SelectionHook : public IViewSelectionStore {
 public:
  explicit SelectionHook(CVeltrane& core) : core_(core) {}
  void StoreViewSelection() override { core_.StoreViewSelection(); }

 private:
  CVeltrane& core_;
};

}  // namespace

CVeltrane::CVeltrane(const SCoreSetup& setup) : setup_(setup) {
  gVeltrane = this;
  // Before any window or menu is made: their texts are translated as they
  // are made.
  if (!setup_.languageFile.empty()) LoadTranslations(setup_.languageFile.c_str());

  options_ = std::make_unique<COptionsRecord>();
  filters_ = std::make_unique<CFilterList>("%j.tif[f]");
  database_ = std::make_unique<CDataBase>();
  workSpace_ = std::make_unique<CWorkSpaceManager>();
  storedInputs_ = std::make_unique<CMultiConnectionManager>();
  siteInputs_ = std::make_unique<CMultiConnectionManager>();

  colorLibrary_ = std::make_unique<ColorLibrary>();
  status_ = std::make_unique<CStatusRecord>();
  dotGainSets_ = std::make_unique<DotGainSetList>();
  toneCurveSets_ = std::make_unique<ToneCurveSetList>();
  inkSets_ = std::make_unique<CSpectralDataManager>();
  lightSources_ = std::make_unique<CLightSourceManager>();
  measuringDevices_ = std::make_unique<ScannerList>();
  selectionSets_ = std::make_unique<CSelectionList>();

  windowSettings_ = std::make_unique<CWindowSettings>();
  gWindowSettings = windowSettings_.get();
  activityLog_ = std::make_unique<CLogEventList>();
  users_ = std::make_unique<CUserList>();
  sites_ = std::make_unique<CSiteList>();
  thumbnails_ = std::make_unique<CThumbnailManager>();
  downSampleServer_ = std::make_unique<CDownSampleServer>();
  // The input's copies are written on the server's worker; idle time only
  // chooses, starts and finishes them.
  downSampleServer_->UseWorker(true);

  lastRefreshTime_ = static_cast<int64_t>(GetUTCSeconds());
  nextOldJobCheck_ = lastRefreshTime_;
  editedInkSet_.SetDefaultInks();

  CMacCoreHelper::SetModalState(false);
  previousBoxes_ = InstallMessageBoxes(setup_.messageBoxes);
  selectionHook_ = std::make_unique<SelectionHook>(*this);
  previousSelectionStore_ = InstallViewSelectionStore(selectionHook_.get());
}

CVeltrane::~CVeltrane() {
  ClearTranslations();
  options_.reset();
  filters_.reset();
  // The roam manager reads the job list, and both keep the WorkSpace
  // manager; they go before it. A refresh still loading when the program
  // quits is dropped with them.
  roamManager_.reset();
  // The copier and the thumbnails read the job list.
  downSampleServer_.reset();
  thumbnails_.reset();
  jobListView_.reset();
  // A scan still running works on the pending list: it ends before the list
  // goes.
  if (pendingScan_) BackgroundTask().End();
  pendingScan_.reset();
  currentJobs_.reset();
  pendingJobs_.reset();
  // The job lists kept the current input, one of the site's.
  currentConnection_ = nullptr;
  siteInputs_.reset();
  storedInputs_.reset();
  workSpace_.reset();
  colorLibrary_.reset();
  status_.reset();
  dotGainSets_.reset();
  toneCurveSets_.reset();
  inkSets_.reset();
  lightSources_.reset();
  measuringDevices_.reset();
  selectionSets_.reset();
  if (gWindowSettings == windowSettings_.get()) gWindowSettings = nullptr;
  windowSettings_.reset();
  activityLog_.reset();
  accessManager_.reset();
  users_.reset();
  sites_.reset();
  // Every manager above was handed the database; it goes last.
  database_.reset();

  InstallMessageBoxes(previousBoxes_);
  InstallViewSelectionStore(previousSelectionStore_);
  if (gVeltrane == this) gVeltrane = nullptr;
}

bool CVeltrane::Initialise() {
  if (setup_.systemVersion < SCoreSetup::kModernSystemVersion &&
      GetHeapFreeBytes() <= kLeastFreeHeapBytes) {
    if (!ShowWarningText(
            TranslateText("Viewer will not run unless you give it at least 32M of memory")))
      return false;
  }

  CDataBase* db = database_.get();
  windowSettings_->Attach(db);
  measuringDevices_->Build();
  status_->Attach(db);
  colorLibrary_->Load(db);
  options_->Attach(db, workSpace_.get());
  // The limit in KiB is 64-bit: a workspace of 2 TiB and more stays exact.
  workSpace_->SetFolder(options_->workSpaceFolder, options_->ReservedSpaceKiB());
  filters_->Init(db);
  users_->Init(db);
  sites_->Init(db);
  activityLog_->Attach(db);
  InstallSamples();
  storedInputs_->SetManagers(InputContext(), MakeStoredInputManagers(), true);
  siteInputs_->SetManagers(InputContext(), MakeStoredInputManagers(), false);
  thumbnails_->Initialise(db, colorLibrary_.get(), dotGainSets_.get(), toneCurveSets_.get());
  ConfigureBackgroundImaging();
  BuildSiteInputSet();

  initialised_ = true;
  return true;
}

const char* CVeltrane::GetProgramName() {
  return ::GetProgramName();
}

void CVeltrane::ShowUnits(int32_t code) {
  static constexpr const char* kUnitNames[] = {"in", "cm", "px", "mm", "pt"};
  const bool known = code >= 0 && code < static_cast<int32_t>(std::size(kUnitNames));
  ShowUnitsText(known ? TranslateText(kUnitNames[code]) : "");
}

void CVeltrane::RefreshAccessManager() {
  accessManager_.reset();
  if (currentConnection_) accessManager_ = NewAccessManager(currentConnection_->GetKind());
  if (!accessManager_) {
    ShowWarningText(TranslateText("Memory exhaustion error"));
    return;
  }
  // The site's lists are kept in the settings files.
  accessManager_->SetDatabase(database_.get());
  const int32_t site = sites_->GetCurrent();
  if (site >= 0 && site < sites_->GetCount())
    accessManager_->SelectSite(*currentConnection_, sites_->GetSite(site).id);
}

bool CVeltrane::GetRecentColorName(int32_t i, std::string& name) const {
  if (!colorLibrary_ || i < 0 || i >= colorLibrary_->GetRecentCount()) return false;
  name = colorLibrary_->GetRecent(i).name;
  return true;
}

bool CVeltrane::GetLibraryColorName(int32_t i, std::string& name) const {
  if (!colorLibrary_ || i < 0 || i >= colorLibrary_->GetCount()) return false;
  name = colorLibrary_->GetColor(i).name;
  return true;
}

bool CVeltrane::GetLibraryMenuColour(int32_t i, MenuColour& colour) const {
  if (!colorLibrary_ || i < 0 || i >= colorLibrary_->GetCount()) return false;
  const NamedColor& named = colorLibrary_->GetColor(i);
  colour = {.name = named.name, .red = named.red, .green = named.green, .blue = named.blue};
  return true;
}

void CVeltrane::RunMultiSelection() {
  RunMultiSelectionDialog(currentJobs_.get());
}

void CVeltrane::ShowAbout() {
  ShowAboutBox(SAboutTexts{});
}

void CVeltrane::ShowLogWindow(int32_t mode) {
  ShowLogWindow(activityLog_.get(), mode);
}
