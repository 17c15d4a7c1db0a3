#include "Client/api/DIZEzuAPI.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "Client/api/DIZEzuAPIImpl.h"
#include "Client/api/ModelObjects.h"
#include "Client/api/PreferenceController.h"
#include "Common/Actions/WFAction.h"
#include "Common/Adjustments/SpotColorAdjustmentDB.h"
#include "Common/Devices/SystemDeviceDB.h"
#include "Common/Encoding/ClientEncoding.h"
#include "Common/Errors/ErrorCodes.h"
#include "Common/Errors/ErrorMessage.h"
#include "Common/Jobs/JobsDBBatch.h"
#include "Common/Messages/DbPointers.h"
#include "Common/Messages/ModelLock.h"
#include "Common/Messages/MsgDispatch.h"
#include "Common/Sync/SyncLoop.h"
#include "Common/SystemLists/SystemLists.h"
#include "Common/SystemLists/SystemUIElementState.h"
#include "Common/SystemLogs/SystemLogs.h"
#include "Common/User/User.h"
#include "Common/Workflows/WorkflowDB.h"
#include "platform/log/Log.h"
#include "platform/mainqueue/MainQueue.h"

namespace {

// The command number of each client message id 0 to 38.
constexpr int8_t kCommandOfMessage[] = {
    0,  1,  2,  3,  4,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 5,  6,  33, 34, 35, 0,  0,  38,
};
static_assert(std::size(kCommandOfMessage) == 39);

// The message id of each command number 0 to 32 (10 has none).
constexpr int8_t kMessageOfCommand[] = {
    0,  1,  2,  3,  4,  31, 32, 5,  6,  7,  0,  9,  10, 11, 12, 13, 14,
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
};
static_assert(std::size(kMessageOfCommand) == 33);

constexpr int kUTF8Index = 7;

// The message layer's encoding index of a platform encoding; the others take
// the layer's own at start, Windows Latin 1 (2), so that a session that
// changes back from another encoding is Latin 1 again.
int MessageLayerIndex(ClientTextEncoding encoding) {
  switch (encoding) {
    case ClientTextEncoding::kUTF8:
      return 7;
    case ClientTextEncoding::kUTF16:
      return 6;
    case ClientTextEncoding::kShiftJIS:
      return 9;
    default:
      return 2;
  }
}

// The index the facade converts texts with.
int ConversionIndex(ClientTextEncoding encoding) {
  switch (encoding) {
    case ClientTextEncoding::kISOLatin1:
      return 3;
    case ClientTextEncoding::kShiftJIS:
      return 9;
    default:
      return kUTF8Index;
  }
}

}  // namespace

// ---- The client core ---------------------------------------------------------------

DIZEzuAPI_impl::DIZEzuAPI_impl() : syncChannel(CSession::Process()), user(CSession::Process()) {}

DIZEzuAPI_impl::~DIZEzuAPI_impl() = default;

// ---- Creation and life ----------------------------------------------------------------

DIZEzuAPI& DIZEzuAPI::sharedDIZEzuAPI() {
  // Made once, under the initialisation lock of a function-local object;
  // it lasts until the program ends (CleanUp tears the core down before).
  static DIZEzuAPI object;
  return object;
}

DIZEzuAPI::DIZEzuAPI() {
  init();
}

DIZEzuAPI::~DIZEzuAPI() {
  // Destroyed with the program's statics. A thread still running means the
  // program is leaving without its orderly end: exit() called from inside the
  // event loop (as the windowing layer does when the display is lost), maybe
  // under an alert a pass waits for. The main thread runs no task again, so
  // the pass's wait is cut before the thread is joined.
  if (syncThread_) platform::AbandonMainThread();
  CleanUp();
}

void DIZEzuAPI::init() {
  impl_ = std::make_unique<DIZEzuAPI_impl>();
  // Without the handlers every pushed message would be discarded.
  impl_->handlers.Install(impl_->syncChannel.Session());
  initializeDBs();
  isDIZEzuAPIInitialized_ = isInitialized();
  clearJobsViewFilter();
  jobsViewFilter_.workflowID = -1;
}

bool DIZEzuAPI::isInitialized() const {
  if (!impl_) return false;
  const DIZEzuAPI_impl& c = *impl_;
  return c.systemLists && c.jobs && c.workflows && c.actions && c.logs && c.sets && c.devices;
}

void DIZEzuAPI::initializeDBs() {
  if (!impl_) return;
  destroyDBs();
  DIZEzuAPI_impl& c = *impl_;
  CDbPointers& registry = CDbPointers::Instance();
  c.systemLists = &CSystemLists::Instance();
  c.jobs = std::make_unique<CJobsDB_Batch>(CSession::Process());
  c.workflows = std::make_unique<CWorkflowDB>(CSession::Process());
  c.actions = std::make_unique<CWFActionDB>(CSession::Process());
  c.logs = registry.GetSystemLogsDB();
  c.sets = registry.GetSpotColorAdjustmentDB();
  c.devices = registry.GetSystemDeviceDB();
}

void DIZEzuAPI::destroyDBs() {
  if (!impl_) return;
  DIZEzuAPI_impl& c = *impl_;
  CDbPointers& registry = CDbPointers::Instance();
  if (c.systemLists) CSystemLists::Release();
  c.systemLists = nullptr;
  c.jobs.reset();
  c.workflows.reset();
  c.actions.reset();
  if (c.logs) registry.ReleaseSystemLogsDB();
  c.logs = nullptr;
  if (c.sets) registry.ReleaseSpotColorAdjustmentDB();
  c.sets = nullptr;
  if (c.devices) registry.ReleaseSystemDeviceDB();
  c.devices = nullptr;
}

void DIZEzuAPI::CleanUp() {
  // The pass uses what follows: its thread ends first.
  if (syncThread_) {
    if (impl_) impl_->syncChannel.Session().SetPassWaker({});
    syncThread_->Cancel();
    syncThread_->Stop();
    syncThread_.reset();
  }
  if (!impl_) return;
  impl_->syncChannel.Session().ClearPushHandlers();
  destroyDBs();
  isDIZEzuAPIInitialized_ = false;
  // After the server dropped the client nothing more is sent: the user's
  // connection is closed before the user goes (which logs out).
  if (appDisconnectedQuitting()) impl_->user.Disconnect();
  impl_.reset();
}

void DIZEzuAPI::Restart() {
  if (impl_) return;
  appDisconnectedQuitting_ = false;
  init();
}

// ---- The synchronisation thread ---------------------------------------------------

void DIZEzuAPI::createSyncThread(std::chrono::milliseconds interval) {
  if (syncThread_ || !impl_) return;
  syncThread_ =
      std::make_unique<CSyncLoop>([this] { return synchronize(); }, interval,
                                  [this](std::chrono::milliseconds i) { return syncDelay(i); });
  // A log-in's request wakes the thread, which reads the reply as it comes.
  impl_->syncChannel.Session().SetPassWaker([loop = syncThread_.get()] { loop->Wake(); });
}

int DIZEzuAPI::synchronize() {
  if (appDisconnectedQuitting() || !impl_) return 0;
  return impl_->syncChannel.Synchronize();
}

std::chrono::milliseconds DIZEzuAPI::syncDelay(std::chrono::milliseconds interval) {
  if (appDisconnectedQuitting() || !impl_) return interval;
  return impl_->syncChannel.Session().NextPassDelay(interval);
}

void DIZEzuAPI::cancelSyncThread() {
  if (syncThread_) syncThread_->Cancel();
}

uint64_t DIZEzuAPI::syncPasses() const {
  return syncThread_ ? syncThread_->Passes() : 0;
}

// ---- Client messages ----------------------------------------------------------------

int32_t DIZEzuAPI::cmdMessageFromMsgID(int32_t messageId) {
  if (messageId < 0 || messageId >= static_cast<int32_t>(std::size(kCommandOfMessage))) return 0;
  return kCommandOfMessage[messageId];
}

int32_t DIZEzuAPI::msgIDFromCmdMessage(int32_t command) {
  if (command < 0 || command >= static_cast<int32_t>(std::size(kMessageOfCommand))) return 0;
  return kMessageOfCommand[command];
}

void DIZEzuAPI::sendClientMessageNotification(int32_t command, int32_t objectId, int32_t data1,
                                              int32_t data2) {
  CMsgDispatch::DispatchMessage(msgIDFromCmdMessage(command), objectId, data1, data2);
}

void DIZEzuAPI::setPassiveMasterJobMode(bool on) {
  if (impl_ && impl_->jobs) impl_->jobs->SetPassiveMasterJobMode(on);
}

bool DIZEzuAPI::handleError(int32_t code, int32_t subError) {
  if (serverLossSaysIt(code)) {
    platform::LogLine("client: " + std::to_string(code) +
                      " left to the alert of the server's loss");
    return true;
  }
  CErrorMessage().Report(code, subError);
  return true;
}

bool DIZEzuAPI::serverLossSaysIt(int32_t code) {
  switch (code) {
    case qoerr::kNotConnected:
    case qoerr::kNoData:
    case qoerr::kNotInitialised:
    case qoerr::kUnknownEndpoint:
      break;
    default:
      return false;
  }
  // Only a logged-in session is ended by the loss: a log-in that fails this
  // way says so itself.
  if (!impl_ || !impl_->user.IsLoggedIn() || !impl_->user.Rpc().ServerGone()) return false;
  // The loss has been told, or the main window will tell it when it takes
  // the posted message. Once the log-out or the quit has begun, nothing
  // will: the main window goes before that message is taken.
  return appDisconnectedQuitting() || !impl_->user.Rpc().EndingSession();
}

bool DIZEzuAPI::handleError(int32_t code, int32_t subError, const std::string& reason) {
  CErrorMessage().Report(code, subError, reason);
  return true;
}

bool DIZEzuAPI::handleErrorInWords(int32_t code, const std::string& words) {
  return CErrorMessage().ReportInWords(code, words);
}

int32_t DIZEzuAPI::connectionFault(std::string& reason) const {
  if (!impl_) return 0;
  CRpc::Fault fault = impl_->user.Rpc().LastFault();
  reason = std::move(fault.text);
  return fault.code;
}

bool DIZEzuAPI::handleDroppedConnection(int32_t droppedCode) {
  std::string reason;
  if (const int32_t fault = connectionFault(reason); fault != 0)
    return handleError(fault, 0, reason);
  return handleError(droppedCode, 0);
}

bool DIZEzuAPI::neverReachedServer(int32_t code) {
  return qoerr::NeverReachedServer(code);
}

// ---- Log-in and server ------------------------------------------------------------------

CUser* DIZEzuAPI::user() {
  return impl_ ? &impl_->user : nullptr;
}

int DIZEzuAPI::discoverServers() {
  if (!impl_) return qoerr::kNotConnected;
  const QoHostResult* hosts = nullptr;
  return impl_->user.Rpc().Transport().EnumerateServers(&hosts, 0);
}

void DIZEzuAPI::setServerTextEncoding(ClientTextEncoding encoding) {
  clientEncoding_ = encoding;
  // Both indices alike, so message texts pass unconverted.
  const int index = MessageLayerIndex(encoding);
  SetClientEncodingIndex(index, false);
  SetServerEncodingIndex(index);
}

std::string DIZEzuAPI::ToClient(const std::string& text) const {
  return ToClientChecked(text).value_or(text);
}

std::optional<std::string> DIZEzuAPI::ToClientChecked(const std::string& text) const {
  const int index = ConversionIndex(clientEncoding_);
  std::u32string points;
  std::string out;
  if (!DecodeInEncoding(kUTF8Index, text, points)) return std::nullopt;
  if (index == kUTF8Index) return text;
  if (!EncodeInEncoding(index, points, out)) return std::nullopt;
  return out;
}

std::string DIZEzuAPI::FromClient(const std::string& text) const {
  // A field that does not decode (a byte cut off its pair, a foreign text)
  // is read all the same: each bad byte as U+FFFD, the rest as characters.
  // Its raw bytes, handed on, were no UTF-8.
  // ASCII reads alike in every encoding offered.
  if (std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; })) return text;
  const int index = ConversionIndex(clientEncoding_);
  std::string out;
  if (!EncodeInEncoding(kUTF8Index, DecodeByCharacters(index, text), out)) return text;
  return out;
}

int DIZEzuAPI::loginUser(const std::string& user, const std::string& password,
                         const std::string& server) {
  if (!impl_) return qoerr::kNotConnected;
  // A name cut to its field, or sent in another encoding, would be another
  // user's (or none). A password goes as its field holds it, as it always
  // has: the server compares those bytes.
  constexpr size_t kUserNameField = 32;
  const std::optional<std::string> clientUser = ToClientChecked(user);
  const std::optional<std::string> clientPassword = ToClientChecked(password);
  if (!clientUser || !clientPassword) return kTextNotInClientEncoding;
  if (clientUser->size() > kUserNameField) return kTextTooLongForField;
  const int result = impl_->user.Login(*clientUser, *clientPassword, ToClient(server), serverPort_);
  // A server that could not be joined (down, refused, unknown) answers with
  // the network's own code, which the log-in window would show as a bare
  // "log-in failed": it is said as a server that cannot be reached.
  const bool coreCode = result >= -32767 && result <= -19999;
  if (result != 0 && !coreCode && !impl_->syncChannel.IsConnected()) return qoerr::kNotConnected;
  return result;
}

int DIZEzuAPI::loginUser(const std::string& user, const std::string& password,
                         const std::string& server, int32_t& jobCount) {
  const int result = loginUser(user, password, server);
  if (result != 0) {
    // The next attempt joins afresh.
    if (impl_) impl_->user.Disconnect();
    return result;
  }
  jobCount = impl_->user.JobCount();
  return 0;
}

int DIZEzuAPI::logout() {
  if (!impl_) return qoerr::kNoUserName;
  const int result = impl_->user.Logout();
  // The session's lists go with it: the next log-in, to this server or
  // another, fills them afresh as the first did, rather than adding to jobs
  // and workflows the server may no longer have. No pass runs meanwhile.
  {
    std::lock_guard connection(impl_->syncChannel.Session().ConnectionMutex());
    CModelLock lock;
    initializeDBs();
  }
  return result;
}

std::string DIZEzuAPI::takeUnreadJobRecords() {
  if (!impl_ || !impl_->jobs) return {};
  const CJobsDB::UnreadRecords unread = impl_->jobs->TakeUnreadRecords();
  if (unread.count == 0) return {};
  // The first numbers are named: an alert is no list of thousands.
  constexpr size_t kNamed = 20;
  std::string which;
  for (size_t i = 0; i < unread.jobs.size() && i < kNamed; ++i)
    which += (i == 0 ? (unread.jobs.size() == 1 ? "job " : "jobs ") : ", ") +
             std::to_string(unread.jobs[i]);
  if (unread.jobs.size() > kNamed)
    which += ", and " + std::to_string(unread.jobs.size() - kNamed) + " more";
  if (unread.unnumbered > 0)
    which += (which.empty() ? "" : ", and ") + std::to_string(unread.unnumbered) +
             (unread.unnumbered == 1 ? " whose job number could not be read"
                                     : " whose job numbers could not be read");
  const bool one = unread.count == 1;
  return "The server sent " + std::to_string(unread.count) +
         (one ? " job record that could not be read (" : " job records that could not be read (") +
         which +
         (one ? "): that job is not listed, or not brought up to date, until the server "
                "sends a record of it that can be read."
              : "): those jobs are not listed, or not brought up to date, until the "
                "server sends records of them that can be read.");
}

void DIZEzuAPI::beginSessionEnd() {
  if (impl_) impl_->syncChannel.Session().Rpc().SetEndingSession(true);
}

std::string DIZEzuAPI::serverIPAddress() const {
  return impl_ ? FromClient(impl_->user.Host()) : std::string();
}

std::string DIZEzuAPI::serverName() const {
  return impl_ ? FromClient(impl_->user.ServerName()) : std::string();
}

std::string DIZEzuAPI::userName() const {
  return impl_ ? FromClient(impl_->user.UserName()) : std::string();
}

std::string DIZEzuAPI::userPassword() const {
  const std::string saved = QVLPreferenceController::PreferencePassword();
  if (saved.empty()) return saved;
  return FromClient(CUser::GetSavedPassword(saved));
}

bool DIZEzuAPI::setUserPassword(const std::string& password) {
  const std::string converted = ToClient(password);
  if (converted.size() > CSecurity::kLongestSavedPassword) {
    // Its tail would be lost: a saved password that cannot log in.
    QVLPreferenceController::SetPreferencePassword("");
    return false;
  }
  QVLPreferenceController::SetPreferencePassword(
      converted.empty() ? std::string() : CUser::SetSavedPassword(converted));
  return true;
}

std::string DIZEzuAPI::graphicMergeLayoutURLForJob(int32_t jobNumber) const {
  const int32_t webPort = impl_ ? impl_->user.WebPort() : 0;
  char number[16];
  std::snprintf(number, sizeof number, "%05d", static_cast<int>(jobNumber));
  return "http://" + serverIPAddress() + ":" + std::to_string(webPort) +
         "/GMA/GMAlayout.html?jobName=Job" + number;
}

bool DIZEzuAPI::enableSwatchSheet() const {
  return impl_ && impl_->user.CanUseSwatchSheet();
}
bool DIZEzuAPI::canUserDeleteJobs() const {
  return impl_ && impl_->user.CanDeleteJobs();
}
bool DIZEzuAPI::canUserReleaseJobs() const {
  return impl_ && impl_->user.CanReleaseJobs();
}
bool DIZEzuAPI::canUserCreateUsers() const {
  return impl_ && impl_->user.CanCreateUsers();
}
bool DIZEzuAPI::canUserEditJobs() const {
  return impl_ && impl_->user.CanEditJobs();
}
bool DIZEzuAPI::canUserCreateWorkflows() const {
  return impl_ && impl_->user.CanCreateWorkflows();
}
bool DIZEzuAPI::canUserModifyAndDeleteWorkflows() const {
  return impl_ && impl_->user.CanModifyAndDeleteWorkflows();
}

// ---- Main window support -------------------------------------------------------------

std::optional<std::array<std::string, 2>> DIZEzuAPI::getToolbarButtonArray() const {
  CSystemLists* lists = CSystemLists::Existing();
  if (!lists) return std::nullopt;
  const std::optional<std::string> title = lists->GetString(4, 1);
  if (!title) return std::nullopt;
  const std::optional<std::string> link = lists->GetString(4, 2);
  if (!link) return std::nullopt;
  // Both texts come in the client encoding: decoded first, so that the
  // second byte of ァ or ① (0x40) is no "@". Exactly one "@": the text after
  // it is the URL; otherwise the link is a page of the server.
  const std::string decoded = FromClient(*link);
  const size_t at = decoded.find('@');
  const bool oneAt = at != std::string::npos && decoded.find('@', at + 1) == std::string::npos;
  const std::string url = oneAt ? decoded.substr(at + 1) : "http://" + serverIPAddress() + decoded;
  return std::array<std::string, 2>{FromClient(*title), url};
}

void DIZEzuAPI::refreshCustomFieldLabels() {
  for (int i = 1; i <= 4; ++i) {
    customFieldLabels_[static_cast<size_t>(i - 1)] =
        impl_ && impl_->jobs ? FromClient(impl_->jobs->GetCustomFieldLabel(i)) : std::string();
  }
}

std::string DIZEzuAPI::customFieldLabel(int n) const {
  if (n < 1 || n > 4) return {};
  return customFieldLabels_[static_cast<size_t>(n - 1)];
}

bool DIZEzuAPI::isOutputOptionsPrintFirstPageHidden() const {
  return CSystemUIElementState().IsElement5Off();
}

bool DIZEzuAPI::isRemapInkSpotSliderEnabled() const {
  return CSystemUIElementState().IsElement6On();
}

// ---- Jobs view filter -------------------------------------------------------------------

void DIZEzuAPI::clearJobsViewFilter() {
  JobsViewFilter& f = jobsViewFilter_;
  f.filterEnabled = false;
  f.isPausedJobs = f.isCompleteJobs = f.isStoppedJobs = f.isRunning = false;
  f.searchFilter.reset();
}

void DIZEzuAPI::setJobsViewFilter(bool enabled) {
  if (!enabled) return clearJobsViewFilter();
  JobsViewFilter& f = jobsViewFilter_;
  f.filterEnabled = f.isPausedJobs || f.isCompleteJobs || f.isStoppedJobs || f.isRunning ||
                    (f.searchFilter && !f.searchFilter->empty());
}

void DIZEzuAPI::setJobsViewFilterForWorkflowID(int32_t workflowId) {
  jobsViewFilter_.workflowID = workflowId;
}

void DIZEzuAPI::setJobsViewFilterForStatus(int32_t tag, bool enabled) {
  JobsViewFilter& f = jobsViewFilter_;
  switch (tag) {
    case kFilterComplete:
      f.isCompleteJobs = enabled;
      break;
    case kFilterRunning:
      f.isRunning = enabled;
      break;
    case kFilterPaused:
      f.isPausedJobs = enabled;
      break;
    case kFilterStopped:
      f.isStoppedJobs = enabled;
      break;
    default:
      break;
  }
  setJobsViewFilter(true);
}

void DIZEzuAPI::setJobsViewFilterForSearchString(const std::string& text) {
  if (!jobsViewFilter_.searchFilter || *jobsViewFilter_.searchFilter != text) {
    jobsViewFilter_.searchFilter = text;
    setJobsViewFilter(true);
  }
  setJobsViewFilter(true);
}

// ---- Devices ---------------------------------------------------------------------------

std::unique_ptr<DeviceObj> DIZEzuAPI::createDeviceObject(const CSystemDevice* device) const {
  if (!device) return nullptr;
  auto object = std::make_unique<DeviceObj>();
  object->deviceName = FromClient(device->GetName());
  object->filterString = object->deviceName;
  object->deviceID = device->GetId();
  object->deviceType = device->GetType();
  return object;
}

DeviceList DIZEzuAPI::getDeviceArray() const {
  DeviceList list;
  list.reserve(7);
  if (!impl_ || !impl_->devices) return list;
  CModelLock lock;
  for (const auto& device : impl_->devices->GetDeviceList())
    if (auto object = createDeviceObject(device.get())) list.push_back(std::move(object));
  return list;
}

std::shared_ptr<DeviceObj> DIZEzuAPI::getDeviceWithID(uint32_t deviceId, const DeviceList& list) {
  std::shared_ptr<DeviceObj> found;
  int matches = 0;
  for (const auto& object : list) {
    if (!object) {
      platform::LogLine("Something went terribly wrong with the Device Object Array!!!");
      return nullptr;
    }
    if (object->deviceID != deviceId) continue;
    ++matches;
    found = object;
  }
  if (matches > 1) {
    platform::LogLine("Error, more than one DeviceID exists in the system");
    return nullptr;
  }
  return found;
}

int DIZEzuAPI::toggleDeviceOnlineStatus(uint32_t deviceId) {
  if (!impl_ || !impl_->devices) return qoerr::kNotFound;
  bool online = false;
  {
    CModelLock lock;
    const CSystemDevice* device = impl_->devices->FindDevice(deviceId);
    if (!device) return qoerr::kNotFound;
    online = device->IsOnline();
  }
  // A command record: the server switches the device and tells every client
  // with its own status record.
  return impl_->devices->PostDeviceCommand(
      {.deviceId = deviceId,
       .code = online ? CDeviceEvent::kTakeOffline : CDeviceEvent::kBringOnline});
}

std::optional<DeviceList> DIZEzuAPI::handleDeviceEvent(uint32_t deviceId, int32_t kind,
                                                       const DeviceList& list) const {
  const bool listed = getDeviceWithID(deviceId, list) != nullptr;
  if (kind == kDeviceEventRemoved && listed) {
    DeviceList changed;
    for (const auto& object : list)
      if (object->deviceID != deviceId) changed.push_back(object);
    return changed;
  }
  if (kind == kDeviceEventAdded && !listed) {
    if (!impl_ || !impl_->devices) return std::nullopt;
    std::unique_ptr<DeviceObj> object;
    {
      CModelLock lock;
      object = createDeviceObject(impl_->devices->FindDevice(deviceId));
    }
    if (!object) return std::nullopt;
    DeviceList changed = list;
    changed.push_back(std::move(object));
    return changed;
  }
  return std::nullopt;
}
